/*
 * Runs the engine's chunk functions in guest memory and checks the bytes, return values and
 * recorded errors they leave. A chunk here is a 12-byte header of type, payload size and packed
 * version word, followed by its payload. Input is built with ChunkBytes or spelled out for
 * ParseBytes and reaches the engine through memory or callback streams; written output is compared
 * byte for byte. TakeError also clears the recorded error, so it has to follow the call it judges,
 * before another call can record its own.
 */
#include "engine/core/chunks.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "symbols/engine/core.h"

namespace qv::chunks_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
// Each pair is a module and an error code. This one is what TakeError gives when nothing was
// raised, so comparing with it proves that a call stayed silent.
const Error kNoError{0, 0x80000000};
const Error kBadVersion{0, game::kErrorBadVersion};
const Error kReadFailed{0, game::kErrorReadFailed};
using testing::ChunkBytes;
using testing::ParseBytes;

// The aliases after the class all name this one fixture, so each test reports under its own
// subject while sharing the same helpers and engine setup.
class Chunks : public testing::EngineFixture {
 protected:
  // The default version and build pack to 0x0C02FFFF, stored little-endian as the FF FF 02 0C seen
  // in the expected bytes. The result is the stream itself on success.
  uint32_t WriteHeader(uint32_t stream, uint32_t type, uint32_t size, uint32_t version = 0x33002,
                       uint32_t build = 0xFFFF) {
    return CallSymbol(sym::game::StreamWriteChunkHeader.address,
                      {stream, type, size, version, build})
        .eax;
  }
  // What one search returned, with the two words it may have written through its out pointers.
  struct Found {
    uint32_t result;
    uint32_t size;
    uint32_t version;
  };
  // Both out words start as 0xEEEEEEEE, so a failed search that leaves them alone can be told from
  // one that stored a value.
  Found Find(uint32_t stream, uint32_t type) {
    const Guest<u32> size = Plant<u32>(0xEEEEEEEE);
    const Guest<u32> version = Plant<u32>(0xEEEEEEEE);
    // The call is finished before the two words are loaded, because they hold the search's answer
    // only afterwards.
    const uint32_t result = CallSymbol(sym::game::StreamFindChunk.address,
                                       {stream, type, size.address, version.address})
                                .eax;
    return {result, env()[size], env()[version]};
  }
  uint32_t Text(std::string_view text) { return PlantString(text); }
};

using StreamWriteChunkHeader = Chunks;
using StreamReadChunkHeader = Chunks;
using StreamFindChunk = Chunks;
using StreamReadChunkInfo = Chunks;
using StringChunkSize = Chunks;
using StreamWriteStringChunk = Chunks;
using StreamReadStringChunk = Chunks;
using StreamReadWideStringPayload = Chunks;
using StreamWriteInt32s = Chunks;
using StreamWritePlain = Chunks;
using StreamReadInt32s = Chunks;
using ChunkTree = Chunks;

TEST_F(StreamWriteChunkHeader, PacksTheEngineVersionAndBuild) {
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(WriteHeader(stream, 3, 0x40), stream);
  // CloseMemory hands back everything written, so this also shows that a header is exactly 12
  // bytes and that the size 0x40 is only recorded, with no payload added.
  EXPECT_EQ(CloseMemory(stream), ParseBytes("03 00 00 00 40 00 00 00 FF FF 02 0C"));
  // The build's high bits are dropped; the version's bits 7..6 are not kept.
  const uint32_t masked = OpenMemoryWrite();
  // Version 0x310C0 has bits 7 and 6 set and is expected back as 0x31000; build 0x12345 keeps its
  // low 16 bits, 0x2345.
  EXPECT_EQ(WriteHeader(masked, 3, 0, 0x310C0, 0x12345), masked);
  EXPECT_EQ(CloseMemory(masked),
            ChunkBytes().Header(3, 0, game::PackChunkVersion(0x31000, 0x2345)).bytes());
}

TEST_F(StreamReadChunkHeader, UnpacksOldAndNewVersionWords) {
  // In these cases a word with an empty upper half is the old form: the version is the word
  // shifted left by 8 and the build is 0, so 0x0310 gives 0x31000 and 0xFFFF gives 0xFFFF00. With
  // the upper half in use, 0x0C02FFFF splits into version 0x33002 and build 0xFFFF.
  struct Case {
    uint32_t packed;
    uint32_t version;
    uint32_t build;
  } const cases[] = {{0x0310, 0x31000, 0}, {0x0C02FFFF, 0x33002, 0xFFFF}, {0xFFFF, 0xFFFF00, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    const uint32_t stream = OpenMemoryRead(ChunkBytes().Header(7, 0x20, c.packed).bytes());
    // Four adjacent words take type, size, version and build in that order, so one 16-byte
    // comparison covers all the outputs.
    const uint32_t words = PlantWords({0, 0, 0, 0});
    EXPECT_EQ(
        CallNamed("game::StreamReadChunkHeader", {stream, words, words + 4, words + 8, words + 12}),
        1u);
    EXPECT_EQ(GuestBytes(words, 16), ChunkBytes().Words({7, 0x20, c.version, c.build}).bytes());
    EXPECT_EQ(Close(stream), 1u);
  }
  // Out pointers may be NULL; a short header fails.
  const uint32_t stream =
      OpenMemoryRead(ChunkBytes().Header(7, 0, 0x0C02FFFF).Truncate(11).bytes());
  EXPECT_EQ(CallNamed("game::StreamReadChunkHeader", {stream, 0, 0, 0, 0}), 0u);
  EXPECT_EQ(TakeError(), Error(1, 5));  // the memory stream's own error is kept
  EXPECT_EQ(Close(stream), 1u);
  testing::RecordingCallbacks callbacks;
  // The same short header through callbacks: this stream records no error of its own, so the one
  // raised by the header reader becomes visible.
  callbacks.source = ChunkBytes().Header(7, 0, 0x0C02FFFF).Truncate(11).bytes();
  const uint32_t by_callbacks = OpenCallbacks(callbacks);
  EXPECT_EQ(CallNamed("game::StreamReadChunkHeader", {by_callbacks, 0, 0, 0, 0}), 0u);
  EXPECT_EQ(TakeError(), kReadFailed);
  EXPECT_EQ(Close(by_callbacks), 1u);
}

TEST_F(StreamFindChunk, SkipsOtherTypesWhateverTheirVersionAndTestsTheWantedOne) {
  // Twenty bytes put the end of a skipped type-3 chunk at 12 + 20 = 32, the base of the positions
  // expected in the table.
  const std::vector<uint8_t> payload(20, 0x33);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Found found;
    Error error;
    // Where the stream must stand after the search: just past the wanted header on success, and
    // past the last header or at the end of the data on failure.
    uint32_t position;
  };
  // The wanted type is 7. Its header follows the 32 bytes of the skipped chunk, so the stream
  // stops at 32 + 12 = 44, even when the version is refused, because the header has been consumed
  // by then. The size of 100 in a 16-byte stream stops at 16 and not at 112. The size near 4 GB
  // likewise stops at the end, 12 + 12 + 20 = 44, without finding the type-7 chunk it claims to
  // cover.
  const Case cases[] = {
      {"a type-3 chunk skipped",
       ChunkBytes().Chunk(3, payload).Open(7).Word(1).Close().bytes(),
       {1, 4, 0x33002},
       kNoError,
       44},
      {"a skipped chunk of version 0x34000",
       ChunkBytes().Chunk(3, payload, 0x34000).Open(7, 0x31000).Word(1).Close().bytes(),
       {1, 4, 0x31000},
       kNoError,
       44},
      {"the wanted chunk of version 0x34000",
       ChunkBytes().Chunk(3, payload).Open(7, 0x34000).Word(1).Close().bytes(),
       {0, 0xEEEEEEEE, 0xEEEEEEEE},
       kBadVersion,
       44},
      {"the end of the stream",
       ChunkBytes().Chunk(3, payload).bytes(),
       {0, 0xEEEEEEEE, 0xEEEEEEEE},
       {1, 5},
       32},
      {"a size past the end",
       ChunkBytes().Header(3, 100, 0x0C02FFFF).Word(0).bytes(),
       {0, 0xEEEEEEEE, 0xEEEEEEEE},
       {1, 5},
       16},
      // A size near 4 GB must not wrap the position back to the same header (12 +
      // 0xFFFFFFF4 is 0 in 32 bits), which the search would read for ever.
      {"a size near 4 GB",
       ChunkBytes().Header(3, 0xFFFFFFF4, 0x0C02FFFF).Chunk(7, payload).bytes(),
       {0, 0xEEEEEEEE, 0xEEEEEEEE},
       {1, 5},
       44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t stream = OpenMemoryRead(c.bytes);
    const Found found = Find(stream, 7);
    EXPECT_EQ(found.result, c.found.result);
    EXPECT_EQ(found.size, c.found.size);
    EXPECT_EQ(found.version, c.found.version);
    EXPECT_EQ(TakeError(), c.error);
    EXPECT_EQ(u32{StreamAt(stream).position()}, c.position);
    EXPECT_EQ(Close(stream), 1u);
  }
  // A stream that records nothing of its own at its end shows the header's error.
  testing::RecordingCallbacks callbacks;
  callbacks.source = ChunkBytes().Chunk(3, payload).bytes();
  const uint32_t by_callbacks = OpenCallbacks(callbacks);
  EXPECT_EQ(Find(by_callbacks, 7).result, 0u);
  // The search passes over the payload with a single skip of its full 20 bytes.
  EXPECT_EQ(callbacks.skips, std::vector<uint32_t>{20});
  EXPECT_EQ(TakeError(), kReadFailed);
  EXPECT_EQ(Close(by_callbacks), 1u);
}

TEST_F(StreamReadChunkInfo, FillsTheRecordWithTheTypesFlag) {
  // The types sit on both sides of the range limits: 1 and 26 are the ends, while 0 and 27 fall
  // outside.
  for (const uint32_t type : {1u, 2u, 25u, 26u, 27u, 0u}) {
    SCOPED_TRACE(type);
    const uint32_t stream = OpenMemoryRead(ChunkBytes().Header(type, 8, 0x0310).bytes());
    const uint32_t info = Allocate(20);
    EXPECT_EQ(CallNamed("game::StreamReadChunkInfo", {stream, info}), stream);
    // Inside 1 to 26 the flag is set for odd types, so 25 gives 1 and 26 gives 0. Type 27 is odd
    // but out of range and gives 0.
    const uint32_t flag = type >= 1 && type <= 26 ? type % 2 : 0;
    // The record is five words: type, size, version, build and flag. The old-form word 0x0310
    // gives version 0x31000 and build 0.
    EXPECT_EQ(GuestBytes(info, 20), ChunkBytes().Words({type, 8, 0x31000, 0, flag}).bytes());
    EXPECT_EQ(Close(stream), 1u);
  }
  const uint32_t empty = OpenMemoryRead({});
  EXPECT_EQ(CallNamed("game::StreamReadChunkInfo", {empty, Allocate(20)}), 0u);
  EXPECT_EQ(TakeError(), Error(1, 5));  // the stream's error, recorded first, is kept
  EXPECT_EQ(Close(empty), 1u);
}

// The size is the length rounded down to a multiple of 4, plus 4, which always leaves room for the
// terminator: length 3 gives 0 + 4 = 4 and length 4 gives 4 + 4 = 8. A null text counts as empty.
TEST_F(StringChunkSize, RoundsDownToFourAndAddsFour) {
  EXPECT_EQ(CallNamed("game::StringChunkSize", {Text("")}), 4u);
  EXPECT_EQ(CallNamed("game::StringChunkSize", {Text("abc")}), 4u);
  EXPECT_EQ(CallNamed("game::StringChunkSize", {Text("abcd")}), 8u);
  EXPECT_EQ(CallNamed("game::StringChunkSize", {0}), 4u);
}

TEST_F(StreamWriteStringChunk, WritesTheTextItsTerminatorAndPadding) {
  const uint32_t stream = OpenMemoryWrite();
  const uint32_t abcd = Text("abcd");
  // Success returns the text, not the stream, unlike the header and word writers.
  EXPECT_EQ(CallNamed("game::StreamWriteStringChunk", {abcd, stream}), abcd);
  // A null text is written as an empty string chunk with four zero bytes of payload, and the
  // result is the engine's empty text instead of 0, so 0 still means failure.
  EXPECT_EQ(CallNamed("game::StreamWriteStringChunk", {0, stream}), game::kEmptyText);
  EXPECT_EQ(CloseMemory(stream), ParseBytes("02 00 00 00 08 00 00 00 FF FF 02 0C 61 62 63 64\n"
                                            "00 00 00 00 02 00 00 00 04 00 00 00 FF FF 02 0C\n"
                                            "00 00 00 00"));

  testing::RecordingCallbacks refusing;
  refusing.refuse_writes = true;
  const uint32_t refused = OpenCallbacks(refusing);
  EXPECT_EQ(CallNamed("game::StreamWriteStringChunk", {abcd, refused}), 0u);
  EXPECT_EQ(Close(refused), 1u);
}

// Unlike StreamFindChunk, which ignores the version of chunks it skips, this reader refuses the
// stream at the first header with a bad version, whatever its type.
TEST_F(StreamReadStringChunk, SkipsOtherChunksAndTestsTheVersionOfEveryHeader) {
  const std::vector<uint8_t> skipped(6, 0x11);
  const uint32_t stream =
      OpenMemoryRead(ChunkBytes().Chunk(1, skipped).StringChunk("hello").bytes());
  // A null buffer argument makes the reader allocate the text, and the caller then owns the block
  // and releases it with StringFree.
  const uint32_t text = CallNamed("game::StreamReadStringChunk", {0, stream});
  ASSERT_NE(text, 0u);
  // The block has the size of the whole payload: "hello" is 5 characters, so 4 + 4 = 8 bytes
  // including the terminator and padding.
  EXPECT_EQ(BlockSize(text), 8u);
  EXPECT_EQ(GuestBytes(text, 8), ParseBytes("68 65 6C 6C 6F 00 00 00"));
  EXPECT_EQ(CallNamed("game::StringFree", {text}), 1u);
  EXPECT_EQ(Close(stream), 1u);

  const uint32_t old =
      OpenMemoryRead(ChunkBytes().Chunk(1, skipped, 0x34000).StringChunk("hello").bytes());
  EXPECT_EQ(CallNamed("game::StreamReadStringChunk", {0, old}), 0u);
  EXPECT_EQ(TakeError(), kBadVersion);
  EXPECT_EQ(Close(old), 1u);

  // A payload cut short frees the buffer it allocated.
  const uint32_t live = LiveBlocks();
  const uint32_t cut =
      OpenMemoryRead(ChunkBytes().StringChunk("hello, world").Truncate(20).bytes());
  EXPECT_EQ(CallNamed("game::StreamReadStringChunk", {0, cut}), 0u);
  EXPECT_EQ(TakeError(), Error(1, 5));
  EXPECT_EQ(LiveBlocks(), live);
  EXPECT_EQ(Close(cut), 1u);

  // Into a caller's buffer, a long payload in 64-byte pieces.
  const std::string long_text(150, 'q');
  const uint32_t into = OpenMemoryRead(ChunkBytes().StringChunk(long_text).bytes());
  // 150 characters give a payload of 148 + 4 = 152 bytes, so the buffer fits exactly. The
  // comparison stops at 151, the text and its terminator.
  const uint32_t buffer = Allocate(152);
  EXPECT_EQ(CallNamed("game::StreamReadStringChunk", {buffer, into}), buffer);
  EXPECT_EQ(
      GuestBytes(buffer, 151),
      ChunkBytes().Bytes(std::vector<uint8_t>(150, 'q')).Bytes(std::vector<uint8_t>{0}).bytes());
  EXPECT_EQ(Close(into), 1u);
}

TEST_F(StreamReadWideStringPayload, KeepsTheLowByteOfEachCharacter) {
  const uint32_t stream =
      OpenMemoryRead(ChunkBytes().Chunk(19, ParseBytes("48 00 69 00 00 00")).bytes());
  // The wide payload has chunk type 19 and is reached through the ordinary string reader, which
  // accepts both kinds. Three 16-bit characters, 48 00, 69 00 and 00 00, become the bytes 48 69
  // 00.
  const uint32_t text = CallNamed("game::StreamReadStringChunk", {0, stream});
  ASSERT_NE(text, 0u);
  EXPECT_EQ(GuestBytes(text, 3), ParseBytes("48 69 00"));
  EXPECT_EQ(CallNamed("game::StringFree", {text}), 1u);
  EXPECT_EQ(Close(stream), 1u);
}

TEST_F(StreamWriteInt32s, WritesInPiecesOf256AndLeavesTheCallersDataAlone) {
  testing::RecordingCallbacks callbacks;
  const uint32_t stream = OpenCallbacks(callbacks);
  std::vector<uint8_t> data(600);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const uint32_t at = PlantBytes(data.data(), 600);
  EXPECT_EQ(CallNamed("game::StreamWriteInt32s", {stream, at, 600}), stream);
  // The count is in bytes: 600 is 256 + 256 + 88, so the last piece is short.
  EXPECT_EQ(callbacks.PieceSizes(), (std::vector<size_t>{256, 256, 88}));
  EXPECT_EQ(callbacks.Written(), data);
  // The guest copy must still match after the write, since callers go on using their data.
  EXPECT_EQ(GuestBytes(at, 600), data);
  EXPECT_EQ(CallNamed("game::StreamWriteInt32s", {stream, at, 0}), stream);
  // A count of 0 succeeds without reaching the write callback, so the number of writes stays at 3.
  EXPECT_EQ(callbacks.writes.size(), 3u);
  callbacks.refuse_writes = true;
  EXPECT_EQ(CallNamed("game::StreamWriteInt32s", {stream, at, 8}), 0u);
  EXPECT_EQ(Close(stream), 1u);
}

TEST_F(StreamWritePlain, ReturnsTheStreamAlsoWhenTheWriteFailed) {
  // The limit is below the 4 bytes written next, which makes both writes fail.
  files.LimitWrites(2);
  const uint32_t stream = OpenFile("plain.bin", game::kStreamWrite);
  const uint32_t data = PlantWords({0x04030201});
  // The returned stream says nothing about success here; a caller learns of the failure only from
  // the recorded error. StreamWriteInt32s gives 0 instead when its write is refused.
  EXPECT_EQ(CallNamed("game::StreamWritePlain", {stream, data, 4}), stream);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorWriteFailed));
  EXPECT_EQ(CallNamed("game::StreamWriteInt16s", {stream, data, 4}), stream);
  EXPECT_EQ(TakeError(), Error(0, game::kErrorWriteFailed));
  EXPECT_EQ(Close(stream), 1u);
}

TEST_F(StreamReadInt32s, ANullOnlyWhenNothingAtAllCame) {
  for (const char* name :
       {"game::StreamReadInt32s", "game::StreamReadPlain", "game::StreamReadInt16s"}) {
    SCOPED_TRACE(name);
    const uint32_t stream = OpenMemoryRead(ParseBytes("01 02 03"));
    const uint32_t buffer = Allocate(8);
    // Only 3 of the 8 bytes exist. The partial read still returns the stream and stores what came,
    // so a caller that needs the full count has to look at the error too.
    EXPECT_EQ(CallNamed(name, {stream, buffer, 8}), stream);
    EXPECT_EQ(TakeError(), Error(1, 5));
    EXPECT_EQ(GuestBytes(buffer, 3), ParseBytes("01 02 03"));
    // The stream is now at its end, no byte arrives, and only this case gives 0.
    EXPECT_EQ(CallNamed(name, {stream, buffer, 8}), 0u);
    EXPECT_EQ(TakeError(), Error(1, 5));  // the read's end-of-data came first
    EXPECT_EQ(Close(stream), 1u);
  }
}

// A tree as an engine object writes it: a struct chunk holding a data chunk of 32-bit
// words and a string chunk, read back through the search and the typed reads.
TEST_F(ChunkTree, WrittenIntoMemoryEqualsItsGoldenAndReadsBack) {
  const uint32_t stream = OpenMemoryWrite();
  const uint32_t words = PlantWords({0x11223344, 0xA5A5A5A5, 7});
  const uint32_t name = Text("tree");
  // A header is written before its contents, so the size has to be known in advance: the data
  // chunk is 12 + 12 bytes and the string chunk 12 + 8, together 44 or 0x2C.
  ASSERT_EQ(WriteHeader(stream, 0x10, 12 + 12 + 12 + 8), stream);
  ASSERT_EQ(WriteHeader(stream, 1, 12), stream);
  ASSERT_EQ(CallNamed("game::StreamWriteInt32s", {stream, words, 12}), stream);
  ASSERT_EQ(CallNamed("game::StreamWriteStringChunk", {name, stream}), name);
  const std::vector<uint8_t> written = CloseMemory(stream);

  const std::vector<uint8_t> golden = ParseBytes(
      "10 00 00 00 2C 00 00 00 FF FF 02 0C 01 00 00 00\n"
      "0C 00 00 00 FF FF 02 0C 44 33 22 11 A5 A5 A5 A5\n"
      "07 00 00 00 02 00 00 00 08 00 00 00 FF FF 02 0C\n"
      "74 72 65 65 00 00 00 00");
  EXPECT_EQ(testing::DumpBytes(written), testing::DumpBytes(golden));
  // The builder must agree with the hand-written bytes as well, which ties the input used by the
  // other tests to the same layout.
  EXPECT_EQ(written, ChunkBytes()
                         .Open(0x10)
                         .Open(1)
                         .Words({0x11223344, 0xA5A5A5A5, 7})
                         .Close()
                         .StringChunk("tree")
                         .Close()
                         .bytes());

  const uint32_t back = OpenMemoryRead(written);
  // Finding the struct chunk leaves the stream at the start of its payload, so the next search
  // looks at the children. Skipping the struct would pass over them all.
  EXPECT_EQ(Find(back, 0x10).result, 1u);
  const Found data = Find(back, 1);
  EXPECT_EQ(data.result, 1u);
  EXPECT_EQ(data.size, 12u);
  const uint32_t buffer = Allocate(12);
  // Reading the whole 12-byte payload leaves the stream on the string chunk's header, where the
  // string reader starts.
  EXPECT_EQ(CallNamed("game::StreamReadInt32s", {back, buffer, 12}), back);
  EXPECT_EQ(GuestBytes(buffer, 12), GuestBytes(words, 12));
  const uint32_t text = CallNamed("game::StreamReadStringChunk", {0, back});
  ASSERT_NE(text, 0u);
  EXPECT_EQ(GuestBytes(text, 5), ParseBytes("74 72 65 65 00"));
  EXPECT_EQ(CallNamed("game::StringFree", {text}), 1u);
  EXPECT_EQ(Close(back), 1u);
  EXPECT_EQ(TakeError(), kNoError);
}

}  // namespace
}  // namespace qv::chunks_test
