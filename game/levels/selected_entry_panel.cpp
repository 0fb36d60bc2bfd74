/*
 * Draws the panel of the selected entry as a fixed sequence of guest calls that set and use shared
 * drawing state: the colour, a scale and a shared integer. The front-end object draws first, then
 * a switch may end the routine; otherwise the backdrop and title follow, and kHubEntryMode chooses
 * frames, three rows or neither. The order of calls matters, because a draw uses whatever state
 * the calls before it left. Coordinates are worked out as Real and narrowed to float where they
 * are passed on, so the sums follow the guest's precision setting. The small functions after it
 * set members of drawables and clear a two-sprite record.
 */
#include "game/levels/selected_entry_panel.h"

#include <array>
#include <bit>

#include "engine/core/string_functions.h"
#include "engine/transforms/engine_float.h"
#include "game/common/accessors.h"
#include "game/common/guest_frame.h"
#include "game/levels/image_data.h"
#include "game/records/shell.h"
#include "symbols/engine/fonts.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

// The front-end object's virtual slot the panel calls, and its member the panels draw on.
constexpr u32 kObjectSlot = 5;
constexpr u32 kObjectPanels = 656;
constexpr u32 kGroupNameBytes = 15;
constexpr u32 kPlaceNameBytes = 10;
constexpr u32 kRowBytes = 128;
constexpr u32 kRowSecondText = 64;
constexpr u32 kTableRows = 3;
constexpr u32 kFontScale = 128;
// Groups above this one are titled by the group name alone: entry 30 falls in group 7 and gets no
// place name.
constexpr s32 kLastGroupWithPlaces = 6;
constexpr u8 kAlignment = 4;
// The title's x offset of each group.
constexpr std::array<f32, 8> kGroupX = {0.09f, 0.05f, 0.085f, 0.05f, 0.03f, 0.05f, 0.03f, 0.06f};
// Held as a double, so the sum does not take in the rounding of a float 0.032.
constexpr f64 kTitleLift = 0.032;

// The locals: the corner colours, the group x table, the title and the row number.
constexpr u32 kLocalBytes = 96;
// Taken as distances down from the top of the frame, the locals meet without overlapping: corners
// 20 to 4, table 52 to 20, title 88 to 56, number 92 to 88. Enlarging one means moving those below
// it and raising kLocalBytes.
constexpr u32 kCornerOffset = 20;
constexpr u32 kCornerBytes = 16;
constexpr u32 kTableOffset = 52;
constexpr u32 kTitleOffset = 88;
constexpr u32 kTitleBytes = 32;
constexpr u32 kNumberOffset = 92;
constexpr u32 kNumberBytes = 4;

// For callees that take coordinates as plain words: the value is narrowed to float first and its
// bits are passed unchanged.
u32 Bits(Real value) {
  return std::bit_cast<u32>(value.Single());
}

void Colour(Env& g, u32 r, u32 gr, u32 b, u32 a) {
  g.Call(sym::game::SetDrawColour, r, gr, b, a);
}

void Shared(Env& g, s32 value) {
  g.Call(sym::game::SetSharedInt, value);
}

void Text(Env& g, u32 text, f32 x, Real y, f32 width, Real size) {
  g.Call(sym::game::TextPrintBox, text, x, y.Single(), width, size.Single(), kAlignment);
}
void Text(Env& g, u32 text, Real x, Real y, f32 width, Real size) {
  g.Call(sym::game::TextPrintBox, text, x.Single(), y.Single(), width, size.Single(), kAlignment);
}

}  // namespace

void DrawSelectedEntryPanel(Env& g) {
  g.Call(sym::game::OptionsApplyValues);
  // A refused allocation leaves no front-end object: its calls go, the pairing stays.
  if (const u32 object = g[kFrontEndObjectPointer]; object != 0) {
    // The object's first word is its table's address, and slot 5 is the word 20 bytes into that
    // table.
    const u32 slot = g.Load<u32>(g.Load<u32>(object) + 4 * kObjectSlot);
    g.Call(GuestFn<void(u32), Convention::kThiscall>{slot}, object);
    g.Call(sym::game::FrontEndDrawPanels, object + kObjectPanels);
  }
  g.Call(sym::game::OptionsSetDefaults);
  // Tested only once the first OptionsApplyValues has had its OptionsSetDefaults and before the
  // guest frame is opened, so returning here leaves neither half done.
  if (g[kPanelSwitch] == 0) return;

  GuestFrame frame(g, 0, kLocalBytes);
  const u32 corners = frame.Local(kCornerOffset, kCornerBytes);
  const u32 table = frame.Local(kTableOffset, 4 * kGroupX.size());
  const u32 title = frame.Local(kTitleOffset, kTitleBytes);
  const u32 number = frame.Local(kNumberOffset, kNumberBytes);

  g.Call(sym::game::OptionsApplyValues);
  g.Call(sym::game::WidgetSetCornerColours, corners, u8{150}, u8{160}, u8{180}, u8{100});
  g.Call(sym::game::DrawWidgetGraphics, kPanelWidget, corners, 0.0f);
  g.Call(sym::game::WidgetResetScale, kPanelWidgetScale);

  // The camera's scale is the common base: the backdrop, the title and the closing reset each add
  // their own term to it.
  const Real base = Load(g, g.Load<f32>(g[kViewCamera] + kFontScale));
  g.Call(sym::game::SetPositiveFloatParam, (base + Load(g, g[kPanelBackdropScale])).Single());
  g.Call(sym::game::WidgetDraw, kPanelBackdrop);
  g.Call(sym::game::SetPositiveFloatParam, (base + Load(g, g[kPanelTitleScale])).Single());
  Colour(g, 83, 207, 0, 255);
  Shared(g, 1);
  Shared(g, 0);

  // The entry's group of four and its place in the group, each kept as a byte.
  const s32 from_first = s32{g[kSelectedEntry]} - 2;
  const auto split =
      cpu::Divide<s32>(g.ctx, g.mem, s64{from_first}, 4, sym::game::DrawSelectedEntryPanel.address);
  const s32 group = static_cast<s8>(split.quotient);
  const s32 place = static_cast<s8>(split.remainder);
  const StringFunctions strings = EngineStrings(g);
  // The copy must come before the append, which extends the text already in the buffer. A group
  // name that ends within its 15 bytes and a place name within its 10 fit the 32-byte title
  // together.
  g.Call(strings.copy(), title, kEntryGroupNames + kGroupNameBytes * static_cast<u32>(group));
  if (group <= kLastGroupWithPlaces) {
    g.Call(strings.append(), title, kEntryPlaceNames + kPlaceNameBytes * static_cast<u32>(place));
  }

  // The table goes into guest locals and title_x reads its element back from there, so it has to
  // be filled first.
  for (u32 i = 0; i < kGroupX.size(); ++i) g.Store<f32>(table + 4 * i, kGroupX[i]);
  const Real origin = Load(g, g[kPanelOriginY]);
  const Real size = Load(g, g[kPanelTextSize]);
  const Real text_size = size + Load(g, g[kPvsVisibleArea]);
  // The grouping of the sum matters, since each step may round. With origin 0.1, factor 1.5 and
  // size 0.03 it gives 0.1 + 0.045 + 0.032 = 0.177.
  const Real title_y = (origin + Load(g, g[kPatchFactorThree]) * size) + kTitleLift;
  const Real title_x =
      Load(g, g.Load<f32>(table + 4 * static_cast<u32>(group))) + Load(g, g[kPanelTitleX]);
  Text(g, title, title_x, title_y, 0.5f, text_size);
  Colour(g, 255, 249, 119, 255);
  Shared(g, 0);

  if (g[kHubEntryMode] == 1) {
    g.Call(sym::game::OptionsSelectByMode);
    const Real frame_y = Load(g, g[kPanelFrameY]) + origin;
    g.Call(sym::game::DrawFrameScaled, 0.66f, frame_y.Single());
    g.Call(sym::game::DrawFrameDefault, 0.41f, frame_y.Single());
    g.Call(sym::game::SetGlobalPair, std::bit_cast<u32>(0.5f),
           Bits(Load(g, g[kPanelRowStep]) + origin));
  }
  if (g[kHubEntryMode] == 2) {
    for (u32 i = 0; i < kTableRows; ++i) {
      // Counts 2, 1, 0, so the first row lies furthest from the origin and the last lies on it.
      // With origin 0.1, step 0.07 and size 0.03 the rows come out at 0.3, 0.2 and 0.1.
      const Real k{g.ctx, static_cast<f64>(kTableRows - 1 - i)};
      const Real row = origin + k * (Load(g, g[kPanelRowStep]) + size);
      const Real drawable_y = Load(g, g[kPanelRowDrawableY]) + row;
      const Real text_y = Load(g, g[kPanelRowTextY]) + row;
      ForwardSetValues(g, kPanelRowLeft, std::bit_cast<u32>(0.5f), Bits(drawable_y));
      g.Call(sym::game::WidgetDraw, kPanelRowLeft);
      Colour(g, 0, 222, 255, 255);
      // The format function is called through a signature with a single value after the format.
      // The buffer is four bytes, so the result may have three characters and its terminator at
      // most.
      g.Call(GuestFn<s32(u32, u32, u32)>{strings.format().Get().address}, number, kBaselineFormat,
             i + 1);
      Colour(g, 255, 249, 119, 255);
      Shared(g, 1);
      Text(g, number, 0.43f, text_y, 0.05f, text_size);
      Shared(g, 0);
      Text(g, kPanelRows + kRowBytes * i, 0.57f, text_y, 1.0f, text_size);
      ForwardSetValues(g, kPanelRowRight, std::bit_cast<u32>(0.72f), Bits(drawable_y));
      g.Call(sym::game::WidgetDraw, kPanelRowRight);
      Colour(g, 255, 249, 119, 255);
      Text(g, kPanelRows + kRowSecondText + kRowBytes * i, 0.8f, text_y, 1.0f, text_size);
      Shared(g, 1);
      // This position does not depend on the row: the shell's text goes to the title's height each
      // time round, and the tests expect it after every row.
      Text(g, g[CurrentShell(g)].state().text().Address(), 0.5f, title_y, 0.4f, text_size);
    }
  }

  // The state is set to fixed values, not to ones saved on entry, and the last call closes the
  // second OptionsApplyValues.
  Colour(g, 255, 255, 255, 255);
  g.Call(sym::game::SetPositiveFloatParam, (base + Load(g, g[kFloatOne])).Single());
  Shared(g, 0);
  g.Call(sym::game::OptionsSetDefaults);
}

// The values are raw words, so floats must come as their bits; a goes to +0 and b to +4.
u32 ForwardSetValues(Env& g, u32 self, u32 a, u32 b) {
  return g.Call(sym::game::SetMemberPair, self, a, b);
}

u32 SetMember1B(Env& g, u32 self, u32 value) {
  return SetMember1(g, self, value);
}

u32 ForwardSetQuad(Env& g, u32 self, u32 a, u32 b, u32 c, u32 d) {
  return g.Call(sym::game::SetMemberQuad, self, a, b, c, d);
}

// Clears bytes 0 to 17 and 132 to 153 itself and leaves the two sprites to InitSpriteDefaults. The
// two bytes after each pair of flags are not written here.
u32 InitTwoSprites(Env& g, Guest<TwoSpriteRecord> self) {
  const TwoSpriteRecord r = g[self];
  g.Call(sym::game::InitSpriteDefaults, self.address + TwoSpriteRecord::kFirstSprite);
  g.Call(sym::game::InitSpriteDefaults, self.address + TwoSpriteRecord::kSecondSprite);
  // The test runs before the decrement takes effect in the body, so this visits 3, 2, 1, 0; the
  // loop further down stops at 1 because element 0 is already cleared.
  for (u32 i = 4; i-- > 0;) r.words()[i] = 0;
  r.first_flags()[1] = 0;
  r.first_flags()[0] = 0;
  r.second_words()[0] = 0;
  for (u32 i = 5; i-- > 1;) r.second_words()[i] = 0;
  r.second_flags()[1] = 0;
  r.second_flags()[0] = 0;
  return self.address;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DrawSelectedEntryPanel),
    QV_SYMBOL_ROW(Thiscall, game::ForwardSetValues),
    QV_SYMBOL_ROW(Thiscall, game::SetMember1B),
    QV_SYMBOL_ROW(Thiscall, game::ForwardSetQuad),
    QV_SYMBOL_ROW(Thiscall, game::InitTwoSprites),
};

}  // namespace
}  // namespace qv::game
