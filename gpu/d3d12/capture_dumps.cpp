// What a frame capture keeps of the targets: the step lines of clears and copies, and the
// pictures of the targets as the frame goes on.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gpu/core/frame_stats.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/state/device_state.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Steps 64, 128 and so on are dumped. With 24 dumps per capture the last one can be step 24 x 64 =
// 1536 if none is missed.
constexpr uint32_t kStepsPerDump = 64;
constexpr uint32_t kStepDumpsPerCapture = 24;

std::string Named(const char* format, uint32_t a, uint32_t b) {
  char name[64];
  std::snprintf(name, sizeof name, format, a, b);
  return name;
}

}  // namespace

// The old log is closed before the state is replaced, or its handle would be lost. A null log is
// what tells the other methods that no capture runs, and a failed open leaves it null. The folder
// must exist, since fopen does not create it.
bool D3D12Backend::BeginCapture(const std::filesystem::path& folder) {
  EndCapture();
  capture_ = CaptureState{};
  capture_.log = std::fopen((folder / "frame.txt").string().c_str(), "w");
  capture_.folder = folder;
  return capture_.log != nullptr;
}

// Can be called again without harm to the file, since the log is nulled after closing. The step
// counters keep their values.
void D3D12Backend::EndCapture() {
  if (capture_.log != nullptr) std::fclose(capture_.log);
  capture_.log = nullptr;
}

void D3D12Backend::LogCaptureCopy(uint32_t source, uint32_t destination, const char* kind) {
  if (capture_.log == nullptr) return;
  std::fprintf(capture_.log, "%04u copy %08X %s to %08X\n", capture_.step++, source, kind,
               destination);
  // Flushed line by line, so the steps logged so far are in the file if the process dies later.
  std::fflush(capture_.log);
}

void D3D12Backend::LogCaptureClear(const DeviceState* state, uint32_t flags, uint32_t color,
                                   float depth) {
  if (capture_.log == nullptr) return;
  // Runs before the step counter moves on, so the pictures made here carry the number of the clear
  // line that follows.
  DumpCaptureTargets(state->color_target.surface != 0, state->color_target.data);
  std::fprintf(capture_.log, "%04u clear rt %08X ds %08X flags %X color %08X z %.3f\n",
               capture_.step++, state->color_target.data, state->depth_target.data, flags, color,
               static_cast<double>(depth));
  std::fflush(capture_.log);
}

void D3D12Backend::DumpTargetAs(Target& target, const std::string& name, uint32_t width,
                                uint32_t height, float brightness) {
  // Comes first, so that the resource and state read below are those left after resolving.
  ResolveTarget(target);
  DumpSource source;
  source.resource = target.resource.Get();
  source.state = &target.state;
  source.format = target.is_depth ? DXGI_FORMAT_R24_UNORM_X8_TYPELESS : target.format;
  source.width = width;
  source.height = height;
  DumpPicture(source, name, brightness);
}

// While the same surface stays bound, it gets a half-size picture at intervals. When another
// surface or none is bound, the colour and depth pictures of the previous one are written at full
// size and tracking moves to the new address. The first surface of a capture is just recorded.
void D3D12Backend::DumpCaptureTargets(bool has_surface, uint32_t pixel_address) {
  if (capture_.log == nullptr) return;
  const uint32_t address = has_surface ? memory::PhysicalToVirtual(pixel_address) : 0;
  if (has_surface && address == capture_.tracked) {
    const uint32_t step = capture_.step;
    // Step 0 is a multiple of 64 too and has to be excluded by name. The check against
    // last_step_dumped stops a second dump when the counter has not moved.
    if (address == 0 || step == 0 || step % kStepsPerDump != 0 ||
        static_cast<int64_t>(step) == capture_.last_step_dumped ||
        capture_.step_dumps >= kStepDumpsPerCapture) {
      return;
    }
    // The map key is the address shifted left by one, with bit 0 set for depth: 0x80200000 gives
    // 0x100400000 for colour and 0x100400001 for depth. The shift needs 64 bits.
    const auto found = targets_.find(static_cast<uint64_t>(address) << 1);
    if (found != targets_.end()) {
      Target& target = found->second;
      // 16 x 10 becomes 8 x 5, and a side of 1 stays 1 instead of falling to 0.
      DumpTargetAs(target, Named("step_%04u_%08X", step, address),
                   std::max(target.guest_width / 2, 1u), std::max(target.guest_height / 2, 1u),
                   1.0f);
      ++capture_.step_dumps;
    }
    capture_.last_step_dumped = step;
    return;
  }
  if (capture_.tracked != 0) {
    const uint32_t tracked = capture_.tracked;
    const auto colour = targets_.find(static_cast<uint64_t>(tracked) << 1);
    if (colour != targets_.end()) {
      DumpTargetAs(colour->second, Named("%04u_%08X", capture_.step, tracked),
                   colour->second.guest_width, colour->second.guest_height, 1.0f);
    }
    const auto depth = targets_.find(static_cast<uint64_t>(tracked) << 1 | 1);
    if (depth != targets_.end()) {
      DumpTargetAs(depth->second, Named("%04u_%08X_z", capture_.step, tracked),
                   depth->second.guest_width, depth->second.guest_height, 1.0f);
    }
  }
  capture_.tracked = address;
}

void D3D12Backend::DumpCopy(Target& into) {
  if (capture_.log == nullptr) return;
  DumpTargetAs(into, Named("%04u_copy_%08X", capture_.step, into.guest_address), into.guest_width,
               into.guest_height, 1.0f);
}

void D3D12Backend::DumpTarget(D3D12Target& target, const char* name, float brightness) {
  if (capture_.log == nullptr) return;
  char full[160];
  // A long name is cut to fit the buffer, which can drop the address at the end.
  std::snprintf(full, sizeof full, "%04u_%s_%08X", capture_.step, name, target.guest_address);
  DumpTargetAs(target, full, target.guest_width, target.guest_height, brightness);
}

// If the copy or the read-back fails, no file is written and the capture goes on.
void D3D12Backend::DumpPicture(const DumpSource& source, const std::string& name,
                               float brightness) {
  PictureSource from;
  from.brightness = brightness;
  const Com<ID3D12Resource> picture = CopyToPicture(source.resource, source.state, source.format,
                                                    source.width, source.height, from);
  if (!picture) return;
  std::vector<uint8_t> pixels;
  if (!ReadPicture(picture.Get(), source.width, source.height, &pixels)) return;
  WriteBmp(capture_.folder / (name + ".bmp"), source.width, source.height, pixels.data());
}

}  // namespace qv::gpu
