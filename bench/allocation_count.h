// Heap allocations made so far in every thread of the benchmark, counted by wrappers around
// the C library's allocator. Under a sanitizer, which brings its own allocator, nothing is
// wrapped and the count stays at zero.
#pragma once

long allocationCount();
