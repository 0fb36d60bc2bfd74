/*
 * Checks the script's parsing and its timing separately. The first test reads files into vectors
 * of its own; the second installs presses and a hand-moved clock in the process-wide script and
 * walks time forward. That script keeps its clock start and remembers which screenshots were
 * taken, so the order of reads in the second test matters.
 */
#include "input/pad_script.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/pad_input.h"
#include "platform/process.h"

namespace qv::xapi::pad_script_test {
namespace {

double g_now = 0;
double Now() {
  return g_now;
}

std::vector<PadPress> Script(const std::string& text) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("qv_pad_script_" + std::to_string(platform::CurrentProcessId()) + ".txt");
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // it is read back.
  std::ofstream(path) << text;
  std::vector<PadPress> presses = ReadPadScript(path.string());
  std::filesystem::remove(path);
  return presses;
}

TEST(PadScript, LinesBecomePressesAndTheRestIsSkipped) {
  // Four of the nine lines give nothing: two don't start with a number, one has a lower-case name
  // and one has no name.
  const std::vector<PadPress> presses = Script(
      "# comment 1 A\n"
      "1.5 A\n"
      "2 LX- 0.5\n"
      "2.5 START 1 trailing words\n"
      "3 a\n"
      "text 4 B\n"
      "5\n"
      "6 RT\n"
      "7 SHOT 9\n");
  ASSERT_EQ(presses.size(), 5u);
  EXPECT_EQ(presses[0].start, 1.5);
  EXPECT_DOUBLE_EQ(presses[0].end, 1.65);
  EXPECT_EQ(presses[0].analog_index, input::kA);
  EXPECT_EQ(presses[1].left_x_direction, -1);
  EXPECT_EQ(presses[1].end, 2.5);
  EXPECT_EQ(presses[1].analog_index, -1);
  EXPECT_EQ(presses[2].buttons, input::kStart);
  EXPECT_EQ(presses[2].end, 3.5);
  EXPECT_EQ(presses[3].analog_index, input::kRightTrigger);
  EXPECT_TRUE(presses[4].screenshot);
  EXPECT_TRUE(ReadPadScript("/nonexistent/script.txt").empty());
}

TEST(PadScript, PressesActInTheirWindowFromTheFirstRead) {
  SetPadScriptForTest(Script("1.5 A\n2 LX- 0.5\n3 B 1\n3.5 B 1\n10 SHOT\n"));
  SetPadScriptClockForTest(&Now);
  std::atomic<bool> screenshot{false};
  hooks::SetPadInput({nullptr, nullptr, &screenshot});

  auto at = [](double t, input::PadState pad = {}) {
    g_now = 100 + t;  // the script's time starts at its first read
    ApplyPadScript(0, &pad);
    return pad;
  };
  // This first read fixes the start at 100, so later calls see t itself as script time.
  EXPECT_TRUE(at(0).present);
  EXPECT_EQ(at(1.49).analog[input::kA], 0);
  EXPECT_EQ(at(1.5).analog[input::kA], 255);
  EXPECT_EQ(at(1.649).analog[input::kA], 255);
  EXPECT_EQ(at(1.65).analog[input::kA], 0);
  EXPECT_EQ(at(2.0).left_x, -32767);
  EXPECT_EQ(at(2.49).left_x, -32767);
  EXPECT_EQ(at(2.5).left_x, 0);
  // Overlapping presses both set the button; a press releases nothing.
  EXPECT_EQ(at(3.7).analog[input::kB], 255);
  // The press from 3 to 4 is over; the one from 3.5 to 4.5 still holds B.
  EXPECT_EQ(at(4.2).analog[input::kB], 255);
  input::PadState held;
  held.present = true;
  held.analog[input::kX] = 255;
  held.left_x = 1000;
  const input::PadState kept = at(4.6, held);
  EXPECT_EQ(kept.analog[input::kX], 255);
  EXPECT_EQ(kept.left_x, 1000);

  EXPECT_FALSE(screenshot.load());
  at(9.99);
  EXPECT_FALSE(screenshot.load());
  at(10.0);
  // Lowering the flag here lets the read at 11 show that the shot isn't asked for again.
  EXPECT_TRUE(screenshot.exchange(false));
  at(11.0);
  EXPECT_FALSE(screenshot.load());  // once

  // Other ports are untouched.
  input::PadState other;
  ApplyPadScript(1, &other);
  EXPECT_FALSE(other.present);
}

}  // namespace
}  // namespace qv::xapi::pad_script_test
