/*
 * Plays clips on objects kept in guest memory, reading and writing their fields through records
 * and reaching other routines with g.Call. ObjectAdvanceClip drives a frame: it scales the frame
 * time by the clip's speed, measures it against what the counted passes have left, and hands the
 * usable part to ObjectApplyClipTime, which settles direction and end mark before ObjectPoseAtTime
 * moves the model. Leftover time goes to the next slot. That loop relies on the repeat_count and
 * passes that ObjectSetClipRepeat sets, and does nothing unless play_state is kPlayRunning.
 * Objects with the single-clip bit take no slot resources and halt where others chain.
 */
#include "game/objects/clips.h"

#include <bit>

#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr s32 kNoSlot = -1;
constexpr u32 kSlotCount = 3;
// The repeat modes of ObjectSetClipRepeat.
constexpr u32 kRepeatNone = 0;
constexpr u32 kRepeatForever = 1;
constexpr u32 kRepeatOnce = 2;
// The mode value for a counted repeat, not the number of modes.
constexpr u32 kRepeatCount = 4;
// The clip step's boundary tolerance and its end margin's two terms.
constexpr f32 kBoundaryTolerance = 0.0001f;
constexpr f32 kEndMarginMost = 0.01f;
// Length times this equals kEndMarginMost at length 20; a clip of length 2 gives 0.001.
constexpr f64 kEndMarginPerLength = 0.0005;
// Chains in a row that may leave the frame time as it was before the object halts.
constexpr u32 kMostStalledChains = 3;

// The step record handed to the texture-coordinate visit: the set number, the channel's
// four words, of which the last two are scaled by the frame time.
struct TexStep : GuestRecord<20> {
  auto du() const { return Field<f32, 12>(); }
  auto dv() const { return Field<f32, 16>(); }
};

u32 LowByte(u32 word) {
  return word & 0xFF;
}

// Applies the precision held in g.ctx before narrowing to f32, so the result can depend on that
// setting.
f32 Single(Env& g, f64 value) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, value));
}

// Slot n starts n * ClipEntry::kSize bytes into the clips field. There is no range check here;
// both callers turn kNoSlot away first.
ClipEntry SlotEntry(Env& g, const Object& o, s32 slot) {
  return g[Guest<ClipEntry>{o.clips().Address() + ClipEntry::kSize * static_cast<u32>(slot)}];
}

// The flag is an argument, so it is read before the halt runs.
void Halt(Env& g, u32 self) {
  g.Call(sym::game::ObjectHaltAnimation, self, g.Call(sym::game::ObjectCurrentClipFlag200, self));
}

}  // namespace

u32 ObjectUsesSingleClip(Env& g, Guest<Object> self) {
  return (g[self].kind() & kObjectSingleClip) != 0 ? 1 : 0;
}

u32 ObjectSetClipResource(Env& g, Guest<Object> self, s32 slot, u32 resource, u32 /*unused*/) {
  GuestAssert(g, resource != 0, 0, 0, 0, 0);
  const Object o = g[self];
  if (o.model() == 0 || ObjectUsesSingleClip(g, self) != 0 || slot == kNoSlot) return 0;
  const Resource r = g[Guest<Resource>{resource}];
  const u32 kind = o.kind();
  if (r.kind() != kind) return 0;
  const bool kind2 =
      (kind & kObjectKind2Clips) != 0 && r.kind() == kResourceKind2 && r.kind2_object() != 0;
  const bool kind16 =
      (kind & kObjectKind16Clips) != 0 && r.kind() == kResourceKind16 && r.kind16_object() != 0;
  if (!kind2 && !kind16) return 0;
  const ClipEntry entry = SlotEntry(g, o, slot);
  // A replaced resource gives up its use before the new one gains its own. Storing the same
  // resource again therefore takes a count of 1 to 0 and back to 1.
  if (entry.resource() != 0) g.Call(sym::game::ResourceDropUse, u32{entry.resource()});
  entry.resource() = resource;
  g.Call(sym::game::ResourceAddUse, resource);
  return 1;
}

u32 ObjectClearClipSlot(Env& g, Guest<Object> self, s32 slot) {
  if (ObjectUsesSingleClip(g, self) != 0) return 0;
  // Clearing no slot counts as success, but only after the single-clip test, which answers 0 for
  // every slot.
  if (slot == kNoSlot) return 1;
  const Object o = g[self];
  // The current slot is halted and current_clip zeroed before the entry is emptied, so the object
  // does not go on playing a slot without a resource.
  if (static_cast<s32>(g.Call(sym::game::ObjectCurrentSlot, self.address)) == slot) {
    g.Call(sym::game::ObjectHaltAnimation, self.address, 0);
    o.current_clip() = 0;
  }
  const ClipEntry entry = SlotEntry(g, o, slot);
  if (entry.resource() != 0) g.Call(sym::game::ResourceDropUse, u32{entry.resource()});
  entry.resource() = 0;
  return 1;
}

u32 ObjectSetClipRepeat(Env& g, Guest<Object> self, s32 slot, u32 mode, s32 count) {
  const u32 clip = g.Call(sym::game::ObjectGetClip, self.address, static_cast<u32>(slot));
  if (clip == 0) return 0;
  const ClipEntry entry = g[Guest<ClipEntry>{clip}];
  // The pass count restarts in every mode, because ObjectAdvanceClip takes repeat_count minus
  // passes as the passes still to play.
  entry.passes() = 0;
  if (mode == kRepeatNone) {
    entry.clip_flags() = entry.clip_flags() & ~kClipRepeatSet;
    entry.repeat_count() = 0;
    return 1;
  }
  entry.clip_flags() = entry.clip_flags() | kClipRepeatSet;
  if (mode == kRepeatCount) {
    // Negative counts become 0, which keeps them apart from the -1 stored for kRepeatForever. A
    // mode outside the four named ones sets the flag and leaves repeat_count alone.
    entry.repeat_count() = count > 0 ? count : 0;
  } else if (mode == kRepeatOnce) {
    entry.repeat_count() = 1;
  } else if (mode == kRepeatForever) {
    entry.repeat_count() = -1;
  }
  return 1;
}

// bit4, info and bit5 are guest addresses to write to. Flags of 0x30 store 1 at both bit4 and
// bit5; the clip's start time goes to info. A slot without a clip asserts.
u32 ObjectGetClipInfo(Env& g, Guest<Object> self, s32 slot, u32 bit4, u32 info, u32 bit5) {
  const u32 clip = g.Call(sym::game::ObjectClipForSlot, self.address, static_cast<u32>(slot));
  GuestAssert(g, clip != 0, 0, 0, 0, 0);
  const ClipEntry entry = g[Guest<ClipEntry>{clip}];
  const u32 flags = entry.clip_flags();
  g.Store<u32>(bit4, (flags >> 4) & 1);
  g.Store<f32>(info, entry.start_time());
  g.Store<u32>(bit5, (flags >> 5) & 1);
  return 1;
}

f64 ObjectGetClipTime(Env& g, Guest<Object> self) {
  const Object o = g[self];
  const u32 kind = o.kind();
  // Kind 2 comes first: an object with both kind bits reads its animation state, and falls through
  // to the model's time only while anim_state is 0.
  if ((kind & kObjectKind2Clips) != 0 && o.anim_state() != 0) {
    return g[Guest<AnimState>{o.anim_state()}].time();
  }
  if ((kind & kObjectSingleClip) != 0) return g.Call(sym::game::ModelClipTime, u32{o.model()}, 0);
  return g.Load<f32>(kFloatZero.address);
}

f64 ObjectCurrentTime(Env& g, Guest<Object> self) {
  return ObjectGetClipTime(g, self);
}

void ObjectAdvanceClip(Env& g, Guest<Object> self, f32 dt) {
  const Object o = g[self];
  if (o.play_state() != kPlayRunning) return;
  u32 clip = g.Call(sym::game::ObjectCurrentClipEntry, self.address);
  GuestAssert(g, clip != 0, 0, 0, 0, 0);
  // The speed is applied once, on entry. Time carried into a chained clip is already scaled and is
  // not multiplied again.
  dt = Single(g, f64{dt} * f64{g[Guest<ClipEntry>{clip}].speed()});
  s32 slot = static_cast<s32>(g.Call(sym::game::ObjectCurrentSlot, self.address));
  // Counts chains that found dt exactly as the chain before left it. The first chain gives 0, the
  // next three give 1, 2 and 3 and go on, and a fifth gives 4 and halts. A clip that uses some
  // time resets the count.
  u32 stalled_chains = 0;
  bool chained = false;
  f32 dt_at_chain = 0.0f;
  for (;;) {
    // The negated compare also returns when dt is NaN.
    if (!(dt > g.Load<f32>(kFloatZero.address))) return;
    if (LowByte(g.Call(sym::game::ObjectSlotRepeatsForever, self.address,
                       static_cast<u32>(slot))) != 0) {
      ObjectApplyClipTime(g, self, dt, 0);
      return;
    }
    const ClipEntry entry = g[Guest<ClipEntry>{clip}];
    // Subtracting as unsigned wraps instead of overflowing. A result of 0 or less means no counted
    // pass is left, so the clip hands over without using time.
    const s32 remaining =
        static_cast<s32>(static_cast<u32>(entry.repeat_count()) - static_cast<u32>(entry.passes()));
    const f64 length = g.Call(sym::game::ObjectClipFloat, self.address);
    const f64 position = ObjectGetClipTime(g, self);
    if (remaining > 0) {
      const bool backwards = (entry.clip_flags() & kClipBackwards) != 0;
      const f64 in_pass = backwards ? position : cpu::ApplyPrecision(g.ctx, length - position);
      // The whole passes after this one plus the rest of this one. With length 2, position 0.5 and
      // 2 passes remaining, forwards, that is 1 * 2 + 1.5 = 3.5.
      const f64 rest = cpu::ApplyPrecision(
          g.ctx, cpu::ApplyPrecision(g.ctx, static_cast<f64>(remaining - 1) * length) + in_pass);
      if (rest > dt) {
        ObjectApplyClipTime(g, self, dt, 0);
        const f64 played =
            cpu::ApplyPrecision(g.ctx, static_cast<f64>(s32{entry.passes()}) * length);
        // The position was read before the step was applied, so dt is added here. With 1 pass
        // played, length 2, position 0.5 and dt 0.25, CrtRound gets 2.75 / 2 = 1.375.
        const f64 reached =
            cpu::ApplyPrecision(g.ctx, cpu::ApplyPrecision(g.ctx, played + position) + f64{dt});
        const f64 lengths = cpu::ApplyPrecision(g.ctx, reached / length);
        entry.passes() = static_cast<s32>(Ftol(g.Call(sym::game::CrtRound, lengths)));
        return;
      }
      ObjectApplyClipTime(g, self, static_cast<f32>(rest), 1);
      // Makes remaining 0, so the next round chains with what is left: dt 4 against a rest of 3.5
      // carries 0.5 over. When dt equals the rest, the loop ends at the top and the chain waits
      // for the next call.
      entry.passes() = s32{entry.repeat_count()};
      dt = Single(g, f64{dt} - rest);
      continue;
    }
    if (ObjectUsesSingleClip(g, self) != 0) {
      Halt(g, self.address);
      return;
    }
    // Clips that apply no time would chain for ever.
    stalled_chains = chained && dt == dt_at_chain ? stalled_chains + 1 : 0;
    chained = true;
    dt_at_chain = dt;
    const s32 next = static_cast<s32>(g.Call(sym::game::ObjectNextSlot, self.address));
    if (next == kNoSlot || stalled_chains > kMostStalledChains) {
      Halt(g, self.address);
      return;
    }
    if (g.Call(sym::game::ObjectSetAnimation, self.address, static_cast<u32>(next)) == 0) return;
    // The next frame's call returns at once unless the state is running, so it is set after
    // ObjectSetAnimation has succeeded.
    o.play_state() = kPlayRunning;
    clip = g.Call(sym::game::ObjectGetClip, self.address, static_cast<u32>(next));
    slot = next;
  }
}

void ObjectApplyClipTime(Env& g, Guest<Object> self, f32 step, u32 end) {
  const f64 length = g.Call(sym::game::ObjectClipFloat, self.address);
  const f64 position = ObjectCurrentTime(g, self);
  const u32 clip = g.Call(sym::game::ObjectCurrentClipEntry, self.address);
  // Without a current clip the flags are 0 and the step runs forwards.
  const u32 flags = clip != 0 ? u32{g[Guest<ClipEntry>{clip}].clip_flags()} : 0;
  f32 t = step;
  if ((flags & kClipBackwards) != 0) {
    t = -step;
    if (LowByte(g.Call(sym::game::ClipBoundaryCrossed, step, static_cast<f32>(position),
                       kBoundaryTolerance)) != 0) {
      g[self].end_mark() = 1;
      // A backwards single clip that crosses the start continues from the far end: length 2 and
      // step 0.5 give 1.5.
      if (ObjectUsesSingleClip(g, self) != 0) t = Single(g, length + f64{t});
    }
  } else {
    const f32 left = Single(g, length - position);
    if (LowByte(g.Call(sym::game::ClipBoundaryCrossed, t, left, kBoundaryTolerance)) != 0) {
      g[self].end_mark() = 1;
    }
  }
  // An ending step is shortened by the margin and may then be dropped altogether; the end mark set
  // above stays in either case.
  if (end != 0) {
    const f32 most = Single(g, length * kEndMarginPerLength);
    const f64 margin = g.Call(sym::game::FloatMin, kEndMarginMost, most);
    t = Single(g, f64{t} - margin);
    if (g.Call(sym::game::FloatSumNotLess, t, 0.0f, g.Load<f32>(kClipPoseLimit.address)) == 1)
      return;
  }
  ObjectPoseAtTime(g, self, t);
}

void ObjectPoseAtTime(Env& g, Guest<Object> self, f32 time) {
  const Object o = g[self];
  // The three tests are independent, so an object that passes several has each part advanced by
  // the same time.
  if (g.Call(sym::game::ObjectFlag576Bit1, self.address) != 0)
    g.Call(sym::game::HierarchyAdvanceTime, u32{o.anim_state()}, time, 0);
  if (ObjectUsesSingleClip(g, self) != 0)
    g.Call(sym::game::ModelAdvancePartInterpolators, u32{o.model()}, time);
  if (g.Call(sym::game::ObjectFlag576Bit4, self.address) != 0)
    g.Call(sym::game::ModelAdvanceKeyTable, u32{o.model()}, time);
}

u32 ObjectPoseFlags(Env& g, Guest<Object> self, u32 word) {
  // A nonzero word settles the answer before the object is looked at.
  if (word != 0) return 1;
  const bool kind2 = (g[self].kind() & kObjectKind2Clips) != 0;
  return kind2 && g.Call(sym::game::ObjectHasRecordWord, self.address) == 0 ? 1 : 0;
}

u32 ObjectHasPose(Env& g, Guest<Object> self) {
  const Object o = g[self];
  if (o.model() == 0) return 0;
  if ((o.kind() & kObjectKind2Clips) != 0 &&
      g.Call(sym::game::ModelCountMarkedParts, u32{o.model()}) == 0) {
    return 1;
  }
  // Only the low byte of this result counts: 0x100 reads as false.
  if (LowByte(g.Call(sym::game::ObjectFlagsClear, self.address)) != 0) return 1;
  return ObjectUsesSingleClip(g, self);
}

void ObjectStepChannels(Env& g, Guest<Object> self, f32 dt) {
  const Object o = g[self];
  if (o.model() == 0) return;
  for (u32 i = 0; i < 2; ++i) {
    const ChannelRecord channel = o.channels()[i];
    // Both bits must be set; a skipped channel also keeps its old last_dt.
    if ((channel.flags() & (kChannelEnabled | kChannelTimed)) !=
        (kChannelEnabled | kChannelTimed)) {
      continue;
    }
    // Stored before UvScrollStepSet, which is handed the channel's address.
    channel.last_dt() = dt;
    GuestFrame frame(g, self.address, TexStep::kSize);
    const u32 step = frame.Local(4 + TexStep::kSize, TexStep::kSize);
    // The channels are the texture-coordinate sets 1 and 2.
    g.Call(sym::game::UvScrollStepSet, step, i + 1, channel.Address());
    const TexStep s = g[Guest<TexStep>{step}];
    // Only the step record is scaled, so the channel keeps its rates for the next frame. Rates of
    // 2 and -4 with dt 0.25 become 0.5 and -1.
    s.du() = Single(g, f64{s.du()} * f64{channel.last_dt()});
    s.dv() = Single(g, f64{s.dv()} * f64{channel.last_dt()});
    g.Call(sym::game::ModelVisitTexCoordRequest, u32{o.model()}, step,
           g.Call(sym::game::ObjectUvScrollFrozen, self.address));
  }
}

// leader is the address of a handle, not the handle itself, and handles is an array of 4-byte
// handles. A count of 0xFFFFFFFF is refused, while 0 animates nothing and returns 1.
u32 ObjectTableAnimateGroup(Env& g, Guest<ObjectTable> self, u32 leader, u32 handles, u32 count,
                            f32 x) {
  GuestAssert(g, leader != 0, 0, 0, 0, 0);
  if (count == 0xFFFFFFFF) return 0;
  const u32 object = g.Call(sym::game::ObjectFromHandle, self.address, g.Load<u32>(leader));
  if (object == 0) return 0;
  // Read once before the loop, so all handles get the same time even if the leader is among them.
  const f32 time = static_cast<f32>(ObjectCurrentTime(g, Guest<Object>{object}));
  u32 result = 1;
  for (u32 i = 0; i < count; ++i) {
    // x travels as its raw bits in an integer word. A handle that fails turns the result to 0 but
    // does not stop the rest.
    if (g.Call(sym::game::HandleAnimate, self.address, g.Load<u32>(handles + 4 * i),
               std::bit_cast<s32>(x), time, 1u) == 0)
      result = 0;
  }
  return result;
}

namespace {

// Lists the functions declared in the header, each under the Thiscall convention.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectUsesSingleClip),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetClipResource),
    QV_SYMBOL_ROW(Thiscall, game::ObjectClearClipSlot),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetClipRepeat),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetClipInfo),
    QV_SYMBOL_ROW(Thiscall, game::ObjectGetClipTime),
    QV_SYMBOL_ROW(Thiscall, game::ObjectCurrentTime),
    QV_SYMBOL_ROW(Thiscall, game::ObjectAdvanceClip),
    QV_SYMBOL_ROW(Thiscall, game::ObjectApplyClipTime),
    QV_SYMBOL_ROW(Thiscall, game::ObjectPoseAtTime),
    QV_SYMBOL_ROW(Thiscall, game::ObjectPoseFlags),
    QV_SYMBOL_ROW(Thiscall, game::ObjectHasPose),
    QV_SYMBOL_ROW(Thiscall, game::ObjectStepChannels),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableAnimateGroup),
};

}  // namespace
}  // namespace qv::game
