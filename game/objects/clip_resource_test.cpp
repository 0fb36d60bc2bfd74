// The clip resource: construction, assignment that shares the animations, the clone, the
// equality that answers 0 for another class, the read inside and outside the level data
// versions that embed animations (a name of no pattern, the borrowed animations of a loaded
// file), the animation word and kind of a load, the writer, and the length.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/chunk_bytes.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/table_fixture.h"
#include "game/records/world_root.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::clip_resource_test {
namespace {

using qv::testing::ChunkBytes;
using testing::Fake;
using testing::TableFixture;

using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;

// Addresses the fakes hand out as animations; the tests compare them and never read through them.
constexpr u32 kHierarchy = 0x7100;
constexpr u32 kKeyTable = 0x7200;

// Lays out one stream record: the file name at 0, the record name at 32 and the handle at 64, 32 +
// 32 + 4 = 68 bytes. The names are copied without a terminator and rely on the zero fill for it,
// so each must stay under 32 characters.
std::vector<u8> Record(const std::string& file, const std::string& name, u32 handle) {
  std::vector<u8> bytes(68, 0);
  std::memcpy(bytes.data(), file.data(), file.size());
  std::memcpy(bytes.data() + 32, name.data(), name.size());
  std::memcpy(bytes.data() + 64, &handle, 4);
  return bytes;
}

class ClipResources : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    // Version() writes through this scene, so it has to be planted before a test sets the level
    // version.
    PlantScene(0x6200);
    // The loader searches file names for these four guest strings, so they must be in place before
    // a clip is read. Each kind has two spellings, tried one after the other.
    PlantTextAt(kKind2TextA, ".anm");
    PlantTextAt(kKind2TextB, ".ANM");
    PlantTextAt(kKind16TextA, ".dlt");
    PlantTextAt(kKind16TextB, ".DLT");
    fakes.emplace(this);
  }
  void TearDown() override {
    fakes.reset();
    TableFixture::TearDown();
  }
  void Version(u32 v) { E()[Guest<WorldRoot>{scene}].level_version() = v; }
  // Uses the real constructor, so each test starts from a clip with its table set and its fields
  // cleared.
  u32 NewInit() {
    const u32 at = Allocate(Resource::kSize);
    EXPECT_EQ(CallThiscall(sym::game::ClipResourceInit.address, at), at);
    return at;
  }
  // Each call opens its own stream at the first byte and closes it whatever the read answered, so
  // one byte vector can serve several reads.
  u32 ReadFrom(u32 clip, const std::vector<u8>& bytes, u32 use_embedded, u32 directory) {
    const u32 stream = OpenRead(bytes);
    const u32 read = CallThiscall(sym::game::ClipResourceRead.address, clip, stream, use_embedded,
                                  table, directory);
    CallCdecl(sym::game::StreamClose.address, stream, 0u);
    return read;
  }

  std::vector<std::string> log;
  // Set to 0 by a test that needs the hierarchy reader to fail.
  u32 hierarchy_answer = kHierarchy;
  struct Fakes {
    explicit Fakes(ClipResources* owner) : t(owner) {}
    // Must stay declared above the fakes: members are initialised in order, and each lambda copies
    // this pointer.
    ClipResources* t;
    Fake<u32(u32)> read_hierarchy{sym::game::AnimationStreamRead.address, [t = t](u32) {
                                    t->log.push_back("read hierarchy");
                                    return t->hierarchy_answer;
                                  }};
    Fake<u32(u32)> read_keys{sym::game::DeltaAnimationStreamRead.address, [t = t](u32) {
                               t->log.push_back("read keys");
                               return kKeyTable;
                             }};
    // Clears both animation words, as the loader expects of a release, but leaves the kind, so a
    // test can see who changes it. The logged number is the force argument.
    Method1 release{sym::game::ResourceUnload.address, [t = t](u32 self, u32 force) {
                      t->log.push_back("release " + std::to_string(force));
                      t->R(self).kind2_object() = 0;
                      t->R(self).kind16_object() = 0;
                      return 1u;
                    }};
    // Takes the place of the last step of a read. Its log line shows the record's file name, the
    // from_file choice and the directory, which is how the tests tell the paths through the read
    // apart.
    Fake<u32(u32, u32, u32, u32), Convention::kThiscall> finish{
        sym::game::ResourceRead.address, [t = t](u32, u32 record, u32 from_file, u32 directory) {
          t->log.push_back("finish " + t->Text(record, 32) + " " + std::to_string(from_file) + " " +
                           t->Text(directory));
          return 1u;
        }};
  };
  std::optional<Fakes> fakes;
};

TEST_F(ClipResources, InitAssignAndCloneShareTheAnimationsAndTheBorrowedFlag) {
  const u32 a = NewInit();
  EXPECT_EQ(u32{R(a).vtable()}, kResourceVtable.address);
  EXPECT_EQ(u32{R(a).kind()}, 0u);
  const Resource r = R(a);
  r.id() = 0x2800002;
  r.kind2_object() = kHierarchy;
  r.kind() = 2;
  r.use_count() = 3;
  r.flags() = 1;
  SetText(r.name().Address(), "walk.anm");
  SetText(r.second_name().Address(), "walk");
  // Runs the whole chain: the block is allocated, the copy constructor sets the table, and the
  // assignment copies the fields.
  const u32 b = CallThiscall(sym::game::ClipResourceClone.address, a);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(u32{R(b).vtable()}, kResourceVtable.address);
  for (const auto& [x, y] : {std::pair{u32{R(a).id()}, u32{R(b).id()}},
                             std::pair{u32{R(a).kind2_object()}, u32{R(b).kind2_object()}},
                             std::pair{u32{R(a).use_count()}, u32{R(b).use_count()}},
                             std::pair{u32{R(a).flags()}, u32{R(b).flags()}}}) {
    EXPECT_EQ(x, y);
  }
  EXPECT_EQ(Text(R(b).second_name().Address()), "walk");
  EXPECT_EQ(CallThiscall(sym::game::ClipResourceFieldsEqual.address, a, b), 1u);
  // The use count is part of the equality, so 3 against 4 is enough to make the clips differ.
  R(b).use_count() = 4;
  EXPECT_EQ(CallThiscall(sym::game::ClipResourceFieldsEqual.address, a, b), 0u);
  EXPECT_EQ(CallThiscall(sym::game::ResourceBaseDestroy.address, a), a);
  EXPECT_EQ(u32{R(a).vtable()}, kElementBaseVtable.address);
  // Flag 1 frees the clone's block; the returned address is only compared, not read.
  EXPECT_EQ(CallThiscall(sym::game::ResourceBaseDeleteCopy.address, b, 1u), b);
}

TEST_F(ClipResources, EqualsIsOneForItselfAndZeroForAnotherClass) {
  // The first word of a record is its table, so two records count as one type when their tables
  // match.
  Fake<u32(u32, u32)> same_type{sym::game::CrtSameDynamicType.address, [this](u32 a, u32 b) {
                                  return E().Load<u32>(a) == E().Load<u32>(b) ? 1u : 0u;
                                }};
  Fake<u32(u32)> cast{sym::game::CheckOrThrow.address, [](u32 r) { return r; }};
  const u32 equals = sym::game::ClipResourceEquals.address;
  const u32 a = NewInit();
  const u32 b = NewInit();
  const u32 object = NewObject("rock", 0x2000002);
  EXPECT_EQ(CallThiscall(equals, a, a), 1u);
  EXPECT_EQ(CallThiscall(equals, a, b), 1u);
  EXPECT_EQ(CallThiscall(equals, a, object), 0u);
  R(b).id() = 5;
  EXPECT_EQ(CallThiscall(equals, a, b), 0u);
  // Of the four comparisons only the two of a with b reach the cast; the one with the object stops
  // at the type query.
  EXPECT_EQ(cast.calls().size(), 2u) << "itself needs no cast";
}

TEST_F(ClipResources, ANameOfNoPatternFailsWithEmbeddedAnimationsAndLoadsFromTheFileWithout) {
  // Inside the range 0x1000 to 0x1009, so an animation is expected after the record.
  Version(0x1004);
  const u32 directory = PlantText("d:\\anims\\");
  const std::vector<u8> bytes = Record("walk.txt", "walk", 0x2800002);
  // The name holds none of the patterns, so the load fails before any reader runs, and since the
  // animation was wanted the read ends without the finishing call.
  EXPECT_EQ(ReadFrom(NewInit(), bytes, 1, directory), 0u);
  EXPECT_TRUE(log.empty());
  // With the animation unwanted the failed load is ignored. The release is logged although nothing
  // was held, because this path calls it unconditionally, and from_file is 1.
  EXPECT_EQ(ReadFrom(NewInit(), bytes, 0, directory), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"release 1", "finish walk.txt 1 d:\\anims\\"}));
  log.clear();
  // An embedded animation is read and kept.
  const std::vector<u8> embedded =
      ChunkBytes().Bytes(Record("walk.anm", "walk", 0x2800004)).Open(27).Word(0).Close().bytes();
  const u32 clip = NewInit();
  EXPECT_EQ(ReadFrom(clip, embedded, 1, directory), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"read hierarchy", "finish walk.anm 0 d:\\anims\\"}));
  EXPECT_EQ(u32{R(clip).kind2_object()}, kHierarchy);
  EXPECT_EQ(u32{R(clip).kind()}, 2u);
  EXPECT_EQ(ReadFrom(NewInit(), Record("x", "", 0), 1, directory), 0u) << "no pattern";
  // 60 bytes cannot fill the 68 of a record.
  EXPECT_EQ(ReadFrom(NewInit(), std::vector<u8>(60, 0), 1, directory), 0u) << "a short record";
}

TEST_F(ClipResources, OutsideTheEmbeddingVersionsASecondRecordOfALoadedFileBorrows) {
  // Outside the embedding range, so the read looks for a loaded clip of the same file first.
  Version(0x2000);
  const u32 loaded = AddClip("walk.anm", "walk", 0x2800002);
  R(loaded).kind2_object() = kHierarchy;
  R(loaded).kind() = 2;
  const u32 clip = NewInit();
  // No chunk follows this record, so the read can succeed only by borrowing from the loaded clip.
  EXPECT_EQ(ReadFrom(clip, Record("walk.anm", "walk2", 0x2800004), 1, PlantText("d:\\")), 1u);
  EXPECT_EQ(u32{R(clip).kind2_object()}, kHierarchy);
  // The clear at the start of the read and the faked last step leave the sharing call as the one
  // that sets this flag.
  EXPECT_EQ((R(clip).flags() & kResourceBorrowed), kResourceBorrowed);
  EXPECT_EQ(log, (std::vector<std::string>{"finish walk.anm 0 d:\\"})) << "nothing released";
  log.clear();
  // A file not loaded yet is read from the stream.
  const u32 other = NewInit();
  const std::vector<u8> keys =
      ChunkBytes().Bytes(Record("run.dlt", "run", 0x2800006)).Open(30).Word(0).Close().bytes();
  // The table holds no clip of run.dlt, so the chunk of type 30 is read, and the name's pattern
  // gives kind 16.
  EXPECT_EQ(ReadFrom(other, keys, 1, PlantText("d:\\")), 1u);
  EXPECT_EQ(u32{R(other).kind16_object()}, kKeyTable);
  EXPECT_EQ(u32{R(other).kind()}, 16u);
  EXPECT_EQ(log, (std::vector<std::string>{"read keys", "finish run.dlt 0 d:\\"}));
}

TEST_F(ClipResources, ALoadStoresTheReadersResultAlwaysAndTheKindOnlyWhenItIsNotZero) {
  const u32 clip = NewInit();
  // An animation of the other kind is already held, which makes the loader release it before
  // reading.
  R(clip).kind16_object() = 0x1111;
  R(clip).kind() = 16;
  hierarchy_answer = 0;
  const u32 stream = OpenRead(ChunkBytes().Open(27).Word(0).Close().bytes());
  EXPECT_EQ(CallThiscall(sym::game::ClipResourceLoadAnimation.address, clip, stream,
                         PlantText("walk.anm")),
            0u);
  EXPECT_EQ(log, (std::vector<std::string>{"release 1", "read hierarchy"}));
  EXPECT_EQ(u32{R(clip).kind2_object()}, 0u);
  EXPECT_EQ(u32{R(clip).kind()}, 16u) << "the kind is left";
  CallCdecl(sym::game::StreamClose.address, stream, 0u);
  EXPECT_EQ(
      CallCdecl(sym::game::ReadKeyTable.address, OpenRead(ChunkBytes().Open(27).Close().bytes())),
      0u)
      << "no chunk of type 30";
}

TEST_F(ClipResources, TheWriterWritesTheAnimationOfItsKind) {
  std::vector<u32> written;
  Fake<u32(u32, u32)> hierarchy{sym::game::WriteKind2Object.address, [&](u32 a, u32) {
                                  written.push_back(a);
                                  return 1u;
                                }};
  Fake<u32(u32, u32)> keys{sym::game::WriteKind16Object.address, [&](u32 a, u32) {
                             written.push_back(a);
                             // Any answer but 0 counts as success: the writer turns this 7 into 1.
                             return 7u;
                           }};
  const u32 write = sym::game::ClipResourceWriteAnimation.address;
  const u32 clip = NewInit();
  // A new clip has kind 0 and no animation, so neither branch runs. The stream address is only
  // passed to the fakes and just has to be nonzero for the assertion.
  EXPECT_EQ(CallThiscall(write, clip, 0x5000u), 0u);
  R(clip).kind() = 2;
  R(clip).kind2_object() = kHierarchy;
  EXPECT_EQ(CallThiscall(write, clip, 0x5000u), 1u);
  // The hierarchy word stays set, so this call shows that the kind decides which animation is
  // written.
  R(clip).kind() = 16;
  R(clip).kind16_object() = kKeyTable;
  EXPECT_EQ(CallThiscall(write, clip, 0x5000u), 1u);
  EXPECT_EQ(written, (std::vector<u32>{kHierarchy, kKeyTable}));
}

TEST_F(ClipResources, TheLengthIsTheDurationTheLargestKeyTimeOrTheDefault) {
  // Differs from 0, so the default can be told from the length of an empty table.
  PlantF32At(kFloatZero.address, 0.75f);
  const u32 length = sym::game::ClipResourceLength.address;
  const u32 clip = NewInit();
  EXPECT_EQ(CallThiscall<f64>(length, clip), 0.75);
  // A key table: N sequences of {count, keys}, 20-byte keys with their time at +8.
  auto key_table = [&](const std::vector<std::vector<f32>>& sequences) {
    const u32 at = Allocate(8);
    // One spare entry keeps the block from being empty when there are no sequences; the key blocks
    // below do the same.
    const u32 entries = Allocate(8 * static_cast<u32>(sequences.size()) + 8);
    E().Store<u32>(at, static_cast<u32>(sequences.size()));
    E().Store<u32>(at + 4, entries);
    for (u32 i = 0; i < sequences.size(); ++i) {
      const u32 keys = Allocate(20 * static_cast<u32>(sequences[i].size()) + 20);
      E().Store<u32>(entries + 8 * i, static_cast<u32>(sequences[i].size()));
      E().Store<u32>(entries + 8 * i + 4, keys);
      for (u32 j = 0; j < sequences[i].size(); ++j)
        E().Store<f32>(keys + 20 * j + 8, sequences[i][j]);
    }
    return at;
  };
  Fake<u32(u32)> count{sym::game::DeltaAnimationGetTrackCount.address,
                       [this](u32 t) { return E().Load<u32>(t); }};
  Fake<u32(u32, u32)> sequence{sym::game::DeltaAnimationGetKeyCount.address, [this](u32 t, u32 i) {
                                 return E().Load<u32>(E().Load<u32>(t + 4) + 8 * i);
                               }};
  Fake<f64(u32, u32, u32)> time{
      sym::game::DeltaAnimationGetKeyDuration.address, [this](u32 t, u32 i, u32 j) {
        // Follows the layout built above. For i = 2 and j = 1 the key pointer is at entries + 20
        // and the time at keys + 28, which gives 3.25.
        return f64{E().Load<f32>(E().Load<u32>(E().Load<u32>(t + 4) + 8 * i + 4) + 20 * j + 8)};
      }};
  R(clip).kind16_object() = key_table({});
  EXPECT_EQ(CallThiscall<f64>(length, clip), 0.0);
  // The empty sequence in the middle must be passed over, and the largest time is neither first
  // nor last in its sequence.
  R(clip).kind16_object() = key_table({{0.5f, 2.0f}, {}, {1.0f, 3.25f, 0.25f}});
  EXPECT_EQ(CallThiscall<f64>(length, clip), 3.25);
  // The duration is the float at +12, so 16 bytes are enough.
  const u32 animation = Allocate(16);
  E().Store<f32>(animation + 12, 1.5f);
  // The key table with its 3.25 is still set, so 1.5 shows that the hierarchy animation comes
  // first.
  R(clip).kind2_object() = animation;
  EXPECT_EQ(CallThiscall<f64>(length, clip), 1.5);
}

}  // namespace
}  // namespace qv::game::clip_resource_test
