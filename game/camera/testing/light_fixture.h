#pragma once
// The fixture of the light tests: the lights' constants planted at their natural values,
// and fakes of the engine's light, world and frame routines over small records of the
// fixture's own, which count what lives, remember each light's world, and log the frame
// moves with the values they were given.

#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest.h"

namespace qv::game::testing {

class LightFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  struct Move {
    u32 frame;
    std::array<f32, 3> v;
    u32 op;
  };
  struct Turn {
    u32 frame;
    u32 axis;
    f32 angle;
    u32 op;
  };

  // A game light record and a node holding it, from the guest heap, as the list makes them.
  u32 NewNode();
  // The world GetMember1 gives for the level's root.
  static constexpr u32 kWorld = 0x7000;

  std::set<u32> lights;  // live engine lights
  std::set<u32> frames;  // live frames
  std::map<u32, u32> world_of;
  std::map<u32, u32> type_of;
  std::vector<Move> moves;
  std::vector<Turn> turns;
  std::vector<f32> cone_radians;
  bool refuse_light = false;
  bool refuse_frame = false;
  bool refuse_light_destroy = false;

 private:
  std::vector<std::unique_ptr<void, void (*)(void*)>> fakes_;
  template <class F>
  void Keep(F* fake) {
    fakes_.emplace_back(fake, [](void* p) { delete static_cast<F*>(p); });
  }
};

}  // namespace qv::game::testing
