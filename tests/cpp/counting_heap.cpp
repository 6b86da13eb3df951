// Replacement global allocation functions; see counting_heap.h.  They sit on
// malloc and free, so a sanitizer build still tracks every block.
#include "counting_heap.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic, as threads of the pool (core/threads.h) allocate and free too.
std::atomic<long> live_blocks{0};
std::atomic<long> request_count{0};
std::atomic<long> refuse_request{0};  // 0: refuse nothing

void* obtain(std::size_t size) {
    long const request = ++request_count;
    if (size > heap::ceiling || request == refuse_request) throw std::bad_alloc();
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    ++live_blocks;
    return block;
}

void give_back(void* block) noexcept {
    if (block == nullptr) return;
    --live_blocks;
    std::free(block);
}

}  // namespace

namespace heap {

long live() { return live_blocks; }
long requests() { return request_count; }

void fail_at(long k) {
    request_count = 0;
    refuse_request = k;
}

void stop_failing() {
    request_count = 0;
    refuse_request = 0;
}

}  // namespace heap

void* operator new(std::size_t size) { return obtain(size); }
void* operator new[](std::size_t size) { return obtain(size); }
void operator delete(void* block) noexcept { give_back(block); }
void operator delete[](void* block) noexcept { give_back(block); }
void operator delete(void* block, std::size_t) noexcept { give_back(block); }
void operator delete[](void* block, std::size_t) noexcept { give_back(block); }
// The nothrow forms too (std::stable_sort takes its buffer with them): left
// to the runtime, a sanitizer's would hand out blocks that the ones above
// give back with free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return obtain(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { give_back(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give_back(block); }
