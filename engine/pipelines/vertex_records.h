#pragma once
// The records the processor-side vertex pipeline passes from node to node: the immediate
// mode's, camera-space and screen vertices, the clip code of a camera vertex, the batch's instance
// record and the projection block that the transform and clip nodes refresh from the current
// camera.

#include "engine/core/image_data.h"
#include "engine/pipelines/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

struct CameraVertex : GuestRecord<40> {
  auto x() const { return Field<f32, 0x00>(); }
  auto y() const { return Field<f32, 0x04>(); }
  auto z() const { return Field<f32, 0x08>(); }
  auto clip_flags() const { return Field<u8, 0x0C>(); }
  // 0 to 255 each.
  auto red() const { return Field<f32, 0x10>(); }
  auto green() const { return Field<f32, 0x14>(); }
  auto blue() const { return Field<f32, 0x18>(); }
  auto alpha() const { return Field<f32, 0x1C>(); }
  auto u() const { return Field<f32, 0x20>(); }
  auto v() const { return Field<f32, 0x24>(); }
};

// The immediate mode's vertex, as the game's drawing, the paints and the text write it
// (+12 to +23 are theirs to leave alone).
struct Immediate3DVertex : GuestRecord<36> {
  auto x() const { return Field<f32, 0x00>(); }
  auto y() const { return Field<f32, 0x04>(); }
  auto z() const { return Field<f32, 0x08>(); }
  auto colour() const { return Field<u32, 0x18>(); }  // 0xAARRGGBB
  auto u() const { return Field<f32, 0x1C>(); }
  auto v() const { return Field<f32, 0x20>(); }
};

// The device's pre-transformed vertex: one packed ARGB colour, one texture pair.
struct ScreenVertex : GuestRecord<28> {
  auto x() const { return Field<f32, 0x00>(); }
  auto y() const { return Field<f32, 0x04>(); }
  auto z() const { return Field<f32, 0x08>(); }
  auto reciprocal_depth() const { return Field<f32, 0x0C>(); }
  auto colour() const { return Field<u32, 0x10>(); }
  auto u() const { return Field<f32, 0x14>(); }
  auto v() const { return Field<f32, 0x18>(); }
};

// The per-draw record that travels as its cluster's one element.
struct RenderInstance : GuestRecord<208> {
  auto flags() const { return Field<u32, 0x00>(); }
  auto batch() const { return Field<u32, 0x04>(); }
  u32 ObjectMatrix() const { return Address() + 0x10; }
  u32 CameraMatrix() const { return Address() + 0x50; }
  auto scale_x() const { return Field<f32, 0x90>(); }
  auto scale_y() const { return Field<f32, 0x94>(); }
  auto scale_z() const { return Field<f32, 0x98>(); }
  auto word_156() const { return Field<u32, 0x9C>(); }
  // Red, green, blue and alpha bytes in this order.
  auto constant_colour() const { return Field<u32, 0xA0>(); }
  auto word_164() const { return Field<u32, 0xA4>(); }
  auto primitive_type() const { return Field<u32, 0xA8>(); }
  auto primitive_count() const { return Field<u32, 0xAC>(); }  // triangles (or lines)
  auto vertex_count() const { return Field<u32, 0xB0>(); }
  // The OR and the AND of every clip code of the batch.
  auto clip_or() const { return Field<u32, 0xB4>(); }
  auto clip_and() const { return Field<u32, 0xB8>(); }
};
// Instance flags: texture coordinates, and the two bits that each ask for vertex colours.
constexpr u32 kInstanceTextured = 0x4;
constexpr u32 kInstanceVertexColours = 0x8;
constexpr u32 kInstancePreLitColours = 0x100;

// Clip-code bits of a camera vertex.
enum ClipBit : u8 {
  kClipLeft = 0x01,
  kClipRight = 0x02,
  kClipTop = 0x04,
  kClipBottom = 0x08,
  kClipNear = 0x10,
  kClipFar = 0x20,
};
constexpr u8 kClipAll = 0x3F;

// The projection block the clippers and the transform and clip nodes share
// (kProjectionGlobals): refreshed from the current camera and its raster before every run.
struct ProjectionGlobals : GuestRecord<40> {
  auto depth_scale() const { return Field<f32, 0x00>(); }
  auto depth_offset() const { return Field<f32, 0x04>(); }
  auto near_distance() const { return Field<f32, 0x08>(); }
  auto far_distance() const { return Field<f32, 0x0C>(); }
  auto width() const { return Field<f32, 0x10>(); }
  auto height() const { return Field<f32, 0x14>(); }
  auto left() const { return Field<f32, 0x18>(); }
  auto top() const { return Field<f32, 0x1C>(); }
  auto near_screen_z() const { return Field<f32, 0x20>(); }
  auto far_screen_z() const { return Field<f32, 0x24>(); }
};
inline ProjectionGlobals Projection(const Env& g) {
  return g[Guest<ProjectionGlobals>{kProjectionGlobals}];
}

}  // namespace qv::game
