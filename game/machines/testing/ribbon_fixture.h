#pragma once
// The ribbon in a world record: its model with a frame, a model part whose geometry has the
// strip's 248 vertices and 360 triangles, the two objects released with it, and every engine
// routine it reaches faked into one ordered call log (names in `quiet` left out of it), the
// build's creations refusable one by one; the image's curve and mesh constants planted, each
// role its own value.

#include <bit>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/worlds/geometry.h"
#include "game/records/ribbon.h"
#include "game/testing/game_fixture.h"
#include "game/testing/scene_fakes.h"

namespace qv::game::testing {

inline u32 FloatBits(f32 value) {
  return std::bit_cast<u32>(value);
}

class RibbonFixture : public GameFixture {
 protected:
  static constexpr u32 kCurve = 0xC0FE0;
  static constexpr u32 kEngineWorld = 0x5E11D;
  static constexpr u32 kHolder = 0x401D0;
  static constexpr u32 kFirstObject = 0x7701;
  static constexpr u32 kSecondObject = 0x7702;
  static constexpr u32 kMaterial = 0x3A7E0;

  void SetUp() override;

  // A fake at the entry whose calls join the log under `name`.
  template <Convention C, class R, class... A, class F>
  void Log(const char* name, u32 entry, F body) {
    fakes_.push_back(std::make_shared<Fake<R(A...), C>>(
        entry, [this, n = std::string(name), body](Env& g, A... args) -> R {
          if (!quiet.contains(n)) log.push_back({n, {qv::detail::ToWord(args)...}});
          return body(g, args...);
        }));
  }
  Ribbon R() { return env()[Guest<Ribbon>{ribbon}]; }
  Geometry Geo() { return env()[Guest<Geometry>{geometry}]; }
  MorphTarget Morph() { return env()[Geo().TargetAt(0)]; }
  void SetVector(u32 at, f32 x, f32 y, f32 z);
  std::vector<f32> Floats(u32 at, u32 n);
  // Ring-table vertex v.
  static u32 Ring(u32 v);

  u32 world = 0;
  u32 ribbon = 0;
  u32 model = 0;
  u32 frame = 0;
  u32 part = 0;
  u32 geometry = 0;
  // What the fakes answer.
  u32 model_world = 0;
  u32 created_model = 0;
  u32 created_geometry = 0;
  u32 frames_made = 0;
  // The creations that answer 0: the material, the frame made n-th (from 1; 0 none), the part.
  bool material_refused = false;
  u32 refused_frame = 0;
  bool part_refused = false;
  // The frame PrimitiveQueryB writes: its at vector and its position; the position's x is
  // the queried distance, so that each ring lies apart.
  std::vector<f32> queried_up;
  std::vector<f32> queried_distances;
  std::vector<SceneCall> log;
  std::set<std::string> quiet;

 private:
  std::vector<std::shared_ptr<void>> fakes_;
};

}  // namespace qv::game::testing
