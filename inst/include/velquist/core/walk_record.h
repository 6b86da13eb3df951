// The record of a level's walks, one weight each, from which R's diagnostics
// derive a standard error, the effective sample size and the shape of the
// upper tail.  Only the estimates of chosen prefixes keep one.
#ifndef VELQUIST_CORE_WALK_RECORD_H
#define VELQUIST_CORE_WALK_RECORD_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "extended.h"

namespace walking {

// What the walks of one level weighed, walk by walk: a walk's weight is all
// it credited to its own level, and the estimate is their mean.  Kept are
// the sum of their squares and the logarithms of the largest ones, from
// which the caller derives a standard error, the effective sample size and
// the shape of the upper tail.  Weights of any size are taken, as
// value * 2^exponent; an overflowed plain weight counts as infinite.
struct walk_record {
    // Keeps the logarithms of the `keep` largest weights.
    explicit walk_record(unsigned int keep) : keep(keep) { largest.reserve(keep); }

    unsigned int const keep;
    unsigned long long walks = 0;
    // The sum of the squared weights.
    scaled square_sum{0.0, 0};
    // The logarithms of the largest weights, as a heap with the smallest of
    // them on top (sorted() gives them in falling order).
    std::vector<double> largest;

    void add(double value, std::int64_t exponent) {
        ++walks;
        double logarithm;
        if (!(value < HUGE_VAL)) {  // overflowed, or infinity minus infinity
            square_sum.mantissa = HUGE_VAL;
            logarithm = HUGE_VAL;
        } else if (value > 0.0) {
            int e = 0;
            double const fraction = scaling::split(value, e);
            std::int64_t const power = exponent + e;
            logarithm = log_of(fraction, power);
            // The square, its mantissa in [1/4, 1); a sum gone infinite stays so.
            if (square_sum.mantissa < HUGE_VAL)
                square_sum.plus(scaled{fraction * fraction, 2 * power});
        } else {
            logarithm = -HUGE_VAL;
        }
        if (keep == 0) return;
        std::greater<double> const above;
        if (largest.size() < keep) {
            largest.push_back(logarithm);
            std::push_heap(largest.begin(), largest.end(), above);
        } else if (logarithm > largest.front()) {
            std::pop_heap(largest.begin(), largest.end(), above);
            largest.back() = logarithm;
            std::push_heap(largest.begin(), largest.end(), above);
        }
    }

    // The kept logarithms in falling order.
    std::vector<double> sorted() const {
        std::vector<double> out(largest);
        std::sort(out.begin(), out.end(), std::greater<double>());
        return out;
    }

    // The natural logarithm of the sum of squares (-inf with no walk).
    double log_square_sum() const {
        if (!(square_sum.mantissa > 0.0)) return -HUGE_VAL;
        return square_sum.log();
    }
};

}  // namespace walking

#endif
