// What the exact counts' entry points (ext/exact.cpp and
// ext/exact_components.cpp) read and return alike: the mode and the
// budget's factor, the columns of results, one entry per prefix and NA until
// counted, each count written in the mode asked for, and the figures of what
// a refused count needed.  Reading raises R errors, so it happens before any
// C++ object of the call exists.
#ifndef VELQUIST_EXT_EXACT_CALLS_H
#define VELQUIST_EXT_EXACT_CALLS_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <cstdint>
#include <vector>

#include "../core/crossing.h"
#include "../core/exact_count.h"
#include <velquist/core/scaled.h>
#include "hex_text.h"

namespace exact_calls {

// What each prefix asks for: doubles, their natural logarithms, or exact
// integers written in hexadecimal; modes past these only plan.
enum mode { plain = 0, logarithm = 1, exact_integer = 2 };

// The mode (0 .. `top`) and the budget's factor (1e-6 .. 1e12) held by `how`.
inline int mode_of(SEXP how, int top, double& factor) {
    bool const fits = TYPEOF(how) == REALSXP && XLENGTH(how) == 2 && REAL(how)[0] >= 0 &&
                      REAL(how)[0] <= top && REAL(how)[0] == static_cast<int>(REAL(how)[0]) &&
                      REAL(how)[1] >= 1e-6 && REAL(how)[1] <= 1e12;
    if (!fits) {
        if (top == exact_integer)
            Rf_error("the mode must be 0, 1 or 2 and the budget's factor between 1e-6 and 1e12");
        Rf_error("the mode must be 0 to %d and the budget's factor between 1e-6 and 1e12", top);
    }
    factor = REAL(how)[1];
    return static_cast<int>(REAL(how)[0]);
}

// A column of `count` entries of `type` (INTSXP, REALSXP or STRSXP), all NA;
// unprotected.
inline SEXP na_column(SEXPTYPE type, int count) {
    SEXP out = Rf_allocVector(type, count);
    for (int i = 0; i < count; ++i) {
        if (type == INTSXP) INTEGER(out)[i] = NA_INTEGER;
        else if (type == REALSXP) REAL(out)[i] = NA_REAL;
        else SET_STRING_ELT(out, i, NA_STRING);
    }
    return out;
}

// The column of the counts in mode `how`: strings for exact integers, else
// doubles; unprotected.
inline SEXP values_column(int how, int count) {
    return na_column(how == exact_integer ? STRSXP : REALSXP, count);
}

// The six figures of what a count needed, as a double vector; unprotected.
inline SEXP need_column(double const (&figures)[6]) {
    SEXP out = Rf_allocVector(REALSXP, 6);
    for (int i = 0; i < 6; ++i) REAL(out)[i] = figures[i];
    return out;
}

// The figures of a sweep's or a tree decomposition's count: whether the
// states broke the budget (1) or the work (0), the states held, the work,
// the states and the work allowed, and the bytes per state.
inline SEXP need_of(exact::tally const& why) {
    double const figures[] = {why.by_states ? 1.0 : 0.0, why.peak_states, why.work,
                              why.limit.max_states, why.limit.max_work, why.limit.bytes_per_state};
    return need_column(figures);
}

// Writes the counts of the prefixes into the column of values: exact
// integers as hexadecimal strings (an R allocation, made through the
// crossing), the others as doubles.
class writer {
public:
    writer(SEXP values, int how, unsigned int nvertices)
        : values_(values), how_(how),
          text_(how == exact_integer ? hex_room(static_cast<int>(nvertices)) : 0) {}

    int how() const { return how_; }

    void put_number(int place, std::vector<sweep::word> const& number, SEXP token) {
        text_entry entry{values_, place, text_.data(), hexadecimal(number, text_.data())};
        crossing::call_r(set_text_service, &entry, token);
    }
    void put_double(int place, double value) { REAL(values_)[place] = value; }

    // One count in the mode asked for, by whichever of the three ways of
    // the engine it takes: `big(number)`, `scaled(value, exponent)` or
    // `nearest(value)` (into the column itself), each returning the count's
    // tally.
    template <class Big, class Scaled, class Nearest>
    exact::tally count(int place, SEXP token, Big big, Scaled scaled_count, Nearest nearest) {
        exact::tally t;
        if (how_ == exact_integer) {
            std::vector<sweep::word> number;
            t = big(number);
            if (t.counted) put_number(place, number, token);
        } else if (how_ == logarithm) {
            double value = 0;
            std::int64_t exponent = 0;
            t = scaled_count(value, exponent);
            put_double(place, scaled{value, exponent}.log());
        } else {
            t = nearest(REAL(values_)[place]);
        }
        return t;
    }

private:
    SEXP values_;
    int how_;
    std::vector<char> text_;
};

}  // namespace exact_calls

#endif
