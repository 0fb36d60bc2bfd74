/*
 * Fills small guest records in place, compares two clip entries and runs the object's destructor
 * body. The initialisers write fixed values or hand the record to one reset routine, then return
 * the record's own address. The table at the end registers the routines by symbol.
 */
#include "game/objects/object_record.h"

#include "game/common/image_data.h"
#include "game/objects/object_helpers.h"
#include "game/objects/object_records.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {}  // namespace

// The direct writes cover the words at +0, +4 and +40 to +52; the 32 bytes from +8 are left to the
// timing reset.
u32 ClipEntryInit(Env& g, Guest<ClipEntry> self) {
  const ClipEntry e = g[self];
  e.resource() = 0;
  e.word4() = 1;
  g.Call(sym::game::ClipPlayRecordReset, e.timing().Address());
  e.word40() = 1;
  e.float44() = 0.0f;
  e.word48() = 1;
  e.float52() = 0.0f;
  return self.address;
}

u32 ClipEntryEquals(Env& g, Guest<ClipEntry> self, u32 other) {
  const ClipEntry a = g[self];
  const ClipEntry b = g[Guest<ClipEntry>{other}];
  if (a.resource() != b.resource() || a.word4() != b.word4()) return 0;
  // The answer counts by its low byte, so 0x100 reads as not equal.
  if ((g.Call(sym::game::ClipPlayRecordEqual, a.timing().Address(), b.timing().Address()) & 0xFF) ==
      0) {
    return 0;
  }
  // Float comparison rather than bits: 0.0 equals -0.0, while an entry holding a NaN differs even
  // from itself.
  const bool equal = a.word40() == b.word40() && f32{a.float44()} == f32{b.float44()} &&
                     a.word48() == b.word48() && f32{a.float52()} == f32{b.float52()};
  return equal ? 1 : 0;
}

u32 ClipPlayRecordInit(Env& g, u32 self) {
  g.Call(sym::game::ClipPlayRecordReset, self);
  return self;
}

u32 ScrollLayerInit(Env& g, Guest<ScrollLayer> self) {
  ScrollLayerReset(g, self);
  return self.address;
}

u32 PartQueryInit(Env& g, u32 self) {
  ClearWordInit<0x11F23>(g, self);
  return self;
}

u32 RecordCInit(Env& g, u32 self) {
  g.Call(sym::game::QuadClear, self);
  return self;
}

u32 PartVisitorRecordInit(Env& g, u32 self) {
  ClearWordInit<0x1169F>(g, self);
  return self;
}

u32 PairInit(Env& g, Guest<Pair> self) {
  const Pair p = g[self];
  p.first() = 0;
  p.second() = 1;
  return self.address;
}

u32 ObjectDestroy(Env& g, Guest<Object> self) {
  // Stored before the base call, so the base routine starts with this table in place; its result
  // is passed on.
  g[self].vtable() = kObjectVtable.address;
  return g.Call(sym::game::ResourceBaseDestroy, self.address);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ClipEntryInit),
    QV_SYMBOL_ROW(Thiscall, game::ClipEntryEquals),
    QV_SYMBOL_ROW(Thiscall, game::ClipPlayRecordInit),
    QV_SYMBOL_ROW(Thiscall, game::ScrollLayerInit),
    QV_SYMBOL_ROW(Thiscall, game::PartQueryInit),
    QV_SYMBOL_ROW(Thiscall, game::RecordCInit),
    QV_SYMBOL_ROW(Thiscall, game::PartVisitorRecordInit),
    QV_SYMBOL_ROW(Thiscall, game::PairInit),
    QV_SYMBOL_ROW(Thiscall, game::ObjectDestroy),
};

}  // namespace
}  // namespace qv::game
