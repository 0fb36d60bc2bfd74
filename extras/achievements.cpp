#include "extras/achievements.h"

namespace qv::achievements {

void Load() {}
void Save() {}

}  // namespace qv::achievements
