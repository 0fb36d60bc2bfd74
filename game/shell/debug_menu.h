#pragma once
// The game's on-screen debug menu: entries bound to game variables (switches, momentary
// buttons, integers with value names, floats) or to actions, three modes (hidden, the
// entries page, a text page), controller, key and mouse input with auto-repeat, and the
// pages drawn over the picture once a frame.

#include <initializer_list>
#include <string>

#include "game/shell/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// One entry; the newest is the list's head. Kinds 0 to 2 keep integers in the range
// fields, kind 3 floats.
struct DebugMenuEntry : GuestRecord<44> {
  auto kind() const { return Field<s32, 0>(); }
  auto label() const { return Field<u32, 4>(); }
  auto variable() const { return Field<u32, 8>(); }
  auto minimum() const { return Field<s32, 12>(); }
  auto maximum() const { return Field<s32, 16>(); }
  auto step() const { return Field<s32, 20>(); }
  auto float_minimum() const { return Field<f32, 12>(); }
  auto float_maximum() const { return Field<f32, 16>(); }
  auto float_step() const { return Field<f32, 20>(); }
  auto names() const { return Field<u32, 24>(); }
  auto hotkey() const { return Field<s32, 28>(); }
  auto callback() const { return Field<u32, 32>(); }
  auto older() const { return Field<u32, 36>(); }
  auto newer() const { return Field<u32, 40>(); }
};

enum DebugMenuKind : s32 {
  kDebugMenuSwitch,
  kDebugMenuMomentary,
  kDebugMenuInt,
  kDebugMenuFloat,
  kDebugMenuAction,
};

// The size of each drawing buffer, and the capacity of the text page's line table, which
// runs up to the next global, 0x350E30 (game/shell/image_data.h names them).
inline constexpr u32 kDebugMenuBufferBytes = 256;
inline constexpr u32 kDebugMenuLineCapacity = 1024;

// Set-up, close and modes.
u32 DebugMenuSetUp(Env& g, u32 make_normal_font, u32 foreground, u32 background);
u32 DebugMenuClose(Env& g);
u32 DebugMenuSetMode(Env& g, s32 mode);
u32 DebugMenuCycleMode(Env& g);
u32 DebugMenuToggleTextPage(Env& g);

// Entries.
u32 DebugMenuAddSwitch(Env& g, u32 label, u32 variable, u32 callback);
u32 DebugMenuAddMomentary(Env& g, u32 label, u32 variable, u32 callback);
u32 DebugMenuAddInt(Env& g, u32 label, u32 variable, u32 callback, s32 minimum, s32 maximum,
                    s32 step, u32 names);
u32 DebugMenuAddFloat(Env& g, u32 label, u32 variable, u32 callback, f32 minimum, f32 maximum,
                      f32 step);
u32 DebugMenuAddAction(Env& g, u32 label, u32 callback);
u32 DebugMenuAddSeparator(Env& g);
u32 DebugMenuRemove(Env& g, u32 key);
u32 DebugMenuSelect(Env& g, u32 key);
u32 DebugMenuSetIntRange(Env& g, u32 variable, s32 minimum, s32 maximum, s32 step, u32 names);
u32 DebugMenuSetFloatRange(Env& g, u32 variable, f32 minimum, f32 maximum, f32 step);
u32 DebugMenuNewEntry(Env& g);
u32 DebugMenuFind(Env& g, u32 key);
void DebugMenuUnlink(Env& g, u32 entry);
u32 DebugMenuCheckNames(Env& g, u32 names, s32 minimum, s32 maximum);
void DebugMenuFinishEntry(Env& g, u32 entry);

// Navigation and values.
u32 DebugMenuNext(Env& g);
u32 DebugMenuPrevious(Env& g);
u32 DebugMenuAdjust(Env& g, s32 direction);
u32 DebugMenuAdjustByRange(Env& g, f32 fraction);

// Input: 1 handled, 2 not handled, 0 refused.
u32 DebugMenuPadEvent(Env& g, u32 code, u32 data);
u32 DebugMenuPadButtons(Env& g, u32 code, u32 data);
u32 DebugMenuPadRelease(Env& g, u32 code, u32 data);
u32 DebugMenuStick(Env& g, u32 record);
u32 DebugMenuKeyEvent(Env& g, u32 code, u32 data);
u32 DebugMenuKeyDown(Env& g, u32 code, u32 data);
u32 DebugMenuKeyUp(Env& g, u32 code, u32 data);
u32 DebugMenuHotkey(Env& g, u32 code, u32 data);
u32 DebugMenuMouse(Env& g, u32 code, u32 data);
u32 DebugMenuRecordInput(Env& g, u32 code, u32 data);
u32 DebugMenuRepeat(Env& g);

// The pages.
u32 DebugMenuFrame(Env& g, u32 camera, u32 font);
void DebugMenuDrawEntries(Env& g, u32 camera, u32 font, u32 metrics);
u32 DebugMenuDrawText(Env& g, u32 camera, u32 font, u32 metrics);
void DebugMenuClampText(Env& g);
u32 DebugMenuLoadText(Env& g);
void DebugMenuEmptyText(Env& g);

// The shared steps of the menu's files: an entry's callback with a reason (1 when there is
// none), a text formatted with one of the image's patterns from argument words, and the
// engine's allocate and free hooks.
s32 DebugMenuCallback(Env& g, u32 entry, s32 reason);
std::string DebugMenuFormat(Env& g, u32 pattern, std::initializer_list<u32> words);
u32 DebugMenuAllocate(Env& g, u32 bytes);
void DebugMenuFree(Env& g, u32 block);

}  // namespace qv::game
