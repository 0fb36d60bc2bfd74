#pragma once
// The audio layer's update once a game frame: the per-frame work posted, the listener
// placed at the player object with the camera's heading, and the level's zones, triggers,
// sound points, delayed cues, loops and two level extras reacting to it; and the start-up
// of the game's sound with the point pairs one level speaks at.

#include "runtime/guest.h"

namespace qv::game {

// With audio enabled and no player object the listener keeps its last place.
void UpdateAudioFrame(Env& g);
void AudioSetUp(Env& g);
// One point of the current pair a frame; a line that starts makes the other pair current.
void UpdatePointPairSounds(Env& g);
void InitPointPairs(Env& g);

}  // namespace qv::game
