// A number kept as mantissa * 2^exponent, the exponent a 64-bit integer of
// its own: the one form in which the package carries counts far past the
// double range, for the walks' estimates, the particles' products and the
// exact counts alike.  Moving by a power of two is exact, so such a number
// rounds where the double it stands for would, wherever that double is
// normal.
#ifndef VELQUIST_CORE_SCALED_H
#define VELQUIST_CORE_SCALED_H

#include <cmath>
#include <cstdint>

namespace scaling {

const double ln2 = 0.69314718055994530942;

// x * 2^e for any e: past the double range the result is 0 or infinite all
// the same, so the power is clamped to what ldexp takes.
inline double shifted(double x, std::int64_t e) {
    if (e > 4096) e = 4096;
    if (e < -4096) e = -4096;
    return std::ldexp(x, static_cast<int>(e));
}

// log(value * 2^exponent), without forming the product: the one way every
// scaled number is turned into a logarithm.
inline double log_of(double value, std::int64_t exponent) {
    return std::log(value) + static_cast<double>(exponent) * ln2;
}

// x as m * 2^e with m in [0.5, 1) (m and e 0 for 0): returns m, puts e in
// `e`.  The one place a double is split into its mantissa and exponent.
inline double split(double x, int& e) {
    e = 0;
    return std::frexp(x, &e);
}

// The power of two e with x = m * 2^e and m in [0.5, 1) (0 for 0).
inline int exponent_of(double x) {
    int e = 0;
    split(x, e);
    return e;
}

}  // namespace scaling

// mantissa * 2^exponent, not negative.  A product kept by times() has its
// mantissa in [0.5, 1) (or 0), so products of any length neither overflow
// nor underflow, and every product rounds once, exactly as a double would.
struct scaled {
    double mantissa;
    std::int64_t exponent;

    // 1, with its mantissa in [0.5, 1).
    static scaled one() { return scaled{0.5, 1}; }

    void times(double x) {
        int e = 0;
        mantissa = scaling::split(mantissa * x, e);
        exponent += e;
    }
    void times_power_of_two(std::int64_t e) {
        if (mantissa != 0) exponent += e;
    }
    // Adds x, in the larger of the two scales: the smaller number moves to
    // it, and the sum rounds as that of two doubles.
    void plus(scaled const& x) {
        if (mantissa == 0.0) {
            *this = x;
        } else if (x.exponent > exponent) {
            mantissa = scaling::shifted(mantissa, exponent - x.exponent) + x.mantissa;
            exponent = x.exponent;
        } else {
            mantissa = mantissa + scaling::shifted(x.mantissa, x.exponent - exponent);
        }
    }
    // The natural logarithm (-inf for 0).
    double log() const { return scaling::log_of(mantissa, exponent); }
    // The logarithm of value() where that is a normal double, so that a
    // number within the double range has the logarithm R would take of it;
    // log() elsewhere.
    double log_of_value() const {
        double const v = value();
        return std::isnormal(v) ? std::log(v) : log();
    }
    // The value as a double: exact when it is a normal double, else 0 or inf.
    double value() const { return scaling::shifted(mantissa, exponent); }
};

#endif
