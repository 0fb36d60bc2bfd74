/*
 * Chooses, starts, seeks and queries the clips of an object that has either one built-in clip or
 * three channels of clips. Channel modes rank the channels: mode 1 starts at once, and
 * ObjectNextSlot moves to the next higher mode when a clip gives way. Starting goes through
 * ObjectSetAnimation and ObjectRestartSlot, which bind the resource to the model, then rewind the
 * clip and apply an armed start time. Slot indices come from a guest table, and kNoClip stands for
 * no slot throughout. Single-clip objects leave these paths early and mostly ignore the index.
 */
#include "game/objects/channel_clips.h"

#include "engine/core/string_functions.h"
#include "game/common/float_helpers.h"
#include "game/common/guest_calls.h"
#include "game/common/image_data.h"
#include "game/objects/animation_step.h"
#include "game/objects/object_records.h"
#include "game/objects/object_world.h"
#include "symbols/game/objects.h"

namespace qv::game {
namespace {

constexpr s32 kNoClip = -1;
constexpr u32 kChannels = 3;
constexpr u32 kTableWords = 4;
// Play modes: off, endless, once, counted.
constexpr u32 kModeOff = 0;
// These are the modes that ObjectGetClipPlayMode reports. They are separate from the two-bit
// values in slot_modes, which give the order of the channels.
constexpr u32 kModeEndless = 1;
constexpr u32 kModeOnce = 2;
constexpr u32 kModeCounted = 4;
// +524 bit 0: the sequence loops back to mode 1; bit 1: a single clip was started.
constexpr u32 kSequenceLoops = 1u << 0;
constexpr u32 kSingleClipStarted = 1u << 1;
// Clip flags: the start time is armed, one-shot; the single clip was started once.
constexpr u32 kStartArmed = 1u << 4;
// With this bit, ObjectApplyClipStartTime disarms the start time after using it once.
constexpr u32 kStartOneShot = 1u << 5;
constexpr u32 kFirstStartDone = 1u << 31;

bool SingleClip(const Object& o) {
  return (o.kind() & kObjectSingleClip) != 0;
}

s32 Mode(const Object& o, u32 channel) {
  // Signed, so that modes compare directly with the signed mode numbers in ObjectNextSlot and
  // ObjectClipForMode.
  return static_cast<s32>(u32{o.slot_modes()[channel]});
}

u32 SlotAddress(const Object& o, s32 index) {
  // The index is not checked. kNoClip would give the address one entry before the array, so
  // callers turn it away first.
  return o.clips().Address() + ClipEntry::kSize * static_cast<u32>(index);
}

bool Below(Env& g, f32 time, Guest<f32> bound) {
  return (g.Call(sym::game::FloatSumGreater, time, 0.0f, f32{g[bound]}) & 0xFF) != 0;
}

}  // namespace

u32 ObjectSetAnimationModes(Env& g, Guest<Object> self, s32 bits) {
  const Object o = g[self];
  u32 started = 0;
  for (u32 n = 0; n < kChannels; ++n) {
    // Two bits per channel, lowest channel first: 0x1B gives modes 3, 2 and 1, so channel 2 is the
    // one started here.
    o.slot_modes()[n] = static_cast<u32>(bits >> (2 * n)) & 3;
    if (Mode(o, n) != 1) continue;
    const s32 index = CheckSlotIndex(g, n);
    if (ObjectSetAnimation(g, self, index) != 0) {
      // ObjectSetAnimation has already set the current clip from the slot index; this sets it
      // again from the channel number. If several channels have mode 1, the last one started stays
      // current.
      o.current_clip() = o.clips().Address() + ClipEntry::kSize * n;
      started = 1;
    }
  }
  if (bits == 0) o.current_clip() = 0;
  return started;
}

u32 ObjectSetAnimation(Env& g, Guest<Object> self, s32 index) {
  const Object o = g[self];
  // A single-clip object has nothing to select, so this succeeds without touching its state.
  if (SingleClip(o)) return 1;
  if (index == kNoClip) {
    ObjectHaltAnimation(g, self, 0);
    o.current_clip() = 0;
    return 1;
  }
  if (g[Guest<ClipEntry>{SlotAddress(o, index)}].resource() == 0) return 0;
  // Current clip, play state and end mark change after this succeeds, so a failed restart leaves
  // them as they were.
  if (ObjectRestartSlot(g, self, index) == 0) return 0;
  o.current_clip() = SlotAddress(o, index);
  // The new clip is selected but not running; ObjectSeekClip, for one, calls ObjectPlayAnimation
  // afterwards.
  o.play_state() = kPlayHalted;
  o.end_mark() = 0;
  return 1;
}

u32 ObjectAfterInsertA(Env& g, Guest<Object> self) {
  const Object o = g[self];
  u32 result = 0;
  if (SingleClip(o)) {
    result = g.Call(sym::game::ObjectRestartAnimation, self.address);
    const ClipEntry single = o.builtin_clip();
    // The first insertion makes the clip endless and sets it running. Later ones find the flag
    // set, keep the repeat setting, and turn play state 0 into halted.
    if ((single.clip_flags() & kFirstStartDone) != 0) {
      if (o.play_state() == 0) o.play_state() = kPlayHalted;
    } else {
      g.Call(sym::game::ObjectSetClipRepeat, self.address, 0, kModeEndless, -1);
      o.play_flags() = o.play_flags() | kSingleClipStarted;
      single.clip_flags() = single.clip_flags() | kFirstStartDone;
      o.play_state() = kPlayRunning;
    }
    return result;
  }
  for (u32 n = 0; n < kChannels; ++n) {
    if (Mode(o, n) != 1) continue;
    if (ObjectSetAnimation(g, self, CheckSlotIndex(g, n)) != 0) {
      o.current_clip() = o.clips().Address() + ClipEntry::kSize * n;
      result = 1;
    }
  }
  return result;
}

u32 ObjectRestartSlot(Env& g, Guest<Object> self, s32 index) {
  const Object o = g[self];
  if (o.model() == 0) return 0;
  // The built-in clip needs no slot resource, so the index is merely passed on to the rewind.
  if (SingleClip(o)) {
    g.Call(sym::game::ModelVisitParts, u32{o.model()});
    ObjectRewindClip(g, self, index);
    return 1;
  }
  if (index == kNoClip) return 0;
  const u32 resource = g[Guest<ClipEntry>{SlotAddress(o, index)}].resource();
  if (resource == 0) return 0;
  const bool hierarchy = (o.kind() & kObjectKind2Clips) != 0;
  // An object of this kind without an animation state fails here, even if its kind also allows key
  // tables.
  if (hierarchy && o.anim_state() == 0) return 0;
  const Resource r = g[Guest<Resource>{resource}];
  bool bound = false;
  if (hierarchy && r.kind2_object() != 0) {
    // The hierarchy form is tried first. If the resource lacks it or the model refuses it, the key
    // table form below is the fallback, and the restart fails when that is not available either.
    bound =
        g.Call(sym::game::ModelStartHierarchyAnimation, u32{o.model()}, u32{r.kind2_object()}) != 0;
  }
  if (!bound) {
    if ((o.kind() & kObjectKind16Clips) == 0 || r.kind16_object() == 0) return 0;
    if (g.Call(sym::game::ModelStartKeyTableAnimation, u32{o.model()}, u32{r.kind16_object()}) ==
        0) {
      return 0;
    }
  }
  // Rewinding waits until the resource is bound, so a failed restart keeps the clip's pass count.
  ObjectRewindClip(g, self, index);
  return 1;
}

s32 ObjectNextSlot(Env& g, Guest<Object> self) {
  const Object o = g[self];
  if (SingleClip(o) || o.current_clip() == 0) return kNoClip;
  const s32 current = ObjectCurrentSlot(g, self);
  if (current == kNoClip) return kNoClip;
  // The mode word is indexed by the clip index.
  const s32 mode = Mode(o, static_cast<u32>(current));
  if (mode == 0) return kNoClip;
  // An endless clip follows itself and does not hand over to a higher mode.
  if ((ObjectSlotRepeatsForever(g, self, current) & 0xFF) != 0) return current;
  s32 top = 0;
  // The highest mode in use ends the sequence. With modes 1, 3 and 2 the order is channel 0,
  // channel 2, channel 1; after that it starts again at mode 1 if the loop flag is set, or stops.
  for (u32 n = 0; n < kChannels; ++n) top = Mode(o, n) > top ? Mode(o, n) : top;
  if (mode == top) {
    return (o.play_flags() & kSequenceLoops) != 0 ? ObjectClipForMode(g, self, 1) : kNoClip;
  }
  // A gap ends the sequence: with modes 1 and 3 alone, the search for mode 2 finds no channel and
  // gives kNoClip.
  return ObjectClipForMode(g, self, mode + 1);
}

s32 ObjectClipForMode(Env& g, Guest<Object> self, s32 mode) {
  // The unsigned subtraction turns mode 0 into 0xFFFFFFFF, so one comparison admits just 1, 2 and
  // 3.
  if (static_cast<u32>(mode) - 1 > 2) return kNoClip;
  const Object o = g[self];
  for (u32 n = 0; n < kChannels; ++n) {
    // The lowest channel wins when several share a mode.
    if (Mode(o, n) == mode) return CheckSlotIndex(g, n);
  }
  return kNoClip;
}

s32 ObjectCurrentSlot(Env& g, Guest<Object> self) {
  const Object o = g[self];
  if (SingleClip(o) || o.current_clip() == 0) return kNoClip;
  for (u32 n = 0; n < kChannels; ++n) {
    // The current clip is stored as an address, so its channel is found by comparing entry
    // addresses; an address outside the three entries gives kNoClip.
    if (o.clips().Address() + ClipEntry::kSize * n == o.current_clip()) {
      return CheckSlotIndex(g, n);
    }
  }
  return kNoClip;
}

u32 ObjectCurrentClipEntry(Env& g, Guest<Object> self) {
  const Object o = g[self];
  // For an object with slots this can be 0, when no clip is current.
  return SingleClip(o) ? o.builtin_clip().Address() : u32{o.current_clip()};
}

u32 ObjectClipForSlot(Env& g, Guest<Object> self, s32 index) {
  const Object o = g[self];
  if (SingleClip(o)) return o.builtin_clip().Address();
  if (index == kNoClip) return 0;
  return SlotAddress(o, index);
}

u32 ObjectCountClips(Env& g, Guest<Object> self) {
  const Object o = g[self];
  if (SingleClip(o)) return 0;
  u32 count = 0;
  for (u32 n = 0; n < kChannels; ++n) count += o.clips()[n].resource() != 0 ? 1 : 0;
  return count;
}

void ObjectGetClipPlayMode(Env& g, Guest<Object> self, s32 index, u32 out_mode, u32 out_count) {
  const u32 entry = ObjectClipForSlot(g, self, index);
  if (entry == 0 || (g[Guest<ClipEntry>{entry}].clip_flags() & kClipRepeatSet) == 0) {
    g.Store<u32>(out_mode, kModeOff);
    g.Store<s32>(out_count, 0);
    return;
  }
  const s32 count = g[Guest<ClipEntry>{entry}].repeat_count();
  g.Store<s32>(out_count, count);
  // A negative count is endless and 1 is once; every other count, 0 included, is reported as
  // counted.
  g.Store<u32>(out_mode, count < 0 ? kModeEndless : count == 1 ? kModeOnce : kModeCounted);
}

f64 ObjectSlotFloat(Env& g, Guest<Object> self, s32 index) {
  const Object o = g[self];
  // A single-clip object without a model falls through to the slot rules below.
  if (SingleClip(o) && o.model() != 0) return g.Call(sym::game::ModelPartSpan, u32{o.model()});
  if (index == kNoClip) return f32{g[kFloatZero]};
  const u32 resource = g[Guest<ClipEntry>{SlotAddress(o, index)}].resource();
  if (resource == 0) return f32{g[kFloatZero]};
  return g.Call(sym::game::ClipResourceLength, resource);
}

u32 ObjectSeekClip(Env& g, Guest<Object> self, s32 index, f32 time, u32 keep_advancing) {
  // The time is checked before anything is changed, so a refused seek leaves the current clip
  // alone.
  if (Below(g, time, kClipPoseLimit)) return 0;
  // A slot that is already current is not selected again, which would restart it and rewind its
  // passes.
  if (!SingleClip(g[self]) && index != ObjectCurrentSlot(g, self) &&
      ObjectSetAnimation(g, self, index) == 0) {
    return 0;
  }
  // The clip is selected by now, so this still counts as success although no pose is set.
  if (ObjectAnimationValid(g, self) == 0) return 1;
  ObjectPlayAnimation(g, self);
  const f32 length = static_cast<f32>(g.Call(sym::game::ObjectClipFloat, self.address));
  const f32 current = static_cast<f32>(g.Call(sym::game::ObjectCurrentTime, self.address));
  // The pose is reached by moving forward. With length 2, current time 0.5 and wanted time 1.5 the
  // sum is 3.0; that crosses the end, so one length is taken off and the clip moves by 1.0. Adding
  // the length first keeps the distance positive when the wanted time lies behind the current one.
  const f64 ahead = cpu::ApplyPrecision(g.ctx, f64{length} + f64{time});
  f32 delta = static_cast<f32>(cpu::ApplyPrecision(g.ctx, ahead - f64{current}));
  if (ClipBoundaryCrossed(g, delta, length, f32{g[kSeekWrapTolerance]}) != 0) {
    delta = GuestDifference(g, delta, length);
  }
  g.Call(sym::game::ObjectPoseAtTime, self.address, delta);
  // The clip was set playing for the seek, so it is held again unless the caller wants it to go
  // on.
  if (keep_advancing == 0) ObjectHoldAnimation(g, self);
  return 1;
}

u32 HandleAnimate(Env& g, Guest<ObjectTable> self, u32 handle, s32 index, f32 time,
                  u32 keep_advancing) {
  const u32 object = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  if (object == 0) return 0;
  return ObjectSeekClip(g, Guest<Object>{object}, index, time, keep_advancing);
}

u32 ObjectSetClipStartTime(Env& g, Guest<Object> self, s32 index, u32 arm, f32 time, u32 one_shot) {
  const u32 clip = g.Call(sym::game::ObjectGetClip, self.address, static_cast<u32>(index));
  if (clip == 0) return 0;
  const ClipEntry entry = g[Guest<ClipEntry>{clip}];
  // Both bits are cleared first, so calling with arm at 0 cancels an earlier start time.
  u32 flags = entry.clip_flags() & ~(kStartArmed | kStartOneShot);
  if (arm != 0) flags |= kStartArmed;
  if (one_shot != 0) flags |= kStartOneShot;
  entry.clip_flags() = flags;
  // The flags are already stored here, so an armed clip with a time below the limit starts at 0
  // while the call answers 0.
  if (Below(g, time, kClipPoseLimit)) {
    entry.start_time() = 0.0f;
    return 0;
  }
  entry.start_time() = time;
  return 1;
}

void ObjectRewindClip(Env& g, Guest<Object> self, s32 index) {
  const u32 clip = g.Call(sym::game::ObjectGetClip, self.address, static_cast<u32>(index));
  if (clip == 0) return;
  g[Guest<ClipEntry>{clip}].passes() = 0;
  ObjectApplyClipStartTime(g, self, index);
}

void ObjectApplyClipStartTime(Env& g, Guest<Object> self, s32 index) {
  const u32 clip = g.Call(sym::game::ObjectGetClip, self.address, static_cast<u32>(index));
  if (clip == 0) return;
  const ClipEntry entry = g[Guest<ClipEntry>{clip}];
  // If the animation is not valid yet, the start time stays armed for a later call.
  if ((entry.clip_flags() & kStartArmed) == 0 || ObjectAnimationValid(g, self) == 0) return;
  g.Call(sym::game::ObjectApplyClipTime, self.address, f32{entry.start_time()}, 0);
  if ((entry.clip_flags() & kStartOneShot) != 0) {
    // The armed bit goes and the one-shot bit stays, so the time is not applied again until it is
    // armed anew.
    entry.clip_flags() = entry.clip_flags() & ~kStartArmed;
  }
}

u32 ClipEntryConstruct(Env& g, Guest<ClipEntry> self) {
  g.Call(sym::game::ClipPlayRecordInit, self.address + 8);
  g.Call(sym::game::ClipEntryInit, self.address);
  return self.address;
}

s32 CheckSlotIndex(Env& g, u32 channel) {
  return ClipSequenceAfter(g, 0, channel);
}

s32 ClipSequenceAfter(Env& g, u32 value, u32 offset) {
  u32 position = 0;
  // If the value is not in the table, the position ends at 4, which ClipSequenceAt turns into
  // kNoClip for offset 0.
  while (position < kTableWords && g.Load<u32>(kValueTableA + 4 * position) != value) {
    ++position;
  }
  // The addition is unsigned, so an offset of 0xFFFFFFFF steps back by one: position 2 becomes 1.
  return ClipSequenceAt(g, position + offset);
}

s32 ClipSequenceAt(Env& g, u32 position) {
  if (position > kTableWords - 1) return kNoClip;
  return g.Load<s32>(kValueTableA + 4 * position);
}

s32 ClipIndexForName(Env& g, u32 name) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  const GuestFn<s32(u32, u32)> compare = EngineStrings(g).compare();
  for (u32 p = 0; p < kTableWords; ++p) {
    if (g.Call(compare, name, g.Load<u32>(kValueTableD + 4 * p)) == 0) {
      // The two tables run in parallel: the name at position p belongs to the slot index at
      // position p. The first match wins.
      return g.Load<s32>(kValueTableA + 4 * p);
    }
  }
  return kNoClip;
}

u32 ClipBoundaryCrossed(Env& g, f32 x, f32 y, f32 tolerance) {
  // The bound is inclusive and rounded to the current x87 precision: with y 2.0 and tolerance
  // 0.25, x crosses from 1.75 on. A NaN gives 0.
  return cpu::ApplyPrecision(g.ctx, f64{y} - f64{tolerance}) <= x ? 1 : 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetAnimationModes),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetAnimation),
    QV_SYMBOL_ROW(Thiscall, game::ObjectAfterInsertA),
    QV_SYMBOL_ROW(Thiscall, game::ObjectRestartSlot),
    QV_SYMBOL_ROW(Thiscall, game::ObjectNextSlot),
    QV_SYMBOL_ROW(Thiscall, game::ObjectClipForMode),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCurrentSlot),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCurrentClipEntry),
    QV_SYMBOL_ROW(Thiscall, game::ObjectClipForSlot),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCountClips),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetClipPlayMode),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSlotFloat),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSeekClip),
    QV_SYMBOL_ROW(Thiscall, game::HandleAnimate),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetClipStartTime),
    QV_SYMBOL_ROW(Thiscall, game::ObjectRewindClip),
    QV_SYMBOL_ROW(Thiscall, game::ObjectApplyClipStartTime),
    QV_SYMBOL_ROW(Thiscall, game::ClipEntryConstruct),
    QV_SYMBOL_ROW(Cdecl, game::CheckSlotIndex),
    QV_SYMBOL_ROW(Cdecl, game::ClipSequenceAfter),
    QV_SYMBOL_ROW(Cdecl, game::ClipSequenceAt),
    QV_SYMBOL_ROW(Cdecl, game::ClipIndexForName),
    QV_SYMBOL_ROW(Cdecl, game::ClipBoundaryCrossed),
};

}  // namespace
}  // namespace qv::game
