/*
 * Feeds hand-built chunks from memory streams to the matrix and camera readers in a booted engine
 * and checks the result, the reported error and where the stream stands afterwards. OpenStruct
 * puts a marker word behind the chunk and NextWord reads it back, which shows that a reader used
 * up exactly its own chunk. Short, long, truncated and outdated chunks are covered. A second
 * fixture, with only the plugin registries open, checks that the stream-function setters fill the
 * entry of the right registry.
 */
#include "engine/pipelines/chunk_readers.h"

#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pipelines/plugin_registries.h"
#include "engine/testing/booted_engine.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"

namespace qv::chunk_readers_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
const Error kNoError{0, 0x80000000};
using testing::ChunkBytes;
using testing::HostMatrix;
using testing::Word;

// Placed directly behind a chunk; reading it next proves that the reader stopped at the chunk's
// end.
constexpr uint32_t kMarker = 0x4B52414D;

// Four rows of three floats and the flag word make 52 bytes. `extra` counts bytes, rounded up to
// whole words: 12 gives a 64-byte payload.
std::vector<uint8_t> RecordBytes(const HostMatrix& m, uint32_t flags, uint32_t extra = 0) {
  ChunkBytes bytes;
  for (const auto& row : m.rows) bytes.Words({Word(row[0]), Word(row[1]), Word(row[2])});
  bytes.Word(flags);
  // A filler unlike the sample data, so padding taken for part of the record would show.
  for (uint32_t i = 0; i < extra; i += 4) bytes.Word(0xEEEEEEEE);
  return bytes.bytes();
}

class ChunkReaders : public testing::BootedEngineFixture {
 protected:
  // A struct chunk of the payload followed by a marker word.
  uint32_t OpenStruct(const std::vector<uint8_t>& payload, uint32_t version = 0x33002) {
    return OpenMemoryRead(ChunkBytes().Chunk(1, payload, version).Word(kMarker).bytes());
  }
  uint32_t NextWord(uint32_t stream) {
    const uint32_t word = Allocate(4);
    EXPECT_EQ(CallNamed("game::StreamRead", {stream, word, 4}), 4u);
    return env().Load<u32>(word);
  }
};

TEST_F(ChunkReaders, ReadMatrixChunkReadsWhatTheEngineWrote) {
  // Bits 0 and 1 of the flag word are clear, so the matrix comes back without normalising and with
  // flags of 0.
  const uint32_t m = Plant(Sample(), 0x20000);
  const uint32_t out = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::MatrixStreamWrite", {m, out}), m);
  const std::vector<uint8_t> written = CloseMemory(out);
  // An outer header of 12 bytes, the struct chunk's header of 12 and the record of 52.
  ASSERT_EQ(written.size(), 76u);
  // Drops the outer header: the reader starts at the struct chunk inside the matrix chunk.
  const uint32_t in = OpenMemoryRead(std::vector<uint8_t>(written.begin() + 12, written.end()));
  // Matrix 0 asks the reader to make one, which the test then has to destroy.
  const uint32_t read = CallNamed("game::ReadMatrixChunk", {in, 0});
  ASSERT_NE(read, 0u);
  EXPECT_EQ(Read(read), Sample());
  EXPECT_EQ(env().Load<u32>(read + 12), 0u);
  Close(in);
  CallNamed("game::MatrixDestroy", {read});
}

TEST_F(ChunkReaders, ReadMatrixChunkReOrthonormalisesOnlyForFlagWordThree) {
  HostMatrix skewed = HostMatrix::Identity();
  // The squared length of this row is 1.0404 + 0.0009 = 1.0413, so normalising visibly changes it.
  skewed.rows[0] = {1.02f, 0.03f, 0};
  skewed.rows[3] = {4, 5, 6};
  // Only bits 0 and 1 count: 3, 0x20003 and 7 all cut down to 3 and normalise, while 1 and 2 leave
  // the rows as they were.
  for (uint32_t flags : {3u, 1u, 2u, 0x20003u, 7u}) {
    const uint32_t m = Plant(HostMatrix::Identity(), 0x5A5A0000);
    // The fourth words of rows 1 to 3 are not in the record. Each gets its own value here and must
    // still have it after the read, with or without normalising.
    for (uint32_t word : {0x1Cu, 0x2Cu, 0x3Cu}) env().Store<u32>(m + word, 0xC0DE0000 | word);
    const uint32_t in = OpenStruct(RecordBytes(skewed, flags));
    EXPECT_EQ(CallNamed("game::ReadMatrixChunk", {in, m}), m);
    const HostMatrix got = Read(m);
    EXPECT_EQ(got.flags, flags & 3) << flags;
    if ((flags & 3) == 3) {
      const auto& r = got.rows[0];
      EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1.0f, 1e-5f);
      EXPECT_NE(got, skewed);
    } else {
      EXPECT_EQ(got, skewed) << flags;
    }
    for (uint32_t word : {0x1Cu, 0x2Cu, 0x3Cu})
      EXPECT_EQ(env().Load<u32>(m + word), 0xC0DE0000 | word);
    EXPECT_EQ(NextWord(in), kMarker);
    Close(in);
  }
}

TEST_F(ChunkReaders, ReadMatrixChunkRefusesAnOldVersionAndCutsALongPayload) {
  const uint32_t m = Plant(HostMatrix::Identity(), 0x20003);
  // A struct chunk with a complete payload, so the version is the only reason to refuse it.
  const uint32_t old = OpenStruct(RecordBytes(Sample(), 0), 0x30FFF);
  EXPECT_EQ(CallNamed("game::ReadMatrixChunk", {old, m}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000004}));
  EXPECT_EQ(Read(m), HostMatrix::Identity());
  // The flag word is compared as well as the rows: a refused chunk changes nothing in the given
  // matrix.
  EXPECT_EQ(env().Load<u32>(m + 12), 0x20003u);
  Close(old);

  // 64 bytes of payload: the reader takes 52 and must step over 12 to reach the marker.
  const uint32_t long_payload = OpenStruct(RecordBytes(Sample(), 0, 12));
  EXPECT_EQ(CallNamed("game::ReadMatrixChunk", {long_payload, m}), m);
  EXPECT_EQ(Read(m), Sample());
  EXPECT_EQ(NextWord(long_payload), kMarker);
  Close(long_payload);

  // Keeps the header and 40 of the 52 payload bytes. The header still promises 52, so the failure
  // comes from the read and not from the size.
  const uint32_t truncated =
      OpenMemoryRead(ChunkBytes().Chunk(1, RecordBytes(Sample2(), 0)).Truncate(12 + 40).bytes());
  EXPECT_EQ(CallNamed("game::ReadMatrixChunk", {truncated, m}), 0u);
  EXPECT_EQ(Read(m), Sample());  // the given matrix is not touched
  EXPECT_NE(TakeError(), kNoError);
  Close(truncated);
}

TEST_F(ChunkReaders, ReadMatrixRecordChunkCountsTheWholeChunkAndSkipsItsRest) {
  const uint32_t record = Allocate(52);
  const uint32_t total = Allocate(4);
  const uint32_t in = OpenStruct(RecordBytes(Sample(), 0x20003, 12));
  EXPECT_EQ(CallNamed("game::ReadMatrixRecordChunk", {in, record, total}), record);
  // 52 + 12 bytes of payload and 12 of header.
  EXPECT_EQ(env().Load<u32>(total), 76u);
  // The raw record keeps its whole flag word, 0x20003, where ReadMatrixChunk would keep only the
  // low two bits.
  EXPECT_EQ(GuestBytes(record, 52), RecordBytes(Sample(), 0x20003));
  EXPECT_EQ(NextWord(in), kMarker);
  Close(in);
}

TEST_F(ChunkReaders, ReadMatrixRecordChunkRefusesAShortPayloadBeforeReading) {
  // A recognisable fill: the size check comes before the clearing, so not even zeros may reach the
  // buffer.
  const std::vector<uint8_t> sentinel(52, 0x77);
  const uint32_t record = EngineFixture::PlantBytes(sentinel.data(), 52);
  const uint32_t total = PlantWords({0x1234});
  std::vector<uint8_t> short_payload = RecordBytes(Sample(), 0);
  // 40 bytes of the 52 that a record needs, with the marker behind them for a careless read to run
  // into.
  short_payload.resize(40);
  const uint32_t in = OpenStruct(short_payload);
  EXPECT_EQ(CallNamed("game::ReadMatrixRecordChunk", {in, record, total}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x8000001A}));
  EXPECT_EQ(GuestBytes(record, 52), sentinel);
  EXPECT_EQ(env().Load<u32>(total), 0x1234u);
  Close(in);
}

TEST_F(ChunkReaders, CameraParametersReadTakesTheRecordOfItsChunk) {
  // Ten words, 40 bytes, of which the record takes the first eight. The remaining 8 are skipped,
  // and the size word gets 40 + 12 = 52.
  std::vector<uint8_t> payload = ChunkBytes().Words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).bytes();
  const uint32_t record = Allocate(32);
  const uint32_t size = Allocate(4);
  const uint32_t in = OpenStruct(payload);
  EXPECT_EQ(CallNamed("game::CameraParametersRead", {in, record, size}), record);
  EXPECT_EQ(GuestBytes(record, 32), std::vector<uint8_t>(payload.begin(), payload.begin() + 32));
  EXPECT_EQ(env().Load<u32>(size), 52u);
  EXPECT_EQ(NextWord(in), kMarker);
  Close(in);

  // The stream ends 20 bytes into a 32-byte payload.
  const uint32_t ended = OpenMemoryRead(ChunkBytes().Chunk(1, payload).Truncate(12 + 20).bytes());
  EXPECT_EQ(CallNamed("game::CameraParametersRead", {ended, record, size}), 0u);
  Close(ended);
  TakeError();

  // A 20-byte payload followed by more data: refused before anything is read.
  const std::vector<uint8_t> sentinel(32, 0x77);
  const uint32_t kept = EngineFixture::PlantBytes(sentinel.data(), 32);
  // The size word says 20, below the 32 of a record, so the buffer must keep its fill.
  payload.resize(20);
  const uint32_t short_in = OpenStruct(payload);
  EXPECT_EQ(CallNamed("game::CameraParametersRead", {short_in, kept, size}), 0u);
  EXPECT_EQ(GuestBytes(kept, 32), sentinel);
  EXPECT_EQ(TakeError(), (Error{0, 0x8000001A}));
  Close(short_in);
}

// The plugin stream-function setters of frames and cameras reach their registries.
class PluginStreamSetters : public testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The registry words of the camera have to be in place before the registries are opened;
    // 0x2E1C00 is the address that the test below passes as its registry.
    const testing::ImageDatum camera[] = {testing::ImageWords(0x2E1C00, {0x94, 0x94, 0, 0, 0, 0})};
    PlantImageData(camera);
    ASSERT_EQ(CallNamed("game::PluginRegistriesOpen", {}), 1u);
  }
  void TearDown() override {
    // Closed while the engine's memory is still there, before the base class takes it down.
    CallNamed("game::PluginRegistriesClose", {});
    EngineFixture::TearDown();
  }
};

TEST_F(PluginStreamSetters, FrameAndCameraSetPluginStreamFnsFillTheirRegistrysEntry) {
  // The same steps run for frames and for cameras; only the registry and the names of the two
  // setters differ.
  for (const auto& [registry, streams, post_read] :
       {std::tuple{game::kFrameRegistry, "game::FrameSetPluginStreamFns",
                   "game::FrameSetPluginPostReadFn"},
        std::tuple{0x2E1C00u, "game::CameraSetPluginStreamFns",
                   "game::CameraSetPluginPostReadFn"}}) {
    // No plugin 0x77 is registered yet, so the setter finds no entry and gives -1.
    EXPECT_EQ(CallNamed(streams, {0x77, 1, 2, 3}), 0xFFFFFFFFu);
    const uint32_t offset = CallNamed("game::PluginRegistryAdd", {registry, 8, 0x77, 0, 0, 0});
    // Once the plugin is added, both setters return the offset that PluginRegistryAdd gave it.
    EXPECT_EQ(CallNamed(streams, {0x77, 0x111, 0x222, 0x333}), offset);
    EXPECT_EQ(CallNamed(post_read, {0x77, 0x444}), offset);
    const game::PluginEntry e =
        env()[Guest<game::PluginEntry>{env()[Guest<game::PluginRegistry>{registry}].first_entry()}];
    // The functions are never called. Four different numbers are enough to show that each one
    // landed in its own field and that the post-read setter left the other three alone.
    EXPECT_EQ(e.read().Get().address, 0x111u);
    EXPECT_EQ(e.write().Get().address, 0x222u);
    EXPECT_EQ(e.stream_size().Get().address, 0x333u);
    EXPECT_EQ(e.post_read().Get().address, 0x444u);
  }
}

}  // namespace
}  // namespace qv::chunk_readers_test
