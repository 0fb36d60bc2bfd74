// The console library's file and sleep fakes: opens over the in-memory files, plain reads
// from the file position, and queued reads completed only in a later alertable sleep.

#include "game/testing/sdk_file_fakes.h"

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/image.h"

namespace qv::game::testing::sdk_file_fakes_test {
namespace {

class SdkFiles : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Made after the base SetUp and dropped before the base TearDown, because it refers to the
    // fixture's files.
    sdk = std::make_unique<SdkFileFakes>(files);
    files.Put("f", std::vector<u8>{1, 2, 3, 4, 5, 6});
  }
  void TearDown() override {
    sdk.reset();
    GameFixture::TearDown();
  }
  u32 Open(const std::string& name) {
    // Only the name decides whether the fake opens the file; the other arguments are just
    // recorded.
    return env().Call(sym::game::SdkCreateFile, PlantText(name), 0x80000000u, 0u, 0u, 3u, 0u, 0u);
  }
  std::unique_ptr<SdkFileFakes> sdk;
};

TEST_F(SdkFiles, OpensReadsAndCloses) {
  Env g = env();
  EXPECT_EQ(Open("none"), SdkFileFakes::kInvalidHandle);
  files.Put("g", std::vector<u8>{7});
  // The file exists, so the failure below can come only from the refusal.
  sdk->RefuseOpen("g");
  EXPECT_EQ(Open("g"), SdkFileFakes::kInvalidHandle);
  const u32 h = Open("f");
  ASSERT_NE(h, SdkFileFakes::kInvalidHandle);
  // Both failed opens are recorded as well, which puts the open of "f" at index 2.
  EXPECT_EQ(sdk->opens().size(), 3u);
  EXPECT_EQ(sdk->opens()[2].flags, 0u);
  // Planted non-zero so that the stored high word of 0 can be seen.
  const u32 high = Plant<u32>(9).address;
  EXPECT_EQ(g.Call(sym::game::SdkGetFileSize, h, high), 6u);
  EXPECT_EQ(g.Load<u32>(high), 0u);
  const u32 buffer = Allocate(8);
  const u32 count = Plant<u32>(0).address;
  EXPECT_EQ(g.Call(sym::game::SdkReadFile, h, buffer, 4u, count, 0u), 1u);
  EXPECT_EQ(g.Load<u32>(count), 4u);
  EXPECT_EQ(g.Call(sym::game::SdkReadFile, h, buffer, 4u, count, 0u), 1u);
  EXPECT_EQ(g.Load<u32>(count), 2u);  // the rest from the position
  // The second read started at position 4 and wrote to the start of the buffer, so the fifth byte
  // is now first.
  EXPECT_EQ(g.Load<u8>(buffer), 5);
  sdk->RefuseReads(true);
  EXPECT_EQ(g.Call(sym::game::SdkReadFile, h, buffer, 4u, count, 0u), 0u);
  EXPECT_EQ(g.Call(sym::game::SdkCloseHandle, h), 1u);
  EXPECT_EQ(g.Call(sym::game::SdkCloseHandle, h), 0u);
  EXPECT_EQ(sdk->OpenHandles(), 0u);
}

TEST_F(SdkFiles, AQueuedReadCompletesOnlyInAnAlertableSleep) {
  Env g = env();
  const u32 h = Open("f");
  const u32 buffer = Allocate(8);
  // The third word, at +8, is the file offset: reading from 2 gives byte value 3 first and leaves
  // 4 of the 6 bytes.
  const u32 overlapped = PlantWords({0, 0, 2, 0, 0});
  Fake<void(u32, u32, u32), Convention::kStdcall> routine([&](Env& e, u32, u32, u32) {
    EXPECT_EQ(e.Load<u8>(buffer), 3);  // the bytes are in place when it runs
  });
  // Asks for more than the file holds; the length is clipped only at completion, so the routine is
  // told 4.
  EXPECT_EQ(g.Call(sym::game::SdkReadFileEx, h, buffer, 100u, overlapped, routine.address()), 1u);
  EXPECT_EQ(g.Load<u8>(buffer), 0);
  // A sleep that is not alertable leaves the read queued.
  EXPECT_EQ(g.Call(sym::game::SdkSleepEx, 0u, 0u), 0u);
  EXPECT_TRUE(routine.calls().empty());
  EXPECT_EQ(g.Call(sym::game::SdkSleepEx, 0u, 1u), SdkFileFakes::kIoCompletion);
  ASSERT_EQ(routine.calls().size(), 1u);
  EXPECT_EQ(routine.calls()[0].args, std::make_tuple(0u, 4u, overlapped));
  // The finished read has left the queue, so a second alertable sleep finds nothing to run.
  EXPECT_EQ(g.Call(sym::game::SdkSleepEx, 0u, 1u), 0u);
  EXPECT_EQ(routine.calls().size(), 1u);
  // Refused: nothing queued.
  sdk->RefuseReads(true);
  EXPECT_EQ(g.Call(sym::game::SdkReadFileEx, h, buffer, 4u, overlapped, routine.address()), 0u);
  EXPECT_EQ(sdk->PendingCompletions(), 0u);
}

}  // namespace
}  // namespace qv::game::testing::sdk_file_fakes_test
