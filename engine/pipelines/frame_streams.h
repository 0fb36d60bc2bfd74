#pragma once
// The chunks that carry a model's frame hierarchy and its cameras: the frame list, which
// flattens a hierarchy so that every frame follows its parent, written as one record per
// frame with its parent's index and rebuilt on reading; the camera's parameter record; and
// the setters through which modules attach stream functions to frame and camera plugins.

#include "engine/core/streams.h"
#include "engine/pipelines/grow_arrays.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/transforms/engine_float.h"
#include "engine/transforms/frames.h"
#include "runtime/guest.h"

namespace qv::game {

// One frame of a frame-list chunk: its modelling matrix's four vectors packed, the index of
// its parent in the list (-1 for none) and the matrix flag word (written, not read).
struct FrameRecord : GuestRecord<56> {
  Guest<Vec3> vector(u32 i) const { return {Address() + Vec3::kSize * i}; }
  auto parent_index() const { return Field<s32, 0x30>(); }
  auto matrix_flags() const { return Field<u32, 0x34>(); }
};

// A camera's parameters as its chunk carries them.
struct CameraRecord : GuestRecord<32> {
  Guest<f32> view_window() const { return {Address() + 0x00}; }  // two f32
  Guest<f32> view_offset() const { return {Address() + 0x08}; }  // two f32
  auto near_clip() const { return Field<f32, 0x10>(); }
  auto far_clip() const { return Field<f32, 0x14>(); }
  auto fog_distance() const { return Field<f32, 0x18>(); }
  auto projection() const { return Field<u32, 0x1C>(); }
};

constexpr u32 kChunkFrameList = 14;
constexpr u32 kChunkCamera = 5;
constexpr u32 kCameraRecordChunkSize = 56;  // struct header, record, extension header

Guest<IntList> FrameListFromHierarchy(Env& g, Guest<IntList> list, Guest<Frame> root);
u32 FrameListFill(Env& g, u32 cursor, Guest<Frame> frame);
u32 FrameListStreamSize(Env& g, Guest<IntList> list);
Guest<IntList> FrameListStreamWrite(Env& g, Guest<IntList> list, Guest<Stream> stream);
Guest<IntList> FrameListStreamRead(Env& g, Guest<Stream> stream, Guest<IntList> list);
u32 FrameListStructSize(Env& g, Guest<IntList> list);

u32 CameraStreamSize(Env& g, u32 camera);
u32 CameraStreamWrite(Env& g, u32 camera, Guest<Stream> stream);
u32 CameraStreamRead(Env& g, Guest<Stream> stream);

s32 FrameSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                            PluginSizeFn size);
s32 FrameSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
s32 CameraSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                             PluginSizeFn size);
s32 CameraSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);

}  // namespace qv::game
