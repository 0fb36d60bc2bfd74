#pragma once
// The game ledger's entries by the folder whose image_data.h names them, each part adding
// its entries to the ledger being made (game_ledger.cpp sorts them by address).

#include <vector>

#include "engine/testing/image_ledger.h"

namespace qv::testing {

// game/audio's values.
void AddAudioEntries(std::vector<LedgerEntry>& ledger);
// game/frontend's and game/options' values.
void AddFrontEndEntries(std::vector<LedgerEntry>& ledger);
// The level's values: level 1's rows of the level tables and the scene's switch.
void AddLevelEntries(std::vector<LedgerEntry>& ledger);

}  // namespace qv::testing
