#pragma once
// The slots of the game's replacing patch sites: where the PC version computes what the
// console's instructions did (the frame-rate independent steps of the simulated bodies),
// the game's code asks the slot first. An empty slot declines, and the routine's own
// instructions run; the program fills the slots at start-up, before any guest thread
// runs, so they are plain words read without a lock.

#include "runtime/guest.h"

namespace qv::game {

using PatchHook = GameHook;

enum class PatchSite : u32 {
  kScaleFrameTime,  // the element growth of the body step
  kScaledStepA,     // the pulse amount of the alpha step, in eax
  kScaledStepB,     // the fade amount of the alpha step, in eax
  kScaledStepC,     // the colour fade's amount, in the step's local at ebp - 8
  kCount,
};

void SetPatchHook(PatchSite site, PatchHook hook);
PatchHook GetPatchHook(PatchSite site);

// Runs the site's hook on the calling routine's frame (ebp as the routine set it): true
// when it did the work, false when the slot is empty or the hook declined.
bool RunReplacingHook(Env& g, PatchSite site);

}  // namespace qv::game
