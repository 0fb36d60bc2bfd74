/*
 * Holds the two frame ids, which start at zero, and the quality scale, and answers the Streamline
 * and frame-generation starts with a refusal. A refusal writes its sentence only when the caller
 * passed a string, and leaves the swap chain pointer as it came.
 */
#include "gpu/up/vendor_calls.h"

namespace qv::gpu::up {

std::atomic<uint32_t> latencyFrameId{0};
std::atomic<uint32_t> lastPresentedFrameId{0};

// Quality 0 to 3 picks from the table, so 1 gives 1.5; a larger value gives 3.0 and does not read
// past the end.
float RenderScale(uint32_t quality) {
  constexpr float kScales[] = {1.0f, 1.5f, 1.7f, 2.0f};
  return quality < 4 ? kScales[quality] : 3.0f;
}

bool StartStreamline(IDXGIAdapter1* /*adapter*/, std::string* reason) {
  if (reason != nullptr) *reason = "DLSS was not started";
  return false;
}

bool SetStreamlineDevice(ID3D12Device* /*device*/) {
  return false;
}

void UpgradeSwapChain(IDXGISwapChain1** /*swap_chain*/) {}

void StopStreamline() {}

bool StartFrameGeneration(HWND /*window*/, const DXGI_SWAP_CHAIN_DESC1& /*desc*/,
                          IDXGIFactory4* /*factory*/, ID3D12Device* /*device*/,
                          ID3D12CommandQueue* /*queue*/, IDXGISwapChain1** /*swap_chain*/,
                          std::string* reason) {
  if (reason != nullptr) *reason = "off";
  return false;
}

bool FrameGenerationOn() {
  return false;
}

const char* FrameGenerationName() {
  return "off";
}

void SuspendFrameGeneration() {}
void StopFrameGeneration() {}
void DestroyFrameGeneration() {}

void LatencyMarker() {}

}  // namespace qv::gpu::up
