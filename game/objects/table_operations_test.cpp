// The object table's operations: resources added, found, counted, removed and released;
// the resource chunk read from a memory stream (and a count larger than the chunk); objects
// created from files and streams with the file name that must fit; the world and update
// walks with the frame time; and the table's read and write.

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

namespace qv::game {
namespace {

using qv::testing::ChunkBytes;
using testing::Fake;
using testing::GameFixture;
using testing::ListFakes;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;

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
constexpr u32 kWorld = 0x6200;
constexpr u32 kCamera = 0x6300;
constexpr u32 kResourceChunk = 0x26AA607;

std::vector<u8> Record(const std::string& name, u32 id) {
  std::vector<u8> bytes(68, 0);
  std::memcpy(bytes.data(), name.data(), name.size());
  std::memcpy(bytes.data() + 64, &id, 4);
  return bytes;
}

class TableOperations : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantImageData(qv::testing::StreamImageData());
    ASSERT_EQ(CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                        qv::testing::kStreamModuleBlockOffset, 4u),
              kEngineGlobals);
    table = PlantRecord<ObjectTable>().address;
    lists.emplace(env(), Allocate(16));
    Env g = E();
    ListFakes::BuildTable(g, table);
    T().load_state() = 2;
    for (const auto& [allocator, low] :
         {std::pair{T().resource_ids(), 0x2800000u}, std::pair{T().handles(), 0x2000000u}}) {
      allocator.low() = low;
      allocator.high() = low + 0x7FFFFF;
      allocator.step() = 2;
      allocator.last() = low;
    }
    scene = Allocate(68);
    holder = Allocate(8);
    view = Allocate(8);
    E().Store<u32>(kWorldRootPointer.address, scene);
    Scene().world_holder() = holder;
    Scene().camera_holder() = view;
    fakes.emplace(this);
    resource_vtable = PlantVtable({0, fakes->copy.address(), 0, fakes->release.address()});
    E().Store<u32>(kStringFunctions + 0x24, fakes->compare.address());
    E().Store<u32>(kStringFunctions + 0x2C, fakes->length.address());
    E().Store<u32>(kStringFunctions + 0x0C, fakes->copy_limited.address());
    E().Store<u32>(kStringFunctions + 0x14, fakes->append_limited.address());
  }
  void TearDown() override {
    for (const u32 list : {T().resources().Address(), T().objects().Address()}) {
      CallThiscall<void>(sym::game::ObjectListRemoveAll.address, list);
    }
    fakes.reset();
    lists.reset();
    CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
              qv::testing::kStreamModuleBlockOffset, 4u);
    GameFixture::TearDown();
  }
  Env E() { return Env{ctx, mem}; }
  ObjectTable T() { return E()[Guest<ObjectTable>{table}]; }
  WorldRoot Scene() { return E()[Guest<WorldRoot>{scene}]; }
  Resource R(u32 at) { return E()[Guest<Resource>{at}]; }
  std::string Text(u32 at, u32 limit = 300) { return ReadGuestCString(mem, at, limit); }

  // The elements of a list from its front.
  std::vector<u32> Elements(const ObjectList& list) {
    std::vector<u32> out;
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
    const u32 id = CallThiscall(kAdd, table, source);
    EXPECT_NE(id, kNoId);
    return id;
  }
  u32 ResourceWithId(u32 id) {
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
    CallThiscall(sym::game::ObjectListInsertBefore.address, list.Address(), at, u32{list.first()},
                 u32{0});
    return at;
  }
  u32 OpenRead(const std::vector<u8>& bytes) {
    const u32 buffer = PlantBytes(bytes.data(), static_cast<u32>(bytes.size()));
    const u32 data = Allocate(8);
    E().Store<u32>(data, buffer);
    E().Store<u32>(data + 4, static_cast<u32>(bytes.size()));
    return CallCdecl(sym::game::StreamOpen.address, kStreamMemory, kStreamRead, data);
  }
  void Close(u32 stream) { CallCdecl(sym::game::StreamClose.address, stream, 0u); }

  u32 table = 0;
  u32 scene = 0;
  u32 holder = 0;
  u32 view = 0;
  u32 resource_vtable = 0;
  std::optional<ListFakes> lists;
  std::vector<std::string> log;
  std::vector<u32> destroyed;
  std::vector<u32> frame_seen;  // the innermost frame record while a resource loads
  u32 load_answer = 1;
  u32 read_answer = 1;
  u32 model_answer = 0x6500;
  std::map<u32, u32> flag4;    // object -> ObjectPlayFlag4's answer
  std::map<u32, u32> visible;  // model -> whether a part is visible
  u32 highest_handle = 0x2000000;

  struct Fakes {
    explicit Fakes(TableOperations* owner) : t(owner) {}
    TableOperations* t;
    // The resource class: its constructor, copy and release, and the base destructor.
    Method0 construct{sym::game::ClipResourceInit.address, [t = t](Env& g, u32 self) {
                        std::memset(g.mem + self, 0, Resource::kSize);
                        g.Store<u32>(self, t->resource_vtable);
                        return self;
                      }};
    Method0 copy{[](Env& g, u32 self) {
      const u32 made = g.Call(sym::game::CrtOperatorNew, Resource::kSize);
      std::memcpy(g.mem + made, g.mem + self, Resource::kSize);
      return made;
    }};
    Method1 release{[](Env& g, u32 self, u32) {
      g.Call(sym::game::CrtOperatorDelete, self);
      return self;
    }};
    Method0 base_destroy{sym::game::ResourceBaseDestroy.address, [t = t](u32 self) {
                           t->destroyed.push_back(self);
                           return self;
                         }};
    Method1 load_from_source{sym::game::ClipResourceLoadHierarchy.address,
                             [t = t](Env& g, u32 self, u32 source) {
                               std::memcpy(g.mem + self + 8, g.mem + source, 32);
                               const u32 record = g.Load<u32>(g.ctx.fs_base);
                               t->frame_seen.clear();
                               for (u32 i = 0; i < 4; ++i) {
                                 t->frame_seen.push_back(g.Load<u32>(record + 4 * i));
                               }
                               return t->load_answer;
                             }};
    Fake<u32(u32, u32), Convention::kThiscall> from_id{
        sym::game::ObjectTableClipFromHandle.address,
        [t = t](u32, u32 id) { return t->ResourceWithId(id); }};
    Fake<s32(u32, u32)> compare{
        [t = t](u32 a, u32 b) { return t->Text(a, 32) == t->Text(b, 32) ? 0 : 1; }};
    Fake<u32(u32)> length{[t = t](u32 text) { return static_cast<u32>(t->Text(text).size()); }};
    Fake<u32(u32, u32, u32)> copy_limited{[t = t](Env& g, u32 to, u32 from, u32 limit) {
      t->log.push_back("copy " + std::to_string(limit));
      std::strncpy(reinterpret_cast<char*>(g.mem + to), reinterpret_cast<char*>(g.mem + from),
                   limit);
      return to;
    }};
    Fake<u32(u32, u32, u32)> append_limited{[t = t](Env& g, u32 to, u32 from, u32 limit) {
      t->log.push_back("append " + std::to_string(limit));
      std::strncat(reinterpret_cast<char*>(g.mem + to), reinterpret_cast<char*>(g.mem + from),
                   limit);
      return to;
    }};
    // A resource record read from the stream: its 68 bytes, name and id.
    Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall> clip_read{
        sym::game::ClipResourceRead.address,
        [t = t](Env& g, u32 self, u32 stream, u32 load, u32 table_arg, u32 folder) {
          EXPECT_EQ(load, 1u);
          EXPECT_EQ(table_arg, t->table);
          t->log.push_back("read in " + t->Text(folder));
          const u32 record = t->Allocate(68);
          if (g.Call(sym::game::StreamRead, stream, record, 68u) != 68) {
            return 0u;
          }
          std::memcpy(g.mem + self + 8, g.mem + record, 32);
          g.Store<u32>(self + 88, g.Load<u32>(record + 64));
          return t->Text(record, 32) == "bad" ? 0u : 1u;
        }};
    Method0 highest_id{sym::game::ObjectTableMaxClipHandle.address, [t = t](u32) {
                         u32 most = 0;
                         for (const u32 id : t->ResourceIds()) most = id > most ? id : most;
                         return most;
                       }};
    Method0 highest_handle{sym::game::ObjectTableHighestHandle.address,
                           [t = t](u32) { return t->highest_handle; }};
    // The object class and the scene.
    Method0 object_construct{sym::game::ObjectConstruct.address, [](Env& g, u32 self) {
                               std::memset(g.mem + self, 0, Object::kSize);
                               return self;
                             }};
    Method0 member1{sym::game::GetMember1.address,
                    [t = t](u32 at) { return at == t->holder ? kWorld : 0u; }};
    Method0 member48{sym::game::GetMember48.address,
                     [t = t](u32 at) { return at == t->view ? kCamera : 0u; }};
    Method0 join_alt{sym::game::PathJoinAlt.address, [t = t](u32 shell) {
                       EXPECT_EQ(shell, kShellObject);
                       return t->folder;
                     }};
    Method0 join_choice{sym::game::PathJoinChoice.address,
                        [t = t](u32) { return t->PlantText("d:\\level\\"); }};
    Fake<u32(u32, u32, u32, u32, u32, u32), Convention::kThiscall> load_model{
        sym::game::ObjectLoadModel.address,
        [t = t](u32, u32 name, u32 file, u32 folder, u32 world, u32 in_world) {
          t->log.push_back("load " + t->Text(name) + " " + t->Text(file) + " " + t->Text(folder) +
                           " " + std::to_string(world) + " " + std::to_string(in_world));
          return t->model_answer;
        }};
    Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall> load_stream{
        sym::game::ObjectLoadFromStream.address,
        [t = t](Env& g, u32 self, u32 stream, u32 zero, u32 world, u32 in_world) {
          t->log.push_back("stream " + std::to_string(stream) + " " + std::to_string(zero) + " " +
                           std::to_string(world) + " " + std::to_string(in_world) + " handle " +
                           std::to_string(g[Guest<Object>{self}].handle()));
          return t->model_answer;
        }};
    Fake<u32(u32, u32, u32, u32), Convention::kThiscall> insert{
        sym::game::ObjectTableInsert.address,
        [t = t](Env& g, u32 self, u32 element, u32 position, u32 copy_flag) {
          const Object o = g[Guest<Object>{element}];
          EXPECT_EQ(self, t->table);
          EXPECT_EQ(position, t->T().objects().first());
          t->log.push_back("insert " + t->Text(o.second_name().Address(), 32) + " " +
                           std::to_string(o.handle()) + " " + std::to_string(copy_flag & 0xFF));
          return 0x9000u;
        }};
    Method1 add_to_world{sym::game::ObjectAddToWorld.address, [t = t](u32 object, u32 world) {
                           t->log.push_back("add " + std::to_string(world));
                           return t->E()[Guest<Object>{object}].model() == 0x6666 ? 0u : 1u;
                         }};
    Method0 play_flag4{sym::game::ObjectPlayFlag4.address,
                       [t = t](u32 object) { return t->flag4[object]; }};
    Fake<u32(u32, u32, u32)> for_all_parts{
        sym::game::ModelForAllParts.address, [t = t](Env& g, u32 model, u32 callback, u32 data) {
          EXPECT_EQ(callback, sym::game::PartVisibleVisitor.address);
          EXPECT_EQ(g.Load<u32>(data), 0u) << "the flag starts at 0";
          if (t->visible[model] != 0) g.Store<u32>(data, 1);
          return model;
        }};
    Fake<void(u32, u32, f32), Convention::kThiscall> update{
        sym::game::ObjectUpdate.address, [t = t](Env& g, u32 object, u32 camera, f32 dt) {
          t->log.push_back("update " + std::to_string(g[Guest<Object>{object}].model()) + " " +
                           std::to_string(camera) + " " + std::to_string(dt));
        }};
    Method0 load_set{sym::game::ObjectTableUnload.address, [t = t](u32) {
                       t->log.push_back("load set");
                       return 1u;
                     }};
    Method0 load_objects{sym::game::ObjectTableLoad.address, [t = t](u32) {
                           t->log.push_back("load objects");
                           t->T().load_state() = 2;
                           return 1u;
                         }};
    Fake<u32(u32, u32, u32, u32, u32), Convention::kThiscall> read_objects{
        sym::game::ObjectTableStreamRead.address, [t = t](u32, u32, u32 folder, u32 flag, u32) {
          t->log.push_back("read objects " + t->Text(folder) + " " + std::to_string(flag));
          return t->read_answer;
        }};
    Fake<u32(u32, u32, u32), Convention::kThiscall> write_resources{
        sym::game::ObjectTableWriteClips.address, [t = t](u32, u32, u32 flag) {
          t->log.push_back("write resources " + std::to_string(flag));
          return t->write_answer;
        }};
    Fake<u32(u32, u32, u32), Convention::kThiscall> write_objects{
        sym::game::ObjectTableStreamWrite.address, [t = t](u32, u32, u32 flag) {
          t->log.push_back("write objects " + std::to_string(flag));
          return 1u;
        }};
  };
  u32 folder = 0;
  u32 write_answer = 1;
  std::optional<Fakes> fakes;
};

TEST_F(TableOperations, ObjectTableAddResourceInsertsTheCopyOfItsTemporaryAtTheFront) {
  const u32 chain = E().Load<u32>(ctx.fs_base);
  const u32 crate = ResourceNamed("crate");
  EXPECT_EQ(crate, 0x2800002u);
  ASSERT_EQ(destroyed.size(), 1u);
  const u32 temporary = destroyed[0];
  EXPECT_LT(temporary, ctx.esp) << "on the guest stack";
  load_answer = 0;
  EXPECT_EQ(CallThiscall(kAdd, table, PlantText("lost")), kNoId);
  EXPECT_EQ(destroyed, (std::vector<u32>{temporary, temporary})) << "destroyed either way";
  load_answer = 1;
  EXPECT_EQ(ResourceNamed("box"), 0x2800006u);
  EXPECT_EQ(ResourceIds(), (std::vector<u32>{0x2800006, 0x2800002})) << "newest first";
  EXPECT_NE(Elements(T().resources())[0], temporary) << "the list keeps a copy";
  EXPECT_EQ(E().Load<u32>(ctx.fs_base), chain) << "the frame is unlinked";
  EXPECT_THROW(CallThiscall(kAdd, table, 0u), testing::GuestAssertion);
}

TEST_F(TableOperations, TemporaryResourceUnwindDestroysTheTemporaryWhileItLives) {
  ResourceNamed("crate");
  ASSERT_EQ(frame_seen.size(), 4u);
  const u32 temporary = destroyed.at(0);
  EXPECT_EQ(frame_seen[1], sym::game::TemporaryResourceUnwind.address);
  EXPECT_EQ(frame_seen[2], 0u) << "live";
  EXPECT_EQ(frame_seen[3], temporary);

  Env g = E();
  const u32 record = Allocate(kernel::ExceptionRecord::kSize);
  g[Guest<kernel::ExceptionRecord>{record}].flags() = kernel::kExceptionUnwinding;
  const u32 frame = PlantWords({0, frame_seen[1], 0, temporary});
  const GuestFn<u32(u32, u32, u32, u32)> unwind{frame_seen[1]};
  destroyed.clear();
  EXPECT_EQ(g.Call(unwind, record, frame, 0, 0), kContinueSearch);
  EXPECT_EQ(destroyed, (std::vector<u32>{temporary}));
  g.Store<u32>(frame + 8, 0xFFFFFFFF);  // not built yet, or destroyed already
  g.Call(unwind, record, frame, 0, 0);
  const GuestFn<u32(u32, u32, u32, u32)> object_unwind{sym::game::TemporaryObjectUnwind.address};
  g.Call(object_unwind, record, frame, 0, 0);
  EXPECT_EQ(destroyed.size(), 1u);
  g.Store<u32>(frame + 8, 0);
  g.Call(object_unwind, record, frame, 0, 0);
  EXPECT_EQ(destroyed.size(), 2u) << "the object's destructor, to the same base";
}

TEST_F(TableOperations, ObjectTableFindResourceIdCountAndFindResourceBefore) {
  const u32 older = ResourceNamed("crate");
  ResourceNamed("box");
  const u32 newer = ResourceNamed("crate");
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText("crate"), 0u), newer);
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText("crate"), 1u), older);
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText("crate"), 2u), kNoId);
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText("barrel"), 0u), kNoId);
  EXPECT_EQ(CallThiscall(kFindId, table, 0u, 0u), kNoId);
  EXPECT_EQ(CallThiscall(kFindId, table, PlantText(""), 0u), kNoId);
  EXPECT_EQ(CallThiscall(kCount, table, PlantText("crate")), 2u);
  EXPECT_EQ(CallThiscall(kCount, table, PlantText("barrel")), 0u);

  EXPECT_EQ(CallThiscall(kFindBefore, table, newer, 0u), 0u) << "the first of the list";
  EXPECT_EQ(CallThiscall(kFindBefore, table, older, 0u), ResourceWithId(newer));
  EXPECT_EQ(CallThiscall(kFindBefore, table, older, 1u), 0u);
  EXPECT_EQ(CallThiscall(kFindBefore, table, 0x2800FFEu, 0u), 0u);
}

TEST_F(TableOperations, ObjectTableRemoveResourceAndObjectTableReleaseResources) {
  const u32 a = ResourceNamed("crate");
  const u32 b = ResourceNamed("box");
  R(ResourceWithId(a)).use_count() = 1;
  EXPECT_EQ(CallThiscall(kRemove, table, a), 0u) << "in use";
  EXPECT_EQ(CallThiscall(kRemove, table, 0x2800FFEu), 0u);
  EXPECT_EQ(CallThiscall(kRemove, table, kNoId), 0u);
  EXPECT_EQ(CallThiscall(kRemove, table, b), 1u);
  EXPECT_EQ(ResourceIds(), (std::vector<u32>{a}));
  EXPECT_EQ(T().resources().count(), 1u);

  // In use with an engine object: unloading refuses, the list stays.
  ResourceNamed("barrel");
  R(ResourceWithId(a)).kind2_object() = 0x7000;
  R(ResourceWithId(a)).kind() = kResourceKind2;
  EXPECT_EQ(CallThiscall(kReleaseAll, table), 0u);
  EXPECT_EQ(T().resources().count(), 2u);
  R(ResourceWithId(a)).use_count() = 0;
  R(ResourceWithId(a)).flags() = kResourceBorrowed;
  EXPECT_EQ(CallThiscall(kReleaseAll, table), 1u);
  EXPECT_EQ(T().resources().count(), 0u);
  EXPECT_TRUE(ResourceIds().empty());
}

TEST_F(TableOperations, ObjectTableReadResourcesReadsAChunkOfAMemoryStream) {
  folder = PlantText("d:\\anims\\");
  const std::vector<u8> crate = Record("crate", 0x2800010);
  const std::vector<u8> box = Record("box", 0x2800012);
  const u32 stream = OpenRead(ChunkBytes()
                                  .Chunk(3, std::vector<u8>(8, 0))
                                  .Open(kResourceChunk)
                                  .Word(2)
                                  .Bytes(crate)
                                  .Bytes(box)
                                  .Close()
                                  .bytes());
  EXPECT_EQ(CallThiscall(kReadResources, table, stream, folder, 1u), 1u);
  Close(stream);
  EXPECT_EQ(ResourceIds(), (std::vector<u32>{0x2800012, 0x2800010}));
  EXPECT_EQ(log, (std::vector<std::string>(2, "read in d:\\anims\\")));
  EXPECT_EQ(destroyed.size(), 2u);

  // A failed record counts, the others are kept.
  log.clear();
  const u32 bad = OpenRead(ChunkBytes()
                               .Open(kResourceChunk)
                               .Word(2)
                               .Bytes(Record("bad", 0x2800020))
                               .Bytes(Record("barrel", 0x2800022))
                               .Close()
                               .bytes());
  EXPECT_EQ(CallThiscall(kReadResources, table, bad, folder, 1u), 0u);
  Close(bad);
  EXPECT_EQ(ResourceIds().front(), 0x2800022u);
  EXPECT_EQ(ResourceIds().size(), 3u);
}

TEST_F(TableOperations, ObjectTableReadResourcesReadsNoMoreRecordsThanTheChunkHolds) {
  folder = PlantText("d:\\");
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    u32 reads;
  };
  const std::vector<u8> one = Record("crate", 0x2800010);
  const Case cases[] = {
      {"a count of 5 over two records",
       ChunkBytes().Open(kResourceChunk).Word(5).Bytes(one).Bytes(one).Close().bytes(), 2},
      {"a count of 2^32 - 1 over one",
       ChunkBytes().Open(kResourceChunk).Word(0xFFFFFFFF).Bytes(one).Close().bytes(), 1},
      {"an empty chunk", ChunkBytes().Open(kResourceChunk).Close().bytes(), 0},
      {"no chunk", ChunkBytes().Chunk(3, one).bytes(), 0},
      {"a payload under 4 bytes", ChunkBytes().Chunk(kResourceChunk, std::vector<u8>(3, 1)).bytes(),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    const u32 stream = OpenRead(c.bytes);
    EXPECT_EQ(CallThiscall(kReadResources, table, stream, folder, 1u), 0u);
    Close(stream);
    EXPECT_EQ(log.size(), c.reads);
  }
}

TEST_F(TableOperations, ObjectTableReadResourcesStopsAtTheEndOfTheStream) {
  folder = PlantText("d:\\");
  // The chunk's length promises a million records where the stream holds one.
  std::vector<u8> bytes = ChunkBytes()
                              .Open(kResourceChunk)
                              .Word(1000000)
                              .Bytes(Record("crate", 0x2800010))
                              .Close()
                              .bytes();
  const u32 promised = 4 + 68 * 1000000;
  std::memcpy(bytes.data() + 4, &promised, 4);
  const u32 stream = OpenRead(bytes);
  EXPECT_EQ(CallThiscall(kReadResources, table, stream, folder, 1u), 0u);
  Close(stream);
  // The record there, then the one the stream ends inside.
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(ResourceIds(), (std::vector<u32>{0x2800010}));
}

TEST_F(TableOperations, ObjectTableReadRaisesTheAllocatorsPastWhatItRead) {
  folder = PlantText("d:\\base\\");
  highest_handle = 0x2000040;
  const u32 stream = OpenRead(ChunkBytes()
                                  .Open(kResourceChunk)
                                  .Word(2)
                                  .Bytes(Record("crate", 0x2800030))
                                  .Bytes(Record("box", 0x2800014))
                                  .Close()
                                  .bytes());
  EXPECT_EQ(CallThiscall(kRead, table, stream), 1u);
  Close(stream);
  EXPECT_EQ(log, (std::vector<std::string>{"load set", "load objects", "read in d:\\base\\",
                                           "read in d:\\base\\", "read objects d:\\base\\ 1"}));
  EXPECT_EQ(ResourceNamed("barrel"), 0x2800032u) << "above every id read";
  log.clear();
  folder = PlantText("d:\\");
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 1u, 0u), 0x2000042u)
      << "above every handle read";

  // Not loaded: no resource set to drop; a failed object read fails the read.
  log.clear();
  T().load_state() = 1;
  read_answer = 0;
  const u32 empty = OpenRead(ChunkBytes().Open(kResourceChunk).Word(0).Close().bytes());
  EXPECT_EQ(CallThiscall(kRead, table, empty), 0u);
  Close(empty);
  EXPECT_EQ(log.front(), "load objects");
  EXPECT_THROW(CallThiscall(kRead, table, 0u), testing::GuestAssertion);
}

TEST_F(TableOperations, ObjectTableWriteWritesTheObjectsOnlyAfterTheResources) {
  T().load_state() = 1;
  EXPECT_EQ(CallThiscall(kWrite, table, 0x7000u), 1u);
  EXPECT_EQ(log,
            (std::vector<std::string>{"load objects", "write resources 1", "write objects 1"}));
  log.clear();
  write_answer = 0;
  EXPECT_EQ(CallThiscall(kWrite, table, 0x7000u), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"write resources 1"}));
}

TEST_F(TableOperations, ObjectTableCreateObjectJoinsTheFolderAndNameThatFit) {
  folder = PlantText("d:\\models\\");
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 1u, 0u), 0x2000002u);
  EXPECT_EQ(log, (std::vector<std::string>{"copy 256", "append 32",
                                           "load crate d:\\models\\crate d:\\level\\ 25088 1",
                                           "insert crate 33554434 1"}));
  EXPECT_EQ(destroyed.size(), 1u);

  // 250 characters and "crate" fill the 255 and the terminator; one more does not.
  log.clear();
  folder = PlantText(std::string(250, 'f'));
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 0u, 0u), 0x2000004u);
  folder = PlantText(std::string(251, 'f'));
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 0u, 0u), kNoHandle);
  EXPECT_EQ(log.size(), 4u) << "the long one loads nothing";
  EXPECT_EQ(destroyed.size(), 3u);

  log.clear();
  folder = PlantText("d:\\");
  model_answer = 0;
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 0u, 0u), kNoHandle);
  EXPECT_EQ(log.size(), 3u) << "nothing inserted";
  EXPECT_EQ(CallThiscall(kCreate, table, 0u, 0u, 0u), kNoHandle);
  Scene().world_holder() = 0;
  EXPECT_EQ(CallThiscall(kCreate, table, PlantText("crate"), 0u, 0u), kNoHandle);
  EXPECT_EQ(destroyed.size(), 5u);
}

TEST_F(TableOperations, ObjectTableCreateObjectFromStreamGivesTheHandleBeforeTheLoad) {
  EXPECT_EQ(CallThiscall(kCreateFromStream, table, 0x7000u, 1u, 0u), 0x2000002u);
  EXPECT_EQ(log, (std::vector<std::string>{"stream 28672 0 25088 1 handle 33554434",
                                           "insert  33554434 1"}));
  model_answer = 0;
  EXPECT_EQ(CallThiscall(kCreateFromStream, table, 0x7000u, 1u, 0u), kNoHandle);
  E().Store<u32>(kWorldRootPointer.address, 0);
  EXPECT_EQ(CallThiscall(kCreateFromStream, table, 0x7000u, 1u, 0u), kNoHandle);
  EXPECT_EQ(destroyed.size(), 2u) << "no temporary without a world";
  EXPECT_THROW(CallThiscall(kCreateFromStream, table, 0u, 1u, 0u), testing::GuestAssertion);
}

TEST_F(TableOperations, ObjectTableAddAllToWorldTriesEveryObject) {
  ListObject(0x6001);
  ListObject(0x6666);  // refuses
  ListObject(0x6002);
  EXPECT_EQ(CallThiscall(kAddAll, table), 0u);
  EXPECT_EQ(log, (std::vector<std::string>(3, "add 25088")));
  Scene().world_holder() = 0;
  EXPECT_EQ(CallThiscall(kAddAll, table), 0u);
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(TableOperations, ObjectTableUpdateObjectsUpdatesTheVisibleOnesWithTheFrameTime) {
  E().Store<u32>(kUpdateTimeGuard, 0);
  E().Store<u32>(kUpdatePreviousTime, 0xAAAA);
  E().Store<u32>(kUpdateCurrentTime, 0xBBBB);
  Scene().previous_time() = 1000;
  Scene().time() = 3500;
  T().load_state() = 1;
  EXPECT_EQ(CallThiscall(kUpdate, table), 0u);
  E().Store<u32>(kWorldRootPointer.address, 0);
  T().load_state() = 2;
  EXPECT_EQ(CallThiscall(kUpdate, table), 0u);
  EXPECT_EQ(E().Load<u32>(kUpdateTimeGuard), 0u);
  EXPECT_EQ(E().Load<u32>(kUpdatePreviousTime), 0xAAAAu) << "the statics untouched";
  EXPECT_EQ(E().Load<u32>(kUpdateCurrentTime), 0xBBBBu);
  E().Store<u32>(kWorldRootPointer.address, scene);

  const u32 always = ListObject(0x6001);
  ListObject(0x6002);  // visible
  ListObject(0x6003);  // not visible
  CallThiscall(sym::game::ObjectListInsertBefore.address, T().objects().Address(), 0u,
               u32{T().objects().first()}, u32{0});  // a null element, skipped
  flag4[always] = 4;
  visible[0x6002] = 1;
  visible[0x6001] = 1;
  EXPECT_EQ(CallThiscall(kUpdate, table), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"update 24578 25344 2.500000",
                                           "update 24577 25344 2.500000"}));
  EXPECT_EQ(E().Load<u32>(kUpdateTimeGuard), 3u);
  EXPECT_EQ(E().Load<u32>(kUpdatePreviousTime), 3500u);

  // A clock that went back gives the difference taken unsigned; no camera gives 0.
  log.clear();
  Scene().time() = 3400;
  Scene().previous_time() = 0;
  Scene().camera_holder() = 0;
  EXPECT_EQ(CallThiscall(kUpdate, table), 1u);
  const f32 dt = static_cast<f32>(4294967196.0 * 0.001);
  EXPECT_EQ(log[0], "update 24578 0 " + std::to_string(dt));
  EXPECT_GT(dt, 4294966.0f);
}

}  // namespace
}  // namespace qv::game
