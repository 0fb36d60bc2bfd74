#include "tests/game_start/image_reads_list.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace qv::game_start::image_reads_list_test {
namespace {

namespace fs = std::filesystem;

class ImageReadsList : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kept list is written anew only on request, never by these tests.
    ::unsetenv("QV_GOLDEN_UPDATE");
    dir_ = fs::temp_directory_path() / ("image_reads_list_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    Write(dir_ / "list.txt", "# kept\nstart-up 0x2BC600 4\nstory 0x2BC600 4\nstory 0x2BC700 2\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  fs::path dir_;
};

// A trace's runs of bytes, each line's bytes counted from its address, must lie in the run's
// listed ranges: the same reads pass; a byte past a range fails, naming the address and the
// code the trace names; and, for a run whose frames fall the same way each time, a listed
// range no byte of which was read fails too, while a run that reads only some of them passes
// when its frames may fall otherwise.
TEST_F(ImageReadsList, ReadsMustBeListedAndListedRangesRead) {
  const fs::path list = dir_ / "list.txt";
  const fs::path trace = dir_ / "trace.txt";
  Write(trace, "0x002BC600 0000803F /no/such/file+0x10\n0x002BC700 0102 /no/such/file+0x20\n");
  ExpectReadsListedIn(list, trace, "story", true);

  Write(trace, "0x002BC600 0000803F01 /no/such/file+0x10\n0x002BC700 0102 /no/such/file+0x20\n");
  EXPECT_NONFATAL_FAILURE(ExpectReadsListedIn(list, trace, "story", true),
                          "reads image address 0x2BC604, which");
  EXPECT_NONFATAL_FAILURE(ExpectReadsListedIn(list, trace, "story", true), "/no/such/file+0x10");

  Write(trace, "0x002BC600 0000803F /no/such/file+0x10\n");
  EXPECT_NONFATAL_FAILURE(ExpectReadsListedIn(list, trace, "story", true),
                          "reading 0x2BC700 (2 bytes), which the run no longer reads");
  ExpectReadsListedIn(list, trace, "story", false);
  ExpectReadsListedIn(list, trace, "start-up", true);
}

}  // namespace
}  // namespace qv::game_start::image_reads_list_test
