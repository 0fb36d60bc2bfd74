/*
 * Keeps, for each registry, a doubly linked list of plugin entries in guest memory, and gives
 * every entry a byte range at the end of the objects that registry describes. Entries are appended
 * by PluginRegistryAdd, which needs the pool made by PluginRegistriesOpen and an engine open count
 * of zero; the setters then look an entry up by id and fill in its optional functions. The
 * Plugins* calls walk the list and hand each function the object with the entry's offset and size:
 * forwards in most cases, backwards for destruction. The pool, the registry list and its count
 * live at fixed guest addresses shared by open, add and close. Failure is told by a null handle, 0
 * or -1, depending on the return type.
 */
#include "engine/pipelines/plugin_registries.h"

#include "engine/core/chunks.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/pool_walks.h"
#include "engine/pipelines/chunk_readers.h"
#include "engine/worlds/fixed_pool.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

constexpr u32 kEntriesPerBlock = 20;
// Each sub-chunk costs this much beyond its payload, both in the total that is written and in the
// count-down while reading.
constexpr u32 kSubChunkHeader = ChunkHeader::kSize;

// The mode is told by comparing the installed allocation hook with the address of the engine's own
// FixedPoolAlloc; any other hook counts as unpooled.
bool Pooled(Env& g) {
  return EngineMemory(g).pool_allocate().Get().address == sym::game::FixedPoolAlloc.address;
}

// Linear walk from the first entry; gives a null handle when no entry has the id. Ids are unique
// within a registry because PluginRegistryAdd looks here before it appends.
Guest<PluginEntry> FindEntry(Env& g, Guest<PluginRegistry> registry, u32 id) {
  for (u32 at = g[registry].first_entry(); at != 0; at = g[Guest<PluginEntry>{at}].next()) {
    if (g[Guest<PluginEntry>{at}].id() == id) return {at};
  }
  return {};
}

// Back to the state with no plugins: the size falls to the base size and both list ends are
// cleared. The maximum size and static flag keep their values. The record is a view on guest
// memory, so writing through a const reference does change the registry.
void ResetRegistry(const PluginRegistry& r) {
  r.object_size() = s32{r.base_size()};
  r.first_entry() = 0;
  r.last_entry() = 0;
}

// Unpooled mode: the registry is remembered once; false when the list could not grow.
bool RememberRegistry(Env& g, Guest<PluginRegistry> registry) {
  const u32 list = g.Load<u32>(kPluginRegistryList);
  const u32 count = g.Load<u32>(kPluginRegistryCount);
  for (u32 i = 0; i < count; ++i) {
    if (g.Load<u32>(list + 4 * i) == registry.address) return true;
  }
  // The list grows by one slot per new registry. With two registries known, 12 bytes are
  // allocated, 8 are copied over, and the new address goes in at byte 8.
  const MemoryFunctions memory = EngineMemory(g);
  const u32 bytes = 4 * (count + 1);
  const u32 grown = g.Call(memory.allocate(), bytes);
  if (grown == 0) {
    RaiseError(g, kBaseModule, kErrorOutOfMemory, {bytes});
    return false;
  }
  if (list != 0) {
    CopyGuest(g, grown, list, 4 * count);
    g.Call(memory.free(), list);
  }
  // The globals change only after the new block is filled, and a failed allocation returns
  // earlier, leaving the old list and count in force.
  g.Store<u32>(grown + 4 * count, registry.address);
  g.Store<u32>(kPluginRegistryCount, count + 1);
  g.Store<u32>(kPluginRegistryList, grown);
  return true;
}

// Fills in a missing function, so the construct and destruct walks can call through an entry
// without testing for null. Any role other than "constructor" yields the destructor default.
PluginConstructor OrDefault(PluginConstructor fn, std::string_view role) {
  if (fn) return fn;
  return {role == "constructor" ? sym::game::PluginDefaultConstructor.address
                                : sym::game::PluginDefaultDestructor.address};
}

// The payload size of a chunk header read at the stream's position.
bool ReadSubChunk(Env& g, Guest<Stream> stream, u32& type, u32& length) {
  // The reader writes its results to guest addresses, so two words are borrowed on the guest
  // stack; they have to be loaded before the local is released. Address 0 is passed for the two
  // outputs not used here.
  StackLocal local(g, 8);
  const u32 read = StreamReadChunkHeader(g, stream, Out<u32>(g.mem, local.Address()),
                                         Out<u32>(g.mem, local.Address() + 4), Out<u32>(g.mem, 0),
                                         Out<u32>(g.mem, 0));
  type = g.Load<u32>(local.Address());
  length = g.Load<u32>(local.Address() + 4);
  local.Release();
  return read != 0;
}

bool FindExtension(Env& g, Guest<Stream> stream, u32& size, u32& version) {
  return FindChunkSized(g, stream, kChunkExtension, size, version);
}

// One sub-chunk's header, checked against what is left of the extension chunk: a length
// that would run past it ends the chunk as a read failure, before anything of it is read.
bool NextSubChunk(Env& g, Guest<Stream> stream, u32 left, u32& type, u32& length) {
  if (left < kSubChunkHeader) {
    RaiseError(g, kBaseModule, kErrorReadFailed, {left});
    return false;
  }
  if (!ReadSubChunk(g, stream, type, length)) return false;
  // The sum is taken in 64 bits because length comes from the stream: 0xFFFFFFFF plus the header
  // would wrap to a small number in 32 bits and pass the test. This check also keeps the callers'
  // subtraction from left from going below zero.
  if (u64{kSubChunkHeader} + length > left) {
    RaiseError(g, kBaseModule, kErrorReadFailed, {length});
    return false;
  }
  return true;
}

}  // namespace

// The pool address is stored even when creation failed; a zero there makes PluginRegistryAdd
// return -1 and PluginRegistriesClose return at once.
u32 PluginRegistriesOpen(Env& g) {
  const Guest<FixedPool> pool = FixedPoolCreate(g, PluginEntry::kSize, kEntriesPerBlock, 0);
  g.Store<u32>(kPluginEntryPool, pool.address);
  if (pool.address == 0) return 0;
  g.Store<u32>(kPluginRegistryCount, 0);
  return 1;
}

u32 PluginRegistriesClose(Env& g) {
  const Guest<FixedPool> pool{g.Load<u32>(kPluginEntryPool)};
  if (pool.address == 0) return 1;
  const MemoryFunctions memory = EngineMemory(g);
  // Runs PluginEntryRelease on each used slot, with the pool address as its second argument, which
  // also resets the registries those entries belong to.
  FixedPoolForAllUsed(g, pool, {sym::game::PluginEntryRelease.address}, pool.address);
  if (!Pooled(g)) {
    const u32 list = g.Load<u32>(kPluginRegistryList);
    const u32 count = g.Load<u32>(kPluginRegistryCount);
    for (u32 i = 0; i < count; ++i) {
      const Guest<PluginRegistry> registry{g.Load<u32>(list + 4 * i)};
      const u32 first = g[registry].first_entry();
      // Read before the loop below frees the first entry, since the entry's memory can't be relied
      // on afterwards.
      const u32 owner = first == 0 ? 0 : u32{g[Guest<PluginEntry>{first}].registry()};
      for (u32 at = first; at != 0;) {
        // The link has to be taken before the entry holding it is freed.
        const u32 next = g[Guest<PluginEntry>{at}].next();
        g.Call(memory.pool_free(), Guest<FixedPool>{}, at);
        at = next;
      }
      if (owner != 0 && g[registry].first_entry() != 0) ResetRegistry(g[registry]);
    }
    if (list != 0) g.Call(memory.free(), list);
    g.Store<u32>(kPluginRegistryList, 0);
  }
  FixedPoolDestroy(g, pool);
  // Clearing the address makes a second close return 1 without touching the destroyed pool.
  g.Store<u32>(kPluginEntryPool, 0);
  return 1;
}

// Used for teardown, not for removing one plugin: it resets the entry's whole registry instead of
// unlinking the entry. When several entries share a registry, the first release resets it and the
// later ones find first_entry already zero.
u32 PluginEntryRelease(Env& g, Guest<PluginEntry> entry, u32 pool) {
  const Guest<PluginRegistry> registry{g[entry].registry()};
  if (g[registry].first_entry() != 0) ResetRegistry(g[registry]);
  g.Call(EngineMemory(g).pool_free(), Guest<FixedPool>{pool}, entry.address);
  return entry.address;
}

// Appends a plugin and returns the offset of its data, which is the object size before the add. A
// duplicate id raises an error yet still returns the existing entry's offset, so a result other
// than -1 doesn't prove that a new entry was made.
s32 PluginRegistryAdd(Env& g, Guest<PluginRegistry> registry, s32 size, u32 id,
                      PluginConstructor constructor, PluginConstructor destructor,
                      PluginCopyFn copy) {
  const Guest<FixedPool> pool{g.Load<u32>(kPluginEntryPool)};
  if (pool.address == 0) return -1;
  // An add enlarges object_size, so it is refused while the engine's open count is non-zero.
  if (g.Load<u32>(kEngineOpenCount) != 0) {
    RaiseError(g, kBaseModule, kErrorPluginRefused, {id});
    return -1;
  }
  // Done before the entry is allocated, so that close can find it. If a later step fails, the
  // registry stays listed without a new entry, which close tolerates.
  if (!Pooled(g) && !RememberRegistry(g, registry)) return -1;
  const PluginRegistry r = g[registry];
  if (const Guest<PluginEntry> existing = FindEntry(g, registry, id); existing.address != 0) {
    RaiseError(g, kBaseModule, kErrorPluginRefused, {id});
    return g[existing].offset();
  }
  // Sizes are rounded up to a multiple of four. With an object size of 16 and a plugin of 5 bytes,
  // the plugin gets offset 16 and the object grows to 24, while the entry keeps the unrounded 5
  // for its functions.
  const s32 old_size = r.object_size();
  const s32 new_size =
      static_cast<s32>(static_cast<u32>(old_size) + ((static_cast<u32>(size) + 3) & ~3u));
  if (r.maximum_size() != 0 && new_size > r.maximum_size()) return -1;
  const u32 slot = g.Call(EngineMemory(g).pool_allocate(), pool);
  if (slot == 0) return -1;
  const PluginEntry e = g[Guest<PluginEntry>{slot}];
  e.offset() = old_size;
  e.size() = size;
  e.id() = id;
  e.read() = {};
  e.write() = {};
  e.stream_size() = {};
  e.post_read() = {};
  e.select() = {};
  e.constructor() = OrDefault(constructor, "constructor");
  e.destructor() = OrDefault(destructor, "destructor");
  e.copy() = copy ? copy : sym::game::PluginDefaultCopy.fn();
  e.reserved() = 0;
  e.next() = 0;
  e.previous() = 0;
  e.registry() = registry.address;
  r.object_size() = new_size;
  // Appending at the tail makes list order equal registration order, which the construct and
  // destruct walks depend on.
  if (r.first_entry() == 0) {
    r.first_entry() = slot;
  } else {
    g[Guest<PluginEntry>{r.last_entry()}].next() = slot;
    e.previous() = u32{r.last_entry()};
  }
  r.last_entry() = slot;
  return old_size;
}

s32 PluginRegistryGetOffset(Env& g, Guest<PluginRegistry> registry, u32 id) {
  const Guest<PluginEntry> entry = FindEntry(g, registry, id);
  return entry.address == 0 ? -1 : s32{g[entry].offset()};
}

// Works only while object_size still equals base_size, and returns 0 otherwise. With a base of
// 100, no maximum yet and room for 40, the maximum becomes 140, and PluginRegistryAdd then refuses
// a plugin that would take the object past it.
u32 PluginRegistrySetStaticSize(Env& g, Guest<PluginRegistry> registry, s32 room) {
  const PluginRegistry r = g[registry];
  if (r.object_size() != r.base_size()) return 0;
  if (r.maximum_size() <= 0 || room < r.maximum_size()) {
    r.maximum_size() =
        static_cast<s32>(static_cast<u32>(s32{r.base_size()}) + static_cast<u32>(room));
  }
  r.static_flag() = 1;
  return 1;
}

// Replaces all three functions together, so a null argument clears an earlier one. An entry
// without a read function has its sub-chunks skipped on reading.
s32 PluginRegistrySetStreamFns(Env& g, Guest<PluginRegistry> registry, u32 id, PluginStreamFn read,
                               PluginStreamFn write, PluginSizeFn size) {
  const Guest<PluginEntry> entry = FindEntry(g, registry, id);
  if (entry.address == 0) return -1;
  const PluginEntry e = g[entry];
  e.read() = read;
  e.write() = write;
  e.stream_size() = size;
  return e.offset();
}

s32 PluginRegistrySetPostReadFn(Env& g, Guest<PluginRegistry> registry, u32 id,
                                PluginConstructor function) {
  const Guest<PluginEntry> entry = FindEntry(g, registry, id);
  if (entry.address == 0) return -1;
  g[entry].post_read() = function;
  return g[entry].offset();
}

s32 PluginRegistrySetSelectFn(Env& g, Guest<PluginRegistry> registry, u32 id,
                              PluginSelectFn function) {
  const Guest<PluginEntry> entry = FindEntry(g, registry, id);
  if (entry.address == 0) return -1;
  g[entry].select() = function;
  return g[entry].offset();
}

Guest<PluginRegistry> PluginsConstruct(Env& g, Guest<PluginRegistry> registry, u32 object) {
  for (u32 at = g[registry].first_entry(); at != 0;) {
    const PluginEntry e = g[Guest<PluginEntry>{at}];
    if (g.Call(e.constructor(), object, static_cast<u32>(s32{e.offset()}),
               static_cast<u32>(s32{e.size()})) == 0) {
      // Undoes the entries already constructed, newest first. If the third constructor fails, the
      // second and first destructors run; the third's own does not.
      for (u32 back = e.previous(); back != 0;) {
        const PluginEntry b = g[Guest<PluginEntry>{back}];
        g.Call(b.destructor(), object, static_cast<u32>(s32{b.offset()}),
               static_cast<u32>(s32{b.size()}));
        back = b.previous();
      }
      return {};
    }
    at = e.next();
  }
  return registry;
}

// Runs from last to first, the reverse of construction, so a plugin can still use data of those
// registered before it. Destructor results are ignored.
Guest<PluginRegistry> PluginsDestruct(Env& g, Guest<PluginRegistry> registry, u32 object) {
  for (u32 at = g[registry].last_entry(); at != 0;) {
    const PluginEntry e = g[Guest<PluginEntry>{at}];
    g.Call(e.destructor(), object, static_cast<u32>(s32{e.offset()}),
           static_cast<u32>(s32{e.size()}));
    at = e.previous();
  }
  return registry;
}

Guest<PluginRegistry> PluginsCopy(Env& g, Guest<PluginRegistry> registry, u32 destination,
                                  u32 source) {
  for (u32 at = g[registry].first_entry(); at != 0;) {
    const PluginEntry e = g[Guest<PluginEntry>{at}];
    g.Call(e.copy(), destination, source, static_cast<u32>(s32{e.offset()}),
           static_cast<u32>(s32{e.size()}));
    at = e.next();
  }
  return registry;
}

// Null covers three cases the caller can't tell apart: unknown id, no select function, or a select
// function that returned zero.
Guest<PluginRegistry> PluginCallSelectFn(Env& g, Guest<PluginRegistry> registry, u32 id, u32 object,
                                         u32 data) {
  const Guest<PluginEntry> entry = FindEntry(g, registry, id);
  if (entry.address == 0) return {};
  const PluginEntry e = g[entry];
  if (!e.select().Get()) return {};
  const u32 selected = g.Call(e.select(), object, static_cast<u32>(s32{e.offset()}),
                              static_cast<u32>(s32{e.size()}), data);
  return selected != 0 ? registry : Guest<PluginRegistry>{};
}

u32 PluginsStreamSize(Env& g, Guest<PluginRegistry> registry, u32 object) {
  u32 total = 0;
  for (u32 at = g[registry].first_entry(); at != 0;) {
    const PluginEntry e = g[Guest<PluginEntry>{at}];
    if (e.stream_size().Get()) {
      const s32 length = g.Call(e.stream_size(), object, static_cast<u32>(s32{e.offset()}),
                                static_cast<u32>(s32{e.size()}));
      // A length of zero or less means nothing to store, and then no header is counted either.
      // Lengths of 8, 0 and -1 add up to 8 plus one header.
      if (length > 0) total += static_cast<u32>(length) + kSubChunkHeader;
    }
    at = e.next();
  }
  return total;
}

Guest<PluginRegistry> PluginsWriteExtension(Env& g, Guest<PluginRegistry> registry,
                                            Guest<Stream> stream, u32 object) {
  const u32 total = PluginsStreamSize(g, registry, object);
  if (!StreamWriteChunkHeader(g, stream, kChunkExtension, total, kEngineVersion, kEngineBuild)) {
    return {};
  }
  for (u32 at = g[registry].first_entry(); at != 0;) {
    const PluginEntry e = g[Guest<PluginEntry>{at}];
    if (e.stream_size().Get() && e.write().Get()) {
      const u32 offset = static_cast<u32>(s32{e.offset()});
      const u32 size = static_cast<u32>(s32{e.size()});
      // Asked a second time, after PluginsStreamSize used it for the total already written. A size
      // function has to answer the same both times, or the extension header disagrees with what
      // follows it.
      const s32 length = g.Call(e.stream_size(), object, offset, size);
      if (length > 0) {
        const u32 l = static_cast<u32>(length);
        if (!StreamWriteChunkHeader(g, stream, e.id(), l, kEngineVersion, kEngineBuild)) return {};
        if (g.Call(e.write(), stream.address, l, object, offset, size) == 0) return {};
      }
    }
    at = e.next();
  }
  return registry;
}

Guest<PluginRegistry> PluginsReadExtension(Env& g, Guest<PluginRegistry> registry,
                                           Guest<Stream> stream, u32 object) {
  u32 left = 0;
  u32 version = 0;
  if (!FindExtension(g, stream, left, version)) return {};
  // Both ends of the version range are accepted. The check comes before any sub-chunk is read, so
  // a refused version leaves the object untouched.
  if (version < kOldestChunkVersion || version > kNewestChunkVersion) {
    RaiseError(g, kBaseModule, kErrorBadVersion, {version});
    return {};
  }
  while (left != 0) {
    u32 type = 0;
    u32 length = 0;
    if (!NextSubChunk(g, stream, left, type, length)) return {};
    const Guest<PluginEntry> entry = FindEntry(g, registry, type);
    if (entry.address != 0 && g[entry].read().Get()) {
      const PluginEntry e = g[entry];
      // The read function has to consume exactly length bytes, because the next header is read
      // from wherever it leaves the stream.
      if (g.Call(e.read(), stream.address, length, object, static_cast<u32>(s32{e.offset()}),
                 static_cast<u32>(s32{e.size()})) == 0) {
        return {};
      }
    } else if (!StreamSkip(g, stream, length)) {
      return {};
    }
    left -= kSubChunkHeader + length;
  }
  // Runs once all sub-chunks are in, so a post-read function may look at other plugins' data. It
  // is called for each entry that has one, even if the stream held no sub-chunk for it.
  for (u32 at = g[registry].first_entry(); at != 0;) {
    const PluginEntry e = g[Guest<PluginEntry>{at}];
    if (e.post_read().Get() && g.Call(e.post_read(), object, static_cast<u32>(s32{e.offset()}),
                                      static_cast<u32>(s32{e.size()})) == 0) {
      return {};
    }
    at = e.next();
  }
  return registry;
}

// Moves past the extension chunk without calling a plugin. The version is fetched but not checked,
// and the registry serves only as the success value.
Guest<PluginRegistry> PluginsSkipExtension(Env& g, Guest<PluginRegistry> registry,
                                           Guest<Stream> stream) {
  u32 left = 0;
  u32 version = 0;
  if (!FindExtension(g, stream, left, version)) return {};
  while (left != 0) {
    u32 type = 0;
    u32 length = 0;
    if (!NextSubChunk(g, stream, left, type, length)) return {};
    if (!StreamSkip(g, stream, length)) return {};
    left -= kSubChunkHeader + length;
  }
  return registry;
}

// Returning the object matters: PluginsConstruct takes a zero result as failure and would unwind.
u32 PluginDefaultConstructor(u32 object, u32, u32) {
  return object;
}
u32 PluginDefaultDestructor(u32 object, u32, u32) {
  return object;
}
u32 PluginDefaultCopy(u32 destination, u32, u32, u32) {
  return destination;
}

namespace {

// PluginEntryRelease and the three defaults are listed beside the registry calls because the code
// above passes them on by guest address instead of calling them directly.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PluginRegistriesOpen),
    QV_SYMBOL_ROW(Cdecl, game::PluginRegistriesClose),
    QV_SYMBOL_ROW(Cdecl, game::PluginRegistryAdd),
    QV_SYMBOL_ROW(Cdecl, game::PluginRegistryGetOffset),
    QV_SYMBOL_ROW(Cdecl, game::PluginRegistrySetStaticSize),
    QV_SYMBOL_ROW(Cdecl, game::PluginRegistrySetStreamFns),
    QV_SYMBOL_ROW(Cdecl, game::PluginRegistrySetPostReadFn),
    QV_SYMBOL_ROW(Cdecl, game::PluginRegistrySetSelectFn),
    QV_SYMBOL_ROW(Cdecl, game::PluginsConstruct),
    QV_SYMBOL_ROW(Cdecl, game::PluginsDestruct),
    QV_SYMBOL_ROW(Cdecl, game::PluginsCopy),
    QV_SYMBOL_ROW(Cdecl, game::PluginCallSelectFn),
    QV_SYMBOL_ROW(Cdecl, game::PluginsStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::PluginsWriteExtension),
    QV_SYMBOL_ROW(Cdecl, game::PluginsReadExtension),
    QV_SYMBOL_ROW(Cdecl, game::PluginsSkipExtension),
    QV_SYMBOL_ROW(Cdecl, game::PluginEntryRelease),
    QV_SYMBOL_ROW(Cdecl, game::PluginDefaultConstructor),
    QV_SYMBOL_ROW(Cdecl, game::PluginDefaultDestructor),
    QV_SYMBOL_ROW(Cdecl, game::PluginDefaultCopy),
};

}  // namespace
}  // namespace qv::game
