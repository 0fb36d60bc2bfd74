#pragma once
// The sound system's diagnostics: the "sound playing now" report of the diagnostic
// snapshot, the statistics the mixer gathers and reports every two seconds of output
// under DSOUND_STATS, and the WAV files of the mix, of two-channel streams and of buffer
// groups under DSOUND_DUMP. Everything here is guarded by StateMutex.

#include <cstdint>
#include <cstdio>

#include "runtime/guest_types.h"

namespace qv::dsound {

// 240 s at 48 kHz: a dump file grows no further.
constexpr u32 kMaxDumpFrames = 11'520'000;
constexpr u32 kStatisticsFrames = 96'000;

struct DumpRecord {
  std::FILE* file = nullptr;  // null when it could not be opened; never closed
  u32 frames = 0;
};

// DSOUND_DUMP set and not empty, read once.
bool DumpOn();
// The record of a stream's handle, or 0 for the final mix; the file is made and headed on
// first use.
DumpRecord& DumpWav(u32 key);
// One 16-bit stereo frame; the header is brought up to date once a second of sound.
void WriteDumpFrame(DumpRecord& record, f32 left, f32 right);

// The accumulation (2 x frames, left and right) of the buffers of one output target; the
// group and its file are made the first time a buffer of the target is mixed.
float* GroupAccumulation(u32 output_target, u32 frames);
// Per block after the meters: each group's frames in target order, then the mix.
void WriteGroupsAndMix(const float* stereo, u32 frames);

// Statistics inside a block, only with DSOUND_STATS: the dry mix and the send after the
// voices (send null when the reverb is not active), the voices sending to the reverb, and
// the reverb's wet part (the stereo block against the dry copy kept before it).
void NoteDryAndSend(const float* stereo, const float* send, u32 frames);
void CountReverbSends();
void KeepDryCopy(const float* stereo, u32 frames);
void NoteWet(const float* stereo, u32 frames);

// Per block after the dumps: the output peak, the frame counter and, every 96,000 frames
// with DSOUND_STATS, the report.
void AfterBlock(const float* stereo, u32 frames);

// The snapshot's report; takes StateMutex.
void PrintStatus();

}  // namespace qv::dsound
