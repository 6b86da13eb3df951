// A sweep over the vertices in a fixed order, deciding each vertex in or out.
//
// An edge is open from the step that decides its first vertex (in the sweep's
// order) to the step that decides its last; while open it holds a slot, and a
// state of the sweep is one bit per slot: set while every decided vertex of
// the edge is in the set.  A vertex may join unless it closes an open edge
// whose bit is set (it would complete the edge) or is the only vertex of an
// edge.  Slots are reused once their edge closes, so a state takes as many
// bits as the most edges open at once, the sweep's width, however many
// vertices the hypergraph has.  The exact count and the particles both walk
// this schedule.
#ifndef VELQUIST_CORE_SWEEP_H
#define VELQUIST_CORE_SWEEP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../velquist.h"

namespace sweep {

// What deciding a vertex does to one edge that contains it.
enum role : unsigned char {
    middle = 0,  // neither the edge's first nor its last vertex
    opens = 1,   // the edge's first vertex: the edge takes a slot
    closes = 2,  // the edge's last vertex: its slot is freed after the step
    alone = 3    // the edge's only vertex (opens and closes): the vertex stays out
};

struct touch {
    unsigned int slot;  // meaningless for `alone`
    role what;
};

typedef std::uint64_t word;

// The first and last place in an order of the `size` vertices `members`,
// given each vertex's place: the steps between which the edge is open.
struct span {
    unsigned int first, last;
};
inline span span_of(unsigned int const* members, unsigned int size, unsigned int const* place) {
    span out{~0u, 0};
    for (unsigned int i = 0; i < size; ++i) {
        unsigned int const p = place[members[i]];
        if (p < out.first) out.first = p;
        if (p > out.last) out.last = p;
    }
    return out;
}

// The steps of a sweep over the edges of one prefix, in a given vertex order.
class schedule {
public:
    unsigned int steps;        // the number of vertices
    unsigned int width;        // the most edges open at once: bits per state
    unsigned int words;        // 64-bit words per state (at least 1)
    std::vector<unsigned int> vertex;      // step -> vertex decided at that step
    std::vector<std::size_t> first_touch;  // step -> first of its touches (steps + 1 entries)
    std::vector<touch> touches;            // per step, one per edge of the prefix holding its vertex

    // The sweep over edges 0 to `prefix` - 1 of `h` (empty edges play no part),
    // deciding the vertices in `order` (a permutation of 0 .. n - 1).
    schedule(hypergraph const& h, unsigned int prefix, unsigned int const* order);
    schedule(schedule const&) = delete;
    schedule& operator=(schedule const&) = delete;

    touch const* begin(unsigned int step) const { return touches.data() + first_touch[step]; }
    touch const* end(unsigned int step) const { return touches.data() + first_touch[step + 1]; }
    // A vertex in no edge of the prefix doubles every count.
    bool free(unsigned int step) const { return first_touch[step] == first_touch[step + 1]; }
};

inline bool bit(word const* state, unsigned int slot) {
    return (state[slot >> 6] >> (slot & 63)) & 1u;
}
inline void set_bit(word* state, unsigned int slot) { state[slot >> 6] |= word(1) << (slot & 63); }
inline void clear_bit(word* state, unsigned int slot) {
    state[slot >> 6] &= ~(word(1) << (slot & 63));
}

// Whether the vertex of `step` may join the set that `state` describes.
inline bool may_join(schedule const& s, unsigned int step, word const* state) {
    for (touch const* t = s.begin(step); t != s.end(step); ++t) {
        if (t->what == alone) return false;
        if (t->what == closes && bit(state, t->slot)) return false;
    }
    return true;
}

// The state after the vertex of `step` joins (only where may_join() allows).
inline void join(schedule const& s, unsigned int step, word* state) {
    for (touch const* t = s.begin(step); t != s.end(step); ++t) {
        if (t->what == opens) set_bit(state, t->slot);
        // A closing edge's bit is already clear: may_join() refused it otherwise.
    }
}

// The state after the vertex of `step` stays out: every edge holding it can
// no longer be completed, and its slot reads clear from now on.
inline void leave(schedule const& s, unsigned int step, word* state) {
    for (touch const* t = s.begin(step); t != s.end(step); ++t)
        if (t->what != alone) clear_bit(state, t->slot);
}

inline schedule::schedule(hypergraph const& h, unsigned int prefix, unsigned int const* order)
    : steps(h.nvertices), width(0), words(1), vertex(order, order + h.nvertices),
      first_touch(static_cast<std::size_t>(h.nvertices) + 1, 0) {
    unsigned int const n = h.nvertices;
    std::vector<unsigned int> position(n);
    for (unsigned int p = 0; p < n; ++p) position[order[p]] = p;

    // Each edge's first and last step.
    std::vector<unsigned int> opening(prefix), closing(prefix);
    for (unsigned int e = 0; e < prefix; ++e) {
        span const open = span_of(h.edges[e].elements, h.edges[e].size, position.data());
        opening[e] = open.first;
        closing[e] = open.last;
    }

    // Incidence lists are ascending, so the edges of the prefix come first.
    for (unsigned int p = 0; p < n; ++p) {
        list const& incident = h.vertexedges[vertex[p]];
        unsigned int count = 0;
        while (count < incident.size && incident.elements[count] < prefix) ++count;
        first_touch[p + 1] = first_touch[p] + count;
    }
    touches.resize(first_touch[n]);

    // Slots are handed out at an edge's first step and taken back after its
    // last, most recently freed first.
    // A new slot is made only when every slot is taken, so `width` ends as
    // the most edges open at once.
    std::vector<unsigned int> slot_of(prefix, 0), unused;
    for (unsigned int p = 0; p < n; ++p) {
        list const& incident = h.vertexedges[vertex[p]];
        touch* out = touches.data() + first_touch[p];
        std::size_t const count = first_touch[p + 1] - first_touch[p];
        for (std::size_t i = 0; i < count; ++i) {
            unsigned int const e = incident.elements[i];
            bool const first = opening[e] == p, last = closing[e] == p;
            if (first && last) {
                out[i] = touch{0, alone};
                continue;
            }
            if (first) {
                if (unused.empty()) {
                    slot_of[e] = width++;
                } else {
                    slot_of[e] = unused.back();
                    unused.pop_back();
                }
            }
            out[i] = touch{slot_of[e], first ? opens : last ? closes : middle};
        }
        for (std::size_t i = 0; i < count; ++i)
            if (out[i].what == closes) unused.push_back(out[i].slot);
    }
    words = width == 0 ? 1 : (width + 63) / 64;
}

}  // namespace sweep

#endif
