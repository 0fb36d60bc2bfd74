#pragma once
// The Linux program's renderer: gpu::Backend on Vulkan. The start brings it up on the game
// window (loader, instance, surface, card, device, swapchain, frame slots, depth format,
// the objects every draw shares, samples); a failed start leaves its reason and no Vulkan
// object. Below the slots lies the recording machinery every command passes through: two
// frame slots that alternate, their upload rings and descriptor pools, the GPU waits and
// the one device-loss path.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/state/backend.h"
#include "gpu/state/surface_ref.h"
#include "gpu/up/texture_pack.h"
#include "gpu/vulkan/allocator.h"
#include "gpu/vulkan/clears.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/draws.h"
#include "gpu/vulkan/frame_capture.h"
#include "gpu/vulkan/frame_slots.h"
#include "gpu/vulkan/gamma.h"
#include "gpu/vulkan/menu_layer.h"
#include "gpu/vulkan/movie_history.h"
#include "gpu/vulkan/present.h"
#include "gpu/vulkan/readbacks.h"
#include "gpu/vulkan/screen_pass.h"
#include "gpu/vulkan/screen_pictures.h"
#include "gpu/vulkan/smaa_step.h"
#include "gpu/vulkan/targets.h"
#include "gpu/vulkan/texture_cache.h"
#include "gpu/vulkan/visibility.h"
#include "gpu/vulkan/vk_picture.h"

namespace qv::gpu {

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
  std::string error;
  VkInstance instance = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  std::unique_ptr<VkAllocator> allocator;
  VkSemaphore timeline = VK_NULL_HANDLE;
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

  // Internal passes: they use the shared set and pipeline layouts, whose bindings are theirs.
  VkPipeline carry_pipelines[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
  std::unordered_map<uint32_t, VkPipeline> screen_pipelines;
  VkSampler pass_linear_sampler = VK_NULL_HANDLE;
  VkSampler pass_point_sampler = VK_NULL_HANDLE;
  std::unordered_map<uint64_t, VkShaderModule> shader_modules;
  std::unordered_map<VkShaderModule, uint64_t> module_hashes;

  // The backend's calls that its components answer.
  void BeginVisibilityTest() override;
  void EndVisibilityTest(uint32_t index) override;
  bool VisibilityResult(uint32_t index, uint32_t* pixel_count) override;
  bool OcclusionAvailable() override;
  bool LateReadBackReady(uint32_t data_address) override;
  void FinishLateReadBack(uint32_t data_address) override;
  // The colour target of the surface when one exists at the surface's guest size; nothing is
  // made.
  VkTarget* ExistingColourTarget(const SurfaceRef& surface);

  // The components, each declared beside its .cpp, each working through this core.
  VkPresentation presentation{*this};
  VkDrawPath draw_path{*this};
  VkDrawPipelines pipelines{*this};
  VkTextureCache texture_cache{*this};
  VkClears clears{*this};
  VkVisibility visibility{*this};
  VkGamma gamma{*this};
  VkReadbacks readbacks{*this};
  VkFrameCapture frame_capture{*this};
  VkMenuLayer menu{*this};
  VkSmaa smaa{*this};
  VkMovieHistory movie_history{*this};
  VkScreenPictures screen_pictures{*this};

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
