#pragma once
// The booted engine with the whole world subsystem attached through game::WorldModuleAttach
// and opened with the engine; the image values of worlds, sectors, geometries, materials,
// parts, models and lights planted (world and sector base sizes 124 and 148, origin factor
// -1). What other changes build runs as fakes: the default pipelines open and close, the
// device attach hook, the mesh-data and native-data stream functions (nothing to write), and
// the pipeline run, which records what it ran. Builders of sector trees by hand, of parts
// with spheres on frames and of cameras with planted view planes.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/testing/booted_engine.h"
#include "engine/testing/image_ledger.h"
#include "engine/worlds/world_records.h"

namespace qv::testing {

constexpr uint32_t kWorldBaseSize = ledger::kWorldBaseSize;
constexpr uint32_t kSectorBaseSize = ledger::kSectorBaseSize;
constexpr float kOriginFactor = ledger::kOriginFactor;

using Point = std::array<float, 3>;

class WorldsFixture : public BootedEngineFixture {
 protected:
  WorldsFixture() { boot_in_setup = false; }
  void SetUp() override;
  void TearDown() override;
  // Runs after the attach, while no engine is open.
  virtual void RegisterPlugins() {}

  game::World WorldAt(uint32_t world) { return env()[Guest<game::World>{world}]; }
  game::WorldSector SectorAt(uint32_t sector) { return env()[Guest<game::WorldSector>{sector}]; }
  uint32_t PlantBox(const Point& max, const Point& min);
  uint32_t NewWorld(const Point& max, const Point& min);
  // A world whose root is a plane on x at `split` over two leaves (the created sector on
  // the left, a new one on the right), both extents at the split.
  uint32_t SplitWorld(const Point& max, const Point& min, float split);
  // A balanced tree of `leaves` leaves along x, leaf i the cell [i, i + 1] x [0, 1] x [0, 1],
  // split by planes at whole numbers; the leaves in walk order.
  uint32_t LineWorld(uint32_t leaves);
  uint32_t NewSector();
  uint32_t NewPlane(uint32_t axis, float value, uint32_t left, uint32_t right);
  std::vector<uint32_t> Leaves(uint32_t world);

  uint32_t NewFrame(const Point& at);
  void MoveFrame(uint32_t frame, const Point& at);
  // A part on its own frame with a geometry whose sphere is {0, 0, 0, radius}.
  uint32_t NewPart(const Point& at, float radius, uint8_t flags = 0x05);
  uint32_t NewModel();
  uint32_t AddPart(uint32_t model, const Point& at, float radius, uint8_t flags = 0x05);
  void SyncFrames() { CallNamed("game::FramesSyncAllDirty", {}); }
  // The sectors a part or light is tied to, from the head of its tie list.
  std::vector<uint32_t> TiedSectors(uint32_t tie_list);
  // The objects of a sector tie list from its head.
  std::vector<uint32_t> TiedObjects(uint32_t sector_list);

  // A camera on a frame at `at`, its own frame sync replaced by one that keeps the planted
  // planes, looking at every box unless planes are planted.
  uint32_t NewCamera(const Point& at);
  // Plane i {normal, distance, selectors}.
  void SetPlane(uint32_t camera, uint32_t i, const Point& normal, float distance,
                std::array<uint8_t, 3> selectors);
  void SetViewBox(uint32_t camera, const Point& max, const Point& min);
  std::vector<uint32_t> Visible(uint32_t camera);

  // The pipelines game::PipelineExecute ran, with their objects; runs answer `pipeline_runs`.
  std::vector<std::pair<uint32_t, uint32_t>> executed;
  uint32_t pipeline_runs = 1;
  // The visibility hook's third argument at each call.
  std::vector<uint32_t> visibility_calls;
  // A camera's saved sync callback that only gives back its object.
  GuestFn<u32(u32)> keep_sync;

 private:
  static u32 PipelinesOpen();
  static void PipelinesClose();
  static u32 DeviceAttach();
  static u32 DataRead(u32 stream, u32, u32, u32, u32);
  static u32 DataWrite(u32 stream, u32, u32, u32, u32);
  static s32 DataSize(u32, u32, u32);
  u32 Execute(u32 pipeline, u32 object, u32);
  u32 Visibility(u32, u32, u32 near_to_far);
  static u32 KeepSync(u32 object);
};

}  // namespace qv::testing
