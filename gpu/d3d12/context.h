#pragma once
// The narrow face of the Direct3D 12 backend for the passes built on it (upscalers, frame
// generation, texture packs and the backend's own passes): the device, the command list,
// barriers, lifetimes and the frame's sizes.

#include <cstdint>

#include <d3d12.h>

#include "gpu/d3d12/com.h"

namespace qv::gpu {

struct D3D12Target;
struct PictureOptions;

class Context {
 public:
  virtual ~Context() = default;

  // Not add-ref'd.
  virtual ID3D12Device* Device() = 0;
  // The main command list, after any held-back draw was recorded: the caller records
  // straight into it.
  virtual ID3D12GraphicsCommandList* CommandList() = 0;
  // One barrier for all subresources when the state changes; `current` follows.
  virtual void Transition(ID3D12Resource* resource, uint32_t* current, uint32_t state) = 0;
  // Released once the GPU is done with the current frame slot's work.
  virtual void KeepAlive(Com<IUnknown> object) = 0;
  // The target's render-target view.
  virtual D3D12_CPU_DESCRIPTOR_HANDLE TargetRtv(const D3D12Target& target) = 0;
  // A copy of the target's pixels for a pass to sample, in the pixel-shader-resource state,
  // made on first use and kept with the target; null when it cannot be made. The target is
  // left in the copy-source state.
  virtual ID3D12Resource* SampleableCopy(D3D12Target& target) = 0;
  // Draws the source (in the pixel-shader-resource state, read with the view format) over
  // the uv rectangle into the targets, viewport and scissor set.
  virtual void PicturePass(ID3D12Resource* source, uint32_t format, const float uv[4],
                           const PictureOptions& options) = 0;
  // A full-screen pass of the text (entries "vs" and the pixel entry) into the target view
  // of the format over width x height, reading three textures (null: a null view) with their
  // view formats and 32 bytes of constants; blended by the factor when it is 0 or more. False,
  // with nothing recorded, when its pipeline cannot be made.
  virtual bool UtilityPass(const char* text, const char* pixel_entry, uint32_t format,
                           D3D12_CPU_DESCRIPTOR_HANDLE rtv, uint32_t width, uint32_t height,
                           ID3D12Resource* const textures[3], const uint32_t view_formats[3],
                           const uint8_t constants[32], float blend_factor) = 0;
  // While a frame capture runs, the target at its guest size as the capture picture named
  // after the step, the name and its guest address; otherwise nothing.
  virtual void DumpTarget(D3D12Target& target, const char* name, float brightness) = 0;
  // The next draw binds its targets again.
  virtual void ForgetTargets() = 0;
  virtual float RenderScale() = 0;
  // The guest back buffer's size given to start.
  virtual void GuestSize(uint32_t* width, uint32_t* height) = 0;
  // Frames presented since start.
  virtual uint64_t FrameNumber() = 0;
};

}  // namespace qv::gpu
