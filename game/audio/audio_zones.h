#pragma once
// The level's audio boxes: the zones that choose the music, the segment song and the room
// reverb while the listener is inside one, and the trigger boxes that speak a voice line
// once. Both tables are filled per level from sets held in code, the set picked through
// the image's switch table by level; the frame update hands them the listener position.
// Only the sets whose values are known are filled, the others left empty.

#include "runtime/guest.h"

namespace qv::game {

// A box already widened by the margin on each side of each axis.
struct AudioZone : GuestRecord<36> {
  auto min() const { return Field<f32[3], 0>(); }
  auto max() const { return Field<f32[3], 12>(); }
  auto music() const { return Field<s32, 24>(); }  // -1 stops the music
  auto music_fade() const { return Field<u32, 28>(); }
  auto ambience() const { return Field<s16, 32>(); }
  auto reverb() const { return Field<s16, 34>(); }
};
struct AudioZoneTable : GuestRecord<368> {
  static constexpr u32 kCapacity = 10;
  auto count() const { return Field<s32, 0>(); }
  auto current() const { return Field<s32, 4>(); }  // -1 until a zone has held the listener
  auto zones() const { return Field<AudioZone[kCapacity], 8>(); }
};

struct SoundTrigger : GuestRecord<28> {
  auto min() const { return Field<f32[3], 0>(); }
  auto max() const { return Field<f32[3], 12>(); }
  auto line() const { return Field<s32, 24>(); }  // -1 when empty or spent
};
struct SoundTriggerTable : GuestRecord<228> {
  static constexpr u32 kCapacity = 8;
  auto count() const { return Field<s32, 0>(); }
  auto triggers() const { return Field<SoundTrigger[kCapacity], 4>(); }
};

// The argument order runs against the field order; ambience and reverb keep their low 16
// bits; the corners come in either order.
void SetAudioZone(Env& g, Guest<AudioZone> zone, s32 music, s32 ambience, u32 music_fade,
                  s32 reverb, f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2);
// Levels 1 to 30 have zones; any other leaves the table reset.
void LoadAudioZones(Env& g, Guest<AudioZoneTable> table, s32 level);
void SetSoundTrigger(Env& g, Guest<SoundTrigger> trigger, s32 line, f32 x1, f32 y1, f32 z1, f32 x2,
                     f32 y2, f32 z2);
// Levels 1 to 28 have triggers; the boxes of the records are kept, their lines cleared.
void LoadSoundTriggers(Env& g, Guest<SoundTriggerTable> table, s32 level);

// The position is three floats.
void UpdateAudioZone(Env& g, u32 position);
void UpdateSoundTriggers(Env& g, u32 position);

}  // namespace qv::game
