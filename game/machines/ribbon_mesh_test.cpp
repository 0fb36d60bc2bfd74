// The ribbon's mesh: its build with the two stops and its refusals after the geometry, the
// rings placed along a straight curve narrowing to the tip, the normals of both sides (the
// last triangle winning), the patch variant and the set of three materials.

#include "game/machines/ribbon_mesh.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/engine_float.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/models.h"
#include "game/machines/image_data.h"
#include "game/machines/testing/ribbon_fixture.h"
#include "game/records/world_root.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/machines.h"

namespace qv::game::testing::ribbon_mesh_test {
namespace {

// Runs the mesh and material routines at their symbol addresses and checks them from three sides:
// the ring table, the geometry's own arrays, and the log of engine calls that the fakes record. A
// test plants its inputs in guest memory or in the fakes' settings, clears the log, makes one call
// and compares. The order of the log is part of what is checked, so reordering creations, joins or
// releases breaks these tests even when the final memory is equal. The build, the skipped deform
// and the patch fill share one planted shape whose normals can be worked out by hand.
constexpr Convention kPlain = Convention::kCdecl;

class RibbonMeshTest : public RibbonFixture {
 protected:
  // Ring t vertex j at (t, 0, j), vertex 10 (ring 2, j 2) raised by 1.
  void PlantBentRings() {
    // Everything but the raised vertex lies at y 0, so a triangle that does not touch vertex 10
    // has a normal along y, and a tilted normal can only come from one that does.
    for (u32 t = 0; t < 31; ++t) {
      for (u32 j = 0; j < 4; ++j) {
        SetVector(Ring(4 * t + j), static_cast<f32>(t), t == 2 && j == 2 ? 1.0f : 0.0f,
                  static_cast<f32>(j));
      }
    }
  }
  // Vectors are packed 12 bytes apart; v from 0 to 123 is the front side, and v + 124 is the same
  // ring vertex on the back.
  std::vector<f32> Normal(u32 v) { return Floats(Morph().normals() + 12 * v, 3); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const SceneCall& c : log) names.push_back(c.name);
    return names;
  }
};

// The two earliest stops are told apart by the log: with no model nothing else is asked for, and
// with no geometry nothing after it is.
TEST_F(RibbonMeshTest, RibbonBuildModelStopsWithoutAModelOrAGeometry) {
  const u32 record = R().model_record().address;
  created_model = 0;
  CallStdcall<void>(sym::game::RibbonBuildModel.address, record);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ModelCreate"}));
  EXPECT_EQ(env()[R().model_record()].model(), 0u);

  // The record still holds model 0 from the first run, so the model checked below must have been
  // stored by this second build.
  created_model = model;
  created_geometry = 0;
  log.clear();
  CallStdcall<void>(sym::game::RibbonBuildModel.address, record);
  // 248 vertices are 2 sides of 31 rings of 4; 360 triangles are 2 sides of 30 segments, each 3
  // quads of 2 triangles.
  EXPECT_EQ(log,
            (std::vector<SceneCall>{{"ModelCreate", {}}, {"GeometryCreate", {248, 360, 0x5A}}}));
  EXPECT_EQ(env()[R().model_record()].model(), model) << "the model stays";
  EXPECT_EQ(env()[R().model_record()].part(), 0u) << "but without a part";
}

// Walks the four creations that can fail once the geometry exists. Each must undo just what was
// made before it, while the model and a frame already given to it stay.
TEST_F(RibbonMeshTest, RibbonBuildModelRefusedAfterItsGeometryKeepsTheModelWithoutAPart) {
  struct Case {
    const char* name;
    bool material, part;
    u32 frame;  // the frame creation refused, from 1
    u32 model_frame;
  };
  // A model_frame of 0 means that the frame planted on the model must still be there; 0xF100 is
  // the first frame handed out, which the later refusals find already attached.
  const Case cases[] = {{"the material", true, false, 0, 0},
                        {"the model's frame", false, false, 1, 0},
                        {"the part", false, true, 0, 0xF100},
                        {"the part's frame", false, false, 2, 0xF100}};
  quiet = {"TriangleSetVertices", "TriangleSetMaterial", "MorphTargetComputeSphere"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RibbonModel m = env()[R().model_record()];
    // A part is planted first, so the 0 expected at the end shows that a refused build clears the
    // field instead of leaving an old part in it.
    m.part() = part;
    env()[Guest<Model>{model}].frame() = Guest<Frame>{frame};
    material_refused = c.material;
    part_refused = c.part;
    refused_frame = c.frame;
    // The refusal is numbered within one build, so the count has to start again for each case.
    frames_made = 0;
    log.clear();
    std::vector<u32> materials;
    // Collects the material given to each triangle, so that a refused material handed on as 0
    // would show up in the count below.
    Fake<u32(u32, u32, u32)> set_material(sym::game::TriangleSetMaterial.address,
                                          [&](u32 geo, u32, u32 material) {
                                            materials.push_back(material);
                                            return geo;
                                          });
    CallStdcall<void>(sym::game::RibbonBuildModel.address, R().model_record().address);
    // Nothing made 0 is handed on.
    for (const SceneCall& call : log) {
      // Creation calls such as ModelCreate log no words; for the others the first word is the
      // object worked on.
      if (!call.words.empty()) {
        EXPECT_NE(call.words[0], 0u) << call.name;
      }
    }
    EXPECT_EQ(std::count(materials.begin(), materials.end(), 0u), 0);
    const auto count = [&](const char* name) {
      return std::count_if(log.begin(), log.end(),
                           [&](const SceneCall& call) { return call.name == name; });
    };
    // The joining steps come after every creation has succeeded, so none may appear here,
    // whichever creation was refused.
    for (const char* joined : {"ModelPartSetFrame", "ModelPartSetGeometry", "ModelAddPart",
                               "FrameAddChild", "GeometryUnlock"}) {
      EXPECT_EQ(count(joined), 0) << joined;
    }
    // What was made goes again, but the model and its frame.
    EXPECT_EQ(count("GeometryRelease"), 1);
    EXPECT_EQ(count("MaterialRelease"), c.material ? 0 : 1);
    // The order is model's frame, part, part's frame. Only a refusal of the second frame therefore
    // finds a finished part that has to be destroyed.
    const bool part_made = c.frame == 2;
    EXPECT_EQ(count("ModelPartDestroy"), part_made ? 1 : 0);
    if (part_made) {
      EXPECT_EQ(std::find_if(log.begin(), log.end(),
                             [](const SceneCall& call) { return call.name == "ModelPartDestroy"; })
                    ->words,
                (std::vector<u32>{part}));
    }
    // The model's frame is not destroyed even when the part or its frame fails, because by then
    // the model holds it.
    EXPECT_EQ(count("FrameDestroy"), 0);
    EXPECT_EQ(m.model(), model);
    EXPECT_EQ(m.part(), 0u);
    EXPECT_EQ(env()[Guest<Model>{model}].frame().Get().address,
              c.model_frame != 0 ? c.model_frame : frame);
    // The ribbon still runs its states, its model left alone.
    R().state() = 1;
    R().frame_counter() = 9;
    R().curve() = 0;
    // 3000 ms since the base gives 3000 / 33 = 90 counts, past the end at 74, so a single growing
    // step is enough.
    env()[Guest<WorldRoot>{world}].time() = 3000;
    R().time_base() = 0;
    log.clear();
    // One step for each state: 1 starts, 2 grows to the end, 3 finishes and returns to 0.
    for (u32 step = 0; step < 3; ++step) {
      CallThiscall<void>(sym::game::RibbonStep.address, ribbon);
    }
    EXPECT_EQ(R().state(), 0u);
    // With part 0 the geometry must not be reached through it, and the model is not put into the
    // world, but the curve is still made and then destroyed once.
    EXPECT_EQ(count("GeometryLock"), 0);
    EXPECT_EQ(count("WorldAddModel"), 0);
    EXPECT_EQ(count("DestroyPrimitive"), 1);
  }
}

TEST_F(RibbonMeshTest, RibbonBuildModelMakesADoubleSidedRedStripFromTheRings) {
  PlantBentRings();
  quiet = {"TriangleSetVertices", "TriangleSetMaterial"};
  std::vector<SceneCall> triangles;
  // Turns the triangle's address back into its number; triangles are 8 bytes apart. The name is
  // left empty because only the words are compared.
  Fake<u32(u32, u32, u32, u32, u32)> set_vertices(
      sym::game::TriangleSetVertices.address, [&](u32 geo, u32 t, u32 a, u32 b, u32 c) {
        triangles.push_back({"", {(t - Geo().triangles()) / 8, a, b, c}});
        return geo;
      });
  std::vector<u32> materials;
  Fake<u32(u32, u32, u32)> set_material(sym::game::TriangleSetMaterial.address,
                                        [&](u32 geo, u32, u32 m) {
                                          materials.push_back(m);
                                          return geo;
                                        });
  CallStdcall<void>(sym::game::RibbonBuildModel.address, R().model_record().address);

  ASSERT_EQ(triangles.size(), 360u);
  EXPECT_EQ(triangles[0].words, (std::vector<u32>{0, 0, 1, 5}));
  // Each segment has 6 triangles, so number 9 is 1 * 6 + 3. Its corners are ring 1 vertex 1 (4 +
  // 1), ring 2 vertex 2 (8 + 2) and ring 2 vertex 1 (8 + 1).
  EXPECT_EQ(triangles[9].words, (std::vector<u32>{9, 5, 10, 9})) << "segment 1, triangle 3";
  EXPECT_EQ(triangles[180].words, (std::vector<u32>{180, 5, 1, 0})) << "the back side reversed";
  // The last triangle mirrors number 179, the sixth of segment 29: corners 118, 123 and 122 taken
  // backwards.
  EXPECT_EQ(triangles[359].words, (std::vector<u32>{359, 126 - 4, 123, 118}));
  ASSERT_EQ(materials.size(), 360u);
  const u32 material = materials[0];
  // One material serves both sides, which is why a single release at the end of the build is
  // enough.
  EXPECT_EQ(std::count(materials.begin(), materials.end(), material), 360);
  const Material m = env()[Guest<Material>{material}];
  EXPECT_EQ(m.colour(), 0xFF0000FFu);
  EXPECT_EQ(m.ambient(), 1.0f);
  EXPECT_EQ(m.second(), 1.0f);
  EXPECT_EQ(m.diffuse(), 1.0f);

  for (u32 v = 0; v < 248; ++v) {
    // The remainder by 124 maps the back copy onto the same ring vertex, so both sides share their
    // positions exactly.
    EXPECT_EQ(Floats(Morph().positions() + 12 * v, 3), Floats(Ring(v % 124), 3)) << v;
    EXPECT_EQ(env().Load<u32>(Geo().prelight() + 4 * v), 0xFF0000FFu) << v;
  }
  // Vertex 5 is last touched by segment 1's triangle (5, 10, 9), bent up: not the flat
  // normal (0, -1, 0) of the triangles before it; the back copy is flipped.
  const f32 h = static_cast<f32>(1.0 / std::sqrt(2.0));
  // Corners 5, 10 and 9 lie at (1, 0, 1), (2, 1, 2) and (2, 0, 1). The edge to 9, (1, 0, 0),
  // crossed with the edge to 10, (1, 1, 1), gives (0, -1, 1), which divided by its length sqrt(2)
  // is (0, -h, h).
  const std::vector<f32> bent = Normal(5);
  EXPECT_EQ(bent[0], 0.0f);
  EXPECT_FLOAT_EQ(bent[1], -h);
  EXPECT_FLOAT_EQ(bent[2], h);
  EXPECT_EQ(Normal(124 + 5), (std::vector<f32>{-bent[0], -bent[1], -bent[2]}));
  EXPECT_EQ(Normal(0), (std::vector<f32>{0, -1, 0}));
  EXPECT_EQ(Normal(124), (std::vector<f32>{0, 1, 0}));
  // A sphere of radius 4 cannot hold a strip 30 long, so these numbers show that the engine call's
  // result is stored and not one computed from the rings.
  EXPECT_EQ(Floats(Morph().Sphere(), 4), (std::vector<f32>{1, 2, 3, 4}));

  const u32 root = 0xF100, part_frame = 0xF200;
  EXPECT_EQ(env()[Guest<Model>{model}].frame().Get().address, root);
  EXPECT_EQ(env()[R().model_record()].part(), part);
  // Only the end of the log is compared. The build gives up its own hold on the geometry and the
  // material last, after the part has its geometry and has joined the model.
  const std::vector<SceneCall> tail(log.end() - 10, log.end());
  EXPECT_EQ(tail, (std::vector<SceneCall>{{"FrameCreate", {}},
                                          {"ModelPartCreate", {}},
                                          {"FrameCreate", {}},
                                          {"ModelPartSetFrame", {part, part_frame}},
                                          {"ModelPartSetGeometry", {part, geometry, 0}},
                                          {"ModelAddPart", {model, part}},
                                          {"FrameAddChild", {root, part_frame}},
                                          {"GeometryUnlock", {geometry}},
                                          {"GeometryRelease", {geometry}},
                                          {"MaterialRelease", {material}}}));
}

TEST_F(RibbonMeshTest, RibbonDeformPlacesTheRingsNarrowingToTheTip) {
  R().curve() = kCurve;
  R().frame_counter() = 74;  // length factor entry 0
  SetVector(R().start_direction().Address(), 2, 0, 0);
  log.clear();
  // The first argument is an arbitrary nonzero value that must have no effect; the 0 after it asks
  // for the rings to be placed anew.
  CallThiscall<void>(sym::game::RibbonDeform.address, ribbon, 0x5151u, 0u);
  // Rings 1.5 apart along x, the side vector (0, 0, -1); ring 30 takes its at vector from a
  // second query at ring 29's distance.
  ASSERT_EQ(queried_distances.size(), 32u);
  for (u32 i = 0; i < 31; ++i) EXPECT_EQ(queried_distances[i], 1.5f * i) << i;
  EXPECT_EQ(queried_distances[31], 43.5f);
  EXPECT_EQ(queried_up, (std::vector<f32>{0, 1, 0}));
  // Offsets of the four vertices from the curve, scaled by (31 - i) / 2. Ring 0 has factor 15.5
  // and reaches 62 to each side; ring 30 has 0.5 and reaches 2, so the tip is narrow but never
  // closes to a point.
  const f32 across[4] = {-4, -2, 2, 4};
  for (u32 i = 0; i < 31; ++i) {
    for (u32 j = 0; j < 4; ++j) {
      EXPECT_EQ(Floats(Ring(4 * i + j), 3),
                (std::vector<f32>{1.5f * i, 0, -across[j] * static_cast<f32>(31 - i) / 2}))
          << i << " " << j;
    }
  }
  for (u32 v = 0; v < 248; ++v) {
    EXPECT_EQ(Floats(Morph().positions() + 12 * v, 3), Floats(Ring(v % 124), 3)) << v;
    const std::vector<f32> n = Normal(v);
    EXPECT_EQ(n[0], 0.0f) << v;
    EXPECT_EQ(std::fabs(n[1]), 1.0f) << v;
    // Here z falls as j rises, the reverse of the planted grid, so the front normals point to +y
    // where that grid's point to -y.
    EXPECT_EQ(n[1] < 0, v >= 124) << "the flat strip's two sides face apart: " << v;
  }
  EXPECT_EQ(Floats(Morph().Sphere(), 4), (std::vector<f32>{1, 2, 3, 4}));
  // 32 curve queries, then the lock, one call while locked, and the unlock. The rings are finished
  // before the geometry is locked.
  ASSERT_EQ(log.size(), 35u);
  EXPECT_EQ(log[32], (SceneCall{"GeometryLock", {geometry, 6}}));
  EXPECT_EQ(log[34], (SceneCall{"GeometryUnlock", {geometry}}));
}

TEST_F(RibbonMeshTest, RibbonDeformWithSkipOrNoCurveRewritesTheGeometryFromTheRings) {
  PlantBentRings();
  R().frame_counter() = 74;
  // Each reason is tried alone: a curve with skip set, then no curve with skip clear.
  for (const auto& [curve, skip] : {std::pair{kCurve, 1u}, std::pair{0u, 0u}}) {
    R().curve() = curve;
    log.clear();
    queried_distances.clear();
    CallThiscall<void>(sym::game::RibbonDeform.address, ribbon, 0u, skip);
    EXPECT_TRUE(queried_distances.empty());
    EXPECT_EQ(Floats(Ring(10), 3), (std::vector<f32>{2, 1, 2})) << "the rings kept";
    // The raised vertex is read from the back copy, so the rewrite is seen to reach both sides.
    EXPECT_EQ(Floats(Morph().positions() + 12 * (124 + 10), 3), (std::vector<f32>{2, 1, 2}));
    const std::vector<f32> bent = Normal(5);
    EXPECT_FLOAT_EQ(bent[1], -static_cast<f32>(1.0 / std::sqrt(2.0)));
    EXPECT_EQ(log.front(), (SceneCall{"GeometryLock", {geometry, 6}}));
    EXPECT_EQ(log.back(), (SceneCall{"GeometryUnlock", {geometry}}));
  }
}

TEST_F(RibbonMeshTest, RibbonFillPatchMeshSumsThePatchNormalsAndDropsThePositions) {
  PlantBentRings();
  // Patch j of variant 0 takes vertices 4 j .. 4 j + 15, of variant 1 the same plus 60.
  for (u32 j = 0; j < 10; ++j) {
    // Neighbouring patches start 4 vertices apart and so share 12 of their 16, which is what makes
    // their normals add up.
    for (u32 q = 0; q < 16; ++q) {
      env().Store<u32>(kRibbonPatchIndicesA + 64 * j + 4 * q, 4 * j + q);
      env().Store<u32>(kRibbonPatchIndicesB + 64 * j + 4 * q, 60 + 4 * j + q);
    }
  }
  // Even patches give (1, 0, 0) at each point, odd ones (0, 1, 0).
  u32 patch = 0;
  std::vector<f32> first_net;
  // The net and the normal grid both use 16 bytes a point, while the mesh packs vectors in 12.
  // Alternating the answer by patch makes each patch's share visible in a sum.
  Fake<void(u32, u32)> normals(sym::game::PatchNormalGrid.address, [&](u32 out, u32 net) {
    if (patch == 0) first_net = Floats(net, 8);
    for (u32 q = 0; q < 16; ++q) {
      SetVector(out + 16 * q, patch % 2 == 0 ? 1.0f : 0.0f, patch % 2 == 0 ? 0.0f : 1.0f, 0);
    }
    ++patch;
  });
  std::vector<SceneCall> patches;
  Fake<u32(u32, s32, u32)> indices(sym::game::PatchMeshSetQuadPatch.address,
                                   [&](u32 mesh, s32 j, u32 numbers) {
                                     patches.push_back({"indices", {u32(j), numbers}});
                                     return mesh;
                                   });
  Fake<u32(u32, s32, u32)> material(sym::game::PatchMeshSetQuadPatchMaterial.address,
                                    [&](u32 mesh, s32 j, u32 m) {
                                      patches.push_back({"material", {u32(j), m}});
                                      return mesh;
                                    });
  const u32 set = Allocate(MaterialSet::kSize);
  env()[Guest<MaterialSet>{set}].materials()[0] = kMaterial;
  // The mesh is reached through its first two words only: the address of the positions, then that
  // of the normals, 124 vectors each.
  const u32 mesh = Allocate(64);
  env().Store<u32>(mesh, Allocate(12 * 124));
  env().Store<u32>(mesh + 4, Allocate(12 * 124));
  const auto mesh_normal = [&](u32 v) { return Floats(env().Load<u32>(mesh + 4) + 12 * v, 3); };
  const auto mesh_position = [&](u32 v) { return Floats(env().Load<u32>(mesh) + 12 * v, 3); };

  CallStdcall<void>(sym::game::RibbonFillPatchMesh.address, set, mesh, 0u);
  ASSERT_EQ(patches.size(), 20u);
  // Every patch logs its indices and then its material, so entry 2 belongs to patch 1, whose 16
  // four-byte indices begin 64 bytes into the table.
  EXPECT_EQ(patches[2], (SceneCall{"indices", {1, kRibbonPatchIndicesA + 64}}));
  EXPECT_EQ(patches[3], (SceneCall{"material", {1, kMaterial}}));
  EXPECT_EQ(first_net, (std::vector<f32>{0, 0, 0, 0, 0, 0, 1, 0})) << "points 0 and 1, w 0";
  EXPECT_EQ(mesh_normal(0), (std::vector<f32>{1, 0, 0})) << "patch 0 only";
  const f32 h = static_cast<f32>(1.0 / std::sqrt(2.0));
  // Vertex 4 lies in patches 0 (0 to 15) and 1 (4 to 19) but not in 2, which starts at 8. The sum
  // (1, 1, 0) is then brought to length 1.
  EXPECT_FLOAT_EQ(mesh_normal(4)[0], h) << "patches 0 and 1 summed";
  EXPECT_FLOAT_EQ(mesh_normal(4)[1], h);
  // The last patch ends at vertex 4 * 9 + 15 = 51, so vertex 60 collects nothing, and its zero sum
  // must come out as zero, not as the result of a division by its length.
  EXPECT_EQ(mesh_normal(60), (std::vector<f32>{0, 0, 0})) << "in no patch";
  EXPECT_EQ(mesh_position(10), (std::vector<f32>{2, -1, 2})) << "dropped by 2";
  EXPECT_EQ(Floats(Ring(10), 3), (std::vector<f32>{2, 1, 2})) << "the ring table kept";

  patches.clear();
  CallStdcall<void>(sym::game::RibbonFillPatchMesh.address, set, mesh, 1u);
  EXPECT_EQ(patches[0], (SceneCall{"indices", {0, kRibbonPatchIndicesB}}));
  // Variant 1 starts at vertex 60, so vertex 0 is in none of its patches; the (1, 0, 0) left by
  // the first fill has to be gone.
  EXPECT_EQ(mesh_normal(0), (std::vector<f32>{0, 0, 0})) << "zeroed first";

  // Another variant fills nothing.
  env().Store<f32>(env().Load<u32>(mesh) + 12 * 10, 77.0f);
  patches.clear();
  patch = 0;
  CallStdcall<void>(sym::game::RibbonFillPatchMesh.address, set, mesh, 2u);
  EXPECT_TRUE(patches.empty());
  EXPECT_EQ(patch, 0u);
  // The planted 77 survives, so the positions are not copied either when the variant is refused.
  EXPECT_EQ(mesh_position(10)[0], 77.0f);
}

TEST_F(RibbonMeshTest, MaterialSetInitAndMaterialSetRelease) {
  const u32 set = Allocate(MaterialSet::kSize);
  const MaterialSet s = env()[Guest<MaterialSet>{set}];
  // Planted so that the zeros below must come from the init. The log shows that old texture
  // handles are overwritten without being released.
  for (u32 k = 0; k < 3; ++k) s.textures()[k] = 0x7E0 + k;
  CallStdcall<void>(sym::game::MaterialSetInit.address, set);
  EXPECT_EQ(Names(), (std::vector<std::string>(3, "MaterialCreate")));
  // The fake hands out rising addresses, so the lowest one marks the material created first.
  EXPECT_LT(s.materials()[2], s.materials()[1]) << "+32 made first";
  EXPECT_LT(s.materials()[1], s.materials()[0]);
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(s.textures()[k], 0u);
    EXPECT_EQ(s.factors()[k], 1.0f);
    const Material m = env()[Guest<Material>{s.materials()[k]}];
    EXPECT_EQ(m.colour(), 0xFF0000FFu);
    EXPECT_EQ(m.ambient(), 1.0f);
    EXPECT_EQ(m.diffuse(), 1.0f);
  }

  for (u32 k = 0; k < 3; ++k) s.textures()[k] = 0x7E0 + k;
  // Taken before the call, because the release sets the fields to 0 and the log has to be compared
  // with the old handles.
  const u32 m0 = s.materials()[0], m1 = s.materials()[1], m2 = s.materials()[2];
  log.clear();
  CallStdcall<void>(sym::game::MaterialSetRelease.address, set);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"MaterialRelease", {m0}},
                                         {"MaterialRelease", {m1}},
                                         {"MaterialRelease", {m2}},
                                         {"TextureRelease", {0x7E0}},
                                         {"TextureRelease", {0x7E1}},
                                         {"TextureRelease", {0x7E2}}}));
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(s.materials()[k], 0u);
    EXPECT_EQ(s.textures()[k], 0u);
  }
  log.clear();
  // A second release is harmless because the first one zeroed each field, and fields at 0 are
  // skipped.
  CallStdcall<void>(sym::game::MaterialSetRelease.address, set);
  EXPECT_TRUE(log.empty()) << "all zero: nothing";
}

}  // namespace
}  // namespace qv::game::testing::ribbon_mesh_test
