#pragma once
// Voice lines: spoken lines chosen at random from a group of clips of the voice-line file,
// indexed by the file's first sector and streamed on the voice-line player; and the
// object flag routine that lives beside them in the game's code.

#include "game/objects/object_records.h"
#include "runtime/guest.h"

namespace qv::game {

// The index's head: where its group and clip tables start, from the start of the index.
struct VoiceLineIndexHead : GuestRecord<20> {
  auto group_offset() const { return Field<s32, 12>(); }
  auto clip_offset() const { return Field<s32, 16>(); }
};

struct VoiceLineGroup : GuestRecord<4> {
  auto first_clip() const { return Field<u16, 0>(); }
  auto chance() const { return Field<u8, 2>(); }  // plays with probability (chance + 1) / 256
  auto clips() const { return Field<u8, 3>(); }
};

// Offsets in the voice-line file.
struct VoiceLineClip : GuestRecord<8> {
  auto start() const { return Field<s32, 0>(); }
  auto end() const { return Field<s32, 4>(); }
};

void InitVoiceLineIndex(Env& g, s32 size, s32 group_count, u32 player);
void LoadVoiceLineIndex(Env& g, u32 file_variable);
u32 PlayVoiceLine(Env& g, u32 group);
void HandleSetFlag16(Env& g, Guest<ObjectTable> self, u32 handle, u32 unread, u32 on);
void ObjectSetFlag10(Env& g, Guest<Object> self, u32 on);

}  // namespace qv::game
