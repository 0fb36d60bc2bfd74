// SMAA over the picture the present is about to show: the edges, weights and blend passes of
// gpu/smaa's text at the source's size, with the two lookup tables uploaded once. Failures
// leave the picture as it is: tables and targets are tried again next frame, a pass whose
// pipeline cannot be made turns SMAA off for the run.

#include "gpu/vulkan/smaa_step.h"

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

// A call to Step checks whether SMAA may run, makes whichever tables and targets are missing, then
// records three Pass calls into the frame's command buffer. Edges reads the source, weights reads
// the edges and both tables, and blend reads the source and the weights, so the order is fixed and
// a pass that does not draw stops those after it. The caller's view changes only once all three
// drew. Pipelines are built at first use and kept in a map where a null entry marks one that could
// not be made; Step uses that to tell a lasting failure from one worth retrying.
log::LineBudget table_failures{2};
// The budgets limit the log lines, not the attempts, which go on every frame.
log::LineBudget target_failures{1};

constexpr uint64_t kSmaaVertexKey = 0x5a55000000000001ull;

// Formats, names and targets_ share one index. A pass name is also its pixel shader's entry point,
// so it must match the text.
constexpr VkFormat kTargetFormats[3] = {VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
                                        VK_FORMAT_B8G8R8A8_UNORM};
constexpr const char* kPassNames[3] = {"edges", "weights", "blend"};

// Tables come only as R8 and R8G8; a table in another format that is not four bytes a texel needs
// its own case here.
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

// Only pointers are stored, so the text and the table bytes must outlive their use by Step.
VkSmaa::Sources DefaultSources() {
  VkSmaa::Sources sources;
  sources.text = &SmaaShaderText();
  sources.area = {SmaaAreaTable().data(), kSmaaAreaWidth, kSmaaAreaHeight, kSmaaAreaRowBytes};
  sources.search = {SmaaSearchTable().data(), kSmaaSearchWidth, kSmaaSearchHeight,
                    kSmaaSearchRowBytes};
  return sources;
}

}  // namespace

// True means the image exists and its upload is recorded. A failure after the image was made
// leaves it in the picture without contents, so the caller must drop it; otherwise the null check
// in Step would take it for a finished table next frame.
bool VkSmaa::MakeTable(VkPicture& picture, VkFormat format, uint32_t table_width,
                       uint32_t table_height, uint32_t row_bytes, const uint8_t* data) {
  // Rows may be padded, but only by whole texels, because Vulkan counts the row length in texels:
  // an R8G8 row of 5 bytes is refused.
  if (data == nullptr || table_width == 0 || table_height == 0 ||
      row_bytes < table_width * TexelBytes(format) || row_bytes % TexelBytes(format) != 0)
    return false;
  if (picture.image == VK_NULL_HANDLE) {
    const VkImageCreateInfo info =
        PictureInfo(format, table_width, table_height,
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    if (!core_.MakeImage(picture, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
      core_.ReleasePicture(picture);
      return false;
    }
  }
  // The padding is copied along with the rows, the last row's included, so the data must hold
  // height times row_bytes.
  const VkDeviceSize bytes = VkDeviceSize{table_height} * row_bytes;
  VkDeviceSize offset = 0;
  uint8_t* pointer = nullptr;
  if (!core_.UploadAlloc(bytes, 16, false, &offset, &pointer)) return false;
  std::memcpy(pointer, data, static_cast<size_t>(bytes));
  core_.SetImageLayout(picture.image, false, &picture.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  VkBufferImageCopy copy{};
  copy.bufferOffset = offset;
  // In texels: 4-byte rows give 4 for R8 and 2 for R8G8, whatever the table's width.
  copy.bufferRowLength = row_bytes / TexelBytes(format);
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = {table_width, table_height, 1};
  Vk().vkCmdCopyBufferToImage(commands, core_.slots[core_.current_slot].upload_buffer,
                              picture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  core_.EndRendering();
  core_.SetImageLayout(picture.image, false, &picture.layout,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  return true;
}

// Leaves the target sampleable so that the next pass can read it. False means nothing was drawn
// and the target's contents must not be used, though the commands recorded so far stay in the
// frame.
bool VkSmaa::Pass(VkPicture& target, VkFormat format, bool clear, const char* pass,
                  const VkImageView* inputs) {
  core_.EndRendering();
  core_.FlushWrites();
  core_.SetImageLayout(target.image, false, &target.layout,
                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
  VkCommandBuffer commands = core_.FrameCommands();
  if (commands == VK_NULL_HANDLE) return false;
  VkFunctionTable& vk = Vk();
  const uint32_t w = target.width, h = target.height;

  BeginPictureScope(commands, target.view, w, h,
                    clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_DONT_CARE, 0.0f);
  // Flipped: the text's uv runs from the top row down.
  SetViewport(commands, 0.0f, static_cast<float>(h), static_cast<float>(w), -static_cast<float>(h));
  SetFullScissor(commands, w, h);

  const std::string& text = *sources_.text;
  // Zero means not hashed yet. The hash is not taken again when the text is replaced, so a text
  // swapped in after the first pass would still find the old pipelines.
  if (text_hash_ == 0) text_hash_ = Hash64(text.data(), text.size(), kHashSeed);
  const uint64_t pass_hash = TextHash(pass);
  // The size is not part of the key, so a resize keeps the pipelines.
  const uint64_t key = text_hash_ ^ (static_cast<uint64_t>(format) << 40) ^ pass_hash;
  auto found = pipelines_.find(key);
  if (found == pipelines_.end()) {
    PassPipelineDesc desc;
    // The vertex shader is shared by the three passes: its key mixes in a constant where a pixel
    // shader's key mixes in the hash of its pass name.
    desc.vertex = core_.ShaderModule(text_hash_ ^ kSmaaVertexKey, text.c_str(), 0, "vs");
    desc.pixel = core_.ShaderModule(text_hash_ ^ pass_hash, text.c_str(), 1, pass);
    desc.pixel_entry = pass;
    desc.colour_format = format;
    desc.layout = core_.pipeline_layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (desc.vertex != VK_NULL_HANDLE && desc.pixel != VK_NULL_HANDLE)
      pipeline = MakePassPipeline(core_, desc);
    // A null pipeline is stored as well, so a failed build is not repeated and Step can find it.
    found = pipelines_.emplace(key, pipeline).first;
  }

  bool drew = false;
  if (found->second != VK_NULL_HANDLE) {
    // For 640 x 480 the block holds 1/640, 1/480, 640, 480 and four zeros.
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The metrics, then the block's pad, which no pass reads.
    const float params[8] = {1.0f / fw, 1.0f / fh, fw, fh};
    const uint32_t layouts[3] = {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, found->second);
    if (core_.BindPassImages(inputs, layouts, params)) {
      // Three vertices and no vertex buffer: the vertex shader derives the positions from the
      // vertex index.
      vk.vkCmdDraw(commands, 3, 1, 0, 0);
      drew = true;
    }
  }
  // Reached even when nothing was drawn, because the scope begun above has to be closed either
  // way.
  vk.vkCmdEndRenderingKHR(commands);
  core_.writes_pending = true;
  core_.SetImageLayout(target.image, false, &target.layout,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  return drew;
}

bool VkSmaa::Step(VkImageView* source, uint32_t* source_width, uint32_t* source_height) {
  if (!settings::Get().graphics_smaa || off_ || hooks::MoviePlaying.load()) return false;
  if (*source == VK_NULL_HANDLE || *source_width == 0 || *source_height == 0) return false;
  if (!core_.MakePassSamplers()) return false;
  // Sources planted beforehand have a text and are kept.
  if (sources_.text == nullptr) sources_ = DefaultSources();

  if (area_.image == VK_NULL_HANDLE || search_.image == VK_NULL_HANDLE) {
    const TableData& area = sources_.area;
    const TableData& search = sources_.search;
    // A table that already exists is not uploaded again.
    const bool made =
        (area_.image != VK_NULL_HANDLE || MakeTable(area_, VK_FORMAT_R8G8_UNORM, area.width,
                                                    area.height, area.row_bytes, area.data)) &&
        (search_.image != VK_NULL_HANDLE ||
         MakeTable(search_, VK_FORMAT_R8_UNORM, search.width, search.height, search.row_bytes,
                   search.data));
    if (!made) {
      // Either may already be named by this frame's commands.
      core_.ReleaseLater(area_);
      core_.ReleaseLater(search_);
      if (table_failures.Take())
        log::Write(log::Severity::kInfo, "vulkan: SMAA's tables could not be made this frame");
      return false;
    }
  }

  const uint32_t w = *source_width, h = *source_height;
  // Earlier commands may still use the old targets, hence the deferred release. It leaves their
  // images null, which is what makes the loop below build new ones. The size is stored before they
  // exist, so after a failure the next call at this size makes just the missing ones.
  if (w != width_ || h != height_) {
    for (VkPicture& target : targets_) core_.ReleaseLater(target);
    width_ = w;
    height_ = h;
  }
  for (int i = 0; i < 3; ++i) {
    VkPicture& target = targets_[i];
    if (target.image != VK_NULL_HANDLE) continue;
    // Transfer source too, so that captures and tests can read the passes back.
    const VkImageCreateInfo info =
        PictureInfo(kTargetFormats[i], w, h,
                    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                        VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    if (!core_.MakeImage(target, info, VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_ASPECT_COLOR_BIT)) {
      core_.ReleasePicture(target);
      if (target_failures.Take())
        log::Write(log::Severity::kInfo, "vulkan: SMAA's targets could not be made at %ux%u", w, h);
      return false;
    }
  }

  VkPicture& edges = targets_[0];
  VkPicture& weights = targets_[1];
  VkPicture& blend = targets_[2];
  const VkImageView edge_inputs[3] = {*source, VK_NULL_HANDLE, VK_NULL_HANDLE};
  const VkImageView weight_inputs[3] = {edges.view, area_.view, search_.view};
  const VkImageView blend_inputs[3] = {*source, weights.view, VK_NULL_HANDLE};
  // The blend target starts with undefined contents, so its pass has to write every pixel.
  const bool drew = Pass(edges, kTargetFormats[0], true, kPassNames[0], edge_inputs) &&
                    Pass(weights, kTargetFormats[1], true, kPassNames[1], weight_inputs) &&
                    Pass(blend, kTargetFormats[2], false, kPassNames[2], blend_inputs);
  // The size needs no update, as the targets were made at the source's size.
  if (drew) {
    *source = blend.view;
    return true;
  }
  // A null entry will not mend itself, so SMAA goes off. Without one the cause was something else,
  // such as images that could not be bound, and the next frame tries again.
  for (const auto& [key, pipeline] : pipelines_) {
    if (pipeline != VK_NULL_HANDLE) continue;
    off_ = true;
    log::Write(log::Severity::kAlways, "vulkan: SMAA's shaders did not compile; SMAA off");
    break;
  }
  return false;
}

// Pipelines are destroyed at once, so the GPU must have finished with them. The sources and off_
// survive; the text is hashed anew at the next pass.
void VkSmaa::Release() {
  if (core_.device == VK_NULL_HANDLE) return;
  for (auto& [key, pipeline] : pipelines_)
    if (pipeline != VK_NULL_HANDLE) Vk().vkDestroyPipeline(core_.device, pipeline, nullptr);
  pipelines_.clear();
  core_.ReleasePicture(area_);
  core_.ReleasePicture(search_);
  for (VkPicture& target : targets_) core_.ReleasePicture(target);
  width_ = 0;
  height_ = 0;
  text_hash_ = 0;
}

}  // namespace qv::gpu
