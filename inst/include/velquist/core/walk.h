// The walks: from a shuffled vertex order, each vertex in turn joins the set
// unless that would complete an edge of the current prefix, and vertices that
// could no longer join are struck out as soon as they are forced.  Every set
// met on the way is credited with the product of the choices it had (divided
// by the step number), which makes each walk an unbiased estimate.
//
// Two walks share one step skeleton (estimation::settle_step): one with a
// counter per edge, for any hypergraph, and one on bit masks for at most 64
// vertices.  A walk only pays for the vertices and edges it touches, with its
// state in registers.
#ifndef VELQUIST_CORE_WALK_H
#define VELQUIST_CORE_WALK_H

#include <cstdint>
#include <cstring>

#include "estimation.h"
#include "vertex_order.h"

namespace walking {

// With plain counters, how many edges of the prefix a vertex counts down
// before it settles them, when it settles them without a branch on each.
const unsigned int block = 64;

// From how many vertices on the walk fetches list headers eight vertices
// ahead instead of one (16 bytes each: 256 KiB of headers).
const unsigned int far_ahead_from = 16384;

// How often a walk measures which way of settling suits the hypergraph.
const unsigned int probe_interval = 16;

// The state of one walk, held apart from the estimation so that the compiler
// can keep it in registers: a store into one of the byte arrays may alias any
// field of an object in memory and would force every such field to be
// reloaded after it.
struct walker {
    unsigned char* const decided;
    unsigned int* const pending;
    list const* const edges;
    unsigned int const* const items;
    unsigned int* const inverse;
    unsigned char* const skip;
    unsigned int const size;
    unsigned int const mask;
    unsigned int const shift;
    unsigned int cursor;
    unsigned int remaining;

    // Strikes y out of the walk: it can no longer join the set.
    void exclude(unsigned int y) {
        VELQUIST_ASSERT_INDEX(y, size);
        decided[y] = 1;
        unsigned int const position = inverse[y];
        VELQUIST_ASSERT_INDEX(position, size);
        skip[position] = 1;
        // Only a mark under the cursor moves it.
        if (position == cursor) cursor = first_unskipped(skip, position + 1, size);
        --remaining;
    }

    // The next vertex of the order, or `size` once it is used up.
    unsigned int next() { return step(items, skip, cursor, size); }

    // Strikes out y, the one vertex of an edge not in the set, now that the
    // last of the others, t, has joined.  y is either undecided or already
    // excluded (had it joined the set, t could not have), and it is struck
    // out without a branch on which, since marking an excluded vertex again
    // changes nothing: that pays where the answer is hard to predict.  (An
    // edge naming t twice can leave t itself.)
    void exclude_unasked(unsigned int y, unsigned int t) {
        if (y == t) return;
        VELQUIST_ASSERT_INDEX(y, size);
        unsigned int const live = decided[y] == 0;
        decided[y] = 1;
        unsigned int const position = inverse[y];
        skip[position] |= static_cast<unsigned char>(live);
        remaining -= live;
        // The cursor never rests on an excluded vertex.
        if (position == cursor) cursor = first_unskipped(skip, position + 1, size);
    }

    // All vertices of edge x but one are in the set, the last of them t: the
    // missing one may not join.  When the edge has an excluded vertex,
    // nothing is undecided and the edge is harmless.  (So is an edge that
    // names a vertex twice: the bound keeps such input from reading past the
    // edge.)  Pairs are the common case, and their other end is the one; with
    // `unasked` it is struck out as above, which costs stores where the
    // answer is easy to predict.
    template <bool unasked>
    void exclude_last_of(unsigned int x, unsigned int t) {
        list const& edge = edges[x];
        unsigned int const* const vertices = edge.elements;
        unsigned int const count = edge.size;
        if (count == 2) {
            unsigned int const y = vertices[0] ^ vertices[1] ^ t;
            if (unasked)
                exclude_unasked(y, t);
            else if (decided[y] == 0)
                exclude(y);
            return;
        }
        unsigned int i = 0;
        while (i < count && decided[vertices[i]] != 0) ++i;
        if (i < count) exclude(vertices[i]);
    }

    // Counts down the edges of vertex t (its incidence list `edges_of_t`)
    // for a walk at `level`, as the walk's own loop does, but without a
    // branch on what each edge of the prefix is left at, and returns how many
    // edges it counted.  This pays when edges left at 1 are neither rare nor
    // the rule, so that such a branch would often go the wrong way.  The edges
    // of the prefix come first in the ascending list.  (An edge of the prefix
    // is never completed, since its last vertex goes first; input naming a
    // vertex twice can bring one to 0, which is ignored.)
    //
    // With sums in the counters every edge of the prefix strikes out a
    // vertex: the one left when the edge is down to 1, else t itself, which
    // changes nothing; the cursor is moved on once after all of them.  With
    // plain counters the edges left at 1 are noted in blocks and settled
    // after each block.  Either way exclusions touch only the decided flags
    // and the order, never a counter, so doing them later changes nothing.
    template <bool encoded>
    unsigned int count_down_unbranched(unsigned int t, unsigned int const* edges_of_t,
                                       unsigned int degree, unsigned int level,
                                       unsigned int& violated) {
        unsigned int i = 0;
        unsigned int const unit = encoded ? 1u + (t << shift) : 1u;
        if (encoded) {
            for (; i < degree; ++i) {
                unsigned int const x = edges_of_t[i];
                if (x > level) break;
                unsigned int const p = pending[x] - unit;
                pending[x] = p;
                unsigned int const one = (p & mask) == 1;
                unsigned int const y = t ^ (((p >> shift) ^ t) & (0u - one));
                VELQUIST_ASSERT_INDEX(y, size);
                unsigned int const live = decided[y] == 0;
                decided[y] = 1;
                skip[inverse[y]] |= static_cast<unsigned char>(live);
                remaining -= live;
            }
            cursor = first_unskipped(skip, cursor, size);
        } else {
            while (i < degree && edges_of_t[i] <= level) {
                unsigned int forced[block];
                unsigned int nforced = 0;
                unsigned int const stop = degree - i < block ? degree : i + block;
                for (; i < stop; ++i) {
                    unsigned int const x = edges_of_t[i];
                    if (x > level) break;
                    unsigned int const p = pending[x] - 1u;
                    pending[x] = p;
                    forced[nforced] = x;
                    nforced += p == 1;
                }
                for (unsigned int f = 0; f < nforced; ++f) exclude_last_of<false>(forced[f], t);
            }
        }
        // Above the level only a completed edge matters, and only below the
        // first violated edge.
        for (; i < degree; ++i) {
            unsigned int const x = edges_of_t[i];
            if (x >= violated) break;
            unsigned int const p = pending[x] - unit;
            pending[x] = p;
            if ((encoded ? p & mask : p) == 0) {
                violated = x;
                return i + 1;
            }
        }
        return i;
    }
};

// The number of one bits of x, without a processor instruction for it.
inline unsigned int count_bits(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned int>((x * 0x0101010101010101ull) >> 56);
}

// The choices a step had: the vertices still undecided, over the step
// number.  A walk's weight is the product of its steps' choices.
VELQUIST_INLINE double choices(unsigned int remaining, unsigned int step) {
    return static_cast<double>(remaining) / static_cast<double>(step);
}

// The entries of the order's inverse that belong to vertices taken into the
// set, borrowed until the next reshuffle: such a vertex is never looked up
// there again during its walk (only undecided vertices are struck out), so
// its entry holds how many of its edges it counted down.
template <class arithmetic>
VELQUIST_INLINE unsigned int* estimation<arithmetic>::counted_down() {
    return order.inverse;
}

template <class arithmetic>
VELQUIST_INLINE holding estimation<arithmetic>::hold(unsigned int level) {
    return holding(credit, estimate.get() + level, carry.get() + level, m - level);
}

// A one-vertex edge of the prefix forbids its vertex outright: calls
// `forbid(e)` for every such edge e up to `level`.
template <class arithmetic>
template <class Forbid>
VELQUIST_INLINE void estimation<arithmetic>::forbid_singles(unsigned int level,
                                                            Forbid forbid) const {
    for (unsigned int i = 0; i < nsingles && singles[i] <= level; ++i) forbid(singles[i]);
}

// The end of a step whose set, of weight w, first violates edge `violated`,
// after `touched` edges were looked at: holds the weight for the levels it
// reaches, moves on to the next step and counts the work.  The walk keeps
// every edge up to the level intact, so the reach is never 0; the test only
// guards input with repeated vertices.
template <class arithmetic>
VELQUIST_INLINE void estimation<arithmetic>::settle_step(double& w, unsigned int& step,
                                                         holding& held, unsigned int violated,
                                                         unsigned int level, unsigned int touched,
                                                         unsigned long long& done) {
    unsigned int const r = violated > level ? violated - level : 0;
    VELQUIST_TALLY_CREDITS(r);
    keep_in_band(w, held, r);
    held.add(w, r);
    ++step;
    pass(done, touched + r);
}

// Puts every edge counter back to its value at rest, the cheaper way: by
// counting back up what each vertex of the set counted down, or by copying
// all of them from `start`.  The copy streams through memory several counters
// a cycle, while counting back is a scattered update per counter and a loop
// per vertex, so it only wins when the walk touched a small part of the
// counters.  What each vertex of the set counted down is in counted_down().
template <class arithmetic>
template <bool encoded>
void estimation<arithmetic>::restore_pending(unsigned long long counted) {
    unsigned int* const pending = h.pending;
    if (counted + n < m / 8) {
        unsigned int const* const items = order.order;
        unsigned char const* const skip = order.skip;
        unsigned int const* const done = counted_down();
        for (unsigned int p = first_unskipped(skip, 0, n); p < n;
             p = first_unskipped(skip, p + 1, n)) {
            unsigned int const t = items[p];
            unsigned int const* const incident = h.vertexedges[t].elements;
            unsigned int const count = done[t];
            unsigned int const unit = encoded ? 1u + (t << shift) : 1u;
            for (unsigned int i = 0; i < count; ++i) pending[incident[i]] += unit;
        }
        tick(counted + n);
    } else {
        std::memcpy(pending, start.get(), sizeof(unsigned int) * m);
        tick(m);
    }
}

// Permutation::random() of the walk's order, with the hook's work count
// between its pieces.
template <class arithmetic>
void estimation<arithmetic>::reshuffle() {
    walking::reshuffle(order.order, order.inverse, order.skip, n,
                       [this](unsigned int count) { tick(count); });
    order.cursor = 0;
}

template <class arithmetic>
void estimation<arithmetic>::sample(unsigned int level) {
    // The empty set's credit is held with the first steps' (see add_held).
    VELQUIST_TALLY_CREDITS(m - level);
    if (edge_bits) {
        // The same draws and swaps as Permutation::random(); the walk on bit
        // masks reads neither the inverse nor the skip marks.
        shuffle(order.order, n);
        walk_bits(level);
        tick(n + 1);
        return;
    }

    if (n != 0) std::memset(h.decided, 0, n);
    reshuffle();

    // How the walk settles the edges of its prefix: a branch per edge is
    // cheapest when edges left at 1 are rare or the rule, no branch
    // otherwise.  Either way gives the same result.  The first walk of a
    // level and every probe_interval-th one after it count how often an edge
    // is left at 1 and decide for the walks that follow.
    unsigned long long counted = 0;
    if (walks_since_probe == 0) {
        walk_tally tally = summed ? walk<probing, true>(level) : walk<probing, false>(level);
        counted = tally.counted;
        settle_unbranched = tally.forced * 8 > tally.prefix && tally.forced * 2 < tally.prefix;
    } else if (summed) {
        counted = settle_unbranched ? walk<unbranched, true>(level).counted
                                    : walk<branching, true>(level).counted;
    } else {
        counted = settle_unbranched ? walk<unbranched, false>(level).counted
                                    : walk<branching, false>(level).counted;
    }
    if (++walks_since_probe == probe_interval) walks_since_probe = 0;
    if (summed)
        restore_pending<true>(counted);
    else
        restore_pending<false>(counted);
    tick(n + 1);
}

// The walk with counters, from the first vertex taken to the last credit.
template <class arithmetic>
template <settling way, bool encoded>
typename estimation<arithmetic>::walk_tally estimation<arithmetic>::walk(unsigned int level) {
    unsigned int* const pending = h.pending;
    list const* const vertexedges = h.vertexedges;
    walker s{h.decided, h.pending, h.edges, order.order, order.inverse, order.skip,
             order.size, mask, shift, order.cursor, n};
    unsigned int const two_or_more = this->two_or_more;
    // Once the list headers outgrow half the second-level cache, a header
    // fetched one vertex ahead is still on its way when it is needed.
    unsigned int const ahead = n > far_ahead_from ? 8 : 1;
    unsigned int* const counted = counted_down();
    unsigned long long done = work;

    forbid_singles(level, [&s, this](unsigned int e) {
        unsigned int const v = h.edges[e].elements[0];
        if (s.decided[v] == 0) s.exclude(v);
    });
    holding held = hold(level);

    walk_tally tally;
    unsigned int violated = m;
    double w = 1.0;
    unsigned int step = 1;
    for (unsigned int t = s.next(); t < n; t = s.next()) {
        // The order is known ahead: fetch the next vertex's edges, and a
        // later vertex's list header, while this one is worked on.
        if (s.cursor < n) {
            VELQUIST_PREFETCH(vertexedges[s.items[s.cursor]].elements);
            if (s.cursor + ahead < n) VELQUIST_PREFETCH(vertexedges + s.items[s.cursor + ahead]);
        }
        w = w * choices(s.remaining, step);
        s.decided[t] = 1;
        --s.remaining;
        list const& incident = vertexedges[t];
        unsigned int const* const edges_of_t = incident.elements;
        unsigned int const degree = incident.size;
        // An edge of the prefix left at 1 forbids its last vertex; a completed
        // edge lowers the first violated one.  Edges from the first violated
        // one on need nothing more in this walk.
        unsigned int i = 0;
        if (way == unbranched) {
            i = s.template count_down_unbranched<encoded>(t, edges_of_t, degree, level, violated);
        } else {
            unsigned int const unit = encoded ? 1u + (t << s.shift) : 1u;
            unsigned int const* edge = edges_of_t;
            unsigned int const* const end = edges_of_t + degree;
            for (; edge != end; ++edge) {
                unsigned int const x = *edge;
                if (x >= violated) break;
                if (way == probing) tally.prefix += x <= level;
                unsigned int const p = pending[x] - unit;
                pending[x] = p;
                if ((p & two_or_more) != 0) continue;
                unsigned int const left = encoded ? p & s.mask : p;
                if (left == 1) {
                    if (x <= level) {
                        if (way == probing) ++tally.forced;
                        if (encoded)
                            s.exclude_unasked(p >> s.shift, t);
                        else
                            s.exclude_last_of<true>(x, t);
                    }
                } else {
                    violated = x;
                    ++edge;
                    break;
                }
            }
            i = static_cast<unsigned int>(edge - edges_of_t);
        }
        counted[t] = i;
        tally.counted += i;
        settle_step(w, step, held, violated, level, i, done);
    }
    end_walk(held);
    order.cursor = s.cursor;
    work = done;
    return tally;
}

// The walk for hypergraphs of at most bits_limit vertices.  The set and the
// decided vertices are bit masks, and the vertices of an edge not yet in the
// set are its mask without the set's bits.  When t joins, an edge of the
// prefix through t with one such vertex left strikes it out, and an edge with
// none left is completed: these are the edges whose counters would go down
// to 1 or 0 at this step, so the same vertices are excluded at the same
// steps as with counters (striking out a vertex already struck out changes
// nothing, and an edge through an excluded vertex always has one left).
// Nothing is counted down, so nothing needs putting back after a walk; a
// position whose vertex is decided is passed over without skip marks.
template <class arithmetic>
void estimation<arithmetic>::walk_bits(unsigned int level) {
    std::uint64_t const* const masks = edge_bits.get();
    list const* const vertexedges = h.vertexedges;
    unsigned int const* const items = order.order;
    unsigned int const size = n;
    unsigned long long done = work;

    std::uint64_t set = 0;
    std::uint64_t decided = 0;
    forbid_singles(level, [&decided, masks](unsigned int e) { decided |= masks[e]; });
    unsigned int remaining = size - count_bits(decided);
    holding held = hold(level);

    unsigned int violated = m;
    double w = 1.0;
    unsigned int step = 1;
    for (unsigned int position = 0; position < size; ++position) {
        unsigned int const t = items[position];
        if (((decided >> t) & 1) != 0) continue;
        w = w * choices(remaining, step);
        std::uint64_t const bit = std::uint64_t(1) << t;
        set |= bit;
        list const& incident = vertexedges[t];
        unsigned int const* const edges_of_t = incident.elements;
        unsigned int const degree = incident.size;
        // The edges of the prefix first, without a branch on each; then, up
        // to the first violated edge, the ones above it.
        std::uint64_t forced = bit;
        unsigned int i = 0;
        for (; i < degree; ++i) {
            unsigned int const x = edges_of_t[i];
            if (x > level) break;
            std::uint64_t const left = masks[x] & ~set;
            std::uint64_t const one = (left & (left - 1)) == 0;
            forced |= left & (std::uint64_t(0) - one);
        }
        for (; i < degree; ++i) {
            unsigned int const x = edges_of_t[i];
            if (x >= violated) break;
            if ((masks[x] & ~set) == 0) {
                violated = x;
                ++i;
                break;
            }
        }
        decided |= forced;
        remaining = size - count_bits(decided);
        settle_step(w, step, held, violated, level, i, done);
    }
    end_walk(held);
    work = done;
}

}  // namespace walking

#endif
