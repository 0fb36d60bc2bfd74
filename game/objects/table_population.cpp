/*
 * Changes what an object table holds, through its object list, its clip list and a cache that
 * leads from handles to objects. Insert is the path shared by duplication and stream reading: it
 * links the object, caches the stored pointer and runs the after-insert call. Removal and
 * destruction clear the cache as well as releasing objects, or a handle could still lead to a
 * released one. The load state gates stream writing and unloading, and Load and Unload bracket the
 * life of the shared material texture. Routines that give a handle report failure as kNoHandle.
 */
#include "game/objects/table_population.h"

#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/objects/object_state.h"
#include "game/objects/object_stream.h"
#include "game/objects/table_construction.h"
#include "game/objects/table_lookups.h"
#include "game/objects/temporaries.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/commands.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The writer tags its chunk with this value and the reader searches for it, so both must keep
// using the same one.
constexpr u32 kObjectChunk = 0x26AA604;
constexpr u32 kCountSize = 4;
constexpr u32 kLoaded = 2;
constexpr u32 kUnloaded = 1;
constexpr u8 kClone = 1;
constexpr u32 kForce = 1;
constexpr u32 kPathSize = 256;
constexpr u32 kNameLength = 32;
constexpr u32 kPlayOnInsert = 1u << 1;

// Slots are half as dense as handles, which advance in steps of two: handle 0x2000006 lands in
// slot 3 and 0x2000010 in slot 8.
u32 CacheSlot(u32 handle) {
  return (handle - kFirstHandle) >> 1;
}

void CacheSet(Env& g, Guest<ObjectTable> self, u32 handle, u32 object) {
  g.Call(sym::game::ObjectTableCacheSet, g[self].cache().Address(), CacheSlot(handle), object);
}

u32 FrontOf(Env& g, u32 list) {
  return g.Call(sym::game::ObjectListFirst, list);
}

// The engine's image search path set to the normalised `path`.
void SetSearchPath(Env& g, u32 path) {
  const u32 normalised = g.Call(sym::game::NormalizePath, path);
  g.Call(sym::game::ImageSetSearchPath, normalised);
  // The normalised string is released last because the call above still takes it as its argument.
  g.Call(sym::game::ReleaseIfSet, normalised);
}

void DebugLine(Env& g, u32 text) {
  g.Call(sym::game::SdkDebugPrint, text);
}

}  // namespace

// With clone set the list may hold a copy instead of the argument, so the cache and the
// after-insert call use the object read back from the node. The handle still comes from the
// argument. Position must not be 0.
u32 ObjectTableInsert(Env& g, Guest<ObjectTable> self, u32 object, u32 position, u8 clone) {
  GuestAssert(g, position != 0, 0, 0, 0, 0);
  const u32 list = g[self].objects().Address();
  const u32 node = g.Call(sym::game::ObjectListInsertBefore, list, object, position, u32{clone});
  const u32 stored = ObjectListNodeObject(g, Guest<ObjectList>{list}, node);
  if (stored != 0) {
    CacheSet(g, self, g[Guest<Object>{object}].handle(), stored);
    g.Call(sym::game::ObjectAfterInsert, stored);
  }
  return node;
}

u32 ObjectTableDuplicate(Env& g, Guest<ObjectTable> self, u32 handle) {
  const u32 source = g.Call(sym::game::ObjectFromHandle, self.address, handle);
  // Looking up the source first means an unknown handle does not use up a new one.
  if (source == 0) return kNoHandle;
  const ObjectTable t = g[self];
  const u32 new_handle = g.Call(sym::game::IdAllocatorNext, t.handles().Address());
  if (new_handle == kNoHandle) return kNoHandle;
  // The new handle is already taken here, so a failed clone leaves a gap in the sequence.
  const u32 copy = g.Call(sym::game::ObjectClone, source, new_handle);
  if (copy == 0) return kNoHandle;
  // The copy already belongs to this call, so it is inserted with clone 0 and goes to the front of
  // the list.
  ObjectTableInsert(g, self, copy, FrontOf(g, t.objects().Address()), 0);
  CacheSet(g, self, new_handle, copy);
  g.Call(sym::game::ObjectResetInWorld, copy, CurrentEngineWorld(g).address);
  return new_handle;
}

u32 ObjectTableRemove(Env& g, Guest<ObjectTable> self, u32 handle) {
  if (handle == kNoHandle) return 0;
  const u32 list = g[self].objects().Address();
  u32 found = 0;
  // The walk stops at the first object whose handle matches and gives its node; the object itself
  // is kept in found, since both are needed below.
  const u32 node = WalkList(g, list, [&](u32 object) {
    if (g[Guest<Object>{object}].handle() != handle) return false;
    found = object;
    return true;
  });
  if (node == 0) return 0;
  // From here the order matters: the world side is told of the handle, the cache slot is emptied,
  // the object is released, and its node is erased last.
  const u32 root = CurrentWorldRoot(g).address;
  g.Call(sym::game::HandleAddChildToWorld,
         g[Guest<WorldRoot>{root}].child_list_owner().Get().address, handle);
  CacheSet(g, self, handle, 0);
  g.Call(sym::game::ObjectRelease, found, 0u);
  g.Call(sym::game::ObjectListErase, list, node);
  return 1;
}

// One failure makes the result 0 but does not stop the walk, because the callback returns false to
// go on. An empty list gives 1, a missing engine world 0.
u32 ObjectTableRemoveAllFromWorld(Env& g, Guest<ObjectTable> self) {
  const u32 world = CurrentEngineWorld(g).address;
  if (world == 0) return 0;
  u32 result = 1;
  WalkList(g, g[self].objects().Address(), [&](u32 object) {
    if (g.Call(sym::game::ObjectRemoveFromWorld, object, world) == 0) result = 0;
    return false;
  });
  return result;
}

u32 ObjectTableDestroyAll(Env& g, Guest<ObjectTable> self) {
  const ObjectTable t = g[self];
  // The cache is cleared before any release, so no slot points at a released object even when the
  // call ends in failure.
  g.Call(sym::game::ObjectTableCacheClear, t.cache().Address());
  u32 result = 1;
  WalkList(g, t.objects().Address(), [&](u32 object) {
    if (g.Call(sym::game::ObjectRelease, object, kForce) == 0) result = 0;
    return false;
  });
  if (result == 1) g.Call(sym::game::ObjectListRemoveAll, t.objects().Address());
  return result;
}

u32 ObjectTableLoadClip(Env& g, Guest<ObjectTable> self, u32 name, u32 /*unused*/) {
  if (name == 0) return kNoHandle;
  const Temporary clip = TemporaryResource(g, self.address);
  const StringFunctions strings = EngineStrings(g);
  GuestFrame frame(g, self.address, kPathSize);
  const u32 path = frame.Local(4 + kPathSize, kPathSize);
  g.Store<u8>(path, 0);
  g.Call(strings.copy_limited(), path, g.Call(sym::game::PathJoinAlt, CurrentShell(g).address),
         kPathSize);
  g.Call(strings.append_limited(), path, name, kNameLength);
  // A failed load returns before the generator is asked, so it consumes no handle.
  if (g.Call(sym::game::ResourceLoad, clip.address(), name, path) == 0) return kNoHandle;
  const ObjectTable t = g[self];
  const u32 handle = g.Call(sym::game::IdAllocatorNext, t.resource_ids().Address());
  const Resource r = g[Guest<Resource>{clip.address()}];
  r.id() = handle;
  g.Call(strings.copy_limited(), r.second_name().Address(), name, kNameLength);
  const u32 clips = t.resources().Address();
  // The list is asked to clone because the clip was loaded into a temporary of this function; the
  // list needs an object of its own that outlives the call.
  g.Call(sym::game::ObjectListInsertBefore, clips, clip.address(), FrontOf(g, clips), u32{kClone});
  return handle;
}

u32 ObjectTableLoadEntryByName(Env& g, Guest<ObjectTable> self, u32 name) {
  return g.Call(sym::game::ObjectTableLoadClip, self.address, name, 0u);
}

u32 ObjectTableStreamWrite(Env& g, Guest<ObjectTable> self, u32 stream, u32 option) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  const ObjectTable t = g[self];
  // A table that is not loaded writes nothing, not even the chunk header.
  if (t.load_state() != kLoaded) return 0;
  const u32 objects = t.objects().Address();
  const u32 count = ObjectListCount(g, Guest<ObjectList>{objects});
  if (WriteCountedChunk(g, self.address, stream, kObjectChunk, count, ObjectRecordSize(g)) == 0)
    return 0;
  u32 failures = 0;
  // A failed record is counted and the walk goes on, so one bad object does not keep the later
  // ones from being written.
  WalkList(g, objects, [&](u32 object) {
    if (ObjectWrite(g, Guest<Object>{object}, stream, option, self.address) == 0) ++failures;
    return false;
  });
  return failures == 0 ? 1 : 0;
}

u32 ObjectTableStreamRead(Env& g, Guest<ObjectTable> self, u32 stream, u32 context, u32 flag,
                          u32 /*unused*/) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  GuestAssert(g, context != 0, 0, 0, 0, 0);
  const u32 world = CurrentEngineWorld(g).address;
  if (world == 0) return 0;
  u32 size = 0;
  u32 count = 0;
  {
    GuestFrame frame(g, self.address, 2 * 4);
    const u32 size_word = frame.Local(8, 4);
    const u32 count_word = frame.Local(12, 4);
    g.Store<u32>(size_word, 0);
    if (g.Call(sym::game::StreamFindChunk, stream, kObjectChunk, size_word, 0u) == 0) return 0;
    size = g.Load<u32>(size_word);
    if (size == 0) return 0;
    // Zeroed first, so a read that stores nothing leaves a count of 0 and no records are
    // attempted.
    g.Store<u32>(count_word, 0);
    g.Call(sym::game::StreamRead, stream, count_word, kCountSize);
    g.Call(sym::game::MemFromLittleEndian32, count_word, kCountSize);
    count = g.Load<u32>(count_word);
  }
  // The chunk's size counts one record per object: a damaged count would spin through up to
  // 2^31 failing reads.
  const u32 fits = size < kCountSize ? 0 : (size - kCountSize) / ObjectRecordSize(g);
  // The count is judged as signed, so a value with the top bit set reads nothing. With 848-byte
  // records, a chunk of 2548 bytes fits (2548 - 4) / 848 = 3; a count of 5 then reads 3 records
  // and starts with one failure.
  const s32 declared = static_cast<s32>(count);
  const u32 readable = declared <= 0 ? 0 : (count < fits ? count : fits);
  u32 failures = declared > 0 && count > readable ? 1 : 0;
  const Temporary object = TemporaryObject(g, self.address);
  const u32 objects = g[self].objects().Address();
  for (u32 i = 0; i < readable; ++i) {
    if (ObjectRead(g, Guest<Object>{object.address()}, stream, flag, context, 0, world,
                   self.address) == 0) {
      ++failures;
      // A damaged chunk size can still promise millions of records; once the stream has
      // ended, the rest fail unread rather than one by one.
      if (StreamAtEnd(g, Guest<Stream>{stream})) break;
      continue;
    }
    // The same temporary receives the next record, hence the clone. Inserting at the front
    // reverses the stream order: records A, B, C end up as C, B, A.
    ObjectTableInsert(g, self, object.address(), FrontOf(g, objects), kClone);
  }
  return failures == 0 ? 1 : 0;
}

u32 ObjectTableLoad(Env& g, Guest<ObjectTable> self) {
  const ObjectTable t = g[self];
  if (t.load_state() == kLoaded) return 1;
  // Loading over remaining objects is refused before the cache, texture or state is touched.
  if (ObjectListCount(g, Guest<ObjectList>{t.objects().Address()}) != 0) return 0;
  g.Call(sym::game::ObjectTableClearCache, self.address);
  ObjectTableLoadHook(g, self);
  LoadSharedTexture(g, g.Call(sym::game::PathJoinBase, CurrentShell(g).address), 0);
  t.load_state() = kLoaded;
  return 1;
}

// A table that is not loaded answers 1 at once. Otherwise the steps all run even if a release
// fails: the state still becomes unloaded and the texture is still released, while the result
// tells whether both releases succeeded.
u32 ObjectTableUnload(Env& g, Guest<ObjectTable> self) {
  const ObjectTable t = g[self];
  if (t.load_state() != kLoaded) return 1;
  const u32 objects_released = ObjectTableDestroyAll(g, self);
  if (objects_released == 0) DebugLine(g, kObjectsNotReleasedText);
  const u32 clips_released = g.Call(sym::game::ObjectTableReleaseResources, self.address);
  if (clips_released == 0) DebugLine(g, kClipsNotReleasedText);
  t.load_state() = kUnloaded;
  if (ObjectListCount(g, Guest<ObjectList>{t.objects().Address()}) != 0 ||
      ObjectListCount(g, Guest<ObjectList>{t.resources().Address()}) != 0) {
    DebugLine(g, kListsNotEmptyText);
  }
  ReleaseSharedTexture(g);
  return objects_released != 0 && clips_released != 0 ? 1 : 0;
}

u32 LoadSharedTexture(Env& g, u32 directory, u32 name) {
  GuestAssert(g, directory != 0, 0, 0, 0, 0);
  // The current search path is copied to the static buffer before it is replaced. Nothing between
  // here and the restore may write that buffer, or the wrong path would be put back.
  g.Call(sym::game::CopyNameToStatic, g.Call(sym::game::ImageGetSearchPath));
  SetSearchPath(g, directory);
  const u32 texture_name = name != 0 ? name : kSharedTextureName;
  g.Store<u32>(kDefaultMaterialTexture, g.Call(sym::game::TextureRead, texture_name, 0u));
  // Passing 0 copies nothing and just yields the buffer holding the saved path.
  SetSearchPath(g, CopyToPathBuffer(g, 0));
  return g.Load<u32>(kDefaultMaterialTexture) != 0 ? 1 : 0;
}

u32 ReleaseSharedTexture(Env& g) {
  const u32 texture = g.Load<u32>(kDefaultMaterialTexture);
  if (texture != 0) {
    g.Call(sym::game::TextureRelease, texture);
    // Clearing the pointer makes a second call do nothing instead of releasing the same texture
    // twice.
    g.Store<u32>(kDefaultMaterialTexture, 0);
  }
  return 1;
}

u32 CopyToPathBuffer(Env& g, u32 text) {
  if (text != 0) g.Call(EngineStrings(g).copy_limited(), kStaticNameBuffer, text, kPathSize);
  return kStaticNameBuffer;
}

u32 GetEngineWorld(Env& g) {
  return CurrentEngineWorld(g).address;
}

// Writer and reader both take the record size from here; the reader divides the chunk size by it,
// so it has to match what ObjectWrite puts out.
u32 ObjectRecordSize(Env& /*g*/) {
  return ObjectState::kSize;
}

u32 ClipRecordSize(Env& /*g*/) {
  return ResourceStreamRecord::kSize;
}

u32 ObjectTableLoadHook(Env& /*g*/, Guest<ObjectTable> /*self*/) {
  return 1;
}

u32 ObjectPlayIfFlagged(Env& g, Guest<Object> self) {
  const Object o = g[self];
  // The mask is 2, so flags of 2 or 3 start the object, while 1 leaves its play state as it was.
  if ((o.play_flags() & kPlayOnInsert) != 0) o.play_state() = kPlayRunning;
  return 1;
}

namespace {

// Binds the routines to their symbols. Those taking self as the object are Thiscall and the rest
// Cdecl; a wrong convention would misplace the arguments of callers that go through the symbol.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableInsert),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableDuplicate),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRemove),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRemoveAllFromWorld),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableDestroyAll),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableLoadClip),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableLoadEntryByName),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableStreamWrite),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableStreamRead),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableLoad),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableUnload),
    QV_SYMBOL_ROW(Cdecl, game::LoadSharedTexture),
    QV_SYMBOL_ROW(Cdecl, game::ReleaseSharedTexture),
    QV_SYMBOL_ROW(Cdecl, game::CopyToPathBuffer),
    QV_SYMBOL_ROW(Cdecl, game::GetEngineWorld),
    QV_SYMBOL_ROW(Cdecl, game::ObjectRecordSize),
    QV_SYMBOL_ROW(Cdecl, game::ClipRecordSize),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableLoadHook),
    QV_SYMBOL_ROW(Thiscall, game::ObjectPlayIfFlagged),
};

}  // namespace
}  // namespace qv::game
