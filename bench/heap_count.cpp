// Replacements of the global operator new and delete that count the bytes in use while
// counting is on. Off, they cost one test per allocation, so timed code can run with
// them in place.
#include "heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> CountHeap{false};
std::atomic<std::int64_t> HeapNow{0};   // bytes, since counting started
std::atomic<std::int64_t> HeapPeak{0};  // bytes, the most HeapNow reached

void CountAllocation(void* block) {
  const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
  const std::int64_t now = HeapNow.fetch_add(size, std::memory_order_relaxed) + size;
  std::int64_t peak = HeapPeak.load(std::memory_order_relaxed);
  while (now > peak && !HeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

// Blocks allocated before counting started count too when they are freed: the figure
// is the net growth of the heap, which frees of older blocks lower.
void CountRelease(void* block) {
  HeapNow.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)),
                    std::memory_order_relaxed);
}

// Out of line, so that the compiler never sees a block from operator new reach free
// and takes the replacement pair for a mismatched one.
[[gnu::noinline]] void ReleaseBlock(void* block) {
  if (CountHeap.load(std::memory_order_relaxed)) CountRelease(block);
  std::free(block);
}

}  // namespace

namespace karven::bench {

void StartHeapCount() {
  HeapNow = 0;
  HeapPeak = 0;
  CountHeap = true;
}

std::int64_t StopHeapCount() {
  CountHeap = false;
  return HeapPeak.load();
}

}  // namespace karven::bench

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (CountHeap.load(std::memory_order_relaxed)) CountAllocation(block);
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;  // the nothrow form answers a failed allocation with nullptr
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept {
  if (block != nullptr) ReleaseBlock(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }
