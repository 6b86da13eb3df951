// The walks' entry points in the package's second library, velquist_ext:
// estimates past the double range and of chosen prefixes, through R's .Call
// interface.
//
// It walks exactly as the module does, with the module's own compiled walk
// (core/estimator.h): with the extended arithmetic every estimate carries a
// power of two of its own and comes back as its natural logarithm, so no
// count overflows; a chosen prefix is estimated from walks of its own level
// alone.  As in the module, every argument is checked before anything is
// drawn, and the store is built and R errors and interrupts are raised after
// every C++ object is gone by entry::run_on_store() (core/entry.h).
#include "../core/crossing.h"
#include "../core/entry.h"
#include "../core/memory_guard.h"
#include "arguments.h"
#include "named_list.h"
#include "routines.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <velquist/core/estimator.h>
#include "../velquist.h"

namespace {

using arguments::scalar_int;
using walking::log_of;

// What an ext_estimate() call asks for, once its arguments are checked.
struct request {
    int m;  // edges
    unsigned int samples;
    bool logarithm;
    int const* prefixes;  // null: every prefix
    int nprefixes;
    int keep;  // with prefixes, how many of the largest walk weights to keep; -1: no record
    SEXP progress;  // an R function told of the work done, or R_NilValue
};

// The walks' level watch: tells `report`, a crossing::progress, of the
// levels done.
void report_levels(void* report, unsigned int done, unsigned int total) {
    static_cast<crossing::progress*>(report)->reach(done, total);
}

// What the walks of the chosen prefixes weighed: per prefix, the logarithm
// of the sum of the squared weights and the logarithms of the `keep` largest
// weights (a column each, falling, -inf past the number of walks).
struct walk_summaries {
    double* log_square_sums;
    double* largest;
};

// Runs the estimator that `r` asks for on the read hypergraph `h`, writing
// one double per prefix asked for to `out`.
void estimate(request const& r, hypergraph& h, double* out, walk_summaries const& walks,
              SEXP token) {
    unsigned int const m = static_cast<unsigned int>(r.m);
    void* const context = token;
    progress_hook const hook = crossing::poll_interrupt;
    crossing::progress report(r.progress, r.prefixes == nullptr ? r.m : r.nprefixes, token);
    walking::level_watch const watch = Rf_isNull(r.progress) ? nullptr : report_levels;
    if (r.prefixes == nullptr) {
        if (m == 0) return;
        if (r.logarithm) {
            std::unique_ptr<std::int64_t[]> exponent(new std::int64_t[m]);
            estimate_all_extended(h, m, r.samples, out, exponent.get(), plan(), hook, context,
                                  watch, &report);
            for (unsigned int k = 0; k < m; ++k) out[k] = log_of(out[k], exponent[k]);
        } else {
            std::unique_ptr<double[]> values(
                estimate_all(h, m, r.samples, plan(), hook, context, watch, &report));
            for (unsigned int k = 0; k < m; ++k) out[k] = values[k];
        }
        return;
    }
    for (int i = 0; i < r.nprefixes; ++i) {
        unsigned int const k = static_cast<unsigned int>(r.prefixes[i]);
        std::int64_t exponent = 0;
        std::unique_ptr<walking::walk_record> record;
        if (r.keep >= 0) record.reset(new walking::walk_record(static_cast<unsigned int>(r.keep)));
        if (r.logarithm) {
            double value = estimate_prefix<extended_arithmetic>(h, k, r.samples, exponent, plan(),
                                                                hook, context, record.get());
            out[i] = log_of(value, exponent);
        } else {
            out[i] = estimate_prefix<plain_arithmetic>(h, k, r.samples, exponent, plan(), hook,
                                                       context, record.get());
        }
        if (record) {
            walks.log_square_sums[i] = record->log_square_sum();
            std::vector<double> const top = record->sorted();
            double* const column = walks.largest + static_cast<std::size_t>(i) * r.keep;
            for (int j = 0; j < r.keep; ++j)
                column[j] = static_cast<std::size_t>(j) < top.size() ? top[j] : -HUGE_VAL;
        }
        report.step();
    }
}

}  // namespace

extern "C" {

// Estimates the number of independent sets of the hypergraph given by the
// vertex count `n`, the edge sizes and the concatenated vertex indices (from
// 0), with a budget of `samples` walks per level: of every prefix when
// `prefixes` is NULL, else of the prefixes of the given lengths, each from
// walks of its own, in the order given.  With `log` TRUE the natural
// logarithms of the estimates, computed without overflow.
//
// With prefixes and `keep` a count rather than NULL, it returns a list of the
// estimates, the logarithms of the sums of the squared walk weights (one per
// prefix) and a matrix of the logarithms of the `keep` largest walk weights
// (a column per prefix, falling), computed in either arithmetic.
//
// With `progress` an R function rather than NULL, it calls it with the
// amount of work done since the last call, in levels or in chosen prefixes,
// as the estimation goes on: progress shown from inside one call, which
// builds the store once.
SEXP ext_estimate(SEXP n, SEXP sizes, SEXP indices, SEXP samples, SEXP log, SEXP prefixes,
                  SEXP keep, SEXP progress) {
    request r;
    hypergraph_arrays const a = arguments::hypergraph_of(n, sizes, indices);
    r.m = a.m;
    int const budget = scalar_int(samples, "the sample budget");
    if (budget < 0) Rf_error("the sample budget must not be negative (got %d)", budget);
    r.samples = static_cast<unsigned int>(budget);
    r.logarithm = arguments::flag(log, "log");
    r.prefixes = nullptr;
    r.nprefixes = r.m;
    if (!Rf_isNull(prefixes)) {
        r.nprefixes = arguments::prefix_count(prefixes, r.m);
        r.prefixes = INTEGER(prefixes);
    }

    arguments::check_progress(progress);
    r.progress = progress;

    r.keep = -1;
    if (!Rf_isNull(keep)) {
        if (r.prefixes == nullptr) Rf_error("walk weights are only recorded for chosen prefixes");
        r.keep = scalar_int(keep, "the number of walk weights to keep");
        if (r.keep < 0) Rf_error("the number of walk weights to keep must not be negative");
        if (r.nprefixes > 0 && static_cast<double>(r.keep) * r.nprefixes > R_XLEN_T_MAX)
            Rf_error("too many walk weights to keep");
    }

    SEXP out = PROTECT(Rf_allocVector(REALSXP, r.nprefixes));
    SEXP squares = PROTECT(Rf_allocVector(REALSXP, r.keep >= 0 ? r.nprefixes : 0));
    SEXP largest = PROTECT(
        Rf_allocMatrix(REALSXP, r.keep >= 0 ? r.keep : 0, r.keep >= 0 ? r.nprefixes : 0));
    double* const values = REAL(out);
    walk_summaries walks{REAL(squares), REAL(largest)};
    entry::run_on_store(a, memory_guard::footprint(a.n, a.m, a.sizes, r.logarithm),
                        store_job{"the estimator", "", true},
                        [&](hypergraph& h, SEXP token) { estimate(r, h, values, walks, token); });
    if (r.keep >= 0) {
        char const* names[] = {"estimates", "log_square_sums", "largest"};
        SEXP parts[] = {out, squares, largest};
        out = named_list(names, parts, 3);
    }
    UNPROTECT(3);
    return out;
}

}  // extern "C"
