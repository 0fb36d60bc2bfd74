// Every row of the game library, as the program registers it, against the symbol table:
// compared, not called.

#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "engine/testing/image_fixture.h"
#include "game/testing/row_shapes.h"
#include "runtime/calling.h"
#include "runtime/dispatch.h"
#include "symbols/table.h"

namespace qv::game::game_rows_test {
namespace {

// Holds dispatcher rows against the symbol table by address and calling shape. This helper keeps
// the registered rows whose address the table assigns to the game library, and it serves to show
// that there is something to compare. FailuresOf runs the same shape check with its failures
// intercepted, so a deliberately bad row can be fed in and its messages read. The last test passes
// a list that excuses a row without a shape.
std::vector<dispatch::Row> GameRows() {
  std::vector<dispatch::Row> rows;
  for (const dispatch::Row& row : dispatch::RegisteredRows()) {
    const Symbol* symbol = FindSymbol(row.address);
    if (symbol != nullptr && symbol->library == Library::kGame) rows.push_back(row);
  }
  return rows;
}

TEST(GameRowShapes, TheRegisteredRowsMatchTheTable) {
  // With no game rows the comparison below would pass without having compared anything.
  ASSERT_FALSE(GameRows().empty());
  testing::ExpectGameRowShapes(dispatch::RegisteredRows());
  EXPECT_TRUE(CheckSymbols(dispatch::RegisteredRows(), Library::kGame));
}

TEST(GameRowShapes, TheDispatcherBuildsOverTheGamesDescriptorWithEveryRow) {
  EXPECT_TRUE(dispatch::BuildFrom(qv::testing::GameImage(), dispatch::RegisteredRows()));
  EXPECT_TRUE(dispatch::RunRowChecks());
}

u32 TwoWords(u32 a, u32 b) {
  return a + b;
}
// As a thiscall the first parameter travels in ecx, leaving one stack word, so the row pops 4
// bytes.
u32 OneWord(u32, u32 a) {
  return a;
}
void ThreeWords(u32, u32, u32) {}
// Has the raw handler signature and is passed without an adapter, so its row carries no shape.
void Tail(X86Context&, uint8_t*) {}

// The messages of the failures a check reports, intercepted.
std::vector<std::string> FailuresOf(const std::vector<dispatch::Row>& rows) {
  ::testing::TestPartResultArray results;
  {
    // Interception lasts until the inner block closes; after that, failures reach the running test
    // again.
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    testing::ExpectGameRowShapes(rows);
  }
  std::vector<std::string> messages;
  for (int i = 0; i < results.size(); ++i)
    messages.push_back(results.GetTestPartResult(i).message());
  return messages;
}

TEST(GameRowShapes, ABadRowFailsWithItsName) {
  struct Case {
    const char* what;
    dispatch::Row row;
    const char* failure;
  };
  const Case cases[] = {
      {"cdecl where the table says thiscall",
       dispatch::Row(0x11299, Cdecl<TwoWords>, "game::SetMemberPair"), "game::SetMemberPair"},
      {"4 pops for 8", dispatch::Row(0x11299, Thiscall<OneWord>, "game::SetMemberPair"),
       "game::SetMemberPair"},
      {"a row at an entry of the image's libraries",
       dispatch::Row(0x1B51DE, Cdecl<ThreeWords>, "game::CrtAssert"),
       "game::CrtAssert is a row at 1b51de, an entry of the image's libraries"},
      {"a row of no shape that is not listed",
       dispatch::Row(0x1108C, Tail, "game::EmptyMethod<0x1108C>"),
       "game::EmptyMethod<0x1108C> has no adapter shape and is not listed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> failures = FailuresOf({c.row});
    // Without this a check that reported nothing would skip the loop and pass.
    ASSERT_FALSE(failures.empty());
    for (const std::string& failure : failures) {
      // Every message must hold the expected text, so an unrelated failure from the same row is
      // caught too.
      EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    }
  }
}

TEST(GameRowShapes, AListedRowOfNoShapePasses) {
  const std::vector<dispatch::Row> rows = {
      dispatch::Row(0x1108C, Tail, "game::EmptyMethod<0x1108C>")};
  // The same row fails above when unlisted; the entry pairs its name with its address.
  const testing::ShapelessRow listed[] = {{"game::EmptyMethod<0x1108C>", 0x1108C}};
  testing::ExpectGameRowShapes(rows, listed);
}

}  // namespace
}  // namespace qv::game::game_rows_test
