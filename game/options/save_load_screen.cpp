/*
 * Keeps the state of the save and load screen: which storage device is selected, the copies
 * between the running progress and the save slots, a time-out counter, and the drawing. Enter
 * resets the record and must run before the rest. Selection works on the kind byte of each device
 * entry, and the counting functions tell the selection functions whether there is anything to stop
 * on. Draw only reads the record, with the mode choosing the backdrop and the save state choosing
 * the parts shown.
 */
#include "game/options/save_load_screen.h"

#include <bit>

#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/components/drawable.h"
#include "game/options/image_data.h"
#include "game/options/menu_screen.h"
#include "game/records/front_end_screen.h"
#include "game/shell/shell.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u8 kLastDevice = 8;
constexpr u8 kDeviceLimit = 10;
constexpr u8 kLoadMode = 1;
constexpr u32 kDeviceEntriesBytes = DeviceScreen::kDevices * StorageDevice::kSize;
// Ties the number of bytes enter clears to the entry layout, so a changed count or entry size
// stops the build here.
static_assert(kDeviceEntriesBytes == 468);
constexpr u32 kTickLimit = 500;
constexpr u32 kFrameObjectWord = 4;
constexpr u32 kPlacementBytes = 16;
constexpr u8 kBusyFirst = 41;
constexpr u8 kBusyLast = 90;
constexpr u8 kBusyState = 40;
constexpr u8 kDeviceListState = 15;

// The same record seen as the general front end screen, which holds the active state draw tests.
FrontEndScreen Base(const Env& g, Guest<DeviceScreen> self) {
  return g[Guest<FrontEndScreen>{self.address}];
}

u32 Panel(Guest<DeviceScreen> self) {
  return self.address + MenuScreen::kPanel;
}

// SetMemberQuad is given its floats as raw 32-bit words, so the bit pattern is passed, not a
// converted number.
u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

// The one test for where the selection may rest. It covers the same kinds as the two counts in
// AnyChoosable; if they came to differ, MoveToChoosable could search without end.
bool Choosable(u8 kind) {
  return kind == kDeviceUsable || kind > kDeviceUnusable;
}

template <class Test>
u8 CountDevices(Env& g, Guest<DeviceScreen> self, Test test) {
  u8 count = 0;
  for (u32 i = 0; i < DeviceScreen::kDevices; ++i) {
    if (test(u8{g[self].devices()[i].state()})) ++count;
  }
  return count;
}

bool AnyChoosable(Env& g, Guest<DeviceScreen> self) {
  return static_cast<u8>(SaveLoadCountKind1(g, self) + SaveLoadCountKindAbove5(g, self)) != 0;
}

// Moves the selection by `step` until it rests on a choosable device; the caller has made
// sure there is one.
void MoveToChoosable(Env& g, Guest<DeviceScreen> self, s8 step) {
  const auto device = g[self].device();
  // Moves before it tests, so a choosable start is left too. With just one choosable device the
  // search goes round and ends where it began. Going up, 8 is followed by 0; going down, 0 is
  // followed by 8.
  do {
    s8 next = static_cast<s8>(device + step);
    if (step > 0 && next > static_cast<s8>(kLastDevice)) next = 0;
    if (step < 0 && next < 0) next = static_cast<s8>(kLastDevice);
    // Has to be written to the record before the test, because SelectedDeviceKind reads the
    // selection from there.
    device = next;
  } while (!Choosable(SelectedDeviceKind(g, self)));
}

void Corner(Env& g, u32 colours, u32 corner, u8 r, u8 gr, u8 b, u8 a) {
  const QuadColours q = g[Guest<QuadColours>{colours}];
  q.bytes()[4 * corner] = r;
  q.bytes()[4 * corner + 1] = gr;
  q.bytes()[4 * corner + 2] = b;
  q.bytes()[4 * corner + 3] = a;
}

// Load mode shades from white at the top to the front end's blue; save mode darkens.
void DrawBackdrop(Env& g, Guest<DeviceScreen> self) {
  // Both objects live on the guest's stack, since the guest functions need guest addresses for
  // them. The offsets add up so that they do not overlap: 4 for the object word, 16 more for the
  // placement, then the colours.
  GuestFrame frame(g, self.address, kPlacementBytes + QuadColours::kSize);
  const u32 placement = frame.Local(kFrameObjectWord + kPlacementBytes, kPlacementBytes);
  const u32 colours =
      frame.Local(kFrameObjectWord + kPlacementBytes + QuadColours::kSize, QuadColours::kSize);
  g.Call(sym::game::WidgetResetScale, placement);
  if (g[self].mode() == static_cast<s8>(kLoadMode)) {
    Corner(g, colours, 0, 255, 255, 255, 255);
    Corner(g, colours, 1, 255, 255, 255, 255);
    Corner(g, colours, 2, 136, 196, 239, 255);
    Corner(g, colours, 3, 136, 196, 239, 255);
  } else {
    for (u32 c = 0; c < 4; ++c) Corner(g, colours, c, 0, 0, 0, 100);
  }
  g.Call(sym::game::DrawWidgetGraphics, placement, colours, 0.0f);
}

}  // namespace

u8 SelectedDeviceKind(Env& g, Guest<DeviceScreen> self) {
  const s8 device = g[self].device();
  // An index outside 0..8, such as the -1 SaveLoadEnsureSelection sets, counts as unusable, so the
  // entries are never read out of range.
  if (device < 0 || device > static_cast<s8>(kLastDevice)) return kDeviceUnusable;
  return g[self].devices()[static_cast<u32>(device)].state();
}

void SaveLoadEnter(Env& g, Guest<DeviceScreen> self, u8 mode) {
  const DeviceScreen s = g[self];
  s.mode() = static_cast<s8>(mode);
  s.save_state() = 0;
  s.device() = 0;
  s.slot() = 0;
  // Clears the flag and the shared count, so ticks from an earlier visit do not shorten this one.
  SaveLoadRearmTimeOut(g, self);
  GuestMemset(g, s.devices().Address(), 0, kDeviceEntriesBytes);
  g.Call(sym::game::SetMemberQuad, kSaveLoadPlacedWidget, Bits(-1.0f), Bits(-1.0f), Bits(0.265625f),
         Bits(0.2125f));
  SaveLoadSetLayout(g, self);
  g.Call(sym::game::BuildDeviceScreenLayout, self.address);
  g.Call(sym::game::FrontEndPlaceItems, Panel(self), 0u, 0u);
  g.Call(sym::game::FrontEndPlaceItems, Panel(self), 1u, 1u);
}

void SaveLoadSetLayout(Env& g, Guest<DeviceScreen> self) {
  const DeviceScreen s = g[self];
  s.layout_head()[0] = 0.3f;
  s.layout_head()[1] = 0.06f;
  s.slot_row_step() = 0.095f;
  s.slot_list_x() = 0.1f;
  s.slot_list_y() = 0.535f;
  s.layout_middle()[0] = 0.1f;
  s.layout_middle()[1] = 0.15f;
  s.column_spacing() = 0.18f;
  s.first_column_x() = 0.06f;
  s.icon_row_y() = 0.635f;
}

u8 SaveLoadCountKind1(Env& g, Guest<DeviceScreen> self) {
  return CountDevices(g, self, [](u8 kind) { return kind == kDeviceUsable; });
}

u8 SaveLoadCountKindAbove5(Env& g, Guest<DeviceScreen> self) {
  return CountDevices(g, self, [](u8 kind) { return kind > kDeviceUnusable; });
}

// Wider than the choosable kinds: every kind but none and unusable counts, so a device can be
// present without the selection stopping on it.
u8 SaveLoadCountPresent(Env& g, Guest<DeviceScreen> self) {
  return CountDevices(g, self,
                      [](u8 kind) { return kind != kDeviceNone && kind != kDeviceUnusable; });
}

void SaveLoadSelectNext(Env& g, Guest<DeviceScreen> self) {
  // Without this test the search would never end when no device can be chosen.
  if (!AnyChoosable(g, self)) return;
  MoveToChoosable(g, self, 1);
}

void SaveLoadSelectPrevious(Env& g, Guest<DeviceScreen> self) {
  if (!AnyChoosable(g, self)) return;
  MoveToChoosable(g, self, -1);
}

void SaveLoadEnsureSelection(Env& g, Guest<DeviceScreen> self) {
  if (!AnyChoosable(g, self) || Choosable(SelectedDeviceKind(g, self))) return;
  // Starting from -1 makes the first move land on device 0, so the lowest choosable device is
  // selected.
  g[self].device() = -1;
  SaveLoadSelectNext(g, self);
}

u8 SaveLoadStoreRecord(Env& g, Guest<DeviceScreen> self) {
  const DeviceScreen s = g[self];
  const ShellState progress = g[CurrentShell(g)].state();
  // Raised before the copy, so the stored record carries the new count as well.
  progress.save_count() += 1;
  const u32 slot = static_cast<u32>(s32{s.slot()});
  const ShellState record = s.save_records()[slot];
  GuestMemmove(g, record.Address(), progress.Address(), ShellState::kSize);
  // Set after the copy, which would overwrite it, and only on the slot's record.
  // SaveLoadFetchRecord refuses a slot without this mark.
  record.slot_state() = kSlotHoldsSave;
  return g.Call(sym::game::StorageWriteSave, self.address, static_cast<u8>(s8{s.device()}),
                static_cast<u8>(slot), record.Address());
}

u8 SaveLoadFetchRecord(Env& g, Guest<DeviceScreen> self) {
  const ShellState record = g[self].save_records()[static_cast<u32>(s32{g[self].slot()})];
  // An empty slot gives 0 and leaves the running progress untouched.
  if (record.slot_state() != kSlotHoldsSave) return 0;
  const ShellState progress = g[CurrentShell(g)].state();
  GuestMemmove(g, progress.Address(), record.Address(), ShellState::kSize);
  return 1;
}

u8 SaveLoadReadSlot(Env& g, Guest<DeviceScreen> self, u8 device) {
  if (device >= kDeviceLimit) return 0;
  return g.Call(sym::game::StorageLoadDeviceSaves, self.address, device);
}

void SaveLoadTick(Env& g, Guest<DeviceScreen> self) {
  g[kSaveTickCount] += 1;
  // The first 500 ticks return here; the 501st sets the flag and starts the count again. The flag
  // then stays set until SaveLoadRearmTimeOut clears it.
  if (g[kSaveTickCount] <= kTickLimit) return;
  g[self].timed_out() = 1;
  g[kSaveTickCount] = 0;
}

void SaveLoadRearmTimeOut(Env& g, Guest<DeviceScreen> self) {
  g[self].timed_out() = 0;
  g[kSaveTickCount] = 0;
}

void SaveLoadDraw(Env& g, Guest<DeviceScreen> self) {
  if (Base(g, self).state() == 0) return;
  DrawBackdrop(g, self);
  // One widget serves for both pictures, so each has to be drawn before the next placement
  // overwrites it.
  const u32 picture = self.address + MenuScreen::kWidgets;
  const f32 v = g[self].mode() == static_cast<s8>(kLoadMode) ? 0.0f : 8.0f;
  g.Call(sym::game::WidgetPlaceSprite, picture, 0.22f, 0.82f, 16.0f, v, 10.0f, 4.0f);
  g.Call(sym::game::WidgetDraw, picture);
  g.Call(sym::game::WidgetPlaceSprite, picture, 0.51f, 0.82f, 16.0f, 4.0f, 10.0f, 4.0f);
  g.Call(sym::game::WidgetDraw, picture);
  const u8 state = g[self].save_state();
  if (state == kDeviceListState) g.Call(sym::game::DrawDeviceGrid, self.address);
  g.Call(sym::game::DrawCommonPrompt, self.address);
  if (SaveLoadCountPresent(g, self) > 0) g.Call(sym::game::DrawDeviceInfoBox, self.address);
  g.Call(sym::game::DrawDeviceCursor, self.address);
  if (state == kBusyState) g.Call(sym::game::DrawBusyPicture, self.address);
  // State 40 shows the busy picture alone, while 41 to 90 show it with the slot list over it. The
  // two tests never both hold, so the picture is drawn once at most.
  if (state >= kBusyFirst && state <= kBusyLast) {
    g.Call(sym::game::DrawBusyPicture, self.address);
    g.Call(sym::game::DrawSaveSlotList, self.address);
  }
  g.Call(sym::game::DrawPrompt, self.address);
  g.Call(sym::game::FrontEndDrawPanels, Panel(self));
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadEnter),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadSetLayout),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadCountKind1),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadCountKindAbove5),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadCountPresent),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadSelectNext),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadSelectPrevious),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadEnsureSelection),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadStoreRecord),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadFetchRecord),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadReadSlot),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadTick),
    QV_SYMBOL_ROW(Thiscall, game::SaveLoadDraw),
};

}  // namespace
}  // namespace qv::game
