/*
 * Loads fonts into slots of guest memory, keeps a paint for the text colour and prints text with
 * both. TextInit creates the paint and empties the slots, LoadFonts fills them and refreshes the
 * size factors, and UnloadFonts destroys fonts and paint. TextPrint draws into the shared
 * rectangle with the selected slot's font; TextPrintBox sets that rectangle and selects the slot
 * first. Selection, rectangle, colour and handles all live in guest memory, so a call depends on
 * what earlier ones left there.
 */
#include "game/options/text.h"

#include <bit>

#include "engine/utilities/device_pixels.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/shared_settings.h"
#include "game/components/drawable.h"
#include "game/options/draw_2d.h"
#include "game/options/image_data.h"
#include "game/records/shell.h"
#include "symbols/engine/fonts.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr s8 kAllFonts = -1;
constexpr s8 kHighestWhich = 10;
// The slots with a file, and the two whose glyph spacing is set.
constexpr u32 kFontFileSlots[] = {0, 2, 4, 6};
// The stride of the file name table, which is packed by position and not by slot: slot 4 is third
// in the list, so its name lies at byte 64.
constexpr u32 kFontFileBytes = 32;
constexpr u32 kNarrowSlot = 4;
constexpr f32 kNarrowSpacing = -0.09f;
constexpr u32 kTightSlot = 6;
constexpr f32 kTightSpacing = -0.05f;
// LoadFonts refreshes the factors of slots 0 to 6 and leaves those of later slots as they were.
constexpr u32 kSizedSlots = 7;
constexpr u8 kOpaque = 255;
constexpr s8 kLowestPrintable = 32;
constexpr s8 kHighestPrintable = 122;
constexpr u8 kUnprintable = 161;
constexpr u32 kFrameObjectWord = 4;
// The x, y, w and h a quad is placed by, a widget's first 16 bytes.
constexpr u32 kPlacementBytes = 16;

Guest<u32> FontSlot(u32 slot) {
  return {kFontSlots + 4 * slot};
}
Guest<f32> FontSize(u32 slot) {
  return {kFontSizes + 4 * slot};
}

// Adds the margin in double, rounds at the guest's current precision, then narrows to float: a
// margin of 0.125 and a text of 0.25 give 0.375.
f32 MeasuredWidth(Env& g, u32 font, u32 text, f32 size) {
  const f32 width = g.Call(sym::game::TextMeasureWidth, font, text, size);
  return static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{g[kTextBoxMargin]} + width));
}

}  // namespace

// Zeroes the slots without destroying any font, so it belongs before LoadFonts.
void TextInit(Env& g) {
  // kDrawFont holds the paint, not a font. It must be set before SetDrawColour, which hands it on.
  g[kDrawFont] = g.Call(sym::game::PaintCreate);
  SetDrawColour(g, kOpaque, kOpaque, kOpaque, kOpaque);
  g.Call(sym::game::SetGlobalColour, u8{0}, u8{0}, u8{0}, u8{0});
  g.Call(sym::game::SelectSlotIfPresent, u8{0});
  g[kSharedTextValue] = 0;
  for (u32 slot = 0; slot < kFontSlotCount; ++slot) g[FontSlot(slot)] = 0;
}

void LoadFonts(Env& g, u8 which_byte) {
  // Signed, so byte 0xFF is -1 and loads all. Bytes 0x80 to 0xFE also pass the limit but match no
  // slot, which leaves just the refresh.
  const s8 which = static_cast<s8>(which_byte);
  if (which > kHighestWhich) return;
  const u32 base = g.Call(sym::game::PathJoinBase, CurrentShell(g).address);
  GuestStrcat(g, base, kFontFolderName);
  const u32 path = g.Call(sym::game::NormalizePath, base);
  g.Call(sym::game::FontSetSearchPath, path);
  for (u32 i = 0; i < std::size(kFontFileSlots); ++i) {
    const u32 slot = kFontFileSlots[i];
    if (which != kAllFonts && which != static_cast<s8>(slot)) continue;
    // A filled slot keeps its font; reading over it would lose the handle UnloadFonts needs.
    if (g[FontSlot(slot)] != 0) continue;
    g[FontSlot(slot)] = g.Call(sym::game::FontReadFile, kFontFiles + kFontFileBytes * i);
  }
  g.Call(sym::game::ReleaseIfSet, path);
  if (g[FontSlot(kNarrowSlot)] != 0) {
    g.Call(sym::game::FontSetSpacing, u32{g[FontSlot(kNarrowSlot)]}, kNarrowSpacing);
  }
  if (g[FontSlot(kTightSlot)] != 0) {
    g.Call(sym::game::FontSetSpacing, u32{g[FontSlot(kTightSlot)]}, kTightSpacing);
  }
  for (u32 slot = 0; slot < kSizedSlots; ++slot) {
    const u32 font = g[FontSlot(slot)];
    // An empty slot gets 0 rather than the factor of a font it once held.
    g[FontSize(slot)] = font != 0 ? g.Call(sym::game::FontPixelHeight, font) : 0.0f;
  }
}

// Each handle is zeroed once destroyed, so a second call finds nothing left to destroy. The size
// factors stay.
void UnloadFonts(Env& g) {
  for (u32 slot = 0; slot < kFontSlotCount; ++slot) {
    const u32 font = g[FontSlot(slot)];
    if (font == 0) continue;
    g.Call(sym::game::FontDestroy, font);
    g[FontSlot(slot)] = 0;
  }
  if (g[kDrawFont] == 0) return;
  g.Call(sym::game::PaintDestroy, u32{g[kDrawFont]});
  g[kDrawFont] = 0;
}

// Asks the font itself, not the factor LoadFonts stored for the slot.
f32 SelectedFontSize(Env& g) {
  return g.Call(sym::game::FontPixelHeight, u32{g[FontSlot(g[kSelectedFont])]});
}

// Only the low byte of each component is kept, so 256 becomes 0. The paint gets the address of the
// one stored colour four times.
void SetDrawColour(Env& g, u32 red, u32 green, u32 blue, u32 alpha) {
  const Rgba colour = g[Guest<Rgba>{kDrawColour}];
  colour.red() = static_cast<u8>(red);
  colour.green() = static_cast<u8>(green);
  colour.blue() = static_cast<u8>(blue);
  colour.alpha() = static_cast<u8>(alpha);
  g.Call(sym::game::PaintSetColours, u32{g[kDrawFont]}, kDrawColour, kDrawColour, kDrawColour,
         kDrawColour);
}

void TextPrint(Env& g, u32 text) {
  const u8 selected = g[kSelectedFont];
  const u32 font = g[FontSlot(selected)];
  if (font == 0) return;
  const f32 size = g[FontSize(selected)];
  const TextRect rect = g[kTextRect];
  if (g[kTextBackgroundOn] != 0) {
    GuestFrame frame(g, 0, kPlacementBytes + QuadColours::kSize);
    const u32 box = frame.Local(kFrameObjectWord + kPlacementBytes, kPlacementBytes);
    const u32 colours =
        frame.Local(kFrameObjectWord + kPlacementBytes + QuadColours::kSize, QuadColours::kSize);
    g.Call(sym::game::WidgetResetScale, box);
    const Rgba background = g[kTextBackground];
    g.Call(sym::game::WidgetSetCornerColours, colours, u8{background.red()}, u8{background.green()},
           u8{background.blue()}, u8{background.alpha()});
    const f32 width = MeasuredWidth(g, font, text, size);
    // The measured width replaces the caller's in the shared rectangle, so box and text get the
    // same width and the change outlasts this call.
    rect.w() = width;
    const Drawable b = g[Guest<Drawable>{box}];
    b.x() = f32{rect.x()};
    // Only the box is lifted; the text keeps the rectangle's y.
    b.y() = static_cast<f32>(cpu::ApplyPrecision(g.ctx, f64{rect.y()} - g[kTextBoxLift]));
    b.x_scale() = width;
    b.y_scale() = f32{rect.h()};
    DrawWidgetGraphics(g, Guest<Drawable>{box}, Guest<QuadColours>{colours}, 0.0f);
  }
  const f32 zero = g[kFloatZero];
  // Both must be 0: a width of 0 with a height of 0.25 is passed on unchanged.
  if (rect.w() == zero && rect.h() == zero) {
    rect.w() = MeasuredWidth(g, font, text, size);
    rect.h() = size;
  }
  g.Call(sym::game::TextDrawWrapped, font, text, size, kTextRect.address, s32{g[kSharedTextValue]},
         u32{g[kDrawFont]});
}

// An empty slot leaves the former font selected, and the text prints with that one.
void TextPrintBox(Env& g, u32 text, f32 x, f32 y, f32 w, f32 h, u8 slot) {
  g.Call(sym::game::SetSharedFloatQuad, x, y, w, h);
  g.Call(sym::game::SelectSlotIfPresent, slot);
  TextPrint(g, text);
  g.Call(sym::game::SelectSlotIfPresent, u8{0});
}

void ClearTextFlag(Env& g) {
  g[kTextFlag] = 0;
}

void TextSanitise(Env& g, u32 text) {
  for (u32 at = text;; ++at) {
    const u8 byte = g.Load<u8>(at);
    if (byte == 0) return;
    // As a signed value a byte from 0x80 up is negative and so below 32: 0xC8 is -56. The
    // replacement 161 is -95 and is rewritten as itself, so a second pass changes nothing.
    const s8 c = static_cast<s8>(byte);
    if (c < kLowestPrintable || c > kHighestPrintable) g.Store<u8>(at, kUnprintable);
  }
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TextInit),
    QV_SYMBOL_ROW(Cdecl, game::LoadFonts),
    QV_SYMBOL_ROW(Cdecl, game::UnloadFonts),
    QV_SYMBOL_ROW(Cdecl, game::SelectedFontSize),
    QV_SYMBOL_ROW(Cdecl, game::SetDrawColour),
    QV_SYMBOL_ROW(Cdecl, game::TextPrint),
    QV_SYMBOL_ROW(Cdecl, game::TextPrintBox),
    QV_SYMBOL_ROW(Cdecl, game::ClearTextFlag),
    QV_SYMBOL_ROW(Cdecl, game::TextSanitise),
};
// clang-format on

}  // namespace
}  // namespace qv::game
