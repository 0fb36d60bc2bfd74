/*
 * Collects what the mixer did, block by block, in one ReportState and turns it into WAV files and
 * log lines. Within a block, buffers add into their group's accumulation, which WriteGroupsAndMix
 * writes out and zeroes; AfterBlock then counts the frames and, once a window is full,
 * PrintStatistics logs the sums and starts them anew. KeepDryCopy must come before NoteWet with
 * the same frame count. PrintStatus takes the lock itself, the other functions leave that to their
 * caller; it resets nothing, so a snapshot does not disturb the running window.
 */
#include "audio/mixer_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/dsound_state.h"
#include "audio/mixer.h"
#include "audio/voice_gains.h"
#include "base/log.h"
#include "runtime/cpu.h"

namespace qv::dsound {
namespace {

// 12 bytes of RIFF and WAVE, 24 of the format chunk, 8 of the data chunk's head.
constexpr u32 kHeaderBytes = 44;
constexpr u32 kFramesPerHeaderUpdate = 48000;
constexpr u32 kBytesPerFrame = 4;
// Where largest_send starts, so that a greater volume replaces it. A window without sends is
// logged as "0 to -10000".
constexpr s32 kNoBinVolume = -10000;
constexpr u32 kReported3dVoices = 4;
constexpr f32 kNearSilentGain = 0.01f;
constexpr size_t kBinsTextBytes = 96;
// An entry is begun with at most 83 characters used, which leaves 13 bytes: enough for "
// 10:-10000" and the terminator.
constexpr size_t kBinsTextFull = 84;
constexpr u32 kStatusBins = 8;

// The accumulation holds interleaved left and right sums of the current block only.
struct Group {
  DumpRecord record;
  std::vector<float> accumulation;
};

// The maps keep their nodes in place, so a DumpRecord reference stays good while other streams and
// groups are added. The energies are plain sums of squares until Decibels scales them.
struct ReportState {
  std::map<u32, DumpRecord> dumps;
  std::map<u32, Group> groups;
  f64 dry_energy = 0;
  f64 send_energy = 0;
  f64 wet_energy = 0;
  s32 sending_blocks = 0;
  s32 smallest_send = 0;
  s32 largest_send = kNoBinVolume;
  u64 frame_counter = 0;
  f32 output_peak = 0;
  std::vector<float> dry_copy;
};

// Never deleted, so it can still be used while other statics are destroyed at exit.
ReportState& State() {
  static auto* state = new ReportState();
  return *state;
}

// The variable is looked up on the first call and the answer kept; a later change of the
// environment has no effect. Unset and empty give the same empty string.
const std::string& DumpFolder() {
  static const std::string* folder = [] {
    const char* value = std::getenv("DSOUND_DUMP");
    return new std::string(value != nullptr ? value : "");
  }();
  return *folder;
}

// Writes in the machine's byte order; WAV fields are little-endian, so the machine must be too.
template <class T>
void PutAt(u8* bytes, u32 offset, T value) {
  std::memcpy(bytes + offset, &value, sizeof value);
}

// Leaves both size fields, at 4 and 40, at zero. WriteDumpFrame fills them at the first whole
// second, so a shorter file keeps zeros there.
void WriteHeader(std::FILE* file) {
  u8 header[kHeaderBytes] = {};
  std::memcpy(header, "RIFF", 4);
  std::memcpy(header + 8, "WAVE", 4);
  std::memcpy(header + 12, "fmt ", 4);
  PutAt<u32>(header, 16, 16);
  PutAt<u16>(header, 20, 1);
  PutAt<u16>(header, 22, 2);
  PutAt<u32>(header, 24, 48000);
  PutAt<u32>(header, 28, 192000);
  PutAt<u16>(header, 32, kBytesPerFrame);
  PutAt<u16>(header, 34, 16);
  std::memcpy(header + 36, "data", 4);
  std::fwrite(header, 1, sizeof header, file);
}

// An existing file of that name is emptied. When the open fails the record keeps a null file, and
// WriteDumpFrame then does nothing with it.
DumpRecord OpenDump(const std::string& name) {
  DumpRecord record;
  const std::string path = DumpFolder() + "/" + name;
  record.file = std::fopen(path.c_str(), "wb");
  if (record.file != nullptr) WriteHeader(record.file);
  return record;
}

// Scales by 32767 on both sides and cuts towards zero: 0.5 gives 16383, -2 gives -32767. A NaN
// fails the first test and fmax turns it into -1, so the conversion never sees it.
s16 DumpSample(f32 x) {
  if (x > 1.0f) return 32767;
  return static_cast<s16>(cpu::TruncateToInt<s32>(std::fmax(x, -1.0f) * 32767.0f));
}

f64 SumOfSquares(const float* values, size_t count) {
  f64 sum = 0;
  for (size_t i = 0; i < count; ++i) sum += f64{values[i]} * values[i];
  return sum;
}

// Divides by frames, not samples: a stereo mix of constant 1.0 on both sides sums to 2 per frame
// and reads about 3 dB. Silence gets -999, as its logarithm would be minus infinity.
f64 Decibels(f64 energy) {
  return energy > 0 ? 10.0 * std::log10(energy / kStatisticsFrames) : -999.0;
}

f32 LargestFrontGain(const Voice& v) {
  std::array<f32, 4> g{};
  VoiceGains(v, g, nullptr);
  return *std::max_element(g.begin(), g.end());
}

// A stream counts while it holds packets, a buffer while its playing flag is set. Paused and held
// voices count too, which lets the reports tally them.
bool Sends(const Voice& v) {
  return v.is_stream != 0 ? !v.packets.empty() : v.playing != 0;
}

// reported_3d is the caller's count across one whole report, so the extra 3D line is limited per
// report and not per voice.
void PrintVoiceLines(const Voice& v, u32& reported_3d) {
  const f32 gain = LargestFrontGain(v);
  log::Write(log::Severity::kInfo,
             "dsound:   %s %08X %uch %u Hz tag %u%s vol %.3f gain %.3f, source peak %.2f, out "
             "peak %.3f%s, into %08X",
             v.is_stream != 0 ? "stream" : "buffer", v.handle, v.channels, v.sample_rate,
             v.format_tag, v.looping != 0 ? " loop" : "", v.volume, gain, v.source_peak,
             v.output_peak, v.paused != 0 ? " paused" : "", v.output_target);
  if (v.bin_count != 0 || v.is_3d != 0 || v.all_parameters_given == 1) {
    std::string bins;
    // The min keeps a large bin_count inside the bins array, and the remainder below keeps a bin
    // number inside bin_volume.
    for (u32 i = 0; i < std::min<u32>(v.bin_count, kMaxBins); ++i) {
      bins += " " + std::to_string(v.bins[i]) + ":" +
              std::to_string(v.bin_volume[v.bins[i] % kBinNumbers]);
    }
    if (v.bin_count == 0) bins += " (front)";
    log::Write(log::Severity::kInfo,
               "dsound:     bins%s; 3d %d mode %u pos %.1f %.1f %.1f dist %.1f-%.1f", bins.c_str(),
               v.is_3d, v.mode_3d, v.position_3d[0], v.position_3d[1], v.position_3d[2],
               v.min_distance, v.max_distance);
  }
  // The count comes last in the condition, so that only voices with 3D in effect use up the four
  // lines.
  if (v.is_3d != 0 && v.mode_3d != 2 && reported_3d++ < kReported3dVoices) {
    log::Write(log::Severity::kInfo,
               "dsound: 3d %08X mode %u dist %.1f min %.1f max %.1f curve %zu gain %.3f vol %.3f",
               v.handle, v.mode_3d, ListenerDistance(v), v.min_distance, v.max_distance,
               v.rolloff_curve.size(), gain, v.volume);
  }
}

// Logs the window and then clears it; each value must be printed before its reset.
void PrintStatistics() {
  ReportState& s = State();
  s32 voices = 0, buffers = 0, paused = 0, held = 0, fed = 0, streams = 0, three_d = 0, silent = 0;
  u32 reported_3d = 0;
  for (const auto& [handle, v] : VoiceMap()) {
    ++voices;
    if (v.is_stream != 0) {
      // Counts every stream, with or without packets, since the summary shows fed streams out of
      // all.
      ++streams;
      if (!v.packets.empty()) ++fed;
    }
    if (!Sends(v)) continue;
    PrintVoiceLines(v, reported_3d);
    if (v.is_3d != 0 && v.mode_3d != 2) ++three_d;
    if (v.is_stream == 0) ++buffers;
    if (v.paused != 0) ++paused;
    if (v.held != 0) ++held;
    if (LargestFrontGain(v) < kNearSilentGain) ++silent;
  }
  log::Write(log::Severity::kInfo,
             "dsound: dry %.1f dB, send %.1f dB, wet %.1f dB, %d voice-blocks sending (%d to %d "
             "mB)",
             Decibels(s.dry_energy), Decibels(s.send_energy), Decibels(s.wet_energy),
             s.sending_blocks, s.smallest_send, s.largest_send);
  s.dry_energy = s.send_energy = s.wet_energy = 0;
  s.sending_blocks = 0;
  s.smallest_send = 0;
  s.largest_send = kNoBinVolume;
  // exchange reads the play count and zeroes it in one step, so a play counted meanwhile falls
  // into this window or the next and is not lost.
  log::Write(log::Severity::kInfo,
             "dsound: %d voices, %d buffers playing (%d paused, %d held), streams %d/%d fed, %d "
             "3d, %d near silent, peak %.2f, %d plays",
             voices, buffers, paused, held, fed, streams, three_d, silent, s.output_peak,
             static_cast<s32>(PlayCount().exchange(0)));
  s.output_peak = 0;
  // Clears voices that are not sending as well; otherwise one that starts again would show a peak
  // from an earlier window.
  for (auto& [handle, v] : VoiceMap()) {
    v.source_peak = 0;
    v.output_peak = 0;
  }
  std::string calls;
  // Twelve known calls and three unknown ones read "name=12/3?"; without unknown ones just
  // "name=12".
  for (const auto& [name, counts] : CallStats()) {
    calls += " " + name + "=" + std::to_string(counts.known);
    if (counts.unknown != 0) calls += "/" + std::to_string(counts.unknown) + "?";
  }
  log::Write(log::Severity::kInfo, "dsound: calls%s", calls.c_str());
  CallStats().clear();
}

std::string StatusBins(const Voice& v) {
  char text[kBinsTextBytes] = {};
  size_t used = 0;
  const u32 count = std::min<u32>({v.bin_count, kMaxBins, kStatusBins});
  for (u32 i = 0; i < count && used < kBinsTextFull; ++i) {
    const int n = std::snprintf(text + used, sizeof text - used, "%s%u:%d", i == 0 ? "" : " ",
                                v.bins[i], v.bin_volume[v.bins[i] % kBinNumbers]);
    if (n < 0) break;
    // snprintf returns the length it wanted, not what it wrote. The cap at 95 keeps the remaining
    // size from wrapping below zero.
    used = std::min(sizeof text - 1, used + static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

bool DumpOn() {
  return !DumpFolder().empty();
}

// The record is stored even when its file could not be opened, so a missing folder costs one
// attempt per key and not one per block. Key 0 is taken by the mix.
DumpRecord& DumpWav(u32 key) {
  auto& dumps = State().dumps;
  const auto found = dumps.find(key);
  if (found != dumps.end()) return found->second;
  char name[32];
  if (key == 0) {
    std::snprintf(name, sizeof name, "mix.wav");
  } else {
    std::snprintf(name, sizeof name, "stream-%08X.wav", key);
  }
  return dumps.emplace(key, OpenDump(name)).first->second;
}

void WriteDumpFrame(DumpRecord& record, f32 left, f32 right) {
  if (record.file == nullptr || record.frames >= kMaxDumpFrames) return;
  const s16 frame[2] = {DumpSample(left), DumpSample(right)};
  std::fwrite(frame, sizeof frame[0], 2, record.file);
  ++record.frames;
  if (record.frames % kFramesPerHeaderUpdate != 0) return;
  // The two sizes are patched in place, and the position must be restored, or the next frame would
  // overwrite the header. The RIFF size leaves out its own first 8 bytes: 48,000 frames give
  // 192,000 bytes of data and 192,036.
  const long at = std::ftell(record.file);
  const u32 data_bytes = record.frames * kBytesPerFrame;
  const u32 riff_bytes = data_bytes + 36;
  std::fseek(record.file, 4, SEEK_SET);
  std::fwrite(&riff_bytes, sizeof riff_bytes, 1, record.file);
  std::fseek(record.file, 40, SEEK_SET);
  std::fwrite(&data_bytes, sizeof data_bytes, 1, record.file);
  std::fseek(record.file, at, SEEK_SET);
  // The record is never closed, so this flush is what brings each finished second and its sizes
  // out of the stdio buffer.
  std::fflush(record.file);
}

float* GroupAccumulation(u32 output_target, u32 frames) {
  auto& groups = State().groups;
  auto found = groups.find(output_target);
  if (found == groups.end()) {
    char name[32];
    std::snprintf(name, sizeof name, "group-%08X.wav", output_target);
    found = groups.emplace(output_target, Group{OpenDump(name), {}}).first;
  }
  std::vector<float>& acc = found->second.accumulation;
  // Grows with zeros and keeps the sums already there, so several buffers of one target can add
  // up. The returned pointer holds until the vector is next resized.
  if (acc.size() < size_t{2} * frames) acc.resize(size_t{2} * frames, 0.0f);
  return acc.data();
}

void WriteGroupsAndMix(const float* stereo, u32 frames) {
  for (auto& [target, group] : State().groups) {
    // A group that no buffer mixed into may still have the size of an earlier, shorter block. It
    // is written as silence, which keeps its file in step with the mix from its first block on.
    group.accumulation.resize(size_t{2} * frames, 0.0f);
    for (u32 i = 0; i < frames; ++i) {
      WriteDumpFrame(group.record, group.accumulation[2 * i], group.accumulation[2 * i + 1]);
    }
    std::fill(group.accumulation.begin(), group.accumulation.end(), 0.0f);
  }
  DumpRecord& mix = DumpWav(0);
  for (u32 i = 0; i < frames; ++i) WriteDumpFrame(mix, stereo[2 * i], stereo[2 * i + 1]);
}

void NoteDryAndSend(const float* stereo, const float* send, u32 frames) {
  ReportState& s = State();
  s.dry_energy += SumOfSquares(stereo, size_t{2} * frames);
  // The send has one channel: frames values against 2 x frames for the mix.
  if (send != nullptr && frames > 0) s.send_energy += SumOfSquares(send, frames);
}

void CountReverbSends() {
  ReportState& s = State();
  for (const auto& [handle, v] : VoiceMap()) {
    if (!Sends(v)) continue;
    for (u32 i = 0; i < std::min<u32>(v.bin_count, kMaxBins); ++i) {
      if (v.bins[i] != kReverbSendBin) continue;
      // Counts voice-blocks: three sending voices over ten blocks make 30.
      ++s.sending_blocks;
      s.smallest_send = std::min(s.smallest_send, v.bin_volume[kReverbSendBin]);
      s.largest_send = std::max(s.largest_send, v.bin_volume[kReverbSendBin]);
    }
  }
}

void KeepDryCopy(const float* stereo, u32 frames) {
  State().dry_copy.assign(stereo, stereo + size_t{2} * frames);
}

// Subtracts sample by sample, so a dry 0.5 that became 0.75 adds 0.0625. dry_copy must hold at
// least 2 x frames values; its size is not checked.
void NoteWet(const float* stereo, u32 frames) {
  ReportState& s = State();
  f64 sum = 0;
  for (size_t i = 0; i < size_t{2} * frames; ++i) {
    const f64 wet = f64{stereo[i]} - s.dry_copy[i];
    sum += wet * wet;
  }
  s.wet_energy += sum;
}

void AfterBlock(const float* stereo, u32 frames) {
  ReportState& s = State();
  // Four running peaks, then the peak of them: each max picks one of its values, and a NaN
  // sample is passed over in any order, as the one-by-one max passes over it.
  const size_t n = size_t{2} * frames;
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= 4) {
    // Clearing the sign bit gives the absolute value.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // Each lane starts from the peak so far, so a quiet block cannot lower it.
    __m128 peaks = _mm_set1_ps(s.output_peak);
    for (; i + 4 <= n; i += 4) {
      // max_ps(a, b) is a > b ? a : b, as std::max(b, a).
      peaks = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(stereo + i), magnitude), peaks);
    }
    alignas(16) f32 lanes[4];
    _mm_store_ps(lanes, peaks);
    for (const f32 peak : lanes) s.output_peak = std::max(s.output_peak, peak);
  }
#endif
  // Takes the two samples left over after the vectors when the frame count is odd, or the whole
  // block without SSE2.
  for (; i < n; ++i) s.output_peak = std::max(s.output_peak, std::fabs(stereo[i]));
  s.frame_counter += frames;
  // The counter runs on while the statistics are off. It is compared after whole blocks: with 512
  // frames each, the report comes after 188 blocks, at 96,256 frames.
  if (s.frame_counter < kStatisticsFrames || !StatsOn()) return;
  s.frame_counter = 0;
  PrintStatistics();
}

void PrintStatus() {
  // Held for the whole report, so the voice lines and the totals below describe one moment.
  const std::lock_guard lock(StateMutex());
  log::Write(log::Severity::kAlways, "  sound playing now:");
  s32 playing = 0;
  s32 voices = 0;
  for (const auto& [handle, v] : VoiceMap()) {
    ++voices;
    if (!Sends(v)) continue;
    ++playing;
    // Indexed by source channel, then side: g[0] and g[1] take the first channel to left and
    // right, g[2] and g[3] the second. The "heard L" pair is thus the first channel's.
    std::array<f32, 4> g{};
    VoiceGains(v, g, nullptr);
    const std::string bins = StatusBins(v);
    // The target is printed in decimal here, unlike the handles: 0x200 reads 512.
    const std::string into =
        v.output_target != 0 ? ", into buffer " + std::to_string(v.output_target) : std::string();
    log::Write(log::Severity::kAlways,
               "    %s %08X: %u Hz %u ch %u-bit (tag %u)%s%s%s; volume %.3f (headroom %.3f), "
               "heard L %.3f/%.3f R %.3f/%.3f; bins [%s]%s%s",
               v.is_stream != 0 ? "stream" : "buffer", v.handle,
               v.frequency != 0 ? v.frequency : v.sample_rate, v.channels, v.bits_per_sample,
               v.format_tag, v.looping != 0 ? ", looping" : "", v.paused != 0 ? ", paused" : "",
               v.held != 0 ? ", held for SynchPlayback" : "", v.volume, v.headroom, g[0], g[1],
               g[2], g[3], bins.c_str(), into.c_str(), "");
    if (v.is_3d != 0) {
      log::Write(log::Severity::kAlways,
                 "      3D%s at (%.1f, %.1f, %.1f), distance %.1f to %.1f%s",
                 v.mode_3d == 1   ? " head relative"
                 : v.mode_3d == 2 ? " off"
                                  : "",
                 v.position_3d[0], v.position_3d[1], v.position_3d[2], v.min_distance,
                 v.max_distance, v.all_parameters_given == 0 ? " (never given a place)" : "");
    }
  }
  const Listener& l = TheListener();
  const OutputMeters& m = Meters();
  log::Write(log::Severity::kAlways,
             "  sound: %d of %d voices playing; listener at (%.1f, %.1f, %.1f) facing (%.2f, "
             "%.2f, %.2f); mix peak L %.3f R %.3f, level L %.3f R %.3f%s",
             playing, voices, l.position[0], l.position[1], l.position[2], l.front[0], l.front[1],
             l.front[2], m.peak_left.load(), m.peak_right.load(), m.level_left.load(),
             m.level_right.load(), RoomSet() ? "; room reverb on" : "");
}

}  // namespace qv::dsound
