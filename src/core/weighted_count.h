// Exact weighted counts: the partition function of the hard-core model,
// Z(lambda) = the sum over independent sets I of the product of lambda_v over
// v in I, and the independence polynomial (the counts by size), over the
// sweep (exact_count.h) and the tree decomposition (decomposition_count.h).
//
// Both engines count a vertex that joins once and one that stays out once;
// here a vertex that joins is weighed by its fugacity lambda_v, and for the
// counts by size it also raises the size by one, so that a count is a
// polynomial in the size's variable with one coefficient per size 0 .. n.
// Three arithmetics:
//
// - for weighted counts as doubles or logarithms over the sweep, doubles
//   sharing a power of two in the form of probabilities: a vertex stays out
//   with weight 1 / (1 + lambda) and joins with weight lambda / (1 + lambda),
//   so no count ever grows past the number of states, and Z is the sum times
//   the product of (1 + lambda_v) over every vertex (kept apart, as a scaled
//   number).  These counts are the forward table that exact samples are drawn
//   backward through (exact_sample.h).
// - for counts by size as doubles or logarithms, every coefficient a scaled
//   number of its own (a mantissa and an exponent), so that sizes whose counts
//   lie hundreds of orders of magnitude apart keep their own precision; with
//   every fugacity 1 the coefficients stay exact while below 2^53.
// - for exact integers (whole fugacities only), multi-word integers of as
//   many words as the product of (1 + lambda_v) needs, per coefficient.
//
// Vertices in no edge of the prefix are kept apart and multiplied in at the
// end: a factor (1 + lambda_v), or (1 + lambda_v x) by size.
#ifndef VELQUIST_CORE_WEIGHTED_COUNT_H
#define VELQUIST_CORE_WEIGHTED_COUNT_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../velquist.h"
#include "count_arithmetic.h"
#include "decomposition_count.h"
#include "elimination_order.h"
#include "exact_count.h"
#include <velquist/core/scaled.h>
#include "sweep.h"

namespace weighted {

typedef sweep::word word;
typedef exact::big::number number;

// The bits that a count weighed by `lambda` (whole numbers, one per vertex)
// over `vertices` may take: at most the sum of log2(1 + lambda_v), rounded up
// per vertex, and a word to spare.
inline double bits_of(double const* lambda, std::size_t vertices) {
    double bits = 64;
    for (std::size_t v = 0; v < vertices; ++v) bits += std::ceil(std::log2(1.0 + lambda[v])) + 1;
    return bits;
}

// The most bits that one vertex of `lambda` adds.
inline std::size_t most_bits(double const* lambda, std::size_t vertices) {
    double most = 1;
    for (std::size_t v = 0; v < vertices; ++v) most = std::max(most, std::ceil(std::log2(1.0 + lambda[v])) + 1);
    return static_cast<std::size_t>(most);
}

// target += a * w over `limbs` words (the sum must fit).
inline void add_times(word* target, word const* a, word w, unsigned int limbs) {
    word carry = 0;
    for (unsigned int i = 0; i < limbs; ++i) {
        word high, low;
        exact::words::multiply_words(a[i], w, high, low);
        word sum = low + carry;
        high += sum < carry;
        word const t = target[i] + sum;
        high += t < sum;
        target[i] = t;
        carry = high;
    }
}

// The product of the polynomials `a` and (1 + lambda x), in scaled numbers.
inline void times_linear(std::vector<scaled>& a, double lambda) {
    a.push_back(scaled{0, 0});
    for (std::size_t k = a.size() - 1; k > 0; --k) {
        scaled moved = a[k - 1];
        moved.times(lambda);
        a[k].plus(moved);
    }
}

// Weighted counts as doubles sharing a power of two, in the form of
// probabilities (see the top of this file).  The sweep's counts of the
// hard-core model, and the forward table of its exact samples.
class probability_counts {
public:
    std::vector<double> now, next;
    std::int64_t exponent;

    explicit probability_counts(double const* lambda_)
        : now(1, 1.0), exponent(0), lambda(lambda_), out_weight(1), in_weight(0), weight(1), shrunk(0) {}

    void at_vertex(unsigned int v) {
        double const l = lambda[v];
        out_weight = 1 / (1 + l);
        in_weight = l / (1 + l);
        weight = out_weight;
        factor.times(1 + l);
        // A step shrinks the total by at most its 1 / (1 + lambda) (at most
        // 2^-1024), and no count passes the number of states: moving the
        // largest to 2^500 before the shrinking so far and this step's could
        // pass 400 bits keeps every count that matters normal, far from both
        // ends of the doubles.
        double const bits = std::log2(1 + l);
        if (shrunk + bits > 400) rescale();
        shrunk += bits;
    }
    void joining(bool in) { weight = in ? in_weight : out_weight; }
    void start_step() { next.clear(); }
    void fresh(std::size_t from) { next.push_back(now[from] * weight); }
    void add(std::size_t to, std::size_t from) { next[to] += now[from] * weight; }
    void finish_step() { now.swap(next); }
    // A vertex in no edge: its (1 + lambda) went into `factor`, and joining
    // or not, its probabilities add up to 1.
    void double_all() {}
    unsigned int words() const { return 1; }

    // Z as a scaled number.
    scaled total() const {
        double sum = 0;
        for (double x : now) sum += x;
        scaled out = factor;
        out.times(sum);
        out.times_power_of_two(exponent);
        return out;
    }

protected:
    double const* lambda;
    double out_weight, in_weight, weight;
    double shrunk;
    scaled factor = scaled::one();

    void rescale() {
        shrunk = 0;
        double const largest = *std::max_element(now.begin(), now.end());
        if (!(largest > 0)) return;
        int const e = scaling::exponent_of(largest) - 500;
        double const f = scaling::shifted(1.0, -e);
        for (double& x : now) x *= f;
        exponent += e;
    }
};

// Weighted counts by size: per state one scaled number per size 0 ..
// `degrees` - 1 (only those up to the steps taken can be other than 0).
class sized_counts {
public:
    std::vector<scaled> now, next;
    std::vector<unsigned int> free_vertices;

    sized_counts(double const* lambda_, unsigned int degrees_)
        : now(degrees_, scaled{0, 0}), lambda(lambda_), degrees(degrees_), top(1), in(false), l(1) {
        now[0] = scaled::one();
    }

    void at_vertex(unsigned int v) {
        vertex = v;
        l = lambda[v];
    }
    void joining(bool in_) { in = in_; }
    void start_step() {
        next.clear();
        reach = std::min(top + 1, degrees);
    }
    void fresh(std::size_t from) {
        next.resize(next.size() + degrees, scaled{0, 0});
        add(next.size() / degrees - 1, from);
    }
    void add(std::size_t to, std::size_t from) {
        scaled const* source = now.data() + from * degrees;
        scaled* target = next.data() + to * degrees;
        if (!in) {
            for (unsigned int k = 0; k < top; ++k)
                if (source[k].mantissa != 0) target[k].plus(source[k]);
            return;
        }
        for (unsigned int k = 0; k + 1 < reach; ++k) {
            if (source[k].mantissa == 0) continue;
            scaled moved = source[k];
            if (l != 1) moved.times(l);
            target[k + 1].plus(moved);
        }
    }
    void finish_step() {
        now.swap(next);
        top = reach;
    }
    void double_all() { free_vertices.push_back(vertex); }
    unsigned int words() const { return 2 * top; }

    // The coefficients of sizes 0 .. degrees - 1.
    std::vector<scaled> total() const {
        std::vector<scaled> sum(1, scaled{0, 0});
        sum.assign(degrees, scaled{0, 0});
        std::size_t const states = now.size() / degrees;
        for (std::size_t s = 0; s < states; ++s)
            for (unsigned int k = 0; k < degrees; ++k)
                if (now[s * degrees + k].mantissa != 0) sum[k].plus(now[s * degrees + k]);
        std::vector<scaled> out(sum.begin(), sum.begin() + top);
        for (unsigned int v : free_vertices) times_linear(out, lambda[v]);
        out.resize(degrees, scaled{0, 0});
        return out;
    }

private:
    double const* lambda;
    unsigned int degrees, top, reach = 1;
    bool in;
    double l;
    unsigned int vertex = 0;
};

// Exact weighted counts for whole fugacities: per state `degrees`
// coefficients (1: Z alone; n + 1: by size) of `limbs` words each.
class big_counts {
public:
    std::vector<word> now, next;
    std::vector<unsigned int> free_vertices;

    big_counts(double const* lambda_, unsigned int degrees_, unsigned int limbs_)
        : now(static_cast<std::size_t>(degrees_) * limbs_, 0), lambda(lambda_), degrees(degrees_), limbs(limbs_),
          stride(static_cast<std::size_t>(degrees_) * limbs_) {
        now[0] = 1;
    }

    void at_vertex(unsigned int v) {
        vertex = v;
        w = static_cast<word>(lambda[v]);
    }
    void joining(bool in_) { in = in_; }
    void start_step() { next.clear(); }
    void fresh(std::size_t from) {
        next.resize(next.size() + stride, 0);
        add(next.size() / stride - 1, from);
    }
    void add(std::size_t to, std::size_t from) {
        word const* source = now.data() + from * stride;
        word* target = next.data() + to * stride;
        if (!in) {
            exact::words::add(target, source, static_cast<unsigned int>(stride));
        } else if (degrees == 1) {
            add_times(target, source, w, limbs);
        } else {
            for (unsigned int k = 0; k + 1 < degrees; ++k)
                add_times(target + (k + 1) * limbs, source + k * limbs, w, limbs);
        }
    }
    void finish_step() { now.swap(next); }
    void double_all() { free_vertices.push_back(vertex); }
    unsigned int words() const { return static_cast<unsigned int>(std::min<std::size_t>(stride, 1u << 30)); }

    // The coefficients, each without leading zero words.
    std::vector<number> total() const {
        std::vector<number> out(degrees, exact::big::of(0));
        std::size_t const states = now.size() / stride;
        for (unsigned int k = 0; k < degrees; ++k) {
            std::vector<word> sum(limbs, 0);
            for (std::size_t s = 0; s < states; ++s)
                exact::words::add(sum.data(), now.data() + s * stride + k * limbs, limbs);
            exact::big::trim(sum);
            out[k] = sum;
        }
        for (unsigned int v : free_vertices) {
            number const l = exact::big::of(static_cast<std::uint64_t>(lambda[v]));
            if (degrees == 1) {
                number f = l;
                exact::big::add(f, exact::big::of(1));
                out[0] = exact::big::multiply(out[0], f);
            } else {
                for (unsigned int k = degrees - 1; k > 0; --k)
                    exact::big::add(out[k], exact::big::multiply(out[k - 1], l));
            }
        }
        return out;
    }

private:
    double const* lambda;
    unsigned int degrees, limbs;
    std::size_t stride;
    unsigned int vertex = 0;
    word w = 1;
    bool in = false;
};

// The budget of a sweep whose states take `per_count` bytes of counts each.
inline exact::budget sweep_budget(sweep::schedule const& s, double per_count, double room, double factor) {
    return exact::budget_for(s, per_count, room, factor);
}

// Z (`sized` false: one value) or its coefficients by size 0 .. n over the
// sweep `s`, as scaled numbers.
inline exact::tally sweep_scaled(sweep::schedule const& s, double const* lambda, bool sized, double room,
                                 double factor, progress_hook hook, void* context, std::vector<scaled>& out) {
    out.assign(sized ? s.steps + 1 : 1, scaled{0, 0});
    if (!sized) {
        probability_counts counts(lambda);
        exact::programme<probability_counts> p(s, counts, hook, context);
        exact::tally const t = p.run(sweep_budget(s, 2 * sizeof(double), room, factor));
        if (t.counted) out[0] = counts.total();
        return t;
    }
    sized_counts counts(lambda, s.steps + 1);
    exact::programme<sized_counts> p(s, counts, hook, context);
    exact::tally const t = p.run(sweep_budget(s, 2.0 * sizeof(scaled) * (s.steps + 1), room, factor));
    if (t.counted) out = counts.total();
    return t;
}

// The same exactly, for whole fugacities.
inline exact::tally sweep_big(sweep::schedule const& s, double const* lambda, bool sized, double room,
                              double factor, progress_hook hook, void* context, std::vector<number>& out) {
    unsigned int const degrees = sized ? s.steps + 1 : 1;
    unsigned int const limbs = static_cast<unsigned int>(bits_of(lambda, s.steps) / 64 + 1);
    big_counts counts(lambda, degrees, limbs);
    exact::programme<big_counts> p(s, counts, hook, context);
    exact::tally const t =
        p.run(sweep_budget(s, 2.0 * sizeof(word) * limbs * static_cast<double>(degrees), room, factor));
    out = t.counted ? counts.total() : std::vector<number>(degrees, exact::big::of(0));
    return t;
}

// Polynomials of scaled numbers for the tree decomposition's counts by size:
// a count of s vertices has coefficients of sizes 0 .. s.
struct scaled_polynomials {
    typedef scaled unit;
    static unsigned int stride(std::size_t vertices) { return static_cast<unsigned int>(vertices + 1); }
    static double bytes(unsigned int stride) { return sizeof(scaled) * static_cast<double>(stride); }
    static void one(unit* x) { x[0] = scaled::one(); }
    static unsigned int used(unit const* x, unsigned int length) {
        while (length > 0 && x[length - 1].mantissa == 0) --length;
        return length;
    }
    static double times(unit* out, unsigned int length, unit const* a, unsigned int la, unit const* b,
                        unsigned int lb, unsigned int& made) {
        la = used(a, la);
        lb = used(b, lb);
        if (la == 0 || lb == 0) {
            made = 0;
            return 1;
        }
        made = std::min(length, la + lb - 1);
        for (unsigned int k = 0; k < made; ++k) out[k] = scaled{0, 0};
        for (unsigned int i = 0; i < la; ++i) {
            if (a[i].mantissa == 0) continue;
            for (unsigned int j = 0; j < lb && i + j < made; ++j) {
                if (b[j].mantissa == 0) continue;
                scaled product = a[i];
                product.times(b[j].mantissa);
                product.times_power_of_two(b[j].exponent);
                out[i + j].plus(product);
            }
        }
        return static_cast<double>(la) * lb + la + lb;
    }
    static void add(unit* target, unsigned int, unit const* source, unsigned int made) {
        for (unsigned int k = 0; k < made; ++k)
            if (source[k].mantissa != 0) target[k].plus(source[k]);
    }
};

// Z or its coefficients by size over the decomposition `p` of `edges`
// (vertices 0 .. n - 1), as scaled numbers.
inline exact::tally decomposition_scaled(std::size_t n, std::vector<std::vector<unsigned int>> const& edges,
                                         elimination::plan const& p, double const* lambda, bool sized,
                                         double room, double factor, progress_hook hook, void* context,
                                         std::vector<scaled>& out) {
    std::vector<char> covered(n, 0);
    for (auto const& e : edges)
        for (unsigned int v : e) covered[v] = 1;
    if (!sized) {
        std::vector<scaled> weights(n);
        for (std::size_t v = 0; v < n; ++v) {
            weights[v] = scaled::one();
            weights[v].times(lambda[v]);
        }
        decomposition::programme<decomposition::scaled_numbers> run(n, edges, p, hook, context);
        run.weigh(&weights, 1, 1);
        exact::tally const t = run.run(decomposition::budget_for(sizeof(scaled) + 32, room, factor), room / 2);
        out.assign(1, scaled{0, 0});
        if (!t.counted) return t;
        scaled total = scaled::one();
        for (auto const& part : run.parts) {
            total.times(part[0].mantissa);
            total.times_power_of_two(part[0].exponent);
        }
        for (std::size_t v = 0; v < n; ++v)
            if (!covered[v]) total.times(1 + lambda[v]);
        out[0] = total;
        return t;
    }
    std::vector<scaled> weights(2 * n, scaled{0, 0});
    for (std::size_t v = 0; v < n; ++v) {
        weights[2 * v + 1] = scaled::one();
        weights[2 * v + 1].times(lambda[v]);
    }
    decomposition::programme<scaled_polynomials> run(n, edges, p, hook, context);
    run.weigh(&weights, 2, 1);
    exact::tally const t =
        run.run(decomposition::budget_for(sizeof(scaled) * (n + 1.0) + 32, room, factor), room / 2);
    out.assign(n + 1, scaled{0, 0});
    if (!t.counted) return t;
    std::vector<scaled> total(1, scaled::one());
    for (auto const& part : run.parts) {
        std::vector<scaled> next(total.size() + part.size(), scaled{0, 0});
        unsigned int made = 0;
        scaled_polynomials::times(next.data(), static_cast<unsigned int>(next.size()), total.data(),
                                  static_cast<unsigned int>(total.size()), part.data(),
                                  static_cast<unsigned int>(part.size()), made);
        next.resize(std::max(made, 1u));
        total.swap(next);
    }
    for (std::size_t v = 0; v < n; ++v)
        if (!covered[v]) times_linear(total, lambda[v]);
    for (std::size_t k = 0; k < total.size() && k <= n; ++k) out[k] = total[k];
    return t;
}

// Z exactly over the decomposition, for whole fugacities (not by size).
inline exact::tally decomposition_big(std::size_t n, std::vector<std::vector<unsigned int>> const& edges,
                                      elimination::plan const& p, double const* lambda, double room, double factor,
                                      progress_hook hook, void* context, number& out) {
    std::vector<char> covered(n, 0);
    for (auto const& e : edges)
        for (unsigned int v : e) covered[v] = 1;
    std::vector<word> weights(n);
    for (std::size_t v = 0; v < n; ++v) weights[v] = static_cast<word>(lambda[v]);
    std::size_t const scale = most_bits(lambda, n);
    decomposition::programme<decomposition::exact_words> run(n, edges, p, hook, context);
    run.weigh(&weights, 1, scale);
    exact::tally const t = run.run(
        decomposition::budget_for(8.0 * (static_cast<double>(n * scale) / 64.0 + 1) + 32, room, factor), room / 2);
    out = exact::big::of(0);
    if (!t.counted) return t;
    number total = exact::big::of(1);
    for (auto const& part : run.parts) {
        number x(part.begin(), part.end());
        exact::big::trim(x);
        total = exact::big::multiply(total, x);
    }
    for (std::size_t v = 0; v < n; ++v)
        if (!covered[v]) {
            number f = exact::big::of(static_cast<std::uint64_t>(lambda[v]));
            exact::big::add(f, exact::big::of(1));
            total = exact::big::multiply(total, f);
        }
    out = total;
    return t;
}

}  // namespace weighted

#endif
