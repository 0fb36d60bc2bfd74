#pragma once
// What the Direct3D 12 backend asks of the vendor upscaler, frame-generation and latency
// libraries (Windows only). Without a vendor library loaded, the calls answer as a PC that
// has none: nothing starts, frame generation is off, the markers do nothing.

#include <atomic>
#include <cstdint>
#include <string>

#include <d3d12.h>
#include <dxgi1_4.h>
#include <windows.h>

namespace qv::gpu::up {

// The latency frame ids: the frame id (one up per counted frame) and the last presented
// frame's id. Read by the latency marker from any thread.
extern std::atomic<uint32_t> latencyFrameId;
extern std::atomic<uint32_t> lastPresentedFrameId;

// Output size over render size for an upscaler quality index 0 to 4.
float RenderScale(uint32_t quality);

// False with the reason for the player.
bool StartStreamline(IDXGIAdapter1* adapter, std::string* reason);
bool SetStreamlineDevice(ID3D12Device* device);
void UpgradeSwapChain(IDXGISwapChain1** swap_chain);
void StopStreamline();

// The swap chain made through frame generation; false with the reason, exactly "off" when
// frame generation is not chosen.
bool StartFrameGeneration(HWND window, const DXGI_SWAP_CHAIN_DESC1& desc, IDXGIFactory4* factory,
                          ID3D12Device* device, ID3D12CommandQueue* queue,
                          IDXGISwapChain1** swap_chain, std::string* reason);
bool FrameGenerationOn();
const char* FrameGenerationName();
void SuspendFrameGeneration();
void StopFrameGeneration();
void DestroyFrameGeneration();

// The end of the last presented frame and the start of the next, for an active latency
// library.
void LatencyMarker();

}  // namespace qv::gpu::up
