/*
 * Replaces the global operator new and delete so that every allocation in the program goes through
 * malloc and free. While counting is on, each request also adds its size and one allocation to
 * shared totals. Relaxed atomics suffice because only the totals are read.
 */
#include "heap_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Other threads of the program (the model loader) may allocate meanwhile.
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_bytes{0};
std::atomic<size_t> g_allocations{0};

void* Allocate(size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_bytes.fetch_add(n, std::memory_order_relaxed);
    g_allocations.fetch_add(1, std::memory_order_relaxed);
  }
  // A zero-byte request asks malloc for 1 byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace kxbench {

void HeapCountStart() {
  g_bytes = 0;
  g_allocations = 0;
  g_counting = true;
}

HeapUse HeapCountStop() {
  g_counting = false;
  return HeapUse{g_bytes.load(), g_allocations.load()};
}

}  // namespace kxbench
