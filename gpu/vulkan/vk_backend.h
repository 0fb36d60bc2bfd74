#pragma once
// The Linux program's renderer: gpu::Backend on Vulkan. The start brings it up on the game
// window (loader, instance, surface, card, device, swapchain, frame slots, depth format,
// the objects every draw shares, samples); a failed start leaves its reason and no Vulkan
// object. Below the slots lies the recording machinery every command passes through: two
// frame slots that alternate, their upload rings and descriptor pools, the GPU waits and
// the one device-loss path.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/core/surface.h"
#include "gpu/core/vertex_assembly.h"
#include "gpu/shadergen/stage_texture_info.h"
#include "gpu/state/backend.h"
#include "gpu/state/surface_ref.h"
#include "gpu/up/picture.h"
#include "gpu/up/texture_pack.h"
#include "gpu/vulkan/allocator.h"
#include "gpu/vulkan/menu_renderer.h"
#include "gpu/vulkan/movie_history.h"
#include "gpu/vulkan/screen_pictures.h"
#include "gpu/vulkan/smaa_step.h"
#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

struct AssembledVertices;
struct StageTextureInfo;
struct VertexShaderKey;
struct VkPipelineKey;

// The GPU image that stands for one of the game's colour or depth surfaces, drawn at the
// render scale, with an optional multisample image beside it.
struct VkTarget {
  VkImage image = VK_NULL_HANDLE;
  VkAllocation* memory = nullptr;
  VkImageView attachment_view = VK_NULL_HANDLE;
  uint32_t layout = 0;
  bool depth = false;
  // Guest surface size and image size.
  uint32_t width = 0, height = 0;
  uint32_t drawn_width = 0, drawn_height = 0;
  // Virtual address of the guest pixels and their byte count.
  uint32_t address = 0;
  uint32_t byte_size = 0;
  uint64_t write_count_seen = 0;
  uint64_t hash_seen = 0;
  // The GPU has drawn into it since the last read-back into guest memory.
  bool drawn = false;
  // What the last read-back left in guest memory, width x height, row after row.
  std::vector<uint32_t> snapshot;
  uint64_t last_drawn = 0;
  // Depth targets: the depth aspect alone, for sampling.
  VkImageView depth_view = VK_NULL_HANDLE;
  VkPicture sampling_picture;
  VkImage msaa_image = VK_NULL_HANDLE;
  VkAllocation* msaa_memory = nullptr;
  VkImageView msaa_view = VK_NULL_HANDLE;
  uint32_t msaa_layout = 0;
  // The multisample image holds drawing the single-sample one lacks, or the other way round.
  bool unresolved_drawing = false;
  bool single_sample_newer = false;

  // True when the CPU wrote the guest bytes since the last look; the state seen is kept.
  bool CpuWroteMemory();
};

// The target key: the address twice, plus 1 for depth; a depth surface of another size than
// the device's carries its size too.
uint64_t TargetKey(uint32_t address, bool depth, uint32_t width, uint32_t height,
                   uint32_t device_width, uint32_t device_height);
// The guest size times the scale, rounded half away from zero, at least 1.
uint32_t DrawnSize(uint32_t size, float scale);
// Width x 4 rounded up to 64 bytes: the guest row pitch of a 32-bit surface.
uint32_t GuestPitch32(uint32_t width);

// The screen pass's parameter block: eight float4, read at b1 (and b0).
struct ScreenPassParams {
  float uvrect[4];
  float opts[4];
  float sharp[4];
  float hdr[4];
  float look[4];
  float look2[4];
  float shade[4];
  float light[4];
};
static_assert(sizeof(ScreenPassParams) == 128);

// The default block for a source of the size, with or without the gamma table and the colour
// look.
void MakeScreenPassParams(ScreenPassParams& params, uint32_t width, uint32_t height, bool gamma,
                          bool look);

// The keys of the internal passes' shaders.
constexpr uint64_t kScreenPassVertexKey = 0xB117000B;
constexpr uint64_t kScreenPassPixelKey = 0xB117000C;
constexpr uint64_t kCarryKeyBase = 0x4D53555000000000ull;
constexpr uint64_t CarryShaderKey(uint32_t kind, bool pixel) {
  return kCarryKeyBase + (0xC000u | (kind << 12)) + (pixel ? 2 : 1);
}

// 64 MiB of host-visible, host-coherent memory, mapped for its whole life.
struct VkUploadRing {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  uint8_t* mapped = nullptr;
};

// The last upload of one constant block: bytes equal to these under the same upload
// generation are already in the current ring at the offset.
struct VkConstantUpload {
  uint64_t generation = 0;
  VkDeviceSize offset = 0;
  std::vector<uint8_t> bytes;
};

// One of the two frames in flight.
struct VkFrameSlot {
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkCommandBuffer command_buffer = VK_NULL_HANDLE;
  // Made signalled.
  VkFence fence = VK_NULL_HANDLE;
  VkSemaphore image_acquired = VK_NULL_HANDLE;
  // The current ring, copied from rings[ring_index]; the offset counts its bytes used.
  VkBuffer upload_buffer = VK_NULL_HANDLE;
  VkDeviceMemory upload_memory = VK_NULL_HANDLE;
  uint8_t* upload_mapped = nullptr;
  VkDeviceSize upload_offset = 0;
  std::vector<VkUploadRing> rings;
  uint32_t ring_index = 0;
  std::vector<VkDescriptorPool> pools;
  uint32_t pool_index = 0;
  VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
  uint32_t sets_allocated = 0;
  // Refers to the current ring and pool: emptied whenever either changes.
  std::unordered_map<uint64_t, VkDescriptorSet> set_cache;
  // Destroyed when the slot starts again, after its fence.
  std::vector<VkPicture> release_list;
  // Starts in a row on ring 0 and pool 0.
  uint32_t idle_starts = 0;
};

// The dynamic rendering open on the current slot's command buffer, if any.
struct VkRenderingScope {
  bool open = false;
  VkTarget* colour = nullptr;
  VkTarget* depth = nullptr;
  bool multisample = false;
};

// Samplers and textures of the draw: what a stage's sampler depends on beyond its states.
struct VkSamplerBinding {
  bool render_target = false;
  uint32_t levels = 1;
  // The format of the view the stage samples; undefined when not known.
  VkFormat format = VK_FORMAT_UNDEFINED;
};

// One texture of the game's memory as the draw samples it, and what its change detection
// remembers.
struct VkTexture {
  VkPicture image;
  // A second picture the draw path may attach; the sweep releases it with the entry.
  VkPicture extra;
  SurfaceDesc description;
  uint32_t upload_levels = 0, upload_width = 0, upload_height = 0;
  // 0: nothing uploaded, or the last upload was cut short.
  uint64_t content_hash = 0;
  // Frame number + 1 of the last check.
  uint64_t last_check_frame = 0;
  uint64_t palette_hash = 0;
  uint64_t write_count = 0;
  uint64_t write_count_at_check = 0;
  uint64_t full_hash_until = 0;
  bool check_every_draw = false;
  bool last_hash_full = false;
  // The pack picture sampled instead; owned by the replacement cache.
  VkImageView replacement_view = VK_NULL_HANDLE;
  uint32_t replacement_width = 0, replacement_height = 0, replacement_levels = 0;
  uint64_t pack_hash = 0;
  uint32_t upload_count = 0;
  // Presented-frame serial of the last draw that used it.
  uint64_t last_use = 0;
};

// A pack picture made into an image, kept for the run; without a view when it was unusable.
struct VkReplacement {
  VkPicture picture;
  uint32_t width = 0, height = 0;
};

// What one stage of a draw samples.
struct VkStageTexture {
  StageTextureInfo bytes;
  VkImageView view = VK_NULL_HANDLE;
  uint32_t layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  bool render_target = false;
  uint32_t guest_width = 0, guest_height = 0;
  uint32_t width = 0, height = 0, levels = 0;
  // For flag 0x04: the target's drawn-to-guest width ratio.
  float ratio = 1.0f;
  VkFormat format = VK_FORMAT_UNDEFINED;
};

// The sampler's view of a stage. A stage left without a view samples the empty texture of
// its kind: give the depth format for a depth kind.
inline VkSamplerBinding StageBindingOf(const VkStageTexture& stage) {
  return {stage.render_target, stage.levels, stage.format};
}

constexpr VkDeviceSize kUploadRingSize = VkDeviceSize{64} << 20;
// Past this offset the slot moves to its next ring at the next room check.
constexpr VkDeviceSize kUploadRingMoveOffset = 0x3000000;
constexpr size_t kMaxUploadRings = 8;
constexpr uint32_t kDescriptorPoolSets = 32768;
// Extra rings and pools are given back on this many quiet slot starts in a row.
constexpr uint32_t kQuietStartsBeforeShrink = 300;

// One ended visibility test: its queries with the stamps they were begun under and the
// weights that turn their samples into guest pixels.
struct VkVisibilityRecord {
  uint32_t queries[16];
  uint64_t stamps[16];
  float weights[16];
  uint32_t count;
  // From a counter moved on at every end; 0 in an empty ring entry.
  uint64_t ordinal;
  // The timeline value of the submission that carries the test; 0 without a timeline.
  uint64_t timeline_value;
};
static_assert(sizeof(VkVisibilityRecord) == 280);

// The last four ended tests of one test index, and the last answer given for it.
struct VkVisibilityHistory {
  VkVisibilityRecord ring[4]{};
  uint32_t position = 0;
  uint32_t pixels = 0;
  uint64_t answer_ordinal = 0;
  bool answered = false;
};

constexpr uint32_t kVisibilityQueries = 2048;
constexpr uint32_t kVisibilityTests = 256;
constexpr uint32_t kQueriesPerTest = 16;
// Weighted samples rounded half away from zero, at most 4294967295.
uint32_t VisibilityPixels(double weighted_samples);
// One of the two buffers of a late read-back: the timeline value of the submission that
// carries its copy (0: none yet) and the present count when the copy was recorded.
struct VkLateBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkAllocation* allocation = nullptr;
  uint8_t* mapped = nullptr;
  uint64_t value = 0;
  uint64_t present = 0;
};

// The late read-backs of one guest address: copies go to the two buffers in turn.
struct VkLateReadback {
  VkLateBuffer buffers[2];
  uint32_t next = 0;
  // The guest size the buffers were made for.
  uint32_t width = 0, height = 0;
  uint64_t delivered = 0;
};

// What a draw binds for one texture stage.
struct VkStageBinding {
  VkSampler sampler = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  uint32_t layout = 0;
};

// What the repeat path compares: the last fully recorded draw's targets, placement and
// vertex layout. Its valid flag is the backend's repeat_valid.
struct VkDrawMemo {
  VkTarget* colour = nullptr;
  VkTarget* depth = nullptr;
  bool multisample = false;
  float placement_scale = 1.0f;
  float placement_offset = 0.0f;
  uint16_t attribute_mask = 0;
  uint64_t input_kinds = 0;
  uint8_t topology = 0;
  bool strip = false;
  bool pretransformed = false;
  bool small_2d = false;
  uint32_t stream_count = 0;
  uint32_t strides[kVertexStreamCount] = {};
  std::array<AssembledInput, kVertexRegisterCount> inputs{};
};
static_assert(sizeof(std::array<AssembledInput, kVertexRegisterCount>) == 64);

// Why a draw was not repeated, in the order the first that applies is counted.
enum class VkRepeatMiss : uint32_t {
  kStateChanged,
  kNoDraw,
  kOtherRendering,
  kOtherLayout,
};

// The draw counters the present prints; the reasons and the time only with XBE_PERF.
struct VkDrawStats {
  uint64_t draws = 0;
  uint64_t repeats = 0;
  uint64_t misses[4] = {};
  double draw_seconds = 0.0;
};

// The one process-wide hook that marks a draw as 2-D screen work (its sampling keeps the
// plain bias and no smooth enlargement); null in this build: no draw is marked.
using VkTwoDimensionalDrawHook = bool (*)(const DeviceState& state);
extern VkTwoDimensionalDrawHook two_dimensional_draw_hook;
// The horizontal placement of the picture (x scale, x offset in clip space); null in this
// build: 1 and 0.
using VkAspectHook = void (*)(const DeviceState& state, float* scale, float* offset);
extern VkAspectHook aspect_hook;

class VkBackend final : public Backend {
 public:
  VkBackend() = default;
  ~VkBackend() override;

  bool Start(uint32_t width, uint32_t height) override;
  const char* StartError() override;

  void Clear(const DeviceState* state, const ClearRects& rects, uint32_t flags, uint32_t color,
             float depth, uint32_t stencil) override;
  void Draw(const DeviceState* state, const DrawCall& call) override;
  void CopyRects(const SurfaceRef* source, const SurfaceRef* destination, uint32_t rect_count,
                 uint32_t source_rects, uint32_t dest_points) override;
  void Present(const PresentInfo* info) override;
  void ReadBack(uint32_t data_address, uint32_t byte_count) override;
  void LateReadBack(uint32_t data_address) override;
  void Flush() override;
  void SetGammaRamp(const uint8_t* ramp) override;

  // The current slot's command buffer, starting the slot first when it is not recording;
  // null when the device is lost or absent or the fence wait failed.
  VkCommandBuffer FrameCommands();
  // Ends and submits the current slot. With the wait flag it waits for the GPU and keeps
  // the slot; otherwise the other slot becomes current.
  void Submit(bool wait);
  // Room in the current ring: the offset and its CPU address. A request that does not fit
  // behind earlier ones submits and waits when it may, else fails.
  bool UploadAlloc(VkDeviceSize size, VkDeviceSize alignment, bool may_submit, VkDeviceSize* offset,
                   uint8_t** pointer);
  // True when the read-back buffer holds at least the bytes and is mapped; it only grows.
  bool ReserveReadbackBuffer(VkDeviceSize size);
  // Hands the picture to the current slot's release list and empties the record.
  void ReleaseLater(VkPicture& picture);
  // Destroyed once the GPU has passed the current recording's submit.
  void RetireSampler(VkSampler sampler);
  // Before work that takes descriptor sets: moves to the next ring past 48 MiB, to the next
  // pool when the sets would not fit, or submits and waits when neither can be had.
  void EnsureFrameRoom(uint32_t sets);
  // The block's offset in the current ring, copied only when it differs from the last
  // upload under the same generation; false when it does not fit (no submit).
  bool UploadConstants(const void* bytes, size_t length, VkConstantUpload& record,
                       VkDeviceSize* offset);
  bool MakeUploadRing(VkUploadRing* ring);
  void DestroyUploadRing(VkUploadRing& ring);

  // Closes an open rendering scope with its visibility query.
  void EndRendering();
  // A scope on the targets (either may be null), on their multisample images when asked and
  // both have them; it goes on across requests for the same pair and mode.
  bool BeginRendering(VkTarget* colour, VkTarget* depth, bool multisample);
  // Binds the internal pass set: up to three views (null: the dummy view) and 32 bytes of
  // parameters.
  bool BindPassImages(const VkImageView* views, const uint32_t* layouts, const void* params);
  void BeginVisibilityQuery(VkCommandBuffer commands);

  // The target of the surface pair, made on first use; null when it cannot be had.
  VkTarget* FindTarget(const SurfaceRef& pair, bool depth);
  bool MakeTargetMsaa(VkTarget& target);
  // Destroys its objects at once and empties the record.
  void ReleaseTarget(VkTarget& target);
  // Resolves, then moves the image to the layout; a write marks the multisample copy stale.
  void PrepareTarget(VkTarget& target, uint32_t layout);
  // Multisample drawing into the single-sample image.
  void ResolveTarget(VkTarget& target);
  // Draws what the CPU wrote into the surface over the target.
  void DrawCpuPixels(VkTarget& target, uint32_t header);

  // The module of the key, compiled (or taken from the disk cache) on first use; null, also
  // for good, when it does not compile.
  VkShaderModule ShaderModule(uint64_t key, const char* hlsl, uint32_t stage, const char* entry);
  // Draws the source over the open scope (viewport and scissor already set).
  bool ScreenPass(VkImageView source, uint32_t source_layout, const ScreenPassParams& params,
                  VkFormat format, bool blend, uint32_t sampler);
  // The set of the internal layout for the bindings, once per slot and binding.
  VkDescriptorSet PassDescriptorSet(const VkDeviceSize* ranges, const VkImageView* views,
                                    const uint32_t* layouts, const VkSampler* samplers);
  bool MakePassSamplers();
  // One full barrier to the new layout (level 0, layer 0), stored in *layout; a transfer
  // layout asked again ends the scope, and for the destination covers earlier writes.
  void SetImageLayout(VkImage image, bool depth, uint32_t* layout, uint32_t new_layout);
  // The global memory barrier, when writes are pending.
  void FlushWrites();

  // Device memory for the image, bound to it; the first four failures of the run logged.
  bool AllocateImageMemory(VkImage image, VkAllocation** allocation);
  // A 1 x 1 image cleared to 0 (depth 1.0) and left ready for sampling.
  bool MakeEmptyImage(VkPicture& picture, VkImageType type, VkImageViewType view_type,
                      VkFormat format, uint32_t layers);
  // The described image with memory and a view of all its levels and layers.
  bool MakeImage(VkPicture& picture, const VkImageCreateInfo& info, VkImageViewType view_type,
                 VkImageAspectFlags aspect);
  // Destroys the picture's objects at once and empties the record.
  void ReleasePicture(VkPicture& picture);
  // Waits in 2-s slices for as long as the GPU is only slow; false after a loss.
  bool WaitFence(VkFence fence, const char* label);
  // The one loss path: logs what the driver knows and ends the program (once).
  void DeviceLost(const char* label, VkResult result);
  // The driver's description of the fault, when the device-fault feature is on.
  void LogDeviceFault();

  // The objects every draw shares; a start step.
  bool MakeSharedObjects();
  // The pipeline cache from the last run's file when it is this card's.
  void LoadPipelineCache();
  void SavePipelineCache();

  // Makes the swapchain of the window again; true also when the window has no area.
  bool MakeSwapchain();
  bool MakeFrameSlots();
  bool ChooseDepthFormat();
  // 1, 2, 4 or 8; never fails.
  uint32_t ChooseSampleCount();
  // Releases everything made, children first; again it does nothing.
  void ReleaseAll();
  // The error text from the call's name and its result, logged.
  void Fail(const char* call, VkResult result);

  // Anti-aliasing sample count of the game's targets.
  uint32_t samples = 1;
  bool precise_occlusion_on = false;
  bool menu_started = false;
  VkDescriptorPool menu_descriptor_pool = VK_NULL_HANDLE;
  std::string error;
  VkInstance instance = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  std::unique_ptr<VkAllocator> allocator;
  VkSemaphore timeline = VK_NULL_HANDLE;
  uint32_t samplers_kept = 3000;
  uint32_t sampler_budget = 3936;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  bool dynamic_rendering_on = false;
  bool validation_on = false;
  bool debug_utils_on = false;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  bool timeline_semaphores_on = false;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkFormat surface_format = VK_FORMAT_UNDEFINED;
  uint32_t extent_width = 0, extent_height = 0;
  bool vsync_in_force = true;
  bool colour_space_on = false;
  bool hdr_on = false;
  bool hdr_wanted = false;
  VkFormat menu_format = VK_FORMAT_UNDEFINED;
  VkColorSpaceKHR colour_space = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  bool exact_depth_bias_on = false;
  bool present_wait_on = false;
  bool device_fault_on = false;
  uint64_t last_present_id = 0;
  uint64_t first_present_id = 0;
  std::vector<VkImage> swapchain_images;
  std::vector<VkImageView> swapchain_views;
  std::vector<VkSemaphore> swapchain_semaphores;
  VkFrameSlot slots[2];
  uint32_t current_slot = 0;
  VkPhysicalDeviceMemoryProperties memory_properties{};
  VkFormat depth_format = VK_FORMAT_D24_UNORM_S8_UINT;
  float render_scale = 1.0f;
  float horizontal_correction = 1.0f;
  uint32_t width = 640, height = 480;
  VkDeviceSize upload_alignment = 256;
  bool sampler_anisotropy_on = false;
  bool fill_mode_non_solid_on = false;
  PackIndex pack_index;

  // Recording.
  bool recording = false;
  // Set once by a loss or a failed submit; nothing is recorded or submitted after.
  bool device_lost = false;
  bool writes_pending = false;
  VkRenderingScope scope;
  // The visibility query open inside the scope, or -1.
  int32_t active_query = -1;
  VkQueryPool query_pool = VK_NULL_HANDLE;
  // The draw path's repeat state; forgotten with the scope and on a ring move.
  bool repeat_valid = false;
  // The horizontal placement in clip space the last draw took (x scale, x offset); the
  // clears move viewport rectangles by it.
  float placement_scale = 1.0f;
  float placement_offset = 0.0f;
  uint64_t slot_starts = 0;
  std::atomic<uint64_t> timeline_value{0};
  uint64_t upload_generation = 0;
  std::vector<VkSampler> retired_samplers;
  uint64_t retired_samplers_after = 0;
  VkBuffer readback_buffer = VK_NULL_HANDLE;
  VkDeviceMemory readback_memory = VK_NULL_HANDLE;
  uint8_t* readback_mapped = nullptr;
  VkDeviceSize readback_capacity = 0;
  uint64_t waited_submits = 0;
  double wait_milliseconds = 0.0;

  // The objects every draw shares.
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkPipelineCache pipeline_cache = VK_NULL_HANDLE;
  // Stand-ins for stages with nothing bound: 2-D, cube, volume, depth.
  VkPicture empty_textures[4];
  VkSampler linear_sampler = VK_NULL_HANDLE;
  VkSampler comparison_sampler = VK_NULL_HANDLE;

  // Targets by key; the address map holds the presented-frame serial of each address's last
  // lookup, the format map whether a format takes the sample count.
  std::unordered_map<uint64_t, VkTarget> targets;
  std::unordered_map<uint32_t, uint64_t> target_use;
  std::unordered_map<uint32_t, bool> multisample_formats;
  uint64_t presented_serial = 0;
  // On while a clear clears targets together with their multisample images.
  bool clearing_multisample = false;
  // On while a visibility test counts; the suppress flag keeps the backend's own passes out
  // of the count.
  bool visibility_active = false;
  bool visibility_suppress = false;

  // Internal passes: they use the shared set and pipeline layouts, whose bindings are theirs.
  VkPipeline carry_pipelines[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
  std::unordered_map<uint32_t, VkPipeline> screen_pipelines;
  VkSampler pass_linear_sampler = VK_NULL_HANDLE;
  VkSampler pass_point_sampler = VK_NULL_HANDLE;
  // The gamma-ramp table; empty until the game sets a ramp.
  VkPicture gamma_table;
  bool gamma_active = false;
  std::unordered_map<uint64_t, VkShaderModule> shader_modules;
  std::unordered_map<VkShaderModule, uint64_t> module_hashes;

  // The present: statistics, swapchain, render-scale and sample checks, the front buffer,
  // acquire, the picture, one submit and the present.
  // The front buffer's target (or black) into the acquired image; no scope left open.
  void DrawPresentPicture(VkCommandBuffer commands, VkTarget* target, uint32_t image_index);
  // The present's steps; false where the present ends.
  void CountPresentStatistics();
  bool CheckSwapchain();
  bool CheckRenderScale();
  void SavePipelineCacheWhenDue();
  // Waits for the device and makes the swapchain again; the failure logged (first four).
  bool RemakeSwapchain();
  bool SubmitFrame(uint32_t image_index);
  // Presents the image and flips the slot; remakes the swapchain when it asks so or `remake`.
  void PresentImage(uint32_t image_index, bool remake);

  // SMAA over the picture as shown (smaa_step.h).
  VkSmaa smaa{*this};
  // Milliseconds in the present since the last statistics line (with XBE_PERF).
  double present_milliseconds = 0.0;
  // The clock at the last pipeline-cache save, noted first at the first present.
  uint64_t pipeline_save_ms = 0;
  bool pipeline_save_noted = false;
  // This frame's width factor, taken from the shared value.
  float frame_width_factor = 1.0f;
  // The picture a larger drawn front buffer is shrunk into.
  VkPicture downscale_picture;
  // The acquired swapchain image's layout while the present records.
  uint32_t swapchain_layout = 0;

  // The movie picture history (movie_history.h).
  VkMovieHistory movie_history{*this};

  // Frame capture: frame.txt with every clear, draw and copy of one frame, the shaders'
  // HLSL, and BMP pictures of the targets as the frame moves through them.
  struct CapturedTexture {
    VkImageView view = VK_NULL_HANDLE;
    uint32_t layout = 0;
    uint32_t address = 0;
    uint32_t width = 1, height = 1;
  };
  // The present's step: a running capture ends with the front buffer's picture; otherwise
  // the capture key or the schedule may begin one for the frame that now starts.
  void FrameCaptureAtPresent(const SurfaceRef& front);
  void BeginFrameCapture();
  void EndFrameCapture(const SurfaceRef& front);
  // Before a clear or draw logs its command: the pictures of a target the frame leaves, and
  // every 64th command a half-size step picture of the one it stays on.
  void CaptureTargetPictures(bool colour_set, uint32_t address);
  // The target at its guest size; false when no picture was written.
  bool WriteTargetBmp(VkTarget& target, const char* name);
  // Sampler 0 linear, 1 point. Ends the frame's recording with a waiting submit.
  bool WriteViewBmp(VkImageView view, uint32_t layout, uint32_t source_width,
                    uint32_t source_height, uint32_t picture_width, uint32_t picture_height,
                    const char* name, uint32_t sampler);
  // 1 (point) unless the depth format filters linearly.
  uint32_t DepthPictureSampler();
  // The draw's line up to its textures, which it collects for the end.
  void LogDraw(const DeviceState& state, uint32_t primitive, uint32_t count,
               const VkPipelineKey& key, const uint8_t* block, bool depth_bound,
               const VkStageTexture* stages, const StageTextureInfo* kinds);
  // The HLSL of a key not yet dumped into its file, listed in frame.txt.
  void DumpShader(const char* kind, uint64_t key, const char* hlsl);
  // The draw path's calls: the step before a draw (its count kept for the line), and after
  // the constants the whole line with vertices and constants, then both shaders.
  void CaptureDrawStart(const DeviceState& state, uint32_t count);
  void CaptureDraw(const DeviceState& state, uint32_t primitive, const AssembledVertices& vertices,
                   const VkPipelineKey& key, const uint8_t* block, bool depth_bound,
                   const VkStageTexture* stages, const StageTextureInfo* kinds,
                   const VertexShaderKey& vertex_key);
  void CaptureClear(const DeviceState& state, uint32_t flags, uint32_t colour, float z);
  void CaptureCopy(const SurfaceRef& source, const VkTarget* from, const SurfaceRef& destination);
  void CaptureCopyPicture(VkTarget& destination);
  void CaptureDepthCopy(uint32_t source_address, uint32_t destination_address);
  // Teardown: the open file closed and the pictures waiting for the capture's end destroyed.
  void ReleaseCapture();
  // Open while a capture is written.
  std::FILE* capture_file = nullptr;
  std::filesystem::path capture_folder;
  uint32_t capture_commands = 0;
  uint32_t capture_draw_count = 0;
  // Virtual address of the colour target the frame draws into; 0 when none.
  uint32_t capture_followed = 0;
  // The depth surface bound with the followed colour target, and the one the caller of
  // CaptureTargetPictures has bound now (virtual addresses, 0 when none).
  uint32_t capture_followed_depth = 0;
  uint32_t capture_bound_depth = 0;
  int64_t capture_last_step = -1;
  uint32_t capture_steps = 0;
  std::unordered_set<uint32_t> captured_texture_addresses;
  std::vector<CapturedTexture> captured_textures;
  std::unordered_set<uint64_t> dumped_shaders;
  // Released while a capture runs: the textures collected for its end must stay alive.
  std::vector<VkPicture> capture_release_list;

  // Menu layer: our Dear ImGui renderer, the HDR layer under it and the frame-rate counter.
  // A start step: the menu's descriptor pool and renderer; true without dynamic rendering
  // (no menu then).
  bool SetUpMenu();
  // Starts the renderer for the menu colour format, stored first.
  bool StartMenuRenderer();
  // B8G8R8A8_UNORM on an HDR swapchain, else the swapchain's format.
  VkFormat MenuColourFormatWanted() const;
  // After a swapchain is made: the renderer's image count, and a restart under
  // app::ImGuiMutex when the colour format it needs changed.
  void MenuAfterSwapchain(uint32_t surface_min_images);
  // The menu, its notes and the fps overlay over the swapchain image (in
  // COLOR_ATTACHMENT_OPTIMAL, no scope open), left in that layout.
  void DrawMenuLayer(VkCommandBuffer commands, uint32_t image_index);
  void DrawMenuLayer(VkCommandBuffer commands, VkImage image, VkImageView view, uint32_t width,
                     uint32_t height);
  // Counts a presented frame; the rate every 500 ms or more.
  void CountFrame();
  // The teardown step: renderer, HDR layer, descriptor pool.
  void ReleaseMenu();
  VkMenuRenderer menu_renderer;
  VkPicture menu_layer;
  // Milliseconds of a monotonic clock; null: the host's.
  uint64_t (*fps_tick)() = nullptr;
  bool fps_counting = false;
  uint64_t fps_start = 0;
  uint32_t fps_frames = 0;
  double fps_rate = 0.0;

  // Clears: whole attachments inside a scope, some colour channels through a small pipeline.
  // The game's rectangles (Rect records, read with ListElement) or the viewport, in the
  // target's drawn pixels, clipped to it, empty
  // ones dropped; viewport rectangles follow the last draw's placement when asked.
  void MakeClearRects(const DeviceState* state, const VkTarget& target, uint32_t rect_count,
                      const uint8_t* rects, bool placement, std::vector<VkClearRect>* out);
  // Colour (A8R8G8B8) and, by flag bits 0 and 1, depth and stencil; either target may be null.
  // Targets of two drawn sizes are cleared one after the other.
  void ClearAttachments(const DeviceState* state, VkTarget* colour, VkTarget* depth,
                        bool multisample, uint32_t rect_count, const uint8_t* rects, uint32_t flags,
                        uint32_t colour_value, float z, uint32_t stencil);
  // The colour drawn with writes limited to the mask (red 1, green 2, blue 4, alpha 8).
  void ClearChannels(const DeviceState* state, VkTarget* colour, uint32_t rect_count,
                     const uint8_t* rects, uint32_t colour_value, uint32_t mask, bool multisample);
  // A push-constant range of one float4 for the fragment stage, no sets.
  VkPipelineLayout clear_layout = VK_NULL_HANDLE;
  // By channel mask, plus 16 for the multisample images; an empty slot is tried again.
  VkPipeline clear_pipelines[32] = {};
  // Visibility tests, flush and the gamma ramp.
  void BeginVisibilityTest() override;
  void EndVisibilityTest(uint32_t index) override;
  bool VisibilityResult(uint32_t index, uint32_t* pixel_count) override;
  bool OcclusionAvailable() override;
  // Before a scope opens: 64 more reset queries when 31 or fewer are ready.
  void ResetVisibilityQueries(VkCommandBuffer commands);
  // The lookup from the game's ramp and the brightness setting, uploaded when it changed;
  // before the final picture, which samples it while gamma_active is set.
  void UpdateGammaLookup();
  bool visibility_unavailable = false;
  uint32_t next_query = 0;
  uint32_t reset_queries = 0;
  std::unique_ptr<std::atomic<uint64_t>[]> query_stamps;
  uint64_t query_stamp_counter = 0;
  VkVisibilityRecord open_test{};
  uint64_t visibility_ends = 0;
  // Guards the pool's creation, the histories and their answers: results may be asked from
  // another thread than the recording one.
  std::mutex visibility_mutex;
  std::unique_ptr<VkVisibilityHistory[]> visibility_history;
  // Red, green and blue, 256 each.
  uint8_t gamma_ramp[768] = {};
  bool game_ramp_set = false;
  bool ramp_changed = false;
  float brightness_applied = 1.0f;
  // Copy rectangles, read-backs and late read-backs.
  // Delivers the newest finished late copy of the address into guest memory; true when one
  // existed, also when it had been delivered before. Safe from any thread.
  bool LateReadBackReady(uint32_t data_address) override;
  // Starts the next late copy of the address; it is submitted with the frame's other work.
  void FinishLateReadBack(uint32_t data_address) override;
  // The colour target of the surface when one exists at the surface's guest size; nothing is
  // made.
  VkTarget* ExistingColourTarget(const SurfaceRef& surface);
  // Draws the target at its guest size into the readable picture, left for a transfer.
  bool GuestSizeCopy(VkTarget& target);
  // The colour target whose pixels start at the virtual address, or null.
  VkTarget* ColourTargetAt(uint32_t address);
  // No draw has sampled the address for more than 8 presents.
  bool UnusedForAWhile(uint32_t address) const;
  // Records the target's pixels at guest size into the buffer, rows packed; false when the
  // scaled picture could not be had.
  bool CopyTargetToBuffer(VkTarget& target, VkBuffer buffer);
  // Under the read-back lock: every late buffer destroyed, the table emptied.
  void ReleaseLateReadbacks();
  // Guest address to the frame number of the last draw that sampled the target (the draw's
  // textures write it), and the presented-frame serial for other threads (the present and the
  // read-backs store it).
  std::unordered_map<uint32_t, uint64_t> sampled_targets;
  std::atomic<uint64_t> present_count{0};
  // The picture guest-size copies are drawn into, at the size of the last one.
  VkPicture guest_size_picture;
  std::mutex late_readback_mutex;
  std::unordered_map<uint32_t, VkLateReadback> late_readbacks;

  // The draw path: flow, repeat path, depth copy, constants, descriptor sets, recording.
  // The stage's image: what the stage texture gives, else the empty texture of its kind.
  VkStageBinding DrawStageImage(const VkStageTexture& texture);
  // The stage's sampler from its states and what it samples (an empty depth texture samples
  // with the depth format).
  VkSampler DrawStageSampler(const DeviceState& state, uint32_t stage,
                             const VkStageTexture& texture, bool unit_coordinates, float mip_bias,
                             bool smooth_enlargement);
  // A set with the two constant blocks (sizes given) at dynamic offsets and the four stage
  // bindings; one per contents within a slot opening; null when no set can be had.
  VkDescriptorSet DrawSet(VkDeviceSize vertex_constant_size, VkDeviceSize draw_constant_size,
                          const VkStageBinding* bindings);
  // The one-texture variant of the depth copy: the depth view with its own sampler.
  VkDescriptorSet DrawSet(VkImageView depth_view);
  // Uploads the streams (16-byte aligned) and indices (4-byte aligned), binds them and
  // records the draw call; false when they do not fit the ring.
  bool DrawAssembled(VkCommandBuffer commands, const AssembledVertices& vertices);
  // The memo's vertex layout against the draw's.
  bool SameAsLastDraw(const AssembledVertices& vertices, bool small_2d) const;
  // Sets the memo from the draw just recorded.
  void RememberDraw(const AssembledVertices& vertices, VkTarget* colour, VkTarget* depth,
                    bool multisample, bool small_2d);
  // Recognises a depth buffer drawn as a colour texture into another depth buffer's memory
  // and copies depth to depth instead; true when the copy replaced the game's draw.
  bool DepthCopy(const DeviceState& state);
  // The draw after its timing: everything up to the repeat path.
  void RecordGameDraw(const DeviceState& state, const DrawCall& call);
  // Shaders, pipeline, constants, set, rendering, dynamic state and the draw call; true when
  // the draw call was recorded.
  bool RecordFullDraw(const DeviceState& state, uint32_t primitive,
                      const AssembledVertices& vertices, VkTarget* colour, VkTarget* depth,
                      bool multisample, bool small_2d);

  AssembledVertices assembled;
  VkDrawMemo memo;
  VkConstantUpload vertex_constants_upload;
  VkConstantUpload draw_constants_upload;
  VkDrawStats draw_stats;
  // The last depth-copy test's texture 0, colour data address and target count.
  uint32_t depth_copy_texture = 0;
  uint32_t depth_copy_colour = 0;
  uint64_t depth_copy_targets = 0;
  VkPipeline depth_copy_pipeline = VK_NULL_HANDLE;
  VkSampler depth_copy_sampler = VK_NULL_HANDLE;

  // Draw shaders and pipelines (draw_pipelines.cpp, pipeline_keys.cpp).
  // The draw's vertex module (null: leave the draw out); *key receives the vertex key,
  // whose programmable, edge-unstretch and fixed-function flags the draw goes on with.
  VkShaderModule DrawVertexModule(const DeviceState& state, const AssembledVertices& draw,
                                  uint32_t primitive, VertexShaderKey* key);
  // The draw's pixel module from the four stages' texture bytes; null: leave the draw out.
  VkShaderModule DrawPixelModule(const DeviceState& state, const StageTextureInfo* stages,
                                 bool edge_unstretch);
  // The draw's pipeline key; false leaves the draw out (a module the map does not know, or
  // an attribute format Vulkan is not given, with its line).
  bool MakePipelineKey(const DeviceState& state, const AssembledVertices& draw,
                       VkShaderModule vertex, VkShaderModule pixel, bool colour, bool depth,
                       bool companion, uint32_t depth_drawn_width, uint32_t depth_guest_width,
                       VkPipelineKey* key);
  // The key's pipeline: from the map, else from the warm-up, else made now and listed;
  // null (also remembered) when it cannot be made.
  VkPipeline DrawPipeline(const VkPipelineKey& key, VkShaderModule vertex, VkShaderModule pixel);
  // Made at once; only reads the backend, so the warm-up may call it beside the draw.
  VkPipeline MakeDrawPipeline(const VkPipelineKey& key, VkShaderModule vertex,
                              VkShaderModule pixel) const;
  // Teardown steps: the list file, then (after the GPU is idle) every pipeline.
  void ClosePipelineList();
  void ReleaseDrawPipelines();
  // By PipelineKeyHash; null entries are keys that failed. The render thread's own.
  std::unordered_map<uint64_t, VkPipeline> draw_pipelines;
  // Shared with the warm-up, under its mutex: what it made, and what the draw makes itself.
  std::mutex warmup_mutex;
  std::unordered_map<uint64_t, VkPipeline> warmup_pipelines;
  std::unordered_set<uint64_t> claimed_pipelines;
  uint32_t pipelines_made_drawing = 0;
  uint32_t pipelines_from_warmup = 0;
  uint32_t pipelines_since_progress = 0;
  // The pipeline list file open for appending, and the keys known to be in it.
  std::FILE* pipeline_list = nullptr;
  std::unordered_set<uint64_t> listed_pipelines;
  // The warm-up thread (pipeline_warmup.cpp); the stop flag ends it after its current
  // pipeline. The device's limits it checks listed records against, read at its start.
  std::thread warmup_thread;
  std::atomic<bool> warmup_stop{false};
  bool warmup_started = false;
  VkPhysicalDeviceLimits warmup_limits{};
  void StopPipelineWarmUp();

  // Samplers from texture-stage states, pack images, the texture cache and its sweep.
  // The sampler of a stage of the draw, cached by its description; never null after start.
  VkSampler StageSampler(const DeviceState& state, uint32_t stage, const StageTextureInfo& kind,
                         const VkSamplerBinding& binding, bool unit_coordinates, float extra_bias,
                         bool enlarge_check);
  // The description the request gives, every byte of it set: its 80 bytes are the key.
  VkSamplerCreateInfo StageSamplerInfo(const DeviceState& state, uint32_t stage,
                                       const StageTextureInfo& kind,
                                       const VkSamplerBinding& binding, bool unit_coordinates,
                                       float extra_bias, bool enlarge_check);
  // The plain filtered sampler and its compare counterpart, for the limit; a start step.
  bool MakeFallbackSamplers();
  void ReleaseSamplers();
  // The optimal-tiling features of a format, asked once per format.
  VkFormatFeatureFlags2 FormatFeatures(VkFormat format);
  // Whether the device makes images of the description, asked once per format, kind,
  // usage and flags.
  bool ImageSupported(const VkImageCreateInfo& info);
  // A sampled image with every level of the picture, uploaded through the ring.
  bool MakePackImage(const PackPicture& picture, const char* name, VkPicture& out);
  // Once per presented frame: textures unused for 600 frames go when many are held.
  void ReleaseUnusedTextures();
  // What the stage samples, with its stage bytes for the pixel-shader key; the draw's
  // targets (either may be null) decide how a target sampled as a texture is read.
  VkStageTexture StageTexture(const DeviceState& state, uint32_t stage, VkTarget* colour,
                              VkTarget* depth);
  // A sampled target, and the upload of one texture's levels; parts of StageTexture.
  bool TargetAsTexture(const SurfaceDesc& desc, uint32_t header, VkTarget& target, VkTarget* colour,
                       VkStageTexture& out);
  bool UploadTexture(VkTexture& texture, const SurfaceDesc& desc, const uint8_t* palette,
                     const uint8_t* texels, uint64_t new_hash);
  void ReleaseTextures();

  std::unordered_map<uint64_t, VkSampler> sampler_cache;
  VkSampler fallback_sampler = VK_NULL_HANDLE;
  VkSampler fallback_compare_sampler = VK_NULL_HANDLE;
  float max_sampler_anisotropy = 16.0f;
  float max_sampler_lod_bias = 15.0f;
  bool format_features2_on = false;
  std::unordered_map<uint32_t, VkFormatFeatureFlags2> format_features;
  // By palette data address << 32 | texture address.
  std::unordered_map<uint64_t, VkTexture> textures;
  std::unordered_map<uint64_t, VkReplacement> replacements;
  // Set by a draw whose texture is checked on every draw: the next draw is not repeated.
  bool texture_checked_this_draw = false;
  // Guest address of a colour target sampled as a texture: its hash and the frame of it.
  std::unordered_map<uint32_t, std::pair<uint64_t, uint64_t>> target_hashes;
  // Texture hashes dumped this run.
  std::unordered_set<uint64_t> dumped_textures;
  // Image support of a format, kind and usage, asked once each.
  std::unordered_map<uint64_t, bool> image_support;

  // Screenshots, the snapshot's small pictures and the comparison pair (screen_pictures.h).
  VkScreenPictures screen_pictures{*this};

  // The textured draw's per-stage memo: the last sampler description of each stage and its
  // cache key, so that a stage whose description did not change is not hashed again.
  struct VkSamplerMemo {
    VkSamplerCreateInfo info{};
    uint64_t key = 0;
    bool valid = false;
  };
  std::array<VkSamplerMemo, kTextureStageCount> sampler_memos{};

 private:
  // Sets the error text to the reason, logs it and releases everything: false.
  bool FailWith(const std::string& reason);
  bool FailCall(const char* call, VkResult result);
  bool ChooseDevice();
  bool MakeDevice();
  void StartSlot(VkFrameSlot& slot);
  bool MakeDescriptorPool(VkDescriptorPool* pool);
  // The error text of a failed shared-objects step, logged: false.
  bool SharedObjectsFailed(const char* reason);
  void ReleaseSwapchain(VkSwapchainKHR old);
};

// One image barrier from every earlier write to every later access, all commands on both
// sides.
void RecordImageBarrier(VkCommandBuffer commands, VkImage image,
                        const VkImageSubresourceRange& range, uint32_t old_layout,
                        uint32_t new_layout);

// A new backend in its zero state; what gpu::MakeVkBackend gives once installed.
std::unique_ptr<Backend> CreateVkBackend();

}  // namespace qv::gpu
