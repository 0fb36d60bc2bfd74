#include "engine/pipelines/device_draws.h"

#include "engine/pipelines/device_globals.h"
#include "engine/pipelines/device_state.h"
#include "engine/symbols.h"

namespace qv::game {
namespace {

template <class Signature>
consteval GuestFn<Signature, Convention::kStdcall> Library(std::string_view name) {
  return {SymbolAddress(name)};
}

constexpr auto kDrawIndexed = Library<u32(u32, u32, u32)>("game::SdkDeviceDrawIndexedVertices");
constexpr auto kDrawIndexedUP =
    Library<u32(u32, u32, u32, u32, u32)>("game::SdkDeviceDrawIndexedVerticesUP");
constexpr auto kDraw = Library<u32(u32, u32, u32)>("game::SdkDeviceDrawVertices");
constexpr auto kDrawUP = Library<u32(u32, u32, u32, u32)>("game::SdkDeviceDrawVerticesUP");
constexpr auto kSetStreamSource = Library<u32(u32, u32, u32)>("game::SdkDeviceSetStreamSource");
constexpr auto kCreateVertexBuffer = Library<u32(u32)>("game::SdkCreateVertexBuffer");
constexpr auto kVertexBufferLock = Library<u32(u32, u32)>("game::SdkVertexBufferLock");
constexpr auto kResourceRelease = Library<u32(u32)>("game::SdkResourceRelease");

constexpr u32 kRingSize = 4;

VertexBufferRing Ring(const Env& g) {
  return g[Guest<VertexBufferRing>{kVertexBufferRing}];
}

}  // namespace

// The draws leave eax as the replacement left it.
u32 DeviceDrawIndexedVertices(Env& g, u32 primitive, u32 count, u32 indices) {
  DeviceStatesFlush(g);
  return g.Call(kDrawIndexed, primitive, count, indices);
}

u32 DeviceDrawIndexedVerticesUP(Env& g, u32 primitive, u32 count, u32 indices, u32 vertices,
                                u32 stride) {
  DeviceStatesFlush(g);
  return g.Call(kDrawIndexedUP, primitive, count, indices, vertices, stride);
}

u32 DeviceDrawVertices(Env& g, u32 primitive, u32 first, u32 count) {
  DeviceStatesFlush(g);
  return g.Call(kDraw, primitive, first, count);
}

u32 DeviceDrawVerticesUP(Env& g, u32 primitive, u32 count, u32 vertices, u32 stride) {
  DeviceStatesFlush(g);
  return g.Call(kDrawUP, primitive, count, vertices, stride);
}

u32 DynamicVertexBufferAcquire(Env& g, u32 size) {
  const VertexBufferRing ring = Ring(g);
  const u32 i = ring.next();
  if (ring.capacities()[i] < size) {
    const u32 capacity = size > kVertexBufferFloor ? size : kVertexBufferFloor;
    if (ring.buffers()[i] != 0) {
      g.Call(kResourceRelease, u32{ring.buffers()[i]});
      ring.buffers()[i] = 0;
      ring.capacities()[i] = 0;
    }
    const u32 buffer = g.Call(kCreateVertexBuffer, capacity);
    // Nothing to lock: the slot stays empty and the ring does not move.
    if (buffer == 0) return 0;
    ring.buffers()[i] = buffer;
    ring.capacities()[i] = capacity;
  }
  const u32 data = g.Call(kVertexBufferLock, u32{ring.buffers()[i]}, 0u);
  ring.current() = i;
  ring.next() = (i + 1) % kRingSize;
  return data;
}

void DynamicVertexBufferBind(Env& g, u32 stride) {
  const VertexBufferRing ring = Ring(g);
  g.Call(kSetStreamSource, 0u, u32{ring.buffers()[ring.current()]}, stride);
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
