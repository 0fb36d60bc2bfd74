// Whole draws that sample textures: the game's texels, pack pictures, the target being drawn
// into and a depth target, read back as pictures; and a second run that warms up what the
// first one drew.
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "gpu/core/content_hash.h"
#include "gpu/core/guest_range.h"
#include "gpu/core/swizzle.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/up/image_writer.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/draw_recording.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/spirv_compiler.h"
#include "gpu/vulkan/testing/draw_pair.h"
#include "gpu/vulkan/testing/texture_guest.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"
#include "runtime/memory.h"

namespace qv::gpu::textured_draws_test {
namespace {

using testing::PairVertex;

// The colour and depth targets under test are known by these addresses. A texture description that
// names one of them with the target's size makes StageTexture sample the target instead of
// decoding texels.
constexpr uint32_t kColour = 0x200010;
constexpr uint32_t kDepth = 0x300010;
constexpr uint32_t kHeader = 0x500000;
constexpr uint32_t kTexels = 0x01000000;
constexpr uint32_t kTexelBytes = 0x00100000;
// Four times the side of the 4 x 4 test textures, so one texel covers exactly 4 x 4 pixels and the
// pictures can be compared exactly.
constexpr uint32_t kSize = 16;
constexpr uint32_t kA8R8G8B8 = 0x06;
constexpr uint32_t kD24S8 = 0x2A;

// Returns the sampled texel unchanged, so the pixels read back must equal the planted texels bit
// for bit.
constexpr char kSampledPixelHlsl[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 d0 : COLOR0;\n"
    "    float4 tc0 : TEXCOORD0;\n"
    "};\n"
    "Texture2D tex0 : register(t0);\n"
    "SamplerState smp0 : register(s0);\n"
    "float4 main(VOut i) : SV_Target { return tex0.Sample(smp0, i.tc0.xy); }\n";
// White where the stored depth passes the comparison with 0.5.
constexpr char kDepthPixelHlsl[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 d0 : COLOR0;\n"
    "    float4 tc0 : TEXCOORD0;\n"
    "};\n"
    "Texture2D<float> tex0 : register(t0);\n"
    "SamplerComparisonState smp0 : register(s0);\n"
    "float4 main(VOut i) : SV_Target {\n"
    "    float d = tex0.SampleCmpLevelZero(smp0, i.tc0.xy, 0.5);\n"
    "    return float4(d, d, d, 1);\n"
    "}\n";

using testing::TextureDescs;
using testing::TexturePacksOff;

// Texel uploads and image copies, counted through the function table.
int buffer_copies = 0;
int image_copies = 0;
// Pipelines can also be made on the backend's warm-up thread. The id lets the counter below take
// in just those made on the test's own thread, while drawing.
std::thread::id test_thread;
int pipelines_made_here = 0;
// The entries the counting wrappers forward to. Like the counters it lives at namespace scope,
// because the wrappers are plain function pointers and cannot capture anything.
VkFunctionTable real_table;

// Draws a full-target quad with stage 0 bound and reads the target back. A test plants texels,
// describes them with Texture(), plants the shaders for the resulting keys and then calls Draw().
// Copies and pipeline creations are counted by wrappers in the Vulkan function table, so a test
// can tell a reused texture from one uploaded again.
class VkTexturedDraws : public testing::VkGuestFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(memory::Reserve());
    ASSERT_TRUE(memory::Commit(testing::kFakeGuestBase, testing::kFakeGuestSize));
    ASSERT_TRUE(memory::Commit(kTexels, kTexelBytes));
    // Texels left by an earlier test would otherwise still be in guest memory.
    std::memset(memory::Base() + kTexels, 0, kTexelBytes);
    VkGuestFixture::SetUp();
    ResetDrawLinesForTest();
    ResetDrawFlowLinesForTest();
    VkShellServices services;
    services.guest = testing::FakeGuestServices();
    // StageTexture calls this for textures it does not hash in full. Without the function it would
    // use 0 as their hash.
    services.guest.hash = &HashGuestMemory;
    testing::UseTextureGuest(services);
    InstallVulkanBackend(services);
    backend_->render_scale = 1.0f;
    buffer_copies = 0;
    image_copies = 0;
    pipelines_made_here = 0;
    test_thread = std::this_thread::get_id();
    // The real entries must be saved before the wrappers go in. In the other order real_table
    // would hold the wrappers, and each of them would call itself without end.
    real_table = Vk();
    CountCopies();

    state_.color_target = Surface(kColour, kSize, kSize);
    // regs is indexed by 32-bit words, so byte offsets are divided by four.
    state_.regs[0x358 / 4] = 0x01010101;
    // Point sampling, clamped.
    for (uint32_t index : {0u, 1u, 2u}) state_.texture_stages[index] = 3;
    state_.texture_stages[3] = 1;
    state_.texture_stages[4] = 1;
    const float s = static_cast<float>(kSize);
    // Two triangles cover the whole target, with texture coordinates running from 0 to 1 across
    // its 16 pixels.
    vertices_ = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {s, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                 {0, s, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {s, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                 {s, s, 0.5f, 1, 0xFFFFFFFF, 1, 1}, {0, s, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
    testing::PlantPairRecord(vertices_, record_);
  }
  void TearDown() override {
    // The table outlives the fixture, so the wrappers come out before the base class takes the
    // backend down.
    Vk() = real_table;
    testing::VkGuestFixture::TearDown();
  }

  static void CountCopies() {
    // The unary plus turns the lambda into the plain function pointer that the table entry holds.
    // That conversion exists only for lambdas without captures.
    Vk().vkCmdCopyBufferToImage = +[](VkCommandBuffer c, VkBuffer b, VkImage i, VkImageLayout l,
                                      uint32_t n, const VkBufferImageCopy* r) {
      ++buffer_copies;
      real_table.vkCmdCopyBufferToImage(c, b, i, l, n, r);
    };
    Vk().vkCmdCopyImage = +[](VkCommandBuffer c, VkImage s, VkImageLayout sl, VkImage d,
                              VkImageLayout dl, uint32_t n, const VkImageCopy* r) {
      ++image_copies;
      real_table.vkCmdCopyImage(c, s, sl, d, dl, n, r);
    };
    Vk().vkCreateGraphicsPipelines = +[](VkDevice device, VkPipelineCache cache, uint32_t n,
                                         const VkGraphicsPipelineCreateInfo* infos,
                                         const VkAllocationCallbacks* callbacks,
                                         VkPipeline* pipelines) {
      // Counts calls rather than pipelines: one call with n = 3 adds one.
      if (std::this_thread::get_id() == test_thread) ++pipelines_made_here;
      return real_table.vkCreateGraphicsPipelines(device, cache, n, infos, callbacks, pipelines);
    };
  }

  // The vertex pair and a pixel shader sampling stage 0, under the keys the draw asks for
  // with these stage bytes.
  void PlantShaders(StageTextureInfo stage0, const char* pixel_hlsl = kSampledPixelHlsl) {
    // Both keys are computed from state_ and record_ as they stand, so this has to run after the
    // state, the texture and the vertices of the coming draw are set. A later change that alters a
    // key would leave the draw looking for a shader that was not planted.
    const VertexShaderKey key = MakeVertexShaderKey(state_, record_, testing::kPairTriangleList);
    const uint64_t vertex =
        VertexLiveKey(VertexShaderCacheKey(state_, record_, key), record_.topology);
    std::array<StageTextureInfo, kTextureStageCount> stages{};
    stages[0] = stage0;
    PixelShaderKey pixel_key;
    MakePixelShaderKey(pixel_key, state_, stages);
    // The pixel key takes this value from the vertex key, so the two planted shaders agree on it.
    pixel_key.edge_unstretch = key.edge_unstretch;
    ASSERT_NE(backend_->ShaderModule(vertex, testing::kDrawPairVertexHlsl, 0, "main"),
              VK_NULL_HANDLE);
    ASSERT_NE(backend_->ShaderModule(PixelLiveKey(pixel_key), pixel_hlsl, 1, "main"),
              VK_NULL_HANDLE);
  }

  void Draw() {
    // The vertices are handed over already assembled in record_, and the count of 6 fits the quad
    // from SetUp. The depth test plants 12 vertices and therefore issues that draw itself.
    backend_->Draw(&state_, {.primitive = testing::kPairTriangleList,
                             .count = 6,
                             .same_state = same_state_,
                             .prepared = &record_,
                             .prepared_ok = true});
  }

  SurfaceDesc& Texture(uint32_t address, uint32_t format, uint32_t w, uint32_t h) {
    // The same header is described anew at each call, so a second call changes what stage 0
    // samples without changing the header in state_.
    SurfaceDesc& desc = TextureDescs()[kHeader];
    // Clears what an earlier call or test left, such as a pitch or the cube flag, since the lines
    // below set only some of the fields.
    desc = SurfaceDesc{};
    desc.address = address;
    desc.format = format;
    desc.width = w;
    desc.height = h;
    desc.depth = 1;
    desc.levels = 1;
    state_.textures[0] = kHeader;
    return desc;
  }
  // Swizzled A8R8G8B8 texels of the picture (row after row).
  static void PlantSwizzled(const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
    // The bits of x and y are spread over separate masks and joined into one index. With x on bits
    // 0 and 2 and y on bits 1 and 3, the texel at (3, 0) goes to index 5, byte 20, though it is
    // number 3 in the row-after-row picture.
    const SwizzleMasks masks = SwizzleMasks::For(w, h, 1);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t index = Deposit(x, masks.x) | Deposit(y, masks.y);
        std::memcpy(memory::Base() + kTexels + index * 4, &pixels[size_t{y} * w + x], 4);
      }
  }
  VkTarget& Colour() {
    VkTarget* target = backend_->FindTarget(state_.color_target, false);
    EXPECT_NE(target, nullptr);
    return *target;
  }
  // The 4 x 4 picture enlarged four times, as point sampling draws it.
  static std::vector<uint32_t> Enlarged(const std::vector<uint32_t>& texels) {
    // Pixel (5, 9) takes texel (9 / 4) * 4 + 5 / 4 = 9, which is column 1 of row 2.
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) pixels.push_back(texels[(y / 4) * 4 + x / 4]);
    return pixels;
  }

  DeviceState state_;
  AssembledVertices record_;
  // The next draw's same-state flag.
  bool same_state_ = false;
  // A change here reaches the draw only after another PlantPairRecord call writes it into record_.
  std::vector<PairVertex> vertices_;
};

// Sixteen opaque colours that all differ, so a swapped row, column or channel shows. Texel 5 has
// red 80, green 175 and blue 80, which is 0xFF50AF50.
std::vector<uint32_t> Texels() {
  std::vector<uint32_t> texels;
  for (uint32_t i = 0; i < 16; ++i)
    texels.push_back(0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | (i % 4) * 80);
  return texels;
}

TEST_F(VkTexturedDraws, APointSampledTextureIsDrawnPixelExact) {
  const std::vector<uint32_t> texels = Texels();
  PlantSwizzled(texels, 4, 4);
  Texture(kTexels, kA8R8G8B8, 4, 4);
  PlantShaders({1, 0, 0, 0});
  Draw();
  EXPECT_TRUE(log_.Has("vulkan: the first draw was recorded")) << log_.Text();
  // One level of one layer makes exactly one buffer copy.
  EXPECT_EQ(buffer_copies, 1);
  VkTarget& colour = Colour();
  const std::vector<uint32_t> pixels = ReadColour(colour);
  EXPECT_EQ(pixels, Enlarged(texels));
  testing::ExpectGolden("textured_draw", pixels, kSize, kSize, 0);
  EXPECT_TRUE(ValidationErrors().empty());
}

// A draw may be repeated from the previous one only if nothing it samples needs another look. The
// 16 x 16 target makes the small texture one that is checked on every draw, which has to clear
// repeat_valid and keep the third draw from being a repeat despite its same-state flag.
TEST_F(VkTexturedDraws, ATextureCheckedOnEveryDrawStopsTheNextDrawFromRepeating) {
  // Small textures drawn into an off-screen target are checked on every draw.
  PlantSwizzled(Texels(), 4, 4);
  Texture(kTexels, kA8R8G8B8, 4, 4);
  PlantShaders({1, 0, 0, 0});
  // The first draw makes the entry; from the second on it is checked.
  Draw();
  EXPECT_FALSE(backend_->texture_cache.checked_this_draw());
  EXPECT_TRUE(backend_->repeat_valid);
  Draw();
  EXPECT_TRUE(backend_->texture_cache.checked_this_draw());
  EXPECT_FALSE(backend_->repeat_valid);
  same_state_ = true;
  Draw();
  EXPECT_EQ(backend_->draw_path.stats().repeats, 0u);
  EXPECT_EQ(backend_->draw_path.stats().draws, 3u);
  // The checks found the same hash each time, so the upload from the first draw is still the only
  // one.
  EXPECT_EQ(buffer_copies, 1);
}

TEST_F(VkTexturedDraws, APackPictureReplacesTheTextureAndF8SwitchesWithoutAnUpload) {
  VkBackend& b = *backend_;
  const std::vector<uint32_t> texels = Texels();
  PlantSwizzled(texels, 4, 4);
  const SurfaceDesc& desc = Texture(kTexels, kA8R8G8B8, 4, 4);
  // No palette goes into the hash here, just as UploadTexture passes a null palette for this
  // format. The picture's file name is built from this hash, so both sides must compute it alike.
  const uint64_t hash = desc.Hash(memory::Base() + kTexels, nullptr);
  std::vector<uint8_t> rgba;
  std::vector<uint32_t> pack;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t r = 250, g = static_cast<uint8_t>(i * 15), bl = static_cast<uint8_t>(60 + i);
    // The PNG takes bytes in the order red, green, blue, alpha, while pack holds the same colour
    // as the word read back from the target.
    rgba.insert(rgba.end(), {r, g, bl, 255});
    pack.push_back(0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | bl);
  }
  const std::filesystem::path folder = data_ / "textures";
  std::filesystem::create_directories(folder / "pack");
  ASSERT_TRUE(WritePngFile(folder / "pack" / PackFileName(4, 4, hash), 4, 4, rgba));
  // The index has to be filled before the first draw. UploadTexture looks for a replacement only
  // while it uploads, and unchanged texels are not uploaded again.
  ScanTexturePack(b.pack_index, folder, "dump");
  ASSERT_EQ(b.pack_index.entries.size(), 1u);
  PlantShaders({1, 0, 0, 0});

  Draw();
  ASSERT_EQ(b.texture_cache.ReplacementsForTest().size(), 1u);
  const std::vector<uint32_t> replaced = ReadColour(Colour());
  EXPECT_EQ(replaced, Enlarged(pack));
  testing::ExpectGolden("pack_replaced_draw", replaced, kSize, kSize, 0);

  // The first draw uploaded what both pictures need. Switching the packs off and on must add
  // nothing to this number, because both images stay alive and only the view handed out changes.
  const int uploads = buffer_copies;
  TexturePacksOff() = true;
  Draw();
  EXPECT_EQ(ReadColour(Colour()), Enlarged(texels));
  TexturePacksOff() = false;
  Draw();
  EXPECT_EQ(ReadColour(Colour()), Enlarged(pack));
  EXPECT_EQ(buffer_copies, uploads);
  // Without a palette the upper half of the cache key is zero, so the texture is found under its
  // address alone.
  EXPECT_EQ(b.texture_cache.TexturesForTest().at(kTexels).upload_count, 1u);
  EXPECT_TRUE(ValidationErrors().empty());
}

// An image cannot be an ordinary colour attachment and a sampled texture at once, so the backend
// samples a copy. The first draw gives the target a known picture, which the later draws must
// leave as it is.
TEST_F(VkTexturedDraws, SamplingTheColourTargetBeingDrawnCopiesItEveryTime) {
  VkBackend& b = *backend_;
  const std::vector<uint32_t> texels = Texels();
  PlantSwizzled(texels, 4, 4);
  Texture(kTexels, kA8R8G8B8, 4, 4);
  PlantShaders({1, 0, 0, 0});
  Draw();
  ASSERT_EQ(image_copies, 0);

  // The target drawn over itself, point for point: the picture stays.
  Texture(kColour, kA8R8G8B8, kSize, kSize);
  Draw();
  Draw();
  // Two draws make two copies: the second may not reuse the first, since the target has been drawn
  // into in between.
  EXPECT_EQ(image_copies, 2);
  EXPECT_EQ(b.readbacks.LastSampled(kColour), b.presented_serial);
  VkTarget& colour = Colour();
  EXPECT_NE(colour.sampling_picture.view, VK_NULL_HANDLE);
  testing::ExpectGolden("textured_draw", ReadColour(colour), kSize, kSize, 0);
  EXPECT_TRUE(ValidationErrors().empty());
}

TEST_F(VkTexturedDraws, AStageOnADepthTargetSamplesNearestWithItsComparison) {
  VkBackend& b = *backend_;
  // Depth 0.25 over the left half, 1.0 (cleared) over the right.
  const SurfaceRef colour = state_.color_target;
  // The first pass writes depth only, with no colour target bound. The colour target comes back
  // for the second pass.
  state_.color_target = SurfaceRef{};
  state_.depth_target = Surface(kDepth, kSize, kSize, true);
  state_.render_states[143] = 1;
  state_.regs[0x35C / 4] = 1;
  state_.regs[0x354 / 4] = 0x207;
  VkTarget* depth = b.FindTarget(state_.depth_target, true);
  ASSERT_NE(depth, nullptr);
  const float h = static_cast<float>(kSize) / 2;
  const std::vector<PairVertex> full = vertices_;
  // The first six vertices lay depth 1.0 over the whole target, and the next six put 0.25 over x
  // from 0 to 8. The order matters, as the second quad has to land on top of the first.
  vertices_ = {{0, 0, 1.0f, 1, 0, 0, 0},  {16, 0, 1.0f, 1, 0, 0, 0},  {0, 16, 1.0f, 1, 0, 0, 0},
               {16, 0, 1.0f, 1, 0, 0, 0}, {16, 16, 1.0f, 1, 0, 0, 0}, {0, 16, 1.0f, 1, 0, 0, 0},
               {0, 0, 0.25f, 1, 0, 0, 0}, {h, 0, 0.25f, 1, 0, 0, 0},  {0, 16, 0.25f, 1, 0, 0, 0},
               {h, 0, 0.25f, 1, 0, 0, 0}, {h, 16, 0.25f, 1, 0, 0, 0}, {0, 16, 0.25f, 1, 0, 0, 0}};
  testing::PlantPairRecord(vertices_, record_);
  ASSERT_TRUE(testing::PlantPairShaders(b, state_, record_));
  b.Draw(&state_, {.primitive = testing::kPairTriangleList,
                   .count = 12,
                   .same_state = same_state_,
                   .prepared = &record_,
                   .prepared_ok = true});

  // Sampled with linear filters asked for and SHADOWFUNC GREATER: 0.5 > depth.
  state_.color_target = colour;
  state_.render_states[143] = 0;
  state_.render_states[156] = 0x201;
  // Linear filters are requested on purpose, to show that a stage on a depth target does not take
  // them.
  state_.texture_stages[3] = 2;
  state_.texture_stages[4] = 2;
  vertices_ = full;
  testing::PlantPairRecord(vertices_, record_);
  Texture(kDepth, kD24S8, kSize, kSize);
  // kD24S8 is a depth format but not a 16-bit one, so StageTexture reports depth kind 1, and the
  // planted key has to carry the same.
  PlantShaders({1, 0, 1, 0}, kDepthPixelHlsl);
  Draw();
  const VkTarget& drawn = Colour();
  const std::vector<uint32_t> pixels = ReadColour(Colour());
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize);
  // On the left 0.5 > 0.25 passes and gives white. On the right 0.5 > 1.0 fails and gives black
  // with full alpha.
  EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[kSize - 1], 0xFF000000u);
  testing::ExpectGolden("depth_stage_draw", pixels, drawn.drawn_width, drawn.drawn_height, 0);

  // Both halves of the picture are flat, so a linear filter could show only near the edge between
  // them. The sampler description is therefore checked directly.
  VkSamplerBinding binding{true, 1, b.depth_format};
  const VkSamplerCreateInfo info = b.texture_cache.StageSamplerInfo(
      state_, 0, StageTextureInfo{1, 0, 1, 0}, binding, false, 0.0f, false);
  EXPECT_EQ(info.magFilter, VK_FILTER_NEAREST);
  EXPECT_EQ(info.minFilter, VK_FILTER_NEAREST);
  EXPECT_TRUE(ValidationErrors().empty());
}

// The second run is a new backend on the same data folder. It must make its pipeline on the
// warm-up thread from the stored list, so that the draw itself neither makes a pipeline nor
// compiles a shader.
TEST_F(VkTexturedDraws, ASecondRunWarmsUpWhatTheFirstDrewAndCompilesNothing) {
  PlantSwizzled(Texels(), 4, 4);
  Texture(kTexels, kA8R8G8B8, 4, 4);
  PlantShaders({1, 0, 0, 0});
  Draw();
  ASSERT_EQ(backend_->pipelines.made_drawing(), 1u);
  const std::filesystem::path list = app::ShaderCacheFolder() / "vk_pipelines.bin";
  ASSERT_TRUE(std::filesystem::exists(list));

  // The wrappers come out before the backend is replaced, so the new one does not start with them
  // in the table.
  Vk() = real_table;
  backend_.reset();
  ASSERT_TRUE(StartBackend()) << backend_->error;
  EXPECT_TRUE(
      log_.Has("vulkan: warming up 1 pipelines from earlier runs and 0 from the seed, 0 "
               "seed shaders\n"))
      << log_.Text();
  // The warm-up has to be finished before the draw, or whether the pipeline is ready would depend
  // on timing.
  if (backend_->pipelines.WarmUpThreadForTest().joinable())
    backend_->pipelines.WarmUpThreadForTest().join();
  // The table is saved again after the restart, so the wrappers forward to the entries the new
  // backend uses.
  real_table = Vk();
  CountCopies();
  backend_->render_scale = 1.0f;
  // Taken before PlantShaders, so its two ShaderModule calls are held to compiling nothing as
  // well.
  const uint64_t compiles = spirv::CompilesForTest();
  PlantShaders({1, 0, 0, 0});
  pipelines_made_here = 0;
  Draw();
  EXPECT_EQ(backend_->draw_path.stats().draws, 1u);
  EXPECT_EQ(backend_->pipelines.from_warmup(), 1u);
  EXPECT_EQ(backend_->pipelines.made_drawing(), 0u);
  EXPECT_EQ(pipelines_made_here, 0);
  EXPECT_EQ(spirv::CompilesForTest(), compiles);
  EXPECT_EQ(ReadColour(Colour()), Enlarged(Texels()));
  EXPECT_TRUE(ValidationErrors().empty());
}

}  // namespace
}  // namespace qv::gpu::textured_draws_test
