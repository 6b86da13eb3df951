// A vertex order of small width for sweeping over the edges of a prefix.
//
// An edge is open from the step that decides its first vertex to the step
// that decides its last, and the width of an order is the most edges open at
// once (see sweep.h).  Each connected component is copied into compact
// arrays numbered breadth-first, and candidate orders of it are built from a
// vertex far from the rest: greedy orders that always decide, among the
// vertices of open edges, the one that opens the fewest new edges less those
// it closes (ties broken by a smoothed coordinate along the component, or by
// the distance from the far vertex), the order of that coordinate, and the
// breadth-first order (Cuthill-McKee without the degree sort); on request
// also orders along the two sides of a square-like component, whose far
// vertices are opposite corners and whose coordinate runs diagonally.  The
// narrowest is then straightened from the cut through its middle (swept
// once more outwards from the front there), and the narrowest of all is
// kept.  Components follow one another, so no edge is open between them,
// and the vertices in no edge come last.  An edge costs its size, never its
// square, and the whole takes O(size log size) besides the smoothing, whose
// rounds are bounded.
#ifndef VELQUIST_CORE_SWEEP_ORDER_H
#define VELQUIST_CORE_SWEEP_ORDER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../velquist.h"
#include "order_pieces.h"
#include "sweep.h"

namespace ordering {

// How an order is chosen.  The default is the order the particles have
// always swept over; the exact counts ask for more candidates and a bound on
// the smoothing over all components together.
struct settings {
    bool lattices = false;      // also try the sides of square-like components
    double smoothing = -1;      // memberships the smoothing may visit in all; < 0: no bound
    progress_hook poll = nullptr;  // called every so often (may throw to abandon the choice)
    void* context = nullptr;
};

// The width of `order` (a permutation of the vertices) over the edges
// 0 .. prefix - 1 of h: the most edges open at once, as sweep::schedule
// counts them.
inline unsigned int width(hypergraph const& h, unsigned int prefix, unsigned int const* order) {
    unsigned int const n = h.nvertices;
    std::vector<unsigned int> position(n);
    for (unsigned int p = 0; p < n; ++p) position[order[p]] = p;
    detail::open_edges open(n);
    for (unsigned int e = 0; e < prefix && e < h.nedges; ++e) {
        list const& edge = h.edges[e];
        if (edge.size < 2) continue;
        sweep::span const o = sweep::span_of(edge.elements, edge.size, position.data());
        open.add(o.first, o.last);
    }
    return open.most();
}

namespace detail {

// The working arrays of one component's choice, kept from one component to
// the next.
struct workspace {
    search s;
    std::vector<double> along, by_level, place, side;
    std::vector<unsigned int> level, position, front_before, front_after, toward, away;
    std::vector<unsigned char> seen;
    std::vector<unsigned int> candidate[10];
};

// The vertices sorted by `key`, ties by `level` and then by local number.
inline void sort_by(std::vector<unsigned int> const& vertices, std::vector<double> const& key,
                    std::vector<unsigned int> const& level, std::vector<unsigned int>& out) {
    out = vertices;
    std::sort(out.begin(), out.end(), [&key, &level](unsigned int a, unsigned int b) {
        if (key[a] != key[b]) return key[a] < key[b];
        if (level[a] != level[b]) return level[a] < level[b];
        return a < b;
    });
}

// The vertex of the least key, the least local number on a tie.
inline unsigned int least(std::vector<double> const& key) {
    return static_cast<unsigned int>(std::min_element(key.begin(), key.end()) - key.begin());
}

// Keeps candidate k if it is narrower than the best so far.
inline void keep_narrower(component const& c, workspace& w, int k, int& best, unsigned int& narrowest) {
    unsigned int const width_k = detail::width(c, w.candidate[k]);
    if (width_k < narrowest) {
        narrowest = width_k;
        best = k;
    }
}

// Candidates 0 to 3 from the far vertex u: greedy by the smoothed
// coordinate, sorted by it, greedy by the distance from u, breadth-first.
// Leaves the distances from u in w.level and the best in `best`.
inline void first_candidates(component const& c, workspace& w, double& smoothing, poller& poll,
                             int& best, unsigned int& narrowest) {
    search& s = w.s;
    unsigned int const u = far_vertex(c, s);
    coordinate(c, s, u, w.along, smoothing, poll);
    s.from(c, u);
    w.level = s.level;
    w.by_level.assign(w.level.begin(), w.level.end());
    greedy(c, u, w.along, w.level, w.candidate[0], poll);
    sort_by(s.reached, w.along, w.level, w.candidate[1]);
    greedy(c, u, w.by_level, w.level, w.candidate[2], poll);
    w.candidate[3] = s.reached;
    best = 0;
    narrowest = detail::width(c, w.candidate[0]);
    for (int k = 1; k < 4; ++k) keep_narrower(c, w, k, best, narrowest);
}

// Candidates 6 to 9, along the sides of a square-like component.  In a
// square lattice the far vertices u and z are opposite corners, the
// distances from them run along the diagonal, and so does the smoothed
// coordinate, a front twice as long as a side.  The level halfway from u
// to z is the other diagonal; its ends a and b are the other two corners.
// Of f = d(u) - d(z) and g = d(a) - d(b), f + g and f - g run along the
// sides: each is tried sorted and greedily.
inline void side_candidates(component const& c, workspace& w, poller& poll, int& best,
                            unsigned int& narrowest) {
    search& s = w.s;
    unsigned int const n = c.size();
    unsigned int const depth = s.from(c, far_vertex(c, s));
    std::vector<unsigned int> const from_u = s.level;
    unsigned int const z = s.deepest(c, depth);
    s.from(c, z);
    std::vector<double> f(n);
    for (unsigned int v = 0; v < n; ++v) f[v] = static_cast<double>(from_u[v]) - s.level[v];
    unsigned int const half = depth / 2;
    // The end of the halfway level farthest from `from`.
    auto end_of_level = [&](unsigned int from) {
        s.from(c, from);
        unsigned int end = from, farthest = 0;
        for (unsigned int v = 0; v < n; ++v)
            if (from_u[v] == half && s.level[v] != ~0u && s.level[v] > farthest) {
                farthest = s.level[v];
                end = v;
            }
        return end;
    };
    unsigned int middle = 0;
    while (middle < n && from_u[middle] != half) ++middle;
    if (middle == n) return;
    unsigned int const a = end_of_level(middle);
    unsigned int const b = end_of_level(a);
    s.from(c, a);
    w.toward = s.level;
    s.from(c, b);
    poll.add(6.0 * c.edge_members.size());
    for (int sign = 0; sign < 2; ++sign) {
        w.side.resize(n);
        for (unsigned int v = 0; v < n; ++v) {
            double const g = static_cast<double>(w.toward[v]) - s.level[v];
            w.side[v] = sign == 0 ? f[v] + g : f[v] - g;
        }
        int const k = 6 + 2 * sign;
        greedy(c, least(w.side), w.side, w.level, w.candidate[k], poll);
        sort_by(w.candidate[k], w.side, w.level, w.candidate[k + 1]);
        keep_narrower(c, w, k, best, narrowest);
        keep_narrower(c, w, k + 1, best, narrowest);
    }
}

// Candidates 4 and 5, the best order straightened from its cut.  Where it
// crosses the component with fewest edges open (near its middle), the
// vertices of those edges decided before the cut form a front across the
// component, and so do those decided after it.  The distances from the
// front on the far side sweep each half front-parallel right to its end,
// where the coordinate runs flat: the first half from its far end inwards,
// then the second half outwards.
inline void straighten(component const& c, workspace& w, poller& poll, int& best,
                       unsigned int& narrowest) {
    search& s = w.s;
    std::vector<unsigned int> const& b = w.candidate[best];
    std::vector<unsigned int>& position = w.position;
    unsigned int const cut = narrowest_cut(c, b, position);
    w.front_before.clear();
    w.front_after.clear();
    w.seen.assign(c.size(), 0);
    for (unsigned int e = 0; e < c.edges(); ++e) {
        sweep::span const o = c.span(e, position);
        if (o.first >= cut || o.last < cut) continue;
        for (unsigned int j = c.edge_start[e]; j < c.edge_start[e + 1]; ++j) {
            unsigned int const member = c.edge_members[j];
            if (w.seen[member]) continue;
            w.seen[member] = 1;
            (position[member] < cut ? w.front_before : w.front_after).push_back(member);
        }
    }
    w.place.resize(c.size());
    s.from(c, w.front_after.data(), w.front_after.data() + w.front_after.size());
    for (unsigned int p = 0; p < cut; ++p) w.place[b[p]] = -static_cast<double>(s.level[b[p]]);
    s.from(c, w.front_before.data(), w.front_before.data() + w.front_before.size());
    for (unsigned int p = cut; p < c.size(); ++p) w.place[b[p]] = s.level[b[p]];
    w.candidate[4] = b;
    std::vector<double> const& place = w.place;
    std::sort(w.candidate[4].begin(), w.candidate[4].end(),
              [&place, &position](unsigned int x, unsigned int z) {
                  if (place[x] != place[z]) return place[x] < place[z];
                  return position[x] < position[z];
              });
    // Within one distance the sort keeps the old order; the greedy order by
    // the same key decides each front in a connected run.
    greedy(c, w.candidate[4][0], w.place, w.level, w.candidate[5], poll);
    for (int k = 4; k < 6; ++k) keep_narrower(c, w, k, best, narrowest);
}

}  // namespace detail

// A vertex order of small width for the edges 0 .. prefix - 1 of h (all
// vertices, each once); deterministic.
inline std::vector<unsigned int> choose(hypergraph const& h, unsigned int prefix,
                                        settings const& how = settings()) {
    unsigned int const n = h.nvertices;
    if (prefix > h.nedges) prefix = h.nedges;
    unsigned int const unseen = detail::component::unseen;
    std::vector<unsigned int> local(n, unseen), edge_local(prefix, unseen), order;
    order.reserve(n);
    detail::component c;
    detail::workspace w;
    detail::poller poll(how.poll, how.context);
    double smoothing = how.smoothing;
    for (unsigned int v = 0; v < n; ++v) {
        poll.add(1);
        if (local[v] != unseen) continue;
        c.build(h, prefix, v, local, edge_local);
        poll.add(c.size() + 2.0 * c.edge_members.size());
        if (c.edges() == 0) {
            local[v] = unseen;  // in no edge that can open: placed last
            continue;
        }
        int best = 0;
        unsigned int narrowest = 0;
        detail::first_candidates(c, w, smoothing, poll, best, narrowest);
        if (how.lattices && c.size() >= 8) detail::side_candidates(c, w, poll, best, narrowest);
        if (c.size() >= 8) detail::straighten(c, w, poll, best, narrowest);
        for (unsigned int x : w.candidate[best]) order.push_back(c.vertex[x]);
    }
    for (unsigned int v = 0; v < n; ++v)
        if (local[v] == unseen) order.push_back(v);
    return order;
}

// The default choice (the particles' order), with `hook` polled.
inline settings polled(progress_hook hook, void* context) {
    settings how;
    how.poll = hook;
    how.context = context;
    return how;
}

// The settings of the exact counts: the sides of square-like components
// too, the smoothing bounded over the whole hypergraph, and `hook` polled.
inline settings for_counting(progress_hook hook, void* context) {
    settings how;
    how.lattices = true;
    how.smoothing = 2e9;
    how.poll = hook;
    how.context = context;
    return how;
}

// The order that the exact count of prefix k sweeps over, given `whole`, the
// order chosen for all edges: `whole` itself where at most `narrow` edges of
// the prefix are open at once in it (or k is the whole), else the narrower
// of it and the order chosen for the prefix alone (`whole` on a tie).  So the
// prefix is never swept wider than it would be alone, and the common case
// costs one width.  Returns the width; `out` is the order when it differs.
inline unsigned int for_prefix(hypergraph const& h, unsigned int k, std::vector<unsigned int> const& whole,
                               settings const& how, std::vector<unsigned int>& out, bool& own) {
    unsigned int const narrow = 12;
    unsigned int const in_whole = width(h, k, whole.data());
    own = false;
    if (in_whole <= narrow || k >= h.nedges) return in_whole;
    out = choose(h, k, how);
    unsigned int const alone = width(h, k, out.data());
    if (alone >= in_whole) return in_whole;
    own = true;
    return alone;
}

// The order that the exact count of prefix k alone sweeps over: for_prefix()
// from the order chosen for all edges.  Its width into `width`, if given.
inline std::vector<unsigned int> prefix_order(hypergraph const& h, unsigned int k, settings const& how,
                                              unsigned int* width = nullptr) {
    std::vector<unsigned int> whole = choose(h, h.nedges, how);
    std::vector<unsigned int> own;
    bool differs = false;
    unsigned int const w = for_prefix(h, k, whole, how, own, differs);
    if (width != nullptr) *width = w;
    return differs ? own : whole;
}

}  // namespace ordering

#endif
