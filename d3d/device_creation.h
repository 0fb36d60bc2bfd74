#pragma once
// Device creation and reset: the library's device data and the host state record made
// anew, the game's colour buffers and depth surface when it brought none, and the backend
// chosen and started at the first creation.

#include <array>
#include <cstdint>

#include "d3d/library_data.h"
#include "runtime/guest.h"

namespace qv::d3d {

// The presentation parameters as the console lays them out.
struct PresentParameters : GuestRecord<68> {
  auto width() const { return Field<u32, 0>(); }
  auto height() const { return Field<u32, 4>(); }
  auto format() const { return Field<u32, 8>(); }
  auto back_buffer_count() const { return Field<u32, 12>(); }
  auto auto_depth_stencil() const { return Field<u32, 32>(); }
  auto depth_format() const { return Field<u32, 36>(); }
  auto flags() const { return Field<u32, 40>(); }
  auto interval() const { return Field<u32, 48>(); }
  auto color_surfaces() const { return Field<u32[3], 52>(); }  // 0 = make one
  auto depth_surface() const { return Field<u32, 64>(); }      // 0 = none
};

// The resource header of a surface, and the texture it belongs to.
struct SurfaceHeader : GuestRecord<24> {
  auto common() const { return Field<u32, 0>(); }
  auto data() const { return Field<u32, 4>(); }  // physical address of the pixels
  auto lock() const { return Field<u32, 8>(); }
  auto format() const { return Field<u32, 12>(); }
  auto format_code() const { return Field<u8, 13>(); }
  auto size() const { return Field<u32, 16>(); }
  auto parent() const { return Field<u32, 20>(); }  // 0 when none
};

// The whole of the library's device data (d3d/library_data.h), zeroed at each creation.
constexpr uint32_t kDeviceDataSize = LibraryData::kSize;

using CreateDeviceFn =
    GuestFn<u32(u32, u32, u32, u32, Guest<PresentParameters>, u32), Convention::kStdcall>;
constexpr CreateDeviceFn kCreateDevice{0x1F16C0};

// Guest addresses of the colour-buffer headers: 0 the front buffer, 1 the back buffer to
// draw next, 2 a second back buffer. Under the device lock, as are the records below.
extern std::array<u32, 3> colorBuffers;
extern u32 colorBufferCount;
// Every colour buffer came from the game.
extern bool titleOwnsBuffers;
extern u32 depthBuffer;
extern u32 screenPixels;
// Vulkan runs because a real Direct3D 12 backend would not start.
extern bool vulkanFallback;
extern bool vblankStarted;

u32 hle_Direct3D_CreateDevice(Env& g, u32 adapter, u32 device_type, u32 focus_window,
                              u32 behaviour_flags, Guest<PresentParameters> parameters,
                              Out<u32> device_out);
u32 hle_D3DDevice_Reset(Env& g, Guest<PresentParameters> parameters);

// Test hook: the records above and the once-per-process log lines as at start.
void ResetDeviceCreationForTest();

}  // namespace qv::d3d
