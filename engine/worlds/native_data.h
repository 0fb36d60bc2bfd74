#pragma once
// Prepared data in the extension chunks of geometries and world sectors: the mesh header
// (plugin 0x50E) and the native device data (plugin 0x510), the instance block and the
// vertex buffer's contents stored as they are and read back ready to draw.
// Both stream plugins refuse stored data that does not fit its owner.

#include "engine/core/streams.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kNativeDataPlatform5 = 5;

u32 NativeDataWrite(Env& g, u32 flags, u32 block, Guest<Stream> stream);
u32 NativeDataRead(Env& g, u32 slot, Guest<Stream> stream, u32 owner, u32 entries);
u32 GeometryNativeDataWrite(Env& g, Guest<Stream> stream, u32 geometry);
u32 GeometryNativeDataRead(Env& g, Guest<Stream> stream, u32 geometry);
u32 GeometryNativeDataSize(Env& g, u32 geometry);
u32 SectorNativeDataWrite(Env& g, Guest<Stream> stream, u32 sector);
u32 SectorNativeDataRead(Env& g, Guest<Stream> stream, u32 sector);
u32 SectorNativeDataSize(Env& g, u32 sector);

// The plugins' stream functions: read and write (stream, length, object, offset, size),
// size (object, offset, size).
u32 GeometryMeshStreamRead(Env& g, Guest<Stream> stream, u32 length, u32 geometry, u32, u32);
u32 GeometryMeshStreamWrite(Env& g, Guest<Stream> stream, u32 length, u32 geometry, u32, u32);
u32 GeometryMeshStreamSize(Env& g, u32 geometry, u32, u32);
u32 SectorMeshStreamRead(Env& g, Guest<Stream> stream, u32 length, u32 sector, u32, u32);
u32 SectorMeshStreamWrite(Env& g, Guest<Stream> stream, u32 length, u32 sector, u32, u32);
u32 SectorMeshStreamSize(Env& g, u32 sector, u32, u32);
u32 GeometryNativeStreamRead(Env& g, Guest<Stream> stream, u32 length, u32 geometry, u32, u32);
u32 GeometryNativeStreamWrite(Env& g, Guest<Stream> stream, u32 length, u32 geometry, u32, u32);
u32 GeometryNativeStreamSize(Env& g, u32 geometry, u32, u32);
u32 SectorNativeStreamRead(Env& g, Guest<Stream> stream, u32 length, u32 sector, u32, u32);
u32 SectorNativeStreamWrite(Env& g, Guest<Stream> stream, u32 length, u32 sector, u32, u32);
u32 SectorNativeStreamSize(Env& g, u32 sector, u32, u32);

}  // namespace qv::game
