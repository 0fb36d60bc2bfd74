/*
 * A voice line is chosen at random from a group in an index read from disc, then streamed through
 * a music player. InitVoiceLineIndex must come first, since it allocates the buffer that
 * LoadVoiceLineIndex fills and locates tables in; PlayVoiceLine relies on both. They share their
 * state through guest variables. Two further routines switch one play flag of an object, and the
 * rows at the end register all five.
 */
#include "game/audio/voice_lines.h"

#include <optional>

#include "game/audio/image_data.h"
#include "game/audio/music_player.h"
#include "game/audio/voice_slot.h"
#include "symbols/game/audio.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kRandomByte = 255;
constexpr u32 kObjectFlag10 = 0x10;
// Voice lines stream as mono PCM, played once.
constexpr u32 kMonoFormat = 0;

// The entry's address when all of it lies inside the index buffer: the index comes from
// the disc and places its tables by offsets of its own.
std::optional<u32> InsideIndex(Env& g, u32 table, u32 index, u32 entry_size) {
  // The sums use 64 bits so that a large index cannot wrap round to an address that looks valid.
  // For a buffer from 0x1000 to 0x1100 and a table at 0x1040 with 8-byte entries, index 23 ends
  // exactly at 0x1100 and is accepted, while 24 is refused.
  const u64 begin = g[kVoiceLineIndex];
  const u64 end = begin + static_cast<u32>(g[kVoiceLineIndexSize]);
  const u64 at = u64{table} + u64{index} * entry_size;
  if (table < begin || at + entry_size > end) return std::nullopt;
  return static_cast<u32>(at);
}

}  // namespace

void InitVoiceLineIndex(Env& g, s32 size, s32 group_count, u32 player) {
  g[kVoiceLineIndexSize] = size;
  g[kVoiceLineGroupCount] = group_count;
  g[kVoiceLinePlayer] = player;
  g[kVoiceLineIndex] = g.Call(sym::game::CrtMalloc, static_cast<u32>(size));
}

void LoadVoiceLineIndex(Env& g, u32 file_variable) {
  g[kVoiceLineFileVar] = file_variable;
  const u32 index = g[kVoiceLineIndex];
  g.Call(sym::game::ReadSync, file_variable, 0u, static_cast<u32>(g[kVoiceLineIndexSize]), index);
  const VoiceLineIndexHead head = g[Guest<VoiceLineIndexHead>{index}];
  // Offsets count from the start of the buffer and are kept as absolute addresses: a buffer at
  // 0x5000 with offset 0x10 gives 0x5010.
  g[kVoiceLineGroups] = index + static_cast<u32>(head.group_offset());
  g[kVoiceLineClips] = index + static_cast<u32>(head.clip_offset());
}

// A busy player, a group outside the index or an empty group returns kNoVoice before rand is
// called, so those cases leave the random sequence where it was.
u32 PlayVoiceLine(Env& g, u32 group) {
  const MusicPlayer player = g[Guest<MusicPlayer>{g[kVoiceLinePlayer]}];
  if (player.state() != kPlayerIdle) return kNoVoice;
  const auto group_at = InsideIndex(g, g[kVoiceLineGroups], group, VoiceLineGroup::kSize);
  if (!group_at) return kNoVoice;
  const VoiceLineGroup entry = g[Guest<VoiceLineGroup>{*group_at}];
  if (entry.clips() == 0) return kNoVoice;
  // The roll is 0 to 255 and equality passes, so a chance of 127 plays on half the rolls, 255 on
  // all of them and 0 still on one in 256.
  if (entry.chance() < (g.Call(sym::game::CrtRand) & kRandomByte)) return kNoVoice;
  // The earlier check for zero clips keeps this modulo valid. With first clip 10, 4 clips and a
  // roll of 7, clip 13 is chosen.
  const u32 clip = entry.first_clip() + g.Call(sym::game::CrtRand) % entry.clips();
  const auto clip_at = InsideIndex(g, g[kVoiceLineClips], clip, VoiceLineClip::kSize);
  if (!clip_at) return kNoVoice;
  const VoiceLineClip c = g[Guest<VoiceLineClip>{*clip_at}];
  g.Call(sym::game::StartMusicPlayer, player.Address(), g[kVoiceLineFileVar], c.start(), c.end(),
         kMonoFormat, 0u, 0u);
  g.Call(sym::game::RequestMusicPlayerStart, player.Address());
  return static_cast<u32>(player.voice());
}

void HandleSetFlag16(Env& g, Guest<ObjectTable> self, u32 handle, u32, u32 on) {
  const u32 object = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  if (object != 0) g.Call(sym::game::ObjectSetFlag10, object, on);
}

// The bit is cleared first and the others are kept: flags 0x35 become 0x25 when on is 0, and any
// nonzero on sets the bit.
void ObjectSetFlag10(Env& g, Guest<Object> self, u32 on) {
  const Object o = g[self];
  const u32 kept = o.play_flags() & ~kObjectFlag10;
  o.play_flags() = on != 0 ? kept | kObjectFlag10 : kept;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::InitVoiceLineIndex), QV_SYMBOL_ROW(Cdecl, game::LoadVoiceLineIndex),
    QV_SYMBOL_ROW(Cdecl, game::PlayVoiceLine),      QV_SYMBOL_ROW(Thiscall, game::HandleSetFlag16),
    QV_SYMBOL_ROW(Thiscall, game::ObjectSetFlag10),
};

}  // namespace
}  // namespace qv::game
