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

struct Capture {
  size_t samples = 0;
  float peak = 0;  // the largest magnitude of any sample
};

inline Capture ReadCapture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  Capture capture;
  capture.samples = bytes.size() / sizeof(float);
  for (size_t i = 0; i < capture.samples; ++i) {
    float v;
    std::memcpy(&v, bytes.data() + sizeof v * i, sizeof v);
    capture.peak = std::max(capture.peak, std::fabs(v));
  }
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

}  // namespace qv::game_start
