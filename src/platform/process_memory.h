#pragma once
// How the program's process keeps the memory it frees.

namespace vantrel {

// Called once at the start of the program, before anything is built. Memory freed by the
// program stays with the process for its next use instead of going back to the system at
// once: a table of thousands of records freed and built again (a point file read again
// after a save) or a file's bytes would otherwise cost fresh pages, faulted in one by
// one, every time. A block over 32 MiB that the heap's free top cannot hold (a map sheet's
// picture) still gets a mapping of its own, given back when freed.
// The heap's first 480 MiB are also marked to be faulted in 2 MiB pages (nothing is
// touched: no memory becomes resident by it).
void keepFreedMemory();

// Faults in the heap's next 30 MiB, in 2 MiB pages where the system lends them, and keeps
// them for the program's next allocations: the first read and save of a point file or the
// first drawing of thousands of labels would otherwise fault in thousands of fresh pages
// one at a time. warmHeap does it at once; warmHeapBeside leaves the block free at the
// heap's top and faults it in on a thread of its own, for the program's first idle moment:
// what the calling thread allocates meanwhile comes from those pages, not from fresh ones.
void warmHeap();
void warmHeapBeside();

}  // namespace vantrel
