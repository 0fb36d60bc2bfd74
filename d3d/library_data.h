#pragma once
// The console library's device data: the record the game's own Direct3D code reads and
// writes, zeroed at each device creation. The replacements reach every word of it through
// this one view.

#include <cstdint>

#include "runtime/console_records.h"
#include "runtime/guest.h"

namespace qv::d3d {

// The console library's six-word viewport: its own copy, and what its device calls take.
struct GuestViewport : GuestRecord<24> {
  auto x() const { return Field<u32, 0>(); }
  auto y() const { return Field<u32, 4>(); }
  auto width() const { return Field<u32, 8>(); }
  auto height() const { return Field<u32, 12>(); }
  auto min_z() const { return Field<f32, 16>(); }
  auto max_z() const { return Field<f32, 20>(); }
};

struct ScalePair : GuestRecord<8> {
  auto x() const { return Field<f32, 0>(); }
  auto y() const { return Field<f32, 4>(); }
};

// The console library's matrix, row-major _11.._44: its transform states, and what its
// device calls take.
struct GuestMatrix : GuestRecord<64> {
  auto m() const { return Field<f32[16], 0>(); }
};

constexpr uint32_t kGammaRampBytes = 768;  // 256 red, 256 green, 256 blue

struct LibraryData : GuestRecord<11'312> {
  // The push buffer's write position and the threshold past which it asks for space.
  auto push_put() const { return Field<u32, 0x0000>(); }
  auto push_threshold() const { return Field<u32, 0x0004>(); }
  // Begin sets 0x800; End clears 0x800 and 0x1000.
  auto state_flags() const { return Field<u32, 0x0008>(); }
  auto z_scale() const { return Field<f32, 0x0510>(); }
  auto scale_pair_1() const { return Field<ScalePair, 0x0518>(); }
  auto scale_pair_2() const { return Field<ScalePair, 0x0528>(); }
  // The console's transform states 0..9.
  auto transforms() const { return Field<GuestMatrix[10], 0x0810>(); }
  auto viewport() const { return Field<GuestViewport, 0x0A90>(); }
  auto render_target() const { return Field<u32, 0x21B4>(); }
  auto depth_surface() const { return Field<u32, 0x21B8>(); }
  auto next_back_buffer() const { return Field<u32, 0x21C0>(); }
  auto last_front_buffer() const { return Field<u32, 0x21C4>(); }
  auto depth_surface_2() const { return Field<u32, 0x21CC>(); }
  auto vblank_callback() const { return Field<u32, 0x2550>(); }
  auto vblank_event() const { return Field<DispatcherHeader, 0x2554>(); }
  auto display_flags() const { return Field<u32, 0x2574>(); }
  auto vblank_count() const { return Field<u32, 0x2580>(); }
  // Pending ramps for an even and an odd swap count, each with its pending word.
  auto gamma_ramps() const { return Field<u8[2][kGammaRampBytes], 0x259C>(); }
  auto device_pointer() const { return Field<u32, 0x2B60>(); }
  auto gamma_pending() const { return Field<u32[2], 0x2B9C>(); }
  auto swap_count() const { return Field<u32, 0x2C10>(); }
};

constexpr Guest<LibraryData> kLibrary{0x2182B0};

}  // namespace qv::d3d
