#pragma once
// The motion record of the actor over a planted path: a walkable child whose square quad
// points run along z (each direction k pointing out through edge k, the side edges blocked,
// the ends closed, neighbours linked), the image's thresholds and tables of the motion code
// planted with values of the tests' choosing, the actor's action switched by a logging fake,
// and the components, the audio scripts and the facing routines faked into the scene's log.
// The quad queries are faked with scripted answers unless the fixture runs them as built.

#include <vector>

#include "game/commands/child_records.h"
#include "game/machines/testing/actor_fixture.h"

namespace qv::game::testing {

class PathMotionFixture : public ActorFixture {
 protected:
  explicit PathMotionFixture(bool real_quads = false) : real_quads_(real_quads) {}
  void SetUp() override;

  static constexpr u32 kChild = 0x4000007;
  static constexpr u32 kQuads = 4;
  static constexpr f32 kHalf = 5.0f;
  static constexpr f32 kPitch = 10.0f;
  // The path child with the object handle (-1 none), its matrix the identity.
  u32 AddPath(u32 handle = 0xFFFFFFFF, u32 id = kChild);
  ChildKey Element(u32 node, u32 i);
  ActorMotion Motion() { return env()[Guest<ActorMotion>{motion}]; }
  void SetVelocity(f32 x, f32 y, f32 z) { StoreVector(motion + 16, x, y, z); }
  void StandOn(u32 id, u32 spot, f32 x, f32 y, f32 z);
  void Pads(u32 once, u32 held);

  u32 motion = 0;
  // What the faked quad queries answer.
  u8 on_quad = 1;
  u32 found_id = 0xFFFFFFFF;
  u32 found_index = 0xFFFFFFFF;
  f32 distance = 0.0f;
  f32 height = 0.0f;
  // The actor's facing matrix: right x, up y, at z.
  bool fill_facing = true;

 private:
  bool real_quads_;
  std::vector<u32> order_;
};

}  // namespace qv::game::testing
