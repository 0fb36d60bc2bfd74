/*
 * Draws small scenes through the real backend from guest memory planted by hand, then checks
 * counters, log lines, cached state or pixels read back. The base fixture plants surfaces,
 * constants and shader texts in SetUp; a test then calls Start, plants vertices and draws with
 * DrawList. The device state lives on between draws, so a test's later draws build on what its
 * earlier ones set. Derived fixtures add an upscaler, a depth copy, textures, golden scenes or a
 * frame capture. Some suites hold only when the process runs with the matching environment switch.
 */
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/display.h"
#include "base/settings/settings.h"
#include "gpu/core/draw_constants.h"
#include "gpu/core/swizzle.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/perf_counters.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/golden_picture.h"
#include "gpu/d3d12/testing/guest_surface.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/state/device_state.h"
#include "gpu/up/picture.h"
#include "runtime/memory.h"

namespace qv::gpu::draw_test {
namespace {

// SetUp commits 0x10000 bytes from here, and the headers below must stay inside them. Surface
// headers lie 32 bytes apart. The motion test plants four from kOtherHeader on, running over
// kTextureHeader, which it doesn't use, and ending below kStreamHeaders.
constexpr uint32_t kHeaders = 0x10000000;
constexpr uint32_t kColourHeader = kHeaders;
constexpr uint32_t kDepthHeader = kHeaders + 32;
constexpr uint32_t kOtherHeader = kHeaders + 64;
constexpr uint32_t kTextureHeader = kHeaders + 96;
constexpr uint32_t kStreamHeaders = kHeaders + 0x100;
constexpr uint32_t kIndicesAt = kHeaders + 0x1000;
// These are physical addresses. The backend knows a target by its virtual address, so kDepthPixels
// shows up in a log line as 80400000. A 64 x 48 surface of four-byte pixels takes 0x3000 bytes,
// far less than the gaps here.
constexpr uint32_t kColourPixels = 0x00200000;
constexpr uint32_t kDepthPixels = 0x00400000;
constexpr uint32_t kOtherPixels = 0x00600000;
constexpr uint32_t kVertices = 0x00800000;  // stream s at + 0x100000 s

// These two index render_states directly, while the 0x3xx values below are register methods and go
// through SetRegister.
constexpr int kDepthTest = 143;
constexpr int kStencil = 144;
constexpr uint32_t kColourMask = 0x358;
constexpr uint32_t kBlendEnable = 0x304;
constexpr uint32_t kBlendSource = 0x344;
constexpr uint32_t kBlendDestination = 0x348;
constexpr uint32_t kBlendColour = 0x34C;
constexpr uint32_t kDepthFunction = 0x354;
constexpr uint32_t kDepthMask = 0x35C;
constexpr uint32_t kTriangleList = 5;
constexpr uint32_t kTriangleStrip = 6;

// The mask keeps the method within 0x1FFC and on a word boundary, and regs is indexed by words:
// kColourMask 0x358 lands in regs[214].
void SetRegister(DeviceState& state, uint32_t method, uint32_t value) {
  state.regs[(method & 0x1FFC) / 4] = value;
}

// The backend doesn't run until Start, so settings, shader texts and surfaces can still be changed
// between SetUp and Start. The device state is built anew for each test.
class D3D12Draw : public testing::D3D12Fixture {
 protected:
  void SetUp() override {
    D3D12Fixture::SetUp();
    // Settings and counters are global to the process. Without the reset, the upscaler chosen by a
    // motion test would carry over into the next test, and the exact counts would be off.
    settings::Get() = settings::Settings{};
    perfCounters = PerfCounters{};
    // Has to come before the first PlantSurface, which writes its header into this memory.
    ASSERT_TRUE(memory::Commit(kHeaders, 0x10000));
    std::memset(memory::Base() + kHeaders, 0, 0x10000);
    state_ = std::make_unique<DeviceState>();
    // Colour and depth have the same size, so the depth passes the size check as soon as a test
    // turns on depth test or stencil.
    state_->color_target = testing::PlantSurface(kColourHeader, kColourPixels, 64, 48);
    state_->depth_target = testing::PlantSurface(kDepthHeader, kDepthPixels, 64, 48, 0x2A);
    state_->viewport = {0, 0, 64, 48, 0.0f, 1.0f};
    // Position only, three floats a vertex; every channel written.
    state_->vertex_shader_handle = 0x002;
    SetRegister(*state_, kColourMask, 0x01010101);
    // The vertex text's matrix: positions as given, in clip space.
    Constant(0, {1, 0, 0, 0});
    Constant(1, {0, 1, 0, 0});
    Constant(2, {0, 0, 1, 0});
    Constant(3, {0, 0, 0, 1});
    // The colour of what is drawn: opaque red, read back as 0xFFFF0000. Tests change this constant
    // to tell one draw from another.
    Constant(4, {1, 0, 0, 1});
    pass_texts_.draw_vertex = testing::kTestDrawVertex;
    pass_texts_.draw_pixel = testing::kTestDrawPixel;
    pass_texts_.draw_vertex_motion = testing::kTestDrawVertexMotion;
    pass_texts_.draw_pixel_motion = testing::kTestDrawPixelMotion;
    pass_texts_.depth_copy = testing::kTestDepthCopy;
  }

  // Returns false when the backend can't start, so callers assert on it. Calling it again starts a
  // backend with whatever shader texts are set by then.
  bool Start(float scale = 1.0f, uint32_t samples = 1) {
    static float chosen = 1.0f;
    // The hook's lambda captures nothing, so the scale reaches it through a static, which is set
    // before the hook is stored.
    chosen = scale;
    hooks::RenderScale.store([](uint32_t) { return chosen; });
    if (!StartBackend({}, 64, 48)) return false;
    Backend().SetSampleCountForTest(samples);
    return true;
  }

  // Indices count from 0 here, while a capture's log counts from -96: index 4 is logged as c-92.
  void Constant(uint32_t index, const Vec4& value) { state_->vertex_constants[index] = value; }

  // Stream s with the floats; its stride in bytes.
  void Stream(uint32_t s, uint32_t stride, const std::vector<float>& floats) {
    // The header holds the physical address of the data, while the floats are copied through the
    // virtual one. Planting the same stream again overwrites its data in place; more than 0x100000
    // bytes would run into the next stream.
    const uint32_t header = kStreamHeaders + 16 * s;
    const uint32_t data = kVertices + 0x100000 * s;
    const uint32_t words[2] = {0x00040001, data};
    std::memcpy(memory::Base() + header, words, sizeof words);
    std::memcpy(memory::Base() + memory::PhysicalToVirtual(data), floats.data(), floats.size() * 4);
    state_->streams[s] = {header, stride};
  }

  // A triangle list of `count` vertices at z, the first three covering the top-left half.
  void Triangles(uint32_t count, float z = 0.5f) {
    std::vector<float> floats;
    const float corners[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
    for (uint32_t i = 0; i < count; ++i) {
      // The corners repeat every three vertices, so 6 vertices lay a second triangle exactly over
      // the first, and 7 leave one vertex spare.
      floats.insert(floats.end(), {corners[i % 3][0], corners[i % 3][1], z});
    }
    Stream(0, 12, floats);
  }

  // With same_state the caller says that nothing changed since the last draw. That allows the
  // repeat path but doesn't force it: another layout, a new frame or a capture still leads to a
  // full draw.
  void DrawList(uint32_t count, bool same_state = false, uint32_t primitive = kTriangleList) {
    DrawCall call;
    call.primitive = primitive;
    call.count = count;
    call.same_state = same_state;
    Backend().Draw(state_.get(), call);
  }

  // Looks up whatever surface the device state names at the time of the call, so after a test
  // swaps color_target this is the new one.
  D3D12Target* Colour() { return Backend().GetTarget(state_->color_target, false); }
  D3D12Target* Depth() { return Backend().GetTarget(state_->depth_target, true); }

  // Returns one value per pixel, row after row, so pixel (x, y) of a 64-wide target is at y * 64 +
  // x. A null target fails the test and gives an empty list.
  std::vector<uint32_t> Pixels(D3D12Target* target) {
    EXPECT_NE(target, nullptr);
    if (target == nullptr) return {};
    if (target->multisampled) {
      // Marked by hand so that ResolveTarget copies the twin down whatever the flag said; the read
      // below sees only the single-sample resource.
      target->multisampled_newer = true;
      Backend().ResolveTarget(*target);
    }
    const std::vector<uint8_t> bytes =
        testing::ReadPixels(Backend(), target->resource.Get(), &target->state);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }

  // The DC block the last full draw uploaded, as floats.
  std::array<float, kDrawBlockBytes / 4> Block() {
    std::array<float, kDrawBlockBytes / 4> floats;
    std::memcpy(floats.data(), Backend().Uploads().draw.data(), kDrawBlockBytes);
    return floats;
  }

  // The present moves the motion lists on.
  void NextFrame() { Backend().Present(nullptr); }

  std::unique_ptr<DeviceState> state_;
};

// Pixel (4, 4) lies inside the triangle and (60, 44) beyond its diagonal. Red from the constant
// plus blue from the fog colour gives 0xFFFF00FF.
TEST_F(D3D12Draw, ATriangleIsDrawnIntoTheColourTargetWithItsConstants) {
  ASSERT_TRUE(Start());
  Triangles(3);
  // DC's fog colour adds to the colour: blue from the device state.
  state_->render_states[138] = 0xFF0000FF;
  DrawList(3);
  EXPECT_EQ(perfCounters.draws, 1u);
  EXPECT_EQ(perfCounters.vertices, 3u);
  const std::vector<uint32_t> pixels = Pixels(Colour());
  ASSERT_EQ(pixels.size(), 64u * 48u);
  // B8G8R8A8: red from c[4], blue from the fog colour; below the diagonal nothing.
  EXPECT_EQ(pixels[4 * 64 + 4], 0xFFFF00FFu);
  EXPECT_EQ(pixels[44 * 64 + 60], 0u);
  EXPECT_FALSE(log_->Has("draw left out"));
}

// Covers two reasons for leaving a draw out, no target and no pixel shader. Three such draws give
// two lines in either case.
TEST_F(D3D12Draw, ADrawWithoutTargetsOrWithAShaderThatFailsIsLeftOutWithTwoLines) {
  ASSERT_TRUE(Start());
  Triangles(3);
  DeviceState none = *state_;
  none.color_target = {};
  none.depth_target = {};
  none.depth_target.surface = 0;
  for (int i = 0; i < 3; ++i) Backend().Draw(&none, DrawCall{kTriangleList, 0, 3});
  EXPECT_EQ(log_->Count("d3d12: draw left out: targets rt 00000000 ds 00000000"), 2u);

  // A fresh log, so that the counts below start from nothing.
  log_.emplace(1);
  testing::D3D12Fixture::pass_texts_.draw_pixel = "refused(";
  ASSERT_TRUE(Start());
  DrawList(3);
  const uint64_t runs = Backend().CompilerRuns();
  DrawList(3);
  DrawList(3);
  // The failed shader is remembered: two more draws with it don't call the compiler again.
  EXPECT_EQ(Backend().CompilerRuns(), runs);
  EXPECT_EQ(log_->Count("d3d12: draw left out: shader vs 1 ps 0"), 2u);
}

// Follows the counters through one chain of draws, so their order matters: each expectation
// includes what the earlier draws added.
TEST_F(D3D12Draw, TheSmallDrawFlagAndTheRepeatPath) {
  ASSERT_TRUE(Start());
  Triangles(7);
  DrawList(3);
  EXPECT_EQ(Backend().Repeat().edge_unstretch, 1);
  EXPECT_TRUE(Backend().Repeat().repeatable);
  DrawList(7);
  EXPECT_EQ(Backend().Repeat().edge_unstretch, 0);
  // Neither draw so far was passed as same_state, so both count as changed.
  EXPECT_EQ(perfCounters.repeat_state_changed, 2u);

  // The layout compares the flag: 3 vertices after a full draw of 7 are drawn in full.
  DrawList(3, true);
  EXPECT_EQ(perfCounters.repeat_other_layout, 1u);
  EXPECT_EQ(perfCounters.repeat_draws, 0u);
  // The draw before this one also had 3 vertices and the flag at 1, so the layout now matches and
  // the repeat is taken.
  DrawList(3, true);
  EXPECT_EQ(perfCounters.repeat_draws, 1u);

  // The first draw after a frame advance takes the full path.
  NextFrame();
  DrawList(3, true);
  EXPECT_EQ(perfCounters.repeat_draws, 1u);
  EXPECT_GE(perfCounters.repeat_no_draw_before, 1u);
  DrawList(3, true);
  EXPECT_EQ(perfCounters.repeat_draws, 2u);

  // While a capture runs every draw does.
  std::filesystem::create_directories(files_ / "capture");
  ASSERT_TRUE(Backend().BeginCapture(files_ / "capture"));
  DrawList(3, true);
  DrawList(3, true);
  EXPECT_EQ(perfCounters.repeat_draws, 2u);
  Backend().EndCapture();
}

// Scissors are given as left, top, width, height and expected as left, top, right, bottom at scale
// 2. In the third case the viewport spans 8 to 24 by 4 to 12 and the scissor 10 to 110 by 0 to 6;
// they share 10 to 24 by 4 to 6, which doubles to {20, 8, 48, 12}. The last case is cut off at the
// target's 128 x 96.
TEST_F(D3D12Draw, ViewportAndScissorAreScaledIntersectedAndClamped) {
  ASSERT_TRUE(Start(2.0f));
  Triangles(3);
  struct Case {
    Viewport viewport;
    uint32_t scissors;
    Rect scissor;
    std::array<int32_t, 4> expected;
  };
  const Case cases[] = {
      {{0, 0, 64, 48, 0, 1}, 0, {}, {0, 0, 128, 96}},
      {{8, 4, 16, 8, 0, 1}, 0, {}, {16, 8, 48, 24}},
      {{8, 4, 16, 8, 0, 1}, 1, {10, 0, 100, 6}, {20, 8, 48, 12}},
      {{40, 40, 100, 100, 0, 1}, 0, {}, {80, 80, 128, 96}},
  };
  for (const Case& c : cases) {
    state_->viewport = c.viewport;
    // With a count of 0 the rectangle is ignored, which is why an empty one doesn't hide the draw.
    state_->scissor_count = c.scissors;
    state_->scissors[0] = c.scissor;
    DrawList(3);
    EXPECT_EQ(Backend().DrawState().scissor, c.expected);
    const std::array<float, 6> whole{0, 0, 128, 96, 0, 1};
    // The host viewport stays the whole target in all four cases; the game's viewport shows up in
    // the scissor alone.
    EXPECT_EQ(Backend().DrawState().viewport, whole);
  }
}

// There is one blend factor for all channels. 0x80FF4000 holds alpha 128, red 255, green 64 and
// blue 0, so the factor is normally (1, 64/255, 0, 128/255). With 0x8003 or 0x8004 every channel
// tested takes 128/255, unless the other factor is 0x8001 or 0x8002, which needs the colour
// itself.
TEST_F(D3D12Draw, TheBlendFactorTakesItsAlphaForAConstantAlphaFactor) {
  ASSERT_TRUE(Start());
  Triangles(3);
  SetRegister(*state_, kBlendColour, 0x80FF4000);
  struct Case {
    uint32_t source, destination;
    bool alpha;
  };
  const Case cases[] = {
      {0x302, 0x303, false},   {0x8003, 0x303, true},   {0x302, 0x8004, true},
      {0x8003, 0x8001, false}, {0x8002, 0x8004, false},
  };
  for (const Case& c : cases) {
    SetRegister(*state_, kBlendSource, c.source);
    SetRegister(*state_, kBlendDestination, c.destination);
    DrawList(3);
    const std::array<float, 4> factor = Backend().DrawState().blend_factor;
    const float a = 128.0f / 255.0f;
    EXPECT_FLOAT_EQ(factor[3], a);
    EXPECT_FLOAT_EQ(factor[0], c.alpha ? a : 1.0f) << c.source << " " << c.destination;
    EXPECT_FLOAT_EQ(factor[1], c.alpha ? a : 64.0f / 255.0f);
    EXPECT_TRUE(Backend().DrawState().valid);
  }
}

// The second of two equal draws reuses both constant blocks. The first draw after a present
// uploads again, so the counter stays at 1.
TEST_F(D3D12Draw, ConstantsAreReusedWithinAFrameAndFilledByTheTable) {
  ASSERT_TRUE(Start());
  Triangles(3);
  DrawList(3);
  DrawList(3);
  EXPECT_EQ(perfCounters.same_vertex_constants, 1u);
  EXPECT_EQ(perfCounters.same_draw_constants, 1u);
  NextFrame();
  DrawList(3);
  EXPECT_EQ(perfCounters.same_vertex_constants, 1u);

  // Alpha test off: misc.y 7 whatever the function; point size 0 gives 1, a maximum below
  // the minimum 64; no stage-2 texture, texsize[2] 0.
  state_->regs[0x33C / 4] = 0x203;
  const float minimum = 4.0f, maximum = 2.0f;
  // Render states are stored as raw 32-bit words, so the float's bits are copied rather than its
  // value converted.
  std::memcpy(&state_->render_states[117], &minimum, 4);
  std::memcpy(&state_->render_states[123], &maximum, 4);
  DrawList(3);
  std::array<float, kDrawBlockBytes / 4> block = Block();
  // Offsets are in bytes and the block is read as floats, so misc.y at byte 52 is element 13.
  EXPECT_EQ(block[48 / 4 + 1], 7.0f);
  EXPECT_EQ(block[2128 / 4], 1.0f);
  EXPECT_EQ(block[2128 / 4 + 1], 4.0f);
  EXPECT_EQ(block[2128 / 4 + 2], 64.0f);
  EXPECT_EQ(block[(368 + 32) / 4], 0.0f);
  // The block begins with the size of the target, 64 x 48.
  EXPECT_EQ(block[0], 64.0f);
  EXPECT_EQ(block[1], 48.0f);
  // Turns the alpha test on, so misc.y now follows the function 0x203 and becomes 3 instead of 7.
  state_->regs[0x300 / 4] = 1;
  DrawList(3);
  EXPECT_EQ(Block()[48 / 4 + 1], 3.0f);
}

// Red is drawn, then green after the flush, then red again. The last draw's constants equal the
// first's, but the ring has since handed that memory out again; reusing the old address could draw
// with the green constants.
TEST_F(D3D12Draw, ConstantsAfterAMidFrameSubmissionAreUploadedAgain) {
  ASSERT_TRUE(Start());
  Triangles(3);
  DrawList(3);
  // The read-back's wait recycles the slot: the ring starts again at 0.
  Backend().Flush();
  // Other draws' uploads cover the addresses the first draw's constants had.
  Constant(4, {0, 1, 0, 1});
  DrawList(3);
  Constant(4, {1, 0, 0, 1});
  // Holds the count of reuses, despite its name; it must not grow with the next draw.
  const uint64_t uploads = perfCounters.same_vertex_constants;
  DrawList(3);
  EXPECT_EQ(perfCounters.same_vertex_constants, uploads);
  const std::vector<uint32_t> pixels = Pixels(Colour());
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[4 * 64 + 4], 0xFFFF0000u);
}

// Steps through no depth state, stencil alone, and depth test with a depth of 32 x 24. The last
// one loses its depth but keeps its colour target.
TEST_F(D3D12Draw, DepthIsBoundOnlyWithDepthTestOrStencilAndOfTheColourSize) {
  ASSERT_TRUE(Start());
  Triangles(3);
  DrawList(3);
  EXPECT_EQ(Backend().CurrentDepthTarget(), nullptr);
  state_->render_states[kStencil] = 1;
  DrawList(3);
  EXPECT_NE(Backend().CurrentDepthTarget(), nullptr);
  state_->render_states[kStencil] = 0;
  state_->render_states[kDepthTest] = 1;
  state_->depth_target = testing::PlantSurface(kDepthHeader, kDepthPixels, 32, 24, 0x2A);
  DrawList(3);
  EXPECT_EQ(Backend().CurrentDepthTarget(), nullptr);
  EXPECT_NE(Backend().CurrentColourTarget(), nullptr);
}

// The nearer triangle is drawn first, so the farther one must be rejected: 0.75 is not less than
// the stored 0.25, and the pixel stays red.
TEST_F(D3D12Draw, TheDepthTestKeepsTheNearerTriangle) {
  ASSERT_TRUE(Start());
  state_->render_states[kDepthTest] = 1;
  SetRegister(*state_, kDepthFunction, 0x201);  // less
  SetRegister(*state_, kDepthMask, 1);
  Triangles(3, 0.25f);
  DrawList(3);
  Triangles(3, 0.75f);
  Constant(4, {0, 1, 0, 1});
  DrawList(3);
  EXPECT_EQ(Pixels(Colour())[4 * 64 + 4], 0xFFFF0000u);
}

// Setting single_newer by hand stands for a clear made outside a draw. Each of the three draws
// carries the depth over and clears the flag, while the line is logged twice.
TEST_F(D3D12Draw, ADepthClearedOutsideADrawIsCarriedIntoItsTwin) {
  ASSERT_TRUE(Start(1.0f, 4));
  Triangles(3);
  state_->render_states[kDepthTest] = 1;
  D3D12Target* depth = Depth();
  ASSERT_NE(depth, nullptr);
  if (!depth->multisampled) GTEST_SKIP() << "no 4-sample depth twin on this device";
  for (int i = 0; i < 3; ++i) {
    depth->single_newer = true;
    DrawList(3);
    EXPECT_TRUE(Backend().DrawsIntoTwins());
    EXPECT_FALSE(depth->single_newer);
  }
  EXPECT_EQ(log_->Count("d3d12: anti-aliasing: depth 80400000 written outside a draw, carried "
                        "over without its stencil"),
            2u);
  // Draws into the twins get no motion record.
  EXPECT_EQ(Backend().BoundMotionRecord(), nullptr);
}

// Starts with an upscaler and with the colour surface marked as presented, which BindDrawTargets
// requires before it binds motion targets.
class D3D12Motion : public D3D12Draw {
 protected:
  bool StartWithUpscaler() {
    settings::Get().graphics_upscaler = 1;
    // An output 1.5 times the guest height: quality 1 draws at scale 1.
    hooks::OutputSize.store([] { return uint64_t{72} << 32 | 96; });
    if (!Start()) return false;
    Backend().SetRenderScaleForTest(1.0f);
    // Presented surfaces are compared with a target's guest address, which is the virtual one; the
    // physical kColourPixels would never match.
    Backend().SetPresentedSurfacesForTest({memory::PhysicalToVirtual(kColourPixels), 0, 0, 0});
    return true;
  }
};

// Two equal draws in a frame differ by their occurrence count. After the present the counts
// restart, so the same two draws get the same identities in the same order and both are matched.
TEST_F(D3D12Motion, IdentitiesCountOccurrencesAndRepeatAFrameLater) {
  ASSERT_TRUE(StartWithUpscaler());
  Triangles(3);
  DrawList(3);
  ASSERT_NE(Backend().BoundMotionRecord(), nullptr);
  const std::array<uint64_t, 3> first = Backend().DrawIdentities();
  DrawList(3);
  const std::array<uint64_t, 3> second = Backend().DrawIdentities();
  EXPECT_NE(first[0], 0u);
  EXPECT_NE(first, second);
  // The set low bit keeps an identity apart from 0, the value that stands for none.
  EXPECT_EQ(first[0] & 1, 1u);
  EXPECT_EQ(Backend().MatchedDraws(), 0u);

  NextFrame();
  DrawList(3);
  EXPECT_EQ(Backend().DrawIdentities(), first);
  DrawList(3);
  EXPECT_EQ(Backend().DrawIdentities(), second);
  // The present counts each frame from 0.
  EXPECT_EQ(Backend().MotionDraws(), 2u);
  EXPECT_EQ(Backend().MatchedDraws(), 2u);
}

// The first frame draws 3 vertices and the second 6, so only the identity made from the shader
// alone still matches. The previous constants must then be that draw's: 5 in constant 10, although
// the current value is 6.
TEST_F(D3D12Motion, ADrawMatchedByItsShaderTakesThoseConstantsAsItsPrevious) {
  ASSERT_TRUE(StartWithUpscaler());
  Triangles(7);
  Constant(10, {5, 5, 5, 5});
  DrawList(3);
  NextFrame();
  // Another count: identities 0 and 1 are new, identity 2 (the shader's) was seen.
  Constant(10, {6, 6, 6, 6});
  DrawList(6);
  EXPECT_EQ(Backend().MatchedDraws(), 1u);
  float previous;
  // Constants take 16 bytes each, so constant 10 begins at byte 160 of the motion block.
  std::memcpy(&previous, Backend().LastMotionBlock().data() + 10 * 16, 4);
  EXPECT_EQ(previous, 5.0f);
}

// Such a draw is never matched with an earlier one, yet it still gets a motion record and its
// jitter.
TEST_F(D3D12Motion, AScreenSpaceDrawHasNoIdentitiesAndJitterZFollowsItsBlend) {
  ASSERT_TRUE(StartWithUpscaler());
  state_->vertex_shader_handle = 0x004;  // screen-space positions
  Stream(0, 16, {-1, 1, 0.5f, 1, 1, 1, 0.5f, 1, -1, -1, 0.5f, 1});
  SetRegister(*state_, kBlendEnable, 1);
  SetRegister(*state_, kBlendSource, 0x302);
  SetRegister(*state_, kBlendDestination, 0x303);
  // The z of 9 is given so that the check below can tell a computed value from one merely passed
  // through: the blended draw must show 1.
  Backend().SetJitterForTest({0.25f, -0.25f, 9.0f, 0.0f});
  DrawList(3);
  ASSERT_NE(Backend().BoundMotionRecord(), nullptr);
  EXPECT_EQ(Backend().CurrentIdentity(), 0u);
  float jit[4];
  std::memcpy(jit, Backend().LastMotionBlock().data() + 3136, 16);
  EXPECT_EQ(jit[0], 0.25f);
  EXPECT_EQ(jit[2], 1.0f);
  float own;
  std::memcpy(&own, Backend().LastMotionBlock().data(), 4);
  // With no earlier draw to take constants from, the block holds the draw's own: the x of constant
  // 0 is 1.
  EXPECT_EQ(own, 1.0f);
  // The motion targets got the pixel text's outputs.
  const MotionRecord* record = Backend().BoundMotionRecord();
  EXPECT_EQ(record->view_slot, kMotionViewSlot);
}

// Start without the upscaler setting leaves the draw plain: one vertex and one pixel shader, and
// no motion variants beside them.
TEST_F(D3D12Motion, WithoutARecordThereIsNoIdentityAndNoMotionVariant) {
  ASSERT_TRUE(Start());
  Triangles(3);
  DrawList(3);
  EXPECT_EQ(Backend().BoundMotionRecord(), nullptr);
  EXPECT_EQ(Backend().CurrentIdentity(), 0u);
  EXPECT_EQ(Backend().ShaderVariantCount(), 2u);
}

// The first part checks that a record is stamped anew each frame. The second adds surfaces until
// the slots run out: the record of kColourPixels still holds one, so three of the four new
// surfaces get textures.
TEST_F(D3D12Motion, MotionTargetsAreClearedOncePerFrameAndAtMostFourHoldTextures) {
  ASSERT_TRUE(StartWithUpscaler());
  Triangles(3);
  DrawList(3);
  const MotionRecord* record = Backend().FindMotionRecord(memory::PhysicalToVirtual(kColourPixels));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->frame_written, Backend().FrameNumber());
  NextFrame();
  DrawList(3);
  EXPECT_EQ(record->frame_written, Backend().FrameNumber());

  std::array<uint32_t, 4> presented{};
  for (uint32_t i = 0; i < 4; ++i) {
    presented[i] = memory::PhysicalToVirtual(kOtherPixels + 0x40000 * i);
  }
  Backend().SetPresentedSurfacesForTest(presented);
  // Three more records hold textures; the fifth presented surface gets no motion outputs.
  for (uint32_t i = 0; i < 4; ++i) {
    state_->color_target =
        testing::PlantSurface(kOtherHeader + 32 * i, kOtherPixels + 0x40000 * i, 64, 48);
    DrawList(3);
    EXPECT_EQ(Backend().BoundMotionRecord() != nullptr, i < 3) << i;
  }
  // The record that found no slot was erased, not left behind empty. The draw itself still took
  // place, as the next line checks.
  EXPECT_EQ(Backend().FindMotionRecord(presented[3]), nullptr);
  EXPECT_TRUE(log_->Has("d3d12: draw left out") == false);
}

// Two depth surfaces known as targets, the source cleared to 0.25, the destination to 1.0
// with stencil 0x5A; the game samples the source's memory as A8R8G8B8 into a colour surface
// over the destination's.
class D3D12DepthCopy : public D3D12Draw {
 protected:
  // The order counts: both depths are made known as targets before their memory is planted again
  // as a texture and as a colour surface. That second view of the same memory is what lets the
  // draw be taken as a copy.
  void PlantCopy() {
    ASSERT_TRUE(Start());
    source_ = Depth();
    ASSERT_NE(source_, nullptr);
    const SurfaceRef destination_surface =
        testing::PlantSurface(kOtherHeader, kOtherPixels, 64, 48, 0x2A);
    destination_ = Backend().GetTarget(destination_surface, true);
    ASSERT_NE(destination_, nullptr);
    // The two depths are cleared to different values, and the stencil is set in the destination
    // alone, so a copied depth and a kept stencil can be told apart.
    Backend().Recorder().ClearDepthStencilView(Backend().DsvHandle(source_->view_index),
                                               D3D12_CLEAR_FLAG_DEPTH, 0.25f, 0);
    Backend().Recorder().ClearDepthStencilView(Backend().DsvHandle(destination_->view_index),
                                               D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL,
                                               1.0f, 0x5A);
    testing::PlantSurface(kTextureHeader, kDepthPixels, 64, 48);
    state_->textures[0] = kTextureHeader;
    state_->color_target = testing::PlantSurface(kColourHeader, kOtherPixels, 64, 48);
    Triangles(3);
  }

  D3D12Target* source_ = nullptr;
  D3D12Target* destination_ = nullptr;
};

// A copy counts as a draw but adds no vertices, and the target count shows that no colour target
// was made over the destination's memory.
TEST_F(D3D12DepthCopy, TwoCopiesInARowAreBothMadeAndNoColourIsDrawn) {
  PlantCopy();
  const size_t targets = Backend().TargetCount();
  DrawList(3);
  DrawList(3);
  EXPECT_EQ(log_->Count("d3d12: draw taken as a depth copy"), 2u);
  EXPECT_EQ(perfCounters.draws, 2u);
  EXPECT_EQ(perfCounters.vertices, 0u);
  EXPECT_EQ(Backend().TargetCount(), targets);
  // The stencil byte is kept.
  const std::vector<uint32_t> pixels = Pixels(destination_);
  ASSERT_FALSE(pixels.empty());
  // The stencil is the top byte of a pixel read back, the depth its lower 24 bits.
  EXPECT_EQ(pixels[100] >> 24, 0x5Au);

  // A depth-format texture is never a source, nor a destination without a target.
  log_.emplace(1);
  // First the source has the depth format, then the colour surface lies over memory that is no
  // known depth. Both draws run as ordinary ones, and their 3 vertices each make the 6 counted
  // below.
  testing::PlantSurface(kTextureHeader, kDepthPixels, 64, 48, 0x2A);
  DrawList(3);
  testing::PlantSurface(kTextureHeader, kDepthPixels, 64, 48);
  state_->color_target = testing::PlantSurface(kColourHeader, kColourPixels + 0x40000, 64, 48);
  DrawList(3);
  EXPECT_FALSE(log_->Has("depth copy"));
  EXPECT_EQ(perfCounters.vertices, 6u);
}

// The pass samples the source: Wine's Direct3D 12 reads no shader-visible view table.
TEST_F(D3D12DepthCopy, TheDestinationReceivesTheSourceDepth) {
  PlantCopy();
  DrawList(3);
  const std::vector<uint32_t> pixels = Pixels(destination_);
  ASSERT_FALSE(pixels.empty());
  // A depth of 0.25 in 24 bits is about 4194304; the tolerance of 2 leaves room for rounding.
  EXPECT_NEAR(static_cast<double>(pixels[100] & 0xFFFFFF), 0.25 * 0xFFFFFF, 2.0);
  EXPECT_EQ(pixels[100] >> 24, 0x5Au);
}

// The scene: a screen-space triangle, a mesh with depth test in front of a farther one, and a
// quad blended over them with source alpha, at render scale 1 and 2.
class D3D12Scene : public D3D12Draw {
 protected:
  // Each step changes only the state it needs and leaves it set for the next, so the steps can't
  // be reordered without changing the picture. Returns the pixels as B, G, R, A bytes and the
  // scaled size through the two pointers.
  std::vector<uint8_t> DrawScene(uint32_t* width, uint32_t* height) {
    // A screen-space triangle in the top left, green.
    state_->vertex_shader_handle = 0x004;
    Stream(0, 16, {-1, 1, 0.5f, 1, 0, 1, 0.5f, 1, -1, 0, 0.5f, 1});
    Constant(4, {0, 1, 0, 1});
    DrawList(3);
    // Two meshes with depth test: the nearer (red) drawn first stays in front.
    state_->vertex_shader_handle = 0x002;
    state_->render_states[kDepthTest] = 1;
    SetRegister(*state_, kDepthFunction, 0x201);
    SetRegister(*state_, kDepthMask, 1);
    Stream(0, 12, {-0.5f, 0.5f, 0.25f, 1, 0.5f, 0.25f, -0.5f, -1, 0.25f});
    Constant(4, {1, 0, 0, 1});
    DrawList(3);
    // The farther mesh is drawn second, in blue, and passes the depth test only where the red one
    // isn't.
    Stream(0, 12, {-1, 1, 0.75f, 1, 1, 0.75f, 1, -1, 0.75f});
    Constant(4, {0, 0, 1, 1});
    DrawList(3);
    // A white quad at half alpha over the middle, blended with source alpha.
    state_->render_states[kDepthTest] = 0;
    SetRegister(*state_, kBlendEnable, 1);
    SetRegister(*state_, kBlendSource, 0x302);
    SetRegister(*state_, kBlendDestination, 0x303);
    SetRegister(*state_, 0x350, 0x8006);  // add
    Stream(0, 12, {-0.5f, 0.25f, 0, 0.5f, 0.25f, 0, -0.5f, -0.25f, 0, 0.5f, -0.25f, 0});
    Constant(4, {1, 1, 1, 0.5f});
    DrawList(4, false, kTriangleStrip);
    D3D12Target* colour = Colour();
    *width = colour->scaled_width;
    *height = colour->scaled_height;
    const std::vector<uint32_t> pixels = Pixels(colour);
    std::vector<uint8_t> bytes(pixels.size() * 4);
    std::memcpy(bytes.data(), pixels.data(), bytes.size());
    EXPECT_FALSE(log_->Has("draw left out"));
    return bytes;
  }
};

// Two stages sampled through the real draw path: a swizzled A8R8G8B8 texture on stage 0 and a
// block-compressed one on stage 1, multiplied, point sampled over a 16 x 16 target.
constexpr char kTwoStagePixel[] =
    "struct VOut {\n"
    "    float4 pos : SV_Position;\n"
    "    float4 col : COLOR0;\n"
    "    float2 uv : TEXCOORD0;\n"
    "};\n"
    "Texture2D t0 : register(t0);\n"
    "Texture2D t1 : register(t1);\n"
    "SamplerState s0 : register(s0);\n"
    "SamplerState s1 : register(s1);\n"
    "float4 main(VOut i) : SV_Target {\n"
    "    return t0.Sample(s0, i.uv) * t1.Sample(s1, i.uv) * i.col;\n"
    "}\n";

// Draws one 4 x 4 texture per stage over a 16 x 16 target, so with point sampling a texel covers
// exactly 4 x 4 pixels and the expected picture can be worked out by hand.
class D3D12TexturedScene : public D3D12Draw {
 protected:
  static constexpr uint32_t kSide = 16;
  static constexpr uint32_t kSwizzledTexels = 0x00A00000;
  static constexpr uint32_t kBlockTexels = 0x00A10000;

  void SetUp() override {
    D3D12Draw::SetUp();
    state_->color_target = testing::PlantSurface(kColourHeader, kColourPixels, kSide, kSide);
    state_->viewport = {0, 0, kSide, kSide, 0.0f, 1.0f};
    pass_texts_.draw_pixel = kTwoStagePixel;
    // White, and the texture coordinates 0 to 1 across the target.
    Constant(4, {1, 1, 1, 1});
    // A scale and an offset for the position: x from -1 to 1 gives u from 0 to 1, and the negative
    // scale turns y so that the top edge has v 0.
    Constant(5, {0.5f, -0.5f, 0.5f, 0.5f});
    for (uint32_t stage : {0u, 1u}) {
      // The stage states lie in one flat array, kTextureStageStateCount entries to a stage.
      uint32_t* ts = &state_->texture_stages[stage * kTextureStageStateCount];
      ts[0] = ts[1] = ts[2] = 3;  // clamped
      ts[3] = ts[4] = 1;          // point
    }
  }

  // A 4 x 4 swizzled texture of the texels (row after row) on stage 0.
  void SwizzledStage(const std::vector<uint32_t>& texels) {
    // Each texture at memory of its own, so that none is taken for an earlier one.
    const uint32_t texels_at = kSwizzledTexels + 0x1000 * planted_;
    // The count goes up here, after the texel address has used the old value, and BlockStage
    // shares it. Headers are 32 bytes apart, so 64 of them fit before kIndicesAt.
    const uint32_t header = kHeaders + 0x800 + 32 * planted_++;
    const SwizzleMasks masks = SwizzleMasks::For(4, 4, 1);
    uint8_t* at = memory::Base() + memory::PhysicalToVirtual(texels_at);
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        // The list is in rows, the memory in swizzled order. Deposit moves the bits of x and y
        // into the places their masks mark, and the two together give the texel's index.
        std::memcpy(at + (Deposit(x, masks.x) | Deposit(y, masks.y)) * 4, &texels[y * 4 + x], 4);
      }
    }
    PlantHeader(header, texels_at, 0x06);
    state_->textures[0] = header;
  }
  // One 4 x 4 block of a DXT format on stage 1.
  void BlockStage(uint32_t format, const std::vector<uint8_t>& block) {
    const uint32_t texels_at = kBlockTexels + 0x1000 * planted_;
    const uint32_t header = kHeaders + 0x800 + 32 * planted_++;
    std::memcpy(memory::Base() + memory::PhysicalToVirtual(texels_at), block.data(), block.size());
    PlantHeader(header, texels_at, format);
    state_->textures[1] = header;
  }
  // Writes a header for a 4 x 4 texture in which only the address and the format vary. Format 0x06
  // makes the fourth word 0x02210629.
  static void PlantHeader(uint32_t header, uint32_t texels, uint32_t format) {
    const uint32_t words[5] = {0x40001, texels, 0,
                               1u << 16 | format << 8 | 0x29 | 2u << 20 | 2u << 24, 0};
    std::memcpy(memory::Base() + header, words, sizeof words);
  }

  // The whole target drawn as one strip; its pixels as bytes (B, G, R, A).
  std::vector<uint8_t> DrawQuad() {
    // Top left, top right, bottom left, bottom right: as a strip, four vertices make the two
    // triangles of the quad.
    Stream(0, 12, {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f});
    DrawList(4, false, kTriangleStrip);
    EXPECT_FALSE(log_->Has("draw left out")) << log_->Text();
    const std::vector<uint32_t> pixels = Pixels(Colour());
    std::vector<uint8_t> bytes(pixels.size() * 4);
    std::memcpy(bytes.data(), pixels.data(), bytes.size());
    return bytes;
  }

  uint32_t planted_ = 0;
};

TEST_F(D3D12TexturedScene, TwoTexturedStagesDrawTheVulkanGoldenAndTheDecodedBlocks) {
  ASSERT_TRUE(Start());
  // The Vulkan backend's textured draw: these texels enlarged four times.
  std::vector<uint32_t> texels;
  for (uint32_t i = 0; i < 16; ++i) {
    // Every texel differs, so a misplaced one shows. Texel 5 has red 80, green 175 and blue 80,
    // which is 0xFF50AF50.
    texels.push_back(0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | (i % 4) * 80);
  }
  SwizzledStage(texels);
  // DXT1 with both colours white and every index 0: a white stage 1.
  BlockStage(0x0C, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  const std::vector<uint8_t> first = DrawQuad();
  EXPECT_TRUE(testing::MatchesVulkanGolden("textured_draw", kSide, kSide, first, 2));

  // A white stage 0 over DXT1 and DXT5 blocks of many colours: their decoded texels.
  SwizzledStage(std::vector<uint32_t>(16, 0xFFFFFFFFu));
  struct Case {
    uint32_t format, pack;
    std::vector<uint8_t> block;
  };
  const Case cases[] = {
      {0x0C, kPackBc1, {0x1F, 0xF8, 0xE0, 0x07, 0x1B, 0x6C, 0xB1, 0xE4}},
      {0x0F,
       kPackBc3,
       {0xF0, 0x20, 0x49, 0x92, 0x24, 0xB6, 0x6D, 0xDB, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E,
        0xB1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    BlockStage(c.format, c.block);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodeToRgba8(c.pack, 4, 4, c.block, rgba));
    std::vector<uint8_t> expected;
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        // Repeats the enlargement on the CPU: pixel (9, 6) takes texel 1 * 4 + 2 = 6. The decoder
        // gives R, G, B, A and the target holds B, G, R, A, so red and blue change places.
        const uint8_t* t = &rgba[((y / 4) * 4 + x / 4) * 4];
        expected.insert(expected.end(), {t[2], t[1], t[0], t[3]});
      }
    }
    // The GPU's block decoder may round the blended colours the other way.
    const std::vector<uint8_t> drawn = DrawQuad();
    // Checked first because the loop below indexes both lists by the size of one.
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
      ASSERT_LE(std::abs(drawn[i] - expected[i]), 2) << "byte " << i;
    }
  }
}

TEST_F(D3D12Scene, TheSceneEqualsItsGolden) {
  ASSERT_TRUE(Start());
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> bytes = DrawScene(&width, &height);
  EXPECT_TRUE(testing::MatchesGolden("draw_scene", width, height, bytes, 0));
}

// The scene is the same at twice the size, 128 x 96, so it has a golden of its own.
TEST_F(D3D12Scene, TheSceneAtRenderScaleTwoEqualsItsGolden) {
  ASSERT_TRUE(Start(2.0f));
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> bytes = DrawScene(&width, &height);
  EXPECT_EQ(width, 128u);
  EXPECT_TRUE(testing::MatchesGolden("draw_scene_scale_2", width, height, bytes, 0));
}

TEST_F(D3D12Scene, TheSceneWithAntiAliasingFourEqualsItsGolden) {
  ASSERT_TRUE(Start(1.0f, 4));
  // Without a twin the draws would fall back to single-sample and could not match this golden, so
  // the test is skipped.
  if (!Colour()->multisampled) GTEST_SKIP() << "no 4-sample twin on this device";
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> bytes = DrawScene(&width, &height);
  EXPECT_TRUE(Backend().DrawsIntoTwins());
  EXPECT_TRUE(testing::MatchesGolden("draw_scene_aa_4", width, height, bytes, 2));
}

// Run with XBE_D3D12_WORKERS=4: recorded on the workers, the scene equals the golden the direct
// recording is held to, byte for byte.
class D3D12WorkersScene : public D3D12Scene {
 protected:
  void SetUp() override {
    D3D12Scene::SetUp();
    own_views_ = true;
  }
};

// Compares with the same golden and the same tolerance of 0 as the direct scene, so the order of
// the draws must survive the split over workers.
TEST_F(D3D12WorkersScene, TheSceneOnFourWorkersEqualsTheDirectGolden) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(Backend().Recorder().WorkerCount(), 4u);
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> bytes = DrawScene(&width, &height);
  // Shows that work really went to the workers; the picture alone would look the same without
  // them.
  EXPECT_GE(Backend().Recorder().ChunksHandedOver(), 1u);
  EXPECT_TRUE(testing::MatchesGolden("draw_scene", width, height, bytes, 0));
}

// With "XBE_MERGE=1" the list draws go through the merged indexed draw: the same picture.
using D3D12MergeSwitchScene = D3D12Scene;

TEST_F(D3D12MergeSwitchScene, TheSceneEqualsItsGolden) {
  ASSERT_TRUE(Start());
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> bytes = DrawScene(&width, &height);
  // The three triangle lists each differ in state and so go out as batches of their own; the strip
  // is never merged.
  EXPECT_GE(perfCounters.merged_draw_calls, 3u);
  EXPECT_TRUE(testing::MatchesGolden("draw_scene", width, height, bytes, 0));
}

// Three vertices of 12 bytes in host memory, as an assembly gives them.
struct HostDraw {
  std::vector<float> floats = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f};
  std::vector<uint8_t> constant = std::vector<uint8_t>(16);
  AssembledVertices draw;
  // The buffer points into this object's own floats, so a copied HostDraw would still refer to the
  // first one. Counts above 3 are filled with 0.5.
  explicit HostDraw(uint32_t count = 3) {
    floats.resize(count * 3, 0.5f);
    draw.topology = kTopologyTriangles;
    draw.buffer_count = 1;
    draw.buffers[0] = {reinterpret_cast<const uint8_t*>(floats.data()), count * 12, 12};
    draw.vertex_count = draw.draw_count = count;
  }
};

using D3D12MergeSwitch = D3D12Draw;

// The full draw and its repeat both add to the batch, the second with its indices moved on by the
// first's 3 vertices. No draw call is counted until the flush turns the two into one.
TEST_F(D3D12MergeSwitch, RepeatedListDrawsBecomeOneIndexedDrawAtTheNextFlush) {
  ASSERT_TRUE(Start());
  Triangles(3);
  DrawList(3);
  DrawList(3, true);
  EXPECT_EQ(perfCounters.repeat_draws, 1u);
  const MergedDrawBatch& batch = Backend().MergedBatch();
  ASSERT_TRUE(batch.pending);
  EXPECT_EQ(batch.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(batch.merged_draws, 2u);
  EXPECT_EQ(perfCounters.merged_draw_calls, 0u);
  Backend().FlushMergedDraw();
  EXPECT_EQ(perfCounters.merged_draw_calls, 1u);
  EXPECT_EQ(perfCounters.merged_run_draws, 2u);
  EXPECT_EQ(Pixels(Colour())[4 * 64 + 4], 0xFFFF0000u);
}

// Three kinds of geometry must leave the batch untouched, and the plain list after them must open
// one.
TEST_F(D3D12MergeSwitch, StripsLongDrawsAndUnevenStreamsAreDrawnDirectly) {
  ASSERT_TRUE(Start());
  HostDraw strip;
  strip.draw.strip = true;
  HostDraw large(65537);
  HostDraw uneven;
  uneven.draw.buffer_count = 2;
  // 16 bytes at a stride of 8 hold 2 vertices while the draw has 3, so the streams don't cover the
  // same range.
  uneven.draw.buffers[1] = {uneven.constant.data(), 16, 8};
  HostDraw fine;
  for (HostDraw* draw : {&strip, &large, &uneven}) {
    Backend().RecordGeometry(draw->draw);
    EXPECT_FALSE(Backend().MergedBatch().pending);
  }
  Backend().RecordGeometry(fine.draw);
  EXPECT_TRUE(Backend().MergedBatch().pending);
  // An indexed draw adds its indices past the batch's vertices, with its base vertex.
  const uint16_t indices[3] = {2, 1, 0};
  HostDraw indexed;
  indexed.draw.indices = indices;
  indexed.draw.indices16 = true;
  indexed.draw.index_count = 3;
  indexed.draw.base_vertex = 1;
  Backend().RecordGeometry(indexed.draw);
  // The batch already holds 3 vertices and the base vertex is 1, so the indices 2, 1, 0 become 3 +
  // 1 + 2 = 6, then 5 and 4.
  EXPECT_EQ(Backend().MergedBatch().indices, (std::vector<uint32_t>{0, 1, 2, 6, 5, 4}));
}

using D3D12NoRepeatSwitch = D3D12Motion;

// Holds with the suite's switch set. The same draws without it are repeated, as the next test
// checks.
TEST_F(D3D12NoRepeatSwitch, ADrawWithAMotionRecordIsNeverRepeated) {
  ASSERT_TRUE(StartWithUpscaler());
  Triangles(3);
  DrawList(3);
  ASSERT_NE(Backend().BoundMotionRecord(), nullptr);
  DrawList(3, true);
  DrawList(3, true);
  EXPECT_EQ(perfCounters.repeat_draws, 0u);
}

TEST_F(D3D12Motion, WithoutTheSwitchADrawWithAMotionRecordIsRepeated) {
  ASSERT_TRUE(StartWithUpscaler());
  Triangles(3);
  DrawList(3);
  DrawList(3, true);
  EXPECT_EQ(perfCounters.repeat_draws, 1u);
  // Without merging, the batch stays empty.
  EXPECT_FALSE(Backend().MergedBatch().pending);
}

// A capture begun on the backend's own, its frame.txt read back after the next present.
class D3D12DrawLog : public D3D12Draw {
 protected:
  // The screen pass text is set before Start because the capture ends with a present of the colour
  // surface. The folder is made before BeginCapture is given it.
  void SetUp() override {
    D3D12Draw::SetUp();
    pass_texts_.screen_pass = testing::kTestGradientScreenPass;
    folder_ = files_ / "capture";
    std::filesystem::create_directories(folder_);
  }
  void Begin() {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Backend().BeginCapture(folder_));
  }
  // The capture finished by a present of the colour surface; its frame.txt.
  std::string Finish() {
    Backend().Present(&state_->color_target);
    EXPECT_FALSE(Backend().Capturing());
    std::ifstream in(folder_ / "frame.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search goes on one character after each find, so overlapping matches count as well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }

  std::filesystem::path folder_;
};

TEST_F(D3D12DrawLog, DrawsAreNumberedFromTheFirstStepAndEachShaderTextIsDumpedOnce) {
  Begin();
  Triangles(3);
  for (int i = 0; i < 3; ++i) DrawList(3);
  const std::string log = Finish();
  // rfind from position 0 can only match at the start, so this checks that the log begins with the
  // line. The target appears by its physical address here.
  EXPECT_EQ(
      log.rfind("0000 draw rt 00200000 ds 00000000 prim 5 count 3 vs 00000002 ps 00000000", 0), 0u)
      << log;
  EXPECT_NE(log.find("\n0001 draw rt "), std::string::npos) << log;
  EXPECT_NE(log.find("\n0002 draw rt "), std::string::npos) << log;
  EXPECT_EQ(log.find("\n0003 "), std::string::npos) << log;
  // One newline ends each line: no empty line anywhere.
  EXPECT_EQ(log.find("\n\n"), std::string::npos) << log;
  EXPECT_EQ(Occurrences(log, "\n     vs_"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "\n     ps_"), 1u) << log;
  size_t texts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    texts += entry.path().extension() == ".hlsl" ? 1 : 0;
  }
  // Three draws with the same shaders leave one vertex and one pixel text in the folder.
  EXPECT_EQ(texts, 2u);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "final.bmp"));
  EXPECT_TRUE(log_->Has("d3d12: frame captured to "));
}

// Draws 4 vertices and then 100 in one capture, and splits the log at the second entry so that
// each half is checked alone.
TEST_F(D3D12DrawLog, OnlySmallDrawsListTheirVerticesAndConstants) {
  Begin();
  Triangles(100);
  DrawList(4, false, kTriangleStrip);
  DrawList(100, false, kTriangleStrip);
  const std::string log = Finish();
  const size_t second = log.find("0001 draw ");
  ASSERT_NE(second, std::string::npos) << log;
  const std::string small = log.substr(0, second), large = log.substr(second);
  // The vertex text's constants c[0] to c[4]; the zero ones are left out.
  EXPECT_NE(small.find("\n     verts"), std::string::npos) << small;
  EXPECT_NE(small.find("\n     c-96 1 0 0 0"), std::string::npos) << small;
  EXPECT_NE(small.find("\n     c-92 1 0 0 1"), std::string::npos) << small;
  // Constant 5 was never set and is zero, so its line is left out.
  EXPECT_EQ(small.find("\n     c-91 "), std::string::npos) << small;
  EXPECT_NE(small.find("\n     pc (0.000 0.000 0.000 0.000)"), std::string::npos) << small;
  EXPECT_EQ(large.find("verts"), std::string::npos) << large;
  EXPECT_EQ(large.find("\n     c-96"), std::string::npos) << large;
  EXPECT_EQ(large.find("\n     pc"), std::string::npos) << large;
}

// Ten draws with one texture queue it once. Memory already known as a target is marked in the log
// instead and adds nothing to the queue.
TEST_F(D3D12DrawLog, ATextureIsQueuedOnceAndATargetIsMarkedAndNotQueued) {
  Begin();
  Triangles(3);
  constexpr uint32_t kTexels = kOtherPixels + 0x100000;
  testing::PlantSurface(kTextureHeader, kTexels, 16, 8);
  state_->textures[0] = kTextureHeader;
  for (int i = 0; i < 10; ++i) DrawList(3);
  ASSERT_EQ(Backend().CapturedTextures().size(), 1u);
  const uint32_t texels = memory::PhysicalToVirtual(kTexels);
  EXPECT_EQ(Backend().CapturedTextures()[0].address, texels);

  // A surface the game drew into is sampled as its target.
  const SurfaceRef drawn = testing::PlantSurface(kOtherHeader, kOtherPixels, 64, 48);
  // The lookup itself makes the surface known as a target, so nothing has to be drawn into it
  // first.
  ASSERT_NE(Backend().GetTarget(drawn, false), nullptr);
  testing::PlantSurface(kTextureHeader, kOtherPixels, 64, 48);
  DrawList(3);
  EXPECT_EQ(Backend().CapturedTextures().size(), 1u);
  const std::string log = Finish();
  char stage[64];
  std::snprintf(stage, sizeof stage, " | t0 %08X fmt 6 16x8 addr ", texels);
  EXPECT_NE(log.find(stage), std::string::npos) << log;
  std::snprintf(stage, sizeof stage, " | t0 %08X fmt 6 64x48 target addr ",
                memory::PhysicalToVirtual(kOtherPixels));
  EXPECT_NE(log.find(stage), std::string::npos) << log;
  // The present wrote the queued texture's picture and let the list go.
  char name[32];
  std::snprintf(name, sizeof name, "tex_%08X.bmp", texels);
  EXPECT_TRUE(std::filesystem::exists(folder_ / name));
  // The list is emptied by the present that ends the capture, so its size has to be checked before
  // Finish.
  EXPECT_TRUE(Backend().CapturedTextures().empty());
}

}  // namespace
}  // namespace qv::gpu::draw_test
