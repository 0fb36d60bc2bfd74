// The accessors of the world root's camera controller, engine world and engine camera: the
// checked forms stop at a missing root or holder before reading or asking further, the
// unchecked ones and those of a given root or controller read and ask whatever the words hold.

#include "game/records/world_root.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"

namespace qv::game::world_root_test {
namespace {

using testing::Fake;
using testing::GameFixture;

constexpr u32 kController = 0x7700;
constexpr u32 kHolder = 0x6600;

class WorldRootLinks : public GameFixture {
 protected:
  // A root whose controller and holder words hold the given values, planted at the root
  // word (0 plants no root).
  void PlantRoot(bool with_root, u32 controller, u32 holder) {
    Guest<WorldRoot> root{};
    if (with_root) {
      root = PlantRecord<WorldRoot>();
      env()[root].camera_holder() = Guest<CameraController>{controller};
      env()[root].world_holder() = Guest<WorldHolder>{holder};
    }
    env()[kWorldRootPointer] = root;
  }
};

TEST_F(WorldRootLinks, CheckedFormsStopAtAMissingRootOrHolder) {
  std::vector<u32> asked;
  Fake member1(sym::game::GetMember1, [&](u32 holder) {
    asked.push_back(holder);
    return holder + 1;
  });
  const struct {
    const char* name;
    bool with_root;
    u32 holder;
    u32 controller_want;
    bool holder_want;
    u32 world_want;
    std::vector<u32> asked_want;
  } cases[] = {
      {"no root", false, kHolder, 0, false, 0, {}},
      {"no holder", true, 0, kController, false, 0, {}},
      {"both", true, kHolder, kController, true, kHolder + 1, {kHolder}},
  };
  Env g = env();
  for (const auto& c : cases) {
    asked.clear();
    PlantRoot(c.with_root, kController, c.holder);
    EXPECT_EQ(CurrentCameraController(g).address, c.controller_want) << c.name;
    EXPECT_EQ(HasWorldHolder(g, CurrentWorldRoot(g)), c.holder_want) << c.name;
    EXPECT_EQ(CurrentEngineWorld(g).address, c.world_want) << c.name;
    EXPECT_EQ(asked, c.asked_want) << c.name;
  }
}

TEST_F(WorldRootLinks, UncheckedFormsAskEvenWithoutAHolder) {
  std::vector<u32> asked;
  Fake member1(sym::game::GetMember1, [&](u32 holder) {
    asked.push_back(holder);
    return holder + 1;
  });
  Env g = env();
  PlantRoot(true, kController, 0);
  EXPECT_EQ(CurrentCameraControllerUnchecked(g).address, kController);
  EXPECT_EQ(CurrentEngineWorldUnchecked(g).address, 1u);
  PlantRoot(true, kController, kHolder);
  EXPECT_EQ(CurrentEngineWorldUnchecked(g).address, kHolder + 1);
  EXPECT_EQ(asked, (std::vector<u32>{0, kHolder}));
}

TEST_F(WorldRootLinks, TheEngineCameraAndAGivenRootsWorldAreAskedWhateverTheWordsHold) {
  std::vector<u32> cameras, worlds;
  Fake member48(sym::game::GetMember48, [&](u32 controller) {
    cameras.push_back(controller);
    return controller + 2;
  });
  Fake member1(sym::game::GetMember1, [&](u32 holder) {
    worlds.push_back(holder);
    return holder + 1;
  });
  Env g = env();
  PlantRoot(true, kController, 0);
  EXPECT_EQ(CurrentEngineCamera(g).address, kController + 2);
  EXPECT_EQ(EngineCameraOf(g, Guest<CameraController>{kHolder}).address, kHolder + 2);
  EXPECT_EQ(EngineWorldOf(g, CurrentWorldRoot(g)).address, 1u);
  EXPECT_EQ(cameras, (std::vector<u32>{kController, kHolder}));
  EXPECT_EQ(worlds, (std::vector<u32>{0}));
}

}  // namespace
}  // namespace qv::game::world_root_test
