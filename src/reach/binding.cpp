// The package's second library: estimates past the double range and of
// chosen prefixes, through R's .Call interface.
//
// It walks exactly as the module does (core/estimation.h): with the extended
// arithmetic every estimate carries a power of two of its own and comes back
// as its natural logarithm, so no count overflows; a chosen prefix is
// estimated from walks of its own level alone.  As in the module, every
// argument is checked before anything is drawn, C++ objects live only inside
// boundary::run_in_cpp(), and R errors and interrupts are raised after they
// are gone (core/boundary.h).
#include "../core/boundary.h"

#include <R_ext/Rdynload.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "../core/estimation.h"
#include "../velquist.h"

namespace {

// log(value * 2^exponent), without forming the product.
double log_of(double value, std::int64_t exponent) {
    return std::log(value) + static_cast<double>(exponent) * 0.69314718055994530942;
}

struct request {
    int n;
    int m;
    int const* sizes;
    int const* indices;
    unsigned int samples;
    bool logarithm;
    int const* prefixes;  // null: every prefix
    int nprefixes;
    int keep;  // with prefixes, how many of the largest walk weights to keep; -1: no record
};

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
    progress_hook const hook = boundary::poll_interrupt;
    if (r.prefixes == nullptr) {
        if (m == 0) return;
        if (r.logarithm) {
            std::unique_ptr<std::int64_t[]> exponent(new std::int64_t[m]);
            estimate_all_extended(h, m, r.samples, out, exponent.get(), plan(), hook, context);
            for (unsigned int k = 0; k < m; ++k) out[k] = log_of(out[k], exponent[k]);
        } else {
            std::unique_ptr<double[]> values(estimate_all(h, m, r.samples, plan(), hook, context));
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
    }
}

int scalar_int(SEXP x, char const* what) {
    if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1 || INTEGER(x)[0] == NA_INTEGER)
        Rf_error("%s must be a single integer", what);
    return INTEGER(x)[0];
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
SEXP velquist_estimate(SEXP n, SEXP sizes, SEXP indices, SEXP samples, SEXP log, SEXP prefixes,
                       SEXP keep) {
    char problem[160];
    request r;
    r.n = scalar_int(n, "the vertex count");
    int const budget = scalar_int(samples, "the sample budget");
    if (budget < 0) Rf_error("the sample budget must not be negative (got %d)", budget);
    r.samples = static_cast<unsigned int>(budget);
    if (TYPEOF(log) != LGLSXP || XLENGTH(log) != 1 || LOGICAL(log)[0] == NA_LOGICAL)
        Rf_error("log must be TRUE or FALSE");
    r.logarithm = LOGICAL(log)[0] != 0;
    if (TYPEOF(sizes) != INTSXP || TYPEOF(indices) != INTSXP)
        Rf_error("the edge sizes and vertex indices must be integer vectors");
    if (XLENGTH(sizes) > INT_MAX || XLENGTH(indices) > INT_MAX)
        Rf_error("too many edges or vertex indices");
    r.m = static_cast<int>(XLENGTH(sizes));
    r.sizes = INTEGER(sizes);
    r.indices = INTEGER(indices);
    double total = 0;
    for (int e = 0; e < r.m; ++e) total += r.sizes[e] < 0 ? 0 : r.sizes[e];
    if (total != static_cast<double>(XLENGTH(indices)))
        Rf_error("the edge sizes add up to %.0f, but %.0f vertex indices were given", total,
                 static_cast<double>(XLENGTH(indices)));
    if (!readable_arrays(r.n, r.m, r.sizes, r.indices, problem, sizeof problem))
        Rf_error("%s", problem);
    r.prefixes = nullptr;
    r.nprefixes = r.m;
    if (!Rf_isNull(prefixes)) {
        if (TYPEOF(prefixes) != INTSXP || XLENGTH(prefixes) > INT_MAX)
            Rf_error("the prefixes must be an integer vector");
        r.prefixes = INTEGER(prefixes);
        r.nprefixes = static_cast<int>(XLENGTH(prefixes));
        for (int i = 0; i < r.nprefixes; ++i)
            if (r.prefixes[i] == NA_INTEGER || r.prefixes[i] < 1 || r.prefixes[i] > r.m)
                Rf_error("prefix %d is not a prefix length between 1 and %d", i + 1, r.m);
    }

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
    SEXP token = PROTECT(R_MakeUnwindCont());
    double* const values = REAL(out);
    walk_summaries walks{REAL(squares), REAL(largest)};
    boundary::outcome result = boundary::run_in_cpp(
        r.n, r.m, r.sizes, r.indices, r.logarithm, token, problem, sizeof problem,
        [&](hypergraph& h) { estimate(r, h, values, walks, token); });
    boundary::report(result, token, problem, r.n, r.m);
    PutRNGstate();
    if (r.keep >= 0) {
        SEXP both = PROTECT(Rf_allocVector(VECSXP, 3));
        SET_VECTOR_ELT(both, 0, out);
        SET_VECTOR_ELT(both, 1, squares);
        SET_VECTOR_ELT(both, 2, largest);
        SEXP names = PROTECT(Rf_allocVector(STRSXP, 3));
        SET_STRING_ELT(names, 0, Rf_mkChar("estimates"));
        SET_STRING_ELT(names, 1, Rf_mkChar("log_square_sums"));
        SET_STRING_ELT(names, 2, Rf_mkChar("largest"));
        Rf_setAttrib(both, R_NamesSymbol, names);
        UNPROTECT(6);
        return both;
    }
    UNPROTECT(4);
    return out;
}

// The memory guard's figures for a hypergraph of `n` vertices and edges of
// sizes `sizes`: the bytes its store and estimator (with `log`, the extended
// one) would take, and the bytes the process may still take; a call is
// refused as out of memory when the first exceeds the second.
SEXP velquist_memory(SEXP n, SEXP sizes, SEXP log) {
    int const vertices = scalar_int(n, "the vertex count");
    if (vertices < 0) Rf_error("the vertex count must not be negative (got %d)", vertices);
    if (TYPEOF(sizes) != INTSXP || XLENGTH(sizes) > INT_MAX)
        Rf_error("the edge sizes must be an integer vector");
    if (TYPEOF(log) != LGLSXP || XLENGTH(log) != 1 || LOGICAL(log)[0] == NA_LOGICAL)
        Rf_error("log must be TRUE or FALSE");
    unsigned int const m = static_cast<unsigned int>(XLENGTH(sizes));
    unsigned int const count = static_cast<unsigned int>(vertices);
    SEXP out = PROTECT(Rf_allocVector(REALSXP, 2));
    REAL(out)[0] = store_footprint(count, m, INTEGER(sizes)) +
                   estimator_footprint(count, m, INTEGER(sizes), LOGICAL(log)[0] != 0);
    REAL(out)[1] = boundary::memory_room();
    UNPROTECT(1);
    return out;
}

// Particle estimates of chosen prefixes (reach/particles.cpp).
SEXP velquist_particles(SEXP n, SEXP sizes, SEXP indices, SEXP samples, SEXP prefixes,
                        SEXP threshold, SEXP resampling, SEXP order, SEXP share);

static const R_CallMethodDef call_routines[] = {
    {"velquist_estimate", (DL_FUNC)&velquist_estimate, 7},
    {"velquist_memory", (DL_FUNC)&velquist_memory, 3},
    {"velquist_particles", (DL_FUNC)&velquist_particles, 9},
    {nullptr, nullptr, 0}};

void R_init_velquist_reach(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, call_routines, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
