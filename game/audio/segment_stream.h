#pragma once
// The level's ambient segment stream: bed blocks cross-faded on two channel voices and
// sample blocks fired as random one-shots, read block by block from the segment file into
// a ring of three blocks, with a filter that wanders over the bed.

#include "runtime/guest.h"

namespace qv::game {

// The first 4096 bytes of a segment file: the block size, the songs and the sample table.
struct SegmentHeader : GuestRecord<4096> {
  auto block_size() const { return Field<s32, 0>(); }
  auto song_count() const { return Field<s32, 4>(); }
  auto block0_offset() const { return Field<s32, 8>(); }  // block b at b x size + this
};

// List A holds bed blocks, list B sample blocks; eight entries each.
struct SegmentListEntry : GuestRecord<12> {
  auto block() const { return Field<s32, 0>(); }
  auto samples() const { return Field<s32, 4>(); }  // list B only
  auto first_sample() const { return Field<s32, 8>(); }
};

struct SegmentSong : GuestRecord<200> {
  auto list_a_count() const { return Field<s32, 0>(); }
  auto list_b_count() const { return Field<s32, 4>(); }
  auto list_a() const { return Field<SegmentListEntry[8], 8>(); }
  auto list_b() const { return Field<SegmentListEntry[8], 104>(); }
};

// Its place within its block.
struct SegmentSample : GuestRecord<8> {
  auto start() const { return Field<s32, 0>(); }
  auto length() const { return Field<s32, 4>(); }
};

// Channel 0 is the audible bed, channel 1 the one prepared or faded out.
struct SegmentChannel : GuestRecord<24> {
  auto voice() const { return Field<u16, 0>(); }  // of table 1
  auto target() const { return Field<s32, 4>(); }
  auto current() const { return Field<s32, 8>(); }
  auto step() const { return Field<s32, 12>(); }
  auto song() const { return Field<s32, 16>(); }
  auto entry() const { return Field<u32, 20>(); }
};

inline constexpr u32 kSegmentSongsOffset = 12;
inline constexpr u32 kSegmentSamplesOffset = 1612;
inline constexpr u32 kSegmentListEntries = 8;

void OpenSegmentStream(Env& g, u32 file, u32 request);
void ReopenSegmentStream(Env& g, u32 file);
void SelectSegmentSong(Env& g, u32 song);
void StartSegmentSong(Env& g);
void StartSegmentChannel(Env& g);
void StopSegmentVoices(Env& g);
void SetSegmentLevel(Env& g, s32 level);
void SetStreamLevel(Env& g, s32 setting);
void UpdateSegmentStream(Env& g);
void PlayAmbientOneShot(Env& g);
void WaitSegmentRead(Env& g);
s32 AbsValue(Env& g, s32 value);

}  // namespace qv::game
