/*
 * Describes guest memory by fixed byte offsets: a record is a view on an address, its Field
 * accessors reach single values, and accessors returning a Guest give the address of an embedded
 * structure. Offsets and record sizes are therefore layout, and moving one changes what is read.
 * Links between objects are plain 32-bit guest addresses. The inline functions at the end find
 * plugin data by adding an offset word, stored when the plugin was registered or opened, to the
 * engine globals or to the object, so they are valid only after that step.
 */
#pragma once
// The records of worlds: the world with its sector tree of plane sectors and world sectors,
// the world module's list of live worlds, the ties between sectors and the parts and lights
// that reach them, the world records of parts, models, lights and cameras, and the structs
// of the world chunk.

#include "engine/core/image_data.h"
#include "engine/pipelines/bounding_boxes.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/materials.h"
#include "runtime/guest.h"

namespace qv::game {

// The type byte comes first, which is how the selection callbacks recognise a world. The embedded
// parts fill the gaps between fields: the box at 80 takes 24 bytes and ends where the factors
// begin at 104.
struct World : GuestRecord<124> {
  auto type() const { return Field<u8, 0>(); }
  auto sub_type() const { return Field<u8, 1>(); }
  auto object_flags() const { return Field<u8, 2>(); }
  auto private_flags() const { return Field<u8, 3>(); }
  auto parent() const { return Field<u32, 4>(); }
  auto format() const { return Field<u32, 8>(); }
  auto sector_order() const { return Field<u32, 12>(); }
  Guest<MaterialList> materials() const { return {Address() + 16}; }
  // Address of the top node of the tree, which may be a plane or directly a sector; IsWorldSector
  // tells which.
  auto root() const { return Field<u32, 28>(); }
  auto set_count() const { return Field<u32, 32>(); }
  auto model_count() const { return Field<u32, 36>(); }
  auto model_cursor() const { return Field<u32, 40>(); }
  Guest<ListLink> models() const { return {Address() + 44}; }
  Guest<ListLink> local_lights() const { return {Address() + 52}; }
  Guest<ListLink> global_lights() const { return {Address() + 60}; }
  Guest<Vec3> origin() const { return {Address() + 68}; }
  Guest<Box> box() const { return {Address() + 80}; }
  Guest<SurfaceFactors> factors() const { return {Address() + 104}; }
  auto render_callback() const { return Field<GuestFn<u32(u32)>, 116>(); }
  auto pipeline() const { return Field<u32, 120>(); }
};

// A leaf of the tree. It shares its first word, the type, with PlaneSector, so a node can be
// tested before its kind is known.
struct WorldSector : GuestRecord<146> {
  auto type() const { return Field<s32, 0>(); }
  auto triangles() const { return Field<u32, 4>(); }  // 8 bytes {u16 material, u16 v0, v1, v2}
  auto vertices() const { return Field<u32, 8>(); }   // 12-byte points
  auto normals() const { return Field<u32, 12>(); }
  // Eight addresses of 4 bytes fill 16 to 47, so prelight follows at 48; the length has to agree
  // with kSectorTextureSets.
  auto texture_sets() const { return Field<u32[8], 16>(); }
  auto prelight() const { return Field<u32, 48>(); }
  auto instance() const { return Field<u32, 52>(); }
  Guest<ListLink> first_parts() const { return {Address() + 56}; }
  Guest<ListLink> second_parts() const { return {Address() + 64}; }
  Guest<ListLink> lights() const { return {Address() + 72}; }
  Guest<Box> space_box() const { return {Address() + 80}; }
  Guest<Box> bounds() const { return {Address() + 104}; }
  auto cell_tree() const { return Field<u32, 128>(); }
  auto mesh_header() const { return Field<u32, 132>(); }
  auto pipeline() const { return Field<u32, 136>(); }
  // This and the two counts are 16 bits wide, while the stream record carries them as 32-bit
  // words.
  auto material_base() const { return Field<u16, 140>(); }
  auto vertex_count() const { return Field<u16, 142>(); }
  auto triangle_count() const { return Field<u16, 144>(); }
};
constexpr u32 kSectorTriangleSize = 8;
constexpr u32 kSectorVertexSize = 12;
constexpr u32 kSectorTextureSets = 8;

// An inner node of a world's sector tree, whose leaves are the sectors (a negative type):
// the split axis as a byte offset into a vector (0, 4, 8).
struct PlaneSector : GuestRecord<24> {
  auto type() const { return Field<s32, 0>(); }
  auto value() const { return Field<f32, 4>(); }
  auto left() const { return Field<u32, 8>(); }
  auto right() const { return Field<u32, 12>(); }
  auto left_extent() const { return Field<f32, 16>(); }
  auto right_extent() const { return Field<f32, 20>(); }
};
constexpr s32 kWorldSectorType = -1;
// A node of this type is let go by the destroy walk without further work.
constexpr s32 kReleasedSectorType = -2;

// Tests the sign instead of comparing with -1, so a node of type -2 counts as a sector too, while
// the plane types 0, 4 and 8 do not.
inline bool IsWorldSector(const Env& g, u32 node) {
  return g.Load<s32>(node) < 0;
}

// Private flag bit 0: the world and its sectors are one block.
constexpr u8 kWorldOneBlock = 0x01;
constexpr u8 kObjectWorldType = 7;
constexpr u32 kWorldStrips = 0x01;
constexpr u32 kWorldPrelight = 0x08;
constexpr u32 kWorldNormals = 0x10;
constexpr u32 kWorldOneSet = 0x04;
constexpr u32 kWorldManySets = 0x80;
// Places the set count from bit 16 upwards, below kWorldNative at bit 24, which leaves eight bits
// between them.
constexpr u32 kWorldSetCountShift = 16;
constexpr u32 kWorldNative = 0x01000000;
constexpr u32 kWorldInstancing = 0x02000000;
constexpr u32 kWorldSeparateExtents = 0x40000000;
constexpr u32 kFarToNear = 2;
// The tree walks hold this many pending subtrees, one for every plane level a stream may
// hold.
constexpr u32 kSectorStackDepth = 64;

// The world module's block in the engine globals.
struct WorldModuleData : GuestRecord<12> {
  auto pool() const { return Field<Guest<FixedPool>, 0>(); }
  // Head of the list of WorldListEntry links, embedded in the block; its address marks both the
  // start and the end of a walk.
  Guest<ListLink> worlds() const { return {Address() + 4}; }
};
// One listed world. The list runs through the link, so a node's address less kLinkOffset gives the
// entry.
struct WorldListEntry : GuestRecord<16> {
  auto world() const { return Field<u32, 0>(); }
  auto size() const { return Field<u32, 4>(); }
  Guest<ListLink> link() const { return {Address() + kLinkOffset}; }
  static constexpr u32 kLinkOffset = 8;
};

// Joins one sector to one part or light and sits in two lists at once, one through each link. With
// sector_link at offset 0, a node of that list is the tie's own address; a node of the other list
// lies 12 bytes in.
struct SectorTie : GuestRecord<24> {
  Guest<ListLink> sector_link() const { return {Address()}; }
  auto object() const { return Field<u32, 8>(); }
  Guest<ListLink> object_link() const { return {Address() + kObjectLinkOffset}; }
  auto sector() const { return Field<u32, 20>(); }
  static constexpr u32 kObjectLinkOffset = 12;
};

// Two pools of the same 24-byte tie, kept apart for parts and lights. A null handle means the pool
// is not open.
struct TiePools : GuestRecord<8> {
  auto parts() const { return Field<Guest<FixedPool>, 0>(); }
  auto lights() const { return Field<Guest<FixedPool>, 4>(); }
};
// At 24 bytes a tie, a block holds 2400 bytes of part ties or 480 bytes of light ties.
constexpr u32 kPartTiesPerBlock = 100;
constexpr u32 kLightTiesPerBlock = 20;

// Plugin data placed inside each model part. WorldMembershipAttach registers its kSize, so adding
// a field here also enlarges the space requested.
struct ModelPartWorldData : GuestRecord<8> {
  auto world() const { return Field<u32, 0>(); }
  auto saved_sync() const { return Field<GuestFn<u32(u32)>, 4>(); }
};
struct ModelWorldData : GuestRecord<4> {
  auto world() const { return Field<u32, 0>(); }
};
struct LightWorldData : GuestRecord<8> {
  auto world() const { return Field<u32, 0>(); }
  auto saved_sync() const { return Field<GuestFn<u32(u32)>, 4>(); }
};
// Plugin data of a camera, 28 bytes. The sectors word is the address of an array kept elsewhere,
// with capacity and count beside it.
struct CameraWorldData : GuestRecord<28> {
  auto sectors() const { return Field<u32, 0>(); }
  auto capacity() const { return Field<s32, 4>(); }
  auto count() const { return Field<s32, 8>(); }
  auto world() const { return Field<u32, 12>(); }
  auto saved_begin_update() const { return Field<u32, 16>(); }
  auto saved_end_update() const { return Field<u32, 20>(); }
  auto saved_sync() const { return Field<GuestFn<u32(u32)>, 24>(); }
};
constexpr s32 kVisibleSectorsGrowth = 50;

// The world chunk's struct.
struct WorldStreamHeader : GuestRecord<52> {
  auto root_is_sector() const { return Field<u32, 0>(); }
  Guest<Vec3> origin() const { return {Address() + 4}; }
  Guest<SurfaceFactors> factors() const { return {Address() + 16}; }
  auto triangle_count() const { return Field<u32, 28>(); }
  auto vertex_count() const { return Field<u32, 32>(); }
  auto plane_count() const { return Field<u32, 36>(); }
  auto sector_count() const { return Field<u32, 40>(); }
  auto tree_bytes() const { return Field<u32, 44>(); }
  auto format() const { return Field<u32, 48>(); }
};
// Same size as PlaneSector but not interchangeable with it: the words at 8 and 12 say whether a
// child is a sector, where the node in memory holds the children's addresses.
struct PlaneStreamRecord : GuestRecord<24> {
  auto axis() const { return Field<u32, 0>(); }
  auto value() const { return Field<f32, 4>(); }
  auto left_is_sector() const { return Field<u32, 8>(); }
  auto right_is_sector() const { return Field<u32, 12>(); }
  auto left_extent() const { return Field<f32, 16>(); }
  auto right_extent() const { return Field<f32, 20>(); }
};
// Stream form of a sector, with its counts and box corners; the arrays that WorldSector points to
// have no place in this struct.
struct SectorStreamRecord : GuestRecord<44> {
  auto material_base() const { return Field<u32, 0>(); }
  auto triangle_count() const { return Field<u32, 4>(); }
  auto vertex_count() const { return Field<u32, 8>(); }
  Guest<Vec3> minimum() const { return {Address() + 12}; }
  Guest<Vec3> maximum() const { return {Address() + 24}; }
  auto has_tree() const { return Field<u32, 36>(); }
  auto reserved() const { return Field<u32, 40>(); }
};
constexpr u32 kChunkWorldSector = 9;
constexpr u32 kChunkPlaneSector = 10;
constexpr u32 kChunkWorld = 11;
constexpr u32 kCellTreeRecordSize = 384;
constexpr u32 kCellTreeLastNode = 127;

constexpr u32 kWorldMembershipPlugin = 0x509;
constexpr u32 kPipelineSelectionPlugin = 0x1F;
constexpr u32 kErrorModelInWorld = 3;
constexpr u32 kErrorModelInNoWorld = 4;

inline Guest<PluginRegistry> WorldRegistry() {
  return {kWorldRegistry};
}
inline Guest<PluginRegistry> WorldSectorRegistry() {
  return {kWorldSectorRegistry};
}
// Reads the offset on every call, so the result follows the word WorldModuleOpen stores and is
// meaningless before then.
inline WorldModuleData WorldModuleBlock(const Env& g) {
  return g[Guest<WorldModuleData>{kEngineGlobals + g.Load<u32>(kWorldModuleOffset)}];
}
inline TiePools TiePoolsBlock(const Env& g) {
  return g[Guest<TiePools>{kEngineGlobals + g.Load<u32>(kTiePoolsOffset)}];
}
// The data lies inside the part itself: a part at 0x2000 with a stored offset of 0x70 has it at
// 0x2070. The helpers for models, lights and cameras work alike, each with its own offset word.
inline ModelPartWorldData PartWorldData(const Env& g, u32 part) {
  return g[Guest<ModelPartWorldData>{part + g.Load<u32>(kModelPartWorldDataOffset)}];
}
inline ModelWorldData ModelWorld(const Env& g, u32 model) {
  return g[Guest<ModelWorldData>{model + g.Load<u32>(kModelWorldDataOffset)}];
}
inline LightWorldData LightWorld(const Env& g, u32 light) {
  return g[Guest<LightWorldData>{light + g.Load<u32>(kLightWorldDataOffset)}];
}
inline CameraWorldData CameraWorld(const Env& g, u32 camera) {
  return g[Guest<CameraWorldData>{camera + g.Load<u32>(kCameraWorldDataOffset)}];
}
// The tie whose object link is the node.
inline u32 TieOfObjectNode(u32 node) {
  // For example, an object link at 0x300C belongs to the tie at 0x3000.
  return node - SectorTie::kObjectLinkOffset;
}

}  // namespace qv::game
