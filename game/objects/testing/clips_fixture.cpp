/*
 * Plants a kind-2 object with three clips at speed 1 and replaces the routines the clip player
 * calls. The fakes share the fixture's object, state, length, next_slots and log: they read the
 * live guest fields, so a test changes their answers by changing the fixture. Posing moves the
 * clip time on, while halting and starting a clip change the play state, and these three leave log
 * lines that show the order of events.
 */
#include "game/objects/testing/clips_fixture.h"

namespace qv::game::clips_testing {

void Clips::SetUp() {
  GameFixture::SetUp();
  PlantF32At(kFloatZero.address, 0.0f);
  PlantF32At(kClipPoseLimit.address, 0.0f);
  object = PlantRecord<Object>().address;
  state = PlantRecord<AnimState>().address;
  O().model() = 0x6000;
  O().kind() = kObjectKind2Clips;
  O().anim_state() = state;
  for (u32 i = 0; i < 3; ++i) O().clips()[i].speed() = 1.0f;
  O().builtin_clip().speed() = 1.0f;
  fakes.emplace(this);
}

void Clips::TearDown() {
  // The fakes point back into this fixture, so they go before the base tears down what they are
  // installed in.
  fakes.reset();
  GameFixture::TearDown();
}

// The lambdas copy the member t, so it has to be initialized before the fakes that follow it.
Clips::Fakes::Fakes(Clips* owner)
    : t(owner),
      current_entry{sym::game::ObjectCurrentClipEntry.address,
                    [t = t](u32) {
                      // A single-clip object keeps its entry inside itself at +404; otherwise the
                      // entry is whatever current_clip() holds, which may be 0.
                      return (t->O().kind() & kObjectSingleClip) != 0 ? t->object + 404
                                                                      : u32{t->O().current_clip()};
                    }},
      current_slot{sym::game::ObjectCurrentSlot.address,
                   [t = t](u32) {
                     const u32 clip = t->O().current_clip();
                     // With no clip set, or a single-clip object, there is no slot number to work
                     // out, so the answer is -1 as an unsigned word.
                     if ((t->O().kind() & kObjectSingleClip) != 0 || clip == 0) return ~0u;
                     // Slots are 56 bytes apart: an entry 112 bytes past slot 0 is slot 2.
                     return (clip - t->SlotAddress(0)) / 56;
                   }},
      forever{sym::game::ObjectSlotRepeatsForever.address,
              [t = t](u32, u32 slot) {
                // A negative repeat count means forever. The range test comes first so that a slot
                // such as ~0u is not looked up.
                return slot < 3 && t->Slot(slot).repeat_count() < 0 ? 1u : 0u;
              }},
      clip_float{sym::game::ObjectClipFloat.address, [t = t](u32) { return f64{t->length}; }},
      crossed{sym::game::ClipBoundaryCrossed.address,
              [](f32 x, f32 y, f32 tolerance) { return y - tolerance <= x ? 1u : 0u; }},
      margin{sym::game::FloatMin.address, [](f32 a, f32 b) { return f64{a < b ? a : b}; }},
      pose{sym::game::HierarchyAdvanceTime.address,
           [t = t](Env& g, u32 record, f32 dt, u32) {
             // This is the word Time() refers to, so the player sees time pass through its own
             // pose calls.
             g.Store<f32>(record + 12, g.Load<f32>(record + 12) + dt);
             t->log.push_back("pose " + std::to_string(dt));
           }},
      halt{sym::game::ObjectHaltAnimation.address,
           [t = t](u32, u32 rewind) {
             t->O().play_state() = kPlayHalted;
             t->log.push_back("halt " + std::to_string(rewind));
           }},
      next{sym::game::ObjectNextSlot.address,
           [t = t](u32) {
             // An empty queue answers -1, the same value a queued -1 turns into below.
             if (t->next_slots.empty()) return ~0u;
             const s32 n = t->next_slots.front();
             t->next_slots.erase(t->next_slots.begin());
             return static_cast<u32>(n);
           }},
      set_animation{sym::game::ObjectSetAnimation.address, [t = t](u32, u32 slot) {
                      t->O().current_clip() = t->SlotAddress(slot);
                      t->O().play_state() = kPlayHalted;
                      // Starting a slot also clears its passes and the time, and leaves the player
                      // halted, not running.
                      t->Slot(slot).passes() = 0;
                      t->Time() = 0.0f;
                      t->log.push_back("start " + std::to_string(slot));
                      return 1u;
                    }} {}

}  // namespace qv::game::clips_testing
