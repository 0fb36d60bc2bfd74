// The image's values the test fixtures plant against the ledgers: every planted address no
// ledger entry covers is a word the program writes, lies in the image's state or code, is
// named by no routine, or has the reason no ledger holds it in
// cmake/planted_values_allowed.txt. cmake/check_planted_values.py sorts them over the ledgers'
// entries this test gives it (with --list it lists them all, each with its class).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "game/testing/game_ledger.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(PlantedValues, EachOneNoLedgerHoldsIsNoImageValueOrHasItsReason) {
  const fs::path ledger =
      fs::temp_directory_path() / ("planted_values_ledger_" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream out(ledger);
    for (const testing::LedgerEntry& e : testing::FullLedger())
      out << std::hex << e.address << ' ' << std::dec << e.value.size() << '\n';
    ASSERT_TRUE(out.good()) << ledger;
  }
  const std::string command = std::string(QV_PYTHON) + " " + QV_PLANTED_VALUES_SCRIPT + " " +
                              QV_SOURCE_ROOT + " " + ledger.string() + " 2>&1";
  FILE* check = popen(command.c_str(), "r");
  ASSERT_NE(check, nullptr) << command;
  std::string faults;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, check)) > 0;) faults.append(buffer, n);
  const int status = pclose(check);
  fs::remove(ledger);
  EXPECT_EQ(status, 0) << faults;
}

}  // namespace
}  // namespace qv
