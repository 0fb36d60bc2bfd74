#pragma once
// The pad state of one controller port, as host input, the controller replacements, the
// menu, pad scripts, replays and online co-op pass it around. It sits this low because
// online co-op, which sends its 18-byte tail, lies below the input layer.

#include <array>
#include <cstdint>

namespace qv::input {

// Analog bytes by index.
enum AnalogButton : int { kA, kB, kX, kY, kBlack, kWhite, kLeftTrigger, kRightTrigger };

// Digital button bits.
constexpr uint16_t kDpadUp = 0x0001;
constexpr uint16_t kDpadDown = 0x0002;
constexpr uint16_t kDpadLeft = 0x0004;
constexpr uint16_t kDpadRight = 0x0008;
constexpr uint16_t kStart = 0x0010;
constexpr uint16_t kBack = 0x0020;
constexpr uint16_t kLeftStickClick = 0x0040;
constexpr uint16_t kRightStickClick = 0x0080;

// All zero: absent, nothing pressed. Two states are the same when every field is equal.
struct PadState {
  bool present = false;
  uint16_t buttons = 0;
  std::array<uint8_t, 8> analog{};
  int16_t left_x = 0;
  int16_t left_y = 0;  // positive up
  int16_t right_x = 0;
  int16_t right_y = 0;  // positive up

  friend bool operator==(const PadState&, const PadState&) = default;
};

// Buttons to right y, little-endian: the console's gamepad state.
using PadTail = std::array<uint8_t, 18>;

inline PadTail TailOf(const PadState& pad) {
  PadTail tail{};
  auto put16 = [&tail](int at, uint16_t v) {
    tail[at] = static_cast<uint8_t>(v);
    tail[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0, pad.buttons);
  for (int i = 0; i < 8; ++i) tail[2 + i] = pad.analog[i];
  put16(10, static_cast<uint16_t>(pad.left_x));
  put16(12, static_cast<uint16_t>(pad.left_y));
  put16(14, static_cast<uint16_t>(pad.right_x));
  put16(16, static_cast<uint16_t>(pad.right_y));
  return tail;
}

// The reverse of TailOf; the tail carries no present flag, so the pad is marked present.
inline PadState PadOfTail(const PadTail& tail) {
  auto get16 = [&tail](int at) { return static_cast<uint16_t>(tail[at] | (tail[at + 1] << 8)); };
  PadState pad;
  pad.present = true;
  pad.buttons = get16(0);
  for (int i = 0; i < 8; ++i) pad.analog[i] = tail[2 + i];
  pad.left_x = static_cast<int16_t>(get16(10));
  pad.left_y = static_cast<int16_t>(get16(12));
  pad.right_x = static_cast<int16_t>(get16(14));
  pad.right_y = static_cast<int16_t>(get16(16));
  return pad;
}

}  // namespace qv::input
