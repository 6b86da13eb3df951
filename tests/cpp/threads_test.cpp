// The pool of threads: every index once, whatever the pool's size and the
// loop's kind; the caller told apart; an exception of a worker or of the
// caller carried back once no chunk runs; the pool usable again after.  And
// the particles with their own streams: the same doubles on any number of
// threads.
#include <atomic>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/edge_particles.h"
#include "core/sweep.h"
#include "core/sweep_particles.h"
#include "core/threads.h"
#include "helpers.h"

namespace {

TEST(ThreadsTest, EveryIndexOnceOnEveryKindOfLoop) {
    std::thread::id const caller = std::this_thread::get_id();
    for (unsigned int size : {1u, 2u, 3u, 7u}) {
        threads::pool pool(size);
        EXPECT_EQ(pool.size(), size);
        for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(1000)}) {
            for (int parts = 0; parts < 2; ++parts) {
                std::vector<std::atomic<int>> seen(count);
                std::atomic<bool> misnamed{false};
                auto body = [&](std::size_t begin, std::size_t end, bool on_caller) {
                    if (on_caller != (std::this_thread::get_id() == caller)) misnamed = true;
                    for (std::size_t i = begin; i < end; ++i) ++seen[i];
                };
                bool first_ran = false;
                auto first = [&] { first_ran = true; };
                if (parts) pool.for_parts(count, 7, body, first);
                else pool.for_range(count, 7, body);
                for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen[i].load(), 1) << size << " " << i;
                EXPECT_FALSE(misnamed.load());
                if (parts) EXPECT_TRUE(first_ran);
            }
        }
    }
}

TEST(ThreadsTest, ExceptionsComeBackToTheCallerAndThePoolGoesOn) {
    threads::pool pool(4);
    for (int round = 0; round < 20; ++round) {
        // A worker's or the caller's: whoever takes the last chunk throws.
        auto throwing = [&](std::size_t, std::size_t end, bool) {
            if (end == 4000) throw std::runtime_error("last chunk");
        };
        EXPECT_THROW(pool.for_range(4000, 10, throwing), std::runtime_error);
        // The caller's own, from the work it does before its chunks.
        std::atomic<long> sum{0};
        auto adding = [&](std::size_t begin, std::size_t end, bool) {
            for (std::size_t i = begin; i < end; ++i) sum += static_cast<long>(i);
        };
        auto refuse = [] { throw std::bad_alloc(); };
        EXPECT_THROW(pool.for_parts(4000, 10, adding, refuse), std::bad_alloc);
        sum = 0;
        pool.for_range(4000, 10, adding);
        EXPECT_EQ(sum.load(), 4000L * 3999 / 2);
    }
}

edge_particles::settings on_threads(unsigned int threads) {
    edge_particles::settings out;
    static_cast<resampling::settings&>(out) = {40, 0.9, resampling::scheme::multinomial, threads, true};
    return out;
}

TEST(ThreadsTest, EdgeParticlesGiveTheSameDoublesOnAnyNumberOfThreads) {
    edge_list const edges = {{0, 1}, {1, 2, 3}, {3, 4}, {4}, {5, 6, 7, 8, 9, 10, 11, 12}, {2, 5}, {},
                             {6, 13}, {13, 14}, {0, 14}, {1, 7, 9}, {8, 12, 14}};
    hypergraph h(static_cast<unsigned int>(edges.size()), 15);
    read_edges(h, edges);
    std::vector<unsigned int> wanted(edges.size() + 1);
    std::iota(wanted.begin(), wanted.end(), 0u);
    std::vector<double> first;
    for (unsigned int threads : {1u, 2u, 3u, 8u}) {
        uniform::generate(5);
        edge_particles::filter f(h, on_threads(threads));
        std::vector<double> out;
        for (auto const& e : f.run(wanted, nullptr, nullptr)) {
            out.push_back(e.count.value());
            out.push_back(e.relative_variance);
            out.push_back(e.resamplings);
        }
        EXPECT_EQ(uniform::drawn() > 0, true);
        if (first.empty()) first = out;
        else EXPECT_EQ(out, first) << threads << " threads";
    }
}

}  // namespace
