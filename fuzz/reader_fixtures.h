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
  using PvsFixture::RowWorld;
  using PvsFixture::WorldRecord;

  // The world of 2^k sectors, with a viewer point inside each sector, made once for the
  // fixture (whose record area a world for every input would run past) and constructed
  // again for each use, its sectors first.
  struct Row {
    uint32_t world = 0;
    std::vector<uint32_t> sectors, viewers;
  };
  const Row& ConstructedRow(uint32_t k) {
    Row& row = rows_[k];
    if (row.world == 0) {
      row.world = RowWorld(1u << k, 2, row.sectors);
      for (uint32_t i = 0; i < row.sectors.size(); ++i) {
        row.viewers.push_back(PlantPoint({i + 0.5f, 0.5f, 0.5f}));
      }
    } else {
      Construct(row.world, row.sectors);
    }
    return row;
  }

 private:
  Row rows_[4];
};

}  // namespace qv::fuzz
