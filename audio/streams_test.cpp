/*
 * Drives the stream entries through their registered rows and checks queue state, the guest's
 * result words, and the order and moment of callbacks. A packet is planted by Packet, queued by
 * Process and completed by FinishOldest or a flush; its completion then reaches Callback from
 * DoWork or before the flushing entry returns. Callback appends to the shared list of deliveries,
 * which SetUp clears for each test. Streams from CallbackStream use their own handle as callback
 * context, so one list can hold the deliveries of several streams and still tell them apart.
 */
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "audio/packets.h"
#include "audio/testing/dsound_fixture.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/objects.h"
#include "runtime/status.h"

namespace qv::dsound::streams_test {
namespace {

using namespace testing;  // NOLINT: the entry addresses

struct Delivered {
  uint32_t context;
  uint32_t packet_context;
  uint32_t status;
  // This flag and the next are read at callback time, because a release may have destroyed the
  // voice and freed its handle before the callback runs.
  bool voice_alive;  // seen from inside the callback
  bool handle_allocated;
  friend bool operator==(const Delivered&, const Delivered&) = default;
};

std::vector<Delivered> delivered;
uint32_t flush_from_callback = 0;  // a stream the callback flushes, 0 = none

void Callback(Env& g, uint32_t context, uint32_t packet_context, uint32_t status) {
  bool alive = false;
  {
    // Entries deliver with this lock released, so a callback is free to take it. The scope closes
    // before the nested flush, which takes it too.
    const std::lock_guard lock(StateMutex());
    alive = FindVoice(context) != nullptr;
  }
  delivered.push_back(
      {context, packet_context, status, alive, memory::AllocationSize(context) != 0});
  if (flush_from_callback != 0) {
    const uint32_t stream = flush_from_callback;
    // Cleared before the flush, whose own deliveries come back through this function and would
    // otherwise start another flush.
    flush_from_callback = 0;
    const dispatch::Row& flush = DsoundFixture::RowAt(kFlush);
    // Argument first, return address last, which is the stack an stdcall entry expects; the entry
    // pops the argument itself.
    cpu::Push(g.ctx, g.mem, stream);
    cpu::Push(g.ctx, g.mem, dispatch::ReturnSentinel);
    flush.function(g.ctx, g.mem);
  }
}

class StreamTest : public DsoundFixture {
 protected:
  void SetUp() override {
    DsoundFixture::SetUp();
    callback = InstallFake(Stdcall<Callback>);
    delivered.clear();
  }

  // A stream whose callback context is its own handle, so deliveries name their stream.
  uint32_t CallbackStream(uint32_t max_packets = 4) {
    const uint32_t stream = MakeStream(max_packets, callback);
    // Set after creation, since the handle is not known while the descriptor is planted.
    V(stream).callback_context = stream;
    return stream;
  }

  // A packet record with its two result words; returns the record's address.
  uint32_t Packet(uint32_t context, uint32_t size = 64) {
    const uint32_t words = PlantWords({0xAAAA, 0xBBBB});
    // The words are data, size, address of the completed size, address of the status, and context.
    // That puts the two addresses at offsets 8 and 12, where CompletedSize and Status follow them
    // with a second load.
    return PlantWords({Allocate(size), size, words, words + 4, context});
  }
  uint32_t CompletedSize(uint32_t packet) {
    return Load<uint32_t>(mem, Load<uint32_t>(mem, packet + 8));
  }
  uint32_t Status(uint32_t packet) { return Load<uint32_t>(mem, Load<uint32_t>(mem, packet + 12)); }

  // What the mixer does with a packet it has used up.
  void FinishOldest(uint32_t stream) {
    const std::lock_guard lock(StateMutex());
    Voice& v = V(stream);
    // A copy, because pop_front destroys the element that front refers to.
    const dsound::Packet packet = v.packets.front();
    v.packets.pop_front();
    // For a stream with a callback this leaves a completion in FinishedQueue; the callback waits
    // until DoWork or a flush takes it.
    CompletePacket(mem, v, packet, kPacketDone);
  }

  size_t Queued() {
    const std::lock_guard lock(StateMutex());
    return FinishedQueue().entries.size();
  }

  uint32_t callback = 0;
};

TEST_F(StreamTest, StatusSaysWhetherMorePacketsFitButProcessQueuesPastIt) {
  const uint32_t stream = MakeStream(2);
  const uint32_t status = PlantWords({7});
  const auto Accepts = [&] {
    Call(kStreamGetStatus, {stream, status});
    return Load<uint32_t>(mem, status);
  };
  EXPECT_EQ(Call(kProcess, {stream, 0, 0}), 0u);  // packet 0 queues nothing
  EXPECT_TRUE(V(stream).packets.empty());
  EXPECT_EQ(V(stream).stream_active, 0);
  const uint32_t first = Packet(0);
  EXPECT_EQ(Call(kProcess, {stream, first, 0}), 0u);
  EXPECT_EQ(Status(first), kPacketPending);
  EXPECT_EQ(CompletedSize(first), 0u);
  EXPECT_EQ(Accepts(), 1u);
  Call(kProcess, {stream, Packet(0), 0});
  EXPECT_EQ(Accepts(), 0u);
  Call(kProcess, {stream, Packet(0), 0});
  EXPECT_EQ(V(stream).packets.size(), 3u);
  EXPECT_EQ(V(stream).stream_active, 1);
}

// An empty queue must answer 1 and a queue of one packet 0, which pins the stored maximum to 1. A
// stored 0 would fail the first check, since 0 < 0 is false.
TEST_F(StreamTest, AStreamMadeWithZeroMaximumTakesOnePacketAtATime) {
  const uint32_t stream = MakeStream(0);
  const uint32_t status = PlantWords({7});
  Call(kStreamGetStatus, {stream, status});
  EXPECT_EQ(Load<uint32_t>(mem, status), 1u);
  Call(kProcess, {stream, Packet(0), 0});
  Call(kStreamGetStatus, {stream, status});
  EXPECT_EQ(Load<uint32_t>(mem, status), 0u);
}

// Packet 10 has finished but is not yet delivered; 11 to 13 are still queued. The flush must take
// 10 out of the shared queue and deliver it ahead of the aborted ones, leaving packet 20 of the
// other stream for DoWork.
TEST_F(StreamTest, FlushAbortsEveryPacketAndDeliversThisStreamsCallbacksBeforeItReturns) {
  const uint32_t stream = CallbackStream();
  const uint32_t other = CallbackStream();
  const uint32_t early = Packet(10);
  Call(kProcess, {stream, early, 0});
  Call(kProcess, {other, Packet(20), 0});
  FinishOldest(stream);  // done, waiting for DoWork
  FinishOldest(other);
  EXPECT_EQ(Status(early), kPacketDone);
  EXPECT_EQ(CompletedSize(early), 64u);
  const uint32_t packets[] = {Packet(11), Packet(12), Packet(13)};
  for (const uint32_t p : packets) Call(kProcess, {stream, p, 0});
  V(stream).held = 1;
  V(stream).position = 10;  // the oldest packet partly played: still 0 bytes completed
  EXPECT_EQ(Call(kFlush, {stream}), 0u);
  for (const uint32_t p : packets) {
    EXPECT_EQ(Status(p), kPacketAborted);
    EXPECT_EQ(CompletedSize(p), 0u);
  }
  const std::vector<Delivered> expected = {{stream, 10, kPacketDone, true, true},
                                           {stream, 11, kPacketAborted, true, true},
                                           {stream, 12, kPacketAborted, true, true},
                                           {stream, 13, kPacketAborted, true, true}};
  EXPECT_EQ(delivered, expected);
  const Voice& v = V(stream);
  EXPECT_TRUE(v.packets.empty());
  EXPECT_EQ(v.position, 0.0);
  EXPECT_EQ(v.held, 0);
  EXPECT_EQ(v.stream_active, 0);
  EXPECT_EQ(Queued(), 1u);  // the other stream's completion stays

  delivered.clear();
  EXPECT_EQ(Call(kDoWork, {}), 0u);
  EXPECT_EQ(delivered, (std::vector<Delivered>{{other, 20, kPacketDone, true, true}}));
  EXPECT_EQ(Call(kDoWork, {}), 0u);  // each completion once
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(StreamTest, DoWorkDeliversInOrderOnceAndAFlushAfterItDeliversNothingAgain) {
  const uint32_t stream = CallbackStream();
  EXPECT_EQ(Call(kDoWork, {}), 0u);  // an empty queue calls nothing
  EXPECT_TRUE(delivered.empty());
  Call(kProcess, {stream, Packet(1), 0});
  Call(kProcess, {stream, Packet(2), 0});
  FinishOldest(stream);
  FinishOldest(stream);
  Call(kDoWork, {});
  EXPECT_EQ(delivered, (std::vector<Delivered>{{stream, 1, kPacketDone, true, true},
                                               {stream, 2, kPacketDone, true, true}}));
  Call(kFlush, {stream});
  Call(kDoWork, {});
  EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(StreamTest, DoWorkNotesItsTimeInMillisecondsOfTheClockInUse) {
  // Truncated to whole milliseconds like the stamp itself, so equal values are allowed at both
  // ends.
  const int64_t before = SteadyNanoseconds() / 1'000'000;
  Call(kDoWork, {});
  const int64_t after = SteadyNanoseconds() / 1'000'000;
  EXPECT_GE(LastDoWork().load(), before);
  EXPECT_LE(LastDoWork().load(), after);

  kernel::SetLockstepModeForTest(true);
  // 7,250,000,000 ns / 1,000,000 = 7250 ms. The mode is switched off again afterwards, so that
  // later tests read the ordinary clock.
  kernel::ResetLockstepForTest(7'250'000'000);
  Call(kDoWork, {});
  kernel::SetLockstepModeForTest(false);
  EXPECT_EQ(LastDoWork().load(), 7250);
}

// Creation leaves one reference: AddRef makes it 2, the first release 1 without a flush, the
// second 0. The two false flags show the callbacks running after destruction.
TEST_F(StreamTest, TheLastReleaseDeliversAfterTheVoiceAndItsHandleAreGone) {
  const uint32_t stream = CallbackStream();
  Call(kProcess, {stream, Packet(5), 0});
  Call(kProcess, {stream, Packet(6), 0});
  EXPECT_EQ(Call(kStreamAddRef, {stream}), 2u);
  EXPECT_EQ(Call(kStreamRelease, {stream}), 1u);
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(Call(kStreamRelease, {stream}), 0u);
  EXPECT_EQ(delivered, (std::vector<Delivered>{{stream, 5, kPacketAborted, false, false},
                                               {stream, 6, kPacketAborted, false, false}}));
  EXPECT_EQ(FindVoice(stream), nullptr);
}

TEST_F(StreamTest, DiscontinuityEndsAStreamWhenDrainedAndAPacketCancelsIt) {
  const uint32_t stream = CallbackStream();
  Voice& v = V(stream);
  // A flush clears held, so the mark shows whether one happened.
  v.held = 1;
  EXPECT_EQ(Call(kDiscontinuity, {stream}), 0u);  // idle: nothing happens
  EXPECT_EQ(v.held, 1);
  EXPECT_EQ(v.stream_ending, 0);
  Call(kProcess, {stream, Packet(1), 0});
  Call(kDiscontinuity, {stream});
  EXPECT_EQ(v.stream_ending, 1);
  Call(kProcess, {stream, Packet(2), 0});
  EXPECT_EQ(v.stream_ending, 0);
  FinishOldest(stream);
  FinishOldest(stream);
  Call(kDiscontinuity, {stream});  // active and drained: flushed at once
  EXPECT_EQ(v.stream_active, 0);
  // Both completions had waited since FinishOldest; the flush delivered them without a DoWork
  // call.
  EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(StreamTest, FlushExFlushesNowOnlyWithoutFlagsOrWhileActive) {
  const uint32_t stream = CallbackStream();
  Voice& v = V(stream);
  v.held = 1;
  // Idle with a nonzero flag: the one combination that does not flush.
  Call(kFlushEx, {stream, 0, 0, 1});
  EXPECT_EQ(v.held, 1);
  Call(kFlushEx, {stream, 0, 0, 0});
  EXPECT_EQ(v.held, 0);
  Call(kProcess, {stream, Packet(1), 0});
  Call(kFlushEx, {stream, 0, 0, 1});
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(StreamTest, AStreamWithoutCallbackSignalsEachPacketsEvent) {
  const uint32_t stream = MakeStream(4);
  auto event = std::make_shared<kernel::Object>(kernel::ObjectKind::kEvent);
  const uint32_t handle = kernel::InsertHandle(event);
  // Without a callback the packet's context serves as an event handle, signalled on completion
  // with no DoWork call.
  Call(kProcess, {stream, Packet(handle), 0});
  Call(kProcess, {stream, Packet(0x7FFFF000), 0});           // not a handle: ignored
  Call(kProcess, {stream, PlantWords({0, 0, 0, 0, 0}), 0});  // nothing to report to
  FinishOldest(stream);
  {
    const std::lock_guard lock(kernel::ObjectMutex());
    EXPECT_EQ(event->signal_state, 1);
  }
  FinishOldest(stream);
  FinishOldest(stream);
  EXPECT_EQ(Queued(), 0u);
  Call(kDoWork, {});
  EXPECT_TRUE(delivered.empty());
}

TEST_F(StreamTest, ACallbackThatFlushesItsOwnStreamReturns) {
  const uint32_t stream = CallbackStream();
  Call(kProcess, {stream, Packet(1), 0});
  Call(kProcess, {stream, Packet(2), 0});
  FinishOldest(stream);
  // Packet 1 comes from DoWork; its callback flushes the stream, which aborts packet 2 and
  // delivers it inside that first callback.
  flush_from_callback = stream;
  Call(kDoWork, {});
  EXPECT_EQ(delivered, (std::vector<Delivered>{{stream, 1, kPacketDone, true, true},
                                               {stream, 2, kPacketAborted, true, true}}));
}

TEST_F(StreamTest, AnUnknownHandleStillDeliversTheThreadsDeferredCallbacks) {
  const uint32_t stream = CallbackStream();
  // Planted by hand as a completion this thread still owes. The flush below fails its lookup, yet
  // must deliver it and leave the list empty.
  DeferredCallbacks().push_back({stream, callback, stream, 9, kPacketAborted});
  EXPECT_EQ(Call(kFlush, {0x00E7F000}), status::kFail);
  EXPECT_EQ(delivered, (std::vector<Delivered>{{stream, 9, kPacketAborted, true, true}}));
  EXPECT_TRUE(DeferredCallbacks().empty());
}

TEST_F(StreamTest, InformationPauseAndFormat) {
  const uint32_t stream = CallbackStream();
  const uint32_t info = PlantWords({7, 7, 7, 7});
  Call(kStreamGetInfo, {stream, info});
  EXPECT_EQ(Load<uint32_t>(mem, info), 3u);
  // The stream was made with format 0 and has a block alignment of 2; after SetFormat the answer
  // is 2 channels * 36 = 72.
  EXPECT_EQ(Load<uint32_t>(mem, info + 4), 2u);
  EXPECT_EQ(Load<uint32_t>(mem, info + 8), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, info + 12), 0u);

  Voice& v = V(stream);
  Call(kStreamPause, {stream, 1});
  EXPECT_EQ(v.paused, 1);
  Call(kStreamPause, {stream, 2});
  EXPECT_EQ(v.paused, 0);
  EXPECT_EQ(v.held, 1);  // held also while not playing
  Call(kStreamPause, {stream, 0});
  EXPECT_EQ(v.held, 0);

  Call(kProcess, {stream, Packet(4), 0});
  v.frequency = 999;
  Call(kStreamSetFormat, {stream, PlantFormat(kFormatXboxAdpcm, 2, 44100, 72, 4)});
  EXPECT_EQ(delivered.size(), 1u);  // flushed first
  EXPECT_EQ(v.format_tag, kFormatXboxAdpcm);
  EXPECT_EQ(v.frequency, 0u);
  EXPECT_EQ(v.adpcm_block, kNoAdpcmBlock);
  Call(kStreamGetInfo, {stream, info});
  EXPECT_EQ(Load<uint32_t>(mem, info + 4), 72u);
}

}  // namespace
}  // namespace qv::dsound::streams_test
