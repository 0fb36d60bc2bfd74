#pragma once
// The fixture of the tests of the camera's life, its zones and its chunk: the camera's
// constants planted, a level root whose world holder gives a world, a controller, and
// fakes of the engine's camera, frame and raster routines and of the camera's look-at over
// small records of the fixture's own, which count what lives and log what they are given;
// each creation can be refused.

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/camera/testing/camera_fixture.h"
#include "runtime/guest.h"

namespace qv::game::testing {

class CameraLifeFixture : public CameraFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  static constexpr u32 kWorld = 0x7100;

  struct RasterMade {
    u32 width, height, depth, flags;
  };
  struct LookAt {
    std::array<f32, 3> point;
    f32 yaw, pitch, distance;
  };
  struct Clear {
    u32 colour;
    u32 mode;
  };

  u32 controller = 0;
  std::set<u32> cameras, frames;
  std::map<u32, RasterMade> rasters;
  std::vector<f32> near_clips, far_clips;
  std::vector<u32> projections;
  std::vector<std::array<f32, 2>> windows;
  std::vector<LookAt> look_ats;
  std::vector<Clear> clears;
  std::vector<std::array<u32, 2>> world_parameters, freed_sectors;
  bool refuse_camera = false;
  bool refuse_frame = false;
  u32 refuse_raster = 0;  // the nth raster from now (1: the next) is refused
  u32 update_answer = 1;

 private:
  std::vector<std::unique_ptr<void, void (*)(void*)>> fakes_;
  template <class F>
  void Keep(F* fake) {
    fakes_.emplace_back(fake, [](void* p) { delete static_cast<F*>(p); });
  }
};

}  // namespace qv::game::testing
