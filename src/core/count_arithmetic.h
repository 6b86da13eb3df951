// The arithmetics of the exact counts: doubles sharing a power of two,
// pairs of doubles (106 bits) sharing one, and exact multi-word integers, each
// as a vector of counts that one step of a sweep adds into the next; and the
// double nearest to an exact integer; the multi-word integers' routines
// (`words`, on fixed lengths, and `big`, on vectors that grow) for every
// exact engine.  The sweep (exact_count.h) keeps its
// states' counts in them; the tree decomposition (decomposition_count.h)
// builds on the same words and the same rounding.
#ifndef VELQUIST_CORE_COUNT_ARITHMETIC_H
#define VELQUIST_CORE_COUNT_ARITHMETIC_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <velquist/core/scaled.h>
#include "sweep.h"

namespace exact {

typedef sweep::word word;

// Counts as doubles with a shared power of two: the count of a state is
// value * 2^exponent.  Scaling by a power of two is exact, so the counts
// stay exact while every value is a whole number below 2^53.
class scaled_counts {
public:
    std::vector<double> now, next;
    std::int64_t exponent;

    scaled_counts() : now(1, 1.0), exponent(0), steps(0) {}
    static double bytes_per_state(sweep::schedule const&) { return 2 * sizeof(double); }

    void start_step() { next.clear(); }
    void fresh(std::size_t from) { next.push_back(now[from]); }
    void add(std::size_t to, std::size_t from) { next[to] += now[from]; }
    void finish_step() {
        now.swap(next);
        // A step at most doubles the largest value, so looking every 256
        // steps keeps it below 2^(512 + 256).
        if (++steps % 256 == 0) rescale();
    }
    void double_all() { ++exponent; }
    // Every vertex counts once whether in or out: nothing to weigh (see
    // weighted_count.h for counts that weigh the vertices that join).
    void at_vertex(unsigned int) {}
    void joining(bool) {}
    // The words that adding one count touches.
    unsigned int words() const { return 1; }

    // The sum of the counts.
    scaled total() const {
        double sum = 0;
        for (double x : now) sum += x;
        return scaled{sum, exponent};
    }

private:
    unsigned int steps;

    void rescale() {
        int const e = scaling::exponent_of(*std::max_element(now.begin(), now.end()));
        if (e <= 512) return;
        double const factor = scaling::shifted(1.0, -e);
        for (double& x : now) x *= factor;
        exponent += e;
    }
};

// Counts as pairs of doubles (a value and its remainder, 106 bits in all)
// with a shared power of two, for doubles that are the nearest to the exact
// count: each addition keeps its rounding error in the remainder, so the
// total is within (additions) x 2^-103 of the exact count relatively, and
// exact while every count stays below 2^104.  See nearest().
class paired_counts {
public:
    std::vector<double> now, next;  // value, remainder, per state
    std::int64_t exponent;

    paired_counts() : now{1.0, 0.0}, exponent(0), steps(0), rescaled(false) {}
    static double bytes_per_state(sweep::schedule const&) { return 4 * sizeof(double); }

    void start_step() { next.clear(); }
    void fresh(std::size_t from) {
        next.push_back(now[2 * from]);
        next.push_back(now[2 * from + 1]);
    }
    void add(std::size_t to, std::size_t from) {
        accumulate(next[2 * to], next[2 * to + 1], now[2 * from], now[2 * from + 1]);
    }
    void finish_step() {
        now.swap(next);
        if (++steps % 256 == 0) rescale();
    }
    void double_all() { ++exponent; }
    void at_vertex(unsigned int) {}
    void joining(bool) {}
    unsigned int words() const { return 2; }

    // The sum of the counts, rounded to the nearest double and scaled by
    // 2^exponent (Inf past the largest double); `sure` is false where the
    // exact count might lie on the other side of a halfway point.
    double nearest(bool& sure) const {
        double hi = 0, lo = 0;
        std::size_t const states = now.size() / 2;
        for (std::size_t i = 0; i < states; ++i) accumulate(hi, lo, now[2 * i], now[2 * i + 1]);
        double const r = hi + lo;
        sure = true;
        if (rescaled || r >= 0x1p104) {
            double const relative = (static_cast<double>(steps) + static_cast<double>(states) + 4) * 0x1p-100;
            double const off = (hi - r) + lo;  // the pair less its rounding
            double const gap = off >= 0 ? (std::nextafter(r, HUGE_VAL) - r) / 2 - off
                                        : (r - std::nextafter(r, 0.0)) / 2 + off;
            sure = gap > relative * r;
        }
        return scaled{r, exponent}.value();
    }

private:
    unsigned int steps;
    bool rescaled;  // moved by a power of two: no longer sure to be exact

    // (hi, lo) += (b, b_lo): the sum's rounding error goes into the remainder.
    static void accumulate(double& hi, double& lo, double b, double b_lo) {
        double const sum = hi + b;
        double const back = sum - hi;
        double const error = (hi - (sum - back)) + (b - back);
        double const rest = error + lo + b_lo;
        hi = sum + rest;
        lo = rest - (hi - sum);
    }

    void rescale() {
        double largest = 0;
        for (std::size_t i = 0; i < now.size(); i += 2) largest = std::max(largest, now[i]);
        int const e = scaling::exponent_of(largest);
        if (e <= 512) return;
        double const factor = scaling::shifted(1.0, -e);
        for (double& x : now) x *= factor;
        exponent += e;
        rescaled = true;
    }
};

// The double nearest to the integer `number` (64-bit words, least
// significant first), halfway cases to the even one; Inf past the largest.
inline double nearest_double(std::vector<word> const& number) {
    std::size_t top = number.size();
    while (top > 0 && number[top - 1] == 0) --top;
    if (top == 0) return 0;
    int lead = 63;
    while (((number[top - 1] >> lead) & 1u) == 0) --lead;
    double const bits = 64.0 * static_cast<double>(top - 1) + lead + 1;  // the bit length
    if (bits <= 53) return static_cast<double>(number[0]);
    // The bit at place p (from 0).
    auto bit = [&number](std::size_t p) { return (number[p / 64] >> (p % 64)) & 1u; };
    std::size_t const length = static_cast<std::size_t>(bits);
    std::uint64_t mantissa = 0;
    for (std::size_t i = 0; i < 53; ++i) mantissa = (mantissa << 1) | bit(length - 1 - i);
    std::size_t const round_at = length - 54;
    bool const half = bit(round_at) != 0;
    bool sticky = false;
    for (std::size_t p = 0; p < round_at / 64 && !sticky; ++p) sticky = number[p] != 0;
    for (std::size_t p = round_at / 64 * 64; p < round_at && !sticky; ++p) sticky = bit(p) != 0;
    if (half && (sticky || (mantissa & 1u))) ++mantissa;
    if (bits - 53 > 2000) return HUGE_VAL;
    return std::ldexp(static_cast<double>(mantissa), static_cast<int>(bits - 53));
}

// Integers of several 64-bit words, least significant first: products and
// sums into a fixed number of words (the sweep's states, the tree
// decomposition's tables), and shifts.
namespace words {

// The high and low words of a * b.
inline void multiply_words(word a, word b, word& high, word& low) {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 wide;
    wide const p = static_cast<wide>(a) * b;
    high = static_cast<word>(p >> 64);
    low = static_cast<word>(p);
#else
    word const a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    word const p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    word const middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    low = (middle << 32) | (p00 & 0xffffffffu);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
#endif
}

// The words of `number` up to its last nonzero one (0 for zero).
inline unsigned int used(word const* number, unsigned int length) {
    while (length > 0 && number[length - 1] == 0) --length;
    return length;
}

// out = a * b in `length` words (the product must fit): a has `la` words, b `lb`.
inline void multiply(word* out, unsigned int length, word const* a, unsigned int la, word const* b,
                     unsigned int lb) {
    std::fill(out, out + length, word(0));
    for (unsigned int i = 0; i < la && i < length; ++i) {
        if (a[i] == 0) continue;
        word carry = 0;
        unsigned int j = 0;
        for (; j < lb && i + j < length; ++j) {
            word high, low;
            multiply_words(a[i], b[j], high, low);
            word const sum = out[i + j] + low;
            high += sum < low;
            out[i + j] = sum + carry;
            high += out[i + j] < carry;
            carry = high;
        }
        for (unsigned int k = i + j; carry != 0 && k < length; ++k) {
            out[k] += carry;
            carry = out[k] < carry;
        }
    }
}

// target += source, `length` words each; returns the carry out of the top word.
inline word add(word* target, word const* source, unsigned int length) {
    word carry = 0;
    for (unsigned int i = 0; i < length; ++i) {
        word const sum = target[i] + source[i];
        word const out = sum < source[i];
        target[i] = sum + carry;
        carry = out | (target[i] < carry);
    }
    return carry;
}

// number * 2^bits, without leading zero words (at least one word).
inline std::vector<word> shifted_left(std::vector<word> const& number, std::uint64_t bits) {
    std::size_t const shift_words = static_cast<std::size_t>(bits / 64);
    unsigned int const shift_bits = static_cast<unsigned int>(bits % 64);
    std::vector<word> out(number.size() + shift_words + 1, 0);
    for (std::size_t i = 0; i < number.size(); ++i) {
        out[i + shift_words] |= number[i] << shift_bits;
        if (shift_bits != 0) out[i + shift_words + 1] |= number[i] >> (64 - shift_bits);
    }
    while (out.size() > 1 && out.back() == 0) out.pop_back();
    return out;
}

}  // namespace words

// Exact non-negative integers as vectors of 64-bit words, least significant
// first, without leading zero words but at least one word (the branching's
// counts), over the routines of `words`.
namespace big {

typedef std::vector<word> number;

inline void trim(number& a) {
    while (a.size() > 1 && a.back() == 0) a.pop_back();
}

inline number of(std::uint64_t x) { return number(1, x); }

inline bool is_zero(number const& a) { return a.size() == 1 && a[0] == 0; }

// a += b.
inline void add(number& a, number const& b) {
    if (a.size() < b.size()) a.resize(b.size(), 0);
    word carry = words::add(a.data(), b.data(), static_cast<unsigned int>(b.size()));
    for (std::size_t i = b.size(); carry != 0 && i < a.size(); ++i) {
        a[i] += carry;
        carry = a[i] == 0;
    }
    if (carry != 0) a.push_back(carry);
}

// a * b (schoolbook: the factors here are seldom long).
inline number multiply(number const& a, number const& b) {
    if (is_zero(a) || is_zero(b)) return of(0);
    if (a.size() == 1 && a[0] == 1) return b;
    if (b.size() == 1 && b[0] == 1) return a;
    number out(a.size() + b.size(), 0);
    words::multiply(out.data(), static_cast<unsigned int>(out.size()), a.data(), static_cast<unsigned int>(a.size()),
                    b.data(), static_cast<unsigned int>(b.size()));
    trim(out);
    return out;
}

// a * 2^bits.
inline void shift(number& a, std::uint64_t bits) {
    if (bits == 0 || is_zero(a)) return;
    a = words::shifted_left(a, bits);
}

// The natural logarithm of a (-inf for 0): the leading 128 bits as a double
// (within 2^-52 relatively) and the rest as a power of two, so the
// logarithm is within about 1e-16 absolutely of the true one, however long
// the number.
inline double log_of(number const& a) {
    if (is_zero(a)) return -HUGE_VAL;
    std::size_t const top = a.size();
    if (top == 1) return std::log(static_cast<double>(a[0]));
    double const lead = std::ldexp(static_cast<double>(a[top - 1]), 64) + static_cast<double>(a[top - 2]);
    return std::log(lead) + static_cast<double>(64.0 * static_cast<double>(top - 2)) * scaling::ln2;
}

// The bits of a (0 for 0).
inline double bit_length(number const& a) {
    if (is_zero(a)) return 0;
    word const lead = a.back();
    int bits = 64;
    while (((lead >> (bits - 1)) & 1u) == 0) --bits;
    return 64.0 * static_cast<double>(a.size() - 1) + bits;
}

}  // namespace big

// Exact counts as unsigned integers of `limbs` 64-bit words each (least
// significant first), laid end to end.  After t steps no count exceeds
// 2^t (a step at most doubles the total), so a count of t steps fits into
// t / 64 + 1 words and the words are added before they could overflow.
// Vertices in no edge are kept apart as a power of two.
class big_counts {
public:
    std::vector<word> now, next;
    unsigned int limbs;
    std::uint64_t doublings;

    big_counts() : now(1, 1), limbs(1), doublings(0), steps(0) {}
    static double bytes_per_state(sweep::schedule const& s) {
        return 2.0 * sizeof(word) * (static_cast<double>(s.steps) / 64 + 2);
    }

    void start_step() {
        if (steps + 1 >= 64.0 * limbs) widen();
        next.clear();
    }
    void fresh(std::size_t from) {
        word const* source = now.data() + from * limbs;
        next.insert(next.end(), source, source + limbs);
    }
    void add(std::size_t to, std::size_t from) {
        words::add(next.data() + to * limbs, now.data() + from * limbs, limbs);
    }
    void finish_step() {
        now.swap(next);
        ++steps;
    }
    void double_all() { ++doublings; }
    void at_vertex(unsigned int) {}
    void joining(bool) {}
    unsigned int words() const { return limbs; }

    // The sum of the counts times 2^doublings, least significant word first,
    // without leading zero words (at least one word).
    std::vector<word> total() const {
        std::vector<word> sum(limbs + 1, 0);
        for (std::size_t s = 0; s < now.size() / limbs; ++s)
            sum[limbs] += words::add(sum.data(), now.data() + s * limbs, limbs);
        return words::shifted_left(sum, doublings);
    }

private:
    unsigned int steps;

    void widen() {
        std::size_t const states = now.size() / limbs;
        std::vector<word> wider(states * (limbs + 1), 0);
        for (std::size_t s = 0; s < states; ++s)
            std::memcpy(wider.data() + s * (limbs + 1), now.data() + s * limbs, limbs * sizeof(word));
        now.swap(wider);
        ++limbs;
    }
};


}  // namespace exact

#endif
