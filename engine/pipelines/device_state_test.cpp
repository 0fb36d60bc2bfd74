/*
 * Checks the device state shadow by calling the engine functions by name and comparing three
 * things: the wanted and current tables in guest memory, the library's own state arrays with their
 * dirty bits, and the log of calls that reached the device layer. Setters are expected to change
 * wanted words and leave the log empty; a flush then sends the differences and makes the current
 * words match. Most tests begin with a reset and a cleared log, so later calls are measured
 * against known defaults. Taking the log also empties it, so the order of flushes and log reads
 * inside a test matters.
 */
#include "engine/pipelines/device_state.h"

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d/render_states.h"
#include "engine/core/device.h"
#include "engine/core/image_data.h"
#include "engine/testing/device_layer.h"
#include "engine/testing/image_ledger.h"
#include "engine/transforms/cameras.h"

namespace qv::device_state_test {
namespace {

using Log = std::vector<std::string>;
using testing::AddressValue;
using testing::BlendValue;
using testing::CullValue;
using testing::FilterValue;
using testing::FogValue;
using testing::MethodOf;
using testing::ShadeValue;
using testing::StencilFuncValue;
using testing::StencilOpValue;

// Planted in a word before a call to show whether the call wrote it: a word that still holds this
// value afterwards was left alone. No case here uses it as a real state value.
constexpr uint32_t kSentinel = 0xA5A5A5A5;

class DeviceStates : public testing::DeviceLayerFixture {
 protected:
  uint32_t Set(uint32_t state, uint32_t value) {
    return CallNamed("game::RenderStateSet", {state, value});
  }
  // {result, the value written}; kSentinel when nothing was written.
  std::pair<uint32_t, uint32_t> Get(uint32_t state) {
    // The out word starts as the sentinel, so a getter that fails without writing can be told from
    // one that answers FALSE but still stores a value. Unsupported states give {0, kSentinel},
    // while the stencil states give {0, value}.
    const Guest<uint32_t> out = Plant<uint32_t>(kSentinel);
    const uint32_t result = CallNamed("game::RenderStateGet", {state, out.address});
    return {result, env().Load<u32>(out.address)};
  }
  void Flush() { CallNamed("game::DeviceStatesFlush", {}); }
  void Reset() { CallNamed("game::DeviceStatesReset", {}); }
  // Every wanted and current word as after a reset with nothing pending.
  void Level() {
    // The reset makes device calls of its own, so the log is taken and dropped here; otherwise
    // they would appear in the first log a test compares.
    Reset();
    TakeLog();
  }
  // The record is a view on guest memory, so assigning through the returned temporary changes the
  // engine's caches, and each call reads what they hold at that moment.
  game::DeviceStateCaches Caches() { return game::StateCachesOf(env()); }
};

// Each engine state set twice: what the first setting writes, and whether the second writes
// again (states with a cache compare, 2, 3, 4 and 9 rewrite every time).
TEST_F(DeviceStates, EngineStatesSetTwice) {
  struct Case {
    uint32_t state, value;
    bool stage;  // a stage-0 word rather than a render state
    uint32_t word, expected;
    bool rewrites;
  };
  // Expected words come from the fixture's conversion helpers where the engine converts a code,
  // and are the value itself where it passes through: state 10 with code 7 must give BlendValue(7)
  // in word 62, while state 26 with 0x40 must give 0x40 in word 71.
  const Case cases[] = {
      {2, 3, true, 0, AddressValue(3), true},
      {3, 2, true, 0, AddressValue(2), true},
      {4, 4, true, 1, AddressValue(4), true},
      {7, 1, false, 66, ShadeValue(1), false},
      {8, 0, false, 64, 0, true},
      {9, 5, true, 4, FilterValue(5, 0), true},
      {10, 7, false, 62, BlendValue(7), false},
      {11, 9, false, 63, BlendValue(9), false},
      {13, 0xFF00FF00, true, 29, 0xFF00FF00, true},
      {14, 1, false, 92, 1, true},
      {15, 0x00112233, false, 138, 0x00112233, true},
      {20, 3, false, 147, CullValue(3), false},
      {21, 1, false, 144, 1, true},
      {22, 4, false, 145, StencilOpValue(4), false},
      {23, 5, false, 68, StencilOpValue(5), false},
      {24, 6, false, 69, StencilOpValue(6), false},
      {25, 7, false, 70, StencilFuncValue(7), false},
      {26, 0x40, false, 71, 0x40, true},
      {27, 0x0F, false, 72, 0x0F, true},
      {28, 0xF0, false, 73, 0xF0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // The reset before every case puts the cached codes back to known ones. The first setting must
    // differ from them, or a state with a cache compare would write nothing.
    Level();
    const auto word = [&] { return c.stage ? WantedStage(0, c.word) : Wanted(c.word); };
    EXPECT_EQ(Set(c.state, c.value), 1u);
    EXPECT_EQ(word(), c.expected);
    if (c.stage) {
      // Overwriting the wanted word behind the engine's back leaves its cache as it was. A second
      // setting that trusts the cache skips the write and the sentinel survives; one that rewrites
      // replaces it with the expected value.
      env().Store<u32>(game::WantedStageState(0, c.word), kSentinel);
    } else {
      game::SetWantedRenderState(env(), c.word, kSentinel);
    }
    EXPECT_EQ(Set(c.state, c.value), 1u);
    EXPECT_EQ(word(), c.rewrites ? c.expected : kSentinel);
    // No flush has run, so both settings must have stayed in the tables without a device call.
    EXPECT_EQ(TakeLog(), Log{});
  }
}

TEST_F(DeviceStates, GetAgreesWithSetForSavedStates) {
  // The states game code saves around 2-D drawing and restores.
  const std::pair<uint32_t, uint32_t> cases[] = {{3, 2},  {4, 3},  {6, 0},  {8, 1},  {9, 6},
                                                 {10, 4}, {11, 2}, {12, 1}, {14, 1}, {20, 1}};
  for (const auto& [state, value] : cases) {
    SCOPED_TRACE(state);
    Level();
    ASSERT_EQ(Set(state, value), 1u);
    EXPECT_EQ(Get(state), std::make_pair(1u, value));
  }
  Level();
  const uint32_t raster = NewRaster(0x7E000000);
  EXPECT_EQ(Set(1, raster), 1u);
  // State 1 gives back the raster's own address, not the address of its pixel data, which is what
  // the wanted texture table holds.
  EXPECT_EQ(Get(1), std::make_pair(1u, raster));
}

TEST_F(DeviceStates, GetOfTheOtherStates) {
  Level();
  Set(3, 1);
  Set(4, 2);
  // State 2 covers both address directions. With U at 1 and V at 2 there is no single code to
  // return, so the getter answers FALSE and leaves the out word alone; after state 2 sets both to
  // 3 it answers 3.
  EXPECT_EQ(Get(2), std::make_pair(0u, kSentinel));
  Set(2, 3);
  EXPECT_EQ(Get(2), std::make_pair(1u, 3u));
  // The always-on switch.
  EXPECT_EQ(Set(5, 0), 0u);
  // Any nonzero value is accepted but not kept: 7 goes in and the getter reports 1.
  EXPECT_EQ(Set(5, 7), 1u);
  EXPECT_EQ(Get(5), std::make_pair(1u, 1u));
  // Unsupported and out of range.
  for (uint32_t state : {0u, 18u, 19u, 29u, 0x80000001u}) {
    SCOPED_TRACE(state);
    EXPECT_EQ(Set(state, 1), 0u);
    EXPECT_EQ(Get(state), std::make_pair(0u, kSentinel));
  }
  // The stencil states write their value and answer FALSE.
  Set(21, 1);
  Set(22, 3);
  Set(26, 9);
  EXPECT_EQ(Get(21), std::make_pair(0u, 1u));
  EXPECT_EQ(Get(22), std::make_pair(0u, 3u));
  EXPECT_EQ(Get(26), std::make_pair(0u, 9u));
  // The density through the pointer.
  const Guest<float> density = Plant<float>(0.25f);
  // The argument is the guest address of a float, not the float. The getter is not symmetrical: it
  // stores the float's bits in the out word instead of an address.
  EXPECT_EQ(Set(17, density.address), 1u);
  EXPECT_EQ(Wanted(96), std::bit_cast<uint32_t>(0.25f));
  EXPECT_EQ(Get(17), std::make_pair(1u, std::bit_cast<uint32_t>(0.25f)));
}

TEST_F(DeviceStates, HandlerTableNumbersTheUnnamedStates) {
  Level();
  // The image's table gives state 13 the handler of the stencil reference and state 26 that
  // of the border colour.
  env().Store<u8>(game::kRenderStateHandlers + 1, 8);
  env().Store<u8>(game::kRenderStateHandlers + 8, 1);
  EXPECT_EQ(Set(13, 0x33), 1u);
  EXPECT_EQ(Wanted(71), 0x33u);
  EXPECT_EQ(Set(26, 0x44), 1u);
  EXPECT_EQ(WantedStage(0, 29), 0x44u);
  // The getter goes through the same table as the setter, so the return values move as well: state
  // 13 now answers FALSE with its value written, as a stencil state does, and state 26 answers
  // TRUE.
  EXPECT_EQ(Get(13), std::make_pair(0u, 0x33u));
  EXPECT_EQ(Get(26), std::make_pair(1u, 0x44u));
  env().Store<u8>(game::kRenderStateHandlers + 1, 11);  // no handler
  EXPECT_EQ(Set(13, 1), 0u);
}

TEST_F(DeviceStates, DepthTestAndFog) {
  Level();
  EXPECT_EQ(Wanted(57), 0x203u);
  EXPECT_EQ(Get(6), std::make_pair(1u, 1u));
  // Turning the depth test off is a change of word 57 from 0x203 to 0x207, which the flush sends
  // as one method write. Any nonzero value, here 5, brings 0x203 back.
  Set(6, 0);
  Flush();
  char sent[32];
  std::snprintf(sent, sizeof(sent), "gpu %x 207", MethodOf(57));
  EXPECT_EQ(TakeLog(), Log{sent});
  Set(6, 5);
  EXPECT_EQ(Wanted(57), 0x203u);

  // Fog type 1 takes the distances of the camera in its update.
  const Guest<game::Camera> camera = PlantRecord<game::Camera>();
  env()[camera].further_distance() = 40.0f;
  env()[camera].far_clip() = 90.0f;
  game::SetWantedRenderState(env(), 94, kSentinel);
  game::SetWantedRenderState(env(), 95, kSentinel);
  Set(16, 1);  // unchanged code; no camera: the distances stay
  EXPECT_EQ(Wanted(94), kSentinel);
  env().Store<u32>(game::kCurrentCamera, camera.address);
  // The code is still 1 and matches the cache, yet the distances are written, so they must not
  // depend on the code having changed. Word 94 takes 40.0 from further_distance and word 95 takes
  // 90.0 from far_clip.
  Set(16, 1);
  EXPECT_EQ(Wanted(94), std::bit_cast<uint32_t>(40.0f));
  EXPECT_EQ(Wanted(95), std::bit_cast<uint32_t>(90.0f));
  Set(16, 2);
  EXPECT_EQ(Wanted(93), FogValue(2));
  EXPECT_EQ(Get(16), std::make_pair(1u, 2u));
  // Removes the pointer to the planted camera so that no later fog setting reads through it.
  env().Store<u32>(game::kCurrentCamera, 0);
}

// Blending and alpha testing are on exactly when vertex alpha is on or the stage-0 texture
// has alpha.
TEST_F(DeviceStates, AlphaRule) {
  struct Step {
    const char* what;
    int action;  // 0 vertex alpha set, 1 stage-0 raster, 2 texture for stage 0, 3 forget
    uint32_t value;
    uint32_t alpha;  // RS 59 and 60 afterwards
  };
  Level();
  const uint32_t opaque = NewRaster(0x7E100000, 0, 0);
  const uint32_t alpha = NewRaster(0x7E200000, 0x7F000000, 1);
  const uint32_t alpha2 = NewRaster(0x7E300000, 0, 1, 2);
  const uint32_t alpha2_texture = NewTexture(alpha2, 0x2103);
  // The steps depend on each other, because vertex alpha and the stage-0 raster carry over from
  // one to the next. Forgetting opaque changes nothing since alpha2 is in stage 0 by then;
  // forgetting alpha2 clears the texture's share. In the last pair the words stay 1 through vertex
  // alpha alone, and drop to 0 when it goes off, which proves the forgotten raster no longer
  // counts.
  const Step steps[] = {
      {"raster with alpha", 1, alpha, 1},
      {"vertex alpha on", 0, 1, 1},
      {"raster without alpha, vertex alpha on", 1, opaque, 1},
      {"vertex alpha off", 0, 0, 0},
      {"raster with alpha again", 1, alpha, 1},
      {"raster without alpha, vertex alpha off", 1, opaque, 0},
      {"texture with alpha for stage 0", 2, alpha2_texture, 1},
      {"forget another raster", 3, opaque, 1},
      {"forget the stage-0 raster", 3, alpha2, 0},
      {"vertex alpha on", 0, 1, 1},
      {"raster with alpha", 1, alpha, 1},
      {"forget it with vertex alpha on", 3, alpha, 1},
      {"vertex alpha off", 0, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    switch (s.action) {
      case 0:
        Set(12, s.value);
        break;
      case 1:
        EXPECT_EQ(CallNamed("game::Stage0RasterSet", {s.value}), 1u);
        break;
      case 2:
        EXPECT_EQ(CallNamed("game::TextureSetForStage", {s.value, 0}), 1u);
        break;
      default:
        CallNamed("game::Stage0RasterForget", {s.value});
        break;
    }
    EXPECT_EQ(Wanted(59), s.alpha);
    EXPECT_EQ(Wanted(60), s.alpha);
  }
  EXPECT_EQ(Caches().stage0_raster(), 0u);
  EXPECT_EQ(env().Load<u32>(game::kWantedStageTextures), 0u);
  // The palette went at once, each time the raster with it became stage 0's.
  EXPECT_EQ(TakeLog(), Log(3, "palette 0 7f000000"));
}

TEST_F(DeviceStates, TextureSetForStage) {
  Level();
  const uint32_t few = NewRaster(0x7E400000, 0, 0, 1);
  const uint32_t many = NewRaster(0x7E500000, 0x7F100000, 0, 2);
  // Filter 3, U 2, V 4.
  const uint32_t modes = 0x4203;
  // The raster was made with 2 as its last argument, and the texture's filter 3 then reaches the
  // stage as filter 11. The raster made with 1 keeps filter 3, as the stage-0 half of the test
  // shows.
  EXPECT_EQ(CallNamed("game::TextureSetForStage", {NewTexture(many, modes), 2}), 1u);
  EXPECT_EQ(WantedStage(2, 0), AddressValue(2));
  EXPECT_EQ(WantedStage(2, 1), AddressValue(4));
  EXPECT_EQ(WantedStage(2, 4), FilterValue(11, 0));
  EXPECT_EQ(WantedStage(2, 3), FilterValue(11, 1));
  EXPECT_EQ(WantedStage(2, 5), FilterValue(11, 2));
  EXPECT_EQ(WantedStage(2, 8), 2u);
  // Offset 8 is the slot of stage 2, at four bytes a stage. It holds the raster's data address,
  // and a texture of 0 clears it.
  EXPECT_EQ(env().Load<u32>(game::kWantedStageTextures + 8), 0x7E500000u);
  EXPECT_EQ(TakeLog(), Log{"palette 2 7f100000"});
  CallNamed("game::TextureSetForStage", {0, 2});
  EXPECT_EQ(env().Load<u32>(game::kWantedStageTextures + 8), 0u);

  // Stage 0 writes only what differs from its caches.
  const uint32_t texture = NewTexture(few, modes);
  EXPECT_EQ(CallNamed("game::TextureSetForStage", {texture, 0}), 1u);
  EXPECT_EQ(WantedStage(0, 0), AddressValue(2));
  EXPECT_EQ(WantedStage(0, 4), FilterValue(3, 0));
  EXPECT_EQ(Caches().filter(), 3u);
  // The sentinels go in after the caches have taken the first texture's modes. The next texture
  // differs from it in U alone, 1 in place of 2, so word 0 must be rewritten while V, the filter
  // words and word 8 keep the sentinel.
  for (uint32_t k : {0u, 1u, 3u, 4u, 5u, 8u})
    env().Store<u32>(game::WantedStageState(0, k), kSentinel);
  EXPECT_EQ(CallNamed("game::TextureSetForStage", {NewTexture(few, 0x4103), 0}), 1u);
  EXPECT_EQ(WantedStage(0, 0), AddressValue(1));
  EXPECT_EQ(WantedStage(0, 1), kSentinel);
  EXPECT_EQ(WantedStage(0, 4), kSentinel);
  EXPECT_EQ(WantedStage(0, 8), kSentinel);
}

TEST_F(DeviceStates, FlushWithoutChangeCallsNothing) {
  Level();
  Flush();
  EXPECT_EQ(TakeLog(), Log{});
  Set(10, 5);  // the reset's code
  Flush();
  EXPECT_EQ(TakeLog(), Log{});
}

TEST_F(DeviceStates, FlushSendsEachRange) {
  char line[64];
  const auto text = [&](const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    std::snprintf(line, sizeof(line), format, a, b, c);
    return std::string(line);
  };
  struct Case {
    uint32_t state, value;
    std::string call;
    uint32_t dirty;
  };
  // The states sit at the edges of the ranges the flush treats differently. States 3 and 91 are
  // written straight to the GPU, 92 and 135 make no call and set dirty bits for later, and 136,
  // 149 and 165 each go through a library call.
  const Case cases[] = {
      {3, 7, text("gpu %x 7", MethodOf(3)), 0},
      {91, 8, text("gpu %x 8", MethodOf(91)), 0},
      {92, 1, "", testing::DeferredDirty(92)},
      {135, 2, "", testing::DeferredDirty(135)},
      {136, 3, "rs136 3", 0},
      {149, 4, "rs149 4", 0},
      {165, 5, "rs165 5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Level();
    // The reset leaves dirty bits set, so the word is cleared first; what Dirty() reads after the
    // flush then comes from this one state.
    env().Store<u32>(0x21B21C, 0);
    game::SetWantedRenderState(env(), c.state, c.value);
    Flush();
    EXPECT_EQ(TakeLog(), c.call.empty() ? Log{} : Log{c.call});
    EXPECT_EQ(Dirty(), c.dirty);
    EXPECT_EQ(Current(c.state), c.value);
    // States below 136 must also be stored in the library's own array, whether they were sent at
    // once or deferred.
    if (c.state < 136) {
      EXPECT_EQ(LibraryRender(c.state), c.value);
    }
  }
  struct StageCase {
    uint32_t state, value;
    std::string call;
    uint32_t dirty;
    bool library;
  };
  // Stage states split in the same way: 0 to 11 set the dirty bit of their stage, 12 to 21 set
  // other dirty bits, and 22 to 30 make a call. State 31 is sent nowhere.
  const StageCase stage_cases[] = {
      {0, 7, "", 1u << 1, true},
      {11, 7, "", 1u << 1, true},
      {12, 4, "", testing::StageDirty(12), true},
      {21, 4, "", testing::StageDirty(21), true},
      {22, 9, "tss 1 16 9", 0, false},
      {27, 9, "tss 1 1b 9", 0, false},
      {28, 1, "tss 1 1c 1", 0, false},
      {29, 2, "tss 1 1d 2", 0, false},
      {30, 3, "tss 1 1e 3", 0, false},
      {31, 3, "", 0, false},
  };
  for (const StageCase& c : stage_cases) {
    SCOPED_TRACE(c.state);
    Level();
    // The stage needs a colour operation other than 1 here, because a disabled stage keeps its
    // pending differences and the flush would send none of them.
    game::SetWantedStageState(env(), 1, 12, 4);  // stage 1 enabled
    game::SetWantedStageState(env(), 1, c.state, c.value);
    Flush();
    env().Store<u32>(0x21B21C, 0);
    if (c.state == 12) {
      game::SetWantedStageState(env(), 1, 12, 5);
      Flush();
      EXPECT_EQ(TakeLog(), Log{});
    } else {
      TakeLog();
      // The first flush also carried the enabling of the stage, so the state is changed once more
      // on its own. State 22 goes from 9 to 10 and must log "tss 1 16 a".
      game::SetWantedStageState(env(), 1, c.state, c.value + 1);
      Flush();
      EXPECT_EQ(TakeLog(), c.call.empty() ? Log{} : Log{text("tss 1 %x %x", c.state, c.value + 1)});
    }
    EXPECT_EQ(Dirty(), c.dirty);
    if (c.library) {
      EXPECT_NE(LibraryStage(1, c.state), 0u);
    }
  }
}

TEST_F(DeviceStates, DisabledStageWaitsForItsEnableOrAPixelShader) {
  Level();
  env().Store<u32>(0x21B21C, 0);
  // Stage 2 is disabled by the reset; its pending states stay pending.
  game::SetWantedStageState(env(), 2, 28, 1);
  game::SetWantedStageState(env(), 2, 30, 2);
  Flush();
  EXPECT_EQ(TakeLog(), Log{});
  EXPECT_EQ(Dirty(), 0u);
  // Stage 0 disabled: its colour operation alone goes, into the library's array.
  game::SetWantedStageState(env(), 0, 12, 1);
  game::SetWantedStageState(env(), 0, 28, 3);
  Flush();
  EXPECT_EQ(TakeLog(), Log{});
  EXPECT_EQ(Dirty(), 0x800u);
  EXPECT_EQ(LibraryStage(0, 12), 1u);
  EXPECT_EQ(CurrentStage(0, 12), 1u);
  // The current word still holds the reset's 0 while the wanted word holds 3. That remaining
  // difference is what lets a later flush send the state.
  EXPECT_EQ(CurrentStage(0, 28), 0u);
  // A pixel shader sends every pending difference in ascending order.
  CallNamed("game::DeviceSetPixelShaderCached", {0x51});
  // With a pixel shader set, the colour operation no longer holds states back: stage 0 and stage 2
  // both send theirs, although word 12 is 1 in each. Setting the same handle again afterwards
  // makes no call.
  Flush();
  EXPECT_EQ(TakeLog(), (Log{"pixel shader 51", "tss 0 1c 3", "tss 2 1c 1", "tss 2 1e 2"}));
  CallNamed("game::DeviceSetPixelShaderCached", {0x51});
  EXPECT_EQ(TakeLog(), Log{});
}

TEST_F(DeviceStates, MixedFlushInItsOrder) {
  Level();
  const uint32_t raster = NewRaster(0x7E600000);
  CallNamed("game::Stage0RasterSet", {raster});
  // The words are set out of order on purpose. The flush must send render states in ascending
  // order, then stage states, then textures. Enabling stage 1 leaves no line in the log, and the
  // texture of stage 3 goes out even though that stage is disabled.
  game::SetWantedStageState(env(), 0, 29, 0x11);
  game::SetWantedRenderState(env(), 150, 2);
  game::SetWantedRenderState(env(), 10, 1);
  game::SetWantedRenderState(env(), 140, 3);
  game::SetWantedStageState(env(), 1, 12, 4);
  game::SetWantedStageState(env(), 1, 22, 5);
  env().Store<u32>(game::kWantedStageTextures + 12, 0x7E700000);
  Flush();
  char first[32];
  std::snprintf(first, sizeof(first), "gpu %x 1", MethodOf(10));
  EXPECT_EQ(TakeLog(), (Log{first, "rs140 3", "rs150 2", "tss 0 1d 11", "tss 1 16 5",
                            "texture 0 7e600000", "texture 3 7e700000"}));
  for (uint32_t k = 0; k < game::kDeviceRenderStateCount; ++k) EXPECT_EQ(Current(k), Wanted(k));
}

TEST_F(DeviceStates, ResetSendsTheDefaults) {
  // The states the reset leaves alone keep what they held.
  const uint32_t untouched[] = {56, 82, 85, 91, 127, 130, 136, 158};
  // Both tables are filled with the same sentinel, so a state the reset skips is recognisable
  // afterwards and holds no difference that could cause a call.
  for (uint32_t k = 0; k < game::kDeviceRenderStateCount; ++k) {
    game::SetWantedRenderState(env(), k, kSentinel);
    env().Store<u32>(game::CurrentRenderState(k), kSentinel);
  }
  for (uint32_t s = 0; s < 4; ++s) {
    for (uint32_t k = 0; k < 32; ++k) {
      game::SetWantedStageState(env(), s, k, kSentinel);
      env().Store<u32>(game::CurrentStageState(s, k), kSentinel);
    }
  }
  // Codes that the reset must not touch; they are read back at the end of the test.
  Caches().stencil_fail() = 3;
  Caches().stencil_func() = 4;
  Reset();
  const Log calls = TakeLog();

  Log expected = {"vertex shader 0", "pixel shader 0"};
  char t[48];
  // Method and value for render states 57 to 80 in ascending order. The sixth pair belongs to
  // state 62, the source blend, and is logged as "gpu 40344 302".
  const std::pair<uint32_t, uint32_t> simple[] = {
      {0x354, 0x203},      {0x33C, 0x204},      {0x304, 0},      {0x300, 0},     {0x340, 0},
      {0x344, 0x302},      {0x348, 0x303},      {0x35C, 1},      {0x310, 1},     {0x37C, 0x1D01},
      {0x358, 0x01010101}, {0x374, 0x1E00},     {0x378, 0x1E00}, {0x364, 0x207}, {0x368, 0},
      {0x36C, 0xFFFFFFFF}, {0x360, 0xFFFFFFFF}, {0x350, 0x8006}, {0x34C, 0},     {0x9F8, 4},
      {0x384, 0},          {0x388, 0},          {0x330, 0},      {0x334, 0}};
  for (const auto& [method, value] : simple) {
    std::snprintf(t, sizeof(t), "gpu %x %x", 0x40000 | method, value);
    expected.push_back(t);
  }
  std::snprintf(t, sizeof(t), "gpu %x 0", MethodOf(81));
  expected.push_back(t);
  // States 137 to 165 without 158, which the reset leaves alone as it does 136.
  const std::pair<uint32_t, uint32_t> singles[] = {
      {137, 0}, {138, 0xFFFFFFFF}, {139, 0x1B02},     {140, 0x1B02}, {141, 0},          {142, 0},
      {143, 1}, {144, 0},          {145, 0x1E00},     {146, 0x901},  {147, 0x900},      {148, 0},
      {149, 0}, {150, 0},          {151, 0},          {152, 1},      {153, 0xFFFFFFFF}, {154, 0},
      {155, 0}, {156, 0x200},      {157, 0x3F800000}, {159, 1},      {160, 0},          {161, 1},
      {162, 1}, {163, 0},          {164, 0},          {165, 0}};
  for (const auto& [state, value] : singles) {
    std::snprintf(t, sizeof(t), "rs%u %x", state, value);
    expected.push_back(t);
  }
  for (uint32_t s = 0; s < 4; ++s) {
    // The logs are compared in order, so 25 has to stand before 24 as the reset sends them. Stage
    // states below 22 are missing from the log because they go into the library's array.
    for (uint32_t k : {22u, 23u, 25u, 24u, 26u, 27u}) {
      std::snprintf(t, sizeof(t), "tss %x %x 0", s, k);
      expected.push_back(t);
    }
    std::snprintf(t, sizeof(t), "tss %x 1c 0", s);
    expected.push_back(t);
    std::snprintf(t, sizeof(t), "tss %x 1d ff000000", s);
    expected.push_back(t);
    std::snprintf(t, sizeof(t), "tss %x 1e 0", s);
    expected.push_back(t);
  }
  for (uint32_t s = 0; s < 4; ++s) {
    std::snprintf(t, sizeof(t), "texture %x 0", s);
    expected.push_back(t);
  }
  EXPECT_EQ(calls, expected);

  for (uint32_t k : untouched) {
    EXPECT_EQ(Wanted(k), kSentinel) << k;
    EXPECT_EQ(Current(k), kSentinel) << k;
  }
  for (uint32_t k = 0; k < game::kDeviceRenderStateCount; ++k) {
    // Skips the states that kept the sentinel, which were checked above. For the others the reset
    // must have filled both tables alike, so that the next flush finds nothing to send.
    if (Wanted(k) != kSentinel) {
      EXPECT_EQ(Current(k), Wanted(k)) << k;
    }
  }
  const std::pair<uint32_t, uint32_t> values[] = {
      {0, 0},        {55, 0},          {57, 0x203},       {66, 0x1D01}, {70, 0x207},
      {93, 3},       {95, 0x3F800000}, {105, 1},          {106, 2},     {126, 1},
      {145, 0x1E00}, {147, 0x900},     {157, 0x3F800000}, {159, 1}};
  for (const auto& [state, value] : values) {
    EXPECT_EQ(Wanted(state), value) << state;
    if (state >= 57 && state <= 80) {
      EXPECT_EQ(LibraryRender(state), value) << state;
    }
  }
  // Defaults of stage 0, indexed by state. The other stages differ in words 12 and 16, where stage
  // 0 has 2 and they have 1, so they start disabled.
  const uint32_t stage0[] = {1, 1, 1, 2, 2, 0, 0, 0, 1, 0, 0, 0, 2, 1,          0, 1,
                             2, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF000000, 0};
  for (uint32_t s = 0; s < 4; ++s) {
    for (uint32_t k = 0; k < 31; ++k) {
      const uint32_t want = s != 0 && (k == 12 || k == 16) ? 1 : stage0[k];
      EXPECT_EQ(WantedStage(s, k), want) << s << " " << k;
      EXPECT_EQ(CurrentStage(s, k), want) << s << " " << k;
    }
    EXPECT_EQ(WantedStage(s, 31), kSentinel);
    EXPECT_EQ(LibraryStage(s, 12), s == 0 ? 2u : 1u);
  }
  // The low four bits belong to the four stages and 0x800 is the bit a change of state 12 sets.
  // Bits outside the mask are not compared.
  EXPECT_EQ(Dirty() & 0xC0F, 0xC0Fu);
  EXPECT_EQ(Caches().stencil_fail(), 3u);
  EXPECT_EQ(Caches().stencil_func(), 4u);
  EXPECT_EQ(Get(6), std::make_pair(1u, 1u));
  EXPECT_EQ(Get(7), std::make_pair(1u, 2u));
  EXPECT_EQ(Get(20), std::make_pair(1u, 2u));
}

TEST_F(DeviceStates, ShaderCachesAndQueries) {
  Level();
  EXPECT_EQ(CallNamed("game::DeviceSetVertexShaderCached", {0x142}), 1u);
  EXPECT_EQ(CallNamed("game::DeviceSetVertexShaderCached", {0x142}), 1u);
  EXPECT_EQ(CallNamed("game::DeviceVertexShaderCurrent", {}), 0x142u);
  EXPECT_EQ(CallNamed("game::DevicePixelShaderCurrent", {}), 0u);
  EXPECT_EQ(TakeLog(), Log{"vertex shader 142"});
  const Guest<uint32_t> out = Plant<uint32_t>(0);
  // The word is changed in the wanted table and never flushed, so reading 0x77 back shows that the
  // getter answers from the wanted table and not from what the device last got.
  game::SetWantedRenderState(env(), 200 / 2, 0x77);
  EXPECT_EQ(CallNamed("game::DeviceRenderStateGet", {100, out.address}), 1u);
  EXPECT_EQ(env().Load<u32>(out.address), 0x77u);
  EXPECT_EQ(CallNamed("game::DeviceTextureStageStateGet", {3, 29, out.address}), 1u);
  EXPECT_EQ(env().Load<u32>(out.address), 0xFF000000u);
  env().Store<u32>(game::kWantedStageTextures + 4, 0x7E800000);
  EXPECT_EQ(CallNamed("game::DeviceTextureGet", {1, out.address}), 1u);
  EXPECT_EQ(env().Load<u32>(out.address), 0x7E800000u);
  // The register-call setters and sends.
  EXPECT_EQ(CallRegisters("game::SrcBlendSet", {{Reg::kEax, 3}}), 1u);
  EXPECT_EQ(Wanted(62), BlendValue(3));
  EXPECT_EQ(CallRegisters("game::StageAddressSetV", {{Reg::kEax, 1}, {Reg::kEcx, 3}}), 1u);
  EXPECT_EQ(WantedStage(1, 1), AddressValue(3));
  EXPECT_EQ(CallRegisters("game::StageFilterSet", {{Reg::kEax, 0}, {Reg::kEdx, 4}}), 1u);
  EXPECT_EQ(Caches().filter(), 4u);
  // Both sends must reach the device without a table write, so the wanted word 141 still holds the
  // reset's 0. For the stage send the state is in eax, the stage in ecx and the value in edx: 28,
  // 3 and 2 give "tss 3 1c 2".
  CallRegisters("game::DeviceRenderStateSend", {{Reg::kEsi, 141}, {Reg::kEdi, 6}});
  CallRegisters("game::DeviceTextureStageStateSend",
                {{Reg::kEax, 28}, {Reg::kEcx, 3}, {Reg::kEdx, 2}});
  EXPECT_EQ(TakeLog(), (Log{"rs141 6", "tss 3 1c 2"}));
  EXPECT_EQ(Wanted(141), 0u);
}

// The ledger's conversion tables give each code the device's reset leaves in an engine
// state's cache the device value the reset sent for that state: a state moved to another code
// and back holds the reset's words again. Its method table sends the simple states to the
// registers the reset sends them to, so the blend pair the 2-D layer sets reaches the blend
// registers.
TEST_F(DeviceStates, TheLedgersTablesAgreeWithTheReset) {
  PlantImageData(testing::LedgerData(
      {game::kShadeModeTable, game::kFogTypeTable, game::kAddressModeTable, game::kBlendTable,
       game::kFilterTable, game::kCullModeTable, d3d::kRenderStateMethods}));
  Level();
  struct Word {
    bool stage;  // a stage-0 word rather than a render state
    uint32_t index;
  };
  struct Case {
    uint32_t state, away, reset_code;
    std::vector<Word> words;
  };
  const Case cases[] = {
      {2, 2, 1, {{true, 0}, {true, 1}}},             // wrap
      {7, 1, 2, {{false, 66}}},                      // Gouraud
      {9, 1, 2, {{true, 3}, {true, 4}, {true, 5}}},  // linear, no mip filter
      {10, 2, 5, {{false, 62}}},                     // source alpha
      {11, 2, 6, {{false, 63}}},                     // its inverse
      {16, 2, 1, {{false, 93}}},                     // linear fog
      {20, 1, 2, {{false, 147}}},                    // clockwise culling
  };
  const auto read = [&](const Word& w) {
    return w.stage ? WantedStage(0, w.index) : Wanted(w.index);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    std::vector<uint32_t> reset;
    for (const Word& w : c.words) reset.push_back(read(w));
    // Moving away first is what gives the test its force: for a state with a cache compare,
    // setting the reset's code at once would match the cache and write nothing. State 10 goes from
    // code 5 to 2 and back, and word 62 must end as the reset left it.
    Set(c.state, c.away);
    bool moved = false;
    for (size_t i = 0; i < c.words.size(); ++i) moved = moved || read(c.words[i]) != reset[i];
    // At least one word has to differ under the other code, or finding the reset's value
    // afterwards would prove nothing about the table.
    EXPECT_TRUE(moved) << "another code gives the same device value";
    Set(c.state, c.reset_code);
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(read(c.words[i]), reset[i]) << i;
  }
  // Levels the tables and empties the log, so the next logs hold the two blend writes alone.
  Flush();
  TakeLog();
  Set(10, 2);
  Set(11, 1);
  Flush();
  EXPECT_EQ(TakeLog(), (Log{"gpu 40344 1", "gpu 40348 0"}));
  Set(10, 5);
  Set(11, 6);
  Flush();
  EXPECT_EQ(TakeLog(), (Log{"gpu 40344 302", "gpu 40348 303"}));
}

}  // namespace
}  // namespace qv::device_state_test
