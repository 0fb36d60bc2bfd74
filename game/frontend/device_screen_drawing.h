#pragma once
// The device screen's drawing: the layout that sets its drawables up, the grid of the nine
// devices, the cursor on the selected one, the list of the five save slots with its pulsing
// bar and panel, the selected device's information box, the build lines, and the
// information panel of one save slot.

#include "game/frontend/device_icons.h"
#include "runtime/guest.h"

namespace qv::game {

void BuildDeviceScreenLayout(Env& g, Guest<DeviceScreen> self);
void DrawDeviceGrid(Env& g, Guest<DeviceScreen> self);
void DrawDeviceCursor(Env& g, Guest<DeviceScreen> self);
void DrawSaveSlotList(Env& g, Guest<DeviceScreen> self);
// Only for a selected device in state 1 or 40.
void DrawDeviceInfoBox(Env& g, Guest<DeviceScreen> self);
void DrawBuildInfo(Env& g, Guest<DeviceScreen> self);
// Only a slot in use is drawn; the draw colour is white after it in every case.
void DeviceScreenDrawSlotInfo(Env& g, Guest<DeviceScreen> self, u8 slot);

}  // namespace qv::game
