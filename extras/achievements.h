#pragma once
// Achievements as start-up and shutdown see them. For now there is nothing to
// load or save: achievements.txt is neither read nor written yet.

namespace qv::achievements {

void Load();
void Save();

}  // namespace qv::achievements
