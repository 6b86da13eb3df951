// A fixed pool of threads that share a loop over an index range with the
// calling thread.
//
// The caller (R's main thread) takes chunks of the range like every worker
// and is the only one that may reach R: the loop's body is told whether it
// runs on the caller, and only there may it poll for interrupts (through
// crossing::poll_interrupt) or report progress.  A throw on the caller (an
// interrupt, say) or on a worker stops the handing out of chunks; the call
// returns only once every worker is idle again, and then throws the first
// exception on the caller's side, so that nothing a worker touches dies
// under it and no exception leaves a worker.
//
// Which thread runs which chunk depends on timing, so a body must give the
// same result for an index wherever it runs: each index writes only its own
// places, and sums over indices are left to the caller, in index order.
//
// The loops of a run follow one another closely (one per edge, thousands a
// second), so the workers spin for a while between loops before they sleep,
// and a loop costs a few microseconds to start rather than a wake-up's tens.
#ifndef VELQUIST_CORE_THREADS_H
#define VELQUIST_CORE_THREADS_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace threads {

// The most threads one call may use.
constexpr unsigned int most = 256;

class pool {
public:
    // A pool of `count` threads in all, the caller's included (1: no workers,
    // every loop runs on the caller alone).
    explicit pool(unsigned int count) {
        unsigned int const workers = std::min(std::max(count, 1u), most) - 1;
        parts_.reset(new part[workers + 1]);
        threads_.reserve(workers);
        try {
            for (unsigned int i = 0; i < workers; ++i) threads_.emplace_back([this, i] { serve(i + 1); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~pool() { stop(); }
    pool(pool const&) = delete;
    pool& operator=(pool const&) = delete;

    // The threads in all, the caller's included.
    unsigned int size() const { return static_cast<unsigned int>(threads_.size()) + 1; }

    // Runs body(begin, end, on_caller) over [0, count) in chunks of at most
    // `grain` indices, on every thread of the pool, each taking the next
    // chunk left when done with its last; returns once all are done, or
    // throws what a chunk threw once no chunk runs any more.
    template <class Body>
    void for_range(std::size_t count, std::size_t grain, Body& body) {
        if (count == 0) return;
        grain = std::max<std::size_t>(grain, 1);
        if (threads_.empty() || count <= grain) {
            body(std::size_t(0), count, true);
            return;
        }
        start(count, grain, false, body);
    }

    // The same with a part of the range for every thread, the same parts
    // at every call: thread t (the caller 0) takes the chunks of [count * t
    // / size(), count * (t + 1) / size()) first, then helps with the others'
    // parts, so that what an index keeps of its own mostly stays in one
    // core's cache from call to call.  The caller runs first() before its
    // chunks: work of its own that the loop need not wait for.
    template <class Body, class First>
    void for_parts(std::size_t count, std::size_t grain, Body& body, First& first) {
        grain = std::max<std::size_t>(grain, 1);
        if (threads_.empty() || count <= grain) {
            first();
            body(std::size_t(0), count, true);
            return;
        }
        auto before = [](void* context) { (*static_cast<First*>(context))(); };
        start(count, grain, true, body, before, &first);
    }

private:
    template <class Body>
    void start(std::size_t count, std::size_t grain, bool parts, Body& body,
               void (*before)(void*) = nullptr, void* before_context = nullptr) {
        job_.run = [](void* context, std::size_t begin, std::size_t end, bool on_caller) {
            (*static_cast<Body*>(context))(begin, end, on_caller);
        };
        job_.context = &body;
        job_.count = count;
        job_.grain = grain;
        job_.parts = parts;
        next_.store(0, std::memory_order_relaxed);
        if (parts)
            for (unsigned int t = 0; t < size(); ++t)
                parts_[t].next.store(part_begin(t), std::memory_order_relaxed);
        failed_.store(false, std::memory_order_relaxed);
        failure_ = nullptr;
        busy_.store(static_cast<unsigned int>(threads_.size()), std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            generation_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_all();
        std::exception_ptr mine;
        try {
            if (before != nullptr) before(before_context);
            work(0);
        } catch (...) {
            mine = std::current_exception();
            failed_.store(true, std::memory_order_relaxed);
        }
        // (Yielding after a while: under valgrind, which runs one thread at
        // a time, a caller that only spins would hold up the workers.)
        for (unsigned int spins = 0; busy_.load(std::memory_order_acquire) != 0; ++spins) {
            if (spins < 4096) pause();
            else std::this_thread::yield();
        }
        if (mine) std::rethrow_exception(mine);
        if (failure_) std::rethrow_exception(failure_);
    }

    struct job {
        void (*run)(void*, std::size_t, std::size_t, bool) = nullptr;
        void* context = nullptr;
        std::size_t count = 0, grain = 1;
        bool parts = false;
    };

    // A part's next index, padded so that no two share a cache line (by
    // size, not alignment: C++14's new does not align beyond a double's).
    struct part {
        std::atomic<std::size_t> next{0};
        char padding[64 - sizeof(std::atomic<std::size_t>)];
    };

    std::vector<std::thread> threads_;
    std::unique_ptr<part[]> parts_;
    job job_;
    std::atomic<std::size_t> next_{0};        // the first index not yet handed out
    std::atomic<unsigned int> busy_{0};       // workers not yet done with this loop
    std::atomic<std::uint64_t> generation_{0};  // loops started
    std::atomic<bool> failed_{false};
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_;              // a worker's first exception
    std::mutex mutex_;
    std::condition_variable wake_;

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Takes thread `self`'s part, or chunks until none is left or a chunk
    // has failed.
    void work(unsigned int self) {
        bool const on_caller = self == 0;
        if (job_.parts) {
            unsigned int const total = size();
            for (unsigned int q = 0; q < total; ++q) {
                unsigned int const t = (self + q) % total;
                std::size_t const end = part_begin(t + 1);
                while (!failed_.load(std::memory_order_relaxed)) {
                    std::size_t const begin = parts_[t].next.fetch_add(job_.grain, std::memory_order_relaxed);
                    if (begin >= end) break;
                    job_.run(job_.context, begin, std::min(begin + job_.grain, end), on_caller);
                }
            }
            return;
        }
        while (!failed_.load(std::memory_order_relaxed)) {
            std::size_t const begin = next_.fetch_add(job_.grain, std::memory_order_relaxed);
            if (begin >= job_.count) return;
            job_.run(job_.context, begin, std::min(begin + job_.grain, job_.count), on_caller);
        }
    }

    std::size_t part_begin(unsigned int t) const { return job_.count * t / size(); }

    // A worker's life: wait for a loop (spinning a while, then asleep), take
    // its chunks, tell the caller, again until the pool stops.
    void serve(unsigned int self) {
        std::uint64_t seen = 0;
        for (;;) {
            std::uint64_t now = generation_.load(std::memory_order_acquire);
            if (now == seen && !stopping_.load(std::memory_order_acquire)) {
                auto const until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
                unsigned int spins = 0;
                while ((now = generation_.load(std::memory_order_acquire)) == seen &&
                       !stopping_.load(std::memory_order_acquire)) {
                    pause();
                    if (++spins % 256 == 0) std::this_thread::yield();
                    if (spins % 256 == 0 && std::chrono::steady_clock::now() > until) {
                        std::unique_lock<std::mutex> lock(mutex_);
                        wake_.wait(lock, [&] {
                            return generation_.load(std::memory_order_acquire) != seen ||
                                   stopping_.load(std::memory_order_acquire);
                        });
                    }
                }
            }
            if (stopping_.load(std::memory_order_acquire)) return;
            seen = now;
            try {
                work(self);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
                failed_.store(true, std::memory_order_relaxed);
            }
            busy_.fetch_sub(1, std::memory_order_acq_rel);
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_.store(true, std::memory_order_release);
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
};

}  // namespace threads

#endif
