#pragma once
// The game's questions to its device once the engine is open: video modes, sub-devices
// and three values no game code asks for, each one request through the system function
// of the device record, with a fixed answer when the device refuses. game::DeviceRequest
// is the general request whose defaults stand in for a device without sub-devices.

#include "engine/core/device.h"
#include "runtime/guest.h"

namespace qv::game {

struct VideoModeInfoRecord : GuestRecord<16> {
  auto width() const { return Field<u32, 0>(); }
  auto height() const { return Field<u32, 4>(); }
  auto depth() const { return Field<u32, 8>(); }
  auto flags() const { return Field<u32, 12>(); }  // bit 0 is the one game code tests
};

s32 VideoModeCount(Env& g);
Guest<VideoModeInfoRecord> VideoModeInfo(Env& g, Guest<VideoModeInfoRecord> out, u32 index);
u32 VideoModeSelect(Env& g, u32 index);
s32 VideoModeCurrent(Env& g);
u32 DeviceSetValue8(Env& g, u32 value);
s32 DeviceQuery12(Env& g);
s32 DeviceQuery19(Env& g);
u32 SubDeviceCount(Env& g);
u32 SubDeviceName(Env& g, u32 buffer, u32 index);
u32 SubDeviceCurrent(Env& g);
u32 SubDeviceSelect(Env& g, u32 index);
// Through the system function at +4 of the given device record.
u32 DeviceRequest(Env& g, Guest<DeviceRecord> device, u32 request, u32 out, u32 in, u32 extra);

}  // namespace qv::game
