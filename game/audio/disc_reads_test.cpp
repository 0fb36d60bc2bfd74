// The disc reads on the console library's file fakes: the open flags, the asynchronous read
// collected by the frame poll, the synchronous read's wait, and the read request's states
// through the image's case table.

#include "game/audio/disc_reads.h"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "game/common/shared_settings.h"
#include "game/testing/game_fixture.h"
#include "game/testing/sdk_file_fakes.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::disc_reads_test {
namespace {

using testing::Fake;
using testing::SdkFileFakes;

constexpr u32 kCaseLabel = 0x7000;  // the labels planted: case k at kCaseLabel + 16 k

// The file's bytes: byte i is i mod 251, so that every offset reads back as its own.
std::vector<u8> Numbered(u32 size) {
  std::vector<u8> bytes(size);
  // The modulus does not divide the sector size, so a read that is one sector off shows: byte 2048
  // holds 40, not 0.
  for (u32 i = 0; i < size; ++i) bytes[i] = static_cast<u8>(i % 251);
  return bytes;
}

// Runs the disc routines by guest address against fake file calls, with one file already open and
// the request record at its fixed place in the image. Refused reads can be switched on, and
// completions stay pending until an alertable sleep.
class DiscReads : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The fakes must stand before the open at the end of SetUp, which goes through them.
    sdk = std::make_unique<SdkFileFakes>(files);
    files.Put("d:\\music.bin", Numbered(0x3000));
    // The request routine's table by state - 3, and its labels in the routine's order:
    // the start, the exit, the copy, the step to the callback, the callback.
    for (u32 k = 0; k < kReadRequestCaseCount; ++k) {
      // List and table get the same words, so state 3 + k runs case k.
      env().Store<u32>(kReadRequestCases + 4 * k, kCaseLabel + 16 * k);
      env().Store<u32>(kReadRequestCaseTable + 4 * k, kCaseLabel + 16 * k);
    }
    // The handle lives in a guest word because the read routines take the address of that word.
    file_word = Plant<u32>(0).address;
    Env g = env();
    g.Store<u32>(file_word,
                 CallCdecl(sym::game::OpenAudioFile.address, PlantText("d:\\music.bin")));
  }

  u32 StartAsync(u32 start, u32 end, u32 buffer, u32 callback, u32 argument) {
    return CallCdecl(sym::game::StartAsyncRead.address, file_word, start, end, buffer, callback,
                     argument);
  }
  void Poll() { CallCdecl<void>(sym::game::PollAsyncRead.address); }
  s32 Busy() { return CallCdecl<s32>(sym::game::IsAsyncReadBusy.address); }

  ReadRequest Request() { return env()[Guest<ReadRequest>{kReadRequest}]; }
  void InitRequest(u32 size) {
    EXPECT_EQ(CallCdecl(sym::game::InitReadRequest.address, kReadRequest, size), 1u);
  }
  u32 Queue(u32 offset, u32 length, u32 destination, u32 argument, u32 callback) {
    return CallCdecl(sym::game::QueueRead.address, kReadRequest, file_word, offset, length,
                     destination, argument, callback);
  }
  // One frame of the per-frame work: the poll, then the request.
  s32 Frame() {
    // Polling first lets a read that has finished be marked arrived and copied within the same
    // frame.
    Poll();
    CallCdecl<void>(sym::game::ProcessReadRequest.address, kReadRequest);
    return Request().state();
  }
  // The states the request passes through over `frames` frames, seen after the poll and
  // after the request's step, each once.
  std::vector<s32> StatesOver(u32 frames) {
    // Begins with the current state, so a second call repeats the state the first one ended in.
    // Looking after the poll as well catches the arrived state, which the request's own step
    // leaves at once.
    std::vector<s32> states{Request().state()};
    const auto see = [&] {
      if (states.back() != Request().state()) states.push_back(Request().state());
    };
    for (u32 i = 0; i < frames; ++i) {
      Poll();
      see();
      CallCdecl<void>(sym::game::ProcessReadRequest.address, kReadRequest);
      see();
    }
    return states;
  }
  void TearDown() override {
    // A request that was never initialised, or whose test zeroed the pointer after releasing it,
    // has nothing to free.
    if (Request().scratch() != 0)
      CallCdecl<void>(sym::game::ReleaseReadRequest.address, kReadRequest);
    sdk.reset();
    GameFixture::TearDown();
  }

  std::unique_ptr<SdkFileFakes> sdk;
  u32 file_word = 0;
};

TEST_F(DiscReads, OpenAudioFile) {
  // The one open is the one SetUp made.
  ASSERT_EQ(sdk->opens().size(), 1u);
  const SdkFileFakes::Open& open = sdk->opens()[0];
  EXPECT_EQ(open.name, "d:\\music.bin");
  EXPECT_EQ(open.access, 0x80000000u);
  EXPECT_EQ(open.share, 0u);
  EXPECT_EQ(open.disposition, 3u);
  // The overlapped and unbuffered bits together: 0x40000000 | 0x20000000.
  EXPECT_EQ(open.flags, 0x60000000u);
  EXPECT_EQ(CallCdecl(sym::game::OpenAudioFile.address, PlantText("d:\\none.bin")),
            SdkFileFakes::kInvalidHandle);
  CallCdecl<void>(sym::game::CloseAudioFile.address, env().Load<u32>(file_word));
  // The failed open left no handle behind, so closing the fixture's file brings the count to zero.
  EXPECT_EQ(sdk->OpenHandles(), 0u);
}

TEST_F(DiscReads, StartAsyncReadRoundsUpAndKeepsTheCallbackOnlyOnSuccess) {
  const u32 buffer = Allocate(0x1000);
  const Overlapped o = env()[Guest<Overlapped>{kAsyncOverlapped}];
  // Nonzero leftovers show that the start clears both fields and does not rely on a fresh record.
  o.offset_high() = 9;
  o.event() = 9;
  EXPECT_EQ(StartAsync(100, 101, buffer, 0x1234, 0x5678), 1u);
  EXPECT_EQ(o.offset(), 100u);
  EXPECT_EQ(o.offset_high(), 0u);
  EXPECT_EQ(o.event(), 0u);
  ASSERT_EQ(sdk->reads().size(), 1u);
  EXPECT_EQ(sdk->reads()[0].offset, 100u);
  // The range is a single byte, rounded up to a sector; the offset stays at 100, unaligned.
  EXPECT_EQ(sdk->reads()[0].length, 2048u);
  EXPECT_EQ(env()[kAsyncReadCallback], 0x1234u);
  EXPECT_EQ(env()[kAsyncReadCallbackArgument], 0x5678u);
  EXPECT_EQ(Busy(), 1);

  // Refused: not busy, the callback of the read before kept.
  sdk->RefuseReads(true);
  EXPECT_EQ(StartAsync(0, 4096, buffer, 0x9999, 1), 0u);
  // The busy word was raised before the attempt and has to come down again, or queued requests
  // would wait for ever.
  EXPECT_EQ(Busy(), 0);
  EXPECT_EQ(env()[kAsyncReadCallback], 0x1234u);
  // No handle variable: no read.
  EXPECT_EQ(CallCdecl(sym::game::StartAsyncRead.address, 0u, 0u, 2048u, buffer, 0u, 0u), 0u);
  // The refused read is counted, the one without a file is not: that call returned before reaching
  // the library.
  EXPECT_EQ(sdk->reads().size(), 2u);
}

TEST_F(DiscReads, PollAsyncReadCollectsTheReadInItsSleep) {
  const u32 flag = Plant<u32>(0).address;
  const u32 buffer = Allocate(2048);
  Fake<void(u32)> callback([&](Env& g, u32 argument) {
    // The data is there when the requester is called back.
    EXPECT_EQ(g.Load<u8>(buffer + 10), 2058 % 251);
    g.Store<u32>(argument, 7);
  });
  ASSERT_EQ(StartAsync(2048, 4096, buffer, callback.address(), flag), 1u);
  // Started but not delivered: the completion waits for the sleep inside the poll.
  EXPECT_EQ(sdk->PendingCompletions(), 1u);
  EXPECT_EQ(env()[kAsyncReadDone], 0u);

  Poll();
  EXPECT_EQ(sdk->sleeps(), (std::vector<SdkFileFakes::Sleep>{{0, true}}));
  EXPECT_EQ(callback.calls().size(), 1u);
  EXPECT_EQ(env().Load<u32>(flag), 7u);
  EXPECT_EQ(Busy(), 0);
  EXPECT_EQ(env()[kAsyncReadDone], 0u);
  // The callback is dropped once it has run.
  EXPECT_EQ(env()[kAsyncReadCallback], 0u);

  // Nothing in flight: no sleep, no second call.
  Poll();
  EXPECT_EQ(sdk->sleeps().size(), 1u);
  EXPECT_EQ(callback.calls().size(), 1u);
}

TEST_F(DiscReads, ReadSyncWaitsForItsCompletion) {
  const u32 buffer = Allocate(64);
  CallCdecl<void>(sym::game::ReadSync.address, file_word, 10u, 30u, buffer);
  ASSERT_EQ(sdk->reads().size(), 1u);
  EXPECT_EQ(sdk->reads()[0].length, 20u);  // not rounded
  EXPECT_EQ(sdk->reads()[0].offset, 10u);
  EXPECT_EQ(sdk->sleeps(), (std::vector<SdkFileFakes::Sleep>{{0, true}}));
  EXPECT_EQ(env().Load<u8>(buffer), 10);
  EXPECT_EQ(env().Load<u8>(buffer + 19), 29);
  // A read rounded up to a sector would have put 30 here.
  EXPECT_EQ(env().Load<u8>(buffer + 20), 0);
  EXPECT_EQ(env()[kSyncReadDone], 0u);
}

TEST_F(DiscReads, ReadSyncOfARefusedReadReturns) {
  sdk->RefuseReads(true);
  CallCdecl<void>(sym::game::ReadSync.address, file_word, 0u, 2048u, Allocate(2048));
  EXPECT_EQ(sdk->reads().size(), 1u);
  // Waiting for a completion that can never come would hang, so the refused read must return
  // without a single sleep.
  EXPECT_TRUE(sdk->sleeps().empty());
  CallCdecl<void>(sym::game::ReadSync.address, 0u, 0u, 2048u, Allocate(2048));
  EXPECT_EQ(sdk->reads().size(), 1u);
}

TEST_F(DiscReads, QueueRead) {
  struct Case {
    u32 offset, length;
    s32 head, disc_offset, read_length, bounce;
  };
  // The second case goes straight in. The third bounces for its tail alone, and the fourth for its
  // head alone: 2047 + 1 is exactly one sector, with nothing left to round.
  const Case cases[] = {
      {5000, 1000, 904, 4096, 2048, 1},
      {4096, 4096, 0, 4096, 4096, 0},
      {4096, 100, 0, 4096, 2048, 1},
      {2047, 1, 2047, 0, 2048, 1},
      {0, 0, 0, 0, 0, 0},
  };
  InitRequest(0x100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The case before left the request queued, and QueueRead accepts only an idle one.
    Request().state() = kRequestIdle;
    EXPECT_EQ(Queue(c.offset, c.length, 0x5000, 0x11, 0x22), 1u);
    const ReadRequest r = Request();
    EXPECT_EQ(r.state(), kRequestQueued);
    EXPECT_EQ(r.head(), c.head);
    EXPECT_EQ(r.disc_offset(), c.disc_offset);
    EXPECT_EQ(r.read_length(), c.read_length);
    EXPECT_EQ(r.bounce(), c.bounce);
    EXPECT_EQ(r.length(), static_cast<s32>(c.length));
    EXPECT_EQ(r.file(), file_word);
    EXPECT_EQ(r.destination(), 0x5000u);
    EXPECT_EQ(r.callback_argument(), 0x11u);
    EXPECT_EQ(r.callback(), 0x22u);
  }
  // Not idle: refused, nothing changed.
  EXPECT_EQ(Queue(100, 100, 0x6000, 0, 0), 0u);
  EXPECT_EQ(Request().destination(), 0x5000u);
}

TEST_F(DiscReads, InitAndReleaseReadRequest) {
  InitRequest(0x12000);
  const ReadRequest r = Request();
  // 0x12000 plus two sectors of 0x800 each.
  EXPECT_EQ(r.scratch_size(), 0x13000);
  EXPECT_EQ(BlockSize(r.scratch()), 0x13000u);
  EXPECT_EQ(r.state(), kRequestIdle);
  CallCdecl<void>(sym::game::ReleaseReadRequest.address, kReadRequest);
  EXPECT_EQ(r.scratch_size(), 0);
  EXPECT_EQ(r.state(), kRequestUnset);
  // The block is already freed. TearDown releases any request whose scratch pointer is not zero,
  // so the pointer is zeroed to avoid a second free.
  r.scratch() = 0;
}

TEST_F(DiscReads, ProcessReadRequestBouncesThroughTheScratchBuffer) {
  InitRequest(0x1000);
  const u32 destination = Allocate(1000);
  const u32 flag = Plant<u32>(0).address;
  ASSERT_EQ(Queue(5000, 1000, destination, flag, sym::game::SetFlagWord.address), 1u);
  // Frame one starts the read. In frame two the poll marks it arrived and the step copies it;
  // frame three moves on to the callback state without calling back yet.
  EXPECT_EQ(StatesOver(3), (std::vector<s32>{3, 4, 5, 6, 7}));
  EXPECT_EQ(env().Load<u32>(flag), 0u);
  // The callback runs in the fourth frame; the fifth finds the request idle and does nothing.
  EXPECT_EQ(StatesOver(2), (std::vector<s32>{7, 1}));
  EXPECT_EQ(env().Load<u32>(flag), 1u);
  ASSERT_EQ(sdk->reads().size(), 1u);
  EXPECT_EQ(sdk->reads()[0].offset, 4096u);
  EXPECT_EQ(sdk->reads()[0].length, 2048u);
  EXPECT_EQ(sdk->reads()[0].buffer, Request().scratch());
  // The file's byte 5000 sits 904 bytes into the scratch buffer, so these values also check that
  // the head was skipped.
  for (u32 i : {0u, 1u, 999u}) EXPECT_EQ(env().Load<u8>(destination + i), (5000 + i) % 251) << i;
}

TEST_F(DiscReads, ProcessReadRequestReadsAlignedRangesStraightIn) {
  InitRequest(0);
  const u32 destination = Allocate(4096);
  Fake<void(u32)> callback([](u32) {});
  ASSERT_EQ(Queue(4096, 4096, destination, 0x77, callback.address()), 1u);
  // A request that does not bounce passes through the same states, the copying one included; only
  // the copy itself is left out.
  EXPECT_EQ(StatesOver(5), (std::vector<s32>{3, 4, 5, 6, 7, 1}));
  ASSERT_EQ(sdk->reads().size(), 1u);
  // The scratch buffer took no part: the read went to the destination.
  EXPECT_EQ(sdk->reads()[0].buffer, destination);
  EXPECT_EQ(env().Load<u8>(destination + 5), (4096 + 5) % 251);
  ASSERT_EQ(callback.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(callback.calls()[0].args), 0x77u);
}

TEST_F(DiscReads, ProcessReadRequestWaitsWhileAnotherReadIsBusy) {
  InitRequest(0x1000);
  ASSERT_EQ(StartAsync(0, 2048, Allocate(2048), 0, 0), 1u);
  ASSERT_EQ(Queue(0, 2048, Allocate(2048), 0, 0), 1u);
  // Called without a poll, so the first read is still marked busy although nothing else holds the
  // request back.
  CallCdecl<void>(sym::game::ProcessReadRequest.address, kReadRequest);
  EXPECT_EQ(Request().state(), kRequestQueued);
  EXPECT_EQ(sdk->reads().size(), 1u);
  // The frame's poll clears the busy word, and the request's read starts in that same frame.
  EXPECT_EQ(Frame(), kRequestReading);  // the other read collected first
  EXPECT_EQ(sdk->reads().size(), 2u);
}

TEST_F(DiscReads, ProcessReadRequestKeepsABounceLongerThanTheScratchQueued) {
  InitRequest(0);  // 4096 bytes of scratch
  ASSERT_EQ(Queue(100, 4096, Allocate(4096), 0, 0), 1u);
  // The head of 100 makes 4196 bytes, rounded up to three sectors, which is more than the 4096
  // bytes of scratch.
  EXPECT_EQ(Request().read_length(), 6144);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Frame(), kRequestQueued);
  EXPECT_TRUE(sdk->reads().empty());
}

TEST_F(DiscReads, ProcessReadRequestKeepsARefusedReadQueued) {
  InitRequest(0x1000);
  ASSERT_EQ(Queue(0, 2048, Allocate(2048), 0, 0), 1u);
  sdk->RefuseReads(true);
  EXPECT_EQ(Frame(), kRequestQueued);
  // The refusal lowered the busy word and left the state alone, so the next frame simply tries
  // again. Both attempts count as reads.
  sdk->RefuseReads(false);
  EXPECT_EQ(Frame(), kRequestReading);
  EXPECT_EQ(sdk->reads().size(), 2u);
}

TEST_F(DiscReads, OneWordRoutines) {
  const u32 word = Plant<u32>(5).address;
  EXPECT_EQ(CallCdecl(sym::game::SetFlagWord.address, word), 0u);
  EXPECT_EQ(env().Load<u32>(word), 1u);
  CallCdecl<void>(sym::game::ClearFlagWord.address, word);
  EXPECT_EQ(env().Load<u32>(word), 0u);
  // Clearing returns nothing and must leave the caller's eax as it was, whereas setting returns 0.
  EXPECT_TRUE(KeepsEax());
  CallCdecl<void>(sym::game::ReadArrived.address, kReadRequest);
  EXPECT_EQ(Request().state(), kRequestArrived);
  // A copy of the whole record, to show that the debug print leaves the request unchanged.
  const std::vector<u8> before(mem + kReadRequest, mem + kReadRequest + ReadRequest::kSize);
  CallCdecl<void>(sym::game::AudioDebugPrint.address, PlantText("%d %d"));
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(std::vector<u8>(mem + kReadRequest, mem + kReadRequest + ReadRequest::kSize), before);
}

}  // namespace
}  // namespace qv::game::disc_reads_test
