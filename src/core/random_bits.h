// Fair bits and exactly uniform small integers from R's uniform generator.
//
// A particle that moves a vertex needs one fair coin, and R's generator
// gives a double per call: drawing a double per coin would make the coins
// cost most of the run.  Every uniform is therefore cut into its 30 leading
// bits, which every generator R offers fills (the shortest, Knuth's, has 30),
// and the bits are handed out one or a few at a time.  Integers below a bound
// are drawn by rejection from just enough bits, so they are exactly uniform.
#ifndef VELQUIST_CORE_RANDOM_BITS_H
#define VELQUIST_CORE_RANDOM_BITS_H

#include <cstdint>

#include <R_ext/Random.h>

namespace random_bits {

class source {
public:
    source() = default;
    source(source const&) = delete;
    source& operator=(source const&) = delete;

    // One fair bit.
    unsigned int bit() { return static_cast<unsigned int>(take(1)); }

    // A whole number from 0 to `bound` - 1, each equally likely (`bound` >= 1).
    std::uint32_t below(std::uint32_t bound) {
        if (bound <= 1) return 0;
        unsigned int width = 0;
        while ((std::uint32_t(1) << width) < bound) ++width;
        for (;;) {
            std::uint32_t const x = take(width);
            if (x < bound) return x;
        }
    }

    // A uniform double in (0, 1) of 53 bits, cut from the same bits: for
    // the hard-core model's moves, a vertex joins with probability
    // lambda / (1 + lambda).
    double uniform() {
        double const high = take(30), low = take(23);
        return (high * 8388608.0 + low + 0.5) * 0x1p-53;
    }

private:
    static constexpr unsigned int per_uniform = 30;

    std::uint64_t buffer_ = 0;  // bits not yet handed out, lowest first
    unsigned int left_ = 0;

    // The next `count` bits (1 <= count <= 30).
    std::uint32_t take(unsigned int count) {
        while (left_ < count) {
            double const u = unif_rand() * 1073741824.0;  // 2^30: exact
            buffer_ |= static_cast<std::uint64_t>(u) << left_;
            left_ += per_uniform;
        }
        std::uint32_t const out =
            static_cast<std::uint32_t>(buffer_ & ((std::uint64_t(1) << count) - 1));
        buffer_ >>= count;
        left_ -= count;
        return out;
    }
};

}  // namespace random_bits

#endif
