// A draw's graphics pipeline from its key, with the hand-over from the warm-up and the
// pipeline list, and the point pieces of the vertex text and the per-draw constants.

#include "gpu/vulkan/draw_pipelines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pipeline_desc.h"
#include "gpu/vulkan/report.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

// Make takes from this budget for each pipeline that cannot be made, so after the eighth line
// further failures leave no trace in the log.
log::LineBudget pipeline_failures{8};
log::LineBudget float_depth_bias_line{1};

// The list holds at most this many keys; later ones are made but not listed.
constexpr size_t kListedPipelineLimit = 50000;

// Not in the installed headers yet: the rasterizer's depth-bias representation record of
// VK_EXT_depth_bias_control.
constexpr VkStructureType kDepthBiasRepresentationInfo = static_cast<VkStructureType>(1000283002);
constexpr uint32_t kLeastRepresentableValueForceUnorm = 1;
// The driver reads this through the rasterizer's pNext chain, so member order and types must match
// the extension's structure exactly. The chosen representation makes the constant bias step like
// that of a fixed-point depth buffer instead of following the exponent of the float depth.
struct DepthBiasRepresentationInfo {
  VkStructureType sType = kDepthBiasRepresentationInfo;
  const void* pNext = nullptr;
  uint32_t depthBiasRepresentation = kLeastRepresentableValueForceUnorm;
  VkBool32 depthBiasExact = VK_FALSE;
};

// Searched for as exact bytes, indentation and newline included. A change in the generator's
// output head must be repeated here, or point lists silently lose their point size.
constexpr char kPointHead[] = "struct VOut {\n    float4 pos : SV_Position;\n";
constexpr char kPointSizeMember[] = "    [[vk::builtin(\"PointSize\")]] float psize : PSIZE;\n";
constexpr char kReturn[] = "    return o;";
// Ends with the very text it replaces, which is why the loop in PointSizeVertexHlsl must step over
// it.
constexpr char kPointSizeReturn[] = "    o.psize = 1.0;\n    return o;";

// Counts without a case, 0 and 3 among them, become one sample.
VkSampleCountFlagBits SampleBits(uint32_t samples) {
  switch (samples) {
    case 2:
      return VK_SAMPLE_COUNT_2_BIT;
    case 4:
      return VK_SAMPLE_COUNT_4_BIT;
    case 8:
      return VK_SAMPLE_COUNT_8_BIT;
    case 16:
      return VK_SAMPLE_COUNT_16_BIT;
    case 32:
      return VK_SAMPLE_COUNT_32_BIT;
    case 64:
      return VK_SAMPLE_COUNT_64_BIT;
    default:
      return VK_SAMPLE_COUNT_1_BIT;
  }
}

}  // namespace

// MakeKey drops a draw whose format comes back undefined, while Make passes the result straight
// into the attribute. A new code therefore needs its case here before draws that use it can
// appear.
VkFormat VkVertexFormat(uint32_t code) {
  switch (code) {
    case 2:
      return VK_FORMAT_R32G32B32A32_SFLOAT;
    case 6:
      return VK_FORMAT_R32G32B32_SFLOAT;
    case 13:
      return VK_FORMAT_R16G16B16A16_SNORM;
    case 14:
      return VK_FORMAT_R16G16B16A16_SINT;
    case 16:
      return VK_FORMAT_R32G32_SFLOAT;
    case 28:
      return VK_FORMAT_R8G8B8A8_UNORM;
    case 37:
      return VK_FORMAT_R16G16_SNORM;
    case 38:
      return VK_FORMAT_R16G16_SINT;
    case 41:
      return VK_FORMAT_R32_SFLOAT;
    case 42:
      return VK_FORMAT_R32_UINT;
    case 49:
      return VK_FORMAT_R8G8_UNORM;
    case 58:
      return VK_FORMAT_R16_SNORM;
    case 59:
      return VK_FORMAT_R16_SINT;
    case 61:
      return VK_FORMAT_R8_UNORM;
    case 87:
      return VK_FORMAT_B8G8R8A8_UNORM;
    default:
      return VK_FORMAT_UNDEFINED;
  }
}

// The same register value serves both columns: 0x0306 is the destination colour for colour and the
// destination alpha for alpha, while 0x0302 is the source alpha in both.
VkBlendFactor VkBlendFactorFor(uint32_t value, bool alpha) {
  switch (value) {
    case 0x0000:
      return VK_BLEND_FACTOR_ZERO;
    case 0x0001:
      return VK_BLEND_FACTOR_ONE;
    case 0x0300:
      return alpha ? VK_BLEND_FACTOR_SRC_ALPHA : VK_BLEND_FACTOR_SRC_COLOR;
    case 0x0301:
      return alpha ? VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA : VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case 0x0302:
      return VK_BLEND_FACTOR_SRC_ALPHA;
    case 0x0303:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case 0x0304:
      return VK_BLEND_FACTOR_DST_ALPHA;
    case 0x0305:
      return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case 0x0306:
      return alpha ? VK_BLEND_FACTOR_DST_ALPHA : VK_BLEND_FACTOR_DST_COLOR;
    case 0x0307:
      return alpha ? VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA : VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case 0x0308:
      return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case 0x8001:
      return alpha ? VK_BLEND_FACTOR_CONSTANT_ALPHA : VK_BLEND_FACTOR_CONSTANT_COLOR;
    case 0x8002:
      return alpha ? VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA
                   : VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case 0x8003:
      return VK_BLEND_FACTOR_CONSTANT_ALPHA;
    case 0x8004:
      return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    default:
      return VK_BLEND_FACTOR_ONE;
  }
}

// 0x8006 has no case of its own and reaches addition through the default, as any unknown value
// does.
VkBlendOp VkBlendOpFor(uint32_t value) {
  switch (value) {
    case 0x8007:
      return VK_BLEND_OP_MIN;
    case 0x8008:
      return VK_BLEND_OP_MAX;
    case 0x800A:
      return VK_BLEND_OP_SUBTRACT;
    case 0x800B:
      return VK_BLEND_OP_REVERSE_SUBTRACT;
    default:
      return VK_BLEND_OP_ADD;
  }
}

VkCompareOp VkCompareOpFor(uint32_t value) {
  // The register values follow Vulkan's order from "never" to "always".
  if (value >= 0x0200 && value <= 0x0207) return static_cast<VkCompareOp>(value - 0x0200);
  // Reached by values on either side of the range, such as 0x01FF and 0x0208, and by a cleared
  // word. Inside it, 0x0203 gives 3, less-or-equal.
  return VK_COMPARE_OP_ALWAYS;
}

// A cleared word means "zero" here, not "keep"; only unknown values fall back to keep.
VkStencilOp VkStencilOpFor(uint32_t value) {
  switch (value) {
    case 0x1E00:
      return VK_STENCIL_OP_KEEP;
    case 0x0000:
      return VK_STENCIL_OP_ZERO;
    case 0x1E01:
      return VK_STENCIL_OP_REPLACE;
    case 0x1E02:
      return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
    case 0x1E03:
      return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
    case 0x150A:
      return VK_STENCIL_OP_INVERT;
    case 0x8507:
      return VK_STENCIL_OP_INCREMENT_AND_WRAP;
    case 0x8508:
      return VK_STENCIL_OP_DECREMENT_AND_WRAP;
    default:
      return VK_STENCIL_OP_KEEP;
  }
}

// Edits the text in two passes: the new member goes in after the position, then each return gets
// an assignment in front of it. Without the head neither is done, since an assignment to a missing
// member would not compile.
std::string PointSizeVertexHlsl(std::string text) {
  const size_t head = text.find(kPointHead);
  if (head == std::string::npos) return text;
  // sizeof counts the closing null character, hence the minus one here and in the lengths below.
  text.insert(head + sizeof kPointHead - 1, kPointSizeMember);
  const size_t return_length = sizeof kReturn - 1;
  const size_t replacement_length = sizeof kPointSizeReturn - 1;
  for (size_t at = text.find(kReturn); at != std::string::npos;
       at = text.find(kReturn, at + replacement_length)) {
    // The replacement is 32 characters long and holds the old return again at offset 19. The
    // search goes on 32 past the match; resuming any earlier than its end would find the same
    // return forever.
    text.replace(at, return_length, kPointSizeReturn);
  }
  return text;
}

// The budgets live as long as the process, so lines spent by one test would otherwise be missing
// in the next.
void ResetPipelineLinesForTest() {
  pipeline_failures.ResetForTest();
  float_depth_bias_line.ResetForTest();
}

VkPipeline VkDrawPipelines::Pipeline(const VkPipelineKey& key, VkShaderModule vertex,
                                     VkShaderModule pixel) {
  const uint64_t hash = PipelineKeyHash(key);
  // Needs no lock, and a null entry returns here too, so a key that failed costs one lookup per
  // draw and is not tried again while it stays in the map.
  const auto found = drawn_.find(hash);
  if (found != drawn_.end()) return found->second;
  VkPipeline pipeline = VK_NULL_HANDLE;
  {
    // Lookup and claim share one hold of the mutex, so no pipeline can arrive for this key between
    // them. The slow creation below happens after the mutex is released, so the warm-up is not
    // held up by it.
    std::lock_guard<std::mutex> lock(warmup_mutex_);
    const auto made = warmed_.find(hash);
    if (made != warmed_.end()) {
      pipeline = made->second;
      // Ownership moves to drawn_ here. Release destroys the contents of both maps, so a handle
      // left in both would be destroyed twice.
      warmed_.erase(made);
      ++from_warmup_;
    } else {
      // The warm-up leaves a key the draw is making alone.
      claimed_.insert(hash);
    }
  }
  // Also true for a null taken from the warm-up: that key gets a second attempt here and can count
  // in both from_warmup_ and made_drawing_.
  if (pipeline == VK_NULL_HANDLE) {
    pipeline = Make(key, vertex, pixel);
    if (pipeline != VK_NULL_HANDLE) {
      ++made_drawing_;
      ++since_progress_;
    }
  }
  drawn_.emplace(hash, pipeline);
  // The insertion comes last in the condition, so a key is marked as listed only when a file is
  // open and there is room. It yields false for a key already listed, which keeps duplicates out
  // of the file.
  if (pipeline != VK_NULL_HANDLE && list_ != nullptr && listed_.size() < kListedPipelineLimit &&
      listed_.insert(hash).second) {
    std::fwrite(&key, sizeof key, 1, list_);
    // Flushing after each record keeps the keys found so far even if the process ends without
    // reaching CloseList.
    std::fflush(list_);
  }
  return pipeline;
}

// Translates the key into create-info fields and creates the pipeline without touching maps,
// counters or the list. The caller owns the result and has to store or destroy it.
VkPipeline VkDrawPipelines::Make(const VkPipelineKey& key, VkShaderModule vertex,
                                 VkShaderModule pixel) const {
  if (core_.device == VK_NULL_HANDLE || vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE)
    return VK_NULL_HANDLE;
  PipelineDesc desc(vertex, "main", pixel, "main", core_.pipeline_layout);

  // Points drawn as quads read their buffers once per instance, so each point's data stays the
  // same over all corners of its quad; the topology below is then that of triangles.
  const bool instanced = key.primitive_class == 3;
  VkVertexInputBindingDescription bindings[16]{};
  const uint32_t binding_count = std::min<uint32_t>(key.binding_count, 16);
  for (uint32_t i = 0; i < binding_count; ++i) {
    bindings[i].binding = i;
    bindings[i].stride = key.strides[i];
    bindings[i].inputRate = instanced ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX;
  }
  VkVertexInputAttributeDescription attributes[16]{};
  uint32_t attribute_count = 0;
  for (uint32_t j = 0; j < 16; ++j) {
    if ((key.attribute_mask >> j & 1) == 0) continue;
    VkVertexInputAttributeDescription& attribute = attributes[attribute_count];
    // Locations are packed, not slot numbers: mask 0b1001 puts slot 0 at location 0 and slot 3 at
    // location 1. The vertex shader's inputs have to be numbered the same way.
    attribute.location = attribute_count;
    // For the word 0x4011C the low byte is format 28, the next byte binding 1 and the upper half
    // offset 4.
    attribute.binding = key.attributes[j] >> 8 & 0xFF;
    attribute.format = VkVertexFormat(key.attributes[j] & 0xFF);
    attribute.offset = key.attributes[j] >> 16;
    ++attribute_count;
  }
  desc.SetVertexInput(bindings, binding_count, attributes, attribute_count);

  VkPipelineInputAssemblyStateCreateInfo& assembly = desc.assembly;
  // The strip flag is ignored for points, which have only a list form.
  if (key.primitive_class == 0)
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
  else if (key.primitive_class == 1)
    assembly.topology =
        key.strip != 0 ? VK_PRIMITIVE_TOPOLOGY_LINE_STRIP : VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
  else
    assembly.topology =
        key.strip != 0 ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

  VkPipelineRasterizationStateCreateInfo& raster = desc.raster;
  // Line mode needs a device feature; without it wire frames are drawn filled, as is the points
  // fill mode 0x1B00.
  raster.polygonMode = key.fill_mode == 0x1B01 && core_.fill_mode_non_solid_on
                           ? VK_POLYGON_MODE_LINE
                           : VK_POLYGON_MODE_FILL;
  raster.cullMode = key.cull_enable != 0 ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
  raster.frontFace =
      key.counter_clockwise != 0 ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
  // A NaN slope counts as set.
  raster.depthBiasEnable =
      key.depth_bias != 0 || !(key.depth_bias_slope == 0.0f) ? VK_TRUE : VK_FALSE;
  raster.depthBiasConstantFactor = static_cast<float>(key.depth_bias);
  raster.depthBiasSlopeFactor = key.depth_bias_slope;
  // Linked into raster by address, so it has to stay alive until desc.Make returns; do not move it
  // into the block below.
  DepthBiasRepresentationInfo bias_representation;
  if (raster.depthBiasEnable == VK_TRUE && core_.depth_format == VK_FORMAT_D32_SFLOAT_S8_UINT) {
    if (core_.exact_depth_bias_on) {
      raster.pNext = &bias_representation;
    } else if (float_depth_bias_line.Take()) {
      log::Write(log::Severity::kInfo,
                 "vulkan: depth offsets on a float depth buffer without "
                 "VK_EXT_depth_bias_control: decals may differ slightly from Direct3D 12 near "
                 "the camera");
    }
  }

  VkPipelineMultisampleStateCreateInfo& multisample = desc.multisample;
  multisample.rasterizationSamples = SampleBits(key.samples);
  multisample.alphaToCoverageEnable = key.alpha_to_coverage != 0 ? VK_TRUE : VK_FALSE;

  desc.SetDepth(key.depth_target != 0 ? core_.depth_format : VK_FORMAT_UNDEFINED, true);
  VkPipelineDepthStencilStateCreateInfo& depth = desc.depth;
  depth.depthTestEnable = key.depth_test != 0 ? VK_TRUE : VK_FALSE;
  // A write flag without the depth test is dropped.
  depth.depthWriteEnable = key.depth_test != 0 && key.depth_write != 0 ? VK_TRUE : VK_FALSE;
  depth.depthCompareOp =
      key.depth_test != 0 ? VkCompareOpFor(key.depth_function) : VK_COMPARE_OP_ALWAYS;
  depth.stencilTestEnable = key.stencil_test != 0 ? VK_TRUE : VK_FALSE;
  depth.front.failOp = VkStencilOpFor(key.stencil_fail);
  depth.front.passOp = VkStencilOpFor(key.stencil_pass);
  depth.front.depthFailOp = VkStencilOpFor(key.stencil_depth_fail);
  depth.front.compareOp = VkCompareOpFor(key.stencil_function);
  depth.front.compareMask = key.stencil_compare_mask;
  depth.front.writeMask = key.stencil_write_mask;
  // The key has one set of stencil words for both faces, so this copy must follow the last
  // assignment to front.
  depth.back = depth.front;

  VkPipelineColorBlendAttachmentState& attachment = desc.attachment;
  attachment.blendEnable = key.blend_enable != 0 ? VK_TRUE : VK_FALSE;
  attachment.srcColorBlendFactor = VkBlendFactorFor(key.source_factor, false);
  attachment.dstColorBlendFactor = VkBlendFactorFor(key.destination_factor, false);
  attachment.srcAlphaBlendFactor = VkBlendFactorFor(key.source_factor, true);
  attachment.dstAlphaBlendFactor = VkBlendFactorFor(key.destination_factor, true);
  attachment.colorBlendOp = VkBlendOpFor(key.blend_equation);
  attachment.alphaBlendOp = attachment.colorBlendOp;
  // The key's channel bits equal Vulkan's, so they pass through unchanged: 0b1010 writes green and
  // alpha.
  attachment.colorWriteMask = key.colour_write_mask & 0xF;
  if (key.colour_target == 0) desc.SetNoColour();
  // Blend constants and the stencil reference are not part of the key. Being dynamic, they must be
  // set while recording, and a new value needs no new pipeline.
  desc.AddDynamicState(VK_DYNAMIC_STATE_BLEND_CONSTANTS);
  desc.AddDynamicState(VK_DYNAMIC_STATE_STENCIL_REFERENCE);

  VkResult result = VK_SUCCESS;
  const VkPipeline pipeline = desc.Make(core_.device, core_.pipeline_cache, &result);
  if (pipeline == VK_NULL_HANDLE) {
    if (pipeline_failures.Take())
      log::Write(log::Severity::kInfo, "vulkan: a pipeline could not be made (%s)",
                 VkResultName(result));
    return VK_NULL_HANDLE;
  }
  return pipeline;
}

void VkDrawPipelines::CloseList() {
  if (list_ != nullptr) std::fclose(list_);
  // Makes a second call do nothing, and Pipeline stops writing keys once the pointer is null.
  list_ = nullptr;
}

// The GPU must have finished with the pipelines. Failed keys are null entries and are skipped;
// only the two sets shared with the warm-up need the mutex.
void VkDrawPipelines::Release() {
  VkFunctionTable& vk = Vk();
  const auto destroy = [&](VkPipeline pipeline) {
    if (pipeline != VK_NULL_HANDLE && vk.vkDestroyPipeline != nullptr)
      vk.vkDestroyPipeline(core_.device, pipeline, nullptr);
  };
  for (const auto& [hash, pipeline] : drawn_) destroy(pipeline);
  drawn_.clear();
  std::lock_guard<std::mutex> lock(warmup_mutex_);
  for (const auto& [hash, pipeline] : warmed_) destroy(pipeline);
  warmed_.clear();
  claimed_.clear();
}

void VkDrawPipelines::DestroyDrawn() {
  VkFunctionTable& vk = Vk();
  for (const auto& [key, pipeline] : drawn_)
    if (pipeline != VK_NULL_HANDLE) vk.vkDestroyPipeline(core_.device, pipeline, nullptr);
  // listed_ keeps its hashes, so a key whose pipeline is made again after this is not written to
  // the file twice.
  drawn_.clear();
}

}  // namespace qv::gpu
