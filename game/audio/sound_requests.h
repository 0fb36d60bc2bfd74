#pragma once
// Short positioned sounds that game objects ask for without waiting for a voice: a table of
// twelve requests, started on free voices by the per-frame update, placed against the
// moving listener while they play and freed when they end.

#include "runtime/guest.h"

namespace qv::game {

struct SoundRequest : GuestRecord<32> {
  auto x() const { return Field<s32, 0>(); }
  auto y() const { return Field<s32, 4>(); }
  auto z() const { return Field<s32, 8>(); }
  auto state() const { return Field<s32, 12>(); }
  auto sound() const { return Field<u32, 16>(); }
  auto voice() const { return Field<u16, 20>(); }
  auto range() const { return Field<s32, 24>(); }
  auto merge() const { return Field<s32, 28>(); }
};

// Request states.
inline constexpr s32 kRequestFree = 0;
inline constexpr s32 kRequestStarted = 1;
inline constexpr s32 kRequestPending = 3;

void QueueSoundRequest(Env& g, u32 id, s32 x, s32 y, s32 z, u32 range, u32 merge);
void UpdateSoundRequests(Env& g);
void FlushSoundRequests(Env& g);
void ResetSoundRequests(Env& g);

}  // namespace qv::game
