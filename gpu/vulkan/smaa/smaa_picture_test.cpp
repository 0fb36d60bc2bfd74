// SMAA's three passes run on lavapipe, as the present runs them, over pictures with hard
// edges: diagonal edges come out blended, flat areas and straight edges untouched. The
// diamond's result is kept as a golden picture (SMAA_GOLDEN_UPDATE=1 writes it anew).

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shadergen/testing/hlsl_compiler.h"
#include "gpu/smaa/smaa_shader.h"
#include "gpu/smaa/smaa_tables.h"
#include "gpu/up/image_writer.h"
#include "gpu/up/picture_files.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/pipeline_desc.h"
#include "gpu/vulkan/testing/vk_fixture.h"

namespace qv::gpu::smaa_picture_test {
namespace {

using testing::CompileHlsl;
using testing::HlslStage;

// Sources and pass targets are squares of this side, and the render area, viewport and texel sizes
// follow from it.
constexpr uint32_t kSize = 64;
// Both greys lie well inside 0 to 255, so a blend of the two shows up as a value between them and
// is not hidden by clamping.
constexpr uint8_t kDark = 40, kLight = 220;

// A grey picture, one byte a pixel, as the test draws it.
struct Grey {
  // Rows from the top, 64 x 64 = 4096 bytes, zero until drawn.
  std::vector<uint8_t> v = std::vector<uint8_t>(kSize * kSize);
  // Pixel (3, 2) is byte 2 * 64 + 3 = 131. Nothing checks the range, so callers stay below kSize.
  uint8_t& at(uint32_t x, uint32_t y) { return v[y * kSize + x]; }
  uint8_t at(uint32_t x, uint32_t y) const { return v[y * kSize + x]; }
};

// Asks the predicate about each pixel. Coordinates go in as signed ints so that a predicate can
// subtract past zero.
template <typename Inside>
Grey Draw(Inside inside) {
  Grey g;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) g.at(x, y) = inside(int(x), int(y)) ? kLight : kDark;
  }
  return g;
}

// The build must define QV_SMAA_TESTDATA as the folder that holds the golden picture.
const std::filesystem::path kGolden = std::filesystem::path(QV_SMAA_TESTDATA) / "smaa_diamond.png";

// A plain record that frees nothing itself: the fixture destroys its six images in TearDown. The
// format is read again for the pipelines and the size for uploads.
struct Image {
  VkImage image = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkAllocation* memory = nullptr;
  VkFormat format = VK_FORMAT_UNDEFINED;
  uint32_t width = 0, height = 0;
};

// Builds one set of images, descriptors and pipelines per test, then lets a test call Run as often
// as it likes. One command buffer, one fence and one staging buffer are shared by those runs, so a
// run has to finish before the next begins.
class SmaaPicture : public testing::VkFixture {
 protected:
  void SetUp() override {
    VkFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so this one has to ask
    // before it uses the backend.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StartBackend()) << backend_->error;
    // The passes begin with vkCmdBeginRenderingKHR and have no render pass object to fall back on.
    ASSERT_TRUE(backend_->dynamic_rendering_on);
    // Set once the backend is up; TearDown takes a non-null device as the sign that there is
    // something to destroy.
    device_ = backend_->device;
    MakeStage();
  }

  void TearDown() override {
    if (device_ != VK_NULL_HANDLE) {
      VkFunctionTable& vk = Vk();
      // Vulkan forbids destroying objects that submitted work still uses, so the device is drained
      // first.
      vk.vkDeviceWaitIdle(device_);
      for (VkPipeline p : pipelines_) vk.vkDestroyPipeline(device_, p, nullptr);
      for (VkShaderModule m : modules_) vk.vkDestroyShaderModule(device_, m, nullptr);
      vk.vkDestroyPipelineLayout(device_, layout_, nullptr);
      // The three descriptor sets go with their pool, as the command buffer does with the command
      // pool below.
      vk.vkDestroyDescriptorPool(device_, pool_, nullptr);
      vk.vkDestroyDescriptorSetLayout(device_, set_layout_, nullptr);
      vk.vkDestroySampler(device_, linear_, nullptr);
      vk.vkDestroySampler(device_, point_, nullptr);
      // The view goes before its image, and the image before the memory it is bound to.
      for (Image* i : {&source_, &edges_, &weights_, &blend_, &area_, &search_}) {
        vk.vkDestroyImageView(device_, i->view, nullptr);
        vk.vkDestroyImage(device_, i->image, nullptr);
        backend_->allocator->Free(i->memory);
      }
      backend_->allocator->DestroyBuffer(staging_, staging_memory_);
      backend_->allocator->DestroyBuffer(params_, params_memory_);
      vk.vkDestroyFence(device_, fence_, nullptr);
      vk.vkDestroyCommandPool(device_, command_pool_, nullptr);
    }
    // The base comes last because the device and allocator used above belong to its backend.
    VkFixture::TearDown();
  }

  // Makes a 2D colour image with one level and one layer. It starts in the undefined layout, so
  // its first barrier must come from there. Failures are EXPECTs because ASSERT needs a function
  // that returns void.
  Image MakeImage(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage) {
    VkFunctionTable& vk = Vk();
    Image out;
    out.format = format;
    out.width = width;
    out.height = height;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    EXPECT_EQ(vk.vkCreateImage(device_, &info, nullptr, &out.image), VK_SUCCESS);
    EXPECT_EQ(backend_->allocator->AllocateImageMemory(out.image, &out.memory), VK_SUCCESS);
    // The view comes after the memory, since Vulkan wants an image bound before a view of it is
    // made.
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = out.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    EXPECT_EQ(vk.vkCreateImageView(device_, &view, nullptr, &out.view), VK_SUCCESS);
    return out;
  }

  // Clamping keeps reads beyond the border on the edge pixels; repeating would bring in the
  // opposite side of the picture.
  VkSampler MakeSampler(VkFilter filter) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = info.minFilter = filter;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW =
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxLod = 1000;
    VkSampler sampler = VK_NULL_HANDLE;
    EXPECT_EQ(Vk().vkCreateSampler(device_, &info, nullptr, &sampler), VK_SUCCESS);
    return sampler;
  }

  // The images, tables, samplers, descriptor layout from the compiled passes and their
  // pipelines.
  void MakeStage() {
    VkFunctionTable& vk = Vk();
    // Targets are drawn by one pass and sampled by a later one, so they need both usages.
    constexpr VkImageUsageFlags kTarget =
        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Uploaded images are filled by a buffer copy and then sampled.
    constexpr VkImageUsageFlags kUpload =
        VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    source_ = MakeImage(VK_FORMAT_B8G8R8A8_UNORM, kSize, kSize, kUpload);
    edges_ = MakeImage(VK_FORMAT_R8G8_UNORM, kSize, kSize, kTarget);
    weights_ = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize, kTarget);
    // The last target is also copied back to the staging buffer, hence the extra transfer usage.
    blend_ = MakeImage(VK_FORMAT_B8G8R8A8_UNORM, kSize, kSize,
                       kTarget | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    area_ = MakeImage(VK_FORMAT_R8G8_UNORM, kSmaaAreaWidth, kSmaaAreaHeight, kUpload);
    search_ = MakeImage(VK_FORMAT_R8_UNORM, kSmaaSearchWidth, kSmaaSearchHeight, kUpload);
    linear_ = MakeSampler(VK_FILTER_LINEAR);
    point_ = MakeSampler(VK_FILTER_NEAREST);

    VkBufferCreateInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    buffer.size = kStagingBytes;
    // One buffer serves both ways: pictures and tables are copied out of it, and the result is
    // copied back into it.
    buffer.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    // Coherent memory lets the test write and read the mapping without flush or invalidate calls.
    VkBufferMemory host{VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                        0, true};
    ASSERT_EQ(backend_->allocator->CreateBuffer(buffer, host, &staging_, &staging_memory_),
              VK_SUCCESS);
    // Eight floats of four bytes, the same range that WriteSet binds.
    buffer.size = 32;
    buffer.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    ASSERT_EQ(backend_->allocator->CreateBuffer(buffer, host, &params_, &params_memory_),
              VK_SUCCESS);
    // One texel's size, then the picture's size: 1/64 = 0.015625 twice, then 64 twice. The last
    // four floats stay zero.
    const float rtm[8] = {1.0f / kSize, 1.0f / kSize, float(kSize), float(kSize), 0, 0, 0, 0};
    std::memcpy(params_memory_->mapped, rtm, sizeof rtm);
    auto* bytes = static_cast<uint8_t*>(staging_memory_->mapped);
    // The tables are written once. Run overwrites the source and read-back ranges alone, so they
    // are still there for later runs.
    std::memcpy(bytes + kAreaAt, SmaaAreaTable().data(), kSmaaAreaBytes);
    std::memcpy(bytes + kSearchAt, SmaaSearchTable().data(), kSmaaSearchBytes);

    VkCommandPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Run begins the same command buffer again, and that implicit reset is allowed only for pools
    // with this flag.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = backend_->queue_family;
    ASSERT_EQ(vk.vkCreateCommandPool(device_, &pool, nullptr, &command_pool_), VK_SUCCESS);
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = command_pool_;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    ASSERT_EQ(vk.vkAllocateCommandBuffers(device_, &allocate, &commands_), VK_SUCCESS);
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    ASSERT_EQ(vk.vkCreateFence(device_, &fence, nullptr, &fence_), VK_SUCCESS);

    // Shaders, and the union of their bindings in one set.
    const std::string& text = SmaaShaderText();
    const auto vs = CompileHlsl(text, HlslStage::kVertex, "vs");
    ASSERT_TRUE(vs.ok) << vs.log;
    // Keyed by binding number, so a resource that several passes use gives one layout entry.
    std::map<int, VkDescriptorType> bindings;
    std::vector<testing::HlslCompileResult> passes;
    for (const char* name : kPasses) {
      passes.push_back(CompileHlsl(text, HlslStage::kPixel, name));
      ASSERT_TRUE(passes.back().ok) << passes.back().log;
      for (const auto& [item, binding] : passes.back().bindings) {
        // The type is told from the name: "B" is the uniform block, a name with "Sampler" in it is
        // a sampler, and the rest are images. A new resource in the text must fit this naming.
        bindings[binding] = item == "B" ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                            : item.find("Sampler") != std::string::npos
                                ? VK_DESCRIPTOR_TYPE_SAMPLER
                                : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        binding_of_[item] = binding;
      }
    }
    std::vector<VkDescriptorSetLayoutBinding> entries;
    for (const auto& [binding, type] : bindings) {
      // The bindings are visible to the fragment stage alone, so the vertex entry must not read
      // any of them.
      entries.push_back({uint32_t(binding), type, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
    }
    VkDescriptorSetLayoutCreateInfo set{};
    set.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    set.bindingCount = uint32_t(entries.size());
    set.pBindings = entries.data();
    ASSERT_EQ(vk.vkCreateDescriptorSetLayout(device_, &set, nullptr, &set_layout_), VK_SUCCESS);
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &set_layout_;
    ASSERT_EQ(vk.vkCreatePipelineLayout(device_, &layout, nullptr, &layout_), VK_SUCCESS);
    // Room for three sets of one uniform buffer, two samplers and three images: 3, 6 and 9.
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 3},
                                          {VK_DESCRIPTOR_TYPE_SAMPLER, 6},
                                          {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 9}};
    VkDescriptorPoolCreateInfo descriptor_pool{};
    descriptor_pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    descriptor_pool.maxSets = 3;
    descriptor_pool.poolSizeCount = 3;
    descriptor_pool.pPoolSizes = sizes;
    ASSERT_EQ(vk.vkCreateDescriptorPool(device_, &descriptor_pool, nullptr, &pool_), VK_SUCCESS);
    const VkDescriptorSetLayout layouts[3] = {set_layout_, set_layout_, set_layout_};
    VkDescriptorSetAllocateInfo sets{};
    sets.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    sets.descriptorPool = pool_;
    sets.descriptorSetCount = 3;
    sets.pSetLayouts = layouts;
    ASSERT_EQ(vk.vkAllocateDescriptorSets(device_, &sets, sets_), VK_SUCCESS);
    // Each pass's inputs as the present gives them; the rest filled so every binding holds
    // something.
    WriteSet(sets_[0], {&source_, &area_, &search_});
    // The set's index is the pass's index. A pass's own target is kept out of its set: weights_ is
    // written by pass 1, so it first appears in set 2.
    WriteSet(sets_[1], {&edges_, &area_, &search_});
    // The blend reads the source as t0 and the weights as t1, so the weights pass has to run
    // before it.
    WriteSet(sets_[2], {&source_, &weights_, &search_});

    MakePipelines(vs.spirv, passes);
  }

  // Expects modules_ and pipelines_ to be empty: the vertex module must land at index 0, where the
  // loop picks it up for all three pipelines.
  void MakePipelines(const std::vector<uint32_t>& vs,
                     const std::vector<testing::HlslCompileResult>& passes) {
    modules_.push_back(Module(vs));
    // In pass order. With dynamic rendering a pipeline names its attachment format itself, and it
    // must match the image drawn to.
    const VkFormat formats[] = {edges_.format, weights_.format, blend_.format};
    for (size_t i = 0; i < 3; ++i) {
      modules_.push_back(Module(passes[i].spirv));
      pipelines_.push_back(Pipeline(modules_[0], modules_.back(), kPasses[i], formats[i]));
    }
  }

  // The passes from another text, with the same bindings.
  void UseText(const std::string& text) {
    // No wait is needed before destroying, because Run returns after its fence has signalled. The
    // layout and the written sets stay, so the new text must keep the binding numbers of the old
    // one.
    VkFunctionTable& vk = Vk();
    for (VkPipeline p : pipelines_) vk.vkDestroyPipeline(device_, p, nullptr);
    for (VkShaderModule m : modules_) vk.vkDestroyShaderModule(device_, m, nullptr);
    // Emptied at once, so the new vertex module becomes modules_[0] and a failed compile does not
    // leave TearDown destroying the old handles again.
    pipelines_.clear();
    modules_.clear();
    const auto vs = CompileHlsl(text, HlslStage::kVertex, "vs");
    ASSERT_TRUE(vs.ok) << vs.log;
    std::vector<testing::HlslCompileResult> passes;
    for (const char* name : kPasses) {
      passes.push_back(CompileHlsl(text, HlslStage::kPixel, name));
      ASSERT_TRUE(passes.back().ok) << passes.back().log;
    }
    MakePipelines(vs.spirv, passes);
  }

  // Fills one set by resource name. The textures become t0, t1 and t2 in order, so the list needs
  // at least three.
  void WriteSet(VkDescriptorSet set, std::vector<const Image*> textures) {
    std::vector<VkWriteDescriptorSet> writes;
    // Sized up front, two samplers and three textures, because the writes keep pointers into it
    // and growth would move the elements.
    std::vector<VkDescriptorImageInfo> images(5);
    VkDescriptorBufferInfo buffer{params_, 0, 32};
    auto write = [&](const char* name, VkDescriptorType type, VkDescriptorImageInfo* image) {
      auto found = binding_of_.find(name);
      // A name that no pass binds has no entry in the layout, and writing it would be invalid.
      if (found == binding_of_.end()) return;
      VkWriteDescriptorSet w{};
      w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
      w.dstSet = set;
      w.dstBinding = uint32_t(found->second);
      w.descriptorCount = 1;
      w.descriptorType = type;
      w.pImageInfo = image;
      // A null image marks the uniform buffer's write.
      if (image == nullptr) w.pBufferInfo = &buffer;
      writes.push_back(w);
    };
    write("B", VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, nullptr);
    // A sampler descriptor uses neither view nor layout, so both stay empty.
    images[0] = {linear_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    images[1] = {point_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    write("LinearSampler", VK_DESCRIPTOR_TYPE_SAMPLER, &images[0]);
    write("PointSampler", VK_DESCRIPTOR_TYPE_SAMPLER, &images[1]);
    const char* names[] = {"t0", "t1", "t2"};
    for (size_t i = 0; i < 3; ++i) {
      // The layout named here must hold when the draw runs; Upload and Pass both leave their
      // images in it.
      images[2 + i] = {VK_NULL_HANDLE, textures[i]->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
      write(names[i], VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, &images[2 + i]);
    }
    Vk().vkUpdateDescriptorSets(device_, uint32_t(writes.size()), writes.data(), 0, nullptr);
  }

  VkShaderModule Module(const std::vector<uint32_t>& spirv) {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants the size in bytes, and the vector counts 32-bit words.
    info.codeSize = spirv.size() * 4;
    info.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    EXPECT_EQ(Vk().vkCreateShaderModule(device_, &info, nullptr, &module), VK_SUCCESS);
    return module;
  }

  // The entry names must be those the modules were compiled with, and the format that of the
  // target the pass draws to.
  VkPipeline Pipeline(VkShaderModule vs, VkShaderModule fs, const char* entry, VkFormat format) {
    PipelineDesc desc(vs, "vs", fs, entry, layout_);
    desc.colour_format = format;
    VkResult result = VK_SUCCESS;
    const VkPipeline pipeline = desc.Make(device_, VK_NULL_HANDLE, &result);
    EXPECT_EQ(result, VK_SUCCESS);
    return pipeline;
  }

  // Waits for all earlier commands and holds back all later ones, which suits any step here
  // without a choice of stages. Coming from the undefined layout drops the old contents, so that
  // is used where the image is filled anew.
  void Barrier(const Image& image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    Vk().vkCmdPipelineBarrier(commands_, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                              VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr, 1,
                              &barrier);
  }

  // Records the copy without running it: the staging bytes at the offset must stay unchanged until
  // the submit has finished. Row length and height are left at zero, which means tightly packed
  // rows.
  void Upload(const Image& image, VkDeviceSize at) {
    Barrier(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy copy{};
    copy.bufferOffset = at;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {image.width, image.height, 1};
    Vk().vkCmdCopyBufferToImage(commands_, staging_, image.image,
                                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    Barrier(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  }

  // The index picks both the pipeline and the descriptor set. The target comes out ready for
  // sampling, so the next pass can read it straight away.
  void Pass(size_t index, const Image& target, bool clear) {
    VkFunctionTable& vk = Vk();
    Barrier(target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfoKHR colour{};
    colour.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO_KHR;
    colour.imageView = target.view;
    colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The clear value is zero from the braces above, so pixels a pass leaves unwritten read as no
    // edge or no weight. Without a clear the old contents are undefined, so the pass must write
    // the whole target.
    colour.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfoKHR rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO_KHR;
    rendering.renderArea = {{0, 0}, {kSize, kSize}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &colour;
    vk.vkCmdBeginRenderingKHR(commands_, &rendering);
    // Flipped, as the present sets it: the text's uv runs top down.
    const VkViewport viewport{0, float(kSize), float(kSize), -float(kSize), 0, 1};
    const VkRect2D scissor{{0, 0}, {kSize, kSize}};
    vk.vkCmdSetViewport(commands_, 0, 1, &viewport);
    vk.vkCmdSetScissor(commands_, 0, 1, &scissor);
    vk.vkCmdBindPipeline(commands_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines_[index]);
    vk.vkCmdBindDescriptorSets(commands_, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1,
                               &sets_[index], 0, nullptr);
    // No vertex buffer is bound, so the vertex entry has to make its three corners from the vertex
    // number.
    vk.vkCmdDraw(commands_, 3, 1, 0, 0);
    vk.vkCmdEndRenderingKHR(commands_);
    // Makes the colour writes visible to whatever reads the image next, besides changing the
    // layout.
    Barrier(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  }

  // The three passes over the picture; the blend target's grey (its green byte) back.
  Grey Run(const Grey& picture) {
    VkFunctionTable& vk = Vk();
    auto* bytes = static_cast<uint8_t*>(staging_memory_->mapped);
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
      const uint8_t g = picture.v[i];
      // Blue, green and red are equal, so the channel order does not matter, and alpha is opaque.
      const uint8_t pixel[4] = {g, g, g, 255};
      std::memcpy(bytes + kSourceAt + i * 4, pixel, 4);
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    // Also resets what the previous run recorded.
    EXPECT_EQ(vk.vkBeginCommandBuffer(commands_, &begin), VK_SUCCESS);
    Upload(source_, kSourceAt);
    Upload(area_, kAreaAt);
    Upload(search_, kSearchAt);
    // The order is fixed: weights are worked out from the edges, and the blend from the weights.
    // The first two targets are cleared, the last is not.
    Pass(0, edges_, true);
    Pass(1, weights_, true);
    Pass(2, blend_, false);
    // Pass left the target in the sampling layout, which is therefore where this barrier starts.
    Barrier(blend_, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy copy{};
    copy.bufferOffset = kReadAt;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {kSize, kSize, 1};
    vk.vkCmdCopyImageToBuffer(commands_, blend_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                              staging_, 1, &copy);
    VkBufferMemoryBarrier host{};
    host.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    // The fence tells that the copy is done, but the host may read its bytes only after this
    // transfer-to-host dependency.
    host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    host.srcQueueFamilyIndex = host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    host.buffer = staging_;
    host.size = VK_WHOLE_SIZE;
    vk.vkCmdPipelineBarrier(commands_, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                            0, 0, nullptr, 1, &host, 0, nullptr);
    EXPECT_EQ(vk.vkEndCommandBuffer(commands_), VK_SUCCESS);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands_;
    EXPECT_EQ(vk.vkQueueSubmit(backend_->queue, 1, &submit, fence_), VK_SUCCESS);
    EXPECT_EQ(vk.vkWaitForFences(device_, 1, &fence_, VK_TRUE, UINT64_MAX), VK_SUCCESS);
    // A fence must be unsignalled when it is submitted, so it is reset for the next run.
    vk.vkResetFences(device_, 1, &fence_);
    Grey out;
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
      const uint8_t* pixel = bytes + kReadAt + i * 4;
      // Equal channels went in, so blue and red must come out equal too; a difference means the
      // channels were not blended alike.
      EXPECT_EQ(pixel[0], pixel[2]) << "not grey at " << i;
      out.v[i] = pixel[1];
    }
    return out;
  }

  static constexpr const char* kPasses[3] = {"edges", "weights", "blend"};
  // The staging buffer's map: source at 0, read-back at 64 * 64 * 4 = 16384, search table at
  // 32768, area table at 33792.
  static constexpr VkDeviceSize kSourceAt = 0;
  static constexpr VkDeviceSize kReadAt = kSize * kSize * 4;
  static constexpr VkDeviceSize kSearchAt = kReadAt * 2;
  // The search table has 1024 bytes to itself; a longer one would run into the area table.
  static constexpr VkDeviceSize kAreaAt = kSearchAt + 1024;
  static constexpr VkDeviceSize kStagingBytes = kAreaAt + kSmaaAreaBytes;

  VkDevice device_ = VK_NULL_HANDLE;
  Image source_, edges_, weights_, blend_, area_, search_;
  VkSampler linear_ = VK_NULL_HANDLE, point_ = VK_NULL_HANDLE;
  VkBuffer staging_ = VK_NULL_HANDLE, params_ = VK_NULL_HANDLE;
  VkAllocation *staging_memory_ = nullptr, *params_memory_ = nullptr;
  VkCommandPool command_pool_ = VK_NULL_HANDLE;
  VkCommandBuffer commands_ = VK_NULL_HANDLE;
  VkFence fence_ = VK_NULL_HANDLE;
  // Resource name to binding number, filled from the compiled passes in MakeStage and kept when
  // UseText swaps the shaders.
  std::map<std::string, int> binding_of_;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  VkDescriptorSet sets_[3] = {};
  // The vertex module first, then one for each pass, while pipelines_ starts with pass 0.
  std::vector<VkShaderModule> modules_;
  std::vector<VkPipeline> pipelines_;
};

// True for 45 to 215, so a pixel a few levels off either grey does not count as blended.
bool Between(uint8_t v) {
  return v > kDark + 4 && v < kLight - 4;
}

TEST_F(SmaaPicture, BlendsADiamondsDiagonalEdgesAndKeepsItsFlatAreas) {
  // |x - 31.5| + |y - 31.5| < 20 around the picture's middle.
  const Grey picture =
      Draw([](int x, int y) { return std::abs(2 * x - 63) + std::abs(2 * y - 63) < 40; });
  const Grey out = Run(picture);
  // Counts of edge pixels on the four sides, and of those that came out between the two greys.
  int boundary = 0, blended = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      // The pixels on either side of the stair have 38 and 40 here.
      const int sum = std::abs(2 * int(x) - 63) + std::abs(2 * int(y) - 63);
      // Both terms are odd, so the sum is even: 38 is the last light ring and 40 the first dark
      // one. For example (31, 13) gives 1 + 37 = 38 and (31, 12) gives 1 + 39 = 40. Anything off
      // these two rings must come back unchanged.
      if (sum != 38 && sum != 40) {
        ASSERT_EQ(out.at(x, y), picture.at(x, y)) << x << "," << y;
      } else if (std::abs(2 * int(x) - 63) > 6 && std::abs(2 * int(y) - 63) > 6) {
        // The sides away from the four tips.
        ++boundary;
        blended += Between(out.at(x, y));
      }
    }
  }
  // With both terms at 7 or more, 13 pairs add up to 38 and 14 to 40; over four quarters that is
  // 52 + 56 = 108 pixels. This guards the share below against an almost empty count.
  EXPECT_GT(boundary, 100);
  // Of 108 pixels at least 97 must be blended.
  EXPECT_GE(blended, boundary * 9 / 10) << blended << " of " << boundary;

  // When it is set, the file is written and then loaded again below, so that run compares the
  // picture with itself.
  if (std::getenv("SMAA_GOLDEN_UPDATE") != nullptr) {
    std::vector<uint8_t> rgba;
    for (uint8_t g : out.v) rgba.insert(rgba.end(), {g, g, g, 255});
    ASSERT_TRUE(WritePngFile(kGolden, kSize, kSize, rgba));
  }
  PackPicture golden;
  ASSERT_TRUE(LoadPngFile(kGolden, golden)) << kGolden;
  ASSERT_EQ(golden.width, kSize);
  ASSERT_EQ(golden.height, kSize);
  // The sum of all differences. A single level is let through for rounding, but more than 16 in
  // the whole picture means the result has drifted.
  int off = 0;
  for (uint32_t i = 0; i < kSize * kSize; ++i) {
    // Byte 1 of the RGBA pixel is green, the same channel that Run returns.
    const int d = std::abs(int(golden.levels[0][i * 4 + 1]) - int(out.v[i]));
    ASSERT_LE(d, 1) << "pixel " << i % kSize << "," << i / kSize;
    off += d;
  }
  EXPECT_LE(off, 16);
}

TEST_F(SmaaPicture, BlendsAShallowStairAlongItsSteps) {
  // A boundary of slope 1/4 across the whole width: steps of four pixels.
  const Grey picture = Draw([](int x, int y) { return 4 * y >= x + 100; });
  const Grey out = Run(picture);
  int steps = 0, blended = 0;
  // Four columns at either border are left out, which leaves x from 4 to 59, or 56 columns.
  for (uint32_t x = 4; x + 4 < kSize; ++x) {
    // The quotient rounded up, the first row with 4 * y >= x + 100. For x = 4 it is 107 / 4 = 26,
    // for x = 5 it is 108 / 4 = 27.
    const uint32_t first_light = (x + 100 + 3) / 4;
    for (uint32_t y = 0; y < kSize; ++y) {
      // Two rows on either side of the boundary may change: with the first light row at 26, rows
      // 24 to 27. Adding 2 to y keeps the unsigned arithmetic from going below zero.
      if (y + 2 < first_light || y > first_light + 1) {
        ASSERT_EQ(out.at(x, y), picture.at(x, y)) << x << "," << y;
      }
    }
    // Along each step the blending fades from its ends towards its middle.
    ++steps;
    // One blended pixel on either side of the boundary is enough for the column.
    blended += Between(out.at(x, first_light)) || Between(out.at(x, first_light - 1));
  }
  // At least 42 of the 56 columns; the rest may lie where the fade has run out.
  EXPECT_GE(blended, steps * 3 / 4) << blended << " of " << steps;
}

// The comparison is exact, without a tolerance: a line that has no step gives the passes nothing
// to smooth, even where it meets the picture's border. The flat picture covers the case with no
// edge at all. Three runs in one test also go through recording the command buffer again.
TEST_F(SmaaPicture, KeepsStraightEdgesAsTheyAre) {
  const Grey horizontal = Draw([](int, int y) { return y >= 29; });
  EXPECT_EQ(Run(horizontal).v, horizontal.v);
  const Grey vertical = Draw([](int x, int) { return x < 17; });
  EXPECT_EQ(Run(vertical).v, vertical.v);
  const Grey flat = Draw([](int, int) { return false; });
  EXPECT_EQ(Run(flat).v, flat.v);
}

TEST_F(SmaaPicture, KeepsMostOfASquaresCornerSharp) {
  // Covers 20 to 43 both ways, so (20, 20) is its top left corner pixel.
  const Grey square = Draw([](int x, int y) { return x >= 20 && x < 44 && y >= 20 && y < 44; });
  // Run before UseText, which replaces the pipelines that hold the preset.
  const Grey kept = Run(square);
  std::string text = SmaaShaderText();
  const std::string preset = "#define SMAA_CORNER_ROUNDING 25\n";
  // The line must match to the letter, newline included. Without this stop, replace would be given
  // npos and throw.
  ASSERT_NE(text.find(preset), std::string::npos);
  text.replace(text.find(preset), preset.size(), "#define SMAA_CORNER_ROUNDING 100\n");
  UseText(text);
  const Grey rounded = Run(square);
  // Full rounding cuts the corner; the preset keeps a quarter of that.
  const int cut = std::abs(rounded.at(20, 20) - kLight), left = std::abs(kept.at(20, 20) - kLight);
  // Full rounding must take more than 40 levels off the corner, or the ratio below would compare
  // mere rounding noise.
  EXPECT_GT(cut, 40);
  // The preset still rounds a little, so an untouched corner fails as well.
  EXPECT_GT(left, 0);
  // The preset may lose less than a third of the full cut: with a cut of 60, at most 19. A true
  // quarter would be 15, which leaves some slack.
  EXPECT_LT(left * 3, cut) << left << " of " << cut;
  // Outside the sides' middles nothing moves; inside, the preset leaves them all but sharp.
  for (const Grey* g : {&kept, &rounded}) {
    // The dark pixels just above the top side and just left of the left side, near their middles.
    EXPECT_EQ(g->at(31, 19), kDark);
    EXPECT_EQ(g->at(19, 32), kDark);
    // Inside the side some change is allowed, as long as it stays smaller than at the fully
    // rounded corner.
    EXPECT_LT(std::abs(g->at(31, 20) - kLight), cut);
  }
  // With the preset the light pixels at the sides' middles may move by four levels, the same
  // margin Between uses.
  EXPECT_LE(std::abs(kept.at(31, 20) - kLight), 4);
  EXPECT_LE(std::abs(kept.at(20, 32) - kLight), 4);
}

}  // namespace
}  // namespace qv::gpu::smaa_picture_test
