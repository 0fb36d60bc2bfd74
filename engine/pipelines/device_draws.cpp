#include "engine/pipelines/device_draws.h"

#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_state.h"
#include "symbols/engine/pipelines.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kRingSize = 4;

VertexBufferRing Ring(const Env& g) {
  return g[Guest<VertexBufferRing>{kVertexBufferRing}];
}

}  // namespace

// The draws leave eax as the replacement left it.
u32 DeviceDrawIndexedVertices(Env& g, u32 primitive, u32 count, u32 indices) {
  DeviceStatesFlush(g);
  return g.Call(sym::game::SdkDeviceDrawIndexedVertices, primitive, count, indices);
}

u32 DeviceDrawIndexedVerticesUP(Env& g, u32 primitive, u32 count, u32 indices, u32 vertices,
                                u32 stride) {
  DeviceStatesFlush(g);
  return g.Call(sym::game::SdkDeviceDrawIndexedVerticesUP, primitive, count, indices, vertices,
                stride);
}

u32 DeviceDrawVertices(Env& g, u32 primitive, u32 first, u32 count) {
  DeviceStatesFlush(g);
  return g.Call(sym::game::SdkDeviceDrawVertices, primitive, first, count);
}

u32 DeviceDrawVerticesUP(Env& g, u32 primitive, u32 count, u32 vertices, u32 stride) {
  DeviceStatesFlush(g);
  return g.Call(sym::game::SdkDeviceDrawVerticesUP, primitive, count, vertices, stride);
}

u32 DynamicVertexBufferAcquire(Env& g, u32 size) {
  const VertexBufferRing ring = Ring(g);
  const u32 i = ring.next();
  // An empty slot's capacity reads 0, so a request of no bytes (a billboard set with no live
  // element) would otherwise lock no buffer at all: the slot's first acquire always makes one.
  if (ring.buffers()[i] == 0 || ring.capacities()[i] < size) {
    const u32 capacity = size > kVertexBufferFloor ? size : kVertexBufferFloor;
    if (ring.buffers()[i] != 0) {
      g.Call(sym::game::SdkResourceRelease, u32{ring.buffers()[i]});
      ring.buffers()[i] = 0;
      ring.capacities()[i] = 0;
    }
    const u32 buffer = g.Call(sym::game::SdkCreateVertexBuffer, capacity);
    // Nothing to lock: the slot stays empty and the ring does not move.
    if (buffer == 0) return 0;
    ring.buffers()[i] = buffer;
    ring.capacities()[i] = capacity;
  }
  const u32 data = g.Call(sym::game::SdkVertexBufferLock, u32{ring.buffers()[i]}, 0u);
  ring.current() = i;
  ring.next() = (i + 1) % kRingSize;
  return data;
}

void DynamicVertexBufferBind(Env& g, u32 stride) {
  const VertexBufferRing ring = Ring(g);
  g.Call(sym::game::SdkDeviceSetStreamSource, 0u, u32{ring.buffers()[ring.current()]}, stride);
}

u32 DynamicVertexBufferCurrent(Env& g) {
  const VertexBufferRing ring = Ring(g);
  return ring.buffers()[ring.current()];
}

u32 DeviceGet(Env& g) {
  return DeviceGlobalsOf(g).device();
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::DeviceDrawIndexedVertices),
    QV_SYMBOL_ROW(Cdecl, game::DeviceDrawIndexedVerticesUP),
    QV_SYMBOL_ROW(Cdecl, game::DeviceDrawVertices),
    QV_SYMBOL_ROW(Cdecl, game::DeviceDrawVerticesUP),
    QV_SYMBOL_ROW(Cdecl, game::DynamicVertexBufferAcquire),
    QV_SYMBOL_ROW(Cdecl, game::DynamicVertexBufferBind),
    QV_SYMBOL_ROW(Cdecl, game::DynamicVertexBufferCurrent),
    QV_SYMBOL_ROW(Cdecl, game::DeviceGet),
};

}  // namespace
}  // namespace qv::game
