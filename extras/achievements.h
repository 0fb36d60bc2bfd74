#pragma once
// Achievements as start-up, shutdown and the menu see them. For now there is nothing to
// load or save (achievements.txt is neither read nor written yet), none is ever earned and
// no note is drawn.

#include <string>
#include <vector>

namespace qv::achievements {

// One achievement of the descriptor as the menu lists it.
struct ListRow {
  std::string title;
  std::string description;
  bool earned = false;
  std::string earned_text;  // empty when not earned
};

void Load();
void Save();

// The "Achievement earned" note when one is due, sized by the overlay scale; inside a
// Dear ImGui frame.
void DrawToast(float overlay_scale);
// A new list, one row per achievement of the descriptor, in its order.
std::vector<ListRow> DrawList();

}  // namespace qv::achievements
