#pragma once
// The save and load screen's tests: a device screen on the heap, its texts planted as their
// own names (the formats with "%s"), the state machine's tables planted state by state,
// the prompt, the help line and the front end's storage, request and drawing routines faked
// into one log of short lines, and frames stepped on the shell's clock.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/frontend/device_icons.h"
#include "game/frontend/front_end_screen.h"
#include "game/testing/game_fixture.h"

namespace qv::game::testing {

class SaveLoadFixture : public GameFixture {
 public:
  SaveLoadFixture();
  ~SaveLoadFixture() override;

 protected:
  void SetUp() override;
  void TearDown() override;

  DeviceScreen S() { return env()[screen]; }
  FrontEndScreen Base() { return env()[Guest<FrontEndScreen>{screen.address}]; }
  ShellState Progress();
  // The handler named as the table lists them ("save result", "slot list", ...) serves
  // the state.
  void Pair(u8 state, std::string_view handler);
  void Device(u32 d, u8 kind, std::string_view name = "", u32 free_space = 100);
  // One call of the state machine after `ms` of the clock with the pad's new presses; the
  // prompt's update gives `answer` (else none).
  void Frame(u32 ms, u32 pressed = 0, std::optional<u8> answer = std::nullopt);
  // The log since the last Take, emptied.
  std::vector<std::string> Take();

  Guest<DeviceScreen> screen{0};
  std::vector<std::string> calls;
  // The help line's calls ("help i j", "hide i"), apart from the log.
  std::vector<std::string> help;
  u32 now = 10000;
  u8 write_result = 1;
  u8 read_result = 1;
  u8 prepare_result = 0;
  // What the storage routines do to the screen beside logging.
  std::function<void()> on_refresh;
  std::function<void()> on_poll;
  // The bytes of the slot the device write was given, as it gave them.
  std::vector<u8> written;

 private:
  std::optional<u8> answer_;
  struct Fakes;
  std::unique_ptr<Fakes> fakes_;
};

}  // namespace qv::game::testing
