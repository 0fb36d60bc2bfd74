// The engine's scene (engine/testing/engine_scene.h: the engine booted with no module faked,
// its world, models, dictionary and font written and read back by its own writers and
// readers) on lavapipe, v-sync off: a frame of the engine's own work through the Direct3D
// replacements into the Vulkan backend, against the same frame recorded straight through
// the replacements from a capture of the engine's calls into them (bench/replayed_frame.h),
// so the ratio is what the engine's work adds to a frame.

#include <cstdint>

#include "bench/replayed_frame.h"
#include "engine/testing/engine_scene.h"

namespace qv {
namespace {

constexpr uint32_t kFrames = 3;  // the camera's and the morph's cycle

class SceneStage final : public bench::ReplayedStage<testing::EngineScene> {
 protected:
  void BuildStage() override { BuildScene(); }
  void DrawFrame(uint32_t f) override { DrawSceneFrame(f); }
  void DestroyStage() override { DestroyScene(); }
};

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  // A frame as the engine draws it over and over: after the scene's instancing and a turn of
  // the device layer's ring of vertex buffers.
  return qv::bench::RunReplayedFrame(argc, argv, "engine_scene_bench", "EngineScene",
                                     new qv::SceneStage(), qv::kFrames, 2 * qv::kFrames);
}
