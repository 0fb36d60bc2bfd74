#pragma once
// Textures: named, reference-counted wrappers of rasters with their filter and addressing
// modes, and texture dictionaries, the sets of textures the game loads, searches and frees
// together; the texture module with its pools, the list of dictionaries, the current one,
// and the hooks through which textures are read by name and their mip levels named and
// generated.

#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/pipelines/plugin_registries.h"
#include "engine/worlds/fixed_pool.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kTextureNameSize = 32;

struct Texture : GuestRecord<88> {
  auto raster() const { return Field<u32, 0>(); }
  auto dictionary() const { return Field<u32, 4>(); }
  u32 link() const { return Address() + 8; }  // {next, previous} in the dictionary's list
  u32 name() const { return Address() + 16; }
  u32 mask_name() const { return Address() + 48; }
  auto filter() const { return Field<u8, 80>(); }
  auto addressing() const { return Field<u8, 81>(); }  // U in bits 0-3, V in bits 4-7
  auto reserved() const { return Field<u16, 82>(); }
  auto modes() const { return Field<u32, 80>(); }  // the four bytes above as one word
  auto references() const { return Field<s32, 84>(); }
};

struct TexDictionary : GuestRecord<24> {
  auto kind() const { return Field<u8, 0>(); }
  auto sub_kind() const { return Field<u8, 1>(); }
  auto flags() const { return Field<u8, 2>(); }
  auto private_flags() const { return Field<u8, 3>(); }
  auto parent() const { return Field<u32, 4>(); }
  u32 textures() const { return Address() + 8; }  // the head of the texture list
  u32 link() const { return Address() + 16; }     // {next, previous} in the module's list
};

// (name, mask name) -> texture or NULL
using TextureReadFn = GuestFn<u32(u32, u32)>;
// (raster, second word) -> non-zero on success
using MipmapGeneratorFn = GuestFn<u32(u32, u32)>;
// (name buffer, mask buffer, level, raster creation flags) -> TRUE
using MipmapNamerFn = GuestFn<u32(u32, u32, u32, u32)>;
// (texture or dictionary, data) -> it, or NULL to end a walk
using TexDictWalkFn = GuestFn<u32(u32, u32)>;

struct TextureModule : GuestRecord<48> {
  u32 dictionaries() const { return Address(); }  // the head of the dictionary list
  auto texture_pool() const { return Field<Guest<FixedPool>, 8>(); }
  auto dictionary_pool() const { return Field<Guest<FixedPool>, 12>(); }
  auto current() const { return Field<u32, 16>(); }
  auto read() const { return Field<TextureReadFn, 20>(); }
  auto load_mipmaps() const { return Field<u32, 24>(); }
  auto generate_mipmaps() const { return Field<u32, 28>(); }
  auto reserved_buffer() const { return Field<u32, 32>(); }
  auto reserved() const { return Field<u16, 36>(); }
  auto generator() const { return Field<MipmapGeneratorFn, 40>(); }
  auto namer() const { return Field<MipmapNamerFn, 44>(); }
};

constexpr u32 kTexturePlugin = 0x408;
constexpr u32 kTexturesPerBlock = 20;
constexpr u32 kDictionariesPerBlock = 5;
constexpr u8 kTexDictKind = 6;
constexpr u8 kTextureDefaultFilter = 1;
constexpr u8 kTextureDefaultAddressing = 0x11;
constexpr u32 kErrorNameTooLong = 0x8000001E;
constexpr u32 kErrorTextureNotFound = 0x16;

TextureModule TextureModuleBlock(const Env& g);

// Copies the name into a buffer of `capacity` bytes with the engine's bounded copy; a name
// that does not fit records {1, 0x8000001E} and is cut to capacity - 1 characters.
void CopyNameBounded(Env& g, u32 buffer, u32 name, u32 capacity);

u32 TextureModuleOpen(Env& g, u32 instance, u32 offset, u32 size);
u32 TextureModuleClose(Env& g, u32 instance, u32 offset, u32 size);
u32 TextureCreate(Env& g, Guest<Raster> raster);
u32 TextureRelease(Env& g, Guest<Texture> texture);
u32 TextureDestroy(Env& g, Guest<Texture> texture);
u32 TextureSetRaster(Env& g, Guest<Texture> texture, Guest<Raster> raster);
u32 TextureSetName(Env& g, Guest<Texture> texture, u32 name);
u32 TextureSetMaskName(Env& g, Guest<Texture> texture, u32 name);
u32 TextureNameEqual(Env& g, u32 a, u32 b);
s32 TextureRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                          PluginConstructor destructor, PluginCopyFn copy);
s32 TextureGetPluginOffset(Env& g, u32 id);
u32 TextureValidatePlugins();

u32 TexDictCreate(Env& g);
u32 TexDictDestroy(Env& g, Guest<TexDictionary> dictionary);
u32 TexDictAddTexture(Env& g, Guest<TexDictionary> dictionary, Guest<Texture> texture);
u32 TexDictRemoveTexture(Env& g, Guest<Texture> texture);
u32 TexDictFindTexture(Env& g, Guest<TexDictionary> dictionary, u32 name);
u32 TexDictFindTextureAnywhere(Env& g, u32 name);
u32 TexDictForAllTextures(Env& g, Guest<TexDictionary> dictionary, TexDictWalkFn callback,
                          u32 data);
u32 TexDictForAll(Env& g, TexDictWalkFn callback, u32 data);
u32 TexDictSetCurrent(Env& g, u32 dictionary);
u32 TexDictGetCurrent(Env& g);
s32 TexDictRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                          PluginConstructor destructor, PluginCopyFn copy);
s32 TexDictGetPluginOffset(Env& g, u32 id);
u32 TexDictValidatePlugins();

u32 TextureRead(Env& g, u32 name, u32 mask_name);
u32 TextureSetReadHook(Env& g, TextureReadFn function);
u32 TextureGetReadHook(Env& g);
u32 TextureSetLoadMipmaps(Env& g, u32 flag);
u32 TextureGetLoadMipmaps(Env& g);
u32 TextureSetGenerateMipmaps(Env& g, u32 flag);
u32 TextureGetGenerateMipmaps(Env& g);
u32 TextureSetMipmapping(Env& g, u32 flag);
u32 TextureGetMipmapping(Env& g);
u32 TextureSetMipmapGenerator(Env& g, MipmapGeneratorFn function);
u32 TextureGetMipmapGenerator(Env& g);
u32 TextureSetMipmapNamer(Env& g, MipmapNamerFn function);
u32 TextureGetMipmapNamer(Env& g);
u32 TextureGenerateMipmaps(Env& g, u32 raster, u32 word);
u32 TextureCallMipmapNamer(Env& g, u32 name, u32 mask, u32 level, u32 flags);

}  // namespace qv::game
