/*
 * Gives tests a recording Device, a recording set of Hooks and a fixture that ties them to guest
 * memory. Guest calls that reach the fakes become text lines in Device::log or word lists in
 * Hooks::calls, and the answers come from fields a test can change. The fixture's helpers build
 * matrices and billboard sets, and read back which wanted render and stage states were written
 * between ClearWanted and Written.
 */
#pragma once
// Billboard sets made on a model part with the device layer and the engine's render states
// around them faked and recorded, and a camera looking down +z.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/model_fixture.h"
#include "engine/utilities/billboard_sets.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::billboard_testing {

using testing::Word;

constexpr float kK = testing::ledger::kHalf;
constexpr float kM = testing::ledger::kSignFactor;
// Marks a table word as untouched; a state written with this very value would look unwritten to
// Written.
constexpr uint32_t kSentinel = 0xEEEEEEEE;
constexpr uint32_t kRasterOffset = 40;

// The device layer and the engine's render states around the sets, recorded.
struct Device {
  std::vector<std::string> log;
  std::map<uint32_t, uint32_t> engine_states;
  std::map<uint32_t, uint32_t> matrices;  // frame -> world matrix
  uint32_t identity = 0;
  uint32_t buffer = 0;
  uint32_t acquired = 0;

  // Words are logged in decimal, so Draw(4, 0, 6) leaves the line "draw 4 0 6" and a handle of
  // 0x7000 shows as 28672.
  void Line(const std::string& what, std::initializer_list<uint32_t> words) {
    std::string s = what;
    for (const uint32_t w : words) s += " " + std::to_string(w);
    log.push_back(s);
  }
  void Lights(u32) { Line("lights", {}); }
  u32 Transform(u32 state, u32 matrix) {
    Line("transform", {state, matrix});
    return 0;
  }
  // Adds no log line: the size goes to acquired, which holds only the latest request. The same
  // buffer comes back for each call, so later vertices overwrite earlier ones, and a request has
  // to fit the 0x10000 bytes SetUp allocated.
  u32 Acquire(u32 bytes) {
    acquired = bytes;
    return buffer;
  }
  void Bind(u32 stride) { Line("bind", {stride}); }
  u32 DrawIndexed(u32 primitive, u32 count, u32 indices) {
    Line("indexed", {primitive, count, indices});
    return 1;
  }
  u32 Draw(u32 primitive, u32 start, u32 count) {
    Line("draw", {primitive, start, count});
    return 1;
  }
  u32 PixelShader(u32 handle) {
    Line("ps", {handle});
    return 1;
  }
  u32 VertexShader(u32 handle) {
    Line("vs", {handle});
    return 1;
  }
  u32 Texture(u32 texture, u32 stage) {
    Line("texture", {texture, stage});
    return 1;
  }
  u32 Material(u32 colour, u32 factors, u32 flag) {
    Line("material", {colour, factors, flag});
    return 1;
  }
  u32 EngineSet(u32 state, u32 value) {
    engine_states[state] = value;
    Line("set", {state, value});
    return 1;
  }
  // Shares engine_states with EngineSet, so guest code that saves, changes and restores a state
  // reads its own writes. A state not set before reads as 0, and the lookup adds it to the map.
  u32 EngineGet(Env& g, u32 state, u32 out) {
    g.Store<u32>(out, engine_states[state]);
    return 1;
  }
  // A frame without an entry gets the identity matrix, so a test adds entries only for frames that
  // are moved or turned.
  u32 WorldMatrix(u32 frame) {
    const auto at = matrices.find(frame);
    return at != matrices.end() ? at->second : identity;
  }
  // The handle is fixed, so releasing this buffer later logs "release 28672".
  u32 VertexBuffer(u32 length) {
    Line("vertex buffer", {length});
    return 0x7000;
  }
  u32 Release(u32 resource) {
    Line("release", {resource});
    return 0;
  }
};

// Each call is a word list led by a tag: 0 for Update, 1 for Draw, 2 for Own. A signed live count
// is stored as its unsigned word, so -1 appears as 4294967295. Setting draw_answer changes what
// the guest gets back from Draw.
struct Hooks {
  std::vector<std::vector<uint32_t>> calls;
  uint32_t draw_answer = 1;
  u32 Update(u32 part, u32 p, s32 live, u32 mask) {
    calls.push_back({0, part, p, static_cast<uint32_t>(live), mask});
    return 1;
  }
  u32 Draw(u32 part, u32 p, s32 live) {
    calls.push_back({1, part, p, static_cast<uint32_t>(live)});
    return draw_answer;
  }
  u32 Own(u32 part) {
    calls.push_back({2, part});
    return part;
  }
};

class Billboards : public testing::ModelFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  void RegisterPlugins() override { ASSERT_EQ(CallNamed("game::BillboardModuleAttach", {}), 1u); }

  // Lays out four rows of 16 bytes, each three floats and a fourth word, so up's third float is at
  // 16 * 1 + 4 * 2 = 24 and the position starts at 48. Each vector needs at least three values.
  uint32_t Matrix(std::vector<float> right, std::vector<float> up, std::vector<float> at,
                  std::vector<float> position, uint32_t flags) {
    const uint32_t m = Allocate(64);
    const std::vector<float>* rows[] = {&right, &up, &at, &position};
    for (uint32_t r = 0; r < 4; ++r) {
      for (uint32_t c = 0; c < 3; ++c) env().Store<f32>(m + 16 * r + 4 * c, (*rows[r])[c]);
      env().Store<u32>(m + 16 * r + 12, 0);
    }
    // The flags take the fourth word of the first row, which the loop has just zeroed, so this
    // store must come after it.
    env().Store<u32>(m + 12, flags);
    return m;
  }
  // A zero answer is returned but not listed, so TearDown destroys only parts that were made. A
  // test that destroys a part itself must also take it out of parts.
  uint32_t Create(uint32_t n, uint32_t flags, uint32_t point = 0) {
    const uint32_t part = CallNamed("game::BillboardSetCreate", {n, flags, point});
    if (part != 0) parts.push_back(part);
    return part;
  }
  game::BillboardSet Set(uint32_t part) {
    return env()[Guest<game::BillboardSet>{game::BillboardSetOf(env(), part)}];
  }
  game::BillboardArray Array(uint32_t part, uint32_t code) {
    return env()[Set(part).ArrayAt(game::BillboardArrayOffset(code))];
  }
  uint32_t Geometry(uint32_t part) { return PartAt(part).geometry(); }
  // Fills the wanted tables with the sentinel; Written gives what was written since.
  void ClearWanted() {
    for (uint32_t i = 0; i < game::kWantedRenderStateCount; ++i) {
      env().Store<u32>(game::WantedRenderState(i), kSentinel);
    }
    for (uint32_t i = 0; i < game::kWantedStageStateCount; ++i) {
      env().Store<u32>(game::kWantedStageStates + 4 * i, kSentinel);
    }
  }
  using Entries = std::map<std::pair<int, uint32_t>, uint32_t>;  // (stage or -1, state)
  // Render states use stage -1 as their key, which keeps render state 3 apart from state 3 of
  // stage 0. Reading resets nothing, so call ClearWanted again before the next measurement.
  Entries Written() {
    Entries e;
    for (uint32_t i = 0; i < game::kWantedRenderStateCount; ++i) {
      const uint32_t v = env().Load<u32>(game::WantedRenderState(i));
      if (v != kSentinel) e[{-1, i}] = v;
    }
    for (uint32_t s = 0; s < game::kDeviceStageCount; ++s) {
      for (uint32_t n = 0; n < game::kWantedStageStateCount / 4; ++n) {
        const uint32_t v = env().Load<u32>(game::WantedStageState(s, n));
        if (v != kSentinel) e[{static_cast<int>(s), n}] = v;
      }
    }
    return e;
  }
  std::vector<float> Floats(uint32_t at, uint32_t n) {
    std::vector<float> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(env().Load<f32>(at + 4 * i));
    return v;
  }
  void StoreFloats(uint32_t at, std::initializer_list<float> values) {
    for (const float f : values) {
      env().Store<f32>(at, f);
      at += 4;
    }
  }

  std::vector<uint32_t> parts;
  uint32_t camera_frame = 0, saved_camera = 0;
  // As a member it outlives TearDown, where destroying the parts may still reach the fakes.
  Device device;
};

}  // namespace qv::billboard_testing
