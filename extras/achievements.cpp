#include "extras/achievements.h"

#include "base/game/game_info.h"

namespace qv::achievements {

void Load() {}
void Save() {}

void DrawToast(float) {}

std::vector<ListRow> DrawList() {
  std::vector<ListRow> rows;
  for (const GameInfo::Achievement& achievement : GetGameInfo().achievements)
    rows.push_back({achievement.title, achievement.text, false, {}});
  return rows;
}

}  // namespace qv::achievements
