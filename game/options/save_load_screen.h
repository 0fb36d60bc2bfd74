#pragma once
// The save and load screen: the device screen's storage list and five save slots, the
// selection over both, the copies of the progress record to and from a slot, and the
// per-frame state machine of prompts, messages and storage operations.

#include "game/records/device_screen.h"
#include "runtime/guest.h"

namespace qv::game {

// The kinds of a device entry the screen tells apart: none, the usable one, the one that
// cannot be used, and those with messages of their own; 1 and kinds above 5 can be chosen.
inline constexpr u8 kDeviceNone = 0;
inline constexpr u8 kDeviceUsable = 1;
inline constexpr u8 kDeviceUnusable = 5;
inline constexpr u8 kDeviceMountFailed = 8;
inline constexpr u8 kDeviceFull = 40;
// A slot's state byte.
inline constexpr u8 kSlotEmpty = 0;
inline constexpr u8 kSlotHoldsSave = 1;
inline constexpr u8 kSlotUnreadable = 0xFF;

// `mode` 0 saves, 1 loads.
void SaveLoadEnter(Env& g, Guest<DeviceScreen> self, u8 mode);
void SaveLoadSetLayout(Env& g, Guest<DeviceScreen> self);
u8 SaveLoadCountKind1(Env& g, Guest<DeviceScreen> self);
u8 SaveLoadCountKindAbove5(Env& g, Guest<DeviceScreen> self);
// Devices whose kind is neither 0 nor 5.
u8 SaveLoadCountPresent(Env& g, Guest<DeviceScreen> self);
// With no choosable device the selection stays as it is.
void SaveLoadSelectNext(Env& g, Guest<DeviceScreen> self);
void SaveLoadSelectPrevious(Env& g, Guest<DeviceScreen> self);
void SaveLoadEnsureSelection(Env& g, Guest<DeviceScreen> self);
// The slot is marked as holding a save whatever the device write gives; gives its result.
u8 SaveLoadStoreRecord(Env& g, Guest<DeviceScreen> self);
// 1 when the slot held a save (now the progress record), else 0 with the record untouched.
u8 SaveLoadFetchRecord(Env& g, Guest<DeviceScreen> self);
// The device's five slots read into the screen's, for a device below 10; else 0.
u8 SaveLoadReadSlot(Env& g, Guest<DeviceScreen> self, u8 device);
// Counts calls: the 501st sets the time-out flag and starts the count again.
void SaveLoadTick(Env& g, Guest<DeviceScreen> self);
// The flag cleared and the count started again, so that the next wait runs its full 501
// calls: on entering the screen, when a time-out is taken and when the selected device turns
// unusable, which ends a wait early.
void SaveLoadRearmTimeOut(Env& g, Guest<DeviceScreen> self);
void SaveLoadDraw(Env& g, Guest<DeviceScreen> self);
void SaveLoadUpdate(Env& g, Guest<DeviceScreen> self);

// The kind of the selected device; no device (outside 0 to 8) reads as one that cannot be
// used.
u8 SelectedDeviceKind(Env& g, Guest<DeviceScreen> self);

}  // namespace qv::game
