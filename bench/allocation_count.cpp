/*
 * Counts heap allocations by defining malloc, calloc, realloc and memalign as wrappers that add
 * one to a shared atomic counter and then call the C library's own versions. aligned_alloc and
 * posix_memalign go through memalign, so each of their calls also counts once. allocationCount
 * reads the counter.
 */
#include "allocation_count.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Relaxed ordering: the count orders no other memory, so a reading may miss increments still under
// way on other threads.
long allocationCount() { return allocations.load(std::memory_order_relaxed); }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// When this is set, the wrappers below are not compiled.
#define BENCH_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BENCH_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifndef BENCH_SANITIZER_ALLOCATOR
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** result, size_t alignment, size_t size) {
    void* pointer = memalign(alignment, size);
    // A null from memalign becomes ENOMEM, and *result is left as it was.
    if (!pointer) return ENOMEM;
    *result = pointer;
    return 0;
}
}
#endif
