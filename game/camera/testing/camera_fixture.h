#pragma once
// The fixture of the camera's tests: the camera's float constants planted at their natural
// values, an engine camera on a frame of its own made and held in the state, readers of the
// state's frame and the camera's matrix, and the arithmetic of host oracles at the
// precision the guest's control word selects.

#include <array>

#include "game/camera/camera_state.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest.h"

namespace qv::game::testing {

using Vec = std::array<f32, 3>;
// Right, up, at and position.
using Rows = std::array<Vec, 4>;

class CameraFixture : public GameFixture {
 protected:
  void SetUp() override;

  // An engine camera whose frame holds an identity matrix with the position given, held in
  // the state as the camera; its view window is 1 by 0.75.
  u32 MakeCamera(Vec position = {0, 0, 0});
  u32 camera() const { return camera_; }
  u32 frame() const { return frame_; }

  CameraState State() { return CameraStateRecord(env()); }
  CameraFrame Frame() { return env()[CameraStateRecord(env()).frame()]; }
  // The nine floats of a frame record.
  std::array<f32, 9> FrameValues(u32 at);
  Rows Matrix();
  void SetMatrix(const Rows& rows);
  u32 PlantVec(Vec v);
  Vec LoadVec(u32 at);

  // The orbit values and look-at point of the state's current frame.
  void SetOrbitValues(Vec look, f32 yaw, f32 pitch, f32 distance);

  // An oracle's step: the value rounded as the control word asks.
  double P(double v) const { return cpu::ApplyPrecision(ctx, v); }

 private:
  u32 camera_ = 0;
  u32 frame_ = 0;
};

// Bits of a float, for comparisons of stored patterns.
u32 Bits(f32 v);

}  // namespace qv::game::testing
