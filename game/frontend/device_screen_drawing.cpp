/*
 * Fills in the drawables kept in the device screen's record and draws the screen's parts from
 * them. BuildDeviceScreenLayout has to come first, as the drawing routines mostly move, colour and
 * draw what it set up. One drawable often serves many places, for example one grid column for five
 * columns and one cell for the same slot of four ports, so the colour and mode a routine leaves
 * behind are what the next one finds. Text is put together in buffers on the guest stack, which
 * last for one call.
 */
#include "game/frontend/device_screen_drawing.h"

#include <bit>

#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/transforms/engine_float.h"
#include "game/common/frame_clock.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/image_data.h"
#include "game/frontend/prompt_drawing.h"
#include "game/frontend/storage_devices.h"
#include "game/levels/image_data.h"
#include "runtime/guest_strings.h"
#include "symbols/game/common.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr s32 kLayoutValue = 8;
constexpr u32 kColumns = 5;
constexpr u8 kFullPulse = 80;
constexpr u32 kPulseStep = 2;
constexpr u32 kPulseTime = 29;
constexpr f32 kBarWidth = 0.47f;
constexpr f32 kBarHeight = 0.061f;
constexpr f32 kSlotTextWidth = 0.44f;
constexpr f32 kSlotTextHeight = 0.2f;
constexpr u8 kSlotFont = 6;
constexpr u8 kInfoFont = 4;
constexpr u8 kInUse = 1;
constexpr u8 kEmpty = 0;
// The device box's name: at most 10 characters shown, then "...".
constexpr u32 kShownNameLength = 10;
constexpr u32 kNameBytes = 36;
constexpr u32 kDefaultNameBytes = 20;
constexpr u32 kDiskDefaultNameBytes = 15;
constexpr u32 kUnitDefaultNameBytes = 6;
constexpr u32 kManyBlocks = 50000;
constexpr u32 kCountBytes = 16;
constexpr u32 kLineBytes = 256;
constexpr f64 kPictureRowHeight = 0.1998;
constexpr u32 kPictureColumns = 3;
constexpr u32 kLastLevel = 30;
constexpr u32 kFirstPictureLevel = 2;
constexpr u32 kFirstLateLevel = 17;
constexpr u32 kSheetLevel = 31;
constexpr u32 kTextEntryBytes = 28;
constexpr u32 kNumberBytes = 32;

u32 Bits(Real v) {
  return std::bit_cast<u32>(v.Single());
}
Real Image(const Env& g, Guest<f32> value) {
  return Load(g, g[value]);
}
Real Image(const Env& g, Guest<f64> value) {
  return {g.ctx, g[value]};
}
Real Column(const Env& g, const DeviceScreen& s, u32 c) {
  return Load(g, s.first_column_x()) + Load(g, s.column_spacing()) * static_cast<f64>(c);
}

void Place(Env& g, u32 drawable, Real x, Real y) {
  g.Call(sym::game::SetMemberPair, drawable, Bits(x), Bits(y));
  g.Call(sym::game::WidgetDraw, drawable);
}
void PlaceCursor(Env& g, u32 drawable, Real x, Real y) {
  g.Call(sym::game::ForwardSetValues, drawable, Bits(x), Bits(y));
  g.Call(sym::game::WidgetDraw, drawable);
}
void Colour(Env& g, u32 r, u32 green, u32 b, u32 a) {
  g.Call(sym::game::SetDrawColour, r, green, b, a);
}

void Frame(Env& g, u32 drawable, f32 a, f32 b, f32 c, f32 d, f32 e, f32 f) {
  g.Call(sym::game::WidgetSetValue, drawable, kLayoutValue);
  g.Call(sym::game::WidgetPlaceSprite, drawable, a, b, c, d, e, f);
}
void Panel(Env& g, u32 drawable, f32 a, f32 b, f32 c, f32 d, f32 e, f32 f) {
  g.Call(sym::game::WidgetSetValue, drawable, kLayoutValue);
  g.Call(sym::game::WidgetPlaceSpriteInset, drawable, a, b, c, d, e, f);
}
void Shade(Env& g, u32 drawable) {
  g.Call(sym::game::WidgetSetColourA, drawable, u8{0}, u8{0}, u8{0}, u8{60});
}

// The cell of a device and its x: the hard disk's, else a port's slot 0 or 1.
struct Cell {
  // Refers to the drawable inside the screen's record, so a change to its colour or mode outlasts
  // the Cell.
  Drawable drawable;
  Real x;
};
// The device has to be 0 to 8. Beyond the hard disk, odd numbers are slot a and even ones slot b
// of column (device + 1) / 2: device 3 gives 4 / 2 = 2 and slot a, device 4 gives 5 / 2 = 2 and
// slot b.
Cell CellOf(const Env& g, const DeviceScreen& s, s32 device) {
  if (device == 0) return {s.disk_cell(), Image(g, kDiskCellX) + Load(g, s.first_column_x())};
  const Real column = Column(g, s, static_cast<u32>(device + 1) / 2);
  if (device % 2 != 0) return {s.slot_a_cell(), column + Image(g, kSlotACellX)};
  return {s.slot_b_cell(), column + Image(g, kSlotBCellX)};
}

// Gives the address of the guest's own formatting routine; each caller types it with the arguments
// its format string takes.
u32 Format(Env& g) {
  return EngineStrings(g).format().Get().address;
}

}  // namespace

void BuildDeviceScreenLayout(Env& g, Guest<DeviceScreen> self) {
  const DeviceScreen s = g[self];
  // slot_list_y must be set before this, because the box's y is worked out from it here;
  // DrawSaveSlotList later renews only the box's first word.
  const Real box_y = Load(g, s.slot_list_y()) - Image(g, kDevicePanelInsetY);
  g.Call(sym::game::PanelBoxSetup, s.panel_box().Address(), u8{7}, 0.0f, box_y.Single(), u8{4},
         u8{4}, u8{0}, u8{0}, u8{8}, u8{4}, 0u, u8{0}, u8{0}, u8{0}, u8{0});
  g.Call(sym::game::WidgetSetValue, s.frame_piece().Address(), kLayoutValue);
  Frame(g, s.hard_disk_icon().Address(), 0, 0, 20, 12, 6, 4);
  Frame(g, s.unit_icon().Address(), 0, 0, 9, 9, 3, 3);
  Frame(g, s.unit_other_icon().Address(), 0, 0, 12, 9, 3, 3);
  Frame(g, s.slot_row_left().Address(), 0, 0, 0, 13, 10, 3);
  // Covers the same span as the left piece from the other end, 10 and -10 instead of 0 and 10,
  // which mirrors it; slot_b_cell does the same to slot_a_cell with 3 and -3.
  Frame(g, s.slot_row_right().Address(), 0, 0, 10, 13, -10, 3);
  Frame(g, s.slot_a_cell().Address(), 0, 0, 0, 8, 3, 4);
  Shade(g, s.slot_a_cell().Address());
  Frame(g, s.slot_b_cell().Address(), 0, 0, 3, 8, -3, 4);
  Shade(g, s.slot_b_cell().Address());
  Frame(g, s.disk_cell().Address(), 0, 0, 3, 8, 6, 4);
  Shade(g, s.disk_cell().Address());
  Frame(g, s.grid_column().Address(), 0, 0, 9, 0, 7, 6);
  Panel(g, s.disk_label().Address(), 0, 0, 0, 5, 4, 1);
  for (u32 i = 0; i < DeviceScreen::kPortLabels; ++i) {
    Panel(g, s.port_labels()[i].Address(), 0, 0, static_cast<f32>(i + 4), 4, 1, 1);
  }
  Frame(g, s.cursor().Address(), 0, 0, 2, 4, 1, 1);
  g.Call(sym::game::WidgetSetValue, s.slot_marker_a().Address(), kLayoutValue);
  g.Call(sym::game::WidgetSetValue, s.slot_marker_b().Address(), kLayoutValue);
  g.Call(sym::game::WidgetPlaceSpriteInset, s.slot_marker_a().Address(), 0.0f, 0.0f, 6.0f, 6.0f,
         1.0f, 1.0f);
  g.Call(sym::game::WidgetPlaceSpriteInset, s.slot_marker_b().Address(), 0.0f, 0.0f, 7.0f, 6.0f,
         1.0f, 1.0f);
}

void DrawDeviceGrid(Env& g, Guest<DeviceScreen> self) {
  const DeviceScreen s = g[self];
  const Real top = Load(g, s.icon_row_y());
  const Real label_y = top + Image(g, kGridLabelY);
  for (u32 c = 0; c < kColumns; ++c) {
    const Real x = Column(g, s, c);
    Place(g, s.grid_column().Address(), x, top + Image(g, kPvsVisibleArea));
    if (c == 0) {
      Place(g, s.disk_label().Address(), Image(g, kDiskLabelX) + x, label_y);
    } else {
      Place(g, s.port_labels()[c - 1].Address(), Image(g, kPortLabelX) + x, label_y);
      Place(g, s.slot_marker_a().Address(), Image(g, kPortMarkerAX) + x, label_y);
      Place(g, s.slot_marker_b().Address(), Image(g, kPortMarkerBX) + x, label_y);
    }
  }
  const Real cell_y = top + Image(g, kDeviceCellY);
  for (s32 d = 0; d <= static_cast<s32>(kLastDevice); ++d) {
    const Cell cell = CellOf(g, s, d);
    // Sets the colour and mode again for every cell, since DrawDeviceCursor leaves its highlight
    // and mode 25 in the same drawables.
    g.Call(sym::game::WidgetSetColourA, cell.drawable.Address(), u8{128}, u8{128}, u8{128}, u8{35});
    cell.drawable.mode() = 0;
    Place(g, cell.drawable.Address(), cell.x, cell_y);
  }
}

void DrawDeviceCursor(Env& g, Guest<DeviceScreen> self) {
  const DeviceScreen s = g[self];
  const s32 selected = s.device();
  const Real top = Load(g, s.icon_row_y());
  const Cell cell = CellOf(g, s, selected);
  Real cursor_x = Image(g, kSlotACellX) + Load(g, s.first_column_x());
  if (selected != 0) {
    const Real column = Column(g, s, static_cast<u32>(selected + 1) / 2);
    cursor_x = Image(g, selected % 2 != 0 ? kSlotACursorX : kSlotBCursorX) + column;
  }
  // Writes three of the colour bytes and leaves the fourth as it was last set, so that byte comes
  // from an earlier call such as DrawDeviceGrid's.
  cell.drawable.colour()[0] = 0;
  cell.drawable.colour()[1] = 0;
  cell.drawable.colour()[2] = 200;
  cell.drawable.mode() = 25;
  Place(g, cell.drawable.Address(), cell.x, top + Image(g, kDeviceCellY));
  PlaceCursor(g, s.cursor().Address(), cursor_x, top + Image(g, kDeviceCursorY));
}

void DrawSaveSlotList(Env& g, Guest<DeviceScreen> self) {
  const DeviceScreen s = g[self];
  GuestFrame frame(g, self.address, WidgetRect::kSize + CornerColours::kSize);
  const u32 rect = frame.Local(4 + WidgetRect::kSize, WidgetRect::kSize);
  const Guest<CornerColours> colours{
      frame.Local(4 + WidgetRect::kSize + CornerColours::kSize, CornerColours::kSize)};
  g.Call(sym::game::WidgetResetScale, rect);
  g.Call(sym::game::WidgetSetCornerColours, colours.address, u8{145}, u8{45}, u8{45}, u8{210});

  const Real x0 = Load(g, s.slot_list_x());
  const Real y0 = Load(g, s.slot_list_y());
  const Real step = Load(g, s.slot_row_step());
  for (u32 j = 0; j < DeviceScreen::kSlots; ++j) {
    // Rows go towards smaller y: slot j lies j steps from slot_list_y, and the bar, the texts and
    // the cursor below use the same step so that they stay on their row.
    const Real y = y0 - step * static_cast<f64>(j);
    Place(g, s.slot_row_left().Address(), x0, y);
    Place(g, s.slot_row_right().Address(), x0 + Image(g, kSlotRowPieceX), y);
  }
  g.Call(sym::game::WidgetSetWord0, s.panel_box().Address(), Bits(Image(g, kSlotPanelX) - x0));
  g.Call(sym::game::PanelBoxDraw, s.panel_box().Address());

  // The pulse moves by 2 once more than 29 units of frame time have gathered. The clock then
  // restarts at 0 and drops the excess, so a long frame still makes one step.
  g[kSlotBarPulseTime] = g[kSlotBarPulseTime] + ScreenFrameTime(g);
  if (g[kSlotBarPulseTime] > kPulseTime) {
    const u32 dir = g[kSlotBarPulseDir];
    if (dir == 0) g[kSlotBarPulse] = static_cast<u8>(g[kSlotBarPulse] - kPulseStep);
    if (dir == 1) g[kSlotBarPulse] = static_cast<u8>(g[kSlotBarPulse] + kPulseStep);
    g[kSlotBarPulseDir] = g[kSlotBarPulse] <= kFullPulse ? 1 : 0;
    g[kSlotBarPulseTime] = 0;
  }
  g.Call(sym::game::QuadSetAlpha, colours.address, u8{g[kSlotBarPulse]});

  const s32 t = s.slot();
  const Real bar_y = y0 + Image(g, kPanelRowDrawableY) - step * static_cast<f64>(t);
  g.Call(sym::game::SetMemberQuad, rect, Bits(Image(g, kSlotBarX) + x0), Bits(bar_y),
         std::bit_cast<u32>(kBarWidth), std::bit_cast<u32>(kBarHeight));
  // The bar is drawn before the texts, so that the selected slot's text lies over it.
  g.Call(sym::game::DrawWidgetGraphics, rect, colours.address, 0.0f);

  g.Call(sym::game::SetSharedInt, s32{1});
  Colour(g, 88, 28, 28, 255);
  const Real text_x = x0 + Image(g, kSlotTextX);
  for (u32 j = 0; j < DeviceScreen::kSlots; ++j) {
    const ShellState r = s.save_records()[j];
    const u8 use = r.slot_state();
    // 1 shows the record's own text, 0 the empty text and 0xFF the bad one; another state gives
    // address 0, which stands for no text and skips the row.
    const u32 text = use == kInUse   ? r.text().Address()
                     : use == kEmpty ? kEmptySlotText
                     : use == 0xFF   ? kBadSlotText
                                     : 0;
    if (text == 0) continue;
    const Real y = y0 - step * static_cast<f64>(j) - Image(g, kSlotTextInsetY);
    g.Call(sym::game::TextPrintBox, text, text_x.Single(), y.Single(), kSlotTextWidth,
           kSlotTextHeight, kSlotFont);
  }
  // Puts the shared value and the draw colour back, so that what is drawn next does not take over
  // the list's dark red.
  g.Call(sym::game::SetSharedInt, s32{0});
  Colour(g, 255, 255, 255, 255);
  const Real cursor_y = y0 + Image(g, kSlotCursorY) - step * static_cast<f64>(t);
  PlaceCursor(g, s.cursor().Address(), Image(g, kPanelRowDrawableY) + x0, cursor_y);
}

void DrawDeviceInfoBox(Env& g, Guest<DeviceScreen> self) {
  const DeviceScreen s = g[self];
  const s32 selected = s.device();
  // The range has to be checked before the number is used as an index; outside it, or with a
  // device in another state than usable or full, no box is drawn.
  if (selected < 0 || selected > static_cast<s32>(kLastDevice)) return;
  const StorageDevice d = s.devices()[static_cast<u32>(selected)];
  if (d.state() != kDeviceUsable && d.state() != kDeviceFull) return;

  // 0.64 here is the box width passed on the next line, so the two have to change together.
  const Real x = (Image(g, kFloatOne) - 0.64) / Image(g, kGridPitchMargin);
  DrawFramedBox(g, self.address, x.Single(), 0.23f, 0.64f, 0.26f);

  constexpr u32 kTable = DeviceScreen::kDevices * kDefaultNameBytes;
  // Each Take below has its term in this sum: 180 for nine names of 20 bytes, 36, twice 16 and
  // 256, which makes 504.
  FrameLocals locals(g, self.address, kTable + kNameBytes + 2 * kCountBytes + kLineBytes);
  const u32 defaults = locals.Take(kTable);
  const u32 name = locals.Take(kNameBytes);
  const u32 total = locals.Take(kCountBytes);
  const u32 available = locals.Take(kCountBytes);
  const u32 line = locals.Take(kLineBytes);
  // Zeroed first: the disk's 15 bytes and the units' 6 leave the rest of each 20-byte entry as
  // zeros.
  GuestMemset(g, defaults, 0, kTable);
  GuestMemcpy(g, defaults, kDiskDefaultName, kDiskDefaultNameBytes);
  for (u32 i = 0; i < kLastDevice; ++i) {
    GuestMemcpy(g, defaults + kDefaultNameBytes * (i + 1), kUnitDefaultNames[i],
                kUnitDefaultNameBytes);
  }
  g.Call(sym::game::SetSharedInt, s32{0});

  GuestMemset(g, name, 0, kNameBytes);
  if (GuestStrcmp(g, d.name().Address(), kEmptyPathText) != 0) {
    GuestStrncpy(g, name, d.name().Address(), StorageDevice::kNameSize - 1);
    // A name of 10 characters stays whole; one of 12 keeps its first 10 and the dots are written
    // over the rest, 13 characters in total.
    if (GuestStrlen(g, name) > kShownNameLength) {
      GuestStrncpy(g, name, d.name().Address(), kShownNameLength);
      WriteGuestCString(g, name + kShownNameLength, "...");
    }
  } else {
    GuestStrcpy(g, name, defaults + kDefaultNameBytes * static_cast<u32>(selected));
  }

  const auto count = [&](u32 buffer, u32 blocks) {
    // Above 50000 the fixed text's address is returned and the buffer stays unwritten; 50000
    // itself is still printed as a number.
    if (blocks > kManyBlocks) return kManyBlocksText;
    g.Call(GuestFn<s32(u32, u32, u32)>{Format(g)}, buffer, kBlockCountFormat, blocks);
    return buffer;
  };
  // Two buffers are needed, since both texts are read in the one format call below.
  const u32 total_text = count(total, d.total_blocks());
  const u32 available_text = count(available, d.available_blocks());
  g.Call(sym::game::TextSanitise, name);
  g.Call(GuestFn<s32(u32, u32, u32, u32, u32, u32, u32)>{Format(g)}, line, kDeviceLineFormat, name,
         kDeviceLineTotalText, total_text, kDeviceLineFreeText, available_text);
  g.Call(sym::game::TextPrintBox, line, 0.24f, 0.14f, 0.56f, 0.32f, kInfoFont);
}

void DrawBuildInfo(Env& g, Guest<DeviceScreen> self) {
  g.Call(sym::game::TextPrint, kBuildTextA);
  g.Call(sym::game::TextPrint, kBuildTextB);
  FrameLocals locals(g, self.address, kLineBytes);
  const u32 line = locals.Take(kLineBytes);
  g.Call(GuestFn<s32(u32, u32, u32, u32, u32, u32)>{Format(g)}, line, kBuildLineFormat, 99u, 99u,
         99u, 99u);
  g.Call(sym::game::TextPrint, line);
}

void DeviceScreenDrawSlotInfo(Env& g, Guest<DeviceScreen> self, u8 slot) {
  const DeviceScreen s = g[self];
  // The bound is tested first, so a slot out of range never indexes the records; it draws nothing,
  // like a slot not in use.
  if (slot < DeviceScreen::kSlots && s.save_records()[slot].slot_state() == kInUse) {
    const ShellState r = s.save_records()[slot];
    FrameLocals locals(g, self.address, kSlotPanelLayoutBytes + kNumberBytes + Drawable::kSize);
    const u32 layout = locals.Take(kSlotPanelLayoutBytes);
    const u32 number = locals.Take(kNumberBytes);
    const Guest<Drawable> frame{locals.Take(Drawable::kSize)};
    GuestMemcpy(g, layout, kSlotPanelLayout, kSlotPanelLayoutBytes);

    // The sum is cut to a byte, so 255 + 1 becomes 0, and values above 30 become 30. A result of 0
    // or 1 has no picture of its own and is sent to 31 further down, after the text entry has been
    // looked up with it.
    u32 lv = static_cast<u8>(g.Call(sym::game::MapCodeToValueAlt, u8{r.last_stage_code()}) + 1);
    if (lv > kLastLevel) lv = kLastLevel;
    const s8 scheme = s.mode();
    if (scheme == 1) Colour(g, 211, 144, 61, 255);
    if (scheme == 0) Colour(g, 254, 227, 140, 255);

    const Real px = Load(g, s.slot_list_x());
    const Real py = Load(g, s.slot_list_y());
    const Real text_y = py - Image(g, kSlotPanelTextY);
    const Real size = Image(g, kPanelTextSize);
    g.Call(sym::game::SetSharedInt, s32{1});
    const u32 entry = g.Call(sym::game::MapCodeToValue, static_cast<u8>(lv));
    // A text entry the copied table does not hold is not drawn.
    if (u64{entry} * kTextEntryBytes + kTextEntryBytes <= kSlotPanelLayoutBytes) {
      g.Call(sym::game::TextPrintBox, layout + kTextEntryBytes * entry,
             (Image(g, kSlotPanelTextX) - px).Single(), text_y.Single(), 0.5f,
             (size * Image(g, kPatchFactorThree)).Single(), kInfoFont);
    }
    g.Call(sym::game::SetSharedInt, s32{0});
    const GuestFn<s32(u32, u32, u32)> format{Format(g)};
    // Both numbers share one buffer, so the first has to be printed before the second is
    // formatted.
    g.Call(format, number, kSlotNumberFormatA, u32{r.restarts()});
    g.Call(sym::game::TextPrintBox, number, (Image(g, kSlotNumberXA) - px).Single(),
           text_y.Single(), 0.2f, size.Single(), kInfoFont);
    g.Call(format, number, kSlotNumberFormatB, u32{r.points()});
    g.Call(sym::game::TextPrintBox, number, (Image(g, kSlotNumberXB) - px).Single(),
           text_y.Single(), 0.3f, size.Single(), kInfoFont);

    // The frame drawable is plain stack memory until this call, so it has to come before the other
    // settings.
    g.Call(sym::game::InitSpriteDefaults, frame.address);
    g.Call(sym::game::WidgetSetValue, frame.address, s32{6});
    const f32 frame_y = (py - Image(g, kSlotFrameY)).Single();
    g.Call(sym::game::WidgetPlaceSprite, frame.address, (Image(g, kWaveRiseBase) - px).Single(),
           frame_y, 21.0f, 15.0f, 2.0f, 2.0f);
    g.Call(sym::game::WidgetDraw, frame.address);
    g.Call(sym::game::WidgetPlaceSprite, frame.address, (Image(g, kSlotFrameXB) - px).Single(),
           frame_y, 21.0f, 17.0f, 2.0f, 2.0f);
    g.Call(sym::game::WidgetDraw, frame.address);

    // Taken before lv is replaced, so levels 2 to 16 give 3, and the rest, with 0 and 1 among
    // them, give 4.
    const bool early = lv >= kFirstPictureLevel && lv < kFirstLateLevel;
    g.Call(sym::game::WidgetSetValue, kSlotMarkerDrawable, early ? 3 : 4);
    if (lv < kFirstPictureLevel) lv = kSheetLevel;
    // Pictures are counted from level 2, three to a row: 7 gives 5, so column 2 of row 1. The
    // count does not restart at 17, which gives 15, column 0 of row 5, with v from 0.999 to
    // 1.1988; 31 gives column 2 of row 9.
    const u32 col = (lv - kFirstPictureLevel) % kPictureColumns;
    const u32 row = (lv - kFirstPictureLevel) / kPictureColumns;
    g.Call(sym::game::ForwardSetValues, kSlotMarkerDrawable, Bits(Image(g, kSlotMarkerX) - px),
           Bits(py - Image(g, kSlotMarkerY)));
    const Real c8 = Image(g, kPictureColumnWidth);
    const auto u = [&](u32 k) { return Bits(c8 * static_cast<f64>(k)); };
    const Real h{g.ctx, kPictureRowHeight};
    const auto v = [&](u32 k) { return Bits(h * static_cast<f64>(k)); };
    // Four corner pairs of u and v, going round the cell from the row + 1 edge back to the row
    // edge.
    g.Call(sym::game::WidgetSetParams, kSlotMarkerCorners, u(col), v(row + 1), u(col + 1),
           v(row + 1), u(col + 1), v(row), u(col), v(row));
    // This drawable sits at a fixed address rather than in the frame, so value, position, corners
    // and colour are set again before it is drawn.
    g.Call(sym::game::WidgetSetColourA, kSlotMarkerDrawable, u8{255}, u8{255}, u8{255}, u8{255});
    g.Call(sym::game::WidgetDraw, kSlotMarkerDrawable);
  }
  // Outside the condition, so white is restored for the caller on the path that draws nothing too.
  Colour(g, 255, 255, 255, 255);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::BuildDeviceScreenLayout),
    QV_SYMBOL_ROW(Thiscall, game::DrawDeviceGrid),
    QV_SYMBOL_ROW(Thiscall, game::DrawDeviceCursor),
    QV_SYMBOL_ROW(Thiscall, game::DrawSaveSlotList),
    QV_SYMBOL_ROW(Thiscall, game::DrawDeviceInfoBox),
    QV_SYMBOL_ROW(Thiscall, game::DrawBuildInfo),
    QV_SYMBOL_ROW(Thiscall, game::DeviceScreenDrawSlotInfo),
};

}  // namespace
}  // namespace qv::game
