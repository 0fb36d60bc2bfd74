// The camera nudged by a frame's differences: the turn, the pitch and the zoom in that order,
// each difference taken from the frame as the call before it left it, as the callers' own
// copies of the three calls did.

#include "game/camera/frame_nudge.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "symbols/game/camera.h"

namespace qv::game::frame_nudge_test {
namespace {

using testing::GameFixture;
using testing::LogNumber;

constexpr u32 kCamera = 0x1234;

class FrameNudge : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    frame = PlantRecord<CameraFrame>();
    const CameraFrame f = env()[frame];
    f.yaw() = 10.0f;
    f.pitch() = 20.0f;
    f.distance() = 30.0f;
    // Each method changes a later float of the frame, which a difference read too early misses.
    Record(sym::game::CameraApplyValueB, "yaw", [](const CameraFrame& m) { m.pitch() = 25.0f; });
    Record(sym::game::CameraApplyValueA, "pitch",
           [](const CameraFrame& m) { m.distance() = 40.0f; });
    Record(sym::game::CameraControllerZoom, "zoom", [](const CameraFrame&) {});
  }

  template <class Row, class Move>
  void Record(const Row& row, std::string name, Move move) {
    FakeAt(row, [this, name, move](Env& g, u32 self, f32 by) {
      log.push_back(name + " " + std::to_string(self) + " " + LogNumber(by));
      move(g[frame]);
      return 1u;
    });
  }

  Guest<CameraFrame> frame;
  std::vector<std::string> log;
};

TEST_F(FrameNudge, TurnsPitchesAndZoomsByTheFrameAsEachCallLeavesIt) {
  Env g = env();
  NudgeCamera(g, kCamera, frame, 100.0f, 50.0f, 45.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"yaw 4660 90", "pitch 4660 25", "zoom 4660 5"}));
}

}  // namespace
}  // namespace qv::game::frame_nudge_test
