// Building a large object on a thread of its own while the calling thread
// polls for interrupts: the store's and the vertex order's constructors run
// long at 10^8 vertices and cannot poll themselves.
#ifndef VELQUIST_CORE_POLLED_BUILD_H
#define VELQUIST_CORE_POLLED_BUILD_H

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "../velquist.h"

// Returns make() (a new T, owned by the caller), calling hook(context) every
// 50 ms while it runs. A hook that throws abandons the build: the exception
// goes on at once, and the thread, which touches nothing but its own object,
// deletes that object itself once it is made. Small builds (`large` false),
// or without a hook, are made here and now. make() must not call R, nor read
// anything that the caller may free once it has gone: it owns what it reads.
template <class T, class Make>
std::unique_ptr<T> polled_build(bool large, progress_hook hook, void* context, Make make) {
    if (!large || hook == nullptr) return std::unique_ptr<T>(make());
    struct shared {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        bool abandoned = false;
        T* made = nullptr;
        std::exception_ptr failure;
    };
    auto state = std::make_shared<shared>();
    std::thread([state, make = std::move(make)]() mutable {
        T* made = nullptr;
        std::exception_ptr failure;
        try {
            made = make();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(state->lock);
        if (state->abandoned) {
            delete made;
            return;
        }
        state->made = made;
        state->failure = failure;
        state->done = true;
        state->ready.notify_one();
    }).detach();
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(state->lock);
            if (state->ready.wait_for(hold, std::chrono::milliseconds(50), [&] { return state->done; })) {
                if (state->failure) std::rethrow_exception(state->failure);
                return std::unique_ptr<T>(state->made);
            }
        }
        try {
            hook(context);
        } catch (...) {
            std::lock_guard<std::mutex> hold(state->lock);
            if (state->done) delete state->made;
            state->abandoned = true;
            throw;
        }
    }
}

#endif
