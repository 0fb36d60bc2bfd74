/*
 * Passes 2-D drawing and render-state calls on to the functions held in the engine's device record
 * and standard function table. Some entries make a real call and handle its result, while the
 * forwarders only return the function to continue at. The rows at the end register each entry
 * under its symbol with the matching call kind, Cdecl or Forward.
 */
#include "engine/core/device_calls.h"

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "symbols/engine/core.h"

namespace qv::game {

f32 Screen2DNearZ(Env& g) {
  return EngineDevice(g).near_screen_z();
}

f32 Screen2DFarZ(Env& g) {
  return EngineDevice(g).far_screen_z();
}

u32 EngineSetRenderState(Env& g, u32 state, u32 value) {
  // Setting needs a current camera; without one the error is raised and the device is not called.
  // The getter has no such condition.
  if (g.Load<u32>(kCurrentCamera) == 0) {
    RaiseError(g, kBaseModule, kErrorNotInCameraUpdate);
    return 0;
  }
  return g.Call(EngineDevice(g).set_render_state(), state, value);
}

// The arguments stay unnamed because the device function reads them from the caller's own frame.
GuestFn<u32(u32, u32)> EngineGetRenderState(Env& g, u32 /*state*/, u32 /*value_out*/) {
  return EngineDevice(g).get_render_state();
}

GuestFn<u32(u32, u32, u32)> Draw2DPrimitive(Env& g, u32 /*type*/, u32 /*vertices*/, u32 /*count*/) {
  return EngineDevice(g).draw_primitive();
}

GuestFn<u32(u32, u32, u32, u32, u32)> Draw2DIndexedPrimitive(Env& g, u32 /*type*/, u32 /*vertices*/,
                                                             u32 /*count*/, u32 /*indices*/,
                                                             u32 /*index_count*/) {
  return EngineDevice(g).draw_indexed_primitive();
}

GuestFn<u32()> Draw2DDeviceCall28(Env& g) {
  return EngineDevice(g).draw_28();
}

GuestFn<u32()> Draw2DDeviceCall2C(Env& g) {
  return EngineDevice(g).draw_2c();
}

u32 DeviceStandardQuery2(Env& g, u32 a, u32 b) {
  StackLocal word(g, 4);
  // The word starts at 0, so that is the answer when the device function writes nothing; its own
  // result is ignored.
  g.Store<u32>(word.Address(), 0);
  g.Call(EngineStandardFunctions(g).slot()[2], word.Address(), a, b);
  // The word has to be loaded before Release gives up its stack slot.
  const u32 value = g.Load<u32>(word.Address());
  word.Release();
  return value;
}

u32 DeviceStandardCall3(Env& g, const kernel::Args& args, u32 a, u32 /*b*/, u32 c) {
  // Argument index 1 is b, handed over by its address in the caller's frame and not by value. The
  // function's result is dropped and a is returned in any case.
  g.Call(EngineStandardFunctions(g).slot()[3], a, args.Address(1), c);
  return a;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::Screen2DNearZ),
    QV_SYMBOL_ROW(Cdecl, game::Screen2DFarZ),
    QV_SYMBOL_ROW(Cdecl, game::EngineSetRenderState),
    QV_SYMBOL_ROW(Forward, game::EngineGetRenderState),
    QV_SYMBOL_ROW(Forward, game::Draw2DPrimitive),
    QV_SYMBOL_ROW(Forward, game::Draw2DIndexedPrimitive),
    QV_SYMBOL_ROW(Forward, game::Draw2DDeviceCall28),
    QV_SYMBOL_ROW(Forward, game::Draw2DDeviceCall2C),
    QV_SYMBOL_ROW(Cdecl, game::DeviceStandardQuery2),
    QV_SYMBOL_ROW(Cdecl, game::DeviceStandardCall3),
};

}  // namespace
}  // namespace qv::game
