#pragma once
// Textures and dictionaries in the engine's chunked files: a texture chunk holds a
// texture's names and modes and loads it by name; a dictionary chunk holds whole textures
// in the device's native form. Both carry the plugins' extension data.

#include "engine/core/streams.h"
#include "engine/pictures/textures.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kChunkTexture = 6;
constexpr u32 kChunkNativeTexture = 0x15;
constexpr u32 kChunkTexDictionary = 0x16;
constexpr u32 kChunkStruct = 1;
constexpr u32 kTextureStreamNameSize = 128;

// Walk records: {size, ok} of the size walk and {stream, ok} of the write walk.
struct TexDictSizeWalk : GuestRecord<8> {
  auto size() const { return Field<u32, 0>(); }
  auto ok() const { return Field<u32, 4>(); }
};
struct TexDictWriteWalk : GuestRecord<8> {
  auto stream() const { return Field<Guest<Stream>, 0>(); }
  auto ok() const { return Field<u32, 4>(); }
};

// TextureStreamReadModes' record: filter, U and V addressing.
struct TextureModes : GuestRecord<12> {
  auto filter() const { return Field<u32, 0>(); }
  auto u() const { return Field<u32, 4>(); }
  auto v() const { return Field<u32, 8>(); }
};

u32 TextureStreamSize(Env& g, Guest<Texture> texture);
u32 TextureStreamWrite(Env& g, Guest<Texture> texture, Guest<Stream> stream);
u32 TextureStreamRead(Env& g, Guest<Stream> stream);
u32 TextureStreamReadModes(Env& g, Guest<Stream> stream, Guest<TextureModes> out);
u32 TexDictStreamSize(Env& g, Guest<TexDictionary> dictionary);
u32 TexDictStreamWrite(Env& g, Guest<TexDictionary> dictionary, Guest<Stream> stream);
u32 TexDictStreamRead(Env& g, Guest<Stream> stream);
s32 TextureSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                              PluginSizeFn size);
s32 TextureSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
s32 TexDictSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                              PluginSizeFn size);
s32 TexDictSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function);
u32 TexDictCountCallback(Env& g, u32 texture, u32 data);
u32 TexDictSizeCallback(Env& g, u32 texture, u32 data);
u32 TexDictWriteCallback(Env& g, u32 texture, u32 data);
u32 TexDictReleaseCallback(Env& g, u32 texture, u32 data);

}  // namespace qv::game
