#pragma once
// The ambient sound sources of the current area, filled per area from constants of the
// code; the audio layer plays each while the listener is within its radius.

#include "runtime/guest.h"

namespace qv::game {

struct AmbientSoundSource : GuestRecord<24> {
  auto x() const { return Field<s32, 0>(); }
  auto y() const { return Field<s32, 4>(); }
  auto z() const { return Field<s32, 8>(); }
  auto radius() const { return Field<s32, 12>(); }
  auto sound_id() const { return Field<u32, 16>(); }
  auto voice() const { return Field<s32, 20>(); }  // -1 when none plays
};
struct AmbientSoundTable : GuestRecord<244> {
  static constexpr u32 kCapacity = 10;
  auto entries() const { return Field<AmbientSoundSource[kCapacity], 0>(); }
  auto count() const { return Field<s32, 240>(); }
};

// Area 1 to 31; any other leaves the table empty.
void FillAmbientSoundSources(Env& g, u32 area, Guest<AmbientSoundTable> table);
u32 SetAmbientSoundSource(Env& g, Guest<AmbientSoundSource> entry, u32 sound_id, s32 radius, s32 x,
                          s32 y, s32 z);

}  // namespace qv::game
