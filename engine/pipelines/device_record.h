#pragma once
// The device layer's side of the engine's device protocol: the device record the engine
// copies at open, the system function with its numbered requests, the device's open (the
// adapter, its display modes and the creation parameters), start (the Direct3D device and
// the state reset), stop and close, and the table of standard functions it fills.

#include "engine/pipelines/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// The caller's open parameters: multisample type, depth-stencil format, presentation flags,
// full-screen refresh rate.
struct DeviceOpenParams : GuestRecord<16> {
  auto multisample_type() const { return Field<u32, 0>(); }
  auto depth_format() const { return Field<u32, 4>(); }
  auto present_flags() const { return Field<u32, 8>(); }
  auto refresh_rate() const { return Field<u32, 12>(); }
};

// The largest value request 12 answers.
constexpr u32 kDeviceQuery12Answer = 4096;

u32 DeviceRecordGet(Env& g);
u32 DeviceSystemRequest(Env& g, u32 request, u32 out, u32 in, u32 integer);
// Register call: the open parameters (whose first word is the block, or 0) in eax.
u32 DeviceOpen(Env& g, u32 in);
u32 DeviceStart(Env& g);
u32 DeviceStop(Env& g);
u32 DeviceClose(Env& g);
// Register call: the table in ebx, the number of entries in esi.
u32 DeviceStandardFunctionsFill(Env& g, u32 table, u32 count);
u32 DeviceStandardFunctionFalse(Env& g, u32 out, u32 in, u32 integer);
// Register calls, in and out in eax.
u32 DisplayFormatBits(Env& g, u32 format);
u32 DerefOrNull(Env& g, u32 address);

}  // namespace qv::game
