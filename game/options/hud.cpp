/*
 * Runs the display shown during play: two counters, and either a level timer or a row of three
 * usable items. PrepareSharedWidgets gives the start values and OptionsSelectByMode shows and
 * places the counters; after that HudUpdate advances the state and HudDraw paints it. Both work on
 * one guest record plus guest globals for positions, style, selection and timer text. The mode
 * decides where the counters' values come from. ItemInput writes a started item into the player's
 * record as an effect mode and time, and the drawing side reads its time bar from there.
 */
#include "game/options/hud.h"

#include <bit>

#include "game/common/frame_clock.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/shared_settings.h"
#include "game/options/attract.h"
#include "game/options/image_data.h"
#include "game/records/actor_record.h"
#include "game/records/game_state.h"
#include "game/records/message_panel.h"
#include "game/records/world_root.h"
#include "game/shell/shell.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kFrameObjectWord = 4;
constexpr u32 kPlacementBytes = 16;
constexpr u32 kCountTextBytes = 16;
constexpr u32 kTimerTextBytes = 16;
constexpr s32 kHudSlot = 6;
constexpr u8 kCounterFrames = 7;
constexpr s32 kCounterCSteps = 6;
constexpr u32 kFrameMs = 70;
// Compared with a strict greater-than, so counter A's value moves at the earliest 30 ms after its
// last step.
constexpr u32 kCountStepMs = 29;
constexpr u16 kNoPlayerValue = 99;
constexpr u8 kItemRowStyle = 1;
constexpr u8 kTimerStyle = 2;
constexpr u8 kNoItem = 255;
constexpr u8 kTutorialKind = 8;
constexpr u8 kFont = 4;
constexpr u32 kTimerChars = 5;
constexpr u32 kColonAt = 2;
// The largest minute still shown in digits: 60:59 is printed, and 61 minutes switches to the fixed
// text.
constexpr u32 kMinutesShown = 60;
constexpr u32 kBlockedClass = 4;
// Keeps the low three bits of a kItemBlockTable byte. The other bits do not matter to the check,
// so 4 and 12 both match kBlockedClass.
constexpr u32 kClassBits = 7;
// The binding table begins with the move action's word; the item buttons are read by offset.
constexpr u32 kActionButtons = kAction2Mask;
constexpr u32 kCycleButton = 124;
constexpr u32 kUseButton = 108;
// The item in use (the player's +328) and its time (ms) by item.
constexpr u32 kItemInUse[] = {1, 3, 2};
// Must agree with kItem0Time and kItem12Time, by which DrawItemInUse divides, for the bar to start
// full.
constexpr u32 kItemTimeMs[] = {10000, 7000, 7000};
// The effect modes of the items: in use, selected and dimmed, and their tutorial twins.
constexpr u8 kInUseMode = 34;
constexpr u8 kSelectedMode = 32;
constexpr u8 kTutorialSelectedMode = 19;
constexpr u8 kDimmedMode = 29;
constexpr u8 kTutorialDimmedMode = 0;
constexpr u8 kWhite[] = {255, 255, 255, 255};
constexpr u8 kOutline[] = {40, 40, 240, 255};
constexpr u8 kBarBase[] = {0, 0, 0, 255};

// The HUD begins with counter A's visible word, which the front end's mode sync clears.
constexpr Guest<Hud> kHud{kDisplayShownA.address};
// These tie the symbols to the record: counter C starts 180 bytes in, and kDisplayPoints is
// counter A's value at 96. The 96 is a literal, so it has to follow HudCounter::value by hand.
static_assert(kDisplayShownB.address == kDisplayShownA.address + Hud::kCounterC);
static_assert(kDisplayPoints.address == kDisplayShownA.address + 96);

// Applies the context's precision setting, then rounds to 32 bits. Where a formula nests several
// of these calls, each marks a point of rounding, so merging them can change the last bits of the
// result.
f32 F(Env& g, f64 value) {
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, value));
}

// Unsigned division by a constant of the routine at `entry`.
cpu::DivResult<u32> Div(Env& g, u32 dividend, u32 divisor, u32 entry) {
  return cpu::Divide<u32>(g.ctx, g.mem, u64{dividend}, divisor, entry);
}

// Keeps the bit pattern and converts nothing: 1.0f becomes 0x3F800000. It serves the routines that
// are handed floats as plain words.
u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

u32 Mode(Env& g) {
  return g[CurrentShell(g)].level_index();
}

bool LevelMode(u32 mode) {
  return mode >= 1 && mode <= 30;
}

bool ProgressMode(u32 mode) {
  return mode == 32 || mode == 33;
}

// The modes in which the items are neither used nor drawn: 5, 9, ..., 29.
bool ItemlessMode(u32 mode) {
  return mode >= 5 && mode <= 29 && (mode & 3) == 1;
}

u8 Count(Env& g, u32 item) {
  return g[CurrentShell(g)].state().good_counts()[item];
}

void Colour(const Drawable& w, const u8 (&colour)[4]) {
  for (u32 i = 0; i < 4; ++i) w.colour()[i] = colour[i];
}

// Needs 16 writable bytes at the address: four corners of four bytes, all in the same colour.
void StoreCorners(Env& g, u32 at, const u8 (&colour)[4]) {
  for (u32 corner = 0; corner < 4; ++corner) {
    for (u32 i = 0; i < 4; ++i) g.Store<u8>(at + 4 * corner + i, colour[i]);
  }
}

f32 TextBoxHeight(Env& g) {
  return F(g,
           static_cast<f64>(g[kTextBoxBase]) +
               static_cast<f64>(F(g, static_cast<f64>(g[kTextBoxFactor]) *
                                         static_cast<f64>(g.Load<f32>(kFontSizes + 4 * kFont)))));
}

// The panel shows the tutorial while it is open on kind 8.
bool TutorialShown(Env& g) {
  // The pointer is tested for zero before the record is read. The kind counts only while the panel
  // is open, so an idle panel with kind 8 does not pass.
  const u32 panel = g.Load<u32>(kRequestRecord);
  return panel != 0 && g[Guest<MessagePanel>{panel}].state() != MessagePanel::kIdle &&
         g[kMsgKind] == kTutorialKind;
}

void UpdateTimer(Env& g) {
  const Guest<WorldRoot> world = CurrentWorldRoot(g);
  // Without a level there is no level clock.
  if (world.address == 0) return;
  // Taken modulo 2^32, so the elapsed time stays right even if the clock wraps after the level's
  // start.
  const u32 t = g[world].time() - g[kLevelStartClock];
  constexpr u32 kAt = sym::game::HudUpdate.address;
  // For 125000 ms this gives 2 minutes; the seconds come from 125 whole seconds, and 125 mod 60
  // leaves 5.
  const u8 minutes = static_cast<u8>(Div(g, t, 60000, kAt).quotient);
  const u8 seconds = static_cast<u8>(Div(g, Div(g, t, 1000, kAt).quotient, 60, kAt).remainder);
  if (minutes > kMinutesShown) {
    // The last byte is held back and zeroed because strncpy writes no terminator when the source
    // fills the count.
    GuestStrncpy(g, kTimerText, kTimerOverText, kTimerTextBytes - 1);
    g.Store<u8>(kTimerText + kTimerTextBytes - 1, 0);
  } else {
    g.Call(sym::game::CrtSprintf, kTimerText, kTimerFormat, u32{minutes}, u32{seconds});
  }
  // Turns space padding into zeros, as from " 2: 5" to "02:05". DrawTimer computes a picture from
  // each character and has no case for a space.
  for (u32 i = 0; i < kTimerTextBytes; ++i) {
    const u8 c = g.Load<u8>(kTimerText + i);
    if (c == 0) break;
    if (c == ' ') g.Store<u8>(kTimerText + i, '0');
  }
}

// The next item after the selection with a non-zero count; none past item 2.
bool SelectNext(Env& g) {
  // The sum is cut to eight bits, so a selection of 255 wraps to 0 and the search covers all three
  // items. From selection 0 with counts 1, 0, 2 it skips item 1 and settles on 2. On failure the
  // selection is left for the caller to reset.
  for (u8 item = static_cast<u8>(g[kSelectedItem] + 1); item < Hud::kItems; ++item) {
    if (Count(g, item) != 0) {
      g[kSelectedItem] = item;
      return true;
    }
  }
  return false;
}

// Works as two states of kItemHighlight. While it is off, the cycle button selects the first item
// with a count. While it is on, the button moves to the next such item or, past the last, switches
// it off again. Counts of 1, 0, 1 therefore give item 0, item 2, off, item 0.
void ItemInput(Env& g, Guest<ActorRecord> player) {
  const ActorRecord a = g[player];
  const u32 pressed = g[CurrentShell(g)].buttons();
  const u32 cycle = g.Load<u32>(kActionButtons + kCycleButton);
  const u32 use = g.Load<u32>(kActionButtons + kUseButton);
  // A running effect blocks both buttons, so a second item can neither overwrite the first one's
  // time nor lose a count.
  if (a.effect_mode() != 0) return;
  if (g[kItemHighlight] != 0) {
    const u32 index = static_cast<u32>(s32{a.index()});
    // The table is read only for indexes below 256. A negative index becomes a large unsigned
    // number here and takes class 0, which does not block.
    const u8 klass = index < 256 ? g.Load<u8>(kItemBlockTable + index) : u8{0};
    if ((klass & kClassBits) == kBlockedClass) return;
    if ((pressed & cycle) != 0 && !SelectNext(g)) {
      g[kItemHighlight] = 0;
      g[kSelectedItem] = 0;
    }
    // Read after the cycle step, so pressing both buttons in one update uses the newly selected
    // item.
    const u8 item = g[kSelectedItem];
    // A cycle past the last item has switched the highlight off: nothing is selected to use.
    if (g[kItemHighlight] != 0 && (pressed & use) != 0 && item < Hud::kItems &&
        Count(g, item) != 0) {
      // Mode and time are set together: HudDraw shows the bar on a non-zero mode and takes its
      // length from the time.
      a.effect_mode() = kItemInUse[item];
      a.effect_time() = kItemTimeMs[item];
      const auto counts = g[CurrentShell(g)].state().good_counts();
      // Cannot wrap below zero, as the branch requires a non-zero count. The highlight stays on
      // even when the last one is taken; the count check then refuses another use.
      counts[item] = static_cast<u8>(counts[item] - 1);
    }
    return;
  }
  if ((pressed & cycle) == 0) return;
  for (u8 item = 0; item < Hud::kItems; ++item) {
    if (Count(g, item) == 0) continue;
    g[kItemHighlight] = 1;
    g[kSelectedItem] = item;
    return;
  }
}

// Peels the digits off from the right and moves one widget for each. For 123 the passes draw 3 at
// three spacings, 2 at two and 1 at one, measured from x plus kDigitOffset.
void DrawCounter(Env& g, const HudCounter& c, u32 position) {
  const f32 x = g.Load<f32>(position);
  const f32 y = g.Load<f32>(position + 4);
  g.Call(sym::game::ForwardSetValues, c.picture().Address(), Bits(x), Bits(y));
  g.Call(sym::game::WidgetDraw, c.picture().Address());
  const u32 value = c.value();
  // Zero still takes one digit. With three as the limit, 1000 or more would show just the last
  // three digits.
  const u32 digits = value >= 100 ? 3 : value >= 10 ? 2 : 1;
  u32 rest = value;
  for (u32 k = 0; k < digits; ++k) {
    const cpu::DivResult<u32> d = Div(g, rest, 10, sym::game::HudDraw.address);
    const u32 digit = d.remainder;
    rest = d.quotient;
    const f32 dx = F(g, static_cast<f64>(g[kDigitOffset]) + static_cast<f64>(x));
    const f32 dxk = F(g, static_cast<f64>(dx) + static_cast<f64>(g[kDigitSpacing]) * (digits - k));
    const f32 u = F(g, static_cast<f64>(g[kDigitTexels]) * digit);
    g.Call(sym::game::WidgetPlaceSprite, c.digit().Address(), dxk, y, u, 0.0f, 3.2f, 4.0f);
    g.Call(sym::game::WidgetDraw, c.digit().Address());
  }
}

void DrawTimer(Env& g, const Hud& hud) {
  const Drawable w = hud.timer_digit();
  for (u32 i = 0; i < kTimerChars; ++i) {
    // The colon counts as -1, which puts its picture one step before zero's: u is 31 for the
    // colon, 34 for '0' and 49 for '5'.
    const s32 c = i == kColonAt ? -1 : s32{g.Load<u8>(kTimerText + i)} - '0';
    const f32 x = F(g, static_cast<f64>(g[kTimerX0]) + static_cast<f64>(g[kTimerStep]) * i);
    const f32 u = static_cast<f32>(3 * c + 34);
    g.Call(sym::game::WidgetPlaceSpriteAlt, w.Address(), x, 0.07f, u, 60.0f, 3.0f, 4.0f);
    g.Call(sym::game::WidgetSetScale, w.Address(), 1.4f);
    g.Call(sym::game::WidgetDraw, w.Address());
  }
}

void DrawItemInUse(Env& g, const Hud& hud, const ActorRecord& a) {
  // The tutorial leaves the selection at 255 while an item may still be in use: no item
  // widget is enlarged then.
  if (const u8 item = g[kSelectedItem]; item < Hud::kItems) {
    const Drawable w = hud.items()[item];
    g.Call(sym::game::ForwardSetValues, w.Address(), Bits(0.395f), Bits(0.75f));
    w.mode() = kInUseMode;
    Colour(w, kWhite);
    g.Call(sym::game::WidgetDraw, w.Address());
  }
  // Chosen by the running mode and not by the selection, which may be 255. Mode 1 belongs to item
  // 0; modes 3 and 2 share the other full time.
  const f64 full = a.effect_mode() == kItemInUse[0] ? g[kItem0Time] : g[kItem12Time];
  const f64 f = F(g, static_cast<f64>(static_cast<s32>(u32{a.effect_time()})) / full);
  // The box and its colours lie in guest memory because the drawing routines take guest addresses.
  // Both are valid only while this frame is in scope.
  GuestFrame frame(g, 0, kPlacementBytes + QuadColours::kSize);
  const u32 box = frame.Local(kFrameObjectWord + kPlacementBytes, kPlacementBytes);
  const u32 colours =
      frame.Local(kFrameObjectWord + kPlacementBytes + QuadColours::kSize, QuadColours::kSize);
  const f32 height = F(g, f * static_cast<f64>(g[kItemBarHeight]));
  g.Call(sym::game::SetMemberQuad, box, Bits(0.54f), Bits(0.755f), Bits(0.03f), Bits(height));
  StoreCorners(g, colours, kBarBase);
  const f64 c255 = g[kItemBarFull];
  // Green falls and red rises as time runs out: at f = 1 red is 0, and at f = 0 green is 0 and red
  // is all of kItemBarFull. Blue stays at the 0 of kBarBase.
  const f64 green = F(g, F(g, f * c255) / static_cast<f64>(g[kItemBarDivisor]));
  const f64 red = F(g, c255 - static_cast<f64>(F(g, f * c255)));
  g.Call(sym::game::QuadSetGreen, colours, static_cast<u8>(Ftol(green)));
  g.Call(sym::game::QuadSetRed, colours, static_cast<u8>(Ftol(red)));
  g.Call(sym::game::DrawWidgetGraphics, box, colours, 0.0f);
  // The outline keeps the height 0.18 whatever f is, so the shrinking bar can be read against it.
  g.Call(sym::game::SetMemberQuad, box, Bits(0.54f), Bits(0.755f), Bits(0.03f), Bits(0.18f));
  StoreCorners(g, colours, kOutline);
  g.Call(sym::game::DrawWidgetGraphics, box, colours, 0.005f);
}

void DrawItemRow(Env& g, const Hud& hud) {
  const f32 ax = g.Load<f32>(kItemAnchor);
  const f32 ay = g.Load<f32>(kItemAnchor + 4);
  const bool tutorial = TutorialShown(g);
  for (u32 i = 0; i < Hud::kItems; ++i) {
    const Drawable w = hud.items()[i];
    const f32 x = F(g, static_cast<f64>(ax) + static_cast<f64>(g[kItemSpacing]) * i);
    g.Call(sym::game::ForwardSetValues, w.Address(), Bits(x), Bits(ay));
    const u8 count = Count(g, i);
    // An item without a count leaves a gap: the others keep their places, since x depends on i
    // alone.
    if (count == 0) continue;
    const bool selected = g[kItemHighlight] != 0 && g[kSelectedItem] == i;
    w.mode() = selected ? (tutorial ? kTutorialSelectedMode : kSelectedMode)
                        : (tutorial ? kTutorialDimmedMode : kDimmedMode);
    Colour(w, kWhite);
    g.Call(sym::game::WidgetDraw, w.Address());
    if (count <= 1) continue;
    // Opened anew for each printed count, so the text is gone once this pass of the loop ends.
    GuestFrame frame(g, 0, kCountTextBytes);
    const u32 text = frame.Local(kFrameObjectWord + kCountTextBytes, kCountTextBytes);
    g.Call(sym::game::CrtSprintf, text, kItemCountFormat, u32{count});
    g.Call(sym::game::SetDrawColour, 255u, 249u, 119u, 255u);
    // The anchor and offset are rounded together before the spacing is added; regrouping the terms
    // can change the result's last bits.
    const f32 tx = F(g, static_cast<f64>(F(g, static_cast<f64>(ax) + g[kCountOffsetX])) +
                            static_cast<f64>(g[kItemSpacing]) * i);
    const f32 ty = F(g, static_cast<f64>(ay) - g[kCountOffsetY]);
    g.Call(sym::game::TextPrintBox, text, tx, ty, 0.1f, TextBoxHeight(g), kFont);
    // Puts the draw colour back to white so that the count's colour does not carry over to later
    // drawing.
    g.Call(sym::game::SetDrawColour, 255u, 255u, 255u, 255u);
  }
}

}  // namespace

// Prepares the two widgets alone; the counter's own fields get their values in
// PrepareSharedWidgets.
u32 HudCounterInit(Env& g, Guest<HudCounter> self) {
  const HudCounter c = g[self];
  g.Call(sym::game::InitSpriteDefaults, c.picture().Address());
  g.Call(sym::game::InitSpriteDefaults, c.digit().Address());
  return self.address;
}

// Has to run before the first HudUpdate, which wraps counter A's frame at frames(): with 0 there,
// the picture would never leave frame 0.
void PrepareSharedWidgets(Env& g) {
  const Hud hud = g[kHud];
  const HudCounter a = hud.counter_a();
  a.visible() = 0;
  a.step_updates() = 1;
  a.frames() = kCounterFrames;
  a.clock() = 0;
  a.value() = 0;
  const HudCounter c = hud.counter_c();
  c.visible() = 0;
  c.value() = 0;
  // Clears the frame count and the frame in one store. Counter C thus has no count of its own, and
  // HudUpdate wraps it by counter A's.
  c.frame_word() = 0;
  c.step_updates() = kCounterCSteps;
  for (const Drawable& w : {a.picture(), a.digit(), c.picture(), c.digit(), hud.timer_digit(),
                            hud.items()[0], hud.items()[1], hud.items()[2]}) {
    g.Call(sym::game::WidgetSetValue, w.Address(), kHudSlot);
  }
  const u8 timer[] = {255, 125, 125, 255};
  Colour(hud.timer_digit(), timer);
  constexpr f32 kItemRects[][2] = {{23, 15}, {27, 15}, {28, 4}};
  for (u32 i = 0; i < Hud::kItems; ++i) {
    g.Call(sym::game::WidgetPlaceSprite, hud.items()[i].Address(), 0.0f, 0.0f, kItemRects[i][0],
           kItemRects[i][1], 4.0f, 4.0f);
  }
  g.Call(sym::game::WidgetSetValue, hud.demo_label().Address(), kHudSlot);
  g.Call(sym::game::WidgetPlaceSprite, hud.demo_label().Address(), 0.6f, 0.1f, 18.0f, 23.0f, 13.0f,
         3.0f);
}

// Writes counter A's value directly, where HudUpdate moves it by one per step: going from 0 to 50
// that way takes at least 1500 ms. Modes other than 0 to 30, 32 and 33 leave the value alone.
void OptionsSelectByMode(Env& g) {
  const Hud hud = g[kHud];
  hud.counter_a().visible() = 1;
  hud.counter_c().visible() = 1;
  DrawFrameScaled(g, 0.68f, 0.81f);
  DrawFrameDefault(g, 0.08f, 0.81f);
  g.Call(sym::game::SetGlobalPair, Bits(0.65f), Bits(0.07f));
  g[kItemHighlight] = 0;
  const u32 mode = Mode(g);
  const Guest<ActorRecord> player = CurrentActor(g);
  if (LevelMode(mode)) {
    // Without a player the value stays.
    if (player.address != 0) hud.counter_a().value() = u16{g[player].collected()};
  } else if (mode == 0 || ProgressMode(mode)) {
    hud.counter_a().value() = static_cast<u16>(g[CurrentShell(g)].state().points());
  }
}

// Places the picture without drawing it. The stored position is what HudUpdate passes back in on
// each update, so that a new frame takes effect, and where DrawCounter draws. Frame 3 sets u to
// 12.
void DrawFrameScaled(Env& g, f32 x, f32 y) {
  const HudCounter a = g[kHud].counter_a();
  g.Store<f32>(kHudPosA, x);
  g.Store<f32>(kHudPosA + 4, y);
  const f32 u = static_cast<f32>(4 * u32{a.frame()});
  g.Call(sym::game::WidgetPlaceSprite, a.picture().Address(), x, y, u, 4.0f, 4.0f, 4.0f);
}

// The source rectangle is fixed, so only the position varies between calls.
void DrawFrameDefault(Env& g, f32 x, f32 y) {
  const HudCounter c = g[kHud].counter_c();
  g.Store<f32>(kHudPosC, x);
  g.Store<f32>(kHudPosC + 4, y);
  g.Call(sym::game::WidgetPlaceSprite, c.picture().Address(), x, y, 0.0f, 8.0f, 4.0f, 4.0f);
}

void HudUpdate(Env& g) {
  const Hud hud = g[kHud];
  const u32 dt = ScreenFrameTime(g);
  const u32 mode = Mode(g);
  // Comes before the early returns, so the timer's text keeps running without a player or with the
  // counters hidden.
  if (g[kHudStyle] == kTimerStyle && LevelMode(mode)) UpdateTimer(g);
  const Guest<ActorRecord> player = CurrentActor(g);
  const HudCounter a = hud.counter_a();
  if (a.visible() != 0) {
    a.clock() = a.clock() + dt;
    // The clock restarts from 0 and drops any excess, with one step at most per update: updates of
    // 30 ms advance the frame on every third, after 90 ms.
    if (a.clock() >= kFrameMs) {
      a.clock() = 0;
      a.frame() = static_cast<u8>(a.frame() + 1);
      if (a.frame() >= a.frames()) a.frame() = 0;
    }
    DrawFrameScaled(g, g.Load<f32>(kHudPosA), g.Load<f32>(kHudPosA + 4));
    // Ends the whole update, not just counter A's part, so kNoPlayerValue is reached only while
    // counter A is hidden.
    if (player.address == 0) return;
    if (LevelMode(mode)) {
      g[kHudTargetA] = g[player].collected();
    } else if (ProgressMode(mode)) {
      g[kHudTargetA] = static_cast<u16>(g[CurrentShell(g)].state().points());
    }
    g[kHudCountClock] = g[kHudCountClock] + dt;
    if (g[kHudCountClock] > kCountStepMs) {
      g[kHudCountClock] = 0;
      const u16 target = g[kHudTargetA];
      // After this line the value is at most the target, so the next one cannot undo the step.
      if (a.value() < target) a.value() = static_cast<u16>(a.value() + 1);
      if (a.value() > target) a.value() = static_cast<u16>(a.value() - 1);
    }
  }
  const HudCounter c = hud.counter_c();
  if (c.visible() == 0) return;
  c.clock() = c.clock() + 1;
  // Counts updates, not milliseconds: with 6 here the frame advances on every sixth update,
  // however long they are.
  if (c.clock() >= static_cast<u32>(s32{c.step_updates()})) {
    c.clock() = 0;
    c.frame() = static_cast<u8>(c.frame() + 1);
    if (c.frame() >= a.frames()) c.frame() = 0;
  }
  DrawFrameDefault(g, g.Load<f32>(kHudPosC), g.Load<f32>(kHudPosC + 4));
  if (player.address == 0) {
    c.value() = kNoPlayerValue;
  } else if (LevelMode(mode)) {
    c.value() = g[player].word326();
  } else if (ProgressMode(mode)) {
    c.value() = static_cast<u16>(g[CurrentShell(g)].state().restarts());
  }
  const u32 panel = g.Load<u32>(kRequestRecord);
  // An open panel of any kind holds back the item input, whereas TutorialShown also asks for kind
  // 8.
  const bool panel_idle =
      panel == 0 || g[Guest<MessagePanel>{panel}].state() == MessagePanel::kIdle;
  // The items need a player to use them.
  if (g[kHudStyle] == kItemRowStyle && panel_idle && !ItemlessMode(mode) && player.address != 0) {
    ItemInput(g, player);
  }
}

void HudDraw(Env& g) {
  const Hud hud = g[kHud];
  if (const Guest<GameStateRecord> attract = CurrentGameState(g)) {
    const u32 state = g[attract].state_code();
    if (state >= kAttractPlaying && state <= kAttractEnd) {
      g.Call(sym::game::WidgetDraw, hud.demo_label().Address());
      return;
    }
  }
  g.Call(sym::game::SetSharedInt, s32{0});
  if (hud.counter_a().visible() != 0) DrawCounter(g, hud.counter_a(), kHudPosA);
  if (hud.counter_c().visible() != 0) DrawCounter(g, hud.counter_c(), kHudPosC);
  const u32 mode = Mode(g);
  // In style 2 outside modes 1 to 30 HudUpdate writes no timer text, and drawing goes on to the
  // items instead.
  if (g[kHudStyle] == kTimerStyle && LevelMode(mode)) {
    DrawTimer(g, hud);
    return;
  }
  if (ItemlessMode(mode)) return;
  const Guest<ActorRecord> player = CurrentActor(g);
  // Both calls set the position and mode of the same item widget before drawing it, so one widget
  // can appear twice in a frame: enlarged here, then in its place in the row.
  if (player.address != 0 && g[player].effect_mode() != 0) DrawItemInUse(g, hud, g[player]);
  DrawItemRow(g, hud);
  g.Call(sym::game::SetSharedInt, s32{1});
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::HudCounterInit),
    QV_SYMBOL_ROW(Cdecl, game::PrepareSharedWidgets),
    QV_SYMBOL_ROW(Cdecl, game::OptionsSelectByMode),
    QV_SYMBOL_ROW(Cdecl, game::DrawFrameScaled),
    QV_SYMBOL_ROW(Cdecl, game::DrawFrameDefault),
    QV_SYMBOL_ROW(Cdecl, game::HudUpdate),
    QV_SYMBOL_ROW(Cdecl, game::HudDraw),
};
// clang-format on

}  // namespace
}  // namespace qv::game
