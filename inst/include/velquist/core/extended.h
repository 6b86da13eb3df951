// The two kinds of arithmetic the walk is written for: plain doubles, and
// doubles with a power of two of their own kept beside them (core/scaled.h)
// so that counts far past the double range neither overflow nor underflow.
//
// Multiplying by a power of two is exact, and a product or sum of scaled
// doubles is rounded at the same place as that of the values they stand for,
// so wherever plain doubles stay normal the extended arithmetic carries
// exactly the same values.
#ifndef VELQUIST_CORE_EXTENDED_H
#define VELQUIST_CORE_EXTENDED_H

#include <cmath>
#include <cstdint>

#include "scaled.h"

// Plain doubles: the estimates as the module returns them.
struct plain_arithmetic {
    static const bool extended = false;
};

// Doubles with a separate power of two: every estimate k stands for
// value[k] * 2^exponent[k].
struct extended_arithmetic {
    static const bool extended = true;
};

namespace walking {

// The band that the extended arithmetic keeps its walk weight and carried
// products in, and the bound on a scaled estimate checked before each level.
// A walk's weight lies between 1 and 2^n, and a level adds at most 2^31 walks
// of at most 2^32 + 1 sets each, each set below 2^band in the estimate's
// scale: from at most 2^estimate_bound an estimate stays below 2^1023.
const int band = 512;
const double band_top = 13407807929942597099574024998205846127479365820592393377723561443721764030073546976801874298166903427690031858186486050853753882811946569946433649006084096.0;  // 2^512
const double estimate_bound = 8.4510040015215293e+270;  // 2^900

// The walk moves its numbers by powers of two and takes their logarithms as
// every scaled number does (core/scaled.h).
using scaling::log_of;
using scaling::shifted;

}  // namespace walking

#endif
