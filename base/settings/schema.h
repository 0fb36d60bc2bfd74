#pragma once
// The settings schema: the one list of rows from which settings.toml is read
// and written, the menu shows its rows and the launcher learns the settings.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/game/game_info.h"
#include "base/settings/entry.h"

namespace qv::settings {

// Fills `schema` (expected empty) with every row, in order. The targets point
// into the one settings record and the game-specific layer.
void BuildSchema(std::vector<Entry>& schema);
// The same for a given descriptor, whose texts must outlive the rows.
void BuildSchema(std::vector<Entry>& schema, const GameInfo& info);

void DestroyEntry(Entry& entry);

// The number a choice text stands for, when the whole text is a base-10 integer.
std::optional<int64_t> WholeNumber(const char* text);
// True when every choice of the row is a whole decimal number: an integer
// target then holds the number rather than the index.
bool ChoicesAreNumbers(const Entry& entry);
// What an integer target holds for the choice at `index`.
int64_t ChoiceValue(const Entry& entry, size_t index);
// The name of key-list action `action` (0 to kKeyListCount - 1) as the rows and the menu's
// key list show it.
const char* KeyListLabel(int action);

}  // namespace qv::settings
