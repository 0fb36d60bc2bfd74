/*
 * Runs captures on a real backend and checks what they leave on disk: the exact lines of
 * frame.txt, the shader files and the pixels of the BMP pictures. The fixture installs a folder
 * service and a texture decoder, both plain functions that reach their data through function
 * statics. A test begins a capture, clears, draws or copies through the backend, ends it and then
 * reads the folder back. Command numbers link the parts: a picture's name carries the count of
 * commands logged before it was taken.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/snapshot.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/vertex_shader_key.h"
#include "gpu/shadergen/pixel_shader_key.h"
#include "gpu/vulkan/draw_pipelines.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/testing/draw_pair.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu::frame_capture_test {
namespace {

namespace fs = std::filesystem;

// Data addresses of the surfaces. They are 0x80000 apart, and 160 x 120 pixels of four bytes take
// 0x12C00, so the small ones do not overlap.
constexpr uint32_t kA = 0x200010;
constexpr uint32_t kB = 0x280010;
constexpr uint32_t kDepthA = 0x300010;
constexpr uint32_t kColourBits = 0xF0;
constexpr uint32_t kW = 160, kH = 120;

// A function static, because NewFolder is installed as a plain function pointer and cannot reach
// the fixture.
fs::path& CaptureRoot() {
  static fs::path root;
  return root;
}
fs::path NewFolder() {
  // The number runs on across the tests of one process, so captures do not share a folder.
  static int number = 0;
  const fs::path folder = CaptureRoot() / std::to_string(++number);
  fs::create_directories(folder);
  return folder;
}

// Maps a texture header's address to its description for DecodeTexture. SetUp empties it, as it
// outlives a test.
std::map<uint32_t, SurfaceDesc>& Textures() {
  static std::map<uint32_t, SurfaceDesc> textures;
  return textures;
}
// An address that was not planted fails to decode, and LogDraw then leaves the stage out of the
// line.
bool DecodeTexture(uint32_t header, SurfaceDesc* desc) {
  const auto found = Textures().find(header);
  if (found == Textures().end()) return false;
  *desc = found->second;
  return true;
}

// A capture BMP as B, G, R, A pixels, top row first; empty when it is not one.
std::vector<uint32_t> ReadBmp(const fs::path& path, uint32_t* width, uint32_t* height) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // 54 bytes are the file header of 14 and the info header of 40. The pixels follow directly.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return {};
  int32_t w, h;
  std::memcpy(&w, &bytes[18], 4);
  std::memcpy(&h, &bytes[22], 4);
  // A negative height marks a BMP with its top row first. A bottom-up file is refused here, since
  // the tests read pixels[0] as the top left.
  if (w <= 0 || h >= 0) return {};
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(-h);
  std::vector<uint32_t> pixels(size_t{*width} * *height);
  if (bytes.size() < 54 + pixels.size() * 4) return {};
  // On a little-endian machine the bytes CC 66 33 FF read as 0xFF3366CC, so pixels compare
  // directly with clear colours.
  std::memcpy(pixels.data(), &bytes[54], pixels.size() * 4);
  return pixels;
}

std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Within this namespace the name hides the class under test, which the tests reach as
// backend_->frame_capture.
class VkFrameCapture : public testing::VkGuestFixture {
 protected:
  void SetUp() override {
    testing::VkGuestFixture::SetUp();
    CaptureRoot() = data_ / "captures";
    Textures().clear();
    // Starts from the services already installed and replaces two, so the rest of the base
    // fixture's setup stays in force.
    VkShellServices services = ShellServices();
    services.new_capture_folder = &NewFolder;
    services.guest.decode_texture = &DecodeTexture;
    InstallVulkanBackend(services);
    // Kept so that a test may put fakes into the global function table.
    real_table_ = Vk();
  }
  void TearDown() override {
    // Restored before the base tears down, so the teardown runs on the real Vulkan functions.
    Vk() = real_table_;
    // The request is global, and one left set could begin a capture in a later test.
    app::FrameCaptureRequest.store(false);
    testing::VkGuestFixture::TearDown();
  }

  void Begin() {
    backend_->frame_capture.Begin();
    ASSERT_TRUE(backend_->frame_capture.Running());
    // A copy, so the folder can still be read after the backend is gone.
    folder_ = backend_->frame_capture.folder();
  }
  void End(const SurfaceRef& front = {}) { backend_->frame_capture.End(front); }

  // Builds a fresh state with nothing but the targets set. The default flags clear colour alone,
  // so a depth surface passed without other flags is bound but not cleared.
  void ClearColour(const SurfaceRef& colour, uint32_t argb, const SurfaceRef& depth = {},
                   uint32_t flags = kColourBits, float z = 1.0f) {
    DeviceState state;
    state.color_target = colour;
    state.depth_target = depth;
    backend_->Clear(&state, {}, flags, argb, z, 0);
  }

  std::vector<uint32_t> Picture(const std::string& name, uint32_t* w, uint32_t* h) {
    return ReadBmp(folder_ / (name + ".bmp"), w, h);
  }
  bool HasPicture(const std::string& name) const { return fs::exists(folder_ / (name + ".bmp")); }
  // Meant for use after the capture has ended: until the file is closed, part of the text may
  // still sit in the stdio buffer.
  std::string Text() const {
    std::ifstream in(folder_ / "frame.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  VkFunctionTable real_table_;
  fs::path folder_;
};

// The format must take exactly two unsigned values, in practice a command number and an address.
std::string Name(const char* format, uint32_t a, uint32_t b) {
  char name[64];
  std::snprintf(name, sizeof(name), format, a, b);
  return name;
}

// The first present takes the request and begins, the clear becomes command 0000, and the second
// present ends the capture. The exact match of the lines also shows that presents write none.
TEST_F(VkFrameCapture, TheKeyBeginsACaptureThatTheNextPresentEndsWithTheFinalPicture) {
  VkBackend& b = *backend_;
  const SurfaceRef front = Surface(kA, kW, kH);
  app::FrameCaptureRequest.store(true);
  b.Present(&front);
  ASSERT_TRUE(b.frame_capture.Running());
  EXPECT_FALSE(app::FrameCaptureRequest.load());
  folder_ = b.frame_capture.folder();
  ClearColour(front, 0xFF3366CC);
  b.Present(&front);
  EXPECT_FALSE(b.frame_capture.Running());
  EXPECT_TRUE(log_.Has("vulkan: frame captured to " + folder_.string())) << log_.Text();
  EXPECT_EQ(Lines(folder_ / "frame.txt"),
            std::vector<std::string>{"0000 clear rt 00200010 ds 00000000 flags F0 color FF3366CC "
                                     "z 1.000"});
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> final_picture = Picture("final", &w, &h);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  testing::ExpectGolden("capture_final", final_picture, w, h, 1);
  // The next present begins none of its own.
  b.Present(&front);
  EXPECT_FALSE(b.frame_capture.Running());
}

// Gives each field its own value where it can, so that a swapped pair in the long format string
// shows up in the text. LogDraw is called directly, without a draw.
TEST_F(VkFrameCapture, ADrawLineCarriesTheStateKeyBlockAndTexturesExactly) {
  VkBackend& b = *backend_;
  Begin();
  DeviceState state;
  // The surface header lies 0x10 bytes before the pixels. The line prints the second value, the
  // data address.
  state.color_target = {kA - 0x10, kA, 0, 0};
  state.depth_target = {kDepthA - 0x10, kDepthA, 0, 0};
  state.vertex_shader_handle = 0x11;
  state.pixel_shader = std::make_shared<PixelShader>();
  state.pixel_shader->definition[0] = 0xABCD;
  Matrix& world = state.transforms[kWorldTransform0];
  // The diagonal 2 3 4 1 and the row 5 6 7 appear in the line as "T256 2 3 4 1 / 5 6 7".
  world[0] = 2, world[5] = 3, world[10] = 4, world[15] = 1, world[12] = 5, world[13] = 6,
  world[14] = 7;
  state.transforms[kViewTransform][0] = 1.5f;
  state.regs[0x350 / 4] = 0x8006;
  state.regs[0x34C / 4] = 0x80FF0000;
  state.render_states[92] = 1;
  const uint32_t stage_states[] = {1, 2, 3, 2, 3, 1};  // address u v w, mag, min, mip
  for (uint32_t i = 0; i < 6; ++i) state.texture_stages[i] = stage_states[i];
  state.texture_stages[29] = 0xFF00FF00;
  // Stages 0 and 1 share a texture, and stage 3 has none and must not appear.
  state.textures = {0x50000, 0x50000, 0x60000, 0};
  Textures()[0x50000] = SurfaceDesc{0x50010, 0x6, 64, 32, 1, 1, 256};
  Textures()[0x60000] = SurfaceDesc{0x60010, 0x12, 16, 8, 1, 1, 64};

  VkPipelineKey key;
  key.blend_enable = 1;
  key.source_factor = 0x302;
  key.destination_factor = 0x303;
  key.depth_test = 1;
  key.depth_function = 0x203;
  key.depth_write = 1;
  key.depth_bias = -3;
  key.depth_bias_slope = 1.5f;
  key.cull_enable = 1;
  key.counter_clockwise = 1;
  key.colour_write_mask = 0xF;
  std::vector<uint8_t> block(kDrawBlockBytes);
  const auto put = [&](size_t at, float value) { std::memcpy(&block[at], &value, 4); };
  // The places LogDraw reads: c0 at 64, the two atest values at 52 and 48, the matrix at 560 and
  // the move pair at 1188 and 1192.
  for (int i = 0; i < 4; ++i) put(64 + i * 4, float(i + 1));
  put(52, 0.5f);
  put(48, 7.0f);
  for (int i = 0; i < 16; ++i) put(560 + i * 4, float(i + 1));
  put(1188, 0.25f);
  put(1192, -0.5f);
  VkStageTexture textures[4];
  StageTextureInfo kinds[4];
  for (int s = 0; s < 3; ++s) {
    textures[s].view = b.empty_textures[0].view;
    kinds[s].dimension = 1;
  }
  // Stage 2 is marked as a render target and stage 1 as a depth compare, which add " target" and "
  // compare" to their parts.
  textures[2].render_target = true;
  kinds[1].depthKind = 1;

  b.frame_capture.LogDraw(state, 5, 3, key, block.data(), true, textures, kinds);
  // The same call with depth_bound false: ds must read 0 although the state still names a depth
  // surface.
  b.frame_capture.LogDraw(state, 5, 3, key, block.data(), false, textures, kinds);
  End();
  const std::vector<std::string> lines = Lines(folder_ / "frame.txt");
  ASSERT_EQ(lines.size(), 1u);  // the draw path ends each line
  // Both calls print this part alike. They differ in the command number and the ds address.
  const std::string common =
      " cull 3 cw F c0 1.000 2.000 3.000 4.000 atest 0.5 7 wvp 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 "
      "16 | T256 2 3 4 1 / 5 6 7 | T2 1.5 0 0 0 / 0 0 0 | T3 0 0 0 0 / 0 0 0 | bop 8006 bcol "
      "80FF0000 fog 1 move 0.25 -0.5 | t0 00050000 fmt 6 64x32 addr 1 2 3 border FF00FF00 filter "
      "3 2 1 | t1 00050000 fmt 6 64x32 addr 0 0 0 border 00000000 filter 0 0 0 compare | t2 "
      "00060000 fmt 12 16x8 target addr 0 0 0 border 00000000 filter 0 0 0";
  EXPECT_EQ(lines[0],
            "0000 draw rt 00200010 ds 00300010 prim 5 count 3 vs 00000011 ps 0000ABCD blend 1 302 "
            "303 zen 1 203 zwrite 1 zbias -3 1.50" +
                common +
                "0001 draw rt 00200010 ds 00000000 prim 5 count 3 vs 00000011 ps 0000ABCD blend 1 "
                "302 303 zen 1 203 zwrite 1 zbias -3 1.50" +
                common);
  // Two stages and two draws of one texture collect it once; a target is not collected.
  ASSERT_EQ(b.frame_capture.CollectedTextures(), 0u);  // emptied at the end
}

// Three stages in two draws name 0x50000, six times in all, and one entry must result.
TEST_F(VkFrameCapture, ATextureIsCollectedOnceAndPicturedAtTheEnd) {
  VkBackend& b = *backend_;
  Begin();
  DeviceState state;
  state.textures = {0x50000, 0x50000, 0x50000, 0x60000};
  Textures()[0x50000] = SurfaceDesc{0x50010, 0x6, 1, 1, 1, 1, 4};
  Textures()[0x60000] = SurfaceDesc{0x60010, 0x6, 1, 1, 1, 1, 4};
  VkPipelineKey key;
  std::vector<uint8_t> block(kDrawBlockBytes);
  VkStageTexture textures[4];
  StageTextureInfo kinds[4];
  for (int s = 0; s < 4; ++s) {
    textures[s].view = b.empty_textures[0].view;
    textures[s].layout = b.empty_textures[0].layout;
    kinds[s].dimension = 1;
  }
  // The texture decodes but has no view, so the line names it as unbound and no picture of it is
  // written.
  textures[3].view = VK_NULL_HANDLE;
  b.frame_capture.LogDraw(state, 5, 3, key, block.data(), false, textures, kinds);
  b.frame_capture.LogDraw(state, 5, 3, key, block.data(), false, textures, kinds);
  ASSERT_EQ(b.frame_capture.CollectedTextures(), 1u);
  EXPECT_EQ(b.frame_capture.CollectedTextureAddress(0), 0x50000u);
  End();
  EXPECT_NE(Text().find(" | t3 00060000 fmt 6 1x1 unbound"), std::string::npos) << Text();
  uint32_t w = 0, h = 0;
  EXPECT_EQ(Picture("tex_00050000", &w, &h).size(), 1u);
  EXPECT_FALSE(HasPicture("tex_00060000"));
}

// Sends whole draws through the backend, so CaptureDrawStart and CaptureDraw are called by the
// draw path itself.
class VkCapturedDraws : public VkFrameCapture {
 protected:
  void Draw(float x) {
    // A triangle 60 wide and 90 high with its corner at x, in one colour. Draws at 10, 50 and 90
    // reach x = 150 at most, inside the 160 of the target.
    vertices_ = {{x, 10, 0.5f, 1, 0xFF20C040, 0, 0},
                 {x + 60, 10, 0.5f, 1, 0xFF20C040, 1, 0},
                 {x, 100, 0.5f, 1, 0xFF20C040, 0, 1}};
    testing::PlantPairRecord(vertices_, record_);
    ASSERT_TRUE(testing::PlantPairShaders(*backend_, state_, record_));
    backend_->Draw(&state_, {.primitive = testing::kPairTriangleList,
                             .count = 3,
                             .same_state = same_state_,
                             .prepared = &record_,
                             .prepared_ok = true});
    // Later draws claim an unchanged state, which gives the draw path the chance to repeat the one
    // before. The test checks that it does not during a capture.
    same_state_ = true;
  }

  DeviceState state_;
  AssembledVertices record_;
  // The next draw's same-state flag.
  bool same_state_ = false;
  std::vector<testing::PairVertex> vertices_;
};

TEST_F(VkCapturedDraws, ThreeDrawsWriteLinesZeroToTwoAndEachShaderOnce) {
  VkBackend& b = *backend_;
  state_.color_target = Surface(kA, kW, kH);
  state_.regs[0x358 / 4] = 0x01010101;
  // Cleared before the capture begins, so the clear takes no number and the draws are 0000 to
  // 0002.
  ClearColour(state_.color_target, 0xFF102040);
  Begin();
  Draw(10);
  Draw(50);
  Draw(90);
  // During a capture every draw is recorded in full.
  EXPECT_EQ(b.draw_path.stats().repeats, 0u);
  const SurfaceRef front = state_.color_target;
  End(front);

  // Works out both keys apart from the capture, to predict the file names. The steps must match
  // those in CaptureDraw, including edge_unstretch set before PixelLiveKey.
  const VertexShaderKey vertex_key = MakeVertexShaderKey(state_, record_, 5);
  const uint64_t vs = VertexLiveKey(VertexShaderCacheKey(state_, record_, vertex_key), 2);
  std::array<StageTextureInfo, kTextureStageCount> stages{};
  PixelShaderKey pixel_key;
  MakePixelShaderKey(pixel_key, state_, stages);
  pixel_key.edge_unstretch = vertex_key.edge_unstretch;
  const uint64_t ps = PixelLiveKey(pixel_key);
  char vs_name[48], ps_name[48];
  std::snprintf(vs_name, sizeof(vs_name), "vs_%016llX.hlsl", static_cast<unsigned long long>(vs));
  std::snprintf(ps_name, sizeof(ps_name), "ps_%016llX.hlsl", static_cast<unsigned long long>(ps));

  const std::vector<std::string> lines = Lines(folder_ / "frame.txt");
  std::vector<std::string> draws, listed;
  for (const std::string& line : lines) {
    // Command lines start with a four-digit number and detail lines with five spaces, so the first
    // characters sort them.
    if (line.rfind("000", 0) == 0) draws.push_back(line);
    if (line.rfind("     vs_", 0) == 0 || line.rfind("     ps_", 0) == 0) listed.push_back(line);
  }
  ASSERT_EQ(draws.size(), 3u) << Text();
  for (uint32_t i = 0; i < 3; ++i) {
    const std::string head = Name("%04u draw rt %08X", i, kA) +
                             " ds 00000000 prim 5 count 3 vs 00000000 ps 00000000 blend 0 0 0 zen "
                             "0 0 zwrite 0 zbias 0 0.00 cull 1 cw F c0 ";
    // rfind from position 0 tests the start of the line alone. The c0 values after it are left
    // open.
    EXPECT_EQ(draws[i].rfind(head, 0), 0u) << draws[i];
    EXPECT_NE(draws[i].find(" | bop 0 bcol 00000000 fog 0 move 0 0 | ts0 tci 0 ttf 0"),
              std::string::npos)
        << draws[i];
  }
  // Three draws with the same shaders list them once, the vertex shader first.
  EXPECT_EQ(listed, (std::vector<std::string>{std::string("     ") + vs_name,
                                              std::string("     ") + ps_name}));
  EXPECT_TRUE(fs::file_size(folder_ / vs_name) > 0);
  EXPECT_TRUE(fs::file_size(folder_ / ps_name) > 0);
  // Three vertices: the verts line follows each draw, then the constants.
  const std::string text = Text();
  EXPECT_NE(text.find("\n     verts [ 10 10 0.5 1"), std::string::npos) << text;
  EXPECT_NE(text.find("\n     pc ("), std::string::npos);

  uint32_t w = 0, h = 0;
  // Numbered 3, since three draws were logged before End pictured the target.
  const std::vector<uint32_t> pixels = Picture(Name("%04u_%08X", 3, kA), &w, &h);
  ASSERT_EQ(w, kW);
  testing::ExpectGolden("capture_three_draws", pixels, w, h, 2);
}

// A is pictured when the clear of B arrives, B when A returns, and A again at the end, which gives
// the numbers 1, 2 and 3. A target visited twice gets a picture per visit.
TEST_F(VkFrameCapture, TargetsABAArePicturedAtEachSwitchAndAtTheEnd) {
  const SurfaceRef a = Surface(kA, kW, kH);
  const SurfaceRef b = Surface(kB, kW, kH);
  const SurfaceRef depth = Surface(kDepthA, kW, kH, true);
  Begin();
  // The added flag 1 clears depth as well, to 0.5.
  ClearColour(a, 0xFFFF0000, depth, kColourBits | 1, 0.5f);
  ClearColour(b, 0xFF00FF00);
  ClearColour(a, 0xFF0000FF);
  End();
  const struct {
    std::string name;
    uint32_t colour;
  } cases[] = {{Name("%04u_%08X", 1, kA), 0xFFFF0000},
               {Name("%04u_%08X", 2, kB), 0xFF00FF00},
               {Name("%04u_%08X", 3, kA), 0xFF0000FF}};
  for (const auto& c : cases) {
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = Picture(c.name, &w, &h);
    ASSERT_EQ(pixels.size(), size_t{kW} * kH) << c.name;
    EXPECT_EQ(pixels[0], c.colour) << c.name;
    EXPECT_EQ(pixels.back(), c.colour) << c.name;
  }
  // The depth bound with A the first time, pictured with it; B had none.
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> z = Picture(Name("%04u_%08X_z", 1, kA), &w, &h);
  ASSERT_EQ(z.size(), size_t{kW} * kH);
  // The depth picture carries the value in its colour bytes, read here from bits 16 to 23: 0.5 of
  // 255 is about 128, and 2 is left for rounding.
  EXPECT_NEAR(static_cast<int>((z[0] >> 16) & 0xFF), 128, 2);
  // Neither of the later clears binds a depth surface, so no _z picture may appear for them, not
  // even for A.
  EXPECT_FALSE(HasPicture(Name("%04u_%08X_z", 2, kB)));
  EXPECT_FALSE(HasPicture(Name("%04u_%08X_z", 3, kA)));
}

// The clears are numbered 0 to 1599, so the multiples of 64 after 0 run from 64 to 1536, which
// makes 24 pictures.
TEST_F(VkFrameCapture, StepPicturesComeEvery64CommandsUpTo24) {
  const SurfaceRef a = Surface(kA, kW, kH);
  Begin();
  // Each clear has its own number as its colour, so a picture's pixel tells which clear it was
  // taken after.
  for (uint32_t i = 0; i < 1600; ++i) ClearColour(a, 0xFF000000 | i);
  End();
  uint32_t steps = 0;
  for (const auto& entry : fs::directory_iterator(folder_))
    if (entry.path().filename().string().rfind("step_", 0) == 0) ++steps;
  EXPECT_EQ(steps, 24u);
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> first = Picture(Name("step_%04u_%08X", 64, kA), &w, &h);
  EXPECT_EQ(w, kW / 2);
  EXPECT_EQ(h, kH / 2);
  // Taken before the 65th clear: the 64th colour.
  ASSERT_FALSE(first.empty());
  // Step 64 is taken before clear 64 runs, so it shows clear 63, which is 0x3F.
  EXPECT_EQ(first[0], 0xFF00003Fu);
  EXPECT_TRUE(HasPicture(Name("step_%04u_%08X", 1536, kA)));
  EXPECT_FALSE(HasPicture(Name("step_%04u_%08X", 1600, kA)));
  // The full-size picture at the end has number 1600, as all the clears are logged by then.
  EXPECT_TRUE(HasPicture(Name("%04u_%08X", 1600, kA)));
}

// Global, because the fake is a plain function in the Vulkan table and can carry no state of its
// own.
VkFormatProperties depth_properties{};
void FakeFormatProperties(VkPhysicalDevice, VkFormat, VkFormatProperties* out) {
  *out = depth_properties;
}

TEST_F(VkFrameCapture, ADepthFormatWithoutLinearFilteringIsPicturedWithPointSampling) {
  VkBackend& b = *backend_;
  VkTarget* depth = b.FindTarget(Surface(kDepthA, kW, kH, true), true);
  ASSERT_NE(depth, nullptr);
  // Put in after the depth target exists, so its creation still saw the device's real answers.
  // TearDown restores the table.
  Vk().vkGetPhysicalDeviceFormatProperties = &FakeFormatProperties;
  depth_properties.optimalTilingFeatures =
      VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
  EXPECT_EQ(b.frame_capture.DepthPictureSampler(), 1u);
  depth_properties.optimalTilingFeatures |= VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
  EXPECT_EQ(b.frame_capture.DepthPictureSampler(), 0u);
  // Without the linear bit again, so the picture below is made with point sampling.
  depth_properties.optimalTilingFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;

  Begin();
  // Flag 1 with an empty colour surface clears depth alone. 0.25 of 255 is about 64.
  ClearColour({}, 0, Surface(kDepthA, kW, kH, true), 1, 0.25f);
  ASSERT_TRUE(b.frame_capture.WriteTargetBmp(*depth, "depth"));
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> pixels = Picture("depth", &w, &h);
  ASSERT_EQ(pixels.size(), size_t{kW} * kH);
  EXPECT_NEAR(static_cast<int>((pixels[0] >> 16) & 0xFF), 64, 2);
  End();
}

TEST_F(VkFrameCapture, AMultisampleTargetIsResolvedBeforeItsPicture) {
  VkBackend& b = *backend_;
  // Set before FindTarget, which creates the target and with it the multisample image.
  b.samples = 4;
  // Small targets go without a multisample image.
  VkTarget* target = b.FindTarget(Surface(kA, 640, 480), false);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target->msaa_image, VK_NULL_HANDLE);
  const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  // Vulkan needs the image in the layout named in the clear command, so the layout change is
  // recorded first.
  const auto fill = [&](VkImage image, uint32_t* layout, float g) {
    b.SetImageLayout(image, false, layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue value{{0.0f, g, 0.0f, 1.0f}};
    Vk().vkCmdClearColorImage(b.FrameCommands(), image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              &value, 1, &range);
  };
  // The plain image is black and the multisample one green, so a green picture can come only from
  // the resolve.
  fill(target->image, &target->layout, 0.0f);
  fill(target->msaa_image, &target->msaa_layout, 1.0f);
  // The clears went past the draw path, so the mark that a resolve is due is set by hand. Writing
  // the picture must take it back.
  target->unresolved_drawing = true;
  Begin();
  ASSERT_TRUE(b.frame_capture.WriteTargetBmp(*target, "resolved"));
  EXPECT_FALSE(target->unresolved_drawing);
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> pixels = Picture("resolved", &w, &h);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[0], 0xFF00FF00u);
  End();
}

TEST_F(VkFrameCapture, PicturesReleasedDuringACaptureWaitForItsEnd) {
  VkBackend& b = *backend_;
  VkPicture picture;
  ASSERT_TRUE(b.MakeEmptyImage(picture, VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D,
                               VK_FORMAT_B8G8R8A8_UNORM, 1));
  // Kept because ReleaseLater empties the record, and the handle is needed to find the picture
  // again.
  const VkImage image = picture.image;
  Begin();
  const size_t before = b.slots[b.current_slot].release_list.size();
  b.ReleaseLater(picture);
  EXPECT_EQ(picture.image, VK_NULL_HANDLE);
  ASSERT_EQ(b.frame_capture.HeldPictures(), 1u);
  // The slot's list must not grow yet: the picture waits with the capture instead.
  EXPECT_EQ(b.slots[b.current_slot].release_list.size(), before);
  End();
  EXPECT_EQ(b.frame_capture.HeldPictures(), 0u);
  ASSERT_FALSE(b.slots[b.current_slot].release_list.empty());
  // End appends the held pictures, so the last one held is at the back.
  EXPECT_EQ(b.slots[b.current_slot].release_list.back().image, image);
}

TEST_F(VkFrameCapture, CopiesAndDepthCopiesWriteTheirLines) {
  VkBackend& b = *backend_;
  const SurfaceRef a = Surface(kA, kW, kH);
  const SurfaceRef other = Surface(kB, kW, kH);
  Begin();
  // Neither has a target: the copy is done in guest memory.
  b.CopyRects(&a, &other, 0, 0, 0);
  ClearColour(a, 0xFF102030);
  VkTarget* from = b.FindTarget(a, false);
  ASSERT_NE(from, nullptr);
  // Set by hand so that the line says "target" and not "idle target".
  from->drawn = true;
  b.CopyRects(&a, &other, 0, 0, 0);
  b.frame_capture.CaptureDepthCopy(kDepthA, 0x380010);
  End();
  const std::vector<std::string> lines = Lines(folder_ / "frame.txt");
  // The first copy is 0000, the clear 0001, the second copy 0002 and the depth copy 0003.
  ASSERT_EQ(lines.size(), 4u) << Text();
  EXPECT_EQ(lines[0], "0000 copy 00200010 memory to 00280010");
  EXPECT_EQ(lines[2], "0002 copy 00200010 target to 00280010");
  EXPECT_EQ(lines[3], "0003 depth copy 00300010 to 00380010");
  uint32_t w = 0, h = 0;
  // The copy was logged as 0002, but its picture is named after the count had moved on, hence 3.
  const std::vector<uint32_t> copied = Picture(Name("%04u_copy_%08X", 3, kB), &w, &h);
  ASSERT_EQ(copied.size(), size_t{kW} * kH);
  EXPECT_EQ(copied[0], 0xFF102030u);
}

// No End is called. Destroying the backend has to close the file, which brings the buffered line
// to disk.
TEST_F(VkFrameCapture, TheTeardownClosesAnOpenCapture) {
  Begin();
  ClearColour(Surface(kA, kW, kH), 0xFF000000);
  backend_.reset();
  EXPECT_EQ(Lines(folder_ / "frame.txt").size(), 1u);
}

TEST_F(VkFrameCapture, WithoutAFolderServiceNoCaptureBegins) {
  VkShellServices services = ShellServices();
  services.new_capture_folder = nullptr;
  InstallVulkanBackend(services);
  // A request is pending, so the null folder service is what keeps the capture from beginning. The
  // present must get through without one.
  app::FrameCaptureRequest.store(true);
  backend_->Present(nullptr);
  EXPECT_FALSE(backend_->frame_capture.Running());
}

}  // namespace
}  // namespace qv::gpu::frame_capture_test
