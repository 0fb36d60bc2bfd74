#pragma once
// The device screen's record: its storage devices, save slots, layout and the save and load
// screen's state, which the front end's device screens and the options' save and load screen
// share.

#include "game/records/drawable.h"
#include "game/records/panel_box.h"
#include "game/records/shell.h"
#include "runtime/guest.h"

namespace qv::game {

// One storage device of the device screen and of the storage check screen: the hard disk
// (device 0) or a memory unit (device d = 1 to 8: port (d - 1) / 2, slot (d - 1) % 2).
struct StorageDevice : GuestRecord<52> {
  static constexpr u32 kNameSize = 33;
  // 1 usable, 2 unmount failed, 5 absent, 8 mount failed, 10 mount error, 40 full (0 and 5
  // are not drawn).
  auto state() const { return Field<u8, 0>(); }
  auto name() const { return Field<char[kNameSize], 1>(); }
  // In 16 KB blocks: the total (the device screen's less 1), all free, free to the game.
  auto total_blocks() const { return Field<u32, 36>(); }
  auto free_blocks() const { return Field<u32, 40>(); }
  auto available_blocks() const { return Field<u32, 44>(); }
  auto mounted() const { return Field<u32, 48>(); }
};

struct DeviceScreen : GuestRecord<24124> {
  static constexpr u32 kDevices = 9;
  static constexpr u32 kSlots = 5;
  static constexpr u32 kPortLabels = 4;
  // The frame pieces: the first is only given its value.
  auto frame_piece() const { return Field<Drawable, 1544>(); }
  auto hard_disk_icon() const { return Field<Drawable, 1624>(); }
  // A memory unit in state 1, and in any other drawn state.
  auto unit_icon() const { return Field<Drawable, 1704>(); }
  auto unit_other_icon() const { return Field<Drawable, 1784>(); }
  // The two slot markers of each port column.
  auto slot_marker_a() const { return Field<Drawable, 1864>(); }
  auto slot_marker_b() const { return Field<Drawable, 1944>(); }
  // Drawn once per grid column.
  auto grid_column() const { return Field<Drawable, 2024>(); }
  // The cells of the hard disk and of a port's slots 0 (odd devices) and 1 (even).
  auto disk_cell() const { return Field<Drawable, 2104>(); }
  auto slot_a_cell() const { return Field<Drawable, 2184>(); }
  auto slot_b_cell() const { return Field<Drawable, 2264>(); }
  auto cursor() const { return Field<Drawable, 2344>(); }
  // The hard disk's column label, then the four ports'.
  auto disk_label() const { return Field<Drawable, 2424>(); }
  auto port_labels() const { return Field<Drawable[kPortLabels], 2504>(); }
  // Drawn once per save-slot row, at its x and further right.
  auto slot_row_left() const { return Field<Drawable, 2824>(); }
  auto slot_row_right() const { return Field<Drawable, 2904>(); }
  auto panel_box() const { return Field<PanelBox, 2984>(); }
  // Device 0 the hard disk, 1 to 8 the memory units, two a port.
  auto devices() const { return Field<StorageDevice[kDevices], 3220>(); }
  // The five save slots' records: +0 1 in use, 0 empty, 0xFF bad.
  auto save_records() const { return Field<ShellState[kSlots], 3688>(); }
  // The save and load screen's state machine, its selection (device -1 none; slot 0 to 4),
  // the step set when the list empties and the direction (0 save, 1 load), which also picks
  // the slot panel's colours.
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

}  // namespace qv::game
