// The whole program as a player runs it: QuillbyVantageSynthetic boots the synthetic title
// from its disc image on an X server of the test's own, draws through the Vulkan backend on
// lavapipe with the validation layer on, plays its sound into SDL's disk driver and reads a
// pad the pad script holds. The test then reads back what a player would see and hear.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/testing/temp_folder.h"
#include "platform/testing/xvfb.h"
#include "tests/program/synthetic_title.h"
#include "tests/testing/program_run.h"

namespace qv::synthetic_title::program_test {
namespace {

namespace fs = std::filesystem;
using program_testing::ReadText;

// The first presented frame: its screenshot line is the log's mark of the first present.
constexpr uint32_t kPlainShot = 1;
constexpr uint32_t kAShot = 24;
constexpr char kPadScript[] = "20 A 8\n";  // in frames: XBE_PAD_STEPS is 1
// The Vulkan goldens' tolerance for pictures that went through a scaling pass.
constexpr int kTolerance = 1;
constexpr uint32_t kWaitMs = 120'000;

struct Outcome {
  int exit_code = -1;
  std::string log;
  std::vector<fs::path> shots;  // in the order they were taken
  fs::path root;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!server_.Start(error)) GTEST_SKIP() << error;
    WriteTitleDisc(temp_ / "disc" / "synthetic.iso");
    boot::fixtures::WriteTextFile(temp_ / "pad.txt", kPadScript);
  }

  // One run in a folder of its own below the test's, with the extra environment.
  Outcome Play(const std::string& name, std::vector<std::string> environment) {
    Outcome run;
    run.root = temp_ / name;
    environment.insert(
        environment.end(),
        {"XBE_SHOT_FRAMES=" + std::to_string(kPlainShot) + "," + std::to_string(kAShot),
         "XBE_PAD_SCRIPT=" + (temp_ / "pad.txt").string(), "XBE_PAD_STEPS=1"});
    const program_testing::ProgramRun played = program_testing::RunProgram(
        QV_SYNTHETIC_PROGRAM, run.root, temp_ / "disc" / "synthetic.iso", server_.display(),
        std::move(environment), kWaitMs);
    run.exit_code = played.exit_code;
    run.log = played.log;
    run.shots = program_testing::Screenshots(run.log);
    return run;
  }

  platform::testing::XvfbServer server_;
  boot::fixtures::TempFolder temp_;
};

// The exit, the lines a run must log in order, and none of the lines no run may log.
void ExpectCleanRun(const Outcome& run) {
  EXPECT_EQ(run.exit_code, 0) << run.log;
  char report[96];
  std::snprintf(report, sizeof report, "dsound: exports running their original code: %05X at %08X",
                kCreatePcmFormatId, kCreatePcmFormat);
  // The title starts its sound after the first present; the sound start-up report comes
  // from its first DirectSoundCreate. The render thread and the host's sound output log
  // from threads of their own, anywhere after what started them.
  const std::vector<std::vector<std::string>> in_order = {
      {"boot: title 51560001, entry 00300000", "title: the worker woke through the timer",
       "title: disc file read, 6144 bytes as written",
       "title: save written and read back, 512 bytes", "d3d: CreateDevice 640x480",
       "test: screenshot at presented frame 1\n", report, "title: sound playing",
       "test: screenshot at presented frame 24", "title: 40 frames, A held in 8",
       "title: memory hash ", "Exit (0)"},
      {"d3d: CreateDevice 640x480", "vulkan: colour target ", "Exit (0)"},
      {"test: screenshot at presented frame 1\n", "audio: output ", "Exit (0)"},
  };
  for (const std::vector<std::string>& lines : in_order) {
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = run.log.find(line, at);
      EXPECT_NE(found, std::string::npos) << "\"" << line << "\" not after offset " << at << "\n"
                                          << run.log;
      if (found != std::string::npos) at = found;
    }
  }
  for (const char* never : {"unknown export", "guest trap", "vulkan validation:", "title: step"})
    EXPECT_EQ(run.log.find(never), std::string::npos) << never << "\n" << run.log;
}

void ExpectGolden(const fs::path& shot, const char* name) {
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = program_testing::PngPixels(shot, width, height);
  ASSERT_FALSE(pixels.empty()) << shot;
  const fs::path golden = fs::path(QV_PROGRAM_GOLDEN) / (std::string(name) + ".png");
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr)
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
  uint32_t golden_width = 0, golden_height = 0;
  const std::vector<uint8_t> expected =
      program_testing::PngPixels(golden, golden_width, golden_height);
  bool same = golden_width == width && golden_height == height && expected.size() == pixels.size();
  for (size_t i = 0; same && i < pixels.size(); ++i)
    same = std::abs(int{expected[i]} - int{pixels[i]}) <= kTolerance;
  EXPECT_TRUE(same) << shot << " differs from " << golden;
}

// The colour at a fraction of the picture's width and height, as A8R8G8B8.
uint32_t PixelAt(const fs::path& shot, double x, double y) {
  uint32_t width = 0, height = 0;
  const std::vector<uint8_t> p = program_testing::PngPixels(shot, width, height);
  const size_t at = 4 * (static_cast<size_t>(y * height) * width + static_cast<size_t>(x * width));
  if (p.size() < at + 4) return 0;
  return uint32_t{p[at + 3]} << 24 | uint32_t{p[at]} << 16 | uint32_t{p[at + 1]} << 8 | p[at + 2];
}

// The colour at a point of the picture, as A8R8G8B8.
uint32_t PixelAtPoint(const fs::path& shot, double x, double y) {
  return PixelAt(shot, x / 640, y / 480);
}

// The middle of texel (x, y) of the textured quad.
uint32_t TexelOnScreen(const fs::path& shot, uint32_t x, uint32_t y) {
  const Box& b = kTexturedBox;
  return PixelAtPoint(shot, b.left + (x + 0.5) * (b.right - b.left) / kTextureSide,
                      b.top + (y + 0.5) * (b.bottom - b.top) / kTextureSide);
}

uint32_t Middle(const fs::path& shot, const Box& b) {
  return PixelAtPoint(shot, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
}

int Channel(uint32_t colour, int shift) {
  return static_cast<int>((colour >> shift) & 0xFF);
}

void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* what) {
  for (int shift : {0, 8, 16, 24})
    EXPECT_NEAR(Channel(got, shift), Channel(want, shift), tolerance)
        << what << ": " << std::hex << got << " for " << want;
}

// Each of the four draws as the title made it: the texels in their places, the lit mesh its
// material's colour in the middle and darker at the rim, the vertex program's and the
// combiner's colours.
void ExpectTheDraws(const fs::path& shot) {
  for (const auto& [x, y] :
       {std::pair{0u, 0u}, std::pair{7u, 0u}, std::pair{2u, 5u}, std::pair{7u, 7u}})
    EXPECT_EQ(TexelOnScreen(shot, x, y), TexelColour(x, y)) << "texel " << x << ", " << y;
  const uint32_t middle = Middle(shot, kMeshBox);
  ExpectNear(middle, kMaterialColour, 3, "the lit mesh's middle");
  const uint32_t rim = PixelAtPoint(shot, kMeshBox.left + 4, kMeshBox.top + 4);
  EXPECT_LT(Channel(rim, 16), Channel(middle, 16) - 40) << std::hex << rim;
  ExpectNear(Middle(shot, kProgramBox), kProgramColour, 1, "the vertex program's quad");
  ExpectNear(Middle(shot, kCombinerBox), kCombinerColour, 1, "the combiner's quad");
}

// The left channel of the disk driver's float output (stereo at the mixer's rate).
std::vector<float> LeftChannel(const fs::path& path, uint32_t channels) {
  const std::string raw = ReadText(path);
  std::vector<float> samples(raw.size() / sizeof(float));
  std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
  std::vector<float> left;
  for (size_t i = 0; i + channels <= samples.size(); i += channels) left.push_back(samples[i]);
  return left;
}

// The power of the window's bins 1 .. n/2 - 1 (bin b is b x rate / n hertz).
std::vector<double> Spectrum(const float* x, size_t n) {
  std::vector<double> power(n / 2, 0.0);
  for (size_t bin = 1; bin < n / 2; ++bin) {
    std::complex<double> sum = 0;
    for (size_t i = 0; i < n; ++i)
      sum += double{x[i]} * std::polar(1.0, -2 * 3.14159265358979323846 * bin * i / n);
    power[bin] = std::norm(sum);
  }
  return power;
}

size_t Strongest(const std::vector<double>& power, size_t skip_from, size_t skip_to) {
  size_t best = 1;
  for (size_t bin = 1; bin < power.size(); ++bin) {
    if (bin >= skip_from && bin <= skip_to) continue;
    if (power[bin] > power[best] || (best >= skip_from && best <= skip_to)) best = bin;
  }
  return best;
}

// The power of one frequency over the window (Goertzel's recurrence).
double PowerAt(const float* x, size_t n, double hertz) {
  const double c = 2 * std::cos(2 * 3.14159265358979323846 * hertz / kSampleRate);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The disk driver's output in 10-ms blocks, as the host output submits them. A host output
// that a loaded machine starves plays whole blocks of digital silence (logging "ran dry"
// when it sees its queue empty) and then the mix it was late with, so nothing of the
// title's sound is lost: those blocks are left out of `sound`.
struct Heard {
  std::vector<float> sound;
  size_t blocks = 0;   // from the first block with sound to the last
  size_t dropped = 0;  // all zero among them
  size_t quiet = 0;    // neither all zero nor loud: silence inside the mix
};

Heard Listen(const std::vector<float>& left) {
  constexpr size_t kBlock = 480;
  Heard heard;
  size_t first = left.size(), last = 0;
  for (size_t start = 0; start + kBlock <= left.size(); start += kBlock) {
    if (std::any_of(left.begin() + start, left.begin() + start + kBlock,
                    [](float x) { return x != 0.0f; })) {
      first = std::min(first, start);
      last = start + kBlock;
    }
  }
  for (size_t start = first; start < last; start += kBlock) {
    const float* block = left.data() + start;
    ++heard.blocks;
    if (std::all_of(block, block + kBlock, [](float x) { return x == 0.0f; })) {
      ++heard.dropped;
      continue;
    }
    double energy = 0;
    for (size_t i = 0; i < kBlock; ++i) energy += double{block[i]} * block[i];
    if (energy / kBlock < 1e-4) ++heard.quiet;
    heard.sound.insert(heard.sound.end(), block, block + kBlock);
  }
  return heard;
}

// The PCM sine the strongest tone, the ADPCM one the strongest beside it and the stream's
// the strongest beside both; the two looping buffers heard in every window while they play,
// and no silence inside the mix.
void ExpectTheTones(const Outcome& run) {
  const std::string key = "audio: output ";
  const size_t at = run.log.find(key);
  ASSERT_NE(at, std::string::npos);
  const uint32_t channels = static_cast<uint32_t>(std::atoi(run.log.c_str() + at + key.size()));
  ASSERT_GE(channels, 1u);
  const Heard heard = Listen(LeftChannel(run.root / "audio.raw", channels));
  constexpr size_t kWindow = 4800;  // 10 Hz bins at 48 kHz
  const size_t windows = heard.sound.size() / kWindow;
  ASSERT_GE(windows, 4u) << "sound in " << heard.sound.size() << " frames";
  EXPECT_EQ(heard.quiet, 0u) << "of " << heard.blocks << " blocks";
  // Starving now and then is the host's; a tenth of the time is a fault.
  EXPECT_LE(heard.dropped * 10, heard.blocks)
      << heard.dropped << " of " << heard.blocks << " blocks not played in time";

  const float* middle = heard.sound.data() + (windows / 2) * kWindow;
  const std::vector<double> power = Spectrum(middle, kWindow);
  const double bin_hertz = static_cast<double>(kSampleRate) / kWindow;
  const size_t sine = Strongest(power, 0, 0);
  EXPECT_NEAR(sine * bin_hertz, kSineHertz, bin_hertz);
  const size_t adpcm = Strongest(power, sine - 5, sine + 5);
  EXPECT_NEAR(adpcm * bin_hertz, kAdpcmHertz, bin_hertz);
  std::vector<double> rest = power;
  for (size_t bin = adpcm - 5; bin <= adpcm + 5 && bin < rest.size(); ++bin) rest[bin] = 0;
  EXPECT_NEAR(Strongest(rest, sine - 5, sine + 5) * bin_hertz, kStreamHertz, bin_hertz);

  // The first and the last window may hold the start and the end of the buffers.
  const double sine_power = PowerAt(middle, kWindow, kSineHertz);
  const double adpcm_power = PowerAt(middle, kWindow, kAdpcmHertz);
  for (size_t w = 1; w + 1 < windows; ++w) {
    const float* x = heard.sound.data() + w * kWindow;
    EXPECT_GT(PowerAt(x, kWindow, kSineHertz), sine_power / 2) << "window " << w;
    EXPECT_GT(PowerAt(x, kWindow, kAdpcmHertz), adpcm_power / 2) << "window " << w;
  }
}

TEST_F(Program, PlaysTheTitleAsAPlayerSeesAndHearsIt) {
  const Outcome run = Play("plain", {});
  ExpectCleanRun(run);
  ASSERT_EQ(run.shots.size(), 2u) << run.log;
  ExpectGolden(run.shots[0], "plain_frame");
  ExpectGolden(run.shots[1], "a_held_frame");
  // The clear shows in the corners and the middle, in the other colour with A held.
  for (const auto& [x, y] : {std::pair{0.1, 0.1}, std::pair{0.5, 0.5}}) {
    EXPECT_EQ(PixelAt(run.shots[0], x, y), kClearColour);
    EXPECT_EQ(PixelAt(run.shots[1], x, y), kAHeldColour);
  }
  for (const fs::path& shot : run.shots) ExpectTheDraws(shot);
  ExpectTheTones(run);

  const std::string save = ReadText(run.root / "saves" / "E" / "synthetic.sav");
  ASSERT_EQ(save.size(), kSaveBytes);
  for (uint32_t i = 0; i < kSaveBytes; ++i)
    ASSERT_EQ(static_cast<uint8_t>(save[i]), SaveByte(i)) << "byte " << i;
}

TEST_F(Program, UnderTheGateTheSamePicturesAndExit) {
  const Outcome run = Play("gate", {"XBE_GATE=1"});
  EXPECT_NE(run.log.find("system: the game's code runs one thread at a time (XBE_GATE=1)"),
            std::string::npos);
  ExpectCleanRun(run);
  ASSERT_EQ(run.shots.size(), 2u) << run.log;
  ExpectGolden(run.shots[0], "plain_frame");
  ExpectGolden(run.shots[1], "a_held_frame");
}

std::string MemoryHashLine(const std::string& log) {
  const size_t at = log.find("title: memory hash ");
  return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

TEST_F(Program, TwoLockstepRunsShowTheSamePicturesAndLeaveTheSameMemory) {
  const Outcome first = Play("lockstep_1", {"XBE_LOCKSTEP=1"});
  const Outcome second = Play("lockstep_2", {"XBE_LOCKSTEP=1"});
  for (const Outcome* run : {&first, &second}) {
    ExpectCleanRun(*run);
    ASSERT_EQ(run->shots.size(), 2u) << run->log;
  }
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(ReadText(first.shots[i]), ReadText(second.shots[i])) << "screenshot " << i;
  ASSERT_FALSE(MemoryHashLine(first.log).empty());
  EXPECT_EQ(MemoryHashLine(first.log), MemoryHashLine(second.log));
  ExpectGolden(first.shots[0], "plain_frame");
}

}  // namespace
}  // namespace qv::synthetic_title::program_test
