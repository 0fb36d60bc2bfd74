// The targets of a draw: the host mirrors of the game's colour and depth surfaces, brought
// up to date (memory the CPU wrote, anti-aliased twins carried over from the single-sample
// resource) and bound, with the motion and reactive targets of a presented surface while an
// upscaler runs.

#include <algorithm>
#include <array>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"

namespace qv::gpu {
namespace {

// Shared by every backend in the process. Step 7 asks for a line only once it knows the target is
// a depth, so carried colours use none up.
log::LineBudget depth_carry_lines(2);

constexpr int kDepthTestState = 143;
constexpr int kStencilState = 144;

// Holds for a target's single-sample resource and for its twin alike, so both branches of
// BindDrawTargets compare against it.
uint32_t BoundState(const D3D12Target& target) {
  return target.is_depth ? D3D12_RESOURCE_STATE_DEPTH_WRITE : D3D12_RESOURCE_STATE_RENDER_TARGET;
}

}  // namespace

// The index flips between 0 and 1 before the clear, so the list just filled stays readable as the
// previous frame's and the older one is reused. Occurrence counts restart as well, so that equal
// draws in the same order get the same identities again.
void D3D12Backend::StartMotionFrame() {
  motion_frame_ ^= 1;
  motion_frames_[motion_frame_].entries.clear();
  motion_frames_[motion_frame_].index.clear();
  occurrences_.clear();
}

// Finds or builds the motion and reactive textures of a colour surface and leaves them in the
// render target state, cleared once a frame. Returns null when no view slot is free or a texture
// can't be made; the draw then goes on without motion outputs.
MotionRecord* D3D12Backend::DrawMotionRecord(Target& colour, Target* depth) {
  const uint32_t address = colour.guest_address;
  MotionRecord& record = motion_records_[address];
  if (!record.motion || record.width != colour.scaled_width ||
      record.height != colour.scaled_height) {
    // Commands already recorded may still use the old pair, so their ownership goes to KeepAlive
    // instead of ending here.
    if (record.motion) KeepAlive(Com<IUnknown>(std::move(record.motion)));
    if (record.reactive) KeepAlive(Com<IUnknown>(std::move(record.reactive)));
    record.motion.Reset();
    record.reactive.Reset();
    uint32_t slot = 0;
    // Takes the first free slot; 0 means none was found, so kMotionViewSlot must not be 0. The
    // record's own address is passed over, which lets a resized surface take its old slot back.
    for (uint32_t candidate = kMotionViewSlot;
         candidate < kMotionViewSlot + kMotionRecordsWithTextures && slot == 0; ++candidate) {
      bool used = false;
      for (const auto& [other_address, other] : motion_records_) {
        used = used || (other_address != address && other.motion && other.view_slot == candidate);
      }
      if (!used) slot = candidate;
    }
    if (slot == 0) {
      // The map keeps no entry without textures. The erase leaves record dangling, hence the
      // return at once.
      motion_records_.erase(address);
      return nullptr;
    }
    const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
    const auto make = [&](DXGI_FORMAT format, Com<ID3D12Resource>* texture) {
      D3D12_RESOURCE_DESC desc = Texture2dDesc(colour.scaled_width, colour.scaled_height, format);
      desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
      D3D12_CLEAR_VALUE clear{};
      clear.Format = format;
      return SUCCEEDED(device_->CreateCommittedResource(
          &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_RENDER_TARGET, &clear,
          __uuidof(ID3D12Resource), texture->PutVoid()));
    };
    if (!make(DXGI_FORMAT_R16G16B16A16_FLOAT, &record.motion) ||
        !make(DXGI_FORMAT_R8_UNORM, &record.reactive)) {
      if (record.motion) KeepAlive(Com<IUnknown>(std::move(record.motion)));
      motion_records_.erase(address);
      return nullptr;
    }
    device_->CreateRenderTargetView(record.motion.Get(), nullptr, RtvHandle(slot));
    // The reactive view lies four slots after the motion view, so the two ranges stay apart as
    // long as at most four records hold textures.
    device_->CreateRenderTargetView(record.reactive.Get(), nullptr, RtvHandle(slot + 4));
    record.view_slot = slot;
    record.width = colour.scaled_width;
    record.height = colour.scaled_height;
    record.motion_state = record.reactive_state = D3D12_RESOURCE_STATE_RENDER_TARGET;
    // No frame has this number, so the check below clears the new textures in this same call.
    record.frame_written = ~uint64_t{0};
  }
  if (record.motion_state != D3D12_RESOURCE_STATE_RENDER_TARGET) {
    Transition(record.motion.Get(), &record.motion_state, D3D12_RESOURCE_STATE_RENDER_TARGET);
  }
  if (record.reactive_state != D3D12_RESOURCE_STATE_RENDER_TARGET) {
    Transition(record.reactive.Get(), &record.reactive_state, D3D12_RESOURCE_STATE_RENDER_TARGET);
  }
  if (record.frame_written != frame_number_) {
    // Draws still waiting in the merged batch were asked for before these clears and must be
    // recorded before them.
    FlushMergedDraw();
    const float zero[4] = {0, 0, 0, 0};
    recorder_.ClearRenderTargetView(RtvHandle(record.view_slot), zero);
    recorder_.ClearRenderTargetView(RtvHandle(record.view_slot + 4), zero);
    record.frame_written = frame_number_;
    record.depth_target = nullptr;
  }
  // A draw without depth leaves in place the depth that an earlier draw of this frame set.
  if (depth != nullptr) record.depth_target = depth;
  return &record;
}

// Returns false when there is neither a colour nor a depth to draw into. Otherwise the targets are
// bound on return, and their flags already say that the GPU wrote them.
bool D3D12Backend::BindDrawTargets(const DeviceState& state) {
  // 1-3.
  Target* colour = GetTarget(state.color_target, false);
  Target* depth = nullptr;
  if (state.render_states[kDepthTestState] != 0 || state.render_states[kStencilState] != 0) {
    depth = GetTarget(state.depth_target, true);
  }
  if (colour != nullptr && depth != nullptr &&
      (colour->scaled_width != depth->scaled_width ||
       colour->scaled_height != depth->scaled_height)) {
    // The colour wins: a 64 x 48 colour with a 32 x 24 depth is drawn without depth.
    depth = nullptr;
  }
  if (colour == nullptr && depth == nullptr) return false;

  // 4-5.
  if (colour != nullptr && TargetMemoryChanged(*colour)) {
    DrawCpuPixels(*colour, state.color_target);
  }
  // One binding can't mix sample counts, so a single target without a twin sends both to their
  // single-sample resources. A missing target doesn't count against the twins.
  const bool twins =
      (colour == nullptr || colour->multisampled) && (depth == nullptr || depth->multisampled);
  Target* const both[2] = {colour, depth};
  const uint64_t presented = published_frame_count_.load();

  if (!twins) {
    // 6. Nothing is flushed for a target already in its state, so merged draws go on.
    for (Target* target : both) {
      // Brings newer twin contents back before the single-sample resource is drawn into. It comes
      // before the transitions below, which settle the state in which it leaves the resource.
      if (target != nullptr) ResolveTarget(*target);
    }
    for (Target* target : both) {
      if (target == nullptr) continue;
      if (target->state != BoundState(*target)) {
        Transition(target->resource.Get(), &target->state, BoundState(*target));
      }
      // Makes the next draw into the twins carry these pixels over first; step 7 tests and clears
      // the flag.
      if (target->multisampled) target->single_newer = true;
      target->gpu_written = true;
      target->last_gpu_write_frame = presented;
    }
  } else {
    // 7. What was written into the single-sample resources goes into the twins first.
    for (Target* target : both) {
      if (target == nullptr || !target->single_newer) continue;
      ID3D12PipelineState* pass = GetAntiAliasPass(
          target->is_depth ? 1 : 0, target->is_depth ? 0 : target->format, sample_count_);
      // The flag is still set here, so the carry is tried again at the next draw into the twins.
      if (pass == nullptr) continue;
      target->single_newer = false;
      if (target->is_depth && depth_carry_lines.Take()) {
        log::Write(log::Severity::kInfo,
                   "d3d12: anti-aliasing: depth %08X written outside a draw, carried over "
                   "without its stencil",
                   target->guest_address);
      }
      FlushMergedDraw();
      Transition(target->resource.Get(), &target->state,
                 D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
      Transition(target->multisampled.Get(), &target->multisampled_state, BoundState(*target));
      if (target->is_depth) {
        const D3D12_CPU_DESCRIPTOR_HANDLE dsv = DsvHandle(target->multisampled_view_index);
        recorder_.OMSetRenderTargets(nullptr, &dsv);
      } else {
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = RtvHandle(target->multisampled_view_index);
        recorder_.OMSetRenderTargets(&rtv, nullptr);
      }
      // The pass bound a target of its own. Without forgetting the cached binding, step 9 could
      // find it equal and leave the draw on the wrong target.
      current_colour_target_ = nullptr;
      current_depth_target_ = nullptr;
      targets_bound_ = false;
      SetViewport(0.0f, 0.0f, static_cast<float>(target->scaled_width),
                  static_cast<float>(target->scaled_height));
      SetScissor({0, 0, static_cast<LONG>(target->scaled_width),
                  static_cast<LONG>(target->scaled_height)});
      // A colour byte over 255 never gives -1, so the cached factor can't equal the one a later
      // draw wants.
      draw_state_.blend_factor = {-1, -1, -1, -1};
      EnsureRingRoom();
      const DescriptorTable view = TakeDescriptors(1);
      // This view of a depth resource shows its 24 depth bits and not the stencil, which is why
      // the stencil stays behind.
      WriteTextureView(target->resource.Get(),
                       target->is_depth ? DXGI_FORMAT_R24_UNORM_X8_TYPELESS : target->format, false,
                       view.cpu);
      const UploadAllocation constants = AllocUpload(256, 256);
      if (constants.resource == nullptr) continue;
      RunPass(pass, constants.gpu, view.index);
    }
    for (Target* target : both) {
      if (target == nullptr) continue;
      if (target->multisampled_state != BoundState(*target)) {
        Transition(target->multisampled.Get(), &target->multisampled_state, BoundState(*target));
      }
      target->multisampled_newer = true;
      target->gpu_written = true;
      target->last_gpu_write_frame = presented;
    }
  }

  // 8. Motion targets for a surface the game presents, while an upscaler is in use.
  MotionRecord* motion = nullptr;
  const int32_t upscaler = settings::Get().graphics_upscaler;
  if (!twins && colour != nullptr && !colour->is_depth && upscaler >= 1 && upscaler <= 3 &&
      upscaler != unusable_upscaler_ &&
      std::find(presented_surfaces_.begin(), presented_surfaces_.end(), colour->guest_address) !=
          presented_surfaces_.end()) {
    // Reached only for single-sample draws; a draw into the twins keeps motion null.
    motion = DrawMotionRecord(*colour, depth);
  }

  // 9.
  if (targets_bound_ && current_colour_target_ == colour && current_depth_target_ == depth &&
      draws_into_twins_ == twins && bound_motion_ == motion) {
    // Nothing is recorded for an unchanged binding, so a merged batch can go on growing.
    return true;
  }
  FlushMergedDraw();
  std::array<D3D12_CPU_DESCRIPTOR_HANDLE, 3> views{};
  uint32_t count = 0;
  if (colour != nullptr) {
    // The order fixes the shader outputs: colour 0, motion 1, reactive 2. A motion record exists
    // only with a colour, so its views never come first.
    views[count++] = RtvHandle(twins ? colour->multisampled_view_index : colour->view_index);
    if (motion != nullptr) {
      views[count++] = RtvHandle(motion->view_slot);
      views[count++] = RtvHandle(motion->view_slot + 4);
    }
  }
  D3D12_CPU_DESCRIPTOR_HANDLE depth_view{};
  if (depth != nullptr) {
    depth_view = DsvHandle(twins ? depth->multisampled_view_index : depth->view_index);
  }
  recorder_.OMSetRenderTargets(count, views.data(), depth != nullptr ? &depth_view : nullptr);
  current_colour_target_ = colour;
  current_depth_target_ = depth;
  // The same two target pointers can stand for either set of resources, so the choice of twins is
  // part of what is compared.
  draws_into_twins_ = twins;
  bound_motion_ = motion;
  targets_bound_ = true;
  return true;
}

}  // namespace qv::gpu
