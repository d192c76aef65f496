#pragma once
// How the program's process keeps the memory it frees.

namespace vantrel {

// Called once at the start of the program, before anything is built. Memory freed by the
// program stays with the process for its next use instead of going back to the system at
// once: a table of thousands of records freed and built again (a point file read again
// after a save) or a file's bytes would otherwise cost fresh pages, faulted in one by
// one, every time. Large pictures (tens of megabytes: the map sheets) still go back.
void keepFreedMemory();

}  // namespace vantrel
