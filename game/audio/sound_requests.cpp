/*
 * Keeps a fixed table of sound requests in guest memory, each entry going from free to pending to
 * started and back to free. Queueing just fills an entry; the update takes the voice, loads,
 * places and plays the sound, then follows it until it stops. An entry owns a voice only once the
 * update has run on it. The shared count lets the update skip its scan, so queueing and retiring
 * change it together with the state.
 */
#include "game/audio/sound_requests.h"

#include <optional>

#include "game/audio/image_data.h"
#include "game/audio/positioned_sounds.h"
#include "game/audio/voice_slot.h"
#include "symbols/game/audio.h"

namespace qv::game {
namespace {

constexpr u32 kPlayOnce = 0;
// The sound id of a cleared entry.
constexpr u32 kClearedSound = 255;

SoundRequest RequestAt(Env& g, u32 i) {
  return g[Guest<SoundRequest>{kSoundRequests}.At(i)];
}

std::optional<SoundRequest> FirstWhere(Env& g, auto test) {
  for (u32 i = 0; i < kSoundRequestSlots; ++i) {
    const SoundRequest r = RequestAt(g, i);
    if (test(r)) return r;
  }
  return std::nullopt;
}

// This asks for the stop and the release; the slot becomes free later, in the sweep of finished
// voices.
void StopAndRelease(Env& g, u32 voice) {
  g.Call(sym::game::StopVoiceBuffer, voice);
  g.Call(sym::game::StopAndReleaseVoice, voice);
}

void Clear(const SoundRequest& r) {
  r.voice() = static_cast<u16>(kNoVoice);
  r.sound() = kClearedSound;
  r.state() = kRequestFree;
}

// The voice is released before Clear overwrites its handle.
void Retire(Env& g, const SoundRequest& r) {
  StopAndRelease(g, r.voice());
  Clear(r);
  g[kSoundRequestCount] -= 1;
}

// The address of x serves for the whole position, since y and z follow it in the record.
void Place(Env& g, const SoundRequest& r) {
  PlaceVoice3D(g, r.voice(), r.x().Address(), static_cast<u32>(s32{r.range()}));
}

}  // namespace

void QueueSoundRequest(Env& g, u32 id, s32 x, s32 y, s32 z, u32 range, u32 merge) {
  const auto free = FirstWhere(g, [](const SoundRequest& r) { return r.state() == kRequestFree; });
  if (!free) return;
  if (merge != 0) {
    const auto same = FirstWhere(
        g, [id](const SoundRequest& r) { return r.state() == kRequestPending && r.sound() == id; });
    if (same) {
      // The comparison takes x and z but no height, and a merge moves the position while the
      // pending entry keeps its range.
      if (IsNearerToListener(g, x, z, same->x(), same->z()) != 0) {
        same->x() = x;
        same->y() = y;
        same->z() = z;
      }
      return;
    }
  }
  free->x() = x;
  free->y() = y;
  free->z() = z;
  free->state() = kRequestPending;
  free->sound() = id;
  free->range() = static_cast<s32>(range);
  free->merge() = merge != 0 ? 1 : 0;
  g[kSoundRequestCount] += 1;
}

void UpdateSoundRequests(Env& g) {
  if (g[kSoundRequestCount] <= 0) return;
  for (u32 i = 0; i < kSoundRequestSlots; ++i) {
    const SoundRequest r = RequestAt(g, i);
    if (r.state() == kRequestPending) {
      r.voice() = static_cast<u16>(g.Call(sym::game::AllocVoice, 0, 0));
      // With no voice to be had the load fails too, so the request is dropped at once and not
      // tried again.
      if (g.Call(sym::game::LoadSoundIntoVoice, r.voice(), r.sound()) == 0) {
        Retire(g, r);
        continue;
      }
      g.Call(sym::game::EnableVoiceEffectSend, r.voice());
      // Placed before it plays, so the sound starts at the right level.
      Place(g, r);
      g.Call(sym::game::PlayVoice, r.voice(), kPlayOnce);
      r.state() = kRequestStarted;
    } else if (r.state() == kRequestStarted) {
      if (g.Call(sym::game::GetVoiceStatus, r.voice()) != 0) {
        Place(g, r);
      } else {
        Retire(g, r);
      }
    }
  }
}

void FlushSoundRequests(Env& g) {
  for (u32 i = 0; i < kSoundRequestSlots; ++i) {
    const SoundRequest r = RequestAt(g, i);
    if (r.state() == kRequestFree) continue;
    // A pending entry has no voice yet, so there is nothing to stop.
    if (r.state() == kRequestStarted) StopAndRelease(g, r.voice());
    Clear(r);
  }
}

void ResetSoundRequests(Env& g) {
  SetListener(g, 0, 0, 0, 0);
  g[kSoundRequestCount] = 0;
  for (u32 i = 0; i < kSoundRequestSlots; ++i) {
    const SoundRequest r = RequestAt(g, i);
    r.state() = kRequestFree;
    r.voice() = static_cast<u16>(kNoVoice);
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::QueueSoundRequest),
    QV_SYMBOL_ROW(Cdecl, game::UpdateSoundRequests),
    QV_SYMBOL_ROW(Cdecl, game::FlushSoundRequests),
    QV_SYMBOL_ROW(Cdecl, game::ResetSoundRequests),
};

}  // namespace
}  // namespace qv::game
