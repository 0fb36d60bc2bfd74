/*
 * Streams a song from a file of equal blocks through a ring of three: list A blocks carry a bed,
 * list B blocks carry samples for random one-shots. The file opens stopped; a song is selected,
 * its first two blocks are read at once by StartSegmentSong, and StartSegmentChannel sets the bed
 * playing. From then on each UpdateSegmentStream ramps both channels, moves the filter, perhaps
 * fires a one-shot and runs one step of the state machine that fetches the next block. Channel 0
 * is the bed being heard, channel 1 the one coming in or fading out. Numbers from the file are
 * checked before they become addresses.
 */
#include "game/audio/segment_stream.h"

#include <array>
#include <optional>

#include "game/audio/disc_reads.h"
#include "game/audio/image_data.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kHeaderBytes = SegmentHeader::kSize;
// One block for the bed, one for the samples and one to fill while those two are in use.
constexpr u32 kRingBlocks = 3;
constexpr u32 kChannelCount = 2;
constexpr u32 kOneShotVoices = 4;
// Wraps the voice index by masking, which needs a power of two for the voice count.
constexpr u32 kOneShotMask = kOneShotVoices - 1;
constexpr u32 kBedTable = 1;
constexpr u32 kOneShotTable = 0;
constexpr s32 kNoSong = -1;
constexpr s32 kFullLevel = 0x3FFF;
constexpr s32 kFadeInStep = 768;
constexpr s32 kLevelStep = 200;
constexpr s32 kStopStep = 1000;
constexpr u32 kBedFrequency = 22050;
constexpr u32 kLevelDivisor = 8;
constexpr s32 kHoldFrames = 120;
constexpr s32 kFirstInterval = 1;
constexpr s32 kInterval = 420;
constexpr s32 kModeBed = 0;
constexpr s32 kModeSamples = 2;
constexpr u32 kListA = 0;
constexpr u32 kListB = 1;
// The read request's largest read: a longer block read that bounces through its scratch
// buffer would never start.
constexpr s64 kLargestBouncedRead = 0x12000;
// Keeps three blocks within 32 bits, so the size given to CrtMalloc can't wrap.
constexpr s64 kLargestBlock = 0xFFFFFFFFu / kRingBlocks;
constexpr s64 kLargestFileOffset = 0x7FFFFFFF;
// The filter's bounds: each move lands on a base plus a random span.
constexpr s32 kFilterLowBase = 5000;
// The low bound lands in 5000 to 5499, the high one in 7800 to 7999.
constexpr s32 kFilterLowSpan = 500;
constexpr s32 kFilterHighBase = 7800;
constexpr s32 kFilterHighSpan = 200;
constexpr s32 kOneShotWaitSpan = 60;
constexpr s32 kOneShotWaitBase = 10;
constexpr s32 kOneShotFrequencyBase = 19000;
constexpr s32 kOneShotFrequencySpan = 6500;
constexpr s32 kOneShotLevelBase = 4096;
constexpr s32 kOneShotLevelSpan = 0x3000;
constexpr s32 kOneShotCutoffBase = 100;
constexpr s32 kOneShotCutoffSpan = 7900;

// The order of the case labels in the image, not of the state numbers: the image's table decides
// which state reaches which case.
enum SegmentCase : u32 {
  kCaseSchedule,
  kCaseClear,
  kCaseRead,
  kCaseStart,
  kCaseCrossFade,
  kCaseFadeOut,
  kCaseHold,
  kCaseFinish,
};
enum OneShotSet : u32 { kSetBack, kSetFront, kSetAll, kSetLeft };

// Adds in unsigned arithmetic so that overflow wraps as in a 32-bit register: 0x7FFFFFFF plus 1
// gives the most negative value.
s32 Plus(s32 a, s32 b) {
  return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b));
}

// The divisor must not be zero. Callers see to that first: list counts pass CountFits, block sizes
// pass StreamUsable, and a sample count is tested before the draw.
s32 Remainder(Env& g, s32 value, s32 divisor, u32 routine) {
  return cpu::Divide<s32>(g.ctx, g.mem, s64{value}, divisor, routine).remainder;
}

// Gives 0 to span - 1, since the C library's rand is never negative.
s32 Random(Env& g, s32 span, u32 routine) {
  return Remainder(g, static_cast<s32>(g.Call(sym::game::CrtRand)), span, routine);
}

// A stream level setting applied to a linear level.
u32 StreamScaled(Env& g, s32 level, u32 routine) {
  // A setting of 8 leaves the level as it is and 4 halves it; the product wraps to 32 bits before
  // the signed division.
  const s32 product =
      static_cast<s32>(static_cast<u32>(s32{g[kStreamLevel]}) * static_cast<u32>(level));
  return static_cast<u32>(
      cpu::Divide<s32>(g.ctx, g.mem, s64{product}, kLevelDivisor, routine).quotient);
}

SegmentChannel Channel(Env& g, u32 index) {
  return g[Guest<SegmentChannel>{kSegmentChannels + index * SegmentChannel::kSize}];
}

u32 ChannelVoice(Env& g, u32 index) {
  return Channel(g, index).voice();
}

Guest<u16> OneShotVoice(u32 index) {
  return Guest<u16>{kSegmentAmbientVoices + 2 * index};
}

Guest<s32> ListCounter(u32 list) {
  return Guest<s32>{kSegmentListCounters + 4 * list};
}

SegmentHeader Header(Env& g) {
  return g[Guest<SegmentHeader>{g[kSegmentHeader]}];
}

u32 Ring(Env& g) {
  return g[kSegmentRing];
}

s32 BlockSize(Env& g) {
  return g[kSegmentBlockSize];
}

bool RequestIdle(Env& g) {
  return g[Guest<ReadRequest>{g[kSegmentRequest]}].state() == kRequestIdle;
}

// A block size the ring, the remainders and the read request can serve: a block read
// that bounces through the request's scratch buffer (size or block 0 off a sector) fits it.
bool BlockSizeFits(s32 size, s32 block0) {
  if (size <= 0 || size > kLargestBlock) return false;
  const bool bounced =
      static_cast<u32>(size) % kSectorBytes != 0 || static_cast<u32>(block0) % kSectorBytes != 0;
  // A block of 0x20000 bytes passes when it and block 0 are whole sectors; with block 0 off a
  // sector, 0x12000 is the limit.
  return !bounced || size <= kLargestBouncedRead;
}

// The header's block size is the one in use and the ring holds three of its blocks.
bool StreamUsable(Env& g) {
  const s32 size = BlockSize(g);
  // The null test must come first, as Header reads through that pointer. kSegmentRingBlock is the
  // block size the ring was made for, or 0 after a failed allocation, which refuses every positive
  // size.
  return g[kSegmentHeader] != 0 && Ring(g) != 0 && size <= g[kSegmentRingBlock] &&
         BlockSizeFits(size, Header(g).block0_offset());
}

std::optional<SegmentSample> Sample(Env& g, s32 index) {
  constexpr u32 kSamples = (kHeaderBytes - kSegmentSamplesOffset) / SegmentSample::kSize;
  // The sample table runs to the end of the fixed-size header, so the bytes left there bound the
  // index. The sign is tested before the unsigned compare.
  if (index < 0 || static_cast<u32>(index) >= kSamples) return std::nullopt;
  return g[Guest<SegmentSample>{g[kSegmentHeader] + kSegmentSamplesOffset +
                                static_cast<u32>(index) * SegmentSample::kSize}];
}

// The sample when it lies inside its block: a voice given more would play past the ring.
std::optional<SegmentSample> SampleInBlock(Env& g, s32 index) {
  const auto s = Sample(g, index);
  if (!s) return std::nullopt;
  // Widened to 64 bits so that a huge start plus a length can't wrap round and pass the test
  // below.
  const s64 start = s32{s->start()};
  const s64 length = s32{s->length()};
  if (start < 0 || length <= 0 || start + length > BlockSize(g)) return std::nullopt;
  return s;
}

std::optional<s32> BlockOffset(Env& g, const SegmentListEntry& e) {
  // Block 3 of 0x10000 bytes with block 0 at 0x8000 starts at 0x38000. The sum is taken in 64
  // bits, and the end of the block must fit as well as its start, because whole blocks are read.
  const s64 offset = s64{e.block()} * BlockSize(g) + Header(g).block0_offset();
  if (e.block() < 0 || offset < 0 || offset + BlockSize(g) > kLargestFileOffset)
    return std::nullopt;
  return static_cast<s32>(offset);
}

std::optional<SegmentSong> Song(Env& g, s32 song) {
  constexpr u32 kSongs = (kHeaderBytes - kSegmentSongsOffset) / SegmentSong::kSize;
  // Two limits apply: the room in the header's table and the song count the file gives.
  if (song < 0 || static_cast<u32>(song) >= kSongs || song >= Header(g).song_count())
    return std::nullopt;
  return g[Guest<SegmentSong>{g[kSegmentHeader] + kSegmentSongsOffset +
                              static_cast<u32>(song) * SegmentSong::kSize}];
}

// Zero is refused because the counts are divisors in Schedule, and StartSegmentSong takes entry 0
// of both lists.
bool CountFits(s32 count) {
  return count >= 1 && static_cast<u32>(count) <= kSegmentListEntries;
}

// A song the stream can play: its counts within its record, every block inside the file's
// offsets and every bed's length inside its block. A sample block's samples are checked
// by the one-shot that picks them.
std::optional<SegmentSong> UsableSong(Env& g, s32 song) {
  if (!StreamUsable(g)) return std::nullopt;
  const auto s = Song(g, song);
  if (!s || !CountFits(s->list_a_count()) || !CountFits(s->list_b_count())) return std::nullopt;
  for (s32 i = 0; i < s->list_a_count(); ++i) {
    const SegmentListEntry e = s->list_a()[static_cast<u32>(i)];
    // Only the length is checked: a bed is played from the beginning of its block and its sample's
    // start is not used.
    const auto bed = Sample(g, e.first_sample());
    if (!BlockOffset(g, e) || !bed || bed->length() <= 0 || bed->length() > BlockSize(g))
      return std::nullopt;
  }
  for (s32 j = 0; j < s->list_b_count(); ++j) {
    if (!BlockOffset(g, s->list_b()[static_cast<u32>(j)])) return std::nullopt;
  }
  return s;
}

// Reads the sample without testing it, so the entry must come from a song that UsableSong
// accepted.
u32 BedLength(Env& g, u32 entry) {
  return static_cast<u32>(
      s32{Sample(g, g[Guest<SegmentListEntry>{entry}].first_sample())->length()});
}

u32 RingAt(Env& g, s32 offset) {
  return Ring(g) + static_cast<u32>(offset);
}

// A block of the song read at once into the ring at the position, which moves on.
void ReadBlockNow(Env& g, const SegmentListEntry& e) {
  // Moves on without wrapping. StartSegmentSong calls this twice from position 0, which leaves the
  // position on the third block, where the first scheduled block goes.
  const s32 position = g[kSegmentRingPos];
  g.Call(sym::game::ReadSoundDataSync, g[kSegmentRequest], g[kSegmentFileVar],
         static_cast<u32>(*BlockOffset(g, e)), static_cast<u32>(BlockSize(g)), RingAt(g, position));
  g[kSegmentRingPos] = Plus(position, BlockSize(g));
}

bool Inside(u32 address, u32 block, u32 bytes) {
  // The end is exclusive and computed in 64 bits, so a block that reaches the top of the address
  // space doesn't wrap.
  return address >= block && u64{address} < u64{block} + bytes;
}

// A ring given up while the read request may still deliver a block into it is kept until
// the request is idle.
void FreeRetiredRing(Env& g) {
  const u32 retired = g[kSegmentRetiredRing];
  if (retired == 0 || !RequestIdle(g)) return;
  g.Call(sym::game::CrtFree, retired);
  g[kSegmentRetiredRing] = 0;
}

void RetireRing(Env& g, u32 ring, u32 bytes) {
  if (ring == 0) return;
  // With no read in flight nothing can write into either ring, so the older one and this one both
  // go now.
  if (RequestIdle(g)) {
    FreeRetiredRing(g);
    g.Call(sym::game::CrtFree, ring);
    return;
  }
  // One read is in flight: of two rings given up, only the one it writes into is kept.
  const u32 destination = g[Guest<ReadRequest>{g[kSegmentRequest]}].destination();
  if (const u32 older = g[kSegmentRetiredRing]; older != 0) {
    if (!Inside(destination, ring, bytes)) {
      g.Call(sym::game::CrtFree, ring);
      return;
    }
    // The read in flight writes into the ring given up now, so nothing will write into the older
    // one any more.
    g.Call(sym::game::CrtFree, older);
  }
  g[kSegmentRetiredRing] = ring;
}

// The header's block size taken as the stream's; a larger one than the ring was made for
// gets a new ring of three blocks.
void TakeBlockSize(Env& g) {
  const SegmentHeader h = Header(g);
  const s32 size = h.block_size();
  // Stored even when the size doesn't fit: StreamUsable then refuses the stream until a header
  // with a usable size is read.
  g[kSegmentBlockSize] = size;
  if (!BlockSizeFits(size, h.block0_offset()) || (Ring(g) != 0 && size <= g[kSegmentRingBlock]))
    return;
  // The old ring's size comes from the block size it was made for, not from the new one, so that
  // the test of the read's destination covers the right bytes.
  RetireRing(g, Ring(g), kRingBlocks * static_cast<u32>(s32{g[kSegmentRingBlock]}));
  g[kSegmentRing] = g.Call(sym::game::CrtMalloc, kRingBlocks * static_cast<u32>(size));
  // A failed allocation records 0, so that StreamUsable fails and the next header read tries
  // again.
  g[kSegmentRingBlock] = Ring(g) != 0 ? size : 0;
  g[kSegmentRingPos] = 0;
}

void ReadHeader(Env& g) {
  g.Call(sym::game::ReadSync, g[kSegmentFileVar], 0u, kHeaderBytes, g[kSegmentHeader]);
  TakeBlockSize(g);
}

// Moves a channel's level one step toward its target, once an update. When less than a step
// remains it lands on the target exactly and clears the step: with step 200, a distance of 183
// lands, while one of 200 takes a full step.
void Ramp(Env& g, u32 index) {
  const SegmentChannel c = Channel(g, index);
  if (c.target() != c.current()) {
    const s32 distance =
        static_cast<s32>(static_cast<u32>(s32{c.target()}) - static_cast<u32>(s32{c.current()}));
    const s32 step = AbsValue(g, c.step());
    if (AbsValue(g, distance) < step) {
      c.current() = s32{c.target()};
      c.step() = 0;
    } else {
      const u32 move = static_cast<u32>(step);
      c.current() = static_cast<s32>(distance > 0 ? static_cast<u32>(s32{c.current()}) + move
                                                  : static_cast<u32>(s32{c.current()}) - move);
    }
  }
  // Sent even when the level rests at its target, so a change of the stream setting is heard at
  // the next update.
  const u32 v = StreamScaled(g, c.current(), sym::game::UpdateSegmentStream.address);
  g.Call(sym::game::SetVoiceVolume, u32{c.voice()}, v, v);
}

// Sweeps the filter value up and down by the direction, one unit an update once it has turned. At
// a bound it is clamped, turns round and draws the opposite bound anew: with a high bound of 7900,
// reaching 7901 puts it back to 7900 and picks a new low one. Channel 0's voice is looked up each
// time because CrossFade swaps the voices.
void MoveFilter(Env& g) {
  const u32 routine = sym::game::UpdateSegmentStream.address;
  g[kSegmentFilterValue] = Plus(g[kSegmentFilterValue], g[kSegmentFilterDir]);
  if (g[kSegmentFilterDir] > 0 && g[kSegmentFilterValue] > g[kSegmentFilterHigh]) {
    g[kSegmentFilterValue] = s32{g[kSegmentFilterHigh]};
    g[kSegmentFilterDir] = -1;
    g[kSegmentFilterLow] = kFilterLowBase + Random(g, kFilterLowSpan, routine);
  } else if (g[kSegmentFilterDir] < 0 && g[kSegmentFilterValue] < g[kSegmentFilterLow]) {
    g[kSegmentFilterValue] = s32{g[kSegmentFilterLow]};
    g[kSegmentFilterDir] = 1;
    g[kSegmentFilterHigh] = kFilterHighBase + Random(g, kFilterHighSpan, routine);
  }
  g.Call(sym::game::SetVoiceFilter, ChannelVoice(g, 0),
         static_cast<u32>(s32{g[kSegmentFilterValue]}), 0u);
}

void Schedule(Env& g) {
  const s32 song = g[kSegmentSong];
  const auto s = UsableSong(g, song);
  // Nothing has changed yet, so the state stays as it was and the next update tries again.
  if (!s) return;
  g[kSegmentReadPending] = 0;
  g[kSegmentFill] = 0;
  const SegmentChannel next = Channel(g, 1);
  next.song() = song;
  const u32 list = g[kSegmentNextList] == 0 ? kListA : kListB;
  g[kSegmentMode] = list == kListA ? kModeBed : kModeSamples;
  const s32 count = list == kListA ? s->list_a_count() : s->list_b_count();
  // The counter is stored unreduced and the remainder taken for the song in hand: a count of 7
  // gives entry 1 in a list of three and entry 3 in a list of four.
  const u32 i = static_cast<u32>(
      Remainder(g, g[ListCounter(list)], count, sym::game::UpdateSegmentStream.address));
  const SegmentListEntry e = list == kListA ? s->list_a()[i] : s->list_b()[i];
  next.entry() = PointerTo(e).address;
  g[kSegmentBlockOffset] = *BlockOffset(g, e);
  g[ListCounter(list)] = Plus(g[ListCounter(list)], 1);
  g[kSegmentNextList] = static_cast<s32>(1 - list);
  // SelectSegmentSong zeroes the interval, so the block after a new song's first one follows
  // almost at once; after that the long interval applies.
  g[kSegmentInterval] = g[kSegmentInterval] == 0 ? kFirstInterval : kInterval;
  g[kSegmentFrames] = 1;
  g[kSegmentState] = 1;
}

// Frames are counted only in this state. From 1, they pass an interval of 420 on the 420th visit.
// A newly chosen song skips the wait until both its parts have arrived: the bed's song changes in
// CrossFade, the playing song when a sample block starts.
void WaitToSchedule(Env& g) {
  g[kSegmentFrames] = Plus(g[kSegmentFrames], 1);
  const s32 song = g[kSegmentSong];
  if (g[kSegmentFrames] > g[kSegmentInterval] || Channel(g, 0).song() != song ||
      g[kSegmentPlayingSong] != song)
    Schedule(g);
}

void ReadBlock(Env& g) {
  // The fill is advanced when the read is queued, not when it ends, so these two tests are what
  // keep a half-read block from being started.
  if (!RequestIdle(g) || g[kSegmentReadPending] != 0) return;
  const s32 size = BlockSize(g);
  if (g[kSegmentFill] >= size) {
    g[kSegmentState] = 3;
    return;
  }
  // Set before the read is queued, because the flag's address goes along with ClearFlagWord for
  // the completion; setting it afterwards could undo a clear that had already come.
  g[kSegmentReadPending] = 1;
  const s32 fill = g[kSegmentFill];
  // Asks for a whole block, so one read brings the fill to the block size and the next idle visit
  // moves to state 3.
  g.Call(sym::game::QueueRead, g[kSegmentRequest], g[kSegmentFileVar],
         static_cast<u32>(Plus(g[kSegmentBlockOffset], fill)), static_cast<u32>(size),
         RingAt(g, Plus(g[kSegmentRingPos], fill)), kSegmentReadPending.address,
         sym::game::ClearFlagWord.address);
  g[kSegmentFill] = Plus(fill, size);
}

void StartBlock(Env& g) {
  const SegmentChannel next = Channel(g, 1);
  const u32 data = RingAt(g, g[kSegmentRingPos]);
  // A bed starts silent on channel 1 and waits for CrossFade to bring it up.
  if (g[kSegmentMode] == kModeBed) {
    next.target() = 0;
    next.current() = 0;
    next.step() = 0;
    const u32 voice = next.voice();
    g.Call(sym::game::SetVoiceData, voice, data, BedLength(g, next.entry()));
    g.Call(sym::game::SetVoiceVolume, voice, 0u, 0u);
    g.Call(sym::game::SetVoiceFrequency, voice, kBedFrequency);
    g.Call(sym::game::SetVoicePosition, voice, 0u);
    g.Call(sym::game::PlayVoice, voice, 1u);
    g[kSegmentState] = 4;
    return;
  }
  // No voice starts for a sample block: the one-shots are pointed at the new entry and data, and
  // both must change together because a sample's start counts from that block.
  g[kSegmentAmbientEntry] = u32{next.entry()};
  g[kSegmentAmbientData] = data;
  g[kSegmentPlayingSong] = s32{next.song()};
  // Falls below zero on the 121st update in the hold state, and until then the ring position stays
  // on this block.
  g[kSegmentHold] = kHoldFrames;
  g[kSegmentState] = 7;
}

// Swaps voices instead of moving data. Channel 0 takes over the new bed's voice at level 0 and
// climbs to the target it already had; channel 1 takes the old voice at its present level and
// falls to 0.
void CrossFade(Env& g) {
  const SegmentChannel bed = Channel(g, 0);
  const SegmentChannel next = Channel(g, 1);
  next.target() = 0;
  next.current() = s32{bed.current()};
  next.step() = kLevelStep;
  bed.current() = 0;
  bed.step() = kLevelStep;
  bed.entry() = u32{next.entry()};
  bed.song() = s32{next.song()};
  const u16 voice = bed.voice();
  bed.voice() = u16{next.voice()};
  next.voice() = voice;
  g[kSegmentState] = 5;
}

void FadeOut(Env& g) {
  // A level already at its target ends the fade too: the ramp that lands on it clears the
  // step, and a level below the step could then never fall below it.
  const SegmentChannel old = Channel(g, 1);
  // From 16383 by steps of 200, 81 ramps leave 183, which is below the step and ends the fade. The
  // next update's ramp lands on 0 before Finish stops the voice.
  if (old.current() < old.step() || old.current() == old.target()) g[kSegmentState] = 6;
}

void Finish(Env& g) {
  const s32 size = BlockSize(g);
  // Steps to the next of the three blocks: with 0x10000 bytes each, 0x20000 goes to 0x30000, which
  // wraps to 0.
  g[kSegmentRingPos] =
      Remainder(g, Plus(g[kSegmentRingPos], size), static_cast<s32>(kRingBlocks) * size,
                sym::game::UpdateSegmentStream.address);
  g[kSegmentState] = 0;
  // After a cross-fade channel 1 holds the old bed's voice, so this is where the old bed ends.
  g.Call(sym::game::StopVoiceBuffer, ChannelVoice(g, 1));
}

void RunState(Env& g) {
  const u32 state = static_cast<u32>(s32{g[kSegmentState]});
  // The unsigned compare turns away negative states as well.
  if (state >= kSegmentCaseCount) return;
  std::array<u32, kSegmentCaseCount> labels;
  for (u32 i = 0; i < kSegmentCaseCount; ++i) labels[i] = g.Load<u32>(kSegmentCases + 4 * i);
  switch (JumpTableCase(g, kSegmentCaseTable, state, labels)) {
    case kCaseSchedule:
      WaitToSchedule(g);
      break;
    case kCaseClear:
      GuestMemset(g, RingAt(g, g[kSegmentRingPos]), 0, static_cast<u32>(BlockSize(g)));
      g[kSegmentState] = 2;
      break;
    case kCaseRead:
      ReadBlock(g);
      break;
    case kCaseStart:
      StartBlock(g);
      break;
    case kCaseCrossFade:
      CrossFade(g);
      break;
    case kCaseFadeOut:
      FadeOut(g);
      break;
    case kCaseHold:
      g[kSegmentHold] = Plus(g[kSegmentHold], -1);
      if (g[kSegmentHold] < 0) g[kSegmentState] = 6;
      break;
    case kCaseFinish:
      Finish(g);
      break;
    default:  // a word the dispatcher ran
      break;
  }
}

}  // namespace

// Takes two bed voices and four one-shot voices, then reads the header. The file and request must
// be stored before that read, which uses the file, and before TakeBlockSize, which may look at the
// request.
void OpenSegmentStream(Env& g, u32 file, u32 request) {
  g[kSegmentFileVar] = file;
  g[kSegmentRequest] = request;
  for (u32 i = 0; i < kChannelCount; ++i) {
    const SegmentChannel c = Channel(g, i);
    c.target() = 0;
    c.current() = 0;
    c.step() = 0;
    c.song() = kNoSong;
    c.voice() = static_cast<u16>(g.Call(sym::game::AllocVoice, kBedTable, 1u));
    g.Call(sym::game::SetVoiceVolume, u32{c.voice()}, 0u, 0u);
  }
  for (u32 i = 0; i < kOneShotVoices; ++i)
    g[OneShotVoice(i)] = static_cast<u16>(g.Call(sym::game::AllocVoice, kOneShotTable, 0u));
  // Until StartSegmentChannel clears this, an update does no more than free a retired ring.
  g[kSegmentStopped] = 1;
  g[kSegmentState] = 0;
  g[kSegmentPlayingSong] = kNoSong;
  g[kSegmentBlockOffset] = 0;
  g[kSegmentRingPos] = 0;
  g[kSegmentFill] = 0;
  // Cleared ahead of ReadHeader, where TakeBlockSize would take a leftover word for a ring to
  // retire.
  g[kSegmentRing] = 0;
  g[kSegmentRingBlock] = 0;
  const u32 header = g.Call(sym::game::CrtMalloc, kHeaderBytes);
  g[kSegmentHeader] = header;
  g[kSegmentHeaderCopy] = header;
  ReadHeader(g);
}

// Reads the new file's header over the old one in the same memory; voices, channels and the chosen
// song are kept. Channel entries are addresses inside that header.
void ReopenSegmentStream(Env& g, u32 file) {
  g[kSegmentFileVar] = file;
  ReadHeader(g);
}

void SelectSegmentSong(Env& g, u32 song) {
  const auto s = static_cast<s32>(song);
  // An unusable song leaves the present one running, and choosing the present song again doesn't
  // restart its order.
  if (!UsableSong(g, s) || s == g[kSegmentSong]) return;
  g[kSegmentSong] = s;
  g[kSegmentNextList] = 0;
  g[kSegmentInterval] = 0;
}

void StartSegmentSong(Env& g) {
  g[kSegmentRingPos] = 0;
  g[kSegmentBlockOffset] = 0;
  g[kSegmentFill] = 0;
  g[kSegmentState] = 0;
  g[kSegmentFrames] = 0;
  g[kSegmentReadPending] = 0;
  // The bed voice is about to get new data, so its pending stop is waited out first, with a sweep
  // of finished voices on each turn.
  while (g.Call(sym::game::IsVoiceStopping, ChannelVoice(g, 0)) != 0)
    g.Call(sym::game::SweepFinishedVoices);
  const s32 song = g[kSegmentSong];
  const auto s = UsableSong(g, song);
  if (!s) {
    // Nothing started: the bed voice may still point into a ring given up, and the
    // one-shots' entry and data at the old song's bytes, so they have none to play.
    g[kSegmentPlayingSong] = kNoSong;
    g[kSegmentAmbientEntry] = 0;
    g[kSegmentAmbientData] = 0;
    return;
  }
  const SegmentChannel bed = Channel(g, 0);
  const SegmentListEntry first = s->list_a()[0];
  bed.entry() = PointerTo(first).address;
  bed.song() = song;
  const u32 data = RingAt(g, g[kSegmentRingPos]);
  // The bed goes into the first ring block and the samples into the second. Both reads finish
  // before return, but nothing is played until StartSegmentChannel.
  ReadBlockNow(g, first);
  g.Call(sym::game::SetVoiceData, u32{bed.voice()}, data, BedLength(g, bed.entry()));
  const SegmentListEntry samples = s->list_b()[0];
  g[kSegmentAmbientEntry] = PointerTo(samples).address;
  g[kSegmentAmbientData] = RingAt(g, g[kSegmentRingPos]);
  ReadBlockNow(g, samples);
  g[kSegmentPlayingSong] = song;
  g[kSegmentNextList] = 0;
}

void StartSegmentChannel(Env& g) {
  if (!StreamUsable(g)) return;
  g[kSegmentStopped] = 0;
  g[kSegmentState] = 0;
  const SegmentChannel bed = Channel(g, 0);
  // With no song prepared the voice is not started, though the channel's ramp is still set below.
  if (g[kSegmentPlayingSong] != kNoSong) {
    const u32 voice = bed.voice();
    g.Call(sym::game::SetVoicePosition, voice, 0u);
    g.Call(sym::game::SetVoiceFrequency, voice, kBedFrequency);
    g.Call(sym::game::SetVoiceVolume, voice, 0u, 0u);
    g.Call(sym::game::PlayVoice, voice, 1u);
  }
  // Fades in from silence: 21 steps of 768 reach 16128, and the 22nd lands on 16383.
  bed.target() = kFullLevel;
  bed.current() = 0;
  bed.step() = kFadeInStep;
}

void StopSegmentVoices(Env& g) {
  g[kSegmentStopped] = 1;
  for (u32 i = 0; i < kChannelCount; ++i) {
    const SegmentChannel c = Channel(g, i);
    g.Call(sym::game::SetVoiceVolume, u32{c.voice()}, 0u, 0u);
    g.Call(sym::game::StopVoiceBuffer, u32{c.voice()});
    c.target() = 0;
    // No ramp runs while stopped. StartSegmentChannel gives channel 0 new values, while channel 1
    // keeps this target and step for the updates after it.
    c.step() = kStopStep;
  }
  for (u32 i = 0; i < kOneShotVoices; ++i) {
    const u32 voice = g[OneShotVoice(i)];
    g.Call(sym::game::SetVoiceVolume, voice, 0u, 0u);
    g.Call(sym::game::StopVoiceBuffer, voice);
  }
}

void SetSegmentLevel(Env& g, s32 level) {
  const SegmentChannel bed = Channel(g, 0);
  // Outlasts the current bed, because CrossFade leaves channel 0's target alone.
  bed.target() = level;
  bed.step() = kLevelStep;
}

void SetStreamLevel(Env& g, s32 setting) {
  g[kStreamLevel] = setting;
}

void UpdateSegmentStream(Env& g) {
  // Done before the early return, so that a ring is given back even while the stream is stopped.
  FreeRetiredRing(g);
  if (g[kSegmentStopped] != 0 || !StreamUsable(g)) return;
  // The ramps run ahead of RunState, so FadeOut judges the level of this update.
  Ramp(g, 0);
  Ramp(g, 1);
  MoveFilter(g);
  // The wait is drawn from 10 to 69 and lowered in this same update, so a wait of 10 brings the
  // next attempt ten updates later.
  if (g[kSegmentAmbientWait] < 1) {
    g[kSegmentAmbientWait] =
        Random(g, kOneShotWaitSpan, sym::game::UpdateSegmentStream.address) + kOneShotWaitBase;
    PlayAmbientOneShot(g);
  }
  g[kSegmentAmbientWait] = Plus(g[kSegmentAmbientWait], -1);
  RunState(g);
}

void PlayAmbientOneShot(Env& g) {
  const u32 routine = sym::game::PlayAmbientOneShot.address;
  const u32 entry = g[kSegmentAmbientEntry];
  if (entry == 0) return;
  const SegmentListEntry e = g[Guest<SegmentListEntry>{entry}];
  // An entry without samples has none to pick.
  if (e.samples() <= 0) return;
  // The draw comes before the busy and bounds tests, so a one-shot that is then skipped still uses
  // up a random number.
  const s32 sample = static_cast<s32>(static_cast<u32>(s32{e.first_sample()}) +
                                      static_cast<u32>(Random(g, e.samples(), routine)));
  // The four voices take turns, 3 being followed by 0. The turn passes on even when the voice is
  // busy, and that attempt stays silent instead of cutting the voice off.
  const u16 next = g[kSegmentAmbientNext];
  const u32 voice = g[OneShotVoice(next & kOneShotMask)];
  const bool busy = g.Call(sym::game::GetVoiceStatus, voice) != 0;
  g[kSegmentAmbientNext] = static_cast<u16>((next + 1u) & kOneShotMask);
  if (busy) return;
  const auto s = SampleInBlock(g, sample);
  if (!s) return;
  g.Call(sym::game::SetVoiceData, voice, g[kSegmentAmbientData] + static_cast<u32>(s32{s->start()}),
         static_cast<u32>(s32{s->length()}));
  // Drawn from 19000 to 25499, which varies the pitch from one playing to the next.
  g.Call(sym::game::SetVoiceFrequency, voice,
         static_cast<u32>(kOneShotFrequencyBase + Random(g, kOneShotFrequencySpan, routine)));
  // Speakers outside the chosen set stay at 0. The SetVoiceVolume4 call below takes the array in
  // reverse, a[3] first.
  std::array<s32, 4> a{};
  // From 4096 to 16383, the top being the bed's full level.
  const auto level = [&] { return kOneShotLevelBase + Random(g, kOneShotLevelSpan, routine); };
  const u32 k = static_cast<u32>(Random(g, static_cast<s32>(kOneShotSetCount), routine));
  std::array<u32, kOneShotSetCount> labels;
  for (u32 i = 0; i < kOneShotSetCount; ++i) labels[i] = g.Load<u32>(kOneShotSets + 4 * i);
  switch (JumpTableCase(g, kOneShotSetTable, k, labels)) {
    case kSetBack:
      a[2] = level();
      a[3] = level();
      break;
    case kSetFront:
      a[0] = level();
      a[1] = level();
      break;
    case kSetAll:
      for (s32& x : a) x = level();
      break;
    case kSetLeft:
      a[0] = level();
      a[2] = level();
      break;
    default:  // a word the dispatcher ran
      return;
  }
  g.Call(sym::game::EnableVoiceEffectSend, voice);
  g.Call(sym::game::SetVoiceVolume4, voice, StreamScaled(g, a[3], routine),
         StreamScaled(g, a[2], routine), StreamScaled(g, a[1], routine),
         StreamScaled(g, a[0], routine));
  g.Call(sym::game::SetVoiceFilter, voice,
         static_cast<u32>(kOneShotCutoffBase + Random(g, kOneShotCutoffSpan, routine)), 0u);
  g.Call(sym::game::PlayVoice, voice, 0u);
}

// Returns at once when no read is pending; otherwise it holds the caller until the completion
// clears the flag.
void WaitSegmentRead(Env& g) {
  while (g[kSegmentReadPending] != 0) g.Call(sym::game::SweepFinishedVoices);
}

// Negates in unsigned arithmetic, so the most negative value comes back unchanged and still
// negative.
s32 AbsValue(Env&, s32 value) {
  const auto bits = static_cast<u32>(value);
  return static_cast<s32>(value < 0 ? 0u - bits : bits);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::OpenSegmentStream),
    QV_SYMBOL_ROW(Cdecl, game::ReopenSegmentStream),
    QV_SYMBOL_ROW(Cdecl, game::SelectSegmentSong),
    QV_SYMBOL_ROW(Cdecl, game::StartSegmentSong),
    QV_SYMBOL_ROW(Cdecl, game::StartSegmentChannel),
    QV_SYMBOL_ROW(Cdecl, game::StopSegmentVoices),
    QV_SYMBOL_ROW(Cdecl, game::SetSegmentLevel),
    QV_SYMBOL_ROW(Cdecl, game::SetStreamLevel),
    QV_SYMBOL_ROW(Cdecl, game::UpdateSegmentStream),
    QV_SYMBOL_ROW(Cdecl, game::PlayAmbientOneShot),
    QV_SYMBOL_ROW(Cdecl, game::WaitSegmentRead),
    QV_SYMBOL_ROW(Cdecl, game::AbsValue),
};

}  // namespace
}  // namespace qv::game
