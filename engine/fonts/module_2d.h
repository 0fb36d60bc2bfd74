#pragma once
// The 2-D library's module block in the game image's data, as one view at its guest
// addresses, and the paint and 2-D object pools that the library opens for those layers.

#include "engine/fonts/image_data.h"
#include "engine/fonts/path.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/matrix.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kCtmStackEntries = 32;
constexpr u32 kIndexListEntries = 256;

// The words of the block the font layer keeps (+0x200 to +0x58B) are its own.
struct Module2D : GuestRecord<0x76C> {
  auto index_list() const { return Field<u16[kIndexListEntries], 0x000>(); }
  auto paint_pool() const { return Field<Guest<FixedPool>, 0x500>(); }
  auto path_pool() const { return Field<Guest<FixedPool>, 0x58C>(); }
  auto scratch_path() const { return Field<Guest<Path>, 0x590>(); }
  auto object2d_pool() const { return Field<Guest<FixedPool>, 0x594>(); }
  auto ctm_stack() const { return Field<Guest<Matrix>[kCtmStackEntries], 0x598>(); }
  auto ctm_depth() const { return Field<s32, 0x618>(); }
  auto view_width2() const { return Field<f32, 0x61C>(); }
  auto view_height2() const { return Field<f32, 0x620>(); }
  auto raster_width() const { return Field<f32, 0x624>(); }
  auto raster_height() const { return Field<f32, 0x628>(); }
  Guest<Matrix> to_camera() const { return {Address() + 0x630}; }
  Guest<Matrix> from_camera() const { return {Address() + 0x670}; }
  Guest<Matrix> to_world() const { return {Address() + 0x6B0}; }
  auto matrices_valid() const { return Field<u32, 0x6F0>(); }
  auto transform_flags() const { return Field<u32, 0x6F4>(); }
  auto depth() const { return Field<f32, 0x6F8>(); }
  auto flatness() const { return Field<f32, 0x6FC>(); }
  auto flatness_squared() const { return Field<f32, 0x700>(); }
  auto flatness_valid() const { return Field<u32, 0x704>(); }
  auto view_rect() const { return Field<f32[4], 0x70C>(); }
  auto camera2d() const { return Field<Guest<Camera>, 0x71C>(); }
  auto saved_end_update() const { return Field<u32, 0x768>(); }
};
// The path pool at 0x35144C and the 2-D camera at 0x3515DC; the block ends at 0x35162C.

inline Module2D Module2DBlock(const Env& g) {
  return g[Guest<Module2D>{kModule2D}];
}
// The top of the matrix stack.
inline Guest<Matrix> CurrentMatrix(const Env& g) {
  const Module2D m = Module2DBlock(g);
  return m.ctm_stack()[static_cast<u32>(s32{m.ctm_depth()})];
}
// Both caches derived from the current matrix are stale.
inline void InvalidateCtmCaches(const Env& g) {
  const Module2D m = Module2DBlock(g);
  m.matrices_valid() = 0;
  m.flatness_valid() = 0;
}

u32 PaintPoolOpen(Env& g);
u32 PaintPoolClose(Env& g);
u32 Object2DPoolOpen(Env& g);
u32 Object2DPoolClose(Env& g);

}  // namespace qv::game
