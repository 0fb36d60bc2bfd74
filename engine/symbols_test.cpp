#include "engine/symbols.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/symbol_rows.h"
#include "runtime/dispatch.h"
#include "runtime/dispatch_rows.h"

namespace qv {
namespace {

void Probe(X86Context&, uint8_t*) {}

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
  for (const dispatch::Row& row : dispatch::RegisteredRows()) {
    if (std::string(row.name) != "game::ErrorGet") without_error_get.push_back(row);
  }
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
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

TEST(CheckSymbols, BuildFailsOnABadRowWithTheCheckLine) {
  // In a process of its own: the bad row stays registered.
  EXPECT_EXIT(
      {
        static const dispatch::RegisterRows kBad{dispatch::Row(0x18ABB0, Probe, "game::ErrorSet")};
        std::exit(dispatch::Build() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "symbols: game::ErrorSet at 0018ABB0 is not in the table");
}

TEST(SymbolTable, MatchesTheGoldenList) {
  std::ifstream in(QV_SYMBOLS_GOLDEN);
  ASSERT_TRUE(in) << QV_SYMBOLS_GOLDEN;
  std::stringstream golden;
  golden << in.rdbuf();
  std::string listed;
  for (const game::Symbol& symbol : game::kSymbols) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %08X\n", std::string(symbol.name).c_str(), symbol.address);
    listed += line;
  }
  EXPECT_EQ(listed, golden.str());
}

TEST(SymbolTable, NamesAndAddressesAreUniqueAndAliasesAreNoNames) {
  for (size_t i = 0; i < std::size(game::kSymbols); ++i) {
    for (size_t j = i + 1; j < std::size(game::kSymbols); ++j) {
      EXPECT_NE(game::kSymbols[i].name, game::kSymbols[j].name);
      EXPECT_NE(game::kSymbols[i].address, game::kSymbols[j].address) << game::kSymbols[i].name;
    }
  }
  for (const game::SymbolAlias& alias : game::kSymbolAliases) {
    bool names_a_symbol = false;
    for (const game::Symbol& symbol : game::kSymbols) {
      EXPECT_NE(symbol.name, alias.alias);
      names_a_symbol = names_a_symbol || symbol.name == alias.name;
    }
    EXPECT_TRUE(names_a_symbol) << alias.alias;
  }
}

TEST(SymbolTable, LookupByAddress) {
  static_assert(game::SymbolAddress("game::ErrorSet") == 0x18AB50);
  static_assert(game::SymbolAddress("game::CrtMalloc") == dispatch::StandInAddress(0));
  EXPECT_EQ(game::FindSymbol(0x1811C0)->name, "game::FixedPoolPurgeAll");
  EXPECT_EQ(game::FindSymbol(0x1811C4), nullptr);
}

TEST(SymbolTable, BuiltRowsHaveTheTablesShapes) {
  testing::ExpectRowShapesMatchTable(dispatch::RegisteredRows());
}

}  // namespace
}  // namespace qv
