#pragma once
// What the host tells about the machine for the log header: the operating
// system, the processor, memory, graphics adapters and the usable CPUs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// The distribution's name from os-release with the kernel from uname, as
// "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64, x86_64)"; "unknown"
// when neither can be read.
std::string OperatingSystemText();

// PRETTY_NAME of an os-release text (quotes and escapes removed), else NAME
// and VERSION joined by a blank; empty when it names neither.
std::string OsReleaseName(std::string_view text);

// The processor's brand text from CPUID leaves 0x80000002-4, blanks trimmed;
// "unknown" when the processor lacks them.
std::string ProcessorBrand();

// Whether the program runs under Wine or Proton (its ntdll exports wine_get_version).
bool RunningUnderWine();

uint32_t LogicalProcessorCount();
uint64_t TotalPhysicalMemory();

struct DisplayAdapter {
  std::string description;
  bool primary = false;
};

// The graphics devices the kernel lists, in card order: "<driver> (PCI vvvv:dddd)";
// primary is the one the firmware booted on.
std::vector<DisplayAdapter> DisplayAdapters();

// One processor the process may run on, as the host lists it.
struct CpuRecord {
  uint32_t logical_index = 0;
  uint32_t efficiency_class = 0;  // higher is faster; Linux gives none, so all 0
};

// The CPUs of this process's affinity, in index order; empty when unknown.
std::vector<CpuRecord> UsableCpus();

}  // namespace qv::platform
