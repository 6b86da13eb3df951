// Sequential Monte Carlo over a sweep: particles decide the vertices together.
//
// Every particle holds one state of the sweep (a bit per open edge).  At each
// step a particle whose vertex may join lets it join with a probability
// chosen by looking one edge ahead (below) and multiplies its weight by the
// inverse of the proposal's probability; one whose vertex may not join keeps
// it out.  When the effective sample size of the weights falls below a
// fraction of the particles, they are resampled in proportion to their
// weights and the mean weight goes into the estimate, which is the product of
// those means (unbiased for the count).  Each particle also remembers its
// first-generation ancestor, its Eve: the weights gathered by Eve give the
// variance estimate of Lee and Whiteley (2018) from the same run.
//
// The look-ahead: a vertex that joins makes some edges "ready", all their
// vertices decided and in but the last, which that last vertex then cannot
// join.  The particles are steered by psi = lookahead^B, B the number of ready
// edges whose last vertex is still to come: joining is proposed with
// probability psi_in / (psi_in + psi_out), and the weight takes the factor
// (psi_in + psi_out) / psi_before (a twisted proposal, unbiased for any psi,
// since psi is 1 again once every vertex is decided).  With lookahead 1 every
// allowed vertex joins with probability 1/2 and doubles the weight.
//
// With streams of their own (settings::own_streams) the particles of a step
// are shared among threads (core/threads.h), each drawing its uniform from
// the stream of the run's key, the step and its place, so that the doubles
// do not depend on the threads; without, every uniform comes from R's
// generator in the particles' order, on one thread.
#ifndef VELQUIST_CORE_SWEEP_PARTICLES_H
#define VELQUIST_CORE_SWEEP_PARTICLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../velquist.h"
#include "random_bits.h"
#include "resampling.h"
#include "threads.h"
#include <velquist/core/scaled.h>
#include "sweep.h"

namespace sweep_particles {

struct settings : resampling::settings {
    double lookahead = 1;  // the look-ahead's factor per ready edge, in [least_lookahead, 1]
    // The hard-core model's fugacities, one per vertex; empty: every vertex
    // 1, the plain count.  An allowed vertex then joins in proportion to
    // lambda (times the look-ahead's ratio) against 1 for staying out.
    std::vector<double> fugacity;
};

// The least look-ahead factor the filter takes: its table of lookahead^d for
// d from -60 to 60 (see filter::cap) must hold normal doubles only, for the
// factors of a path to multiply back to 1 within rounding.  With 2^-17 the
// smallest entry is 2^-1020; a smaller factor lets lookahead^60 sink to where
// doubles lose bits (below 2^-1022) or to 0, and joining past a few ready
// edges, never proposed, drops out of the estimate.
const double least_lookahead = 1.0 / 131072;  // 2^-17

struct result {
    scaled estimate = scaled::one();       // of the count
    scaled second_moment = scaled::one();  // Lee-Whiteley: unbiased for the count squared
    double relative_variance;     // 1 - second_moment / estimate^2: of estimate / count
    unsigned int eves;            // distinct Eves among the final particles
    unsigned int resamplings;     // how often the particles were resampled
};

// 2^d for whole d <= 0, built from its bits (exact; 0 far below 1).
inline double power_of_two(std::int64_t d) {
    if (d < -1022) return 0;
    std::uint64_t const bits = static_cast<std::uint64_t>(1023 + d) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// For every touch of `s` (the sweep of edges 0 .. prefix - 1 of `h`), 1 where
// the step leaves the edge with one undecided vertex, its last, and does not
// close it: the touches that may make an edge ready.
inline std::vector<unsigned char> readying(hypergraph const& h, unsigned int prefix,
                                           sweep::schedule const& s) {
    unsigned int const n = h.nvertices;
    std::vector<unsigned int> position(n);
    for (unsigned int p = 0; p < n; ++p) position[s.vertex[p]] = p;
    // Each edge's second-to-last step (n for edges of fewer than 2 vertices).
    std::vector<unsigned int> second(prefix, n);
    for (unsigned int e = 0; e < prefix; ++e) {
        list const& edge = h.edges[e];
        if (edge.size < 2) continue;
        unsigned int last = 0, before = 0;
        for (unsigned int i = 0; i < edge.size; ++i) {
            unsigned int const p = position[edge.elements[i]];
            if (p > last) {
                before = last;
                last = p;
            } else if (p > before) {
                before = p;
            }
        }
        second[e] = before;
    }
    std::vector<unsigned char> marks(s.touches.size(), 0);
    for (unsigned int p = 0; p < n; ++p) {
        list const& incident = h.vertexedges[s.vertex[p]];
        std::size_t const count = s.first_touch[p + 1] - s.first_touch[p];
        for (std::size_t i = 0; i < count; ++i)
            marks[s.first_touch[p] + i] = second[incident.elements[i]] == p;
    }
    return marks;
}

// The filter's particles and scratch, all allocated once before the sweep.
class filter {
public:
    // `marks`: readying() of the sweep, or empty with lookahead 1.
    filter(sweep::schedule const& s, settings const& how, std::vector<unsigned char> const& marks)
        : s_(s), how_(how), marks_(marks), n_(how.samples), words_(s.words),
          states_(static_cast<std::size_t>(n_) * words_, 0),
          spare_(static_cast<std::size_t>(n_) * words_, 0), ready_(n_, 0), spare_ready_(n_, 0),
          weight_(n_, 0.5), scale_(n_, 1), parent_(n_, 0), cumulative_(n_, 0.0), eves_(n_),
          variance_(n_), pool_(how.own_streams ? how.threads : 1) {
        // lookahead^d for d from -cap to cap, by repeated products: the same
        // doubles under any compiler.
        power_[cap] = 1;
        for (int d = 1; d <= cap; ++d) {
            power_[cap + d] = power_[cap + d - 1] * how.lookahead;
            power_[cap - d] = power_[cap - d + 1] / how.lookahead;
        }
    }
    filter(filter const&) = delete;
    filter& operator=(filter const&) = delete;

    // Sweeps every step; `hook` (if any) is called every so often, also
    // within a long step, and may throw to abandon the run.
    result run(progress_hook hook, void* context) {
        meter_.start(hook, context);
        if (how_.own_streams) key_ = random_bits::stream::draw_key();
        result out;
        std::int64_t free_steps = 0;
        scaled free_factor = scaled::one(), free_square = scaled::one();  // weighted free vertices
        for (unsigned int step = 0; step < s_.steps; ++step) {
            if (s_.free(step)) {
                if (how_.fugacity.empty()) {
                    ++free_steps;
                } else {
                    double const l = how_.fugacity[s_.vertex[step]];
                    free_factor.times(1 + l);
                    free_square.times((1 + l) * (1 + l));
                }
                continue;
            }
            if (advance(step) && resampling::below_threshold(resampling::sum(n_, weight_of()), how_))
                resample(out.estimate);
        }
        finish(out);
        out.estimate.times_power_of_two(free_steps);
        out.second_moment.times_power_of_two(2 * free_steps);
        if (!how_.fugacity.empty()) {
            out.estimate.times(free_factor.mantissa);
            out.estimate.times_power_of_two(free_factor.exponent);
            out.second_moment.times(free_square.mantissa);
            out.second_moment.times_power_of_two(free_square.exponent);
        }
        return out;
    }

private:
    // psi counts at most this many ready edges, so that no power of a
    // look-ahead factor of at least least_lookahead leaves the normal doubles.
    static constexpr int cap = 60;

    sweep::schedule const& s_;
    settings const how_;
    std::vector<unsigned char> const& marks_;
    unsigned int const n_;
    unsigned int const words_;
    std::vector<sweep::word> states_, spare_;
    std::vector<std::uint32_t> ready_, spare_ready_;  // B: ready edges still to close
    std::vector<double> weight_;         // weight since the last resampling: weight * 2^scale,
    std::vector<std::int64_t> scale_;    // weight in [0.5, 1)
    std::vector<std::uint32_t> parent_;  // ancestors drawn at a resampling
    std::vector<double> cumulative_;
    resampling::lineage eves_;
    resampling::variance variance_;
    resampling::work_meter meter_;
    double power_[2 * cap + 1];
    std::int64_t top_ = 1;  // the largest scale
    random_bits::stream::key key_{0, 0};
    threads::pool pool_;

    // R's uniforms, in the particles' order.
    struct shared_uniforms {
        double uniform() { return unif_rand(); }
    };

    sweep::word* state(unsigned int i) { return states_.data() + static_cast<std::size_t>(i) * words_; }

    // psi_after / psi_before for B going from `before` to `after`.
    double ratio(std::int64_t before, std::int64_t after) const {
        std::int64_t const a = after < cap ? after : cap, b = before < cap ? before : cap;
        return power_[cap + a - b];
    }

    // Multiplies particle i's weight by `factor`; the largest scale is
    // kept by the caller.
    void weigh(unsigned int i, double factor) {
        int e = 0;
        weight_[i] = scaling::split(weight_[i] * factor, e);
        scale_[i] += e;
    }

    // Decides the vertex of `step` in particle i, with its uniform from
    // `draw`; whether its weight changed.
    template <class Draw>
    bool decide(unsigned int i, unsigned int step, Draw& draw) {
        sweep::touch const* const first = s_.begin(step);
        sweep::touch const* const last = s_.end(step);
        unsigned char const* const marks = marks_.empty() ? nullptr : marks_.data() + s_.first_touch[step];
        bool const plain = marks == nullptr;
        double const l = how_.fugacity.empty() ? 1 : how_.fugacity[s_.vertex[step]];
        sweep::word* const x = state(i);
        bool alone = false;
        std::uint32_t closing = 0;  // ready edges that this vertex closes
        for (sweep::touch const* t = first; t != last; ++t) {
            if (t->what == sweep::alone) alone = true;
            else if (t->what == sweep::closes && sweep::bit(x, t->slot)) ++closing;
        }
        if (alone || closing > 0) {
            bool weighed = false;
            if (!plain && closing > 0) {
                weigh(i, ratio(ready_[i], static_cast<std::int64_t>(ready_[i]) - closing));
                ready_[i] -= closing;
                weighed = true;
            }
            sweep::leave(s_, step, x);
            return weighed;
        }
        if (plain && l == 1) {
            weigh(i, 2);
            if (draw.uniform() < 0.5) sweep::join(s_, step, x); else sweep::leave(s_, step, x);
            return true;
        }
        if (plain) {
            weigh(i, 1 + l);
            if (draw.uniform() * (1 + l) < l) sweep::join(s_, step, x); else sweep::leave(s_, step, x);
            return true;
        }
        // The edges this vertex would make ready by joining: those it
        // opens, or holds in the middle while all before it are in.
        std::uint32_t readied = 0;
        for (sweep::touch const* t = first; t != last; ++t)
            if (marks[t - first] &&
                (t->what == sweep::opens || (t->what == sweep::middle && sweep::bit(x, t->slot))))
                ++readied;
        double const in = l * ratio(ready_[i], static_cast<std::int64_t>(ready_[i]) + readied);
        weigh(i, 1 + in);
        if (draw.uniform() < in / (1 + in)) {
            sweep::join(s_, step, x);
            ready_[i] += readied;
        } else {
            sweep::leave(s_, step, x);
        }
        return true;
    }

    // Decides the vertex of `step` in every particle; whether any weight
    // changed.
    bool advance(unsigned int step) {
        std::uint64_t const units = 1 + (s_.end(step) - s_.begin(step));
        bool weighed = false;
        if (!how_.own_streams) {
            shared_uniforms draw;
            for (unsigned int i = 0; i < n_; ++i) {
                meter_.spend(units);
                if (decide(i, step, draw)) {
                    weighed = true;
                    if (scale_[i] > top_) top_ = scale_[i];
                }
            }
            return weighed;
        }
        std::atomic<bool> any{false};
        auto body = [&](std::size_t begin, std::size_t end, bool on_caller) {
            bool mine = false;
            for (std::size_t i = begin; i < end; ++i) {
                if (on_caller) meter_.spend(units);
                random_bits::stream draw(key_, step, static_cast<std::uint32_t>(i));
                mine |= decide(static_cast<unsigned int>(i), step, draw);
            }
            if (mine) any.store(true, std::memory_order_relaxed);
        };
        // Each thread decides the same particles at every step, then helps
        // with the others'.
        auto nothing = [] {};
        pool_.for_parts(n_, 64, body, nothing);
        // Each particle is weighed at most once a step, so the largest scale
        // now is the largest before or one of the particles'.
        for (unsigned int i = 0; i < n_; ++i)
            if (scale_[i] > top_) top_ = scale_[i];
        return any.load(std::memory_order_relaxed);
    }

    // The weight of particle i relative to 2^top_.
    double relative(unsigned int i) const { return weight_[i] * power_of_two(scale_[i] - top_); }
    // The relative weights, as the shared steps read them.
    struct relative_weight {
        filter const* f;
        double operator()(std::uint32_t i) const { return f->relative(i); }
    };
    relative_weight weight_of() const { return relative_weight{this}; }

    // The mean weight into `estimate`; returns the relative total.
    double take_mean(scaled& estimate) {
        double const total = resampling::accumulate(n_, weight_of(), cumulative_.data());
        estimate.times(total / n_);
        estimate.times_power_of_two(top_);
        return total;
    }

    // Draws the parent of every new particle in proportion to the weights,
    // moves the estimate on by the mean weight and starts the weights again.
    void resample(scaled& estimate) {
        double const total = take_mean(estimate);
        resampling::draw_parents(cumulative_.data(), n_, total, how_.how,
                                 [this](std::uint32_t i, std::uint32_t parent) { parent_[i] = parent; });
        auto copy = [&](std::size_t begin, std::size_t end, bool on_caller) {
            for (std::size_t i = begin; i < end; ++i) {
                if (on_caller) meter_.spend(words_);
                std::memcpy(spare_.data() + i * words_, state(parent_[i]), words_ * sizeof(sweep::word));
                spare_ready_[i] = ready_[parent_[i]];
                weight_[i] = 0.5;
                scale_[i] = 1;
            }
        };
        pool_.for_range(n_, std::max<std::size_t>(16, (std::size_t(1) << 14) / (words_ + 1)), copy);
        eves_.inherit(parent_.data());
        states_.swap(spare_);
        ready_.swap(spare_ready_);
        top_ = 1;
        variance_.resampled();
    }

    // The last mean weight, and the Eves' tally of the final weights for the
    // second moment and the variance (every ready edge has closed by the
    // end, so psi is 1 again).
    void finish(result& out) {
        double const total = take_mean(out.estimate);
        resampling::eve_tally const t = eves_.tally(weight_of(), total);
        out.eves = t.distinct;
        out.resamplings = variance_.resamplings();
        out.relative_variance = variance_.relative(t);
        out.second_moment = out.estimate;
        out.second_moment.times(out.estimate.mantissa);
        out.second_moment.exponent += out.estimate.exponent;
        if (n_ < 2) return;
        out.second_moment.times(1 - t.same);
        for (unsigned int r = 0; r <= out.resamplings; ++r) out.second_moment.times(variance_.factor());
    }
};

// One run of the filter over `s`, the sweep of edges 0 .. prefix - 1 of `h`.
inline result run(hypergraph const& h, unsigned int prefix, sweep::schedule const& s,
                  settings const& how, progress_hook hook, void* context) {
    std::vector<unsigned char> const marks =
        how.lookahead == 1 ? std::vector<unsigned char>() : readying(h, prefix, s);
    filter f(s, how, marks);
    return f.run(hook, context);
}

}  // namespace sweep_particles

#endif
