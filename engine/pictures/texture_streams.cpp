/*
 * Measures, writes and reads texture chunks, which name a texture to load, and dictionary chunks,
 * which hold textures in the device's native form. A chunk's size is written ahead of its
 * contents, so the size functions must agree byte for byte with the writers. The readers start
 * behind the outer chunk header, which their caller has already consumed. Dictionary work runs
 * through TexDictForAllTextures with callbacks that share a small guest record, where a callback
 * reports failure by clearing ok. Reading a texture chunk changes the module's mipmap flags for
 * the length of the load and then puts them back.
 */
#include "engine/pictures/texture_streams.h"

#include "engine/core/chunks.h"
#include "engine/core/device.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

constexpr Guest<PluginRegistry> kTextures{kTextureRegistry};
constexpr Guest<PluginRegistry> kDictionaries{kTexDictRegistry};
// Indexes into the device's table of standard functions; the three slots take different arguments,
// as their calls through Device show.
constexpr u32 kSlotNativeSize = 25;
constexpr u32 kSlotNativeRead = 26;
constexpr u32 kSlotNativeWrite = 27;
// Set in the stored word when the raster's format lacks 0x10. The reader turns it into
// generate_mipmaps = 0, so the levels come from files of their own.
constexpr u32 kModeBitNotAutomatic = 0x10000;

// The parameter names fit the size query only. For a native read, out is the stream, in the
// address that receives the texture, and n the chunk size; for a native write they are the stream,
// the texture and its native size.
u32 Device(Env& g, u32 slot, u32 out, u32 in, u32 n) {
  return g.Call(EngineStandardFunctions(g).slot()[slot], out, in, n);
}

// What the readers keep in their frame.
struct ChunkFrame : GuestRecord<12> {
  // The offsets are also written out as Address() + 4 and + 8 where a call needs an address, so
  // the two must change together.
  auto size() const { return Field<u32, 0>(); }
  auto version() const { return Field<u32, 4>(); }
  auto word() const { return Field<u32, 8>(); }
};

// The next chunk of the type into the frame's size; the chunk search itself refuses (and
// reports) versions the engine does not read.
bool FindChunk(Env& g, Guest<Stream> stream, u32 type, const ChunkFrame& f) {
  return StreamFindChunk(g, stream, type, Out<u32>(g.mem, f.Address()),
                         Out<u32>(g.mem, f.Address() + 4)) != 0;
}

// The structure payload's first 4 bytes into the frame's word, the rest skipped; false
// for a payload of fewer than 4 bytes or a short read.
bool ReadStructWord(Env& g, Guest<Stream> stream, const ChunkFrame& f) {
  const u32 size = f.size();
  if (size < 4) return false;
  const u32 word = f.Address() + 8;
  if (StreamRead(g, stream, word, 4) < 4) return false;
  // Passing over the rest leaves the stream at the next chunk: a payload of 8 bytes gives its
  // first word and skips 4.
  if (size > 4) StreamSkip(g, stream, size - 4);
  // The bytes are in file order until this converts them in place; f.word() is not meaningful
  // earlier.
  MemFromLittleEndian32(word, 4);
  return true;
}

bool ReadStructure(Env& g, Guest<Stream> stream, const ChunkFrame& f) {
  // The search has to succeed first, because ReadStructWord takes the payload size from the frame
  // it fills.
  return FindChunk(g, stream, kChunkStruct, f) && ReadStructWord(g, stream, f);
}

// The size counts the payload alone, without the 12 bytes of the header itself.
bool WriteHeader(Env& g, Guest<Stream> stream, u32 type, u32 size) {
  return StreamWriteChunkHeader(g, stream, type, size, kEngineVersion, kEngineBuild).address != 0;
}

bool WriteWord(Env& g, Guest<Stream> stream, u32 value) {
  // The stream function takes a guest address, so the value goes through a guest stack slot,
  // released whether or not the write worked.
  StackLocal word(g, 4);
  g.Store<u32>(word.Address(), value);
  const bool written = StreamWriteInt32s(g, stream, word.Address(), 4).address != 0;
  word.Release();
  return written;
}

// The native size of the texture through the device, or false when it gives none.
bool NativeSize(Env& g, u32 texture, u32& size) {
  StackLocal word(g, 4);
  const u32 done = Device(g, kSlotNativeSize, word.Address(), texture, 0);
  // Assigned even when the device refuses, so the caller may use the size only on true.
  size = g.Load<u32>(word.Address());
  word.Release();
  return done != 0;
}

u32 PackedModes(Env& g, Guest<Texture> texture) {
  const Texture t = g[texture];
  // Filter 6 and addressing 0x21 give 0x2106; a raster without automatic levels makes it 0x12106.
  // With no raster the bit stays clear.
  u32 word = u32{t.filter()} | u32{t.addressing()} << 8;
  if (t.raster() != 0 && (g[Guest<Raster>{t.raster()}].format() & 0x10) == 0) {
    word |= kModeBitNotAutomatic;
  }
  return word;
}

}  // namespace

u32 TextureStreamSize(Env& g, Guest<Texture> texture) {
  const Texture t = g[texture];
  // The payload without its own header: 16 for the structure chunk (12 + 4), then three chunks
  // with 12-byte headers. For "stone", no mask and no plugin data that is 16 + 20 + 16 + 12 = 64.
  return 16 + (12 + StringChunkSize(g, t.name())) + (12 + StringChunkSize(g, t.mask_name())) +
         (12 + PluginsStreamSize(g, kTextures, texture.address));
}

u32 TextureStreamWrite(Env& g, Guest<Texture> texture, Guest<Stream> stream) {
  const Texture t = g[texture];
  // The order of the writes below is the order TextureStreamRead expects. A failure part way
  // returns 0 and leaves the earlier bytes in the stream.
  if (!WriteHeader(g, stream, kChunkTexture, TextureStreamSize(g, texture))) return 0;
  if (!WriteHeader(g, stream, kChunkStruct, 4)) return 0;
  if (!WriteWord(g, stream, PackedModes(g, texture))) return 0;
  if (StreamWriteStringChunk(g, t.name(), stream) == 0) return 0;
  if (StreamWriteStringChunk(g, t.mask_name(), stream) == 0) return 0;
  if (!PluginsWriteExtension(g, kTextures, stream, texture.address)) return 0;
  return texture.address;
}

u32 TextureStreamRead(Env& g, Guest<Stream> stream) {
  // One allocation holds the chunk frame and, behind it, the two 128-byte name buffers.
  StackLocal local(g, ChunkFrame::kSize + 2 * kTextureStreamNameSize);
  const ChunkFrame f = g[Guest<ChunkFrame>{local.Address()}];
  const u32 name = local.Address() + ChunkFrame::kSize;
  const u32 mask = name + kTextureStreamNameSize;
  auto done = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!ReadStructure(g, stream, f)) return done(0);
  u32 word = f.word();
  // A V addressing of 0 takes the value of U: 0x0106 becomes 0x1106, while 0x2302 stays as it is.
  if ((word & 0xF000) == 0) word |= (word & 0x0F00) << 4;
  const TextureModule m = TextureModuleBlock(g);
  // The flags belong to the whole module, so every exit after they change must call restore, or
  // later loads would run under this texture's settings.
  const u32 load = m.load_mipmaps(), generate = m.generate_mipmaps();
  auto restore = [&] {
    m.load_mipmaps() = load;
    m.generate_mipmaps() = generate;
  };
  const u32 filter = word & 0xFF;
  const bool mipmapped = filter >= 3 && filter <= 6;
  m.load_mipmaps() = mipmapped ? 1 : 0;
  // Levels are generated when the filter uses mipmaps and bit 16 is clear; with the bit set they
  // are loaded only.
  m.generate_mipmaps() = mipmapped && (word & kModeBitNotAutomatic) == 0 ? 1 : 0;
  // A stored name longer than its buffer fails as a failed read does.
  if (StreamReadStringChunkBounded(g, name, stream, kTextureStreamNameSize) == 0 ||
      StreamReadStringChunkBounded(g, mask, stream, kTextureStreamNameSize) == 0) {
    restore();
    return done(0);
  }
  const u32 texture = TextureRead(g, name, mask);
  if (texture == 0) {
    // The extension is still ahead in the stream, and skipping it leaves the stream at the end of
    // this texture's data.
    PluginsSkipExtension(g, kTextures, stream);
    restore();
    return done(0);
  }
  const Texture t = g[Guest<Texture>{texture}];
  // More than one reference means the load found a texture already in use, which keeps its own
  // modes. The mask drops bit 16, which matters only for loading.
  if (s32{t.references()} == 1) t.modes() = word & 0xFFFF;
  // Done before the extension is read, so plugin readers see the caller's flags.
  restore();
  if (!PluginsReadExtension(g, kTextures, stream, texture)) return done(0);
  return done(texture);
}

// Gives the stored modes as they are, with no default for V: 0x10A05 yields filter 5, U 0xA and V
// 0. On failure the output record is left untouched.
u32 TextureStreamReadModes(Env& g, Guest<Stream> stream, Guest<TextureModes> out) {
  StackLocal local(g, ChunkFrame::kSize);
  const ChunkFrame f = g[Guest<ChunkFrame>{local.Address()}];
  u32 result = 0;
  if (ReadStructure(g, stream, f)) {
    const u32 word = f.word();
    const TextureModes modes = g[out];
    modes.filter() = word & 0xFF;
    modes.u() = (word >> 8) & 0xF;
    modes.v() = (word >> 12) & 0xF;
    result = out.address;
  }
  local.Release();
  return result;
}

u32 TexDictStreamSize(Env& g, Guest<TexDictionary> dictionary) {
  StackLocal local(g, TexDictSizeWalk::kSize);
  const TexDictSizeWalk walk = g[Guest<TexDictSizeWalk>{local.Address()}];
  walk.size() = 0;
  // Starts as success; TexDictSizeCallback clears it when a native size cannot be had. The result
  // 0 is free to mean failure, since even an empty dictionary measures 28.
  walk.ok() = 1;
  TexDictForAllTextures(g, dictionary, sym::game::TexDictSizeCallback, local.Address());
  const u32 size = walk.size(), ok = walk.ok();
  local.Release();
  if (ok == 0) return 0;
  return 16 + size + 12 + PluginsStreamSize(g, kDictionaries, dictionary.address);
}

u32 TexDictStreamWrite(Env& g, Guest<TexDictionary> dictionary, Guest<Stream> stream) {
  const u32 size = TexDictStreamSize(g, dictionary);
  // Measuring comes before any output, so a texture without a native size leaves the stream
  // unwritten.
  if (size == 0) return 0;
  if (!WriteHeader(g, stream, kChunkTexDictionary, size)) return 0;
  if (!WriteHeader(g, stream, kChunkStruct, 4)) return 0;
  StackLocal local(g, TexDictWriteWalk::kSize);
  const TexDictWriteWalk walk = g[Guest<TexDictWriteWalk>{local.Address()}];
  // The record's first word does double duty: zeroed here, it is the counter for
  // TexDictCountCallback, and only once the count is read does it become the stream for the write
  // walk.
  walk.stream() = Guest<Stream>{0};
  TexDictForAllTextures(g, dictionary, sym::game::TexDictCountCallback, local.Address());
  const u32 count = g.Load<u32>(local.Address());
  auto done = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!WriteWord(g, stream, count)) return done(0);
  walk.stream() = stream;
  walk.ok() = 1;
  TexDictForAllTextures(g, dictionary, sym::game::TexDictWriteCallback, local.Address());
  if (!PluginsWriteExtension(g, kDictionaries, stream, dictionary.address)) return done(0);
  return done(walk.ok() != 0 ? dictionary.address : 0);
}

u32 TexDictStreamRead(Env& g, Guest<Stream> stream) {
  StackLocal local(g, ChunkFrame::kSize);
  const ChunkFrame f = g[Guest<ChunkFrame>{local.Address()}];
  auto done = [&](u32 result) {
    local.Release();
    return result;
  };
  if (!ReadStructure(g, stream, f)) return done(0);
  const u32 count = f.word();
  const u32 dictionary = TexDictCreate(g);
  if (dictionary == 0) return done(0);
  // Nothing read so far stays behind: the textures listed are released, then the
  // dictionary destroyed.
  auto fail = [&] {
    TexDictForAllTextures(g, {dictionary}, sym::game::TexDictReleaseCallback, 0);
    TexDictDestroy(g, {dictionary});
    return done(0);
  };
  // The count comes from the stream. If it promises more textures than there are chunks, the
  // search fails and everything read so far is undone.
  for (u32 i = 0; i < count; ++i) {
    if (!FindChunk(g, stream, kChunkNativeTexture, f)) return fail();
    // The word still holds the count or the previous texture. Clearing it keeps an old value from
    // passing for a new texture.
    f.word() = 0;
    const u32 read = Device(g, kSlotNativeRead, stream.address, f.Address() + 8, f.size());
    const u32 texture = f.word();
    if (read == 0 || texture == 0) return fail();
    if (!PluginsReadExtension(g, kTextures, stream, texture)) {
      // This texture is not in the dictionary yet, so the walk in fail would not reach it.
      TextureRelease(g, {texture});
      return fail();
    }
    // Added only once complete. Additions go to the front, so a dictionary read back lists its
    // textures in the reverse of the order written.
    TexDictAddTexture(g, {dictionary}, {texture});
  }
  if (!PluginsReadExtension(g, kDictionaries, stream, dictionary)) return fail();
  return done(dictionary);
}

// The size function has to report exactly what the write function puts out, because
// TextureStreamSize enters it in the chunk header beforehand.
s32 TextureSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                              PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, kTextures, id, read, write, size);
}

s32 TextureSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, kTextures, id, function);
}

// Same form as the texture setters but on the dictionary registry, whose data follows the last
// texture of a dictionary chunk.
s32 TexDictSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                              PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, kDictionaries, id, read, write, size);
}

s32 TexDictSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, kDictionaries, id, function);
}

u32 TexDictCountCallback(Env& g, u32 texture, u32 data) {
  // Here data is the address of a bare counter word, not of a whole walk record.
  g.Store<u32>(data, g.Load<u32>(data) + 1);
  return texture;
}

u32 TexDictSizeCallback(Env& g, u32 texture, u32 data) {
  const TexDictSizeWalk walk = g[Guest<TexDictSizeWalk>{data}];
  u32 native = 0;
  if (!NativeSize(g, texture, native)) {
    // Failure travels through ok because the callers do not look at what TexDictForAllTextures
    // returns.
    walk.ok() = 0;
    return 0;
  }
  // Native header, native data, extension header and plugin data, matching what
  // TexDictWriteCallback puts out for the texture.
  walk.size() = walk.size() + 12 + native + 12 + PluginsStreamSize(g, kTextures, texture);
  return texture;
}

u32 TexDictWriteCallback(Env& g, u32 texture, u32 data) {
  const TexDictWriteWalk walk = g[Guest<TexDictWriteWalk>{data}];
  const Guest<Stream> stream = walk.stream();
  u32 native = 0;
  // The order matters: the first call fills native, which the header and the native write both
  // use. The header's size also covers the extension, which lies inside the native chunk.
  const bool written = NativeSize(g, texture, native) &&
                       WriteHeader(g, stream, kChunkNativeTexture,
                                   native + 12 + PluginsStreamSize(g, kTextures, texture)) &&
                       Device(g, kSlotNativeWrite, stream.address, texture, native) != 0 &&
                       PluginsWriteExtension(g, kTextures, stream, texture).address != 0;
  if (!written) {
    walk.ok() = 0;
    return 0;
  }
  return texture;
}

u32 TexDictReleaseCallback(Env& g, u32 texture, u32 /*data*/) {
  TextureRelease(g, {texture});
  // The address serves only as a nonzero answer; the texture may be gone after the release.
  return texture;
}

namespace {

// The callbacks need rows too, since the walks are handed their symbols and not C++ functions.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TextureStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::TextureStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::TextureStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::TextureStreamReadModes),
    QV_SYMBOL_ROW(Cdecl, game::TexDictStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::TexDictStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::TexDictStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::TexDictSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::TexDictSetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::TexDictCountCallback),
    QV_SYMBOL_ROW(Cdecl, game::TexDictSizeCallback),
    QV_SYMBOL_ROW(Cdecl, game::TexDictWriteCallback),
    QV_SYMBOL_ROW(Cdecl, game::TexDictReleaseCallback),
};

}  // namespace
}  // namespace qv::game
