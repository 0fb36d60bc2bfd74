/*
 * Builds, draws and frees groups of 2-D objects, which switch between two forms marked by
 * kObjectOpen. While the flag is set, the children table holds pointers to separate records and
 * children can be added. GroupClose copies those records into one table and builds a draw list of
 * addresses into it, which rendering and matrix updates walk; GroupOpen turns this back. Both move
 * the records, so a child's address from before the switch must not be used after it.
 */
#include "engine/fonts/groups.h"

#include "engine/core/guest_locals.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/object_calls_2d.h"
#include "engine/fonts/shapes.h"
#include "engine/fonts/text_objects.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"

namespace qv::game {
namespace {

bool IsOpen(const Env& g, Guest<Object2D> group) {
  return (g[group].flags() & kObjectOpen) != 0;
}

// A null table counts as empty, so loops bounded by this never reach TableData, which needs a real
// table.
u32 TableCount(const Env& g, u32 table) {
  return table ? static_cast<u32>(s32{g[Guest<GrowArray>{table}].count()}) : 0;
}

u32 TableData(const Env& g, u32 table) {
  return g[Guest<GrowArray>{table}].data();
}

// An empty edit form.
void StartEditForm(Env& g, Guest<Object2D> group) {
  // The old table and draw list pointers are overwritten without being freed, so the group must
  // own neither when this runs.
  const Object2D o = g[group];
  o.child_count() = 0;
  o.children() = g.Call(sym::game::GrowArrayCreate, 4u);
  o.flags() = o.flags() | kObjectOpen;
  o.draw_list() = 0;
  o.sort_request() = 0;
}

Guest<DrawOrderEntry> EntryAt(u32 list_data, u32 i) {
  return {list_data + i * DrawOrderEntry::kSize};
}

// Clears whole words, so a size that is not a multiple of 4 would be rounded up. The 64-bit size
// keeps a large count times 4 from wrapping.
void ZeroBytes(Env& g, u32 at, u64 size) {
  for (u64 i = 0; i < size; i += 4) g.Store<u32>(at + static_cast<u32>(i), 0);
}

}  // namespace

Guest<Object2D> GroupCreate(Env& g) {
  const Guest<Object2D> group = Object2DAllocRecord(g);
  if (!group) return {};
  Object2DInit(g, group, kObjectGroup);
  StartEditForm(g, group);
  return group;
}

Guest<Object2D> GroupInitChildren(Env& g, Guest<Object2D> group, u32 count) {
  const Object2D o = g[group];
  StartEditForm(g, group);
  if (!o.children()) return {};
  if (count == 0) return group;
  // The product is taken in 64 bits, because a count of 0x40000000 times 4 would be 0 in 32 bits
  // and pass the limit.
  const u32 first = u64{count} * 4 <= kLargestBlock2D
                        ? g.Call(sym::game::GrowArrayAppendN, u32{o.children()}, count)
                        : 0;
  if (!first) return {};
  // The new slots become null pointers, which the edit form allows: GroupClose turns one into a
  // zeroed record and GroupRelease skips it.
  ZeroBytes(g, first, u64{count} * 4);
  o.child_count() = count;
  return group;
}

Guest<Object2D> GroupAddChild(Env& g, Guest<Object2D> group, Guest<Object2D> child) {
  if (!IsOpen(g, group)) return {};
  const Object2D o = g[group];
  const u32 element = g.Call(sym::game::GrowArrayAppend, u32{o.children()});
  if (!element) return {};
  // A null child is stored and counted like any other. From here on the group owns the child and
  // destroys it on release.
  g.Store<u32>(element, child.address);
  o.child_count() = o.child_count() + 1;
  return group;
}

Guest<Object2D> GroupCreateChild(Env& g, Guest<Object2D> group, u32 kind) {
  const Guest<Object2D> child = Object2DAllocRecord(g);
  if (!child) return {};
  Object2DInit(g, child, kind);
  // The result is not checked, so the child is returned even when a compact group or a failed
  // growth kept it out. The caller then still owns it and has to destroy it.
  GroupAddChild(g, group, child);
  return child;
}

Guest<Object2D> GroupCreateChildGroup(Env& g, Guest<Object2D> group) {
  const Guest<Object2D> child = GroupCreateChild(g, group, kObjectGroup);
  // The new group starts open and needs a GroupClose of its own before it can draw, since closing
  // the parent handles just one level.
  if (child) StartEditForm(g, child);
  return child;
}

Guest<Object2D> GroupCreateChildShape(Env& g, Guest<Object2D> group) {
  const Guest<Object2D> child = GroupCreateChild(g, group, kObjectShape);
  if (child) ShapeInit(g, child, 0);
  return child;
}

Guest<Object2D> GroupCreateChildHitArea(Env& g, Guest<Object2D> group) {
  const Guest<Object2D> child = GroupCreateChild(g, group, kObjectHitArea);
  if (child) HitAreaInit(g, child);
  return child;
}

Guest<Object2D> GroupCreateChildText(Env& g, Guest<Object2D> group, u32 string, u32 font_name) {
  const Guest<Object2D> child = GroupCreateChild(g, group, kObjectText);
  if (child) TextObjectInit(g, child, string, font_name);
  return child;
}

u32 GroupGetChildCount(Env& g, Guest<Object2D> group) {
  return g[group].child_count();
}

Guest<Object2D> GroupGetChild(Env& g, Guest<Object2D> group, u32 index) {
  const Object2D o = g[group];
  if (index >= o.child_count()) return {};
  const u32 element = g.Call(sym::game::GrowArrayAt, u32{o.children()}, index);
  // In the edit form the element holds a pointer to the record; in the compact form the element is
  // the record. The index follows the order of adding, not the draw order.
  return {IsOpen(g, group) ? g.Load<u32>(element) : element};
}

Guest<Object2D> GroupOpen(Env& g, Guest<Object2D> group) {
  if (IsOpen(g, group)) return group;
  const Object2D o = g[group];
  const u32 table = g.Call(sym::game::GrowArrayCreate, 4u);
  if (!table) return group;
  const u32 count = TableCount(g, o.children());
  for (u32 k = 0; k < count; ++k) {
    const u32 element = g.Call(sym::game::GrowArrayAppend, table);
    // The slot is taken before the record, so a failed append leaves no record without an owner.
    const Guest<Object2D> record = element ? Object2DAllocRecord(g) : Guest<Object2D>{};
    if (!record) {
      // Undone: the records taken so far hold copies only.
      for (u32 j = 0; j < k; ++j) Object2DFreeRecord(g, {g.Load<u32>(TableData(g, table) + 4 * j)});
      g.Call(sym::game::GrowArrayDestroy, table);
      return group;
    }
    g.Store<u32>(element, record.address);
    Object2DCopyRecord(g, record, {TableData(g, o.children()) + k * Object2D::kSize});
  }
  // The old tables go only after every copy has succeeded. The children's contents now belong to
  // the new records, so nothing inside them is released.
  if (o.children()) g.Call(sym::game::GrowArrayDestroy, u32{o.children()});
  if (o.draw_list()) g.Call(sym::game::GrowArrayDestroy, u32{o.draw_list()});
  o.draw_list() = 0;
  o.children() = table;
  o.flags() = o.flags() | kObjectOpen;
  return group;
}

Guest<Object2D> GroupClose(Env& g, Guest<Object2D> group) {
  if (!IsOpen(g, group)) return group;
  const Object2D o = g[group];
  const u32 pointers = o.children();
  const u32 count = TableCount(g, pointers);
  const u32 table = g.Call(sym::game::GrowArrayCreate, Object2D::kSize);
  const u32 list = table ? g.Call(sym::game::GrowArrayCreate, DrawOrderEntry::kSize) : 0;
  bool built = list != 0;
  if (built && count != 0) {
    // Both tables get their full length in one step, before any child is touched. A failure can
    // therefore still leave the group unchanged, and the record table does not grow after the draw
    // list points into it.
    built = u64{count} * Object2D::kSize <= kLargestBlock2D &&
            g.Call(sym::game::GrowArrayAppendN, table, count) != 0 &&
            g.Call(sym::game::GrowArrayAppendN, list, count) != 0;
  }
  if (!built) {
    if (list) g.Call(sym::game::GrowArrayDestroy, list);
    if (table) g.Call(sym::game::GrowArrayDestroy, table);
    return group;
  }
  for (u32 k = 0; k < count; ++k) {
    const Guest<Object2D> element{TableData(g, table) + k * Object2D::kSize};
    const Guest<Object2D> record{g.Load<u32>(TableData(g, pointers) + 4 * k)};
    if (record) {
      Object2DCopyRecord(g, element, record);
      // Only the emptied shell goes back to the pool; what it referred to lives on in the copy.
      // Pointers returned by the create functions are stale from here.
      Object2DFreeRecord(g, record);
    } else {
      ZeroBytes(g, element.address, Object2D::kSize);
    }
  }
  if (pointers) g.Call(sym::game::GrowArrayDestroy, pointers);
  o.flags() = o.flags() & ~kObjectOpen;
  o.children() = table;
  o.draw_list() = list;
  if (o.child_count() != 0) {
    for (u32 k = 0; k < count; ++k) {
      // Addresses have to be in place before the sort, which reads each key through its record.
      g[EntryAt(TableData(g, list), k)].record() = TableData(g, table) + k * Object2D::kSize;
    }
    GroupSortDrawList(g, group);
    o.sort_request() = 0;
  }
  return group;
}

Guest<Object2D> GroupSortDrawList(Env& g, Guest<Object2D> group) {
  const Object2D o = g[group];
  const u32 n = o.child_count();
  if (n == 0 || !o.draw_list()) return group;
  const u32 data = TableData(g, o.draw_list());
  // Keys are read again from the records, so an order changed since the last sort takes effect
  // only here.
  for (u32 i = 0; i < n; ++i) {
    const DrawOrderEntry e = g[EntryAt(data, i)];
    e.key() = g[Guest<Object2D>{e.record()}].order();
  }
  for (u32 i = 0; i + 1 < n; ++i) {
    for (u32 j = i + 1; j < n; ++j) {
      const DrawOrderEntry a = g[EntryAt(data, i)];
      const DrawOrderEntry b = g[EntryAt(data, j)];
      // The comparison is signed and strict, but the sort is not stable. Keys 5, 5, 1 on records
      // a, b, c first swap a with c, giving c, b, a, and the tie between b and a then stays
      // reversed.
      if (!(s32{b.key()} < s32{a.key()})) continue;
      // Both entries are views of guest memory, so the first one's values are saved before they
      // are overwritten.
      const u32 record = a.record();
      const s32 key = a.key();
      a.record() = u32{b.record()};
      a.key() = s32{b.key()};
      b.record() = record;
      b.key() = key;
    }
  }
  return group;
}

Guest<Object2D> GroupRequestSort(Env& g, Guest<Object2D> group) {
  // Only marks the group; GroupRender sorts on its next pass, while GroupUpdateMatrices leaves the
  // mark alone.
  g[group].sort_request() = 1;
  return group;
}

Guest<Object2D> GroupForAllChildren(Env& g, Guest<Object2D> group, u32 callback, u32 data) {
  if (IsOpen(g, group)) return group;
  const Object2D o = g[group];
  const GuestFn<u32(u32, u32, u32)> fn{callback};
  for (u32 k = 0; k < o.child_count(); ++k) {
    // Children come in table order, not draw order, and the callback's result is ignored.
    g.Call(fn, TableData(g, o.children()) + k * Object2D::kSize, group.address, data);
  }
  return group;
}

Guest<Object2D> GroupRender(Env& g, Guest<Object2D> group) {
  const Object2D o = g[group];
  // This return comes before the push, so no pop is owed and a pending change stays marked.
  if (!(o.flags() & kObjectVisible) || IsOpen(g, group)) return group;
  const ObjectTransform step = PushObjectTransform(g, group);
  if (o.sort_request()) {
    GroupSortDrawList(g, group);
    o.sort_request() = 0;
  }
  for (u32 k = 0; k < o.child_count(); ++k) {
    const Guest<Object2D> child{g[EntryAt(TableData(g, o.draw_list()), k)].record()};
    // A child's world matrix builds on the group's, so when that was recomputed the child has to
    // be marked or it would draw at its old place.
    if (step.recomputed) g[child].flags() = g[child].flags() | kObjectChanged;
    Object2DRender(g, child);
  }
  PopObjectTransform(g, step);
  return group;
}

Guest<Object2D> GroupUpdateMatrices(Env& g, Guest<Object2D> group) {
  if (IsOpen(g, group)) return group;
  const Object2D o = g[group];
  const ObjectTransform step = PushObjectTransform(g, group);
  for (u32 k = 0; k < o.child_count(); ++k) {
    const Guest<Object2D> child{g[EntryAt(TableData(g, o.draw_list()), k)].record()};
    const Object2D c = g[child];
    if (step.recomputed) c.flags() = c.flags() | kObjectChanged;
    // Nested groups push their own transform inside the call, so pushing it here as well would
    // apply it twice.
    if (c.kind() == kObjectGroup) {
      GroupUpdateMatrices(g, child);
      continue;
    }
    const ObjectTransform own = PushObjectTransform(g, child);
    // A hit area whose matrix was not recomputed still has its inverse rebuilt here, so each pass
    // refreshes it.
    if (c.kind() == kObjectHitArea && !own.recomputed) {
      g.Call(sym::game::MatrixInvert, c.inverse().address, c.world().address);
    }
    PopObjectTransform(g, own);
  }
  PopObjectTransform(g, step);
  return group;
}

u32 GroupRelease(Env& g, Guest<Object2D> group) {
  const Object2D o = g[group];
  if (IsOpen(g, group)) {
    const u32 pointers = o.children();
    for (u32 k = 0; k < TableCount(g, pointers); ++k) {
      const Guest<Object2D> child{g.Load<u32>(TableData(g, pointers) + 4 * k)};
      // Children of an open group have records of their own, so they are destroyed outright, and
      // the result is 1 whatever they return.
      if (child) Object2DDestroy(g, child);
    }
    if (pointers) g.Call(sym::game::GrowArrayDestroy, pointers);
    return 1;
  }
  u32 ok = 1;
  if (o.draw_list()) ok = g.Call(sym::game::GrowArrayDestroy, u32{o.draw_list()});
  for (u32 k = 0; k < TableCount(g, o.children()) && ok; ++k) {
    // Compact children live inside the table, so their contents are released but no record is
    // freed. The first 0 stops the loop and leaves the later children and the table allocated.
    ok = Object2DRelease(g, {TableData(g, o.children()) + k * Object2D::kSize}) != 0 ? 1 : 0;
  }
  if (!ok) return 0;
  if (o.children()) g.Call(sym::game::GrowArrayDestroy, u32{o.children()});
  return 1;
}

u32 GroupDestroy(Env& g, Guest<Object2D> group) {
  if (!group) return 0;
  const u32 released = GroupRelease(g, group);
  // The record is freed even when the release gave 0. A child held by value in a compact parent
  // has no pool record and must not come through here.
  Object2DFreeRecord(g, group);
  return released;
}

namespace {

// These rows tie each function to its symbol with the cdecl convention, so a changed signature has
// to agree with its callers there.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::GroupCreate),
    QV_SYMBOL_ROW(Cdecl, game::GroupInitChildren),
    QV_SYMBOL_ROW(Cdecl, game::GroupAddChild),
    QV_SYMBOL_ROW(Cdecl, game::GroupCreateChild),
    QV_SYMBOL_ROW(Cdecl, game::GroupCreateChildGroup),
    QV_SYMBOL_ROW(Cdecl, game::GroupCreateChildShape),
    QV_SYMBOL_ROW(Cdecl, game::GroupCreateChildHitArea),
    QV_SYMBOL_ROW(Cdecl, game::GroupCreateChildText),
    QV_SYMBOL_ROW(Cdecl, game::GroupGetChildCount),
    QV_SYMBOL_ROW(Cdecl, game::GroupGetChild),
    QV_SYMBOL_ROW(Cdecl, game::GroupOpen),
    QV_SYMBOL_ROW(Cdecl, game::GroupClose),
    QV_SYMBOL_ROW(Cdecl, game::GroupSortDrawList),
    QV_SYMBOL_ROW(Cdecl, game::GroupRequestSort),
    QV_SYMBOL_ROW(Cdecl, game::GroupForAllChildren),
    QV_SYMBOL_ROW(Cdecl, game::GroupRender),
    QV_SYMBOL_ROW(Cdecl, game::GroupUpdateMatrices),
    QV_SYMBOL_ROW(Cdecl, game::GroupRelease),
    QV_SYMBOL_ROW(Cdecl, game::GroupDestroy),
};

}  // namespace
}  // namespace qv::game
