/*
 * Lets callers act on game objects by handle instead of by address. Each handle call resolves the
 * handle through the object table on every use, gives a neutral result when no object is found,
 * and otherwise passes its arguments on to the object's own method. A few object methods for
 * stopping, looping and position are written out here as well, along with the two routines that
 * empty a child list. The rows at the end register the routines under their symbols.
 */
#include "game/commands/handle_commands.h"

#include "engine/transforms/matrix.h"
#include "game/commands/child_list_owner.h"
#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "symbols/game/commands.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// The resume (restart flag) and the pause, under their owner's names.

constexpr u32 kNoAnimation = 0xFFFFFFFF;
constexpr u32 kLoopBit = 1u << 0;

u32 Resolve(Env& g, u32 table, u32 handle) {
  return g.Call(sym::game::ObjectFromHandle, table, handle);
}

// The live object of the handle that has a model, else 0.
u32 ResolveWithModel(Env& g, u32 table, u32 handle) {
  // The model is looked at only after the object is known to be nonzero. The matrix and position
  // getters use this stricter lookup; the other handle calls need only the object.
  const u32 object = Resolve(g, table, handle);
  if (object == 0 || g[Guest<Object>{object}].model() == 0) return 0;
  return object;
}

}  // namespace

// Returns 0 before asking for the world when the handle finds no object. Otherwise the result is
// that of the object's method. The timed triggers pass attach 0 to take an object out and 1 to put
// it back.
u32 HandleSetInWorld(Env& g, Guest<ObjectTable> self, u32 handle, u32 attach, u32 keep_flag) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return 0;
  const u32 world = g.Call(sym::game::GetEngineWorld);
  // Passed over, the assertion leaves the null world to the method, which refuses it.
  GuestAssert(g, world != 0, 0, 0, 0, 0);
  return g.Call(sym::game::ObjectSetInWorld, object, world, attach, keep_flag);
}

// Needs no model, unlike the getter below, so a matrix can be set on an object for which
// HandleGetMatrix returns 0.
u32 HandleSetMatrix(Env& g, Guest<ObjectTable> self, u32 handle, u32 matrix) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return 0;
  return g.Call(sym::game::ObjectSetMatrix, object, matrix);
}

u32 HandleGetMatrix(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = ResolveWithModel(g, self.address, handle);
  if (object == 0) return 0;
  return g.Call(sym::game::ObjectGetMatrix, object);
}

// The result is an address, not a copied vector, and 0 means there is no object, no model or no
// matrix; test it before reading through it.
u32 HandleGetPosition(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = ResolveWithModel(g, self.address, handle);
  if (object == 0) return 0;
  return ObjectGetPosition(g, Guest<Object>{object});
}

f64 HandleGetAnimationTime(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = Resolve(g, self.address, handle);
  // The zero is read from the program's image as a 32-bit float and widened to the 64-bit return
  // type.
  if (object == 0) return f32{g[kFloatZero]};
  return g.Call(sym::game::ObjectCurrentTime, object);
}

u32 HandleSetAnimation(Env& g, Guest<ObjectTable> self, u32 handle, u32 clip) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return 0;
  return g.Call(sym::game::ObjectSetAnimation, object, clip);
}

u32 HandleSetAnimationModes(Env& g, Guest<ObjectTable> self, u32 handle, u32 modes) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return 0;
  return g.Call(sym::game::ObjectSetAnimationModes, object, modes);
}

// The work is done by ObjectHaltAnimation, with the restart word passed through unchanged. The
// timed triggers call this with 1 after choosing clip 0.
void HandleResumeAnimation(Env& g, Guest<ObjectTable> self, u32 handle, u32 restart) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return;
  g.Call(sym::game::ObjectHaltAnimation, object, restart);
}

// Goes to ObjectPlayAnimation; look there, not at this name, for the effect on the play state.
void HandlePauseAnimation(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return;
  g.Call(sym::game::ObjectPlayAnimation, object);
}

void HandleStopAnimation(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return;
  ObjectStopAnimation(g, Guest<Object>{object});
}

void HandleSetAnimationLoop(Env& g, Guest<ObjectTable> self, u32 handle, u32 on) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return;
  ObjectSetAnimationLoop(g, Guest<Object>{object}, on);
}

// Failure is 0xFFFFFFFF here rather than 0, because 0 is itself a clip number that
// HandleSetAnimation is called with.
u32 HandleGetAnimation(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return kNoAnimation;
  return g.Call(sym::game::ObjectCurrentSlot, object);
}

u32 HandleUpdateTransform(Env& g, Guest<ObjectTable> self, u32 handle, u32 a, u32 flags, u32 c) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return 0;
  return g.Call(sym::game::ObjectUpdateWorldBox, object, a, flags, c);
}

u32 HandleRefreshNode(Env& g, Guest<ObjectTable> self, u32 handle, u32 key, u32 b, u32 c, u32 d) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return 0;
  return g.Call(sym::game::ObjectPartBoxByKey, object, key, b, c, d);
}

u32 HandleGetMember1(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = Resolve(g, self.address, handle);
  if (object == 0) return 0;
  return g.Call(sym::game::ObjectPartBoxCount, object);
}

// Turns the object's address into a plain 1, so callers can compare the result with 1.
u32 HandleExists(Env& g, Guest<ObjectTable> self, u32 handle) {
  return Resolve(g, self.address, handle) != 0 ? 1 : 0;
}

void ObjectStopAnimation(Env& g, Guest<Object> self) {
  const Object o = g[self];
  // An object whose play state is 0 is left alone without the validity call being made.
  if (o.play_state() == 0 || g.Call(sym::game::ObjectAnimationValid, self.address) == 0) return;
  // The restart comes first, so the state written below is the one that remains, whatever the
  // restart stored.
  g.Call(sym::game::ObjectRestartAnimation, self.address);
  // 2, the state the pause leaves too.
  o.play_state() = kPlayRunning;
}

u32 ObjectGetPosition(Env& g, Guest<Object> self) {
  const u32 matrix = g.Call(sym::game::ObjectGetMatrix, self.address);
  // The null test comes before the offset is added; otherwise a missing matrix would give a small
  // nonzero address that callers take for a position.
  return matrix != 0 ? matrix + Matrix::kPosition : 0;
}

void ObjectSetAnimationLoop(Env& g, Guest<Object> self, u32 on) {
  const Object o = g[self];
  // Only bit 0 changes and any nonzero value sets it: flags 6 with on 5 become 7, and with on 0
  // they stay 6.
  o.play_flags() = (o.play_flags() & ~kLoopBit) | (on != 0 ? kLoopBit : 0);
}

// Forgets the children without walking the list: the links, counts and listed ids are zeroed, and
// no child record is released here. Anything still needed from the children must be fetched before
// this call.
u32 ClearChildList(Env& g, Guest<ChildListOwner> self) {
  const ChildListOwner owner = g[self];
  owner.first_child() = 0;
  owner.child_count() = 0;
  // Numbering starts over, so ids handed out before the clear can come up again for new children.
  owner.next_child_id() = kFirstChildId;
  ChildListReset(g, self);
  owner.listed_ids() = 0;
  owner.listed_count() = 0;
  owner.register_parts() = 0;
  return 1;
}

// Drops the head link alone; the child count, the next id and the listed ids keep their values,
// which is why ClearChildList sets those itself.
u32 ChildListReset(Env& g, Guest<ChildListOwner> self) {
  g[self].first_child() = 0;
  return 1;
}

namespace {

// Each routine is registered as Thiscall, so its first parameter after the environment is the
// object pointer; a change to a signature here changes what callers through the symbol must pass.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::HandleSetInWorld),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetMatrix),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetMatrix),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetPosition),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetAnimationTime),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetAnimation),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetAnimationModes),
    QV_SYMBOL_ROW(Thiscall, game::HandleResumeAnimation),
    QV_SYMBOL_ROW(Thiscall, game::HandlePauseAnimation),
    QV_SYMBOL_ROW(Thiscall, game::HandleStopAnimation),
    QV_SYMBOL_ROW(Thiscall, game::HandleSetAnimationLoop),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetAnimation),
    QV_SYMBOL_ROW(Thiscall, game::HandleUpdateTransform),
    QV_SYMBOL_ROW(Thiscall, game::HandleRefreshNode),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetMember1),
    QV_SYMBOL_ROW(Thiscall, game::HandleExists),
    QV_SYMBOL_ROW(Thiscall, game::ObjectStopAnimation),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetPosition),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetAnimationLoop),
    QV_SYMBOL_ROW(Thiscall, game::ClearChildList),
    QV_SYMBOL_ROW(Thiscall, game::ChildListReset),
};

}  // namespace
}  // namespace qv::game
