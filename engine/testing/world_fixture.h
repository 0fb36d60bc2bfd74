#pragma once
// The collision fixture with worlds to query: a builder of sector trees (split nodes and
// leaf sectors with triangles, vertices, boxes, stored triangle trees and collision slots)
// and of model parts (flags, world spheres and the sectors they are tied to); fakes of the
// world module's sector and part walks and of the part sphere over them; the collision
// plugin's offsets, K1 and the query kind table planted (1 point, 2 segment, 3 sphere, 4
// box, 5 model part); and user callbacks that record what the queries hand them.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/collision/query_records.h"
#include "engine/testing/collision_fixture.h"

namespace qv::testing {

constexpr uint32_t kSectorSize = 0x160;
constexpr uint32_t kSectorSlotOffset = 0x150;
constexpr uint32_t kPartSize = 0x80;
constexpr uint32_t kPartStampOffset = 0x60;
constexpr uint32_t kQueryStampOffset = 0x400;
constexpr uint32_t kQueryPoint = 1, kQuerySegment = 2, kQuerySphere = 3, kQueryBox = 4,
                   kQueryPart = 5;

struct HostSector {
  std::vector<HostPoint> vertices;
  std::vector<std::array<uint16_t, 3>> triangles;
  HostPoint max{}, min{};
};

// A stored triangle tree node: {head byte, split vertex, first triangle}.
using StoredNode = std::array<uint8_t, 3>;
inline StoredNode StoredLeaf(uint8_t count, uint8_t first) {
  return {count, 0, first};
}
inline StoredNode StoredSplit(uint8_t axis, uint8_t count, uint8_t vertex, uint8_t first) {
  return {static_cast<uint8_t>(0x80 | axis << 5 | count), vertex, first};
}

// What a user callback was handed: the sector, the triangle index or the part (0 for a
// sector query) and the distance.
struct QueryHit {
  uint32_t sector;
  uint32_t item;
  float distance;
  friend bool operator==(const QueryHit&, const QueryHit&) = default;
};

class WorldFixture : public CollisionFixture {
 protected:
  void SetUp() override;

  uint32_t Split(uint32_t axis, float left_value, float right_value, uint32_t left, uint32_t right);
  uint32_t Sector(const HostSector& sector);
  uint32_t World(uint32_t root, const HostPoint& max, const HostPoint& min);
  // Nodes from heap number 0 (not read) on.
  uint32_t SetStoredTree(uint32_t sector, const std::vector<StoredNode>& nodes);
  // The sector's run-time collision data through game::SectorBuildCollision.
  void BuildCollision(uint32_t sector);
  uint32_t SlotOf(uint32_t sector) { return env().Load<u32>(sector + kSectorSlotOffset); }
  uint32_t Part(uint8_t flags, const HostPoint& centre, float radius);
  void Tie(uint32_t part, uint32_t sector);
  uint32_t PartStamp(uint32_t part) { return env().Load<u32>(part + kPartStampOffset); }
  uint32_t QueryStamp();

  // A query record of the kind with up to six floats of shape, or a part.
  uint32_t Query(uint32_t kind, std::initializer_list<float> shape);
  uint32_t PartQuery(uint32_t part);

  // Checked calls of the three queries with the recording callbacks.
  uint32_t QuerySectors(uint32_t world, uint32_t query);
  uint32_t QueryTriangles(uint32_t world, uint32_t query);
  uint32_t QueryParts(uint32_t world, uint32_t query);

  // The recording callbacks: each gives NULL at the call numbered stop_at (1 the first).
  uint32_t sector_callback = 0, triangle_callback = 0, part_callback = 0;
  std::vector<QueryHit> hits;
  // The normal and the point of every triangle record handed over.
  std::vector<std::array<float, 6>> records;
  uint32_t hit_stop_at = 0;
  uint32_t frame_syncs = 0;
  // The query stamp each frame synchronisation found.
  std::vector<uint32_t> stamps_at_sync;

 private:
  static u32 WorldForAllSectors(Env& g, u32 world, u32 callback, u32 data);
  u32 PartForAllSectors(Env& g, u32 part, u32 callback, u32 data);
  u32 SectorForAllParts(Env& g, u32 sector, u32 callback, u32 data);
  static u32 PartWorldSphere(u32 part);
  u32 SyncFrames(Env& g);
  u32 RecordSector(u32 query, u32 sector, u32 data);
  u32 RecordTriangle(Env& g, u32 query, u32 sector, u32 record, f32 distance, u32 data);
  u32 RecordPart(u32 query, u32 sector, u32 part, f32 distance, u32 data);
  u32 Recorded(QueryHit hit);

  std::map<uint32_t, std::vector<uint32_t>> part_sectors_;
  std::map<uint32_t, std::vector<uint32_t>> sector_parts_;
};

}  // namespace qv::testing
