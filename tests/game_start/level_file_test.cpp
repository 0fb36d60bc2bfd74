// Level 1's file of the synthetic disc read back through the game's own level load, in a
// scratch environment like the one it was made in: the shell's level stream over the file,
// the level run record loaded from it, then the level objects' reader after it, as the
// shell's level loader runs them. The load runs in a child of its own, left as the load
// leaves it (a level's teardown is the shell's unload, not the load's).

#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/device.h"
#include "engine/core/streams.h"
#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "platform/testing/child_bytes.h"
#include "symbols/engine/core.h"
#include "symbols/game/bodies.h"
#include "symbols/game/common.h"
#include "symbols/game/levels.h"
#include "tests/game_start/level_scratch.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {
namespace {

// What the load made, word by word.
struct Loaded {
  uint32_t level_value;
  uint32_t members_made;  // bit n: the record's word at +12 + 4n is not 0
  uint32_t error_module, error_code;
  uint32_t at_end;  // the stream has given all the file holds
};

class LevelReader final : public LevelScratch {
 public:
  LevelReader() { SetUp(); }
  void TestBody() override {}

  Loaded Read(const std::vector<uint8_t>& bytes) {
    files.Put("level", bytes);
    const uint32_t stream = OpenFile("level", game::kStreamRead);
    env().Store<u32>(game::kSharedOpenStream, stream);
    const uint32_t record = NewScene();
    EXPECT_EQ(Method(sym::game::SceneLoad.address, record, {game::kSceneLoadText}), 1u);
    const game::WorldRoot w = env()[Guest<game::WorldRoot>{record}];
    const uint32_t world = Method(sym::game::GetMember1.address, w.world_holder());
    CallSymbol(sym::game::SimBodyLibraryLoadStream.address, {stream, world});
    Loaded loaded{};
    loaded.level_value = w.level_version();
    for (uint32_t n = 0; n < 11; ++n) {
      if (env().Load<u32>(record + 12 + 4 * n) != 0) loaded.members_made |= 1u << n;
    }
    std::tie(loaded.error_module, loaded.error_code) = TakeError();
    Env g = env();
    loaded.at_end = game::StreamAtEnd(g, Guest<game::Stream>{stream}) ? 1 : 0;
    return loaded;
  }
};

std::optional<Loaded> LoadInChild(const std::vector<uint8_t>& bytes) {
  const std::optional<std::vector<uint8_t>> words =
      platform::testing::BytesFromChild([&]() -> std::optional<std::vector<uint8_t>> {
        const Loaded loaded = (new LevelReader)->Read(bytes);
        if (::testing::Test::HasFailure()) return std::nullopt;
        std::vector<uint8_t> out(sizeof loaded);
        std::memcpy(out.data(), &loaded, sizeof loaded);
        return out;
      });
  if (!words || words->size() != sizeof(Loaded)) return std::nullopt;
  Loaded loaded;
  std::memcpy(&loaded, words->data(), sizeof loaded);
  return loaded;
}

TEST(LevelFile, LoadsThroughTheLevelRunToItsEnd) {
  const std::vector<uint8_t> bytes = LevelFileBytes();
  ASSERT_GT(bytes.size(), 4u);
  const std::optional<Loaded> loaded = LoadInChild(bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->level_value, 4096u);
  EXPECT_EQ(loaded->members_made, 0x7FFu);
  // Every member found its chunk where the one before it ended: the last error is the world
  // render states' (set outside a camera update), not the stream's end of data, which a
  // member looking for its chunk past the others' would leave.
  EXPECT_EQ(loaded->error_module, 1u);
  EXPECT_EQ(loaded->error_code, game::kErrorNotInCameraUpdate);
  EXPECT_EQ(loaded->at_end, 1u);
}

}  // namespace
}  // namespace qv::game_start
