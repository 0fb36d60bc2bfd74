/*
 * Runs the object table's life cycle over its two lists, resources and objects, each with its own
 * id allocator. A create or add draws an id, fills a temporary and inserts it just when the load
 * has succeeded, so a failed one leaves the list as it was but has used up the id. Searches and
 * bulk operations go through WalkList, which asserts on a null element; the per-frame update has
 * its own loop, which skips one. Reading a stream takes resources first and then objects, the
 * order in which they are written, and ends by bringing both allocators up to the ids now in the
 * lists.
 */
#include "game/objects/table_operations.h"

#include <exception>

#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/objects/object_helpers.h"
#include "game/objects/object_records.h"
#include "game/objects/object_state.h"
#include "game/objects/table_lookups.h"
#include "game/objects/temporaries.h"
#include "game/records/shell.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kResourceChunk = 0x26AA607;
// The chunk's payload starts with a 32-bit little-endian record count; the records follow it.
constexpr u32 kCountSize = 4;
constexpr u32 kLoaded = 2;
// Passed as the last argument of the inserts: the list keeps a copy, so the temporary may be
// destroyed afterwards.
constexpr u32 kCopy = 1;
constexpr u32 kPathSize = 256;
constexpr u32 kNameLength = 32;
constexpr f64 kSecondsPerMillisecond = 0.001;
// The update's guard bits.
constexpr u32 kPreviousSet = 1u << 0;
constexpr u32 kCurrentSet = 1u << 1;

// Visits the whole list: the wrapper answers false each time, so the walk never stops early. The
// walk steps on from the current node after the visit, so `visit` must not erase that node.
template <class F>
void ForEachElement(Env& g, u32 list, F visit) {
  WalkList(g, list, [&](u32 element) {
    visit(element);
    return false;
  });
}

u32 ResourceList(Env& g, Guest<ObjectTable> self) {
  return g[self].resources().Address();
}

u32 ObjectListOf(Env& g, Guest<ObjectTable> self) {
  return g[self].objects().Address();
}

bool NamesEqual(Env& g, u32 a, u32 b) {
  return g.Call(EngineStrings(g).compare(), a, b) == 0;
}

// On an empty list the first node is the end node, so the same call also makes the first entry.
u32 InsertAtFront(Env& g, u32 list, u32 element) {
  return g.Call(sym::game::ObjectListInsertBefore, list, element,
                g.Call(sym::game::ObjectListFirst, list), kCopy);
}

// Asserts that the allocator still had an id to give, since kNoId is what the callers return for
// failure.
u32 NextId(Env& g, u32 allocator) {
  const u32 id = g.Call(sym::game::IdAllocatorNext, allocator);
  GuestAssert(g, id != kNoId, 0, 0, 0, 0);
  return id;
}

// Objects go in through the table's own insert, which takes the table and not just the list as
// InsertAtFront does.
u32 InsertObject(Env& g, Guest<ObjectTable> self, u32 object) {
  const u32 list = ObjectListOf(g, self);
  return g.Call(sym::game::ObjectTableInsert, self.address, object,
                g.Call(sym::game::ObjectListFirst, list), kCopy);
}

}  // namespace

// The id is drawn before the load. If ids 0x2800002 and 0x2800004 are drawn and the second load
// fails, the next resource gets 0x2800006.
u32 ObjectTableAddResource(Env& g, Guest<ObjectTable> self, u32 source) {
  GuestAssert(g, source != 0, 0, 0, 0, 0);
  // Destroyed on each way out, after a failed load as well as after the insert.
  const Temporary temporary = TemporaryResource(g, self.address);
  const ObjectTable table = g[self];
  const u32 id = NextId(g, table.resource_ids().Address());
  g[Guest<Resource>{temporary.address()}].id() = id;
  if (g.Call(sym::game::ClipResourceLoadHierarchy, temporary.address(), source) == 0) return kNoId;
  InsertAtFront(g, ResourceList(g, self), temporary.address());
  return id;
}

// Gives 1 only if the number of records the chunk announces were all read. A 0 does not mean an
// unchanged table: records read before or after a failed one stay in the list.
u32 ObjectTableReadResources(Env& g, Guest<ObjectTable> self, u32 stream, u32 folder, u32 load) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  GuestAssert(g, folder != 0, 0, 0, 0, 0);
  u32 length = 0;
  u32 count = 0;
  {
    // The frame is needed just for the two output words. Their values are copied to locals, so it
    // is gone before the loop builds its temporaries.
    GuestFrame frame(g, self.address, 2 * 4);
    const u32 length_word = frame.Local(8, 4);
    const u32 count_word = frame.Local(12, 4);
    g.Store<u32>(length_word, 0);
    if (g.Call(sym::game::StreamFindChunk, stream, kResourceChunk, length_word, 0) == 0) return 0;
    length = g.Load<u32>(length_word);
    // A chunk that is found but empty fails just like a missing one.
    if (length == 0) return 0;
    if (g.Call(sym::game::StreamRead, stream, count_word, kCountSize) != kCountSize) return 0;
    g.Call(sym::game::MemFromLittleEndian32, count_word, kCountSize);
    count = g.Load<u32>(count_word);
  }
  // A count beyond what the chunk holds would run on for up to 2^32 failed reads.
  const u32 fits = length < kCountSize ? 0 : (length - kCountSize) / ResourceStreamRecord::kSize;
  // With a count of 12 and room for 10 records, 10 are tried and `failures` starts at 2, so the
  // result is 0 even if those 10 read well.
  const u32 readable = count < fits ? count : fits;
  u32 failures = count - readable;
  for (u32 i = 0; i < readable; ++i) {
    const Temporary temporary = TemporaryResource(g, self.address);
    if (g.Call(sym::game::ClipResourceRead, temporary.address(), stream, load, self.address,
               folder) == 0) {
      ++failures;
      // A damaged chunk length can promise some 60 million records; once the stream has
      // ended, the rest fail unread rather than one by one.
      if (StreamAtEnd(g, Guest<Stream>{stream})) {
        // Record i is already counted, so the ones after it are added. With 10 readable and the
        // end met at i = 3, that is 1 + 6 = 7, the records 3 to 9.
        failures += readable - i - 1;
        break;
      }
      // A record that fails before the stream's end does not stop the others from being tried.
      continue;
    }
    InsertAtFront(g, ResourceList(g, self), temporary.address());
  }
  return failures == 0 ? 1 : 0;
}

// Counts matches from the front of the list, where new resources go, so n = 0 is the newest of
// that name. Null and empty names give kNoId without a walk.
u32 ObjectTableFindResourceId(Env& g, Guest<ObjectTable> self, u32 name, u32 n) {
  if (name == 0 || g.Call(EngineStrings(g).length(), name) == 0) return kNoId;
  u32 seen = 0;
  u32 id = kNoId;
  WalkList(g, ResourceList(g, self), [&](u32 element) {
    const Resource r = g[Guest<Resource>{element}];
    if (!NamesEqual(g, r.name().Address(), name)) return false;
    // `seen` grows on each match, also on those passed over: for n = 1 the first match compares 0
    // with 1 and goes on, the second compares 1 with 1 and is taken.
    if (seen++ != n) return false;
    id = r.id();
    return true;
  });
  return id;
}

// Unlike ObjectTableFindResourceId, this asserts on a null name and counts an empty one like any
// other.
u32 ObjectTableCountResources(Env& g, Guest<ObjectTable> self, u32 name) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  u32 count = 0;
  ForEachElement(g, ResourceList(g, self), [&](u32 element) {
    if (NamesEqual(g, g[Guest<Resource>{element}].name().Address(), name)) ++count;
  });
  return count;
}

// Finds the n-th resource of the same name that stands in front of the given one, which means a
// newer one. In the list crate 6, box 4, crate 2, id 2 gives crate 6 for n = 0 and nothing for n =
// 1; id 6 gives nothing.
u32 ObjectTableFindResourceBefore(Env& g, Guest<ObjectTable> self, u32 id, u32 n) {
  const u32 resource = g.Call(sym::game::ObjectTableClipFromHandle, self.address, id);
  if (resource == 0) return 0;
  const u32 name = g[Guest<Resource>{resource}].name().Address();
  u32 seen = 0;
  u32 found = 0;
  WalkList(g, ResourceList(g, self), [&](u32 element) {
    const Resource r = g[Guest<Resource>{element}];
    if (r.id() == id) return true;  // nothing comes before it
    if (!NamesEqual(g, r.name().Address(), name)) return false;
    if (seen++ != n) return false;
    found = element;
    return true;
  });
  return found;
}

// Gives 0 and leaves the list alone for kNoId, an unknown id or a resource in use.
u32 ObjectTableRemoveResource(Env& g, Guest<ObjectTable> self, u32 id) {
  if (id == kNoId) return 0;
  const u32 list = ResourceList(g, self);
  u32 found = 0;
  // Both results of the walk are needed: the node for the erase, the element for the use check and
  // the unload.
  const u32 node = WalkList(g, list, [&](u32 element) {
    if (g[Guest<Resource>{element}].id() != id) return false;
    found = element;
    return true;
  });
  if (node == 0) return 0;
  if (g.Call(sym::game::ResourceInUse, found) != 0) return 0;
  // The unload works on the element, so it has to come while the list still holds it.
  g.Call(sym::game::ResourceUnload, found, 0);
  g.Call(sym::game::ObjectListErase, list, node);
  return 1;
}

// Each resource is tried even after one has refused. One refusal keeps the whole list, including
// the entries that did unload.
u32 ObjectTableReleaseResources(Env& g, Guest<ObjectTable> self) {
  const u32 list = ResourceList(g, self);
  u32 result = 1;
  ForEachElement(g, list, [&](u32 element) {
    if (g.Call(sym::game::ResourceUnload, element, 0) == 0) result = 0;
  });
  if (result != 0) g.Call(sym::game::ObjectListRemoveAll, list);
  return result;
}

// Gives kNoHandle for a null name, no current world, a path that does not fit or a failed model
// load. The first returns before a temporary exists; the others destroy it on the way out.
u32 ObjectTableCreateObject(Env& g, Guest<ObjectTable> self, u32 name, u32 in_world,
                            u32 /*unused*/) {
  if (name == 0) return kNoHandle;
  const Temporary temporary = TemporaryObject(g, self.address);
  const u32 world = CurrentEngineWorld(g).address;
  if (world == 0) return kNoHandle;
  // Drawn before the path check and the load, so either failure uses up a handle.
  const u32 handle = NextId(g, g[self].handles().Address());
  const StringFunctions strings = EngineStrings(g);
  GuestFrame frame(g, self.address, kPathSize);
  const u32 file = frame.Local(4 + kPathSize, kPathSize);
  g.Store<u8>(file, 0);
  const u32 folder = g.Call(sym::game::PathJoinAlt, CurrentShell(g).address);
  // What does not fit the buffer with its terminator fails as a failed model load.
  if (!FolderAndNameFit(g, folder, name)) return kNoHandle;
  g.Call(strings.copy_limited(), file, folder, kPathSize);
  g.Call(strings.append_limited(), file, name, kNameLength);
  const u32 image_folder = g.Call(sym::game::PathJoinChoice, CurrentShell(g).address);
  const u32 object = temporary.address();
  if (g.Call(sym::game::ObjectLoadModel, object, name, file, image_folder, world, in_world) == 0) {
    return kNoHandle;
  }
  // The second name and the handle must be on the temporary before InsertObject, because the list
  // keeps a copy and would miss later changes. ObjectTableHandleByName searches by that second
  // name.
  const Object o = g[Guest<Object>{object}];
  GuestStrncpy(g, o.second_name().Address(), name, kNameLength);
  o.handle() = handle;
  InsertObject(g, self, object);
  return handle;
}

// Here the world is checked before the temporary is built, and the handle is set before the load,
// so that the load already sees it. No second name is copied, as there is no name argument.
u32 ObjectTableCreateObjectFromStream(Env& g, Guest<ObjectTable> self, u32 stream, u32 in_world,
                                      u32 /*unused*/) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  const u32 world = CurrentEngineWorld(g).address;
  if (world == 0) return kNoHandle;
  const Temporary temporary = TemporaryObject(g, self.address);
  const u32 object = temporary.address();
  const u32 handle = NextId(g, g[self].handles().Address());
  g[Guest<Object>{object}].handle() = handle;
  if (g.Call(sym::game::ObjectLoadFromStream, object, stream, 0, world, in_world) == 0)
    return kNoHandle;
  InsertObject(g, self, object);
  return handle;
}

// Goes on after a refusal, so a result of 0 may leave other objects added. An empty list gives 1,
// a missing world 0.
u32 ObjectTableAddAllToWorld(Env& g, Guest<ObjectTable> self) {
  const u32 world = CurrentEngineWorld(g).address;
  if (world == 0) return 0;
  u32 result = 1;
  ForEachElement(g, ObjectListOf(g, self), [&](u32 object) {
    if (g.Call(sym::game::ObjectAddToWorld, object, world) == 0) result = 0;
  });
  return result;
}

u32 ObjectTableUpdateObjects(Env& g, Guest<ObjectTable> self) {
  const u32 scene_address = CurrentWorldRoot(g).address;
  if (g[self].load_state() != kLoaded || scene_address == 0) return 0;
  const WorldRoot scene = g[Guest<WorldRoot>{scene_address}];
  // The two guard bits mark the times as set up. Only the first run takes the previous time from
  // the scene; later runs use the time stored by the run before.
  const u32 guard = g.Load<u32>(kUpdateTimeGuard);
  if ((guard & kPreviousSet) == 0) {
    g.Store<u32>(kUpdateTimeGuard, g.Load<u32>(kUpdateTimeGuard) | kPreviousSet);
    g.Store<u32>(kUpdatePreviousTime, scene.previous_time());
  }
  if ((g.Load<u32>(kUpdateTimeGuard) & kCurrentSet) == 0) {
    g.Store<u32>(kUpdateTimeGuard, g.Load<u32>(kUpdateTimeGuard) | kCurrentSet);
    g.Store<u32>(kUpdateCurrentTime, scene.time());
  }
  // Written on each run whatever the guard says, since the block above runs once.
  g.Store<u32>(kUpdateCurrentTime, scene.time());
  // Unsigned milliseconds: 3500 - 1000 gives 2500, so dt is 2.5 seconds. A clock that goes back by
  // 100 wraps to 4294967196 instead of turning negative.
  const u32 elapsed = g.Load<u32>(kUpdateCurrentTime) - g.Load<u32>(kUpdatePreviousTime);
  const f32 dt = static_cast<f32>(static_cast<f64>(elapsed) * kSecondsPerMillisecond);
  g.Store<u32>(kUpdatePreviousTime, g.Load<u32>(kUpdateCurrentTime));
  const Guest<CameraController> view = scene.camera_holder();
  const u32 camera = view ? EngineCameraOf(g, view).address : 0;

  const u32 list = ObjectListOf(g, self);
  const u32 end = g.Call(sym::game::ObjectListEnd, list);
  GuestFrame frame(g, self.address, 4);
  const u32 visible = frame.Local(8, 4);
  // The step follows ObjectUpdate, so the current node must still be in the list when the update
  // returns.
  for (u32 node = g.Call(sym::game::ObjectListFirst, list); node != end;
       node = g.Call(sym::game::ObjectListAdvance, list, node)) {
    const u32 object = g.Call(sym::game::ObjectListNodeObject, list, node);
    if (object == 0) continue;
    // An object for which this is set is updated without asking its parts; the others need at
    // least one visible part.
    bool update = g.Call(sym::game::ObjectPlayFlag4, object) != 0;
    if (!update) {
      // The word is shared by all objects, so without the reset one visible object would make
      // those after it count as visible.
      g.Store<u32>(visible, 0);
      g.Call(sym::game::ModelForAllParts, u32{g[Guest<Object>{object}].model()},
             sym::game::PartVisibleVisitor.address, visible);
      update = g.Load<u32>(visible) != 0;
    }
    if (update) g.Call(sym::game::ObjectUpdate, object, camera, dt);
  }
  return 1;
}

// A loaded table is unloaded first, so the stream's content replaces it and is not added to it.
// The objects are read even if the resources failed, and the result is 1 only if both succeeded.
u32 ObjectTableRead(Env& g, Guest<ObjectTable> self, u32 stream) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  const ObjectTable table = g[self];
  if (table.load_state() == kLoaded) g.Call(sym::game::ObjectTableUnload, self.address);
  g.Call(sym::game::ObjectTableLoad, self.address);
  const u32 folder = g.Call(sym::game::PathJoinAlt, CurrentShell(g).address);
  const u32 resources = ObjectTableReadResources(g, self, stream, folder, 1);
  const u32 objects = g.Call(sym::game::ObjectTableStreamRead, self.address, stream, folder, 1, 0);
  // Without this step a later NextId could give an id that an element from the stream already has.
  // It also runs after a partial failure, as the records that were read stay.
  g.Call(sym::game::IdAllocatorRaise, table.resource_ids().Address(),
         g.Call(sym::game::ObjectTableMaxClipHandle, self.address));
  g.Call(sym::game::IdAllocatorRaise, table.handles().Address(),
         g.Call(sym::game::ObjectTableHighestHandle, self.address));
  return resources != 0 && objects != 0 ? 1 : 0;
}

// Loads the table first if needed. If the clips cannot be written, the objects are not tried.
u32 ObjectTableWrite(Env& g, Guest<ObjectTable> self, u32 stream) {
  GuestAssert(g, stream != 0, 0, 0, 0, 0);
  if (g[self].load_state() != kLoaded) g.Call(sym::game::ObjectTableLoad, self.address);
  if (g.Call(sym::game::ObjectTableWriteClips, self.address, stream, 1) == 0) return 0;
  return g.Call(sym::game::ObjectTableStreamWrite, self.address, stream, 1) != 0 ? 1 : 0;
}

namespace {

// Each row registers a function under its guest symbol as thiscall, with the table as `this`; a
// new operation for guest callers needs its own row.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableAddResource),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableReadResources),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableFindResourceId),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableCountResources),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableFindResourceBefore),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRemoveResource),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableReleaseResources),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableCreateObject),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableCreateObjectFromStream),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableAddAllToWorld),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableUpdateObjects),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableRead),
    QV_SYMBOL_ROW(Thiscall, game::ObjectTableWrite),
};

}  // namespace
}  // namespace qv::game
