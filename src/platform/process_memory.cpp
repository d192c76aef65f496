#include "platform/process_memory.h"

#include <malloc.h>
#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vantrel {

namespace {

constexpr size_t kWarmBytes = 30u << 20;  // under the mapping threshold: from the heap
constexpr int kDefaultMmapMax = 65536;     // glibc's own limit of blocks mapped on their own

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

// The heap's next 480 MiB (about what a survey of nine sheets takes) are taken from the
// system now and given back to the heap at once, marked to be faulted in 2 MiB at a time:
// nothing is touched, so nothing becomes resident, but the program's first tables and
// labels later cost one fault per 2 MiB instead of one per 4 KiB page. Freed below the
// trim threshold, the range stays the heap's.
//
// A 2 MiB range that already holds a page in place (a block's header) is faulted in a page
// at a time ever after. So the range is taken as one block, whose headers lie only at its
// ends, and it begins at the first 2 MiB boundary of the heap's free top: the rest of the
// range the top begins in, which holds the heap's first pages, is held by a block that is
// never touched (no memory, only addresses).
// Volatile: a block whose address nobody reads would otherwise be left out by the compiler.
void* volatile heldBelowTheRange = nullptr;  // kept for the process's life

void reserveHugeHeap() {
#if !defined(__SANITIZE_ADDRESS__)
  constexpr size_t kReserve = 480u << 20;
  // A block's header before its memory, and the size word of it a request pays for.
  constexpr uintptr_t kHuge = 2u << 20, kHeader = 16, kSizeWord = 8;
  // A block this large is otherwise a mapping of its own.
  mallopt(M_MMAP_MAX, 0);
  if (char* probe = static_cast<char*>(std::malloc(kReserve))) {
    // Where the free top begins: the block came from it, and went back to it.
    const uintptr_t top = reinterpret_cast<uintptr_t>(probe) - kHeader;
    std::free(probe);
    // The held block ends where the reserved block's header goes, just below the boundary.
    const uintptr_t end = ((top + kHeader + kHuge - 1) & ~(kHuge - 1)) - 2 * kHeader;
    if (end > top + 4 * kHeader) heldBelowTheRange = std::malloc(end - top - kSizeWord);
  }
  char* block = static_cast<char*>(std::malloc(kReserve));
  mallopt(M_MMAP_MAX, kDefaultMmapMax);
  if (!block) return;
  const uintptr_t low = reinterpret_cast<uintptr_t>(block);
  const uintptr_t from = (low + kHuge - 1) & ~(kHuge - 1), to = (low + kReserve) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  std::free(block);
#endif
}

}  // namespace

void keepFreedMemory() {
  // Blocks up to 32 MiB come from the heap (and are reused) rather than from a mapping of
  // their own, which is unmapped on free and faulted in afresh on the next allocation;
  // up to 512 MiB freed at the heap's top stay (the reserved range below included). Fixing
  // both also ends glibc's own adjustment of them, which starts low and learns only after
  // the first frees.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  reserveHugeHeap();
}

void warmHeap() { faultInAndFree(takeWarmBlock()); }

std::function<void()> heapWarming() {
  // The block is taken and given back at once on the calling thread: the heap's free top
  // then spans it, and the next allocations of that thread come from it. The work faults
  // its pages in without holding them (MADV_POPULATE_WRITE changes no byte), so a read or
  // save the user makes meanwhile takes the same pages rather than fresh ones above a block
  // held by the warming.
  char* block = takeWarmBlock();
  if (!block) return {};
  const auto from = reinterpret_cast<uintptr_t>(block);
  std::free(block);
  return [from] {
    constexpr uintptr_t kPage = 4096, kHuge = 2u << 20;
    const uintptr_t hugeFrom = (from + kHuge - 1) & ~(kHuge - 1), hugeTo = (from + kWarmBytes) & ~(kHuge - 1);
    if (hugeTo > hugeFrom) madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
    const uintptr_t pageFrom = (from + kPage - 1) & ~(kPage - 1), pageTo = (from + kWarmBytes) & ~(kPage - 1);
    // 2 MiB at a time: the call holds the process's memory map, and a mapping another thread
    // makes meanwhile (a library opened, a file read, a picture) waits only for one piece. A
    // kernel without it leaves the pages to be faulted in as they are used.
    for (uintptr_t at = pageFrom; at < pageTo;) {
      const uintptr_t next = std::min(pageTo, (at + kHuge) & ~(kHuge - 1));
      if (madvise(reinterpret_cast<void*>(at), next - at, MADV_POPULATE_WRITE) != 0) break;
      at = next;
    }
  };
}

}  // namespace vantrel
