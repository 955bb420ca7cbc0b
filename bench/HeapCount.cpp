/*
 * Replaces the program's malloc family with wrappers that add to counters of the calling thread
 * and then forward to glibc. The counters only grow, so a caller reads threadHeapCount() before
 * and after a stretch of work and subtracts. Under a sanitizer the wrappers are left out, the
 * counters stay 0 and heapCounting() tells the caller so. The resident set comes from /proc and
 * covers the whole process.
 */
#include "HeapCount.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers by these macros, Clang by __has_feature below.
#define QUILVO_BENCH_NO_HEAP_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILVO_BENCH_NO_HEAP_HOOK 1
#endif
#endif

namespace {

// Plain counters in the executable's static TLS: touching them allocates
// nothing, so the wrappers may count from any thread.
thread_local unsigned long long t_bytes = 0;
thread_local unsigned long long t_allocations = 0;

#ifndef QUILVO_BENCH_NO_HEAP_HOOK
void count(std::size_t bytes) {
    t_bytes += bytes;
    ++t_allocations;
}
#endif

}  // namespace

#ifndef QUILVO_BENCH_NO_HEAP_HOOK
extern "C" {
// glibc's own entry points. Calling malloc from within the wrapper would recurse without end, and
// looking the original up at run time could itself allocate.
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *old, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *memory);

void *malloc(std::size_t size) {
    // Counted before forwarding, so a request that fails is included.
    count(size);
    return __libc_malloc(size);
}
void *calloc(std::size_t n, std::size_t size) {
    // calloc(10, 24) counts as one allocation of 240 bytes.
    count(n * size);
    return __libc_calloc(n, size);
}
void *realloc(void *old, std::size_t size) {
    // The full new size counts, not the growth: going from 100 to 150 bytes adds 150.
    count(size);
    return __libc_realloc(old, size);
}
void *aligned_alloc(std::size_t alignment, std::size_t size) {
    count(size);
    return __libc_memalign(alignment, size);
}
void *memalign(std::size_t alignment, std::size_t size) {
    count(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
    count(size);
    void *memory = __libc_memalign(alignment, size);
    // This function reports failure by its return value and leaves *out untouched.
    if (memory == nullptr) return 12;  // ENOMEM
    *out = memory;
    return 0;
}
// Not counted: the figures are bytes requested, not bytes in use. It must still forward to the
// allocator that the wrappers above draw from.
void free(void *memory) { __libc_free(memory); }
}
#endif

namespace quilvo_bench {

bool heapCounting() {
#ifdef QUILVO_BENCH_NO_HEAP_HOOK
    return false;
#else
    return true;
#endif
}

HeapCount threadHeapCount() { return {t_bytes, t_allocations}; }

namespace {

// A "Name:   123 kB" line of /proc/self/status, in KiB; 0 when missing.
long statusKiB(const char *name) {
    // Opening the stream allocates and so adds to this thread's count; keep it out of a measured
    // stretch.
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long value = 0;
    const std::size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The colon makes the match exact, so a longer field name with the same beginning is
        // passed over. strtol then skips the blanks and stops before "kB".
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

}  // namespace

long currentRssKiB() { return statusKiB("VmRSS"); }

long peakRssKiB() { return statusKiB("VmHWM"); }

}  // namespace quilvo_bench
