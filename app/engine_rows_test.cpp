// The program links the engine and the game whole: their rows are in the dispatcher's
// rows, and the row checks that dispatch::Build runs pass over every row the program
// registers.

#include <string_view>

#include <gtest/gtest.h>

#include "engine/symbols.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"

namespace qv {
namespace {

TEST(EngineRows, ProgramHoldsTheEngineAndGameRowsAndPassesTheRowChecks) {
  bool purge_all = false;
  bool get_member = false;
  for (const dispatch::Row& row : dispatch::RegisteredRows()) {
    purge_all = purge_all || (std::string_view(row.name) == "game::FixedPoolPurgeAll" &&
                              row.address == game::SymbolAddress("game::FixedPoolPurgeAll"));
    get_member = get_member || (std::string_view(row.name) == "game::GetMember1" &&
                                row.address == game::SymbolAddress("game::GetMember1"));
  }
  EXPECT_TRUE(purge_all);
  EXPECT_TRUE(get_member);
  EXPECT_TRUE(dispatch::RunRowChecks());
}

}  // namespace
}  // namespace qv
