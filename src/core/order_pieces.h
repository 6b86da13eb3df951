// The pieces a vertex order of small width is built from (core/sweep_order.h
// chooses among the orders they make): one connected component of a prefix
// in compact arrays, breadth-first searches over it, a vertex far from the
// rest, a coordinate along the component, the greedy order, the width of an
// order and its narrowest cut, and the poller that counts their work.
#ifndef VELQUIST_CORE_ORDER_PIECES_H
#define VELQUIST_CORE_ORDER_PIECES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../velquist.h"
#include "sweep.h"

namespace ordering {
namespace detail {
// Calls the hook once per million units of work.
class poller {
public:
    poller(progress_hook hook, void* context) : hook(hook), context(context), since(0) {}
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
}  // namespace ordering

#endif
