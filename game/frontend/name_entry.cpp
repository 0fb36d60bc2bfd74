/*
 * Runs the name entry screen over a record in guest memory. NameEntrySetUp fills in the default
 * name, the key table and the widgets and must come first; NameEntryUpdate then turns button bits
 * into cursor moves, typing, erasing and leaving, and DrawNameEntry rebuilds the picture from the
 * same record. The text and key_indices are two parallel arrays: edits change both, because the
 * length comes from the text and the glyphs from the indices. OK opens a prompt whose answer a
 * later update reads, and accepting it copies the name to the shell's state and posts a request to
 * the front end controller.
 */
#include "game/frontend/name_entry.h"

#include <bit>

#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/transforms/engine_float.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/front_end_controller.h"
#include "game/frontend/image_data.h"
#include "game/frontend/widgets.h"
#include "game/levels/image_data.h"
#include "game/records/pad_slot.h"
#include "game/shell/shell.h"
#include "symbols/game/audio.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

using S = NameEntryScreen;

constexpr u32 kColumns = 11;
constexpr s32 kKeys = 44;
constexpr s32 kLastCharacterKey = 41;
constexpr s32 kEraseKey = 42;
constexpr s32 kOkKey = 43;
// One past the seven default characters, so the first key typed is appended; it has to stay equal
// to the default name's length.
constexpr s8 kDefaultCaret = 7;
// The tenth and last place of the name. Holding the caret here keeps name()[caret] off the
// terminator's place at index 10.
constexpr s8 kLastCaret = 9;
// One key index for each character of the default name, in order. The drawing reads these and not
// the text, so a new default name needs this list and kDefaultCaret changed with it.
constexpr u8 kDefaultKeys[] = {16, 20, 8, 11, 11, 1, 24};
constexpr u32 kClosed = 0xFF;
constexpr u8 kTwoItems = 2;
constexpr s32 kTransitionTime = 500;
constexpr u32 kPlayCue = 10;
constexpr u32 kEraseCue = 7;
constexpr u32 kMoveCue = 5;
constexpr u32 kThisScreen = 3;
constexpr u32 kMainMenu = 1;

constexpr u32 kBackBits[] = {kPadB, kPadBack};

// The confirmation prompt's text: the name and the image's text after it.
constexpr u32 kPromptTextBytes = 256;

// The widgets the set-up lays out and the drawing draws.
constexpr u32 kBackdrop = 1;
constexpr u32 kCellA = 2;
constexpr u32 kCharacterGlyph = 3;
constexpr u32 kKeyGlyph = 4;
constexpr u32 kCursor = 5;
constexpr u32 kLabelA = 6;
constexpr u32 kLabelB = 7;

// The drawing's layout: the column and row steps, the top row's y, a cell's size, the name
// positions' y, and the glyph atlas's columns.
constexpr f64 kColumnStep = 0.075;
constexpr f64 kRowStep = 0.09;
constexpr f64 kTopRowY = 0.44;
constexpr f32 kCellWidth = 0.075f;
constexpr f32 kCellHeight = 0.1f;
constexpr f32 kNameY = 0.65f;
// The atlas is 10 cells wide and the keyboard 11 keys wide, so one index gives two different
// places: key 10 ends the keyboard's top row but starts the atlas's second row.
constexpr s32 kAtlasColumns = 10;
constexpr u8 kKeyColour[4] = {91, 55, 45, 255};
constexpr u8 kCharacterColour[4] = {244, 186, 134, 255};
// The draw's locals: the backdrop's rectangle and colours, the shade's, and the caret's box.
constexpr u32 kDrawLocalBytes = 80;
// The draw's five records sit 16 apart, at 20, 36, 52, 68 and 84 in DrawFrame, and together take
// the 80 bytes above.
constexpr u32 kRecordBytes = 16;

// Passes a float's bit pattern through a u32 parameter. A plain conversion would cut 0.075 down to
// 0.
u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

// Returns a reference into guest memory, so assigning to the result moves the cursor in the record
// itself.
Ref<s32> Cursor(const S& s) {
  return s.base().second();
}

// Counts the text afresh on each call; a caller that keeps the result must adjust it after
// changing the name, as Type does.
u32 NameLength(Env& g, const S& s) {
  return g.Call(EngineStrings(g).length(), s.name().Address());
}

void Frame(Env& g, const Drawable& d, f32 x, f32 y, f32 u, f32 v, f32 width, f32 height) {
  g.Call(sym::game::WidgetPlaceSprite, d.Address(), x, y, u, v, width, height);
}

// The routine that opens the prompt in Type also closes it, given this mode and no text.
void ClosePrompt(Env& g, const S& s) {
  g.Call(sym::game::BuildQuitMenuLabels, s.Address(), kClosed, 0u, 0u, 0u);
}

// The character before the caret goes, the rest of the name moving up one place.
void EraseBeforeCaret(Env& g, Guest<S> self, u32 n) {
  const S s = g[self];
  const s32 k = s.caret();
  // Needs a caret above 0 and a name that is not empty, which both callers check, since it writes
  // to i - 1. With "ABCD" and caret 2, C moves to place 1 and D to place 2, leaving "ACD" and
  // caret 1.
  for (s32 i = k; i < static_cast<s32>(n); ++i) {
    s.name()[i - 1] = s.name()[i];
    s.key_indices()[i - 1] = s.key_indices()[i];
  }
  // Cuts off the last character, which the loop has already copied down. Its key index stays
  // behind, unseen because the drawing stops at the text's length.
  s.name()[n - 1] = 0;
  s.caret() = static_cast<s8>(k - 1);
  NameEntryPlayKeyCue(g, self, 1);
}

// Left and right wrap within a row, up and down within a column. From a cursor in 0 to 43 the
// wraps stay in range, so the clamps matter just for one that starts outside: 44 moved right gives
// 45 and then 43.
s32 MoveCursor(u32 bit, s32 c) {
  switch (bit) {
    case kPadLeft:
      // From column 0 to the row's last key: 22 goes to 32.
      c = c % static_cast<s32>(kColumns) != 0 ? c - 1 : c + 10;
      return c < 0 ? 0 : c;
    case kPadRight:
      c = (c + 1) % static_cast<s32>(kColumns) != 0 ? c + 1 : c - c % static_cast<s32>(kColumns);
      return c >= kKeys ? kOkKey : c;
    case kPadUp:
      // From the top row down three rows of 11: 3 goes to 36.
      c = c >= 11 ? c - 11 : c + 33;
      return c < 0 ? 0 : c;
    default:  // down
      c = c >= 33 ? c - 33 : c + 11;
      return c >= kKeys ? kOkKey : c;
  }
}

// The confirm button on the key under the cursor.
void Type(Env& g, Guest<S> self) {
  const S s = g[self];
  u32 n = NameLength(g, s);
  s32 c = Cursor(s);
  const s32 caret = s.caret();
  // Keys 42 and 43 carry no character and fall through to the erase and OK tests below.
  if (c >= 0 && c <= kLastCharacterKey) {
    // A full name is overwritten in place: the caret stays and no cue plays.
    if (n == S::kNameLength) {
      s.name()[caret] = s.keys()[c];
      s.key_indices()[caret] = static_cast<u8>(c);
    } else if (n < S::kNameLength) {
      // The shift below moves the characters but not the terminator, whose old place is about to
      // be filled.
      s.name()[n + 1] = 0;
      // Works from the end down so that each character is read before it is overwritten. "ACD"
      // with caret 1 and key B moves D to 3 and C to 2, then puts B at 1.
      for (s32 i = static_cast<s32>(n) - 1; i >= caret; --i) {
        s.name()[i + 1] = s.name()[i];
        s.key_indices()[i + 1] = s.key_indices()[i];
      }
      s.name()[caret] = s.keys()[c];
      s.key_indices()[caret] = static_cast<u8>(c);
      s.caret() = static_cast<s8>(caret + 1 > kLastCaret ? kLastCaret : caret + 1);
      // Sets the local c as well as the stored cursor, so the OK test below passes in this same
      // press and the prompt opens at once.
      if (++n == S::kNameLength) Cursor(s) = c = kOkKey;
      g.Call(sym::game::PlaySoundCue6);
    }
  }
  if (c == kEraseKey && n > 0 && s.caret() > 0) EraseBeforeCaret(g, self, n);
  // An empty name cannot be confirmed.
  if (c == kOkKey && n > 0) {
    GuestFrame frame(g, self.address, kPromptTextBytes);
    const u32 text = frame.Local(4 + kPromptTextBytes, kPromptTextBytes);
    // The copy must come before the suffix, which is appended to the text already in the buffer.
    g.Call(EngineStrings(g).copy(), text, s.name().Address());
    GuestStrcat(g, text, kNameConfirmSuffix);
    g.Call(sym::game::BuildQuitMenuLabels, self.address, u32{kTwoItems}, text, 0u, 0u);
    g.Call(sym::game::PlaySoundCue1, 0u);
    // A match just adds a cue; the prompt opens as it does for other names.
    if (GuestStrcmp(g, s.name().Address(), kAllStagesName) == 0) {
      g.Call(sym::game::PlaySoundCueFlagged);
    }
  }
}

void Leave(Env& g, u32 action, u32 parameter) {
  g.Call(sym::game::SetTransitionState, kTransitionTime, s32{0});
  g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kThisScreen, action,
         kMainMenu, parameter);
}

// The atlas cell of key k: row k / 10, column k mod 10, four corners of cell size K.
void SetGlyph(Env& g, u32 params, s32 k) {
  const Real size = Load(g, g[kGlyphCellSize]);
  // Key 43 is row 4, column 3; with a cell size of 0.125 it spans 0.375 to 0.5 across and 0.5 to
  // 0.625 down.
  const s32 r = k / kAtlasColumns;
  const s32 c = k % kAtlasColumns;
  const u32 left = Bits((size * static_cast<f64>(c)).Single());
  const u32 right = Bits((size * static_cast<f64>(c + 1)).Single());
  const u32 top = Bits((size * static_cast<f64>(r)).Single());
  const u32 bottom = Bits((size * static_cast<f64>(r + 1)).Single());
  // Corners go round from left bottom to right bottom, right top and left top.
  g.Call(sym::game::WidgetSetParams, params, left, bottom, right, bottom, right, top, left, top);
}

void Quad(Env& g, const Drawable& d, f32 x, f32 y) {
  g.Call(sym::game::ForwardSetQuad, d.Address(), Bits(x), Bits(y), Bits(kCellWidth),
         Bits(kCellHeight));
}

void Draw(Env& g, const Drawable& d) {
  g.Call(sym::game::WidgetDraw, d.Address());
}

// x of name position i.
f32 NameX(Env& g, s32 i) {
  return (Load(g, g[kNameFirstX]) + Load(g, g[kNameStepX]) * static_cast<f64>(i)).Single();
}

void DrawFrame(Env& g, Guest<S> self, const GuestFrame& frame, const Real& left) {
  const S s = g[self];
  const auto w = [&](u32 k) { return Drawable(s.widgets()[k]); };
  const u32 screen = frame.Local(20, kRecordBytes);
  const Guest<CornerColours> colours{frame.Local(36, kRecordBytes)};
  DrawScreenGradient(g, screen, colours);
  Draw(g, w(kBackdrop));
  g.Call(sym::game::PanelBoxDraw, s.name_box().Address());

  const u32 shade = frame.Local(52, kRecordBytes);
  const Guest<CornerColours> shade_colours{frame.Local(68, kRecordBytes)};
  g.Call(sym::game::WidgetSetRect, shade, 0.08f, 0.62f, 0.84f, 0.1875f);
  g.Call(sym::game::WidgetSetCornerColours, shade_colours.address, u8{0}, u8{0}, u8{0}, u8{80});
  g.Call(sym::game::DrawWidgetGraphics, shade, shade_colours.address, 0.0f);
  g.Call(sym::game::PanelBoxDraw, s.keyboard_box().Address());

  const s32 cursor = Cursor(s);
  const s32 row = cursor / static_cast<s32>(kColumns);
  const s32 column = cursor % static_cast<s32>(kColumns);
  // The cursor is the selected key's place plus two offsets read from guest memory. Key 43 is
  // column 10, row 3, so x gains 0.75 and y loses 0.27.
  const Real x = Load(g, g[kDebugMenuDragScale]) + left +
                 left.Constant(kColumnStep) * static_cast<f64>(column);
  const Real y =
      Load(g, g[kKeyCursorOffsetY]) + kTopRowY - left.Constant(kRowStep) * static_cast<f64>(row);
  g.Call(sym::game::ForwardSetValues, w(kCursor).Address(), Bits(x.Single()), Bits(y.Single()));
  Draw(g, w(kCursor));

  const Drawable key = w(kKeyGlyph);
  // One widget serves the 44 keys, so its cell, place and colour are set and drawn key by key.
  for (s32 k = 0; k < kKeys; ++k) {
    SetGlyph(g, key.tex_coords().Address(), k);
    const Real key_x =
        left + left.Constant(kColumnStep) * static_cast<f64>(k % static_cast<s32>(kColumns));
    const Real key_y = left.Constant(kTopRowY) -
                       left.Constant(kRowStep) * static_cast<f64>(k / static_cast<s32>(kColumns));
    Quad(g, key, key_x.Single(), key_y.Single());
    g.Call(sym::game::WidgetSetColourA, key.Address(), kKeyColour[0], kKeyColour[1], kKeyColour[2],
           kKeyColour[3]);
    Draw(g, key);
  }

  const f32 caret_x = NameX(g, s.caret());
  const u32 caret_box = frame.Local(84, kRecordBytes);
  g.Call(sym::game::WidgetResetScale, caret_box);
  g.Call(sym::game::SetMemberQuad, caret_box, Bits(caret_x), Bits(kNameY), Bits(kCellWidth),
         Bits(kCellHeight));
  g.Call(sym::game::QuadColoursSetWhite, caret_box);
  // The marker shares NameX with the glyphs, so it lines up with the character at the caret.
  g.Call(sym::game::ForwardSetValues, w(kCellA).Address(), Bits(caret_x), Bits(kNameY));
  Draw(g, w(kCellA));

  const Drawable glyph = w(kCharacterGlyph);
  if (NameLength(g, s) != 0) {
    for (s32 i = 0; static_cast<u32>(i) < NameLength(g, s); ++i) {
      // The cell follows the stored key index, not the character in the text.
      SetGlyph(g, glyph.tex_coords().Address(), static_cast<s8>(s.key_indices()[i]));
      for (u32 b = 0; b < 4; ++b) glyph.colour()[b] = kCharacterColour[b];
      Quad(g, glyph, NameX(g, i), kNameY);
      Draw(g, glyph);
    }
  }
  g.Call(sym::game::DrawPrompt, self.address);
  g.Call(sym::game::FrontEndDrawPanels, s.panels().Address());
}

}  // namespace

void DrawNameEntry(Env& g, Guest<NameEntryScreen> self) {
  {
    GuestFrame frame(g, self.address, kDrawLocalBytes);
    // The x of the keyboard's first column. With inputs 1, 2 and 2 it is (1 - 2 x 0.075) / 2 =
    // 0.425.
    const Real left = (Load(g, g[kFloatOne]) - Load(g, g[kFinaleTargetLowering]) * kColumnStep) /
                      Load(g, g[kGridPitchMargin]);
    if (g.Call(sym::game::ScreenGetState, self.address) != 0) DrawFrame(g, self, frame, left);
  }
  g.Call(sym::game::SetSharedFloatQuad, 0.1f, 0.1f, 0.5f, 0.1f);
}

void NameEntrySetUp(Env& g, Guest<NameEntryScreen> self) {
  const S s = g[self];
  s.base().first() = 0;
  Cursor(s) = 0;
  s.input_off() = 0;
  s.word2740() = 1;
  s.base().step() = 0;
  s.caret() = kDefaultCaret;
  const auto copy = EngineStrings(g).copy();
  g.Call(copy, s.name().Address(), kEmptyPathText);
  g.Call(copy, s.keys().Address(), kNameEntryKeys);
  for (u32 i = 0; i < S::kNameLength; ++i) s.key_indices()[i] = 0;
  // Overwrites the first seven of the ten places just cleared, so places 7 to 9 stay 0.
  for (u32 i = 0; i < sizeof kDefaultKeys; ++i) s.key_indices()[i] = kDefaultKeys[i];
  g.Call(copy, s.name().Address(), kDefaultEntryName);

  g.Call(sym::game::PanelBoxSetup, s.name_box().Address(), u8{7}, 0.05f, 0.57f, u8{9}, u8{2}, u8{0},
         u8{0}, u8{8}, u8{4}, 1u, u8{2}, u8{5}, u8{8}, u8{4});
  g.Call(sym::game::PanelBoxSetup, s.keyboard_box().Address(), u8{7}, 0.065f, 0.16f, u8{35}, u8{12},
         u8{0}, u8{5}, u8{2}, u8{1}, 1u, u8{2}, u8{5}, u8{8}, u8{4});

  const auto w = [&](u32 k) { return Drawable(s.widgets()[k]); };
  for (u32 k = kCellA; k <= kCursor; ++k) g.Call(sym::game::WidgetSetValue, w(k).Address(), 23);
  Frame(g, w(kCursor), 0.0f, 0.0f, 12.0f, 12.0f, 3.0f, 3.0f);
  g.Call(sym::game::WidgetSetColourA, w(kCursor).Address(), u8{255}, u8{255}, u8{0}, u8{255});
  w(kCursor).mode() = 9;
  // Doubles the rate the widget holds at this point instead of setting a fixed one, so 0.75
  // becomes 1.5.
  w(kCursor).rate() = 2.0f * f32{w(kCursor).rate()};
  for (const u32 k : {kLabelA, kLabelB}) g.Call(sym::game::WidgetSetValue, w(k).Address(), 6);
  Frame(g, w(kCellA), -1.0f, -1.0f, 15.03f, 12.0f, 3.0f, 3.0f);
  w(kCellA).colour()[2] = 0;
  w(kCellA).mode() = 5;
  Frame(g, w(kLabelA), 0.24f, 0.32f, 4.0f, 8.0f, 9.0f, 3.0f);
  w(kLabelA).rate() = 1.0f;
  Frame(g, w(kLabelB), 0.55f, 0.32f, 13.0f, 8.0f, 9.0f, 3.0f);
  w(kLabelB).rate() = 1.0f;
  g.Call(sym::game::WidgetSetValue, w(kBackdrop).Address(), 23);
  Frame(g, w(kBackdrop), 0.2125f, 0.83f, 0.0f, 23.0f, 23.0f, 3.3f);
  for (const u32 row : {3u, 0u, 1u, 4u}) {
    g.Call(sym::game::FrontEndPlaceItems, s.panels().Address(), row, row);
  }
}

// The button tests are independent and run in this order, so several bits in one update each act.
// A direction pressed together with A moves first, and A then works on the new key.
void NameEntryUpdate(Env& g, Guest<NameEntryScreen> self) {
  const S s = g[self];
  g.Call(sym::game::StepPrompt, self.address);
  const u32 e = g[CurrentShell(g)].buttons();
  // 0 accepts the name and 1 goes back to editing; other values mean there is no answer to handle.
  switch (s.base().prompt_result()) {
    case 0:
      ClosePrompt(g, s);
      g.Call(sym::game::SetTransitionState, kTransitionTime, s32{0});
      g.Call(EngineStrings(g).copy(), g[CurrentShell(g)].state().text().Address(),
             s.name().Address());
      g.Call(sym::game::PostFrontEndRequest, kFrontEndController.address, kThisScreen, 1u,
             kMainMenu, 2u);
      break;
    case 1:
      ClosePrompt(g, s);
      break;
    default:
      break;
  }
  // Placed after the prompt's handling, so the prompt still steps and is answered while input is
  // off.
  if (s.input_off() != 0) return;
  for (const u32 back : kBackBits) {
    if ((e & back) == 0) continue;
    Leave(g, 2, 0);
    g.Call(sym::game::PlaySoundCue2);
  }
  for (const u32 bit : {kPadLeft, kPadRight, kPadUp, kPadDown}) {
    if ((e & bit) == 0) continue;
    Cursor(s) = MoveCursor(bit, Cursor(s));
    s.widgets()[kCursor].restart() = 1;
    NameEntryPlayKeyCue(g, self, 0);
  }
  if ((e & kPadX) != 0) {
    // X erases from wherever the key cursor is, under the same two conditions as the erase key.
    const u32 n = NameLength(g, s);
    if (s.caret() > 0 && n > 0) EraseBeforeCaret(g, self, n);
  }
  if ((e & kPadA) != 0) Type(g, self);
  // Comes after the A test, so Start just moves to OK and a later A press confirms.
  if ((e & kPadStart) != 0) Cursor(s) = kOkKey;
  if ((e & kPadLeftTrigger) != 0) s.caret() = static_cast<s8>(s.caret() > 0 ? s.caret() - 1 : 0);
  if ((e & kPadRightTrigger) != 0) {
    const s32 n = static_cast<s32>(NameLength(g, s));
    s32 caret = s.caret() + 1;
    // The caret may stand one past the last character, where the next one is appended, but not
    // past place 9: three characters allow 3, ten allow 9.
    if (caret > n) caret = n;
    if (caret > kLastCaret) caret = kLastCaret;
    s.caret() = static_cast<s8>(caret);
  }
}

// The screen argument is not used, though callers still pass it and the Thiscall row below
// registers the function with it.
void NameEntryPlayKeyCue(Env& g, Guest<NameEntryScreen>, u32 flag) {
  g.Call(sym::game::PostAudioCommand, kPlayCue, flag != 0 ? kEraseCue : kMoveCue, 0u, 0u);
}

namespace {

// Ties these functions to their guest symbols, the way the tests reach the set-up, the update and
// the drawing.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::NameEntrySetUp),
    QV_SYMBOL_ROW(Thiscall, game::NameEntryUpdate),
    QV_SYMBOL_ROW(Thiscall, game::NameEntryPlayKeyCue),
    QV_SYMBOL_ROW(Forward, game::ScreenGetStateFwdH),
    QV_SYMBOL_ROW(Thiscall, game::DrawNameEntry),
};

}  // namespace
}  // namespace qv::game
