/*
 * Checks the frame-list and camera chunks byte for byte and through round trips. Expected streams
 * are put together with ChunkBytes and compared with what the writers produce; the readers get
 * either those bytes or damaged ones. Frames come from the real engine functions, while the
 * camera's create and set functions are replaced by fakes that log their calls, so the order of
 * the setters can be checked. The failure cases also compare the number of live blocks before and
 * after, to show that a refused read leaves nothing allocated.
 */
#include "engine/pipelines/frame_streams.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/testing/booted_engine.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/image_ledger.h"
#include "symbols/engine/transforms.h"

namespace qv::frame_streams_test {
namespace {

using Error = std::pair<uint32_t, uint32_t>;
// What TakeError gives when nothing was raised. A refused parent index is expected to leave this,
// since the reader fails there without reporting an error.
const Error kNoError{0, 0x80000000};
using testing::ChunkBytes;
using testing::ImageWord;
using testing::Word;

constexpr uint32_t kCameraRegistry = 0x2E1C00;
// The fake clears the record in 4-byte steps, so this has to stay a multiple of 4: 0x94 is 37
// words.
constexpr uint32_t kCameraSize = 0x94;
using Rows = std::array<std::array<float, 3>, 4>;
constexpr Rows kIdentityRows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

// Makes one log line for a setter call. Expected lines are built by the same function, so both
// sides round the floats alike.
std::string Text(const char* what, std::initializer_list<float> values) {
  std::string line = what;
  for (float v : values) line += " " + std::to_string(v);
  return line;
}

// Lays the floats out low byte first, as the stream stores them, whatever the byte order of the
// machine running the test.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes;
  for (float v : values) {
    const uint32_t w = Word(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return bytes;
}

// Boots the engine, plants the data the readers look up and redirects the camera functions to the
// fakes below. The helpers build hierarchies, lay out expected chunks and read frames back through
// raw offsets, so a wrong layout in the code under test is not hidden by using the same accessors.
class FrameStreams : public testing::BootedEngineFixture {
 protected:
  void SetUp() override {
    BootedEngineFixture::SetUp();
    const testing::ImageDatum data[] = {
        testing::ImageWords(kCameraRegistry, {kCameraSize, kCameraSize, 0, 0, 0, 0}),
    };
    PlantImageData(data);
    // The tolerance and the determinant threshold that decide which matrix flags survive a read.
    PlantImageData(testing::LedgerData(
        {game::kFrameReadTolerance.address, game::kFrameReadDeterminantThreshold}));
    camera_record = Allocate(kCameraSize);
    FakeMethodAt(sym::game::CameraCreate.address, &FrameStreams::CameraCreateFake);
    FakeMethodAt(sym::game::CameraSetViewWindow.address, &FrameStreams::SetWindowFake);
    FakeMethodAt(sym::game::CameraSetViewOffset.address, &FrameStreams::SetOffsetFake);
    FakeMethodAt(sym::game::CameraSetNearClip.address, &FrameStreams::SetNearFake);
    FakeMethodAt(sym::game::CameraSetFarClip.address, &FrameStreams::SetFarFake);
    FakeMethodAt(sym::game::CameraSetProjection.address, &FrameStreams::SetProjectionFake);
  }
  // The camera module is another change's: a fake camera record with the module's defaults,
  // and setters that store as the module's do and record their order.
  u32 CameraCreateFake(Env& g) {
    const u32 c = camera_record;
    if (c == 0) return 0;
    // Cleared on each call, so that a second read in the same test does not start from the first
    // one's values.
    for (u32 i = 0; i < kCameraSize; i += 4) g.Store<u32>(c + i, 0);
    g.Store<u32>(c + 0x14, 1);
    g.Store<f32>(c + 0x68, 1.0f);
    g.Store<f32>(c + 0x6C, 1.0f);
    g.Store<f32>(c + 0x80, 0.05f);
    g.Store<f32>(c + 0x84, 10.0f);
    // The default distance that the near and far fakes log; it shows whether the value from the
    // chunk has been stored yet.
    g.Store<f32>(c + 0x88, 5.0f);
    camera_calls.push_back("create");
    return c;
  }
  u32 SetWindowFake(Env& g, u32 camera, u32 pair) {
    camera_calls.push_back(Text("window", {g.Load<f32>(pair), g.Load<f32>(pair + 4)}));
    // One 8-byte move carries both floats of the pair.
    g.Store<u64>(camera + 0x68, g.Load<u64>(pair));
    return camera;
  }
  u32 SetOffsetFake(Env& g, u32 camera, u32 pair) {
    camera_calls.push_back(Text("offset", {g.Load<f32>(pair), g.Load<f32>(pair + 4)}));
    g.Store<u64>(camera + 0x78, g.Load<u64>(pair));
    return camera;
  }
  u32 SetNearFake(Env& g, u32 camera, f32 value) {
    // The distance at 0x88 is stored directly by the reader, with no call to log. Logging its
    // current value here is what reveals whether that store came before or after this setter.
    camera_calls.push_back(Text("near", {value, g.Load<f32>(camera + 0x88)}));
    g.Store<f32>(camera + 0x80, value);
    return camera;
  }
  u32 SetFarFake(Env& g, u32 camera, f32 value) {
    camera_calls.push_back(Text("far", {value, g.Load<f32>(camera + 0x88)}));
    g.Store<f32>(camera + 0x84, value);
    return camera;
  }
  u32 SetProjectionFake(Env& g, u32 camera, u32 kind) {
    camera_calls.push_back("projection " + std::to_string(kind));
    // A refused kind is logged and raises an error but stores nothing, so the camera keeps the
    // kind it was created with.
    if (kind != 1 && kind != 2) {
      game::RaiseError(g, game::kBaseModule, 0x80000003);
      return 0;
    }
    g.Store<u32>(camera + 0x14, kind);
    return camera;
  }

  // One line for each fake call, in order; a test that reads twice has to clear it in between.
  std::vector<std::string> camera_calls;
  uint32_t camera_record = 0;

  uint32_t NewFrame(const Rows& rows) {
    const uint32_t f = CallNamed("game::FrameCreate", {});
    EXPECT_NE(f, 0u);
    SetRows(f, rows);
    return f;
  }
  void SetRows(uint32_t f, const Rows& rows) {
    for (uint32_t r = 0; r < 4; ++r) {
      // The matrix starts 16 bytes into the frame, and its rows are 16 bytes apart though only
      // three floats are used. Row 1, column 2 is at 16 + 16 + 8 = 40.
      for (uint32_t c = 0; c < 3; ++c) env().Store<f32>(f + 16 + 16 * r + 4 * c, rows[r][c]);
    }
  }
  Rows RowsOf(uint32_t f) {
    Rows rows{};
    for (uint32_t r = 0; r < 4; ++r) {
      for (uint32_t c = 0; c < 3; ++c) rows[r][c] = env().Load<f32>(f + 16 + 16 * r + 4 * c);
    }
    return rows;
  }
  // 0x1C is the unused fourth word of row 0: 16 + 12 = 28.
  uint32_t Flags(uint32_t f) { return env().Load<u32>(f + 0x1C); }
  game::Frame F(uint32_t f) { return env()[Guest<game::Frame>{f}]; }
  uint32_t Parent(uint32_t f) { return F(f).parent().Get().address; }
  std::vector<uint32_t> Children(uint32_t f) {
    std::vector<uint32_t> list;
    // Follows the first child and then the sibling links, so the order is the one stored in the
    // hierarchy and not the order of adding.
    for (uint32_t c = F(f).first_child().Get().address; c != 0;
         c = F(c).next_sibling().Get().address) {
      list.push_back(c);
    }
    return list;
  }
  // The planted words are a marker: a read that fails before touching the list leaves 0xBAD in
  // both.
  uint32_t NewList() { return PlantWords({0xBAD, 0xBAD}); }
  std::vector<uint32_t> Elements(uint32_t list) {
    std::vector<uint32_t> out;
    const uint32_t array = env().Load<u32>(list);
    for (uint32_t i = 0; i < env().Load<u32>(list + 4); ++i)
      out.push_back(env().Load<u32>(array + 4 * i));
    return out;
  }
  void FreeList(uint32_t list) { CallNamed("game::IntListFreeData", {list}); }
  // R{A{A1}, B} with distinct vectors.
  std::array<uint32_t, 4> Hierarchy() {
    const uint32_t r = NewFrame({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}}});
    const uint32_t a = NewFrame({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {4, 5, 6}}});
    const uint32_t b = NewFrame({{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {7, 8, 9}}});
    const uint32_t a1 = NewFrame({{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {-1, -2, -3}}});
    // B is added before A because a new child goes to the front; R's children are then A, B.
    CallNamed("game::FrameAddChild", {r, b});
    CallNamed("game::FrameAddChild", {r, a});
    CallNamed("game::FrameAddChild", {a, a1});
    return {r, a, b, a1};
  }
  // Appends one record as the file holds it: twelve floats, the parent index and the flag word, 48
  // + 4 + 4 = 56 bytes.
  static ChunkBytes& Record(ChunkBytes& bytes, const Rows& rows, int32_t parent, uint32_t flags) {
    for (const auto& row : rows) bytes.Bytes(FloatBytes({row[0], row[1], row[2]}));
    return bytes.Words({static_cast<uint32_t>(parent), flags});
  }
  // A struct chunk of frame records as the writer lays it out, and empty extensions.
  static std::vector<uint8_t> FrameListBody(const std::vector<std::pair<Rows, int32_t>>& frames,
                                            uint32_t version = 0x33002) {
    ChunkBytes bytes;
    bytes.Open(1, version).Word(static_cast<uint32_t>(frames.size()));
    // The flag word is the same for every record. The writer tests rely on it being what the
    // frames carry, while the mask test shows that the reader takes its flags from the matrix
    // instead.
    for (const auto& [rows, parent] : frames) Record(bytes, rows, parent, 0x20003);
    bytes.Close();
    // One empty extension for each frame, all after the struct chunk is closed.
    for (size_t i = 0; i < frames.size(); ++i) bytes.Chunk(3, {});
    return bytes.bytes();
  }
  // Starts the stream at the struct chunk, since the reader does not expect the outer header.
  uint32_t ReadList(const std::vector<uint8_t>& body, uint32_t list) {
    const uint32_t stream = OpenMemoryRead(body);
    const uint32_t got = CallNamed("game::FrameListStreamRead", {stream, list});
    Close(stream);
    return got;
  }
};

TEST_F(FrameStreams, ASingleRootWritesAnEightyFourBytePayload) {
  const uint32_t root = NewFrame(kIdentityRows);
  const uint32_t list = NewList();
  EXPECT_EQ(CallNamed("game::FrameListFromHierarchy", {list, root}), list);
  EXPECT_EQ(Elements(list), std::vector<uint32_t>{root});
  EXPECT_EQ(CallNamed("game::FrameListStreamSize", {list}), 84u);
  // FrameListStructSize takes its list in eax, so the register is set by hand and the call has no
  // arguments.
  ctx.eax = list;
  EXPECT_EQ(CallNamed("game::FrameListStructSize", {}), 60u);
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::FrameListStreamWrite", {list, stream}), list);
  ChunkBytes want;
  want.Open(14);
  // The body goes in after the outer header; Close then settles that chunk's size.
  for (uint8_t b : FrameListBody({{kIdentityRows, -1}})) want.Bytes(std::vector<uint8_t>{b});
  want.Close();
  EXPECT_EQ(CloseMemory(stream), want.bytes());
  FreeList(list);
}

TEST_F(FrameStreams, AHierarchyIsWrittenInListOrderAndReadBackToTheSameShape) {
  const auto [r, a, b, a1] = Hierarchy();
  const uint32_t list = NewList();
  ASSERT_EQ(CallNamed("game::FrameListFromHierarchy", {list, r}), list);
  // A1 comes last although it belongs to A, because siblings are listed before children.
  EXPECT_EQ(Elements(list), (std::vector<uint32_t>{r, a, b, a1}));
  const uint32_t stream = OpenMemoryWrite();
  ASSERT_EQ(CallNamed("game::FrameListStreamWrite", {list, stream}), list);
  const std::vector<uint8_t> written = CloseMemory(stream);
  // The second value is the parent's position in the list: A and B name R at 0, and A1 names A at
  // 1.
  const std::vector<std::pair<Rows, int32_t>> frames = {
      {RowsOf(r), -1}, {RowsOf(a), 0}, {RowsOf(b), 0}, {RowsOf(a1), 1}};
  ChunkBytes want;
  want.Open(14).Bytes(FrameListBody(frames)).Close();
  EXPECT_EQ(testing::DumpBytes(written), testing::DumpBytes(want.bytes()));
  // The outer header, the struct header with the count, four records and four empty extensions: 12
  // + 16 + 224 + 48 = 300.
  EXPECT_EQ(written.size(), 12u + 16 + 4 * 56 + 4 * 12);
  FreeList(list);

  const uint32_t read = NewList();
  // Drops the 12-byte outer header, which a caller would have consumed before calling the reader.
  const std::vector<uint8_t> body(written.begin() + 12, written.end());
  ASSERT_EQ(ReadList(body, read), read);
  const std::vector<uint32_t> got = Elements(read);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(Parent(got[0]), 0u);
  EXPECT_EQ(Children(got[0]), (std::vector<uint32_t>{got[2], got[1]}));  // added in turn: B first
  EXPECT_EQ(Children(got[1]), (std::vector<uint32_t>{got[3]}));
  EXPECT_EQ(Parent(got[3]), got[1]);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(RowsOf(got[i]), frames[i].first) << i;
  FreeList(read);
}

TEST_F(FrameStreams, FrameListStreamReadMasksTheMatrixFlagsByTheThreeMeasures) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    Rows rows;
    uint32_t flags;
  };
  // Each measure has a case that needs it. The scaled rows are perpendicular but of length 2, the
  // sheared rows are not perpendicular, and the mirrored rows are perpendicular unit vectors whose
  // determinant is -1, so only the determinant can refuse them. Moving the frame must not matter.
  const Case cases[] = {
      {"identity", kIdentityRows, 0x3},
      {"rotated and moved", {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 6, 7}}}, 0x3},
      {"scaled", {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 0}}}, 0},
      {"sheared", {{{1, 0, 0}, {0.5f, 1, 0}, {0, 0, 1}, {0, 0, 0}}}, 0},
      {"mirrored", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}, 0},
      {"NaN", {{{nan, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}, 0},
  };
  for (const Case& c : cases) {
    const uint32_t list = NewList();
    ASSERT_EQ(ReadList(FrameListBody({{c.rows, -1}}), list), list) << c.what;
    const uint32_t f = Elements(list)[0];
    EXPECT_EQ(Flags(f), c.flags) << c.what;
    FreeList(list);
  }
}

TEST_F(FrameStreams, FrameListStreamWriteFailsForAParentOutsideTheList) {
  const std::array<uint32_t, 4> frames = Hierarchy();
  // A still points at R, which is not in the array, so the very first record fails. The array is
  // planted by hand because a list made from a hierarchy has its root at the front.
  const uint32_t array = PlantWords({frames[1], frames[3]});  // A without its parent R
  const uint32_t list = PlantWords({array, 2});
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::FrameListStreamWrite", {list, stream}), 0u);
  CloseMemory(stream);
}

// Runs each damaged body through the reader and checks three things: the error reported, that no
// block stays allocated, and that the list can still be freed by its owner.
TEST_F(FrameStreams, FrameListStreamReadRefusesWhatTheFileCannotMean) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    Error error;
  };
  // Record 1 names itself, the smallest index that is refused. Record 0 has been made by then and
  // must be given back; record 2 is valid but is not reached.
  const std::vector<uint8_t> bad_parent =
      FrameListBody({{kIdentityRows, -1}, {kIdentityRows, 1}, {kIdentityRows, 0}});
  const std::vector<uint8_t> far_parent =
      FrameListBody({{kIdentityRows, -1}, {kIdentityRows, 0x3FFFFFFF}});
  std::vector<uint8_t> short_record = FrameListBody({{kIdentityRows, -1}, {kIdentityRows, 0}});
  // Header, count, the first record and 30 of the second record's 56 bytes, so the read fails with
  // one frame already made.
  short_record.resize(12 + 4 + 56 + 30);
  // The wrapping count is 0x40000001: four times that is 4 in 32 bits, so an unchecked reader
  // would get a tiny array. The negative count has no records behind it and must be refused on its
  // value alone.
  const Case cases[] = {
      {"wrapping count",
       ChunkBytes().Open(1).Word(0x40000001).Bytes(std::vector<uint8_t>(56)).Close().bytes(),
       {0, 0x80000013}},
      {"negative count", ChunkBytes().Open(1).Word(0x80000000).Close().bytes(), {0, 0x80000013}},
      {"parent not yet read", bad_parent, kNoError},
      {"parent past the array", far_parent, kNoError},
      {"short record", short_record, {1, 5}},  // the stream's own report
      {"old version", FrameListBody({{kIdentityRows, -1}}, 0x30FFF), {0, 0x80000004}},
  };
  // The stream and frame pools have their blocks before the blocks are counted.
  const uint32_t warm = NewList();
  ASSERT_EQ(ReadList(FrameListBody({{kIdentityRows, -1}}), warm), warm);
  FreeList(warm);
  for (const Case& c : cases) {
    // Taken for each case, so a leak is reported under the case that caused it.
    const uint32_t blocks = LiveBlocks();
    const uint32_t list = NewList();
    EXPECT_EQ(ReadList(c.body, list), 0u) << c.what;
    EXPECT_EQ(TakeError(), c.error) << c.what;
    EXPECT_EQ(LiveBlocks(), blocks) << c.what;
    // The old version is refused before the list is touched and keeps the marker. The other cases
    // have reached the list and must leave a count of zero.
    if (env().Load<u32>(list) != 0xBAD) {
      // Nothing left for the caller's free of the list's data to free again.
      EXPECT_EQ(env().Load<u32>(list + 4), 0u) << c.what;
      FreeList(list);
    }
  }
}

// Writes a camera, compares the bytes, then reads them back into the fake camera. The source
// camera is a separate block, so values that match at the end must have come through the stream.
TEST_F(FrameStreams, ACameraRoundTripsThroughItsChunk) {
  const uint32_t camera = Allocate(kCameraSize);
  env().Store<u32>(camera + 0x14, 2);
  const float values[] = {1.5f, 0.75f, -0.25f, 0.5f, 0.1f, 200.0f, 40.0f};
  // Camera offsets in the order of the record's floats: window, offset, near, far and distance.
  // The gap between 0x6C and 0x78 shows that the camera's layout is not the record's.
  const uint32_t at[] = {0x68, 0x6C, 0x78, 0x7C, 0x80, 0x84, 0x88};
  for (int i = 0; i < 7; ++i) env().Store<f32>(camera + at[i], values[i]);
  EXPECT_EQ(CallNamed("game::CameraStreamSize", {camera}), 56u);
  const uint32_t stream = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::CameraStreamWrite", {camera, stream}), camera);
  const std::vector<uint8_t> written = CloseMemory(stream);
  ChunkBytes want;
  want.Open(5)
      .Open(1)
      .Bytes(FloatBytes({1.5f, 0.75f, -0.25f, 0.5f, 0.1f, 200.0f, 40.0f}))
      .Word(2)
      .Close()
      .Chunk(3, {})
      .Close();
  EXPECT_EQ(testing::DumpBytes(written), testing::DumpBytes(want.bytes()));

  const uint32_t in = OpenMemoryRead(std::vector<uint8_t>(written.begin() + 12, written.end()));
  const uint32_t read = CallNamed("game::CameraStreamRead", {in});
  Close(in);
  ASSERT_EQ(read, camera_record);
  // Near and far both log a distance of 5, the fake's default, although the chunk says 40: the
  // distance is stored only after the two clip setters.
  EXPECT_EQ(camera_calls,
            (std::vector<std::string>{"create", Text("window", {1.5f, 0.75f}),
                                      Text("offset", {-0.25f, 0.5f}), Text("near", {0.1f, 5.0f}),
                                      Text("far", {200.0f, 5.0f}), "projection 2"}));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(env().Load<f32>(read + at[i]), values[i]) << i;
  EXPECT_EQ(env().Load<u32>(read + 0x14), 2u);
}

TEST_F(FrameStreams, CameraStreamReadOfAShortRecordRefusesProjectionZeroAndKeepsTheCamera) {
  ChunkBytes bytes;
  // Seven floats make 28 bytes, leaving out the projection, which the reader then takes as zero.
  bytes.Open(1).Bytes(FloatBytes({2, 2, 0, 0, 1, 50, 9})).Close().Chunk(3, {});
  const uint32_t in = OpenMemoryRead(bytes.bytes());
  EXPECT_EQ(CallNamed("game::CameraStreamRead", {in}), camera_record);
  Close(in);
  EXPECT_EQ(camera_calls.back(), "projection 0");
  EXPECT_EQ(TakeError(), (Error{0, 0x80000003}));
  // Still the default, since the setter refused 0; the distance below shows that the rest of the
  // record was applied all the same.
  EXPECT_EQ(env().Load<u32>(camera_record + 0x14), 1u);
  EXPECT_EQ(env().Load<f32>(camera_record + 0x88), 9.0f);
}

TEST_F(FrameStreams, CameraStreamReadCutsALongRecordAndRefusesAnOldVersion) {
  ChunkBytes long_record;
  // A 40-byte payload: the 32-byte record and two surplus words. The extension after it is found
  // only if those 8 bytes are stepped over.
  long_record.Open(1).Bytes(FloatBytes({2, 2, 0, 0, 1, 50, 9})).Words({1, 0xEEEE, 0xEEEE}).Close();
  long_record.Chunk(3, {});
  const uint32_t in = OpenMemoryRead(long_record.bytes());
  EXPECT_EQ(CallNamed("game::CameraStreamRead", {in}), camera_record);
  Close(in);
  EXPECT_EQ(camera_calls.back(), "projection 1");
  EXPECT_EQ(TakeError(), kNoError);

  camera_calls.clear();
  ChunkBytes old;
  old.Open(1, 0x30FFF).Bytes(std::vector<uint8_t>(32)).Close().Chunk(3, {});
  const uint32_t old_in = OpenMemoryRead(old.bytes());
  EXPECT_EQ(CallNamed("game::CameraStreamRead", {old_in}), 0u);
  Close(old_in);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000004}));
  // The version is checked before a camera is created, so there is nothing to destroy.
  EXPECT_TRUE(camera_calls.empty());
}

}  // namespace
}  // namespace qv::frame_streams_test
