// The front end's and the options' image values in the game ledger.

#include "game/testing/game_ledger_parts.h"

namespace qv::testing {

void AddFrontEndEntries(std::vector<LedgerEntry>&) {}

}  // namespace qv::testing
