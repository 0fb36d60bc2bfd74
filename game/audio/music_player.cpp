/*
 * Plays stretches of a file through a looping voice buffer and runs the frame's audio work around
 * it. RunAudioFrame drives the reads, then UpdateMusicPlayer for both players, and last the
 * waiting music request and the fade on player 1. A player goes from idle through priming and
 * playing to stopping, and back to idle one update later. QueueMusicRead advances the offsets when
 * a read is queued, and the next update that finds the delivered word set accounts for the data.
 * An idle read request is needed before a player queues, so players given the same request take
 * turns.
 */
#include "game/audio/music_player.h"

#include <algorithm>
#include <array>

#include "game/audio/disc_reads.h"
#include "game/audio/image_data.h"
#include "game/audio/segment_stream.h"
#include "game/audio/voice_slot.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_text.h"
#include "symbols/game/audio.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kQuarters = 4;
// Wraps a quarter index, 3 + 1 giving 0, which works because the count is a power of two. It also
// keeps an index loaded from guest memory inside the four-entry arrays.
constexpr u32 kQuarterMask = kQuarters - 1;
// Priming leaves the fourth quarter empty, so quarter 3 is the first one written once the voice
// plays.
constexpr s32 kPrimedQuarters = 3;
// Quarters with data at or below which a playing player reads again.
constexpr s32 kReadAheadQuarters = 2;
// The margin before a quarter's end inside which the cursor does not yet count as in it.
constexpr s32 kCursorMargin = 8;
constexpr s32 kLargestRead = 0x12000;
// Allocated past the buffer size, but neither cleared at a start nor given to the voice.
constexpr u32 kBufferSlack = 2048;
// The end phase is 0 while data remains to be queued. In phase 1 the end mark is the index of the
// last quarter; in phase 2 it is a byte position in the buffer.
constexpr s32 kFinalPass = 2;
constexpr s32 kLastQueued = 1;
constexpr u32 kStereoFormat = 1;
constexpr u32 kStereoTable = 2;
constexpr u32 kMonoTable = 0;
constexpr u32 kStereoFrequency = 44100;
constexpr s32 kUnusedMark = 97;
constexpr u32 kLevelDivisor = 8;
constexpr u32 kModeDrop = 0;
constexpr u32 kModeStop = 1;
constexpr u32 kModeFade = 3;

enum PlayerCase : u32 { kCasePriming, kCaseStreaming, kCaseExit };

u32 Voice(const MusicPlayer& p) {
  return static_cast<u32>(s32{p.voice()});
}

u32 At(const MusicPlayer& p, s32 offset) {
  return p.buffer() + static_cast<u32>(offset);
}

bool RequestIdle(Env& g, const MusicPlayer& p) {
  return g[Guest<ReadRequest>{p.request()}].state() == kRequestIdle;
}

// The completed write quarter handed to the player: it counts as holding data.
void HandOverWriteQuarter(const MusicPlayer& p) {
  const s32 w = p.writing_quarter();
  p.filled_quarters() = p.filled_quarters() + 1;
  p.quarter_filled()[static_cast<u32>(w) & kQuarterMask] = 1;
  p.writing_quarter() = static_cast<s32>(static_cast<u32>(w + 1) & kQuarterMask);
  // While playing, the fill offset counts from the start of the write quarter, so it restarts with
  // each new one. While priming it counts from the start of the buffer.
  p.fill_offset() = 0;
}

// Queues one read of the piece and moves the offsets past it at once, before any byte has arrived.
// Callers must have checked that no read is queued and that the request is idle. Reaching the
// piece's end here either wraps a loop or settles how playback will finish.
void QueueMusicRead(Env& g, const MusicPlayer& p, u32 destination, s32 room) {
  p.read_queued() = 1;
  // A piece whose end lies before its read offset (the voice-line file's clips are outside
  // input) has nothing left to read.
  const s32 left = std::max(0, p.end() - p.read_offset());
  // With quarters of 0x1000 bytes, a piece from 0x800 to 0x2000 has 0x1800 bytes left and 0x3000
  // bytes of room while priming, so one read of 0x1800 takes it whole.
  const s32 length = std::min({left, room, kLargestRead});
  g.Call(sym::game::QueueRead, p.request(), p.file(), static_cast<u32>(s32{p.read_offset()}),
         static_cast<u32>(length), destination, p.delivered().Address(),
         sym::game::SetFlagWord.address);
  p.read_offset() = p.read_offset() + length;
  p.fill_offset() = p.fill_offset() + length;
  if (p.read_offset() < p.end()) return;
  if (p.loop() != 0) {
    // The fill offset stays where the piece ran out, so the next read continues from the piece's
    // start in the middle of the quarter, without a gap.
    p.read_offset() = s32{p.start()};
    return;
  }
  // The end came up while priming, so the whole piece fits in the buffer. The fill offset is then
  // its length and serves directly as the stop position, and the voice will play without looping.
  if (p.state() != kPlayerPlaying) {
    p.end_phase() = kFinalPass;
    p.end_mark() = s32{p.fill_offset()};
    p.primed() = 1;
    return;
  }
  p.end_phase() = kLastQueued;
  p.last_queued() = 1;
  const s32 fill = p.fill_offset();
  const s32 quarter = p.quarter_size();
  const u32 w = static_cast<u32>(s32{p.writing_quarter()}) & kQuarterMask;
  // The read covers only the first part of the quarter; zeros after it keep older sound from
  // following the piece's last bytes.
  if (fill > 0 && fill < quarter)
    GuestMemset(g, At(p, p.quarter_starts()[w] + fill), 0, static_cast<u32>(quarter - fill));
  // Taken before the hand-over, which moves the writing quarter on to the next one.
  p.end_mark() = s32{p.writing_quarter()};
  // The last quarter is handed over when queued, not when delivered. UpdateMusicPlayer hands over
  // only in end phase 0, so it is not counted twice.
  HandOverWriteQuarter(p);
}

// Fills the first three quarters, one read at a time, then waits for the start request. A looping
// piece shorter than that takes several reads, each beginning where the last one stopped.
void Prime(Env& g, Guest<MusicPlayer> self, const MusicPlayer& p) {
  if (p.primed() != 0) {
    // A piece that ended while priming is marked primed as soon as its read is queued, so the
    // voice must still wait for the delivery. A start request that came early stays set until
    // then.
    if (p.start_requested() != 0 && p.read_queued() == 0) {
      p.start_requested() = 0;
      PlayMusicPlayerVoice(g, self);
    }
    return;
  }
  if (p.read_queued() != 0 || !RequestIdle(g, p)) return;
  const s32 primed_bytes = kPrimedQuarters * p.quarter_size();
  if (p.fill_offset() >= primed_bytes || p.last_queued() != 0) {
    p.primed() = 1;
    p.fill_offset() = 0;
    return;
  }
  QueueMusicRead(g, p, At(p, p.fill_offset()), primed_bytes - p.fill_offset());
}

// Tops up the write quarter when at most two quarters hold data. A quarter that a loop's wrap left
// partly filled is completed by a further read of just the remaining room.
void Stream(Env& g, const MusicPlayer& p) {
  if (p.last_queued() != 0 || p.filled_quarters() > kReadAheadQuarters || p.read_queued() != 0 ||
      !RequestIdle(g, p))
    return;
  const u32 w = static_cast<u32>(s32{p.writing_quarter()}) & kQuarterMask;
  QueueMusicRead(g, p, At(p, p.quarter_starts()[w] + p.fill_offset()),
                 p.quarter_size() - p.fill_offset());
}

// The cursor's move into the next quarter frees the one it left; true when the final pass
// began.
bool FollowCursor(Env& g, const MusicPlayer& p) {
  const u32 next = static_cast<u32>(s32{p.next_quarter()}) & kQuarterMask;
  if (p.quarter_counted()[next] == 0) {
    const s32 cursor = static_cast<s32>(g.Call(sym::game::GetVoicePosition, Voice(p)));
    const s32 begin = p.quarter_starts()[next];
    // Both bounds are exclusive: for a quarter of 0x1000 bytes at 0x1000, positions 0x1001 to
    // 0x1FF7 count. Only the next quarter is looked at, so this has to run at least once while the
    // cursor crosses it.
    if (cursor > begin && cursor < begin + p.quarter_size() - kCursorMargin) {
      const u32 left = static_cast<u32>(s32{p.playing_quarter()}) & kQuarterMask;
      // Should the cursor come round before new data does, it meets silence instead of the old
      // sound.
      GuestMemset(g, At(p, p.quarter_starts()[left]), 0, static_cast<u32>(s32{p.quarter_size()}));
      // Going from three to two lets Stream queue the next read in this same update.
      p.filled_quarters() = p.filled_quarters() - 1;
      p.quarter_counted()[left] = 0;
      p.quarter_filled()[left] = 0;
      p.playing_quarter() = static_cast<s32>(next);
      p.next_quarter() = static_cast<s32>((next + 1) & kQuarterMask);
      p.quarter_counted()[next] = 1;
    }
  }
  const u32 current = static_cast<u32>(s32{p.playing_quarter()}) & kQuarterMask;
  const u32 after = static_cast<u32>(s32{p.next_quarter()}) & kQuarterMask;
  // The cursor is in the last quarter and nothing follows it, so the voice must no longer loop.
  // Quarter 1 of 0x1000 bytes gives an end mark of 0x1000 + 0x1000 - 8 = 0x1FF8.
  if (p.end_phase() == kLastQueued && p.end_mark() == static_cast<s32>(current) &&
      p.quarter_filled()[after] == 0) {
    p.end_mark() = p.quarter_starts()[current] + p.quarter_size() - kCursorMargin;
    p.end_phase() = kFinalPass;
    g.Call(sym::game::PlayVoiceOnce, Voice(p));
    return true;
  }
  return false;
}

MusicPlayer Player1(Env& g) {
  return g[Guest<MusicPlayer>{kMusicPlayer1}];
}

}  // namespace

void ApplyMusicLevel(Env& g) {
  // Multiplied as unsigned so that an overflow wraps at 32 bits instead of being undefined. A
  // volume of 6 and a level of 0x3000 give 73728, and 9216 after the division.
  const s32 product = static_cast<s32>(static_cast<u32>(s32{g[kMusicVolume]}) *
                                       static_cast<u32>(s32{g[kMusicLevel]}));
  const u32 v = static_cast<u32>(
      cpu::Divide<s32>(g.ctx, g.mem, s64{product}, kLevelDivisor, sym::game::RunAudioFrame.address)
          .quotient);
  g.Call(sym::game::SetVoiceVolumeStereo, Voice(Player1(g)), v, v);
}

// Meant to run once per record: it clears everything, the buffer pointer included, and allocates a
// new buffer. The request is only stored, so several players can be given the same one.
void InitMusicPlayer(Env& g, Guest<MusicPlayer> self, u32 request, u32, s32 size, s32 number) {
  GuestMemset(g, self.address, 0, MusicPlayer::kSize);
  const MusicPlayer p = g[self];
  p.next_quarter() = 1;
  p.state() = kPlayerIdle;
  p.voice() = static_cast<s32>(kNoVoice);
  p.word156() = static_cast<s32>(kNoVoice);
  p.number() = number;
  p.request() = request;
  p.buffer() = g.Call(sym::game::CrtMalloc, static_cast<u32>(size) + kBufferSlack);
  p.buffer_size() = size;
  // The quotient drops any remainder, so a size that is not a multiple of four leaves its last
  // bytes outside every quarter.
  p.quarter_size() =
      cpu::Divide<s32>(g.ctx, g.mem, s64{size}, kQuarters, sym::game::InitMusicPlayer.address)
          .quotient;
  for (u32 q = 0; q < kQuarters; ++q)
    p.quarter_starts()[q] = static_cast<s32>(q * static_cast<u32>(s32{p.quarter_size()}));
}

// Begins a new piece on an idle player, keeping its buffer, quarter layout and request. It neither
// stops nor releases a voice the player still holds. Nothing is read here; the following updates
// do that in the priming state.
void StartMusicPlayer(Env& g, Guest<MusicPlayer> self, u32 file, s32 start, s32 end, u32 format,
                      u32 loop, u32) {
  const MusicPlayer p = g[self];
  p.state() = kPlayerStarting;
  p.file() = file;
  p.start() = start;
  p.end() = end;
  p.read_offset() = start;
  p.loop() = static_cast<s32>(loop);
  p.format() = static_cast<s32>(format);
  p.playing_quarter() = 0;
  p.next_quarter() = 1;
  p.writing_quarter() = 0;
  p.filled_quarters() = 0;
  p.word112() = 0;
  p.read_queued() = 0;
  p.last_queued() = 0;
  p.word120() = kUnusedMark;
  p.start_requested() = 0;
  p.delivered() = 0;
  p.word160() = 0;
  p.word184() = -1;
  p.end_phase() = 0;
  p.fill_offset() = 0;
  p.primed() = 0;
  // Quarter 3 is not primed, so without this it would still hold the previous piece until its
  // first read arrives.
  GuestMemset(g, p.buffer(), 0, static_cast<u32>(s32{p.buffer_size()}));
  const u32 voice =
      g.Call(sym::game::AllocVoice, format == kStereoFormat ? kStereoTable : kMonoTable, 0u);
  p.voice() = static_cast<s32>(voice);
  g.Call(sym::game::SetVoiceData, voice, p.buffer(), static_cast<u32>(s32{p.buffer_size()}));
  if (format == kStereoFormat) g.Call(sym::game::SetVoiceFrequency, voice, kStereoFrequency);
  for (u32 q = 0; q < kQuarters; ++q) {
    p.quarter_counted()[q] = 0;
    p.quarter_filled()[q] = 0;
  }
  p.state() = kPlayerPriming;
}

void UpdateMusicPlayer(Env& g, Guest<MusicPlayer> self) {
  const MusicPlayer p = g[self];
  const s32 state = p.state();
  if (state == kPlayerIdle) return;
  // The voice is released one update after it was stopped, and only then can the player take a new
  // piece.
  if (state == kPlayerStopping) {
    g.Call(sym::game::StopAndReleaseVoice, Voice(p));
    p.state() = kPlayerIdle;
    return;
  }
  // In the final pass nothing is read or freed any more. A short piece reaches this phase while
  // still priming; the state test lets it go on to have its delivery handled and its voice
  // started.
  if (p.end_phase() == kFinalPass && state == kPlayerPlaying) {
    if (g.Call(sym::game::GetVoiceStatus, Voice(p)) == 0 ||
        static_cast<s32>(g.Call(sym::game::GetVoicePosition, Voice(p))) >= p.end_mark()) {
      g.Call(sym::game::StopVoiceBuffer, Voice(p));
      p.state() = kPlayerStopping;
    }
    return;
  }
  if (p.delivered() != 0) {
    // Whatever the priming read's size, playback begins with three quarters counted and quarter 3
    // next to write, so repeated priming deliveries store the same values.
    if (state != kPlayerPlaying) {
      p.filled_quarters() = kPrimedQuarters;
      p.writing_quarter() = kPrimedQuarters;
    } else if (p.end_phase() == 0 && p.fill_offset() == p.quarter_size()) {
      HandOverWriteQuarter(p);
    }
    p.read_queued() = 0;
    p.delivered() = 0;
  }
  if (state == kPlayerPlaying && FollowCursor(g, p)) return;
  // Priming gives 0 and playing 1. A state below priming wraps, 1 - 3 becoming 0xFFFFFFFE, and
  // fails the bound below.
  const u32 index = static_cast<u32>(state) - static_cast<u32>(kPlayerPriming);
  if (index >= kPlayerCaseCount) return;
  std::array<u32, kPlayerCaseLabels> labels;
  for (u32 i = 0; i < kPlayerCaseLabels; ++i) labels[i] = g.Load<u32>(kPlayerCases + 4 * i);
  switch (JumpTableCase(g, kPlayerCaseTable, index, labels)) {
    case kCasePriming:
      Prime(g, self, p);
      break;
    case kCaseStreaming:
      Stream(g, p);
      break;
    default:  // the exit, and a word the dispatcher ran
      break;
  }
}

// Only stops the buffer; the next update releases the voice. An idle player holds no voice to
// stop, hence the early return.
void StopMusicPlayer(Env& g, Guest<MusicPlayer> self) {
  const MusicPlayer p = g[self];
  if (p.state() == kPlayerIdle) return;
  g.Call(sym::game::StopVoiceBuffer, Voice(p));
  p.state() = kPlayerStopping;
}

// Has to follow StartMusicPlayer, which clears the flag. It may come before priming is done.
void RequestMusicPlayerStart(Env& g, Guest<MusicPlayer> self) {
  g[self].start_requested() = 1;
}

void PlayMusicPlayerVoice(Env& g, Guest<MusicPlayer> self) {
  const MusicPlayer p = g[self];
  p.state() = kPlayerPlaying;
  // A piece already wholly in the buffer plays once; any other loops over the quarters while they
  // are refilled.
  g.Call(sym::game::PlayVoice, Voice(p), p.end_phase() != kFinalPass ? 1u : 0u);
}

void SetMusicPlayerLevels(Env& g, Guest<MusicPlayer> self, u32 left, u32 right) {
  g.Call(sym::game::SetVoiceVolume, Voice(g[self]), left, right);
}

// Stores the request for RunAudioFrame, replacing one still waiting. With player 1 busy, mode 0
// changes nothing, 1 stops the player now and 3 starts a fade; any other mode lets the piece run
// out first.
void RequestMusic(Env& g, u32 file, s32 start, s32 end, u32 format, u32 loop, s32 level, u32 mode) {
  if (Player1(g).state() != kPlayerIdle) {
    if (mode == kModeDrop) return;
    if (mode == kModeStop) StopMusicPlayer(g, Guest<MusicPlayer>{kMusicPlayer1});
    if (mode == kModeFade) g[kMusicFadeOut] = 1;
  }
  g[kMusicRequestFile] = file;
  g[kMusicRequestStart] = start;
  g[kMusicRequestEnd] = end;
  g[kMusicRequestFormat] = format;
  g[kMusicRequestLoop] = loop;
  g[kMusicRequestLevel] = level;
  g[kMusicStartPending] = 1;
}

void RunAudioFrame(Env& g) {
  g.Call(sym::game::SdkDirectSoundDoWork);
  g.Call(sym::game::SweepFinishedVoices);
  // Reads, players and fades all stand still during a pause, and a waiting request keeps waiting.
  if (g[kAudioPaused] != 0) return;
  g.Call(sym::game::PollAsyncRead);
  g.Call(sym::game::ProcessReadRequest, kReadRequest);
  const Guest<MusicPlayer> player1{kMusicPlayer1};
  UpdateMusicPlayer(g, Guest<MusicPlayer>{kMusicPlayer0});
  UpdateMusicPlayer(g, player1);
  UpdateSegmentStream(g);
  g.Call(sym::game::UpdateSoundRequests);
  const MusicPlayer p = g[player1];
  // The record is read from guest memory at each access, so this sees a player that went idle in
  // the update above, and the new piece starts in that same frame.
  if (g[kMusicStartPending] != 0 && p.state() == kPlayerIdle) {
    p.word204() = 0;
    p.word208() = 0;
    // Left set, the fade code below would stop the new piece in this frame, since it is priming
    // and not yet playing.
    g[kMusicFadeOut] = 0;
    StartMusicPlayer(g, player1, g[kMusicRequestFile], g[kMusicRequestStart], g[kMusicRequestEnd],
                     g[kMusicRequestFormat], g[kMusicRequestLoop], 0);
    if (g[kMusicAutoStart] != 0) RequestMusicPlayerStart(g, player1);
    g[kMusicStartPending] = 0;
    g[kMusicLevel] = s32{g[kMusicRequestLevel]};
    // Comes after the start, which allocates the voice, and after the new level is stored.
    ApplyMusicLevel(g);
  }
  if (g[kMusicFadeOut] == 0) return;
  if (p.state() == kPlayerPlaying) {
    // The step comes off once per frame. From 8191 by 91, the 90th frame leaves 1 and the 91st
    // goes below zero and stops the player. A player that is not playing is stopped at once.
    g[kMusicLevel] = static_cast<s32>(static_cast<u32>(s32{g[kMusicLevel]}) -
                                      static_cast<u32>(s32{g[kMusicFadeStep]}));
    if (g[kMusicLevel] > 0) {
      ApplyMusicLevel(g);
      return;
    }
  }
  StopMusicPlayer(g, player1);
  g[kMusicFadeOut] = 0;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::InitMusicPlayer),
    QV_SYMBOL_ROW(Cdecl, game::StartMusicPlayer),
    QV_SYMBOL_ROW(Cdecl, game::UpdateMusicPlayer),
    QV_SYMBOL_ROW(Cdecl, game::StopMusicPlayer),
    QV_SYMBOL_ROW(Cdecl, game::RequestMusicPlayerStart),
    QV_SYMBOL_ROW(Cdecl, game::PlayMusicPlayerVoice),
    QV_SYMBOL_ROW(Cdecl, game::SetMusicPlayerLevels),
    QV_SYMBOL_ROW(Cdecl, game::RequestMusic),
    QV_SYMBOL_ROW(Cdecl, game::RunAudioFrame),
};

}  // namespace
}  // namespace qv::game
