#include "tests/game_start/level_scratch.h"

#include <cstring>

#include "game/common/image_data.h"
#include "game/records/world_root.h"
#include "game/testing/game_ledger.h"
#include "symbols/game/levels.h"
#include "symbols/image.h"

namespace qv::game_start {

void LevelScratch::SetUp() {
  EngineScene::SetUp();
  // The level's camera asks the console library for its depth surface, which no replacement
  // answers: a zeroed resource of the scene's stands in, never drawn to.
  FakeAt<u32(u32, u32, u32, u32), Convention::kStdcall>(
      sym::game::SdkCreateImageSurface.address,
      [this](u32 width, u32 height, u32, u32) { return Resource(4 * width * height + 64); });
  // The console library's tick count stands still: the level's clocks start at 0.
  FakeAt<u32(), Convention::kStdcall>(sym::game::SdkGetTickCount.address, [] { return 0u; });
  for (const testing::LedgerEntry& e : testing::FullLedger())
    std::memcpy(mem + e.address, e.value.data(), e.value.size());
}

void LevelScratch::AttachPlugins() {
  EngineScene::AttachPlugins();
  ASSERT_EQ(CallNamed("game::DeltaTargetModuleAttach", {}), 1u);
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
