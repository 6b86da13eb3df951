// An elimination order of the primal graph of a hypergraph (two vertices
// adjacent where an edge holds both), and the tree decomposition it makes.
//
// Eliminating a vertex joins its remaining neighbours into a clique (the
// fill); its bag is the vertex with those neighbours, and the bag's parent is
// the bag of the neighbour eliminated next.  Every edge lies wholly in the
// bag of its vertex eliminated first.  The order is greedy: the vertex whose
// elimination adds the fewest fill edges (min-fill), ties to the smaller
// degree; a vertex of high degree is ranked by the fill it could add at most,
// so that a hub costs nothing until it is small.  A first order breaks the
// remaining ties by the vertex number, a second ranks by degree alone
// (min-degree), and a few more break ties at random from a fixed seed, as
// far as a bounded amount of work allows; the order whose tables the count
// projects smallest is kept.  Nothing depends on the clock or R's generator.
//
// The graph's adjacency is kept in lists from which eliminated vertices drop
// out lazily, and adjacency is tested in one hash set of vertex pairs, so a
// star or a tree of 10^5 vertices takes linear time.
#ifndef VELQUIST_CORE_ELIMINATION_ORDER_H
#define VELQUIST_CORE_ELIMINATION_ORDER_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

#include "../velquist.h"

namespace elimination {

// The largest bag the count can take: a bag's assignment is one 64-bit word.
unsigned int const largest_bag = 64;

// A tree decomposition from an elimination order of the vertices in edges.
struct plan {
    bool complete = true;  // false: a bag would outgrow largest_bag, the order was abandoned
    unsigned int width = 0;  // the largest bag less one (when not complete: at least this)
    double work = 0;         // the count's projected work, at most (see project())
    double states = 0;       // the largest table, at most (assignments of a bag less its vertex)
    std::vector<unsigned int> order;              // the vertices in edges, in elimination order
    std::vector<std::vector<unsigned int>> bags;  // per place: the vertex, then its later neighbours by place
    std::vector<int> parent;                      // per place: the place of the parent bag, -1 for a root
};

namespace detail {

// splitmix64: the fixed generator of the restarts' ties.
inline std::uint64_t next_random(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// A set of vertex pairs by open addressing (the pair packed in one word).
class pair_set {
public:
    explicit pair_set(std::size_t expected) : used(0) {
        std::size_t room = 16;
        while (room < 2 * expected + 16) room *= 2;
        slots.assign(room, empty());
    }
    bool contains(unsigned int a, unsigned int b) const {
        std::uint64_t const key = pack(a, b);
        std::size_t const mask = slots.size() - 1;
        for (std::size_t at = spread(key) & mask;; at = (at + 1) & mask) {
            if (slots[at] == key) return true;
            if (slots[at] == empty()) return false;
        }
    }
    // Adds the pair; false if it was there.
    bool insert(unsigned int a, unsigned int b) {
        if (2 * (used + 1) > slots.size()) grow();
        return place(pack(a, b));
    }

private:
    static std::uint64_t empty() { return ~std::uint64_t(0); }
    std::vector<std::uint64_t> slots;
    std::size_t used;

    static std::uint64_t pack(unsigned int a, unsigned int b) {
        return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
    }
    static std::size_t spread(std::uint64_t key) {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdu;
        key ^= key >> 33;
        return static_cast<std::size_t>(key);
    }
    bool place(std::uint64_t key) {
        std::size_t const mask = slots.size() - 1;
        for (std::size_t at = spread(key) & mask;; at = (at + 1) & mask) {
            if (slots[at] == key) return false;
            if (slots[at] == empty()) {
                slots[at] = key;
                ++used;
                return true;
            }
        }
    }
    void grow() {
        std::vector<std::uint64_t> old;
        old.swap(slots);
        slots.assign(old.size() * 2, empty());
        used = 0;
        for (std::uint64_t key : old)
            if (key != empty()) place(key);
    }
};

// Calls the hook once per million units of work.
struct poller {
    progress_hook hook;
    void* context;
    double since;
    void add(double work) {
        since += work;
        if (since >= 1048576.0) {
            since = 0;
            if (hook != nullptr) hook(context);
        }
    }
};

// A vertex's rank: fewest fill edges, then smallest degree, then the tie.
struct rank {
    double fill;
    unsigned int degree;
    std::uint64_t tie;
    unsigned int vertex;
    unsigned int version;
    bool operator<(rank const& o) const {  // "worse than", for the max-heap
        if (fill != o.fill) return fill > o.fill;
        if (degree != o.degree) return degree > o.degree;
        if (tie != o.tie) return tie > o.tie;
        return vertex > o.vertex;
    }
};

// The fill is counted exactly up to this degree; above, it is taken as all
// pairs of neighbours.
unsigned int const fill_degree = 48;

// One greedy elimination of the primal graph `start` (adjacency lists, each
// pair also in `pairs`): `how` 0 min-fill by vertex number, 1 min-degree, 2
// and on min-fill with random ties from `seed`.  Fills `out` (order, bags
// unsorted); `work` grows by what it took.
inline void eliminate(std::vector<std::vector<unsigned int>> adjacency, pair_set pairs,
                      std::vector<unsigned int> const& vertices, int how, std::uint64_t seed,
                      poller& poll, double& work, plan& out) {
    std::size_t const n = adjacency.size();
    std::vector<unsigned int> degree(n, 0), version(n, 0);
    std::vector<char> gone(n, 1);
    for (unsigned int v : vertices) {
        gone[v] = 0;
        degree[v] = static_cast<unsigned int>(adjacency[v].size());
    }
    std::uint64_t state = seed;
    std::vector<unsigned int> near, touched;
    std::vector<unsigned int> seen(n, 0);
    unsigned int stamp = 0;
    // The alive neighbours of v, dropping the eliminated ones from its list.
    auto neighbours = [&](unsigned int v) {
        std::vector<unsigned int>& list = adjacency[v];
        std::size_t kept = 0;
        for (unsigned int u : list)
            if (!gone[u]) list[kept++] = u;
        list.resize(kept);
        work += static_cast<double>(kept) + 1;
        return &list;
    };
    auto rank_of = [&](unsigned int v) {
        double fill = 0;
        unsigned int const d = degree[v];
        if (how == 1) {
            fill = d;
        } else if (d > fill_degree) {
            fill = 0.5 * d * (d - 1.0);
        } else {
            std::vector<unsigned int> const& list = *neighbours(v);
            for (std::size_t i = 0; i < list.size(); ++i)
                for (std::size_t j = i + 1; j < list.size(); ++j)
                    if (!pairs.contains(list[i], list[j])) fill += 1;
            work += 0.5 * d * d;
        }
        std::uint64_t const tie = how >= 2 ? next_random(state) : v;
        return rank{fill, d, tie, v, version[v]};
    };
    std::priority_queue<rank> heap;
    for (unsigned int v : vertices) heap.push(rank_of(v));
    out.order.clear();
    out.bags.clear();
    out.complete = true;
    out.width = 0;
    while (!heap.empty()) {
        rank const top = heap.top();
        heap.pop();
        unsigned int const v = top.vertex;
        if (gone[v] || top.version != version[v]) continue;
        // Neighbours whose list is long are compacted when they are met.
        near = *neighbours(v);
        if (near.size() + 1 > largest_bag) {
            out.complete = false;
            out.width = std::max(out.width, static_cast<unsigned int>(near.size()));
            return;
        }
        gone[v] = 1;
        out.order.push_back(v);
        std::vector<unsigned int> bag(1, v);
        bag.insert(bag.end(), near.begin(), near.end());
        out.width = std::max(out.width, static_cast<unsigned int>(near.size()));
        out.bags.push_back(bag);
        for (std::size_t i = 0; i < near.size(); ++i)
            for (std::size_t j = i + 1; j < near.size(); ++j)
                if (pairs.insert(near[i], near[j])) {
                    adjacency[near[i]].push_back(near[j]);
                    adjacency[near[j]].push_back(near[i]);
                    ++degree[near[i]];
                    ++degree[near[j]];
                }
        work += 0.5 * static_cast<double>(near.size()) * near.size() + 1;
        for (unsigned int u : near) {
            --degree[u];
            if (adjacency[u].size() > 2 * degree[u] + 16) neighbours(u);
        }
        // The fill of the neighbours changed, and so did that of their
        // neighbours that saw a new edge between two of theirs: those of
        // small degree are ranked again, once each.
        ++stamp;
        touched.clear();
        for (unsigned int u : near) {
            if (seen[u] != stamp) {
                seen[u] = stamp;
                touched.push_back(u);
            }
        }
        if (how != 1 && near.size() > 1)
            for (unsigned int u : near)
                for (unsigned int w : adjacency[u])
                    if (!gone[w] && seen[w] != stamp && degree[w] <= fill_degree) {
                        seen[w] = stamp;
                        touched.push_back(w);
                    }
        for (unsigned int u : touched) {
            ++version[u];
            heap.push(rank_of(u));
        }
        poll.add(1.0 + static_cast<double>(near.size()) * (near.size() + 1.0));
    }
}

}  // namespace detail

// Sorts each bag's later vertices by their place, links every bag to its
// parent and projects the count's work and tables: a bag of b vertices
// enumerates at most 2^b assignments, each looking up its children's tables.
inline void project(plan& p, std::size_t n) {
    if (!p.complete) {
        p.work = HUGE_VAL;
        p.states = HUGE_VAL;
        return;
    }
    std::vector<unsigned int> place(n, 0);
    for (std::size_t i = 0; i < p.order.size(); ++i) place[p.order[i]] = static_cast<unsigned int>(i);
    p.parent.assign(p.order.size(), -1);
    std::vector<double> children(p.order.size(), 0);
    for (std::size_t i = 0; i < p.bags.size(); ++i) {
        std::vector<unsigned int>& bag = p.bags[i];
        std::sort(bag.begin() + 1, bag.end(),
                  [&place](unsigned int a, unsigned int b) { return place[a] < place[b]; });
        if (bag.size() > 1) {
            p.parent[i] = static_cast<int>(place[bag[1]]);
            children[place[bag[1]]] += 1;
        }
    }
    p.work = 0;
    p.states = 1;
    for (std::size_t i = 0; i < p.bags.size(); ++i) {
        double const assignments = std::ldexp(1.0, static_cast<int>(p.bags[i].size()));
        p.work += 3 * assignments * (2 + 4 * children[i]);  // as charged by decomposition_count.h
        p.states = std::max(p.states, assignments / 2);
    }
}

// The tree decomposition of the edges `edges` (vertices 0 .. n - 1, each edge
// listing its vertices) by the best of the greedy orders within about
// `max_work` units of work for the restarts.  `hook` (may be null) is called
// every so often and may throw to abandon the choice.
inline plan choose(std::size_t n, std::vector<std::vector<unsigned int>> const& edges, double max_work,
                   progress_hook hook, void* context) {
    detail::poller poll{hook, context, 0};
    plan best;
    std::vector<std::vector<unsigned int>> adjacency(n);
    std::vector<char> covered(n, 0);
    std::vector<unsigned int> vertices;
    double pairs_count = 0;
    for (auto const& e : edges) {
        if (e.size() > largest_bag) {
            best.complete = false;
            best.width = static_cast<unsigned int>(e.size()) - 1;
            project(best, n);
            return best;
        }
        pairs_count += 0.5 * static_cast<double>(e.size()) * e.size();
    }
    detail::pair_set pairs(static_cast<std::size_t>(pairs_count));
    for (auto const& e : edges) {
        for (std::size_t i = 0; i < e.size(); ++i) {
            if (!covered[e[i]]) {
                covered[e[i]] = 1;
                vertices.push_back(e[i]);
            }
            for (std::size_t j = i + 1; j < e.size(); ++j)
                if (e[i] != e[j] && pairs.insert(e[i], e[j])) {
                    adjacency[e[i]].push_back(e[j]);
                    adjacency[e[j]].push_back(e[i]);
                }
        }
        poll.add(1.0 + 0.5 * static_cast<double>(e.size()) * e.size());
    }
    std::sort(vertices.begin(), vertices.end());
    double work = 0;
    std::uint64_t seed = 0x5eed0fde1e7e5eedu;
    for (int how = 0; how < 40; ++how) {
        plan p;
        double const before = work;
        detail::eliminate(adjacency, pairs, vertices, how, detail::next_random(seed), poll, work, p);
        project(p, n);
        bool const better = how == 0 || (p.complete && (!best.complete || p.work < best.work)) ||
                            (!p.complete && !best.complete && p.width < best.width);
        if (better) best = std::move(p);
        // Another restart only while it would stay within the bound, and
        // past the first few only on small graphs, where they pay.
        if (work + (work - before) > max_work || (how >= 4 && work - before > 2e5)) break;
    }
    return best;
}

}  // namespace elimination

#endif
