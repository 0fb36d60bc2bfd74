/*
 * Turns the distance and direction between a sound and the listener into four volumes for its
 * voice, and starts, moves and stops such voices. SetListener and SetEffectLevel only store shared
 * values in guest memory; PlaceVoice3D reads them, so a change reaches a voice when it is next
 * placed. The starting and moving calls hand PlaceVoice3D the position straight from their own
 * arguments. StopVoice acts on the voice directly, while StopSoundHandle posts a command for it.
 */
#include "game/audio/positioned_sounds.h"

#include "game/audio/image_data.h"
#include "game/audio/sound_set.h"
#include "game/audio/voice_slot.h"
#include "game/common/guest_text.h"
#include "runtime/math/math.h"
#include "symbols/game/audio.h"

namespace qv::game {
namespace {

constexpr u32 kStopCommand = 26;
constexpr u32 kNoSoundId = 0xFFFFFFFF;
constexpr u32 kNoHandle = 0xFFFFFFFF;
constexpr u32 kPlayLooping = 1;
constexpr u32 kWithEffect = 1;

struct SoundListener : GuestRecord<16> {
  auto x() const { return Field<s32, 0>(); }
  auto y() const { return Field<s32, 4>(); }
  auto z() const { return Field<s32, 8>(); }
  auto heading() const { return Field<s32, 12>(); }
};

struct SoundPosition : GuestRecord<12> {
  auto x() const { return Field<s32, 0>(); }
  auto y() const { return Field<s32, 4>(); }
  auto z() const { return Field<s32, 8>(); }
};

SoundListener TheListener(Env& g) {
  return g[Guest<SoundListener>{kListener}];
}

// Applied after each step, because the truncation to whole volumes can turn a difference in the
// last bit into a different result.
f64 At(Env& g, f64 value) {
  return cpu::ApplyPrecision(g.ctx, value);
}

// Differences in 64 bits and their squares summed as doubles: exact wherever the 32-bit
// sums did not wrap, and no wrap beyond.
f64 SquaredDistance(s64 dx, s64 dy, s64 dz) {
  const auto x = static_cast<f64>(dx);
  const auto y = static_cast<f64>(dy);
  const auto z = static_cast<f64>(dz);
  return x * x + y * y + z * z;
}

u32 Truncated(f64 value) {
  return static_cast<u32>(Ftol(value));
}

}  // namespace

void SetListener(Env& g, s32 x, s32 y, s32 z, s32 heading) {
  const SoundListener l = TheListener(g);
  l.x() = x;
  l.y() = y;
  l.z() = z;
  l.heading() = heading;
}

void SetEffectLevel(Env& g, u32 level) {
  // Only the low 16 bits are kept, so 0x10000 is stored as 0.
  g[kEffectLevel] = static_cast<u16>(level);
}

// Returns 1 for a sound in range and 0 for one it silenced. The level is full up to a quarter of
// the range and falls linearly to nothing at the range itself; the offsets from the listener then
// lower one side and either the front or the back.
u32 PlaceVoice3D(Env& g, u32 voice, u32 position, u32 range) {
  const SoundListener l = TheListener(g);
  const SoundPosition p = g[Guest<SoundPosition>{position}];
  const s64 dx = s64{p.x()} - s64{l.x()};
  const s64 dy = s64{p.y()} - s64{l.y()};
  const s64 dz = s64{p.z()} - s64{l.z()};
  const f64 root = math::Sqrt(SquaredDistance(dx, dy, dz));
  const auto r = static_cast<s32>(range);
  // Compared before the truncation, so that no distance comes back as a small integer.
  if (!(root < static_cast<f64>(r))) {
    // The voice is muted but not stopped, so placing it again nearer makes it audible.
    g.Call(sym::game::SetVoiceVolume4, voice, 0, 0, 0, 0);
    return 0;
  }
  // From here the range is at least 1, since a distance is never below a zero or negative range.
  // Both r and r - quarter are therefore positive divisors.
  const auto dist = static_cast<s32>(Ftol(root));
  const u32 routine = sym::game::PlaceVoice3D.address;
  const s32 quarter = cpu::Divide<s32>(g.ctx, g.mem, s64{r}, 4, routine).quotient;
  const u16 effect = g[kEffectLevel];
  u32 level = effect;
  if (dist >= quarter) {
    // With a range of 1000, an effect level of 800 and a distance of 500, this gives 500 * 800 /
    // 750 = 533.
    const auto product = static_cast<s32>(static_cast<u32>(r - dist) * effect);
    level = static_cast<u32>(
        cpu::Divide<s32>(g.ctx, g.mem, s64{product}, r - quarter, routine).quotient);
  }
  const f64 angle =
      At(g, At(g, static_cast<f64>(s32{l.heading()}) * g[kHeadingScale]) / g[kHeadingDivisor]);
  const f64 s = At(g, math::Sin(angle));
  const f64 a = At(g, At(g, static_cast<f64>(dx) * s) / static_cast<f64>(r));
  const f64 b = At(g, At(g, static_cast<f64>(dz) * s) / static_cast<f64>(r));
  const f64 centre = g[kPanCentre];
  const f64 one = g[kPanOne];
  const auto level_f = static_cast<f64>(static_cast<s32>(level));

  u32 left = level;
  u32 right = level;
  // One side keeps the full level and the other is reduced. With a centre of 0 and a one of 1, a
  // level of 800 and an a of -0.25 leave 800 on the left and 600 on the right.
  if (a < centre) {
    right = Truncated(At(g, level_f * At(g, a + one)));
  } else {
    left = Truncated(At(g, level_f * At(g, one - a)));
  }
  const auto left_f = static_cast<f64>(static_cast<s32>(left));
  const auto right_f = static_cast<f64>(static_cast<s32>(right));
  u32 front_left = left, front_right = right, back_left = left, back_right = right;
  // Works on the values already split between left and right, so both reductions multiply. With
  // the same constants, 800 and 600 at a b of 0.5 become 400 and 300 in front and stay as they are
  // behind.
  if (b > centre) {
    const f64 gain = At(g, one - b);
    front_left = Truncated(At(g, left_f * gain));
    front_right = Truncated(At(g, right_f * gain));
  } else {
    const f64 gain = At(g, b + one);
    back_left = Truncated(At(g, left_f * gain));
    back_right = Truncated(At(g, right_f * gain));
  }
  g.Call(sym::game::SetVoiceVolume4, voice, front_left, front_right, back_left, back_right);
  return 1;
}

// Height is left out of the comparison, and equal distances return 0.
u32 IsNearerToListener(Env& g, s32 ax, s32 az, s32 bx, s32 bz) {
  const SoundListener l = TheListener(g);
  const f64 a = SquaredDistance(s64{ax} - s64{l.x()}, 0, s64{az} - s64{l.z()});
  const f64 b = SquaredDistance(s64{bx} - s64{l.x()}, 0, s64{bz} - s64{l.z()});
  return a < b ? 1 : 0;
}

// The three unnamed parameters are the position: args.Address(1) is the address of the first of
// them, and PlaceVoice3D reads all three there as one record. Their order and place after the id
// must not change.
u32 StartPositionedSound(Env& g, const kernel::Args& args, u32 id, s32, s32, s32, u32 range) {
  const u32 voice = g.Call(sym::game::AllocVoice, 0, 0);
  if (voice == kNoVoice) return kNoHandle;
  if (g.Call(sym::game::LoadSoundIntoVoice, voice, id) == 0) {
    // The voice was already allocated, so a failed load has to give it back.
    g.Call(sym::game::StopAndReleaseVoice, voice);
    return kNoHandle;
  }
  g.Call(sym::game::EnableVoiceEffectSend, voice);
  // Placed before it plays, so that the first sound heard has the right volume. A sound out of
  // range still starts, muted.
  PlaceVoice3D(g, voice, args.Address(1), range);
  g.Call(sym::game::PlayVoice, voice, kPlayLooping);
  return voice;
}

u32 MovePositionedSound(Env& g, const kernel::Args& args, u32 voice, s32, s32, s32, u32 range) {
  if (voice == kNoVoice) return kNoHandle;
  PlaceVoice3D(g, voice, args.Address(1), range);
  return voice;
}

u32 StopVoice(Env& g, u32 voice) {
  if (voice != kNoVoice) {
    g.Call(sym::game::StopVoiceBuffer, voice);
    g.Call(sym::game::StopAndReleaseVoice, voice);
  }
  // Returned in either case, so a caller can overwrite its stored handle with the result.
  return kNoHandle;
}

// Returns 1 or 0 for whether the line started, not the voice. A nonzero flat ignores the position
// and range and plays at the effect level through SetVoiceVolumeCentre.
u32 PlayVoiceLineAt(Env& g, const kernel::Args& args, u32 line, s32, s32, s32, u32 range,
                    u32 flat) {
  const u32 voice = g.Call(sym::game::PlayVoiceLine, line);
  if (voice == kNoVoice) return 0;
  if (flat != 0) {
    g.Call(sym::game::SetVoiceVolumeCentre, voice, g[kEffectLevel], kWithEffect);
  } else {
    g.Call(sym::game::EnableVoiceEffectSend, voice);
    PlaceVoice3D(g, voice, args.Address(1), range);
  }
  g.Call(sym::game::EnableVoiceEffectSend, voice);
  return 1;
}

u32 StopSoundHandle(Env& g, u32 record, u32 cue_flag) {
  const SoundSet s = g[Guest<SoundSet>{record}];
  const auto voice = static_cast<u32>(s32{s.voice()});
  if (voice != kNoHandle) {
    const auto stop_cue = static_cast<u32>(s32{s.stop_cue()});
    // The cue needs both the caller's flag and an id in the record.
    if (cue_flag != 0 && stop_cue != kNoSoundId) g.Call(sym::game::PlaySoundCue, stop_cue, 0);
    g.Call(sym::game::PostAudioCommand6, kStopCommand, voice, kNoSoundId, 0, 0, 0, u32{s.range()});
  }
  // Cleared even when the record holds no voice. The voice field itself is not changed here; the
  // caller receives the empty handle.
  s.byte32() = 0;
  return kNoHandle;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SetListener),
    QV_SYMBOL_ROW(Cdecl, game::SetEffectLevel),
    QV_SYMBOL_ROW(Cdecl, game::PlaceVoice3D),
    QV_SYMBOL_ROW(Cdecl, game::IsNearerToListener),
    QV_SYMBOL_ROW(Cdecl, game::StartPositionedSound),
    QV_SYMBOL_ROW(Cdecl, game::MovePositionedSound),
    QV_SYMBOL_ROW(Cdecl, game::StopVoice),
    QV_SYMBOL_ROW(Cdecl, game::PlayVoiceLineAt),
    QV_SYMBOL_ROW(Cdecl, game::StopSoundHandle),
};

}  // namespace
}  // namespace qv::game
