// The controller's chunk: the settings and zones written and their sizes, a round trip that
// reverses the spot lists, the orbit values' unsigned truncation, one chunk per generation
// of the zone record read back field by field, and damaged chunks that end the reading.

#include "game/camera/camera_stream.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/worlds/memory_functions.h"
#include "game/camera/camera_state.h"
#include "game/camera/camera_zones.h"
#include "game/camera/testing/camera_life_fixture.h"
#include "game/camera/testing/memory_streams.h"
#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/stream_bytes.h"
#include "symbols/game/camera.h"
#include "symbols/table.h"

namespace qv::game::camera_stream_test {
namespace {

using qv::testing::ChunkBytes;
using testing::CameraLifeFixture;
using testing::WithMemoryStreams;

// The first zone added gets this id and the second gets kId + 1.
constexpr u32 kId = kFirstZoneId;

// Little-endian words as the chunk holds them.
using testing::Bytes;

// 27 words, 108 bytes: mode, orbit flag, a lens of seven words with clips 1 and 500, a frame that
// ends in yaw, pitch and distance, and a zeroed goal.
std::vector<u8> SettingsBytes(f32 yaw, f32 pitch, f32 distance) {
  Bytes s;
  s.U(3).U(1).F(1.0f).F(500.0f).U(1).F(0).F(0).F(1).F(0.75f);
  for (const f32 v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, yaw, pitch, distance}) s.F(v);
  for (u32 i = 0; i < 9; ++i) s.F(0);
  return s.b;
}

// The body word at an offset of a zone record, as the chunks below carry it.
u32 BodyWord(u32 offset) {
  return 0xB000 + offset;
}

// Runs the controller's routines against streams in memory, with a live camera and a world at the
// newest record version. Each chunk is either written by the routine itself or assembled from the
// record builders below, which also cover older layouts.
class CameraStreams : public WithMemoryStreams<CameraLifeFixture> {
 protected:
  void SetUp() override {
    CameraLifeFixture::SetUp();
    OpenStreamModule();
    ASSERT_NE(CallCdecl(sym::game::CameraCreateForWorld.address, kWorld, 0u), 0u);
    Version(0x1015);
    Write();  // the stream pool takes its block
    // The baseline for the leak checks. It is taken after the first write, so the pool's block is
    // already in it and does not look like a leak later.
    blocks = LiveBlocks();
  }
  void TearDown() override {
    // The zones go first, while the controller that lists them still exists; the stream module
    // closes only after the camera is gone.
    Call("game::RemoveAllCameraZones");
    CallCdecl<void>(sym::game::CameraStateDestroy.address);
    CloseStreamModule();
    CameraLifeFixture::TearDown();
  }
  u32 Call(const char* name, u32 arg) {
    return CallThiscall(testing::SymbolNamed(name), controller, arg);
  }
  u32 Call(const char* name) { return CallThiscall(testing::SymbolNamed(name), controller); }
  CameraController C() { return env()[Guest<CameraController>{controller}]; }
  CameraZone Z(u32 at) { return env()[Guest<CameraZone>{at}]; }
  CameraSpot S(u32 at) { return env()[Guest<CameraSpot>{at}]; }
  void Version(u32 v) {
    Env g = env();
    g[CurrentWorldRoot(g)].level_version() = v;
  }
  // Uses the engine's own allocator because the spots made here are later released by the engine's
  // zone removal.
  u32 Block(u32 size) {
    Env g = env();
    return g.Call(EngineMemory(g).allocate(), size);
  }
  // A zone added from a description of the kind with numbered spots in its list.
  u32 AddZone(s32 kind, u32 spots) {
    const u32 at = Allocate(CameraZone::kSize);
    for (u32 i = 0; i < CameraZone::kSize; i += 4) env().Store<u32>(at + i, 0);
    const CameraZone d = Z(at);
    d.kind() = kind;
    for (u32 i = 0; i < 6; ++i) env().Store<f32>(d.box() + 4 * i, 10.0f + i);
    // The index i + i / 3 skips the fourth word of each row: i = 3 lands in word 4, and i = 9
    // lands in word 12, byte 48, with the value 29.
    for (u32 i = 0; i < 12; ++i) env().Store<f32>(d.matrix() + 4 * (i + i / 3), 20.0f + i);
    u32 first = 0;
    // Counts down while pushing at the head, so the finished list runs 1, 2, 3.
    for (u32 i = spots; i > 0; --i) {
      const u32 spot = Block(CameraSpot::kSize);
      S(spot).number() = i;
      S(spot).speed() = 0.5f * i;
      S(spot).next() = first;
      first = spot;
    }
    d.first_spot() = first;
    d.spot_count() = spots;
    return Call("game::AddCameraZone", at);
  }
  std::vector<u8> Write() {
    const u32 stream = OpenWrite();
    EXPECT_EQ(Call("game::CameraControllerStreamWrite", stream), 1u);
    return CloseWrite(stream);
  }
  // `refuse` is the number of the allocation within the read that is to fail, counted from 1; 0
  // refuses none.
  u32 Read(const std::vector<u8>& bytes, u32 refuse = 0) {
    const u32 stream = OpenRead(bytes);
    // Armed after the stream is open and disarmed before it is closed, so only allocations made
    // during the read are counted.
    FailAllocation(refuse);
    const u32 read = Call("game::CameraControllerStreamRead", stream);
    FailAllocation(0);
    Close(stream);
    return read;
  }
  static u32 Word(const std::vector<u8>& bytes, size_t at) {
    u32 w = 0;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
  }
  std::vector<u32> SpotNumbers(u32 zone) {
    std::vector<u32> numbers;
    for (u32 s = Z(zone).first_spot(); s != 0; s = S(s).next()) numbers.push_back(S(s).number());
    return numbers;
  }
  // One zone record of a generation: id, the body that generation holds, spots, box, matrix
  // and started flag.
  static std::vector<u8> ZoneRecord(u32 version, u32 id, s32 kind, u32 spot_count,
                                    const std::vector<std::vector<u8>>& spots) {
    // The sizes are spelled out and not taken from the loader, so a changed bound or size there
    // makes these tests fail.
    const u32 body = version < 0x1007   ? 36
                     : version < 0x100F ? 60
                     : version < 0x1012 ? 64
                     : version < 0x1015 ? 68
                                        : 72;
    Bytes z;
    z.U(id);
    for (u32 o = 4; o < 4 + body; o += 4) {
      // Two offsets need real values, the kind at 4 and the spot count at 68. Records older than
      // 0x1012 end before offset 68 and so carry no count.
      z.U(o == 4 ? static_cast<u32>(kind) : o == 68 ? spot_count : BodyWord(o));
    }
    for (const auto& s : spots) z.Append(s);
    for (u32 i = 0; i < 6; ++i) z.F(10.0f + i);
    std::vector<u8> matrix;
    Bytes m;
    // Every fourth word is 0 and the others are 20 plus their index, so word 12, the start of the
    // position row, is 32.
    for (u32 i = 0; i < 16; ++i) m.F(i % 4 == 3 ? 0.0f : 20.0f + i);
    if (version <= 0x1007) {
      z.Append(m.b);
    } else {
      Bytes record;
      // Adding i / 3 gives the twelve packed values the same numbers as in the full matrix: i = 9
      // gives 20 + 9 + 3 = 32. One set of checks then serves both forms.
      for (u32 i = 0; i < 12; ++i) record.F(20.0f + i + i / 3);
      // The thirteenth word completes the 52-byte record; with two 12-byte headers around it the
      // matrix takes 76 bytes.
      record.U(0);
      z.Append(ChunkBytes().Open(13).Open(1).Bytes(record.b).Close().Close().bytes());
    }
    // Stored as 1 so that the 0 found after reading must come from the loader.
    z.U(1);  // started
    return z.b;
  }
  static std::vector<u8> SpotRecord(u32 number) {
    Bytes s;
    s.U(number);
    // Eight words, 32 bytes. The speed is the last float, so spot 2 has the speed 2 * 10 + 6 = 26.
    for (u32 i = 0; i < 7; ++i) s.F(static_cast<f32>(number * 10 + i));
    return s.b;
  }
  static std::vector<u8> Chunk(u32 count, const std::vector<u8>& zones) {
    Bytes payload;
    payload.Append(SettingsBytes(45.0f, 10.0f, 100.0f)).U(count).Append(zones);
    return ChunkBytes().Chunk(kCameraChunk, payload.b).bytes();
  }

  u32 blocks = 0;
};

TEST_F(CameraStreams, CameraControllerStreamWriteSizesAndSettings) {
  State().orbit() = 4;
  env()[State().frame()].yaw() = 33.0f;
  std::vector<u8> bytes = Write();
  // A 12-byte header, then 108 bytes of settings and the 4-byte zone count.
  ASSERT_EQ(bytes.size(), 12u + 112u);
  EXPECT_EQ(Word(bytes, 0), kCameraChunk);
  EXPECT_EQ(Word(bytes, 4), 112u);
  EXPECT_EQ(Word(bytes, 8), qv::testing::PackedVersion(0x33002, 0xFFFF));
  EXPECT_EQ(Word(bytes, 12), 1u);                         // mode 1
  EXPECT_EQ(Word(bytes, 16), 4u);                         // the orbit flag
  // The frame begins 36 bytes into the payload and the goal 72. The yaw lies 24 bytes into each,
  // hence 60 and 96.
  EXPECT_EQ(Word(bytes, 12 + 60), Word(bytes, 12 + 96));  // the frame twice
  f32 yaw;
  std::memcpy(&yaw, bytes.data() + 12 + 60, 4);
  EXPECT_EQ(yaw, 33.0f);
  EXPECT_EQ(Word(bytes, 12 + 108), 0u);  // no zones

  AddZone(0, 0);
  AddZone(5, 3);
  // 180 bytes for the plain zone and 180 + 3 * 32 = 276 for the one with three spots.
  EXPECT_EQ(Call("game::CameraZonesStreamSize"), 456u);
  bytes = Write();
  EXPECT_EQ(Word(bytes, 4), 568u);
  EXPECT_EQ(bytes.size(), 12u + 568u);
  // Another kind writes no spots, whatever its list holds; a count of 0 writes no zones.
  Call("game::RemoveAllCameraZones");
  AddZone(2, 2);
  EXPECT_EQ(Call("game::CameraZonesStreamSize"), 180u);
  // Only the count is cleared; the zone stays linked, which shows that the count limits the walk.
  // It is put back to 1 below so that the zone counts again.
  C().zone_count() = 0;
  EXPECT_EQ(Call("game::CameraZonesStreamSize"), 0u);
  EXPECT_EQ(Write().size(), 12u + 112u);
  C().zone_count() = 1;
  // A kind-5 zone's spots are walked to the end whatever its count says.
  Z(C().first_zone()).kind() = 5;
  Z(C().first_zone()).spot_count() = 0;
  // 180 + 2 * 32, with both spots found through the links alone.
  EXPECT_EQ(Call("game::CameraZonesStreamSize"), 244u);
  Z(C().first_zone()).spot_count() = 2;
  EXPECT_EQ(Call("game::CameraControllerStreamWrite", 0u), 0u);
}

TEST_F(CameraStreams, ARoundTripGivesBackTheSettingsAndZonesWithTheirSpotListsReversed) {
  AddZone(0, 0);
  AddZone(5, 3);
  const CameraFrame frame = env()[State().frame()];
  // Whole numbers that are not negative, since the loader truncates these three and a fraction
  // would not survive the trip.
  frame.yaw() = 33.0f;
  frame.pitch() = 10.0f;
  frame.distance() = 150.0f;
  env()[State().lens()].near_clip() = 2.0f;
  env()[State().lens()].far_clip() = 800.0f;
  const u32 stream = OpenWrite();
  ASSERT_EQ(CallThiscall(0x136C0, controller, stream), 1u);
  const std::vector<u8> bytes = CloseWrite(stream);

  // A zeroed second controller has no zones, so the zones found in it later can only come from the
  // chunk. The first controller keeps its own.
  const u32 fresh = Allocate(CameraController::kSize);
  for (u32 i = 0; i < CameraController::kSize; i += 4) env().Store<u32>(fresh + i, 0);
  // The mode and yaw are spoiled and the recorded calls cleared, so the checks below see only what
  // the read itself did.
  State().mode() = 3;
  frame.yaw() = 0.0f;
  look_ats.clear();
  near_clips.clear();
  far_clips.clear();
  const u32 in = OpenRead(bytes);
  ASSERT_EQ(CallThiscall(0x13C3D, fresh, in), 1u);
  Close(in);
  EXPECT_EQ(s32{State().mode()}, 1);
  EXPECT_EQ(f32{frame.yaw()}, 33.0f);
  EXPECT_EQ(f32{frame.distance()}, 150.0f);
  EXPECT_EQ(look_ats.size(), 1u);
  EXPECT_EQ(near_clips, std::vector<f32>{2.0f});
  EXPECT_EQ(far_clips, std::vector<f32>{800.0f});
  const CameraController c = env()[Guest<CameraController>{fresh}];
  ASSERT_EQ(u32{c.zone_count()}, 2u);
  const u32 first = c.first_zone();
  const u32 second = Z(first).next();
  EXPECT_EQ(u32{Z(first).id()}, kId);
  EXPECT_EQ(s32{Z(first).kind()}, 0);
  EXPECT_EQ(u32{Z(second).id()}, kId + 1);
  // The list was written as 1, 2, 3 and each spot read was pushed at the head.
  EXPECT_EQ(SpotNumbers(second), (std::vector<u32>{3, 2, 1}));
  // Spot 3 now leads, and its speed was set to 0.5 * 3.
  EXPECT_EQ(f32{S(Z(second).first_spot()).speed()}, 1.5f);
  EXPECT_EQ(u32{S(Z(second).first_spot()).previous()}, 0u);
  const u32 last = S(S(Z(second).first_spot()).next()).next();
  // The last spot must point back to the middle one, so the backward links are rebuilt along with
  // the forward ones.
  EXPECT_EQ(u32{S(last).previous()}, u32{S(Z(second).first_spot()).next()});
  EXPECT_EQ(u32{Z(second).spot_count()}, 3u);
  EXPECT_EQ(u32{Z(second).started()}, 0u);
  EXPECT_EQ(env().Load<f32>(Z(first).box() + 20), 15.0f);
  EXPECT_EQ(env().Load<f32>(Z(first).matrix() + 48), 29.0f);  // the position row
  // TearDown clears only the fixture's controller, so the zones of this one have to be removed
  // here.
  CallThiscall(sym::game::RemoveAllCameraZones.address, fresh);
}

TEST_F(CameraStreams, CameraControllerStreamReadTruncatesTheOrbitValuesUnsigned) {
  Bytes payload;
  payload.Append(SettingsBytes(45.7f, -30.0f, 120.9f)).U(0);
  ForEachPrecision([&] {
    far_clips.clear();
    ASSERT_EQ(Read(ChunkBytes().Chunk(kCameraChunk, payload.b).bytes()), 1u);
    const CameraFrame f = env()[State().frame()];
    EXPECT_EQ(f32{f.yaw()}, 45.0f);
    // -30 read as unsigned is 4294967266; singles of that size are 256 apart, and the nearest is 2
    // to the power of 32.
    EXPECT_EQ(f32{f.pitch()}, 4294967296.0f);
    EXPECT_EQ(f32{f.distance()}, 120.0f);
    EXPECT_EQ(far_clips, std::vector<f32>{500.0f});
  });
  env().Store<u32>(kCurrentLevelNumber, 6);
  far_clips.clear();
  ASSERT_EQ(Read(ChunkBytes().Chunk(kCameraChunk, payload.b).bytes()), 1u);
  // The chunk still says 500; the level number alone makes the difference.
  EXPECT_EQ(far_clips, std::vector<f32>{2200.0f});
  // Without a stream, a chunk or a size.
  EXPECT_EQ(Call("game::CameraControllerStreamRead", 0u), 0u);
  EXPECT_EQ(Read(ChunkBytes().Chunk(0x26AA60A, payload.b).bytes()), 0u);
  EXPECT_EQ(Read(ChunkBytes().Open(kCameraChunk).Close().bytes()), 0u);
  // A count not above 0 reads no zones.
  Bytes negative;
  // A whole zone record follows the count, so a reader that took 0x80000000 as unsigned would have
  // a zone to add.
  negative.Append(SettingsBytes(0, 0, 0)).U(0x80000000u).Append(ZoneRecord(0x1015, kId, 0, 0, {}));
  EXPECT_EQ(Read(ChunkBytes().Chunk(kCameraChunk, negative.b).bytes()), 1u);
  EXPECT_EQ(u32{C().zone_count()}, 0u);
}

TEST_F(CameraStreams, EachGenerationOfTheZoneRecord) {
  // These versions reach every body size, and 0x1007 and 0x1008 share a body but differ in the
  // form of the matrix.
  for (const u32 version : {0x1006u, 0x1007u, 0x1008u, 0x1010u, 0x1013u, 0x1015u}) {
    SCOPED_TRACE(version);
    Version(version);
    const bool listed = version >= 0x1012;
    std::vector<std::vector<u8>> spots;
    if (listed) spots = {SpotRecord(1), SpotRecord(2)};
    ASSERT_EQ(Read(Chunk(1, ZoneRecord(version, kId + 5, 5, 2, spots))), 1u);
    ASSERT_EQ(u32{C().zone_count()}, 1u);
    const u32 zone = C().first_zone();
    EXPECT_EQ(u32{Z(zone).id()}, kId + 5);
    EXPECT_EQ(s32{Z(zone).kind()}, 5);
    const u32 body = version < 0x1007   ? 36
                     : version < 0x100F ? 60
                     : version < 0x1012 ? 64
                     : version < 0x1015 ? 68
                                        : 72;
    for (u32 o = 8; o < 4 + body; o += 4) {
      // Offset 68 holds the spot count and not a pattern word.
      if (o != 68) {
        EXPECT_EQ(env().Load<u32>(zone + o), BodyWord(o)) << o;
      }
    }
    if (version < 0x1007) {
      // The defaults of the oldest record: the three angles at 40 to 48, the fade at 52, the leave
      // flag at 64 and the spot count at 68 are 0, while the option and lock words at 56 and 60
      // are 1.
      for (const u32 o : {40u, 44u, 48u, 52u, 64u, 68u}) {
        EXPECT_EQ(env().Load<u32>(zone + o), 0u) << o;
      }
      for (const u32 o : {56u, 60u}) {
        EXPECT_EQ(env().Load<u32>(zone + o), 1u) << o;
      }
      EXPECT_EQ(u32{Z(zone).first_spot()}, 0u);
    }
    if (version >= 0x1007 && version < 0x100F) {
      EXPECT_EQ(u32{Z(zone).on_leave()}, 0u);
    }
    EXPECT_EQ(u32{Z(zone).swap()}, version < 0x1015 ? 1u : BodyWord(72));
    if (version >= 0x1007 && version < 0x1012) {
      // One spot from the zone's own look-at point and angles.
      ASSERT_EQ(SpotNumbers(zone), std::vector<u32>{1});
      const u32 spot = Z(zone).first_spot();
      EXPECT_EQ(env().Load<u32>(spot + 4), BodyWord(12));
      // The spot's three angles start at byte 16 and the zone's at 40, so this compares the last
      // of the three and shows that the whole vector was copied.
      EXPECT_EQ(env().Load<u32>(spot + 24), BodyWord(48));
      EXPECT_EQ(f32{S(spot).speed()}, 0.0f);
      EXPECT_EQ(u32{Z(zone).spot_count()}, 1u);
    }
    if (listed) {
      EXPECT_EQ(SpotNumbers(zone), (std::vector<u32>{2, 1}));
      EXPECT_EQ(f32{S(Z(zone).first_spot()).speed()}, 26.0f);
    }
    EXPECT_EQ(env().Load<f32>(Z(zone).box()), 10.0f);
    EXPECT_EQ(env().Load<f32>(Z(zone).matrix() + 48), 32.0f);
    EXPECT_EQ(env().Load<f32>(Z(zone).matrix() + 4), 21.0f);
    EXPECT_EQ(u32{Z(zone).started()}, 0u);
    Call("game::RemoveAllCameraZones");
    // Removing the zones must also return every spot the loader made, including the single one it
    // builds for the versions before 0x1012.
    EXPECT_EQ(LiveBlocks(), blocks);
  }
}

TEST_F(CameraStreams, DamagedChunksEndTheReadingWithTheZonesReadSoFar) {
  const std::vector<u8> plain = ZoneRecord(0x1015, kId, 0, 0, {});
  const std::vector<u8> spotted =
      ZoneRecord(0x1015, kId + 1, 5, 3, {SpotRecord(1), SpotRecord(2), SpotRecord(3)});
  std::vector<u8> two = plain;
  two.insert(two.end(), spotted.begin(), spotted.end());
  struct Case {
    const char* what;
    std::vector<u8> chunk;
    u32 refuse;
    u32 zones;
  };
  std::vector<u8> cut = Chunk(2, two);
  // The header keeps the full size, so the size check passes and the short read has to end it. A
  // record ends with 80 bytes of matrix chunk and started word, so the cut falls after the three
  // spots, which must then be released.
  cut.resize(cut.size() - 40);
  std::vector<u8> small_chunk = Chunk(2, two);
  // Room for the head, the first zone and 100 bytes more. The second zone needs at least 180, so
  // it is turned down before any of it is read.
  const u32 short_size = 112 + 180 + 100;
  std::memcpy(small_chunk.data() + 4, &short_size, 4);
  // The refused numbers follow the order of allocation: 1 is the first zone, 2 to 4 are the second
  // zone's spots and 5 is the second zone. With the spot count of 0xFFFFFFFF, the chunk has 64
  // bytes left after the fixed part, so two spots fit and the third ends the reading.
  const std::vector<Case> cases = {
      {"a truncated zone", cut, 0, 1},
      {"a chunk too small for its zones", small_chunk, 0, 1},
      {"a spot count of 0xFFFFFFFF",
       Chunk(1, ZoneRecord(0x1015, kId, 5, 0xFFFFFFFF, {SpotRecord(1), SpotRecord(2)})), 0, 0},
      {"a zone count above the chunk", Chunk(1000, two), 0, 2},
      {"the first zone refused", Chunk(2, two), 1, 0},
      {"a spot refused", Chunk(2, two), 3, 1},
      {"the last spot refused", Chunk(2, two), 4, 1},
      {"the second zone refused", Chunk(2, two), 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::app::testing::LogCapture log(1);
    // Even a damaged chunk returns 1; the damage shows in the zone count and the log line.
    EXPECT_EQ(Read(c.chunk, c.refuse), 1u);
    EXPECT_EQ(u32{C().zone_count()}, c.zones);
    EXPECT_TRUE(log.Has("camera: zone chunk ends early after " + std::to_string(c.zones) + " of "))
        << log.Text();
    Call("game::RemoveAllCameraZones");
    // Spots read for a zone that was never added must have been released as well, or the block
    // count stays above the baseline.
    EXPECT_EQ(LiveBlocks(), blocks);
  }
  qv::app::testing::LogCapture log(1);
  // The same two zones undamaged, to show that the warning comes from the damage and not from this
  // data.
  ASSERT_EQ(Read(Chunk(2, two)), 1u);
  EXPECT_EQ(u32{C().zone_count()}, 2u);
  EXPECT_FALSE(log.Has("ends early"));
}

}  // namespace
}  // namespace qv::game::camera_stream_test
