// The steps that every swarm of weighted particles takes the same way, for
// the particles over a sweep (core/sweep_particles.h) and those over the edges
// (core/edge_particles.h): their common settings, the effective sample size
// and when it calls for resampling, the draw of the new particles' parents,
// the tally of their first-generation ancestors (their Eves) with the
// variance estimate of Lee and Whiteley (2018) it gives, and the meter of
// work between two looks at the hook.
//
// Every sum runs over the particles in their order, and every draw takes R's
// uniforms one by one in the particles' order, so that a run gives the same
// doubles under any compiler.
#ifndef VELQUIST_CORE_RESAMPLING_H
#define VELQUIST_CORE_RESAMPLING_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../velquist.h"
#include <velquist/core/scaled.h>

namespace resampling {

// How the particles are drawn again from their weights.
enum class scheme : unsigned char {
    multinomial,  // each new particle's parent drawn independently
    systematic    // one draw places all parents on an evenly spaced comb
};

// What every swarm is run with.
struct settings {
    unsigned int samples = 1000;  // particles
    double threshold = 0.5;       // resample when ess < threshold * samples
    scheme how = scheme::multinomial;
    // The threads that move and weigh the particles, the caller's included.
    unsigned int threads = 1;
    // Whether every particle draws its coins from a stream of its own keyed
    // by R's generator (random_bits::stream), which gives the same doubles
    // on any number of threads, rather than all from R's generator in the
    // particles' order, which only one thread can follow.
    bool own_streams = false;
};

// The weights' total and the total of their squares.
struct totals {
    double weights;
    double squares;
};

// Both totals of the weights `weight(i)` of `count` particles, in one pass.
template <class Weight>
totals sum(std::uint32_t count, Weight const& weight) {
    totals t{0, 0};
    for (std::uint32_t i = 0; i < count; ++i) {
        double const w = weight(i);
        t.weights += w;
        t.squares += w * w;
    }
    return t;
}

// Whether the effective sample size, weights^2 / squares, has fallen below
// the threshold's share of the particles.
inline bool below_threshold(totals const& t, settings const& how) {
    return t.weights * t.weights < how.threshold * how.samples * t.squares;
}

// The running totals of the weights of `count` particles into `cumulative`;
// returns the total.
template <class Weight>
double accumulate(std::uint32_t count, Weight const& weight, double* cumulative) {
    double total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        total += weight(i);
        cumulative[i] = total;
    }
    return total;
}

// The first of `count` (at least 1) particles whose cumulative weight, in
// `cumulative` (ascending), exceeds `u`; the last if none does.
inline std::uint32_t first_above(double const* cumulative, std::uint32_t count, double u) {
    std::uint32_t low = 0, high = count - 1;
    while (low < high) {
        std::uint32_t const mid = low + (high - low) / 2;
        if (cumulative[mid] > u) high = mid; else low = mid + 1;
    }
    return low;
}

// Draws the parents of `count` new particles in proportion to the weights
// whose running totals are `cumulative` (`total` the last): the parent of a
// new particle is the first whose cumulative weight exceeds a point of the
// total, drawn alone for each (multinomial) or on an evenly spaced comb from
// one draw (systematic).  Hands `take(i, parent)` every new particle i in turn.
template <class Take>
void draw_parents(double const* cumulative, std::uint32_t count, double total, scheme how,
                  Take&& take) {
    if (how == scheme::multinomial) {
        for (std::uint32_t i = 0; i < count; ++i)
            take(i, first_above(cumulative, count, unif_rand() * total));
    } else {
        double const start = unif_rand();
        for (std::uint32_t i = 0; i < count; ++i)
            take(i, first_above(cumulative, count, (start + i) / count * total));
    }
}

// What the Eves of a swarm tell: how many distinct ones there are, and the
// sum over them of the square of their share of the total weight (the chance
// that two particles drawn by weight have the same Eve).
struct eve_tally {
    unsigned int distinct;
    double same;
};

// The first-generation ancestor of every particle, and the tally of their
// weights.
class lineage {
public:
    explicit lineage(std::uint32_t count)
        : eve_(count), spare_(count), by_eve_(count, 0.0), mark_(count, 0) {
        for (std::uint32_t i = 0; i < count; ++i) eve_[i] = i;
    }

    // Particle i takes the Eve of particle `from`, in place: `from` must not
    // be a particle that has already taken another's.
    void copy(std::uint32_t i, std::uint32_t from) { eve_[i] = eve_[from]; }

    // Every particle i takes the Eve of `parent[i]`.
    void inherit(std::uint32_t const* parent) {
        std::uint32_t const count = static_cast<std::uint32_t>(eve_.size());
        for (std::uint32_t i = 0; i < count; ++i) spare_[i] = eve_[parent[i]];
        eve_.swap(spare_);
    }

    // The Eves' tally, with particle i's weight `weight(i)` and `total`
    // their sum.
    template <class Weight>
    eve_tally tally(Weight const& weight, double total) {
        std::uint32_t const count = static_cast<std::uint32_t>(eve_.size());
        std::fill(by_eve_.begin(), by_eve_.end(), 0.0);
        std::fill(mark_.begin(), mark_.end(), 0);
        eve_tally out{0, 0};
        for (std::uint32_t i = 0; i < count; ++i) {
            by_eve_[eve_[i]] += weight(i);
            if (!mark_[eve_[i]]) {
                mark_[eve_[i]] = 1;
                ++out.distinct;
            }
        }
        for (std::uint32_t e = 0; e < count; ++e) out.same += (by_eve_[e] / total) * (by_eve_[e] / total);
        return out;
    }

private:
    std::vector<std::uint32_t> eve_, spare_;
    std::vector<double> by_eve_;
    std::vector<unsigned char> mark_;
};

// The variance estimate of Lee and Whiteley: gamma^2 (N / (N - 1))^(r + 1)
// times the share of pairs of particles with different Eves is unbiased for
// the count squared, gamma the estimate and r the resamplings so far; the
// factor is kept here as the resamplings come.
class variance {
public:
    explicit variance(std::uint32_t count)
        : factor_(count > 1 ? static_cast<double>(count) / (count - 1) : 1), usable_(count > 1) {
        if (usable_) power_.times(factor_);
    }

    // One more resampling.
    void resampled() {
        ++resamplings_;
        if (usable_) power_.times(factor_);
    }

    unsigned int resamplings() const { return resamplings_; }
    double factor() const { return factor_; }

    // The estimate of the relative variance of gamma, 1 - E[gamma^2] /
    // gamma^2 formed without either, from the Eves' tally; NaN with a single
    // particle, whose Eves say nothing.
    double relative(eve_tally const& t) const {
        if (!usable_) return NAN;
        scaled ratio = power_;
        ratio.times(1 - t.same);
        return 1 - ratio.value();
    }

private:
    double const factor_;
    bool const usable_;
    scaled power_ = scaled::one();  // factor^(resamplings + 1)
    unsigned int resamplings_ = 0;
};

// Counts units of work (a particle meeting an edge, a vertex looked at, a
// word copied) and calls the hook, if any, once some milliseconds' worth
// have been done; the hook may throw to abandon the run.
class work_meter {
public:
    static constexpr std::uint64_t poll_work = std::uint64_t(1) << 22;

    void start(progress_hook hook, void* context) {
        hook_ = hook;
        context_ = context;
        work_ = 0;
    }

    void spend(std::uint64_t units) {
        work_ += units;
        if (work_ >= poll_work) {
            work_ = 0;
            if (hook_ != nullptr) hook_(context_);
        }
    }

private:
    progress_hook hook_ = nullptr;
    void* context_ = nullptr;
    std::uint64_t work_ = 0;
};

}  // namespace resampling

#endif
