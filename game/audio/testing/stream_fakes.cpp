/*
 * Three independent helpers replace guest routines as soon as they are constructed: one for the
 * voice operations, one for the command dispatcher and one for rand. Their lambdas capture this,
 * so a helper must stay alive and at the same address while guest code can still reach its fakes.
 * Tests fill the public members with answers before running code, then read back what was
 * recorded.
 */
#include "game/audio/testing/stream_fakes.h"

#include <gtest/gtest.h>

#include "game/audio/image_data.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game::testing {

std::ostream& operator<<(std::ostream& out, const StreamCall& call) {
  out << call.name << "(";
  for (size_t i = 0; i < call.words.size(); ++i) out << (i ? ", " : "") << call.words[i];
  return out << ")";
}

// Labels are written first, then the entries that name them. With base 0x1000, count 3 and cases
// {2, 0}, the labels are 0x1000, 0x1010 and 0x1020, and the table holds 0x1020 and 0x1000. Each
// case must be below count to match a planted label.
void PlantCaseTable(Env& g, u32 table, u32 labels, u32 base, std::initializer_list<u32> cases,
                    u32 count) {
  for (u32 k = 0; k < count; ++k) g.Store<u32>(labels + 4 * k, base + 16 * k);
  u32 i = 0;
  for (const u32 c : cases) g.Store<u32>(table + 4 * i++, base + 16 * c);
}

template <class... A>
void StreamFakes::Logged(u32 entry, const char* name) {
  fakes_.At<void(A...)>(entry, [this, name](A... a) {
    log.push_back({name, {qv::detail::ToWord(a)...}});
  });
}

StreamFakes::StreamFakes() {
  Logged<u32, u32, u32>(sym::game::SetVoiceData.address, "SetVoiceData");
  Logged<u32, u32>(sym::game::SetVoiceFrequency.address, "SetVoiceFrequency");
  Logged<u32, u32, u32>(sym::game::SetVoiceVolume.address, "SetVoiceVolume");
  Logged<u32, u32, u32, u32, u32>(sym::game::SetVoiceVolume4.address, "SetVoiceVolume4");
  Logged<u32, u32, u32>(sym::game::SetVoiceVolumeStereo.address, "SetVoiceVolumeStereo");
  Logged<u32, u32>(sym::game::SetVoicePosition.address, "SetVoicePosition");
  Logged<u32, u32>(sym::game::PlayVoice.address, "PlayVoice");
  Logged<u32>(sym::game::PlayVoiceOnce.address, "PlayVoiceOnce");
  Logged<u32>(sym::game::StopVoiceBuffer.address, "StopVoiceBuffer");
  Logged<u32>(sym::game::StopAndReleaseVoice.address, "StopAndReleaseVoice");
  Logged<u32, u32, u32>(sym::game::SetVoiceFilter.address, "SetVoiceFilter");
  Logged<u32>(sym::game::EnableVoiceEffectSend.address, "EnableVoiceEffectSend");
  Logged<>(sym::game::SweepFinishedVoices.address, "SweepFinishedVoices");
  Logged<>(sym::game::UpdateSoundRequests.address, "UpdateSoundRequests");
  fakes_.At<void(), Convention::kStdcall>(sym::game::SdkDirectSoundDoWork.address, [this] {
    log.push_back({"DirectSoundDoWork", {}});
  });
  // Handles run 0x40, 0x41 and so on whatever table or stereo flag is asked for, so a test can
  // predict them from the order of allocation.
  fakes_.At<u32(u32, u32)>(sym::game::AllocVoice.address, [this](u32 table, u32 stereo) {
    log.push_back({"AllocVoice", {table, stereo}});
    return next_voice++;
  });
  // Position and status queries are not logged, so polling does not crowd the log. Looking up a
  // voice the test never set inserts a 0 entry in the map.
  fakes_.At<u32(u32)>(sym::game::GetVoicePosition.address,
                      [this](u32 voice) { return position[voice]; });
  fakes_.At<u32(u32)>(sym::game::GetVoiceStatus.address,
                      [this](u32 voice) { return status[voice]; });
  // The queue is shared by all voices and consumed by call order: {1, 1} gives 1, 1 and then 0
  // from there on.
  fakes_.At<u32(u32)>(sym::game::IsVoiceStopping.address, [this](u32) {
    if (stopping.empty()) return 0u;
    const u32 answer = stopping.front();
    stopping.erase(stopping.begin());
    return answer;
  });
}

std::vector<std::vector<u32>> StreamFakes::Calls(const std::string& name) const {
  std::vector<std::vector<u32>> calls;
  for (const StreamCall& c : log)
    if (c.name == name) calls.push_back(c.words);
  return calls;
}

// The command prints in decimal and its words in hex, as in 19 {0x10, 0x3fff}. The switch back to
// std::dec matters because the stream would otherwise keep printing later numbers in hex.
std::ostream& operator<<(std::ostream& out, const PostedCommand& command) {
  out << command.command << " {";
  for (size_t i = 0; i < command.words.size(); ++i)
    out << (i ? ", " : "") << "0x" << std::hex << command.words[i] << std::dec;
  return out << "}";
}

CommandLog::CommandLog() {
  constexpr u32 kBlockWords = 16;
  // All 16 words are read whatever the count, so the poster's block must be readable for 64 bytes.
  // With a count of 3, words 0 to 2 are recorded and words 3 to 15 must be zero.
  fakes_.At<u32(u32, u32, u32)>(sym::game::RunAudioCommand.address,
                                [this](Env& g, u32 command, u32 block, u32 count) {
                                  std::vector<u32> words;
                                  for (u32 i = 0; i < kBlockWords; ++i) {
                                    const u32 w = g.Load<u32>(block + 4 * i);
                                    if (i < count) {
                                      words.push_back(w);
                                    } else {
                                      EXPECT_EQ(w, 0u) << command << " word " << i;
                                    }
                                  }
                                  // Both vectors grow together, so blocks[i] is the address that
                                  // posted[i] came from.
                                  posted.push_back({command, words});
                                  blocks.push_back(block);
                                  return answer ? answer(command) : 0u;
                                });
}

ScriptedRand::ScriptedRand() {
  fakes_.At<u32()>(sym::game::CrtRand.address, [this] {
    // Counted before the empty check, so calls also includes the ones answered with the fallback
    // 0.
    ++calls;
    if (values.empty()) return 0u;
    const u32 r = values.front();
    values.pop_front();
    return r;
  });
}

}  // namespace qv::game::testing
