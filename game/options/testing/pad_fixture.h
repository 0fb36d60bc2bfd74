#pragma once
// The controller ports' tests: four scripted pads behind fakes of the SDK's input entries
// (present or not, their state, a failing read, a refused open), the device-change report
// they give once, and the controller layout logged.

#include <array>
#include <memory>
#include <vector>

#include "game/records/pad_slot.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

// The stick constants planted: n = (0.5 + axis) / 32768 against 0.5 and -0.5.
inline constexpr f32 kTestStickOffset = 0.5f;
inline constexpr f32 kTestStickDivisor = 32768.0f;
inline constexpr f32 kTestStickLow = -0.5f;
inline constexpr u32 kHandleBase = 0x5000;

// A pad's state as the console reports it.
struct PadInput {
  u16 buttons = 0;
  std::array<u8, 8> analog{};
  s16 left_x = 0;
  s16 left_y = 0;
};

class PadFixture : public GameFixture {
 public:
  PadFixture();
  ~PadFixture() override;

 protected:
  void SetUp() override;
  void TearDown() override;

  PadSlot Slot(u32 port);

  // Present at start (before OpenPads), or plugged in and pulled out later (reported once
  // by the next poll's device-change report).
  void Present(u32 port) { present_ |= 1u << port; }
  void Plug(u32 port);
  void Pull(u32 port);
  void Hold(u32 port, PadInput input) { inputs[port] = input; }
  void Release(u32 port) { inputs[port] = {}; }

  std::array<PadInput, 4> inputs{};
  std::array<u32, 4> read_results{};  // non-zero: the port's read fails
  bool refuse_open = false;
  std::vector<u32> opened;        // ports, in order
  std::vector<u32> capabilities;  // handles queried
  std::vector<u32> layouts;       // layouts given to SetControllerLayout

 private:
  u32 present_ = 0;
  u32 insertions_ = 0;
  u32 removals_ = 0;
  struct Fakes;
  std::unique_ptr<Fakes> fakes_;
};

}  // namespace qv::game::testing
