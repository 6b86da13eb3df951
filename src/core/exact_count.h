// Exact counts of independent sets by a sweep over the states of open edges.
//
// A sweep (sweep.h) decides the vertices one by one; what the undecided
// vertices may still do depends only on which open edges have every decided
// vertex in the set, one bit each.  So the sets decided so far fall into
// classes by that state, and the programme keeps one count per state that
// occurs: each step splits every state into "the vertex stays out" and, where
// allowed, "the vertex joins", merging equal successors in a hash table.  The
// work is the number of states times the number of vertices, and the states
// are at most 2^width.  Counts are kept in one of three arithmetics: doubles
// sharing a power of two (exact while the counts are below 2^53; for
// logarithms), pairs of doubles (for the double nearest to the count), or
// exact multi-word integers.
#ifndef VELQUIST_CORE_EXACT_COUNT_H
#define VELQUIST_CORE_EXACT_COUNT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../velquist.h"
#include "count_arithmetic.h"
#include <velquist/core/scaled.h>
#include "sweep.h"

namespace exact {

typedef sweep::word word;

// How far a count may go before it is refused: the most states one step
// may hold, and the most work (see programme::run) for one stretch of the
// sweep between two places where no edge is open, so that components
// counted one after another are each held to it, however many there are.
// Nothing depends on the clock: the same call counts or is refused the same
// way on a quiet machine and a busy one.
struct budget {
    double max_states;
    double max_work;
    double bytes_per_state;  // memory per state held, for telling what was needed
};

// What a count found out besides the count.
struct tally {
    bool counted;        // false: refused, the states would not fit into the budget
    bool by_states;      // refused as the states outgrew max_states (else the work)
    double peak_states;  // the most states held at once (when refused: the count that broke the budget)
    double work;         // the most work of a stretch; when refused: what it would take at least
    budget limit;
};


// The reachable states of a sweep with their counts, one step at a time.
template <class Counts>
class programme {
public:
    // Copies the touches of the steps whose vertex lies in a 1-vertex edge,
    // leaving those edges out: such a vertex never joins, and a step over a
    // million of them costs no more than a step over none.  Polls `hook`
    // while looking.
    programme(sweep::schedule const& s_, Counts& counts_, progress_hook hook_, void* context_)
        : s(s_), counts(counts_), hook(hook_), context(context_), words(s_.words), keys(s_.words, 0),
          states(1), since_poll(0) {
        for (unsigned int step = 0; step < s.steps; ++step) {
            bool alone = false;
            for (sweep::touch const* t = s.begin(step); t != s.end(step) && !alone; ++t)
                alone = t->what == sweep::alone;
            if (alone) {
                blocked_step b{step, kept.size(), 0};
                for (sweep::touch const* t = s.begin(step); t != s.end(step); ++t)
                    if (t->what != sweep::alone) kept.push_back(*t);
                b.last = kept.size();
                blocked.push_back(b);
            }
            poll(1.0 + static_cast<double>(s.end(step) - s.begin(step)));
        }
    }

    // Runs the sweep to its end, or refuses when the states outgrow
    // `limit.max_states` or a stretch (steps between two places where no
    // edge is open) would take more than `limit.max_work`.  The work of a
    // step is, per state, its words, its count's words, its touches and the
    // memory misses of a large table (miss_cost), so every touch is paid
    // for.  `hook` (may be null) is called every so often; it may throw to
    // abandon the count, and everything is released on the way out.
    tally run(budget const& limit) {
        tally result{true, false, 1, 0, limit};
        double work = 0, steps_left = 0, touches_left = 0;
        std::int64_t open = 0;
        std::size_t next_blocked = 0;
        std::vector<word> scratch(words);
        for (unsigned int step = 0; step < s.steps; ++step) {
            if (open == 0) {
                work = 0;
                look_ahead(step, steps_left, touches_left);
            }
            range const r = touches_of(step, next_blocked);
            for (sweep::touch const* t = r.first; t != r.last; ++t)
                open += t->what == sweep::opens ? 1 : t->what == sweep::closes ? -1 : 0;
            counts.at_vertex(s.vertex[step]);
            if (s.free(step)) {
                counts.double_all();
                poll(1);
                continue;
            }
            double const touched = static_cast<double>(r.last - r.first);
            // Refused when going on with as many states as now would take
            // more work than allowed before the stretch ends.
            double const per_state = words + counts.words() + miss_cost(states);
            double const ahead = static_cast<double>(states) * (per_state * steps_left + touches_left);
            if (work + ahead > limit.max_work) {
                result.counted = false;
                result.work = work + ahead;
                result.peak_states = std::max(result.peak_states, static_cast<double>(states));
                return result;
            }
            if (!advance(r, scratch, limit.max_states)) {
                result.counted = false;
                result.by_states = true;
                result.peak_states = std::max(result.peak_states, limit.max_states + 1);
                return result;
            }
            work += static_cast<double>(states) * (per_state + touched);
            result.work = std::max(result.work, work);
            steps_left -= 1;
            touches_left -= touched;
            result.peak_states = std::max(result.peak_states, static_cast<double>(states));
        }
        return result;
    }

private:
    // The touches of one step, and whether its vertex may never join.
    struct range {
        sweep::touch const* first;
        sweep::touch const* last;
        bool blocked;
    };
    struct blocked_step {
        unsigned int step;
        std::size_t first, last;  // its touches in `kept`
    };

    sweep::schedule const& s;
    Counts& counts;
    progress_hook hook;
    void* context;
    unsigned int words;
    std::vector<word> keys, next_keys;  // the states' bits, `words` each, laid end to end
    std::size_t states;
    std::vector<std::uint32_t> slots;   // open addressing: state number + 1, 0 when empty
    double since_poll;
    std::vector<sweep::touch> kept;     // the other touches of the blocked steps
    std::vector<blocked_step> blocked;  // ascending by step

    // The touches of `step`; `next` is the first blocked step not passed yet.
    range touches_of(unsigned int step, std::size_t& next) const {
        if (next < blocked.size() && blocked[next].step == step) {
            blocked_step const& b = blocked[next++];
            return range{kept.data() + b.first, kept.data() + b.last, true};
        }
        return range{s.begin(step), s.end(step), false};
    }

    // The steps that are not free and their touches from `step`, where no
    // edge is open, to the end of its stretch.
    void look_ahead(unsigned int step, double& steps_left, double& touches_left) {
        steps_left = 0;
        touches_left = 0;
        std::int64_t open = 0;
        std::size_t next = std::lower_bound(blocked.begin(), blocked.end(), step,
                                            [](blocked_step const& b, unsigned int p) { return b.step < p; }) -
                           blocked.begin();
        for (unsigned int p = step; p < s.steps; ++p) {
            range const r = touches_of(p, next);
            for (sweep::touch const* t = r.first; t != r.last; ++t)
                open += t->what == sweep::opens ? 1 : t->what == sweep::closes ? -1 : 0;
            steps_left += s.free(p) ? 0 : 1;
            touches_left += static_cast<double>(r.last - r.first);
            poll(1.0 + static_cast<double>(r.last - r.first));
            if (open == 0) break;
        }
    }

    void poll(double work) {
        since_poll += work;
        if (since_poll > 1e6) {
            since_poll = 0;
            if (hook != nullptr) hook(context);
        }
    }

    // A step's work per state beyond its words: once the table of states
    // outgrows the processor's caches every state costs a few memory misses,
    // which take more time than the words themselves.
    static double miss_cost(std::size_t states) { return states > 65536 ? 8.0 : 1.0; }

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

    // One step over the touches `r` (as sweep::leave, may_join and join);
    // false (the table left half made) when the new states would number
    // more than `most`.
    bool advance(range const& r, std::vector<word>& scratch, double most) {
        std::size_t room = 16;
        while (room < 4 * std::min(2 * states, static_cast<std::size_t>(most))) room *= 2;
        slots.assign(room, 0);
        next_keys.clear();
        counts.start_step();
        sweep::touch const* const first = r.first;
        sweep::touch const* const last = r.last;
        double const per_state = 2.0 + words + static_cast<double>(last - first);
        std::size_t found = 0;
        for (std::size_t i = 0; i < states; ++i) {
            word const* key = keys.data() + i * words;
            std::copy(key, key + words, scratch.begin());
            for (sweep::touch const* t = first; t != last; ++t) sweep::clear_bit(scratch.data(), t->slot);
            if (!credit(scratch.data(), i, found, most)) return false;
            bool may = !r.blocked;
            for (sweep::touch const* t = first; may && t != last; ++t)
                if (t->what == sweep::closes && sweep::bit(key, t->slot)) may = false;
            if (may) {
                std::copy(key, key + words, scratch.begin());
                for (sweep::touch const* t = first; t != last; ++t)
                    if (t->what == sweep::opens) sweep::set_bit(scratch.data(), t->slot);
                counts.joining(true);
                bool const kept = credit(scratch.data(), i, found, most);
                counts.joining(false);
                if (!kept) return false;
            }
            if ((i & 1023) == 1023) poll(1024 * per_state);
        }
        poll(static_cast<double>(states & 1023) * per_state);
        keys.swap(next_keys);
        counts.finish_step();
        states = found;
        return true;
    }
};

// The budget of a sweep in `room` bytes of memory: half the room for the
// states (their bits and counts, twice over, and up to eight hash slots
// each), at most 2^22 states, and at most 2.5e9 units of work per stretch
// (see programme::run), both times `factor` for a user who will wait.  A
// unit takes about 3 ns on the machine of bench/README.md, so a stretch
// counts within some 8 s or is refused before it starts to grow.
inline budget budget_for(sweep::schedule const& s, double bytes_per_count, double room,
                         double factor) {
    double const per_state = 2.0 * sizeof(word) * s.words + bytes_per_count + 8 * 4;
    double const by_memory = room / 2 / per_state;
    return budget{std::min(std::min(by_memory, 4194304.0 * factor), 2147483647.0), 2.5e9 * factor,
                  per_state};
}

// The number of independent sets that the sweep `s` counts, as
// value * 2^exponent; the value is a whole number while below 2^53.
inline tally count_scaled(sweep::schedule const& s, double room, double factor, progress_hook hook,
                          void* context, double& value, std::int64_t& exponent) {
    scaled_counts counts;
    programme<scaled_counts> p(s, counts, hook, context);
    tally const t = p.run(budget_for(s, scaled_counts::bytes_per_state(s), room, factor));
    scaled const count = t.counted ? counts.total() : scaled{0, 0};
    value = count.mantissa;
    exponent = count.exponent;
    return t;
}

// The same number exactly, as 64-bit words, least significant first.
inline tally count_big(sweep::schedule const& s, double room, double factor, progress_hook hook,
                       void* context, std::vector<word>& number) {
    big_counts counts;
    programme<big_counts> p(s, counts, hook, context);
    tally const t = p.run(budget_for(s, big_counts::bytes_per_state(s), room, factor));
    number = t.counted ? counts.total() : std::vector<word>(1, 0);
    return t;
}

// The same number as the nearest double (Inf past the largest): counted in
// pairs of doubles, and where the exact count could lie near a halfway
// point between two doubles, counted once more exactly to decide.  Should
// that exact count not fit into the budget, the pairs' rounding stands
// (within 2^-100 relatively of the count, times the steps and states).
inline tally count_nearest(sweep::schedule const& s, double room, double factor, progress_hook hook,
                           void* context, double& value) {
    paired_counts counts;
    tally t;
    {
        programme<paired_counts> p(s, counts, hook, context);
        t = p.run(budget_for(s, paired_counts::bytes_per_state(s), room, factor));
    }
    if (!t.counted) {
        value = 0;
        return t;
    }
    bool sure = true;
    value = counts.nearest(sure);
    if (!sure) {
        std::vector<word> number;
        if (count_big(s, room, factor, hook, context, number).counted) value = nearest_double(number);
    }
    return t;
}

}  // namespace exact

#endif
