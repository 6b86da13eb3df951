// Exact samples of the hard-core model (uniform independent sets at
// fugacity 1) drawn backward through the sweep's table.
//
// The sweep (exact_count.h) with the weighted counts of weighted_count.h
// leaves after step t a count per state: the weight of the sets of the
// vertices decided so far that reach it.  Recording, at every step, the
// counts before it and where each state went (staying out, joining), a set
// is drawn from the end: a final state with probability proportional to its
// count, then at each step back one of the (state, decision) pairs that led
// to the current state, with probability proportional to the earlier count
// times the decision's weight.  That is the hard-core distribution exactly
// (up to the doubles' rounding of the counts), the vertices in no edge
// joining on their own with probability lambda / (1 + lambda).  The table
// takes a count and two successors per state and step; every uniform comes
// from R's generator, on the calling thread, in a fixed order: the final
// states of all samples, then step by step backward each sample's
// predecessor, then the vertices in no edge.
#ifndef VELQUIST_CORE_EXACT_SAMPLE_H
#define VELQUIST_CORE_EXACT_SAMPLE_H

#include <R_ext/Random.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "../velquist.h"
#include "exact_count.h"
#include "sweep.h"
#include "weighted_count.h"

namespace exact_sample {

// No successor: the decision was not allowed.
std::uint32_t const none = ~std::uint32_t(0);

// The weighted counts of the sweep with every step's counts and successors
// kept for the way back.
class recording_counts : public weighted::probability_counts {
public:
    struct step_record {
        unsigned int vertex;
        std::size_t first;   // its states' place in `kept`
        std::size_t states;  // the states before the step
    };
    std::vector<step_record> steps;
    std::vector<double> kept;
    std::vector<std::uint32_t> leave_to, join_to;  // per kept state: its successor, or none
    std::vector<unsigned int> free_vertices;

    // Refuses (std::bad_alloc) once the table would take more than
    // `most_bytes`; `told(context)` (may be null) hears of every step.
    recording_counts(double const* lambda_, double most_bytes_, progress_hook told_ = nullptr,
                     void* told_context_ = nullptr)
        : weighted::probability_counts(lambda_), most_bytes(most_bytes_), told(told_), told_context(told_context_) {}

    static double bytes_per_state() { return sizeof(double) + 2 * sizeof(std::uint32_t); }

    void at_vertex(unsigned int v) {
        weighted::probability_counts::at_vertex(v);
        vertex = v;
    }
    void joining(bool in) {
        weighted::probability_counts::joining(in);
        joined = in;
    }
    void start_step() {
        if (told != nullptr) told(told_context);
        weighted::probability_counts::start_step();
        if (static_cast<double>(kept.size() + now.size()) * bytes_per_state() > most_bytes) throw std::bad_alloc();
        steps.push_back(step_record{vertex, kept.size(), now.size()});
        kept.insert(kept.end(), now.begin(), now.end());
        leave_to.resize(kept.size(), none);
        join_to.resize(kept.size(), none);
    }
    void fresh(std::size_t from) {
        successor(from) = static_cast<std::uint32_t>(next.size());
        weighted::probability_counts::fresh(from);
    }
    void add(std::size_t to, std::size_t from) {
        successor(from) = static_cast<std::uint32_t>(to);
        weighted::probability_counts::add(to, from);
    }
    void double_all() { free_vertices.push_back(vertex); }

private:
    double most_bytes;
    progress_hook told;
    void* told_context;
    unsigned int vertex = 0;
    bool joined = false;

    std::uint32_t& successor(std::size_t from) {
        std::size_t const at = steps.back().first + from;
        return joined ? join_to[at] : leave_to[at];
    }
};

// A place below `weights.size()` drawn with probability proportional to its
// weight, from one uniform.
inline std::size_t draw(double const* weights, std::size_t count, double total) {
    double const u = unif_rand() * total;
    double sum = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(weights[i] > 0)) continue;
        sum += weights[i];
        last = i;
        if (u < sum) return i;
    }
    return last;
}

// Draws `samples` sets from the recorded sweep `c` (fugacities `lambda`),
// writing sample j's membership of vertex v at out[j * n + v] (1: in).
// Polls `hook` every so often; `told(context)` (may be null) hears of every
// step back.
inline void draw_back(recording_counts const& c, double const* lambda, unsigned int n, std::size_t samples,
                      unsigned char* out, progress_hook hook, void* context, progress_hook told = nullptr) {
    double since_poll = 0;
    auto poll = [&](double work) {
        since_poll += work;
        if (since_poll > 1e6) {
            since_poll = 0;
            if (hook != nullptr) hook(context);
        }
    };
    std::vector<std::size_t> current(samples);
    double total = 0;
    for (double x : c.now) total += x;
    for (std::size_t j = 0; j < samples; ++j) {
        current[j] = draw(c.now.data(), c.now.size(), total);
        poll(static_cast<double>(c.now.size()));
    }
    std::vector<std::size_t> offsets;
    std::vector<std::size_t> from;
    std::vector<double> weights;
    std::vector<unsigned char> joins;
    std::size_t after = c.now.size();  // the states after the step
    for (std::size_t t = c.steps.size(); t-- > 0;) {
        recording_counts::step_record const& r = c.steps[t];
        double const l = lambda[r.vertex];
        double const w_out = 1 / (1 + l), w_in = l / (1 + l);
        // The predecessors of every state after the step, by counting sort.
        offsets.assign(after + 1, 0);
        for (std::size_t i = 0; i < r.states; ++i) {
            std::uint32_t const a = c.leave_to[r.first + i], b = c.join_to[r.first + i];
            if (a != none) ++offsets[a + 1];
            if (b != none) ++offsets[b + 1];
        }
        for (std::size_t s = 0; s < after; ++s) offsets[s + 1] += offsets[s];
        from.resize(offsets[after]);
        weights.resize(offsets[after]);
        joins.resize(offsets[after]);
        std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
        for (std::size_t i = 0; i < r.states; ++i) {
            double const count = c.kept[r.first + i];
            std::uint32_t const a = c.leave_to[r.first + i], b = c.join_to[r.first + i];
            if (a != none) {
                std::size_t const at = fill[a]++;
                from[at] = i;
                weights[at] = count * w_out;
                joins[at] = 0;
            }
            if (b != none) {
                std::size_t const at = fill[b]++;
                from[at] = i;
                weights[at] = count * w_in;
                joins[at] = 1;
            }
        }
        for (std::size_t j = 0; j < samples; ++j) {
            std::size_t const s = current[j];
            std::size_t const first = offsets[s], count = offsets[s + 1] - first;
            double sum = 0;
            for (std::size_t k = 0; k < count; ++k) sum += weights[first + k];
            std::size_t const k = first + draw(weights.data() + first, count, sum);
            if (joins[k]) out[j * n + r.vertex] = 1;
            current[j] = from[k];
            poll(2.0 + static_cast<double>(count));
        }
        poll(4.0 * static_cast<double>(r.states));
        if (told != nullptr) told(context);
        after = r.states;
    }
    for (std::size_t j = 0; j < samples; ++j)
        for (unsigned int v : c.free_vertices)
            if (unif_rand() * (1 + lambda[v]) < lambda[v]) out[j * n + v] = 1;
}

}  // namespace exact_sample

#endif
