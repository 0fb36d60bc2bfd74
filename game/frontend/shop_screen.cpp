/*
 * Runs the shop screen, where points buy four goods. Input turns a button press into a new state
 * byte and switches the input flag off; Update acts on that state, and Resume returns to idle and
 * switches input back on. A purchase goes from Choose through kConfirmed, kPromptOpen and kBuy,
 * while a refused one goes to a timed notice. The counts of goods 0 to 2 live both in the screen
 * and in the shell's state, so code that changes one copy must change the other.
 */
#include "game/frontend/shop_screen.h"

#include <bit>

#include "game/common/frame_clock.h"
#include "game/common/image_data.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/machines/image_data.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

// Held in the base's step byte. ShopScreenUpdate does nothing for a value without a case, kIdle
// among them.
enum ShopState : u8 {
  kIdle = 0,
  kEntered = 1,
  kLeaving = 6,
  kLeave = 7,
  kConfirmed = 10,
  kPromptOpen = 11,
  kBuy = 12,
  kMaximumNotice = 20,
  kPointsNotice = 24,
};

// Other buttons are masked out with this, so they neither advance the trigger sequence nor break
// it.
constexpr u32 kSequenceBits = kPadLeftTrigger | kPadRightTrigger;
constexpr u32 kSequenceLength = 8;
constexpr u32 kSequenceTimeout = 3001;

// Indexed by good, in the same order as the cursor, goods() and the layout's positions.
constexpr u32 kPrices[ShopScreen::kGoods] = {25, 50, 80, 100};
constexpr u32 kMaximum = 99;
constexpr u32 kWordGood = 3;  // its count is a word of the progress record
constexpr u32 kNoticeTime = 1001;
constexpr u8 kYes = 0;
constexpr u8 kNo = 1;

constexpr s32 kWidgetValue = 27;
constexpr u8 kGrey = 130;
constexpr u8 kOpaque = 255;
constexpr u8 kPlain = 0;
constexpr u8 kHighlit = 28;
constexpr f32 kHighlightRate = 1.2f;
constexpr u8 kBackdropAlpha = 100;

// The requests: from the shop (16) back to the four-item menu (18) in Story Mode, else to
// the world select screen (15) on the selected world.
constexpr u32 kShop = 16;
constexpr u32 kBackOut = 2;
constexpr u32 kFourItemMenu = 18;
constexpr u32 kWorldSelect = 15;
constexpr s8 kStoryMode = 1;

ShopLayout Layout(Env& g) {
  return g[Guest<ShopLayout>{kShopLayoutWords}];
}
u32 Bits(f32 value) {
  // SetGlobalPair is handed its floats as words. A numeric conversion would turn 0.63f into 0, so
  // the bit pattern is kept instead.
  return std::bit_cast<u32>(value);
}
Ref<s32> CursorOf(const ShopScreen& s) {
  return s.base().first();
}
Ref<u8> StateOf(const ShopScreen& s) {
  return s.base().step();
}
Ref<u32> InputOn(const ShopScreen& s) {
  return s.base().ready();
}

// Goods 0 to 2 count in bytes, good 3 in a word.
u32 CountOf(Env& g, const ShopScreen& s, u32 good) {
  return good == kWordGood ? u32{g[CurrentShell(g)].state().restarts()} : u32{s.counts()[good]};
}
bool Greyed(Env& g, const ShopScreen& s, u32 good) {
  // Points equal to the price are enough: 25 points leave good 0 plain, 24 grey it. A count of 98
  // still leaves room, 99 does not.
  return CountOf(g, s, good) > kMaximum - 1 || g[CurrentShell(g)].state().points() < kPrices[good];
}

// A picture rectangle's bytes and a position pair place a drawable.
void Place(Env& g, const Drawable& d, ArrayRef<f32, 8> positions, u32 pair, ArrayRef<u8, 16> rects,
           u32 rect) {
  // A position takes two floats and a rectangle four bytes, so index 2 reads floats 4 and 5 and
  // bytes 8 to 11.
  g.Call(sym::game::WidgetPlaceSprite, d.Address(), f32{positions[2 * pair]},
         f32{positions[2 * pair + 1]}, f32(rects[4 * rect]), f32(rects[4 * rect + 1]),
         f32(rects[4 * rect + 2]), f32(rects[4 * rect + 3]));
}
void PlaceWith(Env& g, const Drawable& d, ArrayRef<f32, 8> positions, u32 pair,
               ArrayRef<u8, 4> rect) {
  g.Call(sym::game::WidgetPlaceSprite, d.Address(), f32{positions[2 * pair]},
         f32{positions[2 * pair + 1]}, f32(rect[0]), f32(rect[1]), f32(rect[2]), f32(rect[3]));
}
void ClosePrompt(Env& g, Guest<ShopScreen> self) {
  g.Call(sym::game::BuildQuitMenuLabels, self.address, 0xFFu, 0u, 0u, 0u);
}
// Both writes belong together: ShopScreenInput looks at the flag and not at the state, so the flag
// must come on only when no prompt, notice or purchase is pending.
void Resume(const ShopScreen& s) {
  StateOf(s) = kIdle;
  InputOn(s) = 1;
}

void Move(Env& g, const ShopScreen& s, u32 edges) {
  struct Step {
    u32 bit;
    s32 from[2];
    s32 to[2];
  };
  // The goods stand as 0 1 over 2 3. The entries apply in order to the cursor as already moved, so
  // right and down pressed together take 0 to 1 and then to 3. A move off the grid matches no
  // `from` and leaves the cursor alone, but still plays the cue.
  constexpr Step kSteps[] = {
      {kPadLeft, {1, 3}, {0, 2}},
      {kPadRight, {0, 2}, {1, 3}},
      {kPadUp, {2, 3}, {0, 1}},
      {kPadDown, {0, 1}, {2, 3}},
  };
  for (const Step& step : kSteps) {
    if ((edges & step.bit) == 0) continue;
    for (u32 i = 0; i < 2; ++i) {
      if (CursorOf(s) == step.from[i]) {
        CursorOf(s) = step.to[i];
        break;
      }
    }
    g.Call(sym::game::PlaySoundCue0, 0u);
  }
}

void Choose(Env& g, const ShopScreen& s) {
  // With input off the cursor cannot move until Resume. Buy depends on this, as it reads the
  // cursor again to find the good.
  InputOn(s) = 0;
  const s32 cursor = CursorOf(s);
  // The cursor picks its good by position; a cursor off the grid picks none.
  if (cursor >= 0 && cursor < static_cast<s32>(ShopScreen::kGoods)) {
    const u32 good = static_cast<u32>(cursor);
    // The maximum is tested before the points, so a good at 99 gives the maximum notice even when
    // the points are short too.
    if (CountOf(g, s, good) == kMaximum) {
      StateOf(s) = kMaximumNotice;
      g[kShopNotAtMaximum] = 0;
    } else if (g[CurrentShell(g)].state().points() < kPrices[good]) {
      StateOf(s) = kPointsNotice;
      g[kShopAffordable] = 0;
    } else {
      StateOf(s) = kConfirmed;
    }
  }
  if (g[kShopNotAtMaximum] != 0 && g[kShopAffordable] != 0) {
    g.Call(sym::game::PlaySoundCue1, 0u);
  } else {
    g.Call(sym::game::PlaySoundCue2);
  }
}

// The time runs on from the first matching press and later matches do not restart it, so all eight
// must fit in one timeout. At step 5 with 2990 counted, a frame of 16 gives 3006 and clears both
// values before the press is looked at; that press is then tested as a first one.
void FollowSequence(Env& g, const ShopScreen& s, u32 edges) {
  g[kShopSequenceTime] = g[kShopSequenceTime] + ScreenFrameTime(g);
  if (g[kShopSequenceTime] >= kSequenceTimeout) {
    g[kShopSequenceTime] = 0;
    g[kShopSequenceStep] = 0;
  }
  const u32 press = edges & kSequenceBits;
  if (press == 0) return;
  const u32 step = g[kShopSequenceStep];
  if (step == 0) {
    if ((press & kShopSequence[0]) != 0) {
      g[kShopSequenceStep] = 1;
      g[kShopSequenceTime] = 0;
    }
    return;
  }
  // A wrong trigger goes back to step 0 and is itself used up: it does not count as a new first
  // press.
  if (step >= kSequenceLength || (press & kShopSequence[step]) == 0) {
    g[kShopSequenceTime] = 0;
    g[kShopSequenceStep] = 0;
    return;
  }
  if (step + 1 < kSequenceLength) {
    g[kShopSequenceStep] = static_cast<u8>(step + 1);
    return;
  }
  // Reached on the eighth match, at step 7. Both copies of the counts are written; good 3 and the
  // points stay as they were.
  const ShellState p = g[CurrentShell(g)].state();
  for (u32 i = 0; i < 3; ++i) {
    s.counts()[i] = kMaximum;
    p.good_counts()[i] = kMaximum;
  }
  g.Call(sym::game::PlaySoundCueFlagged);
  g[kShopSequenceTime] = 0;
  g[kShopSequenceStep] = 0;
}

void Highlight(Env& g, const ShopScreen& s) {
  // All modes are cleared first because the cursor may have moved, and the good it left must lose
  // its highlight. Greying sets the colour and highlighting the mode and rate, so a good under the
  // cursor can show both.
  for (u32 i = 0; i < ShopScreen::kGoods; ++i) s.goods()[i].mode() = kPlain;
  for (u32 i = 0; i < ShopScreen::kGoods; ++i) {
    if (!Greyed(g, s, i)) continue;
    g.Call(sym::game::WidgetSetColourA, s.goods()[i].Address(), kGrey, kGrey, kGrey, kOpaque);
  }
  const s32 cursor = CursorOf(s);
  if (cursor < 0 || cursor >= static_cast<s32>(ShopScreen::kGoods)) return;
  const Drawable d = s.goods()[static_cast<u32>(cursor)];
  d.rate() = kHighlightRate;
  d.mode() = kHighlit;
}

// Makes no check of its own and relies on those in Choose. With 60 points and a count of 3, buying
// good 1 leaves a count of 4 and 10 points.
void Buy(Env& g, const ShopScreen& s) {
  const s32 cursor = CursorOf(s);
  if (cursor >= 0 && cursor < static_cast<s32>(ShopScreen::kGoods)) {
    const u32 good = static_cast<u32>(cursor);
    const ShellState p = g[CurrentShell(g)].state();
    if (good == kWordGood) {
      p.restarts() = p.restarts() + 1;
    } else {
      s.counts()[good] = static_cast<u8>(s.counts()[good] + 1);
      p.good_counts()[good] = s.counts()[good];
    }
    p.points() = p.points() - kPrices[good];
  }
  Resume(s);
  g.Call(sym::game::PlaySoundCue4);
}

void Notice(Env& g, Guest<ShopScreen> self, const ShopScreen& s, u32 text) {
  const Ref<u32> timer = s.base().elapsed();
  timer = timer + ScreenFrameTime(g);
  g.Call(sym::game::BuildQuitMenuLabels, self.address, 0u, text, 0u, 0u);
  if (timer < kNoticeTime) return;
  // Choose starts a notice without touching the timer, so this reset keeps the time of one notice
  // out of the next.
  timer = 0;
  ClosePrompt(g, self);
  Resume(s);
}

}  // namespace

void ShopScreenBuild(Env& g, Guest<ShopScreen> self) {
  const ShopScreen s = g[self];
  CursorOf(s) = 0;
  g.Call(sym::game::PanelBoxSetup, s.box_a().Address(), u8{7}, 0.05f, 0.3f, u8{9}, u8{4}, u8{0},
         u8{0}, u8{8}, u8{4}, 1u, u8{2}, u8{5}, u8{8}, u8{4});
  g.Call(sym::game::PanelBoxSetup, s.box_b().Address(), u8{7}, 0.05f, 0.14f, u8{36}, u8{5}, u8{0},
         u8{5}, u8{2}, u8{1}, 1u, u8{2}, u8{5}, u8{8}, u8{4});
  const ShellState p = g[CurrentShell(g)].state();
  for (u32 i = 0; i < 3; ++i) s.counts()[i] = p.good_counts()[i];
  // Input stays off until an update finds kEntered and calls Resume.
  StateOf(s) = kEntered;
  InputOn(s) = 0;
  g[kShopNotAtMaximum] = 1;
  g[kShopAffordable] = 1;
  g.Call(sym::game::WidgetSetValue, s.title().Address(), kWidgetValue);
  for (u32 i = 0; i < ShopScreen::kGoods; ++i) {
    g.Call(sym::game::WidgetSetValue, s.goods()[i].Address(), kWidgetValue);
  }
  g.Call(sym::game::WidgetSetValue, s.stamp().Address(), kWidgetValue);
  const ShopLayout l = Layout(g);
  g.Call(sym::game::WidgetPlaceSprite, s.title().Address(), f32{l.title_position()[0]},
         f32{l.title_position()[1]}, f32(l.title_rect()[0]), f32(l.title_rect()[1]),
         f32(l.title_rect()[2]), f32(l.title_rect()[3]));
  for (u32 i = 0; i < ShopScreen::kGoods; ++i) {
    Place(g, s.goods()[i], l.good_positions(), i, l.good_rects(), i);
    s.goods()[i].colour()[3] = kOpaque;
  }
  g.Call(sym::game::FrontEndPlaceItems, s.panels().Address(), 0u, 0u);
  g.Call(sym::game::FrontEndPlaceItems, s.panels().Address(), 1u, 1u);
  g.Call(sym::game::OptionsSelectByMode);
  g.Call(sym::game::DrawFrameScaled, 0.07f, 0.16f);
  g.Call(sym::game::DrawFrameDefault, 0.35f, 0.16f);
  g.Call(sym::game::SetGlobalPair, Bits(0.63f), Bits(0.16f));
}

void ShopScreenInput(Env& g, Guest<ShopScreen> self) {
  const ShopScreen s = g[self];
  const u32 e = g[CurrentShell(g)].buttons();
  // Called ahead of the flag test because the prompt needs its step while the shop's own input is
  // off.
  g.Call(sym::game::StepPrompt, self.address);
  if (InputOn(s) != 0) {
    if ((e & kPadB) != 0) {
      InputOn(s) = 0;
      StateOf(s) = kLeaving;
    }
    Move(g, s, e);
    if ((e & kPadConfirm) != 0) Choose(g, s);
    FollowSequence(g, s, e);
  }
  Highlight(g, s);
}

void ShopScreenUpdate(Env& g, Guest<ShopScreen> self) {
  const ShopScreen s = g[self];
  switch (StateOf(s)) {
    case kEntered:
      Resume(s);
      break;
    case kLeaving:
      // Spends one more update before the request is posted.
      StateOf(s) = kLeave;
      break;
    case kLeave: {
      g.Call(sym::game::FrontEndSyncMode);
      const bool story = static_cast<s8>(g[kHubEntryMode]) == kStoryMode;
      g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kShop, kBackOut,
             story ? kFourItemMenu : kWorldSelect, story ? 1u : u32{g[kSelectedWorld]});
      // Sets the state without Resume, so input stays off after the request and the next update
      // does not post it again.
      StateOf(s) = kIdle;
      break;
    }
    case kConfirmed:
      if (g[kShopNotAtMaximum] != 0 && g[kShopAffordable] != 0) {
        g.Call(sym::game::BuildQuitMenuLabels, self.address, 2u, kShopBuyQuestion, 0u, 0u);
        StateOf(s) = kPromptOpen;
        break;
      }
      ClosePrompt(g, self);
      if (g[kShopNotAtMaximum] == 0) {
        g[kShopNotAtMaximum] = 1;
      } else {
        g[kShopAffordable] = 1;
      }
      Resume(s);
      break;
    case kPromptOpen:
      // A result that is neither kNo nor kYes leaves the prompt open for another update. Yes
      // closes it here, and the purchase follows on the next update.
      if (s.base().prompt_result() == kNo) {
        ClosePrompt(g, self);
        Resume(s);
      } else if (s.base().prompt_result() == kYes) {
        ClosePrompt(g, self);
        StateOf(s) = kBuy;
      }
      break;
    case kBuy:
      Buy(g, s);
      break;
    case kMaximumNotice:
      Notice(g, self, s, kShopMaximumNotice);
      break;
    case kPointsNotice:
      Notice(g, self, s, kShopPointsNotice);
      break;
    default:
      break;
  }
}

void ShopScreenDraw(Env& g, Guest<ShopScreen> self) {
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  const ShopScreen s = g[self];
  DrawBlackBackdrop(g, self.address, kBackdropAlpha);
  g.Call(sym::game::WidgetDraw, s.title().Address());
  g.Call(sym::game::PanelBoxDraw, s.box_a().Address());
  g.Call(sym::game::PanelBoxDraw, s.box_b().Address());
  for (u32 i = 0; i < ShopScreen::kGoods; ++i)
    g.Call(sym::game::WidgetDraw, s.goods()[i].Address());
  g.Call(sym::game::FrontEndDrawPanels, s.panels().Address());
  const ShopLayout l = Layout(g);
  // One drawable serves all twelve stamps, three for each good, so each placing must be drawn
  // before the next one overwrites it.
  const Drawable stamp = s.stamp();
  for (u32 i = 0; i < ShopScreen::kGoods; ++i) {
    Place(g, stamp, l.stamp_positions_a(), i, l.stamp_rects_a(), i);
    g.Call(sym::game::WidgetDraw, stamp.Address());
    Place(g, stamp, l.stamp_positions_b(), i, l.stamp_rects_b(), i);
    g.Call(sym::game::WidgetDraw, stamp.Address());
    PlaceWith(g, stamp, l.stamp_positions_c(), i, l.stamp_rect_c());
    g.Call(sym::game::WidgetDraw, stamp.Address());
  }
  // Drawn last, after the goods and stamps, so that the prompt comes on top of them.
  g.Call(sym::game::DrawPrompt, self.address);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ShopScreenBuild),
    QV_SYMBOL_ROW(Forward, game::ShopScreenGetState),
    QV_SYMBOL_ROW(Thiscall, game::ShopScreenInput),
    QV_SYMBOL_ROW(Thiscall, game::ShopScreenUpdate),
    QV_SYMBOL_ROW(Thiscall, game::ShopScreenDraw),
    QV_SYMBOL_ROW(Forward, game::ShopScreenResetState),
};

}  // namespace
}  // namespace qv::game
