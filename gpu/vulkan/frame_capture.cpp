// The frame capture's text side: its begin and end at the present, frame.txt with one line
// per clear, draw and copy, and the HLSL of every shader the frame uses. The pictures are
// in capture_pictures.cpp.

#include "gpu/vulkan/frame_capture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "base/hooks/snapshot.h"
#include "base/log.h"
#include "gpu/core/draw_analysis.h"
#include "gpu/core/frame_stats.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/shadergen/pixel_shader.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/shadergen/shader_passes.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// This and the next are indexes into DeviceState::render_states, not register offsets.
constexpr int kRsFogEnable = 92;
constexpr int kRsVertexBlend = 137;
// Indexes within one stage's run of texture_stages. U, V and W addressing lie side by side, so
// LogDraw reads kTssAddressU + 1 and + 2 for the other two.
constexpr uint32_t kTssAddressU = 0;
constexpr uint32_t kTssMagFilter = 3;
constexpr uint32_t kTssMinFilter = 4;
constexpr uint32_t kTssMipFilter = 5;
constexpr uint32_t kTssTextureTransformFlags = 21;
constexpr uint32_t kTssTexCoordIndex = 28;
constexpr uint32_t kTssBorderColour = 29;
// Byte offsets for Register(), which divides by four: 0x350 reads regs[0xD4].
constexpr uint32_t kRegBlendColour = 0x34C;
constexpr uint32_t kRegBlendEquation = 0x350;

// The mask drops the two low bits and all above bit 12, so the index stays within 0 to 0x7FF
// whatever the method holds.
uint32_t Register(const DeviceState& state, uint32_t method) {
  return state.regs[(method & 0x1FFC) / 4];
}

// The stages lie one after another in a flat array, so index must stay below
// kTextureStageStateCount or it reads the next stage's states.
uint32_t StageState(const DeviceState& state, uint32_t stage, uint32_t index) {
  return state.texture_stages[stage * kTextureStageStateCount + index];
}

// Copies the bytes, so the offset needs no alignment. The bound is the caller's: the highest
// offset used here is 1192, so a block must hold at least 1196 bytes.
float BlockFloat(const uint8_t* block, size_t offset) {
  float value;
  std::memcpy(&value, block + offset, sizeof(value));
  return value;
}

// Four floats of the vertex at the byte offset; bytes past the buffer read as 0.
std::array<float, 4> VertexFloats(const VertexBufferView& buffer, uint64_t offset) {
  std::array<float, 4> out{};
  for (size_t i = 0; i < out.size(); ++i) {
    const uint64_t at = offset + i * 4;
    // Tested float by float, so a vertex that crosses the end keeps what lies inside: with size 24
    // and offset 16 the first two are read and the last two stay 0.
    if (buffer.data != nullptr && at + 4 <= buffer.size)
      std::memcpy(&out[i], buffer.data + at, sizeof(float));
  }
  return out;
}

// The pixels' virtual address; 0 without a surface.
uint32_t VirtualAddress(const SurfaceRef& surface) {
  if (surface.surface == 0) return 0;
  const VkGuestServices& guest = ShellServices().guest;
  return guest.physical_to_virtual != nullptr ? guest.physical_to_virtual(surface.data)
                                              : surface.data;
}

}  // namespace

// Ending returns early, so one present cannot both end a capture and begin the next. A request
// raised meanwhile stays set for a later present, as it does while captures are not allowed.
void VkFrameCapture::AtPresent(const SurfaceRef& front) {
  if (file_ != nullptr) {
    End(front);
    return;
  }
  if (!CapturesAllowed()) return;
  // Read and cleared in one step, so one request begins at most one capture.
  const bool asked = app::FrameCaptureRequest.exchange(false);
  if (asked || CaptureDue()) Begin();
}

void VkFrameCapture::Begin() {
  const auto new_folder = ShellServices().new_capture_folder;
  if (new_folder == nullptr || file_ != nullptr) return;
  folder_ = new_folder();
  // Without a folder of its own, frame.txt would land wherever the program runs.
  if (folder_.empty()) return;
  // A failed open leaves file_ null, which Running() reports as no capture.
  file_ = std::fopen((folder_ / "frame.txt").string().c_str(), "w");
  commands_ = 0;
  followed_ = 0;
  followed_depth_ = 0;
  bound_depth_ = 0;
  last_step_ = -1;
  steps_ = 0;
  texture_addresses_.clear();
  textures_.clear();
  dumped_shaders_.clear();
}

// The order matters: pictures are written while the collected views are still held alive, and the
// held pictures are handed on for release after that.
void VkFrameCapture::End(const SurfaceRef& front) {
  if (file_ == nullptr) return;
  // No depth and no colour target count as leaving the followed one, so the last target of the
  // frame gets its picture too.
  bound_depth_ = 0;
  CaptureTargetPictures(false, 0);
  if (VkTarget* target = core_.ExistingColourTarget(front)) WriteTargetBmp(*target, "final");
  for (const CapturedTexture& texture : textures_) {
    char name[32];
    std::snprintf(name, sizeof(name), "tex_%08X", texture.address);
    WriteViewBmp(texture.view, texture.layout, texture.width, texture.height, texture.width,
                 texture.height, name, 0);
  }
  std::fclose(file_);
  file_ = nullptr;
  textures_.clear();
  texture_addresses_.clear();
  // The held pictures join the current slot's release list instead of being destroyed here, the
  // same list that ReleaseLater fills outside a capture.
  std::vector<VkPicture>& list = core_.slots[core_.current_slot].release_list;
  list.insert(list.end(), held_.begin(), held_.end());
  held_.clear();
  const std::u8string folder = folder_.u8string();
  log::Write(log::Severity::kInfo, "vulkan: frame captured to %s",
             reinterpret_cast<const char*>(folder.c_str()));
}

// Ownership moves to held_. Emptying the caller's record keeps the same handles from being
// released twice.
void VkFrameCapture::Hold(VkPicture& picture) {
  held_.push_back(picture);
  picture = VkPicture{};
}

// Unlike End, this writes no pictures and passes the held ones straight to ReleasePicture, without
// a slot's release list. Everything is emptied, so a second call does nothing.
void VkFrameCapture::Release() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  for (VkPicture& picture : held_) core_.ReleasePicture(picture);
  held_.clear();
  textures_.clear();
  texture_addresses_.clear();
}

// The pictures come before the line and before commands_ moves on, so they carry the number of the
// command that leaves the target: if clear 0000 fills A and clear 0001 goes to B, the picture of A
// is numbered 0001.
void VkFrameCapture::CaptureClear(const DeviceState& state, uint32_t flags, uint32_t colour,
                                  float z) {
  bound_depth_ = VirtualAddress(state.depth_target);
  CaptureTargetPictures(state.color_target.surface != 0, state.color_target.data);
  if (file_ == nullptr) return;
  std::fprintf(file_, "%04u clear rt %08X ds %08X flags %X color %08X z %.3f\n", commands_++,
               state.color_target.data, state.depth_target.data, flags, colour,
               static_cast<double>(z));
}

void VkFrameCapture::CaptureCopy(const SurfaceRef& source, const VkTarget* from,
                                 const SurfaceRef& destination) {
  if (file_ == nullptr) return;
  // A target nothing has drawn into is told apart from one with drawn contents.
  const char* kind = from == nullptr ? "memory" : from->drawn ? "target" : "idle target";
  std::fprintf(file_, "%04u copy %08X %s to %08X\n", commands_++, source.data, kind,
               destination.data);
}

// CaptureCopy has already moved commands_ on, so the picture of the copy logged as 0002 is
// numbered 0003.
void VkFrameCapture::CaptureCopyPicture(VkTarget& destination) {
  char name[32];
  std::snprintf(name, sizeof(name), "%04u_copy_%08X", commands_, destination.address);
  WriteTargetBmp(destination, name);
}

void VkFrameCapture::CaptureDepthCopy(uint32_t source_address, uint32_t destination_address) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "%04u depth copy %08X to %08X\n", commands_++, source_address,
               destination_address);
}

// CaptureDraw is not given the count and takes it from draw_count_, so this call must come before
// it for the same draw.
void VkFrameCapture::CaptureDrawStart(const DeviceState& state, uint32_t count) {
  draw_count_ = count;
  bound_depth_ = VirtualAddress(state.depth_target);
  CaptureTargetPictures(state.color_target.surface != 0, state.color_target.data);
}

// Takes a command number and leaves the line open, so that CaptureDraw can add to it. Without a
// line break from the caller the next command would land on the same line.
void VkFrameCapture::LogDraw(const DeviceState& state, uint32_t primitive, uint32_t count,
                             const VkPipelineKey& key, const uint8_t* block, bool depth_bound,
                             const VkStageTexture* stages, const StageTextureInfo* kinds) {
  std::FILE* out = file_;
  if (out == nullptr) return;
  const uint32_t ps = state.pixel_shader != nullptr ? state.pixel_shader->definition[0] : 0;
  // 1 stands for no culling, 3 for culling with counter_clockwise set and 2 for culling without
  // it.
  const uint32_t cull = key.cull_enable == 0 ? 1 : key.counter_clockwise != 0 ? 3 : 2;
  std::fprintf(out,
               "%04u draw rt %08X ds %08X prim %u count %u vs %08X ps %08X blend %u %X %X zen %u "
               "%X zwrite %u zbias %d %.2f cull %u cw %X c0 %.3f %.3f %.3f %.3f",
               commands_++, state.color_target.data, depth_bound ? state.depth_target.data : 0u,
               primitive, count, state.vertex_shader_handle, ps, key.blend_enable,
               key.source_factor, key.destination_factor, key.depth_test, key.depth_function,
               key.depth_write, key.depth_bias, static_cast<double>(key.depth_bias_slope), cull,
               key.colour_write_mask, double{BlockFloat(block, 64)}, double{BlockFloat(block, 68)},
               double{BlockFloat(block, 72)}, double{BlockFloat(block, 76)});
  // The float at 52 is printed before the one at 48.
  std::fprintf(out, " atest %g %g wvp", double{BlockFloat(block, 52)},
               double{BlockFloat(block, 48)});
  for (size_t i = 0; i < 16; ++i) std::fprintf(out, " %g", double{BlockFloat(block, 560 + i * 4)});
  // Seven of the sixteen elements are printed: the diagonal, then 12 to 14 after the slash. Other
  // elements do not show in the line.
  for (const int index : {kWorldTransform0, kViewTransform, kProjectionTransform}) {
    const Matrix& m = state.transforms[index];
    std::fprintf(out, " | T%d %g %g %g %g / %g %g %g", index, double{m[0]}, double{m[5]},
                 double{m[10]}, double{m[15]}, double{m[12]}, double{m[13]}, double{m[14]});
  }
  std::fprintf(out, " | bop %X bcol %08X fog %u move %g %g", Register(state, kRegBlendEquation),
               Register(state, kRegBlendColour), state.render_states[kRsFogEnable] != 0 ? 1u : 0u,
               double{BlockFloat(block, 1188)}, double{BlockFloat(block, 1192)});

  const VkGuestServices& guest = ShellServices().guest;
  for (uint32_t s = 0; s < kTextureStageCount; ++s) {
    const uint32_t address = state.textures[s];
    SurfaceDesc desc;
    // A stage is left out of the line when it has no texture, no decoder is installed or the
    // header does not decode.
    if (address == 0 || guest.decode_texture == nullptr || !guest.decode_texture(address, &desc))
      continue;
    const VkStageTexture& binding = stages[s];
    const bool unbound = binding.view == VK_NULL_HANDLE;
    std::fprintf(out, " | t%u %08X fmt %X %ux%u%s%s", s, address, desc.format, desc.width,
                 desc.height, binding.render_target ? " target" : "", unbound ? " unbound" : "");
    // The filters are printed as min, mag, mip, though the mag state has the lower index.
    std::fprintf(out, " addr %u %u %u border %08X filter %u %u %u%s",
                 StageState(state, s, kTssAddressU), StageState(state, s, kTssAddressU + 1),
                 StageState(state, s, kTssAddressU + 2), StageState(state, s, kTssBorderColour),
                 StageState(state, s, kTssMinFilter), StageState(state, s, kTssMagFilter),
                 StageState(state, s, kTssMipFilter), kinds[s].depthKind != 0 ? " compare" : "");
    // The insert stands last, so an address is marked as seen only when its texture is really
    // collected. One that is unbound in this draw can still be collected in a later one.
    if (!unbound && !binding.render_target && kinds[s].dimension == 1 &&
        texture_addresses_.insert(address).second) {
      textures_.push_back({binding.view, binding.layout, address, std::max(desc.width, 1u),
                           std::max(desc.height, 1u)});
    }
  }
}

void VkFrameCapture::DumpShader(const char* kind, uint64_t key, const char* hlsl) {
  // Vertex and pixel keys share one set, and the insert both tests and marks the key, so a key
  // gives one file and one line per capture.
  if (file_ == nullptr || !dumped_shaders_.insert(key).second) return;
  char name[48];
  std::snprintf(name, sizeof(name), "%s_%016llX.hlsl", kind, static_cast<unsigned long long>(key));
  if (std::FILE* file = std::fopen((folder_ / name).string().c_str(), "w")) {
    std::fputs(hlsl, file);
    std::fclose(file);
  }
  // The indent sets this apart from the numbered command lines. The draw's own text must have
  // ended with a line break before it.
  std::fprintf(file_, "     %s\n", name);
}

// LogDraw starts the line, and this adds the rest of the state, the vertices of small draws, the
// constants and then the names of newly dumped shaders.
void VkFrameCapture::CaptureDraw(const DeviceState& state, uint32_t primitive,
                                 const AssembledVertices& vertices, const VkPipelineKey& key,
                                 const uint8_t* block, bool depth_bound,
                                 const VkStageTexture* stages, const StageTextureInfo* kinds,
                                 const VertexShaderKey& vertex_key) {
  std::FILE* out = file_;
  if (out == nullptr) return;
  const uint32_t count = draw_count_;
  LogDraw(state, primitive, count, key, block, depth_bound, stages, kinds);
  if (state.render_states[kRsVertexBlend] != 0)
    std::fprintf(out, " | vblend %u", state.render_states[kRsVertexBlend]);
  std::fprintf(out, " | ts0 tci %X ttf %X", StageState(state, 0, kTssTexCoordIndex),
               StageState(state, 0, kTssTextureTransformFlags));
  // Without a guest memory base the description is left out and the line goes on.
  if (const uint8_t* mem = GuestBase(); mem != nullptr)
    std::fputs(DescribeDraw(mem, vertices).c_str(), out);
  // Draws of up to six show at most their first four vertices, and of these the inputs read from
  // buffer 0.
  if (count < 7) {
    std::fputs("\n     verts", out);
    const VertexBufferView& stream = vertices.buffers[0];
    const uint32_t shown = std::min(vertices.vertex_count, 4u);
    for (uint32_t v = 0; v < shown && vertices.buffer_count > 0; ++v) {
      std::fputs(" [", out);
      for (uint32_t r = 0; r < kVertexRegisterCount; ++r) {
        // Four floats are printed per input whatever its format, so a shorter input also shows the
        // bytes that follow it.
        if ((vertices.attribute_mask >> r & 1) == 0 || vertices.inputs[r].buffer != 0) continue;
        const std::array<float, 4> f =
            VertexFloats(stream, uint64_t{v} * stream.stride + vertices.inputs[r].offset);
        for (const float value : f) std::fprintf(out, " %g", double{value});
      }
      std::fputs(" ]", out);
    }
  }
  for (int c = 0; c < kVertexConstantCount; ++c) {
    const Vec4& v = state.vertex_constants[c];
    if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f) continue;
    // Slot 0 is printed as c-96 and slot 96 as c0. Slots with four zeros were skipped above.
    std::fprintf(out, "\n     c%d %g %g %g %g", c - 96, double{v[0]}, double{v[1]}, double{v[2]},
                 double{v[3]});
  }
  std::fputs("\n     pc", out);
  // Eighteen rows of four floats, bytes 64 to 351 of the block.
  for (size_t i = 0; i < 18; ++i) {
    const size_t at = 64 + i * 16;
    std::fprintf(out, " (%.3f %.3f %.3f %.3f)", double{BlockFloat(block, at)},
                 double{BlockFloat(block, at + 4)}, double{BlockFloat(block, at + 8)},
                 double{BlockFloat(block, at + 12)});
  }
  std::fputs("\n", out);

  // Text is made again only for a key this capture has not dumped.
  const uint64_t vertex_live = VertexLiveKey(vertex_key.cacheKey, vertices.topology);
  if (dumped_shaders_.count(vertex_live) == 0) {
    std::string text = VertexShaderHlsl(state, vertices, vertex_key);
    // These passes edit the finished text, so the dump has to apply them as well to show them.
    if (vertex_key.edge_unstretch != 0) text = AddEdgeUnstretch(std::move(text));
    if (vertices.topology == kTopologyPoints) text = PointSizeVertexHlsl(std::move(text));
    DumpShader("vs", vertex_live, text.c_str());
  }
  PixelShaderKey pixel_key;
  MakePixelShaderKey(
      pixel_key, state,
      std::span<const StageTextureInfo, kTextureStageCount>(kinds, kTextureStageCount));
  // Set before PixelLiveKey is taken, as the flag belongs to the key. It follows the vertex key,
  // so both dumped stages agree on it.
  pixel_key.edge_unstretch = vertex_key.edge_unstretch != 0 ? 1 : 0;
  const uint64_t pixel_live = PixelLiveKey(pixel_key);
  if (dumped_shaders_.count(pixel_live) == 0)
    DumpShader("ps", pixel_live, PixelShaderHlsl(pixel_key).c_str());
}

}  // namespace qv::gpu
