// Level 1's file on the synthetic disc, written by the game's own code: a level run record
// made in a scratch guest environment of the game's fixture (the ledger's values planted as
// the executable carries them, the C runtime's files in memory), its members built by the
// level run's own routines and saved by the game's level writer. The bytes go on the disc at
// the path the shell's level loader builds for level 1 from the ledger's level tables.

#include <cstring>
#include <optional>
#include <string>

#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/game_ledger.h"
#include "platform/testing/child_bytes.h"
#include "symbols/game/camera.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"
#include "tests/game_start/level_scratch.h"
#include "tests/game_start/synthetic_game.h"

namespace qv::game_start {
namespace {

constexpr uint32_t kLevelNameSize = 40;

// The zero-terminated text of a ledger entry at `address`.
std::string LedgerText(uint32_t address) {
  const std::vector<uint8_t>& v = testing::FullLedgerAt(address).value;
  std::string text;
  for (size_t i = 0; i < v.size() && v[i] != 0; ++i) text.push_back(static_cast<char>(v[i]));
  return text;
}

// The scratch environment run outside a test, for the length of one level's making.
class LevelMaker final : public LevelScratch {
 public:
  LevelMaker() { SetUp(); }
  void TestBody() override {}

  std::vector<uint8_t> Write() {
    const uint32_t record = NewScene();
    Method(sym::game::LevelRunInit.address, record);
    const std::string name = "level";
    Method(sym::game::SceneWriteNamed.address, record, {PlantString(name)});
    return files.Bytes(name);
  }
};

}  // namespace

std::string LevelDiscPath(uint32_t level) {
  return LedgerText(game::kLevelDataPrefix) +
         LedgerText(game::kLevelFileNames + kLevelNameSize * level) +
         LedgerText(game::kLevelFileSuffixes + kLevelNameSize * level);
}

std::vector<uint8_t> LevelFileBytes() {
  // The scratch space is left as the level's making leaves it: the record and the engine
  // are never torn down, so the child that makes it ends without its fixture's checks.
  const std::optional<std::vector<uint8_t>> bytes =
      platform::testing::BytesFromChild([]() -> std::optional<std::vector<uint8_t>> {
        auto* scratch = new LevelMaker;
        std::vector<uint8_t> written = scratch->Write();
        if (::testing::Test::HasFailure() || written.empty()) return std::nullopt;
        return written;
      });
  return bytes.value_or(std::vector<uint8_t>{});
}

std::vector<DiscFile> LevelDiscFiles() {
  return {{LevelDiscPath(1), LevelFileBytes()}};
}

}  // namespace qv::game_start
