#pragma once
// The text of achievements.txt: the earned achievements with their times, the counters
// and, for programs outside the game, the list of titles and descriptions; written byte
// for byte with CR LF, read leniently.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/game/game_info.h"

namespace qv::achievements {

// std::string orders by unsigned bytes, so both maps are in byte-wise order of their keys.
struct StoreContents {
  std::map<std::string, std::string> earned;  // id to "%Y-%m-%d %H:%M"
  std::map<std::string, uint64_t> counters;
};

// Without leading and trailing spaces, tabs, CR and LF.
std::string_view Trim(std::string_view text);

// Fills `into` from the text (which it first empties): of [unlocked] only the ids of
// the list, [counters] as strtoull reads them; everything else is skipped.
void ParseStoreText(std::string_view text, const std::vector<GameInfo::Achievement>& list,
                    StoreContents& into);

// The whole file: the comment line, [unlocked] in list order, [counters], [list].
std::string StoreText(const StoreContents& contents,
                      const std::vector<GameInfo::Achievement>& list);

}  // namespace qv::achievements
