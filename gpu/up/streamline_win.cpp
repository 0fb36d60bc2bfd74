// Streamline's life in this process: whether it may start, its device and swap chain, its
// shutdown against the per-frame users, and the constants both DLSS features share.

#include <cstring>
#include <mutex>
#include <vector>

// wintrust.h needs the types of windows.h first.
// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
// clang-format on

#include "base/log.h"
#include "gpu/up/vendor_calls.h"
#include "gpu/up/vendor_state_win.h"

namespace qv::gpu::up {
namespace {

// Below 0 the system is asked; 0 answers no and anything above answers yes.
int under_wine_for_test = -1;
// Below 0 the adapter is asked; any other value is given as its vendor id.
int64_t adapter_vendor_for_test = -1;

// The constants of the latest frame, kept so that every caller within a frame sends the same ones.
// The mutex guards both other fields.
struct FrameConstants {
  std::mutex mutex;
  std::vector<uint8_t> saved;
  // -1 matches no frame: the uint32_t index is widened to 64 bits for the comparison, so even
  // 0xFFFFFFFF stays different.
  int64_t frame_index = -1;
};

// Made on first use and never deleted, so it can still be used while static objects are destroyed
// at exit.
FrameConstants& Constants() {
  static FrameConstants* constants = new FrameConstants();
  return *constants;
}

bool UnderWine() {
  if (under_wine_for_test >= 0) return under_wine_for_test != 0;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and Windows' own does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The vendor id, or -1 when there is no adapter or its description cannot be read.
int64_t AdapterVendor(IDXGIAdapter1* adapter) {
  if (adapter_vendor_for_test >= 0) return adapter_vendor_for_test;
  DXGI_ADAPTER_DESC1 desc{};
  if (adapter == nullptr || FAILED(adapter->GetDesc1(&desc))) return -1;
  return desc.VendorId;
}

// The Authenticode check of the file. NVIDIA's second signature check belongs to
// Streamline's own verification routine, which this build does not carry, so no file
// counts as verified.
constexpr bool kSecondCheckCarried = false;

bool SignedByNvidia(const std::filesystem::path& file) {
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof(file_info);
  // This borrows the path's characters, so file must stay alive until the second WinVerifyTrust
  // call is done.
  file_info.pcwszFilePath = file.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // The verify call leaves state open inside data. The close call needs the same record to release
  // it, whatever the result was, and its own return value is not used.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return result == 0 && kSecondCheckCarried;
}

// Keeps the sentence for DlssReason and copies it to the caller if one is wanted. It leaves
// s.failed alone, so a later start runs the checks again. The constant false lets a caller refuse
// in one return statement.
bool Refuse(Streamline& s, const char* sentence, std::string* reason) {
  s.dlssReason = sentence;
  if (reason != nullptr) *reason = s.dlssReason;
  return false;
}

}  // namespace

Streamline& StreamlineState() {
  static Streamline* state = new Streamline();
  return *state;
}

HMODULE StreamlineLibrary() {
  return StreamlineState().library;
}

// Counts itself as a waiter before it blocks and takes itself off once it holds the lock, so other
// threads can see that an exclusive caller is queued. SRW locks are not recursive: a thread that
// already holds this one would wait for itself.
ExclusiveStreamlineLock::ExclusiveStreamlineLock() {
  Streamline& s = StreamlineState();
  s.lockWaiters.fetch_add(1);
  AcquireSRWLockExclusive(&s.lock);
  s.lockWaiters.fetch_sub(1);
}

ExclusiveStreamlineLock::~ExclusiveStreamlineLock() {
  ReleaseSRWLockExclusive(&StreamlineState().lock);
}

// The checks run in order and the first failure gives the reason. The library is loaded only after
// its file has passed the signature check. A start that already succeeded returns at once and
// leaves reason untouched.
bool StartStreamline(IDXGIAdapter1* adapter, std::string* reason) {
  Streamline& s = StreamlineState();
  if (s.started) return true;
  // Set by StopStreamline: after a shutdown the process does not start Streamline again, and the
  // stored reason is repeated.
  if (s.failed) {
    if (reason != nullptr) *reason = s.dlssReason;
    return false;
  }
  if (UnderWine()) return Refuse(s, "DLSS is not used under Wine or Proton", reason);
  for (const wchar_t* name :
       {L"sl.interposer.dll", L"sl.common.dll", L"sl.dlss.dll", L"nvngx_dlss.dll"}) {
    if (!VendorFileExists(VendorFilePath(name))) {
      return Refuse(s,
                    "the DLSS files (sl.interposer.dll, sl.common.dll, sl.dlss.dll, "
                    "nvngx_dlss.dll) are not beside the game",
                    reason);
    }
  }
  // A missing or unreadable adapter gives -1, which fails here too and gets the same sentence.
  if (AdapterVendor(adapter) != 0x10DE) {
    return Refuse(s, "DLSS needs an NVIDIA RTX graphics card", reason);
  }
  const std::filesystem::path interposer = VendorFilePath(L"sl.interposer.dll");
  if (!SignedByNvidia(interposer)) {
    return Refuse(s, "sl.interposer.dll is not signed by NVIDIA", reason);
  }
  if (s.library == nullptr) s.library = LoadLibraryW(interposer.c_str());
  if (s.library == nullptr) return Refuse(s, "sl.interposer.dll could not be loaded", reason);
  // Next is slInit with Streamline's preferences record.
  return Refuse(s, "DLSS is not part of this build (it was made without the Streamline headers)",
                reason);
}

// Needs a started Streamline. Once a device has been accepted, later calls return true without
// passing theirs on; a refused device leaves deviceSet false, so the next call tries again.
bool SetStreamlineDevice(ID3D12Device* device) {
  Streamline& s = StreamlineState();
  if (!s.started) return false;
  if (s.deviceSet) return true;
  if (sl::slSetD3DDevice(device) != 0) return false;
  s.deviceSet = true;
  return true;
}

// The caller's pointer goes in by address so that it can be replaced in place. Failure is only
// logged, and nothing tells the caller.
void UpgradeSwapChain(IDXGISwapChain1** swap_chain) {
  if (swap_chain == nullptr || !StreamlineState().started || *swap_chain == nullptr) return;
  if (sl::slUpgradeInterface(reinterpret_cast<void**>(swap_chain)) != 0) {
    log::Write(log::Severity::kWarn, "DLSS: the swap chain was not upgraded");
  }
}

void StopStreamline() {
  Streamline& s = StreamlineState();
  if (!s.started) return;
  // Held to the end of the function, so a thread that takes the lock afterwards finds started
  // already false and does not call into a library that was shut down.
  ExclusiveStreamlineLock hold;
  const int32_t result = sl::slShutdown();
  if (result != 0) log::Write(log::Severity::kWarn, "Streamline: shutdown returned %d", result);
  s.started = false;
  s.deviceSet = false;
  // Set even when slShutdown reports an error, so a half-finished shutdown is not followed by a
  // new start.
  s.failed = true;
  s.dlssReason = "Streamline was shut down";
}

// The first caller in a frame decides the constants. If it sends frame 7, a second call for frame
// 7 with the same size has its own buffer overwritten with the first one's bytes before they are
// passed on. Another frame index or size replaces the saved copy instead. constants must therefore
// be writable and hold size bytes.
bool SetFrameConstants(void* constants, size_t size, uint32_t frame_index, const void* token,
                       const void* viewport) {
  FrameConstants& c = Constants();
  {
    std::lock_guard<std::mutex> hold(c.mutex);
    auto* bytes = static_cast<uint8_t*>(constants);
    if (c.frame_index == frame_index && c.saved.size() == size) {
      std::memcpy(bytes, c.saved.data(), size);
    } else {
      c.frame_index = frame_index;
      c.saved.assign(bytes, bytes + size);
    }
  }
  // Called for every viewport, also when the bytes came from the saved copy, and after the mutex
  // has been released.
  return sl::slSetConstants(constants, token, viewport) == 0;
}

std::string DlssReason() {
  return StreamlineState().dlssReason;
}

std::string DlssFrameGenerationReason() {
  return StreamlineState().frameGenerationReason;
}

namespace testing {

void SetUnderWineForTest(int answer) {
  under_wine_for_test = answer;
}

void SetAdapterVendorForTest(int64_t vendor) {
  adapter_vendor_for_test = vendor;
}

// Sets the state directly, without the checks of StartStreamline; failed and deviceSet keep their
// values.
void SetStreamlineStartedForTest(bool started, HMODULE library) {
  Streamline& s = StreamlineState();
  s.library = library;
  s.started = started;
  sl::ClearSlotsForTest();
}

// Goes back to the state before any start. The library handle is dropped without being freed, and
// the Wine and vendor answers and the waiter count are not reset, so a test that changed them must
// put them back itself.
void ResetStreamlineForTest() {
  Streamline& s = StreamlineState();
  s.started = s.failed = s.deviceSet = s.frameGenerationFiles = false;
  s.library = nullptr;
  s.adapterLuid = {};
  s.dlssReason = "DLSS was not started";
  s.frameGenerationReason = "DLSS frame generation was not started";
  s.pluginFolder.clear();
  sl::ClearSlotsForTest();
  FrameConstants& c = Constants();
  std::lock_guard<std::mutex> hold(c.mutex);
  c.saved.clear();
  c.frame_index = -1;
}

// Stands in for a thread waiting in ExclusiveStreamlineLock. A test that adds 1 must add -1
// afterwards, or the count stays raised.
void AddLockWaiterForTest(int delta) {
  StreamlineState().lockWaiters.fetch_add(delta);
}

}  // namespace testing

}  // namespace qv::gpu::up
