#pragma once
// For the benchmarks: a heap that keeps the memory it grew to.

namespace qv::platform::testing {

// Freed memory at the top of the heap stays with the process. A software driver frees
// every recorded command at each submit; without this the heap shrinks back and every
// page of it faults in again while the next commands are recorded, which is timed.
void KeepHeapGrown();

}  // namespace qv::platform::testing
