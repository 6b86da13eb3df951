// A vertex order of small width for sweeping over the edges of a prefix.
//
// An edge is open from the step that decides its first vertex to the step
// that decides its last, and the width of an order is the most edges open at
// once (see sweep.h).  Each connected component is copied into compact
// arrays numbered breadth-first, and four orders of it are built from a
// vertex far from the rest: greedy orders that always decide, among the
// vertices of open edges, the one that opens the fewest new edges less those
// it closes (ties broken by a smoothed coordinate along the component, or by
// the distance from the far vertex), the order of that coordinate, and the
// breadth-first order (Cuthill-McKee without the degree sort).  The narrowest
// is then swept once more outwards from a front through its middle, which
// straightens its ends, and the narrowest of all is kept.  Components follow
// one another, so no edge is open between them, and the vertices in no edge
// come last.  An edge costs its size, never its square, and the whole takes
// O(size log size).
#ifndef VELQUIST_CORE_SWEEP_ORDER_H
#define VELQUIST_CORE_SWEEP_ORDER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../velquist.h"

namespace ordering {

namespace detail {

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
inline void coordinate(component const& c, search& s, unsigned int u, std::vector<double>& f) {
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
    int const rounds =
        static_cast<int>(std::max(10.0, std::min(std::min(5000.0, 2 * across * across), 2e8 / work)));
    for (int round = 0; round < rounds; ++round) {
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
                   std::vector<unsigned int> const& level, std::vector<unsigned int>& out) {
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
        unsigned int low = n, high = 0;
        for (unsigned int j = c.edge_start[e]; j < c.edge_start[e + 1]; ++j) {
            low = std::min(low, position[c.edge_members[j]]);
            high = std::max(high, position[c.edge_members[j]]);
        }
        open.add(low, high);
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
        unsigned int low = n, high = 0;
        for (unsigned int j = c.edge_start[e]; j < c.edge_start[e + 1]; ++j) {
            low = std::min(low, position[c.edge_members[j]]);
            high = std::max(high, position[c.edge_members[j]]);
        }
        ++crossing[low + 1];
        --crossing[high + 1];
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
        unsigned int low = n, high = 0;
        for (unsigned int i = 0; i < edge.size; ++i) {
            low = std::min(low, position[edge.elements[i]]);
            high = std::max(high, position[edge.elements[i]]);
        }
        open.add(low, high);
    }
    return open.most();
}

// A vertex order of small width for the edges 0 .. prefix - 1 of h (all
// vertices, each once); deterministic.
inline std::vector<unsigned int> choose(hypergraph const& h, unsigned int prefix) {
    unsigned int const n = h.nvertices;
    if (prefix > h.nedges) prefix = h.nedges;
    unsigned int const unseen = detail::component::unseen;
    std::vector<unsigned int> local(n, unseen), edge_local(prefix, unseen), order;
    order.reserve(n);
    detail::component c;
    detail::search s;
    std::vector<double> along, by_level, place;
    std::vector<unsigned int> level, candidate[6], position, front_before, front_after;
    std::vector<unsigned char> seen;
    for (unsigned int v = 0; v < n; ++v) {
        if (local[v] != unseen) continue;
        c.build(h, prefix, v, local, edge_local);
        if (c.edges() == 0) {
            local[v] = unseen;  // in no edge that can open: placed last
            continue;
        }
        unsigned int const u = detail::far_vertex(c, s);
        detail::coordinate(c, s, u, along);
        s.from(c, u);
        level = s.level;
        by_level.assign(level.begin(), level.end());
        place.resize(c.size());
        // The narrowest of four orders, the first of them on a tie.
        detail::greedy(c, u, along, level, candidate[0]);
        // Sorted in place (no temporary buffer), ties going by the distance
        // from u and then by the local number.
        candidate[1] = s.reached;
        std::sort(candidate[1].begin(), candidate[1].end(),
                  [&along, &level](unsigned int a, unsigned int b) {
                      if (along[a] != along[b]) return along[a] < along[b];
                      if (level[a] != level[b]) return level[a] < level[b];
                      return a < b;
                  });
        detail::greedy(c, u, by_level, level, candidate[2]);
        candidate[3] = s.reached;
        int best = 0;
        unsigned int narrowest = detail::width(c, candidate[0]);
        for (int k = 1; k < 4; ++k) {
            unsigned int const w = detail::width(c, candidate[k]);
            if (w < narrowest) {
                narrowest = w;
                best = k;
            }
        }
        // Where the best order crosses the component with fewest edges open
        // (near its middle), the vertices of those edges decided before the
        // cut form a front across the component, and so do those decided
        // after it.  The distances from the front on the far side sweep each
        // half front-parallel right to its end, where the coordinate runs
        // flat: the first half from its far end inwards, then the second
        // half outwards.
        if (c.size() >= 8) {
            std::vector<unsigned int> const& b = candidate[best];
            unsigned int const cut = detail::narrowest_cut(c, b, position);
            front_before.clear();
            front_after.clear();
            seen.assign(c.size(), 0);
            for (unsigned int e = 0; e < c.edges(); ++e) {
                unsigned int low = c.size(), high = 0;
                for (unsigned int j = c.edge_start[e]; j < c.edge_start[e + 1]; ++j) {
                    low = std::min(low, position[c.edge_members[j]]);
                    high = std::max(high, position[c.edge_members[j]]);
                }
                if (low >= cut || high < cut) continue;
                for (unsigned int j = c.edge_start[e]; j < c.edge_start[e + 1]; ++j) {
                    unsigned int const member = c.edge_members[j];
                    if (seen[member]) continue;
                    seen[member] = 1;
                    (position[member] < cut ? front_before : front_after).push_back(member);
                }
            }
            s.from(c, front_after.data(), front_after.data() + front_after.size());
            for (unsigned int p = 0; p < cut; ++p) place[b[p]] = -static_cast<double>(s.level[b[p]]);
            s.from(c, front_before.data(), front_before.data() + front_before.size());
            for (unsigned int p = cut; p < c.size(); ++p) place[b[p]] = s.level[b[p]];
            candidate[4] = b;
            std::sort(candidate[4].begin(), candidate[4].end(),
                      [&place, &position](unsigned int a, unsigned int z) {
                          if (place[a] != place[z]) return place[a] < place[z];
                          return position[a] < position[z];
                      });
            // Within one distance the sort keeps the old order; the greedy
            // order by the same key decides each front in a connected run.
            detail::greedy(c, candidate[4][0], place, level, candidate[5]);
            for (int k = 4; k < 6; ++k) {
                unsigned int const w = detail::width(c, candidate[k]);
                if (w < narrowest) {
                    narrowest = w;
                    best = k;
                }
            }
        }
        for (unsigned int w : candidate[best]) order.push_back(c.vertex[w]);
    }
    for (unsigned int v = 0; v < n; ++v)
        if (local[v] == unseen) order.push_back(v);
    return order;
}

}  // namespace ordering

#endif
