// Heap use of the calling thread, counted by malloc wrappers in this
// program (the library and OpenSSL allocate through them too).
#pragma once

#include <cstddef>

namespace quilvo_bench {

struct HeapCount {
    unsigned long long bytes = 0;  // requested by malloc, calloc, realloc and the aligned forms
    unsigned long long allocations = 0;
};

// False in builds under a sanitizer, whose allocator must not be wrapped.
bool heapCounting();
HeapCount threadHeapCount();

// The resident set now and at its peak, in KiB.
long currentRssKiB();
long peakRssKiB();

}  // namespace quilvo_bench
