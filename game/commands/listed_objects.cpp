#include "game/commands/listed_objects.h"

#include <optional>

#include "base/log.h"
#include "base/log_limit.h"
#include "engine/worlds/memory_functions.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_frame.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// A child's word +52: the handle of the object it places.
struct ChildTarget : GuestRecord<56> {
  auto handle() const { return Field<u32, 52>(); }
};

constexpr u32 kNoChildId = 0xFFFFFFFF;
// The render callbacks of parts in the listed state.
constexpr u32 kListedPartMode = 1;
constexpr u32 kVisible = 1;

log::LineBudget g_full_table_lines(8);

u32 TableOfRoot(Env& g) {
  return g[CurrentWorldRoot(g)].object_table().Get().address;
}

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Free(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

u32 IdAt(Env& g, u32 ids, u32 i) {
  return ids != 0 ? g.Load<u32>(ids + 4 * i) : kNoChildId;
}

// The id array made one entry longer, the new entry -1; false, with nothing changed, when
// no block is given.
bool AppendNoId(Env& g, const ChildListOwner& owner, u32 count) {
  const u32 block = Allocate(g, 4 * (count + 1));
  if (block == 0) return false;
  const u32 old = owner.listed_ids();
  for (u32 i = 0; i < count; ++i) g.Store<u32>(block + 4 * i, IdAt(g, old, i));
  g.Store<u32>(block + 4 * count, kNoChildId);
  if (old != 0) Free(g, old);
  owner.listed_ids() = block;
  return true;
}

// A new id array of `count` entries without the first id equal to `removed`. A refused
// block drops the id in place, which the old, longer block holds.
void DropId(Env& g, const ChildListOwner& owner, u32 removed) {
  const u32 count = owner.listed_count();
  const u32 old = owner.listed_ids();
  const u32 block = Allocate(g, 4 * count);
  const u32 into = block != 0 ? block : old;
  bool dropped = false;
  for (u32 i = 0, out = 0; out < count; ++i) {
    const u32 id = IdAt(g, old, i);
    if (!dropped && id == removed) {
      dropped = true;
      continue;
    }
    g.Store<u32>(into + 4 * out++, id);
  }
  if (block == 0) return;
  if (old != 0) Free(g, old);
  owner.listed_ids() = block;
}

// The add-back loop over the entries at entry (signed 16-bit indices): each entry equal to
// the pass's object is dropped, `after_drop` runs, its parts leave the part lists and its
// model goes back into the world; the entries behind move down. A pass whose object is
// none does nothing. Gives the index of the last entry dropped, -1 for none.
template <class PassObject, class AfterDrop>
s16 PutBack(Env& g, Guest<ChildListOwner> self, PassObject pass_object, AfterDrop after_drop) {
  const ChildListOwner owner = g[self];
  const s32 n = owner.listed_count();
  s16 slot = -1;
  for (s16 i = 0; i < n; i = static_cast<s16>(i + 1)) {
    const std::optional<u32> object = pass_object();
    if (!object) continue;
    const u32 at = static_cast<u32>(i);
    if (owner.listed()[at] == *object) {
      slot = i;
      owner.listed_count() = static_cast<u16>(owner.listed_count() - 1);
      after_drop(*object);
      const u32 model = ObjectGetModel(g, Guest<Object>{*object});
      if (model != 0) {
        g.Call(sym::game::ModelForAllParts, model, sym::game::PartUnregisterCallback.address, 0u);
        g.Call(sym::game::ObjectAddToWorld, *object, CurrentEngineWorldUnchecked(g).address);
      }
    }
    if (slot >= 0 && i < n - 1) owner.listed()[at] = u32{owner.listed()[at + 1]};
  }
  return slot;
}

// After an id-dropping loop: the vacated entry cleared and the id dropped.
void ForgetDropped(Env& g, Guest<ChildListOwner> self, u32 removed) {
  const ChildListOwner owner = g[self];
  owner.listed()[owner.listed_count()] = 0;
  DropId(g, owner, removed);
}

}  // namespace

u32 ObjectGetModel(Env& g, Guest<Object> self) {
  return g[self].model();
}

void ObjectRemoveFromWorldWithParts(Env& g, Guest<ChildListOwner> self, u32 object) {
  const ChildListOwner owner = g[self];
  const u32 count = owner.listed_count();
  // A 101st entry would lie over the child-list head.
  if (count >= ChildListOwner::kListedSlots) {
    if (g_full_table_lines.Take()) {
      log::Write(log::Severity::kWarn,
                 "child list: listed-object table is full; object %08X stays in the world", object);
    }
    return;
  }
  if (!AppendNoId(g, owner, count)) return;
  g.Call(sym::game::ObjectRemoveFromWorld, object, CurrentEngineWorldUnchecked(g).address);
  const u32 model = ObjectGetModel(g, Guest<Object>{object});
  g.Call(sym::game::ModelPartsCallbackA, model);
  g.Call(sym::game::ModelPartsCallbackB, model, kListedPartMode);
  owner.listed()[count] = object;
  owner.listed_count() = static_cast<u16>(count + 1);
}

void ObjectAddToWorldWithParts(Env& g, Guest<ChildListOwner> self, u32 object) {
  if (g[self].listed_count() == 0 || object == 0) return;
  PutBack(
      g, self, [&] { return std::optional<u32>(object); }, [](u32) {});
}

void HandleAddChildToWorld(Env& g, Guest<ChildListOwner> self, u32 handle) {
  const u32 count = g[self].listed_count();
  const u32 object = g.Call(sym::game::ObjectFromHandle, TableOfRoot(g), handle);
  if (count == 0 || object == 0) return;
  u32 removed = kNoChildId;
  const s16 slot = PutBack(
      g, self, [&] { return std::optional<u32>(object); },
      [&](u32 dropped) { removed = ListedObjectFindId(g, self, dropped); });
  if (slot >= 0) ForgetDropped(g, self, removed);
}

void ChildAddToWorldById(Env& g, Guest<ChildListOwner> self, u32 id) {
  if (g[self].listed_count() == 0) return;
  const auto object_of_child = [&]() -> std::optional<u32> {
    const u32 child = g.Call(sym::game::ChildListFindById, self.address, id);
    if (child == 0) return std::nullopt;
    const u32 object = g.Call(sym::game::ObjectFromHandle, TableOfRoot(g),
                              u32{g[Guest<ChildTarget>{child}].handle()});
    if (object == 0) return std::nullopt;
    return object;
  };
  const s16 slot = PutBack(g, self, object_of_child, [](u32) {});
  if (slot >= 0) ForgetDropped(g, self, id);
}

void ChildRemoveFromWorldIntoSlot(Env& g, Guest<ChildListOwner> self, u32 id, u32 slot) {
  const u32 child = g.Call(sym::game::ChildListFindById, self.address, id);
  if (child == 0) return;
  const u32 object = g.Call(sym::game::ObjectFromHandle, TableOfRoot(g),
                            u32{g[Guest<ChildTarget>{child}].handle()});
  g[self].listed()[static_cast<u32>(static_cast<s32>(static_cast<s16>(slot)))] = object;
  g.Call(sym::game::ObjectRemoveFromWorld, object, CurrentEngineWorldUnchecked(g).address);
}

u32 ListedObjectFindId(Env& g, Guest<ChildListOwner> self, u32 object) {
  const ChildListOwner owner = g[self];
  for (u32 i = 0; i < owner.listed_count(); ++i) {
    const u32 id = IdAt(g, owner.listed_ids(), i);
    if (g.Call(sym::game::ChildListFindById, self.address, id) != 0 && owner.listed()[i] == object)
      return id;
  }
  return kNoChildId;
}

void RenderVisibleListedObjects(Env& g, Guest<ChildListOwner> self) {
  const ChildListOwner owner = g[self];
  GuestFrame frame(g, self.address, 4);
  const u32 visible = frame.Local(8, 4);
  for (u16 i = 0; i < owner.listed_count(); i = static_cast<u16>(i + 1)) {
    g.Store<u32>(visible, 0);
    const u32 model = ObjectGetModel(g, Guest<Object>{owner.listed()[i]});
    if (model == 0) continue;
    g.Call(sym::game::ModelForAllParts, model, sym::game::PartVisibleVisitor.address, visible);
    if (g.Load<u32>(visible) == kVisible) g.Call(sym::game::ModelRender, model);
  }
}

u32 PartUnregisterCallback(Env& g, u32 part, u32 /*data*/) {
  g.Call(sym::game::TranslucentPartForget, part);
  return part;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetModel),
    QV_SYMBOL_ROW(Thiscall, game::ObjectRemoveFromWorldWithParts),
    QV_SYMBOL_ROW(Thiscall, game::ObjectAddToWorldWithParts),
    QV_SYMBOL_ROW(Thiscall, game::HandleAddChildToWorld),
    QV_SYMBOL_ROW(Thiscall, game::ChildAddToWorldById),
    QV_SYMBOL_ROW(Thiscall, game::ChildRemoveFromWorldIntoSlot),
    QV_SYMBOL_ROW(Thiscall, game::ListedObjectFindId),
    QV_SYMBOL_ROW(Thiscall, game::RenderVisibleListedObjects),
    QV_SYMBOL_ROW(Cdecl, game::PartUnregisterCallback),
};

}  // namespace
}  // namespace qv::game
