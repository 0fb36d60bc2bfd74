/*
 * Tests the check that compares registered dispatch rows with the symbol table, first on the rows
 * this program registers, then on copies spoiled in one way each. The spoiled lists are plain
 * vectors passed straight to the check, so the shared registry stays unchanged. One test instead
 * registers a bad row for real and expects the dispatch build to fail with the check's message.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/symbol_rows.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"
#include "symbols/table.h"

namespace qv::symbols_test {
namespace {

void Probe(X86Context&, uint8_t*) {}

// Copies the registered rows before appending, so a case differs from the passing set only by its
// extra rows.
std::vector<dispatch::Row> RegisteredWith(std::vector<dispatch::Row> extra) {
  std::vector<dispatch::Row> rows(dispatch::RegisteredRows().begin(),
                                  dispatch::RegisteredRows().end());
  rows.insert(rows.end(), extra.begin(), extra.end());
  return rows;
}

TEST(CheckSymbols, EngineTestProgramsRowsPass) {
  EXPECT_TRUE(game::CheckSymbols(dispatch::RegisteredRows(), game::Library::kEngine));
}

TEST(CheckSymbols, BadRowsFailWithTheirLines) {
  struct Case {
    const char* what;
    std::vector<dispatch::Row> rows;
    const char* line;
  };
  std::vector<dispatch::Row> without_error_get;
  // Leaves the function out by name, so its row count drops to 0 while the other rows stay.
  for (const dispatch::Row& row : dispatch::RegisteredRows()) {
    if (std::string(row.name) != "game::ErrorGet") without_error_get.push_back(row);
  }
  // In the second case the registered row for game::ErrorSet at 0x18AB50 plus the added one make
  // the reported 2.
  const Case cases[] = {
      {"a name at an address the table gives another",
       RegisteredWith({dispatch::Row(0x18AB50, Probe, "game::ErrorGet")}),
       "symbols: game::ErrorGet at 0018AB50 is not in the table"},
      {"two names at one address",
       RegisteredWith({dispatch::Row(0x18AB50, Probe, "game::ErrorSet")}),
       "symbols: game::ErrorSet is built but has 2 rows at 0018AB50"},
      {"a name the table does not hold",
       RegisteredWith({dispatch::Row(0x18AC00, Probe, "game::Unheard")}),
       "symbols: game::Unheard at 0018AC00 is not in the table"},
      {"an alias",
       RegisteredWith({dispatch::Row(0xFD0000A0, Probe, "game::FixedPoolReleaseEmptyBlocks")}),
       "symbols: game::FixedPoolReleaseEmptyBlocks at FD0000A0 is not in the table"},
      {"a built function without a row", without_error_get,
       "symbols: game::ErrorGet is built but has 0 rows at 0018ABB0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(game::CheckSymbols(c.rows, game::Library::kEngine));
    const std::string out = ::testing::internal::GetCapturedStderr();
    // A substring search lets other stderr output surround the expected line.
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

// The exit code is inverted: 0 means Build returned false, so a build that accepts the row exits
// with 1 and fails the test.
TEST(CheckSymbols, BuildFailsOnABadRowWithTheCheckLine) {
  // In a process of its own: the bad row stays registered.
  EXPECT_EXIT(
      {
        static const dispatch::RegisterRows kBad{dispatch::Row(0x18ABB0, Probe, "game::ErrorSet")};
        std::exit(dispatch::Build() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "symbols: game::ErrorSet at 0018ABB0 is not in the table");
}

TEST(SymbolTable, BuiltRowsHaveTheTablesShapes) {
  testing::ExpectRowShapesMatchTable(dispatch::RegisteredRows());
}

}  // namespace
}  // namespace qv::symbols_test
