#pragma once
// SDL virtual joysticks of gamepad type standing in for pads plugged into the PC, with
// the rumble they were sent.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qv::platform::testing {

struct VirtualPadSpec {
  std::string name = "Test Pad";
  uint16_t vendor = 0x045E;
  uint16_t product = 0x028E;
  bool triggers = true;
};

// Windows without a display: SDL's dummy video driver, for tests that run a window loop.
void UseDummyVideo();

class VirtualPad {
 public:
  // Plugs the pad in; the game-controller subsystem must have started.
  explicit VirtualPad(const VirtualPadSpec& spec = {});
  ~VirtualPad();  // unplugs it
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool plugged() const { return joystick_ != nullptr; }
  int32_t id() const { return id_; }
  void Unplug();

  // SDL's button and axis numbers of its game-controller layout. A trigger takes 0 to 32767.
  void SetButton(int button, bool down);
  void SetAxis(int axis, int16_t value);
  void SetTrigger(int axis, int16_t value);

  // The last rumble asked of it.
  uint16_t rumble_low() const { return rumble_low_.load(); }
  uint16_t rumble_high() const { return rumble_high_.load(); }
  int rumble_calls() const { return rumble_calls_.load(); }

 private:
  static int Rumble(void* self, uint16_t low, uint16_t high);
  void Flush();

  void* joystick_ = nullptr;
  int32_t id_ = -1;
  std::atomic<uint16_t> rumble_low_{0};
  std::atomic<uint16_t> rumble_high_{0};
  std::atomic<int> rumble_calls_{0};
};

}  // namespace qv::platform::testing
