// The part visitors over planted models: visibility, spheres, boxes, the model's bounds and
// scale, the box lines, and a two-part model checked by hand.

#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/objects/testing/part_fixture.h"

namespace qv::game::part_testing::part_visitors_test {
namespace {

// The camera test is faked, so the radii checked are those of the copy the visitor hands over, not
// of the part's stored sphere.
TEST_F(PartFixture, PartVisibleVisitorRaisesSmallRadiiToFive) {
  const u32 camera_holder = Allocate(256);
  const u32 scene = PlantRecord<WorldRoot>().address;
  env()[Guest<WorldRoot>{scene}].camera_holder() = Guest<CameraController>{camera_holder};
  // The camera is found by a chain of pointers: the world root global, the scene, its camera
  // holder, then the word at +0xC0. The fake below checks that 0x7700 came out at the end.
  env().Store<u32>(kWorldRootPointer.address, scene);
  env().Store<u32>(camera_holder + 0xC0, 0x7700);
  const u32 sphere = Allocate(16);
  Fn1 world_sphere(sym::game::ModelPartGetWorldSphere.address, [&](u32) { return sphere; });
  std::vector<f32> radii;
  // Captured by reference, so changing it later switches the fake's answer without planting a new
  // one.
  u32 inside = 0;
  Fn2 test(sym::game::CameraTestSphere.address, [&](Env& g, u32 camera, u32 s) {
    EXPECT_EQ(camera, 0x7700u);
    radii.push_back(g.Load<f32>(s + 12));
    return inside;
  });
  // Neither a frame nor a geometry is needed, because the sphere comes from the faked call.
  const u32 part = PlantPart(0, 0);
  const u32 flag = PlantWords({0});
  const u32 entry = sym::game::PartVisibleVisitor.address;
  // One radius below the limit and one above it: 0.5 must reach the camera as 5, and 12 must
  // arrive unaltered.
  for (const f32 r : {0.5f, 12.0f}) {
    env().Store<f32>(sphere + 12, r);
    EXPECT_EQ(CallCdecl(entry, part, flag), part) << "outside: go on";
  }
  EXPECT_EQ(radii, (std::vector<f32>{5.0f, 12.0f}));
  EXPECT_EQ(env().Load<u32>(flag), 0u);
  // A value other than 1 shows that any nonzero answer counts as visible and that the flag still
  // receives exactly 1.
  inside = 2;
  EXPECT_EQ(CallCdecl(entry, part, flag), 0u) << "visible: stop";
  EXPECT_EQ(env().Load<u32>(flag), 1u);
}

// The four parts feed one accumulator, so each step starts from the sphere the step before it left
// and the order cannot be changed. The whole sequence is repeated for each precision setting, with
// numbers chosen to come out exact.
TEST_F(PartFixture, PartSphereVisitorCopiesTheFirstKeepsAnInnerOneAndMerges) {
  ForEachPrecision([&] {
    // The model and the parts stand at the same place, so a part's local centre is also its centre
    // in model space and can be compared directly.
    const u32 model = PlantModel(PlantFrame({10, 0, 0}), {});
    Fn1 refresh(sym::game::ModelPartUpdateLocalSphere.address, [](u32 p) { return p; });
    // Builds a part with a given local sphere. It has to be attached to the model, since the
    // visitor works out the sphere's centre relative to it.
    const auto part_at = [&](Vec centre, f32 radius, u32 flags) {
      const u32 part = PlantPart(PlantFrame({10, 0, 0}), 0);
      SetModel(part, model);
      StoreVec(env(), env()[Guest<ModelPart>{part}].local_sphere().address, centre);
      env()[env()[Guest<ModelPart>{part}].local_sphere()].radius() = radius;
      env()[Guest<ModelPart>{part}].morph_flags() = flags;
      return part;
    };
    const u32 sphere = Allocate(16);
    // The flag word starts at 1, so the unset contents of the allocated sphere are never used.
    const u32 acc = PlantWords({sphere, 1});
    const u32 entry = sym::game::PartSphereVisitor.address;
    // The only part with morph flag 2, which is why the refresh is expected once.
    const u32 first = part_at({1, 0, 0}, 2, 2);
    EXPECT_EQ(CallCdecl(entry, first, acc), first);
    EXPECT_EQ(refresh.calls().size(), 1u) << "+76 bit 1 refreshes";
    ExpectVec(Read(sphere), {1, 0, 0}, "copied");
    EXPECT_EQ(env().Load<f32>(sphere + 12), 2.0f);
    // The cleared bit sends the calls that follow down the compare and merge path.
    EXPECT_EQ(env().Load<u32>(acc + 4), 0u);
    // Wholly inside: 0.5 + 1 < 2.
    CallCdecl(entry, part_at({1.5f, 0, 0}, 1, 0), acc);
    ExpectVec(Read(sphere), {1, 0, 0}, "kept");
    EXPECT_EQ(env().Load<f32>(sphere + 12), 2.0f);
    // Touching from inside (1 + 1 = 2) merges: radius (1 + 1 + 2) / 2, centre
    // ((2 + 1) + (1 / 1) x (1 - 2)) / 2.
    CallCdecl(entry, part_at({2, 0, 0}, 1, 0), acc);
    ExpectVec(Read(sphere), {1, 0, 0}, "equality merge");
    EXPECT_EQ(env().Load<f32>(sphere + 12), 2.0f);
    // Apart along y: d = (0, 4, 0), radius (4 + 1 + 2) / 2 = 3.5, centre
    // ((1, 4, 0) + (1, 0, 0) + (0, 1, 0) x (1 - 2)) / 2 = (1, 1.5, 0).
    CallCdecl(entry, part_at({1, 4, 0}, 1, 0), acc);
    ExpectVec(Read(sphere), {1, 1.5f, 0}, "merged");
    EXPECT_EQ(env().Load<f32>(sphere + 12), 3.5f);
  });
}

TEST_F(PartFixture, PartBoxVisitorMergesOrAppendsInModelSpace) {
  // Vertex i is i x (1, 2, 3), which makes the last vertex the maximum and the first the minimum.
  const u32 geometry = PlantGeometry(3, 1);  // (0,0,0) (1,2,3) (2,4,6)
  // With the model at the origin the part's offset is simply added: (2, 4, 6) + (10, 20, 30) =
  // (12, 24, 36).
  const u32 model = PlantModel(PlantFrame({0, 0, 0}), {});
  const u32 part = PlantPart(PlantFrame({10, 20, 30}), geometry);
  SetModel(part, model);
  std::vector<std::array<f32, 6>> merged;
  // Only records what it is given, so the output memory stays untouched and the merge count tells
  // which branch ran.
  Fn2 merge(sym::game::BoxMerge.address, [&](Env& g, u32 out, u32 box) {
    EXPECT_NE(out, 0u);
    std::array<f32, 6> b{};
    for (u32 i = 0; i < 6; ++i) b[i] = g.Load<f32>(box + 4 * i);
    merged.push_back(b);
    return out;
  });
  const u32 out = Allocate(48);
  // The words are the flags, one the visitor does not read, and the output address at +8.
  const u32 request = PlantWords({0, 0, out});
  const u32 entry = sym::game::PartBoxVisitor.address;
  EXPECT_EQ(CallCdecl(entry, part, request), part);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0], (std::array<f32, 6>{2, 4, 6, 0, 0, 0})) << "the part's own space";
  // Model space and append together; the merge count must therefore stay at 1.
  env().Store<u32>(request, 2 | 4);
  EXPECT_EQ(CallCdecl(entry, part, request), part);
  EXPECT_EQ(merged.size(), 1u) << "appended, not merged";
  EXPECT_EQ(env().Load<u32>(request + 8), out + 24);
  ExpectVec(Read(out), {12, 24, 36}, "maximum in model space");
  ExpectVec(Read(out + 12), {10, 20, 30}, "minimum in model space");
  // No morph target: nothing.
  env()[Guest<Geometry>{geometry}].morph_targets() = 0;
  EXPECT_EQ(CallCdecl(entry, part, request), part);
  // The output address has not moved on from the earlier append, so the part was passed over.
  EXPECT_EQ(env().Load<u32>(request + 8), out + 24);
}

// Each route is given a distinct result, so the returned value alone shows which was taken: 0x51
// from the callback, 0x61 from the bounds job, and the target itself from the single part.
TEST_F(PartFixture, ModelBoundsTakesOneOfThreeRoutes) {
  PlantF32At(kModelBoundsExtent.address, 7.0f);
  const u32 geometry = PlantGeometry(2, 1);
  const u32 frame = PlantFrame({0, 0, 0});
  const u32 model = PlantModel(frame, {});
  const u32 target = PlantPart(PlantFrame({0, 0, 0}), geometry);
  SetModel(target, model);
  Fn2 merge(sym::game::BoxMerge.address, [](u32 out, u32) { return out; });
  Fn2 parts(sym::game::PartBoundsCallback.address, [](u32, u32) { return 0x51u; });
  // The job is 0x60 and computing its bounds gives 0x61, which tells the two calls' results apart.
  Fake<u32(u32, u32, u32, u32, u32)> several(sym::game::BoundsJobCreate.address,
                                             [](u32, u32, u32, u32, u32) { return 0x60u; });
  Fn1 finish_a(sym::game::HierarchyComputeBounds.address, [](u32 r) { return r + 1; });
  Fake<void(u32)> finish_b(sym::game::FreeRecordAndBuffer.address, [](u32) {});
  // Supplies the record word that ModelBounds looks up from the owner; a zero here would end the
  // second route early. It reappears as the job's second argument.
  Fn1 next(sym::game::FrameGetSkeleton.address, [](u32) { return 0x900u; });
  const u32 out = Allocate(24);
  const u32 request = PlantWords({0, 0, out});
  const u32 entry = sym::game::ModelBounds.address;
  EXPECT_EQ(CallCdecl(entry, model, target, request, 0u, 0u), 0x51u);
  ExpectVec(Read(out), {-7, -7, -7}, "emptied first");
  ExpectVec(Read(out + 12), {7, 7, 7}, "emptied second");
  // The release gives nothing and leaves eax as the bounds left it: the route's result.
  EXPECT_EQ(CallCdecl(entry, model, target, request, 1u, 0x33u), 0x61u);
  ASSERT_EQ(several.calls().size(), 1u);
  // 0x33 went through a float parameter and must come back with the same bits, which a numeric
  // conversion would not preserve.
  EXPECT_EQ(several.calls()[0].args, std::make_tuple(model, 0x900u, target, request, 0x33u));
  EXPECT_EQ(std::get<0>(finish_a.calls()[0].args), 0x60u);
  env().Store<u32>(request, 1);
  // `several` is still 1 here, so this also shows that the single-part bit takes precedence. The
  // callback count stays at the one call of the first route.
  EXPECT_EQ(CallCdecl(entry, model, target, request, 1u, 0u), target);
  EXPECT_EQ(merge.calls().size(), 1u);
  EXPECT_EQ(parts.calls().size(), 1u);
}

// The transforms are faked, so this checks which calls are made and how often, not the resulting
// matrix.
TEST_F(PartFixture, ModelScaleAboutPositionSkipsWhenAComponentEqualsTheConstant) {
  const u32 frame = PlantFrame({1, 2, 3});
  const u32 model = PlantModel(frame, {});
  Fn3 translate(sym::game::FrameTranslate.address, [](u32, u32, u32) { return 1u; });
  Fn3 scale(sym::game::MatrixScale.address, [](u32 m, u32, u32 mode) {
    EXPECT_EQ(mode, 1u);
    return m;
  });
  Fn1 mark(sym::game::MatrixMarkChanged.address, [](u32 m) { return m; });
  const u32 v = Allocate(12);
  const u32 entry = sym::game::ModelScaleAboutPosition.address;
  // Puts the 1 in each position in turn, since any one of the three must stop the scaling.
  for (const Vec s : {Vec{1, 2, 2}, Vec{2, 1, 2}, Vec{2, 2, 1}}) {
    StoreVec(env(), v, s);
    CallCdecl<void>(entry, model, v);
  }
  EXPECT_TRUE(scale.calls().empty());
  StoreVec(env(), v, {2, 2, 2});
  CallCdecl<void>(entry, model, v);
  EXPECT_EQ(scale.calls().size(), 1u);
  // One translation before the scale and one after it.
  EXPECT_EQ(translate.calls().size(), 2u);
  EXPECT_EQ(mark.calls().size(), 1u);
}

TEST_F(PartFixture, DrawBoxLinesPacksTheColourAndRestoresStateSevenWhenTheTransformFails) {
  std::vector<std::pair<u32, u32>> states;
  Fn2 state(sym::game::EngineSetRenderState.address, [&](u32 s, u32 v) {
    states.emplace_back(s, v);
    return 1u;
  });
  // Zero makes the first transform fail; setting it to 1 later lets the second call draw.
  u32 opened = 0;
  std::vector<u32> colours;
  Fn4 transform(sym::game::Immediate3DTransform.address,
                [&](Env& g, u32 vertices, u32 n, u32, u32 flags) {
                  EXPECT_EQ(n, 8u);
                  EXPECT_EQ(flags, 2u);
                  // The eighth vertex is read, so the colour loop must have reached the end of the
                  // array, at 36 bytes a vertex.
                  colours.push_back(g.Load<u32>(vertices + 7 * 36 + 24));
                  EXPECT_EQ(g.Load<f32>(vertices + 7 * 36), 1.0f) << "corner 7: maximum x";
                  EXPECT_EQ(g.Load<f32>(vertices + 4), -2.0f) << "corner 0: minimum y";
                  return opened;
                });
  std::vector<u16> lines;
  Fn3 draw(sym::game::Immediate3DDrawIndexed.address, [&](Env& g, u32 type, u32 idx, u32 n) {
    EXPECT_EQ(type, 1u);
    for (u32 i = 0; i < n; ++i) lines.push_back(g.Load<u16>(idx + 2 * i));
    return 1u;
  });
  Fake<u32()> end(sym::game::Immediate3DEnd.address, [] { return 1u; });
  const u32 box = Allocate(24);
  StoreVec(env(), box, {1, 2, 3});
  StoreVec(env(), box + 12, {-1, -2, -3});
  const u32 entry = sym::game::DrawBoxLines.address;
  CallCdecl<void>(entry, box, 0u, 0x44332211u);  // red 0x11, green 0x22, blue 0x33, alpha 0x44
  EXPECT_EQ(colours, (std::vector<u32>{0x44112233u}));
  EXPECT_TRUE(draw.calls().empty());
  // The last pair appears although nothing was drawn.
  EXPECT_EQ(states, (std::vector<std::pair<u32, u32>>{{7, 1}, {1, 0}, {7, 2}}));
  opened = 1;
  CallCdecl<void>(entry, box, 0u, 0x44332211u);
  // Four edges of the minimum z face, four of the maximum z face, then the four that join them.
  // The two corners of an edge differ in exactly one bit, so each line runs along one axis.
  EXPECT_EQ(lines, (std::vector<u16>{0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7,
                                     7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7}));
  EXPECT_EQ(end.calls().size(), 1u);
}

TEST_F(PartFixture, ATwoPartModelsBoxesSphereAndVisibilityByHand) {
  // The model at (10, 0, 0); part A at the model's place, part B a quarter turn about z at
  // (10, 5, 0). Each holds vertices (0, 0, 0) and (1, 2, 3).
  const u32 model_frame = PlantFrame({10, 0, 0});
  const u32 a = PlantPart(PlantFrame({10, 0, 0}), PlantGeometry(2, 1));
  const u32 b = PlantPart(PlantFrame({10, 5, 0}, 1), PlantGeometry(2, 1));
  const u32 model = PlantModel(model_frame, {a, b});
  SetModel(a, model);
  SetModel(b, model);
  // Runs the visitors through the walk over the parts, so their return values decide whether the
  // next part is visited.
  const auto visit = [&](u32 visitor, u32 data) {
    return CallCdecl(sym::game::ModelForAllParts.address, model, visitor, data);
  };

  // Boxes in model space, appended: A (1, 2, 3)..(0, 0, 0); B's (1, 2, 3) turns to (-2, 1, 3)
  // and moves by (0, 5, 0).
  const u32 boxes = Allocate(48);
  // The output address moves on after A, so B's box lands 24 bytes further; 48 bytes are just
  // enough for both.
  const u32 request = PlantWords({2 | 4, 0, boxes});
  visit(sym::game::PartBoxVisitor.address, request);
  ExpectVec(Read(boxes), {1, 2, 3}, "A maximum");
  ExpectVec(Read(boxes + 12), {0, 0, 0}, "A minimum");
  ExpectVec(Read(boxes + 24), {0, 6, 3}, "B maximum");
  ExpectVec(Read(boxes + 36), {-2, 5, 0}, "B minimum");

  // Spheres: A's (0, 0, 0) r 1, B's local (4, 0, 0) r 1 lies at (0, 9, 0) in model space:
  // d = 9, radius (9 + 1 + 1) / 2 = 5.5, centre ((0, 9, 0) + 0 + (0, 1, 0) x 0) / 2.
  env()[env()[Guest<ModelPart>{a}].local_sphere()].radius() = 1.0f;
  // B's quarter turn takes (4, 0, 0) to (0, 4, 0), and its offset of 5 from the model brings that
  // to y 9.
  StoreVec(env(), env()[Guest<ModelPart>{b}].local_sphere().address, {4, 0, 0});
  env()[env()[Guest<ModelPart>{b}].local_sphere()].radius() = 1.0f;
  const u32 sphere = Allocate(16);
  const u32 acc = PlantWords({sphere, 1});
  visit(sym::game::PartSphereVisitor.address, acc);
  // A reaches from y -1 to 1 and B from 8 to 10, so the merged sphere runs from -1 to 10.
  ExpectVec(Read(sphere), {0, 4.5f, 0}, "merged centre");
  EXPECT_EQ(env().Load<f32>(sphere + 12), 5.5f);

  // Visibility: A outside, B inside; the walk stops at B with the flag set.
  const u32 scene = PlantRecord<WorldRoot>().address;
  const u32 holder = Allocate(256);
  env()[Guest<WorldRoot>{scene}].camera_holder() = Guest<CameraController>{holder};
  env().Store<u32>(kWorldRootPointer.address, scene);
  env().Store<u32>(holder + 0xC0, 0x7700);
  const u32 spheres = Allocate(32);
  Fn1 world_sphere(sym::game::ModelPartGetWorldSphere.address,
                   [&](u32 part) { return part == a ? spheres : spheres + 16; });
  // A's radius of 1 reaches the camera as 5 and B's 8 is left alone, so the fake can pick out B by
  // its radius.
  env().Store<f32>(spheres + 12, 1.0f);
  env().Store<f32>(spheres + 28, 8.0f);
  Fn2 test(sym::game::CameraTestSphere.address,
           [](Env& g, u32, u32 s) { return g.Load<f32>(s + 12) == 8.0f ? 2u : 0u; });
  const u32 flag = PlantWords({0});
  visit(sym::game::PartVisibleVisitor.address, flag);
  EXPECT_EQ(env().Load<u32>(flag), 1u);
  EXPECT_EQ(test.calls().size(), 2u);
}

}  // namespace
}  // namespace qv::game::part_testing::part_visitors_test
