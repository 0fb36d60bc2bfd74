#pragma once
// The record of the game's state built at start-up, reached through CurrentGameState(g): the
// front end, the attract controller, the actor's frame and the HUD read it.

#include "game/records/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The record of the game's state built at start-up.
// It is the attract controller (game/options/attract.h).
struct GameStateRecord : GuestRecord<380> {
  static constexpr u32 kDemoNameBytes = 40;
  static constexpr u32 kDemoNames = 9;
  // The demo files' names, by (players - 2) x 3 + variant.
  u32 demo_name(u32 index) const { return Address() + 12 + kDemoNameBytes * index; }
  // Cleared on the return to the main menu: the attract controller's idle time (ms).
  auto menu_return() const { return Field<u32, 372>(); }
  // The pause request needs 501 or 502; the attract controller's state.
  auto state_code() const { return Field<u32, 376>(); }
};

// The game-state record, 0 before the front end has built it.
inline Guest<GameStateRecord> CurrentGameState(const Env& g) {
  return g[kGameStateRecordPointer];
}

}  // namespace qv::game
