/*
 * Builds the guest's device in a fixed order: clear the library data, adopt or allocate the
 * surfaces, start the backend once, renew the host record, then fill the guest words and the host
 * state from the results. A reset compares the requested mode with the back buffer's header and
 * returns early when they match. Otherwise it runs creation through the guest entry and puts the
 * old record back, except for the viewport and the two targets. The surface addresses pass between
 * these steps in globals.
 */
#include "d3d/device_creation.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/fatal_exit.h"
#include "base/hooks/display.h"
#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "d3d/device.h"
#include "d3d/entry.h"
#include "d3d/push_buffer.h"
#include "d3d/switches.h"
#include "d3d/transforms.h"
#include "d3d/vertical_blank.h"
#include "gpu/core/render_thread.h"
#include "gpu/core/surface.h"
#include "gpu/state/backend_factory.h"
#include "platform/system_info.h"
#include "runtime/allocators.h"
#include "runtime/console_records.h"
#include "runtime/guest_strings.h"
#include "runtime/memory.h"

namespace qv::d3d {

std::array<u32, 3> colorBuffers{};
u32 colorBufferCount = 0;
bool titleOwnsBuffers = false;
u32 depthBuffer = 0;
// Width times height of the last creation: 640x480 gives 307,200.
u32 screenPixels = 0;
bool vulkanFallback = false;
bool vblankStarted = false;

namespace {

constexpr u32 kSurfaceCommon = 0xD0001;
constexpr u32 kLinearSurfaceBits = 0x10021;
constexpr u32 kDepthFormat16 = 0x30;
constexpr u32 kDepthFormat16Float = 0x31;
constexpr u32 kDisplayFlags = 0x400000;
constexpr u32 kDisplayWide = 0x10000;
constexpr u32 kPoolAlignment = 4096;
constexpr int kExitNoRenderer = 4;

// Creation can run many times in one process, so each of these notes is limited to a single line.
log::LineBudget identity_line{1};
log::LineBudget default_state_line{1};

// Rounds a row up to a multiple of 64 bytes: 100 pixels of 4 bytes are 400, plus 63 is 463, masked
// to 448.
u32 PitchFor(u32 width, u32 bytes_per_pixel) {
  return (width * bytes_per_pixel + 63) & ~u32{63};
}

// Packs width - 1 from bit 0, height - 1 from bit 12 and the pitch in units of 64 bytes, less one,
// from bit 24. For 640x480 with pitch 2,560 that is 0x27F, 0x1DF and 39. Width and height must be
// 1 to 4,096 to fit their 12 bits; the callers replace zero by a default first.
u32 SizeWord(u32 width, u32 height, u32 pitch) {
  return (width - 1) | (height - 1) << 12 | (pitch / 64 - 1) << 24;
}

// A header and its pixels, or 0 (logged) when either pool is out: a header without pixels
// would send the game's writes to physical 0.
u32 MakeSurface(Env& g, u32 width, u32 height, u32 pitch, u32 format_word) {
  // The product is taken in 64 bits so that an oversized surface fails the range check below
  // instead of wrapping to a small allocation.
  const uint64_t bytes = uint64_t{pitch} * height;
  const u32 header = memory::AllocateSystem(g.mem, SurfaceHeader::kSize, 16);
  u32 pixels = 0;
  if (header != 0 && bytes <= 0xFFFFFFFFu) {
    pixels =
        memory::AllocateContiguous(g.mem, static_cast<u32>(bytes), 0, 0xFFFFFFFFu, kPoolAlignment);
  }
  if (pixels == 0) {
    // The header may have been allocated when only the pixels failed, so it goes back to the pool
    // and a failure keeps nothing.
    if (header != 0) memory::FreeSystem(header);
    log::Write(log::Severity::kError, "d3d: no memory for a %ux%u surface", width, height);
    return 0;
  }
  auto h = g[Guest<SurfaceHeader>{header}];
  h.common() = kSurfaceCommon;
  h.data() = memory::VirtualToPhysical(pixels);
  h.lock() = 0;
  h.format() = format_word;
  h.size() = SizeWord(width, height, pitch);
  return header;
}

gpu::SurfaceRef RefOf(Env& g, u32 header) {
  // No surface gives an empty reference, and guest address 0 is not read as if it were a header.
  if (header == 0) return {};
  auto h = g[Guest<SurfaceHeader>{header}];
  return {header, h.data(), h.format(), h.size()};
}

[[noreturn]] void NoRendererStarts() {
  // FatalExit does not return, so the second message is reached only outside Wine.
  if (platform::RunningUnderWine()) {
    app::FatalExit(kExitNoRenderer,
                   "Neither Direct3D 12 nor Vulkan could start under Wine. On Linux and the "
                   "Steam Deck, use Proton, or Wine with vkd3d-proton and a Vulkan graphics "
                   "driver; on a Mac (CrossOver), turn on D3DMetal for the bottle. The log has "
                   "the details.");
  }
  app::FatalExit(kExitNoRenderer,
                 "Neither Direct3D 12 nor Vulkan could start. Updating the graphics driver may "
                 "help; the game needs a graphics card with Direct3D 12 or Vulkan 1.2. The log "
                 "has the details.");
}

// The first creation makes the backend; it is kept for the life of the process.
void StartBackend(u32 width, u32 height) {
  std::unique_ptr<gpu::Backend>& current = CurrentBackend();
  if (current) return;
  std::unique_ptr<gpu::Backend> backend = gpu::MakeBackend();
  if (!backend->Start(width, height)) {
    // The setting decides which way the single fallback goes: from Vulkan to Direct3D 12, or from
    // anything else to Vulkan. If the second backend fails too, the process ends.
    if (settings::Get().graphics_renderer == gpu::kRendererVulkan) {
      // The reason is fetched and logged before the backend is destroyed, so a string that belongs
      // to the backend is still valid when printed.
      const char* reason = backend->StartError();
      log::Write(log::Severity::kAlways, "vulkan: not used, Direct3D 12 instead: %s",
                 reason != nullptr ? reason : "it could not start");
      backend.reset();
      backend = gpu::MakeD3D12Backend();
      if (!backend->Start(width, height)) NoRendererStarts();
    } else {
      log::Write(log::Severity::kAlways,
                 "d3d12: not used, Vulkan instead (no upscalers or frame generation there)");
      // The failed backend is gone before its replacement is made, so the two do not exist side by
      // side.
      backend.reset();
      backend = gpu::MakeVkBackend();
      if (!backend->Start(width, height)) NoRendererStarts();
      // Where no Direct3D 12 backend exists, Vulkan is the renderer, not a fallback.
      vulkanFallback = gpu::D3D12FactoryInstalled();
    }
  }
  // Wrapping waits until a start has succeeded. The shared pointer is set last, so the early
  // return above can only ever find a backend that runs.
  if (RenderThreadOn()) backend = gpu::MakeThreaded(std::move(backend));
  current = std::move(backend);
}

void ClearDeviceData(Env& g) {
  ZeroGuest(g, kLibrary.address, LibraryData::kSize);
  // The device pointer lies inside the block just zeroed, so it has to be written afterwards.
  g[kLibrary].device_pointer() = kLibrary.address;
  AllocatePushBuffer(g.mem, 0);
}

void IdentityTransforms(Env& g) {
  if (identity_line.Take())
    log::Write(log::Severity::kInfo, "d3d: transforms start as the identity");
  float identity[16] = {};
  // Steps of five land on the diagonal of a 4x4 matrix: elements 0, 5, 10 and 15.
  for (uint32_t i = 0; i < 4; ++i) identity[i * 5] = 1.0f;
  for (u32 n = 0; n < kConsoleTransformCount; ++n) {
    auto m = g[kLibrary].transforms()[n].m();
    for (u32 i = 0; i < 16; ++i) m[i] = identity[i];
    // The loop above fills only the guest's copy; this call brings the host side to the same
    // matrix.
    ApplyTransform(n, identity);
  }
}

// Returns how many buffers the game supplied.
u32 MakeColorBuffers(Env& g, PresentParameters p, u32 width, u32 height, u32 back_buffers) {
  // One front buffer plus the back buffers, capped at the three slots there are: 1 back buffer
  // gives 2, and 5 give 3.
  colorBufferCount = back_buffers + 1 < 3 ? back_buffers + 1 : 3;
  const u32 pitch = PitchFor(width, 4);
  const u32 format_word = gpu::LinearColorFormat(p.format()) << 8 | kLinearSurfaceBits;
  u32 supplied = 0;
  // Slots past the count must read 0, also when an earlier creation had filled them.
  colorBuffers = {};
  for (u32 i = 0; i < colorBufferCount; ++i) {
    u32 surface = p.color_surfaces()[i];
    if (surface != 0) {
      ++supplied;
    } else {
      // When memory is out this yields 0; the slot stays empty and the loop goes on.
      surface = MakeSurface(g, width, height, pitch, format_word);
    }
    colorBuffers[i] = surface;
  }
  // A mixture does not count as the game's: one supplied buffer out of three leaves this false.
  titleOwnsBuffers = supplied == colorBufferCount;
  return supplied;
}

void MakeDepthBuffer(Env& g, PresentParameters p, u32 width, u32 height) {
  depthBuffer = p.depth_surface();
  // A surface from the game wins over an automatic one. With neither, the address stays 0, which
  // the later steps take as no depth buffer.
  if (depthBuffer != 0 || p.auto_depth_stencil() == 0) return;
  const u32 format = gpu::LinearDepthFormat(p.depth_format());
  const u32 bytes_per_pixel = format == kDepthFormat16 || format == kDepthFormat16Float ? 2 : 4;
  depthBuffer = MakeSurface(g, width, height, PitchFor(width, bytes_per_pixel),
                            format << 8 | kLinearSurfaceBits);
}

void WriteGuestWords(Env& g) {
  const auto library = g[kLibrary];
  library.render_target() = colorBuffers[1];
  library.depth_surface() = depthBuffer;
  library.next_back_buffer() = colorBuffers[1];
  library.last_front_buffer() = colorBuffers[1];
  library.depth_surface_2() = depthBuffer;
  // The scale follows the surface's own header, so it also suits a surface the game brought,
  // whatever depth format the parameters name. Only code 0x30 selects the 16-bit scale; 0x31, also
  // two bytes a pixel, takes the 24-bit one, and so does having no depth buffer.
  const bool depth16 =
      depthBuffer != 0 && g[Guest<SurfaceHeader>{depthBuffer}].format_code() == kDepthFormat16;
  library.z_scale() = depth16 ? gpu::kDepthScale16 : gpu::kDepthScale24;
  for (const ScalePair pair : {library.scale_pair_1(), library.scale_pair_2()}) {
    pair.x() = 1.0f;
    pair.y() = 1.0f;
  }
  // The first pair of parentheses reads the hook, the second calls the function it holds.
  const bool wide = hooks::WidescreenActive.load()();
  library.display_flags() = kDisplayFlags | (wide ? kDisplayWide : 0);
  // A notification event of four words, signalled.
  const DispatcherHeader event = library.vblank_event();
  event.type() = 0;
  event.absolute() = 0;
  event.size() = 4;
  event.inserted() = 0;
  event.signal_state() = 1;
}

void SetUpState(Env& g, u32 width, u32 height) {
  gpu::DeviceState& state = *GetDeviceState();
  state.viewport = {0, 0, width, height, 0.0f, 1.0f};
  screenPixels = width * height;
  state.color_target = RefOf(g, colorBuffers[1]);
  state.depth_target = RefOf(g, depthBuffer);
  // This works from the record, so the viewport and the depth target have to be in place first.
  UpdateViewportConstants();
  // The library keeps a viewport of its own in guest memory, which gets the same values as the
  // host record.
  const GuestViewport v = g[kLibrary].viewport();
  v.x() = 0;
  v.y() = 0;
  v.width() = width;
  v.height() = height;
  v.min_z() = 0.0f;
  v.max_z() = 1.0f;
}

}  // namespace

u32 hle_Direct3D_CreateDevice(Env& g, u32 /*adapter*/, u32 /*device_type*/, u32 /*focus_window*/,
                              u32 /*behaviour_flags*/, Guest<PresentParameters> parameters,
                              Out<u32> device_out) {
  const DeviceEntry entry(g.mem);
  const PresentParameters p = g[parameters];
  // Zero stands for a default: 640x480 with one back buffer.
  const u32 width = p.width() != 0 ? u32{p.width()} : 640;
  const u32 height = p.height() != 0 ? u32{p.height()} : 480;
  const u32 back_buffers = p.back_buffer_count() != 0 ? u32{p.back_buffer_count()} : 1;
  log::Write(log::Severity::kInfo,
             "d3d: CreateDevice %ux%u format %X buffers %u depth %u format %X interval %X flags %X",
             width, height, u32{p.format()}, back_buffers, u32{p.auto_depth_stencil()},
             u32{p.depth_format()}, u32{p.interval()}, u32{p.flags()});
  if (std::getenv("XBE_VULKAN_PROBE") != nullptr) gpu::ProbeVulkanIfInstalled();

  ClearDeviceData(g);
  const u32 supplied = MakeColorBuffers(g, p, width, height, back_buffers);
  MakeDepthBuffer(g, p, width, height);
  if (supplied != 0 || depthBuffer != 0) {
    log::Write(log::Severity::kInfo, "d3d: title surfaces: %u color buffers, depth %08X", supplied,
               depthBuffer);
  }

  StartBackend(width, height);
  *GetDeviceState() = gpu::DeviceState();
  // After the record is made anew, so that it holds the identities the last applied
  // matrices name; before, the fresh record would drop them.
  IdentityTransforms(g);
  // Reads the surface addresses and the depth header and writes into the library data, so it must
  // follow both the surface makers and the clearing.
  WriteGuestWords(g);
  StartVerticalBlank();
  vblankStarted = true;
  // Has to come after the fresh record, which would wipe the viewport and the targets set here.
  SetUpState(g, width, height);
  if (default_state_line.Take()) {
    log::Write(log::Severity::kInfo,
               "d3d: the image has no D3D_InitDefaultState, default states were not applied");
  }
  device_out.Set(kLibrary.address);
  return 0;
}

u32 hle_D3DDevice_Reset(Env& g, Guest<PresentParameters> parameters) {
  CountEntry();
  const PresentParameters p = g[parameters];
  const u32 width = p.width() != 0 ? u32{p.width()} : 640;
  const u32 height = p.height() != 0 ? u32{p.height()} : 480;
  const u32 format = p.format();
  // The back buffer's header doubles as the note of the current mode. Without one there is nothing
  // to compare, and the device is rebuilt.
  const u32 back = colorBuffers[1];
  bool same = false;
  if (back != 0) {
    const SurfaceHeader h = g[Guest<SurfaceHeader>{back}];
    const u32 size = h.size();
    // Undoes SizeWord: 0x27F + 1 is 640 and 0x1DF + 1 is 480. Only format, width and height take
    // part; a different buffer count, depth format or interval alone does not make another mode.
    same = gpu::LinearColorFormat(format) == h.format_code() && width == (size & 0xFFF) + 1 &&
           height == ((size >> 12) & 0xFFF) + 1;
  }
  log::Write(log::Severity::kInfo, "d3d: Reset %ux%u format %X interval %X: %s", width, height,
             format, u32{p.interval()},
             same ? "the mode it has, nothing rebuilt" : "another mode, device rebuilt");
  if (same) return 0;

  // The copy holds its own references on the shaders while creation drops the record's.
  gpu::DeviceState kept;
  {
    const std::lock_guard lock(GetDeviceMutex());
    kept = *GetDeviceState();
  }
  // Creation gets the game's own parameter block and no address for the device pointer, since the
  // game already holds it.
  g.Call<CallContract::kRestoreGeneral>(kCreateDevice, 0, 0, 0, 0, parameters, 0);
  // Uncounted, because this reset was counted on entry.
  const DeviceEntry entry(g.mem, Counting::kUncounted);
  gpu::DeviceState& state = *GetDeviceState();
  // These three values belong to the new mode and are saved before the old record is moved over
  // them.
  const gpu::Viewport viewport = state.viewport;
  const gpu::SurfaceRef color = state.color_target;
  const gpu::SurfaceRef depth = state.depth_target;
  // Render states, shaders, transforms, constants and the depth scale all return to what they were
  // before the reset.
  state = std::move(kept);
  state.viewport = viewport;
  state.color_target = color;
  state.depth_target = depth;
  return 0;
}

// Forgets the surface addresses without freeing the guest memory behind them.
void ResetDeviceCreationForTest() {
  colorBuffers = {};
  colorBufferCount = 0;
  titleOwnsBuffers = false;
  depthBuffer = 0;
  screenPixels = 0;
  vulkanFallback = false;
  vblankStarted = false;
  identity_line.ResetForTest();
  default_state_line.ResetForTest();
}

}  // namespace qv::d3d

namespace qv {
namespace {

// Registered during static initialisation. The first row is also how a reset reaches creation,
// through its guest address.
const dispatch::RegisterRows kRows{
    QV_REPLACEMENT_ROW(0x1F16C0, Stdcall, d3d::hle_Direct3D_CreateDevice, Entry::kRuntime),
    QV_REPLACEMENT_ROW(0x1F2680, Stdcall, d3d::hle_D3DDevice_Reset, Entry::kRuntime),
};

}  // namespace
}  // namespace qv
