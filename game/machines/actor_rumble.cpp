/*
 * Turns rumble requests into motor speeds in a per-port record and hands that record to
 * XInputSetState. Every request, including the switch-off, ends in the same per-port function, so
 * its checks on connection, handle and pending status hold for all of them. The option word and
 * the pad manager's mode are tested only when a rumble is started, so stopping works regardless of
 * them.
 */
#include "game/machines/actor_rumble.h"

#include "game/machines/image_data.h"
#include "game/shell/shell.h"
#include "input/xapi.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kPorts = 4;
constexpr s32 kMaxSpeed = 65535;
// A strength of 100 gives a left speed of 30000; from 219 on, the product passes 65535 and is
// clamped.
constexpr u32 kLeftFactor = 300;
constexpr u32 kRightFactor = 150;

s32 Clamp(s32 value, s32 low, s32 high) {
  return value < low ? low : value > high ? high : value;
}

}  // namespace

void StartRumble(Env& g, u32 a, u32 b, u32 count) {
  if (g[kRumbleOption] == 1) return;
  const Guest<PadManager> manager = g[CurrentShell(g)].pad_manager();
  const PadManager pads = g[manager];
  // No rumble while a demo plays or is recorded.
  if (pads.mode() != PadManager::kLive) return;
  const bool search = pads.port() == PadManager::kAnyPort;
  s32 port = 0;
  if (search) {
    // When no port answers, the search leaves port at 4, which SetPadRumble clamps to 3.
    while (static_cast<u32>(port) < kPorts &&
           g.Call(sym::game::InputPortConnected, manager.address, static_cast<u32>(port)) == 0) {
      ++port;
    }
  }
  u32 requests = 0;
  do {
    // An assigned port is read again before each request, sign-extended.
    if (!search) port = pads.port();
    // The products wrap as unsigned 32-bit values and are then read as signed: 0xFFFFFFFF gives
    // -300, which the clamp turns into 0.
    SetPadRumble(g, port, static_cast<s32>(a * kLeftFactor), static_cast<s32>(b * kRightFactor));
    ++requests;
  } while (requests < count);
}

void SetPadRumble(Env& g, s32 port, s32 left, s32 right) {
  // Clamped first, because the port is used below as a shift count and as an index into two
  // tables.
  port = Clamp(port, 0, static_cast<s32>(kPorts) - 1);
  left = Clamp(left, 0, kMaxSpeed);
  right = Clamp(right, 0, kMaxSpeed);
  const u32 connected = g.Call(sym::game::SdkXGetDevices, kGamepadDeviceType);
  if ((connected & (1u << port)) == 0) return;
  const u32 handle =
      g[Guest<PadSlot>{kPadTable + PadSlot::kSize * static_cast<u32>(port)}].handle();
  if (handle == 0) return;
  const u32 record = kPadRumbleRecords + PadRumbleRecord::kSize * static_cast<u32>(port);
  const PadRumbleRecord r = g[Guest<PadRumbleRecord>{record}];
  r.handle() = handle;
  g.Call(sym::game::SdkXInputGetCapabilities, handle, record + PadRumbleRecord::kCapabilities);
  // A request in flight still owns the speeds, so a new one is dropped, not queued. The handle and
  // capabilities have been refreshed by then.
  if (r.status() == PadRumbleRecord::kPending) return;
  r.left() = static_cast<u16>(left);
  r.right() = static_cast<u16>(right);
  // The image's XInputSetState is not located: the request goes to the replacement itself.
  xapi::hle_XInputSetState(g, handle, Guest<xapi::Feedback>{record});
}

void StopAllRumble(Env& g) {
  for (u32 port = 0; port < kPorts; ++port) SetPadRumble(g, static_cast<s32>(port), 0, 0);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::StartRumble),
    QV_SYMBOL_ROW(Cdecl, game::SetPadRumble),
    QV_SYMBOL_ROW(Cdecl, game::StopAllRumble),
};

}  // namespace
}  // namespace qv::game
