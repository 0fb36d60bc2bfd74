// The billboards' level-data chunk over engine memory streams: what the writer lays down,
// the reader at either side of the model version, the entry's file order, a damaged count
// and an unreadable model.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "game/bodies/billboard_objects.h"
#include "game/bodies/testing/billboard_fixture.h"
#include "symbols/game/bodies.h"

namespace qv::game::billboard_chunk_test {
namespace {

using qv::testing::ChunkBytes;
using testing::BillboardFixture;
using testing::kBillboardChunkTypeValue;
using testing::kBillboardDivisor;
using testing::kBillboardIdBase;
using testing::kUnreadableModel;

constexpr u32 kWorld = 0x5000;
// Third word of the chunk header. The writer is expected to lay it down after type and size, and
// the damaged-count test supplies it by hand.
constexpr u32 kPacked = 0x0C02FFFF;
constexpr u32 kPosition = 0x11810000;

// Floats are compared as bit patterns, so a value must come through the stream unchanged to the
// last bit.
u32 Bits(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

// A word that would run past the end reads as 0, so a short stream gives a failed size or value
// check instead of a read outside the vector.
u32 WordAt(const std::vector<u8>& b, size_t at) {
  u32 w = 0;
  if (at + 4 <= b.size()) std::memcpy(&w, b.data() + at, 4);
  return w;
}

struct Stored {
  u32 id_offset;
  f32 width, height;
  u32 colour, mode;
  f32 position[3];
};
// The ids have gaps and the last mode is neither 0 nor 1, so a reader that renumbers billboards or
// narrows the mode to a flag is caught.
constexpr Stored kThree[] = {
    {0, 8.0f, 4.0f, 0x01020304, 0, {1.0f, 2.0f, 3.0f}},
    {5, 2.0f, 6.0f, 0x0A0B0C0D, 1, {-4.0f, 5.0f, 0.5f}},
    {9, 12.0f, 1.0f, 0xFFEEDDCC, 7, {10.0f, 0.0f, -3.0f}},
};

class BillboardChunk : public BillboardFixture {
 protected:
  void PlantThree() {
    for (const Stored& s : kThree) {
      const u32 node = Create(Template(s.width, s.height, s.colour, s.mode));
      for (u32 k = 0; k < 3; ++k) env().Store<f32>(kPosition + 4 * k, s.position[k]);
      CallCdecl<u32>(sym::game::BillboardSetPosition.address, node, kPosition);
      // Creation hands out consecutive ids (base + 0, 1, 2), so the stored ones, base + 0, 5 and
      // 9, are written over them afterwards.
      NodeOf(node).id() = kBillboardIdBase + s.id_offset;
    }
  }
  std::vector<u8> WriteAll(u32 expected = 1) {
    const u32 stream = OpenWrite();
    EXPECT_EQ(CallCdecl<u32>(sym::game::BillboardsStreamWrite.address, stream), expected);
    return CloseWrite(stream);
  }
  u32 ReadAll(const std::vector<u8>& bytes) {
    const u32 stream = OpenRead(bytes);
    const u32 result = CallCdecl<u32>(sym::game::BillboardsStreamRead.address, stream, kWorld);
    CloseRead(stream);
    return result;
  }
  // As the level layer leaves list A between levels.
  void Reset() {
    // BillboardDestroyAll empties the list but leaves the count and the id counter at their old
    // values, so the three words are cleared here. Without that, the next read would start from
    // stale numbers.
    DestroyAll();
    for (const u32 w : {kBillboardListHead, kBillboardCount, kBillboardIdCounter}) {
      env().Store<u32>(w, 0);
    }
  }
  void SetVersion(u32 version) { env().Store<u32>(kLevelDataVersionWord, version); }
  // One entry as the writer lays it down.
  static void Entry(ChunkBytes& c, u32 id, f32 width, f32 height, f32 x = 0.0f) {
    // Eleven words, 44 bytes: id, mode, colour, height, width, position, carried. Height comes
    // before width, the reverse of their order in the record.
    c.Words({id, 0, 0x55667788, Bits(height), Bits(width), Bits(x), 0, 0, 0, 0, 0});
  }
  // A 12-byte header of type 16 and one marker word make 16 bytes. The marker lets a test tell
  // which chunk a model was read from.
  static void ModelChunk(ChunkBytes& c, u32 marker) { c.Open(16).Word(marker).Close(); }
};

TEST_F(BillboardChunk, ThreeBillboardsKeepTheirValuesThroughAWriteAndARead) {
  // The two versions on either side of kBillboardModelVersion: the first rebuilds the quads from
  // the records, the second reads the models from the stream.
  for (const u32 version : {0x1013u, 0x1014u}) {
    SCOPED_TRACE(version);
    PlantThree();
    const std::vector<u8> bytes = WriteAll();
    EXPECT_EQ(WordAt(bytes, 0), kBillboardChunkTypeValue);
    // The size covers the count word and three 44-byte entries, 4 + 132 = 136. The model chunks
    // lie outside this payload.
    EXPECT_EQ(WordAt(bytes, 4), 4u + 44u * 3u);
    EXPECT_EQ(WordAt(bytes, 8), kPacked);
    EXPECT_EQ(WordAt(bytes, 12), 3u);
    // The model chunks follow the entries.
    EXPECT_EQ(WordAt(bytes, 16 + 132), 16u);
    EXPECT_EQ(bytes.size(), 16u + 132u + 3u * 16u);
    Reset();
    // The version is set after the write, so it selects the reader's path over bytes that hold
    // model chunks in both passes.
    SetVersion(version);
    // Planting has already logged frame translations and geometry creations. They must go, or the
    // counts below would include them.
    ClearLog();

    EXPECT_EQ(ReadAll(bytes), 1u);
    const std::vector<u32> nodes = ListNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(Count(), 3u);
    // The counter resumes one past the highest id read: offset 9 gives 10, so a new billboard
    // cannot repeat a restored id.
    EXPECT_EQ(Counter(), 10u);
    const auto placed = CallsOf("FrameTranslate");
    ASSERT_EQ(placed.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
      const Stored& s = kThree[i];
      const Billboard b = RecordOf(nodes[i]);
      EXPECT_EQ(NodeOf(nodes[i]).id(), kBillboardIdBase + s.id_offset);
      EXPECT_EQ(b.width(), s.width);
      EXPECT_EQ(b.height(), s.height);
      EXPECT_EQ(b.colour(), s.colour);
      EXPECT_EQ(b.facing_mode(), s.mode);
      for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(b.position()[k], s.position[k]);
        EXPECT_EQ(placed[i].words[1 + k], Bits(s.position[k]));
      }
      EXPECT_EQ(placed[i].words[0], FrameOf(b.model()));
      if (version >= 0x1014) {
        EXPECT_EQ(marker_of.at(b.model()), 0x100u + i);
      } else {
        // Without a stored model the corners must follow from the entry's own width and height, in
        // the vertex order QuadCorners uses.
        const f32 w = s.width / kBillboardDivisor;
        const f32 h = s.height / kBillboardDivisor;
        EXPECT_EQ(Corners(b.model()), (std::vector<f32>{-w, -h, 0, -w, h, 0, w, h, 0, w, -h, 0}));
        EXPECT_EQ(Colours(b.model()), std::vector<u32>(4, s.colour));
      }
    }
    EXPECT_EQ(CallsOf("ModelStreamRead").size(), version >= 0x1014 ? 3u : 0u);
    EXPECT_EQ(CallsOf("GeometryCreate").size(), version >= 0x1014 ? 0u : 3u);
    EXPECT_EQ(CallsOf("ModelPartsCallbackB").size(), 3u);
    Reset();
    // The next pass expects markers from 0x100 again, so their numbering has to restart with it.
    next_marker = 0x100;
  }
}

TEST_F(BillboardChunk, AnEmptyListWritesACountOfZeroAndReadsBackNothing) {
  const std::vector<u8> bytes = WriteAll();
  // A 12-byte header and the count word are still written, so the reader finds a chunk and
  // succeeds with nothing to restore.
  EXPECT_EQ(bytes.size(), 16u);
  EXPECT_EQ(WordAt(bytes, 4), 4u);
  EXPECT_EQ(WordAt(bytes, 12), 0u);
  EXPECT_EQ(ReadAll(bytes), 1u);
  EXPECT_EQ(Head(), 0u);
  EXPECT_EQ(Count(), 0u);
}

TEST_F(BillboardChunk, EntryFieldsLandInTheirMembersInFileOrder) {
  ChunkBytes c;
  c.Open(kBillboardChunkTypeValue).Word(1);
  // Each number differs from the others, so two swapped fields cannot pass unnoticed.
  c.Words({kBillboardIdBase + 3, 1, 0x0A0B0C0D, Bits(5.5f), Bits(6.5f), Bits(1.0f), Bits(2.0f),
           Bits(3.0f), Bits(7.0f), Bits(8.0f), Bits(9.0f)});
  c.Close();
  ModelChunk(c, 0x321);
  ASSERT_EQ(ReadAll(c.bytes()), 1u);
  ASSERT_EQ(ListNodes().size(), 1u);
  const Billboard b = RecordOf(Head());
  EXPECT_EQ(NodeOf(Head()).id(), kBillboardIdBase + 3);
  EXPECT_EQ(b.facing_mode(), 1u);
  EXPECT_EQ(b.colour(), 0x0A0B0C0Du);
  EXPECT_EQ(b.height(), 5.5f);
  EXPECT_EQ(b.width(), 6.5f);
  const f32 position[] = {1.0f, 2.0f, 3.0f};
  const f32 carried[] = {7.0f, 8.0f, 9.0f};
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(b.position()[k], position[k]);
    EXPECT_EQ(b.carried()[k], carried[k]);
  }
  EXPECT_EQ(marker_of.at(b.model()), 0x321u);
  EXPECT_EQ(Counter(), 4u);
  Reset();
}

TEST_F(BillboardChunk, AStoredCountReadsNoMoreEntriesThanThePayloadHolds) {
  // Below the model version an entry needs no model chunk after it, so the streams here can end
  // with the entries.
  SetVersion(0x1013);
  struct Case {
    u32 size;
    u32 count;
    u32 read;
  };
  // The number read is the smaller of the count and the whole entries that fit: 4 + 88 + 40 leaves
  // 128 bytes after the count, which is two entries and an unused 40. Sizes 3 and 0 cannot hold
  // even the count word, and must give no entries instead of wrapping below zero.
  const Case cases[] = {
      {4 + 44 * 2, 1000000000, 2},
      // A payload size past the stream's end: the read stops where the stream does.
      {0xFFFFFFF0, 1000000000, 2},
      {4 + 44 * 2 + 40, 1000, 2},
      {4 + 44 * 2, 1, 1},
      {3, 5, 0},
      {0, 5, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    ChunkBytes c;
    // The header's size is written as given, while the stream really holds two entries in each
    // case.
    c.Header(kBillboardChunkTypeValue, k.size, kPacked).Word(k.count);
    Entry(c, kBillboardIdBase + 1, 2.0f, 2.0f);
    Entry(c, kBillboardIdBase + 2, 2.0f, 2.0f);
    EXPECT_EQ(ReadAll(c.bytes()), 1u);
    EXPECT_EQ(ListNodes().size(), k.read);
    EXPECT_EQ(Count(), k.read);
    Reset();
  }
}

TEST_F(BillboardChunk, ABillboardWhoseModelCannotBeReadIsDropped) {
  ChunkBytes c;
  c.Open(kBillboardChunkTypeValue).Word(3);
  Entry(c, kBillboardIdBase + 1, 2.0f, 2.0f, 1.0f);
  Entry(c, kBillboardIdBase + 2, 2.0f, 2.0f, 2.0f);
  Entry(c, kBillboardIdBase + 3, 2.0f, 2.0f, 3.0f);
  c.Close();
  ModelChunk(c, 0x501);
  // The failed model still uses up its place in the sequence, so the third billboard must get
  // 0x503 and not a neighbour's chunk.
  ModelChunk(c, kUnreadableModel);
  ModelChunk(c, 0x503);
  ASSERT_EQ(ReadAll(c.bytes()), 1u);
  EXPECT_EQ(ListIds(), (std::vector<u32>{kBillboardIdBase + 1, kBillboardIdBase + 3}));
  EXPECT_EQ(Count(), 2u);
  const std::vector<u32> nodes = ListNodes();
  EXPECT_EQ(NodeOf(nodes[1]).previous(), nodes[0]);
  EXPECT_EQ(marker_of.at(RecordOf(nodes[1]).model()), 0x503u);
  const auto placed = CallsOf("FrameTranslate");
  ASSERT_EQ(placed.size(), 2u);
  // The dropped billboard is never placed: the second translation carries x = 3, which belongs to
  // the third entry.
  EXPECT_EQ(placed[1].words[1], Bits(3.0f));
  // The dropped billboard's record and node went back to the heap (checked at the end).
  Reset();
}

TEST_F(BillboardChunk, TheWriterStopsAtTheFirstFailedModelAndAMissingChunkReadsNothing) {
  PlantThree();
  fail_model_write = true;
  const std::vector<u8> bytes = WriteAll(0);
  EXPECT_EQ(CallsOf("ModelStreamWrite").size(), 1u);
  // The entries go out before the first model, so the header, count and 132 bytes of entries are
  // present though no model follows them.
  EXPECT_EQ(bytes.size(), 16u + 132u);
  fail_model_write = false;
  Reset();

  ChunkBytes other;
  // A chunk of another type makes the reader return 0, unlike an empty chunk, which returns 1.
  other.Open(kBillboardChunkTypeValue + 1).Word(0).Close();
  EXPECT_EQ(ReadAll(other.bytes()), 0u);
  EXPECT_EQ(Head(), 0u);
  EXPECT_EQ(Count(), 0u);
}

}  // namespace
}  // namespace qv::game::billboard_chunk_test
