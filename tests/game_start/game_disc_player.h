#pragma once
// The actor's part of level 1's file: its load creates the objects of the actions the
// ledger names, each reading its model from the open level stream, after the level run's
// members and before the level objects.

#include <cstdint>
#include <vector>

namespace qv::game_start {

// The actions whose models the actor's load reads, in the order it reads them: each action
// of the ledger's main list whose object the ledger names (level 1 loads no other list).
std::vector<uint32_t> PlayerModelActions();
// Each of those models: the engine scene's one-triangle model in this material colour.
constexpr uint32_t kPlayerColour = 0xFF20C020;

}  // namespace qv::game_start
