#pragma once
// The statistics switch XBE_PERF: read once per process; on when it is set and its first
// character is neither '0' nor the end of the text.

namespace qv::gpu {

bool PerfStatsOn();
// The rule on one value (null: unset).
bool PerfSwitchValueOn(const char* value);

}  // namespace qv::gpu
