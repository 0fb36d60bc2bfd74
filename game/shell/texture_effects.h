#pragma once
// The level's texture effects: a list of effects kept in ascending id order, each holding a
// texture and, by kind, the state of an animated, ripple or mirror texture. Every update of
// the table steps the moving effects once.

#include "runtime/guest.h"

namespace qv::game {

struct TextureEffectTable : GuestRecord<16> {
  auto vtable() const { return Field<u32, 0>(); }
  auto first() const { return Field<u32, 4>(); }
  auto count() const { return Field<u32, 8>(); }
  auto records() const { return Field<u32, 12>(); }
};

struct TextureEffect : GuestRecord<28> {
  auto id() const { return Field<u32, 0>(); }
  auto kind() const { return Field<u32, 4>(); }
  auto name() const { return Field<u32, 8>(); }
  auto texture() const { return Field<u32, 12>(); }
  auto state() const { return Field<u32, 16>(); }
  auto next() const { return Field<u32, 20>(); }
  auto previous() const { return Field<u32, 24>(); }
};

inline constexpr u32 kTextureEffectFirstId = 0x01000000;
// Kinds of an entry.
inline constexpr u32 kEffectTexture = 0;
inline constexpr u32 kEffectStatic = 1;
inline constexpr u32 kEffectAnimated = 2;
inline constexpr u32 kEffectRipple = 4;
inline constexpr u32 kEffectRain = 8;
inline constexpr u32 kEffectMirror = 16;

u32 TextureEffectFind(Env& g, Guest<TextureEffectTable> self, u32 id);
u32 TextureEffectLookup(Env& g, Guest<TextureEffectTable> self, u32 id);
u32 TextureEffectNext(Env& g, Guest<TextureEffectTable> self, u32 entry);
u32 TextureEffectInsertPoint(Env& g, Guest<TextureEffectTable> self);
// The new entry's id; 0, changing nothing, when no entry could be allocated.
u32 TextureEffectAdd(Env& g, Guest<TextureEffectTable> self);
u32 TextureEffectAddTexture(Env& g, Guest<TextureEffectTable> self, u32 texture);
u32 TextureEffectRemove(Env& g, Guest<TextureEffectTable> self, u32 id);
// Takes the entry out of the list and frees it with its name, texture and state.
void TextureEffectUnlink(Env& g, Guest<TextureEffectTable> self, u32 at);
// A new empty texture dictionary made current, then the dictionary the file at the path
// holds, which replaces it; 0 when the file does not open or holds none.
u32 TexDictReadFile(Env& g, u32 path);
// Source 1 reads a dictionary file, 0 an image folder.
u32 TextureEffectLoadTexture(Env& g, Guest<TextureEffectTable> self, u32 name, u32 source,
                             u32 path);
void TextureEffectClear(Env& g, Guest<TextureEffectTable> self);
void TextureEffectTableReset(Env& g, Guest<TextureEffectTable> self);
void TextureEffectUpdateAll(Env& g, Guest<TextureEffectTable> self);
void TextureEffectBuildState(Env& g, Guest<TextureEffectTable> self, u32 entry);
void TextureEffectReleaseState(Env& g, Guest<TextureEffectTable> self, u32 entry);
void TextureEffectCount(Env& g, Guest<TextureEffectTable> self);
u32 SceneClockMs(Env& g);
u32 StringDuplicate(Env& g, Guest<TextureEffectTable> self, u32 text);
void EngineFreeIfSet(Env& g, Guest<TextureEffectTable> self, u32 block);
void EngineFreeIfSetCopy(Env& g, Guest<TextureEffectTable> self, u32 block);
void TextureReleaseIfSet(Env& g, Guest<TextureEffectTable> self, u32 texture);
u32 NormalizePathMethod(Env& g, Guest<TextureEffectTable> self, u32 path);
u32 TextureEffectTableDestructor(Env& g, Guest<TextureEffectTable> self);
u32 TextureEffectTableDelete(Env& g, Guest<TextureEffectTable> self, u32 flags);
u32 TextureEffectTableDeleteCopy(Env& g, Guest<TextureEffectTable> self, u32 flags);

}  // namespace qv::game
