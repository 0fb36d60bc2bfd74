/*
 * Keeps textures and texture dictionaries as fixed-size records in guest memory, taken from two
 * pools that the module block owns. Opening the module records the block's offset and builds the
 * pools and a default dictionary; the other functions find the block through that offset, so
 * opening comes first. A read by name searches the dictionaries before it calls the replaceable
 * read hook, and files a newly read texture in the current dictionary. Textures live by reference
 * count, and destroying a dictionary drops one reference on each texture it lists. The table at
 * the end ties the functions to their guest symbols.
 */
#include "engine/pictures/textures.h"

#include "engine/core/device.h"
#include "engine/core/errors.h"
#include "engine/core/list_links.h"
#include "engine/core/string_functions.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

constexpr Guest<PluginRegistry> kTextures{kTextureRegistry};
constexpr Guest<PluginRegistry> kDictionaries{kTexDictRegistry};
constexpr u32 kSlotTextureSetRaster = 8;

// Guest addresses of the default hooks. The module block stores hooks as guest addresses, so
// defaults and replacements are called the same way.
constexpr u32 kReadDefault = sym::game::TextureReadDefault.address;
constexpr u32 kFillMipLevels = sym::game::RasterFillMipLevels.address;
constexpr u32 kMipLevelName = sym::game::TextureMipLevelName.address;

// Reads the {next, previous} pair at a guest address. List heads have the same shape as the links
// in records, so one reader serves both.
ListLink LinkAt(const Env& g, u32 link) {
  return g[Guest<ListLink>{link}];
}

// Lists chain the link inside a record, not its start. A texture's link is at byte 8, so link
// 0x1008 belongs to the texture at 0x1000. Never pass a list head: it is not inside a texture, and
// walks stop on reaching it.
u32 TextureOfLink(u32 link) {
  return link - 8;
}

// Same step back for a dictionary, whose link is at byte 16; byte 8 holds the head of its own
// texture list.
u32 DictionaryOfLink(u32 link) {
  return link - 16;
}

u32 Length(Env& g, u32 text) {
  return g.Call(EngineStrings(g).length(), text);
}

// Folds ASCII letters only: 'a' (0x61) becomes 'A' (0x41), while bytes such as digits or those
// above 0x7F pass unchanged.
u8 Folded(u8 c) {
  return c >= 'a' && c <= 'z' ? static_cast<u8>(c - 0x20) : c;
}

// Destroys a pool when there is one and clears its word.
void DropPool(Env& g, auto pool) {
  if (pool.Get()) FixedPoolDestroy(g, pool);
  pool = Guest<FixedPool>{};
}

}  // namespace

// The block is located anew on each call from the offset that TextureModuleOpen stored.
TextureModule TextureModuleBlock(const Env& g) {
  return g[Guest<TextureModule>{kEngineGlobals + g.Load<u32>(kTextureModuleOffset)}];
}

void CopyNameBounded(Env& g, u32 buffer, u32 name, u32 capacity) {
  g.Call(EngineStrings(g).copy_limited(), buffer, name, capacity);
  // The length is taken from the source, since the buffer may already be cut. With capacity 32, a
  // name of 31 characters fits with its terminator and one of 32 raises the error.
  if (Length(g, name) >= capacity) {
    // This is the first character that gets dropped. It goes through s8, so a byte such as 0xE9 is
    // reported sign-extended as 0xFFFFFFE9.
    const s8 last = static_cast<s8>(g.Load<u8>(name + capacity - 1));
    RaiseError(g, kBaseModule, kErrorNameTooLong,
               {name, capacity, capacity - 1, static_cast<u32>(s32{last})});
    // The bounded copy may leave a full buffer without a terminator, so the last byte is forced to
    // zero.
    g.Store<u8>(buffer + capacity - 1, 0);
  }
}

u32 TextureModuleOpen(Env& g, u32 instance, u32 offset, u32 /*size*/) {
  // Must come first: TextureModuleBlock on the next line reads this word.
  g.Store<u32>(kTextureModuleOffset, offset);
  const TextureModule m = TextureModuleBlock(g);
  // The record size is read from the plugin registry once, here; a later change of object_size
  // does not resize the pool's records.
  m.texture_pool() =
      FixedPoolCreate(g, static_cast<u32>(s32{g[kTextures].object_size()}), kTexturesPerBlock, 0);
  if (!m.texture_pool().Get()) return 0;
  m.dictionary_pool() = FixedPoolCreate(g, static_cast<u32>(s32{g[kDictionaries].object_size()}),
                                        kDictionariesPerBlock, 0);
  if (!m.dictionary_pool().Get()) {
    DropPool(g, m.texture_pool());
    return 0;
  }
  // The list must be a valid empty ring before TexDictCreate links the default dictionary into it.
  ListMakeEmpty(g, m.dictionaries());
  g.Store<u32>(kTextureModuleOpenCount, g.Load<u32>(kTextureModuleOpenCount) + 1);
  const u32 dictionary = TexDictCreate(g);
  // Undoes the steps so far, pools and open count, so a failed open returns 0 with nothing held.
  if (dictionary == 0) {
    DropPool(g, m.dictionary_pool());
    DropPool(g, m.texture_pool());
    g.Store<u32>(kTextureModuleOpenCount, g.Load<u32>(kTextureModuleOpenCount) - 1);
    return 0;
  }
  g.Store<u32>(kDefaultTexDictionary, dictionary);
  m.current() = dictionary;
  m.load_mipmaps() = 0;
  m.generate_mipmaps() = 0;
  m.read() = TextureReadFn{kReadDefault};
  m.generator() = MipmapGeneratorFn{kFillMipLevels};
  m.namer() = MipmapNamerFn{kMipLevelName};
  m.reserved_buffer() = 0;
  m.reserved() = 0;
  return instance;
}

// Takes things down in dependency order: the default dictionary is destroyed while both pools
// still exist, because its textures and its own record go back to them.
u32 TextureModuleClose(Env& g, u32 instance, u32 /*offset*/, u32 /*size*/) {
  const TextureModule m = TextureModuleBlock(g);
  if (m.reserved_buffer() != 0) g.Call(EngineMemory(g).free(), u32{m.reserved_buffer()});
  m.reserved_buffer() = 0;
  m.reserved() = 0;
  if (m.texture_pool().Get() && m.dictionary_pool().Get()) {
    // Only a default dictionary still listed: the game may have destroyed it already.
    const u32 dictionary = g.Load<u32>(kDefaultTexDictionary);
    for (u32 link = LinkAt(g, m.dictionaries()).next(); link != m.dictionaries();
         link = LinkAt(g, link).next()) {
      if (DictionaryOfLink(link) != dictionary) continue;
      // The destroyed record holds the link being walked, so the loop must end here without
      // reading its next.
      TexDictDestroy(g, {dictionary});
      g.Store<u32>(kDefaultTexDictionary, 0);
      break;
    }
  }
  DropPool(g, m.texture_pool());
  DropPool(g, m.dictionary_pool());
  g.Store<u32>(kTextureModuleOpenCount, g.Load<u32>(kTextureModuleOpenCount) - 1);
  return instance;
}

// Returns a texture with one reference, held by the caller, or 0 when the pool gives no record.
// The raster may be null, and its address is stored as given.
u32 TextureCreate(Env& g, Guest<Raster> raster) {
  const u32 texture = g.Call(EngineMemory(g).pool_allocate(), TextureModuleBlock(g).texture_pool());
  if (texture == 0) return 0;
  const Texture t = g[Guest<Texture>{texture}];
  t.raster() = raster.address;
  t.dictionary() = 0;
  // A zero first byte makes each name an empty string; the rest of the buffer is not cleared.
  g.Store<u8>(t.name(), 0);
  g.Store<u8>(t.mask_name(), 0);
  t.filter() = kTextureDefaultFilter;
  t.addressing() = kTextureDefaultAddressing;
  t.reserved() = 0;
  t.references() = 1;
  // Runs last, so plugin constructors see the base fields already filled in.
  PluginsConstruct(g, kTextures, texture);
  return texture;
}

u32 TextureRelease(Env& g, Guest<Texture> texture) {
  const Texture t = g[texture];
  // The arithmetic is done unsigned because signed overflow is undefined in C++. A count of 2
  // drops to 1 and the texture stays; 1 drops to 0 and it is destroyed.
  t.references() = static_cast<s32>(static_cast<u32>(s32{t.references()}) - 1);
  if (s32{t.references()} <= 0) TextureDestroy(g, texture);
  return 1;
}

// Destroys the texture whatever its count is; TextureRelease is the counted way in.
u32 TextureDestroy(Env& g, Guest<Texture> texture) {
  const Texture t = g[texture];
  // Holds a reference during teardown. Coming from TextureRelease the count goes from 0 to 1, so a
  // plugin destructor that takes and drops a reference moves it to 2 and back to 1, without
  // reaching zero and entering here again.
  t.references() = static_cast<s32>(static_cast<u32>(s32{t.references()}) + 1);
  // Plugin destructors run while the texture still has its raster and its place in the dictionary.
  PluginsDestruct(g, kTextures, texture.address);
  TexDictRemoveTexture(g, texture);
  if (t.raster() != 0) RasterDestroy(g, {t.raster()});
  t.raster() = 0;
  t.references() = static_cast<s32>(static_cast<u32>(s32{t.references()}) - 1);
  g.Call(EngineMemory(g).pool_free(), TextureModuleBlock(g).texture_pool(), texture.address);
  return 1;
}

u32 TextureSetRaster(Env& g, Guest<Texture> texture, Guest<Raster> raster) {
  // A null raster only clears the word; the raster held before is not destroyed here.
  if (!raster) {
    g[texture].raster() = 0;
    return texture.address;
  }
  // A real raster goes through the engine's standard function table, and a zero result is passed
  // on to the caller as 0.
  const u32 done = g.Call(EngineStandardFunctions(g).slot()[kSlotTextureSetRaster], texture.address,
                          raster.address, 0u);
  return done != 0 ? texture.address : 0;
}

// Returns the texture even when the name was cut; the recorded error is the only sign of it.
u32 TextureSetName(Env& g, Guest<Texture> texture, u32 name) {
  CopyNameBounded(g, g[texture].name(), name, kTextureNameSize);
  return texture.address;
}

u32 TextureSetMaskName(Env& g, Guest<Texture> texture, u32 name) {
  CopyNameBounded(g, g[texture].mask_name(), name, kTextureNameSize);
  return texture.address;
}

// Compares without regard to ASCII case and returns 1 or 0. If b ends first, the result depends on
// a ending too; if a ends first, its zero differs from b's character. So neither string is read
// past its terminator.
u32 TextureNameEqual(Env& g, u32 a, u32 b) {
  for (u32 i = 0;; ++i) {
    const u8 cb = g.Load<u8>(b + i);
    const u8 ca = g.Load<u8>(a + i);
    if (cb == 0) return ca == 0 ? 1 : 0;
    if (Folded(ca) != Folded(cb)) return 0;
  }
}

s32 TextureRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                          PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, kTextures, size, id, constructor, destructor, copy);
}

s32 TextureGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, kTextures, id);
}

// Reports success without looking at the registry.
u32 TextureValidatePlugins() {
  return 1;
}

// The new dictionary goes to the front of the module's list, so TexDictFindTextureAnywhere
// searches it before older ones. It does not become the current one.
u32 TexDictCreate(Env& g) {
  const TextureModule m = TextureModuleBlock(g);
  const u32 dictionary = g.Call(EngineMemory(g).pool_allocate(), m.dictionary_pool());
  if (dictionary == 0) return 0;
  const TexDictionary d = g[Guest<TexDictionary>{dictionary}];
  d.kind() = kTexDictKind;
  d.sub_kind() = 0;
  d.flags() = 0;
  d.private_flags() = 0;
  d.parent() = 0;
  ListMakeEmpty(g, d.textures());
  ListLinkFront(g, m.dictionaries(), d.link());
  PluginsConstruct(g, kDictionaries, dictionary);
  return dictionary;
}

// Each texture is taken out of the dictionary just before its reference goes, so that one
// kept alive by other holders never points at the freed dictionary.
u32 TexDictDestroy(Env& g, Guest<TexDictionary> dictionary) {
  const TextureModule m = TextureModuleBlock(g);
  // Keeps later reads from searching or filling a freed dictionary.
  if (m.current() == dictionary.address) m.current() = 0;
  const u32 head = g[dictionary].textures();
  for (u32 link = LinkAt(g, head).next(); link != head;) {
    // Saved first, because the release below may free the record that holds this link.
    const u32 next = LinkAt(g, link).next();
    const Guest<Texture> texture{TextureOfLink(link)};
    TexDictRemoveTexture(g, texture);
    TextureRelease(g, texture);
    link = next;
  }
  // The texture list is already empty when the plugin destructors run, while the dictionary itself
  // is still in the module's list.
  PluginsDestruct(g, kDictionaries, dictionary.address);
  ListUnlink(g, g[dictionary].link());
  g.Call(EngineMemory(g).pool_free(), m.dictionary_pool(), dictionary.address);
  return 1;
}

// The dictionary takes over an existing reference: the count is not raised here, yet
// TexDictDestroy releases each listed texture once.
u32 TexDictAddTexture(Env& g, Guest<TexDictionary> dictionary, Guest<Texture> texture) {
  const Texture t = g[texture];
  // A texture has one link and can be in only one list, so it leaves its old dictionary before it
  // joins the new one.
  if (t.dictionary() != 0) ListUnlink(g, t.link());
  t.dictionary() = dictionary.address;
  ListLinkFront(g, g[dictionary].textures(), t.link());
  return texture.address;
}

// The dictionary word tells whether the link is in a list. A second call finds it zero and does
// nothing, which lets TextureDestroy call this for textures already taken out. The reference count
// is untouched.
u32 TexDictRemoveTexture(Env& g, Guest<Texture> texture) {
  const Texture t = g[texture];
  if (t.dictionary() != 0) {
    t.dictionary() = 0;
    ListUnlink(g, t.link());
  }
  return texture.address;
}

// Returns the first match from the front, so of two textures with equal names the one added last
// is found. The result carries no new reference.
u32 TexDictFindTexture(Env& g, Guest<TexDictionary> dictionary, u32 name) {
  const u32 head = g[dictionary].textures();
  for (u32 link = LinkAt(g, head).next(); link != head; link = LinkAt(g, link).next()) {
    const u32 texture = TextureOfLink(link);
    if (TextureNameEqual(g, g[Guest<Texture>{texture}].name(), name) != 0) return texture;
  }
  return 0;
}

u32 TexDictFindTextureAnywhere(Env& g, u32 name) {
  const u32 head = TextureModuleBlock(g).dictionaries();
  for (u32 link = LinkAt(g, head).next(); link != head; link = LinkAt(g, link).next()) {
    const u32 found = TexDictFindTexture(g, {DictionaryOfLink(link)}, name);
    if (found != 0) return found;
  }
  return 0;
}

u32 TexDictForAllTextures(Env& g, Guest<TexDictionary> dictionary, TexDictWalkFn callback,
                          u32 data) {
  const u32 head = g[dictionary].textures();
  for (u32 link = LinkAt(g, head).next(); link != head;) {
    // Read before the callback, so the callback may remove or destroy the texture it is given. It
    // must not remove the following one, whose link is already held here.
    const u32 next = LinkAt(g, link).next();
    if (g.Call(callback, TextureOfLink(link), data) == 0) break;
    link = next;
  }
  return dictionary.address;
}

// Returns 1 even when the callback ends the walk early. As above, the callback may destroy the
// dictionary it is given, but not the next in the list.
u32 TexDictForAll(Env& g, TexDictWalkFn callback, u32 data) {
  const u32 head = TextureModuleBlock(g).dictionaries();
  for (u32 link = LinkAt(g, head).next(); link != head;) {
    const u32 next = LinkAt(g, link).next();
    if (g.Call(callback, DictionaryOfLink(link), data) == 0) break;
    link = next;
  }
  return 1;
}

// Accepts 0, which makes TextureRead search all dictionaries and leave new textures unlisted.
u32 TexDictSetCurrent(Env& g, u32 dictionary) {
  TextureModuleBlock(g).current() = dictionary;
  return dictionary;
}

u32 TexDictGetCurrent(Env& g) {
  return TextureModuleBlock(g).current();
}

s32 TexDictRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                          PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, kDictionaries, size, id, constructor, destructor, copy);
}

s32 TexDictGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, kDictionaries, id);
}

u32 TexDictValidatePlugins() {
  return 1;
}

// A texture found by name gains a reference, so a count of 1 becomes 2. One that comes from the
// hook keeps the count the hook gave it.
u32 TextureRead(Env& g, u32 name, u32 mask_name) {
  const TextureModule m = TextureModuleBlock(g);
  const u32 current = m.current();
  const u32 found =
      current != 0 ? TexDictFindTexture(g, {current}, name) : TexDictFindTextureAnywhere(g, name);
  if (found != 0) {
    const Texture t = g[Guest<Texture>{found}];
    t.references() = static_cast<s32>(static_cast<u32>(s32{t.references()}) + 1);
    return found;
  }
  const u32 texture = g.Call(m.read(), name, mask_name);
  if (texture == 0) {
    RaiseError(g, kBaseModule, kErrorTextureNotFound,
               {name, mask_name != 0 ? mask_name : kMissingMaskText});
    return 0;
  }
  // Read again instead of using the earlier value, since the hook may have changed the current
  // dictionary.
  if (u32{m.current()} != 0) TexDictAddTexture(g, {m.current()}, {texture});
  return texture;
}

u32 TextureSetReadHook(Env& g, TextureReadFn function) {
  TextureModuleBlock(g).read() = function;
  return 1;
}

u32 TextureGetReadHook(Env& g) {
  return TextureModuleBlock(g).read().Get().address;
}

// The word is stored as given, not reduced to 0 or 1, and the getter returns the same value.
u32 TextureSetLoadMipmaps(Env& g, u32 flag) {
  TextureModuleBlock(g).load_mipmaps() = flag;
  return 1;
}

u32 TextureGetLoadMipmaps(Env& g) {
  return TextureModuleBlock(g).load_mipmaps();
}

u32 TextureSetGenerateMipmaps(Env& g, u32 flag) {
  TextureModuleBlock(g).generate_mipmaps() = flag;
  return 1;
}

u32 TextureGetGenerateMipmaps(Env& g) {
  return TextureModuleBlock(g).generate_mipmaps();
}

u32 TextureSetMipmapping(Env& g, u32 flag) {
  TextureModuleBlock(g).load_mipmaps() = flag;
  TextureModuleBlock(g).generate_mipmaps() = flag;
  return 1;
}

// Reports the generate flag alone. After TextureSetMipmapping(1) and then
// TextureSetGenerateMipmaps(0) it returns 0, though the load flag is still 1.
u32 TextureGetMipmapping(Env& g) {
  return TextureModuleBlock(g).generate_mipmaps();
}

u32 TextureSetMipmapGenerator(Env& g, MipmapGeneratorFn function) {
  TextureModuleBlock(g).generator() = function;
  return 1;
}

u32 TextureGetMipmapGenerator(Env& g) {
  return TextureModuleBlock(g).generator().Get().address;
}

u32 TextureSetMipmapNamer(Env& g, MipmapNamerFn function) {
  TextureModuleBlock(g).namer() = function;
  return 1;
}

u32 TextureGetMipmapNamer(Env& g) {
  return TextureModuleBlock(g).namer().Get().address;
}

// Any non-zero result of the generator becomes 1. With no generator set, the raster is left alone
// and the result is 0.
u32 TextureGenerateMipmaps(Env& g, u32 raster, u32 word) {
  const MipmapGeneratorFn generator = TextureModuleBlock(g).generator();
  if (!generator) return 0;
  return g.Call(generator, raster, word) != 0 ? 1 : 0;
}

// Unlike the generator call, this passes the hook's result through unchanged; 0 also stands for no
// namer set.
u32 TextureCallMipmapNamer(Env& g, u32 name, u32 mask, u32 level, u32 flags) {
  const MipmapNamerFn namer = TextureModuleBlock(g).namer();
  if (!namer) return 0;
  return g.Call(namer, name, mask, level, flags);
}

namespace {

// Each row pairs a function with its calling convention. TextureNameEqual is the exception among
// the cdecl rows: its arguments travel in the registers esi and edi. A change to a signature here
// must still match what guest callers pass.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::TextureModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::TextureModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::TextureCreate),
    QV_SYMBOL_ROW(Cdecl, game::TextureRelease),
    QV_SYMBOL_ROW(Cdecl, game::TextureDestroy),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetRaster),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetName),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetMaskName),
    QV_SYMBOL_ROW(Regcall, game::TextureNameEqual, "esi edi"),
    QV_SYMBOL_ROW(Cdecl, game::TextureRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::TextureGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::TextureValidatePlugins),
    QV_SYMBOL_ROW(Cdecl, game::TexDictCreate),
    QV_SYMBOL_ROW(Cdecl, game::TexDictDestroy),
    QV_SYMBOL_ROW(Cdecl, game::TexDictAddTexture),
    QV_SYMBOL_ROW(Cdecl, game::TexDictRemoveTexture),
    QV_SYMBOL_ROW(Cdecl, game::TexDictFindTexture),
    QV_SYMBOL_ROW(Cdecl, game::TexDictFindTextureAnywhere),
    QV_SYMBOL_ROW(Cdecl, game::TexDictForAllTextures),
    QV_SYMBOL_ROW(Cdecl, game::TexDictForAll),
    QV_SYMBOL_ROW(Cdecl, game::TexDictSetCurrent),
    QV_SYMBOL_ROW(Cdecl, game::TexDictGetCurrent),
    QV_SYMBOL_ROW(Cdecl, game::TexDictRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::TexDictGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::TexDictValidatePlugins),
    QV_SYMBOL_ROW(Cdecl, game::TextureRead),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetReadHook),
    QV_SYMBOL_ROW(Cdecl, game::TextureGetReadHook),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetLoadMipmaps),
    QV_SYMBOL_ROW(Cdecl, game::TextureGetLoadMipmaps),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetGenerateMipmaps),
    QV_SYMBOL_ROW(Cdecl, game::TextureGetGenerateMipmaps),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetMipmapping),
    QV_SYMBOL_ROW(Cdecl, game::TextureGetMipmapping),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetMipmapGenerator),
    QV_SYMBOL_ROW(Cdecl, game::TextureGetMipmapGenerator),
    QV_SYMBOL_ROW(Cdecl, game::TextureSetMipmapNamer),
    QV_SYMBOL_ROW(Cdecl, game::TextureGetMipmapNamer),
    QV_SYMBOL_ROW(Cdecl, game::TextureGenerateMipmaps),
    QV_SYMBOL_ROW(Cdecl, game::TextureCallMipmapNamer),
};

}  // namespace
}  // namespace qv::game
