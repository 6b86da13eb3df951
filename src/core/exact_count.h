// Exact counts of independent sets by a sweep over the states of open edges.
//
// A sweep (sweep.h) decides the vertices one by one; what the undecided
// vertices may still do depends only on which open edges have every decided
// vertex in the set, one bit each.  So the sets decided so far fall into
// classes by that state, and the programme keeps one count per state that
// occurs: each step splits every state into "the vertex stays out" and, where
// allowed, "the vertex joins", merging equal successors in a hash table.  The
// work is the number of states times the number of vertices, and the states
// are at most 2^width.  Counts are kept in one of two arithmetics: doubles
// sharing a power of two (exact while the counts are below 2^53), or exact
// multi-word integers.
#ifndef VELQUIST_CORE_EXACT_COUNT_H
#define VELQUIST_CORE_EXACT_COUNT_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../velquist.h"
#include "scaled.h"
#include "sweep.h"

namespace exact {

typedef sweep::word word;

// How far a count may go before it is refused: the most states one step
// may hold, and the most work (states times their words, over the steps).
struct budget {
    double max_states;
    double max_work;
    int max_seconds;
};

// What a count found out besides the count.
struct tally {
    bool counted;        // false: refused, the states would not fit into the budget
    double peak_states;  // the most states held at once (when refused: the count that broke the budget)
};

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
        word* target = next.data() + to * limbs;
        word const* source = now.data() + from * limbs;
        word carry = 0;
        for (unsigned int i = 0; i < limbs; ++i) {
            word const sum = target[i] + source[i];
            word const out = sum < source[i];
            target[i] = sum + carry;
            carry = out | (target[i] < carry);
        }
    }
    void finish_step() {
        now.swap(next);
        ++steps;
    }
    void double_all() { ++doublings; }
    unsigned int words() const { return limbs; }

    // The sum of the counts times 2^doublings, least significant word first,
    // without leading zero words (at least one word).
    std::vector<word> total() const {
        std::vector<word> sum(limbs + 1, 0);
        for (std::size_t s = 0; s < now.size() / limbs; ++s) {
            word carry = 0;
            for (unsigned int i = 0; i < limbs; ++i) {
                word const x = now[s * limbs + i];
                word const partial = sum[i] + x;
                word const out = partial < x;
                sum[i] = partial + carry;
                carry = out | (sum[i] < carry);
            }
            sum[limbs] += carry;
        }
        std::size_t const shift_words = static_cast<std::size_t>(doublings / 64);
        unsigned int const shift_bits = static_cast<unsigned int>(doublings % 64);
        std::vector<word> out(sum.size() + shift_words + 1, 0);
        for (std::size_t i = 0; i < sum.size(); ++i) {
            out[i + shift_words] |= sum[i] << shift_bits;
            if (shift_bits != 0) out[i + shift_words + 1] |= sum[i] >> (64 - shift_bits);
        }
        while (out.size() > 1 && out.back() == 0) out.pop_back();
        return out;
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

// The reachable states of a sweep with their counts, one step at a time.
template <class Counts>
class programme {
public:
    programme(sweep::schedule const& s_, Counts& counts_)
        : s(s_), counts(counts_), words(s_.words), keys(s_.words, 0), states(1) {}

    // Runs the sweep to its end.  `hook` (may be null) is called every so
    // often; it may throw to abandon the count, and everything is released
    // on the way out.
    tally run(budget const& limit, progress_hook hook, void* context) {
        tally result{true, 1};
        double work = 0, since_poll = 0;
        double remaining = 0;
        for (unsigned int step = 0; step < s.steps; ++step) remaining += s.free(step) ? 0 : 1;
        std::vector<word> scratch(words);
        // The work model above keeps a count within seconds on the machines
        // measured; the clock makes sure of it on any, so that a hypergraph
        // too wide is refused in seconds however its states grow.
        auto const started = std::chrono::steady_clock::now();
        for (unsigned int step = 0; step < s.steps; ++step) {
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(limit.max_seconds)) {
                result.counted = false;
                result.peak_states = std::max(result.peak_states, static_cast<double>(states));
                return result;
            }
            if (s.free(step)) {
                counts.double_all();
                continue;
            }
            // Refused when the states grow past the budget, or when going on
            // with as many states as now would take more work than allowed.
            double const per_step = static_cast<double>(states) * (words + miss_cost(states));
            if (work + per_step * remaining > limit.max_work ||
                !advance(step, scratch, limit.max_states)) {
                result.counted = false;
                result.peak_states = std::max(result.peak_states, static_cast<double>(states));
                return result;
            }
            work += per_step;
            remaining -= 1;
            since_poll += static_cast<double>(states) * (words + counts.words());
            result.peak_states = std::max(result.peak_states, static_cast<double>(states));
            if (hook != nullptr && since_poll > 1e6) {
                since_poll = 0;
                hook(context);
            }
        }
        return result;
    }

private:
    sweep::schedule const& s;
    Counts& counts;
    unsigned int words;
    std::vector<word> keys, next_keys;  // the states' bits, `words` each, laid end to end
    std::size_t states;
    std::vector<std::uint32_t> slots;   // open addressing: state number + 1, 0 when empty

    // A step's work per state beyond its words: once the table of states
    // outgrows the processor's caches every state costs a few memory misses,
    // which take more time than the words themselves.
    static double miss_cost(std::size_t states) { return states > 65536 ? 40.0 : 1.0; }

    // Every bit of every word reaches the low bits that pick a slot (the
    // finaliser of splitmix64 after each word): states that differ only in
    // high slots would otherwise share slots and chain.  Where a state lands
    // changes nothing in the counts, which are added in the old states' order.
    static std::uint64_t mix(word const* key, unsigned int words) {
        std::uint64_t h = 0x9e3779b97f4a7c15u;
        for (unsigned int i = 0; i < words; ++i) {
            h ^= key[i];
            h ^= h >> 30;
            h *= 0xbf58476d1ce4e5b9u;
            h ^= h >> 27;
            h *= 0x94d049bb133111ebu;
            h ^= h >> 31;
        }
        return h;
    }

    // Where a state's successors are merged: finds `key` among the new
    // states or adds it, with the count of old state `from`.
    bool credit(word const* key, std::size_t from, std::size_t& found, double most) {
        std::size_t const mask = slots.size() - 1;
        std::size_t at = static_cast<std::size_t>(mix(key, words)) & mask;
        while (true) {
            std::uint32_t const slot = slots[at];
            if (slot == 0) {
                if (found + 1 > most) return false;
                slots[at] = static_cast<std::uint32_t>(found + 1);
                next_keys.insert(next_keys.end(), key, key + words);
                counts.fresh(from);
                ++found;
                return true;
            }
            word const* other = next_keys.data() + static_cast<std::size_t>(slot - 1) * words;
            if (std::memcmp(other, key, words * sizeof(word)) == 0) {
                counts.add(slot - 1, from);
                return true;
            }
            at = (at + 1) & mask;
        }
    }

    // One step; false (the table left half made) when the new states would
    // number more than `most`.
    bool advance(unsigned int step, std::vector<word>& scratch, double most) {
        std::size_t room = 16;
        while (room < 4 * std::min(2 * states, static_cast<std::size_t>(most))) room *= 2;
        slots.assign(room, 0);
        next_keys.clear();
        counts.start_step();
        std::size_t found = 0;
        for (std::size_t i = 0; i < states; ++i) {
            word const* key = keys.data() + i * words;
            std::copy(key, key + words, scratch.begin());
            sweep::leave(s, step, scratch.data());
            if (!credit(scratch.data(), i, found, most)) return false;
            if (sweep::may_join(s, step, key)) {
                std::copy(key, key + words, scratch.begin());
                sweep::join(s, step, scratch.data());
                if (!credit(scratch.data(), i, found, most)) return false;
            }
        }
        keys.swap(next_keys);
        counts.finish_step();
        states = found;
        return true;
    }
};

// The budget of a sweep in `room` bytes of memory: half the room for the
// states (their bits and counts, twice over, and up to eight hash slots
// each), at most 2^22 states, and at most 6e8 units of work over all steps
// (a state's words, and its misses of the caches where the table is large;
// see programme::miss_cost).  A unit takes about 15-25 ns here, so a count
// either ends within some 15 s or is refused sooner: a 16-wide grid of
// 40,000 vertices still counts, and a hypergraph too wide is told so within
// seconds rather than after minutes of growing states.
inline budget budget_for(sweep::schedule const& s, double bytes_per_count, double room) {
    double const per_state = 2.0 * sizeof(word) * s.words + bytes_per_count + 8 * 4;
    double const by_memory = room / 2 / per_state;
    return budget{std::min(by_memory, 4194304.0), 6e8, 12};
}

// The number of independent sets that the sweep `s` counts, as
// value * 2^exponent; the value is a whole number while below 2^53.
inline tally count_scaled(sweep::schedule const& s, double room, progress_hook hook,
                          void* context, double& value, std::int64_t& exponent) {
    scaled_counts counts;
    programme<scaled_counts> p(s, counts);
    tally const t = p.run(budget_for(s, scaled_counts::bytes_per_state(s), room), hook, context);
    scaled const count = t.counted ? counts.total() : scaled{0, 0};
    value = count.mantissa;
    exponent = count.exponent;
    return t;
}

// The same number exactly, as 64-bit words, least significant first.
inline tally count_big(sweep::schedule const& s, double room, progress_hook hook, void* context,
                       std::vector<word>& number) {
    big_counts counts;
    programme<big_counts> p(s, counts);
    tally const t = p.run(budget_for(s, big_counts::bytes_per_state(s), room), hook, context);
    number = t.counted ? counts.total() : std::vector<word>(1, 0);
    return t;
}

}  // namespace exact

#endif
