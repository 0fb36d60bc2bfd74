#pragma once
// What the upscaler, Streamline and frame-generation files share inside gpu/up: the
// fetched FidelityFX and XeSS functions and Streamline's process-wide record.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include <windows.h>

namespace qv::gpu::up {

// A file-system status query: any error counts as absent.
bool VendorFileExists(const std::filesystem::path& path);

// ffxCreateContext, ffxDestroyContext, ffxConfigure, ffxQuery, ffxDispatch.
struct FsrFunctions {
  void* slots[5];
};
// xessGetVersion .. xessD3D12Execute in fetch order; the last marks the set complete.
struct XessFunctions {
  void* slots[9];
};
extern FsrFunctions fsr_functions;
extern XessFunctions xess_functions;
enum XessSlot : size_t {
  kXessGetVersion,
  kXessCreateContext,
  kXessInit,
  kXessDestroyContext,
  kXessSetVelocityScale,
  kXessSetLoggingCallback,
  kXessIsOptimalDriver,
  kXessGetOptimalInputResolution,
  kXessExecute,
};

struct Streamline {
  bool started = false;
  bool failed = false;
  bool deviceSet = false;
  bool frameGenerationFiles = false;
  HMODULE library = nullptr;
  LUID adapterLuid{};
  std::string dlssReason = "DLSS was not started";
  std::string frameGenerationReason = "DLSS frame generation was not started";
  std::wstring pluginFolder;
  SRWLOCK lock = SRWLOCK_INIT;
  std::atomic<int32_t> lockWaiters{0};
};
Streamline& StreamlineState();
HMODULE StreamlineLibrary();

// Holds Streamline's lock exclusively, counted as a waiter until it has it.
class ExclusiveStreamlineLock {
 public:
  ExclusiveStreamlineLock();
  ~ExclusiveStreamlineLock();
  ExclusiveStreamlineLock(const ExclusiveStreamlineLock&) = delete;
  ExclusiveStreamlineLock& operator=(const ExclusiveStreamlineLock&) = delete;
};

namespace sl {
void ClearSlotsForTest();
}

}  // namespace qv::gpu::up
