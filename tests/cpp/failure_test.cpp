// Leaving early: a progress hook that throws, and memory that runs out at any
// allocation.  Every such exit must reach the caller with every block the
// module took given back; the live-block count of the test program's
// allocator shows a leak directly, and the sanitizer build shows double frees
// and leaks the count cannot see.
#include <climits>
#include <functional>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "counting_heap.h"
#include "helpers.h"

namespace {

class HookTest : public ScriptedDraws {
protected:
    // About ten million steps of work: the estimator calls its hook about
    // once per million, so this is enough for several calls.
    void build(hypergraph& h) {
        uniform::generate(3);
        h.random(0.05);
    }
    static constexpr unsigned int edges = 40, vertices = 100, samples = 2000;
    static constexpr std::uint64_t seed = 8;
};

struct hook_log {
    int calls = 0;
    int throw_at = 0;  // 0: never throw
    void* seen = nullptr;
};

struct stop_estimating {};

void log_call(void* context) {
    hook_log* log = static_cast<hook_log*>(context);
    ++log->calls;
    log->seen = context;
    if (log->calls == log->throw_at) throw stop_estimating();
}

void do_nothing(void*) {}

// The estimates of every prefix under the test plan, with a hook.
double* estimate_with(hypergraph& h, unsigned int samples, progress_hook hook, void* context) {
    return estimate_all(h, h.nedges, samples, test_plan, hook, context);
}

std::vector<double> estimates_with(hypergraph& h, unsigned int samples, progress_hook hook,
                                   void* context) {
    std::unique_ptr<double[]> result(estimate_with(h, samples, hook, context));
    return std::vector<double>(result.get(), result.get() + h.nedges);
}

TEST_F(HookTest, IsCalledNowAndThenWithItsContext) {
    hypergraph h(edges, vertices);
    build(h);
    hook_log log;
    uniform::generate(seed);
    estimates_with(h, samples, log_call, &log);
    EXPECT_GE(log.calls, 5);
    EXPECT_EQ(log.seen, &log);

    hypergraph none(0, 5);
    hook_log untouched;
    EXPECT_EQ(none.countindep(samples, log_call, &untouched), nullptr);
    EXPECT_EQ(untouched.calls, 0);
}

TEST_F(HookTest, AQuietHookChangesNoBit) {
    hypergraph h(edges, vertices);
    build(h);
    uniform::generate(seed);
    std::vector<double> plain = estimates(h, samples);
    std::size_t draws = uniform::drawn();

    uniform::generate(seed);
    EXPECT_EQ(bits(estimates_with(h, samples, do_nothing, nullptr)), bits(plain));
    EXPECT_EQ(uniform::drawn(), draws);

    hook_log log;
    uniform::generate(seed);
    EXPECT_EQ(bits(estimates_with(h, samples, log_call, &log)), bits(plain));
    EXPECT_GE(log.calls, 1);
}

TEST_F(HookTest, AThrowingHookStopsTheEstimateAndLeaksNothing) {
    hypergraph h(edges, vertices);
    build(h);
    uniform::generate(seed);
    std::vector<double> plain = estimates(h, samples);
    std::size_t draws = uniform::drawn();

    for (int k : {1, 2, 3}) {
        SCOPED_TRACE("throwing at call " + std::to_string(k));
        hook_log log;
        log.throw_at = k;
        uniform::generate(seed);
        long live = heap::live();
        bool stopped = false;
        try {
            delete[] estimate_with(h, samples, log_call, &log);
        } catch (stop_estimating const&) {
            stopped = true;
        }
        EXPECT_EQ(heap::live(), live);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(log.calls, k);
        EXPECT_LT(uniform::drawn(), draws);

        // Whatever the walk left in the scratch arrays does not matter.
        uniform::generate(seed);
        EXPECT_EQ(bits(estimates(h, samples)), bits(plain));
    }
}

// A level watch that notes what it is told, and throws at its k-th call.
struct level_log {
    std::vector<unsigned int> done;
    unsigned int total = 0;
    std::size_t throw_at = 0;  // 0: never throw
};

void log_level(void* context, unsigned int done, unsigned int total) {
    level_log* log = static_cast<level_log*>(context);
    log->done.push_back(done);
    log->total = total;
    if (log->done.size() == log->throw_at) throw stop_estimating();
}

TEST_F(HookTest, AWatchIsToldOfEveryLevelChangesNoBitAndMayStopTheEstimate) {
    hypergraph h(edges, vertices);
    build(h);
    uniform::generate(seed);
    std::vector<double> plain = estimates(h, samples);
    std::size_t draws = uniform::drawn();

    unsigned int const m = edges;
    level_log log;
    uniform::generate(seed);
    std::unique_ptr<double[]> watched(
        estimate_all(h, m, samples, test_plan, nullptr, nullptr, log_level, &log));
    EXPECT_EQ(bits(std::vector<double>(watched.get(), watched.get() + m)), bits(plain));
    EXPECT_EQ(uniform::drawn(), draws);
    std::vector<unsigned int> every(m);
    for (unsigned int k = 0; k < m; ++k) every[k] = k + 1;
    EXPECT_EQ(log.done, every);
    EXPECT_EQ(log.total, m);

    level_log stopping;
    stopping.throw_at = 3;
    stopping.done.reserve(3);  // the log's own block, made before counting
    uniform::generate(seed);
    long live = heap::live();
    EXPECT_THROW(delete[] estimate_all(h, m, samples, test_plan, nullptr, nullptr, log_level,
                                       &stopping),
                 stop_estimating);
    EXPECT_EQ(heap::live(), live);
    EXPECT_EQ(stopping.done.size(), 3u);
}

class OutOfMemoryTest : public ScriptedDraws {
protected:
    void TearDown() override {
        heap::stop_failing();
        ScriptedDraws::TearDown();
    }
};

// Runs `body` with its first allocation refused, then its second, and so on,
// until it completes.  Returns the number of allocations of a complete run.
long refuse_each_allocation(std::function<void()> const& body) {
    for (long k = 1; k < 100000; ++k) {
        long live = heap::live();
        bool refused = false;
        heap::fail_at(k);
        try {
            body();
        } catch (std::bad_alloc const&) {
            refused = true;
        }
        long made = heap::requests();
        heap::stop_failing();
        EXPECT_EQ(heap::live(), live) << "blocks left behind when allocation " << k << " failed";
        if (!refused) {
            EXPECT_EQ(made, k - 1) << "completed although allocation " << k << " was refused";
            return made;
        }
    }
    ADD_FAILURE() << "never completed";
    return 0;
}

TEST_F(OutOfMemoryTest, HugeCountsThrowFromConstructorsWithoutLeaking) {
    long live = heap::live();
    EXPECT_THROW(hypergraph h(1, UINT_MAX), std::bad_alloc);
    // Here the vertex lists are made before the edge lists fail.
    EXPECT_THROW(hypergraph h(UINT_MAX, 3), std::bad_alloc);
    EXPECT_THROW(Permutation p(UINT_MAX), std::bad_alloc);
    EXPECT_EQ(heap::live(), live);

    list l;
    unsigned int const values[] = {1, 2, 3};
    l.set_list(3, values);
    EXPECT_THROW(l.setsize(UINT_MAX), std::bad_alloc);
    EXPECT_EQ(l.size, 0u);  // left empty, never with a size but no storage
    l.set_list(2, values);
    EXPECT_EQ(contents(l), uints({1, 2}));
}

TEST_F(OutOfMemoryTest, EveryRefusedAllocationUnwindsCleanly) {
    int const sizes[] = {2, 3, 1, 0, 2};
    int const indices[] = {0, 1, 1, 2, 3, 4, 3, 4};
    unsigned int const usizes[] = {1, 2};
    unsigned int const uindices[] = {4, 0, 2};
    struct row {
        char const* name;
        long at_least;  // allocations a complete run makes, at the fewest
        std::function<void()> body;
    } const rows[] = {
        {"construct, read, estimate", 15,
         [&] {
             hypergraph h(5, 5);
             h.read(sizes, indices);
             uniform::generate(1);
             delete[] estimate_all(h, 5, 20, test_plan);
             delete[] h.countindep(20);  // the package's own plan
         }},
        {"random edges, estimate with a hook", 10,
         [&] {
             hypergraph h(4, 6);
             uniform::generate(2);
             h.random(0.4);
             delete[] estimate_with(h, 5, do_nothing, nullptr);
         }},
        // The extended arithmetic holds three arrays more.
        {"estimate with exponents, and one prefix", 17,
         [&] {
             hypergraph h(5, 5);
             h.read(sizes, indices);
             uniform::generate(3);
             std::unique_ptr<double[]> value(new double[5]);
             std::unique_ptr<std::int64_t[]> exponent(new std::int64_t[5]);
             estimate_all_extended(h, 5, 20, value.get(), exponent.get(), test_plan);
             std::int64_t e = 0;
             estimate_prefix<extended_arithmetic>(h, 3, 20, e, test_plan);
         }},
        {"read twice, unsigned", 12,
         [&] {
             hypergraph h(2, 5);
             h.read(usizes, uindices);
             h.read(usizes, uindices);
         }},
        {"list operations", 4,
         [&] {
             list l;
             l.set_list(3, uindices);
             l.set(2, reinterpret_cast<bool const*>("\1\1"));
             l.set_list(3, indices);
             l.setsize(4);
         }},
        {"permutation", 3, [] { Permutation p(6); }},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_GE(refuse_each_allocation(r.body), r.at_least);
    }
}

TEST_F(OutOfMemoryTest, AFailedReadCanBeRepeated) {
    hypergraph h(2, 3);
    int const sizes[] = {2, 3};
    int const indices[] = {0, 1, 1, 2, 0};
    for (long k = 1; k <= 6; ++k) {  // two edges, the degrees, three vertices
        SCOPED_TRACE("refusing allocation " + std::to_string(k));
        heap::fail_at(k);
        EXPECT_THROW(h.read(sizes, indices), std::bad_alloc);
        heap::stop_failing();
        h.read(sizes, indices);
        EXPECT_EQ(contents(h.edges[1]), uints({1, 2, 0}));
        EXPECT_EQ(contents(h.vertexedges[0]), uints({0, 1}));
        EXPECT_EQ(contents(h.vertexedges[2]), uints({1}));
    }
}

}  // namespace
