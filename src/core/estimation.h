// The walk of the independent-set estimator, written once for two kinds of
// arithmetic: plain doubles, and doubles with an exponent of their own kept
// beside them so that counts far past the double range neither overflow nor
// underflow.
//
// A walk takes the vertices in a random order, adding each to the set unless
// that would complete an edge of the current prefix; vertices that would are
// struck out as soon as they are forced.  Every set met on the way is credited
// with the product of the choices it had (divided by the step number), which
// makes each walk an unbiased estimate.  A set stays independent in later
// prefixes until its first violated edge, so one walk also credits later
// levels, scaled by the carry factors 1 - 2^-|e| of the edges in between.
//
// Every double operation below is written out in the order that fixes the
// result bit for bit; the code is compiled without floating-point contraction
// so that no multiply is fused into an add.  The speed comes from doing each
// required operation once and without dependency chains: the carried factor
// products are formed once per level, so crediting a set is an independent
// multiply-add per level that the compiler turns into vector instructions,
// and a walk only pays for the vertices and edges it touches, with its state
// in registers.
//
// The extended arithmetic keeps every estimate as a double times a power of
// two of its own and multiplies the walk's weight and the carried products by
// powers of two whenever they leave a safe band.  Multiplying by a power of
// two is exact, and a product or sum of the scaled doubles is rounded at the
// same place as the product or sum of the values they stand for, so wherever
// the plain computation stays among normal doubles the extended one carries
// exactly the same values; only where the plain one would overflow or lose
// precision in the subnormal range do the two part.
#ifndef VELQUIST_CORE_ESTIMATION_H
#define VELQUIST_CORE_ESTIMATION_H

#include "../velquist.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#ifndef VELQUIST_TALLY_CREDITS
// A benchmark build may count the credits (additions into the estimates) by
// defining this; the package itself never does.
#define VELQUIST_TALLY_CREDITS(count)
#endif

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

// Plain doubles: the estimates as the module returns them.
struct plain_arithmetic {
    static const bool extended = false;
};

// Doubles with a separate power of two: every estimate k stands for
// value[k] * 2^exponent[k].
struct extended_arithmetic {
    static const bool extended = true;
};

// Everything here has internal linkage: each library compiles the walk in
// one source file, where the compiler sees every caller and inlines as it
// did when the walk lived in that file alone.
namespace {
namespace walking {


// Forward Fisher-Yates over the positions from `from` to `to` - 1 of the
// first `size` items of `order`, one draw each.  Position i holds its final
// item as soon as its swap is done, so the inverse, when wanted, is written
// in the same pass instead of a second sweep over the order.
template <bool with_inverse>
inline void shuffle_positions(unsigned int* order, unsigned int* inverse, unsigned int size,
                              unsigned int from, unsigned int to) {
    for (unsigned int i = from; i < to; ++i) {
        double u = unif_rand();
        unsigned int k = static_cast<unsigned int>(static_cast<double>(size - i) * u);
        unsigned int item = order[i + k];
        order[i + k] = order[i];
        order[i] = item;
        if (with_inverse) inverse[item] = i;
    }
}

// Reshuffles the first `size` items of `order` in place, size - 1 draws.
template <bool with_inverse>
void shuffle(unsigned int* order, unsigned int* inverse, unsigned int size) {
    if (size == 0) return;
    unsigned int const last = size - 1;
    shuffle_positions<with_inverse>(order, inverse, size, 0, last);
    if (with_inverse) inverse[order[last]] = last;
}

// The first position from `from` on whose skip mark is 0, or `size`.  Runs
// of marks are read eight at a time: the lowest zero byte of a word is found
// with the classic carry trick, so the usual short run costs no loop.
inline unsigned int first_unskipped(unsigned char const* skip, unsigned int from,
                                    unsigned int size) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    unsigned long long const ones = 0x0101010101010101ull;
    unsigned long long const highs = 0x8080808080808080ull;
    while (from + 8 <= size) {
        unsigned long long word;
        std::memcpy(&word, skip + from, sizeof word);
        unsigned long long zero = (word - ones) & ~word & highs;
        if (zero != 0) return from + static_cast<unsigned int>(__builtin_ctzll(zero) >> 3);
        from += 8;
    }
#endif
    while (from < size && skip[from] != 0) ++from;
    return from;
}


// How much work (vertices and edges touched plus levels credited) passes
// between two calls of the progress hook: small enough for a prompt reaction,
// large enough for the hook's cost to vanish.
const unsigned long long hook_interval = 1ull << 20;

// Crediting.  A walk credits a run of weights w0 (the empty set, 1.0), w1,
// w2, ... to the levels from its own up to a first violated edge that never
// rises, so level k receives estimate[k] + w0 * carry[k] + w1 * carry[k] + ...
// summed from the left, over a prefix of the weights.  Instead of a pass over
// the estimates per weight, a few weights are held back and then added in one
// pass: each estimate is loaded and stored once for all of them, while every
// product and every sum is still one rounded operation in the same order.
// (1.0 * carry[k] is carry[k] exactly, so the empty set can be held like any
// other weight.)
const int held_weights = 4;

// With plain counters, how many edges of the prefix a vertex counts down
// before it settles them, when it settles them without a branch on each.
const unsigned int block = 64;

// From how many vertices on the walk fetches list headers eight vertices
// ahead instead of one (16 bytes each: 256 KiB of headers).
const unsigned int far_ahead_from = 16384;

// How often a walk measures which way of settling suits the hypergraph.
const unsigned int probe_interval = 16;

// The credits are the bulk of the arithmetic.  They are written with GCC
// vector types, whose operations the compiler emits as packed instructions,
// each lane rounded exactly like its scalar counterpart; with contraction off
// no multiply is ever fused into an add.  On x86 a second copy is compiled for
// AVX and chosen at run time when the processor has it: its wider registers
// and three-operand instructions do the same operations, in the same order,
// with fewer instructions, so both copies give the same bits.
#if defined(__GNUC__)
#define VELQUIST_INLINE inline __attribute__((always_inline))
#define VELQUIST_PREFETCH(address) __builtin_prefetch(address)
#if defined(__x86_64__) || defined(__i386__)
#define VELQUIST_WIDE_CREDITS 1
#endif
// Two doubles side by side.
typedef double pair __attribute__((vector_size(16), aligned(8), may_alias));
inline pair load_pair(double const* p) { return *reinterpret_cast<pair const*>(p); }
inline void store_pair(double* p, pair v) { *reinterpret_cast<pair*>(p) = v; }
#else
#define VELQUIST_INLINE inline
#define VELQUIST_PREFETCH(address) static_cast<void>(address)
#endif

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

// The same for begin <= k < end, four levels at a time in pairs.
template <int Q>
VELQUIST_INLINE void add_weights(double* __restrict estimate, double const* __restrict carry,
                                 double const* w, unsigned int begin, unsigned int end) {
    unsigned int k = begin;
#if defined(__GNUC__)
    pair const w0 = {w[0], w[0]};
    pair const w1 = {Q > 1 ? w[1] : 0.0, Q > 1 ? w[1] : 0.0};
    pair const w2 = {Q > 2 ? w[2] : 0.0, Q > 2 ? w[2] : 0.0};
    pair const w3 = {Q > 3 ? w[3] : 0.0, Q > 3 ? w[3] : 0.0};
    for (; k + 4 <= end; k += 4) {
        pair c0 = load_pair(carry + k), c1 = load_pair(carry + k + 2);
        pair a0 = load_pair(estimate + k), a1 = load_pair(estimate + k + 2);
        pair s0 = w0 * c0, s1 = w0 * c1;
        a0 = a0 + s0;
        a1 = a1 + s1;
        if (Q > 1) {
            s0 = w1 * c0;
            s1 = w1 * c1;
            a0 = a0 + s0;
            a1 = a1 + s1;
        }
        if (Q > 2) {
            s0 = w2 * c0;
            s1 = w2 * c1;
            a0 = a0 + s0;
            a1 = a1 + s1;
        }
        if (Q > 3) {
            s0 = w3 * c0;
            s1 = w3 * c1;
            a0 = a0 + s0;
            a1 = a1 + s1;
        }
        store_pair(estimate + k, a0);
        store_pair(estimate + k + 2, a1);
    }
#endif
    add_weights_one_by_one<Q>(estimate, carry, w, k, end);
}

// Adds the q held weights w[0..q-1], whose reaches (numbers of levels
// credited) r[0] >= r[1] >= ... never rise: every level below r[q-1] takes all
// of them, the levels from r[q-1] to r[q-2] all but the last, and so on.
inline void add_held(double* __restrict estimate, double const* __restrict carry, double const* w,
              unsigned int const* r, int q) {
    unsigned int begin = 0;
    for (int taken = q; taken > 0; --taken) {
        unsigned int end = r[taken - 1];
        if (end <= begin) continue;
        switch (taken) {
        case 1: add_weights<1>(estimate, carry, w, begin, end); break;
        case 2: add_weights<2>(estimate, carry, w, begin, end); break;
        case 3: add_weights<3>(estimate, carry, w, begin, end); break;
        default: add_weights<4>(estimate, carry, w, begin, end); break;
        }
        begin = end;
    }
}

#if defined(VELQUIST_WIDE_CREDITS)
// Four doubles side by side, for AVX.
typedef double quad __attribute__((vector_size(32), aligned(8), may_alias));

// add_weights with AVX, eight levels at a time in quads.
template <int Q>
__attribute__((target("avx"))) VELQUIST_INLINE void add_weights_wide(
    double* __restrict estimate, double const* __restrict carry, double const* w,
    unsigned int begin, unsigned int end) {
    unsigned int k = begin;
    quad const w0 = {w[0], w[0], w[0], w[0]};
    quad const w1 = {Q > 1 ? w[1] : 0.0, Q > 1 ? w[1] : 0.0, Q > 1 ? w[1] : 0.0, Q > 1 ? w[1] : 0.0};
    quad const w2 = {Q > 2 ? w[2] : 0.0, Q > 2 ? w[2] : 0.0, Q > 2 ? w[2] : 0.0, Q > 2 ? w[2] : 0.0};
    quad const w3 = {Q > 3 ? w[3] : 0.0, Q > 3 ? w[3] : 0.0, Q > 3 ? w[3] : 0.0, Q > 3 ? w[3] : 0.0};
    for (; k + 8 <= end; k += 8) {
        for (unsigned int u = 0; u < 8; u += 4) {
            quad const c = *reinterpret_cast<quad const*>(carry + k + u);
            quad a = *reinterpret_cast<quad const*>(estimate + k + u);
            quad s = w0 * c;
            a = a + s;
            if (Q > 1) {
                s = w1 * c;
                a = a + s;
            }
            if (Q > 2) {
                s = w2 * c;
                a = a + s;
            }
            if (Q > 3) {
                s = w3 * c;
                a = a + s;
            }
            *reinterpret_cast<quad*>(estimate + k + u) = a;
        }
    }
    add_weights_one_by_one<Q>(estimate, carry, w, k, end);
}

// add_held with AVX.
__attribute__((target("avx"))) inline void add_held_wide(double* __restrict estimate,
                                                  double const* __restrict carry,
                                                  double const* w, unsigned int const* r,
                                                  int q) {
    unsigned int begin = 0;
    for (int taken = q; taken > 0; --taken) {
        unsigned int end = r[taken - 1];
        if (end <= begin) continue;
        switch (taken) {
        case 1: add_weights_wide<1>(estimate, carry, w, begin, end); break;
        case 2: add_weights_wide<2>(estimate, carry, w, begin, end); break;
        case 3: add_weights_wide<3>(estimate, carry, w, begin, end); break;
        default: add_weights_wide<4>(estimate, carry, w, begin, end); break;
        }
        begin = end;
    }
}
#endif

typedef void (*crediting)(double* __restrict estimate, double const* __restrict carry,
                          double const* w, unsigned int const* r, int q);

inline crediting choose_crediting(plan const& how) {
#if defined(VELQUIST_WIDE_CREDITS)
    __builtin_cpu_init();
    if (how.wide_credits && __builtin_cpu_supports("avx")) return add_held_wide;
#else
    static_cast<void>(how);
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

// The state of one walk, held apart from the estimation so that the compiler
// can keep it in registers: a store into one of the byte arrays may alias any
// field of an object in memory and would force every such field to be
// reloaded after it.
struct walker {
    unsigned char* const decided;
    unsigned int* const pending;
    list const* const edges;
    unsigned int const* const items;
    unsigned int* const inverse;
    unsigned char* const skip;
    unsigned int const size;
    unsigned int const mask;
    unsigned int const shift;
    unsigned int cursor;
    unsigned int remaining;

    // Strikes y out of the walk: it can no longer join the set.
    void exclude(unsigned int y) {
        VELQUIST_ASSERT_INDEX(y, size);
        decided[y] = 1;
        unsigned int const position = inverse[y];
        VELQUIST_ASSERT_INDEX(position, size);
        skip[position] = 1;
        // Only a mark under the cursor moves it.
        if (position == cursor) cursor = first_unskipped(skip, position + 1, size);
        --remaining;
    }

    // The next vertex of the order, or `size` once it is used up.
    unsigned int next() {
        if (cursor >= size) {
            cursor = 0;
            return size;
        }
        unsigned int const item = items[cursor];
        cursor = first_unskipped(skip, cursor + 1, size);
        return item;
    }

    // Strikes out y, the one vertex of an edge not in the set, now that the
    // last of the others, t, has joined.  y is either undecided or already
    // excluded (had it joined the set, t could not have), and it is struck
    // out without a branch on which, since marking an excluded vertex again
    // changes nothing: that pays where the answer is hard to predict.  (An
    // edge naming t twice can leave t itself.)
    void exclude_unasked(unsigned int y, unsigned int t) {
        if (y == t) return;
        VELQUIST_ASSERT_INDEX(y, size);
        unsigned int const live = decided[y] == 0;
        decided[y] = 1;
        unsigned int const position = inverse[y];
        skip[position] |= static_cast<unsigned char>(live);
        remaining -= live;
        // The cursor never rests on an excluded vertex.
        if (position == cursor) cursor = first_unskipped(skip, position + 1, size);
    }

    // All vertices of edge x but one are in the set, the last of them t: the
    // missing one may not join.  When the edge has an excluded vertex,
    // nothing is undecided and the edge is harmless.  (So is an edge that
    // names a vertex twice: the bound keeps such input from reading past the
    // edge.)  Pairs are the common case, and their other end is the one; with
    // `unasked` it is struck out as above, which costs stores where the
    // answer is easy to predict.
    template <bool unasked>
    void exclude_last_of(unsigned int x, unsigned int t) {
        list const& edge = edges[x];
        unsigned int const* const vertices = edge.elements;
        unsigned int const count = edge.size;
        if (count == 2) {
            unsigned int const y = vertices[0] ^ vertices[1] ^ t;
            if (unasked)
                exclude_unasked(y, t);
            else if (decided[y] == 0)
                exclude(y);
            return;
        }
        unsigned int i = 0;
        while (i < count && decided[vertices[i]] != 0) ++i;
        if (i < count) exclude(vertices[i]);
    }

    // Counts down the edges of vertex t (its incidence list `edges_of_t`)
    // for a walk at `level`, as the walk's own loop does, but without a
    // branch on what each edge of the prefix is left at, and returns how many
    // edges it counted.  This pays when edges left at 1 are neither rare nor
    // the rule, so that such a branch would often go the wrong way.  The edges
    // of the prefix come first in the ascending list.  (An edge of the prefix
    // is never completed, since its last vertex goes first; input naming a
    // vertex twice can bring one to 0, which is ignored.)
    //
    // With sums in the counters every edge of the prefix strikes out a
    // vertex: the one left when the edge is down to 1, else t itself, which
    // changes nothing; the cursor is moved on once after all of them.  With
    // plain counters the edges left at 1 are noted in blocks and settled
    // after each block.  Either way exclusions touch only the decided flags
    // and the order, never a counter, so doing them later changes nothing.
    template <bool encoded>
    unsigned int count_down_unbranched(unsigned int t, unsigned int const* edges_of_t,
                                       unsigned int degree, unsigned int level,
                                       unsigned int& violated) {
        unsigned int i = 0;
        unsigned int const unit = encoded ? 1u + (t << shift) : 1u;
        if (encoded) {
            for (; i < degree; ++i) {
                unsigned int const x = edges_of_t[i];
                if (x > level) break;
                unsigned int const p = pending[x] - unit;
                pending[x] = p;
                unsigned int const one = (p & mask) == 1;
                unsigned int const y = t ^ (((p >> shift) ^ t) & (0u - one));
                VELQUIST_ASSERT_INDEX(y, size);
                unsigned int const live = decided[y] == 0;
                decided[y] = 1;
                skip[inverse[y]] |= static_cast<unsigned char>(live);
                remaining -= live;
            }
            cursor = first_unskipped(skip, cursor, size);
        } else {
            while (i < degree && edges_of_t[i] <= level) {
                unsigned int forced[block];
                unsigned int nforced = 0;
                unsigned int const stop = degree - i < block ? degree : i + block;
                for (; i < stop; ++i) {
                    unsigned int const x = edges_of_t[i];
                    if (x > level) break;
                    unsigned int const p = pending[x] - 1u;
                    pending[x] = p;
                    forced[nforced] = x;
                    nforced += p == 1;
                }
                for (unsigned int f = 0; f < nforced; ++f) exclude_last_of<false>(forced[f], t);
            }
        }
        // Above the level only a completed edge matters, and only below the
        // first violated edge.
        for (; i < degree; ++i) {
            unsigned int const x = edges_of_t[i];
            if (x >= violated) break;
            unsigned int const p = pending[x] - unit;
            pending[x] = p;
            if ((encoded ? p & mask : p) == 0) {
                violated = x;
                return i + 1;
            }
        }
        return i;
    }
};

// Hypergraphs on up to this many vertices are walked on bit masks (see
// estimation::walk_bits), unless the plan says otherwise.
const unsigned int bits_limit = 64;

// The band that the extended arithmetic keeps its walk weight and carried
// products in, and the bound on a scaled estimate checked before each level.
// A walk's weight lies between 1 and 2^n, and a level adds at most 2^31 walks
// of at most 2^32 + 1 sets each, each set below 2^band in the estimate's
// scale: from at most 2^estimate_bound an estimate stays below 2^1023.
const int band = 512;
const double band_top = 13407807929942597099574024998205846127479365820592393377723561443721764030073546976801874298166903427690031858186486050853753882811946569946433649006084096.0;  // 2^512
const double estimate_bound = 8.4510040015215293e+270;  // 2^900

// x * 2^e for any e: past the double range the result is 0 or infinite all
// the same, so the power is clamped to what ldexp takes.
inline double shifted(double x, std::int64_t e) {
    if (e > 4096) e = 4096;
    if (e < -4096) e = -4096;
    return std::ldexp(x, static_cast<int>(e));
}

// What the walks of one level weighed, walk by walk: a walk's weight is all
// it credited to its own level, and the estimate is their mean.  Kept are
// the sum of their squares and the logarithms of the largest ones, from
// which the caller derives a standard error, the effective sample size and
// the shape of the upper tail.  Weights of any size are taken, as
// value * 2^exponent; an overflowed plain weight counts as infinite.
struct walk_record {
    // Keeps the logarithms of the `keep` largest weights.
    explicit walk_record(unsigned int keep) : keep(keep) { largest.reserve(keep); }

    unsigned int const keep;
    unsigned long long walks = 0;
    // The sum of the squared weights, square_value * 2^square_exponent.
    double square_value = 0.0;
    std::int64_t square_exponent = 0;
    // The logarithms of the largest weights, as a heap with the smallest of
    // them on top (sorted() gives them in falling order).
    std::vector<double> largest;

    void add(double value, std::int64_t exponent) {
        ++walks;
        double logarithm;
        if (!(value < HUGE_VAL)) {  // overflowed, or infinity minus infinity
            square_value = HUGE_VAL;
            logarithm = HUGE_VAL;
        } else if (value > 0.0) {
            int e = 0;
            double const fraction = std::frexp(value, &e);
            std::int64_t const power = exponent + e;
            logarithm = std::log(fraction) + static_cast<double>(power) * 0.69314718055994530942;
            add_square(fraction * fraction, 2 * power);
        } else {
            logarithm = -HUGE_VAL;
        }
        if (keep == 0) return;
        std::greater<double> const above;
        if (largest.size() < keep) {
            largest.push_back(logarithm);
            std::push_heap(largest.begin(), largest.end(), above);
        } else if (logarithm > largest.front()) {
            std::pop_heap(largest.begin(), largest.end(), above);
            largest.back() = logarithm;
            std::push_heap(largest.begin(), largest.end(), above);
        }
    }

    // The kept logarithms in falling order.
    std::vector<double> sorted() const {
        std::vector<double> out(largest);
        std::sort(out.begin(), out.end(), std::greater<double>());
        return out;
    }

    // The natural logarithm of the sum of squares (-inf with no walk).
    double log_square_sum() const {
        if (!(square_value > 0.0)) return -HUGE_VAL;
        return std::log(square_value) + static_cast<double>(square_exponent) * 0.69314718055994530942;
    }

private:
    // Adds t * 2^e, t in [1/4, 1), keeping the sum in the larger scale.
    void add_square(double t, std::int64_t e) {
        if (!(square_value < HUGE_VAL)) return;
        if (square_value == 0.0) {
            square_value = t;
            square_exponent = e;
        } else if (e > square_exponent) {
            square_value = shifted(square_value, square_exponent - e) + t;
            square_exponent = e;
        } else {
            square_value = square_value + shifted(t, e - square_exponent);
        }
    }
};

// The number of one bits of x, without a processor instruction for it.
inline unsigned int count_bits(std::uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned int>((x * 0x0101010101010101ull) >> 56);
}

// How a walk with counters settles the edges of its prefix (see
// estimation::sample): with a branch on what each edge is left at, without
// one, or with a branch while counting how often an edge is left at 1.
enum settling { branching, unbranched, probing };

// One estimation: the working arrays and what carries over from one walk to
// the next; a walk itself works on a walker (above), or on bit masks when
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
          singles(new unsigned int[count_singles(h, m)]), order(n), vertex_sums(how.vertex_sums),
          credit(choose_crediting(how)) {}

    // Runs the levels from `first` to m - 1 with a budget of `samples`
    // walks per level.  The levels before `first` are skipped, so the first
    // level run starts afresh: with first = m - 1 its estimate comes from
    // `samples` walks of its own, credited to it alone.
    void run(unsigned int samples, unsigned int first);
    // Records the weight of every walk of the first level run in `r` (or
    // none, with null).  Reading the weights leaves every estimate as it is.
    void record_walks(walk_record* r) { record = r; }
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
    unsigned int rescaled = 0;
    // The one-vertex edges in ascending order: their vertices are excluded
    // before every walk of a level at or above them.
    std::unique_ptr<unsigned int[]> singles;
    unsigned int nsingles = 0;
    Permutation order;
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

    static unsigned int count_singles(hypergraph const& h, unsigned int m);
    void set_up_counters();
    void keep_in_band(double& w, holding& held, unsigned int reach);
    void rescale_weight(double& w, holding& held, unsigned int reach);
    void end_walk(holding& held);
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

// Keeps the extended arithmetic's walk weight w between 1 and 2^band once
// it has been rescaled, just before the weight is held for levels up to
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
    if (reach > rescaled) rescaled = reach;
}

// Credits what a walk still holds and, with the extended arithmetic, puts
// back the carries that its weight rescaled.
template <class arithmetic>
VELQUIST_INLINE void estimation<arithmetic>::end_walk(holding& held) {
    held.flush();
    if (arithmetic::extended) {
        unsigned int const level = static_cast<unsigned int>(held.credits - estimate.get());
        for (unsigned int k = level; k < level + rescaled; ++k)
            carry[k] = shifted(carried[k], carried_exponent[k] - exponent[k]);
        rescaled = 0;
        weight_exponent = 0;
    }
}

// Puts every edge counter back to its value at rest, the cheaper way: by
// counting back up what each vertex of the set counted down, or by copying
// all of them from `start`.  The copy streams through memory several counters
// a cycle, while counting back is a scattered update per counter and a loop
// per vertex, so it only wins when the walk touched a small part of the
// counters.  A vertex in the set is never looked up in `inverse` again during
// its walk (only undecided vertices are excluded), so its entry there holds
// how many of its edges it counted down; the next reshuffle rebuilds
// `inverse` anyway.
template <class arithmetic>
template <bool encoded>
void estimation<arithmetic>::restore_pending(unsigned long long counted) {
    unsigned int* const pending = h.pending;
    if (counted + n < m / 8) {
        unsigned int const* const items = order.order;
        unsigned char const* const skip = order.skip;
        unsigned int const* const done = order.inverse;
        for (unsigned int p = first_unskipped(skip, 0, n); p < n;
             p = first_unskipped(skip, p + 1, n)) {
            unsigned int const t = items[p];
            unsigned int const* const incident = h.vertexedges[t].elements;
            unsigned int const count = done[t];
            unsigned int const unit = encoded ? 1u + (t << shift) : 1u;
            for (unsigned int i = 0; i < count; ++i) pending[incident[i]] += unit;
        }
        tick(counted + n);
    } else {
        std::memcpy(pending, start.get(), sizeof(unsigned int) * m);
        tick(m);
    }
}

// Permutation::random() of the walk's order, in pieces of a million
// positions with the hook's work count between them: the same draws and
// swaps, but a huge order no longer keeps the hook waiting for its shuffle.
template <class arithmetic>
void estimation<arithmetic>::reshuffle() {
    unsigned int const piece = 1u << 20;
    if (n != 0) {
        unsigned int const last = n - 1;
        for (unsigned int from = 0; from < last; from += piece) {
            unsigned int const to = last - from > piece ? from + piece : last;
            shuffle_positions<true>(order.order, order.inverse, n, from, to);
            tick(to - from);
        }
        order.inverse[order.order[last]] = last;
        std::memset(order.skip, 0, n);
    }
    order.cursor = 0;
}

template <class arithmetic>
void estimation<arithmetic>::sample(unsigned int level) {
    // The empty set's credit is held with the first steps' (see add_held).
    VELQUIST_TALLY_CREDITS(m - level);
    if (edge_bits) {
        // The same draws and swaps as Permutation::random(); the walk on bit
        // masks reads neither the inverse nor the skip marks.
        shuffle<false>(order.order, nullptr, n);
        walk_bits(level);
        tick(n + 1);
        return;
    }

    if (n != 0) std::memset(h.decided, 0, n);
    reshuffle();

    // How the walk settles the edges of its prefix: a branch per edge is
    // cheapest when edges left at 1 are rare or the rule, no branch
    // otherwise.  Either way gives the same result.  The first walk of a
    // level and every probe_interval-th one after it count how often an edge
    // is left at 1 and decide for the walks that follow.
    unsigned long long counted = 0;
    if (walks_since_probe == 0) {
        walk_tally tally = summed ? walk<probing, true>(level) : walk<probing, false>(level);
        counted = tally.counted;
        settle_unbranched = tally.forced * 8 > tally.prefix && tally.forced * 2 < tally.prefix;
    } else if (summed) {
        counted = settle_unbranched ? walk<unbranched, true>(level).counted
                                    : walk<branching, true>(level).counted;
    } else {
        counted = settle_unbranched ? walk<unbranched, false>(level).counted
                                    : walk<branching, false>(level).counted;
    }
    if (++walks_since_probe == probe_interval) walks_since_probe = 0;
    if (summed)
        restore_pending<true>(counted);
    else
        restore_pending<false>(counted);
    tick(n + 1);
}

// The walk with counters, from the first vertex taken to the last credit.
template <class arithmetic>
template <settling way, bool encoded>
typename estimation<arithmetic>::walk_tally estimation<arithmetic>::walk(unsigned int level) {
    unsigned int* const pending = h.pending;
    list const* const vertexedges = h.vertexedges;
    walker s{h.decided, h.pending, h.edges, order.order, order.inverse, order.skip,
             order.size, mask, shift, order.cursor, n};
    unsigned int const two_or_more = this->two_or_more;
    // Once the list headers outgrow half the second-level cache, a header
    // fetched one vertex ahead is still on its way when it is needed.
    unsigned int const ahead = n > far_ahead_from ? 8 : 1;
    unsigned long long done = work;

    // A one-vertex edge of the prefix forbids its vertex outright.
    for (unsigned int i = 0; i < nsingles && singles[i] <= level; ++i) {
        unsigned int const v = h.edges[singles[i]].elements[0];
        if (s.decided[v] == 0) s.exclude(v);
    }

    holding held(credit, estimate.get() + level, carry.get() + level, m - level);

    walk_tally tally;
    unsigned int violated = m;
    double w = 1.0;
    unsigned int step = 1;
    for (unsigned int t = s.next(); t < n; t = s.next()) {
        // The order is known ahead: fetch the next vertex's edges, and a
        // later vertex's list header, while this one is worked on.
        if (s.cursor < n) {
            VELQUIST_PREFETCH(vertexedges[s.items[s.cursor]].elements);
            if (s.cursor + ahead < n) VELQUIST_PREFETCH(vertexedges + s.items[s.cursor + ahead]);
        }
        double choices = static_cast<double>(s.remaining) / static_cast<double>(step);
        w = w * choices;
        s.decided[t] = 1;
        --s.remaining;
        list const& incident = vertexedges[t];
        unsigned int const* const edges_of_t = incident.elements;
        unsigned int const degree = incident.size;
        // An edge of the prefix left at 1 forbids its last vertex; a completed
        // edge lowers the first violated one.  Edges from the first violated
        // one on need nothing more in this walk.
        unsigned int i = 0;
        if (way == unbranched) {
            i = s.template count_down_unbranched<encoded>(t, edges_of_t, degree, level, violated);
        } else {
            unsigned int const unit = encoded ? 1u + (t << s.shift) : 1u;
            unsigned int const* edge = edges_of_t;
            unsigned int const* const end = edges_of_t + degree;
            for (; edge != end; ++edge) {
                unsigned int const x = *edge;
                if (x >= violated) break;
                if (way == probing) tally.prefix += x <= level;
                unsigned int const p = pending[x] - unit;
                pending[x] = p;
                if ((p & two_or_more) != 0) continue;
                unsigned int const left = encoded ? p & s.mask : p;
                if (left == 1) {
                    if (x <= level) {
                        if (way == probing) ++tally.forced;
                        if (encoded)
                            s.exclude_unasked(p >> s.shift, t);
                        else
                            s.exclude_last_of<true>(x, t);
                    }
                } else {
                    violated = x;
                    ++edge;
                    break;
                }
            }
            i = static_cast<unsigned int>(edge - edges_of_t);
        }
        s.inverse[t] = i;  // how many edges t counted down
        tally.counted += i;

        // The walk keeps every edge up to the level intact, so the reach is
        // never 0; the test only guards input with repeated vertices.
        unsigned int r = violated > level ? violated - level : 0;
        VELQUIST_TALLY_CREDITS(r);
        keep_in_band(w, held, r);
        held.add(w, r);
        ++step;
        pass(done, i + r);
    }
    end_walk(held);
    order.cursor = s.cursor;
    work = done;
    return tally;
}

// The walk for hypergraphs of at most bits_limit vertices.  The set and the
// decided vertices are bit masks, and the vertices of an edge not yet in the
// set are its mask without the set's bits.  When t joins, an edge of the
// prefix through t with one such vertex left strikes it out, and an edge with
// none left is completed: these are the edges whose counters would go down
// to 1 or 0 at this step, so the same vertices are excluded at the same
// steps as with counters (striking out a vertex already struck out changes
// nothing, and an edge through an excluded vertex always has one left).
// Nothing is counted down, so nothing needs putting back after a walk; a
// position whose vertex is decided is passed over without skip marks.
template <class arithmetic>
void estimation<arithmetic>::walk_bits(unsigned int level) {
    std::uint64_t const* const masks = edge_bits.get();
    list const* const vertexedges = h.vertexedges;
    unsigned int const* const items = order.order;
    unsigned int const size = n;
    unsigned long long done = work;

    std::uint64_t set = 0;
    std::uint64_t decided = 0;
    // A one-vertex edge of the prefix forbids its vertex outright.
    for (unsigned int i = 0; i < nsingles && singles[i] <= level; ++i) decided |= masks[singles[i]];
    unsigned int remaining = size - count_bits(decided);

    holding held(credit, estimate.get() + level, carry.get() + level, m - level);

    unsigned int violated = m;
    double w = 1.0;
    unsigned int step = 1;
    for (unsigned int position = 0; position < size; ++position) {
        unsigned int const t = items[position];
        if (((decided >> t) & 1) != 0) continue;
        double choices = static_cast<double>(remaining) / static_cast<double>(step);
        w = w * choices;
        std::uint64_t const bit = std::uint64_t(1) << t;
        set |= bit;
        list const& incident = vertexedges[t];
        unsigned int const* const edges_of_t = incident.elements;
        unsigned int const degree = incident.size;
        // The edges of the prefix first, without a branch on each; then, up
        // to the first violated edge, the ones above it.
        std::uint64_t forced = bit;
        unsigned int i = 0;
        for (; i < degree; ++i) {
            unsigned int const x = edges_of_t[i];
            if (x > level) break;
            std::uint64_t const left = masks[x] & ~set;
            std::uint64_t const one = (left & (left - 1)) == 0;
            forced |= left & (std::uint64_t(0) - one);
        }
        for (; i < degree; ++i) {
            unsigned int const x = edges_of_t[i];
            if (x >= violated) break;
            if ((masks[x] & ~set) == 0) {
                violated = x;
                ++i;
                break;
            }
        }
        decided |= forced;
        remaining = size - count_bits(decided);

        unsigned int r = violated - level;
        VELQUIST_TALLY_CREDITS(r);
        keep_in_band(w, held, r);
        held.add(w, r);
        ++step;
        pass(done, i + r);
    }
    end_walk(held);
    work = done;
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
    }
}

}  // namespace walking

// The estimates of every prefix of the first `m` edges of `h` from a budget
// of `samples` walks per level, in plain doubles: a new array of m doubles,
// owned by the caller.
inline double* estimate_all(hypergraph& h, unsigned int m, unsigned int samples,
                            plan const& how = plan(), progress_hook hook = nullptr,
                            void* context = nullptr) {
    walking::estimation<plain_arithmetic> job(h, m, how, hook, context);
    job.run(samples, 0);
    return job.release();
}

// The same with the extended arithmetic: estimate k is value[k] *
// 2^exponent[k], both arrays of m entries provided by the caller.
inline void estimate_all_extended(hypergraph& h, unsigned int m, unsigned int samples,
                                  double* value, std::int64_t* exponent, plan const& how = plan(),
                                  progress_hook hook = nullptr, void* context = nullptr) {
    walking::estimation<extended_arithmetic> job(h, m, how, hook, context);
    job.run(samples, 0);
    std::unique_ptr<double[]> values(job.release());
    std::memcpy(value, values.get(), sizeof(double) * m);
    std::memcpy(exponent, job.exponents(), sizeof(std::int64_t) * m);
}

// The estimate of the prefix of the first k edges alone (1 <= k <= nedges),
// from `samples` walks of its own level: the walks that estimate_all draws at
// that level, credited to that prefix only.  Returns value * 2^exponent, the
// exponent 0 with plain doubles.
// With `record`, the weight of every walk goes there too.
template <class arithmetic>
double estimate_prefix(hypergraph& h, unsigned int k, unsigned int samples, std::int64_t& exponent,
                       plan const& how = plan(), progress_hook hook = nullptr,
                       void* context = nullptr, walking::walk_record* record = nullptr) {
    walking::estimation<arithmetic> job(h, k, how, hook, context);
    job.record_walks(record);
    job.run(samples, k - 1);
    exponent = arithmetic::extended ? job.exponents()[k - 1] : 0;
    std::unique_ptr<double[]> values(job.release());
    return values[k - 1];
}

}  // namespace

#endif
