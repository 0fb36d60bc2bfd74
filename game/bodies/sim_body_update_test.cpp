// The update and emission on planted bodies: the burst timer, the finished body, the
// cursor's wrap and the frame matrix copy; the spawn's draws in order against a scripted
// rand; the four direction variants through a planted jump table; and the flat, facing and
// spinning element loops writing into faked part streams, with the engine's real vector
// and matrix routines.

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/sim_body.h"
#include "game/bodies/testing/sim_body_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/bodies.h"

namespace qv::game::sim_body_update_test {
namespace {

using testing::Fake;
using testing::kBody;
using testing::kElements;
using testing::kMatrices;
using testing::SimBodyFixture;

// The tests call through these guest addresses, so the registered rows are exercised along with
// the functions.
constexpr u32 kUpdate = sym::game::SimBodyUpdate.address;
constexpr u32 kTimer = sym::game::SimBodyTimer.address;
constexpr u32 kSpawn = sym::game::SimBodySpawnElement.address;
constexpr u32 kPick = sym::game::SimBodyPickDirection.address;
constexpr u32 kFlat = sym::game::SimBodyUpdateFlat.address;
constexpr u32 kFacing = sym::game::SimBodyUpdateBillboards.address;
constexpr u32 kSpinning = sym::game::SimBodyUpdateVertices.address;
constexpr u32 kPlaceFrame = sym::game::SimBodyPlaceFrame.address;

constexpr u32 kModel = 0x10A00000;
constexpr u32 kFrame = kModel + 0x100;
constexpr u32 kPart = kModel + 0x400;
constexpr u32 kExtension = kModel + 0x600;
constexpr u32 kExtensionOffset = 0x48;
constexpr u32 kCamera = kModel + 0x800;
constexpr u32 kCameraWorld = kModel + 0x900;
constexpr u32 kFrameMatrix = kModel + 0xA00;
constexpr u32 kMatrixOut = 0x10B00000;
constexpr u32 kColourOut = 0x10B80000;
// Both strides are larger than the data written, 64 and 4 bytes, so a loop that stepped by data
// size would miss its entries.
constexpr u32 kMatrixStride = 80;
constexpr u32 kColourStride = 8;
constexpr u32 kTable = 0x4ABB1;
// The same addresses, in the same order, as the update code's list of direction cases.
constexpr u32 kCases[] = {0x4A9DA, 0x4AA5B, 0x4AAE4, 0x4AB44};

using Vec = std::array<f32, 3>;

// Plants a three-element body with a model, part and camera, and replaces the stream and frame
// calls with fakes that record or check their arguments. The matrix and vector routines are not
// faked.
class SimBodyUpdate : public SimBodyFixture {
 protected:
  void SetUp() override {
    SimBodyFixture::SetUp();
    PlantBody(3);
    const SimBody b = Body();
    b.model() = kModel;
    b.part() = kPart;
    // The update code finds the frame at offset 4 of the model, and the camera's frame likewise at
    // offset 4 of the camera.
    Store<u32>(mem, kModel + 4, kFrame);
    // The part's extension is found by adding this planted offset to the part; the loops leave
    // their changed bits and live count in it.
    Store<u32>(mem, 0x34BAD8, kExtensionOffset);
    Store<u32>(mem, kPart + kExtensionOffset, kExtension);
    // Bits already set, so a test can see that the loop adds its own without losing them.
    Store<u32>(mem, kExtension + 64, 0x5);
    Store<u32>(mem, 0x3331E4, kCamera);
    Store<u32>(mem, kCamera + 4, kCamera + 0x40);
    PlantJumpTableAt(kTable, {kCases[0], kCases[1], kCases[2], kCases[3]});
    // Beyond the last pattern, so a spawn picks no direction and makes no draws for it unless a
    // test sets a pattern.
    b.pattern() = 4;
    // Elements that live in a tall box and keep their size.
    b.origin_y() = -100.0f;
    b.box_height() = 1000.0f;
    b.width_growth() = 1.0f;
    b.height_growth() = 1.0f;
    // Every 20 bytes is the diagonal of a 4 x 4 float matrix: an identity.
    for (u32 r = 0; r < 4; ++r) Store<f32>(mem, kFrameMatrix + 20 * r, 1.0f);
    lock = std::make_unique<Fake<u32(u32, u32, u32, u32)>>(
        sym::game::BillboardSetLockComponent.address,
        [this](Env& g, u32 part, u32 out, u32 kind, u32 flags) {
          EXPECT_EQ(part, kPart);
          EXPECT_EQ(flags, 0x40000000u);
          const bool matrix = kind == 8;
          const u32 at = matrix ? matrix_stream : colour_stream;
          g.Store<u32>(out, at);
          // A missing stream reports both address and stride as 0.
          g.Store<u32>(out + 4, at == 0 ? 0 : matrix ? kMatrixStride : kColourStride);
          return 1u;
        });
    unlock = std::make_unique<Fake<void(u32)>>(sym::game::BillboardSetUnlock.address,
                                               [this](u32 part) { unlocked.push_back(part); });
    // SimBodyUpdate calls this one through its symbol, which is what lets a fake stand in for it.
    frame_matrix =
        std::make_unique<Fake<u32(u32)>>(sym::game::SimBodyFrameMatrix.address, [](u32 body) {
          EXPECT_EQ(body, kBody);
          return kFrameMatrix;
        });
    frame_rotate = std::make_unique<Fake<u32(u32, u32, f32, u32)>>(
        sym::game::FrameRotate.address, [this](Env& g, u32 frame, u32 axis, f32 angle, u32 op) {
          EXPECT_EQ(frame, kFrame);
          // The axis is read during the call, because the code reuses one local for all three
          // turns.
          frame_turns.push_back({Read(g, axis), angle});
          turn_ops.push_back(op);
          return frame;
        });
    frame_translate = std::make_unique<Fake<u32(u32, u32, u32)>>(
        sym::game::FrameTranslate.address, [this](Env& g, u32 frame, u32 v, u32 op) {
          EXPECT_EQ(op, 2u);
          frame_positions.push_back(Read(g, v));
          return frame;
        });
    world_matrix =
        std::make_unique<Fake<u32(u32)>>(sym::game::FrameGetWorldMatrix.address, [](u32 frame) {
          EXPECT_EQ(frame, kCamera + 0x40);
          return kCameraWorld;
        });
  }
  // The fakes were set up on top of the base fixture, so they go first.
  void TearDown() override {
    lock.reset();
    unlock.reset();
    frame_matrix.reset();
    frame_rotate.reset();
    frame_translate.reset();
    world_matrix.reset();
    SimBodyFixture::TearDown();
  }
  // The part's streams as the lock fake reports them; 0 for a stream the part lacks.
  u32 matrix_stream = kMatrixOut;
  u32 colour_stream = kColourOut;
  std::vector<u32> unlocked;
  std::vector<Vec> frame_positions;
  std::vector<std::pair<Vec, f32>> frame_turns;
  std::vector<u32> turn_ops;
  std::unique_ptr<Fake<u32(u32, u32, u32, u32)>> lock;
  std::unique_ptr<Fake<void(u32)>> unlock;
  std::unique_ptr<Fake<u32(u32)>> frame_matrix;
  std::unique_ptr<Fake<u32(u32, u32, f32, u32)>> frame_rotate;
  std::unique_ptr<Fake<u32(u32, u32, u32)>> frame_translate;
  std::unique_ptr<Fake<u32(u32)>> world_matrix;

  static Vec Read(const Env& g, u32 at) {
    return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
  }
  // Reads one row of a written matrix entry: entries are a stride apart, rows 16 bytes.
  Vec Row(u32 entry, u32 row) { return Read(env(), kMatrixOut + kMatrixStride * entry + 16 * row); }
  // Only the position row is filled, the one part of the camera's matrix the loops read.
  void SetCamera(Vec p) {
    for (u32 i = 0; i < 3; ++i) Store<f32>(mem, kCameraWorld + 48 + 4 * i, p[i]);
  }
  // Colours differ by index and the two scales differ from each other, so mixed-up entries or axes
  // show in the results.
  SimBodyElement Live(u32 index, Vec p, s16 alpha) {
    const SimBodyElement e = Element(index);
    e.alive() = 1;
    e.position_x() = p[0];
    e.position_y() = p[1];
    e.position_z() = p[2];
    e.alpha() = alpha;
    e.scale_x() = 2.0f;
    e.scale_y() = 3.0f;
    e.red() = static_cast<u8>(10 + index);
    e.green() = static_cast<u8>(20 + index);
    e.blue() = static_cast<u8>(30 + index);
    return e;
  }
  void Run(u32 entry) { CallCdecl<void>(entry, kBody); }
};

TEST_F(SimBodyUpdate, TimerEndsABurstAndRestartsAfterThePauseOnlyWhenLooping) {
  const SimBody b = Body();
  b.frame_time() = 0.5f;
  // With no burst time the function returns before adding the 0.5.
  Run(kTimer);
  EXPECT_EQ(f32{b.timer()}, 0.0f) << "no burst time, no timer";
  // At 0.5 a step, the burst of 1.0 ends on the third step and the pause of 0.75 on the second.
  b.burst_time() = 1.0f;
  b.pause_time() = 0.75f;
  b.emitting() = 1;
  // Non-zero, to show that the end of the burst clears the box.
  for (u32 i = 0; i < 6; ++i) b.bounds()[i] = 1.0f;
  Run(kTimer);
  Run(kTimer);
  EXPECT_EQ(u8{b.emitting()}, 1) << "1.0 is not past the burst";
  Run(kTimer);
  EXPECT_EQ(u8{b.emitting()}, 0);
  EXPECT_EQ(f32{b.timer()}, 0.0f);
  EXPECT_EQ(u32{b.emit_cursor()}, 3u);
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(f32{b.bounds()[i]}, 0.0f);
  Run(kTimer);
  Run(kTimer);
  EXPECT_EQ(f32{b.timer()}, 0.0f) << "past the pause";
  EXPECT_EQ(u8{b.emitting()}, 0) << "not looping";
  EXPECT_EQ(u32{b.emit_cursor()}, 3u);
  // The timer went back to 0 at the end of the last pause, so a full pause passes again before the
  // restart.
  b.looping() = 1;
  Run(kTimer);
  Run(kTimer);
  EXPECT_EQ(u8{b.emitting()}, 1);
  EXPECT_EQ(u32{b.emit_cursor()}, 0u);
}

TEST_F(SimBodyUpdate, FinishedBodyOnlyKeepsItsElementsZeroed) {
  const SimBody b = Body();
  // The cursor at the count and an alpha sum of 0 make the body finished from the start.
  b.emit_cursor() = 3;
  b.emitting() = 1;
  b.instance_mode() = 1;
  // Filled with junk, so that the zeroing can be seen.
  std::memset(mem + kElements, 0x5A, 3 * SimBodyElement::kSize);
  Run(kUpdate);
  EXPECT_EQ(u8{b.emitting()}, 0);
  for (u32 i = 0; i < 3 * SimBodyElement::kSize; ++i) ASSERT_EQ(mem[kElements + i], 0) << i;
  // The early return comes before the unused draw and before the loop, so there is neither a draw
  // nor an unlock.
  EXPECT_EQ(draws, 0u);
  EXPECT_TRUE(unlocked.empty());
}

TEST_F(SimBodyUpdate, UpdatePlacesTheFrameWritesTheElementsAndWrapsTheCursor) {
  struct Case {
    u32 looping, wander;
    f32 burst_time;
    u32 cursor_after;
  };
  // The cursor goes from 2 to 4, past the 3 elements. It stays there in the first case; looping,
  // wander or a burst time each suffice to wrap it.
  const Case cases[] = {{0, 0, 0.0f, 4}, {1, 0, 0.0f, 0}, {0, 1, 0.0f, 0}, {0, 0, 5.0f, 0}};
  for (const Case& c : cases) {
    // One number names the case: 100 for looping, 10 for wander, 1 for a burst time.
    SCOPED_TRACE(c.looping * 100 + c.wander * 10 + (c.burst_time > 0));
    const SimBody b = Body();
    b.looping() = c.looping;
    b.wander() = c.wander;
    b.burst_time() = c.burst_time;
    b.emitting() = 0;
    b.timer() = 0.0f;
    // Below the count, so the body doesn't count as finished even while its alpha sum is 0.
    b.emit_cursor() = 2;
    b.emit_count() = 2;
    b.instance_mode() = 1;
    b.angle_x() = 10.0f;
    b.angle_y() = 20.0f;
    b.angle_z() = 30.0f;
    Live(0, {1, 2, 3}, 40);
    // Offset 64 of the frame is where SimBodyFramePosition points.
    for (u32 i = 0; i < 3; ++i) Store<f32>(mem, kFrame + 64 + 4 * i, 4.0f + i);
    // A different value in each word makes a shifted or partial copy visible.
    for (u32 i = 0; i < 16; ++i) Store<u32>(mem, kFrameMatrix + 4 * i, 0x100 + i);
    draws = 0;
    frame_turns.clear();
    turn_ops.clear();
    frame_positions.clear();
    Run(kUpdate);
    EXPECT_EQ(draws, 1u) << "one unused draw";
    EXPECT_EQ(u32{b.emit_per_frame()}, 2u);
    EXPECT_EQ(u32{b.emit_cursor()}, c.cursor_after);
    EXPECT_EQ(s32{b.alpha_sum()}, 40);
    ASSERT_EQ(frame_turns.size(), 3u);
    EXPECT_EQ(frame_turns[0], (std::pair<Vec, f32>{{1, 0, 0}, 10.0f}));
    EXPECT_EQ(frame_turns[1], (std::pair<Vec, f32>{{0, 1, 0}, 20.0f}));
    EXPECT_EQ(frame_turns[2], (std::pair<Vec, f32>{{0, 0, 1}, 30.0f}));
    // The first turn replaces the frame's matrix and the other two are combined after it.
    EXPECT_EQ(turn_ops, (std::vector<u32>{0, 2, 2}));
    EXPECT_EQ(frame_positions, (std::vector<Vec>{{4, 5, 6}}));
    for (u32 i = 0; i < 16; ++i) {
      EXPECT_EQ(qv::Load<u32>(mem, b.world_matrix().address + 4 * i), 0x100 + i) << i;
    }
    // The matrix entry used the world matrix before the copy: the identity.
    EXPECT_EQ(Row(0, 3), (Vec{1, 2, 3}));
    // The copy has just overwritten the world matrix with the marker words; the next case needs an
    // identity again.
    for (u32 i = 0; i < 16; ++i) {
      Store<f32>(mem, b.world_matrix().address + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    }
    // The loop above set this word to 0, so it is filled in separately.
    Store<u32>(mem, b.world_matrix().address + 12, 0x20003);
  }
}

TEST_F(SimBodyUpdate, SpawnDrawsInItsOrder) {
  // The body runs once per precision setting, so everything it changes is set again inside.
  ForEachPrecision([&] {
    const SimBody b = Body();
    b.box_width() = 4.0f;
    b.box_depth() = 6.0f;
    b.box_height() = 8.0f;
    b.origin_x() = 1.0f;
    b.origin_y() = 2.0f;
    b.origin_z() = 3.0f;
    b.volume() = 1;
    // Two colours of four bytes; the draw of 3 picks row 3 mod 2 = 1, the second.
    const u32 table = PlantByteTable({1, 2, 3, 4, 50, 60, 70, 80});
    b.colour_table() = table;
    b.colour_count() = 2;
    b.pattern() = 0;
    b.random_elevation() = 1;
    b.cone_angle() = 0.5f;
    b.fade_rate() = 200;
    b.start_speed() = 10.0f;
    b.acceleration() = 5.0f;
    b.start_width() = 1.5f;
    b.start_height() = 2.5f;
    for (u32 i = 0; i < 16; ++i) Store<f32>(mem, b.spawn_matrix().address + 4 * i, 0.5f * i);
    // In order: 50 and 3 for x, 25 and 2 for z, 10 and 1 for y, 3 for the colour, 25 for the
    // azimuth, 50 for the elevation, 4 for the spin, 99 for the fade, then 2 and 4 for the speeds.
    randoms = {50, 3, 25, 2, 10, 1, 3, 25, 50, 4, 99, 2, 4};
    draws = 0;
    CallCdecl<void>(kSpawn, kBody, u32{1});
    EXPECT_EQ(draws, 13u);
    const SimBodyElement e = Element(1);
    // x is 1 + 2 x 0.5, z is 3 - 3 x 0.25 and y is 2 + 4 x 0.1; the even sign draw makes z's
    // offset negative.
    EXPECT_EQ(f32{e.position_x()}, 2.0f);
    EXPECT_EQ(f32{e.position_z()}, 2.25f);
    EXPECT_FLOAT_EQ(f32{e.position_y()}, 2.4f);
    EXPECT_EQ(u32{e.alive()}, 1u);
    EXPECT_EQ((std::array<u32, 4>{e.red(), e.green(), e.blue(), e.base_alpha()}),
              (std::array<u32, 4>{50, 60, 70, 80}));
    EXPECT_EQ(s16{e.alpha()}, 80);
    EXPECT_FLOAT_EQ(f32{e.azimuth()}, 2.0f * testing::kHalfTurn * 0.25f);
    // Half of the cone's 0.5, times the drawn 50 percent.
    EXPECT_FLOAT_EQ(f32{e.elevation()}, 0.125f);
    EXPECT_EQ(f32{e.spin()}, 0.1f);
    EXPECT_EQ(s8{e.fade_step()}, 122) << "(189 x 200) / 100 = 378, low byte";
    // The two speeds lose 2 and 4 percent from separate draws; the accelerations below lose
    // nothing.
    EXPECT_FLOAT_EQ(f32{e.speed_h()}, 10.0f * std::sin(0.125f) * 0.98f);
    EXPECT_FLOAT_EQ(f32{e.speed_v()}, 10.0f * std::cos(0.125f) * 0.96f);
    EXPECT_FLOAT_EQ(f32{e.accel_h()}, 5.0f * std::sin(0.125f));
    EXPECT_FLOAT_EQ(f32{e.accel_v()}, 5.0f * std::cos(0.125f));
    EXPECT_EQ(f32{e.scale_x()}, 1.5f);
    EXPECT_EQ(f32{e.scale_y()}, 2.5f);
    for (u32 i = 0; i < 16; ++i) {
      if (i % 4 == 3) continue;  // the padding words follow the matrix routine
      // The second element's matrix, 64 bytes in, must equal the spawn matrix.
      EXPECT_EQ(qv::Load<f32>(mem, kMatrices + 64 + 4 * i), 0.5f * i) << i;
    }
  });
}

TEST_F(SimBodyUpdate, SpawnWithoutColoursTakesTheDefaultColour) {
  const SimBody b = Body();
  b.colour_table() = PlantByteTable({1, 2, 3, 4});
  // The table is there but empty, which must be enough to choose the default colour.
  b.colour_count() = 0;
  b.fade_rate() = 100;
  b.origin_y() = 0.0f;
  // Two draws each for x and z, then 7 for the spin, 5 for the fade and two zeros for the speeds.
  randoms = {0, 1, 0, 1, 7, 5, 0, 0};
  CallCdecl<void>(kSpawn, kBody, u32{0});
  const SimBodyElement e = Element(0);
  EXPECT_EQ(draws, 8u) << "no height draw, no colour draw";
  EXPECT_EQ((std::array<u32, 4>{e.red(), e.green(), e.blue(), e.base_alpha()}),
            (std::array<u32, 4>{10, 20, 30, 40}));
  // Alpha starts at the fixed default, not at the 40 that came with the colour bytes.
  EXPECT_EQ(s16{e.alpha()}, 254);
  EXPECT_EQ(f32{e.position_y()}, 0.0f);
  EXPECT_EQ(f32{e.spin()}, -0.1f) << "an odd draw";
  EXPECT_EQ(s8{e.fade_step()}, 95);
}

TEST_F(SimBodyUpdate, DirectionVariantsThroughTheImageTable) {
  const SimBody b = Body();
  // With 4 per frame and index 3, evenly spread values come to three quarters of the whole.
  b.emit_per_frame() = 4;
  b.cone_angle() = 0.8f;
  const f32 turn = 2.0f * testing::kHalfTurn;
  struct Case {
    u32 variant;
    f32 azimuth, elevation;
    u32 draws;
  };
  // Draws: 30 for a random azimuth, then 40 for a random elevation.
  const Case cases[] = {
      {0, turn * 30 / 100, 0.8f * 0.3f / 2, 2},
      {1, turn / 4 * 3, 0.8f * 0.3f / 2, 1},
      {2, turn * 30 / 100, 0.8f / 4 * 3, 1},
      {3, turn / 4 * 3, 0.8f / 4 * 3, 0},
  };
  for (const bool random_elevation : {true, false}) {
    b.random_elevation() = random_elevation ? 1 : 0;
    for (u32 pattern = 0; pattern < 4; ++pattern) {
      // The table holds the variants in reverse.
      const Case& c = cases[3 - pattern];
      SCOPED_TRACE(c.variant);
      // Reversing the table shows that the target address decides the variant, not the pattern
      // number: pattern 0 ends up in variant 3.
      PlantJumpTableAt(kTable, {kCases[3], kCases[2], kCases[1], kCases[0]});
      b.pattern() = static_cast<u8>(pattern);
      randoms = {30, 30};
      draws = 0;
      // An element takes 60 bytes, so this is the address of Element(3).
      CallCdecl<void>(kPick, kBody, kElements + 60 * 3, u32{3});
      // The count is the same with random_elevation on or off, because the draw is made either
      // way.
      EXPECT_EQ(draws, c.draws);
      EXPECT_FLOAT_EQ(f32{Element(3).azimuth()}, c.azimuth);
      const f32 elevation = c.variant < 2 && !random_elevation ? 0.8f / 2 : c.elevation;
      EXPECT_FLOAT_EQ(f32{Element(3).elevation()}, elevation);
    }
  }
  // A marker value: a pattern past the last must leave it alone.
  Element(3).azimuth() = 9.0f;
  b.pattern() = 4;
  CallCdecl<void>(kPick, kBody, kElements + 60 * 3, u32{3});
  EXPECT_EQ(f32{Element(3).azimuth()}, 9.0f);

  u32 jumped = 0;
  Fake<void()> elsewhere([&] { ++jumped; });
  // The target is none of the four cases, so it is called once and the direction stays unset.
  PlantJumpTableAt(kTable, {elsewhere.address()});
  b.pattern() = 0;
  CallCdecl<void>(kPick, kBody, kElements + 60 * 3, u32{3});
  EXPECT_EQ(jumped, 1u);
  EXPECT_EQ(f32{Element(3).azimuth()}, 9.0f);
}

TEST_F(SimBodyUpdate, FlatLoopAtZeroTimeWritesWithoutMoving) {
  const SimBody b = Body();
  Store<f32>(mem, b.world_matrix().address + 48, 10.0f);
  Live(0, {1, 2, 3}, 40);
  // Negative and above 255 on purpose: the stream keeps one byte of each, while the sum is 40 - 2
  // + 300 = 338.
  Live(1, {0, 0, 0}, -2);
  Live(2, {5, 0, 0}, 300);
  b.alpha_sum() = 0;
  // With gravity on, any step taken would move the elements or change their speed.
  b.gravity() = 9.0f;
  Run(kFlat);
  EXPECT_EQ(f32{Element(0).position_y()}, 2.0f);
  EXPECT_EQ(f32{Element(0).speed_v()}, 0.0f);
  EXPECT_EQ(s32{b.alpha_sum()}, 338);
  for (u32 i = 0; i < 3; ++i) {
    const u32 at = kColourOut + kColourStride * i;
    EXPECT_EQ(mem[at], 10 + i);
    EXPECT_EQ(mem[at + 1], 20 + i);
    EXPECT_EQ(mem[at + 2], 30 + i);
  }
  EXPECT_EQ(mem[kColourOut + 3], 40);
  EXPECT_EQ(mem[kColourOut + kColourStride + 3], 0xFE);
  EXPECT_EQ(mem[kColourOut + 2 * kColourStride + 3], 300 & 0xFF);
  // The world matrix only translates, so the rows are the flat axes times the scales 2 and 3, with
  // the third left at unit length.
  EXPECT_EQ(Row(0, 0), (Vec{-2, 0, 0}));
  EXPECT_EQ(Row(0, 1), (Vec{0, 0, 3}));
  EXPECT_EQ(Row(0, 2), (Vec{0, 1, 0}));
  EXPECT_EQ(Row(0, 3), (Vec{11, 2, 3}));
  EXPECT_EQ(Row(2, 3), (Vec{15, 0, 0}));
  EXPECT_EQ(unlocked, (std::vector<u32>{kPart}));
  // The planted 0x5 with the loop's own bit added.
  EXPECT_EQ(qv::Load<u32>(mem, kExtension + 64), 0x800005u);
  EXPECT_EQ(qv::Load<u32>(mem, kExtension + 4), 3u);

  // With no elements the lock and unlock still happen and the live count becomes 0, but no entry
  // is written and the sum keeps its old 338.
  b.element_count() = 0;
  Store<u32>(mem, kMatrixOut, 0xABCD);
  Run(kFlat);
  EXPECT_EQ(qv::Load<u32>(mem, kExtension + 4), 0u);
  EXPECT_EQ(qv::Load<u32>(mem, kMatrixOut), 0xABCDu);
  EXPECT_EQ(s32{b.alpha_sum()}, 338);
}

TEST_F(SimBodyUpdate, FlatLoopStepsEveryElementWhenTimePasses) {
  const SimBody b = Body();
  b.frame_time() = 0.5f;
  b.origin_y() = -100.0f;
  b.gravity() = 1.0f;
  Live(0, {0, 0, 0}, 40);
  Live(2, {0, 0, 0}, 40);
  Run(kFlat);
  // accelV -1, speedV 0 + 0.5 x 2 x -1, dy = -0.5.
  EXPECT_EQ(f32{Element(0).position_y()}, -0.5f);
  EXPECT_EQ(f32{Element(2).position_y()}, -0.5f);
  // The third element uses the third entry although the second was never made live: each element
  // takes one.
  EXPECT_EQ(Row(2, 3), (Vec{0, -0.5f, 0}));
}

// The facing matrix of an element at p seen from c, before any spin: rows right, up, at.
std::array<Vec, 3> Facing(Vec c, Vec p, f32 sx, f32 sy) {
  const Vec a{c[0] - p[0], c[1] - p[1], c[2] - p[2]};
  const Vec r{a[2], 0, -a[0]};
  const Vec u{a[1] * r[2] - a[2] * r[1], a[2] * r[0] - a[0] * r[2], a[0] * r[1] - a[1] * r[0]};
  // Gives v the length k, so the rows come out as long as the two scales, and 1 for the last.
  auto unit = [](Vec v, f32 k) {
    const f32 n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return Vec{v[0] / n * k, v[1] / n * k, v[2] / n * k};
  };
  return {unit(r, sx), unit(u, sy), unit(a, 1)};
}

void ExpectNear(Vec got, Vec want) {
  for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2e-6f) << i;
}

TEST_F(SimBodyUpdate, FacingLoopTurnsEachElementTowardsTheCamera) {
  ForEachPrecision([&] {
    SetCamera({3, 4, 5});
    // Seen from (3, 4, 5) this gives a = (2, 3, 4), r = (4, 0, -2) and u = (-6, 20, -12), all at
    // right angles to each other.
    Live(0, {1, 1, 1}, 10);
    Live(1, {-2, 0, 1}, 10);
    Run(kFacing);
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const Vec p{Element(i).position_x(), Element(i).position_y(), Element(i).position_z()};
      const auto want = Facing({3, 4, 5}, p, 2, 3);
      for (u32 r = 0; r < 3; ++r) ExpectNear(Row(i, r), want[r]);
      ExpectNear(Row(i, 3), p);
    }
    EXPECT_EQ(s32{Body().alpha_sum()}, 20);
    // The loop only adds to the sum, so it is cleared for the next precision.
    Body().alpha_sum() = 0;
    // All three elements count, though only two were made live.
    EXPECT_EQ(qv::Load<u32>(mem, kExtension + 4), 3u);
  });
}

TEST_F(SimBodyUpdate, SpinningLoopTurnsEachQuadAboutItsFacingAxis) {
  ForEachPrecision([&] {
    const SimBody b = Body();
    b.frame_time() = 0.02f;  // rate 1000 x (0.02 x 0.05) = 1 degree
    b.origin_y() = -100.0f;
    SetCamera({0, 0, 10});
    const f32 spins[3] = {0.1f, -0.1f, 0.0f};
    for (u32 i = 0; i < 3; ++i) {
      // The loop changes spin and motion, so each run starts from fresh values.
      Live(i, {0, 0, 0}, 10);
      Element(i).spin() = spins[i];
      Element(i).speed_v() = 0.0f;
    }
    Run(kSpinning);
    // One degree away from zero on each side; a spin of 0 goes to the negative side.
    const f32 after[3] = {1.1f, -1.1f, -1.0f};
    for (u32 i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(f32{Element(i).spin()}, after[i], 1e-6f);
      const f32 angle = after[i] * 3.14159265f / 180.0f;
      // Facing the camera on z: right along x, up along y, turned about z.
      const Vec right = Row(i, 0);
      EXPECT_NEAR(right[0], 2 * std::cos(angle), 1e-5f);
      // Compared without sign, so the sense of the rotation is left open here; the last checks
      // only require opposite, non-zero turns.
      EXPECT_NEAR(std::fabs(right[1]), 2 * std::fabs(std::sin(angle)), 1e-5f);
      // The at row is the axis of the turn, so it stays put.
      ExpectNear(Row(i, 2), {0, 0, 1});
    }
    // The two signed spins turn opposite ways.
    EXPECT_NEAR(Row(0, 0)[1], -Row(1, 0)[1], 1e-6f);
    EXPECT_NE(Row(0, 0)[1], 0.0f);
  });
}

TEST_F(SimBodyUpdate, SpinningLoopHoldsTheSpinWithoutTimeOrMatrices) {
  const SimBody b = Body();
  SetCamera({0, 0, 10});
  Live(0, {0, 0, 0}, 10).spin() = 0.1f;
  Run(kSpinning);
  EXPECT_EQ(f32{Element(0).spin()}, 0.1f) << "zero time";
  b.frame_time() = 0.02f;
  b.origin_y() = -100.0f;
  // The spin is advanced while a matrix is being written, so without that stream it holds even
  // though time passes.
  matrix_stream = 0;
  // Clears what the first run wrote, so a zero afterwards proves the second run wrote nothing.
  std::memset(mem + kMatrixOut, 0, 64);
  Run(kSpinning);
  EXPECT_EQ(f32{Element(0).spin()}, 0.1f) << "no matrix stream";
  EXPECT_EQ(qv::Load<u32>(mem, kMatrixOut), 0u);
  EXPECT_EQ(mem[kColourOut], 10);
  // Two runs of 10 each, with no reset in between.
  EXPECT_EQ(s32{b.alpha_sum()}, 20);
}

TEST_F(SimBodyUpdate, UpdatePicksTheLoopByMode) {
  const SimBody b = Body();
  SetCamera({0, 0, 10});
  Live(0, {0, 0, 0}, 10);
  b.emit_cursor() = 3;
  // Keeps the first update from treating the body as finished, since the cursor is already at the
  // count; later updates find the sum left by the one before.
  b.alpha_sum() = 1;
  b.billboard_mode() = 1;
  Run(kUpdate);
  ExpectNear(Row(0, 2), {0, 0, 1});  // facing the camera
  // Billboard mode is still on, so this also checks that instance mode comes first.
  b.instance_mode() = 1;
  Run(kUpdate);
  ExpectNear(Row(0, 2), {0, 1, 0});  // flat
  b.instance_mode() = 0;
  b.billboard_mode() = 0;
  // Only the spinning loop changes the spin, and only when time passes: 0.1 plus 1 degree.
  b.frame_time() = 0.02f;
  b.origin_y() = -100.0f;
  Element(0).spin() = 0.1f;
  Run(kUpdate);
  EXPECT_NEAR(f32{Element(0).spin()}, 1.1f, 1e-6f);
}

}  // namespace
}  // namespace qv::game::sim_body_update_test
