// XBE_PAD_RECORD in an image marked lockstep-capable: the pad the game reads on port 0,
// through the controller replacement.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "input/replay.h"
#include "input/xapi.h"
#include "netplay/lockstep_hash.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::xapi::replay_record_env_test {
namespace {

class Recording : public testing::GuestFixture {};

TEST_F(Recording, WritesTheHeaderOnePressLineAndAChecksEverySixtyReads) {
  app::testing::LogCapture log;
  replay::ForceLockstepCapableForTest(true);
  ImageTable table;
  table.gamepad_type = PlantRecord<DeviceType>().address;
  SetImageTableForTest(table);
  const u32 handle =
      CallChecked(Stdcall<hle_XInputOpen, Entry::kRuntime>, {table.gamepad_type, 0, 0, 0}).eax;
  const u32 state = Allocate(22);
  for (int read = 0; read < 125; ++read) {
    // Nothing is plugged in, yet the recording stands on port 0.
    ASSERT_EQ(CallChecked(Stdcall<hle_XInputGetState, Entry::kRuntime>, {handle, state}).eax, 0u);
  }
  const char* path = std::getenv("XBE_PAD_RECORD");
  EXPECT_TRUE(log.Has(std::string("replay: recording the controller to ") + path + "\n"));

  // The checks are the hash chain over the guest memory, which nothing changes here.
  auto group = [] {
    uint64_t hash = netplay::kHashSeed;
    for (uint32_t n = 0; n < 60; ++n) hash = netplay::HashGuestMemorySlice(n, hash);
    return hash;
  };
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "veskara-replay 1 %016llx\n0 P 0 0 0 0 0 0 0 0 0 0 0 0 0\n59 H %016llx\n"
                "119 H %016llx\n",
                static_cast<unsigned long long>(netplay::BuildId()),
                static_cast<unsigned long long>(group()), static_cast<unsigned long long>(group()));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), expected);
}

}  // namespace
}  // namespace qv::xapi::replay_record_env_test
