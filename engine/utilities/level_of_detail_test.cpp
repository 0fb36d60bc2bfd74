/*
 * Runs the level-of-detail plugin against fakes put at the engine's own function addresses, so
 * that reference counts, geometry swaps and draws can be read back after a step. The fixture
 * plants a camera, opens the record pool and builds parts as bare 96-byte blocks whose word at
 * byte 80 leads to the level record. Setters create that record on first use; the render callback,
 * the copy and the stream functions then work from it. A test that gives a part a record destroys
 * the part before TearDown closes the pool.
 */
#include "engine/utilities/level_of_detail.h"

#include <bit>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"

namespace qv::level_of_detail_test {
namespace {

using testing::ChunkBytes;

// Geometries are planted {reference count, id}; their chunk is type 15 holding the id.
struct Fakes {
  // One {part, geometry, keep} entry per call, in call order, so an empty list proves that no swap
  // was asked for.
  std::vector<std::vector<uint32_t>> set_geometry;
  std::vector<uint32_t> walked;
  // Nonzero lets the walk over the levels go on; zero ends it after the current geometry.
  uint32_t walk_answer = 1;
  uint32_t draws = 0;
  uint32_t level = 0;
  // Guest address of the next 16-byte slot Read hands out; SetUp reserves 64 of them.
  uint32_t next_geometry = 0;
  u32 AddRef(Env& g, u32 geometry) {
    g.Store<u32>(geometry, g.Load<u32>(geometry) + 1);
    return geometry;
  }
  // Only counts down and frees nothing, so a geometry's count can still be read after its last
  // holder is destroyed.
  u32 Release(Env& g, u32 geometry) {
    g.Store<u32>(geometry, g.Load<u32>(geometry) - 1);
    return 1;
  }
  // Stores the pointer without touching either geometry's count. The counts the tests see
  // therefore come from the level records alone.
  u32 SetGeometry(Env& g, u32 part, u32 geometry, u32 keep) {
    set_geometry.push_back({part, geometry, keep});
    g.Store<u32>(part + 24, geometry);
    return part;
  }
  // A part's frame word is directly the address of a matrix made by Matrix, so moving a part means
  // writing into that matrix.
  u32 WorldMatrix(u32 frame) { return frame; }
  s32 Size(u32 /*geometry*/) { return 4; }
  // Writes a 12-byte header and the 4-byte id, 16 bytes in all, while Size reports the 4 bytes of
  // payload only.
  u32 Write(Env& g, u32 geometry, u32 stream) {
    g.Call(sym::game::StreamWriteChunkHeader, stream, 15, 4, 0x33002, 0xFFFF);
    g.Call(sym::game::StreamWritePlain, stream, geometry + 4, 4);
    return geometry;
  }
  // Takes just the id, so the chunk header must already have been consumed. The count starts at 1,
  // the one reference the caller receives.
  u32 Read(Env& g, u32 stream) {
    const u32 geometry = next_geometry;
    next_geometry += 16;
    g.Store<u32>(geometry, 1);
    g.Call(sym::game::StreamReadPlain, stream, geometry + 4, 4);
    return geometry;
  }
  u32 Walk(u32 geometry, u32 /*data*/) {
    walked.push_back(geometry);
    return walk_answer;
  }
  u32 Draw(u32 part) {
    ++draws;
    return part;
  }
  // The cast turns a stored 0xFFFFFFFF into -1, the answer for no level.
  s32 Level(u32 /*part*/) { return static_cast<s32>(level); }
};

// The three registration fakes share one list, so comparing it checks their order as well as their
// arguments.
struct Calls {
  std::vector<std::vector<uint32_t>> seen;
  s32 Engine(s32 size, u32 id, u32 ctor, u32 dtor) {
    seen.push_back({static_cast<u32>(size), id, ctor, dtor});
    return 0x40;
  }
  s32 Part(s32 size, u32 id, u32 ctor, u32 dtor, u32 copy) {
    seen.push_back({static_cast<u32>(size), id, ctor, dtor, copy});
    // Fails once the list holds more than ten entries. A list padded to 10 reaches 11 with the
    // engine registration and 12 here, which gives -1.
    return static_cast<s32>(seen.size()) > 10 ? -1 : 0x50;
  }
  s32 Streams(u32 id, u32 read, u32 write, u32 size) {
    seen.push_back({id, read, write, size});
    return 0x50;
  }
};

class Lod : public testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    {
      FakeBatch batch(*this);
      FakeMethodAt(sym::game::GeometryAddRef.address, &faked, &Fakes::AddRef);
      FakeMethodAt(sym::game::GeometryRelease.address, &faked, &Fakes::Release);
      FakeMethodAt(sym::game::ModelPartSetGeometry.address, &faked, &Fakes::SetGeometry);
      FakeMethodAt(sym::game::FrameGetWorldMatrix.address, &faked, &Fakes::WorldMatrix);
      FakeMethodAt(sym::game::GeometryStreamSize.address, &faked, &Fakes::Size);
      FakeMethodAt(sym::game::GeometryStreamWrite.address, &faked, &Fakes::Write);
      FakeMethodAt(sym::game::GeometryStreamRead.address, &faked, &Fakes::Read);
    }
    walk = FakeMethod(&faked, &Fakes::Walk);
    draw = FakeMethod(&faked, &Fakes::Draw);
    level_fn = FakeMethod(&faked, &Fakes::Level);
    faked.next_geometry = Allocate(16 * 64);
    // Written directly because the module's attach function is not run here, and the accessors
    // find a part's record through this offset.
    env().Store<u32>(game::kLodPartOffset, kOffset);
    env().Store<f32>(game::kPatchWeight10.address, 10.0f);
    // An unmistakable value: a part without a record reports it as its range.
    env().Store<f32>(game::kNegatingFactor.address, 123.0f);
    ASSERT_EQ(CallNamed("game::LodPoolOpen", {0x500, 0, 0}), 0x500u);
    // The camera at the origin looking down +z.
    camera_frame = Matrix({0, 0, 0}, {0, 0, 1});
    // The depth calculation goes from the globals' first word to the camera, and from the camera's
    // word at byte 4 to its frame.
    const uint32_t camera = Allocate(16);
    env().Store<u32>(camera + 4, camera_frame);
    env().Store<u32>(game::kEngineGlobals, camera);
    Close(OpenMemoryRead(ChunkBytes().Word(0).bytes()));
  }
  void TearDown() override {
    CallNamed("game::LodPoolClose", {0x500, 0, 0});
    EngineFixture::TearDown();
  }

  // Fills only the at row, at byte 32, and the position, at byte 48; the rest stays zero, which is
  // enough for a depth. The z of the position is therefore at byte 56, where the swap test writes.
  uint32_t Matrix(std::vector<float> position, std::vector<float> at) {
    const uint32_t m = Allocate(64);
    for (uint32_t i = 0; i < 16; ++i) env().Store<f32>(m + 4 * i, 0.0f);
    for (uint32_t i = 0; i < 3; ++i) {
      env().Store<f32>(m + 48 + 4 * i, position[i]);
      env().Store<f32>(m + 32 + 4 * i, at[i]);
    }
    return m;
  }
  uint32_t Geometry(uint32_t id) {
    const uint32_t geometry = Allocate(16);
    env().Store<u32>(geometry, 1);
    env().Store<u32>(geometry + 4, id);
    return geometry;
  }
  uint32_t Refs(uint32_t geometry) { return env().Load<u32>(geometry); }
  // A part at depth z on its own frame, drawn by `draw`, with the geometry given.
  uint32_t Part(float z, uint32_t geometry) {
    const uint32_t part = Allocate(96);
    env().Store<u32>(part + 4, Matrix({0, 0, z}, {0, 0, 1}));
    env().Store<u32>(part + 24, geometry);
    env().Store<u32>(part + 72, draw);
    // The constructor leaves the part without a record; the first setter that needs one makes it
    // and hooks the render callback.
    CallNamed("game::LodPluginConstruct", {part, kOffset, 4});
    return part;
  }
  // Valid only once the part has a record, since the slot holds zero before that.
  game::LodRecord Record(uint32_t part) {
    return env()[Guest<game::LodRecord>{env().Load<u32>(part + kOffset)}];
  }
  void SetLevel(uint32_t part, uint32_t level, uint32_t geometry) {
    ASSERT_EQ(CallNamed("game::ModelPartSetLodGeometry", {part, level, geometry}), part);
  }
  void SetRange(uint32_t part, float range) {
    ASSERT_EQ(CallNamed("game::ModelPartSetLodRange", {part, std::bit_cast<uint32_t>(range)}),
              part);
  }
  uint32_t Render(uint32_t part) { return CallNamed("game::LodRenderCallback", {part}); }
  std::vector<uint8_t> Write(uint32_t part) {
    const uint32_t stream = OpenMemoryWrite();
    EXPECT_EQ(CallNamed("game::LodStreamWrite", {stream, 0, part, kOffset, 4}), stream);
    return CloseMemory(stream);
  }
  uint32_t Read(uint32_t part, const std::vector<uint8_t>& bytes) {
    const uint32_t stream = OpenMemoryRead(bytes);
    const uint32_t result = CallNamed(
        "game::LodStreamRead", {stream, static_cast<uint32_t>(bytes.size()), part, kOffset, 4});
    Close(stream);
    // Folds the stream address, which differs from run to run, into 1; a failed read still comes
    // out as 0.
    return result == stream ? 1 : result;
  }
  void Destroy(uint32_t part) { CallNamed("game::LodPluginDestruct", {part, kOffset, 4}); }

  static constexpr uint32_t kOffset = 80;
  uint32_t walk = 0, draw = 0, level_fn = 0, camera_frame = 0;
  Fakes faked;
};

TEST_F(Lod, AttachRegistersThePoolPartAndStreams) {
  Calls calls;
  testing::FakeSet fakes;
  {
    FakeBatch batch(*this);
    fakes.MethodAt(sym::game::EngineRegisterPlugin.address, &calls, &Calls::Engine);
    fakes.MethodAt(sym::game::ModelPartRegisterPlugin.address, &calls, &Calls::Part);
    fakes.MethodAt(sym::game::ModelPartSetPluginStreamFns.address, &calls, &Calls::Streams);
  }
  // Attaching clears the pool pointer, so it is kept here and put back after each attach;
  // otherwise TearDown could not close the pool SetUp opened.
  const uint32_t pool = env().Load<u32>(game::kLodPool);
  env().Store<u32>(game::kLodGlobalWord, 9);
  EXPECT_EQ(CallNamed("game::LodModuleAttach", {}), 1u);
  const std::vector<std::vector<uint32_t>> want = {
      {0, 0x112, sym::game::LodPoolOpen.address, sym::game::LodPoolClose.address},
      {4, 0x112, sym::game::LodPluginConstruct.address, sym::game::LodPluginDestruct.address,
       sym::game::LodPluginCopy.address},
      {0x112, sym::game::LodStreamRead.address, sym::game::LodStreamWrite.address,
       sym::game::LodStreamSize.address}};
  EXPECT_EQ(calls.seen, want);
  EXPECT_EQ(env().Load<u32>(game::kLodEngineOffset), 0x40u);
  EXPECT_EQ(env().Load<u32>(game::kLodPartOffset), 0x50u);
  EXPECT_EQ(env().Load<u32>(game::kLodGlobalWord), 0u);
  EXPECT_EQ(env().Load<u32>(game::kLodPool), 0u);
  env().Store<u32>(game::kLodPool, pool);
  // Pads the list so that the part registration fails on the second attach, which must then answer
  // 0.
  calls.seen.resize(10);
  EXPECT_EQ(CallNamed("game::LodModuleAttach", {}), 0u);
  env().Store<u32>(game::kLodPool, pool);
  // Both attaches overwrote the part offset, the second with a failure value.
  env().Store<u32>(game::kLodPartOffset, kOffset);
}

TEST_F(Lod, DefaultLevelOverDepthsAndRanges) {
  struct Case {
    float depth, range;
    int32_t level;
  };
  // Factor 10 / range; depth x factor truncated, clamped to 0..9.
  const Case cases[] = {{5, 10, 5},  {5.99f, 10, 5}, {0.5f, 10, 0}, {-3, 10, 0},  {-50, 10, 0},
                        {95, 10, 9}, {1000, 10, 9},  {30, 100, 3},  {9.99f, 1, 9}};
  // Depth 9.99 at range 1 has factor 10, so 99.9 truncates to 99 and is clamped to 9; depth -3 at
  // range 10 truncates to -3 and is clamped to 0.
  for (const Case& c : cases) {
    const uint32_t part = Part(c.depth, 0);
    SetRange(part, c.range);
    EXPECT_EQ(static_cast<int32_t>(CallNamed("game::LodDefaultLevelCallback", {part})), c.level)
        << c.depth << " " << c.range;
    Destroy(part);
  }
  // The depth is measured along the camera's at row from its position.
  env().Store<u32>(env().Load<u32>(game::kEngineGlobals) + 4, Matrix({0, 0, 10}, {0, 0, -1}));
  // Seen from z 10 along -z, a part at z -20 lies at depth 30, which clamps to 9. Taking the depth
  // along +z would make it negative and give 0.
  const uint32_t part = Part(-20, 0);
  SetRange(part, 10);
  EXPECT_EQ(CallNamed("game::LodDefaultLevelCallback", {part}), 9u);
  Destroy(part);
  // Without a range set the part has no record, and the callback answers -1.
  EXPECT_EQ(static_cast<int32_t>(CallNamed("game::LodDefaultLevelCallback", {Part(3, 0)})), -1);
}

TEST_F(Lod, PartSwapsGeometryAsItMovesAway) {
  const uint32_t own = Geometry(100);
  const uint32_t g1 = Geometry(101), g2 = Geometry(102);
  const uint32_t part = Part(0.5f, own);
  SetRange(part, 10);  // record made: level 0 is the part's own geometry
  // One count was planted by Geometry, the other is held by level 0 of the new record.
  EXPECT_EQ(Refs(own), 2u);
  SetLevel(part, 1, g1);
  SetLevel(part, 2, g2);
  EXPECT_EQ(env().Load<u32>(part + 72), sym::game::LodRenderCallback.address);
  EXPECT_EQ(Record(part).saved_render(), draw);
  EXPECT_EQ(Render(part), part);
  EXPECT_TRUE(faked.set_geometry.empty());  // level 0 already shown
  // Byte 56 of the frame's matrix is its z position; at range 10 the factor is 1, so depth 1.5
  // selects level 1.
  env().Store<f32>(env().Load<u32>(part + 4) + 56, 1.5f);
  EXPECT_EQ(Render(part), part);
  EXPECT_EQ(env().Load<u32>(part + 24), g1);
  env().Store<f32>(env().Load<u32>(part + 4) + 56, 2.5f);
  EXPECT_EQ(Render(part), part);
  EXPECT_EQ(env().Load<u32>(part + 24), g2);
  EXPECT_EQ(faked.set_geometry, (std::vector<std::vector<uint32_t>>{{part, g1, 0}, {part, g2, 0}}));
  // Level 3 has no geometry: not drawn.
  env().Store<f32>(env().Load<u32>(part + 4) + 56, 3.5f);
  const uint32_t draws = faked.draws;
  // An empty level returns 0 and skips the saved render function, yet the choice is still
  // recorded, as the level of 3 below shows.
  EXPECT_EQ(Render(part), 0u);
  EXPECT_EQ(faked.draws, draws);
  EXPECT_EQ(CallNamed("game::ModelPartGetLodLevel", {part}), 3u);
  // Same geometry again keeps its count.
  SetLevel(part, 1, g1);
  // The planted count and the record's one; setting the same pointer twice must neither leak a
  // reference nor drop one.
  EXPECT_EQ(Refs(g1), 2u);
  // Fixing the current level changes nothing but unhooks.
  faked.set_geometry.clear();
  EXPECT_EQ(CallNamed("game::ModelPartFixLodLevel", {part, 3}), part);
  EXPECT_TRUE(faked.set_geometry.empty());
  EXPECT_EQ(env().Load<u32>(part + 72), draw);
  EXPECT_EQ(Record(part).hooked(), 0u);
  Destroy(part);
  // Destroying the part gives back the record's references, so each geometry returns to its
  // planted count.
  for (uint32_t g : {own, g1, g2}) EXPECT_EQ(Refs(g), 1u);
  EXPECT_EQ(env().Load<u32>(part + kOffset), 0u);
}

TEST_F(Lod, CallbackLevelsOutOfRange) {
  const uint32_t own = Geometry(1);
  const uint32_t part = Part(0, own);
  ASSERT_EQ(CallNamed("game::ModelPartSetLodCallback", {part, level_fn}), part);
  // No level chosen yet and a negative answer: the part keeps its geometry and is drawn.
  faked.level = 0xFFFFFFFF;
  EXPECT_EQ(Render(part), part);
  EXPECT_EQ(Record(part).level(), -1);
  faked.level = 0;
  EXPECT_EQ(CallNamed("game::ModelPartSelectLod", {part}), part);
  const uint32_t nine = Geometry(9);
  SetLevel(part, 9, nine);
  // Levels above 9 are clamped, so 40 shows the geometry just stored at level 9.
  faked.level = 40;
  EXPECT_EQ(Render(part), part);
  EXPECT_EQ(env().Load<u32>(part + 24), nine);
  faked.level = 0xFFFFFFFF;  // keeps level 9
  EXPECT_EQ(CallNamed("game::ModelPartSelectLod", {part}), part);
  EXPECT_EQ(Record(part).level(), 9);
  Destroy(part);
}

TEST_F(Lod, AccessorsWithoutARecord) {
  const uint32_t part = Part(0, 0);
  for (const char* name :
       {"game::ModelPartSelectLod", "game::ModelPartEnableLod", "game::ModelPartDisableLod"}) {
    EXPECT_EQ(CallNamed(name, {part}), 0u) << name;
  }
  EXPECT_EQ(CallNamed("game::ModelPartGetLodGeometry", {part, 0}), 0u);
  EXPECT_EQ(CallNamed("game::ModelPartGetLodLevel", {part}), 0xFFFFFFFFu);
  EXPECT_EQ(CallNamed("game::ModelPartFixLodLevel", {part, 0}), 0u);
  EXPECT_EQ(CallNamed("game::ModelPartForAllLodGeometries", {part, walk, 0}), 0u);
  EXPECT_EQ(Render(part), 0u);
  Env e = env();
  // Called directly because the result is a float, whereas the CallNamed results here are read as
  // 32-bit words.
  EXPECT_EQ(game::ModelPartGetLodRange(e, part), 123.0f);
  EXPECT_EQ(CallNamed("game::LodStreamSize", {part, kOffset, 4}), 0u);
  EXPECT_TRUE(Write(part).empty());
  EXPECT_EQ(CallNamed("game::LodSetGlobalWord", {77}), 77u);
  EXPECT_EQ(env().Load<u32>(game::kLodGlobalWord), 77u);
  // No pool: no record.
  CallNamed("game::LodPoolClose", {0x500, 0, 0});
  // A setter that cannot get a record answers 0 and leaves the part's slot empty.
  EXPECT_EQ(CallNamed("game::ModelPartSetLodRange", {part, std::bit_cast<uint32_t>(5.0f)}), 0u);
  EXPECT_EQ(env().Load<u32>(part + kOffset), 0u);
  // Opened again so that TearDown has a pool to close.
  ASSERT_EQ(CallNamed("game::LodPoolOpen", {0x500, 0, 0}), 0x500u);
}

TEST_F(Lod, WalkEndsAtTheFirstNullAnswer) {
  const uint32_t part = Part(0, 0);
  const uint32_t a = Geometry(1), b = Geometry(2);
  SetLevel(part, 2, b);  // level 0 empty (the part had no geometry)
  // An empty level 0 means no callback at all, even though level 2 holds a geometry.
  EXPECT_EQ(CallNamed("game::ModelPartForAllLodGeometries", {part, walk, 7}), part);
  EXPECT_TRUE(faked.walked.empty());
  SetLevel(part, 0, a);
  CallNamed("game::ModelPartForAllLodGeometries", {part, walk, 7});
  // Once level 0 is filled the walk skips the empty level 1 and still reaches level 2.
  EXPECT_EQ(faked.walked, (std::vector<uint32_t>{a, b}));
  faked.walked.clear();
  faked.walk_answer = 0;
  CallNamed("game::ModelPartForAllLodGeometries", {part, walk, 7});
  EXPECT_EQ(faked.walked, (std::vector<uint32_t>{a}));
  Destroy(part);
}

TEST_F(Lod, CopyTakesReferencesAndReturnsTheSource) {
  const uint32_t own = Geometry(1), g3 = Geometry(3);
  const uint32_t source = Part(0, own);
  SetLevel(source, 3, g3);
  const uint32_t copy = Part(0, 0);
  EXPECT_EQ(CallNamed("game::LodPluginCopy", {copy, source, kOffset, 4}), source);
  // The planted count plus one for each of the two records; the copy must take its own, or
  // destroying it would strip the source's.
  EXPECT_EQ(Refs(g3), 3u);
  EXPECT_EQ(Record(copy).hooked(), 1u);
  // The copy was still drawn by its own function when it was hooked, so that is what it saves, not
  // the level-of-detail callback.
  EXPECT_EQ(Record(copy).saved_render(), draw);
  EXPECT_EQ(Record(copy).geometry(3), g3);
  Destroy(copy);
  Destroy(source);
  EXPECT_EQ(Refs(g3), 1u);
  EXPECT_EQ(Refs(own), 1u);
}

TEST_F(Lod, SubChunkRoundTrip) {
  const uint32_t own = Geometry(30);
  const uint32_t part = Part(0, own);
  SetLevel(part, 0, Geometry(10));
  // Level 3 holds the geometry the part itself carries, so it gets no chunk of its own in the
  // stream.
  SetLevel(part, 3, own);
  SetLevel(part, 7, Geometry(70));
  ASSERT_EQ(CallNamed("game::ModelPartFixLodLevel", {part, 3}), part);
  // The struct chunk takes a 12-byte header and the 64-byte record, 76 in all; levels 0 and 7 add
  // 16 bytes each.
  EXPECT_EQ(CallNamed("game::LodStreamSize", {part, kOffset, 4}), 76u + 16 + 16);
  const std::vector<uint8_t> bytes = Write(part);
  ASSERT_EQ(bytes.size(), 76u + 16 + 16);
  const std::vector<uint8_t> tail(bytes.begin() + 76, bytes.end());
  EXPECT_EQ(tail, ChunkBytes().Open(15).Word(10).Close().Open(15).Word(70).Close().bytes());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), ChunkBytes().Word(1).bytes());

  const uint32_t other = Part(0, Geometry(31));
  EXPECT_EQ(Read(other, bytes), 1u);
  const game::LodRecord r = Record(other);
  EXPECT_EQ(r.level(), 3);
  // The level that was the source part's own geometry is filled from the reading part's geometry,
  // so no second copy is made.
  EXPECT_EQ(r.geometry(3), env().Load<u32>(other + 24));
  EXPECT_EQ(env().Load<u32>(r.geometry(0) + 4), 10u);
  EXPECT_EQ(env().Load<u32>(r.geometry(7) + 4), 70u);
  EXPECT_EQ(r.geometry(1), 0u);
  // The written part had been unhooked by fixing its level, yet the record read back is hooked to
  // its new part.
  EXPECT_EQ(r.hooked(), 1u);
  EXPECT_EQ(r.saved_render(), draw);
  EXPECT_EQ(r.level_callback(), sym::game::LodDefaultLevelCallback.address);
  EXPECT_EQ(Write(other).size(), bytes.size());
  Destroy(other);
  Destroy(part);
}

TEST_F(Lod, ReaderMendsAndChoices) {
  // A body of 64 words planted as a record with level 12 and level 2 marked present.
  auto body = [](uint32_t level, uint32_t size) {
    ChunkBytes c;
    c.Open(1);
    for (uint32_t w = 0; w < size / 4; ++w) {
      // Word 5 is byte 20, the level; word 8 is byte 32, the entry for level 2 in the array that
      // starts at byte 24. The size counts bytes, so 64 gives 16 words.
      c.Word(w == 5 ? level : w == 8 ? 1 : 0);
    }
    return c.Close();
  };
  const uint32_t own = Geometry(5);
  const uint32_t part = Part(0, own);
  // Level 12 is read as none; the level-2 chunk is missing, so the level stays empty.
  EXPECT_EQ(Read(part, body(12, 64).bytes()), 1u);
  EXPECT_EQ(Record(part).level(), -1);
  EXPECT_EQ(Record(part).geometry(2), 0u);
  // With no valid level and no entry matching the part's geometry, the record takes no reference
  // to it.
  EXPECT_EQ(Refs(own), 1u);
  Destroy(part);
  // A 72-byte body: the record's 64 bytes read, the rest passed over.
  const std::vector<uint8_t> longer =
      body(0xFFFFFFFF, 72).Open(15).Word(22).Close().Word(0xABCD).bytes();
  const uint32_t stream = OpenMemoryRead(longer);
  EXPECT_EQ(CallNamed("game::LodStreamRead", {stream, 0, part, kOffset, 4}), stream);
  const uint32_t word = Allocate(4);
  // The next plain read must yield the trailing word, which shows that the 8 surplus body bytes
  // and the geometry chunk were both consumed exactly.
  ASSERT_NE(CallNamed("game::StreamReadPlain", {stream, word, 4}), 0u);
  EXPECT_EQ(env().Load<u32>(word), 0xABCDu);
  Close(stream);
  EXPECT_EQ(env().Load<u32>(Record(part).geometry(2) + 4), 22u);
  EXPECT_EQ(Record(part).level(), -1);
  Destroy(part);
  // No struct chunk: no record, NULL.
  EXPECT_EQ(Read(part, ChunkBytes().Open(15).Close().bytes()), 0u);
  EXPECT_EQ(env().Load<u32>(part + kOffset), 0u);
}

}  // namespace
}  // namespace qv::level_of_detail_test
