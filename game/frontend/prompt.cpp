/*
 * Runs the small prompt a front-end screen can open over itself, such as the quit question.
 * Building it with a mode sets the item count, texts and cursor; the per-frame step then moves the
 * cursor and leaves the picked item in the screen's result field, where the answer handler reads
 * it. The step must run before the screen's own input, because it zeroes the shell's buttons while
 * the prompt is open.
 */
#include "game/frontend/prompt.h"

#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/patch_hooks.h"
#include "game/frontend/image_data.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game {
namespace {

constexpr u8 kClosed = 0xFF;
constexpr u8 kNoResult = 0xFF;
// Starting at 124, 32 steps of 4 reach 252, which is past the top yet still fits the byte, and 32
// more lead back to 124.
constexpr u32 kPulseStepTime = 31;
constexpr u8 kPulseStep = 4;
constexpr u8 kPulseTop = 251;
constexpr u8 kPulseBottom = 124;

u32 OrEmpty(u32 text) {
  return text != 0 ? text : kEmptyPathText;
}

void StepPulse(Env& g) {
  const u32 gathered = g[kPromptPulseTime] + ScreenFrameTime(g);
  g[kPromptPulseTime] = gathered;
  // One call makes one step at most, and the time left over is dropped: frames of 16 ms step on
  // every second frame, at 32.
  if (static_cast<s32>(gathered) < static_cast<s32>(kPulseStepTime)) return;
  u8 pulse = g[kPromptPulse];
  if (g[kPromptPulseDir] == 0) {
    pulse = static_cast<u8>(pulse - kPulseStep);
  } else if (g[kPromptPulseDir] == 1) {
    pulse = static_cast<u8>(pulse + kPulseStep);
  }
  g[kPromptPulse] = pulse;
  if (pulse >= kPulseTop) {
    g[kPromptPulseDir] = 0;
  } else if (pulse <= kPulseBottom) {
    g[kPromptPulseDir] = 1;
  }
  g[kPromptPulseTime] = 0;
}

}  // namespace

void BuildQuitMenuLabels(Env& g, Guest<FrontEndScreen> self, u32 mode, u32 title, u32 second,
                         u32 colour) {
  // The quit label's hook reads the title at [ebp + 12] and the screen at [ebp - 4].
  GuestFrame frame(g, self.address, 0);
  const FrontEndScreen s = g[self];
  s.prompt_cursor() = 0;
  const u8 m = static_cast<u8>(mode);
  // Closing puts the default labels back and goes on below, where the result is cleared too.
  if (m == kClosed) {
    s.prompt_count() = kClosed;
    SetMenuItemLabels(g, self, 0, 0, 0);
  }
  if (m <= 3) s.prompt_count() = m;
  // The cursor starts on the last item, so a confirm pressed at once on the two-item quit prompt
  // picks 1, which stays.
  if (m == 2) s.prompt_cursor() = 1;
  if (m == 3) s.prompt_cursor() = 2;
  GuestStrcpy(g, s.prompt_title().Address(), OrEmpty(title));
  GuestStrcpy(g, s.prompt_second().Address(), OrEmpty(second));
  RunInsertingHook(g, PatchSite::kQuitLabel);
  s.prompt_result() = kNoResult;
  s.prompt_colour() = static_cast<u8>(colour);
}

void SetMenuItemLabels(Env& g, Guest<FrontEndScreen> self, u32 label0, u32 label1, u32 label2) {
  const FrontEndScreen s = g[self];
  if (label0 != 0) {
    // The defaults come in when all three labels are 0; otherwise a label of 0 becomes an empty
    // text.
    GuestStrcpy(g, s.prompt_label0().Address(), label0);
  } else if (label1 == 0 && label2 == 0) {
    GuestStrcpy(g, s.prompt_label0().Address(), kDefaultLabel0);
    GuestStrcpy(g, s.prompt_label1().Address(), kDefaultLabel1);
    GuestStrcpy(g, s.prompt_label2().Address(), kDefaultLabel2);
    return;
  } else {
    GuestStrcpy(g, s.prompt_label0().Address(), kEmptyPathText);
  }
  GuestStrcpy(g, s.prompt_label1().Address(), OrEmpty(label1));
  GuestStrcpy(g, s.prompt_label2().Address(), OrEmpty(label2));
}

u8 StepPrompt(Env& g, Guest<FrontEndScreen> self) {
  // The quit hook reads the screen at [ebp - 4].
  GuestFrame frame(g, self.address, 0);
  const FrontEndScreen s = g[self];
  const s8 count = static_cast<s8>(u8{s.prompt_count()});
  s.prompt_result() = kNoResult;
  // As an unsigned byte the closed count 0xFF fails this test too, and the buttons are left for
  // the screen.
  if (static_cast<u8>(count) >= 4) return kNoResult;
  const Shell shell = g[CurrentShell(g)];
  StepPulse(g);
  const u32 edges = shell.buttons();
  if ((edges & kPadDown) != 0) {
    s.prompt_cursor() = static_cast<s8>(s.prompt_cursor() + 1);
    if (s.prompt_cursor() == count) s.prompt_cursor() = 0;
    g.Call(sym::game::PlaySoundCue0, 0u);
  }
  if ((edges & kPadUp) != 0) {
    s.prompt_cursor() = static_cast<s8>(s.prompt_cursor() - 1);
    if (s.prompt_cursor() < 0) s.prompt_cursor() = static_cast<s8>(count - 1);
    g.Call(sym::game::PlaySoundCue0, 0u);
  }
  if ((edges & kPadConfirm) != 0) {
    // Confirm takes the cursor after this frame's moves. The result is read back from the field at
    // the end, after the hook has run.
    s.prompt_result() = static_cast<u8>(s8{s.prompt_cursor()});
    RunInsertingHook(g, PatchSite::kQuitFromPause);
    g.Call(sym::game::PlaySoundCue1, 0u);
  }
  shell.buttons() = 0;
  return s.prompt_result();
}

GuestFn<u8(u32), Convention::kThiscall> RunScreenPrompt(Env&, u32) {
  return sym::game::StepPrompt.fn();
}

void AnswerQuitPrompt(Env& g, Guest<FrontEndScreen> self, Guest<u32> open, u32 panels,
                      u8 leave_step) {
  if (g[open] != 1) return;
  const FrontEndScreen s = g[self];
  // Kept in a local because closing the prompt below resets the field to 0xFF.
  const u8 item = s.prompt_result();
  if (item != 0 && item != 1) return;
  g[open] = 0;
  g.Call(sym::game::BuildQuitMenuLabels, self.address, 0xFFu, 0u, 0u, 0u);
  g.Call(sym::game::ClearFlagBit, panels, 0u);
  if (item == 0) {
    s.step() = leave_step;
    s.ready() = 0;
  } else {
    s.ready() = 1;
  }
  g.Call(sym::game::PlaySoundCue1, 0u);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::BuildQuitMenuLabels),
    QV_SYMBOL_ROW(Thiscall, game::SetMenuItemLabels),
    QV_SYMBOL_ROW(Thiscall, game::StepPrompt),
    QV_SYMBOL_ROW(Forward, game::RunScreenPrompt),
};

}  // namespace
}  // namespace qv::game
