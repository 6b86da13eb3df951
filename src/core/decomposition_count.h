// Exact counts of independent sets by dynamic programming over a tree
// decomposition (elimination_order.h).
//
// The bags are taken in elimination order.  The table of a bag maps each
// assignment of the bag less its vertex (the part it shares with its
// parent, as a mask over the parent's bag) to the number of ways to choose
// the vertices eliminated in its subtree, the bag's vertex included, such
// that no edge among them and the assignment lies wholly in the set.  It is
// made by going through the assignments of the whole bag, its vertex first
// and then the vertices its children share, and leaving out at once every
// assignment that holds an edge lying wholly in the bag or that a child's
// table does not hold (such assignments count nothing): the product of the
// children's counts is summed over the bag's vertex in or out.  Only
// assignments that count something are kept, so a bag within a clique holds
// as many entries as the clique has independent sets, not 2^size.  A root
// bag's table holds one number, the count of its component; the components'
// counts multiply, and vertices in no edge double it.
//
// Two arithmetics: exact integers of as many words as the subtree has
// vertices (for exact integers, and for the double nearest to the count,
// rounded once at the end), and doubles with an exponent of their own per
// entry (for logarithms).  The sums and products run in a fixed order, so
// the same hypergraph gives the same doubles on any machine.
//
// Work is counted in the units of the sweep (exact_count.h), about 3 ns
// each: every assignment visited, every lookup and every word multiplied,
// charged `unit_scale` times their count, which matches the time per unit
// of the sweep (bench/engines.R), and held per component to the same budget; the states held at once are held to the
// same bound, and to half the memory the process may still take.
#ifndef VELQUIST_CORE_DECOMPOSITION_COUNT_H
#define VELQUIST_CORE_DECOMPOSITION_COUNT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../velquist.h"
#include "count_arithmetic.h"
#include "elimination_order.h"
#include "exact_count.h"
#include "memory_guard.h"
#include <velquist/core/scaled.h>

namespace decomposition {

typedef sweep::word word;

// What a step of the search over a bag's assignments is charged per count of
// it, so that a unit takes about as long as one of the sweep's.
double const unit_scale = 3;

// A table: assignments (masks over the parent's bag) to the place of their
// count, by open addressing, and the counts, `stride` units each.
template <class Unit>
struct table {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> slots;  // 1 + the place of the key; 0: empty
    std::vector<Unit> values;
    unsigned int stride = 1;

    static std::size_t spread(std::uint64_t key) {
        key ^= key >> 31;
        key *= 0x9e3779b97f4a7c15u;
        key ^= key >> 29;
        return static_cast<std::size_t>(key);
    }
    std::size_t size() const { return keys.size(); }
    // The place of `key`, or -1.
    std::ptrdiff_t find(std::uint64_t key) const {
        if (slots.empty()) return -1;
        std::size_t const mask = slots.size() - 1;
        for (std::size_t at = spread(key) & mask;; at = (at + 1) & mask) {
            std::uint32_t const s = slots[at];
            if (s == 0) return -1;
            if (keys[s - 1] == key) return static_cast<std::ptrdiff_t>(s - 1);
        }
    }
    // The place of `key`, added with a zero count if it was not there.
    std::size_t find_or_add(std::uint64_t key, bool& added) {
        if (2 * (keys.size() + 1) > slots.size()) grow();
        std::size_t const mask = slots.size() - 1;
        for (std::size_t at = spread(key) & mask;; at = (at + 1) & mask) {
            std::uint32_t const s = slots[at];
            if (s == 0) {
                keys.push_back(key);
                values.resize(values.size() + stride, Unit());
                slots[at] = static_cast<std::uint32_t>(keys.size());
                added = true;
                return keys.size() - 1;
            }
            if (keys[s - 1] == key) {
                added = false;
                return s - 1;
            }
        }
    }
    void release() {
        std::vector<std::uint64_t>().swap(keys);
        std::vector<std::uint32_t>().swap(slots);
        std::vector<Unit>().swap(values);
    }

private:
    void grow() {
        std::size_t room = slots.empty() ? 8 : slots.size() * 2;
        slots.assign(room, 0);
        std::size_t const mask = room - 1;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::size_t at = spread(keys[i]) & mask;
            while (slots[at] != 0) at = (at + 1) & mask;
            slots[at] = static_cast<std::uint32_t>(i + 1);
        }
    }
};

// Exact integers: a table's counts take as many words as its subtree's
// vertices need (a count of s vertices is at most 2^s).
struct exact_words {
    typedef word unit;
    static unsigned int stride(std::size_t vertices) { return static_cast<unsigned int>(vertices / 64 + 1); }
    static double bytes(unsigned int stride) { return 8.0 * stride; }
    static void one(unit* x) { x[0] = 1; }
    // out = a * b, into at most `length` units, of which `made` are used
    // (the rest are left as they were); returns the work.
    static double times(unit* out, unsigned int length, unit const* a, unsigned int la, unit const* b,
                        unsigned int lb, unsigned int& made) {
        lb = exact::words::used(b, lb);
        made = std::min(length, la + lb);
        exact::words::multiply(out, made, a, la, b, lb);
        made = exact::words::used(out, made);
        return static_cast<double>(la) * lb + la + lb;
    }
    // target (`length` units) += source (`made` units).
    static void add(unit* target, unsigned int length, unit const* source, unsigned int made) {
        word carry = 0;
        unsigned int i = 0;
        for (; i < made; ++i) {
            word const sum = target[i] + source[i];
            word const out = sum < source[i];
            target[i] = sum + carry;
            carry = out | (target[i] < carry);
        }
        for (; carry != 0 && i < length; ++i) {
            target[i] += carry;
            carry = target[i] < carry;
        }
    }
};

// Doubles with their own exponent, one per count.
struct scaled_numbers {
    typedef scaled unit;
    static unsigned int stride(std::size_t) { return 1; }
    static double bytes(unsigned int) { return sizeof(scaled); }
    static void one(unit* x) { *x = scaled::one(); }
    static double times(unit* out, unsigned int, unit const* a, unsigned int, unit const* b, unsigned int,
                        unsigned int& made) {
        scaled product = *a;
        product.times(b->mantissa);
        product.times_power_of_two(b->exponent);
        *out = product;
        made = 1;
        return 1;
    }
    static void add(unit* target, unsigned int, unit const* source, unsigned int) { target->plus(*source); }
};

// The count over the decomposition `p` of the edges `edges` (vertices 0 ..
// n - 1; edges without vertices play no part), into `total` (the counts of
// the components multiplied, times 2 for every vertex in no edge).
template <class Arith>
class programme {
public:
    typedef typename Arith::unit unit;

    programme(std::size_t n_, std::vector<std::vector<unsigned int>> const& edges_,
              elimination::plan const& p_, progress_hook hook_, void* context_)
        : n(n_), edges(edges_), p(p_), hook(hook_), context(context_), since_poll(0) {}

    // Runs the count, or refuses when the states held at once outgrow
    // `limit.max_states` (or `memory` bytes) or a component would take more
    // than `limit.max_work`.  `product` receives the count of the covered
    // vertices, one number per component, in `parts` (the roots' values).
    exact::tally run(exact::budget const& limit, double memory) {
        exact::tally result{true, false, 1, 0, limit};
        std::size_t const places = p.order.size();
        if (!p.complete) {
            result.counted = false;
            result.work = HUGE_VAL;
            return result;
        }
        std::vector<unsigned int> place(n, 0);
        for (std::size_t i = 0; i < places; ++i) place[p.order[i]] = static_cast<unsigned int>(i);
        // Each edge goes to the bag of its vertex eliminated first, where it
        // lies wholly.
        std::vector<std::vector<std::size_t>> owned(places);
        for (std::size_t e = 0; e < edges.size(); ++e) {
            if (edges[e].empty()) continue;
            unsigned int first = place[edges[e][0]];
            for (unsigned int v : edges[e]) first = std::min(first, place[v]);
            owned[first].push_back(e);
            poll(1.0 + edges[e].size());
        }
        std::vector<std::vector<std::size_t>> children(places);
        std::vector<std::size_t> below(places, 1);
        for (std::size_t i = 0; i < places; ++i)
            if (p.parent[i] >= 0) {
                children[static_cast<std::size_t>(p.parent[i])].push_back(i);
                below[static_cast<std::size_t>(p.parent[i])] += below[i];
            }
        tables.assign(places, table<unit>());
        std::vector<int> in_bag(n, -1);
        double live_states = 0, live_bytes = 0, work = 0;
        parts.clear();
        for (std::size_t i = 0; i < places; ++i) {
            std::vector<unsigned int> const& bag = p.bags[i];
            for (std::size_t j = 0; j < bag.size(); ++j) in_bag[bag[j]] = static_cast<int>(j);
            set_up(i, bag, owned, children[i], in_bag, place);
            for (std::size_t j = 0; j < bag.size(); ++j) in_bag[bag[j]] = -1;
            table<unit>& out = tables[i];
            out.stride = Arith::stride(below[i] * stride_scale);
            weight = weights == nullptr ? nullptr : weights->data() + static_cast<std::size_t>(bag[0]) * weight_length;
            stride = out.stride;
            output = &out;
            states_room = limit.max_states - live_states;
            bytes_room = memory - live_bytes;
            per_entry = Arith::bytes(stride) + 8 + 8;
            work_room = (limit.max_work - work) / unit_scale;
            spent = 0;
            by_states = false;
            buffers.assign(levels.size() + 2, std::vector<unit>(stride));  // one per level, and one to spare
            scratch.assign(stride, unit());
            Arith::one(buffers[0].data());
            bool const done = visit(0, 0, 0, buffers[0].data(), 1);
            work += spent * unit_scale;
            result.work = std::max(result.work, work);
            if (!done) {
                result.counted = false;
                result.by_states = by_states;
                result.peak_states = std::max(result.peak_states, live_states + out.size());
                if (!by_states) result.work = std::max(result.work, limit.max_work + 1);
                return result;
            }
            live_states += static_cast<double>(out.size());
            live_bytes += static_cast<double>(out.size()) * per_entry;
            result.peak_states = std::max(result.peak_states, live_states);
            for (std::size_t c : children[i]) {
                live_states -= static_cast<double>(tables[c].size());
                live_bytes -= static_cast<double>(tables[c].size()) * (Arith::bytes(tables[c].stride) + 16);
                tables[c].release();
            }
            if (p.parent[i] < 0) {
                // A root: the count of its component, kept apart.
                parts.push_back(std::vector<unit>(out.values.begin(), out.values.end()));
                if (out.size() == 0) parts.back().assign(out.stride, unit());
                live_states -= static_cast<double>(out.size());
                live_bytes -= static_cast<double>(out.size()) * per_entry;
                out.release();
                work = 0;
            }
        }
        return result;
    }

    // The roots' counts, one per component (each `unit`s as its stride).
    std::vector<std::vector<unit>> parts;

    // Weighs every vertex that joins: its count is multiplied by the
    // `length` units from vertex v's place v * length in `factors` (a
    // fugacity, or a fugacity times the size's variable), and a count of s
    // vertices takes the stride of `scale` * s vertices.  Unset, a vertex
    // counts once in or out.
    void weigh(std::vector<unit> const* factors, unsigned int length, std::size_t scale) {
        weights = factors;
        weight_length = length;
        stride_scale = scale;
    }

private:
    // What a level of the search over a bag's assignments decides.
    struct child_at {
        table<unit> const* t;
        std::uint64_t scope;  // the bits of the bag the child shares
    };
    struct level {
        std::uint64_t bit;         // the bag's bit decided here
        std::uint64_t parent_bit;  // its bit in the parent's bag (0 for the bag's own vertex)
        std::vector<std::uint64_t> edges;  // edges wholly in the bag, whose last bit is this one
        std::vector<child_at> children;    // children whose scope is complete here
    };

    std::size_t n;
    std::vector<std::vector<unsigned int>> const& edges;
    elimination::plan const& p;
    progress_hook hook;
    void* context;
    double since_poll;
    std::vector<table<unit>> tables;
    std::vector<level> levels;
    std::vector<std::vector<unit>> buffers;
    std::vector<unit> scratch;
    table<unit>* output = nullptr;
    std::vector<unit> const* weights = nullptr;
    unsigned int weight_length = 0;
    std::size_t stride_scale = 1;
    unit const* weight = nullptr;  // the factor of the bag's own vertex joining
    unsigned int stride = 1;
    double states_room = 0, bytes_room = 0, per_entry = 0, work_room = 0, spent = 0;
    bool by_states = false;

    void poll(double amount) {
        since_poll += amount;
        if (since_poll > 1e6) {
            since_poll = 0;
            if (hook != nullptr) hook(context);
        }
    }

    // The levels of bag `i`: its vertex first, then the vertices of its
    // children's scopes, the smallest scopes first, then the rest; the
    // edges that lie wholly in the bag (those owned by its vertices, as far
    // as a bounded look finds them) at the level of their last bit.
    void set_up(std::size_t i, std::vector<unsigned int> const& bag,
                std::vector<std::vector<std::size_t>> const& owned, std::vector<std::size_t> const& kids,
                std::vector<int> const& in_bag, std::vector<unsigned int> const& place) {
        std::size_t const b = bag.size();
        // The bits a child shares: its bag less its vertex, mapped into this bag.
        std::vector<std::pair<std::uint64_t, std::size_t>> scopes;
        for (std::size_t c : kids) {
            std::uint64_t scope = 0;
            for (std::size_t j = 1; j < p.bags[c].size(); ++j)
                scope |= std::uint64_t(1) << in_bag[p.bags[c][j]];
            scopes.push_back(std::make_pair(scope, c));
        }
        std::stable_sort(scopes.begin(), scopes.end(),
                         [](std::pair<std::uint64_t, std::size_t> const& a,
                            std::pair<std::uint64_t, std::size_t> const& b2) {
                             return popcount(a.first) < popcount(b2.first);
                         });
        std::vector<int> level_of(b, -1);
        std::vector<std::size_t> sequence;
        auto take = [&](std::size_t j) {
            if (level_of[j] < 0) {
                level_of[j] = static_cast<int>(sequence.size());
                sequence.push_back(j);
            }
        };
        take(0);
        for (auto const& s : scopes)
            for (std::size_t j = 0; j < b; ++j)
                if ((s.first >> j) & 1u) take(j);
        for (std::size_t j = 0; j < b; ++j) take(j);
        levels.assign(b, level());
        std::vector<unsigned int> const* parent_bag =
            p.parent[i] >= 0 ? &p.bags[static_cast<std::size_t>(p.parent[i])] : nullptr;
        for (std::size_t d = 0; d < b; ++d) {
            std::size_t const j = sequence[d];
            levels[d].bit = std::uint64_t(1) << j;
            levels[d].parent_bit = 0;
            if (j > 0 && parent_bag != nullptr) {
                // The parent's bag holds every later vertex of this bag.
                std::vector<unsigned int> const& pb = *parent_bag;
                auto at = std::lower_bound(pb.begin() + 1, pb.end(), bag[j],
                                           [&place](unsigned int a, unsigned int v) { return place[a] < place[v]; });
                std::size_t const k = pb[0] == bag[j] ? 0 : static_cast<std::size_t>(at - pb.begin());
                levels[d].parent_bit = std::uint64_t(1) << k;
            }
        }
        auto last_level = [&](std::uint64_t mask) {
            int last = 0;
            for (std::size_t j = 0; j < b; ++j)
                if ((mask >> j) & 1u) last = std::max(last, level_of[j]);
            return static_cast<std::size_t>(last);
        };
        for (auto const& s : scopes)
            levels[last_level(s.first)].children.push_back(child_at{&tables[s.second], s.first});
        // The edges owned by the bag's vertices that lie wholly in it.
        double look = 0;
        for (std::size_t j = 0; j < b && look < 64.0 * b + 4096; ++j) {
            unsigned int const v = bag[j];
            for (std::size_t e : owned[place[v]]) {
                if (j > 0 && look >= 64.0 * b + 4096) break;
                std::uint64_t mask = 0;
                bool inside = true;
                for (unsigned int u : edges[e]) {
                    if (in_bag[u] < 0) {
                        inside = false;
                        break;
                    }
                    mask |= std::uint64_t(1) << in_bag[u];
                }
                look += 1.0 + edges[e].size();
                if (inside) levels[last_level(mask)].edges.push_back(mask);
            }
        }
        for (level& l : levels) {
            std::sort(l.edges.begin(), l.edges.end());
            l.edges.erase(std::unique(l.edges.begin(), l.edges.end()), l.edges.end());
        }
        poll(look + static_cast<double>(b) * b);
    }

    static int popcount(std::uint64_t x) {
        int c = 0;
        for (; x != 0; x &= x - 1) ++c;
        return c;
    }

    // Decides level d and on, the bag's bits so far in `mask`, their bits in
    // the parent's bag in `key`, the children's product so far in `product`.
    // False when the budget ran out.
    bool visit(std::size_t d, std::uint64_t mask, std::uint64_t key, unit const* product, unsigned int used) {
        level const& l = levels[d];
        for (int x = 0; x < 2; ++x) {
            std::uint64_t const m = x ? mask | l.bit : mask;
            spent += 2;
            if (x) {
                bool whole = false;
                for (std::uint64_t e : l.edges)
                    if ((m & e) == e) {
                        whole = true;
                        break;
                    }
                spent += static_cast<double>(l.edges.size());
                if (whole) continue;
            }
            unit const* now = product;
            unsigned int now_used = used;
            if (x && d == 0 && weight != nullptr) {
                unit* into = now == buffers[d + 1].data() ? scratch.data() : buffers[d + 1].data();
                spent += Arith::times(into, stride, now, now_used, weight, weight_length, now_used);
                if (into == scratch.data()) {
                    buffers[d + 1].swap(scratch);
                    into = buffers[d + 1].data();
                }
                now = into;
            }
            bool missing = false;
            for (child_at const& c : l.children) {
                std::ptrdiff_t const at = c.t->find(m & c.scope);
                spent += 4;
                if (at < 0) {
                    missing = true;
                    break;
                }
                unit* into = now == buffers[d + 1].data() ? scratch.data() : buffers[d + 1].data();
                spent += Arith::times(into, stride, now, now_used,
                                      c.t->values.data() + static_cast<std::size_t>(at) * c.t->stride, c.t->stride,
                                      now_used);
                if (into == scratch.data()) {
                    buffers[d + 1].swap(scratch);
                    into = buffers[d + 1].data();
                }
                now = into;
            }
            if (missing) continue;
            std::uint64_t const k = x ? key | l.parent_bit : key;
            if (d + 1 == levels.size()) {
                bool added = false;
                std::size_t const at = output->find_or_add(k, added);
                if (added && (static_cast<double>(output->size()) > states_room ||
                              static_cast<double>(output->size()) * per_entry > bytes_room)) {
                    by_states = true;
                    return false;
                }
                Arith::add(output->values.data() + at * stride, stride, now, now_used);
                spent += 4 + now_used;
            } else if (!visit(d + 1, m, k, now, now_used)) {
                return false;
            }
            if (spent > work_room) return false;
            poll(8);
        }
        return true;
    }
};

// The budget of a count over a decomposition: the sweep's bounds of states
// and work (exact_count.h), the states reckoned at `bytes_per_state`.
inline exact::budget budget_for(double bytes_per_state, double room, double factor) {
    double const by_memory = room / 2 / bytes_per_state;
    return exact::budget{std::min(std::min(by_memory, 4194304.0 * factor), 2147483647.0), 2.5e9 * factor,
                         bytes_per_state};
}

// The edges 0 .. prefix - 1 of `h` as vertex lists.
inline std::vector<std::vector<unsigned int>> edges_of(hypergraph const& h, unsigned int prefix) {
    std::vector<std::vector<unsigned int>> out(prefix);
    for (unsigned int e = 0; e < prefix; ++e)
        out[e].assign(h.edges[e].elements, h.edges[e].elements + h.edges[e].size);
    return out;
}

// The vertices 0 .. n - 1 that lie in no edge.
inline std::size_t free_vertices(std::size_t n, std::vector<std::vector<unsigned int>> const& edges) {
    std::vector<char> covered(n, 0);
    std::size_t count = n;
    for (auto const& e : edges)
        for (unsigned int v : e)
            if (!covered[v]) {
                covered[v] = 1;
                --count;
            }
    return count;
}

// The work that choosing an order may take, besides what the count may.
double const order_work = 2e7;

// The exact count over the decomposition `p` of `edges` (vertices 0 .. n -
// 1) as 64-bit words, least significant first; `work` the most work of a
// component.  Memory: `room` bytes that the process may still take.
inline exact::tally count_big(std::size_t n, std::vector<std::vector<unsigned int>> const& edges,
                              elimination::plan const& p, double room, double factor, progress_hook hook,
                              void* context, std::vector<word>& number) {
    programme<exact_words> run(n, edges, p, hook, context);
    exact::budget const limit = budget_for(8.0 * (n / 64.0 + 1) + 32, room, factor);
    exact::tally t = run.run(limit, room / 2);
    number.assign(1, 0);
    if (!t.counted) return t;
    std::vector<word> product(1, 1);
    for (auto const& part : run.parts) {
        unsigned int const lp = exact::words::used(part.data(), static_cast<unsigned int>(part.size()));
        unsigned int const lq = exact::words::used(product.data(), static_cast<unsigned int>(product.size()));
        std::vector<word> next(lp + lq + 1, 0);
        exact::words::multiply(next.data(), static_cast<unsigned int>(next.size()), product.data(), lq, part.data(), lp);
        product.swap(next);
    }
    number = exact::words::shifted_left(product, free_vertices(n, edges));
    return t;
}

// The same count as value * 2^exponent, rounded at every step.
inline exact::tally count_scaled(std::size_t n, std::vector<std::vector<unsigned int>> const& edges,
                                 elimination::plan const& p, double room, double factor, progress_hook hook,
                                 void* context, double& value, std::int64_t& exponent) {
    programme<scaled_numbers> run(n, edges, p, hook, context);
    exact::budget const limit = budget_for(sizeof(scaled) + 32, room, factor);
    exact::tally t = run.run(limit, room / 2);
    scaled total = scaled::one();
    if (t.counted) {
        for (auto const& part : run.parts) {
            total.times(part[0].mantissa);
            total.times_power_of_two(part[0].exponent);
        }
        total.times_power_of_two(static_cast<std::int64_t>(free_vertices(n, edges)));
    }
    value = t.counted ? total.mantissa : 0;
    exponent = t.counted ? total.exponent : 0;
    return t;
}

// The same count as the nearest double (Inf past the largest), from the
// exact integer.
inline exact::tally count_nearest(std::size_t n, std::vector<std::vector<unsigned int>> const& edges,
                                  elimination::plan const& p, double room, double factor, progress_hook hook,
                                  void* context, double& value) {
    std::vector<word> number;
    exact::tally const t = count_big(n, edges, p, room, factor, hook, context, number);
    value = t.counted ? exact::nearest_double(number) : 0;
    return t;
}

}  // namespace decomposition

#endif
