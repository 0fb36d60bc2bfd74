// A draw's three constant buffers: VC with the game's vertex constants, DC with everything
// else the generated shaders read, and, while the draw writes motion vectors, MV with the
// same draw's constants of the frame before and the jitter. An upload whose bytes did not
// change since the last one of the slot's recording is bound again.

#include <cstring>

#include "gpu/core/surface.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Each block is compared with a copy of the bytes last uploaded, and a difference takes new upload
// memory; the resulting address is bound to root parameter 0, 1 or 4. The DC block is filled into
// the caller's buffer first, and the motion part reads wvp back from there, so it has to run
// afterwards. Motion history lives in two frames of entries, one being written while the other is
// searched for the same draw.
constexpr uint32_t kSourceAlpha = 0x302;
constexpr size_t kWvpOffset = offsetof(gpu::DrawConstants, wvp);

// The MV block: cprev, wvp_prev, jit.
struct MotionBlock {
  std::array<Vec4, kVertexConstantCount> cprev;
  Columns wvp_prev;
  Vec4 jit;
};
// The block is compared and copied by kMotionBlockBytes, so a struct of another size would be read
// past its end or cut short.
static_assert(sizeof(MotionBlock) == kMotionBlockBytes);

}  // namespace

void D3D12Backend::DrawConstants(const DeviceState& state, const VertexShaderKey& key,
                                 const PipelineRecord& record, const TextureBindingSet& set,
                                 uint32_t guest_width, uint32_t guest_height, uint8_t* block) {
  // 1. VC.
  const bool this_frame = uploads_.frame == frame_ring_;
  if (this_frame && std::memcmp(uploads_.vertex.data(), state.vertex_constants.data(),
                                kVertexConstantBlockBytes) == 0) {
    ++perfCounters.same_vertex_constants;
  } else {
    const UploadAllocation at = AllocUpload(kVertexConstantBlockBytes, 256);
    if (at.resource != nullptr) {
      std::memcpy(at.cpu, state.vertex_constants.data(), kVertexConstantBlockBytes);
      std::memcpy(uploads_.vertex.data(), state.vertex_constants.data(), kVertexConstantBlockBytes);
    }
    uploads_.vertex_address = at.gpu;
  }

  // 2-3. DC.
  std::array<StageConstants, kTextureStageCount> stages{};
  for (uint32_t s = 0; s < kTextureStageCount; ++s) {
    SurfaceDesc desc;
    desc.depth = 1;
    desc.levels = 1;
    // A stage with no texture, or one whose header does not decode, keeps its value-initialised
    // constants.
    if (state.textures[s] == 0 || !DecodeResourceHeader(memory::Base(), state.textures[s], desc)) {
      continue;
    }
    stages[s].width = desc.width;
    stages[s].height = desc.height;
    stages[s].render_target = set.target_sampled[s] != 0;
    stages[s].scale = set.scale[s];
    if (set.target_sampled[s] != 0 && set.ratio[s] > 0.0f) stages[s].enlarged_ratio = set.ratio[s];
  }
  FillDrawConstants(state, key, guest_width, guest_height, 1.0f, 0.0f, stages.data(),
                    record.alpha_to_coverage != 0, block);
  if (this_frame && std::memcmp(uploads_.draw.data(), block, kDrawBlockBytes) == 0) {
    ++perfCounters.same_draw_constants;
  } else {
    const UploadAllocation at = AllocUpload(kDrawBlockBytes, 256);
    if (at.resource != nullptr) {
      std::memcpy(at.cpu, block, kDrawBlockBytes);
      std::memcpy(uploads_.draw.data(), block, kDrawBlockBytes);
    }
    uploads_.draw_address = at.gpu;
  }
  uploads_.frame = frame_ring_;

  // 4.
  BindRootBuffer(0, uploads_.vertex_address);
  BindRootBuffer(1, uploads_.draw_address);

  // 5. Motion.
  if (bound_motion_ == nullptr) return;
  Columns wvp;
  std::memcpy(&wvp, block + kWvpOffset, sizeof wvp);
  const MotionEntry* previous = nullptr;
  MotionFrame& current = motion_frames_[motion_frame_];
  if (current_identity_ != 0) {
    ++motion_draws_;
    const MotionFrame& before = motion_frames_[1 - motion_frame_];
    // The first id with an entry in the frame before wins, so the order of motion_ids_ is the
    // order of preference.
    for (const uint64_t id : motion_ids_) {
      const auto found = before.index.find(id);
      if (found != before.index.end() && found->second < before.entries.size()) {
        previous = &before.entries[found->second];
        ++matched_draws_;
        break;
      }
    }
    // Consecutive draws with equal constants and wvp share one entry: three such draws leave one
    // entry, and the new ids of all three point at its index.
    if (current.entries.empty() ||
        std::memcmp(current.entries.back().constants.data(), state.vertex_constants.data(),
                    kVertexConstantBlockBytes) != 0 ||
        current.entries.back().wvp != wvp) {
      current.entries.push_back(MotionEntry{state.vertex_constants, wvp});
    }
    const auto index = static_cast<uint32_t>(current.entries.size() - 1);
    // emplace keeps the first entry when an id comes up again in the same frame.
    for (const uint64_t id : motion_ids_) current.index.emplace(id, index);
  }
  MotionBlock motion;
  if (previous != nullptr) {
    motion.cprev = previous->constants;
    motion.wvp_prev = previous->wvp;
  } else {
    // Without a match the draw stands in as its own predecessor, so the old and new constants show
    // no movement.
    motion.cprev = state.vertex_constants;
    motion.wvp_prev = wvp;
  }
  motion.jit = jitter_;
  if (current_identity_ != 0) {
    motion.jit[2] = 0.0f;
  } else {
    motion.jit[2] = record.blend_enable != 0 && record.source_factor == kSourceAlpha ? 1.0f : 0.0f;
  }
  // Motion has a frame stamp of its own because draws without a motion target return before this
  // point: uploads_.frame can already name this slot while the motion address is still from an
  // earlier recording.
  if (!(uploads_.motion_frame == frame_ring_ &&
        std::memcmp(uploads_.motion.data(), &motion, kMotionBlockBytes) == 0)) {
    const UploadAllocation at = AllocUpload(kMotionBlockBytes, 256);
    if (at.resource != nullptr) std::memcpy(at.cpu, &motion, kMotionBlockBytes);
    std::memcpy(uploads_.motion.data(), &motion, kMotionBlockBytes);
    uploads_.motion_frame = frame_ring_;
    uploads_.motion_address = at.gpu;
  }
  BindRootBuffer(4, uploads_.motion_address);
}

}  // namespace qv::gpu
