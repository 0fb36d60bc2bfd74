/*
 * Draws an open prompt in one pass, with the box's size settled before the first draw call. The
 * longest shown label picks a width, the title's length over that width picks a base height, and
 * the second text, the items and the title's line feeds add lines to it. The box goes down first,
 * then the second text, the title and the items over it. These steps share the engine's current
 * slot, draw colour and shared integer, so their order matters.
 */
#include "game/frontend/prompt_drawing.h"

#include <array>

#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/transforms/engine_float.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/frontend/image_data.h"
#include "game/frontend/widgets.h"
#include "game/levels/image_data.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u8 kMostItems = 3;
constexpr u8 kLineFeed = 10;
constexpr u8 kSecondTextSlot = 6;
constexpr u8 kTitleSlot = 4;
constexpr u8 kItemSlot = 6;
constexpr u8 kPromptFontSet = 4;

// The box's locals: two rectangles and two corner-colour records; the items' a rectangle
// and a corner-colour record.
constexpr u32 kBoxLocalBytes = 64;
constexpr u32 kItemsLocalBytes = 32;
constexpr u32 kRectBytes = 16;
constexpr u32 kColourBytes = 16;

Real Image(const Env& g, Guest<f32> value) {
  return Load(g, g[value]);
}

// (K1 - size) / K2: where a box of the size begins.
Real BoxStart(const Env& g, Real size) {
  return (Image(g, kFloatOne) - size) / Image(g, kGridPitchMargin);
}

bool IsEmpty(Env& g, u32 text) {
  return g.Call(EngineStrings(g).length(), text) == 0;
}

void Colour(Env& g, u32 r, u32 green, u32 b, u32 a) {
  g.Call(sym::game::SetDrawColour, r, green, b, a);
}

std::array<u32, 3> Labels(const FrontEndScreen& s) {
  return {s.prompt_label0().Address(), s.prompt_label1().Address(), s.prompt_label2().Address()};
}

// Steps at 17, 23 and 27 characters; with no items the longest is 0 and the box takes 0.6.
f32 WidthByLongestLabel(u8 longest) {
  if (longest < 17) return 0.6f;
  if (longest <= 22) return 0.7f;
  if (longest <= 26) return 0.74f;
  return 0.8f;
}

// The box's height by the title's length in box widths; a long title can widen the box.
f32 HeightByTitle(const Env& g, s32 n, f32& width) {
  // Decided before a branch below can change the width. For n from 46 to 60 it picks between 0.23
  // and 0.26; from 81 to 110 the height is 0.3 either way, but a narrow box is set to 0.6 wide.
  const bool narrow = Load(g, width).value() < Image(g, kBodyRingShrink).value();
  f32 height = 0.0f;
  if (n < 46) return 0.2f;
  if (n <= 60) height = 0.23f;
  if (n <= 80) return narrow ? height : 0.26f;
  if (n <= 110) {
    if (narrow) width = 0.6f;
    return 0.3f;
  }
  if (n <= 130) return 0.33f;
  if (n <= 150) return 0.38f;
  if (n <= 200) return 0.44f;
  if (n <= 230) return 0.48f;
  if (n > 300) width = 0.8f;
  return 0.55f;
}

}  // namespace

void DrawPrompt(Env& g, Guest<FrontEndScreen> self) {
  const FrontEndScreen s = g[self];
  const u8 count = s.prompt_count();
  if (count > kMostItems) return;
  const u32 title = s.prompt_title().Address();
  const u32 second = s.prompt_second().Address();
  const u32 title_length = GuestStrlen(g, title);
  const std::array<u32, 3> labels = Labels(s);
  u8 longest = 0;
  for (u8 i = 0; i < count; ++i) {
    const u8 length = static_cast<u8>(GuestStrlen(g, labels[i]));
    if (length > longest) longest = length;
  }
  s32 line_feeds = 0;
  for (u32 i = 0; i < title_length; ++i) {
    if (g.Load<u8>(title + i) == kLineFeed) ++line_feeds;
  }

  f32 width = WidthByLongestLabel(longest);
  const Real per_width =
      Real(g.ctx, static_cast<f64>(static_cast<s32>(title_length))) / Load(g, width);
  const s32 n = static_cast<s32>(Ftol(per_width.value()));
  // n comes from the width before this call and is not worked out again if the call changes it:
  // 181 characters at 0.6 give n = 301, and the box goes on at 0.8 wide.
  f32 height = HeightByTitle(g, n, width);

  const Real line = Image(g, kPromptLineHeight);
  const bool has_second = !IsEmpty(g, second);
  // With a base of 0.2, a margin of 0.25 and a line of 0.125, a second text, three items and two
  // line feeds add six lines, so the height ends at 1.2.
  height = (Load(g, height) + Image(g, kPromptHeightMargin)).Single();
  if (has_second) height = (Load(g, height) + line).Single();
  height = (Load(g, height) + line * static_cast<f64>(static_cast<s8>(count))).Single();
  if (line_feeds > 0) height = (Load(g, height) + line * static_cast<f64>(line_feeds)).Single();

  g.Call(sym::game::DrawPromptBox, self.address, width, height);
  // DrawPromptItems sets this back to 0 when it has items; with a count of 0 it returns early and
  // the 1 stays.
  g.Call(sym::game::SetSharedInt, s32{1});
  g.Call(sym::game::SelectSlotIfPresent, kPromptFontSet);

  const Real w = Load(g, width);
  const Real h = Load(g, height);
  const Real inset = Image(g, kPanelRowTextY);
  const f32 x = (inset + BoxStart(g, w)).Single();
  const f32 y = (inset + BoxStart(g, h)).Single();
  const f32 text_width = (w - Image(g, kWaveRiseEnd)).Single();
  const Real text_height = h - Image(g, kPromptTextInset);
  if (has_second) {
    // Other choices leave the draw colour as it stands; white is set again after the text.
    switch (s.prompt_colour()) {
      case 0:
        Colour(g, 255, 255, 0, 255);
        break;
      case 1:
        Colour(g, 200, 50, 50, 255);
        break;
      case 2:
        Colour(g, 50, 200, 50, 255);
        break;
      default:
        break;
    }
    g.Call(sym::game::TextPrintBox, second, x, y, text_width, text_height.Single(),
           kSecondTextSlot);
    Colour(g, 255, 255, 255, 255);
  }
  Colour(g, 255, 255, 55, 255);
  if (!IsEmpty(g, title)) {
    // Both texts start at the same point; the title's area loses one line of height when there is
    // a second text.
    const Real below_second = has_second ? text_height - line : text_height - 0.0;
    g.Call(sym::game::TextPrintBox, title, x, y, text_width, below_second.Single(), kTitleSlot);
  }
  Colour(g, 200, 255, 200, 255);
  g.Call(sym::game::DrawPromptItems, self.address, width, height);
  Colour(g, 255, 255, 255, 255);
  g.Call(sym::game::SelectSlotIfPresent, u8{0});
}

// Gives back DrawPrompt's function instead of calling it; the Forward row below carries the call
// on there.
GuestFn<void(u32), Convention::kThiscall> ScreenDrawPrompt(Env&, u32) {
  return sym::game::DrawPrompt.fn();
}

// With 1 and 2 in the image's two constants, a width of 0.6 starts at (1 - 0.6) / 2 = 0.2, which
// leaves 0.2 on the far side.
void DrawPromptBox(Env& g, u32 self, f32 width, f32 height) {
  const f32 x = BoxStart(g, Load(g, width)).Single();
  const f32 y = BoxStart(g, Load(g, height)).Single();
  DrawFramedBox(g, self, x, y, width, height);
}

void DrawFramedBox(Env& g, u32 self, f32 x, f32 y, f32 width, f32 height) {
  GuestFrame frame(g, self, kBoxLocalBytes);
  // Four 16-byte records at offsets 16 apart: none overlaps the next, and together they take the
  // 64 bytes asked for.
  const Guest<CornerColours> fill{frame.Local(20, kColourBytes)};
  const Guest<CornerColours> edge{frame.Local(36, kColourBytes)};
  const Guest<WidgetRect> box{frame.Local(52, kRectBytes)};
  const Guest<WidgetRect> outline{frame.Local(68, kRectBytes)};
  WidgetSetCornerColours(g, fill, 116, 116, 166, 220);
  const CornerColours e = g[edge];
  for (u32 corner = 0; corner < 4; ++corner) {
    const bool top = corner < 2;
    e.bytes()[4 * corner + 0] = top ? 212 : 127;
    e.bytes()[4 * corner + 1] = top ? 221 : 148;
    e.bytes()[4 * corner + 2] = top ? 246 : 233;
    e.bytes()[4 * corner + 3] = 255;
  }
  WidgetSetRect(g, box, x, y, width, height);
  WidgetSetRect(g, outline, x, y, width, height);
  g.Call(sym::game::DrawWidgetGraphics, box.address, fill.address, 0.0f);
  g.Call(sym::game::DrawTextBlock, outline.address, 0.02f, edge.address, 0.02f);
}

void DrawPromptItems(Env& g, Guest<FrontEndScreen> self, f32 width, f32 height) {
  const FrontEndScreen s = g[self];
  // Only 0 returns here. DrawPrompt has already turned away counts above 3, so a direct caller
  // must keep to 0 to 3 itself.
  const s32 count = static_cast<s8>(u8{s.prompt_count()});
  if (count == 0) return;
  GuestFrame frame(g, self.address, kItemsLocalBytes);
  const Guest<CornerColours> colours{frame.Local(20, kColourBytes)};
  const Guest<WidgetRect> bar{frame.Local(36, kRectBytes)};
  const Real line = Image(g, kPromptLineHeight);
  const Real one = Image(g, kFloatOne);
  const Real top = Image(g, kPanelRowTextY) + BoxStart(g, Load(g, height));

  // The pulse byte that StepPrompt moves goes in as the fourth component, so the bar's opacity
  // swings.
  WidgetSetCornerColours(g, colours, 147, 168, 255, g[kPromptPulse]);
  // The same count - 1 - index places the labels below, so the bar meets its item: with three
  // items and the cursor at 0 it sits two lines from the top line.
  const s32 bar_lines = count - 1 - s32{s.prompt_cursor()};
  const Real bar_x =
      Image(g, kPromptBarInset) +
      (Image(g, kPvsVisibleArea) + one - Load(g, width)) / Image(g, kGridPitchMargin);
  const Real bar_y = top + one * line * static_cast<f64>(bar_lines);
  WidgetSetRect(g, bar, bar_x.Single(), bar_y.Single(),
                (Load(g, width) - Image(g, kPromptHeightMargin)).Single(),
                (line + Image(g, kPromptBarExtra)).Single());
  g.Call(sym::game::DrawWidgetGraphics, bar.address, colours.address, 0.0f);
  g.Call(sym::game::SetSharedInt, s32{1});

  const std::array<u32, 3> labels = Labels(s);
  for (s32 i = 0; i < count && i < 3; ++i) {
    const Real item_y = top + line * static_cast<f64>(count - 1 - i);
    g.Call(sym::game::SelectSlotIfPresent, kItemSlot);
    // The shadow goes first, shifted 0.005 across and by the lift, so the white label printed next
    // at 0 lies over it.
    g.Call(sym::game::SetSharedFloatQuad, 0.005f, (item_y - Image(g, kPromptShadowLift)).Single(),
           1.0f, line.Single());
    Colour(g, 55, 55, 55, 128);
    g.Call(sym::game::TextPrint, labels[i]);
    g.Call(sym::game::SelectSlotIfPresent, kItemSlot);
    g.Call(sym::game::SetSharedFloatQuad, 0.0f, item_y.Single(), 1.0f, line.Single());
    Colour(g, 255, 255, 255, 255);
    g.Call(sym::game::TextPrint, labels[i]);
  }
  g.Call(sym::game::SetSharedInt, s32{0});
}

namespace {

// DrawFramedBox has no row and is reached as a plain C++ call. The box and the items are called
// through their entries, so a replacement there, such as a test's fake, takes effect.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::DrawPrompt),
    QV_SYMBOL_ROW(Forward, game::ScreenDrawPrompt),
    QV_SYMBOL_ROW(Thiscall, game::DrawPromptBox),
    QV_SYMBOL_ROW(Thiscall, game::DrawPromptItems),
};

}  // namespace
}  // namespace qv::game
