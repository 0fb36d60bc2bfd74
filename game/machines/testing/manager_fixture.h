#pragma once
// The global manager in a scene: the level's items, stations and variants planted as
// children, the game's tables and values planted, and every function the manager calls
// faked and recorded; construction and method calls through the table by name.

#include <bit>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/words_fake.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/launcher_b.h"
#include "game/machines/manager.h"
#include "game/machines/manager_records.h"
#include "game/testing/scene_fakes.h"
#include "symbols/table.h"

namespace qv::game::manager_testing {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kNoHandle = 0xFFFFFFFF;
constexpr u32 kO1 = 0x20001B2;
constexpr u32 kO2 = 0x20001B4;
constexpr u32 kO3 = 0x20001F6;

// The id the level gives each of the manager's 39 items, written out as the level holds them.
constexpr u32 kItemIds[39] = {
    0x400011E, 0x400011A, 0x400011C, 0x4000137, 0x400013B, 0x4000139, 0x400011D, 0x4000119,
    0x400011B, 0x4000136, 0x400013A, 0x4000138, 0x4000122, 0x4000121, 0x4000123, 0x4000124,
    0x400012A, 0x4000129, 0x400012B, 0x400012C, 0x4000126, 0x4000125, 0x4000127, 0x4000128,
    0x400011F, 0x4000120, 0x40000A8, 0x40000A9, 0x40000AA, 0x40000AB, 0x40000AC, 0x40000AD,
    0x40000AE, 0x40000AF, 0x40000B0, 0x40000B1, 0x40000B2, 0x40000B3, 0x400013D};
inline u32 ItemId(u32 item) {
  return kItemIds[item];
}
inline u32 ItemHandle(u32 item) {
  return 0x2000400 + 2 * item;
}
inline u32 StationChildId(u32 n) {
  return 0x4000200 + n;
}
inline u32 StationHandle(u32 n) {
  return 0x2000500 + 2 * n;
}
inline u32 VariantChildId(u32 n) {
  return 0x4000300 + n;
}
inline u32 VariantHandle(u32 n) {
  return 0x2000600 + 2 * n;
}
inline f32 F(u32 word) {
  return std::bit_cast<f32>(word);
}
constexpr u32 kModeBodies[] = {0x9A7DD, 0x9A8A4, 0x9A8B3, 0x9A8C2, 0x9AB9B, 0x9ABB1};

class ManagerFixture : public testing::SceneFixture {
 protected:
  void SetUp() override;

  // A recorded fake of a function of words (engine/testing/words_fake.h).
  void Words(const char* name, Convention convention, uint32_t words, qv::testing::Gives gives,
             qv::testing::WordsFake::Body body) {
    qv::testing::AddWordsFake(fakes, &log, testing::SymbolNamed(std::string("game::") + name), name,
                              convention, words, gives, std::move(body));
  }

  void AppendPoint(Env& g, u32 at) {
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(g.Load<u32>(at + 4 * k));
  }

  void InstallFakes();

  void TearDown() override {
    // What a test left is given back as the level's end would.
    CallCdecl(testing::SymbolNamed("game::GlobalManagerDestroy"));
    CallCdecl(testing::SymbolNamed("game::LevelPanelDestroy"));
    SceneFixture::TearDown();
  }

  // A manager constructed in a heap block the level's end releases, without set-up.
  u32 Construct() {
    CallCdecl(testing::SymbolNamed("game::GlobalManagerDestroy"));
    self = CallCdecl(testing::SymbolNamed("game::CrtOperatorNew"), 3280u);
    env().Store<u32>(Guest<u32>{kTrackFreeObject}.address, self);
    return self;
  }
  u32 Create() {
    CallCdecl(testing::SymbolNamed("game::GlobalManagerCreate"));
    self = env().Load<u32>(Guest<u32>{kTrackFreeObject}.address);
    return self;
  }
  Guest<GlobalManager> Self() const { return {self}; }
  GlobalManager M() { return env()[Self()]; }
  ShuttleStation S(u32 e) {
    return env()[Guest<ShuttleStation>{self + GlobalManager::kStations +
                                       ShuttleStation::kSize * e}];
  }
  ManagerVariantGroup V(u32 e) {
    return env()[Guest<ManagerVariantGroup>{self + GlobalManager::kVariants +
                                            ManagerVariantGroup::kSize * e}];
  }
  template <class... A>
  u32 Method(std::string_view name, const A&... args) {
    return CallThiscall(testing::SymbolNamed(name), self, args...);
  }
  u32 CountOf(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }
  u8 Stage() { return env().Load<u8>(kManagerStage.address); }
  void SetStage(u8 s) { env().Store<u8>(kManagerStage.address, s); }
  u32 HandleOfRecord(u32 record) { return env().Load<u32>(record + 52); }
  // Calls of `name` on handle h (the word after the table).
  u32 CallsOn(std::string_view name, u32 h) const {
    u32 n = 0;
    for (const auto& call : CallsOf(name)) n += call.words.size() > 1 && call.words[1] == h;
    return n;
  }
  void PlaceFocus(u32 id, f32 x, f32 z) {
    Actor().id() = id;
    Actor().position()[0] = x;
    Actor().position()[2] = z;
  }
  u32 self = 0;
  std::map<u32, u32> children;
  std::set<u32> ended;
  std::set<u32> missing;
  u32 clock_word = 0;
  u32 index_in_range = 0;
  bool refuse_shot = false;
  // Boxes by child id × 8 + part, part counts by id (1 when not given).
  std::map<u32, std::vector<f32>> boxes;
  std::map<u32, u32> parts;
  std::set<u32> gone;
  std::set<u32> refused;
  u32 marker_cleared = 0;
  u32 view_list = 0;
  std::vector<std::shared_ptr<void>> fakes;
  std::shared_ptr<Fake<u32(u32)>> shots;
};

}  // namespace qv::game::manager_testing
