/*
 * Boots the engine with its pipelines, device attachment and stream data functions faked, then
 * builds worlds, parts, models and cameras largely through the engine's own calls. Other fields
 * are written straight into guest memory, and where the engine derives state from them the helpers
 * call it to bring that up to date, as for sector boxes and moved frames. Leaves, Visible and the
 * two tie readers give back what the engine made of it, while Execute and Visibility log its
 * calls.
 */
#include "engine/testing/worlds_fixture.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/mesh_fixture.h"
#include "engine/testing/model_fixture.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/model_parts.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"

namespace qv::testing {

void WorldsFixture::SetUp() {
  BootedEngineFixture::SetUp();
  PlantImageData(MeshImageData());
  PlantImageData(
      LedgerData({game::kModelPartRegistry, game::kModelRegistry, game::kLightRegistry,
                  game::kWorldRegistry, game::kWorldSectorRegistry, game::kLightConeAngleMin,
                  game::kLightConeAngleMax, game::kWorldOriginFactor}));
  {
    // The block closes the batch before InitAsGame, so the whole set of fakes is handled before
    // the engine starts.
    FakeBatch batch(*this);
    InstallFakeAt(sym::game::DefaultPipelinesOpen.address, Cdecl<PipelinesOpen>);
    InstallFakeAt(sym::game::DefaultPipelinesClose.address, Cdecl<PipelinesClose>);
    InstallFakeAt(sym::game::WorldDeviceAttach.address, Cdecl<DeviceAttach>);
    for (const char* owner : {"game::Geometry", "game::Sector"}) {
      for (const char* kind : {"Mesh", "Native"}) {
        // Owner, kind and operation join into the symbol's name, as in
        // game::GeometryMeshStreamRead; the loops cover twelve functions with three fakes.
        const std::string name = std::string(owner) + kind + "Stream";
        InstallFakeOver(SymbolNamed(name + "Read"), Cdecl<DataRead>);
        InstallFakeOver(SymbolNamed(name + "Write"), Cdecl<DataWrite>);
        InstallFakeOver(SymbolNamed(name + "Size"), Cdecl<DataSize>);
      }
    }
    FakeMethodAt(sym::game::PipelineExecute.address, &WorldsFixture::Execute);
    keep_sync = InstallFake(Cdecl<KeepSync>);
  }
  InitAsGame();
  RegisterStartUpPlugins();
  // The world module is attached by hand between the two plugin registrations, and the device is
  // opened only after both.
  ASSERT_EQ(CallNamed("game::WorldModuleAttach", {}), 1u);
  RegisterPlugins();
  OpenWithFakeDevice();
  SelectGameVideoMode();
  Start();
  env().Store<u32>(game::kDeviceVisibilityHook, FakeMethod(&WorldsFixture::Visibility));
}

// The engine shuts down first, while the base fixture that holds its memory and fakes is still up.
void WorldsFixture::TearDown() {
  ShutDown();
  BootedEngineFixture::TearDown();
}

uint32_t WorldsFixture::PlantBox(const Point& max, const Point& min) {
  const uint32_t box = Allocate(24);
  for (uint32_t k = 0; k < 3; ++k) {
    // A box is six floats with max first: max at 0, 4 and 8, min at 12, 16 and 20.
    env().Store<f32>(box + 4 * k, max[k]);
    env().Store<f32>(box + 12 + 4 * k, min[k]);
  }
  return box;
}

uint32_t WorldsFixture::NewWorld(const Point& max, const Point& min) {
  const uint32_t world = CallNamed("game::WorldCreate", {PlantBox(max, min)});
  EXPECT_NE(world, 0u);
  return world;
}

uint32_t WorldsFixture::NewSector() {
  // From the engine's allocator, as the destroy walk frees it.
  const uint32_t size = env().Load<u32>(game::kWorldSectorRegistry);
  const uint32_t sector = CallNamed("game::EngineAllocate", {size});
  // Cleared byte by byte so that no field, plugin data included, depends on what the allocator
  // returned; the registry's first word gives the full size.
  for (uint32_t i = 0; i < size; ++i) env().Store<u8>(sector + i, 0);
  const game::WorldSector s = SectorAt(sector);
  s.type() = -1;
  // Each of these is the head of a circular list, and an empty one points to itself both ways: the
  // words at 56 and 60 both hold sector + 56. Left at zero, a walk such as TiedObjects would
  // follow address 0 and not find its end.
  for (const uint32_t list : {56u, 64u, 72u}) {
    env().Store<u32>(sector + list, sector + list);
    env().Store<u32>(sector + list + 4, sector + list);
  }
  return sector;
}

uint32_t WorldsFixture::NewPlane(uint32_t axis, float value, uint32_t left, uint32_t right) {
  const Guest<game::PlaneSector> at{CallNamed("game::EngineAllocate", {game::PlaneSector::kSize})};
  const game::PlaneSector p = env()[at];
  p.type() = static_cast<s32>(4 * axis);
  p.value() = value;
  p.left() = left;
  p.right() = right;
  // Both extents equal the split value, so the two sides meet at the plane without overlapping or
  // leaving a gap.
  p.left_extent() = value;
  p.right_extent() = value;
  return at.address;
}

uint32_t WorldsFixture::SplitWorld(const Point& max, const Point& min, float split) {
  const uint32_t world = NewWorld(max, min);
  const game::World w = WorldAt(world);
  // The world's original root becomes the left child and a new empty sector the right one. The
  // boxes have to be set again afterwards, since the new sector's is still all zeros.
  w.root() = NewPlane(0, split, w.root(), NewSector());
  CallNamed("game::WorldSetSectorSpaceBoxes", {world});
  return world;
}

// Makes a row of unit-wide leaves along x by halving the range. Three leaves split at 1, and the
// right part again at 2, giving 0 to 1, 1 to 2 and 2 to 3. The count must be at least 1, because
// an empty range never reaches the one-leaf case that ends the recursion.
uint32_t WorldsFixture::LineWorld(uint32_t leaves) {
  const uint32_t world = NewWorld({static_cast<float>(leaves), 1, 1}, {0, 0, 0});
  uint32_t first = WorldAt(world).root();
  const auto build = [&](const auto& self, uint32_t lo, uint32_t hi) -> uint32_t {
    if (hi - lo == 1) {
      // The first leaf built takes over the sector that came with the world, and the exchange
      // clears it so that later leaves are new ones.
      const uint32_t leaf = first != 0 ? std::exchange(first, 0) : NewSector();
      SectorAt(leaf).triangle_count() = 0;
      return leaf;
    }
    const uint32_t mid = (lo + hi) / 2;
    // Built in a statement of its own because the order in which arguments are evaluated is not
    // fixed; this way the reused sector is always the leftmost leaf.
    const uint32_t l = self(self, lo, mid);
    return NewPlane(0, static_cast<float>(mid), l, self(self, mid, hi));
  };
  WorldAt(world).root() = build(build, 0, leaves);
  CallNamed("game::WorldSetSectorSpaceBoxes", {world});
  return world;
}

std::vector<uint32_t> WorldsFixture::Leaves(uint32_t world) {
  std::vector<uint32_t> leaves;
  std::vector<uint32_t> pending{WorldAt(world).root()};
  while (!pending.empty()) {
    const uint32_t node = pending.back();
    pending.pop_back();
    if (env().Load<s32>(node) < 0) {
      leaves.push_back(node);
      continue;
    }
    // The right child at 12 goes on before the left at 8, so the left is popped first and the
    // leaves come out from left to right.
    pending.push_back(env().Load<u32>(node + 12));
    pending.push_back(env().Load<u32>(node + 8));
  }
  return leaves;
}

uint32_t WorldsFixture::NewFrame(const Point& at) {
  const uint32_t frame = CallNamed("game::FrameCreate", {});
  MoveFrame(frame, at);
  return frame;
}

void WorldsFixture::MoveFrame(uint32_t frame, const Point& at) {
  // Writes the position into the frame's matrix, which starts at 16 and has its fourth row 48
  // bytes in. The engine can't notice a direct write, hence the call that marks the frame dirty.
  for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(frame + 16 + 48 + 4 * k, at[k]);
  CallNamed("game::FrameMarkDirty", {frame});
}

uint32_t WorldsFixture::NewPart(const Point& at, float radius, uint8_t flags) {
  const uint32_t part = CallNamed("game::ModelPartCreate", {});
  const game::ModelPart p = env()[Guest<game::ModelPart>{part}];
  // With the local centre at the origin, the part's world sphere is centred where its frame
  // stands.
  for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(p.local_sphere().address + 4 * k, 0.0f);
  env()[p.local_sphere()].radius() = radius;
  p.object_flags() = flags;
  CallNamed("game::ModelPartSetFrame", {part, NewFrame(at)});
  return part;
}

uint32_t WorldsFixture::NewModel() {
  return CallNamed("game::ModelCreate", {});
}

uint32_t WorldsFixture::AddPart(uint32_t model, const Point& at, float radius, uint8_t flags) {
  const uint32_t part = NewPart(at, radius, flags);
  CallNamed("game::ModelAddPart", {model, part});
  return part;
}

std::vector<uint32_t> WorldsFixture::TiedSectors(uint32_t tie_list) {
  std::vector<uint32_t> sectors;
  for (uint32_t node = env().Load<u32>(tie_list); node != tie_list; node = env().Load<u32>(node)) {
    // The link sits 12 bytes into the tie, so the node address is taken back to the tie's start
    // before the sector is read at 20.
    sectors.push_back(env().Load<u32>(node - 12 + 20));
  }
  return sectors;
}

std::vector<uint32_t> WorldsFixture::TiedObjects(uint32_t sector_list) {
  std::vector<uint32_t> objects;
  // The walk ends on coming back to the head, so an empty list, whose head points to itself, gives
  // no objects.
  for (uint32_t node = env().Load<u32>(sector_list); node != sector_list;
       node = env().Load<u32>(node)) {
    objects.push_back(env().Load<u32>(node + 8));
  }
  return objects;
}

uint32_t WorldsFixture::NewCamera(const Point& at) {
  const uint32_t camera = CallNamed("game::CameraCreate", {});
  EXPECT_NE(camera, 0u);
  const uint32_t record = camera + env().Load<u32>(game::kCameraWorldDataOffset);
  // The saved synchronisation becomes KeepSync, which only returns its object, so it does not
  // overwrite the planes and view box planted below.
  env()[Guest<game::CameraWorldData>{record}].saved_sync() = keep_sync;
  const uint32_t frame = NewFrame(at);
  CallNamed("game::ObjectSetFrame", {camera, frame});
  // Planes that pass every box: normal 0, distance 0.
  for (uint32_t i = 0; i < 6; ++i) SetPlane(camera, i, {0, 0, 0}, 0, {0, 0, 0});
  SetViewBox(camera, {1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f});
  return camera;
}

void WorldsFixture::SetPlane(uint32_t camera, uint32_t i, const Point& normal, float distance,
                             std::array<uint8_t, 3> selectors) {
  // A plane takes 20 bytes: normal at 0, distance at 12 and three selector bytes from 16. Plane 2
  // starts at 152 + 40 = 192, and the sixth ends at 272, where the view box begins.
  const uint32_t at = camera + 152 + 20 * i;
  for (uint32_t k = 0; k < 3; ++k) {
    env().Store<f32>(at + 4 * k, normal[k]);
    env().Store<u8>(at + 16 + k, selectors[k]);
  }
  env().Store<f32>(at + 12, distance);
}

void WorldsFixture::SetViewBox(uint32_t camera, const Point& max, const Point& min) {
  for (uint32_t k = 0; k < 3; ++k) {
    env().Store<f32>(camera + 272 + 4 * k, max[k]);
    env().Store<f32>(camera + 284 + 4 * k, min[k]);
  }
}

std::vector<uint32_t> WorldsFixture::Visible(uint32_t camera) {
  const game::CameraWorldData d =
      env()[Guest<game::CameraWorldData>{camera + env().Load<u32>(game::kCameraWorldDataOffset)}];
  std::vector<uint32_t> sectors;
  // The count is signed, so zero or a negative value gives an empty list without reading the
  // sector array.
  for (s32 i = 0; i < s32{d.count()}; ++i) sectors.push_back(env().Load<u32>(d.sectors() + 4 * i));
  return sectors;
}

u32 WorldsFixture::PipelinesOpen() {
  return 1;
}
void WorldsFixture::PipelinesClose() {}
u32 WorldsFixture::DeviceAttach() {
  return 1;
}
u32 WorldsFixture::DataRead(u32 stream, u32, u32, u32, u32) {
  return stream;
}
u32 WorldsFixture::DataWrite(u32 stream, u32, u32, u32, u32) {
  return stream;
}
// A size of 0 for every stream adds nothing to the sizes that the engine totals.
s32 WorldsFixture::DataSize(u32, u32, u32) {
  return 0;
}
u32 WorldsFixture::Execute(u32 pipeline, u32 object, u32) {
  executed.emplace_back(pipeline, object);
  // The answer is read from pipeline_runs at each call, so a test can make executions succeed or
  // fail after the fixture is set up.
  return pipeline_runs;
}
u32 WorldsFixture::Visibility(u32, u32, u32 near_to_far) {
  visibility_calls.push_back(near_to_far);
  return 0;
}
u32 WorldsFixture::KeepSync(u32 object) {
  return object;
}

}  // namespace qv::testing
