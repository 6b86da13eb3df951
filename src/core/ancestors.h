// Drawing particles again in proportion to their weights, the step both
// kinds of particles share: the parent of a new particle is the first whose
// cumulative weight exceeds a uniform point of the total.
#ifndef VELQUIST_CORE_ANCESTORS_H
#define VELQUIST_CORE_ANCESTORS_H

#include <cstdint>

namespace ancestors {

// The first of `count` (at least 1) particles whose cumulative weight, in
// `cumulative` (ascending), exceeds `u`; the last if none does.
inline std::uint32_t first_above(double const* cumulative, std::uint32_t count, double u) {
    std::uint32_t low = 0, high = count - 1;
    while (low < high) {
        std::uint32_t const mid = low + (high - low) / 2;
        if (cumulative[mid] > u) high = mid; else low = mid + 1;
    }
    return low;
}

}  // namespace ancestors

#endif
