#pragma once
// The device layer's draws, which bring the device up to the wanted state first, and the
// ring of four dynamic vertex buffers that per-frame vertices are written into, each reused
// in turn and grown on demand.

#include "engine/pipelines/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The ring: four buffer objects, their capacities, the next index and the current one.
struct VertexBufferRing : GuestRecord<0x28> {
  auto buffers() const { return Field<u32[4], 0x00>(); }
  auto capacities() const { return Field<u32[4], 0x10>(); }
  auto next() const { return Field<u32, 0x20>(); }
  auto current() const { return Field<u32, 0x24>(); }
};

constexpr u32 kVertexBufferFloor = 0x40000;

u32 DeviceDrawIndexedVertices(Env& g, u32 primitive, u32 count, u32 indices);
u32 DeviceDrawIndexedVerticesUP(Env& g, u32 primitive, u32 count, u32 indices, u32 vertices,
                                u32 stride);
u32 DeviceDrawVertices(Env& g, u32 primitive, u32 first, u32 count);
u32 DeviceDrawVerticesUP(Env& g, u32 primitive, u32 count, u32 vertices, u32 stride);

// The locked data of the next buffer, NULL when the library could not make one.
u32 DynamicVertexBufferAcquire(Env& g, u32 size);
void DynamicVertexBufferBind(Env& g, u32 stride);
u32 DynamicVertexBufferCurrent(Env& g);
u32 DeviceGet(Env& g);

}  // namespace qv::game
