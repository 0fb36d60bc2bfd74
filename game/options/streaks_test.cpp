// The streaks' first updates after creation, a streak of life 2, the slant taken with the
// previous speed, the buffer's life cycle with a refused allocation, and the two draws.

#include "game/options/streaks.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/vertex_records.h"
#include "engine/transforms/cameras.h"
#include "game/options/image_data.h"
#include "game/options/testing/options_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game::streaks_test {
namespace {

using testing::Fake;
using testing::OptionsFixture;

constexpr f32 kNearZ = 0.25f;

// A host-side copy of one guest vertex. The draw fake keeps these copies, so a test can compare
// what was drawn even after guest memory has changed.
struct Vertex {
  f32 x, y, z, rhw;
  u32 colour;
  f32 u, v;
};
Vertex Read(Env& g, u32 at) {
  const ScreenVertex v = g[Guest<ScreenVertex>{at}];
  return {v.x(), v.y(), v.z(), v.reciprocal_depth(), v.colour(), v.u(), v.v()};
}

// Each test runs the game's own create, update, draw and release entries on planted constants.
// Only the random source, the near depth and the primitive draw are faked here, on top of what the
// base fixture fakes.
class Streaks : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    Env g = env();
    camera = Allocate(Camera::kSize);
    // A near clip of 4 makes both depth results exact to predict: 1 / 4 = 0.25 for the streaks and
    // 1 / (4 - 1) for the blue strips.
    g[Guest<Camera>{camera}].near_clip() = 4.0f;
    g[kViewCamera] = camera;
    // Bands: streaks 0..30 band 0, 31..90 band 1, 91..119 band 2.
    g[kStreakBandLow] = 0.25f;
    // Both limits belong to the lower band: 30 / 120 is exactly 0.25 and stays in band 0, and 90 /
    // 120 is exactly 0.75 and stays in band 1.
    g[kStreakBandHigh] = 0.75f;
    g[kStreakBandDivisor] = 120.0f;
    for (u32 band = 0; band < 3; ++band) {
      for (u32 b = 0; b < 4; ++b) {
        // Every byte differs within a band and between the two tables, so a swapped channel, band
        // or end shows up in the colour checks. Band 1 gets 20 21 22 23 and 84 85 86 87 (hex).
        g.Store<u8>(kStreakFirstColours + 4 * band + b, static_cast<u8>(0x10 * (band + 1) + b));
        g.Store<u8>(kStreakSecondColours + 4 * band + b, static_cast<u8>(0x80 + 4 * band + b));
      }
      g.Store<f32>(kStreakSpeedBases + 4 * band, 0.01f * static_cast<f32>(band + 1));
      g.Store<f32>(kStreakSpeedFactors + 4 * band, 1.0f);
      // Only band 0 has a minimum that takes effect: a draw of 50 gives 0.01 + 50 / 100 = 0.51,
      // which is raised to 0.75.
      g.Store<f32>(kStreakMinSpeeds + 4 * band, band == 0 ? 0.75f : 0.0f);
      g.Store<f32>(kStreakLengthBases + 4 * band, 0.125f * static_cast<f32>(band + 1));
    }
    g[kStreakStartScale] = 0.01f;
    g[kStreakRandomDivisor] = 100.0f;
    g[kStreakLengthDivisor] = 2.0f;
    g[kStreakMinLength] = 0.01f;
    g[kStreakSlantX] = 0.5f;
    g[kStreakSlantY] = -1.0f;
    g[kStreakLengthUnit] = 1.0f;
    g[kStreakLifeBase] = 10.0f;
    // The script repeats from its start when it runs out and its position carries over between
    // updates, so it must never be empty. The separate count lets tests tell how many streaks were
    // thrown in.
    random_.emplace(sym::game::Random.address, [this] {
      ++draws;
      const u32 v = script[next % script.size()];
      ++next;
      return v;
    });
    near_z_.emplace(sym::game::Screen2DNearZ.address, [] { return kNearZ; });
    draw_.emplace(sym::game::Draw2DPrimitive.address, [this](Env& e, u32 kind, u32 at, u32 n) {
      drawn.push_back({kind, at, n, Read(e, at)});
      // Vertex 54 is the first of the last six in a 60-vertex draw (9 x 6). It is copied during
      // the call, like the first vertex, so the checks do not depend on the memory afterwards.
      if (n == 60) last_strip = Read(e, at + 54 * ScreenVertex::kSize);
      return 1u;
    });
  }
  void TearDown() override {
    // Release runs while guest memory and the fakes still exist. Tests that never created a buffer
    // come through here too; the call then returns 0 and frees nothing.
    CallCdecl(sym::game::ReleaseOptionsObject.address);
    random_.reset();
    near_z_.reset();
    draw_.reset();
    OptionsFixture::TearDown();
  }
  void Create() { CallCdecl<void>(sym::game::CreateOptionsObject.address); }
  void Update() { CallCdecl<void>(sym::game::UpdateStreaks.address); }
  // Loaded as a signed byte because a waiting streak's life is negative, down to -20.
  s32 Life(u32 i) { return env().Load<s8>(kStreakLives + i); }
  // Four floats per streak: components 0 and 1 are x and y of one end, 2 and 3 those of the other.
  // They match vertices 2i and 2i + 1.
  f32 Pos(u32 i, u32 c) { return env().Load<f32>(kStreakPositions + 16 * i + 4 * c); }
  f32 Dx(u32 i) { return env().Load<f32>(kStreakDx + 4 * i); }
  f32 Dy(u32 i) { return env().Load<f32>(kStreakDy + 4 * i); }
  // The buffer's address is read afresh on each call, so this follows a second create. It needs a
  // buffer to be present.
  ScreenVertex VertexAt(u32 index) {
    return env()[Guest<ScreenVertex>{env()[kStreakVertices] + index * ScreenVertex::kSize}];
  }

  struct Drawn {
    u32 kind, at, count;
    Vertex first;
  };
  u32 camera = 0;
  std::vector<u32> script{50};
  size_t next = 0;
  u32 draws = 0;
  std::vector<Drawn> drawn;
  Vertex last_strip{};

 private:
  std::optional<Fake<u32()>> random_;
  std::optional<Fake<f32()>> near_z_;
  std::optional<Fake<u32(u32, u32, u32)>> draw_;
};

TEST_F(Streaks, CreateSetsEveryVertexFromItsBand) {
  Create();
  ASSERT_NE(u32{env()[kStreakVertices]}, 0u);
  EXPECT_EQ(s32{env()[kStreaksOn]}, 1);
  EXPECT_EQ(f32{env()[kStreakRhw]}, 0.25f);
  // Streaks 30 and 31 stand on either side of the first band limit.
  for (const auto& [streak, band] : {std::pair{0u, 0u}, {30u, 0u}, {31u, 1u}, {91u, 2u}}) {
    const ScreenVertex a = VertexAt(2 * streak);
    const ScreenVertex b = VertexAt(2 * streak + 1);
    const u32 c = 0x10 * (band + 1);
    // The table's fourth byte goes to the top of the word and the first three follow in order:
    // band 0's 10 11 12 13 becomes 0x13101112.
    EXPECT_EQ(u32{a.colour()}, (c + 3) << 24 | c << 16 | (c + 1) << 8 | (c + 2)) << streak;
    const u32 d = 0x80 + 4 * band;
    EXPECT_EQ(u32{b.colour()}, (d + 3) << 24 | d << 16 | (d + 1) << 8 | (d + 2)) << streak;
    for (const ScreenVertex& v : {a, b}) {
      EXPECT_EQ(f32{v.z()}, kNearZ);
      EXPECT_EQ(f32{v.reciprocal_depth()}, 0.25f);
      EXPECT_EQ(f32{v.u()}, 0.0f);
      EXPECT_EQ(f32{v.v()}, 1.0f);
    }
  }
  EXPECT_EQ(draws, 0u) << "nothing is thrown in before the first update";
}

TEST_F(Streaks, FirstUpdateThrowsInAllButTheFirstAndTheNextOneTheFirst) {
  Create();
  Update();
  EXPECT_EQ(Life(0), -20) << "-2 after its step, then -20 from the pass";
  EXPECT_EQ(draws, 119u * 5) << "five draws for each of streaks 1..119";
  // Life is the base plus a draw: 10 + 50 = 60.
  for (const u32 i : {1u, 60u, 119u}) EXPECT_EQ(Life(i), 60) << i;
  // Streak 1 (band 0), every draw 50: start 0.01 x 50 - 0.25; speed 0.01 + 0.5 raised to
  // the band's minimum 0.75; length (0.125 + 0.5) / 2; slope (0.25 - 0.5) / (1 + 1) x
  // (0.75 + 50 / 64).
  const f32 slope = -0.125f * (0.75f + 50.0f / 64.0f);
  EXPECT_FLOAT_EQ(Pos(1, 0), 0.25f);
  EXPECT_FLOAT_EQ(Pos(1, 1), 1.0f);
  // The slope is -0.125 x 1.53125 = -0.1914, so the far end lies 0.0598 further right, at about
  // 0.31.
  EXPECT_FLOAT_EQ(Pos(1, 2), 0.25f - slope * 0.3125f);
  EXPECT_FLOAT_EQ(Pos(1, 3), 1.0f - 0.3125f);
  EXPECT_EQ(Dx(1), 0.0f) << "the slant times the previous speed, 0";
  EXPECT_FLOAT_EQ(Dy(1), 0.75f);
  EXPECT_FLOAT_EQ(f32{VertexAt(2).x()}, 160.0f);
  // Positions count upwards from the bottom and screen y downwards from the top, so position 1
  // lands on row 0.
  EXPECT_FLOAT_EQ(f32{VertexAt(2).y()}, 0.0f);
  EXPECT_FLOAT_EQ(f32{VertexAt(3).x()}, (0.25f - slope * 0.3125f) * 640.0f);
  EXPECT_FLOAT_EQ(f32{VertexAt(3).y()}, 480.0f - 0.6875f * 480.0f);

  Update();
  EXPECT_EQ(draws, 120u * 5) << "streak 0 alone thrown in";
  EXPECT_EQ(Life(0), 60);
  // A live streak loses 2 per update, and moves as long as the result is above 0.
  EXPECT_EQ(Life(1), 58);
  EXPECT_FLOAT_EQ(Pos(1, 1), 1.0f - 0.75f) << "moved by -Dy";
  EXPECT_FLOAT_EQ(Pos(1, 3), 0.6875f - 0.75f);
  EXPECT_FLOAT_EQ(f32{VertexAt(2).y()}, 480.0f - 0.25f * 480.0f);
}

TEST_F(Streaks, LifeTwoNeverMovesAndTheNextThrowUsesThePreviousSpeed) {
  env()[kStreakLifeBase] = -8.0f;
  script = {10};  // life -8 + 10 = 2
  Create();
  Update();
  ASSERT_EQ(Life(1), 2);
  const f32 start[4] = {Pos(1, 0), Pos(1, 1), Pos(1, 2), Pos(1, 3)};
  const f32 speed = Dy(1);
  // With a speed of 0, the slant check at the end would hold whichever speed had been used.
  ASSERT_GT(speed, 0.0f);

  Update();
  EXPECT_EQ(Life(1), -20) << "0 is not above 0: not moved, then the pass";
  for (u32 c = 0; c < 4; ++c) EXPECT_EQ(Pos(1, c), start[c]) << c;

  Update();
  EXPECT_EQ(Life(1), 2) << "thrown in one frame later";
  // The slope is one word, not one per streak. It can stand for streak 1 here because every draw
  // is 10.
  const f32 slope = env()[kStreakSlope];
  EXPECT_FLOAT_EQ(Dx(1), slope * speed);
}

TEST_F(Streaks, BufferLifeCycle) {
  EXPECT_EQ(CallCdecl(sym::game::ReleaseOptionsObject.address), 0u);
  EXPECT_EQ(Allocations(), 0u) << "destroy without create frees nothing";
  EXPECT_EQ(s32{env()[kStreaksOn]}, 0);

  Create();
  const u32 first = env()[kStreakVertices];
  // 120 streaks x 2 vertices x 28 bytes.
  EXPECT_EQ(BlockSize(first), 6720u);
  Create();
  EXPECT_EQ(BlockSize(first), 0u) << "a second create frees the first buffer";
  const u32 second = env()[kStreakVertices];
  // The camera, node and paint that the fixtures allocated are not in this count, which covers
  // just the streaks' buffer.
  EXPECT_EQ(LiveBlocks(), 1u);
  Update();
  CallCdecl(sym::game::ReleaseOptionsObject.address);
  EXPECT_EQ(BlockSize(second), 0u);
  EXPECT_EQ(LiveBlocks(), 0u);
  EXPECT_EQ(u32{env()[kStreakVertices]}, 0u);
  EXPECT_EQ(s32{env()[kStreaksOn]}, 0);
  // Release clears the lives and positions as well as the buffer, so nothing of the old streaks
  // remains for a later create.
  EXPECT_EQ(Life(5), 0);
  EXPECT_EQ(Pos(5, 0), 0.0f);

  const u32 before = draws;
  Update();
  CallCdecl<void>(sym::game::DrawStreaks.address);
  EXPECT_EQ(draws, before) << "no update while off";
  EXPECT_TRUE(drawn.empty()) << "no draw while off";
}

TEST_F(Streaks, RefusedBufferLeavesTheEffectOff) {
  // This has to come before Create, whose buffer is the allocation to refuse.
  FailAllocation(1);
  Create();
  EXPECT_EQ(u32{env()[kStreakVertices]}, 0u);
  EXPECT_EQ(s32{env()[kStreaksOn]}, 0);
  Update();
  CallCdecl<void>(sym::game::DrawStreaks.address);
  EXPECT_EQ(draws, 0u);
  EXPECT_TRUE(drawn.empty());
}

TEST_F(Streaks, DrawsTwoHundredFortyVerticesAsALineList) {
  Create();
  Update();
  CallCdecl<void>(sym::game::DrawStreaks.address);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].kind, 1u);
  EXPECT_EQ(drawn[0].at, u32{env()[kStreakVertices]});
  // Two vertices for each of the 120 streaks, the whole buffer in one call.
  EXPECT_EQ(drawn[0].count, 240u);
}

TEST_F(Streaks, BlueStripsAreTenTranslucentTriangleStrips) {
  std::vector<std::pair<u32, u32>> states;
  // The base fixture's layer already fakes this entry. This one is local to the test body, so it
  // is gone before TearDown drops the layer's.
  Fake<u32(u32, u32)> state(sym::game::EngineSetRenderState.address, [&](u32 s, u32 v) {
    states.emplace_back(s, v);
    return 0u;
  });
  CallCdecl<void>(sym::game::DrawBlueStrips.address);
  EXPECT_EQ(states, (std::vector<std::pair<u32, u32>>{{12, 1}}));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].kind, 3u);
  // Ten strips of two triangles with three vertices each, sent in one draw.
  EXPECT_EQ(drawn[0].count, 60u);
  for (const Vertex& v : {drawn[0].first, last_strip}) {
    EXPECT_EQ(v.z, kNearZ);
    EXPECT_FLOAT_EQ(v.rhw, 1.0f / 3.0f) << "1 / (near clip - 1)";
    EXPECT_EQ(v.colour, 0x800000FFu);
    EXPECT_EQ(v.u, 0.0f);
    EXPECT_EQ(v.v, 1.0f);
  }
  EXPECT_EQ(drawn[0].first.x, 0.0f);
  EXPECT_EQ(drawn[0].first.y, 0.0f);
  EXPECT_EQ(last_strip.x, 288.0f) << "strip 9's second triangle starts at (32 x 9, 0)";
  EXPECT_EQ(last_strip.y, 0.0f);

  // The first call's record must go, or the empty check below would fail whatever the second call
  // did.
  drawn.clear();
  env()[kViewCamera] = 0;
  CallCdecl<void>(sym::game::DrawBlueStrips.address);
  EXPECT_TRUE(drawn.empty()) << "no view camera, no strips";
}

}  // namespace
}  // namespace qv::game::streaks_test
