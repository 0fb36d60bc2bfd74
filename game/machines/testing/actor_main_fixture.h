#pragma once
// The actor's main update over a scene: its real entry, the image's eight class switches
// planted with class c naming the (c - 1)-th label (one table with a stray word), its
// constants planted with values of the tests' choosing, a ribbon in the world, point-table
// children, and every routine it calls faked into the scene's log (the matrix turn about
// the vertical and the vector transforms compute; the move direction is +z).

#include <set>
#include <string>
#include <vector>

#include "game/commands/child_records.h"
#include "game/machines/testing/actor_fixture.h"
#include "game/records/ribbon.h"

namespace qv::game::testing {

class ActorMainFixture : public ActorFixture {
 protected:
  void SetUp() override;

  // The planted constants.
  static constexpr f32 kLift = 0.5f;  // the box lift
  static constexpr f32 kModelDistance = 2.0f;
  static constexpr f32 kClockScale = 4.0f;  // F
  static constexpr f32 kStepScale = 16.0f;  // G, the continuous step's divisor
  static constexpr f32 kLookAhead = 3.0f;
  static constexpr f32 kRise = 0.25f;          // K
  static constexpr f32 kJumpHeight = 8.0f;     // H
  static constexpr f32 kPeak = 0.5f;           // T1
  static constexpr f32 kEnd = 0.75f;           // T2
  static constexpr f32 kArcScale = 3.0f;       // S
  static constexpr f64 kArcHeight = 2.0;       // J
  static constexpr f32 kRideRate = 2.0f;       // R18
  static constexpr f32 kOtherRate = 1.0f;      // R0
  static constexpr f64 kWaitRate = 3.0;        // E1
  static constexpr f64 kWaitDivisor = 1000.0;  // E2
  static constexpr f32 kRibbonLift = 2.0f;
  static constexpr f32 kRibbonLead = 3.0f;

  // One frame through the entry; the log holds its calls.
  u32 Run();
  // A child whose points are squares of side 10 along z (point i centred at z = 10 i, its
  // direction k pointing out through edge k, direction 0 along +z), moved by (10, 20, 30);
  // the attribute's kind and movement kind set, with a whole header.
  u32 AddNode(u32 id, u32 kind, u32 movement, u32 points);
  ChildMotion AttributeOf(u32 node);
  ChildKeyBlock HeaderOf(u32 node);
  // The action's record text, which gives it a model of its own.
  void NameAction(u32 action);
  void Finish(u32 action) { finished.insert(HandleFor(action)); }
  // The actor's model position and its frame's position.
  std::vector<f32> ModelPosition() { return Floats(actor + 1220); }
  // The calls of the named routines, "Name w1 w2 ..." in decimal words.
  std::vector<std::string> Calls(std::initializer_list<const char*> names) const;
  Ribbon RibbonRecord() { return env()[Guest<Ribbon>{ribbon}]; }
  void SetFrameStep(u32 ms);

  // The node the actor stands on: three points placed on points, element 0.
  static constexpr u32 kHome = 0x4000010;
  u32 home = 0;
  u32 ribbon = 0;
  std::set<u32> finished;  // handles whose animation has ended
  u32 select = 0;          // what SelectVectorIndex answers
  f64 entry_length = 2.0;
};

}  // namespace qv::game::testing
