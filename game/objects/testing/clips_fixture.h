/*
 * Gives clip tests one object with its animation state in guest memory, and ways to put the player
 * at a chosen point. Start writes the slot, counts and time straight into the records, without
 * calling the guest routines under test. The fakes live from SetUp to TearDown and reach the
 * fixture through their owner pointer, so length and next_slots steer them during a test and log
 * collects what they did.
 */
#pragma once
// An object playing kind-2 clips, whose animation state's time the pose fake advances:
// the clip player's loop runs against a model that is posed as the clip would be.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/objects.h"

namespace qv::game::clips_testing {

using testing::Fake;
using testing::GameFixture;
using testing::GuestAssertion;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;

constexpr u32 kSetResource = sym::game::ObjectSetClipResource.address;
constexpr u32 kClearSlot = sym::game::ObjectClearClipSlot.address;
constexpr u32 kSetRepeat = sym::game::ObjectSetClipRepeat.address;
constexpr u32 kAdvance = sym::game::ObjectAdvanceClip.address;
constexpr s32 kNone = -1;

class Clips : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes a new view from the address at each call, so it follows object if that changes.
  Object O() { return env()[Guest<Object>{object}]; }
  ClipEntry Slot(u32 i) { return O().clips()[i]; }
  // The three entries start at +732 and are 56 bytes long, so slot 2 lies at +844. The
  // current_slot fake does the reverse division and depends on the same spacing.
  u32 SlotAddress(u32 i) { return object + 732 + 56 * i; }
  // A host reference straight into guest memory, valid once SetUp has planted state.
  f32& Time() { return *reinterpret_cast<f32*>(mem + state + 12); }
  void Start(u32 slot, s32 repeat, s32 passes, f32 time) {
    O().current_clip() = SlotAddress(slot);
    O().play_state() = kPlayRunning;
    Slot(slot).repeat_count() = repeat;
    Slot(slot).passes() = passes;
    Time() = time;
  }
  // The object word goes to a different field for each kind; a kind other than kResourceKind2
  // takes the kind-16 field.
  Resource PlantResource(u32 kind, u32 object_word) {
    const Resource r = env()[PlantRecord<Resource>()];
    r.kind() = kind;
    if (kind == kResourceKind2) {
      r.kind2_object() = object_word;
    } else {
      r.kind16_object() = object_word;
    }
    return r;
  }

  u32 object = 0;
  u32 state = 0;
  f32 length = 1.0f;
  std::vector<s32> next_slots;  // what ObjectNextSlot gives, in turn; -1 when used up
  std::vector<std::string> log;

  struct Fakes {
    explicit Fakes(Clips* owner);
    // Declared first because the fakes below capture it while they are being initialized.
    Clips* t;
    Method0 current_entry;
    Method0 current_slot;
    Method1 forever;
    Fake<f64(u32), Convention::kThiscall> clip_float;
    Fake<u32(f32, f32, f32)> crossed;
    Fake<f64(f32, f32)> margin;
    Fake<void(u32, f32, u32)> pose;
    Fake<void(u32, u32), Convention::kThiscall> halt;
    Method0 next;
    Method1 set_animation;
  };
  // Optional because the fakes can be installed only once the base fixture is set up.
  std::optional<Fakes> fakes;
};

}  // namespace qv::game::clips_testing
