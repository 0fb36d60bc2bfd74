/*
 * Runs the pause screen as a small state machine fed by the pad. Entering resets the screen and
 * starts the opening slide, input moves the cursor, handles the quit prompt and starts the closing
 * slide, and the update steps whichever slide is under way. What follows a close is decided by the
 * input but posted by the update, once the slide has ended. The state and slide timer live in the
 * screen's base, while the dim level, slide offsets and running word are shared image words.
 */
#include "game/frontend/pause_screen.h"

#include <bit>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/behaviour/image_data.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

// Update takes 20 to 21 to 0 when opening and 40 to 42 to 0 when closing. The screen therefore
// rests in kIdle while it is open and waiting for input, as well as after it has closed.
enum PauseState : u8 {
  kIdle = 0,
  kOpening = 20,
  kOpened = 21,
  kClosing = 40,
  kClosed = 42,
};

// kPromptOpen is no item: it marks that the quit prompt holds the input, which blocks movement,
// START and B.
enum Cursor : s32 {
  kContinue = 2,
  kQuit = 3,
  kPromptOpen = 4,
};

// Only kQuitToMenus is tested for when the close is carried out; any other value, including the 0
// set on entry, goes back to play.
enum CloseAction : u8 {
  kGoOn = 100,
  kQuitToMenus = 101,
};

// START is taken only once the screen has been open this long, so the press that paused
// does not also close it.
constexpr u32 kStartDelay = 500;

// These index the widgets and the resting x positions alike; items 1 and 2 also use the slide
// offset of the same number.
constexpr u32 kTitle = 0;
constexpr u32 kContinueItem = 1;
constexpr u32 kQuitItem = 2;
constexpr u8 kHighlit = 18;
constexpr u8 kPlain = 0;
constexpr s32 kWidgetValue = 6;
constexpr u8 kOpaque = 255;

constexpr s32 kSlideTime = 400;
// Compared with >, so a slide ends once its timer reaches kSlideTime.
constexpr u32 kSlideEnd = 399;
constexpr u32 kNegativeDim = 10;
constexpr f32 kClosedOffset = -1.0f;
constexpr f32 kTitleY = 0.55f;
constexpr f32 kContinueY = 0.4f;
constexpr f32 kQuitY = 0.25f;
constexpr f32 kPromptPairX = 0.65f;
constexpr f32 kPromptOpenY = 0.13f;
constexpr f32 kPromptClosedY = 0.07f;

// The requests: from the pause screen (13) back to play, and on quitting from the first
// level to the main menu at item 2, else to the level launch screen.
constexpr u32 kPauseScreen = 13;
constexpr u32 kBackToPlay = 102;
constexpr u32 kFromMenus = 100;
constexpr u32 kOpen = 1;
constexpr u32 kMainMenu = 1;
constexpr u32 kMainMenuItem = 2;
constexpr u32 kLevelLaunch = 22;
constexpr u32 kLevelLaunchParameter = 33;
constexpr u32 kFirstLevel = 1;

PauseSlides Slides(Env& g) {
  return g[Guest<PauseSlides>{kPauseSlideWords}];
}
Real Image(Env& g, Guest<f32> value) {
  return Load(g, g[value]);
}
Real Float(Env& g, f32 value) {
  return Load(g, value);
}
u32 Bits(Real value) {
  return std::bit_cast<u32>(value.Single());
}
u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}
Ref<s32> CursorOf(const PauseScreen& p) {
  return p.base().first();
}
Ref<u8> StateOf(const PauseScreen& p) {
  return p.base().step();
}
Ref<u8> TitleAlpha(const PauseScreen& p) {
  return p.widgets()[kTitle].colour()[3];
}

void Request(Env& g, u32 from, u32 action, u32 to, u32 parameter) {
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, from, action, to, parameter);
}
// The same call opens the prompt, there with 2 and a title in place of 0xFF and 0.
void ClosePrompt(Env& g, Guest<PauseScreen> self) {
  g.Call(sym::game::BuildQuitMenuLabels, self.address, 0xFFu, 0u, 0u, 0u);
}
void StartClosing(const PauseScreen& p) {
  // Leaves the timer alone: Open sets it to 0 when it finishes, and Close counts on from what it
  // holds.
  StateOf(p) = kClosing;
}

// The offsets no longer below the limit become 0, then the two items are placed; the
// title is not moved.
void PlaceItems(Env& g, const PauseScreen& p, ArrayRef<f32, 3> offsets) {
  const f32 limit = g[kFloatZero];
  for (u32 i = 0; i < 3; ++i) {
    // Written through the reference, so the stored offset changes too and later reads see the 0.
    if (!(offsets[i] < limit)) offsets[i] = 0.0f;
  }
  const PauseSlides s = Slides(g);
  const Real shift = Image(g, kPathMarkerHalfSize);
  // One offset is added and the other subtracted, so equal negative offsets bring the items in
  // from opposite sides. At 0 both stand where PauseScreenEnter put them.
  const Real continue_x = shift + Float(g, s.base_x()[kContinueItem]) + Float(g, offsets[1]);
  const Real quit_x = shift + Float(g, s.base_x()[kQuitItem]) - Float(g, offsets[2]);
  g.Call(sym::game::ForwardSetValues, p.widgets()[kContinueItem].Address(), Bits(continue_x),
         Bits(kContinueY));
  g.Call(sym::game::ForwardSetValues, p.widgets()[kQuitItem].Address(), Bits(quit_x), Bits(kQuitY));
}

u8 FadeAlpha(Env& g, Real time) {
  // Just the low byte is kept, so the slides write the final alpha themselves instead of relying
  // on the last time value.
  return static_cast<u8>(Ftol((time / Image(g, kGroupPlaceC)).value()));
}

void Open(Env& g, const PauseScreen& p) {
  const Ref<u32> timer = p.base().elapsed();
  timer = timer + ScreenFrameTime(g);
  // The timer is read once after the step, so the offsets, dim and end test use the same time.
  const u32 t = timer;
  const Real time{g.ctx, static_cast<f64>(static_cast<s32>(t))};
  const PauseSlides s = Slides(g);
  const ArrayRef<f32, 3> offsets = s.open_offsets();
  offsets[0] = (Image(g, kPauseTitleStart) + time / Image(g, kPauseTitleOpenDivisor)).Single();
  const Real items = Float(g, g.Load<f32>(k2DFarCorner)) + time / Image(g, kPauseItemOpenDivisor);
  offsets[1] = items.Single();
  offsets[2] = items.Single();
  // Rises by one for every 4 units of time: 200 gives 50, 400 gives 100.
  g[kPauseDimLevel] = t >> 2;
  TitleAlpha(p) = FadeAlpha(g, time);
  // Comes after the fade so that full alpha replaces it, and clears the timer for the closing
  // slide.
  if (t > kSlideEnd) {
    StateOf(p) = kOpened;
    timer = 0;
    TitleAlpha(p) = kOpaque;
  }
  PlaceItems(g, p, offsets);
}

void Close(Env& g, const PauseScreen& p) {
  const Ref<u32> timer = p.base().elapsed();
  timer = timer + ScreenFrameTime(g);
  // Runs the opening backwards by using the time left. It is signed because a long frame can pass
  // the end: a timer of 416 gives -16.
  const s32 rest = kSlideTime - static_cast<s32>(static_cast<u32>(timer));
  const Real time{g.ctx, static_cast<f64>(rest)};
  const PauseSlides s = Slides(g);
  const ArrayRef<f32, 3> offsets = s.close_offsets();
  const Real divisor = Image(g, kPauseCloseDivisor);
  offsets[0] = (Image(g, kPauseTitleStart) + time / divisor).Single();
  const Real items = Float(g, g.Load<f32>(k2DFarCorner)) + time / divisor;
  offsets[1] = items.Single();
  offsets[2] = items.Single();
  const s32 dim = rest / 4;
  // A negative dim would become a huge unsigned level. With -16 left the quotient is -4 and the
  // fixed level is used; with -3 left it is already 0.
  g[kPauseDimLevel] = dim < 0 ? kNegativeDim : static_cast<u32>(dim);
  TitleAlpha(p) = FadeAlpha(g, time);
  if (timer > kSlideEnd) {
    StateOf(p) = kClosed;
    timer = 0;
    // Must precede PlaceItems, which then positions the items from these end values and not from
    // the last time step.
    for (u32 i = 0; i < 3; ++i) offsets[i] = kClosedOffset;
    TitleAlpha(p) = 0;
  }
  PlaceItems(g, p, offsets);
}

void ClearSlideWords(Env& g) {
  g[kPauseSlideRunning] = 0;
  g[kPauseSlideNeighbour] = 0;
}

void CarryOutClose(Env& g, const PauseScreen& p) {
  // Quitting unpauses the audio, then stops and resets it, before the request is posted. The level
  // number picks both the sender and the target of that request.
  if (p.close_action() == kQuitToMenus) {
    g.Call(sym::game::SetAudioPaused, 0u);
    g.Call(sym::game::AudioStopAndPost);
    g.Call(sym::game::ResetAudio);
    if (g.Load<u32>(kCurrentLevelNumber) == kFirstLevel) {
      Request(g, kFromMenus, kOpen, kMainMenu, kMainMenuItem);
    } else {
      Request(g, kPauseScreen, kOpen, kLevelLaunch, kLevelLaunchParameter);
    }
    g.Call(sym::game::FrontEndSyncMode);
    return;
  }
  g.Call(sym::game::PlaySoundCue1, 0u);
  g.Call(sym::game::SetAudioPaused, 0u);
  Request(g, kPauseScreen, kBackToPlay, kPauseScreen, 0);
}

}  // namespace

void PauseScreenEnter(Env& g, Guest<PauseScreen> self, u8) {
  const PauseScreen p = g[self];
  CursorOf(p) = kContinue;
  g[kPauseDimLevel] = 0;
  // The slide timer is not reset here; Open and Close each leave it at 0 when they finish.
  StateOf(p) = kOpening;
  g[kPauseOpenTime] = 0;
  p.byte2104() = 14;
  p.word2108() = 140;
  p.float2112() = 0.0f;
  // Stays 0 if the player leaves with B, which CarryOutClose treats as going back to play.
  p.close_action() = 0;
  g.Call(sym::game::StopAllRumble);
  for (u32 k = 0; k < PauseScreen::kWidgets; ++k) {
    g.Call(sym::game::WidgetSetValue, p.widgets()[k].Address(), kWidgetValue);
  }
  const PauseSlides s = Slides(g);
  const Real shift = Image(g, kPathMarkerHalfSize);
  struct Frame {
    u32 widget;
    f32 y, u, v, width, height;
  };
  // The three sprites lie side by side in one sheet row at v 12: the title covers u 0 to 8,
  // continue 8 to 19 and quit 19 to 25.
  constexpr Frame kFrames[] = {
      {kTitle, kTitleY, 0, 12, 8, 3},
      {kContinueItem, kContinueY, 8, 12, 11, 3},
      {kQuitItem, kQuitY, 19, 12, 6, 3},
  };
  for (const Frame& f : kFrames) {
    const Real x = Float(g, s.base_x()[f.widget]) + shift;
    g.Call(sym::game::WidgetPlaceSprite, p.widgets()[f.widget].Address(), x.Single(), f.y, f.u, f.v,
           f.width, f.height);
  }
}

void PauseScreenInput(Env& g, Guest<PauseScreen> self) {
  const PauseScreen p = g[self];
  // The prompt is stepped before its result is read below.
  g.Call(sym::game::StepPrompt, self.address);
  const u32 e = g[CurrentShell(g)].buttons();
  if (CursorOf(p) == kPromptOpen) {
    const u8 result = p.base().prompt_result();
    // 0 confirms quitting and 1 declines; any other result leaves the prompt open. On 0 the cursor
    // stays at kPromptOpen, so the item handling further down ignores this pass.
    if (result == 0) {
      ClosePrompt(g, self);
      g.Call(sym::game::ClearFlagBit, p.panels().Address(), 0u);
      p.close_action() = kQuitToMenus;
      StartClosing(p);
    } else if (result == 1) {
      ClosePrompt(g, self);
      g.Call(sym::game::SetGlobalPair, Bits(kPromptPairX), Bits(kPromptClosedY));
      g.Call(sym::game::ClearFlagBit, p.panels().Address(), 0u);
      CursorOf(p) = kQuit;
    }
  }
  const bool start_taken = g[kPauseOpenTime] >= kStartDelay;
  // Until the delay has passed START is masked out, while the other confirm buttons work at once.
  const u32 confirm = e & (start_taken ? kPadConfirm : kPadConfirm & ~kPadStart);
  if (confirm != 0) {
    if (CursorOf(p) == kContinue) {
      p.close_action() = kGoOn;
      StartClosing(p);
    } else if (CursorOf(p) == kQuit) {
      CursorOf(p) = kPromptOpen;
      g.Call(sym::game::BuildQuitMenuLabels, self.address, 2u, kQuitPromptTitle, 0u, 0u);
      g.Call(sym::game::SetGlobalPair, Bits(kPromptPairX), Bits(kPromptOpenY));
      g.Call(sym::game::FrontEndPlaceItems, p.panels().Address(), 0u, 0u);
    }
  }
  // Worked out after the confirm step: a press that has just opened the prompt moved the cursor
  // off the items, so it cannot also close the screen.
  const bool on_items = CursorOf(p) == kContinue || CursorOf(p) == kQuit;
  if ((e & kPadStart) != 0 && on_items && start_taken) {
    p.close_action() = kGoOn;
    StartClosing(p);
  }
  // No close action is set, so the value from entry stands and play resumes.
  if ((e & kPadB) != 0 && on_items) StartClosing(p);
  // With two items, up and down both swap them. If both bits are set, the cursor swaps twice and
  // ends where it began.
  for (const u32 move : {kPadUp, kPadDown}) {
    if ((e & move) == 0) continue;
    if (CursorOf(p) == kContinue) {
      CursorOf(p) = kQuit;
    } else if (CursorOf(p) == kQuit) {
      CursorOf(p) = kContinue;
    }
    g.Call(sym::game::PlaySoundCue0, 0u);
  }
  // With the prompt open neither branch runs, so quit keeps its highlight behind it.
  if (CursorOf(p) == kContinue) {
    p.widgets()[kContinueItem].mode() = kHighlit;
    p.widgets()[kQuitItem].mode() = kPlain;
  } else if (CursorOf(p) == kQuit) {
    p.widgets()[kQuitItem].mode() = kHighlit;
    p.widgets()[kContinueItem].mode() = kPlain;
  }
  // Advanced last, so the START test above sees the time before this frame.
  g[kPauseOpenTime] = g[kPauseOpenTime] + ScreenFrameTime(g);
}

void PauseScreenUpdate(Env& g, Guest<PauseScreen> self) {
  const PauseScreen p = g[self];
  // Copied once, so a state set by a slide is acted on in the next update, not in this one.
  const u8 state = StateOf(p);
  if (state == kIdle) return;
  // Starts a slide for any state that is positive as a signed byte, which all the named states
  // except kIdle are.
  if (g[kPauseSlideRunning] == 0 && static_cast<s8>(state) > 0) g[kPauseSlideRunning] = 1;
  if (g[kPauseSlideRunning] != 1) return;
  switch (state) {
    case kOpening:
      Open(g, p);
      break;
    case kOpened:
      ClearSlideWords(g);
      StateOf(p) = kIdle;
      break;
    case kClosing:
      Close(g, p);
      break;
    case kClosed:
      ClearSlideWords(g);
      // The slide words and state are cleared before the request goes out, so the screen is
      // already idle when it is posted.
      StateOf(p) = kIdle;
      CarryOutClose(g, p);
      break;
    default:
      break;
  }
}

void PauseScreenDraw(Env& g, Guest<PauseScreen> self) {
  // A state of 0 draws nothing, not even the backdrop.
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  const PauseScreen p = g[self];
  // The order sets the layers: backdrop, then the title and items, then the prompt and its panels
  // on top.
  DrawBlackBackdrop(g, self.address, static_cast<u8>(g[kPauseDimLevel]));
  for (u32 k = 0; k < PauseScreen::kWidgets; ++k) {
    g.Call(sym::game::WidgetDraw, p.widgets()[k].Address());
  }
  g.Call(sym::game::DrawPrompt, self.address);
  g.Call(sym::game::FrontEndDrawPanels, p.panels().Address());
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::PauseScreenEnter),
    QV_SYMBOL_ROW(Forward, game::PauseScreenGetState),
    QV_SYMBOL_ROW(Thiscall, game::PauseScreenInput),
    QV_SYMBOL_ROW(Thiscall, game::PauseScreenUpdate),
    QV_SYMBOL_ROW(Thiscall, game::PauseScreenDraw),
};

}  // namespace
}  // namespace qv::game
