/*
 * Builds in guest memory a ribbon with the world, model and geometry records around it, then
 * replaces the engine routines it calls. SetUp works in three stages: it links the records, plants
 * the constants and tables, and installs the logging fakes. The creation fakes hand out the very
 * blocks allocated at the start, so a mesh built by the code under test can be read back through
 * Geo(), Morph() and Floats. Several fakes read the fixture's fields when they are called, so a
 * test steers them by changing those fields after SetUp.
 */
#include "game/machines/testing/ribbon_fixture.h"

#include "engine/core/image_data.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/model_parts.h"
#include "engine/worlds/models.h"
#include "game/frontend/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/world_root.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/image.h"

namespace qv::game::testing {
namespace {

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
// At four vertices to a ring 248 is 62 rings, and at six triangles to a segment 360 is 60
// segments. Both counts size the arrays in SetUp, so they must grow with the mesh.
constexpr u32 kVertices = 248;
constexpr u32 kTriangles = 360;

}  // namespace

// A vertex is three packed floats, so vertex 5 starts 60 bytes into the table.
u32 RibbonFixture::Ring(u32 v) {
  return kRibbonRings + 12 * v;
}

void RibbonFixture::SetVector(u32 at, f32 x, f32 y, f32 z) {
  env().Store<f32>(at, x);
  env().Store<f32>(at + 4, y);
  env().Store<f32>(at + 8, z);
}

// Copies the values out, so a result taken before a call can be compared with one taken after it;
// n of 0 gives an empty vector.
std::vector<f32> RibbonFixture::Floats(u32 at, u32 n) {
  std::vector<f32> v;
  for (u32 i = 0; i < n; ++i) v.push_back(env().Load<f32>(at + 4 * i));
  return v;
}

void RibbonFixture::SetUp() {
  GameFixture::SetUp();
  Env g = env();
  world = Allocate(WorldRoot::kSize);
  g[kWorldRootPointer] = Guest<WorldRoot>{world};
  // The holder is a bare number with no record allocated behind it. That suffices because the
  // GetMember1 fake answers without reading its argument.
  g[Guest<WorldRoot>{world}].world_holder() = Guest<WorldHolder>{kHolder};
  ribbon = Allocate(Ribbon::kSize);
  model = Allocate(Model::kSize + 2);
  frame = Allocate(Frame::kSize);
  g[Guest<Model>{model}].frame() = Guest<Frame>{frame};
  geometry = Allocate(Geometry::kSize);
  // Geo() looks up `geometry` and Morph() goes through Geo()'s target 0, so the geometry comes
  // first, then its morph target, and only then the target's arrays.
  Geo().morph_targets() = Allocate(MorphTarget::kSize);
  Geo().triangles() = Allocate(8 * kTriangles);
  Geo().prelight() = Allocate(4 * kVertices);
  Morph().positions() = Allocate(12 * kVertices);
  Morph().normals() = Allocate(12 * kVertices);
  part = Allocate(ModelPart::kSize);
  g[Guest<ModelPart>{part}].geometry() = geometry;
  // The ribbon starts out already owning a model, part and two objects, which lets a test release
  // it without building it first.
  const RibbonModel m = g[R().model_record()];
  m.model() = model;
  m.first_object() = kFirstObject;
  m.second_object() = kSecondObject;
  m.part() = part;
  // Setting either field to 0 in a test makes that creation fail; left alone, a build gets the
  // same blocks that the accessors read.
  created_model = model;
  created_geometry = geometry;

  // The curve's constants.
  PlantF32At(kPatchWeight5.address, 2.0f);
  PlantF32At(kPatchFactorThree.address, 3.0f);
  PlantF32At(kActionFallMargin.address, 5.0f);
  PlantF32At(kFloatHalf.address, 0.5f);
  PlantF32At(kCameraOffsetDivisor.address, 7.0f);
  PlantF32At(kGridPitchMargin.address, 4.0f);
  PlantF64At(kEntryHighY.address, 10.0);
  PlantF64At(kShuttleTurnBehind.address, -10.0);
  // The value here is 2 despite the name, so expected results that pass through this constant must
  // be worked out with 2.
  PlantF32At(kFloatOne.address, 2.0f);
  PlantF32At(kAssemblyFrameExtent.address, 0.5f);
  // One entry of each table holds a usable value, lift entry 1 and cycled entry 0. The others hold
  // 100, so a read at the wrong index shows up as a result far off.
  for (u32 i = 0; i < Ribbon::kLastFrame; ++i) {
    PlantF32At(kRibbonLiftTable + 4 * i, i == 1 ? 0.5f : 100.0f);
    PlantF32At(kCycledFloats + 4 * i, i == 0 ? 3.0f : 100.0f);
  }
  // The mesh's: offsets across -4, -2, 2, 4 over 2; rings 1.5 apart (3 x 2 i / 4).
  PlantF32At(kPauseTitleStart.address, -4.0f);
  PlantF32At(kRibbonProfileOffset1.address, -2.0f);
  PlantF32At(kBodyCueTimerLimit.address, 2.0f);
  PlantF32At(kWaveRiseBase.address, 4.0f);
  // Dividing by this turns the four offsets into -2, -1, 1 and 2, which keeps the vertices of a
  // ring distinct and symmetric about its middle.
  PlantF32At(kRibbonProfileDivisor.address, 2.0f);
  PlantF32At(kCameraFrameDeltaCap.address, 4.0f);
  PlantF32At(kFloatZero.address, 0.0f);
  // A segment's two quads across each pair of neighbouring vertices.
  const u32 triangles[6][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}};
  // Indices 0 to 3 are one ring and 4 to 7 the next. The table is packed at 12 bytes a triangle: o
  // = 2, k = 1 stores 2 at byte 28.
  for (u32 o = 0; o < 6; ++o) {
    for (u32 k = 0; k < 3; ++k)
      g.Store<u32>(kRibbonSegmentTriangles + 12 * o + 4 * k, triangles[o][k]);
  }

  FakeBatch batch(*this);
  Log<kThis, u32, u32>("GetMember1", sym::game::GetMember1.address,
                       [](Env&, u32) { return kEngineWorld; });
  Log<kPlain, u32, s32, s32, u32>("PrimitiveCreate", sym::game::PrimitiveCreate.address,
                                  [](Env&, s32, s32, u32) { return kCurve; });
  Log<kPlain, u32, u32, s32, u32>("PrimitiveSetVertex", sym::game::PrimitiveSetVertex.address,
                                  [](Env&, u32 c, s32, u32) { return c; });
  Log<kPlain, u32, u32>("DestroyPrimitive", sym::game::DestroyPrimitive.address,
                        [](Env&, u32) { return 1u; });
  Log<kPlain, u32, u32, u32, u32>("FrameTranslate", sym::game::FrameTranslate.address,
                                  [](Env&, u32 f, u32, u32) { return f; });
  Log<kPlain, u32, u32, u32>("WorldAddModel", sym::game::WorldAddModel.address,
                             [](Env&, u32 w, u32) { return w; });
  Log<kPlain, u32, u32, u32>("WorldRemoveModel", sym::game::WorldRemoveModel.address,
                             [](Env&, u32 w, u32) { return w; });
  // Answers the field alone: the WorldAddModel and WorldRemoveModel fakes do not change it, so a
  // test that needs the model to be in a world sets model_world itself.
  Log<kPlain, u32, u32>("ModelGetWorld", sym::game::ModelGetWorld.address,
                        [this](Env&, u32) { return model_world; });
  Log<kPlain, u32, u32>("ModelDestroy", sym::game::ModelDestroy.address,
                        [](Env&, u32) { return 1u; });
  Log<kPlain, u32, u32>("PatchMeshDestroy", sym::game::PatchMeshDestroy.address,
                        [](Env&, u32) { return 1u; });
  // Nothing is freed, so a block stays readable after its logged delete and a test can still
  // inspect what was left in it.
  Log<kPlain, void, u32>("CrtOperatorDelete", sym::game::CrtOperatorDelete.address,
                         [](Env&, u32) {});
  Log<kPlain, f32, u32, s32, f32, u32, u32>(
      "PrimitiveQueryB", sym::game::PrimitiveQueryB.address,
      [this](Env& e, u32, s32, f32 s, u32 up, u32 out) {
        // Only the up vector of the latest query is kept, while the distances pile up in call
        // order.
        queried_up = {e.Load<f32>(up), e.Load<f32>(up + 4), e.Load<f32>(up + 8)};
        queried_distances.push_back(s);
        // Along x; the at vector turns at ring 30's distance, which its side must not use.
        SetVector(out + Matrix::kPosition, s, 0.0f, 0.0f);
        // With rings 1.5 apart, ring 29 at 43.5 still looks along x and ring 30 at 45 is the first
        // to look along z, since the comparison is strict. The matrix's right and up vectors are
        // not written.
        if (s < 45.0f) {
          SetVector(out + Matrix::kAt, 1.0f, 0.0f, 0.0f);
        } else {
          SetVector(out + Matrix::kAt, 0.0f, 0.0f, 1.0f);
        }
        return 0.0f;
      });
  Log<kPlain, u32, u32, u32>("GeometryLock", sym::game::GeometryLock.address,
                             [](Env&, u32 geo, u32) { return geo; });
  Log<kPlain, u32, u32>("GeometryUnlock", sym::game::GeometryUnlock.address,
                        [](Env&, u32 geo) { return geo; });
  Log<kPlain, u32, u32, u32>("MorphTargetComputeSphere",
                             sym::game::MorphTargetComputeSphere.address,
                             [this](Env&, u32 target, u32 out) {
                               // Four different numbers, so a sphere copied with its fields
                               // swapped or shifted can be told from a right one.
                               SetVector(out, 1.0f, 2.0f, 3.0f);
                               env().Store<f32>(out + 12, 4.0f);
                               return target;
                             });
  Log<kPlain, u32>("ModelCreate", sym::game::ModelCreate.address,
                   [this](Env&) { return created_model; });
  Log<kPlain, u32, s32, s32, u32>("GeometryCreate", sym::game::GeometryCreate.address,
                                  [this](Env&, s32, s32, u32) { return created_geometry; });
  // Each call that is not refused gets a block of its own, so materials can be told apart by
  // address in the log.
  Log<kPlain, u32>("MaterialCreate", sym::game::MaterialCreate.address,
                   [this](Env&) { return material_refused ? 0u : Allocate(Material::kSize); });
  Log<kPlain, u32, u32, u32, u32, u32, u32>("TriangleSetVertices",
                                            sym::game::TriangleSetVertices.address,
                                            [](Env&, u32 geo, u32, u32, u32, u32) { return geo; });
  Log<kPlain, u32, u32, u32, u32>("TriangleSetMaterial", sym::game::TriangleSetMaterial.address,
                                  [](Env&, u32 geo, u32, u32) { return geo; });
  Log<kPlain, u32>("FrameCreate", sym::game::FrameCreate.address, [this](Env&) {
    // Counting before the comparison makes the first frame number 1, so a refused_frame of 0
    // matches none. A refused call is counted too: with refused_frame 2 the answers are 0xF100, 0,
    // 0xF300. These are bare handles, not memory.
    ++frames_made;
    return frames_made == refused_frame ? 0u : 0xF000 + 0x100 * frames_made;
  });
  Log<kPlain, u32>("ModelPartCreate", sym::game::ModelPartCreate.address,
                   [this](Env&) { return part_refused ? 0u : part; });
  // These three take two words and answer the first, so one body serves them all. They link
  // nothing in memory; the log is the only trace of what was attached to what.
  for (const auto& [name, entry] :
       {std::pair{"ModelPartSetFrame", sym::game::ModelPartSetFrame.address},
        std::pair{"ModelAddPart", sym::game::ModelAddPart.address},
        std::pair{"FrameAddChild", sym::game::FrameAddChild.address}}) {
    Log<kPlain, u32, u32, u32>(name, entry, [](Env&, u32 a, u32) { return a; });
  }
  Log<kPlain, u32, u32, u32, u32>("ModelPartSetGeometry", sym::game::ModelPartSetGeometry.address,
                                  [](Env&, u32 p, u32, u32) { return p; });
  for (const auto& [name, entry] :
       {std::pair{"GeometryRelease", sym::game::GeometryRelease.address},
        std::pair{"MaterialRelease", sym::game::MaterialRelease.address},
        std::pair{"TextureRelease", sym::game::TextureRelease.address},
        std::pair{"FrameDestroy", sym::game::FrameDestroy.address},
        std::pair{"ModelPartDestroy", sym::game::ModelPartDestroy.address}}) {
    Log<kPlain, u32, u32>(name, entry, [](Env&, u32) { return 1u; });
  }
}

}  // namespace qv::game::testing
