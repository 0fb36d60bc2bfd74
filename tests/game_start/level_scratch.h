#pragma once
// The scratch guest environment a level is made and read back in: the engine's scene fixture
// (the engine booted as the game boots it over the Direct3D replacements and a recording
// backend, its world, billboard and morph subsystems attached, the C runtime's files in
// memory) with every ledger value planted as the synthetic executable carries them, and the
// level run record's calls.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/testing/engine_scene.h"

namespace qv::game_start {

class LevelScratch : public qv::testing::EngineScene {
 protected:
  void SetUp() override;
  // The delta-target module too, which the game attaches: a model's classing reads its word of
  // each geometry.
  void AttachPlugins() override;

  // A method at its table entry, this in ecx.
  uint32_t Method(uint32_t entry, uint32_t self, const std::vector<uint32_t>& words = {});
  // A new level run record, constructed, as the shell's current scene.
  uint32_t NewScene();
};

}  // namespace qv::game_start
