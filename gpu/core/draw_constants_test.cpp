/*
 * Checks the shared draw constants against hand-computed numbers and against the layout the HLSL
 * compiler reports. Each fixture test sets raw fields of a DeviceState, runs one or more of the
 * constant builders into `dc_`, and compares the result exactly. Marker values placed in the
 * output beforehand show which members a builder leaves alone. Several tests go on changing the
 * same state between calls, so the order of their steps matters.
 */
#include "gpu/core/draw_constants.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "gpu/shadergen/shared_declarations.h"
#include "gpu/shadergen/testing/hlsl_compiler.h"

namespace qv::gpu::draw_constants_test {
namespace {

uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

Vec4 Filled(float v) {
  return {v, v, v, v};
}

class DrawConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log lines are counted per run of the program, so without this reset a line already used
    // up by an earlier test would upset the counts below.
    ResetDrawConstantLinesForTest();
    // 7 and 9 are markers, not defaults: an entry that still holds them afterwards was not
    // written.
    dc_.fogp = Filled(7.0f);
    for (Vec4& v : dc_.lt) v = Filled(9.0f);
  }
  DeviceState state_;
  DrawConstants dc_{};
};

// Guards against the C++ struct and the generated DC block drifting apart. The host bytes are
// uploaded as they are, so a member at another offset would feed the shaders its neighbour's
// numbers.
TEST(DrawConstantsLayoutTest, MembersSitWhereTheDeclarationPutsThem) {
  // The main function reads every member of the block, and the arrays at their last element, so a
  // missing member or a shorter array shows up when this is compiled.
  const std::string text = SharedDeclarationsHlsl() +
                           "float4 main() : SV_Position { return fogp + pc[17] + lt[55] + "
                           "mul(wvp, surf) + mul(wv, misc) + mul(wvn, amb) + mul(tm[3], "
                           "tfactor) + mat[4] + orbit[1] + widen + ext + spread[3] + "
                           "texsize[3] + bumpmat[3] + bumplum[3] + fogcolor; }\n";
  const auto compiled = testing::CompileHlsl(text, testing::HlslStage::kVertex);
  ASSERT_TRUE(compiled.ok) << compiled.log;
  EXPECT_EQ(compiled.block_sizes.at("DC"), static_cast<int>(sizeof(DrawConstants)));
  const struct {
    const char* name;
    size_t offset;
  } members[] = {
      {"fogp", offsetof(DrawConstants, fogp)},       {"pc", offsetof(DrawConstants, pc)},
      {"tfactor", offsetof(DrawConstants, tfactor)}, {"wvp", offsetof(DrawConstants, wvp)},
      {"wv", offsetof(DrawConstants, wv)},           {"wvn", offsetof(DrawConstants, wvn)},
      {"tm", offsetof(DrawConstants, tm)},           {"mat", offsetof(DrawConstants, mat)},
      {"amb", offsetof(DrawConstants, amb)},         {"lt", offsetof(DrawConstants, lt)}};
  for (const auto& m : members) {
    // `at` throws on a missing name; asserting first gives a failure that names the member.
    ASSERT_TRUE(compiled.member_offsets.count(m.name)) << m.name;
    EXPECT_EQ(compiled.member_offsets.at(m.name), static_cast<int>(m.offset)) << m.name;
  }
}

TEST_F(DrawConstantsTest, Fog) {
  FogConstants(state_, false, dc_);
  EXPECT_EQ(dc_.fogp, Filled(7.0f));  // fog off

  state_.render_states[92] = 1;
  state_.render_states[94] = Bits(10.0f);
  state_.render_states[95] = Bits(200.0f);
  state_.render_states[96] = Bits(0.25f);
  // With render state 93 at 0, a programmable draw gets start 1, end 0 and mode 3. Put into the
  // usual linear formula (end - d) / (end - start), these return d itself, so the shader's own fog
  // value would pass through.
  FogConstants(state_, true, dc_);
  EXPECT_EQ(dc_.fogp, (Vec4{1.0f, 0.0f, 0.0f, 3.0f}));
  state_.render_states[93] = 3;
  FogConstants(state_, true, dc_);
  EXPECT_EQ(dc_.fogp, (Vec4{10.0f, 200.0f, 0.25f, 3.0f}));
  state_.render_states[93] = 0;
  // The same zero mode in a fixed-function draw is kept as 0, and start, end and density still
  // come from the state.
  FogConstants(state_, false, dc_);
  EXPECT_EQ(dc_.fogp, (Vec4{10.0f, 200.0f, 0.25f, 0.0f}));
}

TEST_F(DrawConstantsTest, CombinerFactorsAndHelpers) {
  // Register 0xA60 + 4 * 3 lands in `pc[6]` and 0xA80 + 4 * 7 in `pc[15]`: the two banks
  // interleave, even entries from the first and odd from the second. The word is ARGB, so
  // 0x80FF0033 gives R 255, G 0, B 51 and A 128, each over 255.
  state_.regs[(0xA60 + 4 * 3) / 4] = 0x80FF0033;
  state_.regs[(0xA80 + 4 * 7) / 4] = 0xFF000000;
  state_.regs[0x1E24 / 4] = 0x00010203;
  state_.render_states[148] = 0x40000000;
  CombinerConstants(state_, dc_);
  EXPECT_EQ(dc_.pc[6], (Vec4{1.0f, 0.0f, 51.0f / 255.0f, 128.0f / 255.0f}));
  EXPECT_EQ(dc_.pc[15], (Vec4{0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(dc_.pc[17], (Vec4{1.0f / 255.0f, 2.0f / 255.0f, 3.0f / 255.0f, 0.0f}));
  EXPECT_EQ(dc_.pc[0], Filled(0.0f));
  EXPECT_EQ(dc_.tfactor, (Vec4{0.0f, 0.0f, 0.0f, 64.0f / 255.0f}));

  state_.render_states[5] = 0x11223344;
  // State 5 occupies bytes 20 to 23 of the array, so an offset of 23 must round down to its start.
  EXPECT_EQ(StateWord(state_, offsetof(DeviceState, render_states) + 20 + 3), 0x11223344u);
  EXPECT_EQ(StateWord(state_, sizeof(DeviceState)), 0u);
  EXPECT_EQ(FloatFromBits(0x3F800000), 1.0f);
  EXPECT_EQ(AlignedPitch32(1), 64u);
  EXPECT_EQ(AlignedPitch32(16), 64u);
  // 17 pixels take 68 bytes, which rounds up to 128; 16 take exactly 64 and stay there.
  EXPECT_EQ(AlignedPitch32(17), 128u);
  EXPECT_EQ(AlignedPitch32(640), 2560u);
}

// Matrices are stored by rows with the translation in elements 12 to 14, so the scale factors sit
// at 0, 5 and 10.
Matrix Scale(float x, float y, float z) {
  return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}

constexpr Matrix kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(DrawConstantsTest, AllZeroViewDrawsAsTheIdentityLoggedOnce) {
  app::testing::LogCapture log(1);
  state_.transforms[256] = Scale(2, 3, 4);
  state_.transforms[3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  state_.viewport = {0, 0, 640, 480, 0.0f, 1.0f};
  DrawConstants identity{};
  state_.transforms[2] = kIdentityMatrix;
  // The reference result, computed with a real identity view, which must not log anything.
  FixedFunctionTransforms(state_, 640, 480, identity, 1.0f, 0.0f);
  EXPECT_FALSE(log.Has("all-zero"));

  state_.transforms[2] = {};
  FixedFunctionTransforms(state_, 640, 480, dc_, 1.0f, 0.0f);
  EXPECT_EQ(dc_.wvp, identity.wvp);
  EXPECT_EQ(dc_.wv, identity.wv);
  // The world is now all zero as well, yet the count stays at one: world and view share a single
  // once-per-run line.
  state_.transforms[256] = {};
  FixedFunctionTransforms(state_, 640, 480, dc_, 1.0f, 0.0f);
  EXPECT_EQ(log.Count("gpu: an all-zero world or view transform drawn as the identity"), 1u);

  state_.render_states[137] = 3;
  // Six draws give four lines, so this message is capped rather than logged once.
  for (int i = 0; i < 6; ++i) FixedFunctionTransforms(state_, 640, 480, dc_, 1.0f, 0.0f);
  EXPECT_EQ(log.Count("gpu: a fixed function draw with vertex blending 3 (world 1-3 not applied)"),
            4u);
}

TEST_F(DrawConstantsTest, WholeTargetViewportKeepsTheProductAndTheColumnsAreStored) {
  const Matrix world{1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  const Matrix proj{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
  state_.transforms[256] = world;
  state_.transforms[2] = kIdentityMatrix;
  state_.transforms[3] = proj;
  state_.transforms[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  state_.viewport = {0, 0, 320, 240, 0.0f, 1.0f};
  FixedFunctionTransforms(state_, 320, 240, dc_, 1.0f, 0.0f);
  // World x projection, by columns.
  const Columns expected{{{2, 0, 0, 10}, {6, 3, 0, 18}, {0, 0, 1, 6}, {0, 0, 1, 7}}};
  EXPECT_EQ(dc_.wvp, expected);
  EXPECT_EQ(dc_.wv[0], (Vec4{1, 0, 0, 5}));
  EXPECT_EQ(dc_.wv[1], (Vec4{2, 1, 0, 6}));
  EXPECT_EQ(dc_.tm[1][0], (Vec4{1, 5, 9, 13}));
  EXPECT_EQ(dc_.tm[1][3], (Vec4{4, 8, 12, 16}));

  // The left half of the target: x halves and moves left by W / 2.
  state_.viewport = {0, 0, 160, 240, 0.0f, 1.0f};
  FixedFunctionTransforms(state_, 320, 240, dc_, 1.0f, 0.0f);
  // x becomes 0.5 x - 0.5 W: the third entry is 0 - 0.5 * 1 = -0.5 and the last is 0.5 * 10 - 0.5
  // * 7 = 1.5.
  EXPECT_EQ(dc_.wvp[0], (Vec4{1, 0, -0.5f, 1.5f}));
  // The x adjustment: X = 2 X + 1 W before the viewport.
  state_.viewport = {0, 0, 320, 240, 0.0f, 1.0f};
  FixedFunctionTransforms(state_, 320, 240, dc_, 2.0f, 1.0f);
  // The last entry is 2 * 10 + 7 = 27. The y column must stay as it was.
  EXPECT_EQ(dc_.wvp[0], (Vec4{4, 0, 1, 27}));
  EXPECT_EQ(dc_.wvp[1], expected[1]);
}

// 0 * NaN is NaN, so a NaN in the x column spreads to the other columns through a full matrix
// product that follows. Updating the x column alone would leave the rest finite and fail here.
// `wv` takes no horizontal adjustment and stays finite.
TEST_F(DrawConstantsTest, NaNScaleCountsAndReachesEveryColumn) {
  state_.transforms[256] = kIdentityMatrix;
  state_.transforms[2] = kIdentityMatrix;
  state_.transforms[3] = kIdentityMatrix;
  state_.viewport = {0, 0, 640, 480, 0.0f, 1.0f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FixedFunctionTransforms(state_, 640, 480, dc_, nan, 0.0f);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isnan(dc_.wvp[c][r])) << c << " " << r;
  }
  EXPECT_FALSE(std::isnan(dc_.wv[0][0]));
}

TEST_F(DrawConstantsTest, NormalMatrix) {
  state_.transforms[2] = kIdentityMatrix;
  state_.transforms[3] = kIdentityMatrix;
  state_.transforms[256] = Scale(2, 4, 0.5f);
  FixedFunctionTransforms(state_, 640, 480, dc_, 1.0f, 0.0f);
  // Normals need the inverse of the scale: 2, 4 and 0.5 become 0.5, 0.25 and 2. The fourth column
  // is zero.
  EXPECT_EQ(dc_.wvn[0], (Vec4{0.5f, 0, 0, 0}));
  EXPECT_EQ(dc_.wvn[1], (Vec4{0, 0.25f, 0, 0}));
  EXPECT_EQ(dc_.wvn[2], (Vec4{0, 0, 2.0f, 0}));
  EXPECT_EQ(dc_.wvn[3], Filled(0.0f));

  // A zero y scale has no inverse; the expected result is all zeros rather than infinities or NaN.
  state_.transforms[256] = Scale(2, 0, 3);
  FixedFunctionTransforms(state_, 640, 480, dc_, 1.0f, 0.0f);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(dc_.wvn[c], Filled(0.0f)) << c;
}

TEST_F(DrawConstantsTest, MaterialAndLights) {
  state_.material = {{0.1f, 0.2f, 0.3f, 0.4f}, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, 20.0f};
  state_.render_states[115] = 0xFF800000;
  state_.transforms[2] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  Light& spot = state_.lights[1];
  spot.diffuse = {1, 1, 1, 1};
  spot.position = {1, 2, 3};
  spot.direction = {0, 1, 0};
  spot.range = 50;
  spot.falloff = 1.5f;
  spot.attenuation0 = 0.5f;
  spot.attenuation1 = 0.25f;
  spot.attenuation2 = 0.125f;
  spot.theta = 0.6f;
  spot.phi = 1.0f;
  state_.lights[2].diffuse = {3, 3, 3, 3};
  FixedFunctionVertexKey key;
  // Two bits per light, so type 2 for light 1 is 2 << 2. Light 2 has a diffuse colour but no type,
  // which shows that the key, not the state, picks the lights.
  key.lightTypes = 2u << 2;  // light 1 a spot, light 2 not used
  dc_.mat[4] = Filled(8.0f);
  LightConstants(state_, key, dc_);
  EXPECT_EQ(dc_.mat[0], (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(dc_.mat[3], (Vec4{9, 10, 11, 12}));
  // Only x of `mat[4]` is written; the other three keep the marker.
  EXPECT_EQ(dc_.mat[4], (Vec4{20.0f, 8, 8, 8}));
  EXPECT_EQ(dc_.amb, (Vec4{128.0f / 255.0f, 0, 0, 1}));
  EXPECT_EQ(dc_.lt[7], (Vec4{1, 1, 1, 1}));
  // A light takes seven entries, so light 1 starts at `lt[7]`. Its position goes through the view
  // with translation: 1 + 10, 2 * 2 + 20, 3 + 30, with the range in w.
  EXPECT_EQ(dc_.lt[10], (Vec4{11, 24, 33, 50}));
  // The direction is turned by the view without its translation and is not normalized: length 1
  // becomes 2.
  EXPECT_EQ(dc_.lt[11], (Vec4{0, 2, 0, 1.5f}));
  EXPECT_EQ(dc_.lt[12], (Vec4{0.5f, 0.25f, 0.125f, 9.0f}));
  // The cosines are of the half angles, 0.6 / 2 and 1.0 / 2.
  EXPECT_EQ(dc_.lt[13][0], std::cos(0.3f));
  EXPECT_EQ(dc_.lt[13][1], std::cos(0.5f));
  EXPECT_EQ(dc_.lt[13][2], 9.0f);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(dc_.lt[i], Filled(9.0f)) << i;
    EXPECT_EQ(dc_.lt[14 + i], Filled(9.0f)) << i;
  }

  // Lights use View as stored, even all zero.
  state_.transforms[2] = {};
  LightConstants(state_, key, dc_);
  EXPECT_EQ(dc_.lt[10], (Vec4{0, 0, 0, 50}));
}

}  // namespace
}  // namespace qv::gpu::draw_constants_test
