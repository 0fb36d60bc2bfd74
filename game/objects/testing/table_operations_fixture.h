/*
 * Gives table tests their addresses, record builder, list readers and scripted answers. A test
 * sets the answer fields, calls a table routine by its address, then compares the log, the lists
 * and the vectors with what it expects. The fakes hold a pointer to the fixture and look at its
 * fields during the call, so an answer may be changed between two calls. They are created by SetUp
 * and dropped by TearDown, and the helpers that touch the table are for use between the two.
 */
#pragma once
// An object table built by its own constructor over an engine memory stream, with its resource
// and object classes, the scene and the engine's string routines faked and logged.

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/chunk_bytes.h"
#include "engine/testing/engine_fixture.h"
#include "game/common/exception_frame.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/list_fakes.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::table_testing {

using qv::testing::ChunkBytes;
using testing::Fake;
using testing::GameFixture;
using testing::ListFakes;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;

// Guest addresses of table routines, in a form that CallThiscall takes directly, as ResourceNamed
// does with kAdd.
constexpr u32 kAdd = sym::game::ObjectTableAddResource.address;
constexpr u32 kReadResources = sym::game::ObjectTableReadResources.address;
constexpr u32 kFindId = sym::game::ObjectTableFindResourceId.address;
constexpr u32 kCount = sym::game::ObjectTableCountResources.address;
constexpr u32 kFindBefore = sym::game::ObjectTableFindResourceBefore.address;
constexpr u32 kRemove = sym::game::ObjectTableRemoveResource.address;
constexpr u32 kReleaseAll = sym::game::ObjectTableReleaseResources.address;
constexpr u32 kCreate = sym::game::ObjectTableCreateObject.address;
constexpr u32 kCreateFromStream = sym::game::ObjectTableCreateObjectFromStream.address;
constexpr u32 kAddAll = sym::game::ObjectTableAddAllToWorld.address;
constexpr u32 kUpdate = sym::game::ObjectTableUpdateObjects.address;
constexpr u32 kRead = sym::game::ObjectTableRead.address;
constexpr u32 kWrite = sym::game::ObjectTableWrite.address;
// The world and camera values are markers that the fakes return and log; the code here does not
// read memory at them.
constexpr u32 kWorld = 0x6200;
constexpr u32 kCamera = 0x6300;
constexpr u32 kResourceChunk = 0x26AA607;

// Builds what the clip_read fake expects: the name from byte 0, padded with zeros, and the id in
// bytes 64 to 67. Keep the name to 31 characters, so that a terminator is among the 32 bytes
// copied from it.
inline std::vector<u8> Record(const std::string& name, u32 id) {
  std::vector<u8> bytes(68, 0);
  std::memcpy(bytes.data(), name.data(), name.size());
  std::memcpy(bytes.data() + 64, &id, 4);
  return bytes;
}

class TableOperations : public GameFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  Env E() { return Env{ctx, mem}; }
  ObjectTable T() { return E()[Guest<ObjectTable>{table}]; }
  WorldRoot Scene() { return E()[Guest<WorldRoot>{scene}]; }
  Resource R(u32 at) { return E()[Guest<Resource>{at}]; }
  std::string Text(u32 at, u32 limit = 300) { return ReadGuestCString(mem, at, limit); }

  // The elements of a list from its front.
  std::vector<u32> Elements(const ObjectList& list) {
    std::vector<u32> out;
    // The end node holds no element and stops the walk; an empty list starts at it and gives an
    // empty vector.
    for (u32 node = list.first(); node != list.end();
         node = E()[Guest<ObjectListNode>{node}].next()) {
      out.push_back(E()[Guest<ObjectListNode>{node}].element());
    }
    return out;
  }
  std::vector<u32> ResourceIds() {
    std::vector<u32> ids;
    for (const u32 r : Elements(T().resources())) ids.push_back(R(r).id());
    return ids;
  }
  u32 ResourceNamed(const std::string& name) {
    const u32 source = PlantText(name);
    // Goes through the table's own add routine, so the id comes from there. A failure is reported
    // but does not stop the test, and kNoId is then returned.
    const u32 id = CallThiscall(kAdd, table, source);
    EXPECT_NE(id, kNoId);
    return id;
  }
  u32 ResourceWithId(u32 id) {
    // The search runs from the front, so the first of several resources with the same id wins.
    for (const u32 r : Elements(T().resources())) {
      if (R(r).id() == id) return r;
    }
    return 0;
  }
  // An object of the list, stored as it is (not copied).
  u32 ListObject(u32 model) {
    const u32 at = PlantRecord<Object>().address;
    Env g = E();
    lists->MakeElement(g, at);
    E()[Guest<Object>{at}].model() = model;
    const ObjectList list = T().objects();
    // Insertion before the first node puts the object at the front: ListObject(1) and then
    // ListObject(2) leave the order 2, 1.
    CallThiscall(sym::game::ObjectListInsertBefore.address, list.Address(), at, u32{list.first()},
                 u32{0});
    return at;
  }
  u32 OpenRead(const std::vector<u8>& bytes) {
    const u32 buffer = PlantBytes(bytes.data(), static_cast<u32>(bytes.size()));
    // The stream takes the address of this pair, buffer then size, and not the bytes themselves.
    const u32 data = Allocate(8);
    E().Store<u32>(data, buffer);
    E().Store<u32>(data + 4, static_cast<u32>(bytes.size()));
    return CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamRead, data);
  }
  // Passes 0 where a record for the closed stream's memory could go, so no buffer is handed back.
  void Close(u32 stream) { CallCdecl(sym::game::StreamClose.address, stream, 0u); }

  u32 table = 0;
  u32 scene = 0;
  u32 holder = 0;
  u32 view = 0;
  u32 resource_vtable = 0;
  std::optional<ListFakes> lists;
  std::vector<std::string> log;
  // Filled by the base_destroy fake in the order of the calls.
  std::vector<u32> destroyed;
  std::vector<u32> frame_seen;  // the innermost frame record while a resource loads
  // The defaults of these answers are non-zero; a test sets one to 0 to play a failure of that
  // step.
  u32 load_answer = 1;
  u32 read_answer = 1;
  // Shared by load_model and load_stream, so both ways of creating an object give the same result.
  u32 model_answer = 0x6500;
  std::map<u32, u32> flag4;    // object -> ObjectPlayFlag4's answer
  std::map<u32, u32> visible;  // model -> whether a part is visible
  // Starts at the low end of the range that SetUp gives the handle allocator.
  u32 highest_handle = 0x2000000;

  // Holds the fakes in one object, so that a single emplace installs them and a single reset
  // removes them.
  struct Fakes {
    explicit Fakes(TableOperations* owner);
    // Must stay the first member, because the constructor's initialisers capture it and run in the
    // order of declaration.
    TableOperations* t;
    // The resource class: its constructor, copy and release, and the base destructor.
    Method0 construct;
    // The copy and release fakes have no fixed address; they are reached through slots 1 and 3 of
    // `resource_vtable`.
    Method0 copy;
    Method1 release;
    Method0 base_destroy;
    Method1 load_from_source;
    Fake<u32(u32, u32), Convention::kThiscall> from_id;
    // The four string fakes are reached through entries of the string function table, so they too
    // are built without an address.
    Fake<s32(u32, u32)> compare;
    Fake<u32(u32)> length;
    Fake<u32(u32, u32, u32)> copy_limited;
    Fake<u32(u32, u32, u32)> append_limited;
    // A resource record read from the stream: its 68 bytes, name and id.
    Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall> clip_read;
    Method0 highest_id;
    Method0 highest_handle;
    // The object class and the scene.
    Method0 object_construct;
    Method0 member1;
    Method0 member48;
    Method0 join_alt;
    Method0 join_choice;
    Fake<u32(u32, u32, u32, u32, u32, u32), Convention::kThiscall> load_model;
    Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall> load_stream;
    Fake<u32(u32, u32, u32, u32), Convention::kThiscall> insert;
    Method1 add_to_world;
    Method0 play_flag4;
    Fake<u32(u32, u32, u32)> for_all_parts;
    Fake<void(u32, u32, f32), Convention::kThiscall> update;
    Method0 load_set;
    Method0 load_objects;
    Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall> read_objects;
    Fake<u32(u32, u32, u32), Convention::kThiscall> write_resources;
    Fake<u32(u32, u32, u32), Convention::kThiscall> write_objects;
  };
  // A guest address of a text, which the test must plant itself; join_alt returns it as it stands.
  u32 folder = 0;
  u32 write_answer = 1;
  std::optional<Fakes> fakes;
};

}  // namespace qv::game::table_testing
