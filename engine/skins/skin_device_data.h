#pragma once
// A skin prepared for the device: the bones that carry weight renumbered into a dense
// palette, the weights per vertex fitted to the programs on offer, the second vertex
// stream of weight bytes and palette offsets, the skin render node's instance and update
// callbacks, the release of the device data, and the native skin chunk of geometries that
// carry no vertex arrays. With the small device adapters of the same table.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kSkinNativeTag = 5;
constexpr u32 kOutOfMemoryResult = 0x8007000E;

u32 SkinPrepare(Env& g, u32 geometry);
u32 SkinReleaseDeviceData(Env& g, u32 geometry);
void SkinReleaseVertexBuffer(Env& g, u32 skin);
void SkinClearDeviceFields(Env& g, u32 skin);
u32 SkinBuildWeightBuffer(Env& g, u32 vertex_count, s32 w, u32 skin);
u32 SkinInstance(Env& g, u32 part, u32 header, u32 rebuild);
u32 SkinUpdateInstance(Env& g, u32 part, u32 header);
s32 SkinNativeStreamSize(Env& g, u32 geometry);
u32 SkinNativeStreamWrite(Env& g, u32 stream, u32 geometry);
u32 SkinNativeStreamRead(Env& g, u32 stream, u32 geometry);
u32 SkinWeightToByte(Env& g, f32 weight);

u32 DeviceCreateVertexBufferAt4(Env& g, u32 length, u32 a, u32 b, u32 c, u32 out);
u32 DeviceCreateVertexBufferAt3(Env& g, u32 length, u32 a, u32 b, u32 out);
u32 DeviceLockBufferOffset(Env& g, u32 buffer, u32 flags, u32 offset, u32 size, u32 out);
u32 DeviceLockBufferOffsetAddress(Env& g, u32 buffer, u32 flags, u32 offset, u32 size, u32 out);
void DeviceCallbackPopTwo(Env& g, u32 a, u32 b);

}  // namespace qv::game
