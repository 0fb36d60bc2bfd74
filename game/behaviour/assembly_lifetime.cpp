/*
 * Builds, resets, sets up and tears down the assembly controller. Creation runs the constructor
 * under an exception frame and then starts the object, which resets its fields and binds its parts
 * to objects of the level. The component references are constructed by section, A, B and then C,
 * and destroyed in reverse; frame states record how far construction got, so the cleanup functions
 * undo just that much. Setup depends on order as well: part handles come first, then the home
 * matrix taken from part 5, then sections B and C, which are placed relative to it.
 */
#include "engine/transforms/matrix.h"
#include "game/behaviour/assembly_calls.h"
#include "game/behaviour/assembly_controller.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/commands.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace assembly;
using sym::game::AudioLoadRequest;
using sym::game::ChildListFindById;
using sym::game::HandleGetMatrix;
using sym::game::HandleIsFlagSet;
using sym::game::HandleSetLinkedValue;
using sym::game::MatrixMarkChanged;
using sym::game::StopSoundHandle;

// Ties a part to the child id by which it is found in the level and to the value linked to its
// handle.
struct Part {
  u32 id;
  f32 speed;
};
// Indexed by part number with no range check in AssemblyBindPart, so callers must stay below 12.
// Setup binds rows 8 and 9 to the slots of section B, and rows 10 and 11 to those of section C.
constexpr Part kPartTable[] = {
    {0x400011F, 0.7f}, {0x4000120, 0.7f}, {0x4000121, 0.7f}, {0x4000122, 0.8f},
    {0x4000123, 0.8f}, {0x400013E, 1.0f}, {0x4000148, 1.0f}, {0x4000149, 1.0f},
    {0x4000124, 1.0f}, {0x4000125, 2.0f}, {0x4000132, 3.0f}, {0x4000133, 2.0f},
};
// Parts 3 to 7 get mode 2 and the others mode 1, so part 8, the flying slot of section B, gets 1.
constexpr u32 PlayMode(u32 part) {
  return part >= 3 && part <= 7 ? 2 : 1;
}
// The reference components' level-object ids, by construction order.
constexpr u32 kRefIds[] = {0x7100005, 0x7100004, 0x710000D, 0x7100002,
                           0x7100003, 0x7100007, 0x7100006};
constexpr f32 kHomePosition[] = {-1136.0f, 123.0f, -31.0f};
constexpr u32 kNoHandle = 0xFFFFFFFF;

// Sections as ranges of kRefs: A the first three, B the next two, C the last two.
struct Section {
  u32 first;
  u32 count;
};
// The ranges must cover the references without gap or overlap: one left out would not be
// constructed, and one in two ranges would be constructed twice.
constexpr Section kSections[] = {{0, 3}, {3, 2}, {5, 2}};

// Constructs one section's references while the frame state holds the first index times 16 plus
// the number built. For section B it runs 48, 49, 50. Should the second constructor fail at 49,
// cleanup reads first 3 and count 1 and destroys that one reference. The packing allows at most 15
// members in a section.
u32 BuildSection(Env& g, Guest<AssemblyController> self, u32 section) {
  const Section s = kSections[section];
  ExceptionFrame frame(g, sym::game::AssemblySectionCtorUnwind.address, self.address, s.first * 16);
  for (u32 i = 0; i < s.count; ++i) {
    g.Call(sym::game::ComponentRefBaseCtor, self.address + AssemblyController::kRefs[s.first + i]);
    // Raised after the constructor has returned, so a member that failed midway is not destroyed.
    frame.SetState(s.first * 16 + i + 1);
  }
  return self.address;
}

// Members of a section destroyed last first: those below `built` of the section's range.
void DestroyMembers(Env& g, Guest<AssemblyController> self, u32 first, u32 built) {
  // The test comes before the decrement, so a count of 0 runs no pass and the unsigned index
  // cannot wrap into use.
  for (u32 i = built; i-- > 0;) {
    g.Call(sym::game::ComponentRefBaseDtor, self.address + AssemblyController::kRefs[first + i]);
  }
}

void DestroySection(Env& g, Guest<AssemblyController> self, u32 section) {
  DestroyMembers(g, self, kSections[section].first, kSections[section].count);
}

// Leaves the slot's node and handle alone; AssemblyControllerSetup fills those.
void ResetSlot(Env& g, const AssemblySlot& slot) {
  slot.active() = 0;
  slot.word() = kNoHandle;
  SetMatrixIdentity(g, Guest<Matrix>{slot.Address() + AssemblySlot::kMatrix});
}

// The home matrix copied into the slot's matrix and moved up by the height and forward
// along its at row by the distance.
void PlaceSection(Env& g, Guest<AssemblyController> self, u32 slot_matrix, f32 height,
                  f32 forward) {
  // Starting from a fresh copy of home keeps repeated launches from adding their offsets up.
  CopyMatrix(g, slot_matrix, self.address + AssemblyController::kHome);
  const u32 at = slot_matrix + 32;
  const u32 p = slot_matrix + 48;
  const auto add = [&](u32 to, f64 value) {
    g.Store<f32>(to, static_cast<f32>(stage::Precise(g, f64{g.Load<f32>(to)} + value)));
  };
  // The at row's y is not used, so height comes from the height argument alone. With section B's
  // reset values, 15 up and 34 forward, and an at row of (0, 0, 1), the home point (-1136, 123,
  // -31) becomes (-1136, 138, 3).
  add(p + 4, f64{height});
  add(p, stage::Precise(g, f64{g.Load<f32>(at)} * f64{forward}));
  add(p + 8, stage::Precise(g, f64{g.Load<f32>(at + 8)} * f64{forward}));
}

}  // namespace

void AssemblyControllerCreate(Env& g) {
  const u32 result = CreateInFrame(
      g, AssemblyController::kSize, sym::game::AssemblyControllerCreateUnwind.address,
      Guest<u32>{kTrackGatedObject},
      [&](u32 block) { return AssemblyControllerCtor(g, Guest<AssemblyController>{block}); });
  // Start is skipped when creation gave no object. The cell passed to creation is the one from
  // which AssemblyControllerDestroy later takes the instance.
  if (result != 0) AssemblyControllerStart(g, Guest<AssemblyController>{result}, 1);
}
// The controller frame's state: the sections built.
void AssemblyControllerCtorCleanup(Env& g, u32 state, u32 self) {
  // State 2 means that A and B are complete, so B is destroyed first and then A. State 3 covers a
  // failure in the shake component's constructor.
  for (u32 s = state; s-- > 0;) DestroySection(g, Guest<AssemblyController>{self}, s);
}
// The section frame's state: its first member times 16 plus the members built.
void AssemblySectionCtorCleanup(Env& g, u32 state, u32 self) {
  DestroyMembers(g, Guest<AssemblyController>{self}, state / 16, state % 16);
}

u32 AssemblyControllerCtor(Env& g, Guest<AssemblyController> self) {
  g[self].vtable() = kAssemblyVtable;
  {
    ExceptionFrame frame(g, sym::game::AssemblyControllerCtorUnwind.address, self.address, 0);
    AssemblySectionACtor(g, self);
    // The state moves on after a section is complete. Until then the section's own frame looks
    // after its members, so none is destroyed twice.
    frame.SetState(1);
    AssemblySectionBCtor(g, self);
    frame.SetState(2);
    AssemblySectionCCtor(g, self);
    frame.SetState(3);
    g.Call(sym::game::ComponentShakeCtor, self.address + AssemblyController::kShake);
  }
  // The reset clears the shake component, so it has to wait until that has been constructed.
  AssemblyControllerReset(g, self);
  g.Call(sym::game::AudioLoadRequest, kAssemblySoundName, kAssemblySound);
  return self.address;
}

u32 AssemblySectionACtor(Env& g, Guest<AssemblyController> self) {
  return BuildSection(g, self, 0);
}
u32 AssemblySectionBCtor(Env& g, Guest<AssemblyController> self) {
  return BuildSection(g, self, 1);
}
u32 AssemblySectionCCtor(Env& g, Guest<AssemblyController> self) {
  return BuildSection(g, self, 2);
}
void AssemblySectionADtor(Env& g, Guest<AssemblyController> self) {
  DestroySection(g, self, 0);
}
void AssemblySectionBDtor(Env& g, Guest<AssemblyController> self) {
  DestroySection(g, self, 1);
}
void AssemblySectionCDtor(Env& g, Guest<AssemblyController> self) {
  DestroySection(g, self, 2);
}

u32 AssemblyControllerStart(Env& g, Guest<AssemblyController> self, u32 /*unused*/) {
  // Without a world root or a handle table nothing could be bound, so 0 is returned and the
  // controller is left untouched.
  if (CurrentWorldRoot(g).address == 0 || Table(g) == 0) return 0;
  // The constructor has reset the fields once already; doing it here as well gives a known state
  // when start is called on an existing controller.
  AssemblyControllerReset(g, self);
  AssemblyControllerSetup(g, self);
  return 1;
}

void AssemblyControllerReset(Env& g, Guest<AssemblyController> self) {
  g.Call(sym::game::ComponentShakeClear, self.address + AssemblyController::kShake);
  AssemblyResetSectionA(g, self);
  AssemblyResetSectionB(g, self);
  AssemblyResetSectionC(g, self);
  AssemblyResetTail(g, self);
}

void AssemblyResetSectionA(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  c.finished() = 0;
  // With idle at 1 the first launch of section B is let through, and with next_move at 0
  // AssemblyEngage does its work.
  c.idle() = 1;
  c.current() = 5;
  c.next_move() = 0;
  c.next_time() = 0;
  c.moves() = 0;
  for (u32 i = 0; i < AssemblyController::kParts; ++i) c.part_words()[i] = kNoHandle;
}

void AssemblyResetSectionB(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  c.b_forward() = 34.0f;
  c.b_height() = 15.0f;
  c.b_values()[0] = 2.0f;
  c.b_values()[1] = 2.0f;
  // The third value is the scale, which grows with each step of a flight and is set to 1 again by
  // a launch.
  c.b_values()[2] = 1.0f;
  const u32 limits[] = {1, 2, 4, 6, 9};
  for (u32 i = 0; i < 5; ++i) c.b_limits()[i] = limits[i];
  c.b_launches() = 0;
  c.b_steps() = 0;
  c.b_step_time() = 0;
  for (u32 i = 0; i < 2; ++i) ResetSlot(g, SlotOf(g, self, AssemblyController::kSlotsB, i));
}

void AssemblyResetSectionC(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  c.c_forward() = 20.0f;
  c.c_height() = 14.0f;
  // AssemblyUpdateSectionC returns to this same length when its growth reaches the bound.
  c.c_step_length() = 1.0f;
  c.c_steps() = 0;
  c.c_launch_time() = 0;
  c.c_launch_end() = 0;
  for (u32 i = 0; i < 2; ++i) ResetSlot(g, SlotOf(g, self, AssemblyController::kSlotsC, i));
}

void AssemblyResetTail(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  c.stepping() = 0;
  c.step_count() = 0;
  c.steps_done() = 0;
  c.step_time() = 0;
  // AssemblyUpdateSlotFlags reads 1 as already hit. Clearing these along with moves, which section
  // A's reset does, lets the slots be worked through again from slot 0.
  for (u32 i = 0; i < 4; ++i) c.slot_flags()[i] = 0;
}

// Finds the part in the level, writes its handle to out and returns its node. A part that is found
// starts out hidden with flag 4 clear, to be shown later by a part selection, a launch or an
// impact.
u32 AssemblyBindPart(Env& g, Guest<AssemblyController> /*self*/, u32 part, u32 out) {
  const Part p = kPartTable[part];
  const u32 node = g.Call(sym::game::ChildListFindById, ChildOwner(g), p.id);
  // A part the level lacks is left unbound: no handle, no commands.
  if (node == 0) {
    g.Store<u32>(out, kNoHandle);
    return 0;
  }
  const u32 handle = g.Load<u32>(node + 52);
  g.Store<u32>(out, handle);
  // The slot code writes this same word as an integer; 0.0f has all bits zero, so the node starts
  // disabled.
  g.Store<f32>(node + 224, 0.0f);
  g.Call(sym::game::HandleSetLinkedValue, Table(g), handle, 0u, p.speed);
  g.Call(sym::game::HandleSetAnimationModes, Table(g), handle, 1u);
  g.Call(sym::game::HandleSetTimedMode, Table(g), handle, 0u, PlayMode(part), 1u);
  g.Call(sym::game::HandleSetFlag4, Table(g), handle, 0u);
  SetInWorld(g, handle, 0);
  return node;
}

void AssemblyControllerSetup(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  for (u32 part = 0; part < AssemblyController::kParts; ++part) {
    // The node is kept in nodes and the handle goes straight to the word at 144 + 4 * part. This
    // must be finished before the home matrix is fetched through part 5's handle.
    c.nodes()[part] = AssemblyBindPart(g, self, part, self.address + 144 + 4 * part);
  }
  const u32 matrix = g.Call(sym::game::HandleGetMatrix, Table(g), u32{c.handles()[5]});
  // With no matrix the copy is skipped; the position is written by AssemblyPlaceHome in either
  // case.
  if (matrix != 0) CopyMatrix(g, self.address + AssemblyController::kHome, matrix);
  AssemblyPlaceHome(g, self);
  const auto create = [&](u32 ref) {
    g.Call(sym::game::ComponentRefCreate, self.address + AssemblyController::kRefs[ref],
           kRefIds[ref], 1u);
  };
  for (u32 ref = 0; ref < 3; ++ref) create(ref);
  // In both sections slot 0 is the one that flies and slot 1 the one shown on landing, and each
  // has a part of its own.
  const auto bind = [&](u32 slots, u32 slot, u32 part) {
    const AssemblySlot s = SlotOf(g, self, slots, slot);
    s.node() = AssemblyBindPart(g, self, part, s.handle().Address());
  };
  bind(AssemblyController::kSlotsB, 0, 8);
  AssemblyPlaceSectionB(g, self);
  g.Call(sym::game::MatrixMarkChanged,
         self.address + AssemblyController::kSlotsB + AssemblySlot::kMatrix);
  bind(AssemblyController::kSlotsB, 1, 9);
  create(3);
  create(4);
  bind(AssemblyController::kSlotsC, 0, 10);
  AssemblyPlaceSectionC(g, self);
  g.Call(sym::game::MatrixMarkChanged,
         self.address + AssemblyController::kSlotsC + AssemblySlot::kMatrix);
  bind(AssemblyController::kSlotsC, 1, 11);
  create(5);
  create(6);
  // Mode 0 puts all four slots in state 0.
  g.Call(sym::game::AssemblySetSlots, self.address, 0u);
}

void AssemblyPlaceHome(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  // Elements 12 to 14 are the row at byte 48 that PlaceSection moves. The rest of the matrix, with
  // the directions copied from part 5, stays as it is.
  for (u32 k = 0; k < 3; ++k) c.home()[12 + k] = kHomePosition[k];
  g.Call(sym::game::MatrixMarkChanged, self.address + AssemblyController::kHome);
}

// Does not mark the slot's matrix as changed; Setup does that itself after the call. The same
// holds for section C.
void AssemblyPlaceSectionB(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  PlaceSection(g, self, self.address + AssemblyController::kSlotsB + AssemblySlot::kMatrix,
               c.b_height(), c.b_forward());
}

void AssemblyPlaceSectionC(Env& g, Guest<AssemblyController> self) {
  const AssemblyController c = g[self];
  PlaceSection(g, self, self.address + AssemblyController::kSlotsC + AssemblySlot::kMatrix,
               c.c_height(), c.c_forward());
}

void AssemblyControllerDestroy(Env& g) {
  const u32 instance = g[Guest<u32>{kTrackGatedObject}];
  if (instance != 0) {
    // The answer is not used, so it cannot hold back the destruction.
    AssemblyControllerCanDestroy(g, Guest<AssemblyController>{instance});
    // The object's first word is its vtable. Slot 0 is called with 1, the flag bit on which
    // AssemblyControllerDeletingDtor frees the memory.
    const u32 slot0 = g.Load<u32>(g.Load<u32>(instance));
    g.Call(GuestFn<u32(u32, u32), Convention::kThiscall>{slot0}, instance, 1u);
  }
  // Cleared after the call, so a second destroy finds 0 and calls nothing.
  g[Guest<u32>{kTrackGatedObject}] = 0;
}

u32 AssemblyControllerCanDestroy(Env&, Guest<AssemblyController>) {
  return 1;
}

// Bit 0 of flags asks for the memory to be freed; without it the object is destroyed and its
// storage kept. After a free the returned address is a mere value and must not be read through.
u32 AssemblyControllerDeletingDtor(Env& g, Guest<AssemblyController> self, u32 flags) {
  AssemblyControllerDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

void AssemblyControllerDtor(Env& g, Guest<AssemblyController> self) {
  g[self].vtable() = kAssemblyVtable;
  // The sound is stopped while its handle is still stored; overwriting the word first would lose
  // the handle.
  g.Call(sym::game::StopSoundHandle, kAssemblySound, 0u);
  g.Store<u32>(kAssemblySound, kNoHandle);
  // Destruction mirrors the constructor: the shake component was built last and goes first,
  // followed by C, B and A.
  g.Call(sym::game::ComponentShakeDtor, self.address + AssemblyController::kShake);
  AssemblySectionCDtor(g, self);
  AssemblySectionBDtor(g, self);
  AssemblySectionADtor(g, self);
}

// The controller argument is not used; it is there for the thiscall shape, as in
// HandleIsFlagSetByContext.
void HandleParkAnimationByContext(Env& g, Guest<AssemblyController> /*self*/, u32 handle) {
  g.Call(sym::game::HandleParkAnimation, Table(g), handle);
}

u32 HandleIsFlagSetByContext(Env& g, Guest<AssemblyController> /*self*/, u32 handle) {
  return g.Call(sym::game::HandleIsFlagSet, Table(g), handle);
}

void AssemblyHideSlotsAndClear(Env& g, Guest<AssemblyController> self) {
  // Part 4 itself ends up shown while the other parts are hidden, and the audio state goes to 13.
  g.Call(sym::game::AssemblySelectPart, self.address, 4u);
  g[self].steps_done() = 0;
}

void AssemblyControllerIdleHook(Env& g) {
  // The cell may hold 0 here, which does no harm because the callee does not touch its argument.
  AssemblyControllerNoOp(g, Guest<AssemblyController>{g[Guest<u32>{kTrackGatedObject}]});
}

void AssemblyControllerNoOp(Env&, Guest<AssemblyController>) {}

namespace {

// Functions whose guest form has no self are Cdecl, with their arguments on the stack; the rest
// are Thiscall, with self in ecx. A row with the wrong convention would make arguments be read
// from the wrong place.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::AssemblyControllerCreate),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerCtor),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerStart),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerReset),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyResetSectionA),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyResetSectionB),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyResetSectionC),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyResetTail),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerSetup),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyBindPart),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyPlaceHome),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyPlaceSectionB),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyPlaceSectionC),
    QV_SYMBOL_ROW(Cdecl, game::AssemblyControllerDestroy),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerCanDestroy),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerDeletingDtor),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerDtor),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySectionACtor),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySectionBCtor),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySectionCCtor),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySectionADtor),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySectionBDtor),
    QV_SYMBOL_ROW(Thiscall, game::AssemblySectionCDtor),
    QV_SYMBOL_ROW(Thiscall, game::HandleParkAnimationByContext),
    QV_SYMBOL_ROW(Thiscall, game::HandleIsFlagSetByContext),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyHideSlotsAndClear),
    QV_SYMBOL_ROW(Cdecl, game::AssemblyControllerIdleHook),
    QV_SYMBOL_ROW(Thiscall, game::AssemblyControllerNoOp),
    QV_SYMBOL_ROW(Cdecl, game::AssemblyControllerCreateUnwind),
    QV_SYMBOL_ROW(Cdecl, game::AssemblyControllerCtorUnwind),
    QV_SYMBOL_ROW(Cdecl, game::AssemblySectionCtorUnwind),
};

}  // namespace
}  // namespace qv::game
