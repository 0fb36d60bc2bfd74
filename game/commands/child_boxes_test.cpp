// The children's boxes and the box probes: the box by target kind with its cache and
// margins, the box test before it, the two probes over planted corner tables, and the sweep
// that changes nothing.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/child_motion.h"
#include "game/commands/testing/motion_fixture.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"

namespace qv::game::child_boxes_test {
namespace {

using testing::At;
using testing::Fake;
using testing::FloatText;
using testing::MotionFixture;
using testing::Point;
using Texts = std::vector<std::string>;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kHandle = 0x2000050;
// The top byte must be 4, or ChildGetBox refuses the child.
constexpr u32 kId = 0x4000020;

// Adds fakes for the handle, level-object and contact commands to the motion fixture. Handle and
// bounds calls are written to the log as text, and the two contact fakes report a hit on a chosen
// call number.
class Boxes : public MotionFixture {
 protected:
  void SetUp() override {
    MotionFixture::SetUp();
    transform_box = Allocate(24);
    SetBox(transform_box, {2, 4, 6}, {0, 0, 0});
    out = Allocate(24);
    // A marker value, so a test can tell that a refused call left the buffer alone.
    for (u32 i = 0; i < 6; ++i) env().Store<f32>(out + 4 * i, 99.0f);
    // Triangle rows: corners i, i+1, i+2 (mod 8), different in the two tables.
    std::vector<u16> rows_a, rows_b;
    // Twelve rows of three indices. Row 7 is 7, 0, 1 in the first table and 7, 1, 3 in the second,
    // so a probe that read the other table would pass different corners.
    for (u16 i = 0; i < 12; ++i) {
      for (u16 j = 0; j < 3; ++j) {
        rows_a.push_back(static_cast<u16>((i + j) % 8));
        rows_b.push_back(static_cast<u16>((i + 2 * j) % 8));
      }
    }
    for (u32 i = 0; i < rows_a.size(); ++i) {
      env().Store<u16>(kProbeTriangles + 2 * i, rows_a[i]);
      env().Store<u16>(kCrossingTriangles + 2 * i, rows_b[i]);
    }
    const FakeBatch batch(*this);
    transform.emplace(sym::game::HandleUpdateTransform.address, [this](u32, u32 h, u32 parameter,
                                                                       u32 flags, u32 c) {
      log.push_back("Transform " + testing::HexWord(h) + " " + testing::HexWord(parameter) + " " +
                    testing::HexWord(flags) + " " + testing::HexWord(c));
      // The same guest box is handed out on each call, so margins applied to it in place would
      // show up as a wrong result in the next computation.
      return transform_box;
    });
    refresh.emplace(sym::game::HandleRefreshNode.address,
                    [this](Env& g, u32, u32 h, u32 key, u32 box, u32 parameter, u32 d) {
                      log.push_back("Refresh " + testing::HexWord(h) + " " + testing::HexWord(key) +
                                    " " + testing::HexWord(parameter) + " " + testing::HexWord(d));
                      // This command fills the box it is given, unlike the transform command,
                      // which returns an address.
                      SetBoxIn(g, box, {1, 1, 1}, {-1, -1, -1});
                      return 1u;
                    });
    // Handle plus one cannot be confused with the plain 1 returned for a child without the node
    // flag.
    member.emplace(sym::game::HandleGetMember1.address, [](u32, u32 h) { return h + 1; });
    bounds.emplace(sym::game::LevelObjectGetBounds.address,
                   [this](Env& g, u32 self, u32 box, u32 id) {
                     EXPECT_EQ(self, levels);
                     log.push_back("Bounds " + testing::HexWord(id));
                     SetBoxIn(g, box, {5, 5, 5}, {4, 4, 4});
                     return box;
                   });
    // The counter is raised before the comparison, so the first call is number 1 and a contact_at
    // of 0 never hits. Tests that probe again set the counter back to 0 first.
    contact.emplace(sym::game::SegmentTriangleTest.address,
                    [this](u32, u32, u32, u32, u32, u32) { return contact_at == ++contacts; });
    segment.emplace(sym::game::TriangleBoxTest.address,
                    [this](u32, u32, u32, u32) { return segment_at == ++segments; });
  }
  // The fakes go before the base fixture is torn down; as members they would otherwise outlive it.
  void TearDown() override {
    transform.reset();
    refresh.reset();
    member.reset();
    bounds.reset();
    contact.reset();
    segment.reset();
    MotionFixture::TearDown();
  }
  // Static and given an Env, so that the fakes can use it with the one they are called with.
  static void SetBoxIn(Env& g, u32 box, Point max, Point min) {
    const f32 v[6] = {max.x, max.y, max.z, min.x, min.y, min.z};
    for (u32 i = 0; i < 6; ++i) g.Store<f32>(box + 4 * i, v[i]);
  }
  void SetBox(u32 box, Point max, Point min) {
    Env g = env();
    SetBoxIn(g, box, max, min);
  }
  // Max first and then min, the order in which the box lies in memory.
  std::string Box(u32 box) { return At(Read(box)) + " " + At(Read(box + 12)); }
  u32 GetBox(u32 id, u32 to, u32 key = 0) { return Call("game::ChildGetBox", id, to, key); }

  u32 transform_box = 0, out = 0;
  u32 contact_at = 0, contacts = 0, segment_at = 0, segments = 0;
  std::optional<Fake<u32(u32, u32, u32, u32, u32), kThis>> transform;
  std::optional<Fake<u32(u32, u32, u32, u32, u32, u32), kThis>> refresh;
  std::optional<Fake<u32(u32, u32), kThis>> member;
  std::optional<Fake<u32(u32, u32, u32), kThis>> bounds;
  std::optional<Fake<u32(u32, u32, u32, u32, u32, u32), kPlain>> contact;
  std::optional<Fake<u32(u32, u32, u32, u32), kPlain>> segment;
};

TEST_F(Boxes, ChildGetBoxGivesNothingForNoChildNullOutOrAnotherTopByte) {
  // The top byte is 5 here, so this child can be found and is refused only by the id check.
  AddChild(0x5000001, kHandle);
  Clock(5, 0);
  EXPECT_EQ(GetBox(kId, out), 0u);
  EXPECT_EQ(GetBox(0x5000001, 0), 0u);
  EXPECT_EQ(GetBox(0x5000001, out), 0u);
  EXPECT_EQ(Box(out), "99,99,99 99,99,99");
  // No handle command was logged, so the refusals come before any work on the target.
  EXPECT_TRUE(log.empty());
}

TEST_F(Boxes, ChildGetBoxOfAnObjectWithMarginsAndItsCache) {
  ForEachPrecision([&] {
    const u32 c = AddChild(kId, kHandle);
    V(c).margin_x() = 2.0f;  // 1 on each side
    V(c).margin_y() = 0.0f;
    V(c).margin_z() = -1.0f;  // shrinks by 0.5 a side
    V(c).box_parameter() = 0x3F800000;
    Clock(5, 0);
    EXPECT_EQ(GetBox(kId, out), 1u);
    EXPECT_EQ(log, (Texts{"Transform 2000050 3F800000 C 0", "Transform 2000050 3F800000 C 0"}));
    // The box 2,4,6 over 0,0,0 with margins 2, 0 and -1 moves by 1, 0 and -0.5 a side. That makes
    // x -1..3, leaves y at 0..4 and shrinks z to 0.5..5.5.
    EXPECT_EQ(Box(out), "3,4,5.5 -1,0,0.5");
    // The cached box lies at byte 164 of the child.
    EXPECT_EQ(Box(c + 164), Box(out));
    EXPECT_EQ(u32{V(c).box_clock()}, 5u);
    // Within the tick: the cached box, no handle command.
    ClearLog();
    // The cache gets a box that the handle command cannot produce, so the next result shows where
    // it came from.
    SetBox(c + 164, {8, 8, 8}, {7, 7, 7});
    EXPECT_EQ(GetBox(kId, out), 1u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Box(out), "8,8,8 7,7,7");
    // The next tick computes again.
    Clock(6, 5);
    EXPECT_EQ(GetBox(kId, out), 1u);
    EXPECT_EQ(log.size(), 2u);
    // Takes the child out of the running for this id, so the next precision's AddChild supplies
    // the one that is found.
    N(c).id() = 0;
    ClearLog();
  });
}

TEST_F(Boxes, ChildGetBoxClampsAMarginAndKeepsIt) {
  // Along x the box is 2 wide: a margin of -5 becomes -|0.25 + (0 - 2)| = -1.75.
  const u32 c = AddChild(kId, kHandle);
  V(c).margin_x() = -5.0f;
  // 13 exceeds the depth of 6, so the margin becomes -5.75. The 3 below stays within the height of
  // 4 and is not clamped.
  V(c).margin_z() = -13.0f;  // z is 6 deep: -|0.25 - 6|
  V(c).margin_y() = -3.0f;   // y is 4 high: kept
  Clock(5, 0);
  EXPECT_EQ(GetBox(kId, out), 1u);
  EXPECT_EQ(f32{V(c).margin_x()}, -1.75f);
  EXPECT_EQ(f32{V(c).margin_z()}, -5.75f);
  EXPECT_EQ(f32{V(c).margin_y()}, -3.0f);
  // Half of each margin comes off both sides: x is 2 - 0.875 and 0 + 0.875, y is 4 - 1.5 and 1.5,
  // z is 6 - 2.875 and 2.875. The clamped axes keep 0.25 of their extent.
  EXPECT_EQ(Box(out), "1.125,2.5,3.125 0.875,1.5,2.875");
}

TEST_F(Boxes, ChildGetBoxOfANodeIsNeverCached) {
  const u32 c = AddChild(kId, kHandle);
  V(c).node_flag() = 1;
  V(c).box_parameter() = 7;
  // A clock ahead of the current time would satisfy the cache test on its own; only the node flag
  // forces the computation.
  V(c).box_clock() = 100;
  Clock(5, 0);
  EXPECT_EQ(GetBox(kId, out, 3), 1u);
  EXPECT_EQ(log, (Texts{"Refresh 2000050 3 7 0", "Refresh 2000050 3 7 0"}));
  EXPECT_EQ(Box(out), "1,1,1 -1,-1,-1");
  // Still the planted value, so the call did not stamp the child.
  EXPECT_EQ(u32{V(c).box_clock()}, 100u);
  EXPECT_EQ(GetBox(kId, out, 3), 1u);
  // Two refresh commands for each of the two calls.
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(Boxes, ChildGetBoxOfALevelObjectAndOfTheStoredBox) {
  // One target inside the level range and one with no target, both under ids whose top byte is 4.
  const u32 l = AddChild(kId, 0x7000005);
  const u32 s = AddChild(kId + 1, kNoTarget);
  SetBox(s + 164, {3, 3, 3}, {2, 2, 2});
  Clock(5, 0);
  EXPECT_EQ(GetBox(kId, out), 1u);
  EXPECT_EQ(log, Texts{"Bounds 7000005"});
  EXPECT_EQ(Box(out), "5,5,5 4,4,4");
  // The level object's bounds are stored in the child as well, without any margin.
  EXPECT_EQ(Box(l + 164), Box(out));
  EXPECT_EQ(GetBox(kId + 1, out), 1u);
  EXPECT_EQ(Box(out), "3,3,3 2,2,2");
  // No level-object manager.
  Clock(6, 5);
  env()[Guest<WorldRoot>{root}].level_objects() = Guest<LevelObjectManager>{};
  EXPECT_EQ(GetBox(kId, out), 0u);
  // No object table.
  env()[Guest<WorldRoot>{root}].object_table() = Guest<ObjectTable>{};
  // This child's box was stamped at clock 5, so at 6 it must be computed again, and that needs the
  // object table even for a stored box.
  EXPECT_EQ(GetBox(kId + 1, out), 0u);
}

TEST_F(Boxes, HandleFindChildAction) {
  const u32 c = AddChild(kId, kHandle);
  // No child was added under this id.
  EXPECT_EQ(Call("game::HandleFindChildAction", kId + 9), 0u);
  EXPECT_EQ(Call("game::HandleFindChildAction", kId), 1u);
  V(c).node_flag() = 1;
  EXPECT_EQ(Call("game::HandleFindChildAction", kId), kHandle + 1);
}

// Two boxes for the probes: one around the origin and one whose centre is 3,2,3. Only rows 0 and 2
// of the axes are written, the ones CollisionProbe reads.
class Probes : public Boxes {
 protected:
  void SetUp() override {
    Boxes::SetUp();
    a = Allocate(24);
    b = Allocate(24);
    SetBox(a, {1, 2, 3}, {-1, -2, -3});
    SetBox(b, {4, 4, 4}, {2, 0, 2});
    axes = Allocate(64);
    Write(axes, {1, 0, 0});
    Write(axes + 32, {0, 0, 1});
    normal = Allocate(12);
    // A marker that shows whether the probe wrote a normal.
    Write(normal, {9, 9, 9});
  }
  // 0x1234 fills the second argument, which the probe does not use.
  u32 Probe(u32 with_axes, f32 reach = 5.0f) {
    return Call("game::CollisionProbe", a, 0x1234u, b, with_axes, normal, reach);
  }
  u32 a = 0, b = 0, axes = 0, normal = 0;
};

TEST_F(Probes, CollisionProbeWithoutAxesTestsEachTriangleAgainstTheBox) {
  EXPECT_EQ(Call("game::CollisionProbe", 0u, 0u, b, 0u, 0u, 1.0f), 0u);
  EXPECT_EQ(Call("game::CollisionProbe", a, 0u, 0u, 0u, 0u, 1.0f), 0u);
  // The tests run once per triangle in this mode, so the fifth call is triangle 4.
  segment_at = 5;
  EXPECT_EQ(Probe(0), 1u);
  EXPECT_EQ(segments, 5u);
  EXPECT_EQ(At(Read(normal)), "9,9,9");
  const auto& call = segment->calls()[4];
  // The box is the first argument and the three corner addresses follow it. Taking four corners of
  // 12 bytes off the first address gives the start of the corner table.
  EXPECT_EQ(std::get<0>(call.args), b);
  // Triangle 4: corners 4, 5, 6 of A.
  const u32 base = std::get<1>(call.args) - 12 * 4;
  EXPECT_EQ(std::get<2>(call.args), base + 12 * 5);
  EXPECT_EQ(std::get<3>(call.args), base + 12 * 6);
  EXPECT_EQ(At(Read(base + 12 * 5)), "1,-2,3");  // x max, y min, z max
  EXPECT_EQ(At(Read(base + 12 * 6)), "-1,2,3");  // x min, y max, z max
  // Both values are set back, so the next probe counts from one and never hits.
  segment_at = 0;
  segments = 0;
  EXPECT_EQ(Probe(0), 0u);
  EXPECT_EQ(segments, 12u);
  // Without axes, no ray is cast.
  EXPECT_TRUE(contact->calls().empty());
}

TEST_F(Probes, CollisionProbeWithAxesTriesTheFourDirectionsPerTriangle) {
  // Call 6 is triangle 0, third direction (minus right), second winding.
  contact_at = 6;
  // Taken before the call so that the address of the reach can be compared with it afterwards.
  const u32 esp = ctx.esp;
  EXPECT_EQ(Probe(axes, 5.0f), 1u);
  // The hit came on the ray along -1,0,0, and the normal is its opposite.
  EXPECT_EQ(At(Read(normal)), "1,0,0");
  const auto& calls = contact->calls();
  ASSERT_EQ(calls.size(), 6u);
  const u32 centre = std::get<0>(calls[0].args);
  EXPECT_EQ(At(Read(centre)), "3,2,3");
  // The reach is the argument's own slot.
  const u32 reach = std::get<5>(calls[0].args);
  EXPECT_EQ(env().Load<f32>(reach), 5.0f);
  // The last argument is pushed first, so its slot is the word just below the caller's esp.
  EXPECT_EQ(reach, esp - 4);
  // The windings: T0 T1 T2, then T2 T1 T0.
  EXPECT_EQ(std::get<2>(calls[0].args), std::get<4>(calls[1].args));
  EXPECT_EQ(std::get<4>(calls[0].args), std::get<2>(calls[1].args));
  // No normal buffer: nothing written.
  contacts = 0;
  // A hit on the very first call, with a null normal, goes straight through the branch that would
  // write one.
  contact_at = 1;
  EXPECT_EQ(Call("game::CollisionProbe", a, 0u, b, axes, 0u, 5.0f), 1u);
  // No contact at all: 12 triangles, 4 directions, 2 windings.
  contacts = 0;
  contact_at = 0;
  EXPECT_EQ(Probe(axes), 0u);
  EXPECT_EQ(contacts, 96u);
}

TEST_F(Probes, SegmentCrossesBox) {
  const u32 from = Allocate(12);
  const u32 to = Allocate(12);
  Write(from, {0, 0, 0});
  // The difference 3,4,0 has length 5, which the checks below expect as direction and reach.
  Write(to, {3, 4, 0});
  EXPECT_EQ(Call("game::SegmentCrossesBox", 0u, from, to), 0u);
  contact_at = 8;  // triangle 3, second winding
  EXPECT_EQ(Call("game::SegmentCrossesBox", a, from, to), 1u);
  const auto& calls = contact->calls();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(std::get<0>(calls[7].args), from);
  // The direction keeps its full length rather than being scaled to one.
  EXPECT_EQ(At(Read(std::get<1>(calls[7].args))), "3,4,0");
  EXPECT_EQ(env().Load<f32>(std::get<5>(calls[7].args)), 5.0f);
  // Rows of the second table: triangle 3 is corners 3, 5, 7, the winding reversed.
  const u32 t0 = std::get<4>(calls[7].args);
  const u32 t2 = std::get<2>(calls[7].args);
  // With the winding reversed, argument 2 is the third corner and argument 4 the first. Corners 7
  // and 3 are four entries of 12 bytes apart.
  EXPECT_EQ(t2 - t0, 12u * 4);
  contacts = 0;
  contact_at = 0;
  EXPECT_EQ(Call("game::SegmentCrossesBox", a, from, to), 0u);
  // Twelve triangles in two windings.
  EXPECT_EQ(contacts, 24u);
}

TEST_F(Boxes, SweepBoxAlongPathChangesNothing) {
  // The mover's child, the box child it sweeps, and a child with a key inside the box.
  const u32 owner_child = AddChild(0x4000001, kNoTarget);
  AddMover(owner_child, kMoverRunning, 2);
  // Any value other than 1 makes the sweep return at once, as the last part of this test shows.
  N(owner_child).casting() = 1;
  const u32 boxed = AddChild(kId, kNoTarget);
  SetBox(boxed + 164, {1, 1, 1}, {-1, -1, -1});
  // A clock ahead of the time keeps the box served from the cache. A computation would stamp the
  // child and break the byte comparison below.
  V(boxed).box_clock() = 100;
  const u32 keyed = AddChild(0x4000030, kNoTarget);
  const u32 motion = Allocate(ChildMotion::kSize);
  const u32 data = Allocate(168);
  const u32 keys = Allocate(ChildKey::kSize * 2);
  // The sweep reads the address of the keys from the first word of the data block.
  env().Store<u32>(data, keys);
  env()[Guest<ChildMotion>{motion}].type() = kMotionTypeKeys;
  env()[Guest<ChildMotion>{motion}].count() = 2;
  env()[Guest<ChildMotion>{motion}].data() = data;
  // The sweep skips a child unless the motion flag, the keyed kind, the key type and the missing
  // target all agree, so each of them is set up here.
  N(keyed).motion_flag() = 1;
  N(keyed).motion_kind() = kMotionKeyed;
  N(keyed).motion() = motion;
  Clock(5, 0);
  // The key's point stays where it is; the box around the path's points is widened by 2
  // across and 8 below, 3 above.
  u32 transforms = 0;
  Fake<u32(u32, u32, u32), kPlain> translate(sym::game::MatrixTranslate.address,
                                             [](u32 m, u32, u32 op) {
                                               EXPECT_EQ(op, 0u);
                                               return m;
                                             });
  // The product is left unwritten. That does no harm because the transform fake copies its input,
  // and key points are therefore compared as stored.
  Fake<u32(u32, u32, u32), kPlain> multiply(sym::game::MatrixMultiply.address,
                                            [](u32 d, u32, u32) { return d; });
  Fake<u32(u32, u32, u32, u32), kPlain> points(sym::game::Vec3TransformPoints.address,
                                               [&](Env& g, u32 o, u32 in, u32 n, u32) {
                                                 EXPECT_EQ(n, 1u);
                                                 for (u32 i = 0; i < 3; ++i)
                                                   g.Store<f32>(o + 4 * i, g.Load<f32>(in + 4 * i));
                                                 ++transforms;
                                                 return o;
                                               });
  // The first key is far outside on each axis. The second is inside in x and y at the first sample
  // but has z 9, beyond the box's 8.
  Write(keys + 64, {50, 50, 50});
  Write(keys + ChildKey::kSize + 64, {2, 2, 9});
  // A snapshot of the three children one after another. The index picks a child by steps of 288,
  // which has to equal the size of a node.
  std::vector<u8> before(3 * ChildListNode::kSize);
  for (u32 i = 0; i < 3 * ChildListNode::kSize; ++i) {
    before[i] = env().Load<u8>((i < 288 ? owner_child : i < 576 ? boxed : keyed) + i % 288);
  }
  ClearLog();
  // The routine takes the address 48 bytes into the child and steps back from it.
  CallThiscall<void>(sym::game::SweepBoxAlongPath.address, owner, kId, owner_child + 48);
  // Five points along the 10 long path, 2 apart.
  EXPECT_EQ(Lines("Point"), (Texts{"Point 8000001 0", "Point 8000001 0.2", "Point 8000001 0.4",
                                   "Point 8000001 0.6", "Point 8000001 0.8"}));
  for (u32 i = 0; i < 3 * ChildListNode::kSize; ++i) {
    ASSERT_EQ(env().Load<u8>((i < 288   ? owner_child
                              : i < 576 ? boxed
                                        : keyed) +
                             i % 288),
              before[i])
        << i;
  }
  // Five samples with two keys each, so no sample ended the sweep early.
  EXPECT_EQ(transforms, 10u);
  // Around point 0, (0, 1, 5), the box spans x -3..3, y -8..5, z 2..8: a key inside ends the
  // walk at the first point.
  Write(keys + ChildKey::kSize + 64, {2, 2, 6});
  // The counter starts again so that only the next sweep is counted.
  transforms = 0;
  ClearLog();
  CallThiscall<void>(sym::game::SweepBoxAlongPath.address, owner, kId, owner_child + 48);
  EXPECT_EQ(Lines("Point"), Texts{"Point 8000001 0"});
  // Both keys of the child are transformed at the first sample, and the sweep returns after them.
  EXPECT_EQ(transforms, 2u);
  // Not marked: nothing is sampled.
  N(owner_child).casting() = 0;
  ClearLog();
  CallThiscall<void>(sym::game::SweepBoxAlongPath.address, owner, kId, owner_child + 48);
  EXPECT_TRUE(Lines("Point").empty());
}

}  // namespace
}  // namespace qv::game::child_boxes_test
