#include "platform/process_memory.h"

#include <malloc.h>

namespace vantrel {

void keepFreedMemory() {
  // Blocks up to 32 MiB come from the heap (and are reused) rather than from a mapping of
  // their own, which is unmapped on free and faulted in afresh on the next allocation;
  // up to 256 MiB freed at the heap's top stay. Fixing both also ends glibc's own
  // adjustment of them, which starts low and learns only after the first frees.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace vantrel
