#pragma once
// The run-time collision data of world sectors: built from a sector's triangles, tested,
// shifted and freed, for one sector or for every sector of a world.

#include "runtime/guest.h"

namespace qv::game {

u32 SectorBuildCollision(Env& g, u32 sector, u32 unused);
u32 SectorDestroyCollisionCallback(Env& g, u32 sector, u32 data);
u32 SectorHasCollision(Env& g, u32 sector);
// The context is {word handed on, u32 failed}.
u32 SectorBuildCollisionCallback(Env& g, u32 sector, u32 context);
u32 SectorDestroyCollisionIfTriangles(Env& g, u32 sector, u32 data);
u32 SectorAnyCollisionCallback(Env& g, u32 sector, u32 flag);
// Builds every sector with triangles up to the first that fails: the world, or NULL.
u32 VisitWithCallbackA(Env& g, u32 world, u32 word);
u32 VisitWithCallbackB(Env& g, u32 world);
u32 VisitWithCallbackC(Env& g, u32 world);
u32 SectorCollisionShift(Env& g, u32 sector, u32 vector);
u32 WorldCollisionShift(Env& g, u32 world);

}  // namespace qv::game
