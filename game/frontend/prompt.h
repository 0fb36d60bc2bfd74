#pragma once
// The prompt any front-end screen can open inside its record: a title, a second text and up
// to three items under a cursor, stepped once a frame. The quit prompts (the image's quit
// title) are where the program's hooks add quitting to the desktop.

#include "game/frontend/front_end_screen.h"
#include "runtime/guest.h"

namespace qv::game {

// (mode, title, second text, colour choice): modes 0 to 3 open with that many items, 0xFF
// closes and restores the default labels; a null text reads as the image's empty text.
// Every caller reaches it through its table entry: the quit label's hook reads the title
// from its stack word.
void BuildQuitMenuLabels(Env& g, Guest<FrontEndScreen> self, u32 mode, u32 title, u32 second,
                         u32 colour);
// All three null: the default labels.
void SetMenuItemLabels(Env& g, Guest<FrontEndScreen> self, u32 label0, u32 label1, u32 label2);
// One frame of the open prompt: the pulse, the moves, a confirm; gives the confirmed item or
// 0xFF.
u8 StepPrompt(Env& g, Guest<FrontEndScreen> self);
GuestFn<u8(u32), Convention::kThiscall> RunScreenPrompt(Env& g, u32 self);
// A screen's quit prompt while its open word is 1: the first item (0) closes it and leaves
// the screen in `leave_step` without input, the second (1) closes it and gives input back;
// both hide the panel pair 0 of `panels` and play the confirmation cue. Other items are the
// prompt's own.
void AnswerQuitPrompt(Env& g, Guest<FrontEndScreen> self, Guest<u32> open, u32 panels,
                      u8 leave_step);

}  // namespace qv::game
