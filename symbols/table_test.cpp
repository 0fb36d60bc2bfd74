#include "symbols/table.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/dispatch.h"
#include "symbols/engine/core.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::table_test {
namespace {

TEST(SymbolTable, NamesAndAddressesAreUniqueAndAliasesAreNoNames) {
  std::map<std::string_view, int> names;
  std::map<uint32_t, std::string_view> addresses;
  for (const game::Symbol& symbol : game::Symbols()) {
    // The count is read before it is raised, so the first row of a name sees 0 and a second one
    // sees 1.
    EXPECT_EQ(names[symbol.name]++, 0) << symbol.name << " has two rows";
    // When the address is already taken, emplace keeps the earlier entry, so at->second names the
    // row it clashes with.
    const auto [at, fresh] = addresses.emplace(symbol.address, symbol.name);
    EXPECT_TRUE(fresh) << symbol.name << " and " << at->second << " share an address";
  }
  for (const game::SymbolAlias& alias : game::SymbolAliases()) {
    EXPECT_EQ(names.count(alias.alias), 0u) << alias.alias << " is an alias and a name";
    // An alias must lead straight to a canonical name; an alias of an alias would fail here.
    EXPECT_EQ(names.count(alias.name), 1u) << alias.alias << " names no row";
  }
}

// A stand-in lands in guest memory, snapshots and goldens: an index is given once, and one
// whose row has gone is listed as retired and never given again.
TEST(SymbolTable, StandInsAreGivenOnceAndRetiredOnesNeverAgain) {
  std::ifstream in(QV_RETIRED_STAND_INS);
  ASSERT_TRUE(in) << QV_RETIRED_STAND_INS;
  std::set<uint32_t> retired;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    uint32_t index = 0;
    // Only the leading number of a line is read, so the rest of the line is free for a note.
    ASSERT_TRUE(words >> index) << line;
    EXPECT_TRUE(retired.insert(index).second) << "index " << index << " is retired twice";
  }
  std::map<uint32_t, std::string_view> given;
  for (const game::Symbol& symbol : game::Symbols()) {
    if (symbol.address < dispatch::kStandInBase || symbol.address >= dispatch::kStandInEnd) {
      continue;
    }
    const uint32_t index = (symbol.address - dispatch::kStandInBase) / dispatch::kStandInStride;
    EXPECT_EQ(retired.count(index), 0u) << symbol.name << " takes retired stand-in " << index;
    // Indexes from kFirstTestStandIn upwards are kept for tests, so no row of the table may use
    // one.
    EXPECT_LT(index, dispatch::kFirstTestStandIn) << symbol.name << " takes a test stand-in";
    given.emplace(index, symbol.name);
  }
  // Guards against a pass in which the range test skipped every row and nothing was checked.
  EXPECT_FALSE(given.empty());
}

TEST(SymbolTable, LookupsByAddressAndByName) {
  // These two are checked when the test is compiled, on the typed constants; the expectations
  // below go through the table at run time.
  static_assert(sym::game::ErrorSet.address == 0x18AB50);
  static_assert(sym::game::CrtMalloc.address == dispatch::StandInAddress(0));
  EXPECT_EQ(game::FindSymbol(0x1811C0)->name, "game::FixedPoolPurgeAll");
  // Four bytes past the entry above: a lookup does not round down to the function before it.
  EXPECT_EQ(game::FindSymbol(0x1811C4), nullptr);
  // The slot leads to the same row as the entry does.
  EXPECT_EQ(game::FindSymbol(sym::game::DebugOutput.slot)->name, "game::DebugOutput");
  EXPECT_EQ(game::FindSymbolNamed("game::ErrorGet")->address, 0x18ABB0u);
  EXPECT_EQ(game::FindSymbolNamed("game::FixedPoolReleaseEmptyBlocks"), nullptr);  // an alias
  EXPECT_EQ(game::FindSymbolNamed("game::Unheard"), nullptr);
}

// The shape of each row comes from its signature, as the adapters lay out a host function of
// that signature.
TEST(SymbolTable, ShapesFollowTheSignatures) {
  struct Case {
    std::string_view name;
    Convention convention;
    ResultKind result;
    uint8_t stack_words;
    uint8_t registers;
  };
  // The cases cover stack-only calls, a floating-point result in st0, and register calls, where
  // stack_words counts only what the registers do not take: for the fastcall row, the one word
  // left after ecx and edx.
  const Case cases[] = {
      {"game::ErrorSet", Convention::kCdecl, ResultKind::kEax, 1, 0},
      {"game::CrtSprintf", Convention::kCdecl, ResultKind::kEax, 2, 0},
      {"game::CrtRound", Convention::kCdecl, ResultKind::kSt0, 2, 0},
      {"game::CrtExceptionConstruct", Convention::kThiscall, ResultKind::kEax, 1, sym::kEcx},
      {"game::SdkDeviceSetVertexShaderConstants", Convention::kFastcall, ResultKind::kEax, 1,
       sym::kEcx | sym::kEdx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const game::Symbol* symbol = game::FindSymbolNamed(c.name);
    // Fatal, because the lines below dereference the symbol.
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->shape.convention, c.convention);
    EXPECT_EQ(symbol->shape.result, c.result);
    EXPECT_EQ(symbol->shape.stack_words, c.stack_words);
    EXPECT_EQ(symbol->shape.register_args, c.registers);
  }
}

// The listing for people (scripts/symbols.sh) reads the row files itself: it says what the
// assembled table holds, row for row.
TEST(SymbolTable, TheListingIsTheTable) {
  std::string expected;
  for (const game::Symbol& symbol : game::Symbols()) {
    // Indexed by the numeric value of the enumerators, so these names, and those of the libraries
    // below, must keep the order of their enums.
    static constexpr const char* kConventions[] = {"cdecl",    "stdcall",  "thiscall",
                                                   "fastcall", "register", "register-pop"};
    static constexpr const char* kLibraries[] = {"engine", "game", "image"};
    // A row without a slot is listed as a plain 0 and not as eight digits.
    char slot[16] = "0";
    if (symbol.slot != 0) std::snprintf(slot, sizeof slot, "%08X", symbol.slot);
    char line[256];
    std::snprintf(line, sizeof line, "%s %08X %s %s %s %s\n", std::string(symbol.name).c_str(),
                  symbol.address, slot, kConventions[static_cast<int>(symbol.shape.convention)],
                  kLibraries[static_cast<int>(symbol.library)], symbol.built ? "built" : "unbuilt");
    expected += line;
  }
  for (const game::SymbolAlias& alias : game::SymbolAliases()) {
    expected += "alias " + std::string(alias.alias) + " -> " + std::string(alias.name) + "\n";
  }
  FILE* listing = popen(QV_SYMBOLS_SCRIPT, "r");
  ASSERT_NE(listing, nullptr);
  std::string listed;
  char buffer[4096];
  // Reads until fread returns 0, so that the script has written all its output before pclose waits
  // for it.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, listing)) > 0;) listed.append(buffer, n);
  // A script that fails is reported even if what it printed happens to match.
  EXPECT_EQ(pclose(listing), 0);
  // Rows first, in the table's order, then the aliases in theirs; an unbuilt row goes on
  // with its reason, which the table does not hold.
  std::string rows, aliases;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);) {
    // A line ending in "game unbuilt: some reason" is cut to "game unbuilt", colon included, which
    // is the form built above.
    if (const size_t reason = line.find(" unbuilt: "); reason != std::string::npos) {
      line.resize(reason + std::strlen(" unbuilt"));
    }
    (line.starts_with("alias ") ? aliases : rows) += line + "\n";
  }
  // Rows and aliases were gathered apart, so the order within each group is checked, but not that
  // the script prints all rows before the aliases.
  EXPECT_EQ(rows + aliases, expected);
}

}  // namespace
}  // namespace qv::table_test
