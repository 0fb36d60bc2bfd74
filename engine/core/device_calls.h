#pragma once
// The engine's entry points into its device for 2-D drawing and render states: the two
// screen depths of 2-D vertices, the render-state set that only a camera update may make,
// the forwarders that jump to the device's functions on their caller's frame, and the
// wrappers of two standard functions.

#include "engine/core/device.h"
#include "runtime/guest.h"

namespace qv::game {

f32 Screen2DNearZ(Env& g);
f32 Screen2DFarZ(Env& g);
// The device's result inside a camera update; otherwise {1, 0x10} and FALSE, with no call.
u32 EngineSetRenderState(Env& g, u32 state, u32 value);

// Forwarders (Forward<F>): each gives the device function to go on at.
GuestFn<u32(u32, u32)> EngineGetRenderState(Env& g, u32 state, u32 value_out);
GuestFn<u32(u32, u32, u32)> Draw2DPrimitive(Env& g, u32 type, u32 vertices, u32 count);
GuestFn<u32(u32, u32, u32, u32, u32)> Draw2DIndexedPrimitive(Env& g, u32 type, u32 vertices,
                                                             u32 count, u32 indices,
                                                             u32 index_count);
GuestFn<u32()> Draw2DDeviceCall28(Env& g);
GuestFn<u32()> Draw2DDeviceCall2C(Env& g);

// Standard function 2 with (the address of a local word, a, b); the word it wrote.
u32 DeviceStandardQuery2(Env& g, u32 a, u32 b);
// Standard function 3 with (a, the guest address of the argument b, c); a.
u32 DeviceStandardCall3(Env& g, const kernel::Args& args, u32 a, u32 b, u32 c);

}  // namespace qv::game
