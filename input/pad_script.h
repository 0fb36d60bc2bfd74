#pragma once
// The pad script: timed presses from a text file (XBE_PAD_SCRIPT) that drive port 0
// without a person at the controller. While it has presses, port 0 is connected.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/pad_state.h"

namespace qv::xapi {

struct PadPress {
  double start = 0;  // seconds of script time
  double end = 0;    // the press acts while start <= time < end
  int analog_index = -1;
  uint16_t buttons = 0;
  int left_x_direction = 0;
  int left_y_direction = 0;
  bool screenshot = false;
  // Taken with an exchange: the script also runs from online co-op's frame step.
  mutable std::atomic<bool> done{false};

  PadPress() = default;
  PadPress(const PadPress& other);
  PadPress& operator=(const PadPress& other);
};

// Reads XBE_PAD_SCRIPT, once; every caller waits for the first.
void LoadPadScript();
// The presses of a script file; an unreadable file gives none.
std::vector<PadPress> ReadPadScript(const std::string& path);
// Loads the script on first use.
const std::vector<PadPress>& PadScript();
// Seconds per game step from XBE_PAD_STEPS (read once); 0 when unset or not positive.
double PadScriptStep();
// Adds the presses active now to port 0's state; other ports are untouched.
void ApplyPadScript(uint32_t port, input::PadState* pad);

// Test hooks: the script's presses instead of the file's, and the steady clock in seconds.
void SetPadScriptForTest(const std::vector<PadPress>& presses);
void SetPadScriptClockForTest(double (*seconds)());

}  // namespace qv::xapi
