/*
 * Plants world structures in guest memory field by field and answers the walks over them from host
 * code. SetUp plants the offsets and installs the fakes. A test then builds from the leaves up,
 * since Split and World take the addresses of finished nodes, ties parts to sectors and runs a
 * query by name. The query's callbacks end in Recorded, which keeps each hit and decides whether
 * to ask for more.
 */
#include "engine/testing/world_fixture.h"

#include "engine/core/image_data.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"

namespace qv::testing {
namespace {

constexpr uint32_t kData = 0xDA7A;

}  // namespace

void WorldFixture::SetUp() {
  CollisionFixture::SetUp();
  // These planted offsets have to agree with the constants that SlotOf, PartStamp and QueryStamp
  // read through; otherwise the helpers would look at different fields from the engine code.
  const ImageDatum data[] = {
      ImageWord(game::kCollisionSectorOffset, kSectorSlotOffset),
      ImageWord(game::kCollisionPartOffset, kPartStampOffset),
      ImageWord(game::kCollisionEngineOffset, kQueryStampOffset),
  };
  PlantImageData(data);
  PlantImageData(LedgerData({game::kFloatOne.address, game::kSectorQueryKindTable}));
  // Gives the query stamp a known start, so that QueryStamp and stamps_at_sync can be compared
  // with exact values.
  env().Store<u32>(game::kEngineGlobals + kQueryStampOffset, 0);
  FakeBatch batch(*this);
  InstallFakeAt(sym::game::WorldForAllSectors.address, Cdecl<WorldForAllSectors>);
  FakeMethodAt(sym::game::ModelPartForAllSectors.address, &WorldFixture::PartForAllSectors);
  FakeMethodAt(sym::game::SectorForAllModelParts.address, &WorldFixture::SectorForAllParts);
  InstallFakeAt(sym::game::ModelPartGetWorldSphere.address, Cdecl<PartWorldSphere>);
  FakeMethodAt(sym::game::FramesSyncAllDirty.address, &WorldFixture::SyncFrames);
  sector_callback = FakeMethod(&WorldFixture::RecordSector);
  triangle_callback = FakeMethod(&WorldFixture::RecordTriangle);
  part_callback = FakeMethod(&WorldFixture::RecordPart);
}

uint32_t WorldFixture::Split(uint32_t axis, float left_value, float right_value, uint32_t left,
                             uint32_t right) {
  const Guest<game::PlaneSector> at = PlantRecord<game::PlaneSector>();
  const game::PlaneSector n = env()[at];
  // A type of 0 or more marks a split node and grows by 4 per axis, the byte offset of that
  // coordinate in a point: 0, 4 or 8. Leaf sectors carry -1, and the sign is what the sector walk
  // goes by.
  n.type() = static_cast<s32>(4 * axis);
  n.left() = left;
  n.right() = right;
  n.left_extent() = left_value;
  n.right_extent() = right_value;
  return at.address;
}

uint32_t WorldFixture::Sector(const HostSector& sector) {
  const uint32_t at = Allocate(kSectorSize);
  const game::WorldSector s = env()[Guest<game::WorldSector>{at}];
  s.type() = -1;
  const auto vertex_count = static_cast<uint32_t>(sector.vertices.size());
  const auto triangle_count = static_cast<uint32_t>(sector.triangles.size());
  // An empty array allocates nothing and leaves the sector's pointer as the allocation gave it;
  // only the count then says that there is nothing to read.
  if (vertex_count != 0) {
    const uint32_t vertices = Allocate(12 * vertex_count);
    for (uint32_t i = 0; i < vertex_count; ++i) {
      for (uint32_t k = 0; k < 3; ++k)
        env().Store<f32>(vertices + 12 * i + 4 * k, sector.vertices[i][k]);
    }
    s.vertices() = vertices;
  }
  if (triangle_count != 0) {
    const uint32_t triangles = Allocate(8 * triangle_count);
    // A triangle takes 8 bytes: a filler half-word, then its vertex indices at offsets 2, 4 and 6.
    // Triangle 1 therefore has its indices at 10, 12 and 14.
    for (uint32_t i = 0; i < triangle_count; ++i) {
      env().Store<u16>(triangles + 8 * i, 0x7777);
      for (uint32_t k = 0; k < 3; ++k)
        env().Store<u16>(triangles + 8 * i + 2 + 2 * k, sector.triangles[i][k]);
    }
    s.triangles() = triangles;
  }
  s.vertex_count() = static_cast<u16>(vertex_count);
  s.triangle_count() = static_cast<u16>(triangle_count);
  // The box lies with max at bytes 80 to 91 and min at 92 to 103, the same places that World uses.
  for (uint32_t k = 0; k < 3; ++k) {
    env().Store<f32>(at + 80 + 4 * k, sector.max[k]);
    env().Store<f32>(at + 92 + 4 * k, sector.min[k]);
  }
  return at;
}

uint32_t WorldFixture::World(uint32_t root, const HostPoint& max, const HostPoint& min) {
  const Guest<game::World> at = PlantRecord<game::World>();
  env()[at].root() = root;
  for (uint32_t k = 0; k < 3; ++k) {
    env().Store<f32>(at.address + 80 + 4 * k, max[k]);
    env().Store<f32>(at.address + 92 + 4 * k, min[k]);
  }
  return at.address;
}

uint32_t WorldFixture::SetStoredTree(uint32_t sector, const std::vector<StoredNode>& nodes) {
  // Nodes are packed at three bytes each without padding, so four nodes plant 12 bytes.
  const uint32_t tree = PlantBytes(nodes.data(), static_cast<uint32_t>(3 * nodes.size()));
  env()[Guest<game::WorldSector>{sector}].cell_tree() = tree;
  return tree;
}

void WorldFixture::BuildCollision(uint32_t sector) {
  ASSERT_EQ(CallNamed("game::SectorBuildCollision", {sector, 0}), sector);
  // Slot 0 means that no collision data was attached. A failed ASSERT returns from this helper
  // only, so the test body carries on unless it checks for the failure.
  ASSERT_NE(SlotOf(sector), 0u);
}

uint32_t WorldFixture::Part(uint8_t flags, const HostPoint& centre, float radius) {
  const uint32_t at = Allocate(kPartSize);
  env().Store<u8>(at + 2, flags);
  // Centre at 44, 48 and 52 and radius at 56 make up one sphere, which PartWorldSphere hands out
  // by address.
  for (uint32_t k = 0; k < 3; ++k) env().Store<f32>(at + 44 + 4 * k, centre[k]);
  env().Store<f32>(at + 56, radius);
  return at;
}

// Kept in both directions because the two tie walks read different maps. The order of the calls is
// the order of the visits, and a pair tied twice is visited twice.
void WorldFixture::Tie(uint32_t part, uint32_t sector) {
  part_sectors_[part].push_back(sector);
  sector_parts_[sector].push_back(part);
}

uint32_t WorldFixture::QueryStamp() {
  return env().Load<u32>(game::kEngineGlobals + kQueryStampOffset);
}

uint32_t WorldFixture::Query(uint32_t kind, std::initializer_list<float> shape) {
  const uint32_t at = Allocate(28);
  uint32_t i = 0;
  // Six floats fill bytes 0 to 23, right up to the kind at 24, so a shape may not be longer than
  // that.
  for (float f : shape) env().Store<f32>(at + 4 * i++, f);
  env().Store<u32>(at + 24, kind);
  return at;
}

uint32_t WorldFixture::PartQuery(uint32_t part) {
  const uint32_t at = Allocate(28);
  env().Store<u32>(at, part);
  env().Store<u32>(at + 24, kQueryPart);
  return at;
}

uint32_t WorldFixture::QuerySectors(uint32_t world, uint32_t query) {
  return CallNamed("game::WorldForAllQuerySectors", {world, query, sector_callback, kData});
}
uint32_t WorldFixture::QueryTriangles(uint32_t world, uint32_t query) {
  return CallNamed("game::WorldForAllQueryTriangles", {world, query, triangle_callback, kData});
}
uint32_t WorldFixture::QueryParts(uint32_t world, uint32_t query) {
  return CallNamed("game::WorldForAllQueryModelParts", {world, query, part_callback, kData});
}

// Left children first, the right ones pending, as the world module walks.
u32 WorldFixture::WorldForAllSectors(Env& g, u32 world, u32 callback, u32 data) {
  // Each pending entry is a subtree still to visit. With leaf A on the root's left and a split of
  // B and C on its right, A is reached while that split waits, then B while C waits, then C. A
  // callback answer of 0 drops whatever is pending.
  std::vector<u32> pending{g[Guest<game::World>{world}].root()};
  while (!pending.empty()) {
    u32 node = pending.back();
    pending.pop_back();
    while (g.Load<s32>(node) >= 0) {
      const game::PlaneSector n = g[Guest<game::PlaneSector>{node}];
      pending.push_back(n.right());
      node = n.left();
    }
    if (g.Call(game::WalkCallback{callback}, node, data) == 0) break;
  }
  return world;
}

u32 WorldFixture::PartForAllSectors(Env& g, u32 part, u32 callback, u32 data) {
  // Looking up a part that was never tied adds an empty list, so the callback is not called and
  // the part is still returned.
  for (u32 sector : part_sectors_[part]) {
    if (g.Call(game::WalkCallback{callback}, sector, data) == 0) break;
  }
  return part;
}

u32 WorldFixture::SectorForAllParts(Env& g, u32 sector, u32 callback, u32 data) {
  for (u32 part : sector_parts_[sector]) {
    if (g.Call(game::WalkCallback{callback}, part, data) == 0) break;
  }
  return sector;
}

u32 WorldFixture::PartWorldSphere(u32 part) {
  return part + 44;
}

u32 WorldFixture::SyncFrames(Env& g) {
  ++frame_syncs;
  // Read at the moment of the call, which lets a test tell whether the query changed the stamp
  // before or after synchronising the frames.
  stamps_at_sync.push_back(g.Load<u32>(game::kEngineGlobals + kQueryStampOffset));
  return 1;
}

u32 WorldFixture::Recorded(QueryHit hit) {
  hits.push_back(hit);
  // The hit is stored before the comparison, so hit_stop_at 1 stops at the first hit, and 0 never
  // matches because the size is at least 1 here. Hits left over from an earlier query count too.
  return hits.size() == hit_stop_at ? 0 : 1;
}

u32 WorldFixture::RecordSector(u32 /*query*/, u32 sector, u32 data) {
  EXPECT_EQ(data, kData);
  return Recorded({sector, 0, 0.0f});
}

u32 WorldFixture::RecordTriangle(Env& g, u32 /*query*/, u32 sector, u32 record, f32 distance,
                                 u32 data) {
  EXPECT_EQ(data, kData);
  std::array<float, 6> r;
  for (uint32_t i = 0; i < 6; ++i) r[i] = g.Load<f32>(record + 4 * i);
  // Records and hits grow together here, so records[i] belongs to hits[i] as long as only triangle
  // queries have run since both were empty.
  records.push_back(r);
  const game::CollisionTriangle t = g[Guest<game::CollisionTriangle>{record}];
  return Recorded({sector, static_cast<uint32_t>(s32{t.index()}), distance});
}

u32 WorldFixture::RecordPart(u32 /*query*/, u32 sector, u32 part, f32 distance, u32 data) {
  EXPECT_EQ(data, kData);
  return Recorded({sector, part, distance});
}

}  // namespace qv::testing
