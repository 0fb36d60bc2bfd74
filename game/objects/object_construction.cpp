/*
 * Constructs, resets, deletes and compares guest objects, and loads models into them. Both
 * constructors share Construct, which runs the base and member constructors under a guest
 * exception frame and then finishes by resetting or by copying a source. The loaders release a
 * model already held, record the world settings, load, and on success classify the model before
 * ObjectFinishModel. ObjectSameAs guards the full comparison with its own frame, whose handler
 * turns a guest exception into a host one that is caught there and answered as unequal.
 */
#include "game/objects/object_construction.h"

#include <cxxabi.h>

#include "engine/core/string_functions.h"
#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/channel_clips.h"
#include "game/objects/object_records.h"
#include "game/objects/value_records.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kNamedSlots = 7;
// Covers construction only: ObjectReset names its two layers directly, so a change of count
// touches both places.
constexpr u32 kLayers = 2;
constexpr u32 kChannels = 3;
constexpr u32 kNameLength = 32;
// The constructor's frame: nothing built yet, then the base.
constexpr u32 kNothingBuilt = 0xFFFFFFFF;
constexpr u32 kBaseBuilt = 0;

// Thrown by the equality test's frame handler to leave the guest dispatch for its catch.
struct CaughtInSameAs {
  u32 frame;
};

void BuildMembers(Env& g, Guest<Object> self) {
  const Object o = g[self];
  ConstructArray(g, o.timing_records().Address(), NamedSlot::kSize, kNamedSlots,
                 sym::game::TimingRecordInit.address);
  ClipEntryConstruct(g, Guest<ClipEntry>{o.builtin_clip().Address()});
  ConstructArray(g, o.channels().Address(), ChannelRecord::kSize, kLayers,
                 sym::game::ScrollLayerInit.address);
  ClipEntryConstruct(g, Guest<ClipEntry>{o.clip_record_a().Address()});
  ClipEntryConstruct(g, Guest<ClipEntry>{o.clip_record_b().Address()});
  ConstructArray(g, o.clips().Address(), ClipEntry::kSize, kChannels,
                 sym::game::ClipEntryConstruct.address);
  BlockInit40(g, Guest<Transform>{o.block908().Address()});
  BlockInit40(g, Guest<Transform>{o.block948().Address()});
}

// Runs the base constructor and the members' inside the constructor's frame; `finish` ends
// the construction.
template <class Finish>
u32 Construct(Env& g, Guest<Object> self, Finish finish) {
  ExceptionFrame frame(g, sym::game::ObjectConstructUnwind.address, self.address, kNothingBuilt);
  g.Call(sym::game::ElementBaseInit, self.address);
  // Set only after the base initialiser returns. An exception inside it finds 0xFFFFFFFF, for
  // which nothing is destroyed; one in a later step finds 0, the state in which
  // ObjectConstructCleanup destroys the base.
  frame.SetState(kBaseBuilt);
  g[self].vtable() = kObjectVtable.address;
  BuildMembers(g, self);
  g.Call(sym::game::ObjectClearBuffer, self.address);
  finish();
  // The object is complete, so this frame must no longer undo the base.
  frame.SetState(kNothingBuilt);
  return self.address;
}

// in_world and world_link are written before the load and stay changed if it fails. In that case
// model becomes 0, kind is not updated and 0 is returned.
u32 TakeModel(Env& g, Guest<Object> self, u32 stream, u32 world, u32 in_world) {
  const Object o = g[self];
  o.in_world() = in_world;
  o.world_link() = world;
  o.model() =
      g.Call(sym::game::ModelLoadPlaced, stream, world, 0, o.anim_state().Address(), in_world);
  if (o.model() != 0) {
    o.kind() = g.Call(sym::game::ModelClassify, u32{o.model()});
    g.Call(sym::game::ObjectFinishModel, self.address);
  }
  return o.model();
}

}  // namespace

// Calls a thiscall constructor by its guest address on successive elements at first + i * size:
// seven 40-byte slots start at offsets 0 to 240. A count of 0 calls nothing.
void ConstructArray(Env& g, u32 first, u32 size, u32 count, u32 constructor) {
  const GuestFn<u32(u32), Convention::kThiscall> construct{constructor};
  for (u32 i = 0; i < count; ++i) g.Call(construct, first + i * size);
}

u32 ObjectConstruct(Env& g, Guest<Object> self) {
  return Construct(g, self, [&] { ObjectReset(g, self); });
}

// The members are constructed before ObjectCopyFrom runs, so the copy goes into built records
// rather than raw memory.
u32 ObjectCopyInit(Env& g, Guest<Object> self, u32 source) {
  return Construct(g, self, [&] { g.Call(sym::game::ObjectCopyFrom, self.address, source); });
}

void ObjectConstructCleanup(Env& g, u32 state, u32 object) {
  if (state == kBaseBuilt) g.Call(sym::game::ResourceBaseDestroy, object);
}

// Clears model, anim_state and world_link without releasing them, so a model still held has to be
// released first. part_boxes is different: it is freed here.
void ObjectReset(Env& g, Guest<Object> self) {
  const Object o = g[self];
  o.handle() = 0;
  o.in_world() = 1;
  o.model() = 0;
  for (u32 n = 0; n < kChannels; ++n) {
    g.Call(sym::game::ClipEntryInit, o.clips()[n].Address());
    o.slot_modes()[n] = 0;
  }
  g.Call(sym::game::ClipEntryInit, o.builtin_clip().Address());
  for (u32 n = 0; n < kNamedSlots; ++n) {
    g.Call(sym::game::NamedSlotReset, o.timing_records().Address() + NamedSlot::kSize * n);
  }
  g.Call(sym::game::ScrollLayerReset, o.channels()[0].Address());
  g.Call(sym::game::ScrollLayerReset, o.channels()[1].Address());
  g.Call(sym::game::ClipEntryInit, o.clip_record_b().Address());
  g.Call(sym::game::ClipEntryInit, o.clip_record_a().Address());
  o.world_link() = 0;
  o.anim_state() = 0;
  o.kind() = 0;
  o.model_name()[0] = 0;
  TransformInit(g, Guest<Transform>{o.block908().Address()});
  TransformInit(g, Guest<Transform>{o.block948().Address()});
  o.current_clip() = 0;
  o.play_state() = 0;
  o.play_flags() = 0;
  g.Call(sym::game::BoxZero, o.box496().Address());
  g.Call(sym::game::BoxZero, o.box100().Address());
  g.Call(sym::game::BoxZero, o.box76().Address());
  g.Call(sym::game::BoxZero, o.box52().Address());
  o.end_mark() = 0;
  g.Call(sym::game::SphereZero, o.sphere_a().Address());
  g.Call(sym::game::SphereZero, o.sphere_b().Address());
  o.flags() = 0;
  ObjectSetAnimationModes(g, self, 0);
  o.second_name()[0] = 0;
  // A nonzero pointer is taken as owned. Clearing it straight after the delete keeps a second
  // reset from freeing it again.
  if (o.part_boxes() != 0) g.Call(sym::game::CrtOperatorDelete, u32{o.part_boxes()});
  o.part_boxes() = 0;
  o.word40() = 0;
  o.part_box_count() = 0;
}

// Destruction happens for any flags; bit 0 also frees the memory, so 1 or 3 frees and 2 does not.
// After freeing, the returned address must not be read through.
u32 ObjectDelete(Env& g, Guest<Object> self, u32 flags) {
  g.Call(sym::game::ObjectDestroy, self.address);
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}

u32 ObjectDeleteCopy(Env& g, Guest<Object> self, u32 flags) {
  return ObjectDelete(g, self, flags);
}

u32 ObjectSameAs(Env& g, Guest<Object> self, u32 other) {
  // Kept because a host exception skips the guest code that would have restored ebp.
  const u32 ebp = g.ctx.ebp;
  ExceptionFrame frame(g, sym::game::ObjectSameAsCatch.address, self.address, 0);
  try {
    if (g.Call(sym::game::CrtSameDynamicType, self.address, other) == 0) return 0;
    // Identity is settled before ObjectEquals, so an object holding a NaN box is the same as
    // itself here although ObjectEquals would return 0.
    if (other == self.address) return 1;
    return g.Call(sym::game::ObjectEquals, self.address, CheckedCastToObject(g, other));
  } catch (const X86Resume&) {
    throw;
  } catch (const abi::__forced_unwind&) {
    // Forced unwinding, as in thread cancellation, has to be rethrown; swallowing it in the
    // catch-all would end the process.
    throw;
  } catch (...) {
    // Frames the exception left behind are gone with the frame's own exit.
    g.ctx.ebp = ebp;
    return 0;
  }
}

u32 ObjectSameAsCatch(Env& g, Guest<kernel::ExceptionRecord> record,
                      Guest<ExceptionFrameRecord> frame, u32 /*context*/, u32 /*dispatcher*/) {
  // During unwinding the handler is only being notified, so it declines; the catch belongs to the
  // search pass.
  if ((g[record].flags() & (kernel::kExceptionUnwinding | kernel::kExceptionExitUnwind)) != 0) {
    return kContinueSearch;
  }
  // Guest frames nested inside this one are unwound first, because the host throw that follows
  // leaves the guest dispatch and gives them no later chance to clean up.
  kernel::kimpl_RtlUnwind(g, frame.address, 0, record, 0);
  throw CaughtInSameAs{frame.address};
}

u32 ObjectLoadModel(Env& g, Guest<Object> self, u32 name, u32 a2, u32 a3, u32 world, u32 in_world) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  const Object o = g[self];
  // If the held model cannot be released, 0 is returned before anything is written here.
  if (o.model() != 0 && g.Call(sym::game::ObjectRelease, self.address, 1) == 0) return 0;
  o.in_world() = in_world;
  o.world_link() = world;
  o.model() =
      g.Call(sym::game::ModelLoadFile, a2, a3, world, 0, o.anim_state().Address(), in_world);
  if (o.model() == 0) return 0;
  o.kind() = g.Call(sym::game::ModelClassify, u32{o.model()});
  // The name is stored only after a successful load and before ObjectFinishModel runs, with the
  // copy limited to 32.
  g.Call(EngineStrings(g).copy_limited(), o.model_name().Address(), name, kNameLength);
  g.Call(sym::game::ObjectFinishModel, self.address);
  return o.model();
}

u32 ObjectCreateModelFromStream(Env& g, Guest<Object> self, u32 stream, u32 world, u32 in_world) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  if (g[self].model() != 0) g.Call(sym::game::ObjectRelease, self.address, 1);
  return TakeModel(g, self, stream, world, in_world);
}

u32 ObjectLoadFromStream(Env& g, Guest<Object> self, u32 stream, u32 /*unused*/, u32 world,
                         u32 in_world) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  // A refused release ends the call before the stream is passed to the loader.
  if (g[self].model() != 0 && g.Call(sym::game::ObjectRelease, self.address, 1) == 0) return 0;
  return TakeModel(g, self, stream, world, in_world);
}

u32 ModelMakeAnimState(Env& g, u32 model) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  const u32 record = g.Call(sym::game::FrameFindPluginWord, model);
  // With no record, 0 is returned and no part is visited; otherwise the one record is handed to
  // the visitor for all parts.
  if (record != 0) {
    g.Call(sym::game::ModelForAllParts, model, sym::game::PartBindAnimationRecord.address, record);
  }
  return record;
}

namespace {

// Construct and ObjectSameAs install their handlers by guest address, so the last two rows are
// needed for those addresses to reach the host functions.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectConstruct),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCopyInit),
    QV_SYMBOL_ROW(Thiscall, game::ObjectReset),
    QV_SYMBOL_ROW(Thiscall, game::ObjectDelete),
    QV_SYMBOL_ROW(Thiscall, game::ObjectDeleteCopy),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSameAs),
    QV_SYMBOL_ROW(Thiscall, game::ObjectLoadModel),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCreateModelFromStream),
    QV_SYMBOL_ROW(Thiscall, game::ObjectLoadFromStream),
    QV_SYMBOL_ROW(Cdecl, game::ModelMakeAnimState),
    QV_SYMBOL_ROW(Cdecl, game::ConstructArray),
    QV_SYMBOL_ROW(Cdecl, game::ObjectConstructUnwind),
    QV_SYMBOL_ROW(Cdecl, game::ObjectSameAsCatch),
};

}  // namespace
}  // namespace qv::game
