/*
 * Finds, walks, creates and changes level objects, which live in two linked lists in guest memory:
 * billboards in list A and simulated bodies in list B. An object's id alone tells its list, so
 * most calls test the id against the two ranges and pass the work to the matching billboard or
 * body routine. A walk starts with LevelObjectFirst and goes on with LevelObjectNext, which joins
 * the two lists into one sequence. The manager argument only goes into the guest frame; the list
 * heads are global words. List C is only reset here.
 */
#include "game/bodies/level_object_lists.h"

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/bodies/billboard_objects.h"
#include "game/bodies/body_list.h"
#include "game/bodies/level_objects_manager.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/records/world_root.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"

namespace qv::game {
namespace {

// The kinds run opposite to the list letters: kind 1 is list B and kind 2 is list A.
constexpr u32 kKindBody = 1;
constexpr u32 kKindBillboard = 2;
constexpr u32 kAnglesBytes = 12;
constexpr u32 kBoundsBytes = 24;

u32 IdOf(const Env& g, Guest<LevelObjectNode> node) {
  return g[node].id();
}

}  // namespace

u32 LevelObjectListA(Env& g) {
  return g.Load<u32>(kBillboardListHead);
}

u32 LevelObjectListB(Env& g) {
  return g.Load<u32>(kBodyListHead);
}

// Only the three words are cleared. No node is destroyed, so nodes still linked can no longer be
// reached through the head afterwards.
void BillboardListReset(Env& g) {
  for (u32 w : {kBillboardListHead, kBillboardCount, kBillboardIdCounter}) g.Store<u32>(w, 0);
}

void SimBodyListReset(Env& g) {
  // One fill covers the head and the 12 bytes after it, so those words must stay adjacent.
  GuestMemset(g, kBodyListHead, 0, 16);
}

void LevelListCReset(Env& g) {
  for (u32 i = 0; i < 5; ++i) g.Store<u32>(kTranslucentState.address + 4 * i, 0);
}

// Returns the first node with the id, or 0 for an empty list or an unknown id. The walk ends only
// at a zero link, so a list must never be circular.
u32 LevelObjectFindInList(Env& g, u32 head, u32 id) {
  for (u32 node = head; node != 0; node = g[Guest<LevelObjectNode>{node}].next()) {
    if (g[Guest<LevelObjectNode>{node}].id() == id) return node;
  }
  return 0;
}

// Gives the guest address of the position inside the frame's matrix, not a copy, so it is of use
// only as long as that frame exists. The node must be a billboard with a model; nothing is checked
// on the way.
u32 BillboardNodePosition(Env& g, Guest<LevelObjectNode> node) {
  const u32 model = g[Guest<Billboard>{g[node].object()}].model();
  return g[g[Guest<Model>{model}].frame().Get()].modelling().address + Matrix::kPosition;
}

u32 LevelObjectFindById(Env& g, Guest<LevelObjectManager> self, u32 id) {
  GuestFrame frame(g, self.address, 0);
  if (IsBillboardId(id)) return LevelObjectFindInList(g, LevelObjectListA(g), id);
  if (IsBodyId(id)) return LevelObjectFindInList(g, LevelObjectListB(g), id);
  return 0;
}

u32 LevelObjectFirst(Env& g, Guest<LevelObjectManager> self) {
  GuestFrame frame(g, self.address, 0);
  const u32 head = LevelObjectListA(g);
  return head != 0 ? head : LevelObjectListB(g);
}

u32 LevelObjectListHeadByKind(Env& g, Guest<LevelObjectManager> self, u32 kind) {
  GuestFrame frame(g, self.address, 0);
  if (kind == kKindBody) return LevelObjectListB(g);
  if (kind == kKindBillboard) return LevelObjectListA(g);
  return 0;
}

// Reads the node's own id and link, so a caller that removes objects while walking must fetch the
// next node first.
u32 LevelObjectNext(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node) {
  GuestFrame frame(g, self.address, 0);
  const u32 id = IdOf(g, node);
  if (id < kBillboardIdFirst || id > kBodyIdLast) return 0;
  const u32 next = g[node].next();
  // The last billboard leads on to the head of list B. The last body has a zero link, which ends
  // the walk, as does an empty list B.
  if (id <= kBillboardIdLast && next == 0) return LevelObjectListB(g);
  return next;
}

// An unknown kind gives 0. For a body, fixed_id only selects the spawn routine, and its value is
// not passed on; for a billboard it is ignored.
u32 LevelObjectCreate(Env& g, Guest<LevelObjectManager> self, u32 kind, u32 source, u32 fixed_id) {
  GuestFrame frame(g, self.address, 0);
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  if (kind == kKindBillboard) return g.Call(sym::game::BillboardCreate, world, source);
  if (kind != kKindBody) return 0;
  return fixed_id != 0 ? SimBodySpawnFixedId(g, world, source) : SimBodySpawn(g, world, source);
}

u32 LevelObjectCloneById(Env& g, Guest<LevelObjectManager> self, u32 id) {
  GuestFrame frame(g, self.address, 0);
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  const u32 node = LevelObjectFindById(g, self, id);
  // An id in range without its node has nothing to copy from.
  if (node == 0) return 0;
  if (IsBillboardId(id)) return g.Call(sym::game::BillboardClone, node);
  if (IsBodyId(id)) return SimBodyClone(g, world, Guest<LevelObjectNode>{node});
  return 0;
}

// The result is 0 whether or not something was removed, so callers cannot learn the outcome from
// it.
u32 LevelObjectRemoveById(Env& g, Guest<LevelObjectManager> self, u32 id) {
  GuestFrame frame(g, self.address, 0);
  const u32 world = CurrentEngineWorldUnchecked(g).address;
  if (IsBillboardId(id)) g.Call(sym::game::BillboardDestroyById, world, id);
  if (IsBodyId(id)) SimBodyDestroyById(g, world, id);
  return 0;
}

void LevelObjectSetTransform(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node,
                             u32 vector) {
  GuestFrame frame(g, self.address, 0);
  if (IsBillboardId(IdOf(g, node))) g.Call(sym::game::BillboardSetPosition, node.address, vector);
  if (IsBodyId(IdOf(g, node))) g.Call(sym::game::TransformThunk, node.address, vector);
}

// Bodies take the vector as a motion. Billboards go through the same call as in
// LevelObjectSetTransform, so for them it is a position.
void LevelObjectMove(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node,
                     u32 vector) {
  GuestFrame frame(g, self.address, 0);
  if (IsBillboardId(IdOf(g, node))) g.Call(sym::game::BillboardSetPosition, node.address, vector);
  if (IsBodyId(IdOf(g, node))) g.Call(sym::game::SimBodyApplyMotionThunk, node.address, vector);
}

// Has no effect on a billboard.
void LevelObjectFloatUpdate(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node,
                            u32 mask, u32 value) {
  GuestFrame frame(g, self.address, 0);
  if (IsBodyId(IdOf(g, node)))
    g.Call(sym::game::SimBodyFloatUpdateThunk, node.address, mask, value);
}

u32 LevelObjectGetAngles(Env& g, Guest<LevelObjectManager> self, u32 result,
                         Guest<LevelObjectNode> node) {
  GuestFrame frame(g, self.address, 2 * kAnglesBytes);
  // The frame's 24 bytes hold two buffers of 12. The body routine fills the lower one, which is
  // then copied over the zeroed upper one, so a node that is not a body yields three zero angles.
  const u32 angles = frame.Local(4 + kAnglesBytes, kAnglesBytes);
  const u32 returned = angles - kAnglesBytes;
  GuestMemset(g, angles, 0, kAnglesBytes);
  if (IsBodyId(IdOf(g, node))) {
    g.Call(sym::game::SimBodyGetAnglesThunk, returned, node.address);
    GuestMemcpy(g, angles, returned, kAnglesBytes);
  }
  GuestMemcpy(g, result, angles, kAnglesBytes);
  return result;
}

// Returns an address rather than a copy, and 0 when the id lies in neither range, so callers must
// test it before reading.
u32 LevelObjectGetPosition(Env& g, Guest<LevelObjectManager> self, Guest<LevelObjectNode> node) {
  GuestFrame frame(g, self.address, 0);
  const u32 id = IdOf(g, node);
  if (IsBillboardId(id)) return BillboardNodePosition(g, node);
  if (IsBodyId(id)) return g.Call(sym::game::SimBodyPositionThunk, node.address);
  return 0;
}

// Takes an id, unlike the angle call, and looks the node up itself. An unknown id and a billboard
// both give 24 zero bytes, so the caller cannot tell them apart.
u32 LevelObjectGetBounds(Env& g, Guest<LevelObjectManager> self, u32 result, u32 id) {
  GuestFrame frame(g, self.address, 2 * kBoundsBytes);
  const u32 bounds = frame.Local(4 + kBoundsBytes, kBoundsBytes);
  const u32 returned = bounds - kBoundsBytes;
  GuestMemset(g, bounds, 0, kBoundsBytes);
  const u32 node = LevelObjectFindById(g, self, id);
  // A billboard has no body bounds: its result stays zero.
  if (node != 0 && IsBodyId(id)) {
    g.Call(sym::game::SimBodyGetWorldBoundsThunk, returned, node);
    GuestMemcpy(g, bounds, returned, kBoundsBytes);
  }
  GuestMemcpy(g, result, bounds, kBoundsBytes);
  return result;
}

// The convention in each row must match its function: those with a manager argument are Thiscall,
// the others Cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::LevelObjectListA),
    QV_SYMBOL_ROW(Cdecl, game::LevelObjectListB),
    QV_SYMBOL_ROW(Cdecl, game::BillboardListReset),
    QV_SYMBOL_ROW(Cdecl, game::SimBodyListReset),
    QV_SYMBOL_ROW(Cdecl, game::LevelListCReset),
    QV_SYMBOL_ROW(Cdecl, game::LevelObjectFindInList),
    QV_SYMBOL_ROW(Cdecl, game::BillboardNodePosition),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectFindById),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectFirst),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectListHeadByKind),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectNext),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectCreate),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectCloneById),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectRemoveById),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectSetTransform),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectMove),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectFloatUpdate),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectGetAngles),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectGetPosition),
    QV_SYMBOL_ROW(Thiscall, game::LevelObjectGetBounds),
};

}  // namespace qv::game
