// A vertex order for sweeping the edges of a prefix: breadth-first.
//
// A sweep keeps a bit for every edge that is open (some of its vertices
// decided, some not), so a good order closes edges soon after opening them.
// Breadth-first search from a vertex far from the start of its component
// (the last one reached by a first search) goes through a strip or lattice
// front by front, which keeps the open edges to about one front.
#ifndef VELQUIST_CORE_VERTEX_ORDER_H
#define VELQUIST_CORE_VERTEX_ORDER_H

#include <vector>

#include "../velquist.h"

namespace ordering {

namespace detail {

// Breadth-first search over the edges 0 .. prefix - 1 from `root`, marking
// the vertices reached with `mark` in `seen` and appending them to `out`.
// Returns the last vertex reached.
inline unsigned int breadth_first(hypergraph const& h, unsigned int prefix, unsigned int root,
                                  std::vector<unsigned int>& seen, unsigned int mark,
                                  std::vector<unsigned int>& out) {
    std::size_t head = out.size();
    out.push_back(root);
    seen[root] = mark;
    while (head < out.size()) {
        unsigned int const v = out[head++];
        list const& incident = h.vertexedges[v];
        for (unsigned int i = 0; i < incident.size && incident.elements[i] < prefix; ++i) {
            list const& edge = h.edges[incident.elements[i]];
            for (unsigned int j = 0; j < edge.size; ++j) {
                unsigned int const w = edge.elements[j];
                if (seen[w] != mark) {
                    seen[w] = mark;
                    out.push_back(w);
                }
            }
        }
    }
    return out.back();
}

}  // namespace detail

// A vertex order of small width for the edges 0 .. prefix - 1 of h (all
// vertices, each once); deterministic.  Components come in the order of
// their lowest vertex.
inline std::vector<unsigned int> choose(hypergraph const& h, unsigned int prefix) {
    unsigned int const n = h.nvertices;
    std::vector<unsigned int> order, scratch;
    order.reserve(n);
    // 0: not reached; 1: reached by the search for a far vertex; 2: placed.
    std::vector<unsigned int> seen(n, 0);
    for (unsigned int v = 0; v < n; ++v) {
        if (seen[v] == 2) continue;
        scratch.clear();
        unsigned int const far = detail::breadth_first(h, prefix, v, seen, 1, scratch);
        detail::breadth_first(h, prefix, far, seen, 2, order);
    }
    return order;
}

}  // namespace ordering

#endif
