#pragma once
// Engine fixtures as the fuzz targets' readers meet the game's data, with what their seeds
// and targets make the records with.

#include <cstdint>
#include <vector>

#include "engine/core/image_data.h"
#include "engine/testing/patch_module_fixture.h"
#include "engine/testing/pvs_fixture.h"

namespace qv::fuzz {

// The patch module with its mesh geometry getter real, so that a read mesh and its geometry
// hold each other as the game's do.
class PatchReaders : public testing::PatchModuleFixture {
 public:
  PatchReaders() { fake_mesh_geometry = false; }
  using PatchModuleFixture::NewPart;
  using PatchModuleFixture::QuadMesh;

 protected:
  void RegisterPlugins() override {
    PatchModuleFixture::RegisterPlugins();
    // The smallest length a normal is divided by, as the round-trip tests plant it.
    PlantImageData(std::vector<testing::ImageDatum>{
        testing::ImageWord(game::kFloatZero.address, testing::Word(0.00001f))});
  }
};

// Worlds of sectors along x with the visibility plugin's records.
class VisibilityReaders : public testing::PvsFixture {
 public:
  using PvsFixture::GiveSet;
  using PvsFixture::PlantPoint;
  using PvsFixture::RowWorld;
  using PvsFixture::WorldRecord;
};

}  // namespace qv::fuzz
