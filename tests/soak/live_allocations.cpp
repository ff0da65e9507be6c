/*
 * Replaces the global operator new and delete so that successful allocations and their releases
 * move shared atomic counters. The new forms end in allocate, the throwing ones by way of
 * allocateOrThrow, and the delete forms end in release. Bytes are counted as the usable size
 * malloc reports, not the size requested, so both sides add and subtract the same amount.
 */
#include "live_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<std::size_t> gBlocks{0};
std::atomic<std::size_t> gBytes{0};
std::atomic<std::size_t> gPeakBytes{0};

// Returns null on failure and then counts nothing. The plain forms pass alignment 0, which takes
// the malloc branch; a request for 0 bytes becomes 1, so that success gives a non-null pointer.
void* allocate(std::size_t size, std::size_t alignment) {
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size == 0 ? 1 : size);
    } else if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) {
        p = nullptr;
    }
    if (p != nullptr) {
        gBlocks.fetch_add(1, std::memory_order_relaxed);
        const std::size_t size = malloc_usable_size(p);
        const std::size_t now = gBytes.fetch_add(size, std::memory_order_relaxed) + size;
        std::size_t peak = gPeakBytes.load(std::memory_order_relaxed);
        // A failed exchange reloads peak, so the loop ends once this total is stored or another
        // thread has stored one at least as high: with now at 160, finding 200 there stops it.
        while (now > peak &&
               !gPeakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
        }
    }
    return p;
}

void release(void* p) {
    if (p != nullptr) {
        gBlocks.fetch_sub(1, std::memory_order_relaxed);
        // The size must be read before free, while the block is still valid.
        gBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
        std::free(p);
    }
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    void* p = allocate(size, alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

LiveAllocations liveAllocations() {
    return {gBlocks.load(std::memory_order_relaxed), gBytes.load(std::memory_order_relaxed),
            gPeakBytes.load(std::memory_order_relaxed)};
}

// Restarts the peak from the bytes live now, not from 0, since those blocks still count towards
// the next peak.
void resetPeakAllocations() {
    gPeakBytes.store(gBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void* operator new(std::size_t size) {
    return allocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
// Size and alignment are ignored: release asks malloc for the size, and free takes blocks from
// posix_memalign too.
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}
