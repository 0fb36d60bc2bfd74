#include "game/commands/handle_commands.h"

#include "engine/symbols.h"
#include "engine/transforms/matrix.h"
#include "game/commands/world_root.h"
#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"

namespace qv::game {
namespace {

using Method0 = GuestFn<u32(u32), Convention::kThiscall>;
using Method1 = GuestFn<u32(u32, u32), Convention::kThiscall>;

constexpr Method1 kObjectFromHandle{SymbolAddress("game::ObjectFromHandle")};
constexpr GuestFn<u32()> kGetEngineWorld{SymbolAddress("game::GetEngineWorld")};
constexpr GuestFn<u32(u32, u32, u32, u32), Convention::kThiscall> kObjectSetInWorld{
    SymbolAddress("game::ObjectSetInWorld")};
constexpr Method1 kObjectSetMatrix{SymbolAddress("game::ObjectSetMatrix")};
constexpr Method0 kObjectGetMatrix{SymbolAddress("game::ObjectGetMatrix")};
constexpr GuestFn<f64(u32), Convention::kThiscall> kObjectCurrentTime{
    SymbolAddress("game::ObjectCurrentTime")};
constexpr Method1 kObjectSetAnimation{SymbolAddress("game::ObjectSetAnimation")};
constexpr Method1 kObjectSetAnimationModes{SymbolAddress("game::ObjectSetAnimationModes")};
// The resume (restart flag) and the pause, under their owner's names.
constexpr GuestFn<void(u32, u32), Convention::kThiscall> kObjectHaltAnimation{
    SymbolAddress("game::ObjectHaltAnimation")};
constexpr GuestFn<void(u32), Convention::kThiscall> kObjectPlayAnimation{
    SymbolAddress("game::ObjectPlayAnimation")};
constexpr Method0 kObjectCurrentSlot{SymbolAddress("game::ObjectCurrentSlot")};
constexpr GuestFn<u32(u32, u32, u32, u32), Convention::kThiscall> kObjectUpdateWorldBox{
    SymbolAddress("game::ObjectUpdateWorldBox")};
constexpr GuestFn<u32(u32, u32, u32, u32, u32), Convention::kThiscall> kObjectPartBoxByKey{
    SymbolAddress("game::ObjectPartBoxByKey")};
constexpr Method0 kObjectPartBoxCount{SymbolAddress("game::ObjectPartBoxCount")};
constexpr Method0 kObjectAnimationValid{SymbolAddress("game::ObjectAnimationValid")};
constexpr Method0 kObjectRestartAnimation{SymbolAddress("game::ObjectRestartAnimation")};

constexpr u32 kNoAnimation = 0xFFFFFFFF;
constexpr u32 kLoopBit = 1u << 0;

u32 Resolve(Env& g, u32 table, u32 handle) {
  return g.Call(kObjectFromHandle, table, handle);
}

// The live object of the handle that has a model, else 0.
u32 ResolveWithModel(Env& g, u32 table, u32 handle) {
  const u32 object = Resolve(g, table, handle);
  if (object == 0 || g[Guest<Object>{object}].model() == 0) return 0;
  return object;
}

}  // namespace

u32 HandleSetInWorld(Env& g, u32 self, u32 handle, u32 attach, u32 keep_flag) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return 0;
  const u32 world = g.Call(kGetEngineWorld);
  // Passed over, the assertion leaves the null world to the method, which refuses it.
  GuestAssert(g, world != 0, 0, 0, 0, 0);
  return g.Call(kObjectSetInWorld, object, world, attach, keep_flag);
}

u32 HandleSetMatrix(Env& g, u32 self, u32 handle, u32 matrix) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return 0;
  return g.Call(kObjectSetMatrix, object, matrix);
}

u32 HandleGetMatrix(Env& g, u32 self, u32 handle) {
  const u32 object = ResolveWithModel(g, self, handle);
  if (object == 0) return 0;
  return g.Call(kObjectGetMatrix, object);
}

u32 HandleGetPosition(Env& g, u32 self, u32 handle) {
  const u32 object = ResolveWithModel(g, self, handle);
  if (object == 0) return 0;
  return ObjectGetPosition(g, object);
}

f64 HandleGetAnimationTime(Env& g, u32 self, u32 handle) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return f32{g[kFloatZero]};
  return g.Call(kObjectCurrentTime, object);
}

u32 HandleSetAnimation(Env& g, u32 self, u32 handle, u32 clip) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return 0;
  return g.Call(kObjectSetAnimation, object, clip);
}

u32 HandleSetAnimationModes(Env& g, u32 self, u32 handle, u32 modes) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return 0;
  return g.Call(kObjectSetAnimationModes, object, modes);
}

void HandleResumeAnimation(Env& g, u32 self, u32 handle, u32 restart) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return;
  g.Call(kObjectHaltAnimation, object, restart);
}

void HandlePauseAnimation(Env& g, u32 self, u32 handle) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return;
  g.Call(kObjectPlayAnimation, object);
}

void HandleStopAnimation(Env& g, u32 self, u32 handle) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return;
  ObjectStopAnimation(g, Guest<Object>{object});
}

void HandleSetAnimationLoop(Env& g, u32 self, u32 handle, u32 on) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return;
  ObjectSetAnimationLoop(g, Guest<Object>{object}, on);
}

u32 HandleGetAnimation(Env& g, u32 self, u32 handle) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return kNoAnimation;
  return g.Call(kObjectCurrentSlot, object);
}

u32 HandleUpdateTransform(Env& g, u32 self, u32 handle, u32 a, u32 flags, u32 c) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return 0;
  return g.Call(kObjectUpdateWorldBox, object, a, flags, c);
}

u32 HandleRefreshNode(Env& g, u32 self, u32 handle, u32 key, u32 b, u32 c, u32 d) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return 0;
  return g.Call(kObjectPartBoxByKey, object, key, b, c, d);
}

u32 HandleGetMember1(Env& g, u32 self, u32 handle) {
  const u32 object = Resolve(g, self, handle);
  if (object == 0) return 0;
  return g.Call(kObjectPartBoxCount, object);
}

u32 HandleExists(Env& g, u32 self, u32 handle) {
  return Resolve(g, self, handle) != 0 ? 1 : 0;
}

void ObjectStopAnimation(Env& g, Guest<Object> self) {
  const Object o = g[self];
  if (o.play_state() == 0 || g.Call(kObjectAnimationValid, self.address) == 0) return;
  g.Call(kObjectRestartAnimation, self.address);
  // 2, the state the pause leaves too.
  o.play_state() = kPlayRunning;
}

u32 ObjectGetPosition(Env& g, u32 self) {
  const u32 matrix = g.Call(kObjectGetMatrix, self);
  return matrix != 0 ? matrix + Matrix::kPosition : 0;
}

void ObjectSetAnimationLoop(Env& g, Guest<Object> self, u32 on) {
  const Object o = g[self];
  o.play_flags() = (o.play_flags() & ~kLoopBit) | (on != 0 ? kLoopBit : 0);
}

u32 ClearChildList(Env& g, Guest<ChildListOwner> self) {
  const ChildListOwner owner = g[self];
  owner.first_child() = 0;
  owner.child_count() = 0;
  owner.next_child_id() = kFirstChildId;
  ChildListReset(g, self);
  owner.listed_ids() = 0;
  owner.listed_count() = 0;
  owner.register_parts() = 0;
  return 1;
}

u32 ChildListReset(Env& g, Guest<ChildListOwner> self) {
  g[self].first_child() = 0;
  return 1;
}

namespace {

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
