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

// What is cut from a supply of random bits (`Bits::take(count)`, the next
// `count` bits, 1 <= count <= 30): fair bits, exactly uniform small
// integers, and uniform doubles.
template <class Bits>
class cuts {
public:
    // One fair bit.
    unsigned int bit() { return static_cast<unsigned int>(bits().take(1)); }

    // A whole number from 0 to `bound` - 1, each equally likely (`bound` >= 1).
    std::uint32_t below(std::uint32_t bound) {
        if (bound <= 1) return 0;
        unsigned int width = 0;
        while ((std::uint32_t(1) << width) < bound) ++width;
        for (;;) {
            std::uint32_t const x = bits().take(width);
            if (x < bound) return x;
        }
    }

    // A uniform double in (0, 1) of 53 bits and a half, as R's generators
    // never give 0 or 1: for the hard-core model's moves, where a vertex
    // joins with probability lambda / (1 + lambda).
    double uniform() {
        std::uint64_t const high = bits().take(26), low = bits().take(27);
        return (static_cast<double>(high << 27 | low) + 0.5) * 0x1p-53;
    }

private:
    Bits& bits() { return static_cast<Bits&>(*this); }
};

class source : public cuts<source> {
public:
    source() = default;
    source(source const&) = delete;
    source& operator=(source const&) = delete;

private:
    friend class cuts<source>;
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

// Fair bits and small integers as `source` gives them, from a stream of its
// own for every particle and step: the Philox4x32-10 generator of Salmon,
// Moraes, Dror and Shaw (2011), a counter turned into 128 random bits by ten
// rounds of multiplications under a key.  The key comes from R's generator
// once per run; the counter names the step, the particle and the block
// within them, so a particle's coins depend on nothing but the run's key and
// where it is, whichever thread draws them.
class stream : public cuts<stream> {
public:
    struct key {
        std::uint32_t k0, k1;
    };

    // A key of 64 bits, from three of R's uniforms (30 bits each).
    static key draw_key() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 3; ++i)
            bits = bits << 30 | static_cast<std::uint64_t>(unif_rand() * 1073741824.0);
        return key{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    }

    // The stream of particle `particle` at step `step`, in the run of key `k`;
    // `tag` tells apart the streams of different uses within one step.
    stream(key k, std::uint32_t step, std::uint32_t particle, std::uint32_t tag = 0)
        : key_(k), step_(step), particle_(particle), tag_(tag) {}
    stream(stream const&) = delete;
    stream& operator=(stream const&) = delete;

private:
    friend class cuts<stream>;
    key const key_;
    std::uint32_t const step_, particle_, tag_;
    std::uint32_t block_ = 0;    // the next counter value
    std::uint32_t words_[4];     // the block's bits, a word at a time
    unsigned int word_ = 4;      // the next word of the block
    std::uint64_t buffer_ = 0;   // bits not yet handed out, lowest first
    unsigned int left_ = 0;

    static void round(std::uint32_t* c, std::uint32_t k0, std::uint32_t k1) {
        std::uint64_t const p0 = static_cast<std::uint64_t>(0xD2511F53u) * c[0];
        std::uint64_t const p1 = static_cast<std::uint64_t>(0xCD9E8D57u) * c[2];
        std::uint32_t const h0 = static_cast<std::uint32_t>(p0 >> 32), l0 = static_cast<std::uint32_t>(p0);
        std::uint32_t const h1 = static_cast<std::uint32_t>(p1 >> 32), l1 = static_cast<std::uint32_t>(p1);
        c[0] = h1 ^ c[1] ^ k0;
        c[1] = l1;
        c[2] = h0 ^ c[3] ^ k1;
        c[3] = l0;
    }

    void refill() {
        std::uint32_t c[4] = {block_++, particle_, step_, tag_};
        std::uint32_t k0 = key_.k0, k1 = key_.k1;
        for (int r = 0; r < 10; ++r) {
            round(c, k0, k1);
            k0 += 0x9E3779B9u;
            k1 += 0xBB67AE85u;
        }
        for (int i = 0; i < 4; ++i) words_[i] = c[i];
        word_ = 0;
    }

    std::uint32_t take(unsigned int count) {
        if (left_ < count) {
            if (word_ == 4) refill();
            buffer_ |= static_cast<std::uint64_t>(words_[word_++]) << left_;
            left_ += 32;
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
