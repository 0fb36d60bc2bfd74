#pragma once
// The device screen's record (its storage devices, save slots, layout and the save and load
// screen's state), and the drawing of the nine storage devices: the hard disk and two
// memory-unit slots on each of the four ports.

#include "game/components/drawable.h"
#include "game/shell/shell.h"
#include "runtime/guest.h"

namespace qv::game {

// One storage device of the device screen; its first byte is its state (0 and 5, absent:
// not drawn). The name comes from the storage unit and need not end inside its field.
struct StorageDevice : GuestRecord<52> {
  static constexpr u32 kNameBytes = 33;
  auto state() const { return Field<u8, 0>(); }
  auto name() const { return Field<u8[kNameBytes], 1>(); }
  // In the storage routines' unit.
  auto free_space() const { return Field<u32, 40>(); }
};

struct DeviceScreen : GuestRecord<24124> {
  static constexpr u32 kDevices = 9;
  static constexpr u32 kSlots = 5;
  auto hard_disk_icon() const { return Field<Drawable, 1624>(); }
  // A memory unit in state 1, and in any other drawn state.
  auto unit_icon() const { return Field<Drawable, 1704>(); }
  auto unit_other_icon() const { return Field<Drawable, 1784>(); }
  // Device 0 the hard disk, 1 to 8 the memory units, two a port.
  auto devices() const { return Field<StorageDevice[kDevices], 3220>(); }
  // The five save slots' records.
  auto save_records() const { return Field<ShellState[kSlots], 3688>(); }
  // The save and load screen's state machine, its selection (device -1 none; slot 0 to 4),
  // the step set when the list empties and the direction (0 save, 1 load).
  auto save_state() const { return Field<u8, 11828>(); }
  auto device() const { return Field<s8, 11829>(); }
  auto slot() const { return Field<s8, 11830>(); }
  auto devices_missing_step() const { return Field<s8, 11831>(); }
  auto mode() const { return Field<s8, 11832>(); }
  // The ten layout floats from +11836: two, the slot list's row step, x (the slide offset)
  // and y, two, then the device grid's column spacing, x and y.
  auto layout_head() const { return Field<f32[2], 11836>(); }
  auto slot_row_step() const { return Field<f32, 11844>(); }
  auto slot_list_x() const { return Field<f32, 11848>(); }
  auto slot_list_y() const { return Field<f32, 11852>(); }
  auto layout_middle() const { return Field<f32[2], 11856>(); }
  auto column_spacing() const { return Field<f32, 11864>(); }
  auto first_column_x() const { return Field<f32, 11868>(); }
  auto icon_row_y() const { return Field<f32, 11872>(); }
  // Set by the save and load screen's call counter.
  auto timed_out() const { return Field<u8, 24120>(); }
};

void DrawDeviceIcons(Env& g, Guest<DeviceScreen> self);

}  // namespace qv::game
