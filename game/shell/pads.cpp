/*
 * Turns controller 0 into game events, one poll at a time. PadOpen has to store a handle first,
 * because PadPoll returns at once while the handle is 0. A poll reads the controller, tests the
 * quit combination, compares the mapped button word with the one kept from the last successful
 * poll, and then handles both sticks. What must survive between polls, namely the handle, the last
 * word and the two centred flags, lives in the guest record at kPadState.
 */
#include "game/shell/pads.h"

#include <array>
#include <cmath>

#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// An analog button counts as held from 128 up: 127 has the top bit clear, 128 has it set.
constexpr u8 kHeld = 0x80;
constexpr u32 kAnalogBlack = 4;
constexpr u32 kAnalogLeftTrigger = 6;
constexpr u32 kAnalogRightTrigger = 7;

// Digital buttons by game bit, from bit 0 up; the analog buttons follow from bit 6.
constexpr std::array<u16, 6> kDigitalByBit{0x0004, 0x0008, 0x0001, 0x0002, 0x0010, 0x0020};

PadState State(const Env& g) {
  return g[Guest<PadState>{kPadState}];
}

// The axis is subtracted from the centre, so the sign flips: with a centre of 0 and a scale of
// 1/32768, a raw -16384 gives 0.5.
f32 StickValue(Env& g, s16 axis) {
  const double centre = g.Load<f32>(kFloatHalf.address);
  const double scale = g.Load<f32>(kStickScale);
  const double offset = cpu::ApplyPrecision(g.ctx, centre - static_cast<double>(axis));
  const f32 v = static_cast<f32>(scale * offset);
  // The test is strict, so a value exactly on the limit passes, and values beyond it are not
  // rescaled to start from 0.
  return std::fabs(static_cast<double>(v)) < g.Load<f64>(kStickDeadZone) ? 0.0f : v;
}

// Posts the stick every poll while it is off centre and once when it comes back.
void PostStick(Env& g, u32 record, s16 x, s16 y, u32 event, Ref<u32> centred_reported) {
  const f32 vx = StickValue(g, x);
  const f32 vy = StickValue(g, y);
  const f32 centred = g.Load<f32>(kFloatZero.address);
  // One axis off centre is enough to post both.
  if (vx == centred && vy == centred) {
    if (centred_reported != 0) return;
    centred_reported = 1;
  } else {
    // Clearing the flag lets the next return to centre be posted once more.
    centred_reported = 0;
  }
  g.Store<f32>(record, vx);
  g.Store<f32>(record + 4, vy);
  g.Call(sym::game::PostToSink2, event, record);
}

// Button and stick events share one record, so both words are rewritten before each post.
void PostButtons(Env& g, u32 record, u32 event, u32 bits) {
  g.Store<u32>(record, 0);
  g.Store<u32>(record + 4, bits);
  g.Call(sym::game::PostToSink2, event, record);
}

}  // namespace

u32 PadOpen(Env& g) {
  {
    GuestFrame frame(g, 0, 8);
    const u32 types = frame.Local(12, 8);
    g.Store<u32>(types, kGamepadDeviceType);
    g.Store<u32>(types + 4, 1);
    g.Call(sym::game::SdkXInitDevices, 1, types);
  }
  // The console waits here for the ports to settle; the input layer reports them at once.
  const PadState state = State(g);
  // Cleared before the port is looked at, so a missing pad leaves 0 and polling stays off.
  state.handle() = 0;
  // With no remembered buttons, those already held at opening count as pressed in the first poll.
  state.previous_buttons() = 0;
  const u32 mask = g.Call(sym::game::SdkXGetDevices, kGamepadDeviceType);
  // Bit 0 stands for port 0: a mask of 0x2 opens nothing, 0x9 does.
  if ((mask & 1) != 0)
    state.handle() = g.Call(sym::game::SdkXInputOpen, kGamepadDeviceType, 0, 0, 0);
  return state.handle();
}

void PadPoll(Env& g) {
  const PadState pad = State(g);
  if (pad.handle() == 0) return;
  // 22 bytes of state and 2 of padding keep the 8-byte event record aligned, 32 in all.
  GuestFrame frame(g, 0, PadInputState::kSize + 2 + 8);
  const u32 record = frame.Local(12, 8);
  const PadInputState state = g[Guest<PadInputState>{
      frame.Local(PadInputState::kSize + 2 + 8 + 4, PadInputState::kSize + 2)}];
  // A failed read leaves the record unfilled: nothing to report.
  if (g.Call(sym::game::SdkXInputGetState, u32{pad.handle()}, state.Address()) != 0) return;
  PadQuitCombo(g, PointerTo(state));
  const u32 now = PadMapButtons(g, state.buttons(), state.analog().Address());
  const u32 previous = pad.previous_buttons();
  // With 0x40 before and 0x80 now, pressed is 0x80 and released is 0x40.
  const u32 pressed = now & ~previous;
  const u32 released = previous & ~now;
  if (pressed != 0) PostButtons(g, record, kEventPadPressed, pressed);
  if (released != 0) PostButtons(g, record, kEventPadReleased, released);
  pad.previous_buttons() = now;
  PostStick(g, record, state.axes()[0], state.axes()[1], kEventLeftStick,
            pad.left_centred_reported());
  PostStick(g, record, state.axes()[2], state.axes()[3], kEventRightStick,
            pad.right_centred_reported());
}

u32 PadMapButtons(Env& g, u16 buttons, u32 analog) {
  u32 word = 0;
  for (u32 bit = 0; bit < kDigitalByBit.size(); ++bit) {
    if ((buttons & kDigitalByBit[bit]) != 0) word |= 1u << bit;
  }
  for (u32 i = 0; i < PadInputState::kAnalogButtons; ++i) {
    // Analog byte i lands on bit 6 + i, so byte 3 sets 0x200.
    if ((g.Load<u8>(analog + i) & kHeld) != 0) word |= 1u << (kDigitalByBit.size() + i);
  }
  return word;
}

// Nothing is remembered between calls, so the quit event repeats while the three stay held.
void PadQuitCombo(Env& g, Guest<PadInputState> state_pointer) {
  const auto analog = g[state_pointer].analog();
  for (const u32 i : {kAnalogBlack, kAnalogLeftTrigger, kAnalogRightTrigger}) {
    if ((analog[i] & kHeld) == 0) return;
  }
  g.Call(sym::game::DispatchEvent, kEventQuit, 0);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PadOpen),
    QV_SYMBOL_ROW(Cdecl, game::PadPoll),
    QV_SYMBOL_ROW(Cdecl, game::PadMapButtons),
    QV_SYMBOL_ROW(Cdecl, game::PadQuitCombo),
};

}  // namespace
}  // namespace qv::game
