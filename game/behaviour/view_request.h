#pragma once
// The camera cut the level controllers share: a 40-byte shot record from the game's
// allocator, a 180-byte view description on the guest stack with a box around a point, and
// the camera's view records cleared (where the caller asks) before the description is
// handed over.

#include "runtime/guest.h"

namespace qv::game {

// The view description handed to game::AddCameraZone.
struct ViewRecordDesc : GuestRecord<180> {
  auto id() const { return Field<u32, 0>(); }
  auto kind() const { return Field<u32, 4>(); }
  auto reach() const { return Field<f32, 24>(); }
  auto duration() const { return Field<u32, 52>(); }
  auto mode() const { return Field<u32, 60>(); }
  auto step_count() const { return Field<u32, 68>(); }
  auto shot() const { return Field<u32, 76>(); }
  static constexpr u32 kBox = 80;
  static constexpr u32 kMatrix = 112;
  auto matrix_flags() const { return Field<u32, 124>(); }
  auto last() const { return Field<u32, 176>(); }
};

// The shot record: +0 word 1, the camera point, four words the caller gives, two zeros.
struct ViewShot : GuestRecord<40> {
  auto one() const { return Field<u32, 0>(); }
  auto point() const { return Field<f32[3], 4>(); }
  auto words() const { return Field<u32[4], 16>(); }
  auto zeros() const { return Field<f32[2], 32>(); }
};

struct ViewRequest {
  u32 id = 0x8FFFFFF;
  u32 kind = 5;
  f32 reach = 0.0f;
  u32 duration = 10000;
  u32 mode = 0;
  u32 step_count = 1;
  f32 point[3] = {0.0f, 0.0f, 0.0f};
  u32 shot_words[4] = {0, 0, 0, 0};
  // The box spans centre - (half_xz, half_y, half_xz) to centre + the same.
  f32 centre[3] = {0.0f, 0.0f, 0.0f};
  f32 half_xz = 0.0f;
  f32 half_y = 0.0f;
  // game::ViewRecordB on the camera before game::AddCameraZone.
  bool clear_first = true;
};

// Gives false, handing nothing to the camera, when the allocator gives no shot record.
bool RequestView(Env& g, u32 camera, const ViewRequest& request);

}  // namespace qv::game
