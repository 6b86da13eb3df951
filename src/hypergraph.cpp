// Part of the module's fixed interface: names, layout and results must not change; see src/README.md.
//
// The hypergraph store: counted index lists, edge lists, and the incidence
// lists derived from them.  Incidence lists are built by a counting sort over
// the vertices, so each gets one allocation of its final size and comes out in
// ascending edge order without any sorting.
#include "velquist.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

list::list() : size(0), elements(nullptr) {}

list::~list() { delete[] elements; }

// Leaves an empty, consistent list, so that a failed allocation afterwards
// cannot leave a dangling pointer or a size without storage.
void list::release() {
    delete[] elements;
    elements = nullptr;
    size = 0;
}

// An empty list holds no storage at all: most vertices of a large sparse
// hypergraph have no edge, and an allocation of zero entries would still cost
// a heap block each.
void list::setsize(unsigned int newsize) {
    release();
    if (newsize != 0) elements = new unsigned int[newsize];
    size = newsize;
}

void list::setelement(unsigned int position, unsigned int value) {
    if (position < size) elements[position] = value;
}

void list::set(unsigned int length, bool const* mask) {
    // Read the mask as bytes: any nonzero byte counts as set.
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(mask);
    unsigned int count = 0;
    for (unsigned int i = 0; i < length; ++i) count += bytes[i] != 0;
    setsize(count);
    unsigned int k = 0;
    for (unsigned int i = 0; i < length; ++i)
        if (bytes[i] != 0) elements[k++] = i;
}

void list::set_list(unsigned int length, unsigned int const* values) {
    setsize(length);
    if (length != 0) std::memcpy(elements, values, sizeof(unsigned int) * length);
}

void list::set_list(unsigned int length, int const* values) {
    setsize(length);
    for (unsigned int i = 0; i < length; ++i)
        elements[i] = static_cast<unsigned int>(values[i]);
}

hypergraph::hypergraph(unsigned int nedges_, unsigned int nvertices_)
    : nvertices(nvertices_), nedges(nedges_), vertexedges(nullptr),
      edges(nullptr), decided(nullptr), pending(nullptr) {
    // The destructor does not run for a half-built object: release what was
    // made before a failing allocation here.
    try {
        vertexedges = new list[nvertices];
        edges = new list[nedges];
        decided = new unsigned char[nvertices];
        pending = new unsigned int[nedges];
    } catch (...) {
        delete[] vertexedges;
        delete[] edges;
        delete[] decided;
        throw;
    }
}

hypergraph::~hypergraph() {
    delete[] vertexedges;
    delete[] edges;
    delete[] decided;
    delete[] pending;
}

// Sizes the incidence lists from per-vertex degrees, then fills them edge by
// edge; `degree` ends as the lists' lengths.
void hypergraph::incidence_from_degrees(unsigned int* degree) {
    for (unsigned int v = 0; v < nvertices; ++v) {
        vertexedges[v].setsize(degree[v]);
        degree[v] = 0;
    }
    for (unsigned int e = 0; e < nedges; ++e) {
        list const& edge = edges[e];
        for (unsigned int i = 0; i < edge.size; ++i) {
            unsigned int v = edge.elements[i];
            VELQUIST_ASSERT_INDEX(v, nvertices);
            VELQUIST_ASSERT_INDEX(degree[v], vertexedges[v].size);
            vertexedges[v].elements[degree[v]++] = e;
        }
    }
}

template <typename T>
void hypergraph::read_edges(T const* sizes, T const* indices) {
    unsigned int position = 0;
    for (unsigned int e = 0; e < nedges; ++e) {
        unsigned int size = static_cast<unsigned int>(sizes[e]);
        edges[e].set_list(size, indices + position);
        position += size;
    }
    std::unique_ptr<unsigned int[]> degree(new unsigned int[nvertices]());
    for (unsigned int e = 0; e < nedges; ++e) {
        list const& edge = edges[e];
        for (unsigned int i = 0; i < edge.size; ++i) {
            VELQUIST_ASSERT_INDEX(edge.elements[i], nvertices);
            ++degree[edge.elements[i]];
        }
    }
    incidence_from_degrees(degree.get());
}

void hypergraph::read(int const* sizes, int const* indices) {
    read_edges(sizes, indices);
}

void hypergraph::read(unsigned int const* sizes, unsigned int const* indices) {
    read_edges(sizes, indices);
}

void hypergraph::random(double p) {
    std::unique_ptr<bool[]> mask(new bool[nvertices]);
    std::unique_ptr<unsigned int[]> degree(new unsigned int[nvertices]());
    for (unsigned int e = 0; e < nedges; ++e) {
        for (unsigned int v = 0; v < nvertices; ++v) {
            // A NaN p joins nothing, and a draw equal to p leaves v out.
            bool joins = p > unif_rand();
            mask[v] = joins;
            degree[v] += joins;
        }
        edges[e].set(nvertices, mask.get());
    }
    incidence_from_degrees(degree.get());
}

bool readable_arrays(int n, int m, int const* sizes, int const* indices, char* problem,
                     std::size_t room) {
    if (n < 0) {
        std::snprintf(problem, room, "the vertex count must not be negative (got %d)", n);
        return false;
    }
    if (m < 0) {
        std::snprintf(problem, room, "the edge count must not be negative (got %d)", m);
        return false;
    }
    long long total = 0;
    for (int e = 0; e < m; ++e) {
        if (sizes[e] < 0) {
            std::snprintf(problem, room, "edge %d has a negative size (%d)", e, sizes[e]);
            return false;
        }
        total += sizes[e];
        if (total > INT_MAX) {
            std::snprintf(problem, room,
                          "the edge sizes add up to more vertex indices than an R vector can hold");
            return false;
        }
    }
    int const* index = indices;
    for (int e = 0; e < m; ++e) {
        for (int i = 0; i < sizes[e]; ++i, ++index) {
            if (n == 0) {
                std::snprintf(problem, room,
                              "edge %d names vertex %d, but the hypergraph has no vertices", e,
                              *index);
                return false;
            }
            if (*index < 0 || *index >= n) {
                std::snprintf(problem, room,
                              "edge %d names vertex %d, outside 0..%d (vertices count from 0)", e,
                              *index, n - 1);
                return false;
            }
        }
    }
    return true;
}

// An edge that names a vertex twice shows up twice in a row in that vertex's
// ascending incidence list, so no extra memory is needed to find one.
bool hypergraph::distinct_vertices(char* problem, std::size_t room) const {
    unsigned int worst_edge = nedges, worst_vertex = 0;
    for (unsigned int v = 0; v < nvertices; ++v) {
        list const& incident = vertexedges[v];
        for (unsigned int i = 1; i < incident.size; ++i) {
            unsigned int e = incident.elements[i];
            if (e == incident.elements[i - 1] && e < worst_edge) {
                worst_edge = e;
                worst_vertex = v;
            }
        }
    }
    if (worst_edge == nedges) return true;
    std::snprintf(problem, room, "edge %u names vertex %u more than once", worst_edge,
                  worst_vertex);
    return false;
}

namespace {

// What the allocator takes for a block of `bytes`: a word of bookkeeping,
// rounded up to two words, and at least four words (glibc's malloc; others
// are close).  Blocks of zero bytes are never made.
double heap_block(double bytes) {
    if (bytes <= 0) return 0;
    double chunk = 16.0 * std::ceil((bytes + 8.0) / 16.0);
    return chunk < 32.0 ? 32.0 : chunk;
}

}  // namespace

double store_footprint(unsigned int n, unsigned int m, int const* sizes) {
    double const list_bytes = static_cast<double>(sizeof(list));
    double bytes = heap_block(list_bytes * n) + heap_block(list_bytes * m) + heap_block(n) +
                   heap_block(4.0 * m);
    double memberships = 0;
    for (unsigned int e = 0; e < m; ++e) {
        double const size = sizes[e] > 0 ? sizes[e] : 0;
        bytes += heap_block(4.0 * size);
        memberships += size;
    }
    // The incidence lists: as many entries as memberships, over as many
    // vertices as memberships placed at random would reach, taken as equally
    // long.
    if (memberships > 0) {
        double const lists = n * -std::expm1(-memberships / n);
        bytes += lists * heap_block(4.0 * std::ceil(memberships / lists));
    }
    return bytes;
}

double estimator_footprint(unsigned int n, unsigned int m, int const* sizes, bool extended) {
    // The estimates, factors and carries; the counters at rest, or the edge
    // masks for at most 64 vertices; the one-vertex edges; the order, its
    // inverse and skip marks.
    double singles = 0;
    for (unsigned int e = 0; e < m; ++e) singles += sizes[e] == 1;
    double bytes = 3 * heap_block(8.0 * m) + heap_block((n <= 64 ? 8.0 : 4.0) * m) +
                   heap_block(4.0 * singles) + 2 * heap_block(4.0 * n) + heap_block(n);
    if (extended) bytes += 3 * heap_block(8.0 * m);
    return bytes;
}
