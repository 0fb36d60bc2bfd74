#pragma once
// The engine's side of its device: the device record that the device copies into the
// engine globals at engine open (request 4), the 29 standard functions it copies after it
// (request 11), and the numbered requests through its system function.

#include "engine/core/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The system function: (request, out, in, extra) -> non-zero on success.
using DeviceSystemFunction = GuestFn<u32(u32, u32, u32, u32)>;

struct DeviceRecord : GuestRecord<56> {
  auto gamma() const { return Field<f32, 0>(); }
  auto system_function() const { return Field<DeviceSystemFunction, 4>(); }
  auto near_screen_z() const { return Field<f32, 8>(); }  // of 2-D vertices
  auto far_screen_z() const { return Field<f32, 12>(); }
  auto set_render_state() const { return Field<GuestFn<u32(u32, u32)>, 16>(); }  // (state, value)
  auto get_render_state() const { return Field<GuestFn<u32(u32, u32)>, 20>(); }  // (state, out)
  auto draw_28() const { return Field<GuestFn<u32()>, 24>(); }
  auto draw_2c() const { return Field<GuestFn<u32()>, 28>(); }
  // (primitive type, vertices, vertex count)
  auto draw_primitive() const { return Field<GuestFn<u32(u32, u32, u32)>, 32>(); }
  // (primitive type, vertices, vertex count, indices, index count)
  auto draw_indexed_primitive() const { return Field<GuestFn<u32(u32, u32, u32, u32, u32)>, 36>(); }
};

constexpr u32 kStandardFunctionCount = 29;
// Each (out, in, number) -> TRUE or FALSE.
using DeviceStandardFunction = GuestFn<u32(u32, u32, u32)>;
struct DeviceStandardFunctions : GuestRecord<4 * kStandardFunctionCount> {
  auto slot() const { return Field<DeviceStandardFunction[kStandardFunctionCount], 0>(); }
};

constexpr u32 kDeviceRecord = kEngineGlobals + 0x10;
constexpr u32 kDeviceStandardFunctions = kEngineGlobals + 0x48;
// The camera whose update is in progress, 0 outside one.
constexpr u32 kCurrentCamera = kEngineGlobals + 0x00;

inline DeviceRecord EngineDevice(const Env& g) {
  return g[Guest<DeviceRecord>{kDeviceRecord}];
}
inline DeviceStandardFunctions EngineStandardFunctions(const Env& g) {
  return g[Guest<DeviceStandardFunctions>{kDeviceStandardFunctions}];
}

// The device requests the engine base makes.
enum DeviceRequestNumber : u32 {
  kRequestOpen = 0,
  kRequestClose = 1,
  kRequestStart = 2,
  kRequestStop = 3,
  kRequestDeviceRecord = 4,
  kRequestVideoModeCount = 5,
  kRequestVideoModeInfo = 6,
  kRequestSelectVideoMode = 7,
  kRequestSetValue8 = 8,
  kRequestCurrentVideoMode = 10,
  kRequestStandardFunctions = 11,
  kRequestQuery12 = 12,
  kRequestSubDeviceCount = 13,
  kRequestSubDeviceName = 14,
  kRequestCurrentSubDevice = 15,
  kRequestSelectSubDevice = 16,
  kRequestStarted = 17,
  kRequestStopping = 18,
  kRequestQuery19 = 19,
};

// A refused device request, raised with the request number.
constexpr u32 kErrorDeviceRefused = 0x18;
// A render state set outside a camera update.
constexpr u32 kErrorNotInCameraUpdate = 0x10;

}  // namespace qv::game
