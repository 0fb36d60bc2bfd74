#pragma once
// The fixture of the elements, the action queue and the action kinds: the children in
// motion's fixture with an action runner at the root, the image's jump tables planted with
// their case labels, the constants planted, and logging fakes of the routines the
// elements and actions reach. TearDown clears the queue, so a test may leave actions in it.

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "game/commands/action_queue.h"
#include "game/commands/testing/motion_fixture.h"

namespace qv::game::testing {

class ActionFixture : public MotionFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Planted by the motion fixture under its names: the time scale 4 (0x2BAD78), the low
  // window end 0 (0x2B9B30), the undo's drop 3 (0x2BAC88), the snap's bias 0.25 (0x2BAD7C),
  // the one 1 (0x2B9BD4) and the box divisor 2 (0x2BA028).
  static constexpr f32 kFallMargin = 0.5f;
  static constexpr f32 kUndoRise = 1.5f;
  // The item kinds of the planted tables: which action each kind runs (6, the clear item,
  // is never queued; the cancel item, 8, runs nothing).
  enum Kind : u32 {
    kBody,
    kAnimation,
    kControl,
    kMover,
    kPlace,
    kRequest,
    kBehind = 7,
    kNothing,
    kFall,
  };

  template <class R = u32, class... A>
  R Run(const char* name, const A&... args) {
    return CallThiscall<R>(testing::SymbolNamed(name), runner, args...);
  }
  ActionRunner R() { return env()[Guest<ActionRunner>{runner}]; }
  QueuedAction Q(u32 q) { return env()[Guest<QueuedAction>{q}]; }
  ChildElement E(u32 e) { return env()[Guest<ChildElement>{e}]; }
  // The queued actions from the head.
  std::vector<u32> Queue();
  // An element appended to the child's list, with a payload of the words given.
  u32 AddElement(u32 child, u32 kind, u32 after_firing, std::initializer_list<u32> payload);
  // An item appended to the element, its payload the words given (40 bytes at least).
  u32 AddItem(u32 element, u32 kind, u32 delay, std::initializer_list<u32> payload);
  u32 Words(std::initializer_list<u32> words, u32 min_bytes = 40);
  static u32 Bits(f32 v);
  // The controlled object: its flag word, at vector and position.
  u32 controlled = 0;

  u32 runner = 0;
  u32 clip = 0;
  bool boxes_touch = false;
  f32 distance = 5.0f;
  std::map<u32, u32> level_objects_by_id;
};

}  // namespace qv::game::testing
