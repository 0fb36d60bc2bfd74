// The backend's side of the upscalers: when the upscaler object is made, kept or dropped,
// what each evaluation receives, the fall-back to the normal picture, the sub-pixel jitter,
// the render scale the choice gives, and the motion view that shows the motion vectors.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/hooks/display.h"
#include "base/log.h"
#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/resource_desc.h"
#include "gpu/up/upscaler_tables.h"

namespace qv::gpu {
namespace {

// Covers reads from compute as well as pixel shaders, so the inputs need no further transition
// whichever kind of shader the upscaler runs.
constexpr uint32_t kReadState =
    static_cast<uint32_t>(D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE) |
    static_cast<uint32_t>(D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
// The length of the jitter cycle while no upscaler object exists to give its own.
constexpr uint32_t kRenderPhases = 8;

// The right half of the screen shows the motion vector under each pixel; the left half keeps
// the picture.
const char kMotionView[] =
    "cbuffer B : register(b1) {\n"
    "    float4 screen;\n"
    "    float4 unused;\n"
    "};\n"
    "Texture2D<float4> mv : register(t0);\n"
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "};\n"
    "VOut vs(uint id : SV_VertexID) {\n"
    "    VOut o;\n"
    "    float2 t = float2((id << 1) & 2, id & 2);\n"
    "    o.pos = float4(t * float2(2, -2) + float2(-1, 1), 0, 1);\n"
    "    return o;\n"
    "}\n"
    "float4 psmain(VOut i) : SV_Target {\n"
    "    if (i.pos.x < screen.x * 0.5) discard;\n"
    "    uint w;\n"
    "    uint h;\n"
    "    mv.GetDimensions(w, h);\n"
    "    int2 p = min(int2(i.pos.xy), int2(w, h) - 1);\n"
    "    float2 m = mv.Load(int3(p, 0)).xy;\n"
    "    return float4(saturate(0.5 + 40 * m.x), saturate(0.5 + 40 * m.y),\n"
    "                  saturate(100 * length(m)), 1);\n"
    "}\n";

// Each read once.
bool NoJitter() {
  static const bool on = [] {
    const char* value = std::getenv("XBE_UP_NO_JITTER");
    return value != nullptr && value[0] == '1';
  }();
  return on;
}
bool NoReactive() {
  // Being set is enough here, even to 0, whereas the jitter switch above needs a value that starts
  // with 1.
  static const bool on = std::getenv("XBE_UP_NO_REACTIVE") != nullptr;
  return on;
}
// The value is searched for the letters x and y, and each one found flips that axis of the jitter
// given to the upscaler: "x" flips one, "xy" both. The jitter used for drawing is not changed.
const std::string& JitterSign() {
  static const std::string sign = [] {
    const char* value = std::getenv("XBE_UP_JITTER_SIGN");
    return std::string(value != nullptr ? value : "");
  }();
  return sign;
}

// Mirrors the digits of the index in the given base behind the point, which spreads successive
// indices evenly over 0 to 1. Index 6 in base 2 is 110, so the digits 0, 1, 1 add 0, 0.25 and
// 0.125 to give 0.375. Index 0 gives 0.
float Halton(uint32_t index, uint32_t base) {
  float fraction = 1.0f;
  float result = 0.0f;
  while (index > 0) {
    fraction /= static_cast<float>(base);
    result += fraction * static_cast<float>(index % base);
    index /= base;
  }
  return result;
}

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

// Phases count from 1. Phase 1 gives x = 1/2 - 0.5 = 0 and y = 1/3 - 0.5, about -0.167; phase 0
// would give the corner -0.5, -0.5. The offsets are in pixels around the centre, from -0.5 to
// below 0.5.
void HaltonJitter(uint32_t phase, float* x, float* y) {
  *x = Halton(phase, 2) - 0.5f;
  *y = Halton(phase, 3) - 0.5f;
}

// A kind that could not be made counts as not chosen, so jitter and render scale also go back to
// their normal rules until the setting changes.
bool D3D12Backend::UpscalerChosen() const {
  const int32_t kind = settings::Get().graphics_upscaler;
  return kind >= 1 && kind <= 3 && kind != unusable_upscaler_;
}

uint32_t D3D12Backend::ChosenQuality() const {
  return static_cast<uint32_t>(std::clamp(settings::Get().graphics_upscaler_quality, 0, 4));
}

// Returns true only when the upscaler has written upscaler_output_ for this frame. On false there
// is no new upscaled picture and the caller has to show the normal one. The numbered steps depend
// on their order: inputs are checked before anything is made, and the states are set before the
// evaluation is recorded.
bool D3D12Backend::UpscalerPass(Target& target, uint32_t output_width, uint32_t output_height,
                                float shown_w, float shown_h) {
  const int32_t kind = settings::Get().graphics_upscaler;
  const uint32_t render_width = target.scaled_width, render_height = target.scaled_height;
  // 1.
  const auto found = motion_records_.find(target.guest_address);
  MotionRecord* record = found != motion_records_.end() ? &found->second : nullptr;
  Target* depth = nullptr;
  if (record != nullptr && record->motion && record->frame_written == frame_number_ &&
      record->depth_target != nullptr) {
    // The recorded depth pointer is only compared with the addresses of the living targets and not
    // followed, so a record that outlived its depth target ends in the fall-back below.
    for (auto& [key, candidate] : targets_) {
      if (&candidate == record->depth_target) depth = &candidate;
    }
  }
  if (depth == nullptr || depth->scaled_width != render_width ||
      depth->scaled_height != render_height || record->width != render_width ||
      record->height != render_height) {
    // A frame without an evaluation breaks the chain the upscaler accumulates over, so the next
    // one that runs must start afresh.
    history_reset_ = true;
    return false;
  }
  // 2.
  if (upscaler_ &&
      (upscaler_output_width_ != output_width || upscaler_output_height_ != output_height ||
       upscaler_render_width_ != render_width || upscaler_render_height_ != render_height)) {
    // The recorded commands may still use the upscaler's resources, so they are submitted before
    // the object goes. The back buffer is then bound again for the drawing that follows.
    Submit(true);
    upscaler_.reset();
    BindBackBuffer();
  }
  // 3.
  if (!upscaler_) {
    std::string reason;
    const auto chosen = static_cast<uint32_t>(kind);
    if (upscaler_factory_) {
      upscaler_ = upscaler_factory_(chosen, ChosenQuality(), output_width, output_height,
                                    render_width, render_height, &reason);
    } else {
      upscaler_ =
          up::MakeUpscaler(chosen, ChosenQuality(), device_.Get(), queue_.Get(), adapter_.Get(),
                           output_width, output_height, render_width, render_height, false, reason);
    }
    if (!upscaler_) {
      log::Write(log::Severity::kAlways,
                 "upscaler: %s is not available: %s; the normal picture (Render resolution) "
                 "instead",
                 up::KindName(chosen), reason.c_str());
      // Remembering the kind keeps a failing upscaler from being tried and logged again at each
      // frame; FollowUpscalerChoice forgets it once another kind is set.
      unusable_upscaler_ = kind;
      return false;
    }
    upscaler_kind_ = kind;
    // Holds the setting as it stands, not the clamped quality. FollowUpscalerChoice compares it
    // with the raw setting, so with a setting of 7 a stored 4 would never match and the upscaler
    // would be dropped again and again.
    upscaler_quality_ = settings::Get().graphics_upscaler_quality;
    upscaler_output_width_ = output_width;
    upscaler_output_height_ = output_height;
    upscaler_render_width_ = render_width;
    upscaler_render_height_ = render_height;
    history_reset_ = true;
    log::Write(log::Severity::kAlways, "upscaler: %s, %ux%u drawn, %ux%u shown",
               upscaler_->Name().c_str(), render_width, render_height, output_width, output_height);
    // Commands already recorded may refer to the old texture, so its reference is handed over
    // instead of released here. The empty pointer then makes step 4 create a new one.
    if (upscaler_output_) KeepAlive(Com<IUnknown>(std::move(upscaler_output_)));
    upscaler_output_.Reset();
  }
  // 4.
  if (!upscaler_output_ || upscaler_texture_width_ != output_width ||
      upscaler_texture_height_ != output_height) {
    if (upscaler_output_) KeepAlive(Com<IUnknown>(std::move(upscaler_output_)));
    upscaler_output_.Reset();
    const D3D12_HEAP_PROPERTIES heap = HeapOfType(D3D12_HEAP_TYPE_DEFAULT);
    const D3D12_RESOURCE_DESC desc =
        Texture2dDesc(output_width, output_height, DXGI_FORMAT_R8G8B8A8_UNORM,
                      D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    if (FAILED(device_->CreateCommittedResource(
            &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_UNORDERED_ACCESS, nullptr,
            __uuidof(ID3D12Resource), upscaler_output_.PutVoid()))) {
      upscaler_output_.Reset();
      return false;
    }
    // Must name the state the texture was created in, since Transition works from this record.
    upscaler_output_state_ = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
    upscaler_texture_width_ = output_width;
    upscaler_texture_height_ = output_height;
  }
  // 5.
  Transition(target.resource.Get(), &target.state, kReadState);
  Transition(depth->resource.Get(), &depth->state, kReadState);
  Transition(record->motion.Get(), &record->motion_state, kReadState);
  if (record->reactive) Transition(record->reactive.Get(), &record->reactive_state, kReadState);
  Transition(upscaler_output_.Get(), &upscaler_output_state_,
             D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
  // 6.
  up::EvaluateParams params;
  params.commandList = CommandList();
  params.colour = target.resource.Get();
  params.depth = depth->resource.Get();
  params.motion = record->motion.Get();
  params.output = upscaler_output_.Get();
  // The reactive mask is optional: null is passed both when the record has none and when the
  // environment switches it off.
  params.reactive = NoReactive() ? nullptr : record->reactive.Get();
  params.renderWidth = render_width;
  params.renderHeight = render_height;
  params.outputWidth = output_width;
  params.outputHeight = output_height;
  const std::string& sign = JitterSign();
  params.jitterX = sign.find('x') != std::string::npos ? -pixel_jitter_[0] : pixel_jitter_[0];
  params.jitterY = sign.find('y') != std::string::npos ? -pixel_jitter_[1] : pixel_jitter_[1];
  params.reset = history_reset_;
  const uint64_t now = SteadyNs();
  // The first evaluation has no earlier time and reports 100 ms. Later ones are held to 1 to 100
  // ms, so 16.7 ms passes unchanged while a pause of 3 seconds counts as 100 ms.
  params.frameTimeMs =
      last_evaluation_ns_ == 0
          ? 100.0f
          : std::clamp(static_cast<float>(static_cast<double>(now - last_evaluation_ns_) / 1e6),
                       1.0f, 100.0f);
  params.hdr = false;
  last_evaluation_ns_ = now;
  const bool evaluated = upscaler_->Evaluate(params);
  // 7.
  if (evaluated && up::FrameGenerationOn()) {
    up::FrameGenerationInputs inputs;
    inputs.upscalerKind = static_cast<uint32_t>(upscaler_->Kind());
    inputs.commandList = params.commandList;
    inputs.depth = params.depth;
    inputs.motion = params.motion;
    inputs.renderWidth = render_width;
    inputs.renderHeight = render_height;
    inputs.backBufferWidth = window_width_;
    inputs.backBufferHeight = window_height_;
    // Centres the picture in the window: 1,440 shown in a window 1,920 wide starts at (1920 -
    // 1440) / 2 = 240.
    inputs.pictureX = static_cast<uint32_t>((static_cast<float>(window_width_) - shown_w) / 2.0f);
    inputs.pictureY = static_cast<uint32_t>((static_cast<float>(window_height_) - shown_h) / 2.0f);
    inputs.pictureWidth = std::min(output_width, window_width_);
    inputs.pictureHeight = std::min(output_height, window_height_);
    inputs.jitterX = params.jitterX;
    inputs.jitterY = params.jitterY;
    inputs.frameTimeMs = params.frameTimeMs;
    inputs.reset = params.reset ? 1 : 0;
    inputs.hdr = hdr_output_ ? 1 : 0;
    inputs.backBufferFormat = back_buffer_format_;
    generated_frame_prepared_ = up::FrameGenerationFrame(device_.Get(), inputs);
  }
  // 8. The vendor code may have changed any of it.
  ID3D12DescriptorHeap* heaps[] = {main_heap_.Get(), sampler_heap_.Get()};
  // All of this is put back before the result is looked at, because a failed evaluation may have
  // touched the command list too. The cached draw state has to go as well, or later draws could
  // skip settings the list no longer holds.
  recorder_.SetDescriptorHeaps(2, heaps);
  recorder_.SetGraphicsRootSignature(root_signature_.Get());
  ResetDrawStateCache();
  draw_state_.last_ring_table = -1;
  BindBackBuffer();
  bound_motion_ = nullptr;
  // 9.
  if (!evaluated) return false;
  // Cleared only after a successful evaluation, so a reset that was asked for stays pending
  // through frames that fall back.
  history_reset_ = false;
  return true;
}

// Draws over the back buffer with no motion as 0.5 in red and green and 0 in blue. Red follows x
// and green follows y, and both are at full strength from 0.5 / 40 = 0.0125 upwards; blue grows
// with the length and is full at 0.01.
void D3D12Backend::MotionView(const Target& target) {
  const auto found = motion_records_.find(target.guest_address);
  if (found == motion_records_.end() || !found->second.motion) return;
  MotionRecord& record = found->second;
  Transition(record.motion.Get(), &record.motion_state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  ID3D12Resource* const textures[3] = {record.motion.Get(), nullptr, nullptr};
  const uint32_t formats[3] = {DXGI_FORMAT_R16G16B16A16_FLOAT, kFormatBgra8, kFormatBgra8};
  // The six values not given are zero; the built-in shader reads only the window width, to find
  // the middle of the screen.
  float constants[8] = {static_cast<float>(window_width_), static_cast<float>(window_height_)};
  if (UtilityPass(motion_view_text_ != nullptr ? motion_view_text_ : kMotionView, "psmain",
                  back_buffer_format_, RtvHandle(kBackBufferRtvSlot + back_buffer_index_),
                  window_width_, window_height_, textures, formats,
                  reinterpret_cast<const uint8_t*>(constants), -1.0f)) {
    ++motion_view_passes_;
  }
}

// Sets the offset in two units from one phase: pixel_jitter_ in pixels, which UpscalerPass reports
// to the upscaler, and jitter_ in clip space. Both must come from the same step, or the upscaler
// would undo a shift that was not drawn.
void D3D12Backend::NextJitter(const Target* target) {
  if (!UpscalerChosen() || target == nullptr) return;
  uint32_t phases = kRenderPhases;
  if (upscaler_) {
    const uint32_t output = upscaler_output_width_ != 0 ? upscaler_output_width_ : window_width_;
    // A count of 0 would make the remainder below a division by zero, so at least one phase is
    // used.
    phases = std::max(upscaler_->JitterPhaseCount(target->scaled_width, output), 1u);
  }
  // With 8 phases the counter values 0 to 7 give phases 1 to 8, and 8 starts again at 1.
  const auto phase = static_cast<uint32_t>(jitter_counter_ % phases) + 1;
  ++jitter_counter_;
  float x = 0.0f, y = 0.0f;
  HaltonJitter(phase, &x, &y);
  if (NoJitter()) x = y = 0.0f;
  pixel_jitter_ = {x, y};
  // Clip space is 2 wide across the target, so 0.25 pixels at a width of 640 is 2 * 0.25 / 640 =
  // 0.00078. The sign of y turns because clip space points up while pixel rows run down.
  jitter_ = {2.0f * x / static_cast<float>(std::max(target->scaled_width, 1u)),
             -2.0f * y / static_cast<float>(std::max(target->scaled_height, 1u)), 0.0f, 0.0f};
}

void D3D12Backend::HistoryRule(uint32_t shown_address) {
  // When fewer than a third of the draws have a match in the frame before, the picture has
  // probably cut to something new and the old history would smear. Of 30 draws, 9 matched resets
  // (27 < 30) and 10 does not. Below 16 draws the share says too little.
  if (motion_draws_ >= 16 && matched_draws_ * 3 < motion_draws_) history_reset_ = true;
  // Logs at frames 300, 900, 1500 and so on.
  if (UpscalerChosen() && frame_number_ % 600 == 300) {
    log::Write(log::Severity::kAlways,
               "upscaler: frame %llu, %u draws with motion, %u matched a frame back, shown %08X",
               static_cast<unsigned long long>(frame_number_), static_cast<uint32_t>(motion_draws_),
               static_cast<uint32_t>(matched_draws_), shown_address);
  }
}

// Only drops what no longer fits the settings; UpscalerPass makes the replacement the next time it
// gets that far.
void D3D12Backend::FollowUpscalerChoice() {
  const settings::Settings& config = settings::Get();
  if (upscaler_ && (config.graphics_upscaler != upscaler_kind_ ||
                    config.graphics_upscaler_quality != upscaler_quality_)) {
    Submit(true);
    upscaler_.reset();
    upscaler_output_width_ = upscaler_output_height_ = 0;
    upscaler_render_width_ = upscaler_render_height_ = 0;
    history_reset_ = true;
  }
  // Zero stands for no unusable kind. Switching to another kind and back therefore gives the
  // failed one a new try.
  if (unusable_upscaler_ != 0 && unusable_upscaler_ != config.graphics_upscaler) {
    unusable_upscaler_ = 0;
  }
}

void D3D12Backend::FollowRenderScale() {
  const uint32_t guest = guest_height_;
  float scale = 1.0f;
  if (UpscalerChosen()) {
    // The output size comes packed in 64 bits, with the height in the upper half.
    const auto output_height = static_cast<uint32_t>(hooks::OutputSize.load()() >> 32);
    // The quality's ratio divides the output height, and the guest height turns the result into a
    // scale: 2,160 lines at a ratio of 1.5 are 1,440 drawn, which for a guest height of 480 is a
    // scale of 3. A guest height of 0 gives 1 instead of a division by zero.
    scale = guest == 0
                ? 1.0f
                : std::max(0.1f, static_cast<float>(output_height) /
                                     up::RenderScale(ChosenQuality()) / static_cast<float>(guest));
  } else {
    scale = hooks::RenderScale.load()(guest);
  }
  const uint32_t samples = ChooseSampleCount();
  // The small tolerance keeps rounding in the scale from rebuilding all the targets.
  if (std::fabs(scale - render_scale_) <= 0.0001f && samples == sample_count_) return;
  Submit(true);
  for (auto& [key, target] : targets_) {
    // The view slots must go back to their free lists before the targets are cleared, since the
    // targets hold the only indices used here to return them.
    std::vector<uint32_t>& free_list = target.is_depth ? free_dsv_slots_ : free_rtv_slots_;
    free_list.push_back(target.view_index);
    if (target.multisampled) free_list.push_back(target.multisampled_view_index);
  }
  targets_.clear();
  // These point into targets_, as do the depth pointers in motion_records_, so they are all
  // dropped together with it.
  current_colour_target_ = current_depth_target_ = nullptr;
  targets_bound_ = false;
  motion_records_.clear();
  bound_motion_ = nullptr;
  history_reset_ = true;
  render_scale_ = scale;
  sample_count_ = samples;
  multisample_support_.clear();
  ++target_rebuilds_;
}

}  // namespace qv::gpu
