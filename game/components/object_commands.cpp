/*
 * Takes a handle, has the object table turn it into an object and passes the command on; a turn
 * then travels from the object to its model and on to the model's frame. Handles are looked up
 * afresh in each command, and a turn that comes in by handle ends quietly where the object, model
 * or frame is missing.
 */
#include "game/components/object_commands.h"

#include "engine/worlds/models.h"
#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/components.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// The frame's modelling matrix is post-concatenated with the turn.
constexpr u32 kPostConcatenate = 2;

}  // namespace

void HandleRotateModel(Env& g, Guest<ObjectTable> self, u32 handle, u32 axis, f32 angle) {
  const u32 object = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  if (object != 0) ObjectRotateModel(g, Guest<Object>{object}, axis, angle);
}

u32 HandleRefreshInWorld(Env& g, Guest<ObjectTable> self, u32 handle, u32 force) {
  const u32 object = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  // 0 means either that the handle names no object or that the refresh itself gave 0; callers
  // cannot tell the two apart.
  return object == 0 ? 0 : g.Call(sym::game::ObjectRefreshInWorld, object, force);
}

u32 HandleGetMember182(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 object = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  return object == 0 ? 0 : ObjectGetRecord(g, Guest<Object>{object});
}

void ObjectRotateModel(Env& g, Guest<Object> self, u32 axis, f32 angle) {
  const u32 model = g[self].model();
  // Filters out a missing model, so the assert in ModelRotate can fail only for callers that go
  // there directly.
  if (model != 0) ModelRotate(g, model, axis, angle);
}

u32 ObjectGetRecord(Env& g, Guest<Object> self) {
  return g[self].anim_state();
}

void ModelRotate(Env& g, u32 model, u32 axis, f32 angle) {
  GuestAssert(g, model != 0, kModelRotateAssertText, kModelRotateFileText, 0, 0);
  const u32 frame = g[Guest<Model>{model}].frame().Get().address;
  // Repeated turns add up, since the mode combines the turn with the matrix instead of replacing
  // it.
  if (frame != 0) g.Call(sym::game::FrameRotate, frame, axis, angle, kPostConcatenate);
}

void NoopA(Env&, u32) {}
void NoopB(Env&, u32) {}
// A thiscall callee takes its stack arguments off itself, so the unused parameter has to stay in
// the signature.
void NoopC(Env&, u32, u32) {}
void NoopD(Env&, u32) {}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::HandleRotateModel),
    QV_SYMBOL_ROW(Thiscall, game::HandleRefreshInWorld),
    QV_SYMBOL_ROW(Thiscall, game::HandleGetMember182),
    QV_SYMBOL_ROW(Thiscall, game::ObjectRotateModel),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetRecord),
    QV_SYMBOL_ROW(Cdecl, game::ModelRotate),
    QV_SYMBOL_ROW(Thiscall, game::NoopA),
    QV_SYMBOL_ROW(Thiscall, game::NoopB),
    QV_SYMBOL_ROW(Thiscall, game::NoopC),
    QV_SYMBOL_ROW(Thiscall, game::NoopD),
};

}  // namespace
}  // namespace qv::game
