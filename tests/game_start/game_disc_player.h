#pragma once
// The actor's part of level 1's file: its load creates the objects of the actions the
// ledger names, each reading its model from the open level stream after the level run's
// members, and loads each named action's animation entry as a clip, read from the stream
// after that action's model.

#include <cstdint>
#include <vector>

namespace qv::game_start {

// The actions whose models the actor's load reads, in the order it reads them: each action
// of the ledger's main list whose object the ledger names (level 1 loads no other list).
std::vector<uint32_t> PlayerModelActions();
// Whether the ledger names the action's animation entry, which its load reads after its model.
bool ActionHasEntry(uint32_t action);
// Each of those models: the engine scene's one-triangle model in this material colour, with a
// second morph target raised by this lift, so that the object plays it as its one clip, for
// the span of a morph key the ledger gives.
constexpr uint32_t kPlayerColour = 0xFF20C020;
constexpr float kPlayerLift = 0.5f;
// That span, the length of each action's clip.
float PlayerClipLength();

}  // namespace qv::game_start
