/*
 * Keeps named, reference-counted entries in dictionaries, and the dictionaries in a list held by
 * the module block. ResRegister must come first, since it stores the offset by which
 * ResModuleBlock finds that block; ResModuleOpen then makes the default dictionary and the path
 * buffer. A dictionary holds one reference to each entry linked into it, so adding, removing and
 * destroying adjust the count along with the links. When a count reaches zero, Destroy hands the
 * entry to its kind's function or to the free hook.
 */
#include "engine/utilities/resource_dictionaries.h"

#include "engine/core/engine_lifecycle.h"
#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/core/list_links.h"
#include "engine/core/string_functions.h"
#include "engine/worlds/memory_functions.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/utilities.h"

namespace qv::game {
namespace {

// One byte of the name field is kept for the terminator.
constexpr u32 kLongestName = kResNameSize - 1;

// Circular lists whose links point at links: {next, previous} at a link's address.
u32 Next(const Env& g, u32 link) {
  return g.Load<u32>(link);
}
void LinkFront(Env& g, u32 head, u32 link) {
  ListLinkFront(g, head, link);
}
// Zeroing the link marks it as being in no list. ResDictAdd, ResRemove and ResRelease test next()
// for 0 to tell whether an entry is in a dictionary.
void Unlink(Env& g, u32 link) {
  ListUnlink(g, link);
  g.Store<u32>(link, 0);
  g.Store<u32>(link + 4, 0);
}
void MakeEmpty(Env& g, u32 head) {
  ListMakeEmpty(g, head);
}

ResEntry Entry(const Env& g, u32 entry) {
  return g[Guest<ResEntry>{entry}];
}

void OutOfMemory(Env& g, u32 bytes) {
  RaiseError(g, kResErrorModule, kErrorOutOfMemory, {bytes});
}

// The memory-free hook gives nothing (its eax is whatever free left), so callers that
// pass its result on give TRUE.
u32 FreeThroughHook(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
  return 1;
}

// The kind's destroy function, or the memory-free hook.
u32 Destroy(Env& g, u32 entry) {
  ResKind kind;
  if (Entry(g, entry).kind() != 0 &&
      ResKindRecord(g, static_cast<u32>(s32{Entry(g, entry).kind()}), kind) &&
      kind.destroy().Get()) {
    return g.Call(kind.destroy(), entry);
  }
  return FreeThroughHook(g, entry);
}

}  // namespace

ResModule ResModuleBlock(const Env& g) {
  return g[Guest<ResModule>{kEngineGlobals + g.Load<u32>(kResModuleOffset)}];
}

// Kinds come from files too: one outside the table has no functions.
bool ResKindRecord(const Env& g, u32 kind, ResKind& record) {
  if (kind >= kResKindCount) return false;
  record = g[Guest<ResKind>{kResKinds + kind * ResKind::kSize}];
  return true;
}

// Takes the entry out of its list but leaves the count alone; the caller must drop the
// dictionary's reference.
void ResUnlink(Env& g, u32 entry) {
  Unlink(g, entry + kResEntryLink);
}

// Clears the kinds table, so kinds have to be registered after this call. A negative offset from
// the engine means failure and gives 0.
u32 ResRegister(Env& g) {
  ResKindsClear(g);
  ZeroGuest(g, kMaterialExtensionSlots, kMaterialExtensionSlotsSize);
  const s32 offset =
      EngineRegisterPlugin(g, ResModule::kSize, kResPlugin, {sym::game::ResPluginOpen.address},
                           {sym::game::ResPluginClose.address});
  g.Store<u32>(kResModuleOffset, static_cast<u32>(offset));
  return offset >= 0 ? 1 : 0;
}

u32 ResPluginOpen(Env& g, u32 object, u32, u32) {
  g.Store<u32>(kResPluginCount, g.Load<u32>(kResPluginCount) + 1);
  ResModuleOpen(g);
  return object;
}

u32 ResPluginClose(Env& g, u32 object, u32, u32) {
  ResModuleClose(g);
  g.Store<u32>(kResPluginCount, g.Load<u32>(kResPluginCount) - 1);
  return object;
}

u32 ResModuleOpen(Env& g) {
  const ResModule m = ResModuleBlock(g);
  // The list must be an empty ring before ResDictCreate links the first dictionary into it.
  MakeEmpty(g, m.first().Address());
  const u32 dictionary = ResDictCreate(g);
  g.Store<u32>(kResDefaultDictionary, dictionary);
  if (dictionary == 0) return 0;
  m.current() = dictionary;
  const u32 buffer = g.Call(EngineMemory(g).allocate(), kResPathBufferSize);
  if (buffer == 0) {
    // Undoes the first half of the opening. ResDictDestroy also resets current(), which was set to
    // this dictionary just above.
    ResDictDestroy(g, dictionary);
    g.Store<u32>(kResDefaultDictionary, 0);
    OutOfMemory(g, kResPathBufferSize);
    return 0;
  }
  ZeroGuest(g, buffer, kResPathBufferSize);
  m.path_buffer() = buffer;
  // One allocation serves two uses: the path takes the first kResEmptyPathCapacity bytes and the
  // scratch area the rest.
  m.scratch() = buffer + kResEmptyPathCapacity;
  m.capacity() = static_cast<s32>(kResEmptyPathCapacity);
  return 1;
}

u32 ResModuleClose(Env& g) {
  const ResModule m = ResModuleBlock(g);
  if (m.path_buffer() != 0) {
    g.Call(EngineMemory(g).free(), u32{m.path_buffer()});
    m.path_buffer() = 0;
    m.scratch() = 0;
    m.capacity() = 0;
  }
  const u32 head = m.first().Address();
  const u32 fallback = g.Load<u32>(kResDefaultDictionary);
  // The default dictionary may have been destroyed already, so it is looked up in the module's
  // list before it is touched. Other dictionaries are left alone.
  for (u32 link = Next(g, head); link != head; link = Next(g, link)) {
    if (link - kResDictModuleLink == fallback && fallback != 0) {
      ResDictDestroy(g, fallback);
      g.Store<u32>(kResDefaultDictionary, 0);
      // The walk must end here, because link lay inside the dictionary just freed.
      break;
    }
  }
  return 1;
}

u32 ResKindsClear(Env& g) {
  ZeroGuest(g, kResKinds, kResKindCount * ResKind::kSize);
  return 1;
}

// The kind indexes the table directly, so it must be below kResKindCount. Registering a kind again
// replaces its functions.
u32 ResKindRegister(Env& g, u32 kind, u32 read, u32 write, u32 size, u32 destroy) {
  const ResKind record = g[Guest<ResKind>{kResKinds + kind * ResKind::kSize}];
  record.kind() = static_cast<s32>(kind);
  record.destroy() = {destroy};
  record.read() = {read};
  record.write() = {write};
  record.size() = {size};
  return 1;
}

u32 ResPathSet(Env& g, u32 path) {
  const ResModule m = ResModuleBlock(g);
  // Counts the terminator, so a path of 99 characters gives 100.
  const u32 length = g.Call(EngineStrings(g).length(), path) + 1;
  if (static_cast<s32>(length) > m.capacity()) {
    // For a length of 100 this asks for 232 bytes: 100 for the path and 132 for the scratch area
    // behind it. If that fails, the module's fields and the old path stay as they were.
    const u32 bytes = 2 * length + 32;
    const u32 grown = g.Call(EngineMemory(g).reallocate(), u32{m.path_buffer()}, bytes);
    if (grown == 0) {
      OutOfMemory(g, bytes);
      return 0;
    }
    m.path_buffer() = grown;
    m.scratch() = grown + length;
    m.capacity() = static_cast<s32>(length);
  }
  CopyGuest(g, m.path_buffer(), path, length);
  return path;
}

// Gives the module's own buffer, not a copy. A later ResPathSet overwrites it and may move it.
u32 ResPathGet(Env& g) {
  return ResModuleBlock(g).path_buffer();
}

u32 ResDictCreate(Env& g) {
  const u32 dictionary = g.Call(EngineMemory(g).allocate(), ResDict::kSize);
  if (dictionary == 0) {
    OutOfMemory(g, ResDict::kSize);
    return 0;
  }
  // The dictionary's own address is the head of its entry list, while a second link at
  // kResDictModuleLink ties it into the module's list.
  MakeEmpty(g, dictionary);
  LinkFront(g, ResModuleBlock(g).first().Address(), dictionary + kResDictModuleLink);
  return dictionary;
}

u32 ResDictDestroy(Env& g, u32 dictionary) {
  const ResModule m = ResModuleBlock(g);
  if (m.current() == dictionary) m.current() = 0;
  for (u32 link = Next(g, dictionary); link != dictionary;) {
    // Read before the entry is handled, since Destroy may free the memory that holds the link.
    const u32 next = Next(g, link);
    const u32 entry = link - kResEntryLink;
    Unlink(g, link);
    const ResEntry e = Entry(g, entry);
    e.references() = e.references() - 1;
    if (e.references() == 0) {
      // ResRelease also leaves -1 in an entry that was still linked, so a destroy function sees
      // the same count on both paths. Entries with references left survive, in no dictionary.
      e.references() = -1;
      Destroy(g, entry);
    }
    link = next;
  }
  Unlink(g, dictionary + kResDictModuleLink);
  return FreeThroughHook(g, dictionary);
}

// Moving an entry drops the old dictionary's reference and takes one for the new: a count of 2
// goes to 1 and back to 2. The caller needs a reference of its own, or the release would destroy
// the entry before it is linked.
u32 ResDictAdd(Env& g, u32 dictionary, u32 entry) {
  if (Entry(g, entry).next() != 0) {
    ResUnlink(g, entry);
    ResRelease(g, entry);
  }
  LinkFront(g, dictionary, entry + kResEntryLink);
  Entry(g, entry).references() = Entry(g, entry).references() + 1;
  return dictionary;
}

// An entry in no dictionary is left as it is, with no reference dropped. If the dictionary held
// the last one, the address returned is no longer a live entry.
u32 ResRemove(Env& g, u32 entry) {
  if (Entry(g, entry).next() != 0) {
    ResUnlink(g, entry);
    ResRelease(g, entry);
  }
  return entry;
}

// New entries go to the front, so of two with the same name the one added last is found.
u32 ResDictFind(Env& g, u32 dictionary, u32 name) {
  const auto compare = EngineStrings(g).compare();
  for (u32 link = Next(g, dictionary); link != dictionary; link = Next(g, link)) {
    const u32 entry = link - kResEntryLink;
    if (g.Call(compare, Entry(g, entry).name().Address(), name) == 0) return entry;
  }
  return 0;
}

u32 ResDictForAll(Env& g, GuestFn<u32(u32, u32)> callback, u32 data) {
  const u32 head = ResModuleBlock(g).first().Address();
  for (u32 link = Next(g, head); link != head;) {
    // Taken before the call so that the callback may destroy the dictionary it is given, though
    // not the one after it. A callback result of 0 ends the walk, but the function still returns
    // 1.
    const u32 next = Next(g, link);
    if (g.Call(callback, link - kResDictModuleLink, data) == 0) break;
    link = next;
  }
  return 1;
}

u32 ResDictForAllEntries(Env& g, u32 dictionary, GuestFn<u32(u32, u32)> callback, u32 data) {
  for (u32 link = Next(g, dictionary); link != dictionary;) {
    const u32 next = Next(g, link);
    if (g.Call(callback, link - kResEntryLink, data) == 0) break;
    link = next;
  }
  return dictionary;
}

// Takes no reference. With 0 there is no current dictionary, and ResInit then links new entries
// nowhere.
u32 ResDictSetCurrent(Env& g, u32 dictionary) {
  ResModuleBlock(g).current() = dictionary;
  return dictionary;
}

u32 ResDictGetCurrent(Env& g) {
  return ResModuleBlock(g).current();
}

// The new entry has kind 0, one reference for the caller and no dictionary.
u32 ResCreate(Env& g) {
  const u32 entry = g.Call(EngineMemory(g).allocate(), ResEntry::kSize);
  if (entry == 0) {
    OutOfMemory(g, ResEntry::kSize);
    return 0;
  }
  ZeroGuest(g, entry, ResEntry::kSize);
  Entry(g, entry).references() = 1;
  return entry;
}

// Works on memory the caller supplies. Zeroing wipes the link as well, so the entry must not be in
// a dictionary at the time. With a kind other than 0 and a current dictionary the count ends at 2:
// one for the caller, one for the dictionary.
u32 ResInit(Env& g, u32 entry, u32 kind) {
  ZeroGuest(g, entry, ResEntry::kSize);
  Entry(g, entry).kind() = static_cast<s32>(kind);
  Entry(g, entry).references() = 1;
  const u32 current = ResModuleBlock(g).current();
  if (kind != 0 && current != 0) ResDictAdd(g, current, entry);
  return entry;
}

u32 ResAddRef(Env& g, u32 entry) {
  Entry(g, entry).references() = Entry(g, entry).references() + 1;
  return entry;
}

u32 ResRelease(Env& g, u32 entry) {
  const ResEntry e = Entry(g, entry);
  e.references() = e.references() - 1;
  if (e.references() != 0) return entry;
  // The count can run out while the entry is still linked. It is then unlinked first, so that the
  // list does not keep a link into destroyed memory.
  if (e.next() != 0) {
    ResUnlink(g, entry);
    e.references() = e.references() - 1;
  }
  return Destroy(g, entry);
}

u32 ResSetName(Env& g, u32 entry, u32 name) {
  g.Call(EngineStrings(g).copy_limited(), Entry(g, entry).name().Address(), name, kLongestName);
  return entry;
}

// Points into the entry itself, so the name lasts only as long as the entry and changes with
// ResSetName.
u32 ResGetName(u32 entry) {
  return entry + 8;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ResRegister),       QV_SYMBOL_ROW(Cdecl, game::ResPluginOpen),
    QV_SYMBOL_ROW(Cdecl, game::ResPluginClose),    QV_SYMBOL_ROW(Cdecl, game::ResModuleOpen),
    QV_SYMBOL_ROW(Cdecl, game::ResModuleClose),    QV_SYMBOL_ROW(Cdecl, game::ResKindsClear),
    QV_SYMBOL_ROW(Cdecl, game::ResKindRegister),   QV_SYMBOL_ROW(Cdecl, game::ResPathSet),
    QV_SYMBOL_ROW(Cdecl, game::ResPathGet),        QV_SYMBOL_ROW(Cdecl, game::ResDictCreate),
    QV_SYMBOL_ROW(Cdecl, game::ResDictDestroy),    QV_SYMBOL_ROW(Cdecl, game::ResDictAdd),
    QV_SYMBOL_ROW(Cdecl, game::ResRemove),         QV_SYMBOL_ROW(Cdecl, game::ResDictFind),
    QV_SYMBOL_ROW(Cdecl, game::ResDictForAll),     QV_SYMBOL_ROW(Cdecl, game::ResDictForAllEntries),
    QV_SYMBOL_ROW(Cdecl, game::ResDictSetCurrent), QV_SYMBOL_ROW(Cdecl, game::ResDictGetCurrent),
    QV_SYMBOL_ROW(Cdecl, game::ResCreate),         QV_SYMBOL_ROW(Cdecl, game::ResInit),
    QV_SYMBOL_ROW(Cdecl, game::ResAddRef),         QV_SYMBOL_ROW(Cdecl, game::ResRelease),
    QV_SYMBOL_ROW(Cdecl, game::ResSetName),        QV_SYMBOL_ROW(Cdecl, game::ResGetName),
};

}  // namespace
}  // namespace qv::game
