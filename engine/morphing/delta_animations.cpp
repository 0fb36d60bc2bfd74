/*
 * Stores, streams and plays keyed animations of a model part's delta target weights, where track r
 * drives the weight of target r. An animation is a block of header and tracks, with the keys of a
 * track in a block of their own, chained by next index. PartDeltaSetAnimation gives a part its
 * playback state, which holds the current key's address and the time within that key for each
 * target. PartDeltaAdvance then walks the chains and writes the weights. Apart from
 * PartDeltaGetAnimation and PartDeltaAdvance, the other part functions read that state without a
 * test, so an animation must have been set on the part first.
 */
#include "engine/morphing/delta_animations.h"

#include <cstdint>
#include <cstring>

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/streams.h"
#include "engine/morphing/delta_targets.h"
#include "engine/morphing/morphing_calls.h"
#include "engine/transforms/engine_float.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"

namespace qv::game {
namespace {

constexpr u32 kStructChunk = 1;
constexpr u32 kChunkHeaderBytes = 12;
constexpr u32 kAnimationHeaderBytes = DeltaAnimation::kSize;
constexpr u32 kTrackBytes = DeltaAnimTrack::kSize;
constexpr u32 kKeyBytes = DeltaAnimKey::kSize;
// The key's four 32-bit values before its next index.
constexpr u32 kKeyValueBytes = 16;
// The state's two arrays follow this header in the same block: one time per target, then one key
// address per target.
constexpr u32 kStateHeaderBytes = DeltaAnimState::kSize;
// The structure chunk's header and its four leading words.
constexpr u32 kPayloadFixedBytes = kChunkHeaderBytes + 16;

using LoopCallback = GuestFn<u32(u32, u32)>;

// The records returned by this and the similar helpers are views of guest memory, so assigning to
// a field of a const view still writes the guest's word.
DeltaAnimation AnimationAt(const Env& g, u32 animation) {
  return g[Guest<DeltaAnimation>{animation}];
}
DeltaAnimTrack TrackAt(const Env& g, u32 animation, u32 track) {
  return g[Guest<DeltaAnimTrack>{AnimationAt(g, animation).tracks() + kTrackBytes * track}];
}
// Neither index is checked here; callers must pass a track and key that exist.
u32 KeyAddress(const Env& g, u32 animation, u32 track, u32 key) {
  return TrackAt(g, animation, track).keys() + kKeyBytes * key;
}
DeltaAnimKey KeyAt(const Env& g, u32 key) {
  return g[Guest<DeltaAnimKey>{key}];
}
// The inverse is stored with the key so that playback multiplies instead of dividing.
f32 Reciprocal(const Env& g, f32 value) {
  return (1.0 / Load(g, value)).Single();
}
// The weight within a key at time t.
f32 WeightAt(const Env& g, const DeltaAnimKey& k, f32 t) {
  // With start 0.2, end 1.0, duration 2 and t 0.5, this gives 0.2 + 0.8 * 0.5 * 0.5 = 0.4. Nothing
  // clamps t, so a time past the duration goes beyond the end weight.
  const Real start = Load(g, k.start());
  return (start + (Load(g, k.end()) - start) * Load(g, k.inverse_duration()) * Load(g, t)).Single();
}

DeltaAnimState StateAt(const Env& g, u32 state) {
  return g[Guest<DeltaAnimState>{state}];
}
// Zero until an animation is first set on the part. Taking the animation away leaves the state in
// place.
u32 StateOf(const Env& g, u32 part) {
  return PartDeltaData(g, part).animation_state();
}
u32 TargetCountOf(Env& g, u32 part) {
  return GeometryGetDeltaTargetCount(g, g[Guest<ModelPart>{part}].geometry());
}
// The word holds a key's guest address rather than its index, and 0 marks a track that is not
// playing.
u32 CurrentKeyWord(const DeltaAnimState& s, u32 track) {
  return s.current_keys() + 4 * track;
}
u32 TrackTimeWord(const DeltaAnimState& s, u32 track) {
  return s.track_times() + 4 * track;
}
u32 WeightWord(const Env& g, u32 part, u32 track) {
  return PartDeltaData(g, part).weights() + 4 * track;
}

bool ReadWord(Env& g, u32 stream, u32 address) {
  return g.Call(sym::game::StreamReadPlain, stream, address, 4) != 0;
}

}  // namespace

u32 DeltaAnimationCreate(Env& g, u32 track_count) {
  // Formed in 64 bits, so a large track count cannot wrap the size to a small one.
  const u64 bytes = kAnimationHeaderBytes + u64{kTrackBytes} * track_count;
  const u32 animation = MorphingAllocate(g, bytes);
  if (animation == 0) {
    MorphingNoMemory(g, kDeltaTargetPlugin, bytes);
    return 0;
  }
  const DeltaAnimation a = AnimationAt(g, animation);
  a.track_count() = track_count;
  a.tracks() = animation + kAnimationHeaderBytes;
  // Zeroed tracks read as having no keys, which is what the key release and PartDeltaSetAnimation
  // test for.
  std::memset(g.mem + a.tracks(), 0, static_cast<size_t>(bytes - kAnimationHeaderBytes));
  return animation;
}

// The key blocks go first, because their addresses are in the block freed last. No part may still
// be playing the animation, since its state holds addresses into these blocks. The result is 0 in
// every case.
u32 DeltaAnimationDestroy(Env& g, u32 animation) {
  const DeltaAnimation a = AnimationAt(g, animation);
  for (u32 t = 0; t < a.track_count(); ++t) MorphingFree(g, TrackAt(g, animation, t).keys());
  MorphingFree(g, animation);
  return 0;
}

// The track's old key address is overwritten, so a track that already has keys needs
// DeltaAnimationFreeKeys first.
u32 DeltaAnimationAllocKeys(Env& g, u32 animation, u32 track, u32 key_count) {
  const DeltaAnimTrack t = TrackAt(g, animation, track);
  const u64 bytes = u64{kKeyBytes} * key_count;
  const u32 keys = MorphingAllocate(g, bytes);
  t.keys() = keys;
  if (keys == 0) {
    MorphingNoMemory(g, kDeltaTargetPlugin, bytes);
    return 0;
  }
  std::memset(g.mem + keys, 0, static_cast<size_t>(bytes));
  // The zero left by the clearing would be a link to key 0. With this value a new key ends its
  // track until it is linked.
  for (u32 k = 0; k < key_count; ++k) KeyAt(g, keys + kKeyBytes * k).next() = kDeltaKeyNoNext;
  t.key_count() = key_count;
  return animation;
}

u32 DeltaAnimationFreeKeys(Env& g, u32 animation, u32 track) {
  const DeltaAnimTrack t = TrackAt(g, animation, track);
  if (t.keys() != 0) {
    MorphingFree(g, t.keys());
    // Clearing the address makes a second call do nothing and keeps the destroy from passing on a
    // released block.
    t.keys() = 0;
    t.key_count() = 0;
  }
  return animation;
}

u32 DeltaAnimationGetTrackCount(Env& g, u32 animation) {
  return AnimationAt(g, animation).track_count();
}

u32 DeltaAnimationGetKeyCount(Env& g, u32 animation, u32 track) {
  return TrackAt(g, animation, track).key_count();
}

u32 DeltaAnimationSetKey(Env& g, u32 animation, u32 track, u32 key, f32 start, f32 end,
                         f32 duration, s32 next) {
  const DeltaAnimKey k = KeyAt(g, KeyAddress(g, animation, track, key));
  k.start() = start;
  k.end() = end;
  k.duration() = duration;
  // The inverse must change together with the duration, because the weight is computed from the
  // inverse while the walk along the keys compares with the duration.
  k.inverse_duration() = Reciprocal(g, duration);
  k.next() = next;
  return animation;
}

// A part playing this key refers to it by address, so it uses the new value the next time its
// weight is computed; the weight already written stays.
u32 DeltaAnimationSetKeyStart(Env& g, u32 animation, u32 track, u32 key, f32 value) {
  KeyAt(g, KeyAddress(g, animation, track, key)).start() = value;
  return animation;
}

u32 DeltaAnimationSetKeyEnd(Env& g, u32 animation, u32 track, u32 key, f32 value) {
  KeyAt(g, KeyAddress(g, animation, track, key)).end() = value;
  return animation;
}

u32 DeltaAnimationSetKeyDuration(Env& g, u32 animation, u32 track, u32 key, f32 value) {
  const DeltaAnimKey k = KeyAt(g, KeyAddress(g, animation, track, key));
  k.duration() = value;
  k.inverse_duration() = Reciprocal(g, value);
  return animation;
}

// The index is stored unchecked, and PartDeltaAdvance turns it straight into an address. It must
// be kDeltaKeyNoNext or the index of a key in the same track.
u32 DeltaAnimationSetKeyNext(Env& g, u32 animation, u32 track, u32 key, s32 next) {
  KeyAt(g, KeyAddress(g, animation, track, key)).next() = next;
  return animation;
}

f32 DeltaAnimationGetKeyStart(Env& g, u32 animation, u32 track, u32 key) {
  return KeyAt(g, KeyAddress(g, animation, track, key)).start();
}

f32 DeltaAnimationGetKeyEnd(Env& g, u32 animation, u32 track, u32 key) {
  return KeyAt(g, KeyAddress(g, animation, track, key)).end();
}

f32 DeltaAnimationGetKeyDuration(Env& g, u32 animation, u32 track, u32 key) {
  return KeyAt(g, KeyAddress(g, animation, track, key)).duration();
}

s32 DeltaAnimationGetKeyNext(Env& g, u32 animation, u32 track, u32 key) {
  return KeyAt(g, KeyAddress(g, animation, track, key)).next();
}

// Counts everything after the outer chunk header: the inner header, four words, a key count per
// track and the keys. A key is streamed as 16 value bytes and a 4-byte link, so kKeyBytes must be
// 20 for the size to hold. Two tracks with four keys in all then take 28 + 8 + 80 = 116 bytes.
u32 DeltaAnimationStreamSize(Env& g, u32 animation) {
  const DeltaAnimation a = AnimationAt(g, animation);
  u32 keys = 0;
  for (u32 t = 0; t < a.track_count(); ++t) keys += TrackAt(g, animation, t).key_count();
  return kPayloadFixedBytes + 4 * a.track_count() + kKeyBytes * keys;
}

u32 DeltaAnimationStreamWrite(Env& g, u32 animation, u32 stream) {
  const DeltaAnimation a = AnimationAt(g, animation);
  const u32 size = DeltaAnimationStreamSize(g, animation);
  // The two chunks are nested, so the inner size leaves out its own 12-byte header: 116 outside
  // means 104 inside.
  if (g.Call(sym::game::StreamWriteChunkHeader, stream, kDeltaAnimationChunk, size, kEngineVersion,
             kEngineBuild) == 0 ||
      g.Call(sym::game::StreamWriteChunkHeader, stream, kStructChunk, size - kChunkHeaderBytes,
             kEngineVersion, kEngineBuild) == 0) {
    return 0;
  }
  u32 keys = 0;
  for (u32 t = 0; t < a.track_count(); ++t) keys += TrackAt(g, animation, t).key_count();
  StackLocal local(g, 16);
  const u32 words = local.Address();
  g.Store<u32>(words, kDeltaAnimationFormat);
  g.Store<u32>(words + 4, 0);
  g.Store<u32>(words + 8, a.track_count());
  // The reader here takes this total off the stream but does not use it; it allocates from the
  // count in front of each track.
  g.Store<u32>(words + 12, keys);
  bool ok = g.Call(sym::game::StreamWritePlain, stream, words, 16) != 0;
  local.Release();
  // The first failed write ends both loops and makes the result 0. What was written before it
  // stays in the stream.
  for (u32 t = 0; ok && t < a.track_count(); ++t) {
    const DeltaAnimTrack track = TrackAt(g, animation, t);
    ok = g.Call(sym::game::StreamWritePlain, stream, track.key_count().Address(), 4) != 0;
    for (u32 k = 0; ok && k < track.key_count(); ++k) {
      const u32 key = track.keys() + kKeyBytes * k;
      ok = g.Call(sym::game::StreamWriteInt32s, stream, key, kKeyValueBytes) != 0 &&
           g.Call(sym::game::StreamWritePlain, stream, KeyAt(g, key).next().Address(), 4) != 0;
    }
  }
  return ok ? stream : 0;
}

// Expects the stream to be inside the outer chunk already, as DeltaAnimationLoad leaves it.
u32 DeltaAnimationStreamRead(Env& g, u32 stream) {
  if (g.Call(sym::game::StreamFindChunk, stream, kStructChunk, 0, 0) == 0) return 0;
  StackLocal local(g, 16);
  const u32 words = local.Address();
  // Every return after the local is made goes through here, so the stack space is given back on
  // failure too.
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  for (u32 i = 0; i < 4; ++i) {
    if (!ReadWord(g, stream, words + 4 * i)) return finish(0);
  }
  // An equal or lower format number is accepted; only a higher one is refused.
  if (g.Load<u32>(words) > kDeltaAnimationFormat) {
    RaiseError(g, kDeltaTargetPlugin, kErrorBadFormat);
    return finish(0);
  }
  const u32 animation = DeltaAnimationCreate(g, g.Load<u32>(words + 8));
  if (animation == 0) return finish(0);
  // A read that fails part-way gives back what it made.
  const auto fail = [&]() {
    DeltaAnimationDestroy(g, animation);
    return finish(0);
  };
  const DeltaAnimation a = AnimationAt(g, animation);
  for (u32 t = 0; t < a.track_count(); ++t) {
    // The header words have been used by now, so the first one serves as the buffer for each
    // track's key count.
    if (!ReadWord(g, stream, words)) return fail();
    const u32 count = g.Load<u32>(words);
    if (count == 0) continue;
    if (DeltaAnimationAllocKeys(g, animation, t, count) == 0) return fail();
    const u32 keys = TrackAt(g, animation, t).keys();
    for (u32 k = 0; k < count; ++k) {
      const DeltaAnimKey key = KeyAt(g, keys + kKeyBytes * k);
      // Reads in the writer's order, four values and then the link. The inverse duration comes
      // from the stream and is not computed again from the duration.
      if (g.Call(sym::game::StreamReadInt32s, stream, key.Address(), kKeyValueBytes) == 0 ||
          !ReadWord(g, stream, key.next().Address())) {
        return fail();
      }
      // A link outside the track would make playback read past its keys: the track stops there.
      if (key.next() < kDeltaKeyNoNext || key.next() >= static_cast<s64>(count)) {
        // In a track of 3 keys the links 0 to 2 stay and 3 is replaced. The count is widened to a
        // signed 64-bit value so that the comparison stays signed.
        key.next() = kDeltaKeyNoNext;
      }
    }
  }
  return finish(animation);
}

u32 DeltaAnimationLoad(Env& g, u32 name) {
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFileName, kStreamRead, name);
  if (stream == 0) return 0;
  u32 animation = 0;
  if (g.Call(sym::game::StreamFindChunk, stream, kDeltaAnimationChunk, 0, 0) != 0) {
    animation = DeltaAnimationStreamRead(g, stream);
  }
  // Closed whether or not the chunk was found and read.
  g.Call(sym::game::StreamClose, stream, 0);
  return animation;
}

// A nonzero result only signals success: it is the stream's handle, and the stream is already
// closed.
u32 DeltaAnimationSave(Env& g, u32 animation, u32 name) {
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFileName, kStreamWrite, name);
  if (stream == 0) return 0;
  const u32 written = DeltaAnimationStreamWrite(g, animation, stream);
  g.Call(sym::game::StreamClose, stream, 0);
  return written;
}

u32 PartDeltaSetAnimation(Env& g, u32 part, u32 animation) {
  const PartDeltaWeights w = PartDeltaData(g, part);
  const u32 n = TargetCountOf(g, part);
  if (animation == 0) {
    if (w.animation_state() == 0) return part;
    const DeltaAnimState s = StateAt(g, w.animation_state());
    // With its key words at 0 the part is skipped target by target in PartDeltaAdvance. The
    // weights keep their last values, and the state stays for the next animation.
    for (u32 r = 0; r < n; ++r) g.Store<u32>(CurrentKeyWord(s, r), 0);
    s.animation() = 0;
    return part;
  }
  if (w.animation_state() == 0) {
    // Two words per target. With 3 targets the times start right after the header and the key
    // addresses 12 bytes further on. The block is made once and reused by later animations, so a
    // loop callback set earlier carries over.
    const u64 bytes = kStateHeaderBytes + u64{8} * n;
    const u32 state = MorphingAllocate(g, bytes);
    if (state == 0) {
      MorphingNoMemory(g, kDeltaTargetPlugin, bytes);
      return 0;
    }
    std::memset(g.mem + state, 0, static_cast<size_t>(bytes));
    const DeltaAnimState s = StateAt(g, state);
    s.track_times() = state + kStateHeaderBytes;
    s.current_keys() = state + kStateHeaderBytes + 4 * n;
    w.animation_state() = state;
  }
  // The weight array has to exist before the loop below writes the first weights.
  if (PartDeltaEnsureWeights(g, part) == 0) return 0;
  const DeltaAnimState s = StateAt(g, w.animation_state());
  s.animation() = animation;
  s.total_time() = 0.0f;
  const DeltaAnimation a = AnimationAt(g, animation);
  // Runs over targets, not tracks. With 3 targets and 2 tracks, the third target gets no key and
  // weight 0; tracks beyond the target count are ignored.
  for (u32 r = 0; r < n; ++r) {
    u32 key = 0;
    if (r < a.track_count() && TrackAt(g, animation, r).key_count() != 0) {
      key = TrackAt(g, animation, r).keys();
    }
    g.Store<u32>(CurrentKeyWord(s, r), key);
    g.Store<f32>(TrackTimeWord(s, r), 0.0f);
    g.Store<f32>(WeightWord(g, part, r), key != 0 ? KeyAt(g, key).start().Get() : 0.0f);
  }
  return part;
}

u32 PartDeltaGetAnimation(Env& g, u32 part) {
  const u32 state = StateOf(g, part);
  return state != 0 ? StateAt(g, state).animation().Get() : 0;
}

// Adds the step to each playing track, moves on through as many keys as the time covers and writes
// the weight at the place reached. A part without state is returned untouched.
u32 PartDeltaAdvance(Env& g, u32 part, f32 delta_time) {
  const u32 state = StateOf(g, part);
  if (state == 0) return part;
  const DeltaAnimState s = StateAt(g, state);
  const Real dt = Load(g, delta_time);
  // Runs on even when no track is playing.
  s.total_time() = (Load(g, s.total_time()) + dt).Single();
  bool looped = false;
  const u32 animation = s.animation();
  for (u32 r = 0; r < TargetCountOf(g, part); ++r) {
    u32 key = g.Load<u32>(CurrentKeyWord(s, r));
    if (key == 0) continue;
    const u32 time_word = TrackTimeWord(s, r);
    f32 time = (Load(g, g.Load<f32>(time_word)) + dt).Single();
    bool stopped = false;
    // A walk as long as the track goes round any cycle of its keys once; when it has taken no
    // time (a cycle of keys of no duration, or of durations the time is too large to feel), no
    // walk would, and the track ends as at its last key instead of never leaving the loop.
    const u32 pass = TrackAt(g, animation, r).key_count();
    u32 steps = 0;
    f32 pass_began = time;
    // A time equal to the duration stays on the key and yields its end weight. The time past it
    // carries over: 0.8 plus a step of 0.5 on a key of duration 1 leaves 0.3 in the next key.
    while (time > KeyAt(g, key).duration()) {
      const DeltaAnimKey k = KeyAt(g, key);
      time = (Load(g, time) - Load(g, k.duration())).Single();
      if (k.next() == kDeltaKeyNoNext) {
        stopped = true;
        break;
      }
      const u32 following = KeyAddress(g, animation, r, static_cast<u32>(s32{k.next()}));
      // Keys of a track lie in one array, so a lower address is a lower index, and a link from key
      // 2 to key 0 counts as a loop. A key linked to itself does not.
      if (following < key) looped = true;
      key = following;
      if (++steps < pass) continue;
      // For two keys of 0.5 linked in a ring and a time of 3, the first pass ends at 2, which is
      // progress, and the walk goes on. An infinite time never gets smaller and ends here.
      if (!(time < pass_began)) {
        stopped = true;
        break;
      }
      steps = 0;
      pass_began = time;
    }
    g.Store<f32>(time_word, time);
    if (stopped) {
      // The weight is not written for a stopped track, so it keeps the value of an earlier call.
      g.Store<u32>(CurrentKeyWord(s, r), 0);
      continue;
    }
    g.Store<u32>(CurrentKeyWord(s, r), key);
    g.Store<f32>(WeightWord(g, part, r), WeightAt(g, KeyAt(g, key), time));
  }
  // Called at most once per advance, however many tracks looped, and after all weights are
  // written.
  if (looped && s.loop_callback() != 0) {
    g.Call(LoopCallback{s.loop_callback()}, part, s.loop_data().Get());
  }
  return part;
}

// The sum of the steps since the animation was set; loops do not wrap it.
f32 PartDeltaGetTime(Env& g, u32 part) {
  return StateAt(g, StateOf(g, part)).total_time();
}

// A callback of 0 turns the notification off.
u32 PartDeltaSetLoopCallback(Env& g, u32 part, u32 callback, u32 data) {
  const DeltaAnimState s = StateAt(g, StateOf(g, part));
  s.loop_callback() = callback;
  s.loop_data() = data;
  return part;
}

u32 PartDeltaGetLoopCallback(Env& g, u32 part, Out<u32> data) {
  const DeltaAnimState s = StateAt(g, StateOf(g, part));
  data.Set(s.loop_data());
  return s.loop_callback();
}

u32 PartDeltaSetKey(Env& g, u32 part, u32 track, s32 key) {
  const DeltaAnimState s = StateAt(g, StateOf(g, part));
  // Stops the track and leaves its time and weight as they are.
  if (key == kDeltaKeyNoNext) {
    g.Store<u32>(CurrentKeyWord(s, track), 0);
    return part;
  }
  // The key's address comes from the animation now set, so one must be attached.
  const u32 address = KeyAddress(g, s.animation(), track, static_cast<u32>(key));
  g.Store<u32>(CurrentKeyWord(s, track), address);
  g.Store<f32>(TrackTimeWord(s, track), 0.0f);
  g.Store<f32>(WeightWord(g, part, track), KeyAt(g, address).start().Get());
  return part;
}

s32 PartDeltaGetKeyIndex(Env& g, u32 part, u32 track) {
  const DeltaAnimState s = StateAt(g, StateOf(g, part));
  const u32 key = g.Load<u32>(CurrentKeyWord(s, track));
  if (key == 0) return kDeltaKeyNoNext;
  // The byte distance from the track's first key, divided by the key size, gives the index: two
  // key sizes in is key 2.
  const s32 bytes = static_cast<s32>(key - TrackAt(g, s.animation(), track).keys());
  return cpu::Divide<s32>(g.ctx, g.mem, bytes, static_cast<s32>(kKeyBytes), 0).quotient;
}

// Returns 0 for a track that is not playing. The time applies to the current key only; one past
// its duration is carried into the following keys by the next advance.
u32 PartDeltaSetTrackTime(Env& g, u32 part, u32 track, f32 time) {
  const DeltaAnimState s = StateAt(g, StateOf(g, part));
  const u32 key = g.Load<u32>(CurrentKeyWord(s, track));
  if (key == 0) return 0;
  g.Store<f32>(TrackTimeWord(s, track), time);
  g.Store<f32>(WeightWord(g, part, track), WeightAt(g, KeyAt(g, key), time));
  return part;
}

f32 PartDeltaGetTrackTime(Env& g, u32 part, u32 track) {
  return g.Load<f32>(TrackTimeWord(StateAt(g, StateOf(g, part)), track));
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationCreate),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationDestroy),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationAllocKeys),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationFreeKeys),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationGetTrackCount),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationGetKeyCount),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationSetKey),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationSetKeyStart),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationSetKeyEnd),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationSetKeyDuration),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationSetKeyNext),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationGetKeyStart),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationGetKeyEnd),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationGetKeyDuration),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationGetKeyNext),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationLoad),
    QV_SYMBOL_ROW(Cdecl, game::DeltaAnimationSave),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaSetAnimation),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaGetAnimation),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaAdvance),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaGetTime),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaSetLoopCallback),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaGetLoopCallback),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaSetKey),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaGetKeyIndex),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaSetTrackTime),
    QV_SYMBOL_ROW(Cdecl, game::PartDeltaGetTrackTime),
};

}  // namespace
}  // namespace qv::game
