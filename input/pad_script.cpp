/*
 * Overlays timed presses on the pad state of port 0. One process-wide Script holds the presses,
 * loaded once from the file or set by the test hook, and the start of the clock. Each
 * ApplyPadScript call makes sure the script is loaded, asks ScriptTime for the current time and
 * merges the presses whose window contains it. Time comes from counted game frames if a step is
 * set, else from a test clock, else from the steady clock.
 */
#include "input/pad_script.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/hooks/pad_input.h"
#include "base/log.h"
#include "runtime/kernel/wait.h"

namespace qv::xapi {
namespace {

constexpr double kDefaultDuration = 0.15;
constexpr int16_t kFullStick = 32767;

struct Name {
  const char* text;
  // -1 for names that are no analog button; ApplyPadScript indexes the pad's array only from 0 up.
  int analog_index;
  uint16_t buttons;
  int x;
  int y;
  bool screenshot;
};

constexpr Name kNames[] = {
    {"A", input::kA, 0, 0, 0, false},
    {"B", input::kB, 0, 0, 0, false},
    {"X", input::kX, 0, 0, 0, false},
    {"Y", input::kY, 0, 0, 0, false},
    {"BLACK", input::kBlack, 0, 0, 0, false},
    {"WHITE", input::kWhite, 0, 0, 0, false},
    {"LT", input::kLeftTrigger, 0, 0, 0, false},
    {"RT", input::kRightTrigger, 0, 0, 0, false},
    {"UP", -1, input::kDpadUp, 0, 0, false},
    {"DOWN", -1, input::kDpadDown, 0, 0, false},
    {"LEFT", -1, input::kDpadLeft, 0, 0, false},
    {"RIGHT", -1, input::kDpadRight, 0, 0, false},
    {"START", -1, input::kStart, 0, 0, false},
    {"BACK", -1, input::kBack, 0, 0, false},
    {"LX-", -1, 0, -1, 0, false},
    {"LX+", -1, 0, 1, 0, false},
    {"LY-", -1, 0, 0, -1, false},
    {"LY+", -1, 0, 0, 1, false},
    {"SHOT", -1, 0, 0, 0, true},
};

struct Script {
  std::once_flag loaded;
  std::vector<PadPress> presses;
  // Separate from the load flag because script time begins at the first timed read, not when the
  // file is loaded.
  std::once_flag clock_started;
  std::chrono::steady_clock::time_point first;
  double (*clock_for_test)() = nullptr;
  double first_for_test = 0;
};

Script& TheScript() {
  static auto* script = new Script();
  return *script;
}

double ScriptTime(Script& s) {
  const double step = PadScriptStep();
  // Frame time counts from frame 0 rather than from the first read: at 60 steps a second, frame 90
  // is 1.5 s.
  if (step > 0) return static_cast<double>(kernel::FixedClockFrameCount().load()) * step;
  if (s.clock_for_test != nullptr) {
    std::call_once(s.clock_started, [&s] { s.first_for_test = s.clock_for_test(); });
    return s.clock_for_test() - s.first_for_test;
  }
  std::call_once(s.clock_started, [&s] { s.first = std::chrono::steady_clock::now(); });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - s.first).count();
}

}  // namespace

// An atomic can't be copied, so both copy operations are written out; a field added to PadPress
// must be added to each.
PadPress::PadPress(const PadPress& other)
    : start(other.start),
      end(other.end),
      analog_index(other.analog_index),
      buttons(other.buttons),
      left_x_direction(other.left_x_direction),
      left_y_direction(other.left_y_direction),
      screenshot(other.screenshot),
      done(other.done.load()) {}

PadPress& PadPress::operator=(const PadPress& other) {
  start = other.start;
  end = other.end;
  analog_index = other.analog_index;
  buttons = other.buttons;
  left_x_direction = other.left_x_direction;
  left_y_direction = other.left_y_direction;
  screenshot = other.screenshot;
  done.store(other.done.load());
  return *this;
}

std::vector<PadPress> ReadPadScript(const std::string& path) {
  std::vector<PadPress> presses;
  std::ifstream in(path);
  std::string line;
  while (in && std::getline(in, line)) {
    std::istringstream fields(line);
    double start = 0;
    std::string word;
    if (!(fields >> start >> word)) continue;
    double duration = kDefaultDuration;
    // A failed number read can leave 0 here, which would give a window that never acts, so the
    // default is put back.
    if (!(fields >> duration)) duration = kDefaultDuration;
    for (const Name& name : kNames) {
      // Names match by exact case, and a word that is not in the table adds no press.
      if (word != name.text) continue;
      PadPress& p = presses.emplace_back();
      p.start = start;
      p.end = start + duration;
      p.analog_index = name.analog_index;
      p.buttons = name.buttons;
      p.left_x_direction = name.x;
      p.left_y_direction = name.y;
      p.screenshot = name.screenshot;
      break;
    }
  }
  return presses;
}

void LoadPadScript() {
  Script& s = TheScript();
  std::call_once(s.loaded, [&s] {
    const char* path = std::getenv("XBE_PAD_SCRIPT");
    if (path == nullptr) return;
    s.presses = ReadPadScript(path);
    log::Write(log::Severity::kAlways, "xapi: controller script %s, %zu presses", path,
               s.presses.size());
  });
}

const std::vector<PadPress>& PadScript() {
  LoadPadScript();
  return TheScript().presses;
}

double PadScriptStep() {
  static const double step = [] {
    const char* text = std::getenv("XBE_PAD_STEPS");
    if (text == nullptr) return 0.0;
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    // Written as a negation so that NaN is refused too.
    if (end == text || !(x > 0)) return 0.0;
    log::Write(log::Severity::kAlways,
               "test: pad script timed in game steps, %.0f a second (XBE_PAD_STEPS)", x);
    return 1.0 / x;
  }();
  return step;
}

void ApplyPadScript(uint32_t port, input::PadState* pad) {
  if (port != 0) return;
  const std::vector<PadPress>& presses = PadScript();
  if (presses.empty()) return;
  const double t = ScriptTime(TheScript());
  pad->present = true;
  for (const PadPress& p : presses) {
    if (p.screenshot) {
      // The end is not tested, so a shot whose window passed between two reads is still taken;
      // done flips only once the shot is due.
      if (p.start <= t && !p.done.exchange(true)) hooks::RequestScreenshot();
      continue;
    }
    if (t < p.start || t >= p.end) continue;
    // Presses only add: outside a window the incoming state stays, and of two overlapping stick
    // presses on one axis the later in the file wins.
    if (p.analog_index >= 0) pad->analog[p.analog_index] = 255;
    pad->buttons |= p.buttons;
    if (p.left_x_direction != 0)
      pad->left_x = static_cast<int16_t>(p.left_x_direction * kFullStick);
    if (p.left_y_direction != 0)
      pad->left_y = static_cast<int16_t>(p.left_y_direction * kFullStick);
  }
}

void SetPadScriptForTest(const std::vector<PadPress>& presses) {
  Script& s = TheScript();
  // Uses up the load flag, so a later PadScript doesn't replace these presses with the file's.
  std::call_once(s.loaded, [] {});
  s.presses = presses;
}

// Set this before the first timed read: the steady clock and the test clock share one start flag,
// so only the first one used gets a start time.
void SetPadScriptClockForTest(double (*seconds)()) {
  TheScript().clock_for_test = seconds;
}

}  // namespace qv::xapi
