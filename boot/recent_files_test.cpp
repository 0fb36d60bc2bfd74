/*
 * Notes numbered names and compares the snapshot with the expected range, from an empty ring to
 * one that has wrapped twice.
 */
#include "boot/recent_files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::fs::recent_files_test {
namespace {

std::vector<std::string> Names(int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) names.push_back("d:\\file" + std::to_string(i));
  return names;
}

TEST(RecentFiles, KeepTheLast24OldestFirst) {
  struct Case {
    int opens;
    int first_kept;
  };
  // With 30 opens the last six overwrite slots 0 to 5, so file7 in slot 6 is the oldest left.
  const Case cases[] = {{0, 1}, {1, 1}, {23, 1}, {24, 1}, {25, 2}, {30, 7}, {48, 25}, {49, 26}};
  for (const Case& c : cases) {
    ResetRecentFilesForTest();
    for (const std::string& name : Names(1, c.opens)) NoteRecentFile(name);
    EXPECT_EQ(RecentFiles(), Names(c.first_kept, c.opens)) << c.opens << " opens";
  }
}

}  // namespace
}  // namespace qv::fs::recent_files_test
