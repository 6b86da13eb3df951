// Part of the module's fixed interface: names, layout and results must not change; see src/README.md.
//
// velquist: the hypergraph store and the independent-set estimator.
//
// A hypergraph is kept twice over: every edge as the list of its vertices, and
// every vertex as the ascending list of the edges that contain it.  The
// estimator walks over freshly shuffled vertex orders and credits every set it
// passes through to all edge prefixes in which that set is still independent.
// The only outside service these classes use is R's uniform generator.
#ifndef VELQUIST_H
#define VELQUIST_H

#include <R_ext/Random.h>  // unif_rand

#include <cstddef>

// Index checks on the paths where an index comes from data rather than from
// a loop bound.  The C++ tests and the fuzz target define
// VELQUIST_CHECK_INDICES, so that a stray index stops them at once with its
// place; in the package the checks compile away.
#if defined(VELQUIST_CHECK_INDICES)
#include <cstdio>
#include <cstdlib>
inline void velquist_index_fault(char const* what, char const* file, int line) {
    std::fprintf(stderr, "%s:%d: index out of range: %s\n", file, line, what);
    std::abort();
}
#define VELQUIST_ASSERT_INDEX(index, bound) \
    ((index) < (bound) ? static_cast<void>(0) \
                       : velquist_index_fault(#index " < " #bound, __FILE__, __LINE__))
#else
#define VELQUIST_ASSERT_INDEX(index, bound) static_cast<void>(0)
#endif

#if defined(__FAST_MATH__)
// The estimates are reproducible bit for bit only under IEEE arithmetic, done
// in the order the code gives.
#error "velquist must not be compiled with -ffast-math"
#endif

// A counted array of vertex or edge indices, always allocated at its exact
// length.  Setting a list replaces its storage; it never grows in place.
class list {
public:
    unsigned int size;
    unsigned int* elements;

    list();
    ~list();
    list(list const&) = delete;
    list& operator=(list const&) = delete;

    // Replaces the storage with `newsize` uninitialised entries.
    void setsize(unsigned int newsize);
    // Stores `value` at `position`; a position past the end is ignored.
    void setelement(unsigned int position, unsigned int value);
    // The positions of the nonzero bytes among the first `length` of `mask`.
    void set(unsigned int length, bool const* mask);
    // A copy of the first `length` values.
    void set_list(unsigned int length, unsigned int const* values);
    // A copy of the first `length` values, each taken with the same bits.
    void set_list(unsigned int length, int const* values);

private:
    void release();
};

// A random order of the items 0..size-1 with its inverse, a cursor and a skip
// mark per position.  Skipped positions are passed over by next(), so items
// can be struck out of the order in constant time.
class Permutation {
public:
    unsigned int size;
    unsigned int* order;    // position -> item
    unsigned int* inverse;  // item -> position (the estimator borrows the
                            // entries of the items a walk has taken until the
                            // next random())
    unsigned int cursor;    // next position to hand out; size when used up
    unsigned char* skip;    // nonzero: the position is passed over

    explicit Permutation(unsigned int n);
    ~Permutation();
    Permutation(Permutation const&) = delete;
    Permutation& operator=(Permutation const&) = delete;

    // Reshuffles the current order in place (forward Fisher-Yates, size - 1
    // draws), clears the skip marks and rewinds the cursor.
    void random();
    // The item at the cursor, or `size` (rewinding the cursor) when used up.
    unsigned int next();
};

// Called by the estimator every so often between the steps of its walks.  A
// hook that wants the estimation abandoned throws; the estimator releases
// everything it holds on the way out.
typedef void (*progress_hook)(void* context);

// A hypergraph on `nvertices` vertices with `nedges` edges, with the scratch
// arrays of the estimator.  The counts are fixed at construction.
class hypergraph {
public:
    unsigned int nvertices;
    unsigned int nedges;
    list* vertexedges;        // per vertex: the edges containing it, ascending
    list* edges;              // per edge: its vertices
    unsigned char* decided;   // estimator scratch, one byte per vertex
    unsigned int* pending;    // estimator scratch, one counter per edge

    // Note the order: edge count first, vertex count second.
    hypergraph(unsigned int nedges, unsigned int nvertices);
    ~hypergraph();
    hypergraph(hypergraph const&) = delete;
    hypergraph& operator=(hypergraph const&) = delete;

    // Fills the edges from a size array (one entry per edge) and the edges'
    // vertex indices laid end to end, and derives the incidence lists.
    void read(int const* sizes, int const* indices);
    void read(unsigned int const* sizes, unsigned int const* indices);

    // Fills every edge at random: each vertex joins each edge when `p` is
    // greater than its draw, edge by edge, vertex by vertex.
    void random(double p);

    // Estimates the number of independent sets of every edge prefix from a
    // budget of `samples` walks per level.  Returns a new array of `nedges`
    // doubles, owned by the caller, or null when there are no edges.
    double* countindep(unsigned int samples);
    double* countindep(unsigned int samples, progress_hook hook, void* context);

    // The estimator needs the vertices of every edge to be distinct, which
    // read() does not check.  Reports the lowest edge naming a vertex twice.
    bool distinct_vertices(char* problem, std::size_t room) const;

private:
    void incidence_from_degrees(unsigned int* degree);
    template <typename T> void read_edges(T const* sizes, T const* indices);
};

// The bytes that a hypergraph of n vertices and m edges, whose edge sizes are
// `sizes`, takes on the heap once read, its scratch arrays and the
// allocator's bookkeeping of each block included.  The degrees are not known
// before reading: the memberships are taken to be spread evenly over as many
// vertices as memberships placed at random would reach.  (While it reads, a counter per vertex is alive
// as well, less than the estimator's vertex order takes later.)
double store_footprint(unsigned int n, unsigned int m, int const* sizes);

// The bytes that the estimator adds to a read hypergraph of n vertices and m
// edges of sizes `sizes`: its arrays per edge and its vertex order.
// `extended` counts the exponents and carried products of the extended
// arithmetic as well.
double estimator_footprint(unsigned int n, unsigned int m, int const* sizes, bool extended);

// Checks arrays from outside before read() trusts them: counts and sizes not
// negative, the sizes' total within an int, every index in 0..n-1.  Does not
// allocate.  On a fault, writes a message to `problem` and returns false.
bool readable_arrays(int n, int m, int const* sizes, int const* indices, char* problem,
                     std::size_t room);

#endif
