// Resource records: the kind by file name, the name's 32 characters, the kind-16 file
// read, the unload cases, the stream record read and write, the path that does not fit,
// and the destructors.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game::resources_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Each entry is called by its guest address through CallThiscall, so the first argument after the
// address is the record itself.
constexpr u32 kLoad = sym::game::ResourceLoad.address;
constexpr u32 kUnload = sym::game::ResourceUnload.address;
constexpr u32 kRead = sym::game::ResourceRead.address;
constexpr u32 kWrite = sym::game::ResourceWrite.address;

using Plain1 = Fake<u32(u32)>;

// The record and the kind-2 loader's fake live as long as one test, so a test sets up its case by
// storing to the record's fields and to kind2_answer before it calls an entry.
class Resources : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The file name endings are texts in guest memory, so they must stand there before the first
    // load. Lower and upper case are two separate texts.
    PlantTextAt(kKind2TextA, ".anm");
    PlantTextAt(kKind2TextB, ".ANM");
    PlantTextAt(kKind16TextA, ".key");
    PlantTextAt(kKind16TextB, ".KEY");
    PlantTextAt(kEmptyPathText, "");
    record = PlantRecord<Resource>().address;
    // The lambda reads kind2_answer when it is called, so a test can turn later loads into
    // failures without planting the fake again. The 512-character limit is above the 256-byte
    // path, so a path that came through too long would show.
    read_kind2.emplace(sym::game::LoadHierarchyAnimationByName.address, [this](Env& g, u32 path) {
      kind2_paths.push_back(ReadGuestCString(g.mem, path, 512));
      return kind2_answer;
    });
  }
  void TearDown() override {
    // Members are destroyed only after TearDown, so the fake is taken out by hand while the base
    // fixture still stands.
    read_kind2.reset();
    GameFixture::TearDown();
  }

  // Gives a view over guest memory and not a snapshot: a store through the temporary, as in
  // R().kind() = 0, reaches the record.
  Resource R() { return env()[Guest<Resource>{record}]; }
  std::string Text(u32 address, u32 limit = 512) { return ReadGuestCString(mem, address, limit); }
  // Reads exactly n bytes and does not stop at a zero, which a name without a terminator needs.
  std::string Bytes(u32 address, u32 n) {
    std::string out(n, '\0');
    for (u32 i = 0; i < n; ++i) out[i] = static_cast<char>(env().Load<u8>(address + i));
    return out;
  }

  u32 record = 0;
  std::vector<std::string> kind2_paths;
  std::optional<Plain1> read_kind2;
  // A nonzero value plays the loaded object; 0 plays a loader that failed.
  u32 kind2_answer = 0x5000;
};

TEST_F(Resources, ResourceLoadTellsTheKindByTheFileName) {
  struct Case {
    const char* path;
    u32 result;
    u32 kind;
  };
  const Case cases[] = {
      {"clips\\walk.key.anm", 1, 2},  // both kinds' texts: kind 2
      {"clips\\walk.ANM", 1, 2},
      {"clips\\walk.bin", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The record is emptied before each row. Otherwise the .bin row would find the 2 left by the
    // row before it and could not show that an unknown ending sets no kind.
    R().kind() = 0;
    R().kind2_object() = 0;
    EXPECT_EQ(CallThiscall(kLoad, record, PlantText("walk"), PlantText(c.path)), c.result);
    EXPECT_EQ(R().kind(), c.kind);
    if (c.result != 0) {
      EXPECT_EQ(R().kind2_object(), 0x5000u);
      EXPECT_EQ(Text(R().name().Address()), "walk");
    }
  }
  // Three rows but two paths: the .bin row never reached the loader.
  EXPECT_EQ(kind2_paths.size(), 2u);
  EXPECT_EQ(CallThiscall(kLoad, record, 0u, PlantText("a.anm")), 0u) << "no name";
  // The record is emptied again and the loader now fails, so a kind of 2 afterwards could come
  // only from this call.
  kind2_answer = 0;
  R().kind2_object() = 0;
  R().kind() = 0;
  EXPECT_EQ(CallThiscall(kLoad, record, PlantText("x"), PlantText("a.anm")), 0u);
  EXPECT_EQ(R().kind(), 0u) << "a failed loader sets no kind";
}

// The name takes bytes 8 to 39 of the record and the kind follows at 40. Copying all 40 characters
// would run 8 bytes past the name, and a terminator stored after the kind would turn its 2 into 0.
TEST_F(Resources, ResourceLoadKeepsFortyCharactersAsThirtyTwoUnterminated) {
  const std::string name(40, 'n');
  // A value that is neither 0 nor 2 shows that the load stores the whole kind field.
  R().kind() = 0xAB;
  ASSERT_EQ(CallThiscall(kLoad, record, PlantText(name), PlantText("a.anm")), 1u);
  // Text would read on past the 32 characters into the kind's bytes, so the comparison uses Bytes.
  EXPECT_EQ(Bytes(R().name().Address(), 32), name.substr(0, 32));
  EXPECT_EQ(R().kind(), 2u) << "the field after the name is the kind";
}

TEST_F(Resources, ResourceLoadThroughReadKind16FileNormalisesOpensFindsReadsClosesAndFrees) {
  std::vector<std::string> log;
  // A text different from the path passed in, so the fakes can tell by address whether open and
  // release get the normalised path or the caller's.
  const u32 normalised = PlantText("d:\\data\\walk.key");
  Plain1 normalise(sym::game::NormalizePath.address, [&](u32) {
    log.push_back("normalise");
    return normalised;
  });
  // Captured by reference: setting it to 0 further down makes the same fake refuse to open.
  u32 opened = 0x7000;
  Fake<u32(u32, u32, u32)> open(sym::game::StreamOpen.address, [&](u32 type, u32 access, u32 name) {
    log.push_back("open " + std::to_string(type) + " " + std::to_string(access) +
                  (name == normalised ? " normalised" : " other"));
    return opened;
  });
  // Size and version are logged as one sum, which is 0 when both are 0.
  Fake<u32(u32, u32, u32, u32)> find(
      sym::game::StreamFindChunk.address, [&](u32, u32 type, u32 size, u32 version) {
        log.push_back("find " + std::to_string(type) + " " + std::to_string(size + version));
        return 1u;
      });
  Plain1 read(sym::game::DeltaAnimationStreamRead.address, [&](u32 stream) {
    log.push_back(stream == opened ? "read" : "read other");
    return 0x8000u;
  });
  Fake<u32(u32, u32)> close(sym::game::StreamClose.address, [&](u32, u32) {
    log.push_back("close");
    return 1u;
  });
  Fake<void(u32)> release(sym::game::ReleaseIfSet.address, [&](u32 block) {
    log.push_back(block == normalised ? "release" : "release other");
  });
  // Goes in through ResourceLoad, so one call covers both the choice of kind 16 by the ending and
  // the file read whose object lands in kind16_object.
  EXPECT_EQ(CallThiscall(kLoad, record, PlantText("walk"), PlantText("walk.key")), 1u);
  EXPECT_EQ(R().kind(), 16u);
  EXPECT_EQ(R().kind16_object(), 0x8000u);
  EXPECT_EQ(log, (std::vector<std::string>{"normalise", "open 2 1 normalised", "find 30 0", "read",
                                           "close", "release"}));
  log.clear();
  // With no stream there is nothing to find, read or close, but the normalised path must still be
  // released or each failed open would leak it.
  opened = 0;
  EXPECT_EQ(CallCdecl(sym::game::ReadKind16File.address, PlantText("walk.key")), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"normalise", "open 2 1 normalised", "release"}));
  EXPECT_THROW(CallCdecl(sym::game::ReadKind16File.address, 0u), testing::GuestAssertion);
}

// Each row sets the whole state that decides an unload, runs it once and checks the answer and
// what is left. A use count of 1 refuses with 0, while flags of 1 answer 1 and leave the object
// alone.
TEST_F(Resources, ResourceUnloadCases) {
  struct Case {
    const char* what;
    u32 kind, kind2, kind16, uses, flags;
    // The two destroyers report in opposite senses: for kind 2 a nonzero answer is success, for
    // kind 16 success is 0. Treating them alike would clear a record whose object was refused, or
    // keep one whose object is gone.
    u32 destroy_answer;
    u32 result;
    // Tells whether kind, id and both object fields must be 0 afterwards.
    bool cleared;
  };
  const Case cases[] = {
      {"nothing loaded", 0, 0, 0, 3, 0, 0, 1, false},
      {"in use", 2, 0x5000, 0, 1, 0, 1, 0, false},
      {"borrowed", 2, 0x5000, 0, 0, 1, 1, 1, false},
      {"kind 2 destroyed", 2, 0x5000, 0, 0, 0, 1, 1, true},
      {"kind 2 refused", 2, 0x5000, 0, 0, 0, 0, 0, false},
      {"kind 16 destroyed (0)", 16, 0, 0x6000, 0, 0, 0, 1, true},
      {"kind 16 refused", 16, 0, 0x6000, 0, 0, 5, 0, false},
      {"kind 2 without its object", 2, 0, 0x6000, 0, 0, 0, 0, false},
  };
  u32 answer = 0;
  // Both destroyers write to this one list, so its order covers both kinds.
  std::vector<u32> destroyed;
  Plain1 destroy2(sym::game::AnimationDestroy.address, [&](u32 object) {
    destroyed.push_back(object);
    return answer;
  });
  Plain1 destroy16(sym::game::KeyTableDestroy.address, [&](u32 object) {
    destroyed.push_back(object);
    return answer;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Resource r = R();
    r.kind() = c.kind;
    r.kind2_object() = c.kind2;
    r.kind16_object() = c.kind16;
    r.use_count() = c.uses;
    r.flags() = c.flags;
    // A nonzero id in each row makes its clearing visible.
    r.id() = 0x2800002;
    answer = c.destroy_answer;
    EXPECT_EQ(CallThiscall(kUnload, record, 1u), c.result);
    if (c.cleared) {
      EXPECT_EQ(r.kind(), 0u);
      EXPECT_EQ(r.id(), 0u);
      EXPECT_EQ(r.kind2_object() + r.kind16_object(), 0u);
    } else {
      EXPECT_EQ(r.kind(), c.kind) << "the engine object and kind stay";
      EXPECT_EQ(r.kind2_object(), c.kind2);
    }
    // This holds for the first row alone: with no object of either kind, the leftover use count of
    // 3 is set back to 0.
    if (c.kind2 == 0 && c.kind16 == 0) {
      EXPECT_EQ(r.use_count(), 0u);
    }
  }
  // Four of the eight rows reach a destroyer, two per kind. The empty, used and borrowed rows do
  // not, nor does the row whose kind is 2 while only the kind-16 field is set.
  EXPECT_EQ(destroyed, (std::vector<u32>{0x5000, 0x5000, 0x6000, 0x6000}));
}

TEST_F(Resources, ResourceReadSetsTheRecordAndLoadsFromTheDirectory) {
  // The stream record is 32 bytes of name, 32 bytes of second name and the id at 64, which makes
  // 68 bytes.
  const u32 in = PlantRecord<ResourceStreamRecord>().address;
  WriteGuestCString(env(), in, "run.anm");
  WriteGuestCString(env(), in + 32, "second");
  env().Store<u32>(in + 64, 0x2800004);
  EXPECT_EQ(CallThiscall(kRead, record, in, 0u, PlantText("d:\\lvl\\")), 1u);
  EXPECT_TRUE(kind2_paths.empty()) << "load 0 loads nothing";
  EXPECT_EQ(Text(R().name().Address()), "run.anm");
  EXPECT_EQ(Text(R().second_name().Address()), "second");
  EXPECT_EQ(R().id(), 0x2800004u);
  EXPECT_EQ(CallThiscall(kRead, record, in, 1u, PlantText("d:\\lvl\\")), 1u);
  EXPECT_EQ(kind2_paths, (std::vector<std::string>{"d:\\lvl\\run.anm"}));
  kind2_answer = 0;
  // The successful load above left 0x2800004 and 0x5000 here. Without clearing them, the id check
  // below could not tell an untouched id from one newly set.
  R().id() = 0;
  R().kind2_object() = 0;
  EXPECT_EQ(CallThiscall(kRead, record, in, 1u, PlantText("d:\\lvl\\")), 0u);
  EXPECT_EQ(R().id(), 0u) << "a failed load sets no id";
}

// The limit counts the terminator: 249 + 6 + 1 = 256 just fits, while 250 + 6 + 1 = 257 is one too
// many. At 256 and 300 the directory alone already leaves no room.
TEST_F(Resources, ResourceReadRefusesADirectoryAndNameBeyondThePath) {
  const u32 in = PlantRecord<ResourceStreamRecord>().address;
  WriteGuestCString(env(), in, "ab.anm");  // 6 characters
  struct Case {
    u32 directory_length;
    u32 result;
  };
  for (const Case c : {Case{249, 1}, Case{250, 0}, Case{256, 0}, Case{300, 0}}) {
    SCOPED_TRACE(c.directory_length);
    kind2_paths.clear();
    R().kind2_object() = 0;
    const std::string directory(c.directory_length, 'd');
    EXPECT_EQ(CallThiscall(kRead, record, in, 1u, PlantText(directory)), c.result);
    if (c.result != 0) {
      ASSERT_EQ(kind2_paths.size(), 1u);
      // The whole path must arrive, so at the largest length that fits no character is lost.
      EXPECT_EQ(kind2_paths[0], directory + "ab.anm");
    } else {
      EXPECT_TRUE(kind2_paths.empty()) << "nothing is loaded from a cut path";
    }
  }
}

TEST_F(Resources, ResourceWriteWritesTheRecordAndEachEngineObjectOncePerName) {
  // The bytes are copied during the call, so the checks do not depend on the caller's buffer
  // outliving it.
  std::vector<std::vector<u8>> written;
  u32 write_answer = 0x7000;
  Fake<u32(u32, u32, u32)> stream_write(sym::game::StreamWrite.address,
                                        [&](Env& g, u32 stream, u32 buffer, u32 size) {
                                          std::vector<u8> bytes(size);
                                          for (u32 i = 0; i < size; ++i)
                                            bytes[i] = g.Load<u8>(buffer + i);
                                          written.push_back(bytes);
                                          // Success answers the stream itself and failure answers
                                          // 0.
                                          return write_answer != 0 ? stream : 0;
                                        });
  // Two records of one name: the table finds the earlier one for the second only.
  const u32 other = PlantRecord<Resource>().address;
  // Only the second record's id finds an earlier record of the same name. For the first record the
  // answer is 0, so its object is the one to be written.
  Fake<u32(u32, u32, u32), Convention::kThiscall> before(
      sym::game::ObjectTableFindResourceBefore.address,
      [&](u32, u32 id, u32 n) { return id == 0x2800004 && n == 0 ? record : 0u; });
  std::vector<u32> objects_written;
  Fake<u32(u32, u32), Convention::kThiscall> write_object(
      sym::game::ClipResourceWriteAnimation.address, [&](u32 self, u32) {
        objects_written.push_back(self);
        return 1u;
      });
  // Offsets 8, 52 and, below, 88 are the name, the second name and the id of the 92-byte record.
  for (const u32 r : {record, other}) {
    WriteGuestCString(env(), r + 8, "run.anm");
    WriteGuestCString(env(), r + 52, "second");
  }
  R().id() = 0x2800002;
  env().Store<u32>(other + 88, 0x2800004);
  const u32 table = 0x9000;
  EXPECT_EQ(CallThiscall(kWrite, record, 0x7000u, 0u, table), 1u);
  EXPECT_EQ(CallThiscall(kWrite, other, 0x7000u, 0u, table), 1u);
  // The second record shares the first one's name, so its engine object is not written again,
  // though its 68-byte record still is.
  EXPECT_EQ(objects_written, (std::vector<u32>{record}));
  ASSERT_EQ(written.size(), 2u);
  ASSERT_EQ(written[0].size(), 68u);
  // The explicit length of 8 keeps the terminator in the comparison; without it the text would end
  // at 7 characters.
  EXPECT_EQ(std::string(written[0].begin(), written[0].begin() + 8), std::string("run.anm\0", 8));
  EXPECT_EQ(std::string(written[0].begin() + 32, written[0].begin() + 38), "second");
  // The id is put together from its bytes, lowest first, as it lies in the stream.
  EXPECT_EQ(written[0][64] | written[0][65] << 8 | written[0][66] << 16 | written[0][67] << 24,
            0x2800002);
  write_answer = 0;
  EXPECT_EQ(CallThiscall(kWrite, record, 0x7000u, 0u, table), 0u);
  // The count stays at the two lookups of the successful writes, so a failed write returns before
  // the table is asked.
  EXPECT_EQ(before.calls().size(), 2u) << "a failed record write looks for nothing";
}

TEST_F(Resources, DestroyKind2WriteKind2ObjectWriteKind16ObjectAssertAndPassTheEnginesAnswer) {
  // Three different answers, 7, 3 and 4, show that each entry passes on the result of its own
  // engine call.
  Plain1 destroy(sym::game::AnimationDestroy.address, [](u32) { return 7u; });
  Fake<u32(u32, u32)> write2(sym::game::AnimationStreamWrite.address, [](u32, u32) { return 3u; });
  Fake<u32(u32, u32)> write16(sym::game::DeltaAnimationStreamWrite.address,
                              [](u32, u32) { return 4u; });
  EXPECT_EQ(CallCdecl(sym::game::DestroyKind2.address, 0x5000u), 7u);
  EXPECT_THROW(CallCdecl(sym::game::DestroyKind2.address, 0u), testing::GuestAssertion);
  EXPECT_EQ(CallCdecl(sym::game::WriteKind2Object.address, 0x5000u, 0x7000u), 3u);
  EXPECT_EQ(CallCdecl(sym::game::WriteKind16Object.address, 0x6000u, 0x7000u), 4u);
  for (const u32 entry :
       {sym::game::WriteKind2Object.address, sym::game::WriteKind16Object.address}) {
    EXPECT_THROW(CallCdecl(entry, 0u, 0x7000u), testing::GuestAssertion);
    EXPECT_THROW(CallCdecl(entry, 0x5000u, 0u), testing::GuestAssertion);
  }
  // The count of two comes from the valid calls alone: a null object or stream asserts before the
  // engine is reached.
  EXPECT_EQ(write2.calls().size() + write16.calls().size(), 2u);
}

TEST_F(Resources, ResourceDeleteResourceDestroyElementBaseInit) {
  std::vector<u32> base_vtables;
  // Plays the base destructor: it notes the vtable it finds, then leaves the base one behind. The
  // noted value shows what the deleting entry stored before the call.
  Fake<u32(u32), Convention::kThiscall> base(sym::game::ResourceBaseDestroy.address,
                                             [&](Env& g, u32 self) {
                                               base_vtables.push_back(g.Load<u32>(self));
                                               g.Store<u32>(self, kElementBaseVtable.address);
                                               return self;
                                             });
  Env g = env();
  for (const u32 entry :
       {sym::game::ResourceDelete.address, sym::game::ResourceDeleteCopy.address}) {
    for (const u32 flags : {0u, 1u}) {
      const u32 block = g.Call(sym::game::CrtOperatorNew, 92);
      EXPECT_EQ(CallThiscall(entry, block, flags), block);
      // Flags of 1 free the block after destruction; flags of 0 leave it to the caller.
      EXPECT_EQ(LiveBlocks(), flags != 0 ? 0u : 1u);
      if (flags == 0) {
        // The block may be read only while it is still allocated, hence inside the flags 0 branch.
        // It is then freed by hand so that the next round counts from zero.
        EXPECT_EQ(g.Load<u32>(block), kElementBaseVtable.address);
        g.Call(sym::game::CrtOperatorDelete, block);
      }
    }
  }
  // Two entries times two flag values make four calls, and each must put the record's own vtable
  // in place before the base destructor runs.
  EXPECT_EQ(base_vtables, std::vector<u32>(4, kResourceVtable.address));
  EXPECT_EQ(CallThiscall(sym::game::ElementBaseInit.address, record), record);
  EXPECT_EQ(R().vtable(), kElementBaseVtable.address);
}

}  // namespace
}  // namespace qv::game::resources_test
