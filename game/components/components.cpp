/*
 * Drives the two components that entities embed as guest records. A reference component binds a
 * level-object node, found or cloned by id, and moves its body through thunks that take the node;
 * those calls are skipped while the node is 0, though the record's placement is still stored. A
 * shake component holds amplitudes that ComponentShakeUpdate plays by mode: step decays them at
 * each update, hold nudges the camera once and sends the opposite after the deadline, and the
 * model timer swaps an applied handle for the current actor's.
 */
#include "game/components/components.h"

#include "engine/transforms/engine_float.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/components/component_records.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "symbols/game/bodies.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/machines.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

using NodeThunk = GuestFn<u32(u32)>;
using NodeThunk2 = GuestFn<u32(u32, u32)>;

using CameraNudge = GuestFn<u32(u32, f32), Convention::kThiscall>;
// The camera routines of channels 1, 2 and 3.
constexpr CameraNudge kCameraNudges[] = {{sym::game::CameraControllerZoom.address},
                                         {sym::game::CameraApplyValueB.address},
                                         {sym::game::CameraApplyValueA.address}};

constexpr u32 kChannels = 3;
constexpr u32 kRumbleLeft = 80;
constexpr u32 kRumbleRight = 50;

// Flags arrive as whole words but only the low byte counts, so 0x100 reads as false.
bool Flag(u32 flag) {
  return (flag & 0xFF) != 0;
}

// The world root's members, 0 while no level is set up.
u32 LevelObjects(Env& g) {
  const WorldRoot world = g[CurrentWorldRoot(g)];
  return world.Address() == 0 ? 0 : world.level_objects().Get().address;
}
u32 RootObjectTable(Env& g) {
  const WorldRoot world = g[CurrentWorldRoot(g)];
  return world.Address() == 0 ? 0 : world.object_table().Get().address;
}

// The body thunks act on a bound component only.
void OnNode(Env& g, const ComponentRef& ref, NodeThunk thunk) {
  if (ref.node() != 0) g.Call(thunk, u32{ref.node()});
}
void OnNode(Env& g, const ComponentRef& ref, NodeThunk2 thunk, u32 argument) {
  if (ref.node() != 0) g.Call(thunk, u32{ref.node()}, argument);
}

void CopyWords(Env& g, u32 to, u32 from, u32 count) {
  for (u32 i = 0; i < count; ++i) g.Store<u32>(to + 4 * i, g.Load<u32>(from + 4 * i));
}
// The position is the matrix's fourth row, 32 + 48 = 80, so these stores change the matrix too;
// the row's last word is left alone.
void StorePosition(const ComponentRef& ref, f32 x, f32 y, f32 z) {
  ref.position()[0] = x;
  ref.position()[1] = y;
  ref.position()[2] = z;
}

// The thunk is given the address of the stored position, so the caller must write the new one to
// the record first.
void ZeroThenTranslate(Env& g, const ComponentRef& ref) {
  OnNode(g, ref, sym::game::SimBodyZeroVectorThunk);
  OnNode(g, ref, sym::game::TransformThunk, ref.Address() + ComponentRef::kPosition);
}
void TranslateThenZero(Env& g, const ComponentRef& ref) {
  OnNode(g, ref, sym::game::TransformThunk, ref.Address() + ComponentRef::kPosition);
  OnNode(g, ref, sym::game::SimBodyZeroVectorThunk);
}

// Takes the id already in the record. A result of 0 leaves the component unbound, and the body
// calls that follow then do nothing.
void CloneFromId(Env& g, const ComponentRef& ref) {
  ref.node() = g.Call(sym::game::LevelObjectCloneById, LevelObjects(g), u32{ref.id()});
}

// The channel's camera routine with the amplitude, when there is a camera object.
void Nudge(Env& g, u32 channel, s32 amplitude) {
  const u32 camera = CurrentCameraController(g).address;
  if (camera != 0) g.Call(kCameraNudges[channel], camera, static_cast<f32>(amplitude));
}

u32 StoreShakeVtable(Env& g, Guest<ComponentShake> self) {
  g[self].vtable() = kComponentShakeVtable.address;
  return self.address;
}

}  // namespace

// Bit 0 of flags decides whether the memory is freed after the destructor; the address is returned
// either way, freed or not.
u32 ComponentRefDelete(Env& g, Guest<ComponentRef> self, u32 flags) {
  g.Call(sym::game::ComponentRefBaseDtor, self.address);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

// Binds to the node that a lookup by id returns, where the other creators below clone one.
void ComponentRefCreate(Env& g, Guest<ComponentRef> self, u32 id, u32 restart) {
  const ComponentRef ref = g[self];
  ref.id() = id;
  ref.node() = g.Call(sym::game::LevelObjectFindById, LevelObjects(g), id);
  if (Flag(restart)) OnNode(g, ref, sym::game::SimBodyRestartThunk);
}

void ComponentRefCreateFromId(Env& g, Guest<ComponentRef> self, u32 id) {
  const ComponentRef ref = g[self];
  ref.id() = id;
  CloneFromId(g, ref);
}

// The id must be in the record already, as none is passed. A null position still clones and, if
// asked, clears, but leaves the stored placement alone and sends no translation.
void ComponentRefCreateAt(Env& g, Guest<ComponentRef> self, u32 position, u32 clear) {
  const ComponentRef ref = g[self];
  CloneFromId(g, ref);
  if (Flag(clear)) OnNode(g, ref, sym::game::SimBodyClearThunk);
  if (position == 0) return;
  CopyWords(g, self.address + ComponentRef::kPosition, position, 3);
  ZeroThenTranslate(g, ref);
}

void ComponentRefCreateAtXyz(Env& g, Guest<ComponentRef> self, f32 x, f32 y, f32 z, u32 clear) {
  const ComponentRef ref = g[self];
  CloneFromId(g, ref);
  if (Flag(clear)) OnNode(g, ref, sym::game::SimBodyClearThunk);
  StorePosition(ref, x, y, z);
  ZeroThenTranslate(g, ref);
}

// The reset happens even for a null position; only the move is then dropped. The translation goes
// out before the zeroing call, the reverse of the order used on creation.
void ComponentRefSetPosition(Env& g, Guest<ComponentRef> self, u32 position, u32 running) {
  const ComponentRef ref = g[self];
  ComponentRefReset(g, self, running);
  if (position == 0) return;
  CopyWords(g, self.address + ComponentRef::kPosition, position, 3);
  TranslateThenZero(g, ref);
}

void ComponentRefMoveTo(Env& g, Guest<ComponentRef> self, f32 x, f32 y, f32 z, u32 running) {
  const ComponentRef ref = g[self];
  ComponentRefReset(g, self, running);
  StorePosition(ref, x, y, z);
  TranslateThenZero(g, ref);
}

void ComponentRefReset(Env& g, Guest<ComponentRef> self, u32 running) {
  const ComponentRef ref = g[self];
  OnNode(g, ref, sym::game::SimBodyClearThunk);
  OnNode(g, ref, sym::game::SimBodyClearIfRunningThunk, running & 0xFF);
}

// position and apply are independent: a null position with apply set pushes the stored placement
// again, and a position without apply changes only the record.
void ComponentRefPlace(Env& g, Guest<ComponentRef> self, u32 position, u32 apply) {
  const ComponentRef ref = g[self];
  if (position != 0) CopyWords(g, self.address + ComponentRef::kPosition, position, 3);
  if (Flag(apply)) ZeroThenTranslate(g, ref);
}

// Unlike ComponentRefPlace, this sends the translation without a SimBodyZeroVectorThunk call
// before it.
void ComponentRefSetPositionXyz(Env& g, Guest<ComponentRef> self, f32 x, f32 y, f32 z, u32 apply) {
  const ComponentRef ref = g[self];
  StorePosition(ref, x, y, z);
  if (Flag(apply))
    OnNode(g, ref, sym::game::TransformThunk, self.address + ComponentRef::kPosition);
}

void ComponentRefSetMatrix(Env& g, Guest<ComponentRef> self, u32 matrix, u32 apply) {
  const ComponentRef ref = g[self];
  // All sixteen words are replaced, the position row included; with a null matrix, apply sends the
  // one already stored.
  if (matrix != 0)
    CopyWords(g, self.address + ComponentRef::kMatrix, matrix, ComponentRef::kMatrixSize / 4);
  if (!Flag(apply)) return;
  OnNode(g, ref, sym::game::SimBodyZeroVectorThunk);
  OnNode(g, ref, sym::game::SimBodySetFrameMatrixThunk, self.address + ComponentRef::kMatrix);
}

void ComponentRefClearElements(Env& g, Guest<ComponentRef> self) {
  OnNode(g, g[self], sym::game::SimBodyClearElementsThunk);
}

// Makes the same thunk call as ComponentRefCreate with restart set. The node field is not cleared,
// so the component stays bound, after ComponentRefRelease too.
void ComponentRefDetach(Env& g, Guest<ComponentRef> self) {
  OnNode(g, g[self], sym::game::SimBodyRestartThunk);
}

void ComponentRefRelease(Env& g, Guest<ComponentRef> self) {
  if (g[self].node() != 0) ComponentRefDetach(g, self);
}

void ComponentRefBodyToPoint(Env& g, Guest<ComponentRef> self, u32 point) {
  const ComponentRef ref = g[self];
  GuestFrame frame(g, self.address, 12);
  // The thunk takes the displacement by address, so it is built in a guest frame. From (1, 2, 3)
  // to (4, 6, 3) it is (3, 4, 0).
  const u32 by = frame.Local(16, 12);
  // x and y are single-precision subtractions; z is formed at the precision in force.
  for (u32 k = 0; k < 2; ++k)
    g.Store<f32>(by + 4 * k, g.Load<f32>(point + 4 * k) - ref.position()[k]);
  g.Store<f32>(by + 8, (Load(g, g.Load<f32>(point + 8)) - Load(g, ref.position()[2])).Single());
  OnNode(g, ref, sym::game::SimBodyApplyMotionThunk, by);
  // Stored last because the displacement is measured from the old position; an unbound component
  // takes the new position too.
  CopyWords(g, self.address + ComponentRef::kPosition, point, 3);
}

u32 ComponentShakeCtor(Env& g, Guest<ComponentShake> self) {
  StoreShakeVtable(g, self);
  ComponentShakeClear(g, self);
  return self.address;
}

u32 ComponentShakeDtor(Env& g, Guest<ComponentShake> self) {
  return StoreShakeVtable(g, self);
}

u32 ComponentShakeDelete(Env& g, Guest<ComponentShake> self, u32 flags) {
  ComponentShakeDtor(g, self);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

// Touches the record only: a rumble already started or a camera nudge already made is not undone
// here. The mode becomes kShakeStep, which does nothing while the amplitudes are 0.
void ComponentShakeClear(Env& g, Guest<ComponentShake> self) {
  const ComponentShake shake = g[self];
  for (u32 i = 0; i < kChannels; ++i) shake.amplitudes()[i] = 0;
  shake.mode() = 0;
  shake.deadline() = 0;
}

// For hold, the amplitudes must be set first, since they go to the camera here, once per call.
// They have to stay unchanged until ComponentShakeHoldStep, which negates whatever the record
// holds by then.
void ComponentShakeSetMode(Env& g, Guest<ComponentShake> self, u32 mode) {
  const ComponentShake shake = g[self];
  shake.mode() = mode;
  if (mode != kShakeHold) return;
  for (u32 i = 0; i < kChannels; ++i) {
    const s32 v = shake.amplitudes()[i];
    if (v != 0) Nudge(g, i, v);
  }
}

void ComponentShakeSetTimer(Env& g, Guest<ComponentShake> self, u32 duration) {
  g[self].deadline() = g.Call(sym::game::GetTimeMs) + duration;
}

void ComponentShakeStartModelTimer(Env& g, Guest<ComponentShake> self, u32 handle, u32 duration) {
  const ComponentShake shake = g[self];
  shake.mode() = kShakeModelTimer;
  g.Call(sym::game::HandleApplyToModel, RootObjectTable(g), handle);
  shake.deadline() = g.Call(sym::game::GetTimeMs) + duration;
}

void ComponentShakeUpdate(Env& g, Guest<ComponentShake> self) {
  switch (g[self].mode()) {
    case kShakeStep:
      ComponentShakeStep(g, self);
      break;
    case kShakeModelTimer:
      ComponentShakeModelTimerStep(g, self);
      break;
    case kShakeHold:
      ComponentShakeHoldStep(g, self);
      break;
    default:
      break;
  }
}

void ComponentShakeStep(Env& g, Guest<ComponentShake> self) {
  const ComponentShake shake = g[self];
  for (u32 i = 0; i < kChannels; ++i) {
    const s32 v = shake.amplitudes()[i];
    if (v == 0) continue;
    // Unsigned arithmetic wraps instead of overflowing: for -3, the product with 80 goes out as
    // 2^32 - 240.
    const u32 word = static_cast<u32>(v);
    g.Call(sym::game::StartRumble, word * kRumbleLeft, word * kRumbleRight, 0u);
    Nudge(g, i, v);
    // 3 decays as 3, -3, 2, -2, 1, -1, 0.
    shake.amplitudes()[i] = static_cast<s32>(v > 0 ? 0u - word : 0u - (word + 1));
  }
}

void ComponentShakeModelTimerStep(Env& g, Guest<ComponentShake> self) {
  const ComponentShake shake = g[self];
  if (shake.deadline() == 0 || g.Call(sym::game::GetTimeMs) <= shake.deadline()) return;
  // Disarmed before the actor is looked up, so the step fires once and does not retry when there
  // is no actor. The mode stays as it is.
  shake.deadline() = 0;
  const u32 actor = CurrentActor(g).address;
  if (actor == 0) return;
  const ActorRecord a = g[Guest<ActorRecord>{actor}];
  const u32 handle =
      g.Load<u32>(actor + ActorRecord::kHandles + 4 * static_cast<u32>(s32{a.index()}));
  g.Call(sym::game::HandleApplyToModel, RootObjectTable(g), handle);
}

void ComponentShakeHoldStep(Env& g, Guest<ComponentShake> self) {
  const ComponentShake shake = g[self];
  // A deadline of 0 has no special meaning here, unlike in the model timer: the hold ends at the
  // first update whose clock is above 0.
  if (g.Call(sym::game::GetTimeMs) <= shake.deadline()) return;
  g.Call(sym::game::StopAllRumble);
  shake.deadline() = 0;
  shake.mode() = kShakeStep;
  for (u32 i = 0; i < kChannels; ++i) {
    const s32 v = shake.amplitudes()[i];
    // Sends the opposite of what ComponentShakeSetMode sent: an amplitude of 5 went out as 5 then
    // and goes out as -5 now.
    if (v != 0) Nudge(g, i, static_cast<s32>(0u - static_cast<u32>(v)));
  }
  // Cleared only after the loop above has used them; left non-zero, they would make the next
  // update start the rumble again, as the mode is now kShakeStep.
  for (u32 i = 0; i < kChannels; ++i) shake.amplitudes()[i] = 0;
}

namespace {

// Each row pairs a routine with its symbol under the thiscall convention; calls between the
// routines above are direct and do not pass through these entries.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefDelete),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefCreate),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefCreateFromId),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefCreateAt),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefCreateAtXyz),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefSetPosition),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefMoveTo),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefReset),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefPlace),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefSetPositionXyz),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefSetMatrix),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefClearElements),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefDetach),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefRelease),
    QV_SYMBOL_ROW(Thiscall, game::ComponentRefBodyToPoint),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeCtor),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeDtor),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeDelete),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeClear),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeSetMode),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeSetTimer),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeStartModelTimer),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeUpdate),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeStep),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeModelTimerStep),
    QV_SYMBOL_ROW(Thiscall, game::ComponentShakeHoldStep),
};

}  // namespace
}  // namespace qv::game
