/*
 * Hands out one process-wide GameInfo, built on first use and never destroyed.
 */
#include "app/game/game_info.h"

namespace qv {

const GameInfo& GetGameInfo() {
  static GameInfo* info = new GameInfo();
  return *info;
}

}  // namespace qv
