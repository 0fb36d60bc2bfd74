/*
 * Runs the current actor's motion record for one frame and answers tests about the actor's action.
 * ActorMotionStep fixes the frame time, then reads the pad, integrates, chooses an action and
 * moves, in that order, since each part uses what the earlier ones left in the record. The
 * record's code carries the pad's wish from input to the later parts, and its mode tells an
 * unplaced actor (0) from a walking or freely moving one. The actor itself is found through the
 * kMotionActor word, which ActorMotionInit fills, so the set-up must come before any step.
 */
#include "game/machines/actor_motion.h"

#include <array>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/common/guest_calls.h"
#include "game/machines/image_data.h"
#include "game/records/pad_slot.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/audio.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kMinFrameTime = 5;
constexpr u32 kMaxFrameTime = 40;
constexpr u32 kTumbling = 1;
constexpr u32 kMatrixAt = 144;
constexpr u32 kLevelSeven = 7;
constexpr u32 kLevelEight = 8;
constexpr u32 kLevelSevenComponent = 0x710005B;
constexpr u32 kLevelEightComponent = 0x710000B;
constexpr u32 kAllDisabled = 0xFFFFFFFF;
constexpr u32 kJumpBit = kPadA;
constexpr u32 kFreeMotionButtons = kPadUp | kPadDown | kPadA;
constexpr u32 kNoCode = 0;
constexpr u32 kJumpCode = 9;
constexpr u32 kFreeMotion = 2;
constexpr u32 kFirstSetAction = 3;
constexpr u32 kSetActions = 44;
// The pad bits each bit of the actor's disabled-input word removes, bit 0 first.
constexpr std::array<u32, 9> kDisabledButtons = {kPadUp | kPadDown | kPadLeft | kPadRight,
                                                 kPadY,
                                                 kPadA,
                                                 kPadLeft,
                                                 kPadRight,
                                                 kPadUp,
                                                 kPadDown,
                                                 kPadX,
                                                 kPadB};
// The enumerators are positions in kSetLabels, so the two must keep the same order.
enum SetCase : u32 { kInSet, kNotInSet };
constexpr std::array<u32, 2> kSetLabels = {0xF614A, 0xF614E};

Guest<ActorRecord> Actor(const Env& g) {
  return {g.Load<u32>(kMotionActor)};
}

u32 MatrixOf(Guest<ActorRecord> actor) {
  return actor.address + kMatrixAt;
}

bool InJumpActions(s32 action) {
  // The unsigned subtraction makes one compare test both ends: 41 to 43 give 0 to 2, 44 gives 3,
  // and 40 wraps to a huge value.
  return static_cast<u32>(action - 41) < 3;
}

// The code of a horizontal e and vertical f, each -1, 0 or 1.
u32 DirectionCode(s32 e, s32 f) {
  // Rows are e and columns f. The sign of f picks the turn: -1 gives 3, 5 or 7, which the
  // post-step answers with action 5, and 1 gives 4, 6 or 8, which it answers with action 6. With f
  // at 0 there is no turn.
  constexpr u32 kCodes[3][3] = {{7, 2, 8}, {3, 0, 4}, {5, 1, 6}};
  return kCodes[e + 1][f + 1];
}

}  // namespace

void ActorMotionInit(Env& g, Guest<ActorMotion> self) {
  const ActorMotion m = g[self];
  for (u32 i = 0; i < 3; ++i) m.velocity()[i] = 0.0f;
  m.push_along() = 0.07f;
  m.gravity() = -3.0f;
  m.walk_speed() = 1.0f;
  m.turn_rate() = 1.2f;
  m.jump_impulse() = 2.0f;
  m.height() = 0.0f;
  // Mode 0 makes the next step run ActorMotionFirstStep in full.
  m.mode() = 0;
  m.code() = kNoCode;
  m.frame_time() = kMinFrameTime;
  const u32 level = g.Load<u32>(kCurrentLevelNumber);
  const u32 actor = CurrentActor(g).address;
  // Actor() and the action tests read this word, not the current actor.
  g.Store<u32>(kMotionActor, actor);
  g.Store<u32>(kMotionActorPlus32, actor + ActorRecord::kSnapshotFrom);
  const u32 component = self.address + ActorMotion::kComponent;
  // Only levels 7 and 8 create the component here; on any other level this routine leaves it as it
  // was.
  if (level == kLevelEight) {
    g.Call(sym::game::ComponentRefCreate, component, kLevelEightComponent, 1u);
  } else if (level == kLevelSeven) {
    g.Call(sym::game::ComponentRefCreate, component, kLevelSevenComponent, 1u);
  }
}

void ActorMotionDtor(Env& g, Guest<ActorMotion> self) {
  g[self].vtable() = kActorMotionVtable;
  g.Call(sym::game::ComponentRefBaseDtor, self.address + ActorMotion::kComponent);
}

// Bit 0 of the flags asks for the memory to be released too. The address is returned in either
// case, so after a release it is only a number.
u32 ActorMotionDelete(Env& g, Guest<ActorMotion> self, u32 flags) {
  ActorMotionDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 ActorMotionDeleteCopy(Env& g, Guest<ActorMotion> self, u32 flags) {
  return ActorMotionDelete(g, self, flags);
}

void ActorMotionStep(Env& g, Guest<ActorMotion> self) {
  // Only the exact value 1 skips the step; the record then keeps its frame time, code and velocity
  // from the frame before.
  if (g[Actor(g)].tumble() == kTumbling) return;
  g.Call(sym::game::ActorMotionFirstStep, self.address);
  const WorldRoot world = g[CurrentWorldRoot(g)];
  // The difference is unsigned, so a time behind the previous one wraps to a huge gap and ends at
  // the upper bound.
  const u32 gap = world.time() - world.previous_time();
  // A gap of 3 becomes 5, 16 stays 16 and 100 becomes 40, so one long frame cannot add an
  // arbitrarily large change of velocity.
  g[self].frame_time() = gap < kMinFrameTime   ? kMinFrameTime
                         : gap > kMaxFrameTime ? kMaxFrameTime
                                               : gap;
  g.Call(sym::game::ActorMotionReadInput, self.address);
  g.Call(sym::game::ActorMotionIntegrate, self.address);
  // The post-step may change the action, and the hand-over picks its branch from the action, so
  // this order decides which move runs in the same frame.
  g.Call(sym::game::ActorMotionPostStep, self.address);
  g.Call(sym::game::ActorMotionHandOver, self.address);
}

void ActorMotionFirstStep(Env& g, Guest<ActorMotion> self) {
  if (g[self].mode() != 0) return;
  const Guest<ActorRecord> actor = Actor(g);
  const u32 m = MatrixOf(actor);
  const Guest<f32> y{m + Matrix::kPosition + 4};
  g[y] = (Load(g, g[y]) + Load(g, g[kFloatOne])).Single();
  // The position was written straight into the matrix, so the matrix has to be told of it.
  g.Call(sym::game::MatrixMarkChanged, m);
  const u8 in_set = g.Call(sym::game::ActionInTableSet);
  // Any answer other than 1 counts as outside the set, including a byte passed on from a jump that
  // left the known labels.
  g.Call(sym::game::GetActorFacingMatrix, self.address, m, in_set == 1 ? 0u : 1u);
  const Real k = Load(g, g[kGroupDropA]);
  const Matrix matrix = g[Guest<Matrix>{m}];
  const ActorMotion motion = g[self];
  // The start velocity is the horizontal part of the at vector times the same image value that
  // ActorMotionClampSpeed uses as its lowest speed.
  motion.velocity()[0] = (Load(g, matrix.at()[0]) * k).Single();
  motion.velocity()[1] = 0.0f;
  motion.velocity()[2] = (k * Load(g, matrix.at()[2])).Single();
  g.Call(sym::game::OrientActorMatrixFromVectors, self.address, m + Matrix::kAt, m + Matrix::kUp,
         0u);
  // Leaving mode 0 is what keeps the raise and the start velocity from being applied again next
  // frame.
  motion.mode() = 1;
  g.Call(sym::game::ComponentRefSetPosition, self.address + ActorMotion::kComponent,
         m + Matrix::kPosition, 1u);
  g.Call(sym::game::AudioCommandScript, 0u);
}

void ActorMotionReadInput(Env& g, Guest<ActorMotion> self) {
  const Shell shell = g[CurrentShell(g)];
  u32 once = shell.buttons();
  u32 held = shell.held_buttons();
  // Cleared before the early returns, so a frame that ignores the pad leaves no code from the last
  // frame.
  g[self].code() = kNoCode;
  if (g.Call(sym::game::ActionIs44To46) == 1) return;
  // The marker is widened with its sign, so -1 becomes the all-disabled word.
  const u32 disabled = static_cast<u32>(s32{g[Actor(g)].marker()});
  if (disabled == kAllDisabled) return;
  for (u32 bit = 0; bit < kDisabledButtons.size(); ++bit) {
    if ((disabled >> bit & 1) == 0) continue;
    // A disabled word of 5 has bits 0 and 2 set and so removes the four directions and A, from
    // both button words.
    once &= ~kDisabledButtons[bit];
    held &= ~kDisabledButtons[bit];
  }
  // Left and right survive, so the actor can still be turned in the air. In actions 41 to 43 this
  // test also asks for audio script 1.
  if (g.Call(sym::game::ActorMotionTestMode, self.address, 1u) == 1) {
    once &= ~kFreeMotionButtons;
    held &= ~kFreeMotionButtons;
  }
  // The jump is taken from buttons() and the directions from held_buttons(); a jump wins over any
  // direction.
  if ((once & kJumpBit) != 0) {
    g[self].code() = kJumpCode;
    return;
  }
  // Opposite bits cancel to 0 here and in f below. Held bits 1 and 8 give e = 1 and f = 1, which
  // is code 6.
  const s32 e = ((held & 1) != 0 ? 1 : 0) - ((held & 2) != 0 ? 1 : 0);
  s32 f = 0;
  if ((held & 4) != 0) f = -1;
  if ((held & 8) != 0) f = (held & 4) == 0 ? 1 : 0;
  g[self].code() = DirectionCode(e, f);
}

void ActorMotionHandOver(Env& g, Guest<ActorMotion> self) {
  // Actions 44 to 46 run neither mode step; they only look whether the actor is to be restarted.
  if (g.Call(sym::game::ActionIs44To46) == 1) {
    g.Call(sym::game::ActorMotionCheckEntry, self.address);
  } else if (g.Call(sym::game::ActorMotionTestMode, self.address, 1u) != 0) {
    g.Call(sym::game::ActorMotionMode2Step, self.address);
  } else {
    g.Call(sym::game::ActorMotionMode1Step, self.address);
  }
}

void ActorMotionCheckEntry(Env& g, Guest<ActorMotion>) {
  const u32 actor = g.Load<u32>(kMotionActor);
  const u32 entry = g.Call(sym::game::GetTableEntryWithFallback, actor);
  const u32 table = g[CurrentWorldRoot(g)].object_table().Get().address;
  if (g.Call(sym::game::HandleIsFlagSet, table, entry) == 1) {
    g.Call(sym::game::ActorRestart, actor);
  }
}

u8 ActionInTableSet(Env& g) {
  // Action 3 becomes 0 and action 46 becomes 43. Actions below 3 wrap past the bound and are
  // refused with those above 46.
  const u32 s = static_cast<u32>(s32{g[Actor(g)].index()}) - kFirstSetAction;
  if (s >= kSetActions) return 0;
  const u8 entry = g.Load<u8>(kActionSetBytes + s);
  const u32 label = JumpTableCase(g, kActionSetTable, entry, kSetLabels);
  // A table target that is neither label has run by itself; the answer is the low byte it left in
  // eax.
  if (label == kJumpedAway) return static_cast<u8>(g.ctx.eax);
  return label == kInSet ? 1 : 0;
}

u8 ActionIs44To46(Env& g) {
  return static_cast<u32>(s32{g[Actor(g)].index()}) - 44 < 3 ? 1 : 0;
}

u8 ActorMotionTestMode(Env& g, Guest<ActorMotion> self, u32 mode) {
  if (InJumpActions(g[Actor(g)].index())) {
    g.Call(sym::game::AudioCommandScript, 1u);
    return 1;
  }
  // Only the low byte of the mode is compared. A caller passing 0 therefore learns just whether
  // the actor is in actions 41 to 43, whatever the record's own mode.
  return (mode & 0xFF) == 1 && g[self].mode() == kFreeMotion ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionInit),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionDtor),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionDelete),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionStep),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionFirstStep),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionReadInput),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionHandOver),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionCheckEntry),
    QV_SYMBOL_ROW(Cdecl, game::ActionInTableSet),
    QV_SYMBOL_ROW(Cdecl, game::ActionIs44To46),
    QV_SYMBOL_ROW(Thiscall, game::ActorMotionTestMode),
};

}  // namespace
}  // namespace qv::game
