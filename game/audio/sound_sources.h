#pragma once
// The sounds of game objects by their distance to the listener: a sound set's held voice
// started, moved, re-pitched and stopped, or its cue queued, with its voice line; the cue
// queued at a position; and the four level-specific picks of an event's sound.

#include "game/audio/sound_set.h"
#include "runtime/guest.h"

namespace qv::game {

// The voice handle the caller stores in the set, or -1.
u32 UpdateSoundSource(Env& g, Guest<SoundSet> set, u32 position);
void PostSoundPosition(Env& g, u32 sound, u32 position, u32 range);
void PlayLevelSoundAt(Env& g, u32 position, u32 variant);
void PlayKindSoundAt(Env& g, u32 kind, u32 position);
// The nearby sound of a body kind, at most one per cooldown of the world clock.
void BodySoundCue(Env& g, u32 kind, u32 position);
void PlayLevelCue(Env& g);

}  // namespace qv::game
