#pragma once
// The hub level's frame: its intro prompt, the player placed at the current world on the
// first frame, the marker zones, stage gates and record stands it watches through the
// player's location pair, the records panel's slides, the world change, and the camera's
// framing and heading. All it keeps lives in guest words.
// A saved stage code whose world lies past the eight anchors is taken as world 0.

#include "game/records/world_root.h"
#include "runtime/guest.h"

namespace qv::game {

// An entry of the hub's tables of location pairs: a child id of the level's child list and
// a node index of that child, as the player object keeps them.
struct HubLocationPair : GuestRecord<8> {
  auto first() const { return Field<u32, 0>(); }
  auto second() const { return Field<u32, 4>(); }
};
inline constexpr u32 kHubWorlds = 8;

void UpdateHubLevel(Env& g, Guest<WorldRoot> run);

}  // namespace qv::game
