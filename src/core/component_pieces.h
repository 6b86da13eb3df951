// The ground of the exact counts by branching (component_count.h): its types
// and settings, a piece (a connected component of the residual edges, kept
// as its own canonical key), and the steps on a piece that decide nothing:
// the work meter, the numbering of a piece's vertices, dropping edges that
// hold others, the canonical key, a small separator to branch on, and the
// bit-mask count of a piece of a few vertices.
#ifndef VELQUIST_CORE_COMPONENT_PIECES_H
#define VELQUIST_CORE_COMPONENT_PIECES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "../velquist.h"
#include "exact_count.h"
#include "sweep.h"
#include "sweep_order.h"

namespace components {

typedef sweep::word word;
typedef exact::big::number number;
typedef std::vector<std::vector<unsigned int>> edge_lists;

// A counter of a component that a narrower method counts: vertices 0 .. n -
// 1, `edges` each ascending and not empty (a vertex in no edge doubles the
// count); it may spend up to `max_work` units, polls `poll(context)` every
// few milliseconds of work, and returns false when it declines.  `work` is
// what it spent, declined or not.
typedef bool (*leaf_counter)(unsigned int n, edge_lists const& edges, double max_work,
                             void (*poll)(void*), void* context, number& count, double& work);

// The exact integers of the counts (count_arithmetic.h).
namespace big = exact::big;

// How a count runs.
struct settings {
    double max_work = 2.5e9;          // refused past this many units of work
    double max_cache_bytes = 1 << 28;  // the cache takes no more entries past this
    leaf_counter leaf = nullptr;      // null: no leaf counter
    progress_hook poll = nullptr;     // called every so often (may throw to abandon the count)
    void* context = nullptr;
    unsigned int max_depth = 1000;    // decisions stacked at once: a few kB of C stack each
};

// What a count found out besides the count.
struct tally {
    bool counted = true;
    bool by_depth = false;        // refused as the branching went too deep (else the work)
    double work = 0;              // the units spent (when refused: when the budget ran out)
    double nodes = 0;             // components branched on
    double small = 0;             // components counted by the bit-mask recursion
    double leaves = 0;            // components the leaf counter counted
    double declined = 0;          // components the leaf counter declined
    double cache_hits = 0;        // components whose count was found in the cache
    double cache_entries = 0;     // counts kept
    double cache_bytes = 0;       // their memory
    double largest = 0;           // the most vertices of a component branched on
    // When refused: the component being branched on (vertices, edges) and
    // how many decisions were stacked above it.
    double stuck_vertices = 0, stuck_edges = 0, stuck_depth = 0;
    settings limit;
};

namespace detail {

// The largest component counted by the bit-mask recursion.
unsigned int const small_vertices = 20;
// The smallest component worth a cache entry.
unsigned int const cached_vertices = 10;
// The smallest component that gets a plan of its own: a separator to branch on.
unsigned int const plan_vertices = 30;
// The sweep's units (about 3 ns each) in one of this engine's own (a
// membership read or written, a word added or multiplied), as measured.
double const own_unit = 3.5;
// The own units of choosing a sweep's order, per vertex and membership.
double const order_cost = 24;
// The largest separator followed, as a share of the piece's vertices.
double const separator_share = 0.1;

struct over_budget {};

// The order of small width of a piece (ordering::choose()), its smoothing
// held to a few visits per membership, so that its cost stays in proportion
// to the piece: `members` memberships in all.
inline std::vector<unsigned int> order_of(hypergraph const& h, double members, progress_hook poll,
                                          void* context) {
    ordering::settings how = ordering::polled(poll, context);
    how.smoothing = 4.0 * (h.nvertices + members);
    return ordering::choose(h, h.nedges, how);
}

struct key_hash {
    std::size_t operator()(std::vector<unsigned int> const& key) const {
        std::uint64_t h = 0x9e3779b97f4a7c15u ^ key.size();
        for (unsigned int x : key) {
            h ^= x;
            h *= 0xbf58476d1ce4e5b9u;
            h ^= h >> 29;
        }
        h ^= h >> 32;
        return static_cast<std::size_t>(h);
    }
};

// A component: its edges, each written as its size and then its vertices
// (ascending), the edges ordered by size and then lexicographically.  So
// the list is its own canonical key; its vertices are those of its edges.
struct piece {
    std::vector<unsigned int> key;
    unsigned int vertices;
    unsigned int edges;
};

// What the branching keeps between its steps, and its steps on one piece.
class piece_steps {
public:
    piece_steps(unsigned int n, settings const& how_)
        : how(how_), local(n, 0), stamp(n, 0), era(0), since_poll(0) {
        result.limit = how_;
    }

    tally result;

protected:
    settings how;
    std::vector<unsigned int> local;   // vertex -> its place in the piece at hand
    std::vector<unsigned int> stamp;   // vertex -> the era `local` was set in
    unsigned int era;
    double since_poll;
    std::vector<std::uint32_t> masks;  // the bit-mask recursion's edges, stacked

    // Charges `units` of this engine's own steps, each about as long as
    // `own_unit` units of the sweep's.
    void spend(double units) { charge(own_unit * units); }

    void charge(double units) {
        result.work += units;
        since_poll += units;
        if (since_poll >= 1e6) {
            since_poll = 0;
            if (how.poll != nullptr) how.poll(how.context);
        }
        if (result.work > how.max_work) throw over_budget();
    }

    // A fresh era for `local`: every vertex reads as unnumbered.
    void new_era() {
        if (++era == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            era = 1;
        }
    }
    bool numbered(unsigned int v) const { return stamp[v] == era; }
    void number_vertex(unsigned int v, unsigned int place) {
        stamp[v] = era;
        local[v] = place;
    }

    // Marks as dropped each kept edge that holds another kept edge of fewer
    // vertices (edges equal to another go when the keys are made).  Uses
    // `local` for the incidences.
    void drop_supersets(std::vector<unsigned int> const& flat, std::vector<unsigned int> const& starts,
                        std::vector<char>& keep) {
        std::size_t const m = starts.size() - 1;
        unsigned int smallest = ~0u, largest = 0;
        for (std::size_t e = 0; e < m; ++e) {
            if (!keep[e]) continue;
            unsigned int const size = starts[e + 1] - starts[e];
            smallest = std::min(smallest, size);
            largest = std::max(largest, size);
        }
        if (smallest >= largest) return;
        // Incidences of the kept edges.
        new_era();
        std::vector<unsigned int> degree;
        for (std::size_t e = 0; e < m; ++e) {
            if (!keep[e]) continue;
            for (unsigned int i = starts[e]; i < starts[e + 1]; ++i) {
                unsigned int const v = flat[i];
                if (!numbered(v)) {
                    number_vertex(v, static_cast<unsigned int>(degree.size()));
                    degree.push_back(0);
                }
                ++degree[local[v]];
            }
        }
        std::vector<unsigned int> first(degree.size() + 1, 0);
        for (std::size_t v = 0; v < degree.size(); ++v) first[v + 1] = first[v] + degree[v];
        std::vector<unsigned int> fill(first.begin(), first.end() - 1);
        std::vector<unsigned int> through(first.back());
        for (std::size_t e = 0; e < m; ++e) {
            if (!keep[e]) continue;
            for (unsigned int i = starts[e]; i < starts[e + 1]; ++i)
                through[fill[local[flat[i]]]++] = static_cast<unsigned int>(e);
        }
        spend(2.0 * flat.size());
        for (std::size_t e = 0; e < m; ++e) {
            unsigned int const size = starts[e + 1] - starts[e];
            if (!keep[e] || size == smallest) continue;
            // The edge's vertex in the fewest edges: any edge inside it
            // passes through that vertex.
            unsigned int rarest = local[flat[starts[e]]];
            for (unsigned int i = starts[e] + 1; i < starts[e + 1]; ++i)
                if (degree[local[flat[i]]] < degree[rarest]) rarest = local[flat[i]];
            for (unsigned int j = first[rarest]; j < first[rarest + 1] && keep[e]; ++j) {
                std::size_t const f = through[j];
                unsigned int const inner = starts[f + 1] - starts[f];
                if (f == e || !keep[f] || inner >= size) continue;
                spend(static_cast<double>(size + inner));
                if (std::includes(flat.begin() + starts[e], flat.begin() + starts[e + 1],
                                  flat.begin() + starts[f], flat.begin() + starts[f + 1]))
                    keep[e] = 0;
            }
        }
    }

    // The canonical piece of the edges `which` of `flat`, equal edges once.
    piece canonical(std::vector<unsigned int> const& flat, std::vector<unsigned int> const& starts,
                    std::vector<std::size_t> const& which, unsigned int vertices) {
        std::vector<std::size_t> order(which);
        auto less = [&](std::size_t a, std::size_t b) {
            unsigned int const sa = starts[a + 1] - starts[a], sb = starts[b + 1] - starts[b];
            if (sa != sb) return sa < sb;
            return std::lexicographical_compare(flat.begin() + starts[a], flat.begin() + starts[a + 1],
                                                flat.begin() + starts[b], flat.begin() + starts[b + 1]);
        };
        std::sort(order.begin(), order.end(), less);
        piece p;
        p.vertices = vertices;
        p.edges = 0;
        std::size_t length = 0;
        for (std::size_t e : which) length += 1 + starts[e + 1] - starts[e];
        p.key.reserve(length);
        std::size_t previous = ~std::size_t(0);
        for (std::size_t e : order) {
            if (previous != ~std::size_t(0) && !less(previous, e)) continue;  // equal to the one before
            p.key.push_back(starts[e + 1] - starts[e]);
            p.key.insert(p.key.end(), flat.begin() + starts[e], flat.begin() + starts[e + 1]);
            ++p.edges;
            previous = e;
        }
        spend(static_cast<double>(length) * (1.0 + std::log2(static_cast<double>(which.size()) + 1)));
        return p;
    }

    // The vertices of `p` in ascending order, each numbered in `local` by
    // its place among them.
    std::vector<unsigned int> sorted_vertices(piece const& p) {
        std::vector<unsigned int> vertices;
        vertices.reserve(p.vertices);
        new_era();
        for (std::size_t i = 0; i < p.key.size(); i += 1 + p.key[i])
            for (std::size_t j = i + 1; j <= i + p.key[i]; ++j)
                if (!numbered(p.key[j])) {
                    number_vertex(p.key[j], 0);
                    vertices.push_back(p.key[j]);
                }
        std::sort(vertices.begin(), vertices.end());
        for (unsigned int i = 0; i < vertices.size(); ++i) local[vertices[i]] = i;
        return vertices;
    }

    // The edges of `p` over its vertices numbered 0 .. vertices - 1 in
    // ascending order of their own numbers, each edge ascending.
    void numbered_edges(piece const& p, edge_lists& edges) {
        std::vector<unsigned int> const vertices = sorted_vertices(p);
        edges.assign(p.edges, std::vector<unsigned int>());
        std::size_t e = 0;
        for (std::size_t i = 0; i < p.key.size(); i += 1 + p.key[i], ++e)
            for (std::size_t j = i + 1; j <= i + p.key[i]; ++j) edges[e].push_back(local[p.key[j]]);
        spend(2.0 * static_cast<double>(p.key.size()));
    }

    // A small set of vertices whose decisions split `p` into two parts of
    // about a quarter or more each: along the order of small width that
    // ordering::choose() gives the piece, the vertices before a cut that
    // share an edge with one after it (or those after it that share one
    // with one before, the fewer), at the cut where they are fewest.  Once
    // they are all decided, no edge crosses the cut.  The vertices come in
    // the piece's own numbers.
    std::vector<unsigned int> separator(piece const& p) {
        edge_lists edges;
        numbered_edges(p, edges);  // vertices ascending: `local` numbers them
        unsigned int const n = p.vertices;
        std::vector<unsigned int> sizes, indices;
        for (auto const& e : edges) {
            sizes.push_back(static_cast<unsigned int>(e.size()));
            indices.insert(indices.end(), e.begin(), e.end());
        }
        std::vector<unsigned int> global(n);
        for (std::size_t i = 0; i < p.key.size(); i += 1 + p.key[i])
            for (std::size_t j = i + 1; j <= i + p.key[i]; ++j) global[local[p.key[j]]] = p.key[j];
        hypergraph h(static_cast<unsigned int>(edges.size()), n);
        h.read(sizes.data(), indices.data());
        std::vector<unsigned int> const order =
            detail::order_of(h, static_cast<double>(indices.size()), how.poll, how.context);
        spend(order_cost * (n + static_cast<double>(indices.size())));
        std::vector<unsigned int> place(n);
        for (unsigned int i = 0; i < n; ++i) place[order[i]] = i;
        // Each vertex's reach: the first and last place of its edges.
        std::vector<unsigned int> first(n), last(n);
        for (unsigned int i = 0; i < n; ++i) first[i] = last[i] = place[i];
        for (auto const& e : edges) {
            sweep::span const s = sweep::span_of(e.data(), static_cast<unsigned int>(e.size()), place.data());
            for (unsigned int v : e) {
                first[v] = std::min(first[v], s.first);
                last[v] = std::max(last[v], s.last);
            }
        }
        // before[c]: the vertices at places <= c reaching past c; after[c]:
        // those past c reaching back to c or before.
        std::vector<int> before(n + 1, 0), after(n + 1, 0);
        for (unsigned int v = 0; v < n; ++v) {
            if (last[v] > place[v]) {
                ++before[place[v]];
                --before[last[v]];
            }
            if (first[v] < place[v]) {
                ++after[first[v]];
                --after[place[v]];
            }
        }
        for (unsigned int c = 1; c <= n; ++c) {
            before[c] += before[c - 1];
            after[c] += after[c - 1];
        }
        unsigned int const low = n / 4, high = n - 1 - n / 4;
        unsigned int cut = low;
        bool left = true;
        int fewest = -1;
        for (unsigned int c = low; c <= high && c + 1 < n; ++c) {
            int const here = std::min(before[c], after[c]);
            if (fewest < 0 || here < fewest) {
                fewest = here;
                cut = c;
                left = before[c] <= after[c];
            }
        }
        std::vector<unsigned int> out;
        // A separator is worth following only when it is small: in an
        // expander the vertex in the most edges thins the piece faster.
        if (static_cast<double>(fewest) > separator_share * n) return out;
        for (unsigned int v = 0; v < n; ++v) {
            bool const in = left ? place[v] <= cut && last[v] > cut : place[v] > cut && first[v] <= cut;
            if (in) out.push_back(global[v]);
        }
        spend(4.0 * (n + static_cast<double>(indices.size())));
        return out;
    }

    // The count of a piece of at most 32 vertices by the bit-mask recursion.
    std::uint64_t small_count(piece const& p) {
        std::vector<unsigned int> vertices;
        new_era();
        for (std::size_t i = 0; i < p.key.size(); i += 1 + p.key[i])
            for (std::size_t j = i + 1; j <= i + p.key[i]; ++j)
                if (!numbered(p.key[j])) {
                    number_vertex(p.key[j], static_cast<unsigned int>(vertices.size()));
                    vertices.push_back(p.key[j]);
                }
        masks.clear();
        for (std::size_t i = 0; i < p.key.size(); i += 1 + p.key[i]) {
            std::uint32_t mask = 0;
            for (std::size_t j = i + 1; j <= i + p.key[i]; ++j) mask |= std::uint32_t(1) << local[p.key[j]];
            masks.push_back(mask);
        }
        spend(static_cast<double>(p.key.size()));
        std::uint32_t const all =
            vertices.size() >= 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << vertices.size()) - 1;
        return masked(all, 0, masks.size());
    }

    static unsigned int ones(std::uint32_t x) {
        unsigned int c = 0;
        for (; x != 0; x &= x - 1) ++c;
        return c;
    }

    // The independent subsets of the vertices `open` for the edges
    // masks[first .. last) (each inside `open`, none empty).
    std::uint64_t masked(std::uint32_t open, std::size_t first, std::size_t last) {
        if (first == last) return std::uint64_t(1) << ones(open);
        spend(static_cast<double>(last - first));
        // The vertex in the most edges.
        unsigned int degree[32] = {0};
        for (std::size_t e = first; e < last; ++e)
            for (std::uint32_t x = masks[e]; x != 0; x &= x - 1) ++degree[__builtin_ctz(x)];
        unsigned int v = 0;
        for (unsigned int i = 1; i < 32; ++i)
            if (degree[i] > degree[v]) v = i;
        std::uint32_t const bit = std::uint32_t(1) << v;
        // v out.
        std::size_t const out_first = masks.size();
        for (std::size_t e = first; e < last; ++e)
            if (!(masks[e] & bit)) masks.push_back(masks[e]);
        std::uint64_t total = masked(open & ~bit, out_first, masks.size());
        masks.resize(out_first);
        // v in: edges of v shrink; an edge of one vertex fixes it out.
        std::uint32_t fixed_out = 0;
        for (std::size_t e = first; e < last; ++e) {
            if (!(masks[e] & bit)) continue;
            std::uint32_t const rest = masks[e] & ~bit;
            if (rest == 0) return total;  // cannot happen in a simplified piece, but holds
            if ((rest & (rest - 1)) == 0) fixed_out |= rest;
        }
        for (std::size_t e = first; e < last; ++e) {
            std::uint32_t const rest = masks[e] & ~bit;
            if (rest & fixed_out) continue;
            masks.push_back(rest);
        }
        total += masked(open & ~bit & ~fixed_out, out_first, masks.size());
        masks.resize(out_first);
        return total;
    }
};

}  // namespace detail

}  // namespace components

#endif
