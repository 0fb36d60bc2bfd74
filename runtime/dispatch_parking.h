#pragma once
// A build's tables of the dispatcher held aside. SwapBuild exchanges them with the tables in
// use: a test host that keeps several fixtures on the one guest space (the fuzz targets)
// parks each fixture's build while another runs and puts it back without building again.

#include <cstdint>
#include <vector>

#include "runtime/dispatch.h"

namespace qv::dispatch {

// Empty until swapped.
struct ParkedBuild {
  std::vector<FunctionEntry> table;
  std::vector<FunctionEntry> displaced;
  std::vector<HostFunction> slots;
  std::vector<HostFunction> stand_ins;
  std::vector<uint32_t> resume_bits;
  uint32_t code_start = 0;
  bool lockstep_capable = false;
};
void SwapBuild(ParkedBuild& parked);

}  // namespace qv::dispatch
