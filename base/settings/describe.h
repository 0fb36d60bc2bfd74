#pragma once
// The settings description for the launcher: one JSON document that lists
// every schema row with its default, limits, choices and texts, and the presets.

#include <string>
#include <vector>

#include "base/game/game_info.h"
#include "base/settings/entry.h"

namespace qv::settings {

std::string DescribeJson(const std::vector<Entry>& schema,
                         const std::vector<GameInfo::Preset>& presets);

// The document for this game's schema and presets, as --describe-settings
// prints it. Reads no file and writes no log.
std::string DescribeSettings();

}  // namespace qv::settings
