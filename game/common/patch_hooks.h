#pragma once
// The slots of the game's patch sites. At a replacing site, where the PC version computes
// what the console's instructions did (the frame-rate independent steps of the simulated
// bodies, the opening movie's skip), the game's code asks the slot first: an empty slot
// declines, and the routine's own instructions run. At an inserting site (the quit
// prompts) the routine runs the hook as one more step of its own. The program fills the
// slots at start-up, before any guest thread runs, so they are plain words read without a
// lock.

#include <array>
#include <cstddef>

#include "runtime/guest.h"

namespace qv::game {

using PatchHook = GameHook;

enum class PatchSite : u32 {
  kScaleFrameTime,      // the element growth of the body step
  kScaledStepA,         // the pulse amount of the alpha step, in eax
  kScaledStepB,         // the fade amount of the alpha step, in eax
  kScaledStepC,         // the colour fade's amount, in the step's local at ebp - 8
  kSkipIntroMovie,      // the opening story movie of the level launch
  kQuitLabel,           // the prompt's open, after its texts are copied
  kQuitFromPause,       // the prompt's step, after a confirm copied the cursor
  kQuitFromMainMenu,    // the main menu, where its Exit prompt was answered Yes
  kForceTrue,           // the options menu's enter: the fourth row keeps its own picture
  kOptionsMenuMoveRow,  // the options menu's up and down, over its five rows
  kOptionsMenuConfirm,  // the options menu's confirm, Screen Adjustment opening the menu
  kCallGuestMember,     // the options menu's draw, inserting its fifth row
  // The console library's start-up, where the call that returns to 0x12CB1F gave a negative
  // eax (no Xbox drive): the translated image holds the site, which asks the slot there.
  kNoDriveContinue,
  kCount,
};

void SetPatchHook(PatchSite site, PatchHook hook);
PatchHook GetPatchHook(PatchSite site);

namespace detail {
inline std::array<PatchHook, static_cast<size_t>(PatchSite::kCount)> g_patch_slots{};
}  // namespace detail

// Runs the site's hook on the calling routine's frame (ebp as the routine set it): true
// when it did the work, false when the slot is empty or the hook declined. Inline: the
// body steps ask their slots for every element each frame.
inline bool RunReplacingHook(Env& g, PatchSite site) {
  const PatchHook hook = detail::g_patch_slots[static_cast<size_t>(site)];
  return hook != nullptr && hook(g, HookFrame(g));
}
// Runs the site's hook on the calling routine's frame again for as long as it gives true;
// an empty slot runs nothing.
void RunInsertingHook(Env& g, PatchSite site);

}  // namespace qv::game
