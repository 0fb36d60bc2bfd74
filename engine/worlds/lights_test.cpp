/*
 * Runs the light functions by symbol name inside the model fixture and checks the guest records
 * they leave behind. The fixture class adds a four-byte plugin to lights, so the stream tests
 * cover plugin data as well as the light's struct. Inputs are planted as guest words or built as
 * chunk bytes, and results are read back through a Light view, whose assignments also set up
 * states the setters would refuse. A test that makes a light destroys it again, apart from the
 * shutdown test, which leaves its lights alive on purpose.
 */
#include "engine/worlds/lights.h"

#include <array>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/model_fixture.h"
#include "symbols/engine/worlds.h"

namespace qv::lights_test {
namespace {

using testing::Word;

using Error = std::pair<uint32_t, uint32_t>;

class Lights : public testing::ModelFixture {
 protected:
  // The constructor, destructor and copy arguments are 0, so this plugin only takes part in
  // streaming. The stream functions are attached in a second call, which answers with the same
  // offset when it finds the id.
  void RegisterPlugins() override {
    const uint32_t read = FakeMethod(&Lights::PluginRead);
    const uint32_t write = FakeMethod(&Lights::PluginWrite);
    const uint32_t size = FakeMethod(&Lights::PluginSize);
    plugin_offset = CallNamed("game::LightRegisterPlugin", {4, 0x7D1, 0, 0, 0});
    // 0xFFFFFFFF is -1 seen as unsigned, the result of a registration that failed.
    ASSERT_NE(plugin_offset, 0xFFFFFFFFu);
    Env g = env();
    ASSERT_EQ(static_cast<uint32_t>(game::PluginRegistrySetStreamFns(
                  g, game::LightRegistry(), 0x7D1, game::PluginStreamFn{read},
                  game::PluginStreamFn{write}, game::PluginSizeFn{size})),
              plugin_offset);
  }
  uint32_t NewLight(uint32_t type = 0x81) { return CallNamed("game::LightCreate", {type}); }
  std::array<float, 4> Colour(uint32_t light) {
    const game::Light l = LightAt(light);
    return {l.colour()[0], l.colour()[1], l.colour()[2], l.colour()[3]};
  }
  // A cdecl float result comes back in the x87 register st0, so this goes through CallSymbol
  // instead of CallNamed, whose result is an integer.
  float Angle(uint32_t light) {
    return static_cast<float>(CallSymbol(SymbolNamed("game::LightGetConeAngle"), {light}).st0);
  }

  // Byte offset of the plugin's word from the start of a light, known once RegisterPlugins has
  // run.
  uint32_t plugin_offset = 0;
  // Makes PluginRead report failure without taking anything from the stream.
  bool refuse_read = false;

  u32 PluginWrite(Env& g, u32 stream, u32, u32 light, u32 offset, u32) {
    return game::StreamWrite(g, Guest<game::Stream>{stream}, light + offset, 4).address;
  }
  // The result is the stream on success and 0 on a refusal or a short read; a 0 makes
  // LightStreamRead give up the light.
  u32 PluginRead(Env& g, u32 stream, u32, u32 light, u32 offset, u32) {
    if (refuse_read) return 0;
    return game::StreamRead(g, Guest<game::Stream>{stream}, light + offset, 4) == 4 ? stream : 0;
  }
  s32 PluginSize(u32, u32, u32) { return 4; }
};

// Stamp 0 covers the 16-bit wrap: the light gets 0xFFFF, while stamp 5 gives 4.
TEST_F(Lights, LightCreateGivesAWhiteLightWithItsTypeAndTheStampBeforeTheEngines) {
  for (const uint16_t stamp : {uint16_t{0}, uint16_t{5}}) {
    env().Store<u16>(game::kEngineLightStamp, stamp);
    const uint32_t light = NewLight(0x82);
    ASSERT_NE(light, 0u);
    const game::Light l = LightAt(light);
    EXPECT_EQ(u8{l.type()}, 3u);
    EXPECT_EQ(u8{l.light_type()}, 0x82u);
    EXPECT_EQ(u8{l.object_flags()}, 3u);
    EXPECT_EQ(u8{l.private_flags()}, 1u);
    EXPECT_EQ(l.frame().Get().address, 0u);
    EXPECT_EQ(l.sync().Get().address, sym::game::LightSyncCallback.address);
    EXPECT_EQ(f32{l.radius()}, 0.0f);
    EXPECT_EQ(Colour(light), (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(f32{l.cone()}, 1.0f);
    // An empty tie list is a ring whose head points to itself, whereas the unused world link is
    // two zero words.
    EXPECT_EQ(env()[l.ties()].next(), l.ties().address);
    EXPECT_EQ(env()[l.world_link()].next() | env()[l.world_link()].previous(), 0u);
    EXPECT_EQ(u16{l.stamp()}, static_cast<uint16_t>(stamp - 1));
    EXPECT_EQ(CallNamed("game::LightSyncCallback", {light}), light);
    EXPECT_EQ(CallNamed("game::LightDestroy", {light}), 1u);
  }
}

// The flag needs red, green and blue to compare equal, and alpha has no say: 0.2, 0.2, 0.2 with
// alpha 0 sets it. NaN is unequal to itself, so three identical NaNs leave it clear.
TEST_F(Lights, LightSetColourSetsTheEqualChannelsFlagByOrderedComparisons) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::array<float, 4> colour;
    uint8_t flag;
  };
  const Case cases[] = {
      {{1, 0.5f, 0.5f, 1}, 0},
      {{0.2f, 0.2f, 0.2f, 0}, 1},
      {{0.2f, 0.2f, 0.3f, 0.2f}, 0},
      {{nan, nan, nan, 1}, 0},
  };
  const uint32_t light = NewLight();
  // Bit 7 is set beforehand to show that the setter changes bit 0 and keeps the other bits.
  LightAt(light).private_flags() = 0x80;
  for (const Case& c : cases) {
    const uint32_t colour =
        PlantWords({Word(c.colour[0]), Word(c.colour[1]), Word(c.colour[2]), Word(c.colour[3])});
    EXPECT_EQ(CallNamed("game::LightSetColour", {light, colour}), light);
    using Bits = std::array<uint32_t, 4>;
    // Compared as bits, because the NaN row would fail a float comparison even when stored
    // correctly.
    EXPECT_EQ(std::bit_cast<Bits>(Colour(light)), std::bit_cast<Bits>(c.colour));
    EXPECT_EQ(u8{LightAt(light).private_flags()}, 0x80 | c.flag) << c.colour[0];
  }
  CallNamed("game::LightDestroy", {light});
}

TEST_F(Lights, LightSetRadiusMarksTheFrame) {
  const uint32_t light = NewLight();
  // The first call is made while the light has no frame, so the setter must cope with a null one.
  EXPECT_EQ(CallNamed("game::LightSetRadius", {light, Word(2.5f)}), light);
  EXPECT_EQ(f32{LightAt(light).radius()}, 2.5f);
  const uint32_t frame = NewFrame();
  CallNamed("game::ObjectSetFrame", {light, frame});
  // Cleans the frame after attaching, so that the dirty mark seen below can come only from
  // LightSetRadius.
  CallNamed("game::FramesSyncAllDirty", {});
  ASSERT_EQ(CallNamed("game::FrameIsDirty", {frame}), 0u);
  CallNamed("game::LightSetRadius", {light, Word(3.0f)});
  EXPECT_NE(CallNamed("game::FrameIsDirty", {frame}), 0u);
  CallNamed("game::LightDestroy", {light});
  CallNamed("game::FrameDestroy", {frame});
}

TEST_F(Lights, LightSetConeAngleAcceptsTheBoundsInclusiveAndRefusesOutside) {
  const uint32_t light = NewLight();
  struct Case {
    float angle;
    bool accepted;
  };
  // The nextafter rows are the closest floats outside each bound.
  const Case cases[] = {{testing::kConeAngleMin, true},
                        {testing::kConeAngleMax, true},
                        {1.0f, true},
                        {std::nextafter(testing::kConeAngleMin, 0.0f), false},
                        {std::nextafter(testing::kConeAngleMax, 4.0f), false}};
  for (const Case& c : cases) {
    // 7 is no cosine, so finding it unchanged proves that a refused call wrote nothing.
    LightAt(light).cone() = 7.0f;
    const uint32_t result = CallNamed("game::LightSetConeAngle", {light, Word(c.angle)});
    EXPECT_EQ(result, c.accepted ? light : 0u) << c.angle;
    // The field holds the negated cosine of the angle, worked out in double and then narrowed: 1.0
    // radian gives about -0.54.
    const float want =
        c.accepted ? static_cast<float>(-std::cos(static_cast<double>(c.angle))) : 7.0f;
    EXPECT_EQ(f32{LightAt(light).cone()}, want) << c.angle;
  }
  CallNamed("game::LightDestroy", {light});
}

// The getter inverts the negated cosine, so 1 gives pi, 0 gives pi/2 and -1 gives 0. Values beyond
// that range are clamped first: 2 gives pi and -5 gives 0, where a bare arc cosine would give NaN.
TEST_F(Lights, LightGetConeAngleClampsTheConeValue) {
  const uint32_t light = NewLight();
  const float pi = std::numbers::pi_v<float>;
  const std::pair<float, float> cases[] = {
      {1.0f, pi}, {2.0f, pi}, {-1.0f, 0.0f}, {-5.0f, 0.0f}, {0.0f, pi / 2}};
  for (const auto& [cone, angle] : cases) {
    LightAt(light).cone() = cone;
    EXPECT_EQ(Angle(light), angle) << cone;
  }
  CallNamed("game::LightDestroy", {light});
}

TEST_F(Lights, LightStreamWriteAndReadKeepEverythingButAlpha) {
  const uint32_t light = NewLight(0x81);
  const uint32_t colour = PlantWords({Word(0.25f), Word(0.5f), Word(0.75f), Word(0.125f)});
  CallNamed("game::LightSetColour", {light, colour});
  CallNamed("game::LightSetRadius", {light, Word(12.0f)});
  CallNamed("game::LightSetConeAngle", {light, Word(1.0f)});
  // Differs from the default flags 0x03, so a reader that kept the default would be caught.
  LightAt(light).object_flags() = 0x02;
  env().Store<u32>(light + plugin_offset, 0xFEEDu);
  // 48 is the struct chunk (12 + 24) and the extension's header (12); the plugin adds a header of
  // 12 and its 4 bytes. The light chunk's own header is not counted.
  EXPECT_EQ(CallNamed("game::LightStreamSize", {light}), 48u + 12 + 4);
  const uint32_t out = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::LightStreamWrite", {light, out}), light);
  const std::vector<uint8_t> bytes = CloseMemory(out);
  // The chunk header, then the struct chunk of 24 bytes.
  ASSERT_EQ(bytes.size(), 12u + 48 + 12 + 4);
  // Puts a little-endian word together, starting from its highest byte.
  const auto word = [&](size_t at) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = w << 8 | bytes[at + i];
    return w;
  };
  // The light header fills bytes 0-11 and the struct header 12-23, so the record starts at 24:
  // radius at 24, red at 28, blue at 36, flags at 44.
  EXPECT_EQ(word(0), 0x12u);
  EXPECT_EQ(word(4), 64u);
  EXPECT_EQ(word(12), 1u);
  EXPECT_EQ(word(16), 24u);
  EXPECT_EQ(word(24), Word(12.0f));
  EXPECT_EQ(word(28), Word(0.25f));
  EXPECT_EQ(word(36), Word(0.75f));
  EXPECT_EQ(word(44), 0x00810002u);
  // Skips the light chunk's header, which the reader expects to be consumed already.
  const uint32_t in = OpenMemoryRead(std::span(bytes).subspan(12));
  const uint32_t read = CallNamed("game::LightStreamRead", {in});
  Close(in);
  ASSERT_NE(read, 0u);
  const game::Light r = LightAt(read);
  EXPECT_EQ(u8{r.light_type()}, 0x81u);
  EXPECT_EQ(u8{r.object_flags()}, 0x02u);
  EXPECT_EQ(u8{r.private_flags()}, 0u);
  EXPECT_EQ(f32{r.radius()}, 12.0f);
  // Alpha was 0.125 but returns as 1, because the record does not carry it.
  EXPECT_EQ(Colour(read), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(f32{r.cone()}, f32{LightAt(light).cone()});
  EXPECT_EQ(env().Load<u32>(read + plugin_offset), 0xFEEDu);
  CallNamed("game::LightDestroy", {read});
  CallNamed("game::LightDestroy", {light});
}

// A struct chunk of the given version and payload, then an empty extension chunk.
std::vector<uint8_t> LightChunk(uint32_t version, std::initializer_list<uint32_t> payload) {
  testing::ChunkBytes bytes;
  bytes.Open(1, version).Words(payload).Close().Open(3).Close();
  return bytes.bytes();
}

TEST_F(Lights, LightStreamReadReadsAtMostTheRecordAndRefusesBadChunks) {
  const uint32_t flags = 0x00010003;
  refuse_read = true;  // no plugin data in these chunks: a read would fail
  struct Case {
    std::vector<uint8_t> bytes;
    bool read;
    Error error;
  };
  const Case cases[] = {
      // 28 bytes: the last word is stepped over and the extension found after it.
      {LightChunk(0x33002, {Word(1), Word(0.5f), Word(0.5f), Word(0.5f), Word(-1), flags, 9}),
       true,
       {0, 0x80000000}},
      // 8 bytes: the rest of the record stays 0.
      {LightChunk(0x31000, {Word(1), Word(0.5f)}), true, {0, 0x80000000}},
      {LightChunk(0x30FFF, {Word(1), 0, 0, 0, 0, flags}), false, {0, 0x80000004}},
      {LightChunk(0x33003, {Word(1), 0, 0, 0, 0, flags}), false, {0, 0x80000004}},
  };
  // Core codes are recorded without their module.
  for (const Case& c : cases) {
    // Drops an error left by an earlier case, so that the check below sees this case's own.
    TakeError();
    const uint32_t in = OpenMemoryRead(c.bytes);
    const uint32_t light = CallNamed("game::LightStreamRead", {in});
    Close(in);
    EXPECT_EQ(light != 0, c.read);
    EXPECT_EQ(TakeError(), c.error);
    if (light != 0) {
      EXPECT_EQ(f32{LightAt(light).radius()}, 1.0f);
      // The 28-byte payload makes a chunk list of 12 + 28 + 12 = 52 bytes and carries light type
      // 1. The 8-byte one makes 32 bytes and has no flags word, so the type stays 0.
      EXPECT_EQ(u8{LightAt(light).light_type()}, c.bytes.size() > 40 ? 1u : 0u);
      CallNamed("game::LightDestroy", {light});
    }
  }
  // A struct chunk that announces more than the stream holds.
  testing::ChunkBytes shortened;
  // The header announces 24 bytes but 8 follow, so the payload read comes up short.
  shortened.Header(1, 24, testing::PackedVersion(0x33002, 0xFFFF)).Words({Word(1), 0});
  const uint32_t in = OpenMemoryRead(shortened.bytes());
  EXPECT_EQ(CallNamed("game::LightStreamRead", {in}), 0u);
  Close(in);
}

TEST_F(Lights, LightStreamReadDestroysTheLightWhenItsPluginDataFails) {
  const uint32_t light = NewLight();
  const uint32_t out = OpenMemoryWrite();
  CallNamed("game::LightStreamWrite", {light, out});
  const std::vector<uint8_t> bytes = CloseMemory(out);
  CallNamed("game::LightDestroy", {light});
  // Switched on after writing, so the bytes are well formed and the failure comes from the
  // plugin's read alone.
  refuse_read = true;
  const uint32_t in = OpenMemoryRead(std::span(bytes).subspan(12));
  EXPECT_EQ(CallNamed("game::LightStreamRead", {in}), 0u);
  Close(in);
  // The slot went back to the pool: the next light takes it.
  refuse_read = false;
  const uint32_t next = NewLight();
  EXPECT_EQ(next, light);
  CallNamed("game::LightDestroy", {next});
}

TEST_F(Lights, LightReadHeaderReadsTheStructAndCountsWhatItConsumed) {
  const std::vector<uint8_t> chunk =
      LightChunk(0x33002, {Word(2), Word(0.5f), Word(0.25f), Word(1), Word(-1), 0x00800001, 5});
  const uint32_t in = OpenMemoryRead(chunk);
  const Guest<game::LightStreamRecord> record = PlantRecord<game::LightStreamRecord>();
  const uint32_t consumed = PlantWords({0});
  EXPECT_EQ(CallNamed("game::LightReadHeader", {in, record.address, consumed}), record.address);
  // Counts the whole payload of 28 bytes, with the word the record has no room for, and the struct
  // header of 12, but not the extension after it.
  EXPECT_EQ(env().Load<u32>(consumed), 28u + 12);
  EXPECT_EQ(f32{env()[record].radius()}, 2.0f);
  EXPECT_EQ(env()[record].flags(), 0x00800001u);
  Close(in);
}

TEST_F(Lights, LightModuleCloseDestroysTheLightsStillAlive) {
  std::vector<uint32_t> lights;
  for (int i = 0; i < 3; ++i) lights.push_back(NewLight());
  // The three lights are still alive here, so closing the module has to deal with them itself.
  ShutDown();
  EXPECT_EQ(env().Load<u32>(game::kLightModuleOpenCount), 0u);
}

}  // namespace
}  // namespace qv::lights_test
