#pragma once
// The screen-fade controller's record and the starts every part of the game logic calls;
// the front end's update advances the fade and draws it.

#include "game/common/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct ScreenFadeState : GuestRecord<0x38> {
  auto shown() const { return Field<u32, 0x00>(); }
  auto second_level_flag() const { return Field<u32, 0x04>(); }
  auto mode() const { return Field<s32, 0x08>(); }
  auto status() const { return Field<u32, 0x0C>(); }
  auto duration() const { return Field<s32, 0x10>(); }
  auto interval() const { return Field<s32, 0x14>(); }
  auto steps_done() const { return Field<s32, 0x18>(); }
  auto frames_in_step() const { return Field<s32, 0x1C>(); }
  auto elapsed() const { return Field<s32, 0x20>(); }
  auto colours() const { return Field<u32[4], 0x24>(); }
  // The transition level (0 to 255) by which the front end's widgets fade.
  auto second_level() const { return Field<u32, 0x34>(); }
};

// Starts the mode with the duration and the interval (negative becomes 0), the counters and
// the elapsed time cleared; the level the running fade left stays shown until the next
// update.
void ScreenFadeStart(Env& g, s32 mode, s32 duration, s32 interval);
// (duration in milliseconds, or the number of steps for mode 6; frames between steps).
void ScreenFadeStartMode1(Env& g, s32 duration, s32 interval);
void ScreenFadeStartMode2(Env& g, s32 duration, s32 interval);
void ScreenFadeStartMode6(Env& g, s32 steps, s32 interval);
// Covers the screen fully until another start.
void ScreenFadeHold(Env& g);

}  // namespace qv::game
