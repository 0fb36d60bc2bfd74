#pragma once
// The scene the level controllers' tests run in: the world record and the tracked actor
// planted at their globals, with the object table, camera object, level-object manager and
// child-list owner behind them; objects by handle (with a model and its frame) behind fakes
// of the object methods and the object commands; children by id with their entry records
// and point lists; level objects with their bodies; the camera's nudges, the audio, the
// rumble and the fade recorded; game::Random, game::GetTimeMs and the world clock scripted.
// Every faked routine but the handle lookup, the clock and the generator writes one ordered
// call log, its name and its argument words.

#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/objects/object_records.h"
#include "game/records/actor_record.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

struct SceneCall {
  std::string name;  // the canonical name without "game::"
  std::vector<u32> words;
  bool operator==(const SceneCall&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SceneCall& call);

// A child of the level's child list: its node, with the entry record at +212 and the point
// list record at +236.
struct SceneChild : GuestRecord<240> {
  auto id() const { return Field<u32, 0>(); }
  auto handle() const { return Field<u32, 52>(); }
  auto matrix() const { return Field<u8[64], 80>(); }
  auto entry() const { return Field<u32, 212>(); }
  auto parked() const { return Field<u32, 224>(); }
  auto target() const { return Field<u32, 232>(); }
  auto points() const { return Field<u32, 236>(); }
};
// The point list record: its count at +4, at +12 the address of the word that holds the
// address of the first 172-byte point record.
struct ScenePointList : GuestRecord<16> {
  auto count() const { return Field<u32, 4>(); }
  auto first() const { return Field<u32, 12>(); }
};
inline constexpr u32 kScenePointSize = 172;

class SceneFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  WorldRoot World() { return env()[Guest<WorldRoot>{world}]; }
  ActorRecord Actor() { return env()[Guest<ActorRecord>{actor}]; }
  // The world without a camera object.
  void RemoveCamera() { World().camera_holder() = Guest<CameraController>{}; }

  // An object with the handle, in the world, with a model whose frame lies behind it when
  // asked; gives the object.
  u32 AddObject(u32 handle, bool with_model = true);
  Object ObjectOf(u32 handle) { return env()[Guest<Object>{objects_.at(handle)}]; }
  u32 FrameOf(u32 handle);
  // A child with the id and object handle, with an entry record and `points` point records.
  u32 AddChild(u32 id, u32 handle, u32 points = 0);
  // A level object with the id: the node {body, id, next} and its body.
  u32 AddLevelObject(u32 id);
  u32 BodyOf(u32 node) { return env().Load<u32>(node); }

  // The clock game::GetTimeMs gives and the world record's (its previous reading kept).
  void SetTime(u32 ms);
  // The values game::Random gives, in turn and then again from the first.
  void ScriptRandom(std::vector<u32> values) {
    random_ = std::move(values);
    random_next_ = 0;
  }

  // A fake at the game function `name` (without "game::") that writes the call log, its name
  // and argument words, then runs `body` (Env&, A...); kept until TearDown.
  template <Convention C, class R, class... A, class F>
  void Logged(const char* name, F body) {
    AddLogged<C, R, A...>(fakes_, log, SymbolNamed(std::string("game::") + name), name,
                          std::move(body));
  }

  // The calls of one routine, in order.
  std::vector<SceneCall> CallsOf(std::string_view name) const;
  void ClearLog() { log.clear(); }

  u32 world = 0;
  u32 actor = 0;
  u32 table = 0;
  u32 camera = 0;
  u32 level_objects = 0;
  u32 child_owner = 0;
  std::vector<SceneCall> log;
  // The camera's nudges summed by channel 1, 2 and 3.
  f64 camera_moved[3] = {0.0, 0.0, 0.0};
  // What the faked queries answer.
  u32 near_end_answer = 0;
  f64 slot_float = 0.0;
  f64 animation_time = 0.0;
  u32 time_ms = 0;

 private:
  template <Convention C, class R, class... A, class F>
  void Logged(u32 entry, F body);
  template <Convention C, class R, class... A, class F>
  void Silent(u32 entry, F body);
  void InstallFakes();
  u32 Camera(Env& g, u32 channel, f32 value);

  std::map<u32, u32> objects_;
  std::map<u32, u32> children_;
  std::map<u32, u32> level_nodes_;
  u32 next_level_id_ = 0x7F00100;
  std::vector<u32> random_{0};
  size_t random_next_ = 0;
  std::deque<std::shared_ptr<void>> fakes_;
};

}  // namespace qv::game::testing
