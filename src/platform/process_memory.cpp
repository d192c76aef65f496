#include "platform/process_memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

namespace vantrel {

namespace {

constexpr size_t kWarmBytes = 30u << 20;  // under the mapping threshold: from the heap

char* takeWarmBlock() {
#if defined(__SANITIZE_ADDRESS__)
  return nullptr;  // the sanitizer's own allocator keeps no heap of this kind
#else
  return static_cast<char*>(std::malloc(kWarmBytes));
#endif
}

// Touches every page of the block and gives it back: freed at the heap's top, it stays
// with the process (keepFreedMemory) and serves the next allocations without a fault.
void faultInAndFree(char* block) {
  if (!block) return;
  constexpr uintptr_t kHuge = 2u << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + kWarmBytes) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  for (size_t i = 0; i < kWarmBytes; i += 4096) static_cast<volatile char*>(block)[i] = 0;
  std::free(block);
}

}  // namespace

void keepFreedMemory() {
  // Blocks up to 32 MiB come from the heap (and are reused) rather than from a mapping of
  // their own, which is unmapped on free and faulted in afresh on the next allocation;
  // up to 256 MiB freed at the heap's top stay. Fixing both also ends glibc's own
  // adjustment of them, which starts low and learns only after the first frees.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void warmHeap() { faultInAndFree(takeWarmBlock()); }

void warmHeapBeside() {
  // The block is taken on the calling thread, so that it comes from that thread's heap.
  char* block = takeWarmBlock();
  if (block) std::thread(faultInAndFree, block).detach();
}

}  // namespace vantrel
