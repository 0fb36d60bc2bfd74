#pragma once
// The parts of the log header that describe how the game was started (the
// launch chain, launcher and environment detection) and the machine's graphics
// adapters, the masking of the player's profile folder in the texts that carry
// it, and the one-core affinity mask.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_table.h"
#include "platform/system_info.h"

namespace qv::app {

using ProcessInfo = platform::ProcessRecord;

// The label of the first launcher-table needle found in the lower-cased name;
// null when none is.
const char* LauncherLabel(std::string_view executable_name);

// The labels of the launcher variables that are defined, in table order.
std::vector<std::string> EnvironmentLabels();

struct LaunchLines {
  std::string started_by;    // "Started by: ..."
  std::string started_from;  // "Started from: ..."
};

// The two launch lines for the process `self` in the table: its ancestors, at
// most four, and what started it.
LaunchLines DescribeLaunch(const std::vector<ProcessInfo>& processes, uint32_t self,
                           bool launcher_flag, const std::vector<std::string>& environment);

// Writes "Started by", "Started from", "Working folder" and "Command line".
void LogLaunchContext();

// Replaces each occurrence of `profile` by "%USERPROFILE%", left to right; the
// inserted text is not searched again. An empty profile, or one of 520 or more
// bytes, leaves the text as it is.
std::string MaskProfilePath(std::string_view text, std::string_view profile);
// The same with the player's profile folder ($HOME).
std::string MaskUserProfile(std::string_view text);

// One "GPU %zu: %s%s" line per adapter whose description was not listed yet.
std::vector<std::string> GpuLines(const std::vector<platform::DisplayAdapter>& adapters);

// The bit of the first CPU with the highest efficiency class whose index is
// below 64; 1 when there is none.
uint64_t OneCoreMaskOf(const std::vector<platform::CpuRecord>& cpus);
// The mask for the host's CPUs.
uint64_t OneCoreMask();

// One-core mode: hands the mask to the kernel for the guest threads to come
// and logs it. Runs before any host thread starts.
void UseOneCore();

}  // namespace qv::app
