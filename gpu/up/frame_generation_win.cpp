// Frame generation: its start and the reasons it is not available, the per-frame step's
// checks, its pauses and stops, the present events and the latency markers.

#include <string>

#include "base/log.h"
#include "base/settings/settings.h"
#include "gpu/up/vendor_calls.h"
#include "gpu/up/vendor_state_win.h"

namespace qv::gpu::up {

// LatencyMarker reads both ids as plain numbers: with lastPresentedFrameId at 40 and
// latencyFrameId at 41 it sets marker 1 on frame 40, sleeps for frame 42 and then sets marker 0 on
// frame 42.
std::atomic<uint32_t> latencyFrameId{0};
std::atomic<uint32_t> lastPresentedFrameId{0};

namespace {

// These numbers are not those of the graphics_upscaler setting, where 2 is DLSS and 3 is XeSS.
// FrameGenerationFrame translates between the two, so never compare them directly.
enum FrameGenerationKind : uint32_t { kNone = 0, kFgFsr = 1, kFgXess = 2, kFgDlss = 3 };

// The order is the slot order: name i lands in xessSlots[i]. Moving or inserting a name shifts the
// numbers in XefgSlot and XellSlot.
constexpr const char* kXessFgNames[] = {"xefgSwapChainGetVersion",
                                        "xefgSwapChainD3D12CreateContext",
                                        "xefgSwapChainSetLoggingCallback",
                                        "xefgSwapChainSetLatencyReduction",
                                        "xefgSwapChainD3D12InitFromSwapChainDesc",
                                        "xefgSwapChainD3D12GetSwapChainPtr",
                                        "xefgSwapChainGetProperties",
                                        "xefgSwapChainSetNumInterpolatedFrames",
                                        "xefgSwapChainD3D12TagFrameResource",
                                        "xefgSwapChainTagFrameConstants",
                                        "xefgSwapChainSetEnabled",
                                        "xefgSwapChainDestroy",
                                        "xefgSwapChainSetPresentId"};
constexpr const char* kXellNames[] = {"xellD3D12CreateContext", "xellDestroyContext",
                                      "xellSetSleepMode", "xellSleep", "xellAddMarkerData"};
enum XefgSlot : size_t { kXefgSetEnabled = 10, kXefgDestroy = 11, kXefgSetPresentId = 12 };
// The five XeLL names follow the thirteen of kXessFgNames, so they take slots 13 to 17.
enum XellSlot : size_t { kXellCreate = 13, kXellDestroy, kXellSleepMode, kXellSleep, kXellMarker };

struct FrameGeneration {
  // Zero means off. It is atomic, and LatencyMarker reads it under the shared lock while
  // DestroyFrameGeneration clears it under the exclusive one.
  std::atomic<uint32_t> kind{0};
  uint32_t framesToGenerate = 1;
  uint32_t dlssMaxFrames = 0;
  // Counts drawn and generated frames together, while framesToGenerate counts the generated ones
  // alone: one generated frame per drawn frame is 2x.
  uint32_t xessMultiplier = 2;
  uint32_t bufferCount = 0;
  // FSR
  void* fsrSwapChainContext = nullptr;
  void* fsrContext = nullptr;
  bool fsrConfigured = false;
  bool fsrFailed = false;
  // XeSS
  HMODULE xell = nullptr;
  HMODULE xess_fg = nullptr;
  void* xessSlots[18] = {};
  void* xellContext = nullptr;
  void* xessContext = nullptr;
  bool xessEnabled = false;
  // DLSS
  bool dlssOptionsSent = false;
  bool dlssFailed = false;
  // Statistics and markers
  uint32_t presentId = 0;
  uint32_t presentCount = 0;
  // This count, paused and resets cover one stretch of 600 presents and are zeroed after each
  // summary line.
  uint32_t prepared = 0;
  uint32_t paused = 0;
  uint32_t resets = 0;
  bool generating = false;
};

// Made on first use and never destroyed, so calls that come late in the process exit still find
// it.
FrameGeneration& State() {
  static FrameGeneration* state = new FrameGeneration();
  return *state;
}

// Nothing checks the type given here against the export, so it must match the function's real
// signature. The slots hold pointers only after FetchXessFrameGeneration has succeeded.
template <typename Function>
Function XessFg(size_t slot) {
  return reinterpret_cast<Function>(State().xessSlots[slot]);
}

// Returns false so that a caller can store its reason and leave in one statement; a null reason is
// allowed.
bool Refuse(std::string* reason, std::string sentence) {
  if (reason != nullptr) *reason = std::move(sentence);
  return false;
}

// Slot 17 is the last one filled and a failed lookup clears them all, so a pointer there proves
// the whole table is complete and the work is done only once.
bool FetchXessFrameGeneration(FrameGeneration& g, std::string* reason) {
  if (g.xessSlots[17] != nullptr) return true;
  const std::filesystem::path fg = VendorFilePath(L"libxess_fg.dll");
  const std::filesystem::path xell = VendorFilePath(L"libxell.dll");
  if (!VendorFileExists(fg) || !VendorFileExists(xell)) {
    return Refuse(reason,
                  "the XeSS frame generation files (libxess_fg.dll, libxell.dll) are not beside "
                  "the game");
  }
  // A handle from an earlier try is kept, so trying again after one library failed to load does
  // not load the other a second time.
  if (g.xell == nullptr) g.xell = LoadLibraryW(xell.c_str());
  if (g.xess_fg == nullptr) g.xess_fg = LoadLibraryW(fg.c_str());
  if (g.xell == nullptr || g.xess_fg == nullptr) {
    return Refuse(reason,
                  "libxess_fg.dll or libxell.dll could not be loaded (they need the Microsoft "
                  "Visual C++ 2015-2022 runtime)");
  }
  size_t at = 0;
  bool complete = true;
  for (const char* name : kXessFgNames) {
    g.xessSlots[at] = reinterpret_cast<void*>(GetProcAddress(g.xess_fg, name));
    // The index moves past a failed name too, which does no harm: the loop ends there and the XeLL
    // loop is skipped.
    complete = complete && g.xessSlots[at++] != nullptr;
    if (!complete) break;
  }
  for (size_t i = 0; complete && i < std::size(kXellNames); ++i) {
    g.xessSlots[at] = reinterpret_cast<void*>(GetProcAddress(g.xell, kXellNames[i]));
    complete = g.xessSlots[at++] != nullptr;
  }
  if (!complete) {
    // A half-filled table must not survive, or a later call could run through a null slot. The
    // libraries stay loaded, and the next try looks the names up again.
    for (void*& slot : g.xessSlots) slot = nullptr;
    return Refuse(reason,
                  "libxess_fg.dll or libxell.dll lacks the XeSS frame generation functions");
  }
  return true;
}

// Under Streamline's lock, so a latency marker never uses a context being destroyed.
void TearDownXess(FrameGeneration& g) {
  ExclusiveStreamlineLock hold;
  // XeSS frame generation depends on XeLL, so its context goes first. Both pointers are cleared
  // afterwards, which makes a second teardown do nothing.
  if (g.xessContext != nullptr) XessFg<int32_t (*)(void*)>(kXefgDestroy)(g.xessContext);
  if (g.xellContext != nullptr) XessFg<int32_t (*)(void*)>(kXellDestroy)(g.xellContext);
  g.xessContext = nullptr;
  g.xellContext = nullptr;
  g.xessEnabled = false;
}

bool StartXess(FrameGeneration& g, const DXGI_SWAP_CHAIN_DESC1& desc, ID3D12Device* device,
               std::string* reason) {
  // Checked before the files are looked up, so a refused HDR start neither searches for nor loads
  // a library.
  if (desc.Format == DXGI_FORMAT_R16G16B16A16_FLOAT) {
    return Refuse(reason,
                  "XeSS frame generation does not take the HDR picture (scRGB): turn HDR off to "
                  "use it");
  }
  if (!FetchXessFrameGeneration(g, reason)) return false;
  void* xell = nullptr;
  const int32_t created = XessFg<int32_t (*)(ID3D12Device*, void**)>(kXellCreate)(device, &xell);
  if (created != 0 || xell == nullptr) {
    // A failed create leaves no context behind, so no later teardown calls xellDestroyContext for
    // it.
    g.xellContext = nullptr;
    return Refuse(reason,
                  "XeLL (Intel's latency reduction, which XeSS frame generation needs) could not "
                  "start (error " +
                      std::to_string(created) + ")");
  }
  // Stored before the teardown, because TearDownXess destroys only the contexts that g holds.
  g.xellContext = xell;
  // Next is xellSetSleepMode with XeLL's sleep-mode record.
  TearDownXess(g);
  return Refuse(reason,
                "XeSS frame generation is not part of this build (it was made without the XeSS "
                "headers)");
}

// The first two refusals pass on the reasons kept in Streamline's state, so the user reads why
// Streamline or its frame generation files were not available.
bool StartDlss(std::string* reason) {
  Streamline& s = StreamlineState();
  if (!s.started) return Refuse(reason, s.dlssReason);
  if (!s.frameGenerationFiles) return Refuse(reason, s.frameGenerationReason);
  bool loaded = false;
  // A non-zero result means the query itself failed, so the flag counts only together with a
  // result of 0.
  if (sl::slIsFeatureLoaded(1000, &loaded) != 0 || !loaded) {
    return Refuse(reason, "Streamline did not load DLSS frame generation (sl.dlss_g.dll)");
  }
  // Next is slIsFeatureSupported with Streamline's adapter record.
  return Refuse(reason,
                "DLSS frame generation is not part of this build (it was made without the "
                "Streamline headers)");
}

bool StartFsr(std::string* reason) {
  const int32_t frames = settings::Get().graphics_frame_generation_frames;
  // Asking for more than FSR can make is no refusal: the start goes on and the log says that 2x is
  // the limit. A setting of 4 is reported as 4x.
  if (frames > 2) {
    log::Write(log::Severity::kAlways,
               "frame generation: FSR makes one frame between each two drawn (2x); %ux is for "
               "XeSS on Intel cards and DLSS",
               static_cast<uint32_t>(frames));
  }
  if (!VendorFileExists(VendorFilePath(L"amd_fidelityfx_framegeneration_dx12.dll"))) {
    return Refuse(reason, "amd_fidelityfx_framegeneration_dx12.dll is not beside the game");
  }
  std::string load_reason;
  if (!LoadFsr(load_reason)) return Refuse(reason, load_reason);
  // Next is ffxCreateContext with FidelityFX's swap-chain description.
  return Refuse(reason,
                "FSR frame generation is not part of this build (it was made without the "
                "FidelityFX headers)");
}

}  // namespace

// On refusal it returns false with a reason and leaves swap_chain unwritten, so the caller's
// pointer keeps its value. The "off" case returns before any state is touched.
bool StartFrameGeneration(HWND /*window*/, const DXGI_SWAP_CHAIN_DESC1& desc,
                          IDXGIFactory4* /*factory*/, ID3D12Device* device,
                          ID3D12CommandQueue* /*queue*/, IDXGISwapChain1** /*swap_chain*/,
                          std::string* reason) {
  const settings::Settings& config = settings::Get();
  if (config.graphics_frame_generation == 0) return Refuse(reason, "off");
  FrameGeneration& g = State();
  g.framesToGenerate = FramesToGenerate(config.graphics_frame_generation_frames);
  switch (config.graphics_upscaler) {
    case 1:
      return StartFsr(reason);
    case 2:
      return StartDlss(reason);
    case 3:
      return StartXess(g, desc, device, reason);
    default:
      return Refuse(reason,
                    "frame generation goes with an upscaler: choose AMD FSR, Intel XeSS or "
                    "NVIDIA DLSS under Upscaler");
  }
}

// Stays true during a pause or suspension, since only the kind is looked at.
bool FrameGenerationOn() {
  return State().kind.load() != 0;
}

const char* FrameGenerationName() {
  switch (State().kind.load()) {
    case kFgFsr:
      return "AMD FSR";
    case kFgXess:
      return "Intel XeSS";
    case kFgDlss:
      return "NVIDIA DLSS";
    default:
      return "off";
  }
}

// Returns true only when this frame was prepared for generation. The caller's upscaler must match
// the running kind; otherwise the frame counts as a pause.
bool FrameGenerationFrame(ID3D12Device* /*device*/, const FrameGenerationInputs& inputs) {
  FrameGeneration& g = State();
  // Upscaler 3 becomes kFgXess (2) and upscaler 2 becomes kFgDlss (3); any other value but 1
  // becomes kNone.
  const uint32_t kind = inputs.upscalerKind == 1   ? kFgFsr
                        : inputs.upscalerKind == 3 ? kFgXess
                        : inputs.upscalerKind == 2 ? kFgDlss
                                                   : kNone;
  if (kind != g.kind.load()) {
    ResetFrameGeneration();
    g.generating = false;
    return false;
  }
  // Counted after the kind check, so a reset that arrives with a mismatched upscaler adds to the
  // pauses and not to the resets.
  if (inputs.reset != 0) ++g.resets;
  bool prepared = false;
  switch (kind) {
    case kFgFsr:
      // Without the swap-chain context there is nothing to configure; its records are the
      // FidelityFX headers'.
      prepared = false;
      break;
    case kFgXess:
      // Tagging the frame takes XeSS frame generation's resource records.
      prepared = false;
      break;
    case kFgDlss: {
      if (g.dlssFailed) break;
      void* token = nullptr;
      // The same number SetPresentMarker uses, so this token and the markers set until the next
      // event 4 belong to one frame.
      const uint32_t index = g.presentId;
      if (sl::slGetNewFrameToken(&token, &index) != 0 || token == nullptr) break;
      // The options, constants and tags are Streamline's records.
      break;
    }
    default:
      break;
  }
  g.generating = prepared;
  if (prepared) ++g.prepared;
  return prepared;
}

namespace {

// Switches generation off but keeps the context. The library is called only on the change from
// enabled to disabled, so repeated calls cost nothing.
void DisableXess(FrameGeneration& g) {
  if (g.xessContext != nullptr && g.xessEnabled) {
    XessFg<int32_t (*)(void*, int32_t)>(kXefgSetEnabled)(g.xessContext, 0);
  }
  g.xessEnabled = false;
}

}  // namespace

// The DLSS options are only ever sent as Streamline's record, and the FidelityFX
// frame-generation context is only made from its descriptions: neither exists in this
// build, so switching them off has nothing to do.
void ResetFrameGeneration() {
  FrameGeneration& g = State();
  // Each call while a kind is set adds one pause, so a pause lasting 50 frames counts 50.
  if (g.kind.load() != 0) {
    ++g.paused;
    g.generating = false;
  }
  DisableXess(g);
}

// Leaves the kind and the pause count alone, unlike DestroyFrameGeneration and
// ResetFrameGeneration.
void SuspendFrameGeneration() {
  DisableXess(State());
  StopFsrFrameGeneration();
}

// The swap-chain context is left in place; DestroyFrameGeneration clears it.
void StopFsrFrameGeneration() {
  FrameGeneration& g = State();
  g.fsrContext = nullptr;
  g.fsrConfigured = false;
}

void StopFrameGeneration() {
  DisableXess(State());
  StopFsrFrameGeneration();
}

// The kind is cleared last because the lines before it choose the teardown by it. TearDownXess
// takes and releases the lock itself, so for a moment the kind still reads XeSS without a context,
// a state LatencyMarker checks for.
void DestroyFrameGeneration() {
  FrameGeneration& g = State();
  if (g.kind.load() == kFgFsr) g.fsrSwapChainContext = nullptr;
  if (g.kind.load() == kFgXess) TearDownXess(g);
  ExclusiveStreamlineLock hold;
  g.kind.store(0);
}

bool DlssFrameGenerationOn() {
  const FrameGeneration& g = State();
  return g.kind.load() == kFgDlss && g.dlssOptionsSent;
}

// Takes the present events 0 to 4 of one frame in order. Event 4 ends the frame: it counts the
// present and moves presentId on, after the frame's last marker has been set.
void LogFrameGenerationStats(uint32_t event) {
  FrameGeneration& g = State();
  const uint32_t kind = g.kind.load();
  if (event == 4 && kind != 0) {
    ++g.presentCount;
    // presentCount is never zeroed here, so summaries come at 600, 1200 and so on, while the
    // counters they print start again each time.
    if (g.presentCount % 600 == 0) {
      const uint32_t multiplier = kind == kFgDlss  ? g.framesToGenerate + 1
                                  : kind == kFgFsr ? 2
                                                   : g.xessMultiplier;
      log::Write(log::Severity::kAlways,
                 "frame generation: %s, %s, %ux; last 600 presents: %u prepared, %u paused, %u "
                 "resets",
                 FrameGenerationName(), g.generating ? "on" : "paused", multiplier, g.prepared,
                 g.paused, g.resets);
      g.prepared = g.paused = g.resets = 0;
      if (kind == kFgDlss && !g.dlssFailed) ReportDlssFrameGenerationState(true);
    }
  }
  if (kind == kFgXess) {
    // Without a XeLL context the function leaves here, so presentId does not move either.
    if (g.xellContext == nullptr) return;
    using Marker = int32_t (*)(void*, uint32_t, int32_t);
    if (event >= 1 && event <= 4) {
      // Events 1 to 4 become markers 2 to 5; markers 0 and 1 are set by LatencyMarker.
      XessFg<Marker>(kXellMarker)(g.xellContext, g.presentId, static_cast<int32_t>(event + 1));
    }
    if (event == 3 && g.xessContext != nullptr) {
      XessFg<int32_t (*)(void*, uint32_t)>(kXefgSetPresentId)(g.xessContext, g.presentId);
    }
    if (event == 4) ++g.presentId;
    return;
  }
  if (kind == kFgDlss) {
    if (event >= 1 && event <= 4) SetPresentMarker(event + 1);
    if (event == 4) ++g.presentId;
    return;
  }
  if (event == 4) ++g.presentId;
}

void ReportDlssFrameGenerationState(bool /*with_status_line*/) {
  // slDLSSGGetState fills Streamline's state record, which this build does not carry.
}

// A frame whose token cannot be had simply goes without its marker; latency tracking never stops
// the present.
void SetPresentMarker(uint32_t marker) {
  void* token = nullptr;
  const uint32_t index = State().presentId;
  if (sl::slGetNewFrameToken(&token, &index) != 0 || token == nullptr) return;
  sl::slPCLSetMarker(marker, token);
}

// Does its work around one sleep per call: marker 1 on the last presented frame, the sleep for the
// next frame, then marker 0 on that next frame.
void LatencyMarker() {
  Streamline& s = StreamlineState();
  // Never waits for the lock: while a teardown holds it, this call is skipped.
  if (!TryAcquireSRWLockShared(&s.lock)) return;
  FrameGeneration& g = State();
  const uint32_t kind = g.kind.load();
  // The shared lock is held through the sleep, so a thread waiting for exclusive access would have
  // to sit it out. A counted waiter therefore makes this call do nothing.
  if ((kind == kFgXess || kind == kFgDlss) && s.lockWaiters.load() == 0 &&
      (kind != kFgXess || g.xellContext != nullptr)) {
    const uint32_t presented = lastPresentedFrameId.load(std::memory_order_relaxed);
    const uint32_t next = latencyFrameId.load(std::memory_order_relaxed) + 1;
    if (kind == kFgXess) {
      using Marker = int32_t (*)(void*, uint32_t, int32_t);
      XessFg<Marker>(kXellMarker)(g.xellContext, presented, 1);
      XessFg<int32_t (*)(void*, uint32_t)>(kXellSleep)(g.xellContext, next);
      XessFg<Marker>(kXellMarker)(g.xellContext, next, 0);
    } else {
      void* token = nullptr;
      if (sl::slGetNewFrameToken(&token, &presented) == 0 && token != nullptr) {
        sl::slPCLSetMarker(1, token);
      }
      // Cleared so that a failed second request cannot pass off the presented frame's token as the
      // next frame's.
      token = nullptr;
      if (sl::slGetNewFrameToken(&token, &next) == 0 && token != nullptr) {
        sl::slReflexSleep(token);
        sl::slPCLSetMarker(0, token);
      }
    }
  }
  ReleaseSRWLockShared(&s.lock);
}

namespace testing {

// Sets the kind alone, without contexts. With kind 2 and no XeLL context, present events then
// leave presentId where it is.
void SetFrameGenerationKindForTest(uint32_t kind) {
  State().kind.store(kind);
}

void SetDlssOptionsSentForTest(bool sent) {
  State().dlssOptionsSent = sent;
}

// Library handles and resolved slots are kept, so tests in one process share what an earlier one
// loaded. Contexts are forgotten without being destroyed.
void ResetFrameGenerationForTest() {
  FrameGeneration& g = State();
  g.kind.store(0);
  g.presentId = g.presentCount = g.prepared = g.paused = g.resets = 0;
  g.generating = false;
  g.dlssFailed = g.dlssOptionsSent = false;
  g.xessContext = g.xellContext = nullptr;
  g.xessEnabled = false;
}

uint32_t PresentIdForTest() {
  return State().presentId;
}

}  // namespace testing

}  // namespace qv::gpu::up
