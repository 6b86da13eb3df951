// Sequential Monte Carlo over the edges: particles hold whole vertex sets and
// take the edges in prefix order, so that one pass estimates every prefix.
//
// Before edge k every particle is (in law, with its weight) an independent
// set of the prefix of the first k - 1 edges, drawn uniformly.  At edge k:
//
// 1. move: heat-bath updates of the vertices within `radius` edges of edge
//    k, which leave that law unchanged (a vertex joins with probability 1/2
//    where no earlier edge forbids it, and stays out otherwise);
// 2. weigh: of the assignments of a block B of edge k's vertices (all of
//    them, or the `block_limit` least connected of a large edge) that the
//    earlier edges allow given the rest of the set, say b, some a stay
//    allowed with edge k (b - 1 or b).  The weight takes a / b, whose mean is
//    the count of prefix k over that of prefix k - 1;
// 3. draw B anew uniformly among those a assignments, which makes the
//    particle an independent set of prefix k in law;
// 4. resample in proportion to the weights when their effective sample size
//    falls below a share of the particles.
//
// The moves come before every edge, whatever the weights, and never only
// after a resampling: the resampling is decided by the weights, and a move
// made only then changes the estimate's mean wherever the particles that
// call for it differ from the law the move keeps (on a triangle, two
// particles moved only after their weights differed came out 0.7 % high).
//
// The estimate of prefix k is 2^n times the product of the mean weights
// between resamplings, and the last mean: unbiased for every prefix at once.
// A vertex that no edge has named yet is a fair coin, independent of all the
// rest, so it is drawn only when it first matters.  Each particle remembers
// its first-generation ancestor, its Eve, for the variance estimate of Lee
// and Whiteley (2018) at every prefix.
//
// With streams of their own (settings::own_streams), the particles' moves,
// weights and redraws at an edge, and the copies after a resampling, are
// shared among threads (core/threads.h): each particle's coins then come
// from its own stream of the run's key, its edge and its place, and every
// sum still runs over the particles in their order, so the doubles are the
// same on any number of threads.  Without, all coins come from R's
// generator in the particles' order, on one thread.
//
// The particles' bits are laid out one particle after another, a word per 64
// vertices, so that one particle's moves stay within its own few cache lines
// and a resampling copies whole particles with memcpy.
#ifndef VELQUIST_CORE_EDGE_PARTICLES_H
#define VELQUIST_CORE_EDGE_PARTICLES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "../velquist.h"
#include "random_bits.h"
#include "resampling.h"
#include "threads.h"
#include <velquist/core/scaled.h>

namespace edge_particles {

// An array of `count` zeros, taken from the system as it is first written
// (calloc maps fresh pages of zeros), so that a hypergraph of 10^8 vertices
// with few edges neither waits for nor holds gigabytes of particles' bits it
// never touches.
template <class T>
class zeros {
public:
    explicit zeros(std::size_t count)
        : data_(static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)))) {
        if (data_ == nullptr) throw std::bad_alloc();
    }
    ~zeros() { std::free(data_); }
    zeros(zeros const&) = delete;
    zeros& operator=(zeros const&) = delete;

    T* data() { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    T const& operator[](std::size_t i) const { return data_[i]; }

private:
    T* const data_;
};

// The most vertices of one edge that are weighed and drawn together: their
// 2^6 assignments are the bits of one word.
constexpr unsigned int block_limit = 6;

// A vertex in more earlier edges than this is a hub: it is neither moved nor
// redrawn with a block while a less connected vertex of the edge can be, so
// that no step costs the particles more than a few hundred edges each.  (Any
// vertex may be left as it is: the estimate stays unbiased, and a hub's value
// is still chosen by the weights of the particles that hold it.)
constexpr unsigned int hub_degree = 256;

struct settings : resampling::settings {
    unsigned int radius = 3;      // moves reach the vertices this many edges from edge k
    unsigned int sweeps = 4;      // heat-bath passes over them before an edge of at most
                                  // two vertices, half as many for each vertex more (at
                                  // least one): larger edges weigh more evenly and leave
                                  // fewer copies to tell apart
    unsigned int reach = 128;     // at most this many vertices are moved per edge
    // The hard-core model's fugacities, one per vertex; empty: every vertex
    // 1, the plain count.  A vertex then joins with probability
    // lambda / (1 + lambda) where allowed, a block's assignments weigh the
    // product of their fugacities, and the estimate starts from the product
    // of (1 + lambda) in place of 2^n.
    std::vector<double> fugacity;
};

// What one prefix's estimate is known by.
struct estimate {
    scaled count;                 // of the number of independent sets
    double relative_variance;     // Lee-Whiteley, of count / truth
    unsigned int eves;            // distinct Eves among the particles
    unsigned int resamplings;     // resamplings before this prefix
};

class filter {
public:
    filter(hypergraph const& h, settings const& how)
        : h_(h), how_(how), n_(h.nvertices), count_(how.samples), words_((n_ + 63) / 64),
          bits_(static_cast<std::size_t>(count_) * words_), weight_(count_, 1.0),
          offspring_(count_), cumulative_(count_), eves_(count_), variance_(count_), seen_(n_),
          ball_mark_(n_), block_place_(n_), edge_mark_(h.nedges),
          pool_(how.own_streams ? how.threads : 1) {
        for (unsigned int mask = 0; mask < 64; ++mask) {
            std::uint64_t above = 0;
            for (unsigned int sigma = 0; sigma < 64; ++sigma)
                if ((sigma & mask) == mask) above |= std::uint64_t(1) << sigma;
            supersets_[mask] = above;
        }
        if (how.fugacity.empty()) {
            base_.times_power_of_two(static_cast<std::int64_t>(n_));  // 2^n: every vertex free
        } else {
            base_ = scaled::one();
            for (unsigned int v = 0; v < n_; ++v) base_.times(1 + how.fugacity[v]);
        }
    }
    filter(filter const&) = delete;
    filter& operator=(filter const&) = delete;

    // Takes the edges 0 .. wanted.back() - 1 in turn; `wanted` holds prefix
    // lengths in ascending order, each once, and the estimate of each comes
    // back in the same place.  `hook` (if any) is called every so often, and
    // `edge_done` (if any) after each edge, both with `context`; either may
    // throw to abandon the run.
    std::vector<estimate> run(std::vector<unsigned int> const& wanted, progress_hook hook,
                              void* context, progress_hook edge_done = nullptr) {
        meter_.start(hook, context);
        if (how_.own_streams) key_ = random_bits::stream::draw_key();
        std::vector<estimate> out(wanted.size());
        std::size_t next = 0;
        while (next < wanted.size() && wanted[next] == 0) out[next++] = record(count_);
        unsigned int const last = wanted.empty() ? 0 : wanted.back();
        for (unsigned int k = 0; k < last; ++k) {
            step(k, last);
            resampling::totals const sums = rescale();
            double const total = sums.weights;
            if (next < wanted.size() && wanted[next] == k + 1) out[next++] = record(total);
            if (resampling::below_threshold(sums, how_)) resample(total);
            if (edge_done != nullptr) edge_done(context);
        }
        return out;
    }

    // After run(), for samples drawn from the final population: `passes`
    // heat-bath passes over every vertex that an edge of the first `prefix`
    // names (which leave the law of the prefix's independent sets
    // unchanged), and a vertex named by none drawn on its own.  The
    // particles keep their weights.  With streams of their own, each
    // particle draws from its stream at a step no edge takes.
    void settle(unsigned int prefix, unsigned int passes) {
        edge_plan& pl = plans_[current_];
        pl.moves.clear();
        pl.others.clear();
        for (unsigned int v = 0; v < n_; ++v)
            if (seen_[v]) add_move(pl, v, prefix);
        std::uint64_t const units = passes * (pl.moves.size() + pl.others.size()) + n_ / 64 + 1;
        auto settle_one = [&](unsigned int i, auto& coins) {
            std::uint64_t* const x = state(i);
            for (unsigned int v = 0; v < n_; ++v)
                if (!seen_[v]) put(x, v, coin_of(v, coins));
            for (unsigned int s = 0; s < passes; ++s)
                for (moved const& m : pl.moves) update(pl, x, m, coins);
        };
        for (unsigned int i = 0; i < count_; ++i) {
            meter_.spend(units);
            if (how_.own_streams) {
                random_bits::stream coins(key_, settle_step, i);
                settle_one(i, coins);
            } else {
                settle_one(i, coins_);
            }
        }
    }
    // Particle i's vertex v, and its weight (relative to the others').
    bool holds(unsigned int i, unsigned int v) const { return in(&bits_[static_cast<std::size_t>(i) * words_], v); }
    double weight(unsigned int i) const { return weight_[i]; }

private:
    // The step of the particles' own streams at which settle() draws.
    static constexpr unsigned int settle_step = ~0u;

    hypergraph const& h_;
    settings const how_;
    unsigned int const n_, count_, words_;
    zeros<std::uint64_t> bits_;              // particle i's vertex v: bit v of its words
    std::vector<double> weight_;             // since the last resampling, times 2^-shift
    std::vector<std::uint32_t> offspring_;
    std::vector<double> cumulative_;
    resampling::lineage eves_;
    resampling::variance variance_;
    resampling::work_meter meter_;
    zeros<unsigned char> seen_;        // whether an edge has named the vertex
    zeros<unsigned int> ball_mark_;    // k + 1 for the vertices moved at edge k
    zeros<unsigned int> block_place_;  // 1 + the place in the block, 0 outside
    zeros<unsigned int> edge_mark_;    // k + 1 for the edges that constrain the block
    std::uint64_t supersets_[64];            // the assignments that hold all of a mask
    scaled base_ = scaled::one();             // 2^n times the means folded in so far
    random_bits::source coins_;
    random_bits::stream::key key_{0, 0};
    threads::pool pool_;
    std::vector<std::uint32_t> copy_of_;   // after a resampling: the one copied to each place, or ~0

    // The plan of one edge's step, shared by all particles.
    // A vertex to move, with what may keep it out: the vertices that do so
    // alone when in (its earlier edges of two vertices), then the groups of
    // the earlier larger edges' other vertices, each as its size and its
    // members, laid end to end in others_ from `start`.
    struct moved {
        unsigned int vertex;
        unsigned int start;
        unsigned int singles;
        unsigned int end;
    };
    struct constraint {
        std::uint64_t forbids;  // the block's assignments it rules out if the rest is in
        unsigned int rest;      // where its vertices outside the block start in rest_
        unsigned int size;      // how many there are
    };
    struct edge_plan {
        std::vector<moved> moves;
        std::vector<unsigned int> others;     // what keeps the moved vertices out
        std::vector<constraint> constraints;
        std::vector<unsigned int> rest;       // vertices outside the block, by constraint
        std::vector<unsigned int> block;      // the block's vertices
        std::vector<unsigned int> outside;    // edge k's vertices outside the block
        std::vector<unsigned int> fresh;      // of those, the ones never named before
        // With fugacities: the weight of each assignment of the block (the
        // product of the fugacities of its vertices in).
        double block_weight[64];
    };
    // Two plans: the particles take one edge by one while the next edge is
    // planned into the other.
    edge_plan plans_[2];
    unsigned int current_ = 0;            // the plan of the edge at hand
    unsigned int planned_ = 0;            // 1 + the edge planned into the other, or 0
    std::vector<unsigned int> queue_;      // breadth-first scratch
    std::vector<std::uint64_t> order_;     // edge k's vertices by degree, then place

    std::uint64_t* state(unsigned int i) {
        return bits_.data() + static_cast<std::size_t>(i) * words_;
    }
    static std::uint64_t bit_of(std::uint64_t const* x, unsigned int v) {
        return (x[v >> 6] >> (v & 63)) & 1;
    }
    static bool in(std::uint64_t const* x, unsigned int v) { return bit_of(x, v) != 0; }
    static void put(std::uint64_t* x, unsigned int v, unsigned int b) {
        std::uint64_t const bit = std::uint64_t(1) << (v & 63);
        x[v >> 6] = (x[v >> 6] & ~bit) | (-static_cast<std::uint64_t>(b & 1) & bit);
    }

    // How many of vertex v's edges come before edge `limit` (its list is
    // ascending).
    unsigned int earlier(unsigned int v, unsigned int limit) const {
        list const& incident = h_.vertexedges[v];
        return static_cast<unsigned int>(
            std::lower_bound(incident.elements, incident.elements + incident.size, limit) -
            incident.elements);
    }

    // Adds vertex v, under the first `limit` edges, to the vertices to move.
    void add_move(edge_plan& pl, unsigned int v, unsigned int limit) {
        list const& incident = h_.vertexedges[v];
        unsigned int const count = earlier(v, limit);
        moved m;
        m.vertex = v;
        m.start = static_cast<unsigned int>(pl.others.size());
        for (unsigned int j = 0; j < count; ++j) {
            list const& edge = h_.edges[incident.elements[j]];
            if (edge.size == 2) pl.others.push_back(edge.elements[0] ^ edge.elements[1] ^ v);
        }
        m.singles = static_cast<unsigned int>(pl.others.size()) - m.start;
        for (unsigned int j = 0; j < count; ++j) {
            list const& edge = h_.edges[incident.elements[j]];
            if (edge.size == 2) continue;
            pl.others.push_back(edge.size - 1);
            for (unsigned int i = 0; i < edge.size; ++i)
                if (edge.elements[i] != v) pl.others.push_back(edge.elements[i]);
        }
        m.end = static_cast<unsigned int>(pl.others.size());
        pl.moves.push_back(m);
    }

    // Whether m.vertex may join `x`: no earlier edge has all its other
    // vertices in (an edge of the vertex alone has none, and always has).
    // Every bit is read, without branching on any: the outcomes are coin
    // flips that no branch predictor could foresee.
    static bool free(edge_plan const& pl, std::uint64_t const* x, moved const& m) {
        unsigned int const* const o = pl.others.data();
        unsigned int const singles_end = m.start + m.singles;
        std::uint64_t blocked = 0;
        for (unsigned int j = m.start; j < singles_end; ++j) blocked |= bit_of(x, o[j]);
        for (unsigned int j = singles_end; j < m.end;) {
            unsigned int const stop = j + 1 + o[j];
            std::uint64_t full = 1;
            for (unsigned int i = j + 1; i < stop; ++i) full &= bit_of(x, o[i]);
            blocked |= full;
            j = stop;
        }
        return blocked == 0;
    }

    // A heat-bath update of m.vertex in `x`: a coin (coin_of()), kept where
    // the vertex may join.
    template <class Coins>
    void update(edge_plan const& pl, std::uint64_t* x, moved const& m, Coins& coins) const {
        unsigned int const coin = coin_of(m.vertex, coins);
        put(x, m.vertex, coin & static_cast<unsigned int>(free(pl, x, m)));
    }

    // Whether vertex v would join, were it allowed: a fair coin, or at a
    // fugacity other than 1 a uniform below lambda / (1 + lambda).
    template <class Coins>
    unsigned int coin_of(unsigned int v, Coins& coins) const {
        if (how_.fugacity.empty()) return coins.bit();
        double const l = how_.fugacity[v];
        return coins.uniform() * (1 + l) < l ? 1u : 0u;
    }

    // Weighs the block's assignments `allowed` and `choices` (a subset) and
    // picks one of `choices` in proportion to its weight.
    template <class Coins>
    static unsigned int weighted_choice(edge_plan const& pl, std::uint64_t allowed, std::uint64_t choices,
                                        double& ratio, Coins& coins) {
        double b = 0, a = 0;
        for (std::uint64_t rest = allowed; rest != 0; rest &= rest - 1) b += pl.block_weight[__builtin_ctzll(rest)];
        for (std::uint64_t rest = choices; rest != 0; rest &= rest - 1) a += pl.block_weight[__builtin_ctzll(rest)];
        ratio = a / b;
        double const u = coins.uniform() * a;
        double sum = 0;
        unsigned int last = 0;
        for (std::uint64_t rest = choices; rest != 0; rest &= rest - 1) {
            last = static_cast<unsigned int>(__builtin_ctzll(rest));
            sum += pl.block_weight[last];
            if (u < sum) return last;
        }
        return last;
    }

    // Plans edge k's step: the vertices to move, outermost first, and the
    // block with the earlier edges that constrain it.
    void plan(unsigned int k, edge_plan& pl) {
        list const& edge = h_.edges[k];
        unsigned int const stamp = k + 1;
        // The block: the least connected of the edge's vertices, in the
        // edge's own order among equals.
        // (Sorted by degree and place together: std::sort sorts in place, where
        // a stable sort would take a buffer from the heap at every edge.)
        order_.clear();
        for (unsigned int i = 0; i < edge.size; ++i)
            order_.push_back(static_cast<std::uint64_t>(earlier(edge.elements[i], k)) << 32 | i);
        std::sort(order_.begin(), order_.end());
        pl.outside.clear();
        for (std::uint64_t key : order_) pl.outside.push_back(edge.elements[key & 0xffffffffu]);
        unsigned int size = 1;
        while (size < edge.size && size < block_limit && (order_[size] >> 32) <= hub_degree) ++size;
        pl.block.assign(pl.outside.begin(), pl.outside.begin() + size);
        pl.outside.erase(pl.outside.begin(), pl.outside.begin() + size);
        pl.fresh.clear();
        for (unsigned int v : pl.outside)
            if (!seen_[v]) pl.fresh.push_back(v);
        if (!how_.fugacity.empty())
            for (unsigned int sigma = 0; sigma < (1u << size); ++sigma) {
                double w = 1;
                for (unsigned int j = 0; j < size; ++j)
                    if ((sigma >> j) & 1) w *= how_.fugacity[pl.block[j]];
                pl.block_weight[sigma] = w;
            }

        // The moved vertices: breadth first from the edge through earlier
        // edges, at most `reach` of them.
        queue_.clear();
        for (unsigned int i = 0; i < edge.size; ++i) {
            unsigned int const v = edge.elements[i];
            if (ball_mark_[v] != stamp) {
                ball_mark_[v] = stamp;
                queue_.push_back(v);
            }
        }
        std::size_t layer_start = 0;
        for (unsigned int d = 0; d < how_.radius && queue_.size() < how_.reach; ++d) {
            std::size_t const layer_end = queue_.size();
            for (std::size_t q = layer_start; q < layer_end && queue_.size() < how_.reach; ++q) {
                unsigned int const v = queue_[q];
                list const& incident = h_.vertexedges[v];
                unsigned int const count = earlier(v, k);
                for (unsigned int j = 0; j < count && queue_.size() < how_.reach; ++j) {
                    list const& f = h_.edges[incident.elements[j]];
                    for (unsigned int i = 0; i < f.size && queue_.size() < how_.reach; ++i) {
                        unsigned int const u = f.elements[i];
                        if (ball_mark_[u] != stamp) {
                            ball_mark_[u] = stamp;
                            queue_.push_back(u);
                        }
                    }
                }
            }
            layer_start = layer_end;
        }
        pl.moves.clear();
        pl.others.clear();
        for (std::size_t q = queue_.size(); q-- > 0;) {
            unsigned int const v = queue_[q];
            // A vertex no earlier edge names is a coin, drawn when needed.
            if (seen_[v] && earlier(v, k) <= hub_degree) add_move(pl, v, k);
        }

        // The earlier edges that meet the block, each once, with the
        // assignments they forbid when all their vertices outside it are in.
        for (unsigned int j = 0; j < pl.block.size(); ++j) block_place_[pl.block[j]] = j + 1;
        pl.constraints.clear();
        pl.rest.clear();
        for (unsigned int v : pl.block) {
            list const& incident = h_.vertexedges[v];
            unsigned int const count = earlier(v, k);
            for (unsigned int j = 0; j < count; ++j) {
                unsigned int const f = incident.elements[j];
                if (edge_mark_[f] == stamp) continue;
                edge_mark_[f] = stamp;
                list const& e = h_.edges[f];
                unsigned int mask = 0;
                unsigned int const start = static_cast<unsigned int>(pl.rest.size());
                for (unsigned int i = 0; i < e.size; ++i) {
                    unsigned int const u = e.elements[i];
                    if (block_place_[u]) mask |= 1u << (block_place_[u] - 1);
                    else pl.rest.push_back(u);
                }
                pl.constraints.push_back(
                    constraint{supersets_[mask], start, static_cast<unsigned int>(pl.rest.size()) - start});
            }
        }
        for (unsigned int v : pl.block) block_place_[v] = 0;
    }

    // What every particle does at one edge, planned once.
    struct edge_step {
        std::uint64_t all;       // every assignment of the block
        unsigned int full;       // every block vertex in
        unsigned int size;       // the block's vertices
        unsigned int passes;     // heat-bath passes
    };

    // Moves, weighs and redraws particle i with `coins`.
    template <class Coins>
    void advance(unsigned int i, edge_step const& p, edge_plan const& pl, Coins& coins) {
        std::uint64_t* const x = state(i);
        for (unsigned int s = 0; s < p.passes; ++s)
            for (moved const& m : pl.moves) update(pl, x, m, coins);
        for (unsigned int v : pl.fresh) put(x, v, coin_of(v, coins));
        std::uint64_t allowed = p.all;
        for (constraint const& c : pl.constraints) {
            std::uint64_t rest_in = 1;
            for (unsigned int j = 0; j < c.size; ++j) rest_in &= bit_of(x, pl.rest[c.rest + j]);
            allowed &= ~(c.forbids & -rest_in);
        }
        std::uint64_t outside = 1;
        for (unsigned int v : pl.outside) outside &= bit_of(x, v);
        bool const outside_in = outside != 0;
        unsigned int const b = static_cast<unsigned int>(__builtin_popcountll(allowed));
        std::uint64_t choices = allowed;
        if (outside_in) choices &= ~(std::uint64_t(1) << p.full);
        if (!how_.fugacity.empty()) {
            double ratio = 1;
            unsigned int const sigma = weighted_choice(pl, allowed, choices, ratio, coins);
            if (choices != allowed) weight_[i] *= ratio;
            for (unsigned int j = 0; j < p.size; ++j) put(x, pl.block[j], (sigma >> j) & 1);
            return;
        }
        unsigned int const a = static_cast<unsigned int>(__builtin_popcountll(choices));
        if (a != b) weight_[i] *= static_cast<double>(a) / b;
        // The chosen assignment: the choices' set bit of that rank.
        for (std::uint32_t r = coins.below(a); r > 0; --r) choices &= choices - 1;
        unsigned int const sigma = static_cast<unsigned int>(__builtin_ctzll(choices));
        for (unsigned int j = 0; j < p.size; ++j) put(x, pl.block[j], (sigma >> j) & 1);
    }

    // Moves, weighs and redraws every particle at edge k.
    // Plans edge k into `pl`, then marks its vertices as named, as the
    // plan of the next edge must see them.
    void plan_edge(unsigned int k, edge_plan& pl) {
        plan(k, pl);
        list const& edge = h_.edges[k];
        for (unsigned int i = 0; i < edge.size; ++i) seen_[edge.elements[i]] = 1;
    }

    // Moves, weighs and redraws every particle at edge k, of the edges up
    // to `last`; meanwhile the caller plans the next edge (planned_).
    void step(unsigned int k, unsigned int last) {
        list const& edge = h_.edges[k];
        if (edge.size == 0) return;  // rules nothing out
        if (planned_ == k + 1) current_ ^= 1;
        else plan_edge(k, plans_[current_]);
        planned_ = 0;
        edge_plan const& pl = plans_[current_];
        bool const ahead = k + 1 < last && h_.edges[k + 1].size > 0;
        auto plan_next = [&] {
            if (!ahead) return;
            plan_edge(k + 1, plans_[current_ ^ 1]);
            planned_ = k + 2;
        };
        edge_step p;
        p.size = static_cast<unsigned int>(pl.block.size());
        p.all = p.size == 6 ? ~std::uint64_t(0) : (std::uint64_t(1) << (1u << p.size)) - 1;
        p.full = (1u << p.size) - 1;
        unsigned int const halvings = edge.size > 2 ? edge.size - 2 : 0;
        p.passes =
            halvings >= 32 || (how_.sweeps >> halvings) == 0 ? (how_.sweeps > 0) : how_.sweeps >> halvings;
        std::uint64_t const units = p.passes * (pl.moves.size() + pl.others.size()) +
                                    pl.constraints.size() + pl.rest.size() + p.size + 1;
        if (how_.own_streams) {
            // Each thread moves the same particles at every edge, which stay
            // in its core's cache, and then helps the others with theirs.
            auto body = [&](std::size_t begin, std::size_t end, bool on_caller) {
                for (std::size_t i = begin; i < end; ++i) {
                    if (on_caller) meter_.spend(units);
                    random_bits::stream coins(key_, k, static_cast<std::uint32_t>(i));
                    advance(static_cast<unsigned int>(i), p, pl, coins);
                }
            };
            std::size_t const grain = static_cast<std::size_t>(
                std::max<std::uint64_t>(1, std::min<std::uint64_t>(64, (std::uint64_t(1) << 13) / units)));
            pool_.for_parts(count_, grain, body, plan_next);
        } else {
            for (unsigned int i = 0; i < count_; ++i) {
                meter_.spend(units);
                advance(i, p, pl, coins_);
            }
            plan_next();
        }
    }

    // The weights, as the shared steps read them.
    struct plain_weight {
        double const* w;
        double operator()(std::uint32_t i) const { return w[i]; }
    };
    plain_weight weight_of() const { return plain_weight{weight_.data()}; }

    // The weights' totals, after moving them all by a power of two into the
    // estimate when they have grown small (exact: weights only fall).
    resampling::totals rescale() {
        resampling::totals t = resampling::sum(count_, weight_of());
        double const tiny = std::ldexp(1.0, -512), huge = std::ldexp(1.0, 512);
        if (t.weights < count_ * tiny) {
            for (unsigned int i = 0; i < count_; ++i) weight_[i] *= huge;
            base_.times_power_of_two(-512);
            t = resampling::sum(count_, weight_of());
        }
        return t;
    }

    // The estimate now, from the weights' `total`: the mean weight times the
    // means folded in, and the Eves' tally for its variance.
    estimate record(double total) {
        estimate out;
        out.count = base_;
        out.count.times(total / count_);
        out.resamplings = variance_.resamplings();
        resampling::eve_tally const t = eves_.tally(weight_of(), total);
        out.eves = t.distinct;
        out.relative_variance = variance_.relative(t);
        return out;
    }

    // Draws the particles again in proportion to their weights, folds the
    // mean weight into the estimate and starts the weights again at 1.  A
    // particle drawn at least once keeps its place; copies of those drawn
    // more than once fill the places of those not drawn.
    void resample(double total) {
        base_.times(total / count_);
        double const running = resampling::accumulate(count_, weight_of(), cumulative_.data());
        std::fill(offspring_.begin(), offspring_.end(), 0);
        resampling::draw_parents(cumulative_.data(), count_, running, how_.how,
                                 [this](std::uint32_t, std::uint32_t parent) { ++offspring_[parent]; });
        unsigned int spare = 0;  // the next particle drawn more than once
        bool const shared = pool_.size() > 1;
        std::uint32_t const none = ~std::uint32_t(0);
        if (shared) copy_of_.assign(count_, none);
        for (unsigned int i = 0; i < count_; ++i) {
            if (offspring_[i] > 0) continue;
            while (offspring_[spare] < 2) ++spare;
            --offspring_[spare];
            meter_.spend(words_);
            if (shared) copy_of_[i] = spare;
            else std::memcpy(state(i), state(spare), words_ * sizeof(std::uint64_t));
            eves_.copy(i, spare);
        }
        if (shared) {
            // The places copied to are those no particle was drawn for, the
            // ones copied from those drawn: no copy reads what another
            // writes.  Each thread fills the places of its own part, whose
            // particles it moves next.
            auto body = [&](std::size_t begin, std::size_t end, bool) {
                for (std::size_t i = begin; i < end; ++i)
                    if (copy_of_[i] != none)
                        std::memcpy(state(static_cast<unsigned int>(i)), state(copy_of_[i]),
                                    words_ * sizeof(std::uint64_t));
            };
            auto nothing = [] {};
            std::size_t const grain = std::max<std::size_t>(1, (std::size_t(1) << 13) / (words_ + 1));
            pool_.for_parts(count_, grain, body, nothing);
        }
        std::fill(weight_.begin(), weight_.end(), 1.0);
        variance_.resampled();
    }
};

}  // namespace edge_particles

#endif
