// The estimator's state between walks and its levels: the working arrays,
// the carried products, the scales of the extended arithmetic and the count
// of work between calls of the progress hook.  The walks themselves are in
// walk.h, the entry points in estimator.h.
//
// The estimator credits every set a walk passes through to all edge prefixes
// in which that set is still independent: a set stays independent in later
// prefixes until its first violated edge, so one walk also credits later
// levels, scaled by the carry factors 1 - 2^-|e| of the edges in between.
// Every double operation is written out in the order that fixes the result
// bit for bit; the code is compiled without floating-point contraction so
// that no multiply is fused into an add.  The carried factor products are
// formed once per level, so crediting a set is an independent multiply-add
// per level (crediting.h).
//
// The extended arithmetic (extended.h) keeps every estimate as a double times
// a power of two of its own and multiplies the walk's weight and the carried
// products by powers of two whenever they leave a safe band; only where the
// plain computation would overflow or lose precision in the subnormal range
// do the two part.
#ifndef VELQUIST_CORE_ESTIMATION_H
#define VELQUIST_CORE_ESTIMATION_H

#include "../velquist.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "crediting.h"
#include "extended.h"
#include "polled_build.h"
#include "walk_record.h"

// The ways of walking and crediting that give the same doubles.  Each is
// chosen where it pays; a plan can forbid one, so that tests and benchmarks
// can run every path of one build and compare them bit for bit.
struct plan {
    // Walk hypergraphs of at most 64 vertices on bit masks.
    bool bit_masks = true;
    // Let the edge counters carry the sum of their vertices where it fits.
    bool vertex_sums = true;
    // Credit with AVX instructions where the processor has them.
    bool wide_credits = true;
};

namespace walking {

// Told after every level of an estimation how many of its `total` levels are
// done, for reporting progress; it may throw to abandon the estimation, as a
// progress hook may.
typedef void (*level_watch)(void* context, unsigned int done, unsigned int total);

// How much work (vertices and edges touched plus levels credited) passes
// between two calls of the progress hook: small enough for a prompt reaction,
// large enough for the hook's cost to vanish.
const unsigned long long hook_interval = 1ull << 20;

// Hypergraphs on up to this many vertices are walked on bit masks (see
// estimation::walk_bits), unless the plan says otherwise.
const unsigned int bits_limit = 64;


// How a walk with counters settles the edges of its prefix (see
// estimation::sample): with a branch on what each edge is left at, without
// one, or with a branch while counting how often an edge is left at 1.
enum settling { branching, unbranched, probing };

// One estimation: the working arrays and what carries over from one walk to
// the next; a walk itself works on a walker (core/walk.h), or on bit masks when
// there are at most bits_limit vertices.
//
// Between walks every edge counter holds its value at rest, kept in `start`
// (in the plain form the edge's size).  During a walk an edge's counter is
// the number of its vertices not yet in the set; excluding a vertex does not
// touch its edges.  An edge through an excluded vertex can never be
// completed, so its counter never reaches 0, and when it reaches 1 the edge
// has no undecided vertex left to exclude: both facts are read off the edge
// when (rarely) needed instead of being written for every edge of every
// excluded vertex.  A vertex taken into the set counts down only its edges
// below the first violated edge: the higher ones can neither be excluded
// through (they lie above the level) nor lower the first violated edge.
//
// Where vertex numbers leave room, a counter also carries, above the count,
// the sum of the edge's vertices not yet in the set (modulo the room, which
// is enough since vertex numbers fit in it): a vertex taken subtracts
// 1 + (t << shift) instead of 1, and when the count is down to 1 the sum is
// the one vertex left, without a look at the edge itself.  This form changes
// which memory is read, never which vertex is excluded.
//
// Of the weights carried from level to level only the previous level's is
// ever read again, so it is kept in a local of run().  A weight per level
// would take a double per edge; in its place go the counters' values at rest
// (half the room) or, for the walk on bit masks, which has no counters, the
// edges' masks (the same room).
//
// With the extended arithmetic, estimate[k] stands for estimate[k] *
// 2^exponent[k], the carried product of level k for carried[k] *
// 2^carried_exponent[k], and a walk's weight for w * 2^weight_exponent.  The
// crediting code is the same for both: it multiplies the weight by carry[k],
// which is the carried product expressed in the estimate's scale and the
// weight's, so that the product lands in the estimate's scale directly.  An
// estimate's scale only grows, and it grows with the weights that reach it:
// whenever a weight is rescaled, the estimates it is about to be credited to
// move up to its scale, which keeps every product at most 2^band there.
template <class arithmetic>
class estimation {
public:
    // Estimates the first `m` edges of `h` (at most all of them), walking as
    // `how` allows.
    estimation(hypergraph& h, unsigned int m, plan const& how, progress_hook hook, void* context)
        : h(h), m(m), n(h.nvertices), hook(hook), context(context),
          estimate(new double[m]),
          start(n > bits_limit || !how.bit_masks ? new unsigned int[m] : nullptr),
          edge_bits(n <= bits_limit && how.bit_masks ? new std::uint64_t[m] : nullptr),
          factor(new double[m]), carry(new double[m]),
          exponent(arithmetic::extended ? new std::int64_t[m] : nullptr),
          carried(arithmetic::extended ? new double[m] : nullptr),
          carried_exponent(arithmetic::extended ? new std::int64_t[m] : nullptr),
          singles(new unsigned int[count_singles(h, m)]),
          order_storage(polled_build<Permutation>(h.nvertices > (1u << 22), hook, context,
                                                  [n = h.nvertices] { return new Permutation(n); })),
          order(*order_storage), vertex_sums(how.vertex_sums),
          credit(choose_crediting(how.wide_credits)) {}

    // Runs the levels from `first` to m - 1 with a budget of `samples`
    // walks per level.  The levels before `first` are skipped, so the first
    // level run starts afresh: with first = m - 1 its estimate comes from
    // `samples` walks of its own, credited to it alone.
    void run(unsigned int samples, unsigned int first);
    // Records the weight of every walk of the first level run in `r` (or
    // none, with null).  Reading the weights leaves every estimate as it is.
    void record_walks(walk_record* r) { record = r; }
    // Has `watch` told after every level run (or no one, with null).
    void watch_levels(level_watch watch, void* context) {
        watcher = watch;
        watcher_context = context;
    }
    // The m estimates, passed to the caller; with the extended arithmetic
    // each is scaled by the power of two in exponents().
    double* release() { return estimate.release(); }
    std::int64_t const* exponents() const { return exponent.get(); }

private:
    hypergraph& h;
    unsigned int const m;
    unsigned int const n;
    progress_hook const hook;
    void* const context;
    std::unique_ptr<double[]> estimate;
    // Every edge counter's value at rest, to put the counters back from
    // (null for the walk on bit masks).
    std::unique_ptr<unsigned int[]> start;
    // Every edge as the mask of its vertices, bit v for vertex v (null
    // unless the walk is on bit masks).
    std::unique_ptr<std::uint64_t[]> edge_bits;
    std::unique_ptr<double[]> factor;
    // carry[k], for the current level j and k >= j: the product of the
    // factors of the edges j + 1 to k, built from the left, once per level
    // (with the extended arithmetic in the scale of estimate[k] and of the
    // current weight, see the class comment).
    std::unique_ptr<double[]> carry;
    // The extended arithmetic's powers of two and the carried products
    // themselves (null with plain doubles).
    std::unique_ptr<std::int64_t[]> exponent;
    std::unique_ptr<double[]> carried;
    std::unique_ptr<std::int64_t[]> carried_exponent;
    std::int64_t weight_exponent = 0;
    // How many levels from the current one have a carry rescaled for the
    // current weight, to be put back at the end of the walk.
    unsigned int rescaled_levels = 0;
    // The one-vertex edges in ascending order: their vertices are excluded
    // before every walk of a level at or above them.
    std::unique_ptr<unsigned int[]> singles;
    unsigned int nsingles = 0;
    // (At 10^8 vertices making the order takes a second: see polled_build.)
    std::unique_ptr<Permutation> order_storage;
    Permutation& order;
    bool const vertex_sums;
    crediting const credit;

    unsigned long long work = 0;
    // The form of the edge counters (see the class comment): with sums the
    // count takes the low `shift` bits (`mask`).  A count of 2 or more has
    // one of the bits `two_or_more` set; kept apart from `mask`, that test
    // stays one instruction (derived in place, the compiler turns it back
    // into a comparison).
    bool summed = false;
    unsigned int mask = ~0u;
    unsigned int shift = 0;
    unsigned int two_or_more = ~1u;
    bool settle_unbranched = false;
    unsigned int walks_since_probe = 0;
    walk_record* record = nullptr;
    level_watch watcher = nullptr;
    void* watcher_context = nullptr;

    static unsigned int count_singles(hypergraph const& h, unsigned int m);
    void set_up_counters();
    void keep_in_band(double& w, holding& held, unsigned int reach);
    void rescale_weight(double& w, holding& held, unsigned int reach);
    void end_walk(holding& held);
    // The skeleton that both walks share: the weights held for crediting
    // from `level` on, the vertices that the one-vertex edges of the prefix
    // forbid outright, and what every step does once the set has grown.
    holding hold(unsigned int level);
    template <class Forbid> void forbid_singles(unsigned int level, Forbid forbid) const;
    void settle_step(double& w, unsigned int& step, holding& held, unsigned int violated,
                     unsigned int level, unsigned int touched, unsigned long long& done);
    unsigned int* counted_down();
    void carry_products(unsigned int level);
    void sample(unsigned int level);
    void reshuffle();
    // What a walk counted down: all edges, and in a probing walk the edges of
    // the prefix and of those the ones left at 1.
    struct walk_tally {
        unsigned long long counted = 0;
        unsigned long long prefix = 0;
        unsigned long long forced = 0;
    };
    template <settling way, bool encoded> walk_tally walk(unsigned int level);
    template <bool encoded> void restore_pending(unsigned long long counted);
    void walk_bits(unsigned int level);
    void tick(unsigned long long amount);
    void pass(unsigned long long& done, unsigned long long amount) const;
};

template <class arithmetic>
unsigned int estimation<arithmetic>::count_singles(hypergraph const& h, unsigned int m) {
    unsigned int count = 0;
    for (unsigned int e = 0; e < m; ++e) count += h.edges[e].size == 1;
    return count;
}

// Adds `amount` to the count of work `done` and calls the hook when enough
// has passed.  A walk counts in a local of its own, which stays in a
// register, and hands it back to `work` at its end.
template <class arithmetic>
inline void estimation<arithmetic>::pass(unsigned long long& done,
                                         unsigned long long amount) const {
    done += amount;
    if (done >= hook_interval) {
        done = 0;
        if (hook != nullptr) hook(context);
    }
}

template <class arithmetic>
inline void estimation<arithmetic>::tick(unsigned long long amount) {
    pass(work, amount);
}

template <class arithmetic>
void estimation<arithmetic>::carry_products(unsigned int level) {
    double* const products = carry.get();
    double const* const factors = factor.get();
    unsigned int const end = m;
    walks_since_probe = 0;
    double g = 1.0;
    if (!arithmetic::extended) {
        products[level] = g;
        for (unsigned int k = level + 1; k < end; ++k) {
            g = g * factors[k];
            products[k] = g;
        }
    } else {
        // The same products, moved up by 2^band whenever they fall below
        // 2^-band; and every estimate that a level's walks credit gets room
        // for them first.
        double* const values = estimate.get();
        std::int64_t* const scale = exponent.get();
        double* const kept = carried.get();
        std::int64_t* const kept_scale = carried_exponent.get();
        std::int64_t e = 0;
        for (unsigned int k = level; k < end; ++k) {
            if (k > level) g = g * factors[k];
            if (g != 0.0 && g < 1.0 / band_top) {
                g = g * band_top;
                e -= band;
            }
            kept[k] = g;
            kept_scale[k] = e;
            if (values[k] > estimate_bound) {
                values[k] = shifted(values[k], -band);
                scale[k] += band;
            }
            products[k] = shifted(g, e - scale[k]);
        }
    }
    tick(m - level);
}

// Keeps the extended arithmetic's walk weight w below 2^band, and at least 1
// once it has been moved, just before the weight is held for levels up to
// `reach` from the current one.
template <class arithmetic>
VELQUIST_INLINE void estimation<arithmetic>::keep_in_band(double& w, holding& held,
                                                          unsigned int reach) {
    if (arithmetic::extended && (w >= band_top || (weight_exponent != 0 && w < 1.0)))
        rescale_weight(w, held, reach);
}

// Moves the weight w by 2^band and the scales of the estimates of the next
// `reach` levels with it.  The weights still held were scaled for the old
// weight scale, so they are credited first.  An estimate whose scale lies
// below that of the products now to come moves up to it: what it loses in
// the subnormal range lies 2^500 and more below those products.
template <class arithmetic>
void estimation<arithmetic>::rescale_weight(double& w, holding& held, unsigned int reach) {
    held.flush();
    held.count = 0;
    if (w >= band_top) {
        w = w / band_top;
        weight_exponent += band;
    } else {
        w = w * band_top;
        weight_exponent -= band;
    }
    unsigned int const level = static_cast<unsigned int>(held.credits - estimate.get());
    double* const values = estimate.get();
    std::int64_t* const scale = exponent.get();
    for (unsigned int k = level; k < level + reach; ++k) {
        std::int64_t const wanted = carried_exponent[k] + weight_exponent;
        if (scale[k] < wanted) {
            values[k] = shifted(values[k], scale[k] - wanted);
            scale[k] = wanted;
        }
        carry[k] = shifted(carried[k], wanted - scale[k]);
    }
    if (reach > rescaled_levels) rescaled_levels = reach;
}

// Credits what a walk still holds and, with the extended arithmetic, puts
// back the carries of the levels (rescaled_levels of them) that the moves of
// its weight rescaled.
template <class arithmetic>
VELQUIST_INLINE void estimation<arithmetic>::end_walk(holding& held) {
    held.flush();
    if (arithmetic::extended) {
        unsigned int const level = static_cast<unsigned int>(held.credits - estimate.get());
        for (unsigned int k = level; k < level + rescaled_levels; ++k)
            carry[k] = shifted(carried[k], carried_exponent[k] - exponent[k]);
        rescaled_levels = 0;
        weight_exponent = 0;
    }
}

// Chooses the form of the counters and sets every counter to its value at
// rest.  The counters carry sums when the count and a vertex number fit side
// by side in 32 bits, and the plan allows it.
template <class arithmetic>
void estimation<arithmetic>::set_up_counters() {
    unsigned int largest = 0;
    for (unsigned int e = 0; e < m; ++e)
        largest = h.edges[e].size > largest ? h.edges[e].size : largest;
    unsigned int bits = 1;
    while (bits < 32 && (largest >> bits) != 0) ++bits;
    if (!vertex_sums) bits = 32;
    if (bits < 32 && static_cast<unsigned long long>(n) <= (1ull << (32 - bits))) {
        summed = true;
        shift = bits;
        mask = (1u << bits) - 1;
        two_or_more = mask & ~1u;
    }
    unsigned long long total = 0;
    for (unsigned int e = 0; e < m; ++e) {
        list const& edge = h.edges[e];
        unsigned int sum = 0;
        if (summed)
            for (unsigned int i = 0; i < edge.size; ++i) sum += edge.elements[i];
        total += summed ? edge.size : 0;
        start[e] = edge.size + (sum << shift);
    }
    std::memcpy(h.pending, start.get(), sizeof(unsigned int) * m);
    tick(m + total);
}

template <class arithmetic>
void estimation<arithmetic>::run(unsigned int samples, unsigned int first) {
    // Setting up the vertex order and the arrays per edge took passes over
    // all of them: count them as work, so that a huge hypergraph reaches the
    // hook before its first walk.
    tick(static_cast<unsigned long long>(n) + m);
    for (unsigned int e = 0; e < m; ++e) estimate[e] = 0.0;
    if (arithmetic::extended)
        for (unsigned int e = 0; e < m; ++e) exponent[e] = 0;
    for (unsigned int e = 1; e < m; ++e) {
        unsigned int z = h.edges[e].size;
        // 2^-z is exact down to the smallest subnormal and 0 from z = 1075 on.
        double power = z >= 1075u ? 0.0 : std::ldexp(1.0, -static_cast<int>(z));
        factor[e] = 1.0 - power;
    }
    for (unsigned int e = 0; e < m; ++e)
        if (h.edges[e].size == 1) singles[nsingles++] = e;
    if (edge_bits) {
        unsigned long long total = 0;
        for (unsigned int e = 0; e < m; ++e) {
            list const& edge = h.edges[e];
            std::uint64_t bits_of_e = 0;
            for (unsigned int i = 0; i < edge.size; ++i)
                bits_of_e |= std::uint64_t(1) << edge.elements[i];
            edge_bits[e] = bits_of_e;
            total += edge.size;
        }
        tick(m + total);
    } else {
        set_up_counters();
    }

    double const budget = static_cast<double>(samples);
    double previous = 0.0;  // the weight the last level ended at
    for (unsigned int j = first; j < m; ++j) {
        double c = 0.0;
        if (j > first) c = factor[j] * previous;
        if (budget > c) carry_products(j);
        if (record != nullptr && j == first) {
            // A walk's weight is what it added to the estimate, taken in
            // the estimate's scale after the walk (which only ever rises).
            while (budget > c) {
                double const before = estimate[j];
                std::int64_t const before_scale = arithmetic::extended ? exponent[j] : 0;
                sample(j);
                std::int64_t const after_scale = arithmetic::extended ? exponent[j] : 0;
                record->add(estimate[j] - shifted(before, before_scale - after_scale), after_scale);
                c = c + 1.0;
            }
        }
        while (budget > c) {
            sample(j);
            c = c + 1.0;
        }
        estimate[j] = estimate[j] / c;
        previous = c;
        if (watcher != nullptr) watcher(watcher_context, j - first + 1, m - first);
    }
}

}  // namespace walking

#endif
