/*
 * Writes models and stand-alone model parts to memory streams, reads them back and checks bytes,
 * object links, reference counts, live blocks and recorded errors. The fixture registers its part
 * plugins, then MakeSample builds a two-frame, two-part model, Write and Read carry it through a
 * stream, and Drop gives it back. Many tests patch single words of a written chunk, so they depend
 * on fixed byte offsets: a chunk header takes 12 bytes, with the type at 0 and the size at 4.
 * Plugin callbacks run during those stream calls and share the fixture's plugin_offset,
 * select_on_read and selected members.
 */
#include "engine/worlds/model_streams.h"

#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/model_fixture.h"

namespace qv::model_streams_test {
namespace {

using testing::Word;

using Bytes = std::vector<uint8_t>;
using Error = std::pair<uint32_t, uint32_t>;
// Core codes are recorded without their module.
constexpr Error kMissing{0, 0x8000001A};
constexpr Error kBadVersion{0, 0x80000004};
constexpr uint32_t kPluginId = 0x7B1;
constexpr uint32_t kSelectedId = 0x7B2;

// Copies through memcpy, so the offset need not be aligned. There is no bounds check: at + 4 must
// not exceed the size of the bytes.
uint32_t WordAt(const Bytes& bytes, size_t at) {
  uint32_t w = 0;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}
void SetWord(Bytes& bytes, size_t at, uint32_t w) {
  std::memcpy(bytes.data() + at, &w, 4);
}

class ModelStreams : public testing::ModelFixture {
 protected:
  // Two plugins are added for parts: one with 4 bytes of data and stream callbacks, one with no
  // data that only carries a selection callback.
  void RegisterPlugins() override {
    const auto reg = game::ModelPartRegistry();
    Env g = env();
    plugin_offset =
        static_cast<uint32_t>(game::PluginRegistryAdd(g, reg, 4, kPluginId, {}, {}, {}));
    // The first plugin's data begins right where the base part ends; the tests add this offset to
    // a part's address to reach the word.
    ASSERT_EQ(plugin_offset, testing::kModelPartBaseSize);
    game::PluginRegistrySetStreamFns(g, reg, kPluginId,
                                     game::PluginStreamFn{FakeMethod(&ModelStreams::PluginRead)},
                                     game::PluginStreamFn{FakeMethod(&ModelStreams::PluginWrite)},
                                     game::PluginSizeFn{FakeMethod(&ModelStreams::PluginSize)});
    // A size of 0 adds nothing to a part, so any non-negative offset will do here.
    ASSERT_GE(game::PluginRegistryAdd(g, reg, 0, kSelectedId, {}, {}, {}), 0);
    game::PluginRegistrySetSelectFn(g, reg, kSelectedId,
                                    game::PluginSelectFn{FakeMethod(&ModelStreams::Select)});
  }

  // A model with a root frame and a child, parts A (root) then B (child) sharing one
  // geometry, a light on the child and a camera on the root.
  struct Sample {
    uint32_t model, root, child, geometry, a, b, light, camera;
  };
  // With members false, light and camera stay 0 from the value-initialised struct and the model
  // has parts only.
  Sample MakeSample(bool members = true) {
    Sample s{};
    s.model = NewModel();
    s.root = NewFrame();
    s.child = NewFrame();
    CallNamed("game::FrameAddChild", {s.root, s.child});
    // The child gets a translation of (1, 2, 3), so its matrix differs from the identity.
    const testing::HostMatrix moved = [] {
      testing::HostMatrix m = testing::HostMatrix::Identity();
      m.rows[3] = {1, 2, 3};
      return m;
    }();
    CallNamed("game::FrameTransform", {s.child, Plant(moved, 0x3), 0});
    ModelAt(s.model).frame() = Guest<game::Frame>{s.root};
    // The sample keeps its own reference to the geometry beside one per part, which makes 3 in
    // total; Drop releases that one after the model is gone.
    s.geometry = NewGeometry();
    s.a = AddPart(s.model, s.root, s.geometry);
    s.b = AddPart(s.model, s.child, s.geometry);
    PartAt(s.b).object_flags() = 0x04;
    // Different words in A and B let a test tell which part came back where.
    env().Store<u32>(s.a + plugin_offset, 0xAAAA);
    env().Store<u32>(s.b + plugin_offset, 0xBBBB);
    if (members) {
      s.light = CallNamed("game::LightCreate", {0x80});
      CallNamed("game::LightSetRadius", {s.light, Word(5.0f)});
      CallNamed("game::ObjectSetFrame", {s.light, s.child});
      CallNamed("game::ModelAddLight", {s.model, s.light});
      s.camera = CallNamed("game::CameraCreate", {});
      CallNamed("game::ObjectSetFrame", {s.camera, s.root});
      CallNamed("game::ModelAddCamera", {s.model, s.camera});
    }
    return s;
  }
  // Takes the model down first, then the reference that MakeSample kept. A test that adds a
  // geometry of its own must release that one itself.
  void Drop(const Sample& s) {
    CallNamed("game::ModelDestroy", {s.model});
    CallNamed("game::GeometryRelease", {s.geometry});
  }
  // Returns the bytes produced even when the writer fails; a test that expects a refusal looks at
  // the result and ignores them.
  Bytes Write(uint32_t model, uint32_t* result = nullptr) {
    const uint32_t out = OpenMemoryWrite();
    const uint32_t r = CallNamed("game::ModelStreamWrite", {model, out});
    if (result != nullptr) *result = r;
    return CloseMemory(out);
  }
  // Reads a model chunk whose header the bytes begin with.
  uint32_t Read(const Bytes& bytes) {
    // ModelStreamRead expects the header to be consumed already, hence the skipped 12 bytes. The
    // size in that header is therefore not looked at, and tests may change the length of the body
    // without correcting it.
    const uint32_t in = OpenMemoryRead(std::span(bytes).subspan(12));
    const uint32_t model = CallNamed("game::ModelStreamRead", {in});
    Close(in);
    return model;
  }
  // Walks the ring whose head is at model + 8 until it returns to the head, so an empty ring gives
  // no parts. The link lies 64 bytes into a part, which is why 64 is taken off each node.
  std::vector<uint32_t> Parts(uint32_t model) {
    std::vector<uint32_t> parts;
    for (uint32_t node = env().Load<u32>(model + 8); node != model + 8;
         node = env().Load<u32>(node)) {
      parts.push_back(node - 64);
    }
    return parts;
  }
  // Gives the first light or camera of the ring at model + list, or 0 when the ring is empty. The
  // membership offset is read from guest memory at offset_word, and the link sits 4 bytes into the
  // membership, so both are subtracted from the node.
  uint32_t Member(uint32_t model, uint32_t list, uint32_t offset_word) {
    const uint32_t node = env().Load<u32>(model + list);
    return node == model + list ? 0 : node - env().Load<u32>(offset_word) - 4;
  }

  uint32_t plugin_offset = 0;
  bool select_on_read = false;
  std::vector<std::pair<uint32_t, uint32_t>> selected;  // (part, data)

  u32 PluginWrite(Env& g, u32 stream, u32, u32 part, u32 offset, u32) {
    return game::StreamWrite(g, Guest<game::Stream>{stream}, part + offset, 4).address;
  }
  // Succeeds only when four bytes were read, returning the stream, and otherwise returns 0. With
  // select_on_read set it also leaves a plugin id and a data word in the pending selection for the
  // part reader to act on.
  u32 PluginRead(Env& g, u32 stream, u32, u32 part, u32 offset, u32) {
    if (select_on_read) {
      g.Store<u32>(game::kModelPartPendingSelectId, kSelectedId);
      g.Store<u32>(game::kModelPartPendingSelectData, 0x5E1);
    }
    return game::StreamRead(g, Guest<game::Stream>{stream}, part + offset, 4) == 4 ? stream : 0;
  }
  // Must equal the number of bytes PluginWrite emits, because the tests compare the computed
  // stream sizes with what was written.
  s32 PluginSize(u32, u32, u32) { return 4; }
  // Records the call so that a test can check both how often the selection ran and with which part
  // and data.
  u32 Select(u32 part, u32, u32, u32 data) {
    selected.emplace_back(part, data);
    return part;
  }
};

// A file that cannot be opened gives an empty string and no error here; that shows only in the
// caller's comparison. Trailing newlines are dropped so that the end of the file does not matter.
std::string GoldenText() {
  std::ifstream file(QV_MODEL_GOLDEN);
  std::stringstream text;
  text << file.rdbuf();
  std::string golden = text.str();
  while (!golden.empty() && golden.back() == '\n') golden.pop_back();
  return golden;
}

TEST_F(ModelStreams, ModelStreamWriteMatchesTheGoldenAndReadsBackReversedAndShared) {
  const Sample s = MakeSample();
  EXPECT_EQ(References(s.geometry), 3);
  const uint32_t size = CallNamed("game::ModelStreamSize", {s.model});
  uint32_t result = 0;
  const Bytes bytes = Write(s.model, &result);
  EXPECT_EQ(result, s.model);
  // The references the geometry list took are back.
  EXPECT_EQ(References(s.geometry), 3);
  // The computed size leaves out the chunk's own 12-byte header, as does the size word at offset
  // 4.
  ASSERT_EQ(bytes.size(), size + 12u);
  EXPECT_EQ(WordAt(bytes, 0), 0x10u);
  EXPECT_EQ(WordAt(bytes, 4), size);
  // The counts: two parts, one light, one camera.
  EXPECT_EQ(WordAt(bytes, 24), 2u);
  EXPECT_EQ(WordAt(bytes, 28), 1u);
  EXPECT_EQ(WordAt(bytes, 32), 1u);
  EXPECT_EQ(testing::DumpBytes(bytes), GoldenText()) << testing::DumpBytes(bytes);

  const uint32_t copy = Read(bytes);
  ASSERT_NE(copy, 0u);
  // The child is found through the link at root + 152, so the checks below also prove that the
  // hierarchy was rebuilt.
  const uint32_t root = ModelAt(copy).frame().Get().address;
  const uint32_t child = env().Load<u32>(root + 152);
  const std::vector<uint32_t> parts = Parts(copy);
  ASSERT_EQ(parts.size(), 2u);
  // A was written last (B at the head) and comes back at the head.
  EXPECT_EQ(PartAt(parts[0]).frame().Get().address, root);
  EXPECT_EQ(PartAt(parts[1]).frame().Get().address, child);
  EXPECT_EQ(env().Load<u32>(parts[0] + plugin_offset), 0xAAAAu);
  EXPECT_EQ(env().Load<u32>(parts[1] + plugin_offset), 0xBBBBu);
  EXPECT_EQ(u8{PartAt(parts[1]).object_flags()}, 0x04u);
  const uint32_t geometry = PartAt(parts[0]).geometry();
  EXPECT_EQ(PartAt(parts[1]).geometry(), geometry);
  // Only the two parts hold the geometry now: the reader has given up the references it needed
  // while building.
  EXPECT_EQ(References(geometry), 2);
  const uint32_t light = Member(copy, 16, game::kLightModelMembershipOffset);
  const uint32_t camera = Member(copy, 24, game::kCameraModelMembershipOffset);
  ASSERT_NE(light, 0u);
  ASSERT_NE(camera, 0u);
  EXPECT_EQ(LightAt(light).frame().Get().address, child);
  EXPECT_EQ(f32{LightAt(light).radius()}, 5.0f);
  EXPECT_EQ(env().Load<u32>(camera + 4), root);
  CallNamed("game::ModelDestroy", {copy});
  Drop(s);
}

TEST_F(ModelStreams, ModelStreamWriteWithoutLightsOrCamerasWritesZeroCounts) {
  const Sample s = MakeSample(false);
  const Bytes bytes = Write(s.model);
  EXPECT_EQ(WordAt(bytes, 24), 2u);
  // OR-ing the two counts gives 0 only if both are 0.
  EXPECT_EQ(WordAt(bytes, 28) | WordAt(bytes, 32), 0u);
  // The model's extension chunk follows the second part chunk directly.
  EXPECT_EQ(WordAt(bytes, bytes.size() - 12), 3u);
  EXPECT_EQ(bytes.size(), CallNamed("game::ModelStreamSize", {s.model}) + 12u);
  Drop(s);
}

TEST_F(ModelStreams, ModelStreamWriteRefusesAFramelessLightAndAGeometrylessPart) {
  const Sample s = MakeSample();
  // This frame is outside the hierarchy under the model's root, so the light has no index to be
  // written with.
  const uint32_t stray = NewFrame();
  CallNamed("game::ObjectSetFrame", {s.light, stray});
  uint32_t result = 1;
  Write(s.model, &result);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(References(s.geometry), 3);
  // The light goes back to the child before the next case, so that the part without a geometry is
  // the only reason left for a refusal.
  CallNamed("game::ObjectSetFrame", {s.light, s.child});
  CallNamed("game::FrameDestroy", {stray});
  const uint32_t bare = AddPart(s.model, s.root, 0);
  EXPECT_EQ(CallNamed("game::ModelStreamSize", {s.model}), 0u);
  Write(s.model, &result);
  EXPECT_EQ(result, 0u);
  (void)bare;
  // A model without a root frame has no frame list to write.
  const uint32_t empty = NewModel();
  Write(empty, &result);
  EXPECT_EQ(result, 0u);
  CallNamed("game::ModelDestroy", {empty});
  Drop(s);
}

TEST_F(ModelStreams, ModelStreamReadTakesTheShortCountsOfOldChunksAndRefusesOlderOnes) {
  const Sample s = MakeSample(false);
  const Bytes bytes = Write(s.model);
  // The counts chunk as 0x32000 wrote it: the part count alone.
  const auto with_counts = [&](uint32_t version) {
    // Keeps the model header, puts in a counts chunk of 4 bytes, and resumes at 36, which is 12
    // for the model header, 12 for the counts header and 12 for the full counts.
    testing::ChunkBytes b;
    b.Bytes(std::span(bytes).first(12));
    b.Header(1, 4, testing::PackedVersion(version, 0xFFFF)).Word(2);
    b.Bytes(std::span(bytes).subspan(36));
    return b.bytes();
  };
  const uint32_t copy = Read(with_counts(0x32000));
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(Parts(copy).size(), 2u);
  EXPECT_EQ(CallNamed("game::ModelCountLights", {copy}), 0u);
  CallNamed("game::ModelDestroy", {copy});
  // Clears the recorded error, so that the one checked next comes from the refused read.
  TakeError();
  EXPECT_EQ(Read(with_counts(0x30FFF)), 0u);
  EXPECT_EQ(TakeError(), kBadVersion);
  Drop(s);
}

TEST_F(ModelStreams, ModelStreamReadDestroysEverythingWhenAPartIsMissing) {
  const Sample s = MakeSample(false);
  Bytes bytes = Write(s.model);
  // Offset 24 is the part count: the chunk now promises three parts but holds two.
  SetWord(bytes, 24, 3);
  TakeError();
  EXPECT_EQ(Read(bytes), 0u);
  // The stream's end of data comes first and is the error kept.
  EXPECT_EQ(TakeError(), (Error{1, 5}));
  EXPECT_EQ(References(s.geometry), 3);
  Drop(s);
  // The hook fixture finds no block of the read left.
}

TEST_F(ModelStreams, ModelStreamReadRefusesIndicesOutsideTheirLists) {
  const Sample s = MakeSample();
  const Bytes bytes = Write(s.model);
  // The first part record follows the counts, the frame list and the geometry list.
  const uint32_t frame_list = 36 + WordAt(bytes, 40) + 12;
  const uint32_t part_chunk = frame_list + WordAt(bytes, frame_list + 4) + 12;
  ASSERT_EQ(WordAt(bytes, part_chunk), 0x14u);
  // Skips the part chunk's header and its struct's header, 12 bytes each. The frame index is the
  // first word of the record and the geometry index the second.
  const uint32_t record = part_chunk + 24;
  for (const uint32_t at : {record, record + 4}) {
    Bytes patched = bytes;
    // An index of 2 is just past the end of the two frames (0 and 1) and also outside the geometry
    // list, whose single entry is 0.
    SetWord(patched, at, 2);
    TakeError();
    EXPECT_EQ(Read(patched), 0u) << at - record;
    EXPECT_EQ(TakeError(), kMissing);
  }
  // The light's frame index: the struct chunk after the last part.
  const uint32_t second = part_chunk + 12 + WordAt(bytes, part_chunk + 4);
  // Steps over the second part chunk and then the 12-byte header of the light's struct, whose
  // payload is the frame index.
  const uint32_t light_index = second + 12 + WordAt(bytes, second + 4) + 12;
  Bytes patched = bytes;
  ASSERT_EQ(WordAt(bytes, light_index), 1u);  // the child's index
  SetWord(patched, light_index, 7);
  TakeError();
  EXPECT_EQ(Read(patched), 0u);
  EXPECT_EQ(TakeError(), kMissing);
  Drop(s);
}

TEST_F(ModelStreams, ModelStreamReadFreesWhatItMadeWhenEachAllocationFails) {
  const Sample s = MakeSample();
  const Bytes bytes = Write(s.model);
  // The pools take their blocks once.
  CallNamed("game::ModelDestroy", {Read(bytes)});
  const uint32_t before = LiveBlocks();
  // Fails the first allocation, then the second, and so on, until a read gets through because it
  // needs fewer than n. Each failed read must leave the block count where it began, and so must
  // destroying the successful copy.
  for (uint32_t n = 1;; ++n) {
    FailAllocation(n);
    const uint32_t copy = Read(bytes);
    FailAllocation(0);
    if (copy != 0) {
      CallNamed("game::ModelDestroy", {copy});
      EXPECT_EQ(LiveBlocks(), before);
      EXPECT_GT(n, 3u);
      break;
    }
    EXPECT_EQ(LiveBlocks(), before) << n;
  }
  Drop(s);
}

TEST_F(ModelStreams, ModelStreamReadGivesBackTheFramesAndCameraOfAFailedRead) {
  // Every pool slot a block of its own, so that a frame or a camera left behind shows.
  InstallHooks(1);
  // Built after the hooks are installed and dropped before they are reset, so the sample lives
  // entirely under the one-slot pools.
  const Sample s = MakeSample();
  const Bytes bytes = Write(s.model);
  // The frame list after the counts: its struct of two records, then an extension each; the
  // camera's extension and the model's close the chunk.
  ASSERT_EQ(WordAt(bytes, 36), 14u);
  ASSERT_EQ(WordAt(bytes, 60), 2u);
  ASSERT_EQ(WordAt(bytes, 188), 3u);
  ASSERT_EQ(WordAt(bytes, bytes.size() - 24), 3u);
  // The second root comes from the parent word, 48 bytes into the second record: 64 + 56 + 48 =
  // 168. The last case changes the size word of the camera's extension, which precedes the model's
  // 12-byte one.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"no frames", 60, 0},
      {"a second root", 64 + 56 + 48, 0xFFFFFFFF},
      {"a frame's extension past the end", 192, 0x10000},
      {"the camera's extension past the end", bytes.size() - 20, 0x10000},
  };
  for (const auto& c : cases) {
    Bytes patched = bytes;
    SetWord(patched, c.at, c.value);
    const uint32_t blocks = LiveBlocks();
    EXPECT_EQ(Read(patched), 0u) << c.what;
    EXPECT_EQ(LiveBlocks(), blocks) << c.what;
    TakeError();
  }
  Drop(s);
  InstallHooks(0);
}

TEST_F(ModelStreams, ModelPartStreamWriteAndReadAStandAlonePartWithItsGeometry) {
  const Sample s = MakeSample(false);
  const uint32_t size = CallNamed("game::ModelPartStreamSize", {s.b});
  const uint32_t out = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::ModelPartStreamWrite", {s.b, out}), s.b);
  const Bytes bytes = CloseMemory(out);
  ASSERT_EQ(bytes.size(), size + 12u);
  EXPECT_EQ(WordAt(bytes, 0), 0x14u);
  EXPECT_EQ(WordAt(bytes, 4), size);
  // Both index words 0, flags 4.
  EXPECT_EQ(WordAt(bytes, 24) | WordAt(bytes, 28) | WordAt(bytes, 36), 0u);
  EXPECT_EQ(WordAt(bytes, 32), 4u);
  const auto read = [&](const Bytes& b) {
    const uint32_t in = OpenMemoryRead(std::span(b).subspan(12));
    const uint32_t part = CallNamed("game::ModelPartStreamRead", {in});
    Close(in);
    return part;
  };
  const uint32_t part = read(bytes);
  ASSERT_NE(part, 0u);
  // Part B had a frame when it was written, but a stand-alone chunk carries none, so the part
  // comes back without one.
  EXPECT_EQ(PartAt(part).frame().Get().address, 0u);
  EXPECT_EQ(u8{PartAt(part).object_flags()}, 0x04u);
  EXPECT_EQ(env().Load<u32>(part + plugin_offset), 0xBBBBu);
  const uint32_t geometry = PartAt(part).geometry();
  // The embedded geometry is read as a new object whose one reference belongs to the part, not
  // shared with the sample's.
  EXPECT_NE(geometry, s.geometry);
  EXPECT_EQ(References(geometry), 1);
  const uint32_t again = OpenMemoryWrite();
  CallNamed("game::ModelPartStreamWrite", {part, again});
  // Writing the part that was read must reproduce the chunk byte for byte.
  EXPECT_EQ(CloseMemory(again), bytes);
  CallNamed("game::ModelPartDestroy", {part});

  // Records of 12 and of 20 bytes: the one short of the last word, the other stepped over.
  for (const uint32_t record_size : {12u, 20u}) {
    testing::ChunkBytes b;
    b.Bytes(std::span(bytes).first(12));
    b.Header(1, record_size, testing::PackedVersion(0x33002, 0xFFFF));
    b.Words({0, 0, 4});
    if (record_size == 20) b.Words({0, 0x12345678});
    // Resumes after the original record: two headers of 12 bytes and a record of 16 make 40. If
    // the reader did not step over the extra word of the 20-byte record, it would take 0x12345678
    // for the next chunk's type.
    b.Bytes(std::span(bytes).subspan(40));
    const uint32_t p = read(b.bytes());
    ASSERT_NE(p, 0u) << record_size;
    EXPECT_EQ(u8{PartAt(p).object_flags()}, 0x04u);
    CallNamed("game::ModelPartDestroy", {p});
  }
  Drop(s);
}

TEST_F(ModelStreams, ModelPartChunkReadCallsTheSelectionThePluginsLeft) {
  const Sample s = MakeSample(false);
  const uint32_t out = OpenMemoryWrite();
  CallNamed("game::ModelPartStreamWrite", {s.a, out});
  const Bytes bytes = CloseMemory(out);
  // With false, the id planted below must not cause a call; with true, exactly one call must
  // arrive, carrying the new part and the data that PluginRead left.
  for (const bool select : {false, true}) {
    select_on_read = select;
    selected.clear();
    // A selection left from before is cleared before the plugins read.
    env().Store<u32>(game::kModelPartPendingSelectId, kSelectedId);
    const uint32_t in = OpenMemoryRead(std::span(bytes).subspan(12));
    const uint32_t part = CallNamed("game::ModelPartStreamRead", {in});
    Close(in);
    ASSERT_NE(part, 0u);
    using Seen = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(selected, (select ? Seen{{part, 0x5E1}} : Seen{}));
    CallNamed("game::ModelPartDestroy", {part});
  }
  Drop(s);
}

TEST_F(ModelStreams, ModelStreamReadCountsReadsTwelveOrFourBytes) {
  // The two versions lie on either side of 0x33001, from which the record holds three counts. The
  // payload is 12 bytes in both.
  for (const uint32_t version : {0x33002u, 0x33000u}) {
    testing::ChunkBytes b;
    b.Open(1, version).Words({3, 4, 5}).Close();
    const uint32_t in = OpenMemoryRead(b.bytes());
    // The nines show that the light and camera counts are really set to 0 for the older version
    // and not just left alone.
    const uint32_t counts = PlantWords({9, 9, 9});
    const uint32_t consumed = PlantWords({0});
    EXPECT_EQ(CallNamed("game::ModelStreamReadCounts", {in, counts, consumed}), counts);
    Close(in);
    EXPECT_EQ(env().Load<u32>(counts), 3u);
    EXPECT_EQ(env().Load<u32>(counts + 4), version == 0x33002 ? 4u : 0u);
    EXPECT_EQ(env().Load<u32>(counts + 8), version == 0x33002 ? 5u : 0u);
    // Both versions consume 12 bytes of header and 12 of payload: the older one reads a single
    // word but still steps over the other 8 bytes.
    EXPECT_EQ(env().Load<u32>(consumed), 24u);
  }
}

TEST_F(ModelStreams, ModelGeometryListBuildKeepsFirstUseOrderWithAReferenceEach) {
  const Sample s = MakeSample(false);
  const uint32_t other = NewGeometry();
  // The newest part stands at the head of the model's list, so its geometry is met first and
  // becomes entry 0. The sample's geometry follows once, though two parts use it.
  AddPart(s.model, s.root, other);
  const uint32_t list = PlantWords({0, 0});
  EXPECT_EQ(CallNamed("game::ModelGeometryListBuild", {s.model, list}), list);
  ASSERT_EQ(env().Load<u32>(list + 4), 2u);
  const uint32_t entries = env().Load<u32>(list);
  EXPECT_EQ(env().Load<u32>(entries), other);
  EXPECT_EQ(env().Load<u32>(entries + 4), s.geometry);
  // One reference from the test, one from the part and one from the list; freeing the list takes
  // it back to 2.
  EXPECT_EQ(References(other), 3);
  Env g = env();
  game::GeometryListFree(g, Guest<game::GeometryList>{list});
  EXPECT_EQ(References(other), 2);
  TakeError();
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::ModelGeometryListBuild", {s.model, list}), 0u);
  EXPECT_EQ(TakeError(), (Error{0, 0x80000013}));
  CallNamed("game::GeometryRelease", {other});
  Drop(s);
}

}  // namespace
}  // namespace qv::model_streams_test
