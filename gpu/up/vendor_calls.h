#pragma once
// The vendor upscaler, frame-generation and latency libraries as the Direct3D 12 backend
// uses them (Windows only). The libraries are found at run time in the upscalers folder or
// beside the executable; without them every call answers as a PC that has none: nothing
// starts, frame generation is off, the markers do nothing, with a sentence for the player.
//
// This build carries no vendor header, so every step that would hand a vendor its own
// record stops before that call with a reason that says so.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <d3d12.h>
#include <dxgi1_4.h>
#include <windows.h>

#include "gpu/up/upscaler_tables.h"

namespace qv::gpu::up {

// The latency frame ids: the frame id (one up per counted frame) and the last presented
// frame's id. Read by the latency marker from any thread.
extern std::atomic<uint32_t> latencyFrameId;
extern std::atomic<uint32_t> lastPresentedFrameId;

// ---- Upscalers ----

struct EvaluateParams {
  ID3D12GraphicsCommandList* commandList = nullptr;
  ID3D12Resource* colour = nullptr;
  ID3D12Resource* depth = nullptr;
  ID3D12Resource* motion = nullptr;
  ID3D12Resource* output = nullptr;
  ID3D12Resource* reactive = nullptr;
  uint32_t renderWidth = 0, renderHeight = 0;
  uint32_t outputWidth = 0, outputHeight = 0;
  float jitterX = 0.0f, jitterY = 0.0f;
  bool reset = false;
  float frameTimeMs = 0.0f;
  bool hdr = false;
};

class Upscaler {
 public:
  virtual ~Upscaler() = default;
  virtual up::Kind Kind() const = 0;
  virtual std::string Name() const = 0;
  virtual uint32_t JitterPhaseCount(uint32_t render_width, uint32_t output_width) const;
  // False: nothing usable was written to the output this frame.
  virtual bool Evaluate(const EvaluateParams& params) = 0;
};

// None with one sentence in `reason` when the kind cannot run ("off" for a kind that is
// none of FSR, DLSS and XeSS).
std::unique_ptr<Upscaler> MakeUpscaler(uint32_t kind, uint32_t quality, ID3D12Device* device,
                                       ID3D12CommandQueue* queue, IDXGIAdapter1* adapter,
                                       uint32_t output_width, uint32_t output_height,
                                       uint32_t render_width, uint32_t render_height, bool hdr,
                                       std::string& reason);

// ---- Vendor libraries ----

// The folder that holds the vendor file: beside the executable, the upscalers folder
// beside the executable's folder, or the one inside it. A folder other than the
// executable's is given to the DLL search, so the library's own parts load from there.
std::filesystem::path FindVendorFolder(const std::wstring& name);
std::filesystem::path VendorFilePath(const std::wstring& name);

bool LoadFsr(std::string& reason);
bool LoadXess(std::string& reason);

// The log callbacks handed to the libraries.
void StreamlineLog(int32_t type, const char* text);
void FsrLog(uint32_t type, const wchar_t* text);
void XessLog(const char* text, int32_t level);
void XessFrameGenerationLog(const char* text, int32_t level);

// The FidelityFX resource record, laid out as that API documents it.
struct FfxResourceDescription {
  uint32_t type;
  uint32_t format;
  uint32_t width;   // or the buffer's size
  uint32_t height;  // or the buffer's stride
  uint32_t depth;   // or the array size
  uint32_t mipCount;
  uint32_t flags;
  uint32_t usage;
};
struct FfxResourceRecord {
  void* resource;
  FfxResourceDescription description;
  uint32_t state;
};
FfxResourceRecord FfxResource(ID3D12Resource* resource, uint32_t state);
uint32_t FfxSurfaceFormat(uint32_t dxgi_format);
// The dispatch callback of FidelityFX frame generation: ffxDispatch on the user context.
uint32_t FfxFrameGenerationDispatch(void* description, void* user_context);

// Streamline's entry points: 21 while sl.interposer.dll is not loaded or lacks the name.
namespace sl {
inline constexpr int32_t kMissing = 21;
int32_t slShutdown();
int32_t slSetD3DDevice(void* device);
int32_t slUpgradeInterface(void** interface_pointer);
int32_t slIsFeatureLoaded(uint32_t feature, bool* loaded);
int32_t slGetFeatureFunction(uint32_t feature, const char* name, void** slot);
int32_t slGetNewFrameToken(void** token, const uint32_t* frame_index);
int32_t slSetConstants(const void* constants, const void* token, const void* viewport);
int32_t slPCLSetMarker(uint32_t marker, const void* token);
int32_t slReflexSleep(const void* token);
}  // namespace sl

// ---- Streamline ----

// False with the reason for the player.
bool StartStreamline(IDXGIAdapter1* adapter, std::string* reason);
bool SetStreamlineDevice(ID3D12Device* device);
void UpgradeSwapChain(IDXGISwapChain1** swap_chain);
void StopStreamline();
// Sends the frame's constants; the first sender of a frame index fixes them, so `constants`
// (`size` bytes) may be overwritten with those already sent for the index.
bool SetFrameConstants(void* constants, size_t size, uint32_t frame_index, const void* token,
                       const void* viewport);
std::string DlssReason();
std::string DlssFrameGenerationReason();

// ---- Frame generation ----

struct FrameGenerationInputs {
  uint32_t upscalerKind = 0;
  ID3D12GraphicsCommandList* commandList = nullptr;
  ID3D12Resource* depth = nullptr;
  ID3D12Resource* motion = nullptr;
  uint32_t renderWidth = 0, renderHeight = 0;
  uint32_t backBufferWidth = 0, backBufferHeight = 0;
  uint32_t pictureX = 0, pictureY = 0;
  uint32_t pictureWidth = 0, pictureHeight = 0;
  float jitterX = 0.0f, jitterY = 0.0f;
  float frameTimeMs = 0.0f;
  uint8_t reset = 0;
  uint8_t hdr = 0;
  uint32_t backBufferFormat = 0;
};

// The swap chain made through frame generation; false with the reason, exactly "off" when
// frame generation is not chosen.
bool StartFrameGeneration(HWND window, const DXGI_SWAP_CHAIN_DESC1& desc, IDXGIFactory4* factory,
                          ID3D12Device* device, ID3D12CommandQueue* queue,
                          IDXGISwapChain1** swap_chain, std::string* reason);
bool FrameGenerationOn();
const char* FrameGenerationName();
// True when this frame's frame-generation work was recorded.
bool FrameGenerationFrame(ID3D12Device* device, const FrameGenerationInputs& inputs);
void ResetFrameGeneration();
void SuspendFrameGeneration();
void StopFsrFrameGeneration();
void StopFrameGeneration();
void DestroyFrameGeneration();
bool DlssFrameGenerationOn();
// Present events: 0 and 1 before the back buffer is taken, 2 after submission, 3 just
// before Present and 4 just after.
void LogFrameGenerationStats(uint32_t event);
void ReportDlssFrameGenerationState(bool with_status_line);
void SetPresentMarker(uint32_t marker);
// The end of the last presented frame and the start of the next, for an active latency
// library.
void LatencyMarker();

// ---- Test hooks ----
namespace testing {
// The "under Wine" answer; the default asks ntdll.dll.
void SetUnderWineForTest(int answer);  // -1 asks, 0 no, 1 yes
// The adapter vendor id the Streamline start sees; -1 reads the adapter.
void SetAdapterVendorForTest(int64_t vendor);
// Streamline's started flag and library handle, as a start that got through would set them.
void SetStreamlineStartedForTest(bool started, HMODULE library);
void ResetStreamlineForTest();
void SetFrameGenerationKindForTest(uint32_t kind);
// Whether DLSS frame generation's options went out, as a frame that sent them would set it.
void SetDlssOptionsSentForTest(bool sent);
void ResetFrameGenerationForTest();
uint32_t PresentIdForTest();
// Holds the Streamline lock's waiter count up, as a pending shutdown does.
void AddLockWaiterForTest(int delta);
// Forgets the loaded FidelityFX and XeSS functions and the DLL search folder.
void ResetVendorLibrariesForTest();
}  // namespace testing

}  // namespace qv::gpu::up
