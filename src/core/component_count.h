// Exact counts of independent sets by branching on vertices, with the
// residual problem split into connected components and each component's
// count cached.
//
// What is left to decide is a set of residual edges over the undecided
// vertices: a set is independent when it contains none of them entirely.
// Deciding a vertex out satisfies (drops) every edge holding it; deciding it
// in shrinks every edge holding it by that vertex.  The residual problem is
// kept simple after every decision: an edge of one vertex fixes that vertex
// out, an edge that contains another is dropped, an edge left without a
// vertex means there is no set, and a vertex in no residual edge doubles the
// count.  What is left falls apart into connected components, counted one by
// one and multiplied; each count is kept under its component's canonical key
// (its edges over the hypergraph's own vertex numbers, each ascending, in
// one fixed order), so a component met again along another branch costs a
// lookup.  Branching goes to the vertex in the most residual edges first
// (the hubs of stars, bicliques and cliques, whose removal splits or
// collapses what is left).  Small components are counted by a bit-mask
// recursion, and a component that a narrower method counts cheaply (a sweep,
// a tree decomposition) is handed to a leaf counter.
//
// The counts are exact integers (64-bit words, least significant first).
// Work is counted in units of about the sweep's (exact_count.h): one unit per
// membership of a vertex in an edge that a step reads or writes, per word of
// a big integer added or multiplied, per edge a small count visits; the
// count is refused once the work passes the budget, and nothing depends on
// the clock.
#ifndef VELQUIST_CORE_COMPONENT_COUNT_H
#define VELQUIST_CORE_COMPONENT_COUNT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "../velquist.h"
#include "component_pieces.h"

namespace components {

namespace detail {

class engine : public piece_steps {
public:
    engine(unsigned int n, settings const& how_) : piece_steps(n, how_) {}

    // The count of the independent sets of `edges` over n vertices.
    number run(unsigned int n, edge_lists const& edges) {
        // Empty edges play no part; the others are simplified as after a
        // decision, with every vertex undecided.
        std::vector<unsigned int> flat;
        std::vector<unsigned int> starts(1, 0);
        for (auto const& e : edges) {
            if (e.empty()) continue;
            std::size_t const first = flat.size();
            flat.insert(flat.end(), e.begin(), e.end());
            std::sort(flat.begin() + static_cast<std::ptrdiff_t>(first), flat.end());
            flat.erase(std::unique(flat.begin() + static_cast<std::ptrdiff_t>(first), flat.end()), flat.end());
            starts.push_back(static_cast<unsigned int>(flat.size()));
            spend(static_cast<double>(e.size()));
        }
        std::vector<unsigned int> const no_plan;
        return residual(flat, starts, n, true, ~0u, no_plan, 0);
    }
private:
    std::unordered_map<std::vector<unsigned int>, number, key_hash> cache;

    // The count of the residual edges in `flat` (edge e from starts[e] to
    // starts[e + 1], each ascending, none empty) times 2 for each of the
    // `available` undecided vertices in none of them.  `simplify`: edges of
    // one vertex and edges holding others may be among them.  `declined`:
    // the fewest vertices of a component the leaf counter declined above.
    number residual(std::vector<unsigned int>& flat, std::vector<unsigned int>& starts,
                    unsigned int available, bool simplify, unsigned int declined,
                    std::vector<unsigned int> const& plan, unsigned int depth) {
        std::size_t const m = starts.size() - 1;
        std::vector<char> keep(m, 1);
        new_era();
        std::vector<unsigned int> vertices;  // of the kept edges, in first-seen order
        if (simplify) {
            // Edges of one vertex fix it out, and every edge holding it goes.
            unsigned int out = 0;
            for (std::size_t e = 0; e < m; ++e)
                if (starts[e + 1] - starts[e] == 1 && !numbered(flat[starts[e]])) {
                    number_vertex(flat[starts[e]], ~0u);
                    ++out;
                }
            if (out > 0) {
                for (std::size_t e = 0; e < m; ++e)
                    for (unsigned int i = starts[e]; i < starts[e + 1] && keep[e]; ++i)
                        if (numbered(flat[i])) keep[e] = 0;
                available -= out;
            }
            spend(static_cast<double>(flat.size()));
            drop_supersets(flat, starts, keep);
            new_era();
        }
        // Number the vertices left, and join them into components.
        for (std::size_t e = 0; e < m; ++e) {
            if (!keep[e]) continue;
            for (unsigned int i = starts[e]; i < starts[e + 1]; ++i)
                if (!numbered(flat[i])) {
                    number_vertex(flat[i], static_cast<unsigned int>(vertices.size()));
                    vertices.push_back(flat[i]);
                }
        }
        spend(static_cast<double>(flat.size() + vertices.size()));
        unsigned int const free = available - static_cast<unsigned int>(vertices.size());
        std::vector<unsigned int> parent(vertices.size());
        for (unsigned int i = 0; i < parent.size(); ++i) parent[i] = i;
        auto find = [&parent](unsigned int x) {
            while (parent[x] != x) {
                parent[x] = parent[parent[x]];
                x = parent[x];
            }
            return x;
        };
        for (std::size_t e = 0; e < m; ++e) {
            if (!keep[e]) continue;
            unsigned int const a = find(local[flat[starts[e]]]);
            for (unsigned int i = starts[e] + 1; i < starts[e + 1]; ++i) {
                unsigned int const b = find(local[flat[i]]);
                if (b != a) parent[b] = a;
            }
        }
        // Each component's edges, then its canonical key.
        std::vector<unsigned int> which(vertices.size(), ~0u);
        unsigned int count = 0;
        for (unsigned int i = 0; i < vertices.size(); ++i) {
            unsigned int const r = find(i);
            if (which[r] == ~0u) which[r] = count++;
            which[i] = which[r];
        }
        std::vector<std::vector<std::size_t>> members(count);  // edges per component
        for (std::size_t e = 0; e < m; ++e)
            if (keep[e]) members[which[local[flat[starts[e]]]]].push_back(e);
        std::vector<unsigned int> sizes(count, 0);
        for (unsigned int i = 0; i < vertices.size(); ++i) ++sizes[which[i]];
        // The components in a fixed order (their smallest edges' places),
        // so the products are formed the same way every time.
        number total = big::of(1);
        for (unsigned int c = 0; c < count; ++c) {
            piece p = canonical(flat, starts, members[c], sizes[c]);
            number const x = count_piece(p, declined, plan, depth);
            if (big::is_zero(x)) return big::of(0);
            spend(static_cast<double>(total.size() * x.size()));
            total = big::multiply(total, x);
        }
        spend(static_cast<double>(total.size()) + free / 64.0);
        big::shift(total, free);
        return total;
    }

    // The count of piece `p` (see residual() for the rest); on a refusal,
    // the innermost piece being counted is told.
    number count_piece(piece const& p, unsigned int declined, std::vector<unsigned int> const& plan,
                       unsigned int depth) {
        try {
            return counted_piece(p, declined, plan, depth);
        } catch (over_budget const&) {
            if (result.stuck_vertices == 0) {
                result.stuck_vertices = p.vertices;
                result.stuck_edges = p.edges;
                result.stuck_depth = depth;
            }
            throw;
        }
    }

    number counted_piece(piece const& p, unsigned int declined, std::vector<unsigned int> const& plan,
                         unsigned int depth) {
        if (p.vertices <= small_vertices) {
            result.small += 1;
            return big::of(small_count(p));
        }
        auto const hit = cache.find(p.key);
        spend(static_cast<double>(p.key.size()));
        if (hit != cache.end()) {
            result.cache_hits += 1;
            return hit->second;
        }
        number count;
        bool counted = false;
        // A component much smaller than the last one declined goes to the
        // leaf counter first, and if declined, may get a plan of its own.
        bool const fresh = declined == ~0u || 5.0 * p.vertices <= 4.0 * declined;
        if (fresh && how.leaf == nullptr) declined = p.vertices;
        if (fresh && how.leaf != nullptr) {
            edge_lists edges;
            numbered_edges(p, edges);
            double spent = 0;
            double const left = how.max_work - result.work;
            counted = how.leaf(p.vertices, edges, left, how.poll, how.context, count, spent);
            charge(spent);
            if (counted) {
                result.leaves += 1;
            } else {
                result.declined += 1;
                declined = p.vertices;
            }
        }
        if (!counted) count = branch(p, declined, plan, fresh, depth);
        remember(p, count);
        return count;
    }

    void remember(piece const& p, number const& count) {
        if (p.vertices < cached_vertices) return;
        double const bytes = sizeof(unsigned int) * static_cast<double>(p.key.size()) +
                             sizeof(word) * static_cast<double>(count.size()) + 96.0;
        if (result.cache_bytes + bytes > how.max_cache_bytes) return;
        cache.emplace(p.key, count);
        result.cache_bytes += bytes;
        result.cache_entries += 1;
    }

    // Decides the vertex of `p` in the most edges (the lowest number among
    // equals) out and then in, and adds the two counts.
    number branch(piece const& p, unsigned int declined, std::vector<unsigned int> const& inherited,
                  bool fresh, unsigned int depth) {
        result.nodes += 1;
        result.largest = std::max(result.largest, static_cast<double>(p.vertices));
        if (depth >= how.max_depth) {
            result.by_depth = true;
            result.stuck_vertices = p.vertices;
            result.stuck_edges = p.edges;
            result.stuck_depth = depth;
            throw over_budget();
        }
        {
            // Degrees, by vertex in ascending order.
            std::vector<unsigned int> const vertices = sorted_vertices(p);
            std::vector<unsigned int> degree(vertices.size(), 0);
            for (std::size_t i = 0; i < p.key.size(); i += 1 + p.key[i])
                for (std::size_t j = i + 1; j <= i + p.key[i]; ++j) ++degree[local[p.key[j]]];
            spend(3.0 * static_cast<double>(p.key.size()));
            // The vertex of the plan in the most edges; without one, a new
            // plan for a large piece; else the vertex in the most edges.
            std::vector<unsigned int> plan;
            unsigned int best = pick(inherited, vertices, degree);
            bool const own = fresh && best == ~0u && p.vertices >= plan_vertices;
            if (own) {
                plan = separator(p);
                for (unsigned int i = 0; i < vertices.size(); ++i) local[vertices[i]] = i;
                best = pick(plan, vertices, degree);
            }
            if (best == ~0u) {
                best = 0;
                for (unsigned int i = 1; i < vertices.size(); ++i)
                    if (degree[i] > degree[best]) best = i;
            }
            std::vector<unsigned int> const& passed = own ? plan : inherited;
            unsigned int const v = vertices[best];

            // v out: the edges holding it go.
            std::vector<unsigned int> flat, starts(1, 0);
            flat.reserve(p.key.size());
            for (std::size_t i = 0; i < p.key.size(); i += 1 + p.key[i]) {
                bool holds = false;
                for (std::size_t j = i + 1; j <= i + p.key[i]; ++j) holds = holds || p.key[j] == v;
                if (holds) continue;
                flat.insert(flat.end(), p.key.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            p.key.begin() + static_cast<std::ptrdiff_t>(i + 1 + p.key[i]));
                starts.push_back(static_cast<unsigned int>(flat.size()));
            }
            spend(static_cast<double>(p.key.size()));
            number total = residual(flat, starts, p.vertices - 1, false, declined, passed, depth + 1);

            // v in: the edges holding it shrink.
            flat.clear();
            starts.assign(1, 0);
            bool shrunk_to_nothing = false;
            for (std::size_t i = 0; i < p.key.size(); i += 1 + p.key[i]) {
                for (std::size_t j = i + 1; j <= i + p.key[i]; ++j)
                    if (p.key[j] != v) flat.push_back(p.key[j]);
                if (flat.size() == starts.back()) shrunk_to_nothing = true;
                starts.push_back(static_cast<unsigned int>(flat.size()));
            }
            spend(static_cast<double>(p.key.size()));
            if (!shrunk_to_nothing) {
                number const in = residual(flat, starts, p.vertices - 1, true, declined, passed, depth + 1);
                spend(static_cast<double>(std::max(total.size(), in.size())));
                big::add(total, in);
            }
            return total;
        }
    }

    // The place in `vertices` (ascending) of the vertex of `plan` in the
    // most edges, the first in the plan among equals; ~0u when none of the
    // plan is left.
    unsigned int pick(std::vector<unsigned int> const& plan, std::vector<unsigned int> const& vertices,
                      std::vector<unsigned int> const& degree) {
        unsigned int best = ~0u;
        for (unsigned int v : plan) {
            auto const at = std::lower_bound(vertices.begin(), vertices.end(), v);
            if (at == vertices.end() || *at != v) continue;
            unsigned int const i = static_cast<unsigned int>(at - vertices.begin());
            if (best == ~0u || degree[i] > degree[best]) best = i;
        }
        spend(static_cast<double>(plan.size()) * (1.0 + std::log2(static_cast<double>(vertices.size()))));
        return best;
    }
};

}  // namespace detail

// The exact number of independent sets of `edges` (vertex numbers below n;
// empty edges play no part) into `count`; refused (count 0, `counted`
// false) when the work would pass `how.max_work` or the decisions stack past
// `how.max_depth`.  `how.poll` may throw to abandon the count; everything is
// released on the way out.
inline tally count(unsigned int n, edge_lists const& edges, settings const& how, number& count) {
    detail::engine e(n, how);
    try {
        count = e.run(n, edges);
    } catch (detail::over_budget const&) {
        e.result.counted = false;
        count = big::of(0);
    }
    return e.result;
}

// The edges 0 .. prefix - 1 of h as lists.
inline edge_lists prefix_edges(hypergraph const& h, unsigned int prefix) {
    edge_lists out(prefix);
    for (unsigned int e = 0; e < prefix; ++e)
        out[e].assign(h.edges[e].elements, h.edges[e].elements + h.edges[e].size);
    return out;
}

}  // namespace components

#endif
