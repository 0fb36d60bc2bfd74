// The path chunk through its rows, on the engine's real streams, matrices and splines: a list
// written against bytes laid by the stream builders and read back field by field, the old
// point form, empty and colliding chunks, curve records with stored segment values, with a
// name and with a failed set-up, and damaged chunks that stop the reading with a clean heap.

#include "game/camera/path_chunk.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "game/camera/curve_paths.h"
#include "game/camera/entry_list.h"
#include "game/camera/point_paths.h"
#include "game/camera/testing/path_list_fixture.h"
#include "game/testing/fake.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"

namespace qv::game::path_chunk_test {
namespace {

using qv::testing::ChunkBytes;
using testing::Bits;
using testing::Fake;
using testing::HostPoint;
using testing::OracleRows;
using testing::OracleVec;
using testing::PathListFixture;

// Ids are given in creation order from here, so the first path made in a fresh list is kId0, the
// next kId0 + 1. The expected bytes and id lists below rest on that.
constexpr u32 kId0 = kFirstPathId;

// Four points give a curve path of four segment records in these tests, three floats each, which
// is the 12 * 4 bytes that the record sizes add.
const std::vector<OracleVec> kFour = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 2}};
const OracleRows kTurned = {OracleVec{0, 0, -1}, OracleVec{0, 1, 0}, OracleVec{1, 0, 0},
                            OracleVec{5, 6, 7}};
// The points differ in each angle and parameter, and just the first has a turned frame, so a
// swapped field or a frame taken from the wrong point shows in the bytes.
const std::vector<HostPoint> kTwo = {{{1, 2, 3}, 10.0f, 20.0f, 0.0f, kTurned},
                                     {{4, 6, 3}, -5.0f, 2.5f, 1.0f}};

// The words are copied as the host lays them in memory, with no padding between them, so n words
// give 4 * n bytes.
std::vector<u8> WordBytes(std::initializer_list<u32> words) {
  std::vector<u8> b(4 * words.size());
  std::memcpy(b.data(), std::data(words), b.size());
  return b;
}

// A chunk of one curve path named "abc.spl", its name without its zero.
std::vector<u8> NamedCurveChunk() {
  ChunkBytes c;
  // Header words are id, kind 0 for a curve, record size and name size. The size counts 16 header
  // bytes, 7 name bytes and the 12 bytes of the three words below: 28 + 7 = 35.
  c.Open(kPathChunk)
      .Words({kId0, 0, 28 + 7, 7})
      .Bytes(std::vector<u8>{'a', 'b', 'c', '.', 's', 'p', 'l'});
  // State 1, length 4.0 and no stored segment values. The record size leaves no room for a curve,
  // so the chunk ends with these words.
  c.Words({1, Bits(4.0f), 0}).Close();
  return c.bytes();
}

std::vector<u8> FloatBytes(std::initializer_list<f32> values) {
  std::vector<u8> b(4 * values.size());
  std::memcpy(b.data(), std::data(values), b.size());
  return b;
}

// Adds chunk helpers to the path list fixture. Frames and curves are laid by the engine's own
// writers, so the expected bytes follow the engine's nested chunk forms instead of a second copy
// of them here.
class PathChunk : public PathListFixture {
 protected:
  // The bytes an engine writer puts into a stream of its own.
  std::vector<u8> Written(const std::function<void(u32)>& write) {
    // The callback gets an open stream and must leave it open, since the bytes are collected when
    // it is closed here.
    const u32 stream = OpenWrite();
    write(stream);
    return CloseWrite(stream);
  }
  std::vector<u8> MatrixBytes(const OracleRows& rows) {
    const u32 m = PlantRows(rows);
    return Written([&](u32 s) { CallCdecl(sym::game::MatrixStreamWrite.address, m, s); });
  }
  // Two curves are compared by these bytes, as a curve read back lives at another address than its
  // original.
  std::vector<u8> CurveBytes(u32 curve) {
    return Written([&](u32 s) { CallCdecl(sym::game::PrimitiveStreamWrite.address, curve, s); });
  }
  // With into left at 0 the chunk is read into the fixture's own list. The stream is closed before
  // the result is returned, so block counts taken after a read do not include an open stream.
  u32 Read(const std::vector<u8>& bytes, u32 into = 0) {
    const u32 stream = OpenRead(bytes);
    const u32 r = CallThiscall(sym::game::EntryListRead.address, into ? into : list(), stream);
    Close(stream);
    return r;
  }
  // A second list lets a test read a chunk back while the originals stay in the fixture's list for
  // comparison. The test that makes one clears it itself.
  u32 NewList() {
    const u32 l = Allocate(EntryList::kSize);
    CallThiscall(sym::game::EntryListInit.address, l);
    return l;
  }
  // Floats fetched as raw words are compared bit for bit, so a changed sign of zero counts as a
  // difference.
  std::vector<u32> Words(u32 at, u32 count) {
    std::vector<u32> words;
    for (u32 i = 0; i < count; ++i) words.push_back(env().Load<u32>(at + 4 * i));
    return words;
  }
  std::string Text(u32 at) { return reinterpret_cast<const char*>(mem + at); }
  // The point record of the current form.
  void PointRecord(ChunkBytes& c, const HostPoint& p) {
    // Six floats come first: position, tilt, roll and t. The frame follows in the engine's matrix
    // stream form, unlike the old point block, which holds 16 bare floats.
    c.Bytes(FloatBytes({p.p[0], p.p[1], p.p[2], p.tilt, p.roll, p.t}));
    c.Bytes(MatrixBytes(p.frame));
  }
  // The walk follows the list's links from the head, so the result shows the order of the entries
  // as well as which ones are there.
  static std::vector<u32> IdsOf(u32 l, Env g) {
    std::vector<u32> ids;
    for (u32 e = g[Guest<EntryList>{l}].head(); e != 0; e = g[Guest<PathEntry>{e}].next()) {
      ids.push_back(g[Guest<PathEntry>{e}].id());
    }
    return ids;
  }
};

using EntryListWrite = PathChunk;
using EntryListRead = PathChunk;

// The three entries cover the record forms: points, a curve with stored segment values, and a
// curve with a name. The bytes are checked first, so a writer and a reader that err in the same
// way cannot hide each other.
TEST_F(EntryListWrite, LaysTheRecordsAsTheBuildersDoAndReadsBackTheSameList) {
  const u32 points = MakePointPath(kTwo, 1);
  const u32 stored = MakeStoredCurvePath(kFour, 2);
  const u32 named = MakeNamedCurvePath(kFour, "d:\\paths\\fly.spl", 1);
  const u32 curve = env()[Guest<CurvePath>{Payload(stored)}].curve();
  const std::vector<u8> curve_bytes = CurveBytes(curve);
  const std::vector<u8> named_bytes = CurveBytes(env()[Guest<CurvePath>{Payload(named)}].curve());
  // The engine's stream size of a curve, which the record sizes count.
  const u32 curve_size = CallCdecl(sym::game::PrimitiveStreamSize.address, curve);
  const f32 length = env()[Guest<PointPath>{Payload(Find(points))}].length();

  ChunkBytes want;
  want.Open(kPathChunk, 0x33002, 0xFFFF);
  // The size is 28 + 224 = 252: 16 header bytes, 12 for count, length and state, and 112 for each
  // of two points. The state word comes after the points, not beside the count.
  want.Words({kId0, 1, 28 + 112 * 2, 0, 2, Bits(length)});
  for (const HostPoint& p : kTwo) PointRecord(want, p);
  want.Word(1);
  // The name size is 0, so state 2, length 12.5 and the segment flag 1 follow the header at once.
  // The curve comes next and then the segment values; swapping the two would shift the reading of
  // both.
  want.Words({kId0 + 1, 0, 28 + curve_size + 12 * 4, 0, 2, Bits(12.5f), 1}).Bytes(curve_bytes);
  for (u32 i = 0; i < 4; ++i) {
    want.Bytes(FloatBytes({0.125f * static_cast<f32>(i), 1.0f, -0.25f}));
  }
  // The folder is left out of the stored name: "d:\paths\fly.spl" becomes "fly.spl", 8 bytes with
  // its zero. The flag of 0 two lines on means that no segment values follow the curve.
  want.Words({kId0 + 2, 0, 28 + curve_size + 8, 8});
  want.Bytes(std::vector<u8>{'f', 'l', 'y', '.', 's', 'p', 'l', 0});
  want.Words({1, Bits(7.75f), 0}).Bytes(named_bytes);
  want.Close();

  const u32 stream = OpenWrite();
  EXPECT_EQ(List("game::EntryListWrite", stream), 1u);
  const std::vector<u8> bytes = CloseWrite(stream);
  EXPECT_EQ(qv::testing::DumpBytes(bytes), qv::testing::DumpBytes(want.bytes()));
  EXPECT_EQ(u32{env()[Guest<PathEntry>{Find(points)}].size()}, 28u + 112 * 2);

  const u32 back = NewList();
  EXPECT_EQ(Read(bytes, back), 1u);
  Env g = env();
  EXPECT_EQ(IdsOf(back, g), (std::vector<u32>{kId0, kId0 + 1, kId0 + 2}));
  u32 e = g[Guest<EntryList>{back}].head();
  const PathEntry p = g[Guest<PathEntry>{e}];
  EXPECT_EQ(u32{p.kind()}, kPathKindPoints);
  EXPECT_EQ(u32{p.size()}, 28u + 112 * 2);
  const PointPath pp = g[Guest<PointPath>{p.payload()}];
  EXPECT_EQ(s32{pp.count()}, 2);
  EXPECT_EQ(f32{pp.length()}, length);
  EXPECT_EQ(u32{pp.state()}, 1u);
  // This pointer steps through the source path along with the loop. Ending at 0 after the loop
  // proves that both chains have the same number of points.
  u32 original = env()[Guest<PointPath>{Payload(Find(points))}].first();
  for (u32 at = pp.first(); at != 0; at = g[Guest<PathPoint>{at}].next()) {
    const PathPoint a = g[Guest<PathPoint>{at}];
    const PathPoint o = g[Guest<PathPoint>{original}];
    // Five words from the position on cover x, y, z, tilt and roll.
    EXPECT_EQ(Words(a.position().address, 5), Words(o.position().address, 5));
    EXPECT_EQ(f32{a.t()}, f32{o.t()});
    // Rows are compared by their three floats. The fourth word of a row is not part of the vector;
    // in the first row it carries the matrix type bits.
    for (u32 r = 0; r < 4; ++r) {
      EXPECT_EQ(ReadVec(a.frame().address + 16 * r), ReadVec(o.frame().address + 16 * r)) << r;
    }
    original = o.next();
  }
  EXPECT_EQ(original, 0u);
  e = p.next();
  const CurvePath s = g[Guest<CurvePath>{g[Guest<PathEntry>{e}].payload()}];
  EXPECT_EQ(u32{g[Guest<PathEntry>{e}].kind()}, kPathKindCurve);
  EXPECT_EQ(u32{s.state()}, 2u);
  EXPECT_EQ(f32{s.length()}, 12.5f);
  EXPECT_EQ(u32{s.from_stream()}, 1u);
  // Twelve words are the three floats of each of the four segments.
  EXPECT_EQ(Words(s.segments(), 12),
            Words(env()[Guest<CurvePath>{Payload(stored)}].segments(), 12));
  EXPECT_EQ(CurveBytes(s.curve()), curve_bytes);
  e = g[Guest<PathEntry>{e}].next();
  const CurvePath n = g[Guest<CurvePath>{g[Guest<PathEntry>{e}].payload()}];
  EXPECT_EQ(Text(n.name()), "fly.spl");
  EXPECT_EQ(std::count(copies.begin(), copies.end(), kBaseFolder), 1);
  EXPECT_EQ(u32{n.state()}, 1u);
  EXPECT_EQ(f32{n.length()}, 7.75f);
  EXPECT_EQ(u32{n.from_stream()}, 0u);
  EXPECT_EQ(CurveBytes(n.curve()), named_bytes);
  EXPECT_EQ(CallThiscall(sym::game::EntryListClear.address, back), 1u);
}

// The id kId0 + 7 is not one the empty list would give first, so finding the path by it shows that
// the stored id was kept. The samples are then checked against the host's own computation.
TEST_F(EntryListRead, GivesAPathThatSamplesByIdToTheOraclesPositionsAndFrames) {
  const std::vector<HostPoint> points = {{{0, 0, 0}, 0.0f, 0.0f, 0.0f, kTurned},
                                         {{4, 2, 0}, 30.0f, -10.0f, 0.4f, kTurned},
                                         {{4, 6, 3}, -20.0f, 45.0f, 1.0f}};
  // The chunk's size is the sum of its records' sizes, which count 112 bytes a point.
  ChunkBytes c;
  c.Header(kPathChunk, 28 + 112 * 3, qv::testing::PackedVersion(0x33002, 0xFFFF));
  c.Words({kId0 + 7, 1, 28 + 112 * 3, 0, 3, Bits(11.0f)});
  for (const HostPoint& p : points) PointRecord(c, p);
  c.Word(1);
  EXPECT_EQ(Read(c.bytes()), 1u);
  const testing::PathOracle oracle = Oracle();
  const u32 out = Allocate(64);
  // 0, 0.4 and 1 fall on the points themselves, while 0.2 and 0.7 lie halfway through the two
  // segments, so both the ends and the interior of a segment are sampled.
  for (const f32 t : {0.0f, 0.2f, 0.4f, 0.7f, 1.0f}) {
    SCOPED_TRACE(t);
    OracleVec want{};
    ASSERT_NE(oracle.Evaluate(points, t, &want), -1);
    EXPECT_NE(List("game::EntryOperationA", kId0 + 7, t, out), 0u);
    EXPECT_EQ(ReadVec(out), want);
    const auto frame = oracle.Frame(points, t);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(List("game::EntryOperationB", kId0 + 7, t, out), 1u);
    EXPECT_EQ(ReadRows(out), *frame);
  }
}

// An empty list still writes a chunk, one with no payload, and counts as success. Stream 0 gives 0
// from both the writer and the reader.
TEST_F(EntryListWrite, WritesAnEmptyListAndRefusesWithoutAStream) {
  EXPECT_EQ(List("game::EntryListWrite", u32{0}), 0u);
  const u32 stream = OpenWrite();
  EXPECT_EQ(List("game::EntryListWrite", stream), 1u);
  EXPECT_EQ(CloseWrite(stream), ChunkBytes().Open(kPathChunk).Close().bytes());
  EXPECT_EQ(List("game::EntryListRead", u32{0}), 0u);
}

TEST_F(EntryListWrite, LeavesOutAnEntryWithoutPayload) {
  MakePointPath(kTwo, 1);
  const u32 curve = env()[Guest<PathEntry>{MakeStoredCurvePath(kFour)}].id();
  // The offset copy joins the list as an entry without payload, so the list holds three entries
  // while the chunk gets two records.
  const u32 copy = List("game::EntryCopyOffset", curve, 1.0f, 0.0f, 0.0f);
  const u32 stream = OpenWrite();
  EXPECT_EQ(List("game::EntryListWrite", stream), 1u);
  const std::vector<u8> bytes = CloseWrite(stream);
  const u32 back = NewList();
  EXPECT_EQ(Read(bytes, back), 1u);
  EXPECT_EQ(IdsOf(back, env()), (std::vector<u32>{kId0, kId0 + 1}));
  EXPECT_EQ(CallThiscall(sym::game::EntryListClear.address, back), 1u);
  EXPECT_EQ(CallCdecl(sym::game::PointPathInit.address, Find(copy)), 1u);
}

// 0x80001004 is greater than 0x1003 as an unsigned number but negative as a signed one. Expecting
// the old point block for it pins the comparison as signed.
TEST_F(EntryListRead, ChoosesThePointFormByTheSignedVersionWord) {
  // The old block is 112 bytes: position, tilt and roll at 0, the matrix at 32 and t at 96. Bytes
  // 20 to 31 and 100 to 111 keep the 0xEE filler, so copying the block whole would be noticed.
  std::vector<u8> block(112, 0xEE);
  const std::vector<u8> head = FloatBytes({1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
  std::copy(head.begin(), head.end(), block.begin());
  for (u32 i = 0; i < 16; ++i) {
    const std::vector<u8> w = FloatBytes({static_cast<f32>(i) + 0.5f});
    std::copy(w.begin(), w.end(), block.begin() + 32 + 4 * i);
  }
  const std::vector<u8> t = FloatBytes({0.25f});
  std::copy(t.begin(), t.end(), block.begin() + 96);
  for (const u32 version : {0x1003u, 0x1002u, 0x80001004u}) {
    SCOPED_TRACE(version);
    SetVersion(version);
    ChunkBytes c;
    c.Open(kPathChunk).Words({0x8000044, 1, 28 + 112, 0, 1, Bits(9.0f)}).Bytes(block).Word(1);
    c.Close();
    EXPECT_EQ(Read(c.bytes()), 1u);
    const u32 e = Find(0x8000044);
    ASSERT_NE(e, 0u);
    const u32 point = env()[Guest<PointPath>{Payload(e)}].first();
    const PathPoint p = env()[Guest<PathPoint>{point}];
    EXPECT_EQ(Words(p.position().address, 5),
              (std::vector<u32>{Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(4.0f), Bits(5.0f)}));
    for (u32 i = 0; i < 16; ++i) {
      EXPECT_EQ(env().Load<f32>(p.frame().address + 4 * i), static_cast<f32>(i) + 0.5f);
    }
    EXPECT_EQ(f32{p.t()}, 0.25f);
    // The block's unused words stay out of the point.
    EXPECT_EQ(env().Load<u32>(point + 24), 0xCDCDCDCDu);
    EXPECT_EQ(env().Load<u32>(point + 104), 0xCDCDCDCDu);
    // The same id is used in each round, so the list is emptied for the next lookup to find the
    // new entry and not this one.
    EXPECT_EQ(List("game::EntryListClear"), 1u);
  }
}

TEST_F(EntryListRead, GivesZeroForAnEmptyOrMissingChunk) {
  // An empty chunk reads as 0 although writing an empty list gives 1, so a caller cannot take 0
  // from the reader as proof of damage.
  EXPECT_EQ(Read(ChunkBytes().Open(kPathChunk).Close().bytes()), 0u);
  EXPECT_EQ(Read(ChunkBytes().Open(0x26AA60A).Word(0).Close().bytes()), 0u);
  EXPECT_EQ(env()[Guest<EntryList>{list()}].head(), 0u);
}

// The two made paths hold kId0 and kId0 + 1, and the chunk brings the same ids in reverse order.
// The reader appends them unchanged, without renumbering or replacing, so ids in a list need not
// be unique.
TEST_F(EntryListRead, KeepsStoredIdsThatCollideWithGivenOnes) {
  MakePointPath({});
  MakePointPath({});
  ChunkBytes c;
  c.Open(kPathChunk);
  c.Words({kId0 + 1, 1, 28, 0, 0, 0, 1}).Words({kId0, 1, 28, 0, 0, 0, 1});
  c.Close();
  EXPECT_EQ(Read(c.bytes()), 1u);
  EXPECT_EQ(Ids(), (std::vector<u32>{kId0, kId0 + 1, kId0 + 1, kId0}));
}

// A record of a kind the list does not know is read as a point path, and its entry is one:
// its release frees the points instead of taking the payload for a curve's.
TEST_F(EntryListRead, TakesARecordOfAnotherKindForAPointPath) {
  ChunkBytes c;
  c.Header(kPathChunk, 28 + 112, qv::testing::PackedVersion(0x33002, 0xFFFF));
  // Kind 5 is neither a curve's 0 nor a point path's 1. The rest of the record is a valid point
  // path with one point, 28 + 112 = 140 bytes.
  c.Words({kId0, 5, 28 + 112, 0, 1, Bits(3.0f)});
  PointRecord(c, kTwo[1]);
  c.Word(1);
  EXPECT_EQ(Read(c.bytes()), 1u);
  EXPECT_EQ(u32{env()[Guest<PathEntry>{Find(kId0)}].kind()}, kPathKindPoints);
  EXPECT_EQ(List<s32>("game::EntryGetPointCount", kId0), 1);
  EXPECT_EQ(List("game::EntryListClear"), 1u);
}

TEST_F(EntryListRead, CountsNoSegmentsForStoredValuesWithoutACurve) {
  ChunkBytes c;
  // A size of 28 leaves nothing for a curve, yet the segment flag is 1. The flag is kept as read,
  // and the count must come out as 0 instead of following a null curve.
  c.Open(kPathChunk).Words({kId0 + 3, 0, 28, 0, 1, Bits(2.0f), 1}).Close();
  EXPECT_EQ(Read(c.bytes()), 1u);
  const CurvePath p = env()[Guest<CurvePath>{Payload(Find(kId0 + 3))}];
  EXPECT_EQ(u32{p.curve()}, 0u);
  EXPECT_EQ(f32{p.length()}, 2.0f);
  EXPECT_EQ(u32{p.from_stream()}, 1u);
  EXPECT_EQ(List<s32>("game::EntryGetPointCount", kId0 + 3), 0);
}

TEST_F(EntryListRead, DropsACurvePathWhoseSetUpFailsAndReadsOn) {
  const u32 curve = MakeCurve(kFour);
  const std::vector<u8> curve_bytes = CurveBytes(curve);
  const u32 size = static_cast<u32>(curve_bytes.size());
  struct Case {
    const char* init;
    bool stored;
  };
  // The record's form decides which set-up runs: without a name it is CurvePathInit, with one
  // CurvePathInitFromFile. Each is made to fail in turn.
  for (const Case& k :
       {Case{"game::CurvePathInit", true}, Case{"game::CurvePathInitFromFile", false}}) {
    SCOPED_TRACE(k.init);
    ChunkBytes c;
    c.Open(kPathChunk);
    if (k.stored) {
      c.Words({kId0 + 5, 0, 28 + size + 48, 0, 1, 0, 1}).Bytes(curve_bytes);
      // These 48 bytes belong to the dropped path. If they were not passed over, the next record's
      // header would be read from the middle of them.
      for (u32 i = 0; i < 12; ++i) c.Word(Bits(99.0f));
    } else {
      c.Words({kId0 + 5, 0, 28 + size + 4, 4}).Bytes(std::vector<u8>{'a', '.', 's', 0});
      c.Words({1, 0, 0}).Bytes(curve_bytes);
    }
    c.Words({kId0 + 6, 1, 28, 0, 0, Bits(3.0f), 1}).Close();
    // Counted after the test's own curve was made, so the difference at the end comes from the
    // read and the clear alone.
    const u32 blocks = LiveBlocks();
    {
      // The fakes last until the closing brace, so the list is checked and cleared with the real
      // rows back in place.
      Fake<u32(u32, u32)> refuse_init(sym::game::CurvePathInit.address,
                                      [](u32, u32) { return 0u; });
      Fake<u32(u32, u32, u32)> refuse_file(sym::game::CurvePathInitFromFile.address,
                                           [](u32, u32, u32) { return 0u; });
      EXPECT_EQ(Read(c.bytes()), 1u);
    }
    EXPECT_EQ(Ids(), (std::vector<u32>{kId0 + 6}));
    EXPECT_EQ(CallThiscall<f64>(sym::game::EntryGetFloats.address, list(), kId0 + 6), 3.0);
    EXPECT_EQ(List("game::EntryListClear"), 1u);
    // The curve read for it went back with it.
    EXPECT_EQ(LiveBlocks(), blocks);
  }
}

TEST_F(EntryListRead, StopsAtADamagedRecordWithTheEntriesBeforeKept) {
  const std::vector<u8> good = WordBytes({kId0, 1, 28, 0, 0, Bits(1.0f), 1});
  // The name fits its record, 28 + 2000 bytes, ends in a zero and is followed by its three words.
  // The 1024-byte path buffer is the one limit it breaks.
  std::vector<u8> long_name = WordBytes({kId0 + 1, 0, 28 + 2000, 2000});
  long_name.resize(long_name.size() + 2000, 'n');
  long_name.back() = 0;
  const std::vector<u8> words = WordBytes({1, 0, 0});
  long_name.insert(long_name.end(), words.begin(), words.end());
  // The count asks for 2 * 112 = 224 bytes where the record has room for 112, so the count must be
  // checked against the record size before points are read.
  std::vector<u8> two_points = WordBytes({kId0 + 1, 1, 28 + 112, 0, 2, 0});
  two_points.resize(two_points.size() + 112, 0);
  struct Case {
    const char* what;
    std::vector<u8> record;
    u32 claimed;  // what the chunk's size counts for the record
  };
  // The damaged records carry kId0 + 1, or would if accepted, so an entry wrongly left behind
  // shows up beside kId0 in the id list.
  const Case cases[] = {
      {"size 0", WordBytes({kId0 + 1, 1, 0, 0, 0, 0, 1}), 28},
      {"size past the chunk", WordBytes({kId0 + 1, 1, 0x1000, 0, 0, 0, 1}), 28},
      {"point count of all ones", WordBytes({kId0 + 1, 1, 28 + 112, 0, 0xFFFFFFFF, 0}), 140},
      {"two points in the room of one", two_points, 140},
      {"a name past the path buffer", long_name, 2028},
      {"a name past its record", WordBytes({kId0 + 1, 0, 28, 0x7FFFFFF0, 1, 0, 0}), 28},
      {"a short record", WordBytes({kId0 + 1, 1, 28 + 100, 0, 1, 0}), 128},
  };
  // The stream module keeps the pool block its first stream took.
  Close(OpenRead(good));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ChunkBytes c;
    // The chunk's size is set by hand, apart from the bytes that follow. The short record claims
    // 128 bytes but supplies six words, 24 bytes, so the stream runs out while its point is being
    // read.
    c.Header(kPathChunk, static_cast<u32>(good.size()) + k.claimed,
             qv::testing::PackedVersion(0x33002, 0xFFFF));
    c.Bytes(good).Bytes(k.record);
    const u32 blocks = LiveBlocks();
    EXPECT_EQ(Read(c.bytes()), 0u);
    EXPECT_EQ(Ids(), (std::vector<u32>{kId0}));
    EXPECT_EQ(List("game::EntryListClear"), 1u);
    EXPECT_EQ(LiveBlocks(), blocks);
  }
}

TEST_F(EntryListRead, EndsTheReadWhereABlockIsRefused) {
  // A named curve path: each of the read's blocks refused in turn, its name's among them.
  const std::vector<u8> bytes = NamedCurveChunk();
  // The stream module keeps the pool block its first stream took.
  Close(OpenRead(bytes));
  // FailAllocation(n) refuses the nth block from here, and 0 ends the refusing. The read's result
  // is left open; what must hold is that the list can still be cleared and no block stays behind.
  for (u32 n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const u32 blocks = LiveBlocks();
    FailAllocation(n);
    Read(bytes);
    FailAllocation(0);
    EXPECT_EQ(List("game::EntryListClear"), 1u);
    EXPECT_EQ(LiveBlocks(), blocks);
  }
}

TEST_F(EntryListRead, EndsANameWithoutItsZeroAtItsLastByte) {
  EXPECT_EQ(Read(NamedCurveChunk()), 1u);
  const CurvePath p = env()[Guest<CurvePath>{Payload(Find(kId0))}];
  // The stored size of 7 has to cover the terminator too, so the last letter gives way to it. The
  // length of 4.0 below shows that the words after the name are still read from the right place.
  EXPECT_EQ(Text(p.name()), "abc.sp");
  EXPECT_EQ(f32{p.length()}, 4.0f);
}

}  // namespace
}  // namespace qv::game::path_chunk_test
