// A game draw on Direct3D 12: vertices assembled, targets bound, shaders found or made,
// textures, pipeline, constants, views and state bound, geometry recorded; a draw whose
// state did not change takes the repeat path, and a draw that copies one depth surface into
// another is made as a depth copy.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/surface.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/shadergen/hash.h"
#include "gpu/shadergen/motion_passes.h"
#include "gpu/shadergen/pixel_shader.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/shadergen/shader_passes.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

// Draw takes one game draw from vertex assembly to recorded geometry, and leaves it out when
// vertices, targets, shaders or pipeline cannot be had. draw_state_ mirrors what the command list
// was last given, so equal state is not sent twice. repeat_ describes the last draw that went
// through the full path, and a draw that matches it binds its targets and records only geometry.
// Targets have to be bound before the pipeline record, constants and viewport are made, because
// these read the current target pointers. repeat_ is cleared on entering the full path and filled
// only at its end.
log::LineBudget not_assembled_lines(2);
log::LineBudget targets_lines(2);
log::LineBudget stage_textures_lines(2);
log::LineBudget shader_lines(2);
log::LineBudget no_pipeline_lines(2);

constexpr int kDepthTestState = 143;
constexpr uint32_t kBlendSource = 0x344;
constexpr uint32_t kBlendDestination = 0x348;
constexpr uint32_t kBlendColour = 0x34C;
constexpr uint32_t kStencilReference = 0x368;
// The ring is submitted early once a frame's uploads pass 56 MiB.
constexpr uint64_t kRingFullCursor = 0x3800001;
constexpr uint64_t kDrawSeed = 0x14650fb0739d0383;
// Vertex and pixel variants share the shader_variants_ map. The salts give motion variants, and
// pixel variants as a whole, keys of their own, so that one lookup does not return a shader built
// for another use.
constexpr uint64_t kVertexMotionSalt = 0x6D6F74696F6E5F31;
constexpr uint64_t kPixelMotionSalt = 0x6D6F74696F6E5F32;
constexpr uint64_t kPixelVariantSalt = 0x9E3779B97F4A7C15;

// The mask keeps bits 2 to 12, so the index stays between 0 and 2047. For example, 0x344 becomes
// 0x344 / 4 = 209.
uint32_t Register(const DeviceState& state, uint32_t method) {
  return state.regs[(method & 0x1FFC) / 4];
}

// Adds the draw's time however the draw is left, an exception included.
class DrawTimeGuard {
 public:
  explicit DrawTimeGuard(uint64_t start) : start_(start) {}
  ~DrawTimeGuard() { AddDrawTime(start_); }
  DrawTimeGuard(const DrawTimeGuard&) = delete;
  DrawTimeGuard& operator=(const DrawTimeGuard&) = delete;

 private:
  uint64_t start_;
};

// A game edge in target pixels, cut towards zero and kept on the target; never negative.
int32_t ScaledEdge(uint32_t value, double ratio, uint32_t limit) {
  const double scaled = std::trunc(static_cast<double>(value) * ratio);
  // The limit is applied while the value is still a double: an edge near 2^32 would not fit in
  // int32_t. With a ratio of 1.5, an edge of 101 gives 151.5, which was cut to 151.
  return static_cast<int32_t>(std::min(scaled, static_cast<double>(limit)));
}

}  // namespace

// Looks up in two steps, variant to compile key and compile key to blob, so variants with the same
// key share one blob. make_text runs only for a variant not seen before. The variant is stored
// even when compiling gave null, so a failing shader is not generated again for each draw. key
// must not be null, as it is written on both paths.
template <typename MakeText>
ID3DBlob* D3D12Backend::VariantShader(uint64_t variant, const char* profile,
                                      const MakeText& make_text, uint64_t* key) {
  const auto found = shader_variants_.find(variant);
  if (found != shader_variants_.end()) {
    *key = found->second;
    const auto blob = blobs_.find(found->second);
    return blob != blobs_.end() ? blob->second.Get() : nullptr;
  }
  const std::string text = make_text();
  ID3DBlob* blob = CompileShader(text, "main", profile, key);
  shader_variants_[variant] = *key;
  return blob;
}

void D3D12Backend::Draw(const DeviceState* state_pointer, const DrawCall& call) {
  if (state_pointer == nullptr || !device_) return;
  const DeviceState& state = *state_pointer;
  // 1.
  const uint64_t start = PerfNow();
  DrawTimeGuard draw_time(start);
  ++perfCounters.draws;
  // Nothing of this draw may record before the room rules have had their submission.
  EnsureRingRoom();
  EnsureSamplerRoom();
  perfCounters.before_observer_ms += PerfMsSince(start);

  // 2-3. Capture and depth copy.
  const uint64_t capture_start = PerfNow();
  if (Capturing()) {
    FlushMergedDraw();
    DumpCaptureTargets(state.color_target.surface != 0, state.color_target.data);
  }
  // Done before assembly, so a draw taken as a copy costs no vertex work.
  const bool depth_copy = DepthCopyCheck(state);
  perfCounters.before_capture_ms += PerfMsSince(capture_start);
  if (depth_copy) return;

  // 4-5. Assembly.
  const uint64_t assemble_start = PerfNow();
  // Points either at the caller's prepared vertices or at the backend's own buffer, which the next
  // assembly here overwrites. Without guest memory, an unprepared draw stays unassembled and is
  // left out below.
  const AssembledVertices* draw = &vertex_assembly_;
  bool assembled = false;
  if (call.prepared != nullptr) {
    draw = call.prepared;
    assembled = call.prepared_ok;
  } else if (uint8_t* mem = memory::Base()) {
    assembled = AssembleVertices(mem, state, call.primitive, call.start, call.count,
                                 call.IndexBytes(mem), vertex_assembly_);
  }
  perfCounters.assemble_ms += PerfMsSince(assemble_start);
  if (!assembled) {
    if (not_assembled_lines.Take()) {
      log::Write(log::Severity::kAlways, "d3d12: draw left out: not assembled");
    }
    return;
  }
  perfCounters.vertices += draw->vertex_count;
  if (draw->vertex_floats.empty()) ++perfCounters.raw_draws;
  const uint64_t placement_start = PerfNow();
  perfCounters.before_placement_ms += PerfMsSince(placement_start);

  // 6. Ring full.
  if (slots_[CurrentSlot()].upload_cursor >= kRingFullCursor) {
    ScopedTimer ring_full(&perfCounters.ring_full_ms);
    ++perfCounters.ring_full_events;
    Submit(true);
  }

  // 7.
  const bool small_draw = call.count < 7 && state.render_states[kDepthTestState] == 0;
  perfCounters.before_all_ms += PerfMsSince(start);

  // 8. Exactly one reason is counted for a draw that is not repeated.
  const uint64_t targets_start = PerfNow();
  // Both counts still being what repeat_ holds means that no reset or barrier has come since that
  // draw was recorded, so its bindings can still be in force.
  const bool counts_equal = repeat_.reset_count == draw_state_.reset_count &&
                            repeat_.barrier_count == draw_state_.barrier_count;
  // Assigned only by the last test of the chain, so it can be true only when state, frame, counts
  // and layout have all held.
  bool same_layout = false;
  if (!call.same_state) {
    ++perfCounters.repeat_state_changed;
  } else if (!repeat_.repeatable || repeat_.frame != frame_ring_) {
    ++perfCounters.repeat_no_draw_before;
  } else if (!counts_equal || !draw_state_.valid) {
    ++perfCounters.repeat_recorded_between;
  } else if (!(same_layout = SameVertexLayout(*draw, small_draw))) {
    ++perfCounters.repeat_other_layout;
  }
  // A capture needs the full path because the draw is logged there. Motion identities are made
  // there too, so a repeated draw would carry those of the draw before it.
  if (same_layout && !Capturing() && (!NoRepeatWithUpscaler() || bound_motion_ == nullptr)) {
    ++perfCounters.repeat_draws;
    if (!BindDrawTargets(state)) return;
    // Binding the targets can itself add a barrier. The counts then differ, and the draw falls
    // through to the full path instead of recording geometry on bindings that may be out of date.
    if (draw_state_.barrier_count == repeat_.barrier_count) {
      const uint64_t geometry_start = PerfNow();
      RecordGeometry(*draw);
      perfCounters.draw_geometry_ms += PerfMsSince(geometry_start);
      return;
    }
  }

  // 9-10. Full path.
  repeat_.repeatable = false;
  FlushMergedDraw();
  if (!BindDrawTargets(state)) {
    if (targets_lines.Take()) {
      log::Write(log::Severity::kAlways, "d3d12: draw left out: targets rt %08X ds %08X",
                 state.color_target.surface, state.depth_target.surface);
    }
    return;
  }
  perfCounters.draw_targets_ms += PerfMsSince(targets_start);

  // 11. Vertex key.
  const uint64_t shaders_start = PerfNow();
  VertexShaderKey key = MakeVertexShaderKey(state, *draw, call.primitive);
  if (key.programmable != 0) HashVertexProgram(state);
  key.cacheKey = VertexShaderCacheKey(state, *draw, key);
  uint64_t vertex_hash = key.cacheKey;

  // 12. Motion mode and identities.
  uint32_t mode = 0;
  current_identity_ = 0;
  motion_ids_ = {};
  if (bound_motion_ != nullptr) {
    mode = draw->pretransformed ? 3 : key.programmable != 0 ? 1 : 2;
    if (mode != 3) {
      // Two values share one word in the last two entries. A count of 6 with primitive 5 packs to
      // 6 * 256 + 5 = 1541; a primitive below 256 cannot run into the count.
      const uint64_t record[4] = {vertex_hash, state.streams[0].address,
                                  static_cast<uint64_t>(call.index_address) << 32 | call.start,
                                  static_cast<uint64_t>(call.count) << 8 | call.primitive};
      // The seeds go from strict to loose. The first covers shader, stream address, index address,
      // start, count and primitive; the second only shader, count and primitive; the third only
      // the shader. When a mesh moves to another buffer, the last two seeds stay the same.
      const uint64_t seeds[3] = {Hash64(record, sizeof record, kDrawSeed),
                                 Hash64(&record[3], 8, vertex_hash ^ 0x5A5A),
                                 Hash64(&vertex_hash, 8, 0xA5A5)};
      for (uint32_t i = 0; i < 3; ++i) {
        // Draws with equal seeds are told apart by their order: the first gets 0, the next 1.
        // Setting the low bit keeps an identity from being zero, which stands for none.
        const uint32_t occurrence = occurrences_[seeds[i]]++;
        motion_ids_[i] = Hash64(&occurrence, 4, seeds[i]) | 1;
      }
      current_identity_ = motion_ids_[0];
    }
    // Mixed in only after the identities were made, so those rest on the plain shader key while
    // each motion mode gets its own shader variant.
    vertex_hash = Hash64(&mode, 4, vertex_hash ^ kVertexMotionSalt);
  }

  // 13. Vertex shader.
  uint64_t vertex_key = 0;
  ID3DBlob* vertex = VariantShader(
      vertex_hash, "vs_5_0",
      [&] {
        // A supplied text replaces the generated one; its motion version is used only when a
        // motion target is bound and that version exists.
        if (pass_texts_.draw_vertex != nullptr) {
          return std::string(mode != 0 && pass_texts_.draw_vertex_motion != nullptr
                                 ? pass_texts_.draw_vertex_motion
                                 : pass_texts_.draw_vertex);
        }
        std::string text = VertexShaderHlsl(state, *draw, key);
        if (key.edge_unstretch != 0) text = AddEdgeUnstretch(std::move(text));
        if (mode != 0) text = AddMotionVectors(std::move(text), static_cast<MotionMode>(mode));
        return text;
      },
      &vertex_key);
  if (draw->pretransformed) ++perfCounters.screen_space_draws;
  if (key.programmable != 0) ++perfCounters.vertex_program_draws;
  const uint64_t vertex_end = PerfNow();
  perfCounters.shaders_vertex_ms += PerfMsSince(shaders_start);

  // 14-15. Textures.
  TextureBindingSet& set = binding_set_;
  set = TextureBindingSet{};
  // Cleared ahead of the texture work and read at the very end: if it gets set in between, the
  // draw is not offered for repeating.
  every_draw_mark_ = false;
  {
    const uint64_t bind_start = PerfNow();
    for (uint32_t stage = 0; stage < 4; ++stage) {
      set.resources[stage] = StageTexture(state, stage, set);
    }
    perfCounters.bind_ms += PerfMsSince(bind_start);
  }
  // Bound a second time because preparing stage textures can record work of its own and change
  // what is bound. The pipeline targets below are taken from this binding.
  if (!BindDrawTargets(state)) {
    if (stage_textures_lines.Take()) {
      log::Write(log::Severity::kAlways, "d3d12: draw left out: stage textures");
    }
    return;
  }
  perfCounters.shaders_textures_ms += PerfMsSince(vertex_end);

  // 16-17. Pixel key and shader.
  const uint64_t pixel_start = PerfNow();
  std::array<StageTextureInfo, kTextureStageCount> stages{};
  for (uint32_t s = 0; s < kTextureStageCount; ++s) {
    stages[s] = {set.flags[s][0], set.flags[s][1], set.flags[s][2], set.flags[s][3]};
  }
  PixelShaderKey pixel_key;
  MakePixelShaderKey(pixel_key, state, stages);
  pixel_key.edge_unstretch = key.edge_unstretch;
  // The key is hashed byte by byte, padding included, so all its bytes must be set and
  // edge_unstretch must be filled in before this point.
  uint64_t pixel_hash = Hash64(&pixel_key, sizeof pixel_key, kDrawSeed);
  if (mode != 0) pixel_hash ^= kPixelMotionSalt;
  uint64_t pixel_shader_key = 0;
  ID3DBlob* pixel = VariantShader(
      pixel_hash ^ kPixelVariantSalt, "ps_5_0",
      [&] {
        if (pass_texts_.draw_pixel != nullptr) {
          return std::string(mode != 0 && pass_texts_.draw_pixel_motion != nullptr
                                 ? pass_texts_.draw_pixel_motion
                                 : pass_texts_.draw_pixel);
        }
        std::string text = PixelShaderHlsl(pixel_key);
        if (mode != 0) text = AddPixelMotionOutputs(std::move(text));
        return text;
      },
      &pixel_shader_key);
  perfCounters.shaders_pixel_ms += PerfMsSince(pixel_start);

  // 18.
  if (vertex == nullptr || pixel == nullptr) {
    if (shader_lines.Take()) {
      log::Write(log::Severity::kAlways, "d3d12: draw left out: shader vs %d ps %d",
                 vertex != nullptr ? 1 : 0, pixel != nullptr ? 1 : 0);
    }
    return;
  }

  // 19-20. Pipeline.
  const uint64_t pipeline_start = PerfNow();
  // Direct3D requires the pipeline's target formats and sample count to agree with the bound
  // views, so both are described from the current binding and not from the game's registers.
  PipelineTargets targets;
  targets.colour = current_colour_target_ != nullptr;
  targets.motion = bound_motion_ != nullptr;
  targets.depth = current_depth_target_ != nullptr;
  targets.colour_format = targets.colour ? current_colour_target_->format : 0;
  targets.sample_count = draws_into_twins_ ? sample_count_ : 1;
  if (targets.depth) {
    targets.depth_scaled_width = current_depth_target_->scaled_width;
    targets.depth_guest_width = current_depth_target_->guest_width;
  }
  const PipelineRecord record =
      MakePipelineRecord(state, *draw, targets, vertex_key, pixel_shader_key);
  ID3D12PipelineState* pipeline = DrawPipeline(record, vertex, pixel);
  perfCounters.shaders_pipeline_ms += PerfMsSince(pipeline_start);
  if (pipeline == nullptr) {
    if (no_pipeline_lines.Take()) {
      log::Write(log::Severity::kAlways, "d3d12: draw left out: no pipeline");
    }
    return;
  }
  if (pipeline == draw_state_.pipeline) {
    ++perfCounters.same_pipeline;
  } else {
    recorder_.SetPipelineState(pipeline);
    draw_state_.pipeline = pipeline;
  }
  // Taken once the pipeline is set; a different count after the views are bound shows that the
  // recording was restarted in between.
  const uint64_t resets = draw_state_.reset_count;
  perfCounters.draw_shaders_and_pipeline_ms += PerfMsSince(shaders_start);

  // 21. Constants.
  const uint64_t constants_start = PerfNow();
  uint32_t guest_width = 0, guest_height = 0;
  // A draw with no colour target bound takes its guest size from the depth surface.
  const SurfaceRef& area =
      current_colour_target_ != nullptr ? state.color_target : state.depth_target;
  SurfaceSize(memory::Base(), &area.surface, guest_width, guest_height);
  alignas(16) uint8_t block[kDrawBlockBytes];
  DrawConstants(state, key, record, set, guest_width, guest_height, block);
  if (Capturing()) {
    // The gpu:: is needed because the member function DrawConstants hides the type of the same
    // name. Copying gives typed access to the raw bytes without aliasing them.
    gpu::DrawConstants dc;
    std::memcpy(&dc, block, sizeof dc);
    LogDraw(state, call.primitive, call.count, record, dc, set);
    LogDrawDetails(state, *draw, call.count, dc);
    DumpDrawShaders(state, *draw, key, vertex_hash, pixel_key, pixel_hash);
  }
  perfCounters.draw_constants_ms += PerfMsSince(constants_start);

  // 22. Views and state.
  const uint64_t views_start = PerfNow();
  BindStageTextures(state, *draw, set);
  if (draw_state_.reset_count != resets) {
    // A new recording has none of this draw's bindings: all of them again.
    ResetDrawStateCache();
    recorder_.SetPipelineState(pipeline);
    draw_state_.pipeline = pipeline;
    DrawConstants(state, key, record, set, guest_width, guest_height, block);
    BindStageTextures(state, *draw, set);
  }
  SetViewportAndScissor(state, guest_width, guest_height);
  SetBlendFactorAndStencil(state);
  perfCounters.draw_views_and_state_ms += PerfMsSince(views_start);

  // 23. Geometry and the record.
  const uint64_t geometry_start = PerfNow();
  RecordGeometry(*draw);
  perfCounters.draw_geometry_ms += PerfMsSince(geometry_start);
  repeat_.repeatable = !every_draw_mark_;
  repeat_.frame = frame_ring_;
  // Both counts are read after the geometry was recorded, so resets and barriers caused by this
  // draw do not stop the next one from repeating it.
  repeat_.reset_count = draw_state_.reset_count;
  repeat_.barrier_count = draw_state_.barrier_count;
  repeat_.attribute_mask = draw->attribute_mask;
  repeat_.component_counts = draw->input_kinds;
  repeat_.screen_space = draw->pretransformed;
  repeat_.strip = draw->strip;
  repeat_.edge_unstretch = small_draw ? 1 : 0;
  repeat_.primitive_class = draw->topology;
  repeat_.stream_count = draw->buffer_count;
  repeat_.attributes = draw->inputs;
  // Unused slots are zeroed; otherwise a draw with one buffer would keep strides 1 and 2 of an
  // earlier draw with three.
  for (uint32_t i = 0; i < 16; ++i) {
    repeat_.strides[i] = i < draw->buffer_count ? draw->buffers[i].stride : 0;
  }
}

// The host viewport covers the whole target, and the game's viewport becomes a scissor, cut
// further by the first scissor rectangle if there is one. With 640 guest pixels on a 1280 target,
// x 100 and width 200 give edges 200 and 600; a scissor ending at 250 brings the right edge to
// 500.
void D3D12Backend::SetViewportAndScissor(const DeviceState& state, uint32_t guest_width,
                                         uint32_t guest_height) {
  const Target* target =
      current_colour_target_ != nullptr ? current_colour_target_ : current_depth_target_;
  if (target == nullptr) return;
  const uint32_t width = target->scaled_width, height = target->scaled_height;
  const std::array<float, 6> viewport{
      0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
  // A guest size of zero is taken as 1, which avoids dividing by zero.
  const double sx = static_cast<double>(width) / std::max<uint32_t>(guest_width, 1);
  const double sy = static_cast<double>(height) / std::max<uint32_t>(guest_height, 1);
  const Viewport& game = state.viewport;
  int32_t left = ScaledEdge(game.x, sx, width), top = ScaledEdge(game.y, sy, height);
  // The sum is scaled, not its parts: at a ratio of 1.5, x 1 and width 1 end at 3, while cutting
  // each part separately would give 2 and leave a gap to the neighbouring rectangle.
  int32_t right = ScaledEdge(game.x + game.width, sx, width);
  int32_t bottom = ScaledEdge(game.y + game.height, sy, height);
  if (state.scissor_count != 0) {
    const Rect& cut = state.scissors[0];
    // Negative edges are raised to 0 before they turn unsigned; -8 would otherwise become a huge
    // value and land on the far edge.
    left = std::max(left, ScaledEdge(std::max(cut.x1, 0), sx, width));
    top = std::max(top, ScaledEdge(std::max(cut.y1, 0), sy, height));
    right = std::min(right, ScaledEdge(std::max(cut.x2, 0), sx, width));
    bottom = std::min(bottom, ScaledEdge(std::max(cut.y2, 0), sy, height));
  }
  // An inverted rectangle is not a valid scissor: an empty one draws nothing as well.
  right = std::max(right, left);
  bottom = std::max(bottom, top);
  const std::array<int32_t, 4> scissor{left, top, right, bottom};
  if (draw_state_.viewport != viewport) {
    recorder_.RSSetViewport({viewport[0], viewport[1], viewport[2], viewport[3], 0.0f, 1.0f});
    draw_state_.viewport = viewport;
  }
  if (draw_state_.scissor != scissor) {
    recorder_.RSSetScissorRect({left, top, right, bottom});
    draw_state_.scissor = scissor;
  }
}

void D3D12Backend::SetBlendFactorAndStencil(const DeviceState& state) {
  Vec4 factor;
  ColorToFloat4(Register(state, kBlendColour), factor);
  const uint32_t source = Register(state, kBlendSource);
  const uint32_t destination = Register(state, kBlendDestination);
  const auto constant_alpha = [](uint32_t code) { return code == 0x8003 || code == 0x8004; };
  const auto constant_colour = [](uint32_t code) { return code == 0x8001 || code == 0x8002; };
  // Direct3D's blend factor is applied channel by channel, so constant alpha is made by copying
  // alpha into red, green and blue: (0.2, 0.4, 0.6, 0.5) becomes 0.5 throughout. This is left out
  // when the other side needs the constant colour, which the copy would destroy.
  if ((constant_alpha(source) && !constant_colour(destination)) ||
      (constant_alpha(destination) && !constant_colour(source))) {
    factor[0] = factor[1] = factor[2] = factor[3];
  }
  if (draw_state_.blend_factor != factor) {
    recorder_.OMSetBlendFactor(factor.data());
    draw_state_.blend_factor = factor;
  }
  const auto reference = static_cast<int32_t>(Register(state, kStencilReference) & 0xFF);
  if (draw_state_.stencil_reference != reference) {
    recorder_.OMSetStencilRef(static_cast<uint32_t>(reference));
    draw_state_.stencil_reference = reference;
  }
  // The repeat path requires this flag, so it is set only once blend factor and stencil reference
  // are known to match the list.
  draw_state_.valid = true;
}

}  // namespace qv::gpu
