// XBE_PAD_REPLAY in an image marked lockstep-capable. The cases share the one file the
// variable names, so they run in order in one test.

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "input/replay.h"
#include "netplay/lockstep_hash.h"

namespace qv::replay::replay_play_env_test {
namespace {

// Replaces the file and runs the set-up again, which needs the reset because Open works only once.
// Opening here, not at the first Step, makes the set-up messages appear in the caller's log
// capture right away.
void Write(const std::string& text) {
  std::ofstream(std::getenv("XBE_PAD_REPLAY")) << text;
  ResetForTest();
  Open();
}

// The same header that a recording starts with, but with the id left to the caller.
std::string Header(uint64_t id) {
  char line[64];
  std::snprintf(line, sizeof line, "veskara-replay 1 %016llx\n",
                static_cast<unsigned long long>(id));
  return line;
}

TEST(ReplayPlaying, PlaysChecksAndRefusesForeignFiles) {
  ForceLockstepCapableForTest(true);
  const std::string path = std::getenv("XBE_PAD_REPLAY");
  {
    SCOPED_TRACE("a recording of nothing pressed");
    app::testing::LogCapture log;
    uint64_t hash = netplay::kHashSeed;
    // The expected check is built with the chain Step uses: the seed, then slices 0 to 59. It
    // holds as long as guest memory stays unchanged during the reads.
    for (uint32_t n = 0; n < 60; ++n) hash = netplay::HashGuestMemorySlice(n, hash);
    char check[64];
    std::snprintf(check, sizeof check, "59 H %016llx\n", static_cast<unsigned long long>(hash));
    Write(Header(netplay::BuildId()) + "0 P 0 0 0 0 0 0 0 0 0 0 0 0 0\n" + check);
    // Seventy reads pass the check at 59 and run on into a group that has none, which is no
    // divergence.
    for (int read = 0; read < 70; ++read) {
      input::PadState pad;
      Step(&pad);
      EXPECT_TRUE(pad.present);
    }
    EXPECT_TRUE(log.Has("replay: playing " + path + ", 1 pad changes, 1 checks\n"));
    EXPECT_EQ(log.Count("replay: last recorded press reached (read 1)\n"), 1u);
    EXPECT_FALSE(log.Has("another build"));
    EXPECT_FALSE(log.Has("its own way"));
  }
  {
    SCOPED_TRACE("another build, pad changes, a divergence");
    app::testing::LogCapture log;
    // Flipping one bit gives an id that can't be this build's.
    Write(Header(netplay::BuildId() ^ 1) +
          "0 P 11 255 0 0 0 0 0 0 0 -32768 -1 0 0\n"
          "a line that is no record\n"
          "3 P 10000 0 300 0 0 0 0 0 0 5 6 7 8\n"
          "3 P 2 0 0 0 0 0 0 0 0 0 0 0 0\n"
          "59 H 0000000000000001\n"
          "119 H 0000000000000002\n");
    EXPECT_TRUE(log.Has("replay: recorded with another build ("));
    input::PadState pad;
    Step(&pad);
    EXPECT_EQ(pad.buttons, 0x11);
    EXPECT_EQ(pad.analog[input::kA], 255);
    EXPECT_EQ(pad.left_x, -32768);
    for (int read = 1; read < 4; ++read) Step(&pad);
    EXPECT_EQ(pad.buttons, 2);  // the later line for read 3 holds
    // Running past 119 reaches the second wrong check, which is not reported because the first
    // already was.
    for (int read = 4; read < 130; ++read) Step(&pad);
    EXPECT_TRUE(log.Has("replay: playing " + path + ", 2 pad changes, 2 checks\n"));
    EXPECT_EQ(log.Count("replay: the game went its own way by read 59 (about 1 s in): not the "
                        "same build, settings or saves\n"),
              1u);
    EXPECT_EQ(log.Count("its own way by read"), 1u);
  }
  {
    SCOPED_TRACE("lines longer than a piece are read in pieces");
    app::testing::LogCapture log;
    // The press and its 300 spaces come to 329 characters and fgets takes 255 at a time, so the
    // press for read 7 lies in the second piece and still counts.
    Write(Header(netplay::BuildId()) + "0 P 1 0 0 0 0 0 0 0 0 0 0 0 0" + std::string(300, ' ') +
          "7 P 4 0 0 0 0 0 0 0 0 0 0 0 0\n");
    EXPECT_TRUE(log.Has(", 2 pad changes, 0 checks\n"));
  }
  // A version other than 1, or a first line that is no header, refuses the whole file, so the
  // press after it never reaches the pad.
  for (const std::string& header : {std::string("veskara-replay 2 0000000000000000\n"),
                                    std::string("not a replay\n"), std::string()}) {
    SCOPED_TRACE(header);
    app::testing::LogCapture log;
    Write(header + "0 P 1 0 0 0 0 0 0 0 0 0 0 0 0\n");
    input::PadState pad;
    Step(&pad);
    EXPECT_FALSE(pad.present);
    EXPECT_FALSE(Active());
    EXPECT_TRUE(log.Has("replay: " + path + " can't be read, playing without it\n"));
  }
}

}  // namespace
}  // namespace qv::replay::replay_play_env_test
