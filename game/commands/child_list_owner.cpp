#include "game/commands/action_calls.h"
#include "game/commands/action_parts.h"
#include "game/commands/action_queue.h"
#include "game/commands/world_root.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"

namespace qv::game {

using namespace actions;

u32 UpdateChildList(Env& g, u32 self) {
  g.Call(kUpdateChildMovers, self);
  g.Call(kUpdateChildTriggers, self);
  RunChildElements(g, g[CurrentWorldRoot(g)].action_runner());
  return 1;
}

u32 ChildListRender(Env& g, u32 self) {
  g.Call(kRenderVisibleListedObjects, self);
  return 1;
}

u32 ChildListOwnerRelease(Env& g, u32 self) {
  const ChildListOwner o = g[Guest<ChildListOwner>{self}];
  if (o.listed_ids() != 0) {
    action_parts::FreeBlock(g, o.listed_ids());
    o.listed_ids() = 0;
  }
  g.Call(kChildListFreeAll, self);
  return 1;
}

void ChildListOwnerDestruct(Env& g, u32 self) {
  g[Guest<ChildListOwner>{self}].vtable() = kChildListOwnerVtable;
  ChildListOwnerRelease(g, self);
}

u32 ChildListOwnerDelete(Env& g, u32 self, u32 flags) {
  ChildListOwnerDestruct(g, self);
  if ((flags & 1) != 0) g.Call(kCrtOperatorDelete, self);
  return self;
}

u32 ChildListOwnerDeleteCopy(Env& g, u32 self, u32 flags) {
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
