/*
 * Sets up four voices by hand, lets PrintStatus log them and compares whole log lines, so a change
 * of wording, field order or precision in that report has to be made here as well.
 */
#include "audio/mixer_report.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "audio/testing/report_fixture.h"
#include "base/testing/log_capture.h"

namespace qv::dsound::mixer_report_test {
namespace {

using ReportTest = testing::ReportFixture;

TEST_F(ReportTest, TheStatusNamesWhatPlaysWithItsFlagsBinsAnd3dPlace) {
  const app::testing::LogCapture log(0);
  const uint32_t data = Samples(std::vector<float>(64, 0.25f));
  Voice& looping = Buffer(0x100, data, 128);
  looping.looping = 1;
  Voice& paused = Buffer(0x101, data, 128);
  paused.paused = 1;
  paused.output_target = 0x200;
  // Bin 0 at -600, six decibels down, gives 10^(-600/2000) = 0.501 on the left, while bin 1 at 0
  // keeps the right at 1.000.
  paused.bin_count = 2;
  paused.bins = {0, 1};
  paused.bin_volume[0] = -600;
  Voice& three_d = Stream(0x102, 2, data, 128);
  three_d.sample_rate = 44100;
  // Only the position is set, not all_parameters_given, hence "(never given a place)" in the
  // expected line.
  three_d.is_3d = 1;
  three_d.position_3d = {1, 2, 3};
  Buffer(0x103, data, 128).playing = 0;  // stopped: not reported
  PrintStatus();
  EXPECT_TRUE(log.Has("  sound playing now:\n")) << log.Text();
  EXPECT_TRUE(
      log.Has("    buffer 00000100: 48000 Hz 1 ch 16-bit (tag 1), looping; volume 1.000 "
              "(headroom 1.000), heard L 1.000/1.000 R 0.000/0.000; bins []\n"))
      << log.Text();
  EXPECT_TRUE(
      log.Has("    buffer 00000101: 48000 Hz 1 ch 16-bit (tag 1), paused; volume 1.000 "
              "(headroom 1.000), heard L 0.501/1.000 R 0.000/0.000; bins [0:-600 1:0], "
              "into buffer 512\n"))
      << log.Text();
  // Matched only up to the volume; the gains that follow from the 3D place are left open.
  EXPECT_TRUE(log.Has("    stream 00000102: 44100 Hz 2 ch 16-bit (tag 1); volume 1.000"))
      << log.Text();
  EXPECT_TRUE(
      log.Has("      3D at (1.0, 2.0, 3.0), distance 1.0 to 1000000000.0 (never given a "
              "place)\n"))
      << log.Text();
  EXPECT_FALSE(log.Has("00000103"));
  // The stopped buffer still counts among the four voices.
  EXPECT_TRUE(
      log.Has("  sound: 3 of 4 voices playing; listener at (0.0, 0.0, 0.0) facing (0.00, "
              "0.00, 1.00); mix peak L 0.000 R 0.000, level L 0.000 R 0.000\n"))
      << log.Text();
}

}  // namespace
}  // namespace qv::dsound::mixer_report_test
