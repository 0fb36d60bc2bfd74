// The program links the engine and the game whole: their rows are in the dispatcher's
// rows, and the row checks that dispatch::Build runs pass over every row the program
// registers.

#include <string_view>

#include <gtest/gtest.h>

#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"
#include "symbols/engine/core.h"
#include "symbols/game/common.h"

namespace qv::engine_rows_test {
namespace {

TEST(EngineRows, ProgramHoldsTheEngineAndGameRowsAndPassesTheRowChecks) {
  bool purge_all = false;
  bool get_member = false;
  for (const dispatch::Row& row : dispatch::RegisteredRows()) {
    purge_all = purge_all || (std::string_view(row.name) == "game::FixedPoolPurgeAll" &&
                              row.address == sym::game::FixedPoolPurgeAll.address);
    get_member = get_member || (std::string_view(row.name) == "game::GetMember1" &&
                                row.address == sym::game::GetMember1.address);
  }
  EXPECT_TRUE(purge_all);
  EXPECT_TRUE(get_member);
  EXPECT_TRUE(dispatch::RunRowChecks());
}

}  // namespace
}  // namespace qv::engine_rows_test
