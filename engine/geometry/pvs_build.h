#pragma once
// The build of a world's visibility sets around a sector sampler: numbering, zeroed sets,
// collision data and occluders made ready, progress messages, and the plugin's small
// controls (progress callback, build options, clearing a world's visibility data).

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

u32 PvsCreate(Env& g, u32 world, u32 sampler, u32 spacing);
u32 PvsCreateForSector(Env& g, u32 world, u32 sector, u32 sampler, u32 spacing);
u32 PvsCreateSectorCallback(Env& g, u32 sector, u32 context);
// A set the allocate hook cannot give leaves the sector its index and no set.
u32 PvsSectorAllocateSet(Env& g, u32 sector);
u32 PvsWorldClear(Env& g, u32 world);
u32 PvsGetProgressCallback(Env& g, u32 world);
u32 PvsSetProgressCallback(Env& g, u32 world, u32 callback);
u32 PvsSetUseCollisionData(Env& g, u32 value);
u32 PvsSetOneSidedOccluders(Env& g, u32 value);

}  // namespace qv::game
