#pragma once
// The scratch guest environment a level is made and read back in: the engine's scene fixture
// (the engine booted as the game boots it over the Direct3D replacements and a recording
// backend, its world, billboard and morph subsystems attached, the C runtime's files in
// memory) with every ledger value planted as the synthetic executable carries them, the level
// run record's calls, and the shell's level load with the stand-ins its frames of play reach.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/testing/engine_scene.h"

namespace qv::game_start {

class LevelScratch : public qv::testing::EngineScene {
 protected:
  void SetUp() override;
  // The keyframe, skin and delta-target modules too, which the game attaches: the actor's
  // clips are keyframe animations, whose module gives frames a skeleton word and the skins'
  // module geometries a skin word, which a model's reading looks at, and a model's classing
  // reads the delta-target word of each geometry.
  void AttachPlugins() override;

  // A method at its table entry, this in ecx.
  uint32_t Method(uint32_t entry, uint32_t self, const std::vector<uint32_t>& words = {});
  // A new level run record, constructed, as the shell's current scene.
  uint32_t NewScene();
  // The level's file at its disc path, loaded by the shell's own level loader on a shell as
  // its initialisation leaves it (constructed, its texture-dictionary table made and set up):
  // the loader's answer.
  uint32_t LoadLevelThroughShell(uint32_t level, const std::vector<uint8_t>& bytes);
  // The marked stand-ins a level's frames of play reach (tests/game_start/marked_stand_ins.h:
  // the C runtime's generator, seeded as the start-up seeds it, and its rounding, and the game's
  // routines that no text gives a body; a texture level's surface laid in the scene's resources),
  // at their rows as the start-up binds them.
  void InstallPlayStandIns();
};

}  // namespace qv::game_start
