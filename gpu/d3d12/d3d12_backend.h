#pragma once
// The Direct3D 12 backend: the one object through which the game's Direct3D 8 work reaches
// Direct3D 12, and the narrow context its passes use. Three frames in flight share one
// queue and one fence; each frame slot has its command allocator, a 64 MiB upload ring,
// a share of the shader-visible descriptor heap and the objects kept alive for its work.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <d3d12.h>
#include <dxgi1_4.h>
#include <windows.h>

#include "gpu/core/draw_constants.h"
#include "gpu/core/screen_picture_names.h"
#include "gpu/core/shader_records.h"
#include "gpu/core/surface.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/d3d12/com.h"
#include "gpu/d3d12/command_recorder.h"
#include "gpu/d3d12/context.h"
#include "gpu/d3d12/menu_renderer.h"
#include "gpu/d3d12/pipeline_record.h"
#include "gpu/d3d12/texture_binding.h"
#include "gpu/state/backend.h"
#include "gpu/state/surface_ref.h"
#include "gpu/up/picture.h"
#include "gpu/up/texture_pack.h"
#include "gpu/up/vendor_calls.h"

namespace qv::gpu {

constexpr uint32_t kFrameSlots = 3;
constexpr uint64_t kUploadRingSize = 0x4000000;  // per frame slot
constexpr uint32_t kRingDescriptorsPerSlot = 32768;
constexpr uint32_t kMainHeapDescriptors = kFrameSlots * kRingDescriptorsPerSlot;
constexpr uint32_t kSamplerHeapDescriptors = 2048;
constexpr uint32_t kRtvHeapDescriptors = 1035;
constexpr uint32_t kRtvFreeSlots = 1024;
constexpr uint32_t kBackBufferRtvSlot = 1024;
constexpr uint32_t kDsvHeapDescriptors = 256;
constexpr uint32_t kMenuHeapDescriptors = 16;
constexpr uint32_t kSwapChainBuffers = 3;
// Fewer descriptors left than the largest table a draw or pass takes at once, and then some:
// the slot's work is submitted and waited for before anything records.
constexpr uint32_t kRingRoomNeeded = 64;
// The width of the root signature's view table: every take spans at least that many, so that
// each descriptor a bound table reaches is written and none is written again in its frame.
constexpr uint32_t kViewTableWidth = 4;

// The passes' sampler table: the heap's first four slots for the backend's life.
constexpr uint64_t kPassSamplerKey = 0xB117;
constexpr uint32_t kPassSamplerSlot = 0;

constexpr uint32_t kFormatBgra8 = 87;    // DXGI_FORMAT_B8G8R8A8_UNORM
constexpr uint32_t kFormatRgba16f = 10;  // DXGI_FORMAT_R16G16B16A16_FLOAT

struct FrameSlot {
  Com<ID3D12CommandAllocator> allocator;
  Com<ID3D12Resource> upload_buffer;
  uint8_t* mapped = nullptr;
  uint64_t gpu_address = 0;
  uint64_t upload_cursor = 0;
  // Signalled after this slot's work was last submitted; 0: never.
  uint64_t fence_value = 0;
  std::vector<Com<IUnknown>> keep_alive;
  uint32_t descriptor_cursor = 0;
  // View slots of targets released while this slot recorded: recorded work may still name
  // them, so they return to the free lists only once the slot's fence has passed.
  std::vector<uint32_t> released_rtv_slots;
  std::vector<uint32_t> released_dsv_slots;
};

// The draw path's shadow of the command list's state; an unset entry holds -1.
struct DrawStateCache {
  bool valid = false;
  std::array<float, 6> viewport{-1, -1, -1, -1, -1, -1};
  std::array<int32_t, 4> scissor{-1, -1, -1, -1};
  std::array<float, 4> blend_factor{-1, -1, -1, -1};
  int32_t stencil_reference = -1;
  ID3D12PipelineState* pipeline = nullptr;
  uint32_t topology = 0;
  uint64_t reset_count = 0;
  uint64_t barrier_count = 0;
  // The descriptor-ring table last bound; -1: none.
  int64_t last_ring_table = -1;
  // The address or table handle the draw path bound at each root parameter; 0: unknown.
  std::array<uint64_t, 5> root_arguments{};
};

// Consecutive compatible draws the draw path holds back to draw as one.
struct MergedDrawBatch {
  bool pending = false;
  uint32_t topology = 0;  // D3D_PRIMITIVE_TOPOLOGY
  uint32_t stream_count = 0;
  std::array<uint32_t, 16> strides{};
  std::array<std::vector<uint8_t>, 16> vertices;
  std::vector<uint32_t> indices;
  uint32_t vertex_count = 0;
  uint32_t merged_draws = 0;
};

// Memory the CPU writes and the GPU reads during the frame; a null resource: none could be
// had, and the work that needed it is left out.
struct UploadAllocation {
  ID3D12Resource* resource = nullptr;
  uint64_t offset = 0;
  uint8_t* cpu = nullptr;
  uint64_t gpu = 0;
};

// n consecutive descriptors of the shader-visible heap for this frame.
struct DescriptorTable {
  uint32_t index = 0;
  D3D12_CPU_DESCRIPTOR_HANDLE cpu{};
  D3D12_GPU_DESCRIPTOR_HANDLE gpu{};
};

// An adapter as start sees it; `adapter` may be null for one a test made up.
struct D3D12AdapterRecord {
  std::wstring description;
  uint64_t video_memory = 0;
  bool software = false;
  Com<IDXGIAdapter1> adapter;
};

// What start asks of the machine beyond the device itself, so that tests can stand in for
// a PC's libraries, adapters, screen and swap chain. Null slots ask the machine.
struct D3D12StartSeam {
  const wchar_t* library = L"d3d12.dll";
  // The adapters in order of preference for high performance; false: the factory has no
  // factory-6 interface.
  bool (*adapters)(IDXGIFactory4* factory, std::vector<D3D12AdapterRecord>* out) = nullptr;
  // Whether the adapter can make a feature-level 11.0 device, without making one.
  bool (*can_run)(const D3D12AdapterRecord& record) = nullptr;
  HRESULT (*create_device)(IUnknown* adapter, ID3D12Device** device) = nullptr;
  // Whether the window's screen shows HDR, with its peak luminance.
  bool (*screen_hdr)(HWND window, float* peak) = nullptr;
  // Whether the swap chain presents in the colour space and has been set to it.
  bool (*take_colour_space)(IDXGISwapChain3* swap_chain, DXGI_COLOR_SPACE_TYPE space) = nullptr;
  HRESULT(*create_swap_chain)
  (IDXGIFactory4* factory, ID3D12CommandQueue* queue, HWND window,
   const DXGI_SWAP_CHAIN_DESC1* desc, IDXGISwapChain1** swap_chain) = nullptr;
  // The device's multisample quality levels of a format and sample count.
  HRESULT(*quality_levels)
  (ID3D12Device* device, D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS* levels) = nullptr;
};

// Rows of a lookup table: width x height texels in rows of `row_bytes`.
struct D3D12TableBytes {
  const uint8_t* bytes = nullptr;
  uint32_t width = 0, height = 0, row_bytes = 0;
};

// Texts that stand in for the backend's own pass shaders, with the same entries, registers
// and block; null: the backend's own. Set before start.
struct D3D12PassTexts {
  const char* screen_pass = nullptr;    // the picture pass
  const char* colour_carry = nullptr;   // anti-aliasing pass 0
  const char* depth_carry = nullptr;    // anti-aliasing pass 1
  const char* depth_resolve = nullptr;  // anti-aliasing pass 2
  const char* masked_clear = nullptr;
  // A draw's vertex and pixel texts in place of the generated ones, and their motion
  // variants (three pixel outputs); null motion texts take the plain ones.
  const char* draw_vertex = nullptr;
  const char* draw_pixel = nullptr;
  const char* draw_vertex_motion = nullptr;
  const char* draw_pixel_motion = nullptr;
  // The depth copy's text, entries "vs" and "psmain".
  const char* depth_copy = nullptr;
  // SMAA's text (entries "vs", "edges", "weights", "blend") and its two tables; null bytes:
  // gpu/smaa's tables.
  const char* smaa = nullptr;
  D3D12TableBytes smaa_area, smaa_search;
  // The menu renderer's text, entries "vs" and "ps" with its inputs and registers.
  const char* menu = nullptr;
};

// The previous full-path draw as the repeat path compares it.
struct RepeatRecord {
  bool repeatable = false;
  uint64_t frame = 0;
  uint64_t reset_count = 0, barrier_count = 0;
  uint16_t attribute_mask = 0;
  uint64_t component_counts = 0;
  bool screen_space = false, strip = false;
  uint8_t edge_unstretch = 0;
  uint8_t primitive_class = 0;
  uint32_t stream_count = 0;
  std::array<AssembledInput, 16> attributes{};
  std::array<uint32_t, 16> strides{};
};
static_assert(sizeof(RepeatRecord::attributes) == 64);

struct D3D12Target;
struct PixelShaderKey;

// The motion-vector and reactive targets of one presented surface while an upscaler runs.
struct MotionRecord {
  Com<ID3D12Resource> motion;
  uint32_t motion_state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  uint32_t width = 0, height = 0;
  // The motion view's slot (1027-1030); the reactive view is 4 further on.
  uint32_t view_slot = 0;
  Com<ID3D12Resource> reactive;
  uint32_t reactive_state = D3D12_RESOURCE_STATE_RENDER_TARGET;
  uint64_t frame_written = ~uint64_t{0};
  D3D12Target* depth_target = nullptr;
};
constexpr uint32_t kMotionViewSlot = 1027;
constexpr uint32_t kMotionRecordsWithTextures = 4;

constexpr uint32_t kVertexConstantBlockBytes = kVertexConstantCount * 16;
constexpr uint32_t kMotionBlockBytes = 3152;

// One draw's constants a frame later: its vertex constants and world-view-projection.
struct MotionEntry {
  std::array<Vec4, kVertexConstantCount> constants;
  Columns wvp;
};
static_assert(sizeof(MotionEntry) == 3136);

// The motion entries of one frame and the identities that point into them.
struct MotionFrame {
  std::vector<MotionEntry> entries;
  std::unordered_map<uint64_t, uint32_t> index;
};

// The last uploads of VC and DC within one recording of a frame slot.
struct ConstantUploads {
  uint64_t frame = ~uint64_t{0};
  std::array<uint8_t, kVertexConstantBlockBytes> vertex{};
  std::array<uint8_t, kDrawBlockBytes> draw{};
  uint64_t vertex_address = 0, draw_address = 0;
  uint64_t motion_frame = ~uint64_t{0};
  std::array<uint8_t, kMotionBlockBytes> motion{};
  uint64_t motion_address = 0;
};

// The host texture of one guest texture and palette.
struct TextureRecord {
  Com<ID3D12Resource> texture;
  SurfaceDesc desc;
  uint32_t host_format = 0;
  uint32_t upload_levels = 0;
  uint64_t content_hash = 0;  // 0: never hashed
  // Presented frame + 1 of the last check, with the palette hash and write stamp it saw.
  uint64_t check_stamp = 0;
  uint64_t palette_hash_checked = 0;
  uint64_t writes_checked = 0;
  uint64_t writes_hashed = 0;
  uint64_t full_hash_until = 0;
  bool every_draw = false;
  bool last_hash_full = false;
  Com<ID3D12Resource> replacement;
  uint32_t replacement_format = 0;
  uint32_t replacement_levels = 0;
  uint64_t pack_hash = 0;
  uint32_t upload_count = 0;
  uint32_t upload_streak = 0;
  uint64_t last_upload_stamp = 0;
};

// A pack picture made into a texture; a null texture: the file cannot be used.
struct ReplacementTexture {
  Com<ID3D12Resource> texture;
  uint32_t format = 0;
  uint32_t levels = 0;
};

// How the picture pass draws its source.
struct PictureOptions {
  bool gamma_lut = false;
  bool keep_alpha = false;
  uint32_t taps = 1;  // per axis; 0 counts as 1
  float brightness = 1.0f;
  uint32_t output_format = kFormatBgra8;
  bool blend = false;  // premultiplied over the target
  float sharpening = 0.0f;
  float texel_step_x = 0.0f, texel_step_y = 0.0f;
  bool hdr = false;
  bool colour_look = false;
  bool menu_layer = false;
};

// The picture pass's constant block: uvrect, opts, sharp, hdr, look, look2, shade, light.
using PictureBlock = std::array<float, 32>;
PictureBlock MakePictureBlock(const PictureOptions& options, const float uv[4]);

// What a target is drawn into at its guest size before it is copied or read.
struct PictureSource {
  uint32_t taps = 1;
  // A picture to draw into again, with its state; null: a new one.
  ID3D12Resource* picture = nullptr;
  uint32_t picture_state = D3D12_RESOURCE_STATE_COPY_SOURCE;
  float brightness = 1.0f;
};

// The host mirror of a guest surface the game draws into, at the render scale.
struct D3D12Target {
  Com<ID3D12Resource> resource;
  bool is_depth = false;
  uint32_t guest_width = 0, guest_height = 0;
  uint32_t scaled_width = 0, scaled_height = 0;
  uint32_t view_index = 0;
  uint32_t state = 0;
  uint32_t guest_address = 0;
  uint32_t guest_byte_size = 0;
  // When target and memory were last in step: the address's write stamp and memory hash.
  uint64_t write_count = 0;
  uint64_t memory_hash = 0;
  bool gpu_written = false;
  // The pixels last exchanged with guest memory, B8G8R8A8 rows; empty: none.
  std::vector<uint32_t> saved_pixels;
  uint64_t memory_check_hash = 0, memory_check_frame = 0;
  uint64_t last_gpu_write_frame = 0;
  Com<ID3D12Resource> sampling_copy;
  uint32_t sampling_copy_state = D3D12_RESOURCE_STATE_COPY_DEST;
  uint32_t format = kFormatBgra8;
  // The anti-aliased twin.
  Com<ID3D12Resource> multisampled;
  uint32_t multisampled_view_index = 0;
  uint32_t multisampled_state = 0;
  bool multisampled_newer = false;
  bool single_newer = false;
};

// The upscaler a present makes for a kind, quality index, output and render size; none with
// the reason. Tests hand in their own.
using UpscalerFactory = std::function<std::unique_ptr<up::Upscaler>(
    uint32_t kind, uint32_t quality, uint32_t output_width, uint32_t output_height,
    uint32_t render_width, uint32_t render_height, std::string* reason)>;

// Stands in for IDXGISwapChain3::Present in tests: the interval and flags asked for.
using PresentCall = HRESULT (*)(IDXGISwapChain3* chain, UINT interval, UINT flags, void* user);

// The host format a guest texture's format is uploaded in: BC1, BC2, BC3, R32_FLOAT for
// depth, else B8G8R8A8.
uint32_t HostFormat(const XboxFormat& info);

// The pixel jitter of phase i (from 1): the radical inverses of i in bases 2 and 3, less 0.5,
// in single precision.
void HaltonJitter(uint32_t phase, float* x, float* y);

// The picture's sharpening: the setting within 0 to 100 as a fraction, 0 while the
// sharpening comparison is held.
float ShownSharpening();

class D3D12Backend final : public Backend, public Context {
 public:
  D3D12Backend();
  ~D3D12Backend() override;

  // Backend.
  bool Start(uint32_t width, uint32_t height) override;
  void Clear(const DeviceState* state, const ClearRects& rects, uint32_t flags, uint32_t color,
             float depth, uint32_t stencil) override;
  void Draw(const DeviceState* state, const DrawCall& call) override;
  void CopyRects(const SurfaceRef* source, const SurfaceRef* destination, uint32_t rect_count,
                 uint32_t source_rects, uint32_t dest_points) override;
  void Present(const PresentInfo* info) override;
  void FrameStart() override;
  void CountFrame(bool presented) override;
  void ReadBack(uint32_t data_address, uint32_t byte_count) override;
  void LateReadBack(uint32_t data_address) override;
  bool LateReadBackReady(uint32_t data_address) override;
  void FinishLateReadBack(uint32_t data_address) override;
  void Flush() override;
  void SetGammaRamp(const uint8_t* ramp) override;
  void BeginVisibilityTest() override;
  void EndVisibilityTest(uint32_t index) override;
  bool VisibilityResult(uint32_t index, uint32_t* pixel_count) override;
  bool OcclusionAvailable() override;

  using Target = D3D12Target;
  struct TargetLookup {
    uint32_t address = 0;  // virtual guest address of the pixels
    uint64_t key = 0;
    uint32_t guest_width = 0, guest_height = 0;
    Target* target = nullptr;
    bool same_size = false;
  };
  // The target map's key: a depth target off the main guest size has its size in the key.
  uint64_t TargetKey(bool depth, uint32_t address, uint32_t width, uint32_t height) const;
  TargetLookup FindTarget(const SurfaceRef& surface, bool depth);
  // The surface's target, made when missing; null without a header address, or when no
  // resource or view slot could be had.
  Target* GetTarget(const SurfaceRef& surface, bool depth);
  // Brings a multisampled target's drawing into its single-sample resource.
  void ResolveTarget(Target& target);
  // The resource to copy the target from, in the copy-source state at the guest size; null
  // when none can be had. A scaled target is drawn into the source's picture or a new one,
  // handed back as the picture made.
  ID3D12Resource* PrepareTargetCopy(Target& target, const PictureSource& from,
                                    Com<ID3D12Resource>* picture_made);
  // The picture's pixels (copy-source state), rows of width x 4 bytes; waits for the GPU.
  bool ReadPicture(ID3D12Resource* picture, uint32_t width, uint32_t height,
                   std::vector<uint8_t>* bytes);
  // The anti-aliasing sample count for the settings and the device; 1: off.
  uint32_t ChooseSampleCount();
  // Whether the game changed the memory under the target since the two were last in step.
  bool TargetMemoryChanged(Target& target);
  // The channels of the mask set to the colour over the rectangles of one of the target's
  // resources (its render-target view and sample count).
  void MaskedClear(const Target& target, uint32_t view, uint32_t samples, uint8_t mask,
                   const float colour[4], const std::vector<D3D12_RECT>& rects);
  // Draws the surface's guest memory over its target: all of it, or only the pixels that
  // differ from the saved ones.
  void DrawCpuPixels(Target& target, const SurfaceRef& surface);
  // The pipeline of anti-aliasing pass 0 (colour carry), 1 (depth carry) or 2 (depth
  // resolve); null when it cannot be had.
  ID3D12PipelineState* GetAntiAliasPass(uint32_t kind, uint32_t format, uint32_t samples);

  // Frame captures: the capture log "frame.txt" opened in the folder, the counters reset;
  // false when the log cannot be opened. The end closes it.
  bool BeginCapture(const std::filesystem::path& folder);
  void EndCapture();
  bool Capturing() const { return capture_.log != nullptr; }
  uint32_t CaptureStep() const { return capture_.step; }
  uint32_t CaptureStepDumps() const { return capture_.step_dumps; }
  // While a capture runs: the targets drawn into so far are dumped when the colour surface
  // changes, and every 64th step on one surface dumps it at half size.
  void DumpCaptureTargets(bool has_surface, uint32_t pixel_address);
  // The resource at its guest size written as "<name>.bmp" in the capture folder.
  struct DumpSource {
    ID3D12Resource* resource = nullptr;
    uint32_t* state = nullptr;
    uint32_t format = kFormatBgra8;
    uint32_t width = 0, height = 0;
  };
  void DumpPicture(const DumpSource& source, const std::string& name, float brightness = 1.0f);
  // The draw's line in the capture log: its head and textures (2D textures not drawn into
  // queued once for the capture's pictures), then the rest of it (vertices and constants of
  // draws of at most 6 vertices), and the draw's shader texts, each once per capture.
  void LogDraw(const DeviceState& state, uint32_t primitive, uint32_t count,
               const PipelineRecord& record, const gpu::DrawConstants& dc,
               const TextureBindingSet& set);
  void LogDrawDetails(const DeviceState& state, const AssembledVertices& draw, uint32_t count,
                      const gpu::DrawConstants& dc);
  void DumpDrawShaders(const DeviceState& state, const AssembledVertices& draw,
                       const VertexShaderKey& key, uint64_t vertex_variant,
                       const PixelShaderKey& pixel_key, uint64_t pixel_hash);
  // The capture's texture list, as the draw log queued it.
  struct CapturedTexture {
    Com<ID3D12Resource> texture;
    uint32_t format = 0;
    uint32_t address = 0;
    uint32_t width = 1, height = 1;
  };
  const std::vector<CapturedTexture>& CapturedTextures() const { return capture_.textures; }

  // The draw path.
  // The game's colour and depth targets bound for the draw (twins, motion targets); false
  // when there is neither.
  bool BindDrawTargets(const DeviceState& state);
  // The whole target as viewport; the game's viewport, cut by its scissor, as scissor.
  void SetViewportAndScissor(const DeviceState& state, uint32_t guest_width, uint32_t guest_height);
  void SetBlendFactorAndStencil(const DeviceState& state);
  // VC, DC (filled into `block`) and, with a motion record bound, MV: uploaded or reused,
  // and bound to root parameters 0, 1 and 4.
  void DrawConstants(const DeviceState& state, const VertexShaderKey& key,
                     const PipelineRecord& record, const TextureBindingSet& set,
                     uint32_t guest_width, uint32_t guest_height, uint8_t* block);
  bool SameVertexLayout(const AssembledVertices& draw, bool small_draw) const;
  // The streams and indices uploaded and the draw call recorded, or held back to merge.
  void RecordGeometry(const AssembledVertices& draw);
  ID3D12PipelineState* DepthCopyPipeline();
  void DepthCopy(Target& source, Target& destination, ID3D12PipelineState* pipeline);
  // The per-frame motion reset the present makes: the frame's lists become the previous
  // ones and the occurrences count from 0.
  void StartMotionFrame();

  // Shaders and pipelines.
  // DXBC of the text's entry, kept for the backend's life (not the caller's); null when it
  // does not compile, remembered. The key is set first in every case.
  ID3DBlob* CompileShader(std::string_view source, const char* entry, const char* profile,
                          uint64_t* key = nullptr);
  // While a capture runs: the text as "<kind>_<key>.hlsl" in its folder, once per key.
  void DumpShaderText(const char* kind, uint64_t key, const std::string& hlsl);
  // The draw's pipeline for the record: from the draw path's map, the warm-up's, or made;
  // null when it cannot be made (remembered).
  ID3D12PipelineState* DrawPipeline(const PipelineRecord& record, ID3DBlob* vertex,
                                    ID3DBlob* pixel);
  // A full-screen pass's pipeline from a text with entries "vs" and the pixel entry, into one
  // target of the format; blending by the blend factor when the weight is 0 or more.
  ID3D12PipelineState* UtilityPipeline(const char* text, const char* pixel_entry, uint32_t format,
                                       float weight);
  // The warm-up thread's body.
  void WarmUp(std::vector<PipelineRecord> pipelines, std::vector<ShaderRecord> seeds);
  bool WarmUpStopping() const { return warm_up_stop_.load(); }

  // Textures: the host texture to bind for the stage, or null (no texture); the stage's
  // binding fields filled.
  ID3D12Resource* StageTexture(const DeviceState& state, uint32_t stage, TextureBindingSet& set);
  bool MakeReplacementTexture(const PackPicture& picture, const std::string& name,
                              ReplacementTexture* entry);
  void UploadPictureLevel(ID3D12Resource* texture, uint32_t slice, uint32_t level,
                          const std::vector<uint8_t>& bytes, uint32_t row_pitch);
  // Every 60th presented frame, with more than 2,048 records: those unchecked for 600
  // frames go.
  void TrimTextures();
  // Set by a stage whose texture is checked at every draw; the draw path clears it.
  bool& EveryDrawMark() { return every_draw_mark_; }

  // Views and samplers: the stages' views as the draw's table 2, their samplers as table 3.
  void BindStageTextures(const DeviceState& state, const AssembledVertices& draw,
                         TextureBindingSet& set);
  // Before a draw records anything: with fewer than four sampler slots free, the work that
  // may read them is submitted and waited for, then the sampler tables (all but the passes')
  // are forgotten.
  void EnsureSamplerRoom();
  // The heap index of the four samplers' table, made when new.
  uint32_t SamplerTable(const std::array<D3D12_SAMPLER_DESC, 4>& samplers);
  // The level-of-detail offset of the render resolution and the upscaler.
  float LodOffset() const;

  // Passes.
  // B8G8R8A8 rows uploaded into a new texture, left in the pixel-shader-resource state;
  // null when it or its upload memory cannot be had.
  Com<ID3D12Resource> UploadPicture(const uint8_t* rows, uint32_t row_pitch, uint32_t width,
                                    uint32_t height);
  // The full-screen triangle of every pass, into whatever targets, viewport and scissor are
  // set; a sampler index below 0 takes the pass samplers.
  void RunPass(ID3D12PipelineState* pipeline, uint64_t constants, uint32_t view_index,
               int64_t sampler_index = -1);
  // The sampler-heap index of the passes' fixed table (linear, then three point samplers).
  uint32_t PassSamplers();
  // The source drawn into a B8G8R8A8 picture of the size, left in the copy-source state;
  // null when no view slot or picture can be had.
  Com<ID3D12Resource> CopyToPicture(ID3D12Resource* source, uint32_t* state, uint32_t format,
                                    uint32_t width, uint32_t height, const PictureSource& from);

  // The present.
  // A sampled 2D texture of one level made in `texture` (the one held there released) and
  // filled from rows of `row_bytes`, left in the pixel-shader-resource state; false when it
  // or its upload memory cannot be had.
  bool MakeTableTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t row_bytes,
                        const uint8_t* bytes, Com<ID3D12Resource>& texture);
  // A render target of the format at w x h in `texture`: kept when it has that size, else
  // made anew (the old one kept alive for the frame slot) in the render-target state.
  bool EnsurePassTarget(Com<ID3D12Resource>& texture, uint32_t* state, uint32_t format,
                        uint32_t width, uint32_t height);
  // A root signature of the description through the loaded library; false when it cannot
  // be serialised or made.
  bool MakeRootSignature(const D3D12_ROOT_SIGNATURE_DESC& desc, Com<ID3D12RootSignature>* made);
  // The target as the player sees it (game aspect, sharpening, gamma table, colour look; no
  // HDR, no menu) in a new B8G8R8A8 picture left in the copy-source state, at most `limit`
  // lines high (0: none); none when no view slot or picture can be had. The size is always
  // written.
  void MakePictureCopy(Target& target, Com<ID3D12Resource>* picture, uint32_t limit,
                       uint32_t* width, uint32_t* height);
  // The picture copy read back and queued as a PNG in the screenshots folder, named by the
  // local time or, given a suffix, by it.
  void SaveScreenshot(Target& target, const std::string& suffix);
  // The present's diagnostics. Step 2: with "XBE_TEXTURE_SWEEP" and texture dumps on, guest
  // memory swept for textures at most every 3 s.
  void SweepTextures();
  // Step 4: the capture the last present started finished (targets, "final", the textures'
  // pictures), else one started on request or by the schedule.
  void CaptureAtPresent(const PresentInfo* info);
  void FinishCapture(const PresentInfo* info);
  // Step 7 with a target: the screenshot, the snapshot's pictures, the history picture every
  // 500 ms and the comparison pair.
  void TakeScreenPictures(Target& target);
  // The history, oldest first, as "before_NN" PNG files in the folder, with its line.
  void WriteSnapshotPictures(const std::filesystem::path& folder);
  void KeepHistoryPicture(Target& target);
  struct HistoryPicture {
    Com<ID3D12Resource> picture;
    uint32_t width = 0, height = 0;
    uint64_t tick = 0;
  };
  const std::deque<HistoryPicture>& History() const { return history_; }
  // The millisecond tick of the history (GetTickCount64) and the sweep's steady clock in
  // nanoseconds; null: the machine's.
  void SetPictureTickForTest(uint64_t (*tick_ms)()) { picture_tick_for_test_ = tick_ms; }
  void SetSweepClockForTest(uint64_t (*now_ns)()) { sweep_clock_for_test_ = now_ns; }
  bool ComparisonPending() const { return comparison_.pending(); }
  // The pack hashes written or queued (upload dumps and sweeps alike), and the sightings of
  // the last sweep, which the sweep driver replaces with each sweep's own.
  std::unordered_set<uint64_t>& DumpedSet() { return dumped_; }
  std::unordered_map<uint64_t, uint8_t>& PreviousSightings() { return previous_sightings_; }

  // Context.
  ID3D12Device* Device() override { return device_.Get(); }
  ID3D12GraphicsCommandList* CommandList() override;
  void Transition(ID3D12Resource* resource, uint32_t* current, uint32_t state) override;
  void KeepAlive(Com<IUnknown> object) override;
  D3D12_CPU_DESCRIPTOR_HANDLE TargetRtv(const D3D12Target& target) override {
    return RtvHandle(target.view_index);
  }
  ID3D12Resource* SampleableCopy(D3D12Target& target) override;
  void PicturePass(ID3D12Resource* source, uint32_t format, const float uv[4],
                   const PictureOptions& options) override;
  void DumpTarget(D3D12Target& target, const char* name, float brightness) override;
  void ForgetTargets() override;
  bool UtilityPass(const char* text, const char* pixel_entry, uint32_t format,
                   D3D12_CPU_DESCRIPTOR_HANDLE rtv, uint32_t width, uint32_t height,
                   ID3D12Resource* const textures[3], const uint32_t view_formats[3],
                   const uint8_t constants[32], float blend_factor) override;
  float RenderScale() override { return render_scale_; }
  void GuestSize(uint32_t* width, uint32_t* height) override;
  uint64_t FrameNumber() override { return frame_number_; }

  // Executes what was recorded and signals the fence; with `wait` also waits for the GPU
  // and recycles the current frame slot.
  void Submit(bool wait);
  // Returns once the fence has reached the value; never while the device is lost.
  void WaitFence(uint64_t value);
  [[noreturn]] void DeviceLost(const char* where, HRESULT code);
  // Records the held-back merged draw, if any.
  void FlushMergedDraw();
  UploadAllocation AllocUpload(uint64_t size, uint64_t alignment);
  // Before a draw or pass records anything: with too few descriptors left in the slot, the
  // slot's work is submitted and waited for, so no table the GPU may read is overwritten.
  void EnsureRingRoom();
  // n descriptors at the slot's cursor, at least a view table's width; those past n hold null
  // views.
  DescriptorTable TakeDescriptors(uint32_t count);
  void ResetDrawStateCache();
  // The draw path's root constant buffer or descriptor table, recorded unless it is bound.
  void BindRootBuffer(uint32_t parameter, uint64_t address);
  void BindRootTable(uint32_t parameter, D3D12_GPU_DESCRIPTOR_HANDLE table);
  // The frame ring moves on to the next slot, waiting for that slot's last work.
  void AdvanceFrame();

  // The menu: its heap and the heap's in-use bytes, the renderer's start record.
  ID3D12DescriptorHeap* MenuHeap() const { return menu_heap_.Get(); }
  std::array<bool, kMenuHeapDescriptors>& MenuSlotsUsed() { return menu_slot_used_; }
  D3D12MenuInit& MenuInit() { return menu_init_; }
  D3D12MenuRenderer& MenuRenderer() { return menu_renderer_; }

  // Test hooks.
  // SMAA's tables, its edges, weights and blend targets (0-2) and their states.
  ID3D12Resource* SmaaAreaTexture() const { return smaa_area_.Get(); }
  ID3D12Resource* SmaaSearchTexture() const { return smaa_search_.Get(); }
  ID3D12Resource* SmaaTarget(uint32_t index) const { return smaa_targets_[index].Get(); }
  uint32_t* SmaaTargetState(uint32_t index) { return &smaa_target_states_[index]; }
  bool SmaaOff() const { return smaa_off_; }
  // Table textures find no upload memory from now on.
  void FailTableUploadsForTest() { fail_table_uploads_for_test_ = true; }
  // The menu layer, its state and view slot (all bits set: none taken).
  ID3D12Resource* MenuLayer() const { return menu_layer_.Get(); }
  uint32_t* MenuLayerState() { return &menu_layer_state_; }
  uint32_t MenuLayerSlot() const { return menu_layer_slot_; }
  // The frames-per-second value the menu is given in place of the counted one (below 0: the
  // counted one).
  void SetFpsForTest(double fps) { fps_for_test_ = fps; }
  // The draw path's state, as the present would set it or tests look at it.
  void SetPresentedSurfacesForTest(const std::array<uint32_t, 4>& addresses) {
    presented_surfaces_ = addresses;
  }
  void SetJitterForTest(const Vec4& jitter) { jitter_ = jitter; }
  void SetRefusedUpscalerForTest(int32_t kind) { unusable_upscaler_ = kind; }
  const RepeatRecord& Repeat() const { return repeat_; }
  const std::array<uint64_t, 3>& DrawIdentities() const { return motion_ids_; }
  uint64_t CurrentIdentity() const { return current_identity_; }
  const MotionRecord* BoundMotionRecord() const { return bound_motion_; }
  const MotionRecord* FindMotionRecord(uint32_t address) const {
    const auto found = motion_records_.find(address);
    return found != motion_records_.end() ? &found->second : nullptr;
  }
  const ConstantUploads& Uploads() const { return uploads_; }
  const std::array<uint8_t, kMotionBlockBytes>& LastMotionBlock() const { return uploads_.motion; }
  const Target* CurrentDepthTarget() const { return current_depth_target_; }
  bool DrawsIntoTwins() const { return draws_into_twins_; }
  size_t ShaderVariantCount() const { return shader_variants_.size(); }
  uint64_t MotionDraws() const { return motion_draws_; }
  uint64_t MatchedDraws() const { return matched_draws_; }
  const MotionFrame& MotionFrameOf(bool previous) const {
    return motion_frames_[previous ? 1 - motion_frame_ : motion_frame_];
  }

  void SetStartSeamForTest(const D3D12StartSeam& seam) { seam_ = seam; }
  // The next close of the command lists answers this instead of its own result.
  void FailNextCloseForTest(HRESULT result) { close_result_for_test_ = result; }
  // The device's removal reason answers this from now on (S_OK: the device's own).
  void SetRemovalReasonForTest(HRESULT reason) { removal_reason_for_test_ = reason; }
  // Fence waits in slices of this length; before each slice the hook gets its index.
  void SetFenceSlicesForTest(uint32_t slice_ms, void (*before_slice)(uint32_t index, void* user),
                             void* user);

  // What tests and later passes read.
  ID3D12CommandQueue* Queue() const { return queue_.Get(); }
  ID3D12Fence* Fence() const { return fence_.Get(); }
  uint64_t LastFenceValue() const { return fence_value_; }
  const FrameSlot& Slot(uint32_t index) const { return slots_[index]; }
  uint32_t CurrentSlot() const { return static_cast<uint32_t>(frame_ring_ % kFrameSlots); }
  const DrawStateCache& DrawState() const { return draw_state_; }
  MergedDrawBatch& MergedBatch() { return merged_; }
  CommandRecorder& Recorder() { return recorder_; }
  ID3D12DescriptorHeap* MainHeap() const { return main_heap_.Get(); }
  uint32_t ViewIncrement() const { return view_increment_; }
  ID3D12RootSignature* RootSignature() const { return root_signature_.Get(); }
  ID3D12Resource* BackBuffer(uint32_t index) const { return back_buffers_[index].Get(); }
  D3D12_CPU_DESCRIPTOR_HANDLE RtvHandle(uint32_t slot) const;
  uint32_t BackBufferFormat() const { return back_buffer_format_; }
  bool HdrOutput() const { return hdr_output_; }
  uint32_t SwapChainFlags() const { return swap_chain_flags_; }
  bool RampDirty() const { return ramp_dirty_; }
  const std::array<uint8_t, 768>& Ramp() const { return ramp_; }
  uint32_t SampleCount() const { return sample_count_; }
  const std::vector<uint32_t>& FreeRtvSlots() const { return free_rtv_slots_; }
  const std::vector<uint32_t>& FreeDsvSlots() const { return free_dsv_slots_; }
  const PackIndex& Packs() const { return pack_index_; }
  size_t TargetCount() const { return targets_.size(); }
  const std::unordered_map<uint32_t, uint64_t>& LastUse() const { return last_use_; }
  D3D12_CPU_DESCRIPTOR_HANDLE DsvHandle(uint32_t slot) const;
  // The anti-aliasing sample count, as the present would set it.
  void SetSampleCountForTest(uint32_t count) { sample_count_ = count; }
  // Empties the render-target-view free list, as a run that used every slot would.
  void TakeAllRtvSlotsForTest() { free_rtv_slots_.clear(); }
  uint64_t TargetsMade() const { return targets_made_; }
  uint64_t GuestHashes() const { return guest_hashes_; }
  uint64_t ReadBackCount() const { return read_backs_; }
  uint64_t LateCopyCount() const { return late_copies_; }
  // The fence value a late copy of the address in the ring slot completes at; 0: none.
  uint64_t LateFence(uint32_t address, uint32_t slot) {
    std::lock_guard lock(late_lock_);
    const auto found = late_copies_map_.find(address);
    return found != late_copies_map_.end() ? found->second.fence[slot % 3] : 0;
  }
  uint64_t PicturesMade() const { return pictures_made_; }
  uint64_t CpuPixelDraws() const { return cpu_pixel_draws_; }
  size_t UtilityPipelineCount() const { return utility_pipelines_.size(); }
  bool HasUtilityPipeline(uint64_t key) const {
    const auto found = utility_pipelines_.find(key);
    return found != utility_pipelines_.end() && found->second;
  }
  // Texts in place of the backend's pass shaders; before start.
  void SetPassTextsForTest(const D3D12PassTexts& texts) { pass_texts_ = texts; }
  const D3D12PassTexts& PassTexts() const { return pass_texts_; }
  // The query heap's set-up fails as on a device without occlusion queries.
  void FailQuerySetUpForTest() { fail_query_set_up_for_test_ = true; }
  uint32_t NextQueryIndex() const { return next_query_; }
  int64_t OpenQuery() const { return open_query_; }
  // The current targets the draw path keeps, as a draw would set them.
  void SetCurrentTargetsForTest(Target* colour, Target* depth, bool into_twins) {
    current_colour_target_ = colour;
    current_depth_target_ = depth;
    draws_into_twins_ = into_twins;
  }
  const Target* CurrentColourTarget() const { return current_colour_target_; }
  uint32_t SamplerCursor() const { return sampler_counter_; }
  size_t SamplerTableCount() const { return sampler_tables_.size(); }
  int64_t LastViewTable() const { return last_views_.index; }
  void SetRenderScaleForTest(float scale) { render_scale_ = scale; }
  void SetUpscalerWidthsForTest(uint32_t render, uint32_t output) {
    upscaler_render_width_ = render;
    upscaler_output_width_ = output;
  }
  // The present's seams: the upscalers' factory, the swap chain's Present, tearing.
  void SetUpscalerFactoryForTest(UpscalerFactory factory) {
    upscaler_factory_ = std::move(factory);
  }
  void SetPresentCallForTest(PresentCall call, void* user) {
    present_call_ = call;
    present_call_user_ = user;
  }
  void SetTearingForTest(bool allowed) { tearing_allowed_ = allowed; }
  const std::array<uint32_t, 4>& PresentedSurfaces() const { return presented_surfaces_; }
  const Vec4& ClipJitter() const { return jitter_; }
  float PixelJitterX() const { return pixel_jitter_[0]; }
  float PixelJitterY() const { return pixel_jitter_[1]; }
  bool HistoryReset() const { return history_reset_; }
  bool HasUpscaler() const { return upscaler_ != nullptr; }
  int32_t RefusedUpscaler() const { return unusable_upscaler_; }
  bool GammaTableApplied() const { return ramp_not_identity_; }
  ID3D12Resource* GammaTable() const { return ramp_texture_.Get(); }
  uint32_t GammaTableState() const { return ramp_texture_state_; }
  uint32_t SwapChainWidth() const { return window_width_; }
  uint32_t SwapChainHeight() const { return window_height_; }
  uint32_t FailedWidth() const { return failed_width_; }
  uint32_t FailedHeight() const { return failed_height_; }
  uint64_t Resizes() const { return resizes_; }
  uint64_t TargetRebuilds() const { return target_rebuilds_; }
  // ResizeBuffers answers this from now on (S_OK: its own), for every call or only for those
  // with a format other than the current one.
  void FailResizesForTest(HRESULT result, bool format_only) {
    resize_result_for_test_ = result;
    resize_fails_format_only_ = format_only;
  }
  void SetScreenHdrForTest(bool (*screen_hdr)(HWND window, float* peak)) {
    seam_.screen_hdr = screen_hdr;
  }
  // The motion record a draw into the colour target with the depth target writes.
  MotionRecord* WriteMotionRecordForTest(Target& colour, Target* depth) {
    return DrawMotionRecord(colour, depth);
  }
  uint32_t LastBackBuffer() const { return back_buffer_index_; }
  // The motion view's pass text in place of the backend's own.
  void SetMotionViewTextForTest(const char* text) { motion_view_text_ = text; }
  uint64_t MotionViewPasses() const { return motion_view_passes_; }
  size_t TextureCount() const { return textures_.size(); }
  TextureRecord* FindTextureRecord(uint64_t key) {
    const auto found = textures_.find(key);
    return found != textures_.end() ? &found->second : nullptr;
  }
  void SetFrameNumberForTest(uint64_t frame) { frame_number_ = frame; }
  void AddTextureRecordForTest(uint64_t key, uint64_t check_stamp) {
    textures_[key].check_stamp = check_stamp;
  }
  // Shaders and pipelines.
  uint64_t CompilerRuns() const { return compiler_runs_; }
  bool PipelineListOpen() const { return pipeline_list_ != nullptr; }
  size_t ListedPipelineCount() const { return listed_keys_.size(); }
  size_t DrawPipelineCount() const { return draw_pipelines_.size(); }
  size_t WarmPipelineCount() {
    std::lock_guard lock(pipeline_mutex_);
    return warm_pipelines_.size();
  }
  bool WarmUpStarted() const { return warm_up_.joinable(); }
  uint32_t SeedWorkersUsed() const { return seed_workers_used_; }
  void JoinWarmUpForTest() {
    if (warm_up_.joinable()) warm_up_.join();
  }
  // The hardware thread count the seed compile divides (0: the machine's).
  void SetHardwareThreadsForTest(uint32_t count) { hardware_threads_for_test_ = count; }
  // Called by the warm-up thread before each record and before it hands a made pipeline over.
  struct WarmUpHooks {
    void (*before_record)(D3D12Backend& backend, size_t index, void* user) = nullptr;
    void (*before_hand_over)(D3D12Backend& backend, uint64_t key, void* user) = nullptr;
    void* user = nullptr;
  };
  void SetWarmUpHooksForTest(const WarmUpHooks& hooks) { warm_up_hooks_ = hooks; }
  // Keys as though the list file held that many already.
  void FillListedKeysForTest(size_t count) {
    for (size_t i = 0; listed_keys_.size() < count; ++i) listed_keys_.insert(~uint64_t{0} - i);
  }

 private:
  HRESULT RemovalReason();
  void RecycleSlot(uint32_t slot);
  // The heaps and the root signature set again on a new recording, the cache forgotten.
  void BeginRecordingState();
  bool ChooseAdapter();
  bool CreateDevice();
  bool CreateSwapChain(HWND window);
  void SetUpHdr();
  bool CreateHeaps();
  void MakeBackBufferViews();
  bool CreateRootSignature();
  bool CreateFrameSlots();
  bool ScreenHdrState(HWND window, float* peak);
  void LogStartScale();
  // Reads the pipeline list and the seeds, opens the list for appending and starts the
  // warm-up when there is anything to warm up.
  void LoadPipelineList();
  void AppendPipelineRecord(const PipelineRecord& record, uint64_t key);

  // Draw-state cache (with the last bound ring table) and the merged-draw batch.
  DrawStateCache draw_state_;
  MergedDrawBatch merged_;

  Com<IDXGIFactory4> factory_;
  Com<ID3D12Device> device_;
  Com<ID3D12CommandQueue> queue_;

  Com<IDXGISwapChain3> swap_chain_;
  std::array<Com<ID3D12Resource>, kSwapChainBuffers> back_buffers_;
  uint32_t swap_chain_flags_ = 0;
  HANDLE frame_latency_waitable_ = nullptr;

  Com<ID3D12Fence> fence_;
  HANDLE fence_event_ = nullptr;
  uint64_t fence_value_ = 0;

  std::array<FrameSlot, kFrameSlots> slots_;
  uint64_t frame_ring_ = 0;

  CommandRecorder recorder_;

  Com<ID3D12DescriptorHeap> main_heap_;
  Com<ID3D12DescriptorHeap> sampler_heap_;
  Com<ID3D12DescriptorHeap> rtv_heap_;
  Com<ID3D12DescriptorHeap> dsv_heap_;
  Com<ID3D12DescriptorHeap> menu_heap_;
  uint32_t view_increment_ = 0;
  // Where the two shader-visible heaps start for the GPU, as the draw path binds them.
  D3D12_GPU_DESCRIPTOR_HANDLE main_heap_gpu_start_{};
  D3D12_GPU_DESCRIPTOR_HANDLE sampler_heap_gpu_start_{};
  uint32_t sampler_increment_ = 0;
  uint32_t rtv_increment_ = 0;
  uint32_t dsv_increment_ = 0;
  std::array<bool, kMenuHeapDescriptors> menu_slot_used_{};

  std::vector<uint32_t> free_rtv_slots_;
  std::vector<uint32_t> free_dsv_slots_;

  Com<ID3D12RootSignature> root_signature_;

  // Texture state: the texture-pack index, the records by texture and palette address, the
  // pack pictures by pack hash, the pack hashes dumped and the 2D draws reported.
  PackIndex pack_index_;
  std::unordered_map<uint64_t, TextureRecord> textures_;
  std::unordered_map<uint64_t, ReplacementTexture> replacements_;
  std::unordered_set<uint64_t> dumped_;
  std::unordered_set<uint32_t> reported_2d_;
  std::unordered_set<uint64_t> reported_2d_packs_;
  bool every_draw_mark_ = false;
  ID3D12Resource* SampleTarget(const DeviceState& state, uint32_t stage, TextureBindingSet& set,
                               const SurfaceDesc& desc, uint32_t header, Target& target);
  void UploadTexture(TextureRecord& record, uint64_t hash, const uint8_t* texels,
                     const uint8_t* palette);
  bool DrawnIn2d(const DeviceState& state) const;

  // Gamma ramp: the 256x1 ramp texture and its state, the 768 ramp bytes.
  Com<ID3D12Resource> ramp_texture_;
  uint32_t ramp_texture_state_ = D3D12_RESOURCE_STATE_COPY_DEST;
  std::array<uint8_t, 768> ramp_{};
  bool ramp_dirty_ = false;
  bool game_set_ramp_ = false;

  // Targets: the map by key, the frame-ring counter of the last lookup per address, the
  // multisample support per DXGI format, the current targets the draw path keeps.
  std::unordered_map<uint64_t, Target> targets_;
  std::unordered_map<uint32_t, uint64_t> last_use_;
  std::unordered_map<uint32_t, bool> multisample_support_;
  Target* current_colour_target_ = nullptr;
  Target* current_depth_target_ = nullptr;
  double target_creation_ms_ = 0.0;
  uint64_t targets_made_ = 0;
  uint64_t guest_hashes_ = 0;
  uint64_t guest_hashed_bytes_ = 0;
  uint64_t read_backs_ = 0;
  double read_back_ms_ = 0.0;

  void DropTarget(uint64_t key);
  bool MultisampleSupported(bool depth, uint32_t format);
  // At least one quality level of the format with the sample count; false when the query fails.
  bool HasQualityLevels(uint32_t format, uint32_t samples);
  // The upscaler the present found it cannot use (0: none).
  int32_t unusable_upscaler_ = 0;
  // The upscaler's render and output widths; 0: none runs.
  uint32_t upscaler_render_width_ = 0, upscaler_output_width_ = 0;
  // Hashes the target's memory, counted; false, with nothing read, when the memory is not
  // all committed.
  bool HashTargetMemory(const Target& target, uint64_t* hash);

  // Bound targets: false: the next draw binds its targets again.
  bool targets_bound_ = false;

  uint32_t sample_count_ = 1;
  uint32_t guest_width_ = 640, guest_height_ = 480;
  uint32_t window_width_ = 0, window_height_ = 0;
  float render_scale_ = 1.0f;

  Com<IDXGIAdapter1> adapter_;

  // Visibility tests: the query heap, its mapped read-back buffer, the open query (-1:
  // none), and per guest index modulo 256 the last four tests, under the visibility lock.
  struct VisibilitySlot {
    std::array<uint32_t, 4> query{};
    std::array<uint64_t, 4> fence{};
    std::array<float, 4> scale{};
    uint32_t next = 0;
    uint32_t last_result = 0;
    uint64_t last_fence_taken = 0;
    bool has_result = false;
  };
  Com<ID3D12QueryHeap> query_heap_;
  Com<ID3D12Resource> query_buffer_;
  const uint64_t* query_results_ = nullptr;
  bool queries_unavailable_ = false;
  bool fail_query_set_up_for_test_ = false;
  uint32_t next_query_ = 0;
  int64_t open_query_ = -1;
  std::array<VisibilitySlot, 256> visibility_slots_{};
  std::mutex visibility_lock_;
  // The draw path draws into the anti-aliased twins.
  bool draws_into_twins_ = false;

  // Late read-backs: per address a ring of three copies, under the late lock.
  struct LateCopy {
    std::array<Com<ID3D12Resource>, 3> buffers;
    Com<ID3D12Resource> picture;
    uint32_t picture_state = D3D12_RESOURCE_STATE_COPY_SOURCE;
    std::array<uint64_t, 3> fence{};
    std::array<uint64_t, 3> presented{};
    uint64_t last_copied = 0;
    uint32_t width = 0, height = 0;
    uint32_t row_pitch = 0;
    uint32_t next_slot = 0;
  };
  std::unordered_map<uint32_t, LateCopy> late_copies_map_;
  std::mutex late_lock_;
  uint64_t late_copies_ = 0;
  // Whether a target last looked up long ago counts as unused for a while.
  bool IdleForAWhile(uint32_t address) const;

  // The view table last bound: its frame-ring count, stages and ring index (-1: none).
  struct ViewTable {
    uint64_t frame = ~uint64_t{0};
    std::array<ID3D12Resource*, 4> resources{};
    std::array<D3D12_SHADER_RESOURCE_VIEW_DESC, 4> views{};
    int64_t index = -1;
  };
  ViewTable last_views_;

  // Shaders: the blob map (null: failed in this run) and the compiler runs.
  std::unordered_map<uint64_t, Com<ID3DBlob>> blobs_;
  uint64_t compiler_runs_ = 0;
  // Pipelines: the draw path's map (null: creation failed), the list file and its keys; the
  // claimed set and the warm-up's map under the pipeline mutex; the warm-up thread.
  std::unordered_map<uint64_t, Com<ID3D12PipelineState>> draw_pipelines_;
  std::FILE* pipeline_list_ = nullptr;
  std::unordered_set<uint64_t> listed_keys_;
  std::mutex pipeline_mutex_;
  std::unordered_set<uint64_t> claimed_;
  std::unordered_map<uint64_t, Com<ID3D12PipelineState>> warm_pipelines_;
  std::thread warm_up_;
  std::atomic<bool> warm_up_stop_{false};
  uint32_t hardware_threads_for_test_ = 0;
  std::atomic<uint32_t> seed_workers_used_{0};
  WarmUpHooks warm_up_hooks_;

  // Passes: the texts' stand-ins, the utility pipelines by key, the sampler tables by key
  // with the sampler heap's bump counter.
  D3D12PassTexts pass_texts_;
  std::unordered_map<uint64_t, Com<ID3D12PipelineState>> utility_pipelines_;
  std::unordered_map<uint64_t, uint32_t> sampler_tables_;
  uint32_t sampler_counter_ = 0;
  uint64_t pictures_made_ = 0;
  uint64_t cpu_pixel_draws_ = 0;
  // A pipeline for the pass texts: one target of the format (0: none, then depth), the
  // write mask, the sample count, the blend (picture pass's premultiplied over).
  // `compiled` tells a text that does not compile from a pipeline that cannot be made.
  Com<ID3D12PipelineState> MakePassPipeline(const char* text, uint32_t format, bool depth,
                                            uint32_t samples, uint8_t write_mask, bool blend,
                                            bool* compiled);
  // The pipeline under the key in the utility-pipeline map, made from the text when missing.
  ID3D12PipelineState* UtilityPipeline(uint64_t key, const char* text, uint32_t format, bool depth,
                                       uint32_t samples, uint8_t write_mask, bool blend,
                                       bool* compiled);
  // A shader-resource view of one level (or of a multisampled texture); null: a null view.
  void WriteTextureView(ID3D12Resource* texture, uint32_t format, bool multisampled,
                        D3D12_CPU_DESCRIPTOR_HANDLE at);
  void CopyBetweenTargets(Target& from, Target& into, bool whole, const std::vector<Rect>& rects,
                          const std::vector<std::array<int32_t, 2>>& points);
  // The capture's step lines; nothing without a capture.
  void LogCaptureCopy(uint32_t source, uint32_t destination, const char* kind);
  void LogCaptureClear(const DeviceState* state, uint32_t flags, uint32_t color, float depth);
  void DumpCopy(Target& into);
  void DumpTargetAs(Target& target, const std::string& name, uint32_t width, uint32_t height,
                    float brightness);
  struct CaptureState {
    std::FILE* log = nullptr;
    std::filesystem::path folder;
    uint32_t step = 0;
    uint32_t tracked = 0;
    int64_t last_step_dumped = -1;
    uint32_t step_dumps = 0;
    std::unordered_set<uint64_t> shader_texts;
    std::unordered_set<uint32_t> texture_addresses;
    std::vector<CapturedTexture> textures;
  };
  CaptureState capture_;

  // A render-target view slot for one pass's picture, taken from the free list (which must
  // not be empty) and given back once the frame's work that names it has passed its fence,
  // as a released target's are.
  D3D12_CPU_DESCRIPTOR_HANDLE TakeScratchRtv();
  // Only the resource as render target, no depth; the viewport and scissor over w x h.
  void BindPassTarget(D3D12_CPU_DESCRIPTOR_HANDLE rtv, uint32_t width, uint32_t height);
  void SetViewport(float x, float y, float width, float height);
  void SetScissor(const D3D12_RECT& rect);
  // The masked clear's pipeline for the format, sample count and write mask; null when it
  // cannot be had.
  ID3D12PipelineState* MaskedClearPipeline(uint32_t format, uint32_t samples, uint8_t mask);

  std::atomic<uint64_t> published_frame_count_{0};

  AssembledVertices vertex_assembly_;

  // The draw path: the repeat record, the shader variants (variant key -> shader key), the
  // texture binding set of the draw.
  RepeatRecord repeat_;
  std::unordered_map<uint64_t, uint64_t> shader_variants_;
  TextureBindingSet binding_set_;
  // The variant's blob: from the blob map, or the text made, compiled and remembered.
  template <typename MakeText>
  ID3DBlob* VariantShader(uint64_t variant, const char* profile, const MakeText& make_text,
                          uint64_t* key);
  // True when the draw was made as a copy of one depth target into another.
  bool DepthCopyCheck(const DeviceState& state);
  // Texture 0, the colour pixels and the target count of the last check.
  uint32_t depth_copy_texture_ = 0;
  uint32_t depth_copy_colour_ = 0;
  int64_t depth_copy_targets_ = -1;
  // The upscaler's motion state: records by colour address, the bound one, the occurrences
  // of this frame, the draw's identities, the two frames' lists (current at motion_frame_),
  // the presented-surface history and the jitter the present sets.
  std::unordered_map<uint32_t, MotionRecord> motion_records_;
  MotionRecord* bound_motion_ = nullptr;
  // The motion record for the colour target, made or sized anew; null: none to bind.
  MotionRecord* DrawMotionRecord(Target& colour, Target* depth);
  std::unordered_map<uint64_t, uint32_t> occurrences_;
  std::array<uint64_t, 3> motion_ids_{};
  uint64_t current_identity_ = 0;
  std::array<MotionFrame, 2> motion_frames_;
  uint32_t motion_frame_ = 0;
  std::array<uint32_t, 4> presented_surfaces_{};
  Vec4 jitter_{};
  uint64_t motion_draws_ = 0;
  uint64_t matched_draws_ = 0;
  // Constant uploads, forgotten whenever a slot's ring starts again.
  ConstantUploads uploads_;

  // The present's steps.
  // Swap-chain size and format in step with the window and the HDR setting.
  void FollowWindow();
  // Resizes the swap chain to the size in the format and colour space; false when the size
  // could not be used.
  void ResizeSwapChain(uint32_t width, uint32_t height, uint32_t format, bool hdr);
  // The gamma table rebuilt when the brightness or the game's ramp changed.
  void UpdateGammaTable();
  // The back buffer taken, cleared to black and bound.
  uint32_t BeginBackBuffer();
  void BindBackBuffer();
  // The back buffer's states are not tracked: it is PRESENT between frames.
  void BackBufferBarrier(uint32_t before, uint32_t after);
  // The target composed into the back buffer: upscaler, downscale, SMAA, picture pass.
  void ComposePicture(Target& target, uint32_t back_buffer);
  // SMAA over the source: the blend target becomes the source when it ran.
  void Smaa(ID3D12Resource** source, uint32_t** state, uint32_t* format);
  // The menu and the frame-rate counter over the back buffer, through the layer with HDR
  // output.
  void DrawMenu(double fps);
  // The HDR layer at the swap-chain size, made when missing; false: none in this frame.
  bool MenuLayerReady();
  // The upscaler's output as the source, or false (the normal picture).
  bool UpscalerPass(Target& target, uint32_t output_width, uint32_t output_height, float shown_w,
                    float shown_h);
  void MotionView(const Target& target);
  void PresentToScreen();
  void NextJitter(const Target* target);
  void HistoryRule(uint32_t shown_address);
  void AdvanceMotionBookkeeping();
  void FollowUpscalerChoice();
  void FollowRenderScale();
  bool UpscalerChosen() const;
  uint32_t ChosenQuality() const;

  // Gamma table: the brightness the table was built with, whether it differs from the
  // identity.
  float brightness_applied_ = 1.0f;
  bool ramp_not_identity_ = false;
  // Window: the size whose resize failed last (0 x 0: none), resizes made.
  uint32_t failed_width_ = 0, failed_height_ = 0;
  uint64_t resizes_ = 0;
  HRESULT resize_result_for_test_ = S_OK;
  bool resize_fails_format_only_ = false;
  // Present: the last failure code logged, the seam, the reusable downscaled picture.
  HRESULT last_present_failure_ = S_OK;
  PresentCall present_call_ = nullptr;
  void* present_call_user_ = nullptr;
  Com<ID3D12Resource> shown_picture_;
  uint32_t shown_picture_width_ = 0, shown_picture_height_ = 0;
  uint32_t shown_picture_state_ = D3D12_RESOURCE_STATE_COPY_SOURCE;
  uint32_t back_buffer_index_ = 0;
  // Upscaler: the object, what it was made for, its output texture, the history and timing.
  UpscalerFactory upscaler_factory_;
  std::unique_ptr<up::Upscaler> upscaler_;
  int32_t upscaler_kind_ = 0, upscaler_quality_ = 0;
  uint32_t upscaler_output_height_ = 0, upscaler_render_height_ = 0;
  Com<ID3D12Resource> upscaler_output_;
  uint32_t upscaler_output_state_ = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
  uint32_t upscaler_texture_width_ = 0, upscaler_texture_height_ = 0;
  bool history_reset_ = false;
  uint64_t last_evaluation_ns_ = 0;
  bool generated_frame_prepared_ = false;
  uint64_t jitter_counter_ = 0;
  std::array<float, 2> pixel_jitter_{};
  uint64_t target_rebuilds_ = 0;
  const char* motion_view_text_ = nullptr;
  uint64_t motion_view_passes_ = 0;
  // SMAA: the two tables, the edges, weights and blend targets with their states, off for
  // the run once its tables or shaders failed.
  Com<ID3D12Resource> smaa_area_, smaa_search_;
  std::array<Com<ID3D12Resource>, 3> smaa_targets_;
  std::array<uint32_t, 3> smaa_target_states_{};
  bool smaa_off_ = false;
  bool fail_table_uploads_for_test_ = false;
  // The menu: the renderer and its start record, the HDR layer with its state, view slot
  // (kept once taken) and size.
  D3D12MenuRenderer menu_renderer_;
  D3D12MenuInit menu_init_;
  Com<ID3D12Resource> menu_layer_;
  uint32_t menu_layer_state_ = D3D12_RESOURCE_STATE_RENDER_TARGET;
  uint32_t menu_layer_slot_ = ~0u;
  uint32_t menu_layer_width_ = 0, menu_layer_height_ = 0;
  double fps_for_test_ = -1.0;
  // The texture sweep's sightings of the last sweep, and when it ran (none yet: not swept).
  std::unordered_map<uint64_t, uint8_t> previous_sightings_;
  bool swept_ = false;
  uint64_t last_sweep_ns_ = 0;
  uint64_t (*sweep_clock_for_test_)() = nullptr;
  // The small pictures of the last 10 s, the tick of the last one, the comparison pair.
  std::deque<HistoryPicture> history_;
  uint64_t last_history_tick_ = 0;
  uint64_t (*picture_tick_for_test_)() = nullptr;
  uint64_t PictureTick() const;
  ComparisonPair comparison_;

  bool tearing_allowed_ = false;
  uint32_t back_buffer_format_ = kFormatBgra8;
  bool hdr_output_ = false;
  bool hdr_setting_at_start_ = false;
  // The screen's peak luminance as start found it; 0: none reported.
  float screen_peak_ = 0.0f;

  uint64_t frame_number_ = 0;

  D3D12StartSeam seam_;
  HRESULT close_result_for_test_ = S_OK;
  HRESULT removal_reason_for_test_ = S_OK;
  uint32_t fence_slice_ms_ = 2000;
  void (*before_fence_slice_)(uint32_t index, void* user) = nullptr;
  void* before_fence_slice_user_ = nullptr;
};

// A stage's sampler from its texture-stage states, the level-of-detail offset and whether its
// coordinates stay within the texture.
D3D12_SAMPLER_DESC StageSamplerDesc(const DeviceState& state, uint32_t stage,
                                    const TextureBindingSet& set, float lod_offset, bool unit);
// Above 576 lines, point-sampled enlargement of the stages becomes linear where the game's
// picture allows it.
void SmoothEnlargement(const DeviceState& state, const TextureBindingSet& set, float lines,
                       std::array<D3D12_SAMPLER_DESC, 4>& samplers);

// "XBE_MERGE" and "XBE_UP_NO_REPEAT", each read once: on for a value beginning with '1'.
bool MergeDrawsOn();
bool NoRepeatWithUpscaler();

// Milliseconds since a PerfNow stamp; 0 for a zero stamp.
double MillisecondsSince(uint64_t stamp_ns);

// The seed compile's workers: half the hardware threads, 1 to 4.
uint32_t SeedCompileWorkers(uint32_t hardware_threads);

// The installed factory's backend: made, not started; touches no device.
std::unique_ptr<Backend> CreateD3D12Backend();

}  // namespace qv::gpu
