/*
 * Builds a ShuttleController in guest memory and drives its methods by symbol name, with the
 * functions it calls replaced by fakes. The small index functions derive the ids and handles of
 * the planted scene, so a test can work out the handle it expects in a recorded call. Fakes and
 * tests share one call log; Create empties it once construction is over, so what a test reads
 * afterwards comes from the methods it called itself. The accessors turn the address kept by
 * Create into record views, so Create has to run before them.
 */
#pragma once
// The shuttle controller in a scene: its bound children, stations and movers planted,
// the game's values planted, and every function it calls faked and recorded; construction
// and method calls through the table by name.

#include <bit>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/words_fake.h"
#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "game/behaviour/group_records.h"
#include "game/common/exception_frame.h"
#include "game/common/image_data.h"
#include "game/machines/image_data.h"
#include "game/machines/launcher_b.h"
#include "game/machines/shuttle_controller.h"
#include "game/machines/shuttle_records.h"
#include "game/testing/scene_fakes.h"
#include "runtime/kernel/exceptions.h"
#include "symbols/table.h"

namespace qv::game::shuttle_testing {

using testing::Fake;

constexpr Convention kThis = Convention::kThiscall;
constexpr Convention kPlain = Convention::kCdecl;
constexpr u32 kNoHandle = 0xFFFFFFFF;

// The first five ids follow no order and come from a table. Indices 5 to 16 run on from 0x40000A8,
// so index 7 gives 0x40000AA, and from 17 on the answer stays 0x40000EE.
inline u32 BindId(u32 index) {
  constexpr u32 kFirst[] = {0x40000A7, 0x40000A3, 0x40000A5, 0x40000A2, 0x40000A1};
  if (index < 5) return kFirst[index];
  if (index < 17) return 0x40000A8 + (index - 5);
  return 0x40000EE;
}
// Handles go up in twos, so index 3 gives 0x2000406. Index 128 would reach 0x2000500, the first
// station handle, so bound indices must stay below that.
inline u32 BindHandle(u32 index) {
  return 0x2000400 + 2 * index;
}
inline u32 StationChildId(u32 n) {
  return 0x4000200 + n;
}
inline u32 StationHandle(u32 n) {
  return 0x2000500 + 2 * n;
}
inline u32 MoverChildId(u32 i) {
  return 0x4000300 + i;
}
inline u32 MoverHandle(u32 i) {
  return 0x2000600 + 2 * i;
}
inline f32 Float(u32 bits) {
  return std::bit_cast<f32>(bits);
}

// The twelve triangles of a box over its corners (bit 0 x, bit 1 y, bit 2 z).
constexpr u16 kTriangles[] = {0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7, 0, 4, 1, 1, 4, 5,
                              2, 3, 6, 3, 7, 6, 0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7};

class ShuttleFixture : public testing::SceneFixture {
 protected:
  void SetUp() override;

  // A recorded fake of a function of words (engine/testing/words_fake.h).
  void Words(const char* name, Convention convention, uint32_t words, qv::testing::Gives gives,
             qv::testing::WordsFake::Body body) {
    // The symbol is looked up with the "game::" prefix, while the bare name is handed on as the
    // label. Method takes the full name with its prefix.
    qv::testing::AddWordsFake(fakes, &log, testing::SymbolNamed(std::string("game::") + name), name,
                              convention, words, gives, std::move(body));
  }

  void AppendPoint(Env& g, u32 at) {
    // Extends the latest log entry, so a call must already be recorded. The words are raw bits, to
    // be compared as bits and not as floats.
    for (u32 k = 0; k < 3; ++k) log.back().words.push_back(g.Load<u32>(at + 4 * k));
  }

  void InstallFakes();

  void SetPosition(u32 handle, std::vector<f32> p) {
    // The vector needs at least three values, as its size is not checked.
    const u32 at = FrameOf(handle) + Frame::kModelling + Matrix::kPosition;
    for (u32 k = 0; k < 3; ++k) env().Store<f32>(at + 4 * k, p[k]);
  }
  void SetBox(u32 id, std::vector<f32> box) { boxes[id] = box; }
  void SetFocusBox(std::vector<f32> box) {
    for (u32 k = 0; k < 6; ++k) Actor().box()[k] = box[k];
  }

  // A controller built in zeroed guest memory, initialised when asked.
  u32 Create(bool init = true) {
    // The address is stored before the constructor runs because Method reads it for the
    // initialisation call. The log is cleared last, to drop what both calls recorded.
    self = PlantRecord<ShuttleController>().address;
    CallThiscall(testing::SymbolNamed("game::ShuttleControllerCtor"), self);
    if (init) Method("game::ShuttleControllerInit");
    ClearLog();
    return self;
  }
  Guest<ShuttleController> Self() const { return {self}; }
  ShuttleController C() { return env()[Self()]; }
  // Launcher B's positions: the shell's, then the five fragments'.
  auto P() {
    return env()[Guest<ShuttleLauncherB>{self + ShuttleController::kLauncherB}].positions();
  }
  ShuttleStation S(u32 k) {
    // Stations lie back to back inside the controller, and k is not checked against their number.
    return env()[Guest<ShuttleStation>{self + ShuttleController::kStations +
                                       ShuttleStation::kSize * k}];
  }
  ShuttleMover M(u32 i) {
    return env()[Guest<ShuttleMover>{self + ShuttleController::kMovers + ShuttleMover::kSize * i}];
  }
  template <class... A>
  u32 Method(std::string_view name, const A&... args) {
    return CallThiscall(testing::SymbolNamed(name), self, args...);
  }
  u32 CountOf(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }

  u32 self = 0;
  std::map<u32, u32> children;
  std::map<u32, std::vector<f32>> boxes;
  std::set<u32> ended;
  std::set<u32> missing;
  f64 clip_length = 1.0;
  f64 cosine = 1.0;
  bool refuse_block = false;
  std::vector<std::shared_ptr<void>> fakes;
  std::shared_ptr<Fake<u32(u32)>> alloc;
  std::shared_ptr<Fake<void(u32)>> release;
};

}  // namespace qv::game::shuttle_testing
