/*
 * Plants a template body, opens streams over bytes in guest memory and records the calls that
 * reach the fakes, so that a test can compare what was called and in which order. Add keeps each
 * fake in `fakes`, Log appends a call to `log`, and Names and ArgsOf read it back. The scene fakes
 * take their answers from `parts` and `in_world`, which a test sets before it calls the code.
 */
#pragma once
// Bodies made from templates with their model part against fakes of the engine's model,
// frame, part and translucency routines that take their blocks from the fixture's guest heap,
// so that every path can be checked for leaks; vectors and matrices are the engine's own.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "game/bodies/sim_body_control.h"
#include "game/bodies/testing/sim_body_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"
#include "symbols/table.h"

namespace qv::game::sim_body_testing {

using qv::testing::ChunkBytes;
using testing::Fake;
using testing::kBody;
using testing::SimBodyFixture;

constexpr u32 kTemplate = kBody + 0x1000;
constexpr u32 kTemplateColours = kBody + 0x1200;
constexpr u32 kStreamBytes = kBody + 0x100000;
constexpr u32 kStreamData = kBody + 0x0F0000;
constexpr u32 kExtensionOffset = 64;
constexpr u32 kLibraryType = 0x26AA630;
constexpr u32 kTexturedLow = 0x7100010;
constexpr u32 kTexturedHigh = 0x710001F;
constexpr u32 kNoMaterials = kBody + 0x0D0000;
constexpr u32 kListHead = 0x333488;
constexpr u32 kListCount = 0x33348C;
constexpr u32 kFixedCount = 0x333494;

// Copies the bits instead of converting the value, so 1.0f gives 0x3F800000 and a float can be
// compared with a logged word.
inline u32 F32Bits(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

class SimBodyControl : public SimBodyFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // In a source of its own, so that neither is slow to compile.
  void InstallSceneFakes();

  template <class Sig, class F>
  void Add(std::string_view name, F body) {
    // Each signature makes a different Fake type. A shared pointer to void holds them all in one
    // vector and still runs the right destructor.
    fakes.push_back(std::make_shared<Fake<Sig>>(testing::SymbolNamed(name), std::move(body)));
  }
  void Log(std::string name, std::vector<u32> args) { log.push_back({std::move(name), args}); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& [n, a] : log) out.push_back(n);
    return out;
  }
  // Gives the first logged call of that name. An empty result can mean no call or a call logged
  // without arguments.
  std::vector<u32> ArgsOf(const std::string& name) const {
    for (const auto& [n, a] : log) {
      if (n == name) return a;
    }
    return {};
  }

  // A template body of `count` elements with a colour table of two entries.
  SimBody PlantTemplate(u32 count) {
    std::memset(mem + kTemplate, 0, SimBody::kSize);
    const SimBody t = env()[Guest<SimBody>{kTemplate}];
    // Width and height differ, so a copy that swaps them shows.
    t.start_width() = 2.0f;
    t.start_height() = 3.0f;
    t.element_count() = count;
    t.colour_count() = 2;
    t.colour_table() = kTemplateColours;
    const u8 colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(mem + kTemplateColours, colours, 8);
    t.emit_per_frame() = 99;
    t.gravity() = -9.5f;
    t.fade_rate() = 17;
    t.emit_cursor() = 5;
    t.angle_z() = 45.0f;
    t.pause_time() = 1.25f;
    t.instance_mode() = 1;
    t.billboard_mode() = 2;
    t.pattern() = 3;
    t.src_blend() = 2;
    t.dest_blend() = 9;
    t.emitting() = 0;
    return t;
  }

  u32 Create(u32 entry = sym::game::SimBodyCreate.address) {
    return CallCdecl<u32>(entry, 0u, kTemplate);
  }

  // The block at kStreamData holds the address of the bytes and then their size. Both sit at fixed
  // places, so a second call overwrites what the first one planted.
  u32 OpenStream(const std::vector<u8>& bytes) {
    std::memcpy(mem + kStreamBytes, bytes.data(), bytes.size());
    env().Store<u32>(kStreamData, kStreamBytes);
    env().Store<u32>(kStreamData + 4, static_cast<u32>(bytes.size()));
    return CallCdecl<u32>(sym::game::StreamOpen.address, u32{kStreamMemory}, u32{kStreamRead},
                          kStreamData);
  }
  void CloseStream(u32 stream) { CallCdecl<u32>(sym::game::StreamClose.address, stream, 0u); }

  // Follows the list from its head word: the id is at +4 of a node and the next node at +8, with 0
  // as the end.
  std::vector<u32> ListIds() {
    std::vector<u32> ids;
    for (u32 n = env().Load<u32>(kListHead); n != 0; n = env().Load<u32>(n + 8)) {
      ids.push_back(env().Load<u32>(n + 4));
    }
    return ids;
  }

  std::vector<std::shared_ptr<void>> fakes;
  std::unique_ptr<Fake<u32(u32)>> draw;
  std::vector<std::pair<std::string, std::vector<u32>>> log;
  std::map<u32, std::vector<u32>> parts;
  bool in_world = false;
};

}  // namespace qv::game::sim_body_testing
