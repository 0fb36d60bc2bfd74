#pragma once
// The level's two object lists, billboards and simulated bodies, each addressed by ids
// whose range tells the kind, and the level-object manager's methods that find, create,
// copy, place, move, turn and remove an object by its id or node. The manager's `this` is
// kept in the frame only: the lists are guest globals.

#include "game/bodies/billboard_objects.h"
#include "game/bodies/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct LevelObjectManager;

// The id ranges of the two lists, inclusive.
inline constexpr u32 kBillboardIdFirst = 0x7000000;
inline constexpr u32 kBillboardIdLast = 0x70FFFFF;
inline constexpr u32 kBodyIdFirst = 0x7100000;
inline constexpr u32 kBodyIdLast = 0x7F000FF;

constexpr bool IsBillboardId(u32 id) {
  return id >= kBillboardIdFirst && id <= kBillboardIdLast;
}
constexpr bool IsBodyId(u32 id) {
  return id >= kBodyIdFirst && id <= kBodyIdLast;
}

// The list routines.
u32 LevelObjectListA(Env& g);
u32 LevelObjectListB(Env& g);
void BillboardListReset(Env& g);
void SimBodyListReset(Env& g);
void LevelListCReset(Env& g);
u32 LevelObjectFindInList(Env& g, u32 head, u32 id);
u32 BillboardNodePosition(Env& g, Guest<LevelObjectNode> node);

// The manager's methods.
u32 LevelObjectFindById(Env& g, Guest<LevelObjectManager> self, u32 id);
u32 LevelObjectFirst(Env& g, Guest<LevelObjectManager> self);
u32 LevelObjectListHeadByKind(Env& g, Guest<LevelObjectManager> self, u32 kind);
u32 LevelObjectNext(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node);
u32 LevelObjectCreate(Env& g, Guest<LevelObjectManager> self, u32 kind, u32 source, u32 fixed_id);
u32 LevelObjectCloneById(Env& g, Guest<LevelObjectManager> self, u32 id);
u32 LevelObjectRemoveById(Env& g, Guest<LevelObjectManager> self, u32 id);
void LevelObjectSetTransform(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node,
                             u32 vector);
void LevelObjectMove(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node,
                     u32 vector);
void LevelObjectFloatUpdate(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node,
                            u32 mask, u32 value);
u32 LevelObjectGetAngles(Env& g, Guest<LevelObjectManager> self, u32 result,
                         Guest<LevelObjectNode> node);
u32 LevelObjectGetPosition(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node);
u32 LevelObjectGetBounds(Env& g, Guest<LevelObjectManager> self, u32 result, u32 id);

}  // namespace qv::game
