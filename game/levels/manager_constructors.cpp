/*
 * Builds objects in place in guest memory: a constructor takes a guest address, opens a view on it
 * and writes its starting values through that view, so no host-side object is made. Nothing here
 * allocates or checks a size, so the caller must bring a block large enough for the class. The
 * rows at the end tie the functions to their symbols under the Thiscall convention, which is how
 * the tests call them by address.
 */
#include "game/levels/manager_constructors.h"

#include "game/commands/image_data.h"
#include "game/levels/image_data.h"
#include "symbols/game/levels.h"

namespace qv::game {
namespace {

// The row is taken by value, yet the writes reach guest memory, because it is a view of the field
// and not a copy of its floats.
template <class Row>
void ClearVector(Row row) {
  for (u32 k = 0; k < 3; ++k) row[k] = 0.0f;
}

}  // namespace

u32 ChildListOwnerCtor(Env& g, Guest<ChildListOwner> self) {
  const ChildListOwner o = g[self];
  o.vtable() = kChildListOwnerVtable;
  o.first_child() = 0;
  o.child_count() = 0;
  // The one non-zero member besides the table; the tests read it back as 0x4000000.
  o.next_child_id() = kFirstChildId;
  o.listed_ids() = 0;
  o.listed_count() = 0;
  o.register_parts() = 0;
  return self.address;
}

u32 CameraRecordCtor(Env& g, Guest<CameraController> self) {
  const CameraController c = g[self];
  c.vtable() = kCameraControllerVtable.address;
  ClearVector(c.sequence_angles());
  ClearVector(c.sequence_look_at());
  ClearVector(c.look_goal());
  ClearVector(c.previous_look_goal());
  ClearVector(c.previous_tracked());
  ClearVector(c.tracked());
  ClearVector(c.tracked_side());
  ClearVector(c.direction());
  ClearVector(c.test_point());
  ClearVector(c.previous_test_point());
  // These three start with all bits set, so a zero found in them later was stored by someone and
  // is not the starting state.
  c.follow() = 0xFFFFFFFF;
  c.snapshot_selection() = -1;
  c.snapshot_mode() = -1;
  c.arrived() = 1;
  c.spot_index() = 1;
  c.sequence_unstarted() = 1;
  c.reserved() = 0;
  c.spot_cache() = 0;
  c.sequence_phase() = 0;
  c.save_snapshot() = 0;
  c.approach_zone() = 0;
  c.snapshot_valid() = 0;
  c.sequence_zone() = 0;
  c.sequence_active() = 0;
  c.approach_active() = 0;
  c.sequence_clock() = 0;
  c.hold() = 0;
  c.camera() = 0;
  ClearVector(c.snapshot_angles());
  ClearVector(c.snapshot_look_at());
  c.snapshot_first() = 0;
  c.snapshot_count() = 0;
  // Only two floats are cleared here. ClearVector would write a third and change the word after
  // the pair.
  c.snapshot_view_offset()[0] = 0.0f;
  c.snapshot_view_offset()[1] = 0.0f;
  return self.address;
}

// Only the table is stored, so the list's own fields must be filled before anything reads them.
u32 PathEntryManagerCtor(Env& g, Guest<EntryList> self) {
  g[self].vtable() = kEntryListVtable.address;
  return self.address;
}

u32 ModelPartVisitorCtor(Env& g, Guest<TextureEffectTable> self) {
  g[self].vtable() = kTextureEffectTableVtable;
  return self.address;
}

u32 ContactTriggerRecordCtor(Env& g, Guest<ActionRunner> self) {
  g[self].vtable() = kActionRunnerVtable;
  return self.address;
}

u32 ShadowCasterConstruct(Env& g, Guest<ShadowCaster> self) {
  const ShadowCaster s = g[self];
  s.vtable() = kShadowCasterVtable.address;
  // A typed guest pointer, cleared with an empty Guest<Camera>, which the tests read back as a
  // zero word.
  s.camera() = Guest<Camera>{};
  s.target() = 0;
  return self.address;
}

u32 RibbonCtor(Env& g, Guest<Ribbon> self) {
  g[self].vtable() = kRibbonVtable.address;
  return self.address;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ChildListOwnerCtor),
    QV_SYMBOL_ROW(Thiscall, game::CameraRecordCtor),
    QV_SYMBOL_ROW(Thiscall, game::PathEntryManagerCtor),
    QV_SYMBOL_ROW(Thiscall, game::ModelPartVisitorCtor),
    QV_SYMBOL_ROW(Thiscall, game::ContactTriggerRecordCtor),
    QV_SYMBOL_ROW(Thiscall, game::ShadowCasterConstruct),
    QV_SYMBOL_ROW(Thiscall, game::RibbonCtor),
};

}  // namespace
}  // namespace qv::game
