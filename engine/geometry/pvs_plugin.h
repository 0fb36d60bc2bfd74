#pragma once
// The visibility plugin's registration with the world and world-sector registries, its
// record constructors and destructors, and its extension data in the world stream.

#include "runtime/guest.h"

namespace qv::game {

u32 PvsPluginAttach(Env& g);
u32 PvsWorldConstruct(Env& g, u32 world, u32 offset, u32 size);
u32 PvsWorldDestruct(Env& g, u32 world, u32 offset, u32 size);
u32 PvsSectorConstruct(Env& g, u32 sector, u32 offset, u32 size);
u32 PvsSectorDestruct(Env& g, u32 sector, u32 offset, u32 size);
u32 PvsWorldStreamSize(Env& g, u32 world, u32 offset, u32 size);
u32 PvsWorldStreamWrite(Env& g, u32 stream, u32 length, u32 world, u32 offset, u32 size);
u32 PvsWorldStreamRead(Env& g, u32 stream, u32 length, u32 world, u32 offset, u32 size);
u32 PvsSectorStreamSize(Env& g, u32 sector, u32 offset, u32 size);
u32 PvsSectorStreamWrite(Env& g, u32 stream, u32 length, u32 sector, u32 offset, u32 size);
// NULL, with the sector left without a set, when the set cannot be allocated.
u32 PvsSectorStreamRead(Env& g, u32 stream, u32 length, u32 sector, u32 offset, u32 size);
u32 PvsSectorReleaseSet(Env& g, u32 sector);

}  // namespace qv::game
