/*
 * Runs the stream routines at their guest addresses and checks what a caller can observe: the
 * value in eax, the recorded error, the fields of the stream record and the bytes that reach a
 * buffer, file or callback. The fixture's small wrappers pack the arguments, and the tests follow
 * a stream from open through reads, writes and skips to close. Tests take the recorded error right
 * after the call that raised it, because it would otherwise be seen by a later check. Scripted
 * failures in the file fake and the heap drive the error paths.
 */
#include "engine/core/streams.h"

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/image.h"

namespace qv::streams_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
// What TakeError gives when nothing has been recorded. The first word of an Error goes with the
// code's form: 0 beside codes with the top bit set, such as kErrorOpenRefused, and 1 beside small
// ones such as kErrorBadKind.
const Error kNoError{0, 0x80000000};
const Error kEndOfData{1, 5};

// The suites below are aliases of this one class, so they share its helpers and differ only in the
// name a failure is reported under.
class Streams : public testing::EngineFixture {
 protected:
  // Gives a byte count, which can be short of the size asked for; Write and Skip give the stream
  // itself on success and 0 on failure.
  uint32_t Read(uint32_t stream, uint32_t buffer, uint32_t size) {
    return CallSymbol(sym::game::StreamRead.address, {stream, buffer, size}).eax;
  }
  uint32_t Write(uint32_t stream, uint32_t buffer, uint32_t size) {
    return CallSymbol(sym::game::StreamWrite.address, {stream, buffer, size}).eax;
  }
  uint32_t Skip(uint32_t stream, uint32_t offset) {
    return CallSymbol(sym::game::StreamSkip.address, {stream, offset}).eax;
  }
  // A zero flag marks the record as the caller's own, so that closing it does not hand it to the
  // pool.
  uint32_t OpenInto(uint32_t record, uint32_t flag, uint32_t kind, uint32_t access, uint32_t data) {
    return CallSymbol(sym::game::StreamOpenInto.address, {record, flag, kind, access, data}).eax;
  }
  // A record the engine did not make, of any kind.
  uint32_t RecordOfKind(uint32_t kind) {
    // Only the kind and access are set here, so such a record suits calls that return before they
    // need a handle, buffer or callback.
    const Guest<game::Stream> record = PlantRecord<game::Stream>();
    env()[record].kind() = kind;
    env()[record].access() = game::kStreamRead;
    return record.address;
  }
  uint32_t Data(uint32_t size) { return Allocate(size); }
  // Whether a record is on the stream pool's free-slot stack.
  bool InPool(uint32_t record) {
    // The module's block in the globals holds the pool's address, not the pool itself, hence the
    // two loads.
    const uint32_t pool = env().Load<u32>(game::kEngineGlobals + testing::kStreamModuleBlockOffset);
    const game::FixedPool p = env()[Guest<game::FixedPool>{pool}];
    // The stack top addresses the last free slot rather than the word past it, so the bound is
    // inclusive. A top below the base makes the loop run zero times.
    for (uint32_t at = p.stack_base(); at <= p.stack_top(); at += 4) {
      if (env().Load<u32>(at) == record) return true;
    }
    return false;
  }
  // Builds the two-word record whose address is the data argument when a memory stream is opened.
  uint32_t MemoryOf(uint32_t buffer, uint32_t size) {
    const Guest<game::StreamMemory> data = PlantRecord<game::StreamMemory>();
    env()[data].buffer() = buffer;
    env()[data].size() = size;
    return data.address;
  }
};

using StreamWrite = Streams;
using StreamRead = Streams;
using StreamSkip = Streams;
using StreamOpen = Streams;
using StreamOpenInto = Streams;
using StreamClose = Streams;
using StreamModuleOpen = Streams;

// Growth adds the larger of 512 and the write to the allocated size, not to the bytes used. Ten
// bytes leave 512 allocated; 600 more would end at 610, so the buffer becomes 512 + 600 = 1112.
// Closing still reports the 610 bytes written, not the allocation.
TEST_F(StreamWrite, AMemoryStreamStartsAt512AndGrowsByTheLargerOf512AndTheWrite) {
  const uint32_t stream = OpenMemoryWrite();
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(Write(stream, Data(10), 10), stream);
  EXPECT_EQ(u32{StreamAt(stream).size()}, 512u);
  EXPECT_EQ(Write(stream, Data(600), 600), stream);
  EXPECT_EQ(u32{StreamAt(stream).size()}, 1112u);
  EXPECT_EQ(BlockSize(StreamAt(stream).buffer()), 1112u);
  EXPECT_EQ(CloseMemory(stream).size(), 610u);

  // The boundary case: a write that ends exactly at the allocated size must not grow the buffer,
  // while one byte more takes it to 512 + 512 = 1024.
  const uint32_t exact = OpenMemoryWrite();
  EXPECT_EQ(Write(exact, Data(512), 512), exact);
  EXPECT_EQ(u32{StreamAt(exact).size()}, 512u);
  EXPECT_EQ(Write(exact, Data(1), 1), exact);
  EXPECT_EQ(u32{StreamAt(exact).size()}, 1024u);
  EXPECT_EQ(CloseMemory(exact).size(), 513u);
}

TEST_F(StreamWrite, AnAppendStreamWritesAtItsSizeAndGrowsAtOnce) {
  const uint32_t buffer = env().Call(sym::game::CrtMalloc, 100);
  // Each byte holds its own index, so byte 99 after the close shows that the old contents survived
  // the growth.
  for (uint32_t i = 0; i < 100; ++i) env().Store<u8>(buffer + i, static_cast<u8>(i));
  const uint32_t stream = Open(game::kStreamMemory, game::kStreamAppend, MemoryOf(buffer, 100));
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(u32{StreamAt(stream).position()}, 100u);
  EXPECT_EQ(u32{StreamAt(stream).size()}, 100u);
  EXPECT_EQ(Write(stream, Plant<u8>(0xAB).address, 1), stream);
  // Position and size are both 100 after the open, so there is no spare room: one byte grows the
  // buffer by 512 to 612.
  EXPECT_EQ(u32{StreamAt(stream).size()}, 612u);
  const std::vector<uint8_t> bytes = CloseMemory(stream);
  ASSERT_EQ(bytes.size(), 101u);
  EXPECT_EQ(bytes[99], 99);
  EXPECT_EQ(bytes[100], 0xAB);
}

TEST_F(StreamWrite, AWriteTooLargeForThirtyTwoBitsFailsAsARefusedResize) {
  // The growth and the copy end, summed in 32 bits, would wrap to a small buffer.
  const uint32_t stream = OpenMemoryWrite();
  ASSERT_EQ(Write(stream, Data(10), 10), stream);
  // The record is a view whose fields read guest memory at each use, so the checks after the
  // failed write see its current state. The buffer address is copied to a plain word beforehand to
  // have something to compare with.
  const game::Stream s = StreamAt(stream);
  const uint32_t buffer = s.buffer();
  // Added to the 512 bytes allocated, this size gives 0x100000100, which 32 bits cut to 0x100.
  // Only 16 source bytes exist, so the refusal has to come before any copy.
  EXPECT_EQ(Write(stream, Data(16), 0xFFFFFF00), 0u);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorOutOfMemory));
  EXPECT_EQ(u32{s.buffer()}, buffer);
  EXPECT_EQ(u32{s.size()}, 512u);
  EXPECT_EQ(u32{s.position()}, 10u);
  EXPECT_EQ(CloseMemory(stream).size(), 10u);
}

TEST_F(StreamRead, PastTheEndGivesWhatWasLeftAndRecordsEndOfData) {
  const std::vector<uint8_t> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const uint32_t stream = OpenMemoryRead(twelve);
  ASSERT_EQ(Skip(stream, 4), stream);
  const uint32_t buffer = Data(20);
  // Of 12 bytes 4 were skipped, so 8 remain. A short read still delivers them and leaves the
  // position at the end.
  EXPECT_EQ(Read(stream, buffer, 20), 8u);
  EXPECT_EQ(TakeError(), kEndOfData);
  EXPECT_EQ(u32{StreamAt(stream).position()}, 12u);
  EXPECT_EQ(GuestBytes(buffer, 8), std::vector<uint8_t>(twelve.begin() + 4, twelve.end()));
  EXPECT_EQ(Close(stream), 1u);
}

TEST_F(StreamSkip, ZeroReturnsTheStreamOfAnyKindAndPastTheEndStopsAtTheEnd) {
  // Kind 9 is not a valid kind, yet a skip of zero succeeds: the zero offset is answered before
  // the kind is looked at.
  const uint32_t odd = RecordOfKind(9);
  EXPECT_EQ(Skip(odd, 0), odd);
  EXPECT_EQ(TakeError(), kNoError);

  const uint32_t stream = OpenMemoryRead(std::vector<uint8_t>(10));
  ASSERT_EQ(Skip(stream, 8), stream);
  // Two bytes remain and five are asked for. The skip fails but still moves the position, to 10
  // and not to 13.
  EXPECT_EQ(Skip(stream, 5), 0u);
  EXPECT_EQ(TakeError(), kEndOfData);
  EXPECT_EQ(u32{StreamAt(stream).position()}, 10u);
  EXPECT_EQ(Close(stream), 1u);
}

TEST_F(StreamSkip, AnOffsetNearFourGigabytesDoesNotWrapThePositionBack) {
  const uint32_t stream = OpenMemoryRead(std::vector<uint8_t>(12));
  ASSERT_EQ(Skip(stream, 4), stream);
  // 4 + 0xFFFFFFFE in 32 bits is 2.
  EXPECT_EQ(Skip(stream, 0xFFFFFFFE), 0u);
  EXPECT_EQ(TakeError(), kEndOfData);
  EXPECT_EQ(u32{StreamAt(stream).position()}, 12u);
  EXPECT_EQ(Close(stream), 1u);
}

TEST_F(StreamSkip, AFileOffsetThatSeekWouldTakeAsNegativeIsRefusedWithoutSeeking) {
  files.Put("big.bin", std::vector<uint8_t>(64));
  const uint32_t stream = OpenFile("big.bin", game::kStreamRead);
  ASSERT_NE(stream, 0u);
  ASSERT_EQ(Skip(stream, 16), stream);
  const uint32_t handle = StreamAt(stream).handle();
  EXPECT_EQ(files.Tell(handle), 16);
  // Seek takes a signed offset, in which 0x80000000 is negative. Unlike a memory stream, which
  // stops at its end, the file stream stays where it was, at 16.
  EXPECT_EQ(Skip(stream, 0x80000000), 0u);
  EXPECT_EQ(TakeError(), kEndOfData);
  EXPECT_EQ(files.Tell(handle), 16);
  EXPECT_EQ(Close(stream), 1u);
}

TEST_F(StreamClose, AHandleStreamLeavesTheGamesFileOpenAndANamedOneClosesIt) {
  files.Put("a.bin", std::string_view("abcdef"));
  const uint32_t handle = files.Open("a.bin", "rb");
  const uint32_t by_handle = Open(game::kStreamFileHandle, game::kStreamRead, handle);
  ASSERT_NE(by_handle, 0u);
  EXPECT_EQ(u32{StreamAt(by_handle).handle()}, handle);
  EXPECT_EQ(Close(by_handle), 1u);
  // One handle is still open after the close: the game's own, with its position untouched. The
  // test has to close it itself at the end.
  EXPECT_EQ(files.OpenHandles(), 1u);
  EXPECT_EQ(files.Tell(handle), 0);

  const uint32_t by_name = OpenFile("a.bin", game::kStreamRead);
  ASSERT_NE(by_name, 0u);
  EXPECT_EQ(files.OpenHandles(), 2u);
  EXPECT_EQ(files.Opens().back(), std::make_pair(std::string("a.bin"), std::string("rb")));
  EXPECT_EQ(Close(by_name), 1u);
  EXPECT_EQ(files.OpenHandles(), 1u);
  files.Close(handle);
}

TEST_F(StreamOpenInto, ARecordOpenedWithFlagZeroIsNeverGivenToThePool) {
  const uint32_t record = PlantRecord<game::Stream>().address;
  const uint32_t data = MemoryOf(Data(8), 8);
  ASSERT_EQ(OpenInto(record, 0, game::kStreamMemory, game::kStreamRead, data), record);
  EXPECT_EQ(Close(record), 1u);
  EXPECT_FALSE(InPool(record));

  // A pooled record goes back at close, but not when its kind is bad.
  const uint32_t pooled = OpenMemoryRead(std::vector<uint8_t>(4));
  EXPECT_EQ(u32{StreamAt(pooled).engine_allocated()}, 1u);
  // Spoiling the kind makes the close fail before the record is released. Restoring it afterwards
  // lets a second close succeed and return the record to the pool.
  StreamAt(pooled).kind() = 9;
  EXPECT_EQ(Close(pooled), 0u);
  EXPECT_EQ(TakeError(), Error(1, game::kErrorBadKind));
  EXPECT_FALSE(InPool(pooled));
  StreamAt(pooled).kind() = game::kStreamMemory;
  EXPECT_EQ(Close(pooled), 1u);
  EXPECT_TRUE(InPool(pooled));
}

// The rows run in order and depend on one another: a row may use the stream, the file limits or
// the buffer that an earlier one left behind, so they cannot be reordered or removed singly.
TEST_F(StreamOpen, EachFailureRowPerKind) {
  files.Put("short.bin", std::vector<uint8_t>(6));
  files.Put("long.bin", std::vector<uint8_t>(64));
  files.RefuseOpen("refused.bin");
  struct Case {
    const char* what;
    std::function<uint32_t()> act;
    std::function<uint32_t()> expected;
    Error error;
  };
  uint32_t stream = 0;
  // Keeps the stream in the outer variable, so that later rows can go on with it and finally close
  // it.
  const auto opened = [&](uint32_t s) {
    stream = s;
    return s;
  };
  const auto null = [] { return 0u; };
  const Case cases[] = {
      {"open of a kind outside 1..4", [&] { return Open(5, 1, 0); }, null, {1, 0xE}},
      {"read of a kind outside 1..4",
       [&] { return Read(RecordOfKind(0), Data(4), 4); },
       null,
       {1, 0xE}},
      {"write of a kind outside 1..4",
       [&] { return Write(RecordOfKind(5), Data(4), 4); },
       null,
       {1, 0xE}},
      {"skip of a kind outside 1..4", [&] { return Skip(RecordOfKind(5), 4); }, null, {1, 0xE}},
      {"close of a kind outside 1..4", [&] { return Close(RecordOfKind(5)); }, null, {1, 0xE}},
      {"a named file with access 4",
       [&] { return Open(2, 4, PlantString("long.bin")); },
       null,
       {1, 0xD}},
      {"a memory stream with access 0",
       [&] { return Open(3, 0, MemoryOf(Data(4), 4)); },
       null,
       {1, 0xD}},
      {"a refused open",
       [&] { return OpenFile("refused.bin", game::kStreamRead); },
       null,
       {0, game::kErrorOpenRefused}},
      {"a handle the position query rejects", [&] { return Open(1, 1, 0x1234); }, null, kNoError},
      {"a short file read at the end",
       [&] {
         opened(OpenFile("short.bin", game::kStreamRead));
         return Read(stream, Data(10), 10);
       },
       [] { return 6u; }, kEndOfData},
      {"a seek refused at the end of the file",
       [&] {
         // The previous read has met the end of the six-byte file, so a refused seek counts as end
         // of data. Seeks stay refused for the rows that follow, until the short write row allows
         // them again.
         files.RefuseSeeks(true);
         return Skip(stream, 4);
       },
       null, kEndOfData},
      {"a short file read before the end",
       [&] {
         EXPECT_EQ(Close(stream), 1u);
         // Three of ten bytes arrive while 64 are in the file. Since the end was not met, the
         // short read is a failure and not an end of data.
         files.LimitReads(3);
         opened(OpenFile("long.bin", game::kStreamRead));
         return Read(stream, Data(10), 10);
       },
       [] { return 3u; },
       {0, game::kErrorReadFailed}},
      {"a seek refused before the end", [&] { return Skip(stream, 4); }, null, kNoError},
      {"a short file write",
       [&] {
         EXPECT_EQ(Close(stream), 1u);
         files.RefuseSeeks(false);
         // Five of the ten bytes are taken, which the stream reports as a failed write. The next
         // row confirms that those five did reach the file.
         files.LimitWrites(5);
         opened(OpenFile("out.bin", game::kStreamWrite));
         return Write(stream, Data(10), 10);
       },
       null,
       {0, game::kErrorWriteFailed}},
      {"a memory read past the end",
       [&] {
         EXPECT_EQ(Close(stream), 1u);
         EXPECT_EQ(files.Bytes("out.bin").size(), 5u);
         opened(OpenMemoryRead(std::vector<uint8_t>(3)));
         return Read(stream, Data(4), 4);
       },
       [] { return 3u; }, kEndOfData},
      {"a memory skip past the end", [&] { return Skip(stream, 1); }, null, kEndOfData},
      {"a memory buffer that cannot be made",
       [&] {
         EXPECT_EQ(Close(stream), 1u);
         opened(OpenMemoryWrite());
         // Set after the open on purpose: a memory write stream makes its buffer at the first
         // write, so this refusal hits the write.
         FailAllocation(1);
         return Write(stream, Data(4), 4);
       },
       null,
       {0, game::kErrorOutOfMemory}},
      {"a memory buffer that cannot grow",
       [&] {
         // The stream is still usable after its first buffer was refused. The 500 bytes fit in
         // 512, and 20 more would end at 520, which forces the growth that is then refused.
         EXPECT_EQ(Write(stream, Data(500), 500), stream);
         FailAllocation(1);
         return Write(stream, Data(20), 20);
       },
       null,
       {0, game::kErrorOutOfMemory}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.act(), c.expected());
    // Taking the error also clears it, so a row that expects none is not misled by the row before.
    EXPECT_EQ(TakeError(), c.error);
  }
  // The failed growth left the stream as it was.
  EXPECT_EQ(u32{StreamAt(stream).size()}, 512u);
  EXPECT_EQ(CloseMemory(stream).size(), 500u);

  testing::RecordingCallbacks callbacks;
  // A refusal by the game's callback comes back as 0 with no error recorded, unlike a short write
  // to a file.
  callbacks.refuse_writes = true;
  callbacks.refuse_skips = true;
  const uint32_t by_callbacks = OpenCallbacks(callbacks);
  EXPECT_EQ(Write(by_callbacks, Data(4), 4), 0u);
  EXPECT_EQ(Skip(by_callbacks, 4), 0u);
  EXPECT_EQ(TakeError(), kNoError);
  EXPECT_EQ(Close(by_callbacks), 1u);
  EXPECT_EQ(callbacks.closes, 1u);
}

TEST_F(StreamOpen, ACallbackStreamCallsTheGamesFunctionsWithItsDataWord) {
  testing::RecordingCallbacks callbacks;
  callbacks.source = {9, 8, 7, 6, 5};
  const uint32_t stream = OpenCallbacks(callbacks);
  const uint32_t buffer = Data(4);
  EXPECT_EQ(Read(stream, buffer, 2), 2u);
  EXPECT_EQ(Skip(stream, 1), stream);
  // Two bytes were read and one skipped, so only 6 and 5 are left. The callback's short count is
  // passed on without an end-of-data error, and just two bytes land behind the first two.
  EXPECT_EQ(Read(stream, buffer + 2, 4), 2u);
  EXPECT_EQ(GuestBytes(buffer, 4), (std::vector<uint8_t>{9, 8, 6, 5}));
  EXPECT_EQ(Write(stream, buffer, 3), stream);
  EXPECT_EQ(callbacks.Written(), (std::vector<uint8_t>{9, 8, 6}));
  EXPECT_EQ(callbacks.skips, std::vector<uint32_t>{1});
  EXPECT_EQ(Close(stream), 1u);
  EXPECT_EQ(callbacks.closes, 1u);
  EXPECT_EQ(TakeError(), kNoError);
}

TEST_F(StreamModuleOpen, MakesAPoolOfThirtySixByteRecordsTenABlockAndCountsOpens) {
  const uint32_t pool = env().Load<u32>(game::kEngineGlobals + testing::kStreamModuleBlockOffset);
  const game::FixedPool p = env()[Guest<game::FixedPool>{pool}];
  // The slot size has to match the 36 bytes of the Stream record.
  EXPECT_EQ(u32{p.slot_size()}, 36u);
  EXPECT_EQ(u32{p.slots_per_block()}, 10u);
  EXPECT_EQ(u32{p.alignment_mask()}, 0u);
  EXPECT_EQ(env().Load<u32>(game::kStreamModuleOffset), testing::kStreamModuleBlockOffset);
  EXPECT_EQ(env().Load<u32>(game::kStreamModuleOpenCount), 1u);

  // Refusing the pool's allocation makes a second open fail. It must give 0 and leave the open
  // count at 1, since only one open has succeeded.
  FailAllocation(1);
  EXPECT_EQ(CallSymbol(sym::game::StreamModuleOpen.address, {game::kEngineGlobals, 0x200, 4}).eax,
            0u);
  EXPECT_EQ(env().Load<u32>(game::kStreamModuleOpenCount), 1u);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorOutOfMemory));
  // The fixture closes the module at the offset it opened.
  env().Store<u32>(game::kStreamModuleOffset, testing::kStreamModuleBlockOffset);
}

}  // namespace
}  // namespace qv::streams_test
