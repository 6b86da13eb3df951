// libFuzzer target for the compiled module: arbitrary bytes become a vertex
// count, edge sizes, vertex indices, a sample budget and a stream of uniform
// draws, and go through the same steps as a call from R: the input checks,
// construction, reading, the repeated-vertex check and the estimator.
//
// Every verdict of the checks is compared with a plain reading of the rules,
// and every accepted input must give estimates that are finite and within
// the bounds any walk respects, or one of the values the package documents:
// NaN for a budget of 0, +Inf past the double range, NaN where such an
// infinity meets a carry factor of 0.  Any one allocation can be made to
// fail, so that the ways out of the store and the estimator are run as often
// as the way through; the way out through the progress hook (how an interrupt
// from R leaves) is run at start-up, since the hook is called too rarely for
// small inputs.  The sanitizers linked in report any invalid access,
// undefined behaviour or leak on the way.
#include "velquist.h"
#include <velquist/core/estimator.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <sanitizer/lsan_interface.h>

namespace {

// Bounds that keep one input fast; inputs beyond them still go through the
// checks, but are not built.
const int max_built_vertices = 1200;
const int max_built_edges = 64;
const long long max_total_indices = 1 << 14;
const double max_work = 1.5e5;

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class byte_reader {
public:
    byte_reader(uint8_t const* data, size_t size) : data(data), size(size), at(0) {}
    unsigned int byte() { return at < size ? data[at++] : 0u; }
    unsigned int word() {
        unsigned int hi = byte();
        return (hi << 8) | byte();
    }
    int raw_int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        int32_t s;
        std::memcpy(&s, &v, sizeof s);
        return s;
    }
    uint8_t const* rest() const { return data + at; }
    size_t left() const { return size - at; }

private:
    uint8_t const* data;
    size_t size;
    size_t at;
};

// The scripted stand-in for R's generator: each draw takes one byte of the
// input as its top 8 bits and fills the other 45 from a small generator, so
// that inputs can steer the shuffles and still reach both ends of [0, 1).
struct draw_script {
    uint8_t const* bytes = nullptr;
    size_t count = 0;
    size_t next = 0;
    uint64_t state = 0;
    uint64_t draws = 0;

    void restart(uint8_t const* b, size_t n, uint64_t seed) {
        bytes = b;
        count = n;
        next = 0;
        state = seed;
        draws = 0;
    }
    double draw() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        uint64_t top = next < count ? bytes[next++] : (state >> 56);
        uint64_t low = (state >> 19) & ((1ull << 45) - 1);
        ++draws;
        // Below 2^53, so the double is exact and less than 1.
        return static_cast<double>((top << 45) | low) * 0x1p-53;
    }
};

draw_script script;

// Allocation failure on demand: the module's array news are routed through
// the wrappers below by the linker (--wrap), and the one numbered `fail_at`
// (from 1) throws, as an exhausted allocator would.
unsigned long long allocations = 0;
unsigned long long fail_at = 0;

// Disarms both injections however the input ends, so that nothing outside
// the module (the fuzzer's own bookkeeping included) sees them.
struct disarm {
    ~disarm();
};

struct hook_stop {};
unsigned int hook_calls = 0;
unsigned int hook_stop_at = 0;

void progress(void*) {
    ++hook_calls;
    if (hook_calls == hook_stop_at) throw hook_stop();
}

disarm::~disarm() {
    fail_at = 0;
    hook_stop_at = 0;
}

[[noreturn]] void finding(char const* what) {
    std::fprintf(stderr, "module_fuzzer: %s\n", what);
    std::abort();
}

void check(bool ok, char const* what) {
    if (!ok) finding(what);
}

// The rules of the input checks, written out independently of the module.
bool arrays_are_readable(int n, int m, std::vector<int> const& sizes,
                         std::vector<int> const& indices) {
    if (n < 0 || m < 0) return false;
    long long total = 0;
    for (int e = 0; e < m; ++e) {
        if (sizes[e] < 0) return false;
        total += sizes[e];
        if (total > INT_MAX) return false;
    }
    for (long long i = 0; i < total; ++i)
        if (indices[i] < 0 || indices[i] >= n) return false;
    return true;
}

// The lowest edge that names a vertex twice, or m.
int first_repeating_edge(int m, std::vector<int> const& sizes, std::vector<int> const& indices) {
    size_t at = 0;
    for (int e = 0; e < m; ++e) {
        for (int i = 0; i < sizes[e]; ++i)
            for (int j = 0; j < i; ++j)
                if (indices[at + i] == indices[at + j]) return e;
        at += sizes[e];
    }
    return m;
}

// The incidence lists must mirror the edge lists: vertex v lists edge e, in
// ascending order, as often as e names v.
void check_incidence(hypergraph const& h) {
    std::vector<unsigned int> seen(h.nvertices, 0);
    for (unsigned int e = 0; e < h.nedges; ++e) {
        for (unsigned int i = 0; i < h.edges[e].size; ++i) {
            unsigned int v = h.edges[e].elements[i];
            check(v < h.nvertices, "an edge names a vertex out of range");
            list const& incident = h.vertexedges[v];
            check(seen[v] < incident.size && incident.elements[seen[v]] == e,
                  "an incidence list does not mirror the edges");
            ++seen[v];
        }
    }
    for (unsigned int v = 0; v < h.nvertices; ++v)
        check(seen[v] == h.vertexedges[v].size, "an incidence list has extra entries");
}

// One run of the estimator; returns the estimates, or an empty vector when the
// run was abandoned through an injected failure.
std::vector<double> estimate(hypergraph& h, unsigned int samples, bool with_hook,
                             uint8_t const* draws, size_t ndraws, uint64_t seed) {
    script.restart(draws, ndraws, seed);
    hook_calls = 0;
    std::vector<double> out;
    try {
        std::unique_ptr<double[]> result(
            with_hook ? h.countindep(samples, progress, nullptr) : h.countindep(samples));
        check((result == nullptr) == (h.nedges == 0), "countindep returned null for edges");
        out.assign(result.get(), result.get() + h.nedges);
        if (h.nedges == 0) out.push_back(0.0);  // marks a completed run
    } catch (std::bad_alloc const&) {
        check(fail_at != 0, "an allocation failed without being told to");
    } catch (hook_stop const&) {
        check(hook_stop_at != 0, "the hook stopped without being told to");
    }
    return out;
}

// The second library's estimators on the same input: the all-prefix pass in
// extended arithmetic draws what the plain one drew and, while the plain one
// cannot have left the normal doubles (its sums stay below 2^900 and its
// carried products, at least 2^-m, above 2^-900), carries the very same
// doubles; the whole hypergraph alone, in both arithmetics, draws n - 1 per
// walk, agrees bit for bit under the same condition, and stays between 1 and
// the number of vertex sets.
void check_extended(hypergraph& h, unsigned int samples, std::vector<double> const& plain,
                    uint64_t plain_draws, uint8_t const* draws, size_t ndraws, uint64_t seed) {
    unsigned int const m = h.nedges, n = h.nvertices;
    bool const normal = n + std::log2(samples + 1.0) + std::log2(n + 2.0) < 900.0 && m < 900;
    std::vector<double> value(m);
    std::vector<int64_t> exponent(m);
    script.restart(draws, ndraws, seed);
    estimate_all_extended(h, m, samples, value.data(), exponent.data());
    check(script.draws == plain_draws, "the extended pass drew differently");
    for (unsigned int k = 0; k < m; ++k) {
        double scaled = std::ldexp(value[k], static_cast<int>(exponent[k]));
        if (normal && std::isnormal(plain[k]))
            check(std::memcmp(&scaled, &plain[k], sizeof scaled) == 0,
                  "the extended pass differs from the plain one");
        if (samples == 0) check(std::isnan(value[k]), "a budget of 0 gave a number");
    }

    int64_t plain_exponent = 0, wide_exponent = 0;
    script.restart(draws, ndraws, seed);
    double alone = estimate_prefix<plain_arithmetic>(h, m, samples, plain_exponent);
    uint64_t alone_draws = script.draws;
    check(alone_draws == (n < 2 ? 0 : uint64_t(samples) * (n - 1)),
          "a prefix alone drew other than n - 1 per walk");
    script.restart(draws, ndraws, seed);
    double wide = estimate_prefix<extended_arithmetic>(h, m, samples, wide_exponent);
    check(script.draws == alone_draws, "a prefix alone drew differently in extended arithmetic");
    check(plain_exponent == 0, "plain arithmetic gave an exponent");
    if (samples == 0) {
        check(std::isnan(alone) && std::isnan(wide), "a budget of 0 gave a number");
        return;
    }
    double log_count = std::log(wide) + static_cast<double>(wide_exponent) * std::log(2.0);
    check(log_count >= -1e-9 && log_count <= n * std::log(2.0) + 1e-9,
          "a prefix alone lies outside 1 .. 2^n");
    if (normal && std::isnormal(alone)) {
        double scaled = std::ldexp(wide, static_cast<int>(wide_exponent));
        check(std::memcmp(&scaled, &alone, sizeof scaled) == 0,
              "a prefix alone differs between the arithmetics");
    }
}

// The estimator leaves through its progress hook when R signals an
// interrupt.  Stops it at each of the first calls of the hook, on a
// hypergraph large enough to reach them, and checks that nothing leaks and
// that a hook that does not stop changes nothing.
void check_abandoned_estimation() {
    unsigned int const n = 3000, m = 40, samples = 20;
    std::vector<int> sizes(m), indices;
    for (unsigned int e = 0; e < m; ++e) {
        sizes[e] = 2 + e % 5;
        for (int i = 0; i < sizes[e]; ++i) indices.push_back((e * 97 + i * 31) % n);
    }
    hypergraph h(m, n);
    h.read(sizes.data(), indices.data());
    hook_stop_at = 0;
    std::vector<double> with = estimate(h, samples, true, nullptr, 0, 7);
    unsigned int calls = hook_calls;
    check(calls >= 2, "the hook was called too rarely to test stopping");
    std::vector<double> without = estimate(h, samples, false, nullptr, 0, 7);
    check(with.size() == m && without.size() == m &&
              std::memcmp(with.data(), without.data(), sizeof(double) * m) == 0,
          "the progress hook changed the estimates");
    for (unsigned int stop = 1; stop <= calls && stop <= 3; ++stop) {
        hook_stop_at = stop;
        std::vector<double> out = estimate(h, samples, true, nullptr, 0, 7);
        check(out.empty() && hook_calls == stop, "the estimator did not stop at its hook");
    }
    hook_stop_at = 0;
    check(__lsan_do_recoverable_leak_check() == 0, "an abandoned estimation leaked");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check_abandoned_estimation();
    return 0;
}

extern "C" double unif_rand(void) { return script.draw(); }

extern "C" void* __real__Znam(size_t);
extern "C" void* __real__Znwm(size_t);

extern "C" void* __wrap__Znam(size_t size) {
    if (++allocations == fail_at) throw std::bad_alloc();
    return __real__Znam(size);
}

extern "C" void* __wrap__Znwm(size_t size) {
    if (++allocations == fail_at) throw std::bad_alloc();
    return __real__Znwm(size);
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    byte_reader in(data, size);
    unsigned int flags = in.byte();
    bool use_random = flags & 1;
    bool use_unsigned = flags & 2;
    bool inject_alloc = flags & 4;
    bool with_hook = flags & 8;

    int n = 0;
    switch ((flags >> 4) & 3) {
    case 0: n = in.byte() % 16; break;
    case 1: n = in.word() % 300; break;
    case 2: n = 1000 + in.word() % 200; break;  // counts around the double range
    default: n = in.raw_int(); break;
    }

    int m = 0;
    unsigned int mb = in.byte();
    static const int odd_counts[] = {-1, INT_MIN, 0, 1, max_built_edges};
    m = mb < 251 ? static_cast<int>(mb % 24) : odd_counts[mb - 251];

    // Edge sizes: mostly small, now and then one of the values that test the
    // arithmetic of the checks.
    static const int odd_sizes[] = {-1, INT_MIN, INT_MAX, INT_MAX / 2 + 1, 1 << 20,
                                    40, 54, 64, 1075, 1100, 0, 1, 2, 3, 4, 5};
    std::vector<int> sizes(m > 0 ? m : 0);
    long long total = 0;
    bool sizes_sane = true;
    for (int e = 0; e < m; ++e) {
        unsigned int b = in.byte();
        sizes[e] = b < 240 ? static_cast<int>(b % 9) : odd_sizes[b - 240];
        if (sizes[e] < 0) sizes_sane = false;
        if (sizes_sane) total += sizes[e];
    }
    bool total_fits = sizes_sane && total <= INT_MAX;
    if (total_fits && total > max_total_indices) return 0;  // cannot supply the indices

    std::vector<int> indices(total_fits ? static_cast<size_t>(total) : 0);
    static const int odd_indices[] = {-1, INT_MIN, INT_MAX, 0};
    for (auto& index : indices) {
        unsigned int b = in.byte();
        if (b == 255) {
            unsigned int k = in.byte() % 5;
            index = k < 4 ? odd_indices[k] : n;
        } else {
            unsigned int v = (b << 8) | in.byte();
            index = n > 0 ? static_cast<int>(v % static_cast<unsigned int>(n)) : 0;
        }
    }

    int samples = 0;
    switch ((flags >> 6) & 3) {
    case 0: samples = in.byte() % 8; break;
    case 1: samples = in.byte() % 64; break;
    case 2: samples = 0; break;
    default: samples = in.raw_int(); break;
    }
    size_t room = 1 + in.byte() % 200;
    unsigned int alloc_pick = in.byte();
    double p = 0;
    switch (in.byte() % 6) {
    case 0: p = NAN; break;
    case 1: p = -0.5; break;
    case 2: p = 1.5; break;
    default: p = in.byte() / 255.0; break;
    }
    uint64_t seed = size;

    // The message buffer is exactly `room` bytes, so that a write past it is
    // caught.
    std::unique_ptr<char[]> problem(new char[room]);
    unsigned long long before = allocations;
    // A bad count or size must be refused before the arrays behind it are
    // read: they are passed as null then, which the sanitizers would catch.
    bool accepted = readable_arrays(n, m, m > 0 ? sizes.data() : nullptr,
                                    total_fits ? indices.data() : nullptr, problem.get(), room);
    check(allocations == before, "the input checks allocated");
    check(accepted == arrays_are_readable(n, m, sizes, indices),
          "the input checks disagree with their rules");
    if (!accepted) {
        check(std::strlen(problem.get()) < room, "the refusal message is not terminated");
        return 0;
    }
    if (samples < 0) return 0;  // the routine refuses a negative budget itself
    if (n > max_built_vertices || m > max_built_edges) return 0;
    double filled = use_random ? static_cast<double>(n) * m : static_cast<double>(total);
    double work = (samples + 1.0) * (m + 1.0) * (n + filled + m + 1.0);
    if (work > max_work) return 0;

    disarm guard;
    if (inject_alloc) fail_at = allocations + 1 + alloc_pick % 16;

    try {
        hypergraph h(static_cast<unsigned int>(m), static_cast<unsigned int>(n));
        check(h.nedges == static_cast<unsigned int>(m) && h.nvertices == static_cast<unsigned int>(n),
              "the constructor swapped the counts");
        if (use_unsigned) {
            std::vector<unsigned int> usizes(sizes.begin(), sizes.end());
            std::vector<unsigned int> uindices(indices.begin(), indices.end());
            h.read(usizes.data(), uindices.data());
        } else {
            h.read(sizes.data(), indices.data());
        }
        check_incidence(h);

        int repeating = first_repeating_edge(m, sizes, indices);
        bool distinct = h.distinct_vertices(problem.get(), room);
        check(distinct == (repeating == m), "the repeated-vertex check is wrong");
        if (!distinct) {
            check(std::strlen(problem.get()) < room, "the repeat message is not terminated");
            char expected[64];
            std::snprintf(expected, sizeof expected, "edge %d ", repeating);
            if (room > std::strlen(expected))
                check(std::strncmp(problem.get(), expected, std::strlen(expected)) == 0,
                      "the repeat message names the wrong edge");
        }

        if (use_random) {
            script.restart(in.rest(), in.left(), seed);
            h.random(p);
            check(script.draws == static_cast<uint64_t>(n) * static_cast<uint64_t>(m),
                  "random() made the wrong number of draws");
            check_incidence(h);
            for (unsigned int e = 0; e < h.nedges; ++e)
                for (unsigned int i = 1; i < h.edges[e].size; ++i)
                    check(h.edges[e].elements[i - 1] < h.edges[e].elements[i],
                          "a random edge is not ascending");
            distinct = true;
        }
        if (!distinct) return 0;  // the routine refuses such edges

        // Which estimates may be NaN: all for a budget of 0; otherwise only
        // where a weight past the double range meets the factor 0 of an empty
        // edge after the first, which every later level inherits.  (A product
        // of factors of 1/2 or more cannot reach 0 within the edges built.)
        std::vector<bool> nan_allowed(m, samples == 0);
        // The credits of a level are summed before the division by its
        // weight (below samples + 1), so the sum leaves the double range
        // before the count itself does.
        bool overflow_possible = n + std::log2(samples + 1.0) >= 1023.0;
        bool factor_zero = false;
        for (int e = 1; e < m; ++e) {
            if (h.edges[e].size == 0) factor_zero = true;
            if (overflow_possible && factor_zero) nan_allowed[e] = true;
        }

        std::vector<double> first = estimate(h, static_cast<unsigned int>(samples), with_hook,
                                             in.rest(), in.left(), seed);
        uint64_t draws_made = script.draws;
        if (first.empty()) return 0;  // abandoned on purpose, and released cleanly
        if (m == 0) {
            check(draws_made == 0, "no edges, yet the estimator drew");
            return 0;
        }
        // A second run on the same draws, with the hook swapped, must repeat
        // the first bit for bit: nothing of a run may linger in the store.
        fail_at = 0;
        std::vector<double> second = estimate(h, static_cast<unsigned int>(samples), !with_hook,
                                              in.rest(), in.left(), seed);
        check(second.size() == first.size() &&
                  std::memcmp(first.data(), second.data(), sizeof(double) * first.size()) == 0,
              "the same draws gave different estimates");
        check(draws_made == script.draws, "the same draws were consumed differently");
        if (n < 2) check(draws_made == 0, "fewer than two vertices, yet the estimator drew");
        if (samples == 0) check(draws_made == 0, "a budget of 0, yet the estimator drew");

        // Each walk credits a level at least 1 (the empty set) and at most the
        // number of all vertex sets, and an estimate is a weighted mean of
        // such credits.
        double upper = std::ldexp(1.0, n) * (1.0 + 1e-9);
        for (int k = 0; k < m; ++k) {
            double x = first[k];
            if (std::isnan(x)) {
                check(nan_allowed[k], "an estimate is NaN where no documented rule allows it");
            } else if (std::isinf(x)) {
                check(x > 0 && overflow_possible, "an estimate is infinite below the double range");
            } else {
                check(samples > 0, "a budget of 0 gave a number");
                check(x >= 1.0 - 1e-9, "an estimate is below 1");
                check(x <= upper, "an estimate exceeds the number of vertex sets");
            }
        }
        // Two worked cases are exact whatever the draws: an edge {0, 1} on two
        // vertices first (every walk credits 3), and no vertices at all.
        if (samples > 0 && !use_random && n == 2 && sizes[0] == 2)
            check(first[0] == 3.0, "one edge on two vertices did not give 3");
        if (samples > 0 && n == 0)
            for (int k = 0; k < m; ++k) check(first[k] == 1.0, "no vertices did not give 1");

        check_extended(h, static_cast<unsigned int>(samples), first, draws_made, in.rest(),
                       in.left(), seed);
    } catch (std::bad_alloc const&) {
        check(fail_at != 0, "an allocation failed without being told to");
    }
    return 0;
}
