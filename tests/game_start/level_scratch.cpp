#include "tests/game_start/level_scratch.h"

#include <cstring>

#include "d3d/device_creation.h"
#include "engine/core/image_data.h"
#include "engine/testing/library_resources.h"
#include "game/common/image_data.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "game/shell/tex_dict_table.h"
#include "game/testing/game_ledger.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"
#include "tests/game_start/marked_stand_ins.h"
#include "tests/game_start/synthetic_game.h"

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
  // The image's values, but for the models' and the geometries' plugin registries: the
  // engine's start has registered the modules' plugins in them, which the image's first words
  // would wipe while the plugins' offsets stay where the start stored them. The models would
  // then be made without their world word, which the actor's objects read as they go in and
  // out of the world; a geometry would be made without room for its morph sequence, which
  // then lies over the geometry's triangles (the first made collapsed to the indices 1, 0, 1,
  // which no pixel shows). (The other registries are planted over as before. The cameras'
  // cannot be kept: with the start's camera plugins kept, the actor's move in the level
  // file's test copies from guest memory that no page backs.) The keyframe kinds' count is
  // kept for the same reason: the image's 0 would forget the kinds the attach registered,
  // and the level's animations would find none.
  for (const testing::LedgerEntry& e : testing::FullLedger()) {
    if (e.address == game::kModelRegistry || e.address == game::kGeometryRegistry ||
        e.address == game::kKeyframeKindCount)
      continue;
    std::memcpy(mem + e.address, e.value.data(), e.value.size());
  }
}

void LevelScratch::AttachPlugins() {
  EngineScene::AttachPlugins();
  ASSERT_EQ(CallNamed("game::KeyframeModuleAttach", {}), 1u);
  ASSERT_EQ(CallNamed("game::SkinModuleAttach", {}), 1u);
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

uint32_t LevelScratch::LoadLevelThroughShell(uint32_t level, const std::vector<uint8_t>& bytes) {
  files.Put(std::string("D:\\") + LevelDiscPath(level), bytes);
  Method(sym::game::ShellConstruct.address, game::kShellObject.address);
  const uint32_t table =
      CallSymbol(sym::game::CrtOperatorNew.address, {game::TexDictTable::kSize}).eax;
  Method(sym::game::TexDictTableConstruct.address, table);
  Method(sym::game::TexDictTableSetUp.address, table);
  env()[game::CurrentShell(env())].tex_dicts() = Guest<game::TexDictTable>{table};
  return Method(sym::game::LoadLevel.address, game::kShellObject.address, {level});
}

void LevelScratch::InstallPlayStandIns() {
  env().Store<u32>(kRandSeed, 1);
  FakeBatch batch(*this);
  InstallFakeOver(sym::game::CrtRand.address, Cdecl<game_start::Rand>);
  InstallFakeOver(sym::game::CrtRound.address, Cdecl<game_start::Round>);
  // A texture level's surface in the scene's resources, as the scene makes the textures.
  FakeAt<u32(u32, u32), Convention::kStdcall>(
      sym::game::SdkTextureGetSurfaceLevel.address, [this](u32 texture, u32 level) {
        Env g = env();
        Marked(g, 47, sym::game::SdkTextureGetSurfaceLevel.address);
        const uint32_t surface = Resource(d3d::SurfaceHeader::kSize);
        testing::LayLibraryTextureSurface(g, surface, texture, level);
        return surface;
      });
  InstallFakeOver(sym::game::ViewLinkFrame.address, Thiscall<ViewLinkFrame>);
  InstallFakeOver(sym::game::PlayerFrame.address, Thiscall<PlayerFrame>);
  InstallFakeOver(sym::game::UpdateLevelPanels.address, Cdecl<UpdateLevelPanels>);
}

}  // namespace qv::game_start
