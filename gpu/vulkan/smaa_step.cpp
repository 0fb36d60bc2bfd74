// SMAA over the picture the present is about to show: the edges, weights and blend passes of
// gpu/smaa's text at the source's size, with the two lookup tables uploaded once. Failures
// leave the picture as it is: tables and targets are tried again next frame, a pass whose
// pipeline cannot be made turns SMAA off for the run.

#include <cstring>
#include <string>

#include "base/log.h"
#include "base/log_limit.h"
#include "base/settings/settings.h"
#include "gpu/core/frame_stats.h"
#include "gpu/shadergen/hash.h"
#include "gpu/smaa/smaa_shader.h"
#include "gpu/smaa/smaa_tables.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pass_pipeline.h"
#include "gpu/vulkan/picture_commands.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

log::LineBudget table_failures{2};
log::LineBudget target_failures{1};

constexpr uint64_t kSmaaVertexKey = 0x5a55000000000001ull;

constexpr VkFormat kTargetFormats[3] = {VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
                                        VK_FORMAT_B8G8R8A8_UNORM};
constexpr const char* kPassNames[3] = {"edges", "weights", "blend"};

uint32_t TexelBytes(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R8_UNORM:
      return 1;
    case VK_FORMAT_R8G8_UNORM:
      return 2;
    default:
      return 4;
  }
}

uint64_t TextHash(const char* text) {
  return Hash64(text, std::strlen(text), kHashSeed);
}

VkBackend::SmaaSources DefaultSources() {
  VkBackend::SmaaSources sources;
  sources.text = &SmaaShaderText();
  sources.area = {SmaaAreaTable().data(), kSmaaAreaWidth, kSmaaAreaHeight, kSmaaAreaRowBytes};
  sources.search = {SmaaSearchTable().data(), kSmaaSearchWidth, kSmaaSearchHeight,
                    kSmaaSearchRowBytes};
  return sources;
}

}  // namespace

bool VkBackend::MakeSmaaTable(VkPicture& picture, VkFormat format, uint32_t table_width,
                              uint32_t table_height, uint32_t row_bytes, const uint8_t* data) {
  if (data == nullptr || table_width == 0 || table_height == 0 ||
      row_bytes < table_width * TexelBytes(format) || row_bytes % TexelBytes(format) != 0)
    return false;
  if (picture.image == VK_NULL_HANDLE) {
    const VkImageCreateInfo info =
        PictureInfo(format, table_width, table_height,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    if (!MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
      ReleasePicture(picture);
      return false;
    }
  }
  const VkDeviceSize bytes = VkDeviceSize{table_height} * row_bytes;
  VkDeviceSize offset = 0;
  uint8_t* pointer = nullptr;
  if (!UploadAlloc(bytes, 16, false, &offset, &pointer)) return false;
  std::memcpy(pointer, data, static_cast<size_t>(bytes));
  SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  VkBufferImageCopy copy{};
  copy.bufferOffset = offset;
  copy.bufferRowLength = row_bytes / TexelBytes(format);
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = {table_width, table_height, 1};
  Vk().vkCmdCopyBufferToImage(commands, slots[current_slot].upload_buffer, picture.image,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  EndRendering();
  SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  return true;
}

bool VkBackend::SmaaPass(VkPicture& target, VkFormat format, bool clear, const char* pass,
                         const VkImageView* inputs) {
  EndRendering();
  FlushWrites();
  SetImageLayout(target.image, false, &target.layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  VkCommandBuffer commands = FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();
  const uint32_t w = target.width, h = target.height;

  BeginPictureScope(commands, target.view, w, h,
                    clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_DONT_CARE, 0.0f);
  // Flipped: the text's uv runs from the top row down.
  SetViewport(commands, 0.0f, static_cast<float>(h), static_cast<float>(w), -static_cast<float>(h));
  SetFullScissor(commands, w, h);

  const std::string& text = *smaa_sources.text;
  if (smaa_text_hash == 0) smaa_text_hash = Hash64(text.data(), text.size(), kHashSeed);
  const uint64_t pass_hash = TextHash(pass);
  const uint64_t key = smaa_text_hash ^ (static_cast<uint64_t>(format) << 40) ^ pass_hash;
  auto found = smaa_pipelines.find(key);
  if (found == smaa_pipelines.end()) {
    PassPipelineDesc desc;
    desc.vertex = ShaderModule(smaa_text_hash ^ kSmaaVertexKey, text.c_str(), 0, "vs");
    desc.pixel = ShaderModule(smaa_text_hash ^ pass_hash, text.c_str(), 1, pass);
    desc.pixel_entry = pass;
    desc.colour_format = format;
    desc.layout = pipeline_layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (desc.vertex != VK_NULL_HANDLE && desc.pixel != VK_NULL_HANDLE)
      pipeline = MakePassPipeline(*this, desc);
    found = smaa_pipelines.emplace(key, pipeline).first;
  }

  bool drew = false;
  if (found->second != VK_NULL_HANDLE) {
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The metrics, then the block's pad, which no pass reads.
    const float params[8] = {1.0f / fw, 1.0f / fh, fw, fh};
    const uint32_t layouts[3] = {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, found->second);
    if (BindPassImages(inputs, layouts, params)) {
      vk.vkCmdDraw(commands, 3, 1, 0, 0);
      drew = true;
    }
  }
  vk.vkCmdEndRenderingKHR(commands);
  writes_pending = true;
  SetImageLayout(target.image, false, &target.layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  return drew;
}

bool VkBackend::SmaaStep(VkImageView* source, uint32_t* source_width, uint32_t* source_height) {
  if (!settings::Get().graphics_smaa || smaa_off || hooks::MoviePlaying.load()) return false;
  if (*source == VK_NULL_HANDLE || *source_width == 0 || *source_height == 0) return false;
  if (!MakePassSamplers()) return false;
  if (smaa_sources.text == nullptr) smaa_sources = DefaultSources();

  if (smaa_area.image == VK_NULL_HANDLE || smaa_search.image == VK_NULL_HANDLE) {
    const SmaaTableData& area = smaa_sources.area;
    const SmaaTableData& search = smaa_sources.search;
    const bool made = (smaa_area.image != VK_NULL_HANDLE ||
                       MakeSmaaTable(smaa_area, VK_FORMAT_R8G8_UNORM, area.width, area.height,
                                     area.row_bytes, area.data)) &&
                      (smaa_search.image != VK_NULL_HANDLE ||
                       MakeSmaaTable(smaa_search, VK_FORMAT_R8_UNORM, search.width, search.height,
                                     search.row_bytes, search.data));
    if (!made) {
      // Either may already be named by this frame's commands.
      ReleaseLater(smaa_area);
      ReleaseLater(smaa_search);
      if (table_failures.Take())
        log::Write(log::Severity::kInfo, "vulkan: SMAA's tables could not be made this frame");
      return false;
    }
  }

  const uint32_t w = *source_width, h = *source_height;
  if (w != smaa_width || h != smaa_height) {
    for (VkPicture& target : smaa_targets) ReleaseLater(target);
    smaa_width = w;
    smaa_height = h;
  }
  for (int i = 0; i < 3; ++i) {
    VkPicture& target = smaa_targets[i];
    if (target.image != VK_NULL_HANDLE) continue;
    // Transfer source too, so that captures and tests can read the passes back.
    const VkImageCreateInfo info =
        PictureInfo(kTargetFormats[i], w, h,
                    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                        VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    if (!MakeImage(target, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
      ReleasePicture(target);
      if (target_failures.Take())
        log::Write(log::Severity::kInfo, "vulkan: SMAA's targets could not be made at %ux%u", w, h);
      return false;
    }
  }

  VkPicture& edges = smaa_targets[0];
  VkPicture& weights = smaa_targets[1];
  VkPicture& blend = smaa_targets[2];
  const VkImageView edge_inputs[3] = {*source, VK_NULL_HANDLE, VK_NULL_HANDLE};
  const VkImageView weight_inputs[3] = {edges.view, smaa_area.view, smaa_search.view};
  const VkImageView blend_inputs[3] = {*source, weights.view, VK_NULL_HANDLE};
  const bool drew = SmaaPass(edges, kTargetFormats[0], true, kPassNames[0], edge_inputs) &&
                    SmaaPass(weights, kTargetFormats[1], true, kPassNames[1], weight_inputs) &&
                    SmaaPass(blend, kTargetFormats[2], false, kPassNames[2], blend_inputs);
  if (drew) {
    *source = blend.view;
    return true;
  }
  for (const auto& [key, pipeline] : smaa_pipelines) {
    if (pipeline != VK_NULL_HANDLE) continue;
    smaa_off = true;
    log::Write(log::Severity::kAlways, "vulkan: SMAA's shaders did not compile; SMAA off");
    break;
  }
  return false;
}

void VkBackend::ReleaseSmaa() {
  if (device == VK_NULL_HANDLE) return;
  for (auto& [key, pipeline] : smaa_pipelines)
    if (pipeline != VK_NULL_HANDLE) Vk().vkDestroyPipeline(device, pipeline, nullptr);
  smaa_pipelines.clear();
  ReleasePicture(smaa_area);
  ReleasePicture(smaa_search);
  for (VkPicture& target : smaa_targets) ReleasePicture(target);
  smaa_width = 0;
  smaa_height = 0;
  smaa_text_hash = 0;
}

}  // namespace qv::gpu
