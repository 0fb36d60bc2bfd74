#pragma once
// The device screen's record as its icons read it, and the drawing of the nine storage
// devices: the hard disk and two memory-unit slots on each of the four ports.

#include "game/components/drawable.h"
#include "game/shell/shell.h"
#include "runtime/guest.h"

namespace qv::game {

// One storage device of the device screen; its first byte is its state (0 and 5, absent:
// not drawn).
struct StorageDevice : GuestRecord<52> {
  auto state() const { return Field<u8, 0>(); }
};

struct DeviceScreen : GuestRecord<24124> {
  static constexpr u32 kDevices = 9;
  auto hard_disk_icon() const { return Field<Drawable, 1624>(); }
  // A memory unit in state 1, and in any other drawn state.
  auto unit_icon() const { return Field<Drawable, 1704>(); }
  auto unit_other_icon() const { return Field<Drawable, 1784>(); }
  // Device 0 the hard disk, 1 to 8 the memory units, two a port.
  auto devices() const { return Field<StorageDevice[kDevices], 3220>(); }
  // The five save slots' records.
  auto save_records() const { return Field<ShellState[5], 3688>(); }
  auto column_spacing() const { return Field<f32, 11864>(); }
  auto first_column_x() const { return Field<f32, 11868>(); }
  auto icon_row_y() const { return Field<f32, 11872>(); }
};

void DrawDeviceIcons(Env& g, Guest<DeviceScreen> self);

}  // namespace qv::game
