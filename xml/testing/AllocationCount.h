// Counting the heap allocations of a test program. A program linked with
// quarvelin_allocation_count has the replacement operator new of
// AllocationCount.cpp, so every allocation of it is counted, per thread.
// Test support only.
#pragma once

// The allocations the calling thread has made so far.
long AllocationCount();

// Allocations the calling thread makes while `work` runs.
template <typename Work>
long AllocationsOf(Work&& work) {
  const long before = AllocationCount();
  work();
  return AllocationCount() - before;
}
