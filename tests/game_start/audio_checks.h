#pragma once
// The start-up run's checks of the game's audio: the files the audio layer opens and what
// SDL's disk driver captured of the sound (the host device's samples, 32-bit floats).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_ledger_audio.h"
#include "tests/game_start/game_disc_audio.h"

namespace qv::game_start {

// One stretch of sound in the capture, between stretches of silence: where it starts, how
// long it lasts and the pitch of its left channel, from its zero crossings.
struct Burst {
  double start_seconds = 0;
  double seconds = 0;
  double hz = 0;
};

struct Capture {
  size_t frames = 0;
  float peak = 0;  // the largest magnitude of any sample
  std::vector<Burst> bursts;
};

// The capture's stereo frames at the output's 48 kHz; a burst ends at a tenth of a second of
// silence.
inline Capture ReadCapture(const std::filesystem::path& path) {
  constexpr double kRate = 48000;
  constexpr size_t kGap = 4800;
  constexpr float kQuiet = 1e-4f;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), sizeof(float) * samples.size());
  Capture capture;
  capture.frames = samples.size() / 2;
  size_t start = 0, last_loud = 0, crossings = 0;
  bool in_burst = false;
  const auto close = [&] {
    const double seconds = static_cast<double>(last_loud + 1 - start) / kRate;
    capture.bursts.push_back({start / kRate, seconds, crossings / (2 * seconds)});
    in_burst = false;
  };
  for (size_t i = 0; i < capture.frames; ++i) {
    const float left = samples[2 * i];
    const float loudest = std::max(std::fabs(left), std::fabs(samples[2 * i + 1]));
    capture.peak = std::max(capture.peak, loudest);
    if (loudest > kQuiet) {
      if (!in_burst) {
        in_burst = true;
        start = i;
        crossings = 0;
      } else if ((left < 0) != (samples[2 * last_loud] < 0)) {
        ++crossings;
      }
      last_loud = i;
    } else if (in_burst && i - last_loud > kGap) {
      close();
    }
  }
  if (in_burst) close();
  return capture;
}

// Every audio file of the disc opened and none reported missing but the effects image, which
// the disc leaves out; the audio layer's loads found what they read.
inline void ExpectAudioFilesRead(const std::string& log) {
  for (const std::string& file : AudioFiles())
    EXPECT_NE(log.find("open " + file + "\n"), std::string::npos) << file << "\n" << log;
  const std::string no_file = "game start: no file ";
  const std::string absent = no_file + AbsentAudioFile() + " on the disc";
  const std::string missing = no_file + std::string(testing::kAudioFolder);
  for (size_t at = log.find(missing); at != std::string::npos; at = log.find(missing, at + 1))
    EXPECT_EQ(log.compare(at, absent.size(), absent), 0) << log.substr(at, log.find('\n', at) - at);
  EXPECT_NE(log.find(absent), std::string::npos) << log;
  EXPECT_EQ(log.find("missing or short"), std::string::npos) << log;
}

// What the capture holds is the front end's cues: stretches of sound each as long as one of
// the whole game's bank sounds, two or more of them known by their pitch. Two cues of one
// frame (a choice's sound and the screen's that follows it) sound together as one stretch of
// neither pitch. The exit prompt's "Yes" sounds its cue as the program quits, and the
// capture ends with the program: a stretch the capture's end cuts short has no length to
// check.
inline void ExpectBankZeroSounds(const Capture& capture) {
  const double end = static_cast<double>(capture.frames) / 48000;
  size_t known_sounds = 0;
  for (const Burst& b : capture.bursts) {
    SCOPED_TRACE(::testing::Message() << "sound at " << b.start_seconds << " s of the capture, "
                                      << "which ends at " << end << " s");
    if (b.start_seconds + kSoundSeconds < end) {
      EXPECT_NEAR(b.seconds, kSoundSeconds, 0.02);
    }
    bool known = false;
    for (uint32_t i = 0; i < kGlobalBankZeroSounds; ++i)
      known = known || std::fabs(b.hz - GlobalBankZeroHz(i)) < 0.03 * GlobalBankZeroHz(i);
    if (known) ++known_sounds;
  }
  EXPECT_GE(known_sounds, 2u) << capture.bursts.size() << " stretches of sound";
}

}  // namespace qv::game_start
