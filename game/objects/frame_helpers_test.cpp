// The frame helpers over planted models: rotation in place, part boxes, part and entry
// matrices, local translation, lookups, list erasure, 2D rotation and the checks that throw.

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/objects/testing/part_fixture.h"

namespace qv::game::part_testing::frame_helpers_test {
namespace {

// Translate and rotate are replaced by recorders, so the frame never really moves and each of the
// four calls starts from the same position (1, 2, 3).
TEST_F(PartFixture, ObjectRotateInPlaceRotatesAboutTheChosenAxisOnly) {
  const u32 frame = PlantFrame({1, 2, 3});
  const u32 model = PlantModel(frame, {});
  const u32 object = PlantRecord<Object>().address;
  env()[Guest<Object>{object}].model() = model;
  std::vector<Vec> moves;
  Fn3 translate(sym::game::FrameTranslate.address, [&](Env& g, u32, u32 v, u32 mode) {
    EXPECT_EQ(mode, 2u);
    moves.push_back(LoadVec(g, v));
    return 1u;
  });
  std::vector<u32> axes;
  Fake<u32(u32, u32, f32, u32)> rotate(sym::game::MatrixRotate.address,
                                       [&](u32 m, u32 axis, f32 angle, u32 mode) {
                                         EXPECT_EQ(angle, 0.5f);
                                         EXPECT_EQ(mode, 2u);
                                         // Recorded relative to the matrix, so the expected list
                                         // reads as row offsets: right 0, up 16, at 32.
                                         axes.push_back(axis - m);
                                         return m;
                                       });
  Fn1 mark(sym::game::MatrixMarkChanged.address, [](u32 m) { return m; });
  const u32 entry = sym::game::ObjectRotateInPlace.address;
  // 3 is the union of the right and up selectors, yet must count as neither.
  for (const u32 axis : {1u, 2u, 4u, 3u}) CallThiscall<void>(entry, object, axis, 0.5f);
  EXPECT_EQ(axes, (std::vector<u32>{0, 16, 32})) << "axis 3 rotates about nothing";
  // Two moves for each of four calls, so the selector without an axis still goes there and back.
  ASSERT_EQ(moves.size(), 8u);
  for (u32 i = 0; i < 8; i += 2) {
    ExpectVec(moves[i], {-1, -2, -3}, "there");
    ExpectVec(moves[i + 1], {1, 2, 3}, "back");
  }
  ASSERT_EQ(mark.calls().size(), 4u);
  // The fourth call is the one with selector 3: the matrix is marked changed even though nothing
  // was rotated.
  EXPECT_EQ(std::get<0>(mark.calls()[3].args), frame + Frame::kModelling);
}

// Runs the box computation twice on one object, first to allocate the buffer and then to reuse it,
// with the query replaced by a fake that writes a known box.
TEST_F(PartFixture, ObjectComputePartBoxesFillsTransformsAndKeepsTheBuffer) {
  PlantF32At(kPartBoxesExtent.address, 3.0f);
  const u32 model = PlantModel(PlantFrame({100, 0, 0}), {});
  const u32 object = PlantRecord<Object>().address;
  const Object o = env()[Guest<Object>{object}];
  // A zero buffer makes the first successful call allocate; the count of 2 makes that 48 bytes.
  o.part_boxes() = 0;
  o.part_box_count() = 2;
  const u32 entry = sym::game::ObjectComputePartBoxes.address;
  const u32 out = PlantWords({0xFFFF});
  EXPECT_EQ(CallThiscall(entry, object, out, 0u, 0u), 0u) << "no model";
  o.model() = model;
  // Any nonzero flags become pose 1, so the two calls below produce different descriptor flags,
  // 0x13 and 0x12.
  Fake<u32(u32, u32), Convention::kThiscall> pose(
      sym::game::ObjectPoseFlags.address, [](u32, u32 flags) { return flags != 0 ? 1u : 0u; });
  // Returning x + 1 lets the query fake confirm that its third argument came from here and not
  // straight from `extra`.
  Fn2 prepare(sym::game::ModelPartQueryMode.address, [](u32, u32 x) { return x + 1; });
  std::vector<u32> descriptor;
  Fn4 fill(sym::game::ModelQueryPoint.address, [&](Env& g, u32 m, u32 d, u32 r, u32 x) {
    EXPECT_EQ(m, model);
    EXPECT_EQ(r, x + 1);
    for (u32 i = 0; i < 4; ++i) descriptor.push_back(g.Load<u32>(d + 4 * i));
    // Each record starts as the empty box of the extent: box 1 gets a real one.
    EXPECT_EQ(g.Load<f32>(g.Load<u32>(d + 8)), -3.0f);
    // These checks run on the second call too, so they also require the kept buffer to be reset to
    // empty boxes.
    EXPECT_EQ(g.Load<f32>(g.Load<u32>(d + 8) + 12), 3.0f);
    // Box 1 begins 24 bytes in, with its maximum at +24 and its minimum at +36; box 0 stays as
    // initialised.
    StoreVec(g, g.Load<u32>(d + 8) + 24, {1, 1, 1});
    StoreVec(g, g.Load<u32>(d + 8) + 36, {0, 0, 0});
    return 1u;
  });
  EXPECT_EQ(CallThiscall(entry, object, out, 5u, 7u), 1u);
  const u32 buffer = o.part_boxes();
  ASSERT_NE(buffer, 0u);
  EXPECT_EQ(env().Load<u32>(out), buffer);
  // Each query appends four words, so the second call's flags are at index 4. The word at index 1
  // is not checked.
  ASSERT_EQ(descriptor.size(), 4u);
  EXPECT_EQ(descriptor[0], 0x13u);
  EXPECT_EQ(descriptor[2], buffer);
  EXPECT_EQ(descriptor[3], 2u);
  // The written corner (1, 1, 1) moved by the frame's (100, 0, 0).
  ExpectVec(Read(buffer + 24), {101, 1, 1}, "box 1 maximum in world space");
  ExpectVec(Read(buffer + 36), {100, 0, 0}, "box 1 minimum in world space");
  // The buffer is kept for the next call.
  EXPECT_EQ(CallThiscall(entry, object, out, 0u, 7u), 1u);
  EXPECT_EQ(o.part_boxes(), buffer);
  EXPECT_EQ(descriptor[4], 0x12u);
  // The object is a planted record with no destructor run here, so the test releases the buffer
  // itself.
  CallCdecl<void>(sym::game::CrtOperatorDelete.address, buffer);
}

TEST_F(PartFixture, ModelGetPartAndGetEntryWorldMatrix) {
  // Stands in for the counting callback: it compares the count at +4 with the index at +0, stores
  // the part at +8 on a match and returns 0 to end the walk. The part values are plain numbers, as
  // it never dereferences them.
  Fn2 count_to(sym::game::CountToLimit.address, [](Env& g, u32 part, u32 r) {
    if (g.Load<u32>(r + 4) == g.Load<u32>(r)) {
      g.Store<u32>(r + 8, part);
      return 0u;
    }
    g.Store<u32>(r + 4, g.Load<u32>(r + 4) + 1);
    return part;
  });
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {0x1110, 0x2220, 0x3330});
  const u32 entry = sym::game::ModelGetPart.address;
  EXPECT_EQ(CallCdecl(entry, model, 0u), 0x1110u);
  EXPECT_EQ(CallCdecl(entry, model, 2u), 0x3330u);
  // The count goes 0, 1, 2, 3 but no fourth part is left to compare, so the zeroed result stands.
  EXPECT_EQ(CallCdecl(entry, model, 3u), 0u);

  const u32 frame = PlantFrame({1, 2, 3});
  const u32 nodes = Allocate(32);
  // Entry 1 of the table: one 16-byte entry skipped, then the frame at +12.
  env().Store<u32>(nodes + 16 + 12, frame);
  const u32 skeleton = Allocate(52);
  env().Store<u32>(skeleton + 48, nodes);
  const u32 record = PlantWords({0, skeleton});
  // For this planted frame the world matrix is expected at the address of its modelling matrix.
  EXPECT_EQ(CallCdecl(sym::game::GetEntryWorldMatrix.address, record, 1u),
            frame + Frame::kModelling);
}

// The frame's position (5, 5, 5) must not enter the displacement, and three different distances
// make a swapped axis show.
TEST_F(PartFixture, FrameTranslateLocalSumsTheFramesAxes) {
  const u32 frame = PlantFrame({5, 5, 5}, 1);  // right (0, 1, 0), up (-1, 0, 0)
  std::optional<Vec> moved;
  Fn3 translate(sym::game::FrameTranslate.address, [&](Env& g, u32 f, u32 v, u32) {
    EXPECT_EQ(f, frame);
    moved = LoadVec(g, v);
    return 1u;
  });
  const u32 v = Allocate(12);
  StoreVec(env(), v, {2, 3, 4});
  CallCdecl<void>(sym::game::FrameTranslateLocal.address, frame, v);
  ASSERT_TRUE(moved);
  // Traced by component: x is -1 x 3, y is 1 x 2 and z is 1 x 4.
  ExpectVec(*moved, {-3, 2, 4}, "right x 2 + up x 3 + at x 4");
}

TEST_F(PartFixture, LookupCodeBOfAnUnknownNameAndOfTheFourthText) {
  Fn2 compare([](Env& g, u32 a, u32 b) { return static_cast<u32>(GuestStrcmp(g, a, b)); });
  // Puts the fake where the lookup loads its comparison pointer from, which also lets the test
  // count comparisons.
  env().Store<u32>(0x352B54, compare.address());
  std::vector<u32> names;
  for (u32 i = 0; i < 16; ++i) {
    names.push_back(PlantText("name" + std::to_string(i)));
    env().Store<u32>(kValueTableC + 4 * i, names.back());
    env().Store<u32>(kKeyTableC + 4 * i, 0x100 + i);
  }
  const u32 entry = sym::game::LookupCodeB.address;
  EXPECT_EQ(CallCdecl(entry, PlantText("name3")), 0x103u);
  EXPECT_EQ(CallCdecl(entry, PlantText("name15")), 0x10Fu);
  EXPECT_EQ(CallCdecl(entry, PlantText("other")), 0u);
  // The search stops at a match: row 3 costs 4 comparisons, row 15 costs 16, and the unknown name
  // runs through all 16.
  EXPECT_EQ(compare.calls().size(), 4u + 16u + 16u);
}

// Passing the end node must erase the element before it, which here is also the first, so both
// ends of the list change at once.
TEST_F(PartFixture, ObjectListEraseOfTheEndNodeOfAOneElementList) {
  const u32 list = PlantRecord<ObjectList>().address;
  const ObjectList l = env()[Guest<ObjectList>{list}];
  // The end node is embedded in the list record at +4, not allocated separately.
  const u32 end = list + 4;
  const u32 node = PlantRecord<ObjectListNode>().address;
  Fake<u32(u32, u32), Convention::kThiscall> destroy([](u32 self, u32 flags) {
    EXPECT_EQ(flags, 1u);
    return self;
  });
  const u32 vtable = PlantVtable({destroy.address()});
  env()[Guest<ObjectListNode>{node}].vtable() = vtable;
  env()[Guest<ObjectListNode>{node}].next() = end;
  // A zero prev marks the first element; the end node's prev points at the last.
  env()[Guest<ObjectListNode>{node}].prev() = 0;
  env()[Guest<ObjectListNode>{end}].prev() = node;
  env()[Guest<ObjectListNode>{end}].next() = node;
  l.count() = 1;
  l.end() = end;
  l.first() = node;
  const u32 entry = sym::game::ObjectListErase.address;
  EXPECT_EQ(CallThiscall(entry, list, end), end);
  ASSERT_EQ(destroy.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(destroy.calls()[0].args), node);
  EXPECT_EQ(l.count(), 0u);
  EXPECT_EQ(l.first(), end);
  // The end node inherits the erased node's prev, which was 0.
  EXPECT_EQ(env()[Guest<ObjectListNode>{end}].prev(), 0u);
  // Empty now: the end node, nothing destroyed.
  EXPECT_EQ(CallThiscall(entry, list, end), end);
  EXPECT_EQ(destroy.calls().size(), 1u);
}

TEST_F(PartFixture, Transform2DSetRotationAOfZeroAndBOfAQuarterTurn) {
  const u32 object = Allocate(200);
  // Sets the plugin offset to 40, which puts the first matrix at +40 to +52 and the second at +72.
  env().Store<u32>(0x2D1A3C, 40);
  EXPECT_EQ(CallCdecl(sym::game::Transform2DSetRotationA.address, object, 0.0f), object);
  EXPECT_EQ(env().Load<u32>(object + 40), std::bit_cast<u32>(1.0f));
  // Compared as bits, because -0 and 0 are equal as floats.
  EXPECT_EQ(env().Load<u32>(object + 44), 0x80000000u) << "-0";
  EXPECT_EQ(env().Load<u32>(object + 48), 0u);
  EXPECT_EQ(env().Load<u32>(object + 52), std::bit_cast<u32>(1.0f));
  const f32 a = 1.5707964f;
  CallCdecl(sym::game::Transform2DSetRotationB.address, object, a);
  // The angle is a rounded half pi, so its cosine is tiny but not zero and is compared with the
  // computed value.
  EXPECT_EQ(env().Load<f32>(object + 72), static_cast<f32>(std::cos(a)));
  EXPECT_EQ(env().Load<f32>(object + 76), -static_cast<f32>(std::sin(a)));
  EXPECT_EQ(env().Load<f32>(object + 80), static_cast<f32>(std::sin(a)));
}

TEST_F(PartFixture, CheckOrThrowBothWays) {
  // The answer the cast accepts; changing it to 0 later makes the same object fail.
  u32 answer = 1;
  Fake<u32(u32), Convention::kThiscall> slot0([&](u32) { return answer; });
  const u32 object = PlantWords({PlantVtable({slot0.address()})});
  const u32 entry = sym::game::CheckOrThrow.address;
  EXPECT_EQ(CallCdecl(entry, object), object);
  answer = 0;
  try {
    CallCdecl(entry, object);
    // Without this, a call that returned normally would let the test pass.
    ADD_FAILURE() << "no throw";
  } catch (const GuestThrow& thrown) {
    EXPECT_EQ(thrown.throw_info, 0x2CC3F8u);
    ASSERT_EQ(ExceptionsConstructed().size(), 1u);
    EXPECT_EQ(ExceptionsConstructed()[0].object, thrown.object);
    EXPECT_EQ(env().Load<u32>(ExceptionsConstructed()[0].message), 0x2BA068u)
        << "the address of the message text's address";
  }
}

}  // namespace
}  // namespace qv::game::part_testing::frame_helpers_test
