#pragma once
// How the program's process keeps the memory it frees.

#include <functional>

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
// one at a time. warmHeap does it at once. heapWarming, for the program's first idle
// moment, leaves the block free at the heap's top and returns the work that faults it in,
// for another thread (empty where there is nothing to warm, as under the address
// sanitizer): what the calling thread allocates meanwhile comes from those pages, not from
// fresh ones. Each step of that work holds the process's memory map: the thread that runs
// it should not be one left waiting for a processor (a lower priority), or every mapping
// made meanwhile (a library opened) waits with it.
void warmHeap();
std::function<void()> heapWarming();

}  // namespace vantrel
