// The body rings and bursts over fakes of the body list and the node thunks, the engine's
// rotation and direction transform run as built: the rings' templates and circles, their
// timelines and tilts, the bursts' ages, the spawn failures and a level without the library
// bodies.

#include "game/bodies/body_rings.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "engine/transforms/vectors.h"
#include "game/bodies/sim_body.h"
#include "game/bodies/testing/level_objects_fixture.h"
#include "runtime/math/math.h"
#include "symbols/game/bodies.h"

namespace qv::game::body_rings_test {
namespace {

using testing::Fake;
using testing::HexText;
using testing::LevelObjectsFixture;
using testing::NumberText;

constexpr u32 kRoot = 0x10700000;
constexpr u32 kManager = kRoot + 0x100;
constexpr u32 kWorld = kRoot + 0x200;
constexpr u32 kLibraryNode = kRoot + 0x300;
constexpr u32 kLibraryBody = kRoot + 0x400;
constexpr u32 kPosition = kRoot + 0x800;
// Nodes are laid 16 bytes apart and bodies start 0x10000 higher, so 4096 nodes fit before the two
// areas would meet.
constexpr u32 kNodes = 0x10710000;
constexpr u32 kBodies = 0x10720000;
constexpr f32 kAngleUnit = 3.1415927f;
// The tests' arithmetic rests on these limits: turning stops at 500, swelling starts after 1000,
// tilting stops at 1500 and the final shrink starts after 2000.
constexpr f32 kTurnUntil = 500.0f;
constexpr f32 kSwellFrom = 1000.0f;
constexpr f32 kFinalFrom = 2000.0f;
constexpr f32 kTiltUntil = 1500.0f;
constexpr f32 kMaxRate = 0.01f;
constexpr f32 kMinRadius = 6.0f;
constexpr f32 kEndRadius = 2.0f;

// Replaces the calls that create, destroy and move nodes with fakes that log a line or build a
// body in guest memory, so a test can read both the order of calls and the resulting fields. The
// random numbers, the library bodies' presence and the failing spawn are set through the members
// at the end.
class BodyRings : public LevelObjectsFixture {
 protected:
  void SetUp() override {
    LevelObjectsFixture::SetUp();
    E().Store<u32>(0x32FE3C, kRoot);
    E().Store<u32>(kRoot + 36, kManager);
    // The node's first word points at its body, which is how the texture's source is read.
    E().Store<u32>(kLibraryNode, kLibraryBody);
    PlantF32At(0x2BAC54, kAngleUnit);
    PlantF32At(0x2BAC78, 20.0f);
    // Equals ring B's slot count, so its bodies spread over exactly one turn; the circle test
    // divides by that count.
    PlantF32At(0x2BAC9C, 15.0f);
    PlantF32At(0x2BAC98, kTurnUntil);
    PlantF32At(0x2BAC94, kSwellFrom);
    PlantF32At(0x2BAC8C, kFinalFrom);
    PlantF32At(0x2BAC7C, kTiltUntil);
    PlantF32At(0x2B9BD8, 0.1f);
    PlantF32At(0x2BAC88, 1.0f);
    PlantF32At(0x2BAC84, 0.00001f);
    // With 0.01 here, a frame of 16 ms tilts a ring A body by 0.16 degrees.
    PlantF32At(0x2B97BC, kMaxRate);
    PlantF32At(0x2BAC90, 20.0f);
    PlantF32At(0x2BAC80, kEndRadius);
    PlantF32At(0x2B9B2C, kMinRadius);
    E().Store<f32>(0x2D2FFC, 8.0f);
    E().Store<f32>(0x2D3000, 0.0001f);
    // Ring B's start reads its radius without storing one, so without this value its first circle
    // would have radius 0.
    E().Store<f32>(0x2D3004, 15.0f);
    Add<u32(u32, u32), Convention::kThiscall>("game::LevelObjectFindById", [this](u32 m, u32 id) {
      EXPECT_EQ(m, kManager);
      Log("Find " + HexText(id));
      return library ? kLibraryNode : 0u;
    });
    Add<u32(u32, u32), Convention::kThiscall>("game::LevelObjectCloneById", [this](u32 m, u32 id) {
      EXPECT_EQ(m, kManager);
      Log("Clone " + HexText(id));
      return library ? NewNode() : 0u;
    });
    Add<u32(u32, u32)>("game::SimBodySpawn", [this](u32 world, u32 t) {
      EXPECT_EQ(world, kWorld);
      // The count starts at 0, so fail_at = 4 lets four spawns through and fails the fifth.
      if (spawns++ == fail_at) return 0u;
      const u32 node = NewNode();
      // The new body receives the template's bytes, so later updates work on real fields and each
      // body keeps the fade rate and origin it was spawned with.
      std::memcpy(mem + E().Load<u32>(node), mem + t, SimBody::kSize);
      templates.push_back(std::vector<u8>(mem + t, mem + t + SimBody::kSize));
      return node;
    });
    // Only logs the call. A slot that reads 0 afterwards was therefore cleared by the code under
    // test.
    Add<void(u32, u32)>("game::SimBodyDestroyInstance", [this](u32 world, u32 node) {
      EXPECT_EQ(world, kWorld);
      Log("Destroy " + HexText(node));
    });
    Add<void(u32, u32)>("game::SimBodyCopyTexture", [this](u32 from, u32 to) {
      Log("CopyTexture " + HexText(from) + " " + HexText(to));
    });
    Add<u32(u32, u32)>("game::TransformThunk", [this](u32 node, u32 p) {
      Log("Transform " + HexText(node) + " " + HexText(p));
      return 0u;
    });
    Add<u32(u32)>("game::SimBodyRestartThunk", [this](u32 node) {
      Log("Restart " + HexText(node));
      return 0u;
    });
    Add<u32(u32)>("game::SimBodyClearThunk", [this](u32 node) {
      Log("Clear " + HexText(node));
      return 0u;
    });
    Add<u32(u32, u32, f32)>("game::SimBodyFloatUpdateThunk",
                            [this](Env& e, u32 node, u32 axis, f32 v) {
                              // Checks that the spin axis points along y; the angle is logged for
                              // the tests to count.
                              EXPECT_EQ(e.Load<f32>(axis + 4), 1.0f);
                              Log("Angle " + HexText(node) + " " + NumberText(v));
                              return 0u;
                            });
    Add<f32(f32)>("game::SinF", [](f32 a) { return static_cast<f32>(math::Sin(a)); });
    Add<f32(f32)>("game::CosF", [](f32 a) { return static_cast<f32>(math::Cos(a)); });
    Add<u32()>("game::CrtRand", [this]() {
      // Past the end of the script the draws are 0 but still counted, so next_rand tells how many
      // draws the code made.
      const u32 v = next_rand < randoms.size() ? randoms[next_rand] : 0;
      ++next_rand;
      return v;
    });
    // The engine's rotation and direction transform run as built, behind fakes that log the
    // tilts: a wrong axis, angle or matrix moves the bodies elsewhere.
    PlantFromLedger({kDegreesToRadians});
    Add<u32(u32, u32, f32, u32)>(
        "game::MatrixRotate", [this](Env& e, u32 m, u32 axis, f32 angle, u32 op) {
          // Only matrices within the twenty 64-byte tilt slots are logged. The 90 degree turn uses
          // a matrix on the guest stack and passes silently.
          const bool tilt = m >= 0x3329E0 && m < 0x3329E0 + 20 * 64;
          if (tilt) Log("Tilt " + std::to_string((m - 0x3329E0) / 64) + " " + NumberText(angle));
          EXPECT_EQ(op, 2u);
          return MatrixRotate(e, Guest<Matrix>{m}, Guest<Vec3>{axis}, angle, op).address;
        });
    Add<u32(u32, u32, u32, u32)>(
        "game::Vec3TransformVectors", [](Env& e, u32 out, u32 in, u32 count, u32 m) {
          return Vec3TransformVectorsDefault(e, out, in, count, Guest<Matrix>{m});
        });
  }
  void Log(std::string line) { log.push_back(std::move(line)); }
  // Counts lines that start with the prefix, so "Tilt" counts every tilt and a longer prefix
  // narrows it to one node.
  int CountOf(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  // Addresses are handed out in sequence and not reused within a test, so a logged address names
  // one node. The body is zeroed before the node points at it.
  u32 NewNode() {
    const u32 node = kNodes + 16 * made;
    const u32 body = kBodies + SimBody::kSize * made;
    ++made;
    std::memset(mem + body, 0, SimBody::kSize);
    E().Store<u32>(node, body);
    return node;
  }
  SimBody BodyOf(u32 node) { return E()[Guest<SimBody>{E().Load<u32>(node)}]; }
  u32 Slot(u32 table, u32 i) { return E().Load<u32>(table + 4 * i); }
  // The frame time is the difference of the two clock words, and it holds for each later update
  // until it is set again.
  void SetDt(u32 ms) {
    E().Store<u32>(kRoot + 56, 5000 + ms);
    E().Store<u32>(kRoot + 60, 5000);
  }
  // These go through the registered guest addresses and not the C++ functions, so the symbol rows
  // are exercised too.
  void SpawnA() { CallCdecl<void>(sym::game::BodyRingASpawn.address, kWorld, kPosition); }
  void UpdateA() { CallCdecl<void>(sym::game::BodyRingAUpdate.address, kWorld); }
  void StartB() { CallCdecl<void>(sym::game::BodyRingBStart.address, kWorld, kPosition); }
  void UpdateB() { CallCdecl<void>(sym::game::BodyRingBUpdate.address, kWorld); }
  void Burst() { CallCdecl<void>(sym::game::BodyBurstSpawn.address, 0u, kPosition); }
  void UpdateBursts() { CallCdecl<void>(sym::game::BodyBurstsUpdate.address, kWorld); }

  std::vector<std::string> log;
  std::vector<std::vector<u8>> templates;
  std::vector<u32> randoms;
  size_t next_rand = 0;
  bool library = true;
  u32 spawns = 0;
  u32 fail_at = 0xFFFFFFFF;
  u32 made = 0;
};

// Runs both rings through one table of expectations, and checks the number of random draws,
// texture copies and lookups as well as the fields.
TEST_F(BodyRings, TheRingsSpawnTheirTemplatesOnACircle) {
  struct Case {
    const char* name;
    u32 table;
    u32 count;
    f32 size;
    u32 elements;
    std::vector<u32> colours;
    f32 speed;
    u32 billboard;
    u32 fade_base;
    f32 radius;
  };
  const std::vector<Case> cases = {
      {"A", 0x332950, 20, 5.0f, 15, {0x9AA0FAFFu, 0x9A64F2F9u}, 40.0f, 0, 12, 8.0f},
      {"B", 0x3329A0, 15, 8.0f, 20, {0xFEFAD478u}, 20.0f, 1, 8, 15.0f},
  };
  for (const Case& c : cases) {
    templates.clear();
    log.clear();
    randoms = {};
    // The draws 1, 8, 15 and so on leave 1, 2, 0 when divided by 3, so ring A's fade rates run 13,
    // 14, 12 and a skipped or extra draw would show.
    for (u32 i = 0; i < c.count; ++i) randoms.push_back(i * 7 + 1);
    next_rand = 0;
    if (c.name[0] == 'A') {
      SpawnA();
      EXPECT_EQ(E().Load<u32>(0x332FEC), 0u);
      EXPECT_EQ(E().Load<f32>(0x2D2FFC), 8.0f);
      // Slot 19 is the last one, so this shows that the loop reset every matrix up to the end of
      // the table.
      EXPECT_EQ(E().Load<f32>(0x3329E0 + 64 * 19 + 40), 1.0f);
      EXPECT_EQ(E().Load<u32>(0x3329E0 + 64 * 19 + 12) & 0x20003, 0x20003u);
    } else {
      StartB();
      EXPECT_EQ(E().Load<u32>(0x333008), 1u);
    }
    ASSERT_EQ(templates.size(), c.count) << c.name;
    for (u32 i = 0; i < c.count; ++i) {
      const u32 node = Slot(c.table, i);
      ASSERT_NE(node, 0u);
      const SimBody b = BodyOf(node);
      EXPECT_EQ(f32{b.start_width()}, c.size);
      EXPECT_EQ(f32{b.start_height()}, c.size);
      EXPECT_EQ(f32{b.width_growth()}, 1.0f);
      EXPECT_EQ(f32{b.setting24()}, 1.0f);
      EXPECT_EQ(f32{b.height_growth()}, 1.0f);
      EXPECT_EQ(u32{b.element_count()}, c.elements);
      EXPECT_EQ(u32{b.colour_count()}, c.colours.size());
      for (size_t k = 0; k < c.colours.size(); ++k) {
        // The body holds only the address of its colours, which lie in the spawn's guest frame.
        // They are still readable because no guest call has run since.
        EXPECT_EQ(E().Load<u32>(b.colour_table() + 4 * k), c.colours[k]);
      }
      EXPECT_EQ(u32{b.emit_count()}, 1u);
      EXPECT_EQ(f32{b.start_speed()}, c.speed);
      EXPECT_EQ(u32{b.looping()}, 1u);
      EXPECT_EQ(u32{b.fade_out()}, 1u);
      EXPECT_EQ(u32{b.emitting()}, 1u);
      EXPECT_EQ(u32{b.billboard_mode()}, c.billboard);
      EXPECT_EQ(u32{b.src_blend()}, 5u);
      EXPECT_EQ(u32{b.dest_blend()}, 7u);
      EXPECT_EQ(u32{b.fade_rate()}, (i * 7 + 1) % 3 + c.fade_base) << i;
      const f32 a = i * kAngleUnit * 2 / c.count;
      EXPECT_NEAR(f32{b.origin_x()}, std::sin(a) * c.radius, 1e-4) << i;
      EXPECT_EQ(f32{b.origin_y()}, 0.0f);
      EXPECT_NEAR(f32{b.origin_z()}, std::cos(a) * c.radius, 1e-4) << i;
    }
    EXPECT_EQ(next_rand, c.count);
    EXPECT_EQ(CountOf("CopyTexture " + HexText(kLibraryBody)), static_cast<int>(c.count));
    EXPECT_EQ(CountOf("Transform"), static_cast<int>(c.count));
    // A single lookup serves the whole ring, while the texture is copied once per body.
    EXPECT_EQ(CountOf("Find 7F00000"), 1);
  }
}

TEST_F(BodyRings, AFailedSpawnDestroysWhatItMade) {
  for (bool ring_a : {true, false}) {
    log.clear();
    spawns = 0;
    fail_at = 4;
    // Cleared so that a nonzero word afterwards could only come from a start that went on after
    // its failed spawn.
    E().Store<u32>(0x333008, 0);
    ring_a ? SpawnA() : StartB();
    const u32 table = ring_a ? 0x332950 : 0x3329A0;
    // Four bodies existed when the fifth spawn failed, so exactly four are destroyed and the
    // untouched slots are passed over.
    EXPECT_EQ(CountOf("Destroy"), 4) << ring_a;
    for (u32 i = 0; i < (ring_a ? 20u : 15u); ++i) EXPECT_EQ(Slot(table, i), 0u) << i;
    EXPECT_EQ(E().Load<u32>(0x333008), 0u);
  }
}

TEST_F(BodyRings, WithoutTheLibraryBodiesTheRingsKeepTheirTexturesAndBurstsStayEmpty) {
  library = false;
  SpawnA();
  StartB();
  EXPECT_EQ(CountOf("CopyTexture"), 0);
  // The 20 bodies of ring A and the 15 of ring B are still moved to the position; only the texture
  // copy is left out.
  EXPECT_EQ(CountOf("Transform"), 35);
  Burst();
  // One clone attempt: a failure returns at once and does not go on to the next empty slot.
  EXPECT_EQ(CountOf("Clone 7F00010"), 1);
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(Slot(0x333014, i), 0u);
  EXPECT_EQ(CountOf("Clear"), 0);
}

TEST_F(BodyRings, RingBEndsOnThe126thUpdateOf16MsAndNeverWithoutTime) {
  StartB();
  SetDt(0);
  // With no time passing the clock stays at 0, however many updates run.
  for (int i = 0; i < 300; ++i) UpdateB();
  EXPECT_EQ(E().Load<u32>(0x333008), 1u);
  EXPECT_EQ(CountOf("Destroy"), 0);
  SetDt(16);
  // 125 x 16 = 2000, one short of the end at 2001.
  for (int i = 0; i < 125; ++i) UpdateB();
  EXPECT_EQ(E().Load<u32>(0x333008), 1u);
  EXPECT_EQ(E().Load<u32>(0x33306C), 2000u);
  // The late phase began at 1601: each body changed its emission and restarted once.
  EXPECT_EQ(E().Load<u32>(0x333010), 1u);
  // The clock passes 1601 on update 101, at 1616, so 25 late updates have run; 15 restarts show
  // that each body took just one.
  EXPECT_EQ(CountOf("Restart"), 15);
  const SimBody b = BodyOf(Slot(0x3329A0, 3));
  EXPECT_EQ(u32{b.looping()}, 0u);
  EXPECT_EQ(u32{b.fade_rate()}, 20u);
  EXPECT_EQ(f32{b.height_growth()}, 1.1f);
  // The circle closed in by 16 x 0.02 x 0.1 a frame.
  EXPECT_NEAR(E().Load<f32>(0x2D3004), 11.0f, 1e-3);
  // The clock reaches 2016, and the ring is torn down before any body is moved.
  UpdateB();
  EXPECT_EQ(E().Load<u32>(0x333008), 0u);
  EXPECT_EQ(E().Load<u32>(0x33300C), 1u);
  EXPECT_EQ(E().Load<u32>(0x33306C), 0u);
  EXPECT_EQ(E().Load<f32>(0x2D3004), 15.0f);
  EXPECT_EQ(CountOf("Destroy"), 15);
  for (u32 i = 0; i < 15; ++i) EXPECT_EQ(Slot(0x3329A0, i), 0u);
}

TEST_F(BodyRings, BurstsRestartAfter2000WhileSoundingAndEndAfter2300) {
  Burst();
  Burst();
  const u32 first = Slot(0x333014, 0);
  const u32 second = Slot(0x333014, 1);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(CountOf("Clear"), 2);
  EXPECT_EQ(CountOf("Transform " + HexText(first) + " " + HexText(kPosition)), 1);
  // Only the first burst has a volume, so a restart of the second would show that the volume test
  // was missed.
  BodyOf(first).volume() = 1;
  E().Store<u32>(0x33303C, 2000);
  E().Store<u32>(0x33303C + 4, 2300);
  SetDt(10);
  log.clear();
  UpdateBursts();
  // Age 2000 is not past 2000; the silent one past it is not restarted, and at exactly 2300
  // it gets one more update.
  EXPECT_EQ(CountOf("Restart"), 0);
  EXPECT_EQ(E().Load<u32>(0x33303C), 2010u);
  EXPECT_EQ(E().Load<u32>(0x33303C + 4), 2310u);
  // The ages now read 2010 and 2310: the first is past the restart limit and the second past both,
  // but silent.
  UpdateBursts();
  EXPECT_EQ(log.back(), "Destroy " + HexText(second));
  EXPECT_EQ(CountOf("Restart " + HexText(first)), 1);
  EXPECT_EQ(Slot(0x333014, 1), 0u);
  EXPECT_EQ(E().Load<u32>(0x33303C + 4), 0u);
  // Ten slots in use: a further burst does nothing.
  for (int i = 0; i < 9; ++i) Burst();
  log.clear();
  Burst();
  EXPECT_TRUE(log.empty());
  CallCdecl<void>(sym::game::ForEachSlotOfTen.address, kWorld);
  EXPECT_EQ(CountOf("Destroy"), 10);
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(Slot(0x333014, i), 0u);
}

TEST_F(BodyRings, RingATiltsFromTheSwellTimeAndSetsTheFlagOnlyPastIt) {
  SpawnA();
  // The spawn leaves the ring inactive, so the test switches it on by hand.
  E().Store<u32>(0x332FEC, 1);
  SetDt(16);
  UpdateA();
  EXPECT_EQ(CountOf("Angle"), 20);
  EXPECT_EQ(CountOf("Tilt"), 0);
  // 984 + 16 lands exactly on 1000. The bodies already tilt there, but the swelling and the flag
  // need a later time.
  E().Store<u32>(0x333000, 984);
  // Each slot takes three draws, so slot n starts at index 3n: slot 0 reads 0 to 2, and slot 5
  // starts at 15.
  randoms = std::vector<u32>(200, 0);
  // 370 wraps to 10 and the second draw adds 20, which gives slot 0 its 30 degrees.
  randoms[0] = 370;  // 10 degrees
  randoms[1] = 20;
  randoms[2] = 4;    // fade rate 33
  randoms[15] = 60;  // slot 5: 60 degrees
  next_rand = 0;
  log.clear();
  UpdateA();
  EXPECT_EQ(E().Load<u32>(0x333000), 1000u);
  EXPECT_EQ(CountOf("Angle"), 0);
  EXPECT_EQ(CountOf("Tilt"), 20);
  EXPECT_EQ(log.front(), "Tilt 0 30");
  const SimBody b = BodyOf(Slot(0x332950, 0));
  // Slot 0 lies on the circle at (0, 0, r): its tangent is +x, and the tilt of 30 degrees
  // about it carries it to (0, -r sin 30, r cos 30). Slot 5 lies at (r, 0, 0): its tangent is
  // -z, and 60 degrees about it carry it to (r cos 60, -r sin 60, 0). The others, drawn 0,
  // stay on the circle.
  const f32 r = 8.0f - 0.1f * 0.01f * 16;
  EXPECT_NEAR(f32{b.origin_x()}, 0.0f, 1e-5);
  EXPECT_NEAR(f32{b.origin_y()}, -r / 2, 1e-5);
  EXPECT_NEAR(f32{b.origin_z()}, r * std::sqrt(3.0f) / 2, 1e-5);
  const SimBody quarter = BodyOf(Slot(0x332950, 5));
  EXPECT_NEAR(f32{quarter.origin_x()}, r / 2, 1e-5);
  EXPECT_NEAR(f32{quarter.origin_y()}, -r * std::sqrt(3.0f) / 2, 1e-5);
  EXPECT_NEAR(f32{quarter.origin_z()}, 0.0f, 1e-5);
  const SimBody three_quarters = BodyOf(Slot(0x332950, 15));
  EXPECT_NEAR(f32{three_quarters.origin_x()}, -r, 1e-5);
  EXPECT_NEAR(f32{three_quarters.origin_y()}, 0.0f, 1e-5);
  EXPECT_NEAR(f32{three_quarters.origin_z()}, 0.0f, 1e-5);
  EXPECT_EQ(f32{b.start_width()}, 8.0f);
  EXPECT_EQ(f32{b.start_speed()}, 0.0f);
  EXPECT_EQ(u32{b.fade_rate()}, 33u);
  EXPECT_EQ(E().Load<u32>(0x332FFC), 0u);
  // Twenty slots with three draws each.
  EXPECT_EQ(next_rand, 60u);
  // Past it the angles are drawn once more, then the flag is set and the tilt is dt x rate.
  UpdateA();
  EXPECT_EQ(E().Load<u32>(0x332FFC), 1u);
  EXPECT_EQ(next_rand, 120u);
  log.clear();
  UpdateA();
  EXPECT_EQ(next_rand, 120u);
  EXPECT_EQ(log.front(), "Tilt 0 0.16");
  // From the tilt-until time on, each slot keeps the previous slot's tilt: 0 here.
  E().Store<u32>(0x333000, 1600);
  log.clear();
  UpdateA();
  EXPECT_EQ(log.front(), "Tilt 0 0");
  EXPECT_EQ(log.back(), "Tilt 19 0");
}

// Sets up the last frame of a run directly, then checks that one update releases the bodies and
// resets the state.
TEST_F(BodyRings, RingAEndsWhenItsRadiusHasClosed) {
  SpawnA();
  E().Store<u32>(0x332FEC, 1);
  E().Store<u32>(0x333000, 2100);
  // The flag and the angle below start nonzero, so the zeros expected later can only come from the
  // reset.
  E().Store<u32>(0x332FFC, 1);
  E().Store<f32>(0x2D2FFC, 2.1f);
  E().Store<f32>(0x332FF8, 3.0f);
  // With the usual factor of 1 the swell and the final shrink would cancel at 0.16 each and the
  // radius would stay at 2.1. With 3 it falls to 1.78, under the end radius of 2.
  PlantF32At(0x2BAC88, 3.0f);
  SetDt(16);
  UpdateA();
  // Swell and final shrink: 2.1 + 0.16 - 3.0 x 0.16 is below the end radius, after the low flag is
  // set.
  EXPECT_EQ(E().Load<u32>(0x332FF0), 1u);
  EXPECT_EQ(CountOf("Destroy"), 20);
  EXPECT_EQ(E().Load<u32>(0x332FEC), 0u);
  EXPECT_EQ(E().Load<u32>(0x332FF4), 1u);
  // The same update had first raised the rate to about 0.00026, so this value shows that it was
  // put back.
  EXPECT_EQ(E().Load<f32>(0x2D3000), 0.0001f);
  EXPECT_EQ(E().Load<f32>(0x332FF8), 0.0f);
  EXPECT_EQ(E().Load<u32>(0x332FFC), 0u);
  EXPECT_EQ(E().Load<u32>(0x333000), 0u);
  // The update returns before its loop, so no destroyed body is tilted.
  EXPECT_EQ(CountOf("Tilt"), 0);
  log.clear();
  // With the active word cleared, a further update makes no calls at all.
  UpdateA();
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace qv::game::body_rings_test
