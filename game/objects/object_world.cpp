/*
 * Moves an object's model in and out of an engine world, reads and changes the scale held in the
 * model's frame, gates animation commands and copies one object's model onto another. Membership
 * is kept in the in_world field, the world link and the kObjectPending flag, which
 * ObjectSetInWorld keeps in step after the engine calls succeed. The play, hold and halt commands
 * change the play state only once ObjectAnimationValid agrees. A copy duplicates the model first,
 * then joins the current world through ObjectSetInWorld, and last takes over the bounds and flags.
 */
#include "game/objects/object_world.h"

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

// Bit 3 of +524 lets animation commands act on an object out of the world.
constexpr u32 kAnimateOutOfWorld = 1u << 3;
constexpr u32 kPlayHeld = 4;
// Bit 3 of +48 is carried to copies; bit 28 marks a model that is set up.
constexpr u32 kObjectAnimates = 1u << 3;
constexpr u32 kObjectModelSetUp = 1u << 28;
constexpr u32 kSphereWords = 4;

u32 ModelFrame(Env& g, const Object& o) {
  return g[Guest<Model>{o.model()}].frame().Get().address;
}

}  // namespace

// A parked object answers 1 without asking the engine, and its in_world field stays as it was.
// With force set, or when it is not parked, the field is rewritten from the engine's answer, and
// an object without a model gets 0.
u32 ObjectRefreshInWorld(Env& g, Guest<Object> self, u32 force) {
  const Object o = g[self];
  if (force == 0 && (o.flags() & kObjectPending) != 0) return 1;
  o.in_world() = o.model() != 0 && g.Call(sym::game::ModelGetWorld, u32{o.model()}) != 0 ? 1 : 0;
  return o.in_world();
}

u32 ObjectSetInWorld(Env& g, Guest<Object> self, u32 world, u32 attach, u32 keep_flag) {
  const Object o = g[self];
  if (world == 0 || o.model() == 0) return 0;
  // Must run before the removal below, which would change the answer. A parked object counts as in
  // here, so removing it again with keep_flag set leaves it parked.
  const u32 was_in = ObjectRefreshInWorld(g, self, 0);
  if (attach != 0) {
    if (ObjectAddToWorld(g, self, world) == 0) return 0;
    o.flags() = o.flags() & ~kObjectPending;
    o.in_world() = 1;
    return 1;
  }
  // A parked object already has in_world 0, so clearing the flag is enough. The engine is not
  // called, the world link stays, and this is the one path without attach that returns 1.
  if (keep_flag == 0 && (o.flags() & kObjectPending) != 0) {
    o.flags() = o.flags() & ~kObjectPending;
    return 1;
  }
  if (ObjectRemoveFromWorld(g, self, world) == 0) return 0;
  // Parks the object only if it was in the world and the caller asked to keep that fact; otherwise
  // a removal forgets it.
  if (was_in != 0 && keep_flag != 0) {
    o.flags() = o.flags() | kObjectPending;
  } else {
    o.flags() = o.flags() & ~kObjectPending;
  }
  o.in_world() = 0;
  return 0;
}

u32 ObjectAddToWorld(Env& g, Guest<Object> self, u32 world) {
  const Object o = g[self];
  GuestAssert(g, world != 0, 0, 0, 0, 0);
  GuestAssert(g, o.model() != 0, 0, 0, 0, 0);
  const u32 added = g.Call(sym::game::WorldAddModel, world, u32{o.model()});
  if (added == 0) return 0;
  // The link holds whatever the engine's add call returned, not the world argument, and is written
  // only on success.
  o.world_link() = added;
  return 1;
}

u32 ObjectRemoveFromWorld(Env& g, Guest<Object> self, u32 world) {
  const Object o = g[self];
  GuestAssert(g, world != 0, 0, 0, 0, 0);
  GuestAssert(g, o.model() != 0, 0, 0, 0, 0);
  if (g.Call(sym::game::WorldRemoveModel, world, u32{o.model()}) == 0) return 0;
  o.world_link() = 0;
  return 1;
}

u32 ObjectGetMatrix(Env& g, Guest<Object> self) {
  const Object o = g[self];
  GuestAssert(g, o.model() != 0, 0, 0, 0, 0);
  // Gives the address of the matrix inside the frame record, so a write through it changes the
  // frame itself.
  return ModelFrame(g, o) + Frame::kModelling;
}

u32 ObjectGetWorldMatrix(Env& g, Guest<Object> self) {
  const Object o = g[self];
  GuestAssert(g, o.model() != 0, 0, 0, 0, 0);
  return g.Call(sym::game::FrameGetWorldMatrix, ModelFrame(g, o));
}

void ObjectGetScale(Env& g, Guest<Object> self, u32 out) {
  const u32 matrix = ObjectGetMatrix(g, self);
  if (matrix == 0) return;
  const u32 rows[] = {Matrix::kRight, Matrix::kUp, Matrix::kAt};
  for (u32 i = 0; i < 3; ++i) {
    // The scale on each axis is the length of that matrix row: a row of (3, 0, 4) gives 5.
    g.Store<f32>(out + 4 * i,
                 static_cast<f32>(g.Call(sym::game::Vec3Length11FFA, matrix + rows[i])));
  }
}

void ObjectSetScale(Env& g, Guest<Object> self, u32 scale) {
  const Object o = g[self];
  if (o.model() == 0 || ObjectGetMatrix(g, self) == 0) return;
  // The current scale and the quotient, three floats each, on the guest stack.
  GuestFrame frame(g, self.address, 24);
  // The 24 bytes hold the current scale in the first 12 and the quotient in the last 12.
  const u32 current = frame.Local(4 + 24, 24);
  const u32 quotient = current + 12;
  ObjectGetScale(g, self, current);
  for (u32 i = 0; i < 3; ++i) {
    // A current scale of 0 gives an infinite or undefined quotient, passed on as it is.
    const f32 q = g.Load<f32>(scale + 4 * i) / g.Load<f32>(current + 4 * i);
    g.Store<f32>(quotient + 4 * i, q);
  }
  // The model is scaled by wanted over current, because the call works on the scale already there:
  // from 2 to a wanted 1 it gets 0.5.
  g.Call(sym::game::ModelScaleAboutPosition, u32{o.model()}, quotient);
}

u32 ObjectAnimationValid(Env& g, Guest<Object> self) {
  const Object o = g[self];
  if (o.model() == 0) return 0;
  // One of three things lets the object pass: the play flag, being in the world, or being parked.
  if ((o.play_flags() & kAnimateOutOfWorld) == 0 && o.in_world() == 0 &&
      (o.flags() & kObjectPending) == 0) {
    return 0;
  }
  if (o.play_state() == 0) return 0;
  // Only objects without the single clip kind have their current clip examined; it needs both the
  // repeat bit and a resource.
  if ((o.kind() & kObjectSingleClip) == 0) {
    const u32 clip = o.current_clip();
    if (clip == 0) return 0;
    const ClipEntry entry = g[Guest<ClipEntry>{clip}];
    if ((entry.clip_flags() & kClipRepeatSet) == 0 || entry.resource() == 0) return 0;
  }
  if ((o.kind() & kObjectKind2Clips) != 0 &&
      (g.Call(sym::game::ObjectHasRecordWord, self.address) & 0xFF) == 0) {
    return 0;
  }
  return 1;
}

void ObjectPlayAnimation(Env& g, Guest<Object> self) {
  const Object o = g[self];
  if (o.play_state() != 0 && ObjectAnimationValid(g, self) != 0) o.play_state() = kPlayRunning;
}

void ObjectHoldAnimation(Env& g, Guest<Object> self) {
  const Object o = g[self];
  if (o.play_state() == kPlayRunning && ObjectAnimationValid(g, self) != 0) {
    o.play_state() = kPlayHeld;
  }
}

void ObjectHaltAnimation(Env& g, Guest<Object> self, u32 restart) {
  const Object o = g[self];
  if (o.play_state() == 0 || ObjectAnimationValid(g, self) == 0) return;
  // The restart comes before the state is written, so the object ends halted whatever that call
  // leaves in the field.
  if (restart != 0) g.Call(sym::game::ObjectRestartAnimation, self.address);
  o.play_state() = kPlayHalted;
}

u32 ObjectCopyFrom131F2(Env& g, Guest<Object> self, u32 source, u32 attach) {
  const Object from = g[Guest<Object>{source}];
  const Object o = g[self];
  // Tested before anything is written, so a source without a model leaves the target untouched.
  if (from.model() == 0) return 0;
  o.model() = g.Call(sym::game::ModelDuplicate, u32{from.model()});
  if (o.model() == 0) return 0;
  o.kind() = u32{from.kind()};
  o.anim_state() = g.Call(sym::game::ModelMakeAnimState, u32{o.model()});
  const u32 world = CurrentEngineWorld(g).address;
  // A successful add replaces this with the engine's answer. With no current world,
  // ObjectSetInWorld returns at once, and the link stays 0.
  o.world_link() = world;
  o.in_world() = u32{from.in_world()};
  // The result is not used: the copy goes on and returns 1 even when the object did not enter the
  // world.
  ObjectSetInWorld(g, self, world, attach, 0);
  ObjectCloneFinish(g, self, source);
  return 1;
}

u32 ObjectCloneFinish(Env& g, Guest<Object> self, u32 source) {
  const Object o = g[self];
  const Object from = g[Guest<Object>{source}];
  if (o.model() == 0) return 0;
  o.part_box_count() = u32{from.part_box_count()};
  for (u32 i = 0; i < kSphereWords; ++i) {
    g.Store<u32>(o.sphere_a().Address() + 4 * i, g.Load<u32>(from.sphere_a().Address() + 4 * i));
  }
  GuestMemcpy(g, o.box100().Address(), from.box100().Address(), 24);
  // The bit is added when the source has it and never cleared here, so the target's own flags
  // survive the copy.
  if ((from.flags() & kObjectAnimates) != 0) o.flags() = o.flags() | kObjectAnimates;
  o.flags() = o.flags() | kObjectModelSetUp;
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectRefreshInWorld),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetInWorld),
    QV_SYMBOL_ROW(Thiscall, game::ObjectAddToWorld),
    QV_SYMBOL_ROW(Thiscall, game::ObjectRemoveFromWorld),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetMatrix),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetWorldMatrix),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetScale),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetScale),
    QV_SYMBOL_ROW(Thiscall, game::ObjectAnimationValid),
    QV_SYMBOL_ROW(Thiscall, game::ObjectPlayAnimation),
    QV_SYMBOL_ROW(Thiscall, game::ObjectHoldAnimation),
    QV_SYMBOL_ROW(Thiscall, game::ObjectHaltAnimation),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCopyFrom131F2),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCloneFinish),
};

}  // namespace
}  // namespace qv::game
