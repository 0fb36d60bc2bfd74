// SMAA over the picture about to be shown: edges, blending weights and neighbourhood
// blending at the source's size, with the two lookup tables uploaded once.

#include <cstring>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/smaa/smaa_shader.h"
#include "gpu/smaa/smaa_tables.h"

namespace qv::gpu {
namespace {

log::LineBudget table_lines(1);
// Smaa leaves itself on when its targets can't be made and tries again at the next call, so
// without a budget this line could come with each frame.
log::LineBudget target_lines(1);

constexpr uint32_t kEdgesFormat = DXGI_FORMAT_R8G8_UNORM;
constexpr uint32_t kWeightsFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
constexpr uint32_t kBlendFormat = DXGI_FORMAT_B8G8R8A8_UNORM;

// Bytes, sizes and row length are taken together from one side, so a given table is never read
// with the built-in table's dimensions. Null bytes choose the built-in one.
D3D12TableBytes Table(const D3D12TableBytes& given, const uint8_t* own, uint32_t width,
                      uint32_t height, uint32_t row_bytes) {
  if (given.bytes != nullptr) return given;
  return {own, width, height, row_bytes};
}

}  // namespace

// Leaves the texture null on failure, which is how Smaa sees that a table is missing. On success
// the copy is only recorded, and the texture ends up ready for pixel shaders.
bool D3D12Backend::MakeTableTexture(uint32_t format, uint32_t width, uint32_t height,
                                    uint32_t row_bytes, const uint8_t* bytes,
                                    Com<ID3D12Resource>& texture) {
  texture.Reset();
  const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
  const D3D12_RESOURCE_DESC desc = Texture2dDesc(width, height, static_cast<DXGI_FORMAT>(format));
  if (FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                              D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                              __uuidof(ID3D12Resource), texture.PutVoid()))) {
    texture.Reset();
    return false;
  }
  // Direct3D 12 wants rows in an upload buffer to start 256 bytes apart or a multiple of that, so
  // the length is rounded up: 8 becomes 256, 256 stays, 257 becomes 512.
  const uint32_t pitch = (row_bytes + 255) & ~255u;
  // 512 is the alignment Direct3D 12 asks for the offset of a placed footprint.
  const UploadAllocation upload = AllocUpload(uint64_t{pitch} * height, 512);
  if (upload.resource == nullptr || fail_table_uploads_for_test_) {
    texture.Reset();
    return false;
  }
  // The table's rows are packed while the upload's rows lie a pitch apart, so one memcpy of the
  // whole would misplace them. With 8-byte rows, row 1 is read at byte 8 and written at byte 256.
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(upload.cpu + size_t{y} * pitch, bytes + size_t{y} * row_bytes, row_bytes);
  }
  D3D12_TEXTURE_COPY_LOCATION from{};
  from.pResource = upload.resource;
  from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
  from.PlacedFootprint.Offset = upload.offset;
  from.PlacedFootprint.Footprint = {static_cast<DXGI_FORMAT>(format), width, height, 1, pitch};
  D3D12_TEXTURE_COPY_LOCATION to{};
  to.pResource = texture.Get();
  to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
  FlushMergedDraw();
  recorder_.CopyTextureRegion(to, 0, 0, from, nullptr);
  // A local is enough for the state: the texture was created as a copy destination, and after this
  // one transition Smaa only reads it.
  uint32_t state = D3D12_RESOURCE_STATE_COPY_DEST;
  Transition(texture.Get(), &state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  return true;
}

// Reuses the texture when the size matches. The format isn't compared, so a given texture has to
// be asked for with the same format each time. The state is written only when a texture is made;
// on reuse it still holds what the last transition left.
bool D3D12Backend::EnsurePassTarget(Com<ID3D12Resource>& texture, uint32_t* state, uint32_t format,
                                    uint32_t width, uint32_t height) {
  if (texture) {
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();
    if (desc.Width == width && desc.Height == height) return true;
    // Commands already recorded may still name the old target, and a command list holds no
    // reference to it, so it is handed on and not released here.
    KeepAlive(Com<IUnknown>(std::move(texture)));
    texture.Reset();
  }
  const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
  const D3D12_RESOURCE_DESC desc = Texture2dDesc(width, height, static_cast<DXGI_FORMAT>(format),
                                                 D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
  // The zeroed colour equals the transparent one that Smaa clears with; a clear that differs from
  // this value is slower and draws a debug layer warning.
  D3D12_CLEAR_VALUE clear{};
  clear.Format = static_cast<DXGI_FORMAT>(format);
  if (FAILED(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                              D3D12_RESOURCE_STATE_RENDER_TARGET, &clear,
                                              __uuidof(ID3D12Resource), texture.PutVoid()))) {
    texture.Reset();
    return false;
  }
  *state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  return true;
}

// The three arguments are read and replaced. After an early return they are unchanged, so the
// caller goes on with the plain picture; after success they name the blend target, its state entry
// and its format. Failed tables or shaders turn SMAA off for good, while a missing view slot or
// target costs only this call.
void D3D12Backend::Smaa(ID3D12Resource** source, uint32_t** source_state, uint32_t* format) {
  // 1.
  if (smaa_off_) return;
  // 2.
  if (!smaa_area_ || !smaa_search_) {
    const D3D12TableBytes area = Table(pass_texts_.smaa_area, SmaaAreaTable().data(),
                                       kSmaaAreaWidth, kSmaaAreaHeight, kSmaaAreaRowBytes);
    const D3D12TableBytes search = Table(pass_texts_.smaa_search, SmaaSearchTable().data(),
                                         kSmaaSearchWidth, kSmaaSearchHeight, kSmaaSearchRowBytes);
    const bool made = MakeTableTexture(DXGI_FORMAT_R8G8_UNORM, area.width, area.height,
                                       area.row_bytes, area.bytes, smaa_area_) &&
                      MakeTableTexture(DXGI_FORMAT_R8_UNORM, search.width, search.height,
                                       search.row_bytes, search.bytes, smaa_search_);
    if (!made) {
      smaa_off_ = true;
      smaa_area_.Reset();
      smaa_search_.Reset();
      if (table_lines.Take()) {
        log::Write(log::Severity::kInfo, "d3d12: SMAA's tables could not be made; SMAA off");
      }
      return;
    }
    log::Write(log::Severity::kAlways, "d3d12: SMAA on");
  }
  // 3. The scratch view.
  if (free_rtv_slots_.empty()) return;
  // One slot serves all three passes and is pointed at each target in turn.
  const D3D12_CPU_DESCRIPTOR_HANDLE rtv = TakeScratchRtv();
  // 4.
  const char* text = pass_texts_.smaa != nullptr ? pass_texts_.smaa : SmaaShaderText().c_str();
  const char* entries[3] = {"edges", "weights", "blend"};
  const uint32_t formats[3] = {kEdgesFormat, kWeightsFormat, kBlendFormat};
  // All three pipelines are asked for before anything is drawn, so a text whose last entry fails
  // can't leave the chain half run.
  for (uint32_t i = 0; i < 3; ++i) {
    if (UtilityPipeline(text, entries[i], formats[i], -1.0f) == nullptr) {
      smaa_off_ = true;
      log::Write(log::Severity::kAlways, "d3d12: SMAA's shaders did not compile; SMAA off");
      return;
    }
  }
  // 5.
  const D3D12_RESOURCE_DESC source_desc = (*source)->GetDesc();
  const auto w = static_cast<uint32_t>(source_desc.Width);
  const uint32_t h = source_desc.Height;
  // Targets made before a failure are kept, and the next call at the same size reuses them.
  for (uint32_t i = 0; i < 3; ++i) {
    if (!EnsurePassTarget(smaa_targets_[i], &smaa_target_states_[i], formats[i], w, h)) {
      if (target_lines.Take()) {
        log::Write(log::Severity::kInfo, "d3d12: SMAA's targets could not be made at %ux%u", w, h);
      }
      return;
    }
  }
  // 6.
  uint8_t block[32] = {};
  // The shader gets the texel size and then the size: 640x480 gives 0.0015625, 0.0020833, 640 and
  // 480. The other 16 bytes of the block stay zero.
  const float rtm[4] = {1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h),
                        static_cast<float>(w), static_cast<float>(h)};
  std::memcpy(block, rtm, sizeof rtm);
  const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  ID3D12Resource* edges = smaa_targets_[0].Get();
  ID3D12Resource* weights = smaa_targets_[1].Get();
  ID3D12Resource* blend = smaa_targets_[2].Get();
  // 7-9: each pass reads what the one before drew.
  struct Pass {
    ID3D12Resource* input;
    uint32_t* input_state;
    // Index into the targets, their states, the entry names and the formats alike, so those four
    // arrays must keep one order.
    uint32_t target;
    bool clear;
    ID3D12Resource* textures[3];
    uint32_t view_formats[3];
  };
  // Only one input per pass is transitioned. The last pass also reads the source, which the first
  // pass has already made readable.
  const Pass passes[3] = {
      {*source, *source_state, 0, true, {*source, nullptr, nullptr}, {*format, 0, 0}},
      {edges,
       &smaa_target_states_[0],
       1,
       true,
       {edges, smaa_area_.Get(), smaa_search_.Get()},
       {kEdgesFormat, DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8_UNORM}},
      {weights,
       &smaa_target_states_[1],
       2,
       false,
       {*source, weights, nullptr},
       {*format, kWeightsFormat, 0}},
  };
  for (const Pass& pass : passes) {
    FlushMergedDraw();
    Transition(pass.input, pass.input_state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    ID3D12Resource* target = smaa_targets_[pass.target].Get();
    // From the second frame on, the targets come back here as shader inputs, the blend target
    // included, and must be made drawable before the view is cleared or drawn to.
    Transition(target, &smaa_target_states_[pass.target], D3D12_RESOURCE_STATE_RENDER_TARGET);
    device_->CreateRenderTargetView(target, nullptr, rtv);
    if (pass.clear) recorder_.ClearRenderTargetView(rtv, transparent);
    UtilityPass(text, entries[pass.target], formats[pass.target], rtv, w, h, pass.textures,
                pass.view_formats, block, -1.0f);
  }
  // 10.
  Transition(blend, &smaa_target_states_[2], D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  *source = blend;
  *source_state = &smaa_target_states_[2];
  *format = kBlendFormat;
  BindBackBuffer();
}

}  // namespace qv::gpu
