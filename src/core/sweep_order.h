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

namespace detail {

// Calls the hook once per million units of work.
class poller {
public:
    explicit poller(settings const& how) : hook(how.poll), context(how.context), since(0) {}
    void add(double work) {
        since += work;
        if (since >= 1048576.0) {
            since = 0;
            if (hook != nullptr) hook(context);
        }
    }

private:
    progress_hook hook;
    void* context;
    double since;
};

// One connected component of the edges of two or more vertices of a prefix
// (the only edges ever open), with vertices numbered in the breadth-first
// order from its first vertex and edges in the order that search entered
// them: both incidences as offset arrays.
class component {
public:
    std::vector<unsigned int> vertex;  // local vertex -> vertex of the hypergraph
    std::vector<unsigned int> vertex_start, vertex_edges;  // local vertex -> its local edges
    std::vector<unsigned int> edge_start, edge_members;    // local edge -> its local vertices

    unsigned int size() const { return static_cast<unsigned int>(vertex.size()); }
    // Where local edge `e` is open, given each local vertex's place.
    sweep::span span(unsigned int e, std::vector<unsigned int> const& place) const {
        return sweep::span_of(edge_members.data() + edge_start[e], edge_start[e + 1] - edge_start[e],
                              place.data());
    }
    unsigned int edges() const { return static_cast<unsigned int>(edge_start.size() - 1); }

    // Copies the component of `start`.  `local` (per vertex) and `edge_local`
    // (per edge) must hold `unseen` everywhere this component lies, and keep
    // the local numbers afterwards.
    void build(hypergraph const& h, unsigned int prefix, unsigned int start,
               std::vector<unsigned int>& local, std::vector<unsigned int>& edge_local) {
        vertex.clear();
        vertex_start.assign(1, 0);
        vertex_edges.clear();
        edge_start.assign(1, 0);
        std::vector<unsigned int> global_members;
        vertex.push_back(start);
        local[start] = 0;
        for (std::size_t head = 0; head < vertex.size(); ++head) {
            list const& incident = h.vertexedges[vertex[head]];
            for (unsigned int i = 0; i < incident.size && incident.elements[i] < prefix; ++i) {
                unsigned int const e = incident.elements[i];
                list const& edge = h.edges[e];
                if (edge.size < 2) continue;
                if (edge_local[e] == unseen) {
                    edge_local[e] = edges();
                    for (unsigned int j = 0; j < edge.size; ++j) {
                        unsigned int const w = edge.elements[j];
                        if (local[w] == unseen) {
                            local[w] = size();
                            vertex.push_back(w);
                        }
                        global_members.push_back(w);
                    }
                    edge_start.push_back(static_cast<unsigned int>(global_members.size()));
                }
                vertex_edges.push_back(edge_local[e]);
            }
            vertex_start.push_back(static_cast<unsigned int>(vertex_edges.size()));
        }
        edge_members.resize(global_members.size());
        for (std::size_t i = 0; i < global_members.size(); ++i)
            edge_members[i] = local[global_members[i]];
    }

    static unsigned int const unseen = ~0u;
};

// Breadth-first search over a component; `level` holds the distances from
// the start, `reached` the local vertices in the order met.
class search {
public:
    std::vector<unsigned int> level, reached;
    std::vector<unsigned char> entered;

    // Returns the largest distance.
    unsigned int from(component const& c, unsigned int start) { return from(c, &start, &start + 1); }

    // The same from a set of starts, all at distance 0.
    unsigned int from(component const& c, unsigned int const* first, unsigned int const* last) {
        level.assign(c.size(), ~0u);
        entered.assign(c.edges(), 0);
        reached.clear();
        for (unsigned int const* v = first; v != last; ++v) {
            reached.push_back(*v);
            level[*v] = 0;
        }
        unsigned int deepest = 0;
        for (std::size_t head = 0; head < reached.size(); ++head) {
            unsigned int const v = reached[head];
            for (unsigned int i = c.vertex_start[v]; i < c.vertex_start[v + 1]; ++i) {
                unsigned int const e = c.vertex_edges[i];
                if (entered[e]) continue;
                entered[e] = 1;
                for (unsigned int j = c.edge_start[e]; j < c.edge_start[e + 1]; ++j) {
                    unsigned int const w = c.edge_members[j];
                    if (level[w] != ~0u) continue;
                    level[w] = level[v] + 1;
                    deepest = std::max(deepest, level[w]);
                    reached.push_back(w);
                }
            }
        }
        return deepest;
    }

    // The vertex of the least degree among those at `depth`, the first met.
    unsigned int deepest(component const& c, unsigned int depth) const {
        unsigned int best = reached.front(), best_degree = ~0u;
        for (unsigned int v : reached) {
            unsigned int const degree = c.vertex_start[v + 1] - c.vertex_start[v];
            if (level[v] == depth && degree < best_degree) {
                best = v;
                best_degree = degree;
            }
        }
        return best;
    }
};

// A vertex at the end of a long shortest path: searches from the deepest
// vertex of the last search while that makes the search deeper.
inline unsigned int far_vertex(component const& c, search& s) {
    unsigned int start = 0, depth = s.from(c, start);
    for (int round = 0; round < 4; ++round) {
        unsigned int const next = s.deepest(c, depth);
        unsigned int const deeper = s.from(c, next);
        if (deeper <= depth) break;
        start = next;
        depth = deeper;
    }
    return start;
}

// A coordinate along the component: the distance from a far vertex u less
// the distance from the vertex w farthest from u, smoothed by repeated
// averaging over the edges.  Distances alone rank a lattice strip by its
// diagonals (shortest paths bend freely); averaging evens the coordinate
// out across the strip long before it changes along it, so that it sweeps
// the strip crosswise, as a spectral order would.  A round costs the
// component's size, and the rounds are bounded by a total budget.
inline void coordinate(component const& c, search& s, unsigned int u, std::vector<double>& f,
                       double& smoothing, poller& poll) {
    unsigned int const n = c.size();
    f.assign(n, 0);
    unsigned int const depth = s.from(c, u);
    // The widest level of the search from u: how far across the component
    // the averaging has to reach, which takes about its square in rounds.
    std::vector<unsigned int> per_level(static_cast<std::size_t>(depth) + 1, 0);
    for (unsigned int v = 0; v < n; ++v) {
        f[v] = s.level[v];
        ++per_level[s.level[v]];
    }
    double const across = *std::max_element(per_level.begin(), per_level.end());
    s.from(c, s.deepest(c, depth));
    for (unsigned int v = 0; v < n; ++v) f[v] -= s.level[v];

    std::vector<double> mean(c.edges());
    double const work = 2.0 * c.edge_members.size() + 1;
    double allowed = std::min(std::min(5000.0, 2 * across * across), 2e8 / work);
    if (smoothing >= 0) {
        allowed = std::min(allowed, smoothing / work);
        smoothing = std::max(0.0, smoothing - std::max(10.0, allowed) * work);
    }
    int const rounds = static_cast<int>(std::max(10.0, allowed));
    for (int round = 0; round < rounds; ++round) {
        poll.add(work);
        for (unsigned int e = 0; e < c.edges(); ++e) {
            double sum = 0;
            for (unsigned int j = c.edge_start[e]; j < c.edge_start[e + 1]; ++j)
                sum += f[c.edge_members[j]];
            mean[e] = sum / (c.edge_start[e + 1] - c.edge_start[e]);
        }
        for (unsigned int v = 0; v < n; ++v) {
            double sum = 0;
            for (unsigned int i = c.vertex_start[v]; i < c.vertex_start[v + 1]; ++i)
                sum += mean[c.vertex_edges[i]];
            f[v] = sum / (c.vertex_start[v + 1] - c.vertex_start[v]);
        }
    }
}

// The greedy order from `start`: next comes the vertex of an open edge whose
// deciding would open the fewest edges less those it closes, ties going to
// the least `key`, then the least `level`, then the least local number.
// Counters per vertex and edge follow the edges as they open and close,
// each edge's vertices scanned twice in all (when it opens and when one
// vertex is left), so the order costs O(size log size).
inline void greedy(component const& c, unsigned int start, std::vector<double> const& key,
                   std::vector<unsigned int> const& level, std::vector<unsigned int>& out,
                   poller& poll) {
    struct entry {
        std::int64_t score;
        double key;
        unsigned int level, vertex;
        // The heap's top is the greatest entry: the least score, key, level.
        bool operator<(entry const& other) const {
            if (score != other.score) return score > other.score;
            if (key != other.key) return key > other.key;
            if (level != other.level) return level > other.level;
            return vertex > other.vertex;
        }
    };
    unsigned int const n = c.size();
    std::vector<std::int64_t> score(n);  // edges it would open less those it would close
    for (unsigned int v = 0; v < n; ++v) score[v] = c.vertex_start[v + 1] - c.vertex_start[v];
    std::vector<unsigned int> remaining(c.edges());  // per edge: its undecided vertices
    for (unsigned int e = 0; e < c.edges(); ++e) remaining[e] = c.edge_start[e + 1] - c.edge_start[e];
    std::vector<unsigned char> decided(n, 0), offered(n, 0);
    std::vector<entry> heap;
    std::size_t front = 0;  // vertices offered and not yet decided
    // An entry goes stale when its vertex's score falls.  Scores only fall,
    // so stale entries sink and would pile up: once they outnumber the
    // live ones, the heap is rebuilt from the live ones alone.
    auto offer = [&](unsigned int v) {
        if (decided[v]) return;
        if (!offered[v]) {
            offered[v] = 1;
            ++front;
        }
        heap.push_back(entry{score[v], key[v], level[v], v});
        std::push_heap(heap.begin(), heap.end());
        if (heap.size() > 2 * front + 64) {
            std::size_t kept = 0;
            for (entry const& x : heap)
                if (!decided[x.vertex] && x.score == score[x.vertex]) heap[kept++] = x;
            heap.resize(kept);
            std::make_heap(heap.begin(), heap.end());
        }
    };
    out.clear();
    offer(start);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end());
        entry const top = heap.back();
        heap.pop_back();
        unsigned int const v = top.vertex;
        if (decided[v] || top.score != score[v]) continue;
        decided[v] = 1;
        --front;
        out.push_back(v);
        poll.add(1 + c.vertex_start[v + 1] - c.vertex_start[v]);
        for (unsigned int i = c.vertex_start[v]; i < c.vertex_start[v + 1]; ++i) {
            unsigned int const e = c.vertex_edges[i];
            unsigned int const size = c.edge_start[e + 1] - c.edge_start[e];
            if (remaining[e] == size) {
                for (unsigned int j = c.edge_start[e]; j < c.edge_start[e + 1]; ++j) {
                    unsigned int const w = c.edge_members[j];
                    if (w == v) continue;
                    --score[w];
                    offer(w);
                }
            }
            if (--remaining[e] == 1) {
                for (unsigned int j = c.edge_start[e]; j < c.edge_start[e + 1]; ++j) {
                    unsigned int const w = c.edge_members[j];
                    if (decided[w]) continue;
                    --score[w];
                    offer(w);
                }
            }
        }
    }
}

// The most edges open at one place of an order of n vertices, from each
// edge's first and last place.
class open_edges {
public:
    explicit open_edges(unsigned int n) : change(static_cast<std::size_t>(n) + 1, 0) {}
    void add(unsigned int first, unsigned int last) {
        ++change[first];
        --change[last + 1];
    }
    unsigned int most() const {
        std::int64_t open = 0, peak = 0;
        for (std::size_t p = 0; p + 1 < change.size(); ++p) {
            open += change[p];
            peak = std::max(peak, open);
        }
        return static_cast<unsigned int>(peak);
    }

private:
    std::vector<std::int64_t> change;
};

// The most edges open at once when the component's vertices are decided in
// `order` (local numbers, all of them).
inline unsigned int width(component const& c, std::vector<unsigned int> const& order) {
    unsigned int const n = c.size();
    std::vector<unsigned int> position(n);
    for (unsigned int p = 0; p < n; ++p) position[order[p]] = p;
    open_edges open(n);
    for (unsigned int e = 0; e < c.edges(); ++e) {
        sweep::span const o = c.span(e, position);
        open.add(o.first, o.last);
    }
    return open.most();
}

// The place in `order` (local numbers, all of them) between the middle
// half's steps where the fewest edges have vertices on both sides, the one
// nearest the middle on a tie; `position` is filled with each vertex's place.
inline unsigned int narrowest_cut(component const& c, std::vector<unsigned int> const& order,
                                  std::vector<unsigned int>& position) {
    unsigned int const n = c.size();
    position.resize(n);
    for (unsigned int p = 0; p < n; ++p) position[order[p]] = p;
    // crossing[p]: the edges with a vertex before place p and one at or after it.
    std::vector<std::int64_t> crossing(static_cast<std::size_t>(n) + 1, 0);
    for (unsigned int e = 0; e < c.edges(); ++e) {
        sweep::span const o = c.span(e, position);
        ++crossing[o.first + 1];
        --crossing[o.last + 1];
    }
    for (unsigned int p = 1; p <= n; ++p) crossing[p] += crossing[p - 1];
    unsigned int const middle = n / 2;
    unsigned int best = middle;
    for (unsigned int p = n / 4; p <= n - n / 4; ++p) {
        bool const fewer = crossing[p] < crossing[best];
        bool const nearer = crossing[p] == crossing[best] &&
                            (p > middle ? p - middle : middle - p) < (best > middle ? best - middle : middle - best);
        if (fewer || nearer) best = p;
    }
    return best;
}

}  // namespace detail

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
    detail::poller poll(how);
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

}  // namespace ordering

#endif
