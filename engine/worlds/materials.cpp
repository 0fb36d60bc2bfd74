/*
 * Manages reference-counted materials and the growable lists that share them, and turns both into
 * stream chunks and back. Materials live in a fixed pool made when the module opens, with slots
 * sized by the plugin registry. A material owns one reference to its texture, and a list owns one
 * reference per entry, repeats included. A list is written as a table of indices followed by each
 * distinct material once, and reading rebuilds the same sharing. Records live in guest memory and
 * are changed through views, and failures come back as 0, a null guest pointer or -1.
 */
#include "engine/worlds/materials.h"

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr Guest<PluginRegistry> kMaterials{kMaterialRegistry};
// Copied into a material by MaterialCreate, and used by MaterialStreamRead for payloads without
// factors; MaterialSetDefaultSurface changes them.
constexpr Guest<SurfaceFactors> kDefaults{kDefaultSurfaceFactors};
// The payload size written for a material, and also the largest one accepted when reading.
constexpr u32 kStructSize = MaterialStruct::kSize;
// Payloads of at most this many bytes come from streams without surface factors.
constexpr u32 kOldStructSize = 16;
// Byte offset of a texture's reference count. It is raised here directly but lowered through
// TextureRelease, which handles the last reference.
constexpr u32 kTextureReferencesAt = 84;
constexpr u32 kChunkStructType = 1;
constexpr u32 kChunkTextureType = 6;

Material MaterialAt(const Env& g, u32 material) {
  return g[Guest<Material>{material}];
}

// Adds by way of u16, so that a count of 0x7FFF becomes -32768 without signed overflow.
void AddReference(Env& g, u32 material) {
  const Material m = MaterialAt(g, material);
  m.references() = static_cast<s16>(static_cast<u16>(s16{m.references()}) + 1);
}

// Loads the array pointer anew on each call, so it stays right after the array has moved. The
// index is not checked and must be below the list's count.
u32 EntryAt(const Env& g, const MaterialList& l, u32 index) {
  return g.Load<u32>(l.entries() + 4 * index);
}

bool VersionAccepted(u32 version) {
  return version >= kOldestChunkVersion && version <= kNewestChunkVersion;
}

bool WriteHeader(Env& g, Guest<Stream> stream, u32 type, u32 size) {
  return StreamWriteChunkHeader(g, stream, type, size, kEngineVersion, kEngineBuild).address != 0;
}

// The stream functions take guest addresses, so the value passes through a guest stack slot, which
// is released on success and failure alike.
bool WritePlainWord(Env& g, Guest<Stream> stream, u32 value) {
  StackLocal word(g, 4);
  g.Store<u32>(word.Address(), value);
  const bool written = StreamWritePlain(g, stream, word.Address(), 4).address != 0;
  word.Release();
  return written;
}

// The index of the nearest entry before `index` holding the same material, -1 when none.
s32 EarlierEntry(const Env& g, const MaterialList& l, u32 index) {
  const u32 material = EntryAt(g, l, index);
  // Tests j before lowering it, so index 0 ends the loop at once instead of wrapping. In the list
  // A B A A, index 3 finds 2 and not 0.
  for (u32 j = index; j-- > 0;) {
    if (EntryAt(g, l, j) == material) return static_cast<s32>(j);
  }
  return -1;
}

// Grows the entry array to n entries; the list is left as it was when that fails.
bool Reallocate(Env& g, const MaterialList& l, u32 n) {
  // Worked out in 64 bits: n = 0x40000000 needs 0x100000000 bytes, which would wrap to 0 in 32
  // bits and ask for an empty array.
  const u64 bytes = 4 * u64{n};
  const MemoryFunctions memory = EngineMemory(g);
  u32 array = 0;
  if (bytes <= 0xFFFFFFFFu) {
    const u32 size = static_cast<u32>(bytes);
    array = l.entries() != 0 ? g.Call(memory.reallocate(), u32{l.entries()}, size)
                             : g.Call(memory.allocate(), size);
  }
  // A request too large for 32 bits gets here with the array still 0, so it raises the same error
  // as a failed allocation.
  if (array == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {static_cast<u32>(bytes)});
    return false;
  }
  // The count stays as it was and the added slots are not cleared, so slots from count upwards
  // must not be read.
  l.entries() = array;
  l.capacity() = static_cast<s32>(n);
  return true;
}

// Finds the struct chunk and reads its payload into the zeroed record; a payload larger
// than the record is refused before anything is read.
bool ReadStruct(Env& g, Guest<Stream> stream, u32 record, u32& size, bool check_version) {
  // Two guest words for the results: the payload size at 0 and the version at 4.
  StackLocal frame(g, 8);
  const bool found = StreamFindChunk(g, stream, kChunkStructType, Out<u32>(g.mem, frame.Address()),
                                     Out<u32>(g.mem, frame.Address() + 4)) != 0;
  size = g.Load<u32>(frame.Address());
  const u32 version = g.Load<u32>(frame.Address() + 4);
  frame.Release();
  if (!found) return false;
  // The size is tested even when the version is not, because a longer payload would run past the
  // caller's record. Both cases raise the bad-version error.
  if ((check_version && !VersionAccepted(version)) || size > kStructSize) {
    RaiseError(g, kWorldModule, kErrorBadVersion);
    return false;
  }
  // Clearing first means that fields a short payload does not reach read as 0.
  for (u32 i = 0; i < kStructSize; i += 4) g.Store<u32>(record + i, 0);
  return StreamRead(g, stream, record, size) == size;
}

}  // namespace

// Finds the block through the offset stored by MaterialModuleOpen, so it has no meaning before
// that call.
MaterialModule MaterialModuleBlock(const Env& g) {
  return g[Guest<MaterialModule>{kEngineGlobals + g.Load<u32>(kMaterialModuleOffset)}];
}

// The new material is white, untextured and has the current default factors. The caller owns its
// one reference. Returns 0 when the pool gives no slot or the plugins cannot be constructed.
u32 MaterialCreate(Env& g) {
  const Guest<FixedPool> pool = MaterialModuleBlock(g).pool();
  const u32 material = g.Call(EngineMemory(g).pool_allocate(), pool);
  if (material == 0) return 0;
  const Material m = MaterialAt(g, material);
  const SurfaceFactors defaults = g[kDefaults];
  m.texture() = 0;
  m.colour() = 0xFFFFFFFF;
  m.pipeline() = 0;
  m.ambient() = f32{defaults.ambient()};
  m.second() = f32{defaults.second()};
  m.diffuse() = f32{defaults.diffuse()};
  m.references() = 1;
  // Plugins are constructed last, so they see the material's own fields filled in. On failure the
  // slot goes straight back to the pool, since MaterialRelease would run the destructors; there is
  // no texture to let go yet.
  if (!PluginsConstruct(g, kMaterials, material)) {
    g.Call(EngineMemory(g).pool_free(), pool, material);
    return 0;
  }
  return material;
}

// The last reference is not counted down: a count of 1 goes straight to destruction. The result is
// 1 either way, so it does not tell whether the material still exists.
u32 MaterialRelease(Env& g, Guest<Material> material) {
  const Material m = g[material];
  if (s16{m.references()} != 1) {
    m.references() = static_cast<s16>(static_cast<u16>(s16{m.references()}) - 1);
    return 1;
  }
  // Plugin destructors run while the material still has its texture and fields, and the slot is
  // freed after everything that reads it.
  PluginsDestruct(g, kMaterials, material.address);
  if (m.texture() != 0) g.Call(sym::game::TextureRelease, u32{m.texture()});
  m.texture() = 0;
  g.Call(EngineMemory(g).pool_free(), MaterialModuleBlock(g).pool(), material.address);
  return 1;
}

// The material takes its own reference, so the caller keeps the one it holds. A texture of 0
// detaches the current one.
Guest<Material> MaterialSetTexture(Env& g, Guest<Material> material, u32 texture) {
  const Material m = g[material];
  // The new reference first, so that setting the texture a material has keeps it alive.
  if (texture != 0) {
    g.Store<s32>(
        texture + kTextureReferencesAt,
        static_cast<s32>(static_cast<u32>(g.Load<s32>(texture + kTextureReferencesAt)) + 1));
  }
  if (m.texture() != 0) g.Call(sym::game::TextureRelease, u32{m.texture()});
  m.texture() = texture;
  return material;
}

// The clone is a separate material with a count of 1, whatever the original's count is. The
// texture is shared, not copied, so it gains a reference for the clone to release later.
u32 MaterialClone(Env& g, Guest<Material> material) {
  const u32 clone = MaterialCreate(g);
  if (clone == 0) return 0;
  const Material from = g[material];
  const Material to = MaterialAt(g, clone);
  const u32 texture = from.texture();
  if (texture != 0) {
    g.Store<s32>(
        texture + kTextureReferencesAt,
        static_cast<s32>(static_cast<u32>(g.Load<s32>(texture + kTextureReferencesAt)) + 1));
  }
  to.texture() = texture;
  to.colour() = u32{from.colour()};
  to.pipeline() = u32{from.pipeline()};
  to.ambient() = f32{from.ambient()};
  to.second() = f32{from.second()};
  to.diffuse() = f32{from.diffuse()};
  // MaterialCreate has already run the plugin constructors on the clone, so the copy functions
  // write over constructed data.
  PluginsCopy(g, kMaterials, clone, material.address);
  return clone;
}

// A null pointer resets the three factors to 1. Existing materials keep their values, because they
// hold copies.
void MaterialSetDefaultSurface(Env& g, Guest<SurfaceFactors> factors) {
  const SurfaceFactors d = g[kDefaults];
  if (!factors) {
    d.ambient() = 1.0f;
    d.second() = 1.0f;
    d.diffuse() = 1.0f;
    return;
  }
  const SurfaceFactors f = g[factors];
  d.ambient() = f32{f.ambient()};
  d.second() = f32{f.second()};
  d.diffuse() = f32{f.diffuse()};
}

u32 MaterialModuleOpen(Env& g, u32 globals, u32 offset, u32 /*size*/) {
  // Stored before anything else, since MaterialModuleBlock below reads it to find the block.
  g.Store<u32>(kMaterialModuleOffset, offset);
  // The slot size is taken from the registry once, here, so plugins have to be registered before
  // the module opens.
  const u32 element = static_cast<u32>(s32{g[kMaterials].object_size()});
  const MaterialModule m = MaterialModuleBlock(g);
  m.pool() = FixedPoolCreate(g, element, kMaterialsPerBlock, 0);
  // A failed open leaves the open count as it was.
  if (!m.pool().Get()) return 0;
  g.Store<u32>(kMaterialModuleOpenCount, g.Load<u32>(kMaterialModuleOpenCount) + 1);
  return globals;
}

u32 MaterialModuleClose(Env& g, u32 globals, u32 /*offset*/, u32 /*size*/) {
  const MaterialModule m = MaterialModuleBlock(g);
  if (m.pool().Get()) FixedPoolDestroy(g, m.pool());
  m.pool() = Guest<FixedPool>{};
  g.Store<u32>(kMaterialModuleOpenCount, g.Load<u32>(kMaterialModuleOpenCount) - 1);
  return globals;
}

// The constructor is run by MaterialCreate, the destructor when the last reference is released,
// and the copy function by MaterialClone.
s32 MaterialRegisterPlugin(Env& g, s32 size, u32 id, PluginConstructor constructor,
                           PluginConstructor destructor, PluginCopyFn copy) {
  return PluginRegistryAdd(g, kMaterials, size, id, constructor, destructor, copy);
}

// These run when a material's extension is read, written or measured by the material stream
// functions.
s32 MaterialSetPluginStreamFns(Env& g, u32 id, PluginStreamFn read, PluginStreamFn write,
                               PluginSizeFn size) {
  return PluginRegistrySetStreamFns(g, kMaterials, id, read, write, size);
}

s32 MaterialSetPluginPostReadFn(Env& g, u32 id, PluginConstructor function) {
  return PluginRegistrySetPostReadFn(g, kMaterials, id, function);
}

s32 MaterialGetPluginOffset(Env& g, u32 id) {
  return PluginRegistryGetOffset(g, kMaterials, id);
}

// Overwrites the fields without releasing anything, so a list that holds entries must go through
// MaterialListFree first.
Guest<MaterialList> MaterialListInit(Env& g, Guest<MaterialList> list) {
  const MaterialList l = g[list];
  l.entries() = 0;
  l.count() = 0;
  l.capacity() = 0;
  return list;
}

// Frees the entry array but not the list record, which is left empty and can be filled again.
Guest<MaterialList> MaterialListFree(Env& g, Guest<MaterialList> list) {
  const MaterialList l = g[list];
  if (l.entries() != 0) {
    const u32 count = static_cast<u32>(s32{l.count()});
    for (u32 i = 0; i < count; ++i) {
      // One release per entry: a material listed twice held two references and gives both back.
      MaterialRelease(g, {EntryAt(g, l, i)});
      g.Store<u32>(l.entries() + 4 * i, 0);
    }
    g.Call(EngineMemory(g).free(), u32{l.entries()});
    l.entries() = 0;
  }
  l.count() = 0;
  l.capacity() = 0;
  return list;
}

// Shares the materials instead of cloning them, adding one reference per entry. The destination's
// former contents are overwritten, not released, so it must not own an array.
Guest<MaterialList> MaterialListCopy(Env& g, Guest<MaterialList> destination,
                                     Guest<MaterialList> source) {
  const MaterialList to = g[destination];
  const MaterialList from = g[source];
  const u32 count = static_cast<u32>(s32{from.count()});
  const u32 capacity = static_cast<u32>(s32{from.capacity()});
  to.count() = s32{from.count()};
  to.capacity() = s32{from.capacity()};
  to.entries() = 0;
  if (from.entries() == 0) return destination;
  // Sized by capacity, not count: with 3 entries and room for 20 it allocates 80 bytes, fills the
  // first 12 and clears the rest.
  const u32 bytes = 4 * capacity;
  const u32 array = g.Call(EngineMemory(g).allocate(), bytes);
  if (array == 0) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {bytes});
    return {};
  }
  to.entries() = array;
  for (u32 i = 0; i < count; ++i) {
    const u32 material = EntryAt(g, from, i);
    AddReference(g, material);
    g.Store<u32>(array + 4 * i, material);
  }
  for (u32 i = count; i < capacity; ++i) g.Store<u32>(array + 4 * i, 0);
  return destination;
}

// Returns the entry without adding a reference, so it lasts only as long as someone else holds
// one. The index is not checked.
u32 MaterialListGet(Env& g, Guest<MaterialList> list, s32 index) {
  return g.Load<u32>(g[list].entries() + 4 * static_cast<u32>(index));
}

// Grows to exactly n and never shrinks. The comparison is signed, so a zero or negative n leaves
// the list as it is.
Guest<MaterialList> MaterialListEnsureCapacity(Env& g, Guest<MaterialList> list, s32 n) {
  const MaterialList l = g[list];
  if (s32{l.capacity()} < n && !Reallocate(g, l, static_cast<u32>(n))) return {};
  return list;
}

// The list adds its own reference and the caller keeps theirs. Returns the new entry's index, or
// -1 with the list and the material's count unchanged when it cannot grow.
s32 MaterialListAppend(Env& g, Guest<MaterialList> list, u32 material) {
  const MaterialList l = g[list];
  const s32 count = l.count();
  if (count == s32{l.capacity()} &&
      !Reallocate(g, l, static_cast<u32>(s32{l.capacity()}) + kMaterialListGrowth)) {
    return -1;
  }
  // The array pointer is loaded after the growth step, which may have moved the array.
  g.Store<u32>(l.entries() + 4 * static_cast<u32>(count), material);
  AddReference(g, material);
  l.count() = count + 1;
  return count;
}

// Searches from the end, so a repeated material gives its last index: 2 for A in A B A.
s32 MaterialListFind(Env& g, Guest<MaterialList> list, u32 material) {
  const MaterialList l = g[list];
  for (s32 i = s32{l.count()} - 1; i >= 0; --i) {
    if (EntryAt(g, l, static_cast<u32>(i)) == material) return i;
  }
  return -1;
}

// One word for the count and one per entry, so three entries take 16 bytes.
u32 MaterialListStructSize(Env& g, Guest<MaterialList> list) {
  return 4 + 4 * static_cast<u32>(s32{g[list].count()});
}

// The size of the list chunk's payload, without its own header. For A B A it is 12 + 16 for the
// struct, then A and B with 12 bytes of header each; the second A adds only its index. It has to
// match what MaterialListStreamWrite emits.
u32 MaterialListStreamSize(Env& g, Guest<MaterialList> list) {
  const MaterialList l = g[list];
  const u32 count = static_cast<u32>(s32{l.count()});
  u32 size = 12 + MaterialListStructSize(g, list);
  for (u32 i = 0; i < count; ++i) {
    if (EarlierEntry(g, l, i) < 0) size += MaterialStreamSize(g, {EntryAt(g, l, i)}) + 12;
  }
  return size;
}

// For A B A the index table is -1, -1, 0, followed by the chunks of A and B. The chunks stand in
// the order of the -1 entries, which lets the reader take the next one whenever it meets a -1. A
// null result may leave part of the list in the stream.
Guest<MaterialList> MaterialListStreamWrite(Env& g, Guest<MaterialList> list,
                                            Guest<Stream> stream) {
  const MaterialList l = g[list];
  const u32 count = static_cast<u32>(s32{l.count()});
  if (!WriteHeader(g, stream, kChunkMaterialList, MaterialListStreamSize(g, list)) ||
      !WriteHeader(g, stream, kChunkStructType, MaterialListStructSize(g, list)) ||
      !WritePlainWord(g, stream, count)) {
    return {};
  }
  for (u32 i = 0; i < count; ++i) {
    if (!WritePlainWord(g, stream, static_cast<u32>(EarlierEntry(g, l, i)))) return {};
  }
  for (u32 i = 0; i < count; ++i) {
    if (EarlierEntry(g, l, i) >= 0) continue;
    if (MaterialStreamWrite(g, {EntryAt(g, l, i)}, stream) == 0) return {};
  }
  return list;
}

// Starts at the struct chunk, past the list chunk's own header. The list is set up without
// releasing what it held, so it must not own entries.
Guest<MaterialList> MaterialListStreamRead(Env& g, Guest<Stream> stream, Guest<MaterialList> list) {
  StackLocal frame(g, 8);
  const u32 word = frame.Address();
  // Gives back the guest stack words; every return goes through it, directly or by way of fail.
  const auto finish = [&](Guest<MaterialList> result) {
    frame.Release();
    return result;
  };
  if (StreamFindChunk(g, stream, kChunkStructType, Out<u32>(g.mem, 0), Out<u32>(g.mem, word + 4)) ==
      0) {
    return finish({});
  }
  if (!VersionAccepted(g.Load<u32>(word + 4))) {
    RaiseError(g, kWorldModule, kErrorBadVersion);
    return finish({});
  }
  if (!StreamReadPlain(g, stream, word, 4)) return finish({});
  const u32 count = g.Load<u32>(word);
  // Done only once the count is known, so the failures above leave the caller's list untouched.
  MaterialListInit(g, list);
  if (count == 0) return finish(list);

  // Both arrays are 4 x count bytes: a count whose arrays do not fit fails as an
  // allocation would, before anything is allocated.
  const u64 bytes = 4 * u64{count};
  // The byte test is the stricter one: 0x3FFFFFFF passes and 0x40000000 fails. The cast of the
  // count to s32 below therefore keeps its value.
  if (count > 0x7FFFFFFFu || bytes > 0xFFFFFFFFu) {
    RaiseError(g, kWorldModule, kErrorOutOfMemory, {static_cast<u32>(bytes)});
    MaterialListFree(g, list);
    return finish({});
  }
  // Making room for all the entries now means that the appends below do not have to grow the
  // array.
  if (!MaterialListEnsureCapacity(g, list, static_cast<s32>(count))) {
    MaterialListFree(g, list);
    return finish({});
  }
  const MemoryFunctions memory = EngineMemory(g);
  const u32 values = g.Call(memory.allocate(), static_cast<u32>(bytes));
  // Releases the materials appended so far along with the array; the index table may be missing
  // when its own allocation was what failed.
  const auto fail = [&] {
    if (values != 0) g.Call(memory.free(), values);
    MaterialListFree(g, list);
    return finish({});
  };
  // The whole table is read first, because the material chunks come after it in the stream.
  if (values == 0 || !StreamReadPlain(g, stream, values, static_cast<u32>(bytes))) return fail();
  for (u32 i = 0; i < count; ++i) {
    const s32 value = g.Load<s32>(values + 4 * i);
    u32 material = 0;
    if (value < 0) {
      if (StreamFindChunk(g, stream, kChunkMaterial, Out<u32>(g.mem, 0),
                          Out<u32>(g.mem, word + 4)) == 0) {
        return fail();
      }
      if (!VersionAccepted(g.Load<u32>(word + 4))) {
        RaiseError(g, kWorldModule, kErrorBadVersion);
        return fail();
      }
      material = MaterialStreamRead(g, stream);
      if (material == 0) return fail();
    } else {
      // An index must point to an entry already rebuilt: entry 2 may name 0 or 1. This also keeps
      // EntryAt away from slots not yet filled.
      if (static_cast<u32>(value) >= i) return fail();
      material = EntryAt(g, g[list], static_cast<u32>(value));
      // Gives this branch a reference of its own, as a freshly read material has, so both can be
      // released in the same way below.
      AddReference(g, material);
    }
    const s32 appended = MaterialListAppend(g, list, material);
    // The list took its own reference in the append, so the temporary one is dropped. When the
    // append failed, this destroys a material that was just read.
    MaterialRelease(g, {material});
    if (appended < 0) return fail();
  }
  g.Call(memory.free(), values);
  return finish(list);
}

// Counts the struct chunk, the texture chunk if there is one and the extension, with 12 bytes of
// header each, but not the material chunk's own header. MaterialStreamWrite puts this value in
// that header.
u32 MaterialStreamSize(Env& g, Guest<Material> material) {
  const Material m = g[material];
  u32 size = 12 + kStructSize;
  if (m.texture() != 0) size += g.Call(sym::game::TextureStreamSize, u32{m.texture()}) + 12;
  return size + PluginsStreamSize(g, kMaterials, material.address) + 12;
}

// Writes the struct, the texture and the extension in the order MaterialStreamRead takes them.
// Returns the material's address, or 0 as soon as a step fails.
u32 MaterialStreamWrite(Env& g, Guest<Material> material, Guest<Stream> stream) {
  const Material m = g[material];
  const u32 texture = m.texture();
  if (!WriteHeader(g, stream, kChunkMaterial, MaterialStreamSize(g, material)) ||
      !WriteHeader(g, stream, kChunkStructType, kStructSize)) {
    return 0;
  }
  StackLocal local(g, kStructSize);
  const MaterialStruct s = g[Guest<MaterialStruct>{local.Address()}];
  s.flags() = 0;
  s.colour() = u32{m.colour()};
  s.reserved() = 0;
  // Tells the reader whether a texture chunk follows the struct.
  s.textured() = texture != 0 ? 1 : 0;
  s.ambient() = f32{m.ambient()};
  s.second() = f32{m.second()};
  s.diffuse() = f32{m.diffuse()};
  const bool written = StreamWrite(g, stream, local.Address(), kStructSize).address != 0;
  local.Release();
  if (!written) return 0;
  if (texture != 0 && g.Call(sym::game::TextureStreamWrite, texture, stream.address) == 0) return 0;
  if (!PluginsWriteExtension(g, kMaterials, stream, material.address)) return 0;
  return material.address;
}

// The caller has consumed the material chunk's header and checked its version, as
// MaterialListStreamRead does. The result carries one reference, owned by the caller.
u32 MaterialStreamRead(Env& g, Guest<Stream> stream) {
  // The extra word after the struct receives the texture chunk's version.
  StackLocal local(g, kStructSize + 4);
  const u32 record = local.Address();
  const MaterialStruct s = g[Guest<MaterialStruct>{record}];
  const auto finish = [&](u32 result) {
    local.Release();
    return result;
  };
  u32 size = 0;
  if (!ReadStruct(g, stream, record, size, true)) return finish(0);
  const u32 material = MaterialCreate(g);
  if (material == 0) return finish(0);
  const Material m = MaterialAt(g, material);
  m.colour() = u32{s.colour()};
  // More than 16 bytes means that the stream carried the factors. A payload of 16 or less takes
  // the defaults in force now, instead of the zeros left in the record.
  if (size > kOldStructSize) {
    m.ambient() = f32{s.ambient()};
    m.second() = f32{s.second()};
    m.diffuse() = f32{s.diffuse()};
  } else {
    const SurfaceFactors d = g[kDefaults];
    m.ambient() = f32{d.ambient()};
    m.second() = f32{d.second()};
    m.diffuse() = f32{d.diffuse()};
  }
  m.texture() = 0;
  // The material has a single reference here, so this release destroys it, with its plugin data
  // and any texture already read.
  const auto fail = [&] {
    MaterialRelease(g, {material});
    return finish(0);
  };
  // The texture read below is stored without raising its count: the material takes over the
  // reference that came with it and gives it back in MaterialRelease.
  if (s.textured() != 0) {
    const u32 version = record + kStructSize;
    if (StreamFindChunk(g, stream, kChunkTextureType, Out<u32>(g.mem, 0),
                        Out<u32>(g.mem, version)) == 0) {
      return fail();
    }
    if (!VersionAccepted(g.Load<u32>(version))) {
      RaiseError(g, kWorldModule, kErrorBadVersion);
      return fail();
    }
    // A texture that cannot be read leaves the material untextured.
    m.texture() = g.Call(sym::game::TextureStreamRead, stream.address);
  }
  if (!PluginsReadExtension(g, kMaterials, stream, material)) return fail();
  return finish(material);
}

// Reads the struct alone, without creating a material or checking the version. Missing factors
// become 1, not the current defaults. On failure the result is null and consumed is not set.
Guest<MaterialStruct> MaterialStreamReadHeader(Env& g, Guest<Stream> stream,
                                               Guest<MaterialStruct> record, Out<u32> consumed) {
  u32 size = 0;
  if (!ReadStruct(g, stream, record.address, size, false)) return {};
  // The payload and its 12-byte header: an old 16-byte struct counts as 28.
  consumed.Set(size + 12);
  if (size <= kOldStructSize) {
    const MaterialStruct s = g[record];
    s.ambient() = 1.0f;
    s.second() = 1.0f;
    s.diffuse() = 1.0f;
  }
  return record;
}

namespace {

// Lists the functions to be reached by symbol with the cdecl convention. MaterialListStructSize is
// not among them; here it serves the list's size and write functions.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::MaterialCreate),
    QV_SYMBOL_ROW(Cdecl, game::MaterialRelease),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetTexture),
    QV_SYMBOL_ROW(Cdecl, game::MaterialClone),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetDefaultSurface),
    QV_SYMBOL_ROW(Cdecl, game::MaterialModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::MaterialModuleClose),
    QV_SYMBOL_ROW(Cdecl, game::MaterialRegisterPlugin),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetPluginStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::MaterialSetPluginPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::MaterialGetPluginOffset),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListInit),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListFree),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListCopy),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListGet),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListEnsureCapacity),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListAppend),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListFind),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::MaterialListStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::MaterialStreamReadHeader),
};

}  // namespace
}  // namespace qv::game
