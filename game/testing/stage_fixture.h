#pragma once
// The scene of the stage controller's tests: the level's objects, areas, level objects and
// image values planted, the image's jump tables identity-mapped (the stage table as the
// level's run sends stages to blocks), and fakes of the camera, audio and view routines the
// controller reaches, logged with the scene's calls.

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/behaviour/stage_records.h"
#include "game/testing/scene_fakes.h"

namespace qv::game::testing {

class StageFixture : public SceneFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The controller made by game::StageControllerCreate on the world record, the log cleared.
  u32 Create();
  StageController C() { return env()[Guest<StageController>{self}]; }
  void Method(std::string_view name) { CallThiscall<void>(testing::SymbolNamed(name), self); }
  void Plain(std::string_view name) { CallCdecl<void>(testing::SymbolNamed(name)); }
  // The table entry of a canonical name.
  // Sends stage s to block index `blocks[s]` (0 = A ... 7 = H).
  void PlantStageTable(const std::vector<u32>& blocks);
  // The world position of spot k of area A (80 spots) or B (40): (10k, 0, 5), (10k, 0, -5).
  u32 SpotOf(u32 area_id, u32 k);
  u32 CountOf(std::string_view name) const { return static_cast<u32>(CallsOf(name).size()); }

  // Set before SetUp to leave the level without its area and marker children.
  bool with_areas = true;
  template <Convention C, class R, class... A, class F>
  void Silent(const char* name, F body) {
    fakes.push_back(std::make_shared<Fake<R(A...), C>>(
        testing::SymbolNamed(std::string("game::") + name), std::move(body)));
  }

  u32 self = 0;
  u32 area_a = 0;
  u32 area_b = 0;
  // What the faked routines answer.
  u32 camera_mode = 0;
  u32 audio_answer = 0;
  u32 contact_answer = 0;
  bool shot_refused = false;
  bool batch_opens = true;
  f32 camera_frame[9] = {0, 0, 0, 0, 0, 0, 6.0f, 7.0f, 8.0f};
  // The view descriptions and shot records handed to game::AddCameraZone, copied.
  std::vector<std::vector<u32>> views;
  std::vector<std::vector<u32>> shots;
  // The index lists drawn.
  std::vector<std::vector<u16>> drawn;
  std::deque<std::shared_ptr<void>> fakes;
};

}  // namespace qv::game::testing
