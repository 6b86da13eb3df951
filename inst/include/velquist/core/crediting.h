// Crediting: adding a walk's weights, scaled by the carried products, into
// the estimates of the levels they reach.  This is the bulk of the arithmetic.
//
// The kernels are written once over the width of GCC vector types, whose
// operations the compiler emits as packed instructions, each lane rounded
// exactly like its scalar counterpart; with contraction off no multiply is
// ever fused into an add.  Every width therefore gives the same bits, and on
// x86 the widest that the processor has (AVX) is chosen at run time.
#ifndef VELQUIST_CORE_CREDITING_H
#define VELQUIST_CORE_CREDITING_H

#include "../velquist.h"

#include <cstring>

#ifndef VELQUIST_TALLY_CREDITS
// A benchmark build may count the credits (additions into the estimates) by
// defining this; the package itself never does.
#define VELQUIST_TALLY_CREDITS(count)
#endif

#if defined(__GNUC__)
#define VELQUIST_INLINE inline __attribute__((always_inline))
#define VELQUIST_PREFETCH(address) __builtin_prefetch(address)
#if defined(__x86_64__) || defined(__i386__)
#define VELQUIST_WIDE_CREDITS 1
#endif
#else
#define VELQUIST_INLINE inline
#define VELQUIST_PREFETCH(address) static_cast<void>(address)
#endif

namespace walking {

// A walk credits a run of weights w0 (the empty set, 1.0), w1, w2, ... to
// the levels from its own up to a first violated edge that never rises, so
// level k receives estimate[k] + w0 * carry[k] + w1 * carry[k] + ... summed
// from the left, over a prefix of the weights.  Instead of a pass over the
// estimates per weight, a few weights are held back and then added in one
// pass: each estimate is loaded and stored once for all of them, while every
// product and every sum is still one rounded operation in the same order.
// (1.0 * carry[k] is carry[k] exactly, so the empty set can be held like any
// other weight.)
const int held_weights = 4;

// Adds the first Q of the weights w to estimate[k] for k from `k` to end,
// one level at a time: estimate[k] = (estimate[k] + (w[0] * carry[k])) +
// (w[1] * carry[k]) ...
template <int Q>
VELQUIST_INLINE void add_weights_one_by_one(double* __restrict estimate,
                                            double const* __restrict carry, double const* w,
                                            unsigned int k, unsigned int end) {
    for (; k < end; ++k) {
        double c = carry[k];
        double a = estimate[k];
        for (int q = 0; q < Q; ++q) {
            double share = w[q] * c;
            a = a + share;
        }
        estimate[k] = a;
    }
}

#if defined(__GNUC__)
// `lanes` doubles side by side.  They are read from and written to the
// estimates at any double's address, by memcpy, which the compiler turns
// into unaligned vector moves (a type attribute for that would be lost when
// the type is a template argument).
template <int lanes> struct doubles;
template <> struct doubles<2> {
    typedef double type __attribute__((vector_size(16)));
};
template <> struct doubles<4> {
    typedef double type __attribute__((vector_size(32)));
};

// Vectors go in and out of these helpers by reference: passed by value, a
// vector wider than the target's registers would change the calling
// convention.
template <int lanes>
VELQUIST_INLINE void load(typename doubles<lanes>::type& v, double const* p) {
    std::memcpy(&v, p, sizeof v);
}
template <int lanes>
VELQUIST_INLINE void store(double* p, typename doubles<lanes>::type const& v) {
    std::memcpy(p, &v, sizeof v);
}
// Every lane of v set to x.
template <int lanes> VELQUIST_INLINE void splat(typename doubles<lanes>::type& v, double x) {
    typename doubles<lanes>::type every = {};
    for (int lane = 0; lane < lanes; ++lane) every[lane] = x;
    v = every;
}

// The same as add_weights_one_by_one for begin <= k < end, two vectors of
// `lanes` levels at a time; the levels left over go one by one.
template <int lanes, int Q>
VELQUIST_INLINE void add_weights(double* __restrict estimate, double const* __restrict carry,
                                 double const* w, unsigned int begin, unsigned int end) {
    typedef typename doubles<lanes>::type V;
    unsigned int k = begin;
    // The loops over the weights are unrolled, so that the weights stay in
    // registers.
    V weight[Q];
#pragma GCC unroll 4
    for (int q = 0; q < Q; ++q) splat<lanes>(weight[q], w[q]);
    for (; k + 2 * lanes <= end; k += 2 * lanes) {
        V c0, c1, a0, a1;
        load<lanes>(c0, carry + k);
        load<lanes>(c1, carry + k + lanes);
        load<lanes>(a0, estimate + k);
        load<lanes>(a1, estimate + k + lanes);
#pragma GCC unroll 4
        for (int q = 0; q < Q; ++q) {
            V const s0 = weight[q] * c0, s1 = weight[q] * c1;
            a0 = a0 + s0;
            a1 = a1 + s1;
        }
        store<lanes>(estimate + k, a0);
        store<lanes>(estimate + k + lanes, a1);
    }
    add_weights_one_by_one<Q>(estimate, carry, w, k, end);
}
#endif

// Adds the q held weights w[0..q-1], whose reaches (numbers of levels
// credited) r[0] >= r[1] >= ... never rise: every level below r[q-1] takes all
// of them, the levels from r[q-1] to r[q-2] all but the last, and so on.
// `lanes` is the width of the vectors used, 1 for none.
template <int lanes>
VELQUIST_INLINE void add_held_in(double* __restrict estimate, double const* __restrict carry,
                                 double const* w, unsigned int const* r, int q) {
    unsigned int begin = 0;
    for (int taken = q; taken > 0; --taken) {
        unsigned int end = r[taken - 1];
        if (end <= begin) continue;
#if defined(__GNUC__)
        switch (taken) {
        case 1: add_weights<lanes, 1>(estimate, carry, w, begin, end); break;
        case 2: add_weights<lanes, 2>(estimate, carry, w, begin, end); break;
        case 3: add_weights<lanes, 3>(estimate, carry, w, begin, end); break;
        default: add_weights<lanes, 4>(estimate, carry, w, begin, end); break;
        }
#else
        switch (taken) {
        case 1: add_weights_one_by_one<1>(estimate, carry, w, begin, end); break;
        case 2: add_weights_one_by_one<2>(estimate, carry, w, begin, end); break;
        case 3: add_weights_one_by_one<3>(estimate, carry, w, begin, end); break;
        default: add_weights_one_by_one<4>(estimate, carry, w, begin, end); break;
        }
#endif
        begin = end;
    }
}

// The ways of crediting that the walk picks from, one compiled per target:
// pairs of doubles (SSE2 on x86), and quads where the processor has AVX,
// whose wider registers and three-operand instructions do the same
// operations, in the same order, with fewer instructions.
inline void add_held(double* __restrict estimate, double const* __restrict carry, double const* w,
                     unsigned int const* r, int q) {
    add_held_in<2>(estimate, carry, w, r, q);
}

#if defined(VELQUIST_WIDE_CREDITS)
__attribute__((target("avx"))) inline void add_held_wide(double* __restrict estimate,
                                                         double const* __restrict carry,
                                                         double const* w, unsigned int const* r,
                                                         int q) {
    add_held_in<4>(estimate, carry, w, r, q);
}
#endif

typedef void (*crediting)(double* __restrict estimate, double const* __restrict carry,
                          double const* w, unsigned int const* r, int q);

// The widest crediting the processor has, unless `wide` forbids AVX.
inline crediting choose_crediting(bool wide) {
#if defined(VELQUIST_WIDE_CREDITS)
    __builtin_cpu_init();
    if (wide && __builtin_cpu_supports("avx")) return add_held_wide;
#else
    static_cast<void>(wide);
#endif
    return add_held;
}

// The weights of a walk's sets held back for crediting (see add_held) with
// their reaches, the empty set's first, and what they are credited to.
struct holding {
    crediting const credit;
    double* const credits;
    double const* const carried;
    double weight[held_weights];
    unsigned int reach[held_weights];
    int count;

    holding(crediting credit, double* credits, double const* carried, unsigned int empty_reach)
        : credit(credit), credits(credits), carried(carried), count(1) {
        weight[0] = 1.0;
        reach[0] = empty_reach;
    }

    // Holds the weight w of a set that reaches r levels; credits the held
    // weights once there are held_weights of them.
    void add(double w, unsigned int r) {
        VELQUIST_ASSERT_INDEX(count, held_weights);
        weight[count] = w;
        reach[count] = r;
        if (++count == held_weights) {
            credit(credits, carried, weight, reach, count);
            count = 0;
        }
    }

    // Credits what is still held, at the end of a walk.
    void flush() {
        if (count > 0) credit(credits, carried, weight, reach, count);
    }
};

}  // namespace walking

#endif
