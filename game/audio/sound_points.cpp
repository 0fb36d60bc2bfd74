/*
 * Decides for each ambient point whether the listener is inside its radius and posts the audio
 * command that plays or stops it, keeping the returned voice in the point for the next pass. The
 * delayed cues use a fixed array in which a due time of 0 marks a free slot. A separate count lets
 * an update with nothing pending return at once, so whatever fills or frees a slot must change the
 * count too.
 */
#include "game/audio/sound_points.h"

#include <algorithm>

#include "game/audio/image_data.h"
#include "game/records/world_root.h"
#include "runtime/cpu.h"
#include "symbols/game/audio.h"

namespace qv::game {
namespace {

constexpr u32 kPointCommand = 26;
constexpr s32 kNone = -1;
constexpr u32 kNoCue = 0xFFFFFFFF;

u32 PointCount(Env& g) {
  const s32 count = g[kSoundPoints].count();
  // Keeps the walk inside the table whatever the guest's count says; a negative count gives no
  // points.
  return static_cast<u32>(std::clamp(count, 0, static_cast<s32>(AmbientSoundTable::kCapacity)));
}

AmbientSoundSource PointAt(Env& g, u32 i) {
  return g[Guest<AmbientSoundSource>{kSoundPoints.address + AmbientSoundSource::kSize * i}];
}

// Command 26 for the point with the voice and cue given: a cue of -1 stops the voice.
u32 PostPoint(Env& g, const AmbientSoundSource& p, u32 cue) {
  return g.Call(sym::game::PostAudioCommand6, kPointCommand, static_cast<u32>(p.voice().Get()), cue,
                static_cast<u32>(p.x().Get()), static_cast<u32>(p.y().Get()),
                static_cast<u32>(p.z().Get()), static_cast<u32>(p.radius().Get()));
}

// The squared distance as the guest's x87 code forms it: the differences stored as
// floats, the products and the sum rounded as the precision control asks, stored as f32.
f32 SquaredDistance(Env& g, const AmbientSoundSource& p, u32 listener) {
  const s32 at[3] = {p.x(), p.y(), p.z()};
  f64 sum = 0;
  for (u32 axis = 0; axis < 3; ++axis) {
    const f64 l = g.Load<f32>(listener + 4 * axis);
    // Narrowed to f32 before squaring; squaring the wider value could change the last bits of the
    // result.
    const f64 d = static_cast<f32>(cpu::ApplyPrecision(g.ctx, static_cast<f64>(at[axis]) - l));
    const f64 square = cpu::ApplyPrecision(g.ctx, d * d);
    sum = axis == 0 ? square : cpu::ApplyPrecision(g.ctx, sum + square);
  }
  return static_cast<f32>(sum);
}

DelayedCue SlotAt(Env& g, u32 i) {
  return g[Guest<DelayedCue>{kDelayedCues + DelayedCue::kSize * i}];
}

u32 WorldClock(Env& g) {
  return g[CurrentWorldRoot(g)].time();
}

}  // namespace

void UpdateSoundPoints(Env& g) {
  const u32 listener = g[kListenerPosition];
  const u32 count = PointCount(g);
  for (u32 i = 0; i < count; ++i) {
    const AmbientSoundSource p = PointAt(g, i);
    const f32 d2 = SquaredDistance(g, p, listener);
    const s32 range = p.radius();
    // Multiplied as unsigned so that overflow wraps instead of being undefined: a radius of 50000
    // gives -1794967296, which no distance is below.
    const auto r2 = static_cast<s32>(static_cast<u32>(range) * static_cast<u32>(range));
    // A distance equal to the radius is out of range, and so is a NaN, because the comparison is
    // negated.
    if (!(static_cast<f64>(r2) > static_cast<f64>(d2))) {
      if (p.voice() != kNone) {
        PostPoint(g, p, kNoCue);
        // Makes the stop go out once, not on each pass spent out of range.
        p.voice() = kNone;
      }
    } else {
      // Posted on every pass in range, with the voice from the last one, or -1 when there is none.
      p.voice() = static_cast<s32>(PostPoint(g, p, p.sound_id()));
    }
  }
}

void StopSoundPoints(Env& g) {
  const u32 count = PointCount(g);
  for (u32 i = 0; i < count; ++i) {
    const AmbientSoundSource p = PointAt(g, i);
    if (p.voice() == kNone) continue;
    PostPoint(g, p, kNoCue);
    p.voice() = kNone;
  }
  // Empties the table, so UpdateSoundPoints does nothing until points are added again.
  g[kSoundPoints].count() = 0;
}

// Takes the first free slot. When all are in use the cue is dropped without notice.
void AddDelayedCue(Env& g, s32 cue, u32 delay) {
  for (u32 i = 0; i < kDelayedCueSlots; ++i) {
    const DelayedCue slot = SlotAt(g, i);
    if (slot.due() != 0) continue;
    slot.due() = WorldClock(g) + delay;
    slot.cue() = cue;
    g[kDelayedCueCount] += 1;
    return;
  }
}

void UpdateDelayedCues(Env& g) {
  if (g[kDelayedCueCount] <= 0) return;
  const u32 now = WorldClock(g);
  for (u32 i = 0; i < kDelayedCueSlots; ++i) {
    const DelayedCue slot = SlotAt(g, i);
    // The clock must have passed the due time: a cue due at 100 plays at 101, not at 100.
    if (slot.due() == 0 || !(now > slot.due())) continue;
    const s32 cue = slot.cue();
    if (cue != kNone) g.Call(sym::game::PlaySoundCue, static_cast<u32>(cue), 0u);
    slot.due() = 0;
    slot.cue() = kNone;
    g[kDelayedCueCount] -= 1;
  }
}

// Frees the slots without playing what was pending.
void ClearDelayedCues(Env& g) {
  for (u32 i = 0; i < kDelayedCueSlots; ++i) {
    const DelayedCue slot = SlotAt(g, i);
    slot.due() = 0;
    slot.cue() = kNone;
  }
  g[kDelayedCueCount] = 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::UpdateSoundPoints), QV_SYMBOL_ROW(Cdecl, game::StopSoundPoints),
    QV_SYMBOL_ROW(Cdecl, game::AddDelayedCue),     QV_SYMBOL_ROW(Cdecl, game::UpdateDelayedCues),
    QV_SYMBOL_ROW(Cdecl, game::ClearDelayedCues),
};

}  // namespace
}  // namespace qv::game
