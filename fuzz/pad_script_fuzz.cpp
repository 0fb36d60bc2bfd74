// Fuzz target: the pad-script reader over arbitrary script text, then the presses applied
// to port 0 at the script's own times and past its end. Every press names a known
// control, and applying them never leaves the pad's state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/pad_state.h"
#include "fuzz/scratch_file.h"
#include "input/pad_script.h"

namespace {

double now = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path script = qv::fuzz::ScratchFile("pad_script.txt");
  qv::fuzz::WriteScratch(script, 0, data, size);
  const std::vector<qv::xapi::PadPress> presses = qv::xapi::ReadPadScript(script.string());

  std::vector<double> times = {0, 1e12};
  for (const qv::xapi::PadPress& p : presses) {
    if (p.analog_index < -1 || p.analog_index > 7) std::abort();
    times.push_back(p.start);
    times.push_back(p.end);
  }
  qv::xapi::SetPadScriptForTest(presses);
  qv::xapi::SetPadScriptClockForTest([] { return now; });
  for (double t : times) {
    now = t;
    qv::input::PadState pad;
    qv::xapi::ApplyPadScript(0, &pad);
  }
  return 0;
}
