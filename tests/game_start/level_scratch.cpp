#include "tests/game_start/level_scratch.h"

#include <cstring>

#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/game_ledger.h"
#include "symbols/game/levels.h"
#include "symbols/image.h"

namespace qv::game_start {

void LevelScratch::SetUp() {
  WorldsFixture::SetUp();
  for (const testing::LedgerEntry& e : testing::FullLedger())
    std::memcpy(mem + e.address, e.value.data(), e.value.size());
}

uint32_t LevelScratch::Method(uint32_t entry, uint32_t self, const std::vector<uint32_t>& words) {
  ctx.ecx = self;
  return CallSymbol(entry, words).eax;
}

uint32_t LevelScratch::NewScene() {
  const uint32_t record =
      CallSymbol(sym::game::CrtOperatorNew.address, {game::WorldRoot::kSize}).eax;
  Method(sym::game::SceneConstruct.address, record);
  env()[game::kWorldRootPointer] = Guest<game::WorldRoot>{record};
  return record;
}

}  // namespace qv::game_start
