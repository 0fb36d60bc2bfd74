// Billboards of list A: creation with its quad, copies, ids and the count, destruction, the
// size, colour and position setters, world membership, drawing and the per-frame facing.

#include "game/bodies/billboard_objects.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/bodies/testing/billboard_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/game/bodies.h"

namespace qv::game::billboard_objects_test {
namespace {

using testing::BillboardFixture;
using testing::kBillboardDivisor;
using testing::kBillboardIdBase;

constexpr u32 kWorld = 0x5000;
constexpr u32 kScratchVec = 0x11810000;

// The setters take their arguments by guest pointer, so each kind of argument has its own scratch
// slot: one float at +0, a vector at +16 to +24, and further down a colour at +32. A second call
// to the same helper overwrites the first value, so an address from it is good for one call at a
// time.
class Billboards : public BillboardFixture {
 protected:
  u32 SetF32(f32 v) {
    env().Store<f32>(kScratchVec, v);
    return kScratchVec;
  }
  u32 Vec(f32 x, f32 y, f32 z) {
    env().Store<f32>(kScratchVec + 16, x);
    env().Store<f32>(kScratchVec + 20, y);
    env().Store<f32>(kScratchVec + 24, z);
    return kScratchVec + 16;
  }
  u32 ModelOf(u32 node) { return RecordOf(node).model(); }
  // The quad's corners for a size, in vertex order.
  static std::vector<f32> Quad(f32 width, f32 height) {
    // The record keeps the size as given, while the corners hold it divided by the fixture's
    // divisor with the sign chosen per corner. Vertices run from (-w, -h) up to (-w, h), across to
    // (w, h) and down to (w, -h); texture coordinates, colours and triangles are indexed in that
    // same order.
    const f32 w = width / kBillboardDivisor;
    const f32 h = height / kBillboardDivisor;
    return {-w, -h, 0, -w, h, 0, w, h, 0, w, -h, 0};
  }
};

// Follows one creation through record, geometry, call order and list links, then makes a second
// billboard to see that it lands behind the first without moving the head.
TEST_F(Billboards, CreationBuildsTheQuadIntoAnEmptyListAndThenBehindIt) {
  const u32 first = Create(Template(8.0f, 4.0f, 0x40302010, 1));
  ASSERT_NE(first, 0u);
  EXPECT_EQ(Head(), first);
  EXPECT_EQ(NodeOf(first).previous(), 0u);
  EXPECT_EQ(NodeOf(first).next(), 0u);
  EXPECT_EQ(NodeOf(first).id(), kBillboardIdBase);
  EXPECT_EQ(Count(), 1u);
  // The first id is the base itself, so the id is taken before the counter rises: counter 0 gives
  // base + 0, and the next creation sees 1 and gives base + 1.
  EXPECT_EQ(Counter(), 1u);

  const Billboard b = RecordOf(first);
  EXPECT_EQ(b.width(), 8.0f);
  EXPECT_EQ(b.height(), 4.0f);
  EXPECT_EQ(b.colour(), 0x40302010u);
  EXPECT_EQ(b.facing_mode(), 1u);
  const u32 model = b.model();
  EXPECT_EQ(Corners(model), Quad(8.0f, 4.0f));
  EXPECT_EQ(Colours(model), std::vector<u32>(4, 0x40302010u));
  // The array holds u, v pairs in vertex order. Vertex 0 at (-w, -h) gets (0, 1) and vertex 1 at
  // (-w, h) gets (0, 0), so v grows downwards while y grows upwards.
  const u32 uv = env().Load<u32>(GeometryOf(model) + 52);
  const f32 coords[] = {0, 1, 0, 0, 1, 0, 1, 1};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(env().Load<f32>(uv + 4 * i), coords[i]) << i;
  EXPECT_EQ(CallsOf("GeometryCreate").at(0).words, (std::vector<u32>{4, 2, 0x0F}));
  const auto triangles = CallsOf("TriangleSetVertices");
  ASSERT_EQ(triangles.size(), 2u);
  // Triangles 0-1-3 and 1-2-3 share the diagonal from vertex 1 to vertex 3 and together cover the
  // quad, both wound the same way.
  EXPECT_EQ(triangles[0].words, (std::vector<u32>{GeometryOf(model), 0, 0, 1, 3}));
  EXPECT_EQ(triangles[1].words, (std::vector<u32>{GeometryOf(model), 1, 1, 2, 3}));
  // The part holds the one reference left.
  EXPECT_EQ(env().Load<s16>(GeometryOf(model) + 14), 1);
  EXPECT_EQ(CallsOf("ModelPartsCallbackA").at(0).words, std::vector<u32>{model});
  EXPECT_EQ(CallsOf("ModelPartsCallbackB").at(0).words, (std::vector<u32>{model, 1}));
  // The order matters as much as the set of calls. Triangles and their material are set before the
  // geometry is unlocked, and the creator's own geometry reference is released after the part has
  // been given the geometry; released earlier, the count could reach zero while the part still
  // needs it.
  const std::vector<std::string> order = {
      "GeometryCreate",       "TriangleSetVertices", "TriangleSetVertices", "MaterialCreate",
      "TriangleSetMaterial",  "TriangleSetMaterial", "GeometryUnlock",      "ModelCreate",
      "FrameCreate",          "ModelPartCreate",     "FrameCreate",         "ModelPartSetFrame",
      "ModelPartSetGeometry", "ModelAddPart",        "FrameAddChild",       "GeometryRelease",
      "ModelPartsCallbackA",  "ModelPartsCallbackB"};
  EXPECT_EQ(Names(), order);
  // Not placed and in no world.
  EXPECT_TRUE(CallsOf("FrameTranslate").empty());
  EXPECT_TRUE(world_of.empty());

  const u32 second = Create(Template(2.0f, 2.0f, 0));
  ASSERT_NE(second, 0u);
  EXPECT_EQ(Head(), first);
  EXPECT_EQ(NodeOf(first).next(), second);
  EXPECT_EQ(NodeOf(second).previous(), first);
  EXPECT_EQ(ListIds(), (std::vector<u32>{kBillboardIdBase, kBillboardIdBase + 1}));
  EXPECT_EQ(Count(), 2u);
  DestroyAll();
}

TEST_F(Billboards, ACopyTakesTheNextIdAndAClonedModelWithoutTheTranslucencyRoutines) {
  const u32 source = Create(Template(8.0f, 4.0f, 0x11223344, 1));
  // Changed after creation, so the value the copy shows at the end can come from the source's
  // record and not from the template.
  RecordOf(source).carried()[1] = 7.5f;
  // Creation itself calls the two part callbacks. Without an empty log here, the checks that the
  // copy makes no such calls would fail on the source's own.
  ClearLog();
  const u32 copy = CallCdecl<u32>(sym::game::BillboardClone.address, source);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(ListIds(), (std::vector<u32>{kBillboardIdBase, kBillboardIdBase + 1}));
  EXPECT_EQ(Count(), 2u);
  const Billboard c = RecordOf(copy);
  EXPECT_EQ(c.width(), 8.0f);
  EXPECT_EQ(c.colour(), 0x11223344u);
  EXPECT_EQ(c.carried()[1], 7.5f);
  EXPECT_NE(c.model(), ModelOf(source));
  EXPECT_EQ(CallsOf("ModelClone").at(0).words, std::vector<u32>{ModelOf(source)});
  EXPECT_TRUE(CallsOf("ModelPartsCallbackA").empty());
  EXPECT_TRUE(CallsOf("ModelPartsCallbackB").empty());
  DestroyAll();
}

// Makes creation fail at two different depths, and the copy at the cloning of its model. In each
// case the result is 0 and the list, the count and the number of live blocks match what they were
// before the call.
TEST_F(Billboards, AFailedCreationOrCopyLeavesListAAsItWas) {
  struct Case {
    const char* what;
    // Points at the fixture's failure switch, so the loop can turn it on for the one call under
    // test and off again before the checks and the teardown.
    bool* flag;
    bool clone;
  };
  const Case cases[] = {
      {"geometry", &fail_geometry, false},
      {"model", &fail_model, false},
      {"clone", &fail_clone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const u32 kept = Create(Template(2.0f, 2.0f, 0));
    // Taken after the surviving billboard exists. Whatever the failing call allocated before it
    // gave up must be released again for this number to match.
    const u32 blocks = LiveBlocks();
    const std::vector<u32> ids = ListIds();
    *c.flag = true;
    const u32 made = c.clone ? CallCdecl<u32>(sym::game::BillboardClone.address, kept)
                             : Create(Template(2.0f, 2.0f, 0));
    *c.flag = false;
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(ListIds(), ids);
    // A node linked before the failure and then dropped would show here as a stale link behind the
    // survivor.
    EXPECT_EQ(NodeOf(kept).next(), 0u);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(LiveBlocks(), blocks);
    DestroyAll();
    // Every case expects a count of 1 after its own creation, so the word is put back to zero. The
    // ids may run on from case to case, as they are compared with a list read in the same pass.
    env().Store<u32>(kBillboardCount, 0);
  }
}

TEST_F(Billboards, AnUnequalSizeRewritesTheCornersAndTheColourIsAlwaysRewritten) {
  const u32 node = Create(Template(8.0f, 4.0f, 0x01020304));
  const u32 model = ModelOf(node);
  // The size and colour setters take the record's address, which is the first word of the node,
  // whereas the position setter further down takes the node.
  const Guest<Billboard> record{env().Load<u32>(node)};
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  constexpr u32 kWidth = sym::game::BillboardSetWidth.address;
  constexpr u32 kHeight = sym::game::BillboardSetHeight.address;
  struct Case {
    u32 setter;
    f32 value;
    bool rewrites;
    f32 width, height;  // afterwards
  };
  // The cases build on each other: width 12 from the second is still there when the heights are
  // tried, so 8 by 4 becomes 12 by 4 and then 12 by 6. Each value is compared with what the
  // previous case left.
  const Case cases[] = {
      {kWidth, 8.0f, false, 8.0f, 4.0f},
      {kWidth, 12.0f, true, 12.0f, 4.0f},
      {kHeight, 4.0f, false, 12.0f, 4.0f},
      {kHeight, 6.0f, true, 12.0f, 6.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setter == kWidth ? "width " : "height ") + std::to_string(c.value));
    // Marks the corners so that an untouched geometry shows.
    const u32 positions = env().Load<u32>(env().Load<u32>(GeometryOf(model) + 104) + 20);
    // This is the z of vertex 0, which is 0 in any quad. A rewrite puts the 0 back, while a setter
    // that returns early leaves the 99.
    env().Store<f32>(positions + 8, 99.0f);
    ClearLog();
    CallCdecl<void>(c.setter, record.address, SetF32(c.value));
    EXPECT_EQ(RecordOf(node).width(), c.width);
    EXPECT_EQ(RecordOf(node).height(), c.height);
    if (c.rewrites) {
      EXPECT_EQ(Corners(model), Quad(c.width, c.height));
      EXPECT_EQ(CallsOf("ModelForAllParts").at(0).words,
                (std::vector<u32>{model, sym::game::BillboardResizePart.address, record.address}));
      EXPECT_EQ(CallsOf("GeometryLock").at(0).words.at(1), 2u);
    } else {
      // Setting the size already stored makes not one logged call: no pass over the parts and no
      // geometry lock.
      EXPECT_TRUE(log.empty());
      EXPECT_EQ(env().Load<f32>(positions + 8), 99.0f);
    }
  }
  // A NaN never compares equal, not even to itself.
  ClearLog();
  // Two calls are needed. The first compares a NaN with the stored 12, the second compares it with
  // the NaN the first one stored; both count as a change, which makes two passes over the parts.
  CallCdecl<void>(sym::game::BillboardSetWidth.address, record.address, SetF32(nan));
  CallCdecl<void>(sym::game::BillboardSetWidth.address, record.address, SetF32(nan));
  EXPECT_EQ(CallsOf("ModelForAllParts").size(), 2u);

  // The second pass sets the colour that is already stored. An equality shortcut like the one for
  // sizes would leave the zeroed vertex colours in place and fail on pass 1.
  for (int pass = 0; pass < 2; ++pass) {
    const u32 prelight = env().Load<u32>(GeometryOf(model) + 48);
    // Four vertices with a four-byte colour each make 16 bytes. Zeroing them keeps the previous
    // pass's result from satisfying the check.
    std::memset(mem + prelight, 0, 16);
    env().Store<u32>(kScratchVec + 32, 0xAABBCCDD);
    ClearLog();
    CallCdecl<void>(sym::game::BillboardSetColour.address, record.address, kScratchVec + 32);
    EXPECT_EQ(RecordOf(node).colour(), 0xAABBCCDDu);
    EXPECT_EQ(Colours(model), std::vector<u32>(4, 0xAABBCCDDu)) << pass;
    // The part routine receives a pointer into the record, not the caller's scratch pointer, so
    // the record has to be updated before the parts are visited.
    EXPECT_EQ(
        CallsOf("ModelForAllParts").at(0).words,
        (std::vector<u32>{model, sym::game::BillboardColourPart.address, record.address + 20}));
    EXPECT_EQ(CallsOf("GeometryLock").at(0).words.at(1), 8u);
  }
  DestroyAll();
}

// Places one of two billboards, then runs the add, remove and render passes over both while one of
// them already belongs to a different world.
TEST_F(Billboards, PositionReplacesTheFrameTranslationAndWorldPassesUseTheWorldGiven) {
  const u32 a = Create(Template(2.0f, 2.0f, 0));
  const u32 b = Create(Template(2.0f, 2.0f, 0));
  const u32 frame = FrameOf(ModelOf(a));
  // The setter takes the node and returns the frame it moved.
  EXPECT_EQ(CallCdecl<u32>(sym::game::BillboardSetPosition.address, a, Vec(1.0f, 2.0f, 3.0f)),
            frame);
  EXPECT_EQ(RecordOf(a).position()[0], 1.0f);
  EXPECT_EQ(RecordOf(a).position()[2], 3.0f);
  // The last word is the combine mode, and 0 stands for replacing. A second call therefore sets a
  // new place instead of adding to the old one.
  const auto translate = CallsOf("FrameTranslate").at(0).words;
  EXPECT_EQ(translate.front(), frame);
  EXPECT_EQ(translate.back(), 0u);
  // The frame's translation starts at +64, so +68 is y, here the 2 of (1, 2, 3).
  EXPECT_EQ(env().Load<f32>(frame + 68), 2.0f);

  world_of[ModelOf(b)] = 0x7777;  // already in some world
  ClearLog();
  CallCdecl<void>(sym::game::BillboardsAddToWorld.address, kWorld);
  // The repeated pass must add nothing: by now the first model is in a world as well, so a single
  // add is logged for two passes.
  CallCdecl<void>(sym::game::BillboardsAddToWorld.address, kWorld);
  ASSERT_EQ(CallsOf("WorldAddModel").size(), 1u);
  EXPECT_EQ(CallsOf("WorldAddModel")[0].words, (std::vector<u32>{kWorld, ModelOf(a)}));
  CallCdecl<void>(sym::game::BillboardsRemoveFromWorld.address, kWorld);
  const auto removed = CallsOf("WorldRemoveModel");
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].words, (std::vector<u32>{kWorld, ModelOf(a)}));
  // This model was recorded in world 0x7777, yet it is removed with kWorld. The pass hands on its
  // own argument and does not look up the model's world for it.
  EXPECT_EQ(removed[1].words, (std::vector<u32>{kWorld, ModelOf(b)}));

  ClearLog();
  // Both models have just been taken out of their world and are still rendered, in list order:
  // drawing does not depend on world membership.
  CallCdecl<void>(sym::game::BillboardsRender.address);
  const auto rendered = CallsOf("ModelRender");
  ASSERT_EQ(rendered.size(), 2u);
  EXPECT_EQ(rendered[0].words[0], ModelOf(a));
  EXPECT_EQ(rendered[1].words[0], ModelOf(b));
  DestroyAll();
}

// Removes the head, the tail and finally the one node left, so that every way of mending the links
// is met, including the list becoming empty.
TEST_F(Billboards, DestroyingByIdOrNodeUnlinksReleasesAndCountsOff) {
  const u32 a = Create(Template(2.0f, 2.0f, 0));
  const u32 b = Create(Template(2.0f, 2.0f, 0));
  const u32 c = Create(Template(2.0f, 2.0f, 0));
  world_of[ModelOf(a)] = 0x7777;
  const u32 blocks = LiveBlocks();

  // An id that no node has, and then an address that is not on the list. Both calls must leave the
  // count and the live blocks alone.
  CallCdecl<void>(sym::game::BillboardDestroyById.address, kWorld, kBillboardIdBase + 9);
  CallCdecl<void>(sym::game::BillboardDestroy.address, kWorld, 0x11820000u);
  EXPECT_EQ(Count(), 3u);
  EXPECT_EQ(LiveBlocks(), blocks);

  // Read before the call, because the node and its record are gone afterwards.
  const u32 model_a = ModelOf(a);
  CallCdecl<void>(sym::game::BillboardDestroyById.address, kWorld, kBillboardIdBase);
  EXPECT_EQ(Head(), b);
  EXPECT_EQ(NodeOf(b).previous(), 0u);
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(CallsOf("WorldRemoveModel").at(0).words, (std::vector<u32>{kWorld, model_a}));

  CallCdecl<void>(sym::game::BillboardDestroy.address, kWorld, c);
  EXPECT_EQ(ListNodes(), std::vector<u32>{b});
  EXPECT_EQ(NodeOf(b).next(), 0u);
  CallCdecl<void>(sym::game::BillboardDestroyById.address, kWorld, kBillboardIdBase + 1);
  EXPECT_EQ(Head(), 0u);
  EXPECT_EQ(Count(), 0u);
  // Three creations raised the counter to 3 and three removals leave it there, while the count is
  // back to 0. Ids are thus not handed out again.
  EXPECT_EQ(Counter(), 3u);
}

TEST_F(Billboards, TheListAppendLinksBehindTheLastNode) {
  const u32 n0 = 0x11830000, n1 = n0 + 16, n2 = n0 + 32;
  // The filler makes any link word the routine does not write recognisable, which is how the
  // untouched previous link of the first node is seen below.
  std::memset(mem + n0, 0xEE, 48);
  // With no head only the new node's next link is cleared.
  CallCdecl<void>(sym::game::LevelObjectListAppend.address, 0u, n0);
  EXPECT_EQ(NodeOf(n0).next(), 0u);
  // The routine leaves this word as it found it, so a caller adding to an empty list must have
  // cleared the node and must store the head itself.
  EXPECT_EQ(NodeOf(n0).previous(), 0xEEEEEEEEu);
  CallCdecl<void>(sym::game::LevelObjectListAppend.address, n0, n1);
  // Called with the head n0, not with the last node: the routine has to walk past n1 to find the
  // end.
  CallCdecl<void>(sym::game::LevelObjectListAppend.address, n0, n2);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(NodeOf(n0).next(), n1);
  EXPECT_EQ(NodeOf(n1).previous(), n0);
  EXPECT_EQ(NodeOf(n1).next(), n2);
  EXPECT_EQ(NodeOf(n2).previous(), n1);
  EXPECT_EQ(NodeOf(n2).next(), 0u);
}

struct Facing {
  const char* what;
  f32 camera[3];
  u32 mode;
};

// Places billboards and the camera and checks one matrix row at a time. A row is four words apart
// from the next: row 0 is right, 1 up, 2 the facing direction and 3 the position. The fourth word
// of a row is not compared.
class BillboardFacing : public Billboards {
 protected:
  u32 Placed(f32 x, f32 y, f32 z, u32 mode, f32 width = 2.0f, f32 height = 3.0f) {
    const u32 node = Create(Template(width, height, 0, mode));
    CallCdecl<u32>(sym::game::BillboardSetPosition.address, node, Vec(x, y, z));
    return node;
  }
  void PlaceCamera(const f32 (&at)[3]) {
    // The camera's frame pointer is at +4. The position is written straight into that frame's
    // matrix, so no logged frame call is added.
    const u32 frame = env().Load<u32>(camera + 4);
    for (u32 k = 0; k < 3; ++k) env().Store<f32>(frame + 64 + 4 * k, at[k]);
  }
  static void ExpectRow(const std::vector<f32>& m, u32 row, const double (&v)[3]) {
    for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(m[4 * row + k], v[k], 1e-5) << row << " " << k;
  }
};

// Recomputes the expected axes from the offset between billboard and camera. For the camera at (4,
// 50, 7) the offset is (3, 48, 4) and its horizontal length 5, so an upright billboard faces (0.6,
// 0, 0.8) whatever the height difference.
TEST_F(BillboardFacing, UprightTurnsAboutTheVerticalAndFullFacesTheCamera) {
  const Facing cases[] = {
      {"upright, camera above", {4.0f, 50.0f, 7.0f}, 0},
      {"upright, camera below", {4.0f, -50.0f, 7.0f}, 0},
      {"full, camera above", {4.0f, 50.0f, 7.0f}, 1},
      {"full, camera level", {-2.0f, 2.0f, 3.0f}, 1},
  };
  for (const Facing& c : cases) {
    SCOPED_TRACE(c.what);
    const u32 node = Placed(1.0f, 2.0f, 3.0f, c.mode);
    PlaceCamera(c.camera);
    CallCdecl<void>(sym::game::BillboardsFaceCamera.address, camera);
    const std::vector<f32> m = Modelling(ModelOf(node));
    const double dx = c.camera[0] - 1.0, dy = c.camera[1] - 2.0, dz = c.camera[2] - 3.0;
    const double flat = std::sqrt(dx * dx + dz * dz);
    if (c.mode == 0) {
      ExpectRow(m, 2, {dx / flat, 0, dz / flat});
      ExpectRow(m, 1, {0, 1, 0});
    } else {
      const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
      ExpectRow(m, 2, {dx / len, dy / len, dz / len});
      // World up with its part along the view direction taken out, scaled by the squared distance.
      // For (3, 48, 4) it is (-144, 25, -192), whose dot product with the offset is 0.
      const double up[3] = {-dx * dy, dx * dx + dz * dz, -dz * dy};
      const double ul = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
      ExpectRow(m, 1, {up[0] / ul, up[1] / ul, up[2] / ul});
    }
    // The right axis has no y in either mode, so a full-facing billboard tilts but does not roll.
    ExpectRow(m, 0, {-dz / flat, 0, dx / flat});
    // The transform is applied with mode 0, replacing the frame's matrix, so the position must be
    // carried into the new matrix or the billboard would jump to the origin.
    ExpectRow(m, 3, {1, 2, 3});
    EXPECT_EQ(CallsOf("FrameTransform").back().words.back(), 0u);
    DestroyAll();
    env().Store<u32>(kBillboardCount, 0);
    ClearLog();
  }
}

TEST_F(BillboardFacing, ACulledBillboardKeepsItsOrientationUntilItIsInViewAgain) {
  // The two sizes, 5 by 3 and 2 by 9, have their smaller side in different places. A radius taken
  // from the width alone or the height alone would fail for one of them.
  const u32 near = Placed(1.0f, 2.0f, 3.0f, 0, 5.0f, 3.0f);
  const u32 far = Placed(100.0f, 0.0f, 0.0f, 0, 2.0f, 9.0f);
  PlaceCamera({10.0f, 2.0f, 3.0f});
  culled.insert(FrameOf(ModelOf(far)));
  const std::vector<f32> kept = Modelling(ModelOf(far));
  CallCdecl<void>(sym::game::BillboardsFaceCamera.address, camera);
  const auto tests = CallsOf("CameraTestSphere");
  ASSERT_EQ(tests.size(), 2u);
  // The sphere: the frame's translation and the smaller side, undivided.
  f32 radius;
  // The log keeps arguments as raw words: camera, x, y, z, radius. The bits are copied back into a
  // float, since a conversion would turn them into a large integer value.
  std::memcpy(&radius, &tests[0].words[4], 4);
  EXPECT_EQ(radius, 3.0f);
  std::memcpy(&radius, &tests[1].words[4], 4);
  EXPECT_EQ(radius, 2.0f);
  f32 x;
  std::memcpy(&x, &tests[1].words[1], 4);
  EXPECT_EQ(x, 100.0f);
  ASSERT_EQ(CallsOf("FrameTransform").size(), 1u);
  EXPECT_EQ(CallsOf("FrameTransform")[0].words[0], FrameOf(ModelOf(near)));
  EXPECT_EQ(Modelling(ModelOf(far)), kept);

  culled.clear();
  CallCdecl<void>(sym::game::BillboardsFaceCamera.address, camera);
  // The log was not cleared, so this is one transform from the first pass plus two from the
  // second.
  EXPECT_EQ(CallsOf("FrameTransform").size(), 3u);
  const double flat = std::sqrt(90.0 * 90.0 + 3.0 * 3.0);
  // The offset from (100, 0, 0) to the camera at (10, 2, 3) is (-90, 2, 3); the 2 is dropped
  // because this billboard is upright.
  ExpectRow(Modelling(ModelOf(far)), 2, {-90.0 / flat, 0, 3.0 / flat});
  DestroyAll();
}

// With the camera directly overhead the horizontal offset is (0, 0), and normalising it yields
// NaN. The facing and right rows carry that NaN, while the up row is fixed in this mode and stays
// (0, 1, 0).
TEST_F(BillboardFacing, ACameraStraightAboveAnUprightBillboardLeavesTheNormalisationsResult) {
  const u32 node = Placed(1.0f, 2.0f, 3.0f, 0);
  PlaceCamera({1.0f, 40.0f, 3.0f});
  CallCdecl<void>(sym::game::BillboardNodeFaceCamera.address, camera, node);
  const std::vector<f32> m = Modelling(ModelOf(node));
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_TRUE(std::isnan(m[8 + k])) << k;
    EXPECT_TRUE(std::isnan(m[k])) << k;
  }
  ExpectRow(m, 1, {0, 1, 0});
  const u32 out = 0x11840000;
  // The zero-length normalisation also leaves an engine error behind, which is read here as two
  // words.
  CallCdecl<u32>(sym::game::ErrorGet.address, out);
  EXPECT_EQ(env().Load<u32>(out), 1u);
  EXPECT_EQ(env().Load<u32>(out + 4), 25u);
  DestroyAll();
}

}  // namespace
}  // namespace qv::game::billboard_objects_test
