/*
 * Builds, steps and tears down the group controller, whose address sits in a global word.
 * Construction builds the three piece arrays one after another and records its progress in an
 * exception frame, so a failure part-way undoes just what exists. The constructor then links the
 * controller to the level's tables, fills in handles and start positions through the set-up, looks
 * for the anchor child and requests the sounds. The per-frame entry forwards to the update while
 * an instance exists. Destruction stops the sounds, destroys the arrays in reverse order, frees
 * the block and clears the global word.
 */
#include "game/behaviour/group_calls.h"
#include "game/behaviour/group_controller.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using namespace group;

constexpr u32 kPartIds[] = {0x1000007, 0x1000008, 0x1000009};
// Used by position, so the order must hold: entry 0 is the level object Runner looks up, 1 goes to
// the A and B pieces' components, 2 to the C pieces', and 4 to 6 are looked up at the end of the
// set-up.
constexpr u32 kLevelIds[] = {0x7100000, 0x710000C, 0x710000B, 0x7100001,
                             0x7100007, 0x710000F, 0x710000D};
// One handle for each of the 21 B pieces, in piece order. They follow no fixed step, so they can't
// be computed from the index as the second() handles are.
constexpr u32 kPieceBHandles[] = {0x20002B4, 0x20002B6, 0x2000388, 0x20002BA, 0x200038A, 0x20002BE,
                                  0x2000394, 0x20002C2, 0x2000396, 0x20002C6, 0x20002C8, 0x2000398,
                                  0x200038C, 0x20002CE, 0x200039A, 0x20002D2, 0x200039C, 0x200038E,
                                  0x200039E, 0x20002DA, 0x20002DC};
constexpr s32 kPadParameters[] = {95, 33, 28, 23, 88, 150, 155, 160};
constexpr u32 kAnchorChild = 0x40001C2;
constexpr u32 kClipHandle = 0x20001BE;
constexpr f32 kAnchor[] = {-428.0f, 270.0f, -1175.0f};
// Replaces the height that the scene gives for a lift.
constexpr f32 kLiftHeight = 255.0f;

// Entries 0 to 5 come from the table, 6 to 11 rise in steps of 2 (8 gives 0x200022E, 11 gives
// 0x2000234), and 12 has a value of its own, which a larger k would get too.
u32 MainHandle(u32 k) {
  constexpr u32 kFirst[] = {0x2000218, 0x200021A, 0x200021E, 0x2000220, 0x2000224, 0x2000226};
  if (k < 6) return kFirst[k];
  if (k < 12) return 0x200022A + 2 * (k - 6);
  return 0x20003A0;
}

// Pads 2 to 7 run from 0x20003A4 to 0x20003AE; pad 0 takes the value just before that run and pad
// 1 the one just after it.
u32 PadHandle(u32 i) {
  if (i == 0) return 0x20003A2;
  if (i == 1) return 0x20003B0;
  return 0x20003A4 + 2 * (i - 2);
}

// built counts the finished arrays, 0 to 3. Going from C down to A reverses the construction
// order. With 2, the C array is left alone because it was never completed.
void DestroyArrays(Env& g, Guest<GroupController> self, u32 built) {
  if (built >= 3) {
    g.Call(sym::game::DestroyMemberArray, GroupPieceCAt(self, 0), u32{GroupPieceC::kSize},
           GroupController::kPiecesC, sym::game::GroupPieceCDtor.address);
  }
  if (built >= 2) {
    g.Call(sym::game::DestroyMemberArray, GroupPieceBAt(self, 0), u32{GroupPieceB::kSize},
           GroupController::kPiecesB, sym::game::GroupPieceBDtor.address);
  }
  if (built >= 1) {
    g.Call(sym::game::DestroyMemberArray, GroupPieceAAt(self, 0), u32{GroupPieceA::kSize},
           GroupController::kPiecesA, sym::game::GroupPieceADtor.address);
  }
}

// Word +0 of the record at word +12 of the anchor child's point list; 0 without the child,
// its list or the word.
u32 AnchorRecord(Env& g, u32 node) {
  // The constructor keeps the result as the anchor, and ZoneEntry adds its zone offsets to it;
  // with 0, ZoneEntry reports no zone.
  const u32 list = g[Guest<stage::AreaChild>{node}].points();
  if (list == 0) return 0;
  const u32 holder = g[Guest<stage::SpotList>{list}].first();
  return holder == 0 ? 0 : g.Load<u32>(holder);
}

}  // namespace

void GroupControllerCreate(Env& g, u32 context) {
  // The lambda runs the constructor in the block it is given. kTrackStateObjectA, passed along
  // here, is the word from which GroupControllerFrame and GroupControllerDestroy take the
  // instance.
  CreateInFrame(g, GroupController::kSize, sym::game::GroupControllerCreateUnwind.address,
                Guest<u32>{kTrackStateObjectA}, [&](u32 block) {
                  return GroupControllerCtor(g, Guest<GroupController>{block}, context);
                });
}
// The construction frame's state: -1 nothing built, else the last array built (0 A, 1 B,
// 2 C).
void GroupControllerCtorCleanup(Env& g, u32 state, u32 self) {
  // DestroyArrays wants a count, not an index, hence the plus one: state 1 destroys B, then A. The
  // start value -1 is 0xFFFFFFFF as unsigned and fails the test, so nothing is destroyed.
  if (state <= 2) DestroyArrays(g, Guest<GroupController>{self}, state + 1);
}

u32 GroupControllerCtor(Env& g, Guest<GroupController> self, u32 context) {
  const GroupController c = g[self];
  ExceptionFrame frame(g, sym::game::GroupControllerCtorUnwind.address, self.address, 0xFFFFFFFF);
  g.Call(sym::game::ConstructMemberArray, self.address + GroupController::kPieceABase,
         u32{GroupPieceA::kSize}, GroupController::kPiecesA, sym::game::GroupPieceACtor.address,
         sym::game::GroupPieceADtor.address);
  // The state advances once an array is complete. Set any earlier, a failure would make the
  // cleanup destroy an array whose construction hadn't finished.
  frame.SetState(0);
  g.Call(sym::game::ConstructMemberArray, self.address + GroupController::kPieceBBase,
         u32{GroupPieceB::kSize}, GroupController::kPiecesB, sym::game::GroupPieceBCtor.address,
         sym::game::GroupPieceBDtor.address);
  frame.SetState(1);
  g.Call(sym::game::ConstructMemberArray, self.address + GroupController::kPieceCBase,
         u32{GroupPieceC::kSize}, GroupController::kPiecesC, sym::game::GroupPieceCCtor.address,
         sym::game::GroupPieceCDtor.address);
  frame.SetState(2);
  const WorldRoot creation = g[Guest<WorldRoot>{context}];
  c.child_owner() = creation.child_list_owner().Get().address;
  c.table() = creation.object_table().Get().address;
  // Has to be stored before GroupControllerSetup runs, which looks up level objects through it.
  c.level_manager() = g[CurrentWorldRoot(g)].level_objects().Get().address;
  c.cycle() = 0;
  c.stage_time() = 0;
  GroupControllerSetup(g, self);
  c.state() = 0;
  c.stage() = 0;
  c.escalation() = 0;
  c.carried() = 0;
  c.armed() = 1;
  c.anchor_id() = kAnchorChild;
  c.clip_handle() = kClipHandle;
  const u32 node = g.Call(sym::game::ChildListFindById, u32{c.child_owner()}, u32{c.anchor_id()});
  // A level without the anchor child leaves both words 0; their users skip them.
  c.anchor() = node == 0 ? 0 : AnchorRecord(g, node);
  // Points into the child itself, so it can be non-zero while the anchor is 0 because the child's
  // point list is missing. Code that needs both has to test both, as ZoneEntry does.
  c.anchor_matrix() = node == 0 ? 0 : node + stage::AreaChild::kMatrix;
  // PickUpA scatters its pieces around this point.
  for (u32 k = 0; k < 3; ++k) c.anchor_position()[k] = kAnchor[k];
  GroupControllerResetScene(g, self);
  GroupControllerAimSlots(g, self);
  g[kGroupClosingStep] = 0;
  for (u32 i = 0; i < kGroupSoundCount; ++i) {
    g.Call(sym::game::AudioLoadRequest, kGroupSoundData, GroupSound(i));
  }
  g.Call(sym::game::UpdateAudioState, 31u);
  // Construction is over, so the frame gives up the arrays; from here on GroupControllerDtor
  // destroys them.
  frame.SetState(0xFFFFFFFF);
  return self.address;
}

// The controller's constructor hands this to ConstructMemberArray to run on the array's elements.
// Just the embedded component reference is constructed; the piece's other fields aren't set here.
u32 GroupPieceACtor(Env& g, Guest<GroupPieceA> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + GroupPieceA::kComponent);
  return self.address;
}
// Passed by address to DestroyMemberArray, and to ConstructMemberArray as its destructor argument.
u32 GroupPieceADtor(Env& g, Guest<GroupPieceA> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + GroupPieceA::kComponent);
  return self.address;
}
// Differs from the A version in the component's offset, which has to be that of the piece's own
// type.
u32 GroupPieceBCtor(Env& g, Guest<GroupPieceB> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + GroupPieceB::kComponent);
  return self.address;
}
u32 GroupPieceBDtor(Env& g, Guest<GroupPieceB> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + GroupPieceB::kComponent);
  return self.address;
}
u32 GroupPieceCCtor(Env& g, Guest<GroupPieceC> self) {
  g.Call(sym::game::ComponentRefBaseCtor, self.address + GroupPieceC::kComponent);
  return self.address;
}
u32 GroupPieceCDtor(Env& g, Guest<GroupPieceC> self) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address + GroupPieceC::kComponent);
  return self.address;
}

// Runs inside the constructor. The handles are stored first, because the second half reads them
// back to find and move the models.
void GroupControllerSetup(Env& g, Guest<GroupController> self) {
  const GroupController c = g[self];
  for (u32 k = 0; k < GroupController::kMains; ++k) c.mains()[k] = MainHandle(k);
  for (u32 i = 0; i < 3; ++i) c.part_ids()[i] = kPartIds[i];
  for (u32 i = 0; i < GroupController::kBouncerCount; ++i) {
    GroupBouncerOf(g, self, i).handle() = 0x2000236 + 2 * i;
  }
  for (u32 i = 0; i < GroupController::kBouncerCount; ++i) {
    GroupRunnerOf(g, self, i).handle() = 0x2000260 + 2 * i;
  }
  c.carried_a() = 0x200028A;
  c.carried_a_child() = 0x4000161;
  for (u32 i = 0; i < GroupController::kPiecesB; ++i) {
    GroupPieceBOf(g, self, i).handle() = kPieceBHandles[i];
  }
  for (u32 i = 0; i < GroupController::kPiecesB; ++i) {
    GroupPieceBOf(g, self, i).second() = 0x20002DE + 2 * i;
  }
  c.carried_b() = 0x2000308;
  c.carried_b_child() = 0x40001A0;
  for (u32 i = 0; i < 7; ++i) c.level_ids()[i] = kLevelIds[i];
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    // Objects b and the lifts interleave: slot 0 has 0x20001E4 and 0x20001E6, slot 1 has 0x20001E8
    // and 0x20001EA.
    GroupSlotOf(g, self, i).handle() = 0x2000378 + 2 * i;
    GroupSpinnerOf(g, self, i).object_b() = 0x20001E4 + 4 * i;
    GroupSpinnerOf(g, self, i).object_c() = 0x2000332 + 2 * i;
    GroupLiftOf(g, self, i).handle() = 0x20001E6 + 4 * i;
  }
  for (u32 i = 0; i < GroupController::kSlots; ++i) {
    GroupPadOf(g, self, i).handle() = PadHandle(i);
    GroupPadOf(g, self, i).parameter() = kPadParameters[i];
  }

  for (u32 k = 0; k < GroupController::kMains; ++k) RotateAboutUp(g, self, Main(g, self, k), 45.0f);

  const u32 id_c = c.level_ids()[2];
  const u32 id_b = c.level_ids()[1];
  // One loop covers the 21 B pieces and both halves of the 42 C pieces, i and i + 21. The literal
  // 21 has to equal kPiecesB, or C pieces would be missed or set twice.
  for (u32 i = 0; i < GroupController::kPiecesB; ++i) {
    g.Call(sym::game::SetMember4, GroupPieceCAt(self, i) + GroupPieceC::kComponent, id_c);
    g.Call(sym::game::SetMember4, GroupPieceCAt(self, i + 21) + GroupPieceC::kComponent, id_c);
    g.Call(sym::game::SetMember4, GroupPieceBAt(self, i) + GroupPieceB::kComponent, id_b);
  }

  for (u32 m = 0; m < GroupController::kSlots; ++m) {
    const GroupPad pad = GroupPadOf(g, self, m);
    const GroupLift lift = GroupLiftOf(g, self, m);
    const GroupSpinner spinner = GroupSpinnerOf(g, self, m);
    pad.word() = 0;
    // An object the level lacks keeps the position the record holds.
    const u32 pad_at = GetPosition(g, self, pad.handle());
    if (pad_at != 0) Copy3(g, pad.position().Address(), pad_at);
    const u32 lift_at = GetPosition(g, self, lift.handle());
    if (lift_at != 0) Copy3(g, lift.position().Address(), lift_at);
    // x and z come from the model when the level has it; the height is fixed at 255 either way.
    lift.position()[1] = kLiftHeight;
    // This is an address, not a copy, so the calls below use whatever height the record holds at
    // that moment. The lift and object b get 255, then y is raised for object c and lowered again,
    // which leaves the record at the lift's height.
    const u32 position = lift.position().Address();
    SetModelPosition(g, self, lift.handle(), position);
    SetModelPosition(g, self, spinner.object_b(), position);
    const f64 rise = F32(g, kTrackFreePullCap);
    lift.position()[1] = static_cast<f32>(Precise(g, f64{f32{lift.position()[1]}} + rise));
    SetModelPosition(g, self, spinner.object_c(), position);
    lift.position()[1] = static_cast<f32>(Precise(g, f64{f32{lift.position()[1]}} - rise));
    spinner.flags() = 0;
    spinner.node() = 0;
    lift.state() = 0;
    SetChannelBit2Clear(g, self, spinner.object_c());
  }

  // Level ids 4, 5 and 6 are resolved once here and the results kept.
  for (u32 j = 0; j < 3; ++j) {
    c.level_objects()[j] =
        g.Call(sym::game::LevelObjectFindById, u32{c.level_manager()}, u32{c.level_ids()[4 + j]});
  }
}

void GroupControllerFrame(Env& g) {
  // After a refused block or the level's end there is no instance: nothing to run.
  const u32 instance = g[Guest<u32>{kTrackStateObjectA}];
  if (instance != 0) GroupControllerUpdate(g, Guest<GroupController>{instance});
}

void GroupControllerDestroy(Env& g) {
  const u32 instance = g[Guest<u32>{kTrackStateObjectA}];
  if (instance != 0) GroupControllerDeletingDtor(g, Guest<GroupController>{instance}, 1);
  // Cleared after the delete, so a later frame or destroy call finds 0 and stays away from the
  // freed block. Without an instance the store changes nothing.
  g[Guest<u32>{kTrackStateObjectA}] = 0;
}

// Bit 0 of flags asks for the block to be freed as well, and GroupControllerDestroy passes 1. The
// returned address is then a mere value and must not be read through.
u32 GroupControllerDeletingDtor(Env& g, Guest<GroupController> self, u32 flags) {
  GroupControllerDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

void GroupControllerDtor(Env& g, Guest<GroupController> self) {
  // Goes through the same sound slots that the constructor requested, and stores what
  // StopSoundHandle returns back into them.
  for (u32 i = 0; i < kGroupSoundCount; ++i) {
    g.Store<u32>(GroupSound(i), g.Call(sym::game::StopSoundHandle, GroupSound(i), 0u));
  }
  // 3 stands for all arrays complete, so C, B and then A are destroyed.
  DestroyArrays(g, self, 3);
}

namespace {

// The piece constructors and destructors have rows too, because the array helpers receive them by
// address.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::GroupControllerCreate),
    QV_SYMBOL_ROW(Cdecl, game::GroupControllerFrame),
    QV_SYMBOL_ROW(Cdecl, game::GroupControllerDestroy),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerDeletingDtor),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerDtor),
    QV_SYMBOL_ROW(Thiscall, game::GroupPieceACtor),
    QV_SYMBOL_ROW(Thiscall, game::GroupPieceADtor),
    QV_SYMBOL_ROW(Thiscall, game::GroupPieceBCtor),
    QV_SYMBOL_ROW(Thiscall, game::GroupPieceBDtor),
    QV_SYMBOL_ROW(Thiscall, game::GroupPieceCCtor),
    QV_SYMBOL_ROW(Thiscall, game::GroupPieceCDtor),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerSetup),
    QV_SYMBOL_ROW(Cdecl, game::GroupControllerCreateUnwind),
    QV_SYMBOL_ROW(Cdecl, game::GroupControllerCtorUnwind),
    QV_SYMBOL_ROW(Thiscall, game::GroupControllerCtor),
};

}  // namespace
}  // namespace qv::game
