#pragma once
// The fixture of the body list's and the body chunk's tests: the list words empty, the id
// ranges and the pass's values of the image planted, the game root giving the engine
// world, and fakes at the entries of the body creation, the update and draw, the engine's
// frame, camera and world routines and the sound cue. The created bodies are copies of a
// template without a model part, so that the real teardown frees them and every path can
// be checked for leaks.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/bodies/level_object_lists.h"
#include "game/bodies/testing/sim_body_fixture.h"
#include "symbols/game/bodies.h"

namespace qv::game::testing {

inline constexpr u32 kFixedFirst = 0x7100000;
inline constexpr u32 kFixedLast = 0x7100003;
inline constexpr u32 kSerialFirst = 0x7100100;
inline constexpr u32 kSerialLast = 0x71FFFFF;
inline constexpr u32 kInvalidId = 0xFFFFFFFF;
inline constexpr f32 kCueTimerLimit = 5.0f;
inline constexpr u32 kBodyChunkTypeValue = 0x26AA61B;
inline constexpr u32 kListWorld = 0x5000;
inline constexpr u32 kCamera = kBody + 0x20000;
inline constexpr u32 kCameraFrame = kBody + 0x20100;
inline constexpr u32 kBodyModel = kBody + 0x20200;
inline constexpr u32 kBodyFrame = kBody + 0x20300;
inline constexpr u32 kFrameWorldMatrix = kBody + 0x20400;
inline constexpr u32 kTemplate = kBody + 0x21000;
inline constexpr u32 kTemplateColours = kBody + 0x21200;
inline constexpr u32 kTemplateElements = kBody + 0x21400;

class BodyListFixture : public SimBodyFixture {
 public:
  // A function's table entry by its name, 0 and a failure for a name the table does not
  // hold.

 protected:
  void SetUp() override;
  void TearDown() override;

  // A template of `count` elements (element i at x = i + 1) and `colours` colours.
  SimBody PlantTemplate(u32 count, u8 colours = 2);
  u32 Spawn() { return CallCdecl<u32>(sym::game::SimBodySpawn.address, kListWorld, kTemplate); }
  u32 SpawnFixed() {
    return CallCdecl<u32>(sym::game::SimBodySpawnFixedId.address, kListWorld, kTemplate);
  }
  void Destroy(u32 node) {
    CallCdecl<void>(sym::game::SimBodyDestroyInstance.address, kListWorld, node);
  }
  void Pass(u32 elapsed) {
    CallCdecl<void>(sym::game::SimBodiesUpdate.address, kListWorld, kCamera, elapsed);
  }
  // Destroys every node left, for the leak check.
  void DestroyAll();

  LevelObjectNode Node(u32 node) { return env()[Guest<LevelObjectNode>{node}]; }
  SimBody BodyOf(u32 node) { return env()[Guest<SimBody>{Node(node).object()}]; }
  std::vector<u32> ListIds();
  std::vector<u32> ListNodes();
  u32 Word(u32 address) { return env().Load<u32>(address); }

  void Log(std::string name, std::vector<u32> args) { log.push_back({std::move(name), args}); }
  std::vector<std::vector<u32>> CallsOf(const std::string& name) const;

  template <class Sig, class F>
  void Add(std::string_view name, F body) {
    fakes.push_back(std::make_shared<Fake<Sig>>(testing::SymbolNamed(name), std::move(body)));
  }

  std::vector<std::pair<std::string, std::vector<u32>>> log;
  std::vector<std::shared_ptr<void>> fakes;
  // What the camera's sphere test answers, and what the update and draw does.
  bool visible = true;
  std::function<void(u32 body)> on_update;
  // Creations refused from the nth on (0: none).
  u32 refuse_creation = 0;
  u32 creations = 0;
};

}  // namespace qv::game::testing
