#pragma once
// The streaming player of music tracks and voice lines: a looping buffer of four quarters
// refilled from the file one quarter ahead of the play cursor; the music requests with
// their fades on player 1, and the per-frame audio work that drives every stream.
// A piece whose end lies before its read offset reads nothing.

#include "runtime/guest.h"

namespace qv::game {

struct MusicPlayer : GuestRecord<212> {
  auto file() const { return Field<u32, 0>(); }  // the variable that holds the handle
  auto start() const { return Field<s32, 4>(); }
  auto end() const { return Field<s32, 8>(); }
  auto read_offset() const { return Field<s32, 12>(); }
  auto loop() const { return Field<s32, 16>(); }
  auto buffer() const { return Field<u32, 20>(); }
  auto buffer_size() const { return Field<s32, 24>(); }
  auto quarter_size() const { return Field<s32, 28>(); }
  auto quarter_starts() const { return Field<s32[4], 32>(); }
  auto quarter_counted() const { return Field<s32[4], 48>(); }
  auto quarter_filled() const { return Field<s32[4], 64>(); }
  auto playing_quarter() const { return Field<s32, 96>(); }
  auto next_quarter() const { return Field<s32, 100>(); }
  auto writing_quarter() const { return Field<s32, 104>(); }
  auto filled_quarters() const { return Field<s32, 108>(); }
  auto word112() const { return Field<s32, 112>(); }
  auto last_queued() const { return Field<s32, 116>(); }
  auto word120() const { return Field<s32, 120>(); }
  auto number() const { return Field<s32, 124>(); }
  auto format() const { return Field<s32, 128>(); }
  auto state() const { return Field<s32, 132>(); }
  auto read_queued() const { return Field<s32, 136>(); }
  auto start_requested() const { return Field<s32, 140>(); }
  auto delivered() const { return Field<s32, 144>(); }
  auto request() const { return Field<u32, 148>(); }
  auto voice() const { return Field<s32, 152>(); }
  auto word156() const { return Field<s32, 156>(); }
  auto word160() const { return Field<s32, 160>(); }
  auto word184() const { return Field<s32, 184>(); }
  auto end_mark() const { return Field<s32, 188>(); }
  auto end_phase() const { return Field<s32, 192>(); }
  auto fill_offset() const { return Field<s32, 196>(); }
  auto primed() const { return Field<u8, 200>(); }
  auto word204() const { return Field<u32, 204>(); }
  auto word208() const { return Field<u32, 208>(); }
};

// Player states.
inline constexpr s32 kPlayerStarting = 1;
inline constexpr s32 kPlayerIdle = 2;
inline constexpr s32 kPlayerPriming = 3;
inline constexpr s32 kPlayerPlaying = 4;
inline constexpr s32 kPlayerStopping = 7;

void InitMusicPlayer(Env& g, Guest<MusicPlayer> self, u32 request, u32 unread, s32 size,
                     s32 number);
void StartMusicPlayer(Env& g, Guest<MusicPlayer> self, u32 file, s32 start, s32 end, u32 format,
                      u32 loop, u32 unread);
void UpdateMusicPlayer(Env& g, Guest<MusicPlayer> self);
void StopMusicPlayer(Env& g, Guest<MusicPlayer> self);
void RequestMusicPlayerStart(Env& g, Guest<MusicPlayer> self);
void PlayMusicPlayerVoice(Env& g, Guest<MusicPlayer> self);
void SetMusicPlayerLevels(Env& g, Guest<MusicPlayer> self, u32 left, u32 right);
void RequestMusic(Env& g, u32 file, s32 start, s32 end, u32 format, u32 loop, s32 level, u32 mode);
void RunAudioFrame(Env& g);
// Music player 1's voice at the music volume setting times the music level, over 8.
void ApplyMusicLevel(Env& g);

}  // namespace qv::game
