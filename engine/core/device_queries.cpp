/*
 * Turns video mode and sub-device questions into numbered requests to the device's system function
 * and decides what the caller gets when the device refuses. Most refusals raise an error carrying
 * the request number, but sub-device requests fall back to one default sub-device with index 0.
 * The small helpers share the call, the local answer word and the error, and DeviceRequest applies
 * similar fallbacks to a device record given by its caller.
 */
#include "engine/core/device_queries.h"

#include <optional>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "symbols/engine/core.h"

namespace qv::game {
namespace {

// Takes the system function from the engine's own device record, which therefore has to be filled
// in before any of these queries.
bool Ask(Env& g, u32 request, u32 out, u32 in, u32 extra) {
  return g.Call(EngineDevice(g).system_function(), request, out, in, extra) != 0;
}

void Refused(Env& g, u32 request) {
  RaiseError(g, kBaseModule, kErrorDeviceRefused, {request});
}

// A request whose answer the device writes into a local word, preset to `preset`;
// nothing when it refused.
std::optional<u32> AskWord(Env& g, u32 request, u32 preset = 0) {
  StackLocal word(g, 4);
  // The preset is what remains if the device reports success without writing, so it is the answer
  // in that case.
  g.Store<u32>(word.Address(), preset);
  const bool answered = Ask(g, request, word.Address(), 0, 0);
  const u32 value = g.Load<u32>(word.Address());
  word.Release();
  if (!answered) return std::nullopt;
  return value;
}

// A query that gives -1 after the error when refused.
s32 QueryOrMinusOne(Env& g, u32 request) {
  // An answer of 0xFFFFFFFF also becomes -1 but raises nothing, so only the recorded error tells
  // the two apart.
  const std::optional<u32> value = AskWord(g, request);
  if (value) return static_cast<s32>(*value);
  Refused(g, request);
  return -1;
}

// For requests that carry just a number and return no data: 1 on success, 0 after the error.
u32 Order(Env& g, u32 request, u32 extra) {
  if (Ask(g, request, 0, 0, extra)) return 1;
  Refused(g, request);
  return 0;
}

void CopyDefaultName(Env& g, u32 buffer) {
  g.Call(EngineStrings(g).copy(), buffer, kDefaultSubDeviceName);
}

}  // namespace

s32 VideoModeCount(Env& g) {
  return QueryOrMinusOne(g, kRequestVideoModeCount);
}

Guest<VideoModeInfoRecord> VideoModeInfo(Env& g, Guest<VideoModeInfoRecord> out, u32 index) {
  // Success returns the caller's own record, and a refusal returns a null guest pointer after the
  // error.
  if (Ask(g, kRequestVideoModeInfo, out.address, 0, index)) return out;
  Refused(g, kRequestVideoModeInfo);
  return {};
}

u32 VideoModeSelect(Env& g, u32 index) {
  return Order(g, kRequestSelectVideoMode, index);
}

s32 VideoModeCurrent(Env& g) {
  return QueryOrMinusOne(g, kRequestCurrentVideoMode);
}

u32 DeviceSetValue8(Env& g, u32 value) {
  return Order(g, kRequestSetValue8, value);
}

s32 DeviceQuery12(Env& g) {
  return QueryOrMinusOne(g, kRequestQuery12);
}

s32 DeviceQuery19(Env& g) {
  return QueryOrMinusOne(g, kRequestQuery19);
}

// A device that answers without writing the word also gives 1.
u32 SubDeviceCount(Env& g) {
  // The 1 is given twice on purpose: as preset for an answer that writes nothing, and as the value
  // after a refusal, which raises no error.
  return AskWord(g, kRequestSubDeviceCount, 1).value_or(1);
}

u32 SubDeviceName(Env& g, u32 buffer, u32 index) {
  if (Ask(g, kRequestSubDeviceName, buffer, 0, index)) return buffer;
  // Index 0 has a default name even when the device refuses; any other index is an error.
  if (index == 0) {
    CopyDefaultName(g, buffer);
    return buffer;
  }
  Refused(g, kRequestSubDeviceName);
  return 0;
}

u32 SubDeviceCurrent(Env& g) {
  // A refusal reads as sub-device 0, without an error.
  return AskWord(g, kRequestCurrentSubDevice).value_or(0);
}

u32 SubDeviceSelect(Env& g, u32 index) {
  // The device is asked first even for index 0, whose refusal still counts as success.
  if (Ask(g, kRequestSelectSubDevice, 0, 0, index) || index == 0) return 1;
  Refused(g, kRequestSelectSubDevice);
  return 0;
}

u32 DeviceRequest(Env& g, Guest<DeviceRecord> device, u32 request, u32 out, u32 in, u32 extra) {
  // Uses the record passed in, not the engine's copy. The defaults below apply only after this
  // device has refused.
  if (g.Call(g[device].system_function(), request, out, in, extra) != 0) return 1;
  // For the sub-device name and selection, extra is the index, and a non-zero one leaves the
  // switch for the error. Count and current index are stored through out, so out must be a
  // writable address for them.
  switch (request) {
    case kRequestSubDeviceCount:
      g.Store<u32>(out, 1);
      return 1;
    case kRequestSubDeviceName:
      if (extra != 0) break;
      CopyDefaultName(g, out);
      return 1;
    case kRequestCurrentSubDevice:
      g.Store<u32>(out, 0);
      return 1;
    case kRequestSelectSubDevice:
      if (extra != 0) break;
      return 1;
    // A refusal of these two is accepted without an error.
    case kRequestStarted:
    case kRequestStopping:
      return 1;
    default:
      break;
  }
  Refused(g, request);
  return 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::VideoModeCount),  QV_SYMBOL_ROW(Cdecl, game::VideoModeInfo),
    QV_SYMBOL_ROW(Cdecl, game::VideoModeSelect), QV_SYMBOL_ROW(Cdecl, game::VideoModeCurrent),
    QV_SYMBOL_ROW(Cdecl, game::DeviceSetValue8), QV_SYMBOL_ROW(Cdecl, game::DeviceQuery12),
    QV_SYMBOL_ROW(Cdecl, game::DeviceQuery19),   QV_SYMBOL_ROW(Cdecl, game::SubDeviceCount),
    QV_SYMBOL_ROW(Cdecl, game::SubDeviceName),   QV_SYMBOL_ROW(Cdecl, game::SubDeviceCurrent),
    QV_SYMBOL_ROW(Cdecl, game::SubDeviceSelect), QV_SYMBOL_ROW(Cdecl, game::DeviceRequest),
};

}  // namespace
}  // namespace qv::game
