// The independent-set estimator and the shuffled vertex order it walks.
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
// result bit for bit; the module is compiled without floating-point
// contraction so that no multiply is fused into an add.  The speed comes from
// doing each required operation once and without dependency chains: the
// carried factor products are formed once per level, so crediting a set is an
// independent multiply-add per level that the compiler turns into vector
// instructions, and a walk only pays for the vertices and edges it touches,
// with its state in registers.
#include "velquist.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#ifndef VELQUIST_TALLY_CREDITS
// A benchmark build may count the credits (additions into the estimates) by
// defining this; the package itself never does.
#define VELQUIST_TALLY_CREDITS(count)
#endif

Permutation::Permutation(unsigned int n)
    : size(n), order(nullptr), inverse(nullptr), cursor(0), skip(nullptr) {
    try {
        order = new unsigned int[n];
        inverse = new unsigned int[n];
        skip = new unsigned char[n];
    } catch (...) {
        delete[] order;
        delete[] inverse;
        throw;
    }
    for (unsigned int i = 0; i < n; ++i) {
        order[i] = i;
        inverse[i] = i;
        skip[i] = 0;
    }
}

Permutation::~Permutation() {
    delete[] order;
    delete[] inverse;
    delete[] skip;
}

namespace {

// Reshuffles the first `size` items of `order` in place with forward
// Fisher-Yates, size - 1 draws.  Position i holds its final item as soon as
// its swap is done, so the inverse, when wanted, is written in the same pass
// instead of a second sweep over the order.
template <bool with_inverse>
void shuffle(unsigned int* order, unsigned int* inverse, unsigned int size) {
    if (size == 0) return;
    unsigned int const last = size - 1;
    for (unsigned int i = 0; i < last; ++i) {
        double u = unif_rand();
        unsigned int k = static_cast<unsigned int>(static_cast<double>(size - i) * u);
        unsigned int item = order[i + k];
        order[i + k] = order[i];
        order[i] = item;
        if (with_inverse) inverse[item] = i;
    }
    if (with_inverse) inverse[order[last]] = last;
}

}  // namespace

void Permutation::random() {
    shuffle<true>(order, inverse, size);
    if (size != 0) std::memset(skip, 0, size);
    cursor = 0;
}

namespace {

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

}  // namespace

unsigned int Permutation::next() {
    if (cursor >= size) {
        cursor = 0;
        return size;
    }
    unsigned int item = order[cursor];
    cursor = first_unskipped(skip, cursor + 1, size);
    return item;
}

namespace {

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
#if (defined(__x86_64__) || defined(__i386__)) && !defined(VELQUIST_NARROW_CREDITS)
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
void add_held(double* __restrict estimate, double const* __restrict carry, double const* w,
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
__attribute__((target("avx"))) void add_held_wide(double* __restrict estimate,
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

crediting choose_crediting() {
#if defined(VELQUIST_WIDE_CREDITS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx")) return add_held_wide;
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
        decided[y] = 1;
        unsigned int const position = inverse[y];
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
// estimation::walk_bits).  A test build can walk every hypergraph with the
// counters, to check that both walks give the same results.
#if defined(VELQUIST_COUNTERS_ONLY) || defined(VELQUIST_PLAIN_COUNTERS)
const unsigned int bits_limit = 0;
#else
const unsigned int bits_limit = 64;
#endif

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
class estimation {
public:
    estimation(hypergraph& h, progress_hook hook, void* context)
        : h(h), m(h.nedges), n(h.nvertices), hook(hook), context(context),
          estimate(new double[m]), start(n > bits_limit ? new unsigned int[m] : nullptr),
          edge_bits(n <= bits_limit ? new std::uint64_t[m] : nullptr), factor(new double[m]),
          carry(new double[m]), singles(new unsigned int[count_singles(h)]), order(n) {}

    double* run(unsigned int samples);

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
    // factors of the edges j + 1 to k, built from the left, once per level.
    std::unique_ptr<double[]> carry;
    // The one-vertex edges in ascending order: their vertices are excluded
    // before every walk of a level at or above them.
    std::unique_ptr<unsigned int[]> singles;
    unsigned int nsingles = 0;
    Permutation order;
    crediting const credit = choose_crediting();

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

    static unsigned int count_singles(hypergraph const& h);
    void set_up_counters();
    void carry_products(unsigned int level);
    void sample(unsigned int level);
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

unsigned int estimation::count_singles(hypergraph const& h) {
    unsigned int count = 0;
    for (unsigned int e = 0; e < h.nedges; ++e) count += h.edges[e].size == 1;
    return count;
}

// Adds `amount` to the count of work `done` and calls the hook when enough
// has passed.  A walk counts in a local of its own, which stays in a
// register, and hands it back to `work` at its end.
inline void estimation::pass(unsigned long long& done, unsigned long long amount) const {
    done += amount;
    if (done >= hook_interval) {
        done = 0;
        if (hook != nullptr) hook(context);
    }
}

inline void estimation::tick(unsigned long long amount) { pass(work, amount); }

void estimation::carry_products(unsigned int level) {
    double* const products = carry.get();
    double const* const factors = factor.get();
    unsigned int const end = m;
    walks_since_probe = 0;
    double g = 1.0;
    products[level] = g;
    for (unsigned int k = level + 1; k < end; ++k) {
        g = g * factors[k];
        products[k] = g;
    }
    tick(m - level);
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
template <bool encoded>
void estimation::restore_pending(unsigned long long counted) {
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

void estimation::sample(unsigned int level) {
    // The empty set's credit is held with the first steps' (see add_held).
    VELQUIST_TALLY_CREDITS(m - level);
    if (edge_bits) {
        // The same draws and swaps as Permutation::random(); the walk on bit
        // masks reads neither the inverse nor the skip marks.
        shuffle<false>(order.order, nullptr, n);
        walk_bits(level);
        tick(n);
        return;
    }

    if (n != 0) std::memset(h.decided, 0, n);
    order.random();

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
    tick(n);
}

// The walk with counters, from the first vertex taken to the last credit.
template <settling way, bool encoded>
estimation::walk_tally estimation::walk(unsigned int level) {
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
        held.add(w, r);
        ++step;
        pass(done, i + r);
    }
    held.flush();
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
void estimation::walk_bits(unsigned int level) {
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
        held.add(w, r);
        ++step;
        pass(done, i + r);
    }
    held.flush();
    work = done;
}

// Chooses the form of the counters and sets every counter to its value at
// rest.  The counters carry sums when the count and a vertex number fit side
// by side in 32 bits.  (A test build can keep them plain throughout, to check
// that both forms give the same results.)
void estimation::set_up_counters() {
    unsigned int largest = 0;
    for (unsigned int e = 0; e < m; ++e)
        largest = h.edges[e].size > largest ? h.edges[e].size : largest;
    unsigned int bits = 1;
    while (bits < 32 && (largest >> bits) != 0) ++bits;
#if defined(VELQUIST_PLAIN_COUNTERS)
    bits = 32;
#endif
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

double* estimation::run(unsigned int samples) {
    for (unsigned int e = 0; e < m; ++e) estimate[e] = 0.0;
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
    for (unsigned int j = 0; j < m; ++j) {
        double c = 0.0;
        if (j > 0) c = factor[j] * previous;
        if (budget > c) carry_products(j);
        while (budget > c) {
            sample(j);
            c = c + 1.0;
        }
        estimate[j] = estimate[j] / c;
        previous = c;
    }
    return estimate.release();
}

}  // namespace

double* hypergraph::countindep(unsigned int samples) {
    return countindep(samples, nullptr, nullptr);
}

double* hypergraph::countindep(unsigned int samples, progress_hook hook, void* context) {
    if (nedges == 0) return nullptr;
    estimation job(*this, hook, context);
    return job.run(samples);
}
