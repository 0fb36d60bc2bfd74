/*
 * Notes known amounts on the frame thread and on a second thread, then checks that one take
 * separates them and a second take finds nothing.
 */
#include "runtime/kernel/perf.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace qv::perf::perf_test {
namespace {

TEST(WaitStatistics, TheFrameThreadIsCountedApartAndTakingResets) {
  SetFrameThread();
  NoteWait(5);
  NoteDelay(7);
  NoteFileRead(100, 4096, "a.bin");
  // Joined before the take, so all its counts are in: reads of 300 and 200 ns add up to 500.
  std::thread([] {
    NoteWait(11);
    NoteFileRead(300, 10, "slow.bin");
    NoteFileRead(200, 20, "b.bin");
  }).join();
  EXPECT_NE(ThreadTag() & 1, 0u);

  WaitStats frame, other;
  std::string slowest;
  double slowest_ms = 0;
  TakeStats(frame, other, slowest, slowest_ms);
  EXPECT_EQ(frame.wait_ns, 5u);
  EXPECT_EQ(frame.delay_ns, 7u);
  EXPECT_EQ(frame.file_read_ns, 100u);
  EXPECT_EQ(frame.file_reads, 1u);
  EXPECT_EQ(frame.file_read_bytes, 4096u);
  EXPECT_EQ(other.wait_ns, 11u);
  EXPECT_EQ(other.file_read_ns, 500u);
  EXPECT_EQ(other.file_reads, 2u);
  EXPECT_EQ(other.file_read_bytes, 30u);
  EXPECT_EQ(slowest, "slow.bin");
  // 300 ns divided by 1e6 is 0.0003 ms.
  EXPECT_DOUBLE_EQ(slowest_ms, 0.0003);

  TakeStats(frame, other, slowest, slowest_ms);
  EXPECT_EQ(frame.wait_ns + frame.file_reads + other.wait_ns + other.file_read_bytes, 0u);
  EXPECT_EQ(slowest, "");
  EXPECT_EQ(slowest_ms, 0.0);
}

}  // namespace
}  // namespace qv::perf::perf_test
