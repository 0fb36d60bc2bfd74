// Finding and loading the vendor libraries, their entry points and log callbacks, and the
// FidelityFX resource records.

#include <cstring>
#include <string>
#include <system_error>

#include "base/log.h"
#include "base/paths.h"
#include "gpu/up/vendor_calls.h"
#include "gpu/up/vendor_state_win.h"

namespace qv::gpu::up {
namespace {

// A handle stays here even when the function fetch fails, so a later attempt fetches from the same
// module and does not raise its reference count with another LoadLibraryW.
struct Libraries {
  std::filesystem::path dll_folder;  // last given to the DLL search
  HMODULE fsr = nullptr;
  HMODULE xess = nullptr;
};

// Made on first use and not deleted, so no destructor runs at process exit while other code may
// still reach it.
Libraries& State() {
  static Libraries* libraries = new Libraries();
  return *libraries;
}

// All or nothing: one missing name empties every slot again. The loaders rely on this, as they
// test a single slot to tell whether the whole set is there.
template <size_t N>
bool FetchAll(HMODULE module, const char* const (&names)[N], void* (&slots)[N]) {
  for (size_t i = 0; i < N; ++i) {
    slots[i] = reinterpret_cast<void*>(GetProcAddress(module, names[i]));
    if (slots[i] == nullptr) {
      for (void*& slot : slots) slot = nullptr;
      return false;
    }
  }
  return true;
}

// The position in this list is the slot number: ffxDispatch has to stay at 4, where
// FfxFrameGenerationDispatch reads it.
constexpr const char* kFsrNames[] = {"ffxCreateContext", "ffxDestroyContext", "ffxConfigure",
                                     "ffxQuery", "ffxDispatch"};
// Must keep the order of XessSlot, which indexes the same slots. LoadXess also takes slot 8, the
// last one, as proof of a full set.
constexpr const char* kXessNames[] = {
    "xessGetVersion",      "xessD3D12CreateContext",        "xessD3D12Init",
    "xessDestroyContext",  "xessSetVelocityScale",          "xessSetLoggingCallback",
    "xessIsOptimalDriver", "xessGetOptimalInputResolution", "xessD3D12Execute"};

// Levels from 3 up are logged as errors and lower ones as warnings. A null text becomes an empty
// one, because "%s" must not be given a null pointer.
void WriteVendorLine(int32_t level, const char* prefix, const char* text) {
  log::Write(level >= 3 ? log::Severity::kError : log::Severity::kWarn, "%s%s", prefix,
             text == nullptr ? "" : text);
}

}  // namespace

bool VendorFileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

// Static storage starts these as all null, which the loaders read as "not loaded yet".
FsrFunctions fsr_functions;
XessFunctions xess_functions;

// A name found nowhere gives the executable's folder and leaves the DLL search as it was. The
// caller therefore gets a path in any case and has to check that the file exists.
std::filesystem::path FindVendorFolder(const std::wstring& name) {
  const std::filesystem::path exe = app::ExeFolder();
  // With the executable in root/game the order is root/game, root/upscalers, root/game/upscalers.
  const std::filesystem::path candidates[] = {exe, exe.parent_path() / L"upscalers",
                                              exe / L"upscalers"};
  for (const std::filesystem::path& folder : candidates) {
    if (!VendorFileExists(folder / name)) continue;
    Libraries& s = State();
    // Windows searches the executable's folder anyway, so that one is not set. SetDllDirectoryW
    // holds one folder at a time: a new one replaces the last, and the remembered path saves
    // setting the same folder again.
    if (folder != s.dll_folder && folder != exe) {
      SetDllDirectoryW(folder.c_str());
      s.dll_folder = folder;
    }
    return folder;
  }
  return exe;
}

std::filesystem::path VendorFilePath(const std::wstring& name) {
  return FindVendorFolder(name) / name;
}

bool LoadFsr(std::string& reason) {
  // FetchAll leaves either a full set or none, so the first slot speaks for all five.
  if (fsr_functions.slots[0] != nullptr) return true;
  const std::filesystem::path loader = VendorFilePath(L"amd_fidelityfx_loader_dx12.dll");
  // Both files must exist before anything is loaded. The upscaler library is only looked for here,
  // and it may lie in a different folder from the loader, since each name is searched on its own.
  if (!VendorFileExists(loader) ||
      !VendorFileExists(VendorFilePath(L"amd_fidelityfx_upscaler_dx12.dll"))) {
    reason =
        "the FSR files (amd_fidelityfx_loader_dx12.dll, amd_fidelityfx_upscaler_dx12.dll) are "
        "not beside the game";
    return false;
  }
  Libraries& s = State();
  // A failed load leaves the handle null, so the next call tries the file again. A module that
  // loaded but lacked a function is kept and asked again.
  if (s.fsr == nullptr) s.fsr = LoadLibraryW(loader.c_str());
  if (s.fsr == nullptr) {
    reason = "amd_fidelityfx_loader_dx12.dll could not be loaded";
    return false;
  }
  if (!FetchAll(s.fsr, kFsrNames, fsr_functions.slots)) {
    reason = "amd_fidelityfx_loader_dx12.dll lacks the FSR functions";
    return false;
  }
  return true;
}

bool LoadXess(std::string& reason) {
  // Slots are filled in order, so a filled last slot means the eight before it are filled too.
  if (xess_functions.slots[8] != nullptr) return true;
  const std::filesystem::path path = VendorFilePath(L"libxess.dll");
  if (!VendorFileExists(path)) {
    reason = "the XeSS file (libxess.dll) is not beside the game";
    return false;
  }
  Libraries& s = State();
  if (s.xess == nullptr) s.xess = LoadLibraryW(path.c_str());
  if (s.xess == nullptr) {
    reason =
        "libxess.dll could not be loaded (it needs the Microsoft Visual C++ 2015-2022 runtime)";
    return false;
  }
  if (!FetchAll(s.xess, kXessNames, xess_functions.slots)) {
    reason = "libxess.dll lacks the XeSS functions";
    return false;
  }
  return true;
}

void StreamlineLog(int32_t type, const char* text) {
  // Types other than 1 and 2 are dropped. Type 1 is logged as a warning and type 2 as an error.
  if (type != 1 && type != 2) return;
  // Trailing line ends are cut so that the message stays on one log line: "plugin warning\r\n"
  // becomes "plugin warning".
  std::string line = text == nullptr ? "" : text;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  log::Write(type == 1 ? log::Severity::kWarn : log::Severity::kError, "DLSS: %s", line.c_str());
}

void FsrLog(uint32_t type, const wchar_t* text) {
  char utf8[512] = {};
  if (text != nullptr) {
    // Length -1 converts the terminator too, so the text may take 511 bytes at most. A longer one
    // makes the call return 0 and is not cut by it.
    int written = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, 512, nullptr, nullptr);
    if (written == 0) {
      // The fallback keeps the first 160 UTF-16 units. One unit needs at most 3 bytes of UTF-8, so
      // 480 bytes at most, which fits in the 511 offered.
      const int length = static_cast<int>(wcsnlen(text, 160));
      written = WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, 511, nullptr, nullptr);
      // With an explicit length no terminator is written, and the failed first call may have left
      // bytes in the buffer. If this call fails as well, the text becomes empty.
      utf8[written > 0 ? written : 0] = '\0';
    }
  }
  log::Write(type == 0 ? log::Severity::kError : log::Severity::kInfo, "FSR: %s", utf8);
}

void XessLog(const char* text, int32_t level) {
  WriteVendorLine(level, "XeSS: ", text);
}

void XessFrameGenerationLog(const char* text, int32_t level) {
  WriteVendorLine(level, "XeSS frame generation: ", text);
}

uint32_t FfxSurfaceFormat(uint32_t dxgi_format) {
  // Several DXGI formats may share one result, as 40 and 41 both give 28. The bytes are compared
  // with the full 32-bit value, so 257 is not mistaken for 1. A format not listed gives 0.
  static constexpr uint8_t kPairs[][2] = {
      {1, 1},   {2, 3},   {3, 2},   {9, 30},  {10, 4},  {15, 31}, {16, 6},  {19, 28},
      {20, 28}, {21, 28}, {22, 7},  {23, 32}, {24, 17}, {26, 16}, {27, 9},  {28, 10},
      {29, 12}, {31, 11}, {33, 33}, {34, 18}, {36, 19}, {39, 37}, {40, 28}, {41, 28},
      {42, 8},  {44, 8},  {45, 8},  {46, 8},  {47, 7},  {48, 36}, {49, 26}, {50, 27},
      {53, 34}, {54, 21}, {55, 23}, {56, 23}, {57, 22}, {58, 24}, {60, 35}, {61, 25},
      {62, 7},  {63, 39}, {65, 25}, {67, 29}, {87, 14}, {90, 13}, {91, 15}};
  for (const auto& pair : kPairs) {
    if (pair[0] == dxgi_format) return pair[1];
  }
  return 0;
}

FfxResourceRecord FfxResource(ID3D12Resource* resource, uint32_t state) {
  FfxResourceRecord record{};
  record.resource = resource;
  record.state = state;
  // A null resource still carries the state asked for, with a description of zeros. The record
  // holds the bare pointer and adds no reference, so the resource has to outlive it.
  if (resource == nullptr) return record;
  const D3D12_RESOURCE_DESC desc = resource->GetDesc();
  FfxResourceDescription& d = record.description;
  const uint32_t format = FfxSurfaceFormat(static_cast<uint32_t>(desc.Format));
  const bool unordered = (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) != 0;
  switch (desc.Dimension) {
    // A buffer returns early: depth, mip count and flags stay zero, and its usage is 2 whether or
    // not it allows unordered access. The 64-bit size is cut to 32 bits.
    case D3D12_RESOURCE_DIMENSION_BUFFER:
      d.type = 0;
      d.width = static_cast<uint32_t>(desc.Width);
      d.height = desc.Height;
      d.usage = 2;
      d.format = format;
      return record;
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
      d.type = 1;
      break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE2D:
      // The slice count alone decides: six slices give type 3, any other count type 2.
      d.type = desc.DepthOrArraySize == 6 ? 3 : 2;
      break;
    case D3D12_RESOURCE_DIMENSION_TEXTURE3D:
      d.type = 4;
      break;
    // An unknown dimension leaves the description at zero, though resource and state are set.
    default:
      return record;
  }
  d.width = static_cast<uint32_t>(desc.Width);
  d.height = desc.Height;
  d.depth = desc.DepthOrArraySize;
  d.mipCount = desc.MipLevels;
  d.format = format;
  // Unordered access adds 2 to the usage the format gives. D32_FLOAT (40) gives 4 or 6,
  // D24_UNORM_S8_UINT (45) gives 36 or 38, and a format not named here 0 or 2.
  switch (static_cast<uint32_t>(desc.Format)) {
    case 20:
    case 45:
      d.usage = unordered ? 38 : 36;
      break;
    case 40:
    case 55:
      d.usage = unordered ? 6 : 4;
      break;
    default:
      d.usage = unordered ? 2 : 0;
  }
  return record;
}

// The arguments change places: the callback receives the description first, while ffxDispatch
// takes the context first. The user context must therefore be the FidelityFX context itself.
uint32_t FfxFrameGenerationDispatch(void* description, void* user_context) {
  using Dispatch = uint32_t (*)(void*, void*);
  auto dispatch = reinterpret_cast<Dispatch>(fsr_functions.slots[4]);
  return dispatch == nullptr ? 1u : dispatch(user_context, description);
}

namespace sl {
namespace {

// A function of sl.interposer.dll fetched by name on first use.
template <typename Function>
Function* Slot(std::atomic<void*>& slot, const char* name) {
  // Relaxed order is enough, because the address is the only thing passed between threads, and two
  // threads that race here look up the same name. A filled slot is used without asking for the
  // library again.
  void* address = slot.load(std::memory_order_relaxed);
  if (address != nullptr) return reinterpret_cast<Function*>(address);
  HMODULE library = StreamlineLibrary();
  if (library == nullptr) {
    slot.store(nullptr, std::memory_order_relaxed);
    return nullptr;
  }
  // A missing name stores null, which reads as "not fetched", so the next call looks again.
  address = reinterpret_cast<void*>(GetProcAddress(library, name));
  slot.store(address, std::memory_order_relaxed);
  return reinterpret_cast<Function*>(address);
}

// A feature function fetched through slGetFeatureFunction; its failure is the result.
template <typename Function>
int32_t FeatureSlot(std::atomic<void*>& slot, uint32_t feature, const char* name, Function** out) {
  void* address = slot.load(std::memory_order_relaxed);
  if (address == nullptr) {
    // A failure is handed on and not stored, so a feature that is not ready yet can be fetched by
    // a later call. Without the library this result is already kMissing.
    const int32_t result = slGetFeatureFunction(feature, name, &address);
    if (result != 0) return result;
    // Success with a null address counts as missing, so that the caller never calls through null.
    if (address == nullptr) return kMissing;
    slot.store(address, std::memory_order_relaxed);
  }
  *out = reinterpret_cast<Function*>(address);
  return 0;
}

struct Slots {
  std::atomic<void*> shutdown{nullptr}, set_device{nullptr}, upgrade{nullptr}, loaded{nullptr},
      feature_function{nullptr}, token{nullptr}, constants{nullptr}, pcl_marker{nullptr},
      reflex_sleep{nullptr};
};
Slots slots;

}  // namespace

// A stored address would outlive the module it points into, so the slots have to be emptied before
// another library takes the place of the first.
void ClearSlotsForTest() {
  for (std::atomic<void*>* slot :
       {&slots.shutdown, &slots.set_device, &slots.upgrade, &slots.loaded, &slots.feature_function,
        &slots.token, &slots.constants, &slots.pcl_marker, &slots.reflex_sleep}) {
    slot->store(nullptr);
  }
}

int32_t slShutdown() {
  auto* f = Slot<int32_t()>(slots.shutdown, "slShutdown");
  return f == nullptr ? kMissing : f();
}

int32_t slSetD3DDevice(void* device) {
  auto* f = Slot<int32_t(void*)>(slots.set_device, "slSetD3DDevice");
  return f == nullptr ? kMissing : f(device);
}

int32_t slUpgradeInterface(void** interface_pointer) {
  auto* f = Slot<int32_t(void**)>(slots.upgrade, "slUpgradeInterface");
  return f == nullptr ? kMissing : f(interface_pointer);
}

int32_t slIsFeatureLoaded(uint32_t feature, bool* loaded) {
  auto* f = Slot<int32_t(uint32_t, bool*)>(slots.loaded, "slIsFeatureLoaded");
  return f == nullptr ? kMissing : f(feature, loaded);
}

int32_t slGetFeatureFunction(uint32_t feature, const char* name, void** slot) {
  auto* f =
      Slot<int32_t(uint32_t, const char*, void**)>(slots.feature_function, "slGetFeatureFunction");
  return f == nullptr ? kMissing : f(feature, name, slot);
}

int32_t slGetNewFrameToken(void** token, const uint32_t* frame_index) {
  auto* f = Slot<int32_t(void**, const uint32_t*)>(slots.token, "slGetNewFrameToken");
  return f == nullptr ? kMissing : f(token, frame_index);
}

int32_t slSetConstants(const void* constants, const void* token, const void* viewport) {
  auto* f = Slot<int32_t(const void*, const void*, const void*)>(slots.constants, "slSetConstants");
  return f == nullptr ? kMissing : f(constants, token, viewport);
}

int32_t slPCLSetMarker(uint32_t marker, const void* token) {
  int32_t (*f)(uint32_t, const void*) = nullptr;
  // The fetch can fail with a code of its own, and f is still null then. The caller sees that code
  // in place of the marker's result.
  const int32_t fetched = FeatureSlot(slots.pcl_marker, 4, "slPCLSetMarker", &f);
  return fetched != 0 ? fetched : f(marker, token);
}

int32_t slReflexSleep(const void* token) {
  int32_t (*f)(const void*) = nullptr;
  const int32_t fetched = FeatureSlot(slots.reflex_sleep, 3, "slReflexSleep", &f);
  return fetched != 0 ? fetched : f(token);
}

}  // namespace sl

namespace testing {

void ResetVendorLibrariesForTest() {
  // The slots are emptied before the modules are freed, so none is left pointing into unloaded
  // code.
  for (void*& slot : fsr_functions.slots) slot = nullptr;
  for (void*& slot : xess_functions.slots) slot = nullptr;
  Libraries& s = State();
  if (s.fsr != nullptr) FreeLibrary(s.fsr);
  if (s.xess != nullptr) FreeLibrary(s.xess);
  s.fsr = nullptr;
  s.xess = nullptr;
  // The remembered folder and the real setting are cleared together. If only the setting were, the
  // next search could take the folder as already set and skip it. A null argument restores the
  // default search order.
  s.dll_folder.clear();
  SetDllDirectoryW(nullptr);
}

}  // namespace testing

}  // namespace qv::gpu::up
