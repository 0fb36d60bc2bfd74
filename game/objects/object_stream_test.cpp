// One object's stream record and the table's object chunk: a table of three objects (two
// sharing a model name) and two clips written to a memory stream and read back into a new
// table in reverse order with the same handles, one model for the shared name; the empty
// model name that takes the second; chunks of size 0, of count 0 and of a count larger than
// the chunk holds.

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/table_fixture.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/game/objects.h"

namespace qv::game::object_stream_test {
namespace {

using qv::testing::ChunkBytes;
using testing::Fake;
using testing::TableFixture;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;

constexpr u32 kWorld = 0x6200;
constexpr u32 kObjectChunk = 0x26AA604;
constexpr u32 kStreamRead = sym::game::StreamRead.address;
constexpr u32 kStreamWrite = sym::game::StreamWrite.address;

u32 Word(const std::vector<u8>& bytes, size_t at) {
  u32 w = 0;
  std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

std::vector<u8> StateRecord(const std::string& name, const std::string& second, u32 handle) {
  std::vector<u8> bytes(848, 0);
  std::memcpy(bytes.data() + 368, name.data(), name.size());
  std::memcpy(bytes.data() + 512, second.data(), second.size());
  std::memcpy(bytes.data() + 844, &handle, 4);
  return bytes;
}

class ObjectStreams : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    PlantScene(kWorld);
    T().load_state() = 2;
    fakes.emplace(this);
  }
  void TearDown() override {
    fakes.reset();
    TableFixture::TearDown();
  }
  ObjectState S(u32 at) { return E()[Guest<ObjectState>{at}]; }
  u32 ReadTable(u32 into, const std::vector<u8>& bytes) {
    const u32 stream = OpenRead(bytes);
    const u32 read =
        CallThiscall(sym::game::ObjectTableStreamRead.address, into, stream, 0x6600u, 1u, 0u);
    CallCdecl(sym::game::StreamClose.address, stream, 0u);
    return read;
  }

  std::vector<std::string> log;
  struct Fakes {
    explicit Fakes(ObjectStreams* owner) : t(owner) {}
    ObjectStreams* t;
    Method0 construct{sym::game::ObjectConstruct.address, [t = t](Env& g, u32 self) {
                        std::memset(g.mem + self, 0, Object::kSize);
                        t->O(self).vtable() = t->object_vtable;
                        return self;
                      }};
    Method0 destroy{sym::game::ObjectDestroy.address, [t = t](u32) {
                      t->log.push_back("destroy temporary");
                      return 0u;
                    }};
    Method0 record_init{sym::game::ObjectStateConstruct.address, [](Env& g, u32 self) {
                          std::memset(g.mem + self, 0, ObjectState::kSize);
                          return self;
                        }};
    Fake<void(u32, u32), Convention::kThiscall> fill{
        sym::game::ObjectSaveState.address, [t = t](Env& g, u32 self, u32 record) {
          std::memcpy(g.mem + t->S(record).model_name().Address(),
                      g.mem + t->O(self).model_name().Address(), 32);
          t->S(record).handle() = u32{t->O(self).handle()};
        }};
    Fake<void(u32)> fix_order{sym::game::ObjectStateFromLittleEndian.address, [](u32) {}};
    Fake<void(u32), Convention::kThiscall> reset{sym::game::ObjectReset.address,
                                                 [t = t](u32 self) { t->O(self).model() = 0; }};
    Fake<u32(u32, u32, u32, u32), Convention::kThiscall> create{
        sym::game::ObjectCreateModelFromStream.address,
        [t = t](Env& g, u32 self, u32 stream, u32 world, u32) {
          EXPECT_EQ(world, kWorld);
          const u32 word = t->Allocate(4);
          g.Call(GuestFn<u32(u32, u32, u32)>{kStreamRead}, stream, word, 4u);
          t->O(self).model() = g.Load<u32>(word);
          t->log.push_back("model " + std::to_string(t->O(self).model()));
          return u32{t->O(self).model()};
        }};
    Method1 release{sym::game::ObjectRelease.address, [t = t](u32 self, u32) {
                      t->log.push_back("release");
                      t->O(self).model() = 0;
                      return 1u;
                    }};
    Fake<u32(u32, u32, u32), Convention::kThiscall> copy_from{
        sym::game::ObjectCopyFrom131F2.address, [t = t](u32 self, u32 other, u32) {
          t->log.push_back("copy " + t->Text(t->O(other).model_name().Address()));
          t->O(self).model() = u32{t->O(other).model()};
          return 1u;
        }};
    Fake<u32(u32, u32, u32, u32, u32, u32, u32), Convention::kThiscall> apply{
        sym::game::ObjectRestoreState.address,
        [t = t](Env& g, u32 self, u32 record, u32 model, u32, u32, u32 world, u32 owner) {
          EXPECT_EQ(model, u32{t->O(self).model()});
          EXPECT_EQ(world, kWorld);
          (void)owner;
          std::memcpy(g.mem + t->O(self).model_name().Address(),
                      g.mem + t->S(record).model_name().Address(), 32);
          t->O(self).handle() = u32{t->S(record).handle()};
          return t->Text(t->S(record).model_name().Address()) == "bad" ? 0u : 1u;
        }};
    Method1 write_model{
        sym::game::ObjectWriteModel.address, [t = t](Env& g, u32 self, u32 stream) {
          const u32 word = t->Allocate(4);
          g.Store<u32>(word, t->O(self).model());
          return g.Call(GuestFn<u32(u32, u32, u32)>{kStreamWrite}, stream, word, 4u) != 0 ? 1u : 0u;
        }};
    Fake<void(u32), Convention::kThiscall> on_insert{sym::game::ObjectAfterInsert.address,
                                                     [](u32) {}};
    Fake<u32(u32, u32, u32, u32), Convention::kThiscall> clip_write{
        sym::game::ResourceWrite.address, [t = t](Env& g, u32 clip, u32 stream, u32, u32) {
          const u32 record = t->Allocate(68);
          std::memcpy(g.mem + record, g.mem + t->R(clip).name().Address(), 32);
          g.Store<u32>(record + 64, t->R(clip).id());
          return g.Call(GuestFn<u32(u32, u32, u32)>{kStreamWrite}, stream, record, 68u) != 0 ? 1u
                                                                                             : 0u;
        }};
  };
  std::optional<Fakes> fakes;
};

TEST_F(ObjectStreams, ATableIsWrittenWithOneModelPerNameAndReadBackInReverseOrder) {
  AddObject("rock", 0x2000002, 0xA1);
  AddObject("tree", 0x2000004, 0xB1);
  AddObject("rock", 0x2000006, 0xC1);
  AddClip("walk.anm", "walk", 0x2800002);
  AddClip("run.anm", "run", 0x2800004);
  const u32 stream = OpenWrite();
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableWriteClips.address, table, stream, 1u), 1u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableStreamWrite.address, table, stream, 1u), 1u);
  const std::vector<u8> bytes = CloseWrite(stream);
  // The clip chunk: header, count, two records.
  ASSERT_GE(bytes.size(), 12u + 4 + 2 * 68);
  EXPECT_EQ(Word(bytes, 0), 0x26AA607u);
  EXPECT_EQ(Word(bytes, 4), 2u * 68 + 4);
  EXPECT_EQ(Word(bytes, 12), 2u);
  EXPECT_EQ(Word(bytes, 16 + 64), 0x2800002u);
  EXPECT_EQ(Word(bytes, 16 + 68 + 64), 0x2800004u);
  // The object chunk: its size counts the records only; a model after rock and tree.
  const size_t objects = 16 + 2 * 68;
  EXPECT_EQ(Word(bytes, objects), kObjectChunk);
  EXPECT_EQ(Word(bytes, objects + 4), 3u * 848 + 4);
  EXPECT_EQ(Word(bytes, objects + 12), 3u);
  size_t at = objects + 16;
  const std::pair<u32, u32> expected[] = {{0x2000002, 0xA1}, {0x2000004, 0xB1}, {0x2000006, 0}};
  for (const auto& [handle, model] : expected) {
    EXPECT_EQ(Word(bytes, at + 844), handle);
    at += 848;
    if (model != 0) {
      EXPECT_EQ(Word(bytes, at), model);
      at += 4;
    }
  }
  EXPECT_EQ(at, bytes.size()) << "one model for the shared name";

  const u32 other = NewTable();
  log.clear();
  EXPECT_EQ(ReadTable(other, bytes), 1u);
  const ObjectList list = E()[Guest<ObjectTable>{other}].objects();
  EXPECT_EQ(Handles(list), (std::vector<u32>{0x2000006, 0x2000004, 0x2000002}));
  std::vector<u32> models;
  for (const u32 p : Payloads(list)) models.push_back(O(p).model());
  EXPECT_EQ(models, (std::vector<u32>{0xA1, 0xB1, 0xA1})) << "the second rock copies the first";
  EXPECT_EQ(log,
            (std::vector<std::string>{"model 161", "model 177", "copy rock", "destroy temporary"}));
  EXPECT_EQ(u32{E()[Guest<ObjectTable>{other}].cache()[3]}, Payloads(list)[0]);
  CallThiscall<void>(sym::game::ObjectListRemoveAll.address, list.Address());
}

TEST_F(ObjectStreams, WritingNeedsALoadedTable) {
  T().load_state() = 1;
  const u32 stream = OpenWrite();
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableStreamWrite.address, table, stream, 1u), 0u);
  EXPECT_TRUE(CloseWrite(stream).empty());
}

TEST_F(ObjectStreams, ChunksOfSizeZeroCountZeroAndACountBeyondTheChunk) {
  EXPECT_EQ(ReadTable(table, ChunkBytes().Open(kObjectChunk).Close().bytes()), 0u);
  EXPECT_EQ(ReadTable(table, ChunkBytes().Open(kObjectChunk).Word(0).Close().bytes()), 1u);
  EXPECT_TRUE(Payloads(T().objects()).empty());
  // Two records (one model, the second copies it) declaring a million.
  const std::vector<u8> damaged = ChunkBytes()
                                      .Open(kObjectChunk)
                                      .Word(1000000)
                                      .Bytes(StateRecord("rock", "", 0x2000002))
                                      .Word(0xA1)
                                      .Bytes(StateRecord("rock", "", 0x2000004))
                                      .Close()
                                      .bytes();
  log.clear();
  EXPECT_EQ(ReadTable(table, damaged), 0u);
  EXPECT_EQ(Handles(T().objects()), (std::vector<u32>{0x2000004, 0x2000002}));
  EXPECT_EQ(fakes->record_init.calls().size(), 2u) << "two reads, no more";
  // The chunk's size promising the million too: the reads stop where the stream ends.
  std::vector<u8> promised = damaged;
  const u32 size = 0x7FFFFFF0;
  std::memcpy(promised.data() + 4, &size, 4);
  EXPECT_EQ(ReadTable(table, promised), 0u);
  EXPECT_EQ(fakes->record_init.calls().size(), 5u) << "two reads and the one the stream ends in";
  E().Store<u32>(holder, 0);
  EXPECT_EQ(ReadTable(table, damaged), 0u) << "no world";
}

TEST_F(ObjectStreams, AnEmptyModelNameTakesTheSecondAndAFailedApplyCounts) {
  const std::vector<u8> bytes = ChunkBytes()
                                    .Open(kObjectChunk)
                                    .Word(2)
                                    .Bytes(StateRecord("", "crate", 0x2000002))
                                    .Word(0xD1)
                                    .Bytes(StateRecord("bad", "", 0x2000004))
                                    .Word(0xE1)
                                    .Close()
                                    .bytes();
  EXPECT_EQ(ReadTable(table, bytes), 0u);
  ASSERT_EQ(Payloads(T().objects()).size(), 1u);
  EXPECT_EQ(Text(O(Payloads(T().objects())[0]).model_name().Address()), "crate");
}

TEST_F(ObjectStreams, InsideTheEmbeddingVersionsAModelNotKeptIsReadAndDropped) {
  E()[Guest<WorldRoot>{scene}].level_version() = 0x1000;
  AddObject("rock", 0x2000010, 0xF1);
  const u32 stream =
      OpenRead(ChunkBytes().Bytes(StateRecord("rock", "", 0x2000002)).Word(0xA1).bytes());
  const u32 object = NewObject("", 0);
  EXPECT_EQ(CallThiscall(sym::game::ObjectRead.address, object, stream, 0u, 0u, 0u, kWorld, table),
            1u);
  EXPECT_EQ(log, (std::vector<std::string>{"model 161", "release"}));
  CallCdecl(sym::game::StreamClose.address, stream, 0u);
}

}  // namespace
}  // namespace qv::game::object_stream_test
