#pragma once
// The functions of the world, model and frame modules and of the collision-tree module that
// the collision queries call, at their table addresses.

#include "engine/symbols.h"
#include "runtime/guest.h"

namespace qv::game {

// (world, sector callback, data), (part, sector callback, data), (sector, part callback,
// data): each gives its first argument.
inline constexpr GuestFn<u32(u32, u32, u32)> kWorldForAllSectors{
    SymbolAddress("game::WorldForAllSectors")};
inline constexpr GuestFn<u32(u32, u32, u32)> kModelPartForAllSectors{
    SymbolAddress("game::ModelPartForAllSectors")};
inline constexpr GuestFn<u32(u32, u32, u32)> kSectorForAllModelParts{
    SymbolAddress("game::SectorForAllModelParts")};
// (part) -> its world sphere {centre, radius}.
inline constexpr GuestFn<u32(u32)> kModelPartGetWorldSphere{
    SymbolAddress("game::ModelPartGetWorldSphere")};
inline constexpr GuestFn<u32()> kFramesSyncAllDirty{SymbolAddress("game::FramesSyncAllDirty")};

// (vertex count, vertices, triangle count, triangles) -> the data or NULL.
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kCollisionDataBuild{
    SymbolAddress("game::CollisionDataCreate")};
inline constexpr GuestFn<void(u32)> kCollisionDataDestroy{
    SymbolAddress("game::CollisionDataDestroy")};
// (tree, vector).
inline constexpr GuestFn<u32(u32, u32)> kCollisionTreeShift{
    SymbolAddress("game::CollisionTreeTranslate")};
// (tree, segment, slopes, leaf callback, data) and (tree, box, leaf callback, data).
inline constexpr GuestFn<u32(u32, u32, u32, u32, u32)> kCollisionTreeForAllLineLeaves{
    SymbolAddress("game::CollisionTreeForLineLeaves")};
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kCollisionTreeForAllBoxLeaves{
    SymbolAddress("game::CollisionTreeForBoxLeaves")};
// (box, v0, v1, v2) and (sphere, v0, v1, v2, normal out, distance out).
inline constexpr GuestFn<u32(u32, u32, u32, u32)> kSegmentBoxTest{
    SymbolAddress("game::TriangleBoxTest")};
inline constexpr GuestFn<u32(u32, u32, u32, u32, u32, u32)> kSweptBoxTest{
    SymbolAddress("game::SphereTriangleTest")};

}  // namespace qv::game
