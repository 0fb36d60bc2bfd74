#pragma once
// The audio layer's files on the synthetic disc: every file the audio start-up, the global
// load and the load of level 1's audio open, at the paths of the game ledger.

#include <cstdint>
#include <string>
#include <vector>

#include "boot/testing/xiso_writer.h"

namespace qv::game_start {

void WriteAudioFiles(xiso::fixtures::IsoBuilder& disc);
// The guest paths of the files written, in the order the start-up opens them.
std::vector<std::string> AudioFiles();
// The guest path of the one audio file the start-up opens that the disc leaves out: the
// effects image, whose format nothing gives.
std::string AbsentAudioFile();
// The global bank 0's sounds, the whole game's: sound i a tone of this pitch and length.
constexpr uint32_t kGlobalBankZeroSounds = 13;
constexpr double kSoundSeconds = 0.2;
double GlobalBankZeroHz(uint32_t index);

}  // namespace qv::game_start
