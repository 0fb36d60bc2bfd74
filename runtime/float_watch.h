#pragma once
// The float watch, a debug mode of the dispatcher switched on by XBE_FLOAT_TRAP: translated
// functions run with the host's traps on the operations that make a NaN or an infinity out
// of numbers (an invalid operation, a division by zero), the runtime's replacements and the
// kernel's exports with them off, and the first trapped operation is logged with the
// translated function it ran in and that function's caller before the crash filter stops
// the run. It finds the guest code that first makes a NaN, long before a record shows it.

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/dispatch_rows.h"
#include "runtime/x86_context.h"

namespace qv::dispatch {

// The switch, read once from the environment: XBE_FLOAT_TRAP set.
bool FloatWatchOn();
// XBE_FLOAT_TRAP=all: each function and caller that trap are logged the first time (in each
// phase, below), and the
// run goes on with the NaN or the infinity the console gives (its exceptions are masked);
// XBE_FLOAT_TRAP=<a function's name>: the same, but the first trap in that function stops it.
bool FloatWatchGoesOn();

// Begins a phase of the run, as "float watch: <phase> begins" in the log: a function and caller
// that trapped before it are logged again the first time they trap after it, so that a place
// that made a NaN while a level loaded and makes one again in play is seen in play. Nothing
// while the watch is off.
void BeginFloatWatchPhase(const char* phase);

// Puts the watch's entry in the place of each function of the dispatch tables (the slots
// of the code range and the stand-ins), keeping the names and kinds of the rows that won
// their address in `table`.
void WatchFunctions(std::span<const Row> rows, std::span<const FunctionEntry> table,
                    std::vector<HostFunction>& slots, std::vector<HostFunction>& stand_ins);

// One function on the watch's call stack while it lives, run with the traps on (guest
// code) or off (the runtime's own code), as it was before once it ends.
class FloatWatchFrame {
 public:
  FloatWatchFrame(uint32_t address, bool guest_code);
  FloatWatchFrame(const FloatWatchFrame&) = delete;
  FloatWatchFrame& operator=(const FloatWatchFrame&) = delete;
  ~FloatWatchFrame();

 private:
  bool traps_were_on_;
};

}  // namespace qv::dispatch
