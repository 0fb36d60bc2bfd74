// The part vertices over planted models: the morph vertex, the skinned vertex against a hand
// computation, and the texture coordinate set's jump table.

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/objects/testing/part_fixture.h"

namespace qv::game::part_testing::part_vertices_test {
namespace {

// The planted vertex n lies at n times (1, 2, 3), and each further morph target adds 100 to every
// component, so a result shows both the vertex and the targets it came from.
TEST_F(PartFixture, PartMorphVertexTakesTheVertexModuloTheCountAndBlends) {
  const u32 geometry = PlantGeometry(8, 1);
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {});
  const u32 part = PlantPart(PlantFrame({0, 0, 0}), geometry);
  SetModel(part, model);
  const u32 request = PlantWords({10, 0, 0, 0});
  const u32 entry = sym::game::PartMorphVertex.address;
  EXPECT_EQ(CallCdecl(entry, part, request), part);
  ExpectVec(Read(request + 4), {2, 4, 6}, "10 on 8: vertex 2");
  // The number is taken as unsigned: 4294967295 % 8 is 7, where a signed reading would start from
  // -1.
  env().Store<u32>(request, 0xFFFFFFFF);
  CallCdecl(entry, part, request);
  ExpectVec(Read(request + 4), {7, 14, 21}, "0xFFFFFFFF on 8: vertex 7");

  ForEachPrecision([&] {
    const u32 g2 = PlantGeometry(4, 3);
    const u32 p2 = PlantPart(PlantFrame({1, 0, 0}), g2);
    SetModel(p2, model);
    // ModelPart is a view on guest memory, so the assignments below change the planted part even
    // though p is const.
    const ModelPart p = env()[Guest<ModelPart>{p2}];
    p.first_target() = static_cast<u16>(0);
    p.second_target() = static_cast<u16>(2);
    p.duration() = 4.0f;
    p.position() = 1.0f;  // t = 0.25
    env().Store<u32>(request, 1);
    CallCdecl(entry, p2, request);
    // (1, 2, 3) x 0.75 + (201, 202, 203) x 0.25, moved by the part's frame.
    ExpectVec(Read(request + 4), {51.0f + 1.0f, 52.0f, 53.0f}, "blend at 0.25");
    // An end target past the count: the first target, as for one target.
    p.second_target() = static_cast<u16>(3);
    CallCdecl(entry, p2, request);
    // Vertex 1 of the first target is (1, 2, 3), and the part's frame moves it by (1, 0, 0).
    ExpectVec(Read(request + 4), {2, 2, 3}, "out-of-range end target");
    p.second_target() = static_cast<u16>(1);
    // Stored as 0xFFFF. It has to be read back signed to count as negative; the end target 1 is in
    // range, so the start alone causes the fallback.
    p.first_target() = static_cast<u16>(-1);
    CallCdecl(entry, p2, request);
    ExpectVec(Read(request + 4), {2, 2, 3}, "negative start target");
  });
}

TEST_F(PartFixture, PartMorphVertexOfAGeometryWithoutVerticesLeavesTheRequest) {
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {});
  const u32 part = PlantPart(PlantFrame({0, 0, 0}), PlantGeometry(0, 1));
  SetModel(part, model);
  // The three words after the vertex number are markers: any store or transform of the point would
  // change them.
  const u32 request = PlantWords({3, 0x11, 0x22, 0x33});
  EXPECT_EQ(CallCdecl(sym::game::PartMorphVertex.address, part, request), part);
  EXPECT_EQ(env().Load<u32>(request + 4), 0x11u);
  EXPECT_EQ(env().Load<u32>(request + 12), 0x33u);
}

// Plants one part with a four-bone skin and a matching hierarchy, with the skin's getters faked to
// return the planted arrays. The request asks for vertex 1, so the data of vertex 0 must go
// unused.
class SkinFixture : public PartFixture {
 protected:
  void SetUp() override {
    PartFixture::SetUp();
    geometry = PlantGeometry(2, 1);  // vertex 1 at (1, 2, 3)
    part = PlantPart(0, geometry);
    skin = Allocate(4);
    bones = PlantBytes(kBoneBytes, 8);
    weights = Allocate(32);
    // The weights of vertex 1 start 16 bytes in, after the four of vertex 0.
    for (u32 i = 0; i < 4; ++i) env().Store<f32>(weights + 16 + 4 * i, kWeights[i]);
    // Bind matrices: bone b moves by (b, 0, 0); node frames: bone b at (0, 10 b, 0).
    binds = Allocate(64 * 4);
    hierarchy = Allocate(52);
    const u32 nodes = Allocate(16 * 4);
    // The node count lies at +4 and the node array at +48; a node takes 16 bytes, with its frame
    // at +12.
    env().Store<u32>(hierarchy + 4, 4);
    env().Store<u32>(hierarchy + 48, nodes);
    for (u32 b = 0; b < 4; ++b) {
      const u32 bind = binds + 64 * b;
      StoreVec(env(), bind, {1, 0, 0});
      StoreVec(env(), bind + 16, {0, 1, 0});
      StoreVec(env(), bind + 32, {0, 0, 1});
      StoreVec(env(), bind + 48, {static_cast<f32>(b), 0, 0});
      env().Store<u32>(nodes + 16 * b + 12, PlantFrame({0, 10.0f * static_cast<f32>(b), 0}));
    }
    // The skinned sum begins with these three floats, so they must be zero for the hand
    // computation to hold.
    PlantF32At(kSkinSumStart, 0.0f);
    PlantF32At(kSkinSumStart + 4, 0.0f);
    PlantF32At(kSkinSumStart + 8, 0.0f);
    check.emplace(sym::game::GetWord1Strict.address, [](u32 h) { return h; });
    // The getters read the fixture's members when called, not when they are installed.
    context.emplace(sym::game::GeometryGetSkin.address, [this](u32) { return skin; });
    word1.emplace(sym::game::SkinGetBoneMatrices.address, [this](u32) { return binds; });
    word2.emplace(sym::game::SkinGetBoneIndices.address, [this](u32) { return bones; });
    word3.emplace(sym::game::SkinGetWeights.address, [this](u32) { return weights; });
    out = Allocate(12);
    request = PlantWords({1, out, hierarchy});
  }
  void TearDown() override {
    // The fakes go in the reverse of their order of creation, before the base fixture is torn
    // down.
    word3.reset();
    word2.reset();
    word1.reset();
    context.reset();
    check.reset();
    PartFixture::TearDown();
  }
  // The first four bytes belong to vertex 0, the last four to vertex 1, whose bones are out of
  // order so that a mix-up of bone and weight would change the result.
  static constexpr u8 kBoneBytes[8] = {0, 0, 0, 0, 3, 1, 0, 2};
  static constexpr f32 kWeights[4] = {0.5f, 0.25f, 0.125f, 0.125f};
  u32 geometry = 0, part = 0, skin = 0, bones = 0, weights = 0, binds = 0, hierarchy = 0;
  u32 out = 0, request = 0;
  // Held as optionals so that they can be made in SetUp and removed in TearDown, not with the
  // fixture object itself.
  std::optional<Fn1> check, context, word1, word2, word3;
};

TEST_F(SkinFixture, PartSkinnedVertexOfFourBonesAgainstAHandComputation) {
  ForEachPrecision([&] {
    EXPECT_EQ(CallCdecl(sym::game::PartSkinnedVertex.address, part, request), part);
    // Bone b takes (1, 2, 3) to (1 + b, 2 + 10 b, 3); bones 3, 1, 0, 2 by weight:
    // x = 0.5 x 4 + 0.25 x 2 + 0.125 x 1 + 0.125 x 3 = 3, y = 0.5 x 32 + 0.25 x 12 +
    // 0.125 x 2 + 0.125 x 22 = 22, z = 3.
    ExpectVec(Read(out), {3, 22, 3}, "skinned");
  });
}

TEST_F(SkinFixture, PartSkinnedVertexLeavesOutOfRangeVerticesAndBones) {
  StoreVec(env(), out, {9, 9, 9});
  // The geometry has vertices 0 and 1, so 2 is the first number refused.
  env().Store<u32>(request, 2);
  CallCdecl(sym::game::PartSkinnedVertex.address, part, request);
  ExpectVec(Read(out), {9, 9, 9}, "vertex at the count: untouched");
  // Bone 3 of weight 0.5 past a three-node skeleton adds nothing.
  env().Store<u32>(hierarchy + 4, 3);
  env().Store<u32>(request, 1);
  CallCdecl(sym::game::PartSkinnedVertex.address, part, request);
  // Bones 1, 0 and 2 remain: x = 0.25 x 2 + 0.125 x 1 + 0.125 x 3 = 1, y = 0.25 x 12 + 0.125 x 2 +
  // 0.125 x 22 = 6, and z = 0.5 x 3 = 1.5, as the weights left add up to 0.5.
  ExpectVec(Read(out), {1, 6, 1.5f}, "bone 3 left out");
}

TEST_F(SkinFixture, PartSkinnedVertexAndHierarchyBoneMatrixDebugMessagesEndTheGame) {
  // A second morph target is enough to reach the message, which the test sees as a
  // GuestDebugBreak.
  env()[Guest<Geometry>{geometry}].morph_target_count() = 2;
  PlantTextAt(kSeveralMorphTargetsText, "several");
  EXPECT_THROW(CallCdecl(sym::game::PartSkinnedVertex.address, part, request), GuestDebugBreak);
  // Takes the frame away from node 2 alone, so bone 2 must stop the game while bone 1 still gives
  // its matrix.
  env().Store<u32>(env().Load<u32>(hierarchy + 48) + 16 * 2 + 12, 0);
  PlantTextAt(kFramelessNodeText, "frameless");
  EXPECT_THROW(CallCdecl(sym::game::HierarchyBoneMatrix.address, hierarchy, 2u), GuestDebugBreak);
  // The result is an address inside node 1's planted frame, not a copy of the matrix.
  EXPECT_EQ(CallCdecl(sym::game::HierarchyBoneMatrix.address, hierarchy, 1u),
            env().Load<u32>(env().Load<u32>(hierarchy + 48) + 16 + 12) + Frame::kModelling);
}

TEST_F(PartFixture, TexCoordSetIndexThroughItsJumpTable) {
  // The table lists the same labels in the same order as the code's own list, so entry 0 serves
  // set 1.
  PlantJumpTableAt(kTexCoordSetTable,
                   {0x33BCF, 0x33BD8, 0x33BE1, 0x33BEA, 0x33BF3, 0x33BFC, 0x33C05, 0x33C0E});
  const u32 entry = sym::game::TexCoordSetIndex.address;
  // 0 and 9 lie just outside the range on either side and are turned away before the table is
  // read.
  EXPECT_EQ(CallCdecl(entry, 0u), 0u);
  EXPECT_EQ(CallCdecl(entry, 9u), 0u);
  for (u32 n = 1; n <= 8; ++n) EXPECT_EQ(CallCdecl(entry, n), n);
}

}  // namespace
}  // namespace qv::game::part_testing::part_vertices_test
