// Level 1 of the synthetic game's disc (tests/game_start/: its file made by the game's and the
// engine's own writers) loaded by the shell's own level loader in the level scratch (the
// engine's scene fixture with the game's ledger planted) on lavapipe, v-sync off: a frame of
// play as the shell runs it (the scene's clock advanced, its update, the actor's step, then the
// scene's drawing pass, all the game's own code) through the Direct3D replacements into the
// Vulkan backend, against the same frame recorded straight through the replacements from a
// capture of the game's calls into them (bench/replayed_frame.h), so the ratio is what the
// game's and the engine's work adds to a frame.

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "bench/replayed_frame.h"
#include "game/common/image_data.h"
#include "game/records/shell.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/shell.h"
#include "tests/game_start/level_scratch.h"
#include "tests/game_start/synthetic_game.h"

namespace qv {
namespace {

// The milliseconds of the game's clock a frame of play advances it by: a sixtieth of a second,
// in the shell's whole milliseconds.
constexpr uint32_t kFrameMs = 16;
// Four seconds of play.
constexpr uint32_t kWarmUpFrames = 4000 / kFrameMs;

class LevelStage final : public bench::ReplayedStage<game_start::LevelScratch> {
 public:
  explicit LevelStage(std::vector<uint8_t> file) : file_(std::move(file)) {}

 protected:
  void BuildStage() override {
    InstallPlayStandIns();
    ASSERT_EQ(LoadLevelThroughShell(1, file_), 1u);
    const game::Shell s = env()[game::CurrentShell(env())];
    scene_ = s.scene().Get().address;
    record_ = s.game_record().Get().address;
    ASSERT_NE(scene_, 0u);
    ASSERT_NE(record_, 0u);
  }
  // As the shell's update and drawing run it in a level.
  void DrawFrame(uint32_t) override {
    Method(sym::game::SceneAdvanceClock.address, scene_, {kFrameMs});
    Method(sym::game::SceneStep.address, scene_);
    Method(sym::game::GameRecordStep.address, record_);
    Method(sym::game::SceneRender.address, scene_);
  }
  // The level is left running and the engine open, as the level file's test leaves its load:
  // the shell's unload deletes the game record through the first slot of its class's table,
  // which no text gives (the ledger leaves it 0), and the fixture's teardown would find the
  // level's blocks live. The program ends here; the X server ends with the stage.
  void Stop() override {}

 private:
  std::vector<uint8_t> file_;
  uint32_t scene_ = 0, record_ = 0;
};

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  // Made by the game's own writers in a scratch engine of its own, in a child process.
  std::vector<uint8_t> file = qv::game_start::LevelFileBytes();
  if (file.empty()) {
    std::fprintf(stderr, "level_play_bench: level 1's file was not made\n");
    return 1;
  }
  // A frame of play as it runs on: after the level's ring effect, which the actor's placement
  // starts and which ends in about two seconds of play, and many turns of the device layer's
  // ring of vertex buffers.
  return qv::bench::RunReplayedFrame(argc, argv, "level_play_bench", "LevelPlay",
                                     new qv::LevelStage(std::move(file)), 1, qv::kWarmUpFrames);
}
