#pragma once
// The fixture of the children in motion: a level root with an object table, a camera
// record, a path list and a level-object manager; a child-list owner whose children are
// linked in guest memory; the image's constants planted; and fakes of the routines the
// movers, triggers and probes reach, which log what they are given. The path's frame at a
// phase is the identity turned at the oracle's point; the camera's view test follows a
// host rule.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/child_list_owner.h"
#include "game/commands/child_motion.h"
#include "game/commands/child_records.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest.h"
#include "symbols/table.h"

namespace qv::game::testing {

struct Point {
  f32 x, y, z;
};

class MotionFixture : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The image's values the routines read, as the tests plant them.
  static constexpr f32 kClockDivisor = 4.0f;
  static constexpr f32 kSoundFactor = 2.0f;
  static constexpr f32 kSoundWindow = 8.0f;
  static constexpr f32 kNoStop = -1.0f;
  static constexpr f32 kRunOnce = 1.0f;
  static constexpr f32 kFloor = 0.0f;
  static constexpr f32 kBoxDivisor = 2.0f;
  static constexpr f32 kMarginOffset = 0.25f;
  static constexpr f32 kCentreFactor = 0.5f;

  // The oracle's point of the path at a phase, in the routines' single precision.
  static Point PathPoint(f32 phase) { return {phase * 10.0f, 1.0f + phase, 5.0f - phase * 2.0f}; }

  // A child appended to the list; its mover when `mover` is set (flags given).
  u32 AddChild(u32 id, u32 target);
  u32 AddMover(u32 child, u32 flags, u32 end_behaviour);
  ChildListNode N(u32 child) { return env()[Guest<ChildListNode>{child}]; }
  ChildListNode V(u32 child) { return env()[Guest<ChildListNode>{child}]; }
  ChildMover M(u32 child) { return env()[Guest<ChildMover>{N(child).mover()}]; }
  void Segment(u32 child, u32 index, f32 start, f32 end, f32 speed, u32 mode);
  // The clock words of the root: this frame's and the previous one.
  void Clock(u32 now, u32 before);
  Point Read(u32 at) {
    Env g = env();
    return {g.Load<f32>(at), g.Load<f32>(at + 4), g.Load<f32>(at + 8)};
  }
  void Write(u32 at, Point p) {
    Env g = env();
    g.Store<f32>(at, p.x);
    g.Store<f32>(at + 4, p.y);
    g.Store<f32>(at + 8, p.z);
  }
  // A matrix of the object behind a handle, handed out by HandleGetMatrix.
  u32 ObjectMatrix(u32 handle);
  void ClearLog() { log.clear(); }
  // The log lines that start with the prefix.
  std::vector<std::string> Lines(const std::string& prefix) const;

  template <class R = u32, class... A>
  R Call(const char* name, const A&... args) {
    return CallThiscall<R>(testing::SymbolNamed(name), owner, args...);
  }

  u32 root = 0, owner = 0, table = 0, view = 0, camera = 0, paths = 0, levels = 0;
  u32 path_entry = 0;
  f32 path_length = 10.0f;
  bool path_samples = true;
  // The camera's answer for a sphere's centre.
  std::function<u32(Point)> in_view = [](Point) { return 2u; };
  f32 animation_time = 0.0f;
  u32 voice_given = 7;
  u32 level_object = 0x9000;
  u32 level_position = 0;
  std::vector<std::pair<u32, u32>> object_matrices;
  std::vector<std::string> log;

  // Keeps a fake until TearDown.
  template <class F>
  void Keep(F* fake) {
    fakes_.emplace_back(fake, [](void* p) { delete static_cast<F*>(p); });
  }

 private:
  std::vector<std::shared_ptr<void>> fakes_;
  u32 last_child_ = 0;
};

std::string HexWord(u32 v);
std::string FloatText(f32 v);
// "x,y,z" of a point.
std::string At(Point p);

}  // namespace qv::game::testing
