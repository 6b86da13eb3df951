// What the two particles' entry points (ext/sweep_particles.cpp and
// ext/edge_particles.cpp) read and return alike: the settings, a named list
// from R of what only benchmarks vary, read by name, and the columns of
// results, one entry per prefix.  Reading raises R errors, so it happens
// before any C++ object of the call exists.
#ifndef VELQUIST_EXT_PARTICLE_CALLS_H
#define VELQUIST_EXT_PARTICLE_CALLS_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <climits>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstring>

#include "../core/entry.h"
#include "../core/resampling.h"
#include "../core/threads.h"
#include <velquist/core/scaled.h>
#include "../core/store.h"
#include "arguments.h"
#include "named_list.h"

namespace particle_calls {

// A named list of settings, each read once by name; done() refuses a name
// that nothing read, so that a misspelt setting is not silently ignored.
class settings_reader {
public:
    explicit settings_reader(SEXP list) : list_(list) {
        if (TYPEOF(list) != VECSXP) Rf_error("the settings must be a named list");
        names_ = Rf_getAttrib(list, R_NamesSymbol);
        count_ = static_cast<int>(XLENGTH(list));
        if (count_ > 0 && (TYPEOF(names_) != STRSXP || XLENGTH(names_) != count_))
            Rf_error("the settings must be a named list");
        if (count_ > max_settings) Rf_error("the settings hold more than %d entries", max_settings);
        for (int i = 0; i < count_; ++i) used_[i] = false;
    }

    // The entry `name`; an error if there is none.
    SEXP get(char const* name) {
        for (int i = 0; i < count_; ++i)
            if (std::strcmp(CHAR(STRING_ELT(names_, i)), name) == 0) {
                used_[i] = true;
                return VECTOR_ELT(list_, i);
            }
        Rf_error("the settings lack `%s`", name);
    }

    // A number in [least, most].
    double real(char const* name, double least, double most) {
        SEXP const x = get(name);
        if (TYPEOF(x) != REALSXP || XLENGTH(x) != 1 || !(REAL(x)[0] >= least) || !(REAL(x)[0] <= most))
            Rf_error("the setting `%s` must be a number from %g to %g", name, least, most);
        return REAL(x)[0];
    }

    // A whole number in [least, most].
    int whole(char const* name, int least, int most) {
        SEXP const x = get(name);
        if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1 || INTEGER(x)[0] == NA_INTEGER ||
            INTEGER(x)[0] < least || INTEGER(x)[0] > most)
            Rf_error("the setting `%s` must be a whole number from %d to %d", name, least, most);
        return INTEGER(x)[0];
    }

    // Refuses any entry that was not read.
    void done() const {
        for (int i = 0; i < count_; ++i)
            if (!used_[i]) Rf_error("unknown setting `%s`", CHAR(STRING_ELT(names_, i)));
    }

private:
    static constexpr int max_settings = 16;
    SEXP list_;
    SEXP names_;
    int count_;
    bool used_[max_settings];
};

// The hard-core model's fugacities from the setting `x`: NULL for the plain
// count (`out` left empty), else n positive finite doubles.
inline void fugacity_of(SEXP x, int n, std::vector<double>& out) {
    out.clear();
    if (Rf_isNull(x)) return;
    if (TYPEOF(x) != REALSXP || XLENGTH(x) != n)
        Rf_error("the setting `fugacity` must be NULL or a double vector of %d entries", n);
    for (int v = 0; v < n; ++v)
        if (!(REAL(x)[v] > 0) || !std::isfinite(REAL(x)[v]))
            Rf_error("fugacity %d is not a positive finite number", v + 1);
    out.assign(REAL(x), REAL(x) + n);
}

// What every particles' call asks for: the hypergraph, the prefix lengths
// (0 to m), `samples` particles (an argument of its own, the one users
// choose), and the settings list, of which it reads the threshold, the
// resampling scheme ("multinomial" or "systematic"), the threads and the
// particles' streams ("shared", all from R's generator in the particles'
// order, on one thread; or "own", a stream per particle keyed by it, the
// same doubles on any number of threads) that every swarm shares;
// each kind reads the rest of `given` itself.
struct request {
    hypergraph_arrays a;
    int count;             // prefixes
    int const* prefixes;
    settings_reader given;
    resampling::settings how;
    char load[64];         // what the memory guard's message says runs out

    request(SEXP n, SEXP sizes, SEXP indices, SEXP samples, SEXP wanted, SEXP settings)
        : given(settings) {
        a = arguments::hypergraph_of(n, sizes, indices);
        count = arguments::prefix_count(wanted, a.m, 0);
        prefixes = INTEGER(wanted);
        int const budget = arguments::scalar_int(samples, "the number of particles");
        if (budget < 1) Rf_error("the number of particles must be at least 1 (got %d)", budget);
        how.samples = static_cast<unsigned int>(budget);
        how.threshold = given.real("threshold", 0, 1);
        SEXP const scheme = given.get("resampling");
        char const* const name = TYPEOF(scheme) == STRSXP && XLENGTH(scheme) == 1 &&
                                         STRING_ELT(scheme, 0) != NA_STRING
                                     ? CHAR(STRING_ELT(scheme, 0))
                                     : "";
        if (std::strcmp(name, "multinomial") == 0) how.how = resampling::scheme::multinomial;
        else if (std::strcmp(name, "systematic") == 0) how.how = resampling::scheme::systematic;
        else Rf_error("the setting `resampling` must be \"multinomial\" or \"systematic\"");
        how.threads = static_cast<unsigned int>(given.whole("threads", 1, static_cast<int>(threads::most)));
        SEXP const streams = given.get("streams");
        char const* const kind = TYPEOF(streams) == STRSXP && XLENGTH(streams) == 1 &&
                                         STRING_ELT(streams, 0) != NA_STRING
                                     ? CHAR(STRING_ELT(streams, 0))
                                     : "";
        if (std::strcmp(kind, "shared") == 0) how.own_streams = false;
        else if (std::strcmp(kind, "own") == 0) how.own_streams = true;
        else Rf_error("the setting `streams` must be \"shared\" or \"own\"");
        if (how.threads > 1 && !how.own_streams)
            Rf_error("the particles' coins come from R's generator in one order only on one thread: "
                     "more threads need `streams = \"own\"`");
        std::snprintf(load, sizeof load, "%d particles over ", budget);
    }

    // The settings of one kind, `S`, with the shared ones filled in.
    template <class S>
    S settings_of() const {
        S out;
        static_cast<resampling::settings&>(out) = how;
        return out;
    }
};

// The columns of a particles' result, one entry per prefix: the natural
// logarithm of the estimate, the estimate as a double (0 or Inf past the
// double range), the Lee-Whiteley estimate of its relative variance, the
// distinct Eves left, the resamplings, and (with `width`) the sweep's width.
// The vectors are protected from construction until result().
class columns {
public:
    columns(int count, bool width) : size_(width ? 6 : 5) {
        for (int j = 0; j < size_; ++j) parts_[j] = PROTECT(Rf_allocVector(j < 3 ? REALSXP : INTSXP, count));
    }

    void put(int i, scaled const& estimate, double relative_variance, unsigned int eves,
             unsigned int resamplings) {
        REAL(parts_[0])[i] = estimate.log_of_value();
        REAL(parts_[1])[i] = estimate.value();
        REAL(parts_[2])[i] = relative_variance;
        INTEGER(parts_[3])[i] = eves > INT_MAX ? INT_MAX : static_cast<int>(eves);
        INTEGER(parts_[4])[i] = resamplings > INT_MAX ? INT_MAX : static_cast<int>(resamplings);
    }
    void put_width(int i, unsigned int width) { INTEGER(parts_[5])[i] = static_cast<int>(width); }

    // The named list of the columns, unprotected.
    SEXP result() {
        char const* names[] = {"log_estimate", "estimate", "relative_variance", "eves", "resamplings", "width"};
        SEXP const out = named_list(names, parts_, size_);
        UNPROTECT(size_);
        return out;
    }

private:
    int const size_;
    SEXP parts_[6];
};

// Runs `work(h, out, token)` on the store of the request's hypergraph, with
// `need` bytes reckoned for the call, into the columns of one entry per
// prefix (`width`: with the sweep's width), once `progress` (an R function,
// or NULL) has been checked and every setting read; returns the columns.
template <class Work>
SEXP run(request const& r, SEXP progress, double need, bool width, Work work) {
    r.given.done();
    arguments::check_progress(progress);
    columns out(r.count, width);
    entry::run_on_store(r.a, need, store_job{"the particles", r.load, true},
                        [&](hypergraph& h, SEXP token) { work(h, out, token); });
    return out.result();
}

}  // namespace particle_calls

#endif
