#pragma once
// World membership: models and lights entered in worlds through their world records
// (plugin 0x509), model parts and local lights tied to the leaf sectors their bounds reach
// and re-tied whenever their frames are synchronised, and the walks over those ties.

#include "engine/worlds/world_records.h"
#include "runtime/guest.h"

namespace qv::game {

using TieWalkFn = GuestFn<u32(u32, u32)>;

u32 WorldAddModel(Env& g, u32 world, u32 model);
u32 WorldRemoveModel(Env& g, u32 world, u32 model);
u32 WorldAddLight(Env& g, u32 world, u32 light);
u32 WorldRemoveLight(Env& g, u32 world, u32 light);
u32 WorldRemoveModelPart(Env& g, u32 world, u32 part);
u32 ModelPartSetWorld(Env& g, u32 world, u32 part);
u32 ModelGetWorld(Env& g, u32 model);
u32 LightGetWorld(Env& g, u32 light);
u32 ModelPartGetWorld(Env& g, u32 part);
u32 ModelPartTie(Env& g, u32 world, u32 part);
u32 ModelPartUntieAll(Env& g, u32 part);
u32 LightUntieAll(Env& g, u32 light);
u32 ModelPartTieFree(Env& g, u32 tie);
u32 LightTieFree(Env& g, u32 tie);
u32 ModelPartWorldSync(Env& g, u32 part);
u32 LightWorldSync(Env& g, u32 light);
u32 ModelPartForAllSectors(Env& g, u32 part, TieWalkFn callback, u32 data);
u32 SectorForAllModelParts(Env& g, u32 sector, TieWalkFn callback, u32 data);
u32 SectorForAllModelPartsBoth(Env& g, u32 sector, TieWalkFn callback, u32 data);
u32 SectorForAllLights(Env& g, u32 sector, TieWalkFn callback, u32 data);
u32 LightForAllSectors(Env& g, u32 light, TieWalkFn callback, u32 data);

// A part's and a model's world records copy nothing and a model's has nothing to destruct:
// the registry's defaults stand for those roles.
u32 ModelPartWorldDataConstruct(Env& g, u32 part, u32 offset, u32 size);
u32 ModelPartWorldDataDestruct(Env& g, u32 part, u32 offset, u32 size);
u32 ModelWorldDataConstruct(Env& g, u32 model, u32 offset, u32 size);
u32 ModelWorldDataCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);
u32 LightWorldDataConstruct(Env& g, u32 light, u32 offset, u32 size);
u32 LightWorldDataDestruct(Env& g, u32 light, u32 offset, u32 size);
u32 LightWorldDataCopy(Env& g, u32 destination, u32 source, u32 offset, u32 size);

// Walks a list with a cursor node (8 bytes of guest memory) put in after the current entry,
// so that the visit may unlink it or others; visit(node) gives false to stop. False when it
// stopped.
template <typename Visit>
bool WalkWithCursor(Env& g, u32 head, u32 cursor, Visit visit) {
  u32 node = g[Guest<ListLink>{head}].next();
  while (node != head) {
    const ListLink n = g[Guest<ListLink>{node}];
    const ListLink c = g[Guest<ListLink>{cursor}];
    c.next() = u32{n.next()};
    c.previous() = node;
    g[Guest<ListLink>{n.next()}].previous() = cursor;
    n.next() = cursor;
    const bool go = visit(node);
    const u32 next = c.next();
    const u32 previous = c.previous();
    g[Guest<ListLink>{previous}].next() = next;
    g[Guest<ListLink>{next}].previous() = previous;
    if (!go) return false;
    node = next;
  }
  return true;
}

}  // namespace qv::game
