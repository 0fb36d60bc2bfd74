/*
 * Runs the frame update, drawing and teardown of the child list an owner record in guest memory
 * holds. The update moves the children, then runs the timed triggers, then the element pass, which
 * works from the root's action runner and not from the owner it was given. Both deletes go through
 * the destructor to the release, so the id array and the children are freed before the owner's own
 * memory can be.
 */
#include "game/commands/child_list_owner.h"

#include "game/commands/action_parts.h"
#include "game/commands/action_queue.h"
#include "game/commands/child_motion_calls.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "runtime/guest.h"
#include "symbols/game/commands.h"
#include "symbols/image.h"

namespace qv::game {

u32 UpdateChildList(Env& g, Guest<ChildListOwner> self) {
  g.Call(sym::game::UpdateChildMovers, self.address);
  g.Call(sym::game::UpdateChildTriggers, self.address);
  RunChildElements(g, g[CurrentWorldRoot(g)].action_runner().Get());
  return 1;
}

u32 ChildListRender(Env& g, Guest<ChildListOwner> self) {
  g.Call(sym::game::RenderVisibleListedObjects, self.address);
  return 1;
}

u32 ChildListOwnerRelease(Env& g, Guest<ChildListOwner> self) {
  const ChildListOwner o = g[self];
  if (o.listed_ids() != 0) {
    action_parts::FreeBlock(g, o.listed_ids());
    // Cleared so that a second release, such as the destructor's after a direct call, finds no
    // block.
    o.listed_ids() = 0;
  }
  g.Call(sym::game::ChildListFreeAll, self.address);
  return 1;
}

void ChildListOwnerDestruct(Env& g, Guest<ChildListOwner> self) {
  g[self].vtable() = kChildListOwnerVtable;
  ChildListOwnerRelease(g, self);
}

u32 ChildListOwnerDelete(Env& g, Guest<ChildListOwner> self, u32 flags) {
  ChildListOwnerDestruct(g, self);
  // Bit 0 frees the owner itself; the address returned is then only a value.
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 ChildListOwnerDeleteCopy(Env& g, Guest<ChildListOwner> self, u32 flags) {
  return ChildListOwnerDelete(g, self, flags);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::UpdateChildList),
    QV_SYMBOL_ROW(Thiscall, game::ChildListRender),
    QV_SYMBOL_ROW(Thiscall, game::ChildListOwnerRelease),
    QV_SYMBOL_ROW(Thiscall, game::ChildListOwnerDestruct),
    QV_SYMBOL_ROW(Thiscall, game::ChildListOwnerDelete),
    QV_SYMBOL_ROW(Thiscall, game::ChildListOwnerDeleteCopy),
};

}  // namespace
}  // namespace qv::game
