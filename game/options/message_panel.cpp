/*
 * Runs a message panel that slides in, types its text page by page and slides out again. A command
 * left in the record is taken up by the update, which moves the state from idle through opening
 * and sliding in to typing, and later through closing back to idle. Opening builds the whole text
 * and its table of page ends first; typing then moves a terminating zero through that same buffer,
 * so drawing simply prints from the page start to the zero. Typing position, hidden character,
 * page and clocks are globals, not fields of the record, so two panels could not run at once.
 */
#include "game/options/message_panel.h"

#include <array>
#include <bit>

#include "game/common/frame_clock.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/shared_settings.h"
#include "game/options/hud.h"
#include "game/options/image_data.h"
#include "game/records/actor_record.h"
#include "game/shell/shell.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/audio.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kFrameObjectWord = 4;
constexpr u32 kMeasureBytes = 1024;
constexpr u32 kFormatBytes = 800;
constexpr u32 kTitleBytes = 32;
// The last character the text holds before its terminating zero.
constexpr u32 kTextLimit = MessagePanel::kTextBytes - 1;
constexpr u32 kLinesPerPage = 3;
constexpr u8 kFont = 4;
constexpr u8 kTutorialKind = 8;
constexpr u8 kNoItem = 255;
// For the tutorial kind the item counts are 1 from the opening on and 3 once the panel closes.
constexpr u8 kCountsWhileOpen = 1;
constexpr u8 kCountsAfterClose = 3;
constexpr u32 kItemCounts = 3;
constexpr s32 kSlideSteps = 5;
constexpr u32 kSlideStepMs = 49;
constexpr u32 kTypeStepMs = 20;
constexpr u32 kFrameStepMs = 69;
constexpr u32 kTalkStepMs = 99;
constexpr u8 kArrowLastFrame = 4;
constexpr u8 kBlinkLastFrame = 3;
constexpr u8 kTalkLastFrame = 5;
constexpr u8 kBlinkSteps = 6;
constexpr s32 kBlinkBaseMs = 1500;
constexpr u32 kBlinkRandomDivisor = 0x200000;
constexpr u8 kForward = 1;
// Added as a byte, 255 steps back by one: 4 + 255 wraps to 3.
constexpr u8 kBackward = 255;
constexpr u32 kBodyCases = 9;
constexpr u32 kPageCases = 6;
constexpr u32 kPlainBodies = 4;
constexpr u32 kGlyphBodies = 3;
// The binding table begins with the move action's word; the bodies name actions by offset.
constexpr u32 kActionButtons = kAction2Mask;
constexpr u32 kGlyphActions[] = {0, 132, 36};
constexpr u32 kPairActions[][2] = {{116, 112}, {124, 108}};

// The text box of the page and of the title line.
constexpr f32 kTextX = 0.28f;
constexpr f32 kTextY = 0.166f;
constexpr f32 kTextWidth = 0.65f;

// Rounds to the precision in force and then to f32. The formulas below nest it so that each
// intermediate is rounded as a stored float would be; merging the calls could change the last bits
// of a result.
f32 F(Env& g, f64 value) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, value));
}

// Entry k of the page ends; entries past the table read as unused.
s32 PageEnd(Env& g, s32 k) {
  // The answer matches the -1 that fills unused entries, so callers need one test for both cases.
  if (k < 0 || static_cast<u32>(k) >= kPageStartCount) return -1;
  return g.Load<s32>(kPageStarts + 4 * static_cast<u32>(k));
}

u32 At(const MessagePanel& p, u32 offset) {
  return p.text().Address() + offset;
}

void SetItemCounts(Env& g, u8 count) {
  const auto counts = g[CurrentShell(g)].state().good_counts();
  for (u32 i = 0; i < kItemCounts; ++i) counts[i] = count;
}

void SetCorners(const Drawable& w, const std::array<f32, 8>& corners) {
  // The words hold raw float bits, as u and v in turn for corners 0 to 3, hence the bit cast
  // instead of a conversion.
  const auto words = w.tex_coords().words();
  for (u32 i = 0; i < corners.size(); ++i) words[i] = std::bit_cast<u32>(corners[i]);
}

void PlaceTiles(Env& g, const MessagePanel& p, s32 step) {
  // Step 0 is the open position and each step moves the tiles by kTileY2 / kTileY3. Sliding in
  // therefore counts the step down from 5 to 0, and closing counts it up from 0 to 5.
  const f32 y = F(
      g, static_cast<f64>(g[kFloatZero]) +
             static_cast<f64>(F(g, static_cast<f64>(g[kTileY1]) -
                                       static_cast<f64>(F(g, static_cast<f64>(g[kTileY2]) * step /
                                                                 static_cast<f64>(g[kTileY3]))))));
  for (u32 i = 0; i < MessagePanel::kTiles; ++i) p.tiles()[i].y() = y;
}

// One slide step each time the step clock passes 49 ms; true once the fifth is made.
bool Slide(Env& g) {
  // At most one step is made per call, however long the frame was, and the time left over is
  // dropped. The step count is not reset here: both callers set it to 0 when the slide is done, or
  // the next slide would end at once.
  if (g[kMsgStepClock] > kSlideStepMs) {
    g[kMsgStepClock] = 0;
    g[kMsgSlideStep] = g[kMsgSlideStep] + 1;
  }
  return g[kMsgSlideStep] >= kSlideSteps;
}

// The hidden character put back and the one at `to` hidden; an unrecorded end (-1) moves
// nothing.
void MoveTypingEnd(Env& g, const MessagePanel& p, s32 to) {
  if (to < 0) return;
  // A negative position turns into a huge unsigned one and fails the next test, so nothing is
  // written back for it.
  const u32 from = static_cast<u32>(s32{g[kMsgTypePos]});
  // The old character goes back before the new one is read. With "HELLO" typed to 2 the buffer
  // holds "HE", a zero and "LO", with the first L saved; moving to 3 restores that L, saves the
  // second one and puts the zero in its place. If the move is to the same position, this order
  // reads the real character and not the zero.
  if (from <= kTextLimit) g.Store<u8>(At(p, from), g[kMsgSavedChar]);
  const u32 end = static_cast<u32>(to) > kTextLimit ? kTextLimit : static_cast<u32>(to);
  g[kMsgTypePos] = static_cast<s32>(end);
  g[kMsgSavedChar] = g.Load<u8>(At(p, end));
  g.Store<u8>(At(p, end), 0);
}

void Tutorial(Env& g, u8 count) {
  // Counts 2 to 7 give indexes 0 to 5. Counts 0 and 1 wrap to 254 and 255 and are turned away by
  // the range test.
  const u8 index = static_cast<u8>(count - 2);
  if (index >= kPageCases) return;
  std::array<u32, kPageCases> labels{};
  for (u32 i = 0; i < kPageCases; ++i) labels[i] = g.Load<u32>(kMsgPageLabels + 4 * i);
  const u32 c = JumpTableCase(g, kMsgPageTable, index, labels);
  // Cases 0 to 2 highlight the item of that number, case 3 clears the highlight and case 4
  // restarts the page count. Any other result changes nothing.
  if (c < kItemCounts) {
    g[kItemHighlight] = 1;
    g[kSelectedItem] = static_cast<u8>(c);
  } else if (c == kItemCounts) {
    g[kItemHighlight] = 0;
    g[kSelectedItem] = kNoItem;
  } else if (c == kItemCounts + 1) {
    g[kMsgPageCount] = 0;
  }
}

void NextPage(Env& g, const MessagePanel& p) {
  const s32 page = g[kMsgPage];
  // The first request on a page that is still being typed only completes it; the page turns at the
  // next request.
  if (g[kMsgTypeDone] == 0) {
    MoveTypingEnd(g, p, PageEnd(g, page));
    g[kMsgTypeDone] = 1;
    return;
  }
  // Entry k is the end of page k, and entry 0 is 0. With the ends 0, 40, 75, -1, page 1 may turn
  // because entry 2 is 75, while page 2 finds -1 in entry 3 and queues the close.
  if (PageEnd(g, page + 1) == -1) {
    // The close it queues plays the close cue.
    p.pending() = 1;
    p.command() = MessagePanel::kClose;
    g[kMsgPageCount] = 0;
    return;
  }
  g[kMsgTalkOn] = 1;
  // The next page begins where this one ends. The hidden character's zero stands there at this
  // point, so the new page starts out empty and is typed from its first character.
  p.page() = At(p, static_cast<u32>(PageEnd(g, page)));
  g[kMsgPage] = page + 1;
  // The title line belongs to the first page only.
  g[kMsgTitleOn] = 0;
  g[kMsgTypeDone] = 0;
  if (g[kMsgKind] == kTutorialKind) {
    g[kMsgPageCount] = static_cast<u8>(g[kMsgPageCount] + 1);
    Tutorial(g, g[kMsgPageCount]);
  }
}

void Open(Env& g, Guest<MessagePanel> self, u8 kind) {
  const MessagePanel p = g[self];
  p.state() = MessagePanel::kOpening;
  p.visible() = 1;
  g.Call(sym::game::SeedRandom, u32{g[CurrentShell(g)].frame_time()});
  // Has to come before the first character is saved and hidden below, since it refills the buffer
  // and the page ends.
  MessagePanelBuildText(g, self, kind);
  g[kMsgKind] = kind;
  g[kMsgTalkOn] = 1;
  g[kMsgTypePos] = 0;
  g[kMsgTypeDone] = 0;
  g[kMsgTitleOn] = 1;
  g[kMsgSavedChar] = g.Load<u8>(At(p, 0));
  // Position 0 is hidden, so nothing shows until typing moves the zero along.
  g.Store<u8>(At(p, 0), 0);
  p.page() = At(p, 0);
  // Pages count from 1, because entry 0 of the page ends is the start of the text.
  g[kMsgPage] = 1;
}

void RunCommand(Env& g, Guest<MessagePanel> self) {
  const MessagePanel p = g[self];
  const s32 command = p.command();
  const u8 state = p.state();
  if (command == MessagePanel::kClose) {
    // A close that arrives during a slide is dropped, not kept for later: the update has already
    // cleared the pending flag.
    if (state != MessagePanel::kTyping && state != MessagePanel::kShown) return;
    p.state() = MessagePanel::kClosing;
    p.visible() = 1;
    g[kMsgPageCount] = 0;
    g.Call(sym::game::PlaySoundCue2);
  } else if (command == MessagePanel::kNextPage) {
    if (state == MessagePanel::kTyping) NextPage(g, p);
  } else if (command == MessagePanel::kHide) {
    // Hiding leaves the state alone, so the panel goes on running undrawn.
    p.visible() = 0;
  } else if (command < s32{p.kinds()} && state == MessagePanel::kIdle) {
    Open(g, self, static_cast<u8>(command));
  }
}

void Closing(Env& g, const MessagePanel& p) {
  OptionsSelectByMode(g);
  g.Call(sym::game::ClearFlagBit, p.embedded_panel(), 0u);
  g.Call(sym::game::ClearFlagBit, p.embedded_panel(), 1u);
  // The slide runs before the tiles are placed, so the last placement uses step 5 before the count
  // goes back to 0.
  const bool done = Slide(g);
  PlaceTiles(g, p, g[kMsgSlideStep]);
  if (done) {
    p.state() = MessagePanel::kIdle;
    g[kMsgSlideStep] = 0;
  }
  if (g[kMsgKind] == kTutorialKind) SetItemCounts(g, kCountsAfterClose);
  // Cleared on each update while the panel is busy, so code that reads the buttons later finds no
  // press.
  g[CurrentShell(g)].buttons() = 0;
}

void Opening(Env& g, const MessagePanel& p) {
  // The state is left at once, which makes everything below happen a single time per message.
  p.state() = MessagePanel::kSlidingIn;
  g[CurrentShell(g)].buttons() = 0;
  g.Call(sym::game::PlaySoundCueFlaggedB);
  if (g[kMsgKind] != kTutorialKind) return;
  SetItemCounts(g, kCountsWhileOpen);
  g[kItemHighlight] = 0;
  g[kSelectedItem] = kNoItem;
  // Without a player there is no item time to clear.
  if (const Guest<ActorRecord> player = CurrentActor(g); player.address != 0) {
    g[player].effect_time() = 0;
  }
}

void SlidingIn(Env& g, const MessagePanel& p) {
  g.Call(sym::game::SetGlobalPair, std::bit_cast<u32>(0.55f), std::bit_cast<u32>(0.4f));
  const bool done = Slide(g);
  // The step is counted from the far end: 5 at the start, 0 when the panel has arrived.
  PlaceTiles(g, p, kSlideSteps - g[kMsgSlideStep]);
  if (done) {
    p.state() = MessagePanel::kTyping;
    g[kMsgSlideStep] = 0;
  }
  g[CurrentShell(g)].buttons() = 0;
}

// A frame moved by its step, the step turned at the strip's ends.
void StepFrame(Env& g, Guest<u8> frame, Guest<u8> dir, u8 last) {
  // With a last frame of 4 the strip runs 0, 1, 2, 3, 4, 3, 2, 1, 0 and turns again. The direction
  // is turned on arrival, so the next step already goes the right way.
  g[frame] = static_cast<u8>(g[frame] + g[dir]);
  if (g[frame] == last) g[dir] = kBackward;
  if (g[frame] == 0) g[dir] = kForward;
}

void Arrow(Env& g, const MessagePanel& p) {
  if (g[kMsgArrowClock] > kFrameStepMs) {
    g[kMsgArrowClock] = 0;
    StepFrame(g, kMsgArrowFrame, kMsgArrowDir, kArrowLastFrame);
  }
  const f64 k = g[kArrowStrip];
  const f64 f = g[kMsgArrowFrame];
  // Frame f covers the strip from k * f to k * (f + 1); with k at 0.25, frame 2 would lie between
  // 0.5 and 0.75.
  const f32 left = F(g, k * f);
  const f32 right = F(g, k * (f + 1));
  SetCorners(p.arrow(), {left, 1.0f, right, 1.0f, right, 0.0f, left, 0.0f});
}

void Blink(Env& g, const MessagePanel& p, u32 dt) {
  // The wait clock runs in the update and stays above the interval during the whole blink.
  // Starting from frame 3 going backward, six steps give 2, 1, 0, 1, 2, 3, so a blink ends on the
  // frame it began with.
  if (g[kMsgBlinkWait] > static_cast<u32>(s32{g[kMsgBlinkInterval]})) {
    if (g[kMsgBlinkSteps] < kBlinkSteps) {
      g[kMsgBlinkClock] = g[kMsgBlinkClock] + dt;
      if (g[kMsgBlinkClock] > kFrameStepMs) {
        g[kMsgBlinkClock] = 0;
        StepFrame(g, kMsgBlinkFrame, kMsgBlinkDir, kBlinkLastFrame);
        g[kMsgBlinkSteps] = static_cast<u8>(g[kMsgBlinkSteps] + 1);
      }
    } else {
      g[kMsgBlinkSteps] = 0;
      g[kMsgBlinkWait] = 0;
      // Sets the start that the six steps rely on: the last frame, moving backward.
      g[kMsgBlinkFrame] = kBlinkLastFrame;
      g[kMsgBlinkDir] = kBackward;
      const u32 r = g.Call(sym::game::Random);
      const u32 wait = cpu::Divide<u32>(g.ctx, g.mem, u64{r}, kBlinkRandomDivisor,
                                        sym::game::MessagePanelUpdate.address)
                           .quotient;
      // A 32-bit number divided by 0x200000 is at most 2047, so the next blink comes after 1500 to
      // 3547 ms.
      g[kMsgBlinkInterval] = kBlinkBaseMs + static_cast<s32>(wait);
    }
  }
  const f64 k = g[kBlinkStrip];
  const f64 m = g[kBlinkInset];
  const f64 f = g[kMsgBlinkFrame];
  // The inset is taken off both edges of the frame, which narrows the part of the strip that is
  // shown.
  const f32 bottom = F(g, static_cast<f64>(F(g, k * (f + 1))) - m);
  const f32 top = F(g, m + static_cast<f64>(F(g, k * f)));
  SetCorners(p.blink(), {0.0f, bottom, 1.0f, bottom, 1.0f, top, 0.0f, top});
}

void Talk(Env& g, const MessagePanel& p) {
  if (g[kMsgTalkOn] != 0 && g[kMsgTalkClock] > kTalkStepMs) {
    g[kMsgTalkClock] = 0;
    g[kMsgTalkFrame] = static_cast<u8>(g[kMsgTalkFrame] + g[kMsgTalkDir]);
    if (g[kMsgTalkFrame] == 0) {
      g[kMsgTalkDir] = kForward;
      // The strip stops only on frame 0 and only once the page is typed, so it comes to rest in
      // one fixed frame. The next page or message turns it on again.
      if (g[kMsgTypeDone] != 0) g[kMsgTalkOn] = 0;
    }
    if (g[kMsgTalkFrame] == kTalkLastFrame) g[kMsgTalkDir] = kBackward;
  }
  const f64 u = g[kTalkStrip];
  const f64 v = g[kTalkInset];
  const f64 f = g[kMsgTalkFrame];
  const f32 bottom = F(g, static_cast<f64>(F(g, u * (f + 1))) - v);
  const f32 top = F(g, v + static_cast<f64>(F(g, u * f)));
  SetCorners(p.talk(), {0.0f, bottom, 0.998f, bottom, 0.998f, top, 0.0f, top});
}

void Shown(Env& g, const MessagePanel& p, u32 dt) {
  g.Call(sym::game::FrontEndPlaceItems, p.embedded_panel(), 0u, 5u);
  g.Call(sym::game::FrontEndPlaceItems, p.embedded_panel(), 1u, 1u);
  if (g[kMsgStepClock] > kTypeStepMs) {
    // One character at most is typed per update, even after a long frame.
    g[kMsgStepClock] = 0;
    const s32 end = PageEnd(g, g[kMsgPage]);
    if (g[kMsgTypePos] < end) {
      // The end is where the zero comes to stand, so the page's last character is shown once the
      // position equals the end. The step after that marks the page as typed; an end of -1 marks
      // it at once.
      MoveTypingEnd(g, p, g[kMsgTypePos] + 1);
    } else {
      g[kMsgTypeDone] = 1;
    }
  }
  Arrow(g, p);
  Blink(g, p, dt);
  Talk(g, p);
  g[CurrentShell(g)].buttons() = 0;
}

// Appends what fits of the text before the buffer's last byte.
void Append(Env& g, u32 buffer, u32 text) {
  // Writing starts at the buffer's own terminator, so the buffer must already hold a terminated
  // string.
  u32 n = GuestStrlen(g, buffer);
  for (u32 i = 0; n < kTextLimit; ++i, ++n) {
    const u8 c = g.Load<u8>(text + i);
    if (c == 0) break;
    g.Store<u8>(buffer + n, c);
  }
  g.Store<u8>(buffer + n, 0);
}

u32 Glyph(Env& g, u32 action) {
  return ButtonGlyph(g, g.Load<u32>(kActionButtons + action));
}

// The zero counts as a word end, which stops the word scan of the wrapping at the end of the text.
bool EndsWord(u8 c) {
  return c == ' ' || c == '\n' || c == 0;
}

}  // namespace

u32 MessagePanelInit(Env& g, Guest<MessagePanel> self) {
  const MessagePanel p = g[self];
  g.Call(sym::game::InitSpritePair, p.embedded_panel());
  for (u32 i = 0; i < MessagePanel::kTiles; ++i) {
    g.Call(sym::game::InitSpriteDefaults, p.tiles()[i].Address());
  }
  for (const Drawable& w : {p.picture(), p.blink(), p.arrow(), p.talk()}) {
    g.Call(sym::game::InitSpriteDefaults, w.Address());
  }
  p.constructed() = 1;
  p.visible() = 0;
  p.state() = MessagePanel::kIdle;
  p.pending() = 0;
  p.command() = 0;
  // Bounds the commands that are read as message kinds.
  p.kinds() = kMsgKinds;
  return self.address;
}

void LevelScreenInit(Env& g, Guest<MessagePanel> self, u32) {
  const MessagePanel p = g[self];
  struct Picture {
    Drawable widget;
    s32 slot;
    f32 x, y, w, h;
  };
  for (u32 i = 0; i < MessagePanel::kTiles; ++i) {
    const Drawable tile = p.tiles()[i];
    g.Call(sym::game::WidgetSetValue, tile.Address(), s32{10});
    // Tile i stands i * kTileX1 / kTileX2 to the right of kTileX0, so the tiles are evenly spaced.
    const f32 x = F(
        g, static_cast<f64>(g[kTileX0]) + static_cast<f64>(F(g, static_cast<f64>(g[kTileX1]) * i /
                                                                    static_cast<f64>(g[kTileX2]))));
    g.Call(sym::game::WidgetSetPosition, tile.Address(), x, 0.11f);
    tile.x_scale() = 0.1375f;
    tile.y_scale() = 0.286f;
  }
  const Picture pictures[] = {{p.picture(), 11, 0.06f, 0.16f, 0.0f, 0.21f},
                              {p.arrow(), 12, 0.885f, 0.17f, 0.05f, 0.06f},
                              {p.blink(), 13, 0.11f, 0.28f, 0.1f, 0.06f},
                              {p.talk(), 14, 0.06f, 0.18f, 0.2f, 0.0787f}};
  for (const Picture& s : pictures) {
    g.Call(sym::game::WidgetSetValue, s.widget.Address(), s.slot);
    g.Call(sym::game::WidgetSetPosition, s.widget.Address(), s.x, s.y);
    // Picture 1 keeps the width its picture gives it.
    if (s.w != 0.0f) s.widget.x_scale() = s.w;
    s.widget.y_scale() = s.h;
  }
  // Shows seven eighths of the texture's height, from v 0 to 0.875.
  SetCorners(p.picture(), {0.0f, 0.875f, 1.0f, 0.875f, 1.0f, 0.0f, 0.0f, 0.0f});
}

void MessagePanelUpdate(Env& g, Guest<MessagePanel> self) {
  const MessagePanel p = g[self];
  const u32 dt = ScreenFrameTime(g);
  // These clocks run in every state, and the code that uses one sets it back to 0. The blink's own
  // frame clock is not among them; it advances only during a blink.
  for (const Guest<u32> clock : {kMsgStepClock, kMsgArrowClock, kMsgTalkClock, kMsgBlinkWait}) {
    g[clock] = g[clock] + dt;
  }
  if (p.pending() == 1 && p.command() >= 0) {
    // Cleared before the command runs, because turning past the last page queues a close through
    // the same flag. Clearing it afterwards would lose that close.
    p.pending() = 0;
    RunCommand(g, self);
  }
  // The order of these tests lets one update pass through several states: a message opened above
  // also makes its opening and first slide call now, and a finished slide goes straight on to
  // typing. A finished close reaches the idle test below and hides the panel in the same update.
  if (p.state() == MessagePanel::kClosing) Closing(g, p);
  if (p.state() == MessagePanel::kOpening) Opening(g, p);
  if (p.state() == MessagePanel::kSlidingIn) SlidingIn(g, p);
  if (p.state() == MessagePanel::kTyping || p.state() == MessagePanel::kShown) Shown(g, p, dt);
  if (p.state() == MessagePanel::kIdle) p.visible() = 0;
}

void MessagePanelTick(Env& g, Guest<MessagePanel> self) {
  MessagePanelIdle(g, self);
  MessagePanelUpdate(g, self);
}

void MessagePanelIdle(Env&, Guest<MessagePanel>) {}

void MessagePanelDraw(Env& g, Guest<MessagePanel> self) {
  const MessagePanel p = g[self];
  if (p.visible() == 0) return;
  for (u32 i = 0; i < MessagePanel::kTiles; ++i) {
    g.Call(sym::game::WidgetDraw, p.tiles()[i].Address());
  }
  // During the slides only the tiles are drawn; text and pictures wait until the panel has
  // arrived.
  if (p.state() != MessagePanel::kTyping && p.state() != MessagePanel::kShown) return;
  g.Call(sym::game::FrontEndDrawPanels, p.embedded_panel());
  for (const Drawable& w : {p.picture(), p.blink(), p.talk()}) {
    g.Call(sym::game::WidgetDraw, w.Address());
  }
  g.Call(sym::game::SetSharedInt, s32{0});
  const f32 h =
      F(g, static_cast<f64>(g[kTextBoxBase]) +
               static_cast<f64>(F(g, static_cast<f64>(g[kTextBoxFactor]) *
                                         static_cast<f64>(g.Load<f32>(kFontSizes + 4 * kFont)))));
  const u32 page = p.page();
  // Prints up to the hidden character's zero, so typing needs no length here.
  g.Call(sym::game::TextPrintBox, page, kTextX, kTextY, kTextWidth, h, kFont);
  g.Call(sym::game::SetDrawColour, 0u, 0u, 255u, 255u);
  // The title line is printed again over the page text, at the same place and in another colour.
  // The copy stops at a newline or at the typing zero, so the coloured title grows along with the
  // typed text.
  if (g[kMsgTitleOn] != 0) {
    GuestFrame frame(g, 0, kTitleBytes);
    const u32 title = frame.Local(kFrameObjectWord + kTitleBytes, kTitleBytes);
    // A longer title line is printed as its first 31 characters.
    u32 n = 0;
    for (; n + 1 < kTitleBytes; ++n) {
      const u8 c = g.Load<u8>(page + n);
      if (c == '\n' || c == 0) break;
      g.Store<u8>(title + n, c);
    }
    g.Store<u8>(title + n, 0);
    g.Call(sym::game::TextPrintBox, title, kTextX, kTextY, kTextWidth, h, kFont);
  }
  // Puts back full white for whatever is drawn next, with or without a title.
  g.Call(sym::game::SetDrawColour, 255u, 255u, 255u, 255u);
}

u32 MessagePanelBuildText(Env& g, Guest<MessagePanel> self, u8 kind) {
  const MessagePanel p = g[self];
  const u32 buffer = p.text().Address();
  // Leaves an empty, terminated string, which the appends below need in order to find their
  // starting point.
  GuestMemset(g, buffer, 0, MessagePanel::kTextBytes);
  if (kind < kMsgKinds) {
    Append(g, buffer, g.Load<u32>(kMsgTitles + 4u * kind));
    Append(g, buffer, kMsgSeparator);
    std::array<u32, kBodyCases> labels{};
    for (u32 i = 0; i < kBodyCases; ++i) labels[i] = g.Load<u32>(kMsgBodyLabels + 4 * i);
    const u32 c = JumpTableCase(g, kMsgBodyTable, kind, labels);
    if (c == kJumpedAway) return buffer;
    // Cases 0 to 3 are plain texts, 4 to 6 take one button glyph and 7 and 8 take two. Case 8
    // gives one = 4 and two = 1, so it uses the second pair of actions.
    if (c < kPlainBodies) {
      Append(g, buffer, g.Load<u32>(kMsgPlainBodies + 4 * c));
    } else {
      GuestFrame frame(g, 0, kFormatBytes);
      const u32 body = frame.Local(kFrameObjectWord + kFormatBytes, kFormatBytes);
      if (const u32 one = c - kPlainBodies; one < kGlyphBodies) {
        g.Call(sym::game::CrtSprintf, body, g.Load<u32>(kMsgGlyphFormats + 4 * one),
               Glyph(g, kGlyphActions[one]));
      } else {
        const u32 two = one - kGlyphBodies;
        g.Call(sym::game::CrtSprintf, body, g.Load<u32>(kMsgPairFormats + 4 * two),
               Glyph(g, kPairActions[two][0]), Glyph(g, kPairActions[two][1]));
      }
      // Appended while the guest frame is still alive, since the formatted body lies in it.
      Append(g, buffer, body);
    }
  }
  // Reached for a kind out of range too: its empty text still gets a fresh table of page ends.
  MessagePanelWrap(g, self);
  return buffer;
}

void MessagePanelWrap(Env& g, Guest<MessagePanel> self) {
  const MessagePanel p = g[self];
  // Ends left over from a longer message would otherwise be taken for pages of this one.
  for (u32 k = 0; k < kPageStartCount; ++k) g.Store<s32>(kPageStarts + 4 * k, -1);
  g.Store<s32>(kPageStarts, 0);
  const u32 font = g.Load<u32>(kFontSlots + 4 * kFont);
  const f32 z = g.Load<f32>(kFontSizes + 4 * kFont);
  GuestFrame frame(g, 0, kMeasureBytes);
  const u32 copy = frame.Local(kFrameObjectWord + kMeasureBytes, kMeasureBytes);
  // s is the start of the line, b the last space seen in it and i the scan position. b equal to s
  // means that the line has no place to break yet.
  u32 s = 0, b = 0, lines = 0, pages = 0, i = 0;
  auto record = [&](u32 at) {
    // When the table is full, further ends are dropped and the entries already made stay valid.
    if (pages + 1 >= kPageStartCount) return;
    ++pages;
    g.Store<s32>(kPageStarts + 4 * pages, static_cast<s32>(at));
  };
  auto line_break = [&](u32 w) {
    i = b = s = w;
    // Every third line break ends a page, at the first character of the line that follows.
    if (++lines == kLinesPerPage) {
      record(w);
      lines = 0;
    }
  };
  // Reads as zero from the limit on, so the scan ends there whatever the buffer holds.
  auto char_at = [&](u32 k) { return k < kTextLimit ? g.Load<u8>(At(p, k)) : u8{0}; };
  while (char_at(i) != 0) {
    while (!EndsWord(char_at(i))) ++i;
    // The whole line so far is measured, not only its newest word, because the limit applies to
    // the line.
    GuestMemcpy(g, copy, At(p, s), i - s);
    g.Store<u8>(copy + (i - s), 0);
    const f32 width = g.Call(sym::game::TextMeasureWidth, font, copy, z);
    const u8 c = char_at(i);
    // A line that has no space to break at keeps its word, however wide.
    if (width <= g[kWrapWidth] || b == s) {
      if (c == '\n') {
        line_break(i + 1);
      } else if (c == ' ') {
        // A space that still fits becomes the latest place to break.
        b = i;
        ++i;
      } else {
        record(i);
      }
    } else {
      // The last space that fitted becomes a newline in the text itself. If seven characters fit,
      // "AAA BBB CCC" is found too wide at 11, position 7 is turned into a newline and the scan
      // resumes at 8 to measure "CCC" on its own. The length does not change, so page ends already
      // recorded stay right.
      g.Store<u8>(At(p, b), '\n');
      line_break(b + 1);
    }
  }
  // A text whose end the loop leaves unrecorded (one ending in a space, or just after a line
  // break that ends no page) ends its last page there.
  if (g.Load<s32>(kPageStarts + 4 * pages) != static_cast<s32>(i)) record(i);
}

u32 ButtonGlyph(Env& g, u32 button) {
  // Matches one exact button value: a word with two bits set, such as 0x30, falls to the default
  // and gives a space.
  switch (button) {
    case 0x100:
      return 0xCC;
    case 0x200:
      return 0xCD;
    case 0x400:
      return 0xCF;
    case 0x800:
      return 0xCE;
    case 0x10:
      // The glyphs of these four buttons come from a table of four bytes, in the order of their
      // bits.
      return g.Load<u8>(kFaceButtonGlyphs);
    case 0x20:
      return g.Load<u8>(kFaceButtonGlyphs + 1);
    case 0x40:
      return g.Load<u8>(kFaceButtonGlyphs + 2);
    case 0x80:
      return g.Load<u8>(kFaceButtonGlyphs + 3);
    default:
      return ' ';
  }
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::MessagePanelInit),
    QV_SYMBOL_ROW(Thiscall, game::LevelScreenInit),
    QV_SYMBOL_ROW(Thiscall, game::MessagePanelUpdate),
    QV_SYMBOL_ROW(Thiscall, game::MessagePanelTick),
    QV_SYMBOL_ROW(Thiscall, game::MessagePanelIdle),
    QV_SYMBOL_ROW(Thiscall, game::MessagePanelDraw),
    QV_SYMBOL_ROW(Thiscall, game::MessagePanelBuildText),
    QV_SYMBOL_ROW(Thiscall, game::MessagePanelWrap),
    QV_SYMBOL_ROW(Cdecl, game::ButtonGlyph),
};
// clang-format on

}  // namespace
}  // namespace qv::game
