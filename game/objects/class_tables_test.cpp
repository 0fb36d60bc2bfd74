// The object class's table and the clip class's as the ledger plants them, under every routine
// that calls one of their slots: the checked casts (slot 0, the type query), the list's insert
// with its copy flag (slot 1), its search (slot 2) and the list node's destructor (slot 3).
// Comparing two objects of the class, or two clips, leaves both alive and unchanged.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/table_fixture.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::class_tables_test {
namespace {

using testing::Fake;
using testing::TableFixture;

class ClassTables : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    const u32 objects = kObjectVtable.address, clips = kResourceVtable.address;
    PlantFromLedger(
        {objects, objects + 4, objects + 8, objects + 12, clips, clips + 4, clips + 8, clips + 12});
    // The members' comparison's tolerance, as the comparison's own tests plant it.
    PlantF32At(kObjectCompareTolerance.address, 0.01f);
    fakes.emplace(this);
  }
  void TearDown() override {
    fakes.reset();
    TableFixture::TearDown();
  }

  // A game object built by its constructor on the guest heap, with its model name.
  u32 Constructed(const std::string& name) {
    const u32 at = E().Call(sym::game::CrtOperatorNew, Object::kSize);
    EXPECT_EQ(CallThiscall(sym::game::ObjectConstruct.address, at), at);
    SetText(O(at).model_name().Address(), name);
    return at;
  }
  // A clip resource built by its constructor on the guest heap, with its file name.
  u32 ConstructedClip(const std::string& file_name) {
    const u32 at = E().Call(sym::game::CrtOperatorNew, Resource::kSize);
    EXPECT_EQ(CallThiscall(sym::game::ClipResourceInit.address, at), at);
    SetText(R(at).name().Address(), file_name);
    return at;
  }
  void ExpectAlive(u32 at, u32 vtable, u32 size) {
    EXPECT_EQ(E().Load<u32>(at), vtable) << "destroyed: " << at;
    EXPECT_EQ(BlockSize(at), size) << "freed: " << at;
  }

  // The run time's dynamic type, told apart by the class's table as its type records are, and
  // the play record's initialiser, which other code builds (its 32 bytes cleared).
  struct Fakes {
    explicit Fakes(ClassTables* owner) : t(owner) {}
    ClassTables* t;
    Fake<u32(u32, u32)> same_type{sym::game::CrtSameDynamicType.address, [t = t](u32 a, u32 b) {
                                    return t->E().Load<u32>(a) == t->E().Load<u32>(b) ? 1u : 0u;
                                  }};
    Fake<u32(u32), Convention::kThiscall> play_record{sym::game::ClipPlayRecordReset.address,
                                                      [](Env& g, u32 record) {
                                                        for (u32 i = 0; i < 32; i += 4)
                                                          g.Store<u32>(record + i, 0);
                                                        return record;
                                                      }};
  };
  std::optional<Fakes> fakes;
};

TEST_F(ClassTables, ComparingTwoObjectsOrTwoClipsLeavesBothAliveAndAnswersTheirEquality) {
  const u32 a = Constructed("rock"), b = Constructed("rock"), c = Constructed("tree");
  const u32 x = ConstructedClip("walk.anm"), y = ConstructedClip("walk.anm");
  const u32 z = ConstructedClip("run.anm");
  const u32 same_as = sym::game::ObjectSameAs.address;
  const u32 equals = sym::game::ClipResourceEquals.address;
  struct Case {
    const char* what;
    u32 method, self, other, answer;
  };
  const Case cases[] = {
      {"an object and itself", same_as, a, a, 1},       {"two objects alike", same_as, a, b, 1},
      {"two objects of other names", same_as, a, c, 0}, {"an object and a clip", same_as, a, x, 0},
      {"a clip and itself", equals, x, x, 1},           {"two clips alike", equals, x, y, 1},
      {"two clips of other files", equals, x, z, 0},    {"a clip and an object", equals, x, a, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(CallThiscall(k.method, k.self, k.other), k.answer);
    for (const u32 o : {a, b, c}) ExpectAlive(o, kObjectVtable.address, Object::kSize);
    for (const u32 r : {x, y, z}) ExpectAlive(r, kResourceVtable.address, Resource::kSize);
  }
  // The casts on their own: each class's query answers its type.
  EXPECT_EQ(CallCdecl(sym::game::CheckedCastToObject.address, a), a);
  EXPECT_EQ(CallCdecl(sym::game::CheckOrThrow.address, x), x);
  for (const u32 o : {a, b, c}) CallThiscall(sym::game::ObjectDelete.address, o, 1u);
  for (const u32 r : {x, y, z}) CallThiscall(sym::game::ResourceDelete.address, r, 1u);
}

TEST_F(ClassTables, TheListCopiesThroughSlot1FindsThroughSlot2AndDeletesThroughSlot3) {
  const u32 rock = Constructed("rock");
  const u32 walk = ConstructedClip("walk.anm");
  const ObjectList objects = T().objects();
  const ObjectList clips = T().resources();
  const u32 first = sym::game::ObjectListInsertBefore.address;
  const u32 object_node = CallThiscall(first, objects.Address(), rock, u32{objects.end()}, u32{1});
  const u32 clip_node = CallThiscall(first, clips.Address(), walk, u32{clips.end()}, u32{1});
  const u32 object_copy = E()[Guest<ObjectListNode>{object_node}].element();
  const u32 clip_copy = E()[Guest<ObjectListNode>{clip_node}].element();
  ASSERT_NE(object_copy, rock) << "the list keeps a copy";
  ASSERT_NE(clip_copy, walk);
  ExpectAlive(object_copy, kObjectVtable.address, Object::kSize);
  ExpectAlive(clip_copy, kResourceVtable.address, Resource::kSize);
  // The search matches by the class's equality, the originals left as they were.
  const u32 find = sym::game::ObjectListFind.address;
  EXPECT_EQ(CallThiscall(find, objects.Address(), rock, 0u), object_node);
  EXPECT_EQ(CallThiscall(find, clips.Address(), walk, 0u), clip_node);
  ExpectAlive(rock, kObjectVtable.address, Object::kSize);
  ExpectAlive(walk, kResourceVtable.address, Resource::kSize);
  // Emptying the lists deletes the copies (the leak check sees any that stays).
  for (const u32 list : {objects.Address(), clips.Address()})
    CallThiscall<void>(sym::game::ObjectListRemoveAll.address, list);
  EXPECT_EQ(BlockSize(object_copy), 0u);
  EXPECT_EQ(BlockSize(clip_copy), 0u);
  CallThiscall(sym::game::ObjectDelete.address, rock, 1u);
  CallThiscall(sym::game::ResourceDelete.address, walk, 1u);
}

}  // namespace
}  // namespace qv::game::class_tables_test
