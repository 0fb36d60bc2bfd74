#pragma once
// The level's texture effect table as one chunk of the level and save streams: a count,
// then one record per entry with its id, kind and name, and by kind the frames, rate and
// mode of an animation, a ripple's drop period or a mirror's surface. Writing goes through
// a list of records built from the entries; reading rebuilds the entries and their states
// and loads their textures from the current image folder.

#include "game/shell/texture_effects.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kTextureEffectChunk = 0x026AA601;
inline constexpr u32 kTextureEffectFrameSlots = 32;

struct TextureEffectRecord : GuestRecord<272> {
  auto size() const { return Field<u32, 0>(); }
  auto id() const { return Field<u32, 4>(); }
  auto kind() const { return Field<u32, 8>(); }
  auto name_length() const { return Field<u32, 12>(); }
  auto name() const { return Field<u32, 16>(); }
  auto frame_count() const { return Field<u32, 20>(); }
  auto frame_bytes() const { return Field<u32, 24>(); }
  auto frame_names() const { return Field<u32[kTextureEffectFrameSlots], 28>(); }
  auto rate() const { return Field<u32, 156>(); }
  auto mode() const { return Field<u32, 160>(); }
  auto period() const { return Field<u32, 164>(); }
  auto mirror_words() const { return Field<u32[5], 168>(); }
  auto matrix() const { return Field<u8[64], 192>(); }
  auto next() const { return Field<u32, 256>(); }
};

u32 TextureEffectStreamWrite(Env& g, Guest<TextureEffectTable> self, u32 stream);
u32 TextureEffectStreamRead(Env& g, Guest<TextureEffectTable> self, u32 stream);
// Without the chunk's payload size at hand, reads stop where the stream ends.
u32 TextureEffectReadBody(Env& g, Guest<TextureEffectTable> self, u32 stream);
u32 TextureEffectPrepareRecords(Env& g, Guest<TextureEffectTable> self);
u32 TextureEffectRecordsSize(Env& g, Guest<TextureEffectTable> self);
void TextureEffectWriteRecords(Env& g, Guest<TextureEffectTable> self, u32 stream);
void TextureEffectFreeRecords(Env& g, Guest<TextureEffectTable> self);
// A method of the table that does not read it.
u32 TextureLoadFromFolder(Env& g, Guest<TextureEffectTable> self, u32 folder, u32 name);

}  // namespace qv::game
