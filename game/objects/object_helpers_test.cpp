// The object and resource-record helpers, the float range tests under both precisions,
// the after-insert order, the camera handle command, the cache clearing and the family.

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/list_fakes.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/camera.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::object_helpers_test {
namespace {

using testing::Fake;
using testing::GameFixture;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;

constexpr u32 kGetClip = sym::game::ObjectGetClip.address;
constexpr u32 kCurrentClip = sym::game::ObjectCurrentClip.address;
constexpr u32 kRestart = sym::game::ObjectRestartAnimation.address;

// Gives each test one planted object and a fake of ObjectUsesSingleClip that answers from the
// object's own kind bits. A test therefore enters or leaves single-clip mode just by writing
// kind(), with no second switch to keep in step.
class ObjectHelpers : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    object = PlantRecord<Object>().address;
    // Built only once the base fixture is up and reset before the base goes down, because the fake
    // lives inside the environment that the base sets up. The optional makes that order explicit.
    single_clip.emplace(sym::game::ObjectUsesSingleClip.address, [](Env& g, u32 self) {
      return (g[Guest<Object>{self}].kind() & kObjectSingleClip) != 0 ? 1u : 0u;
    });
  }
  void TearDown() override {
    single_clip.reset();
    GameFixture::TearDown();
  }
  // A fresh view of the guest record at each call, so a read after a guest call sees what that
  // call wrote, and an assignment through it lands in guest memory.
  Object O() { return env()[Guest<Object>{object}]; }
  Resource R(u32 at) { return env()[Guest<Resource>{at}]; }

  u32 object = 0;
  std::optional<Method0> single_clip;
};

// The clip records start at object + 732 and lie 56 bytes apart, so index 2 is 732 + 2 * 56 = 732
// + 112, and the current clip at 788 is index 1. Single-clip mode uses the one record at 404
// instead.
TEST_F(ObjectHelpers, ObjectGetClipAndObjectCurrentClipInAndOutOfSingleClipMode) {
  // Outside single-clip mode index -1 means no clip and gives 0 rather than an address before the
  // array.
  EXPECT_EQ(CallThiscall(kGetClip, object, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(CallThiscall(kGetClip, object, 2u), object + 732 + 112);
  EXPECT_EQ(CallThiscall(kCurrentClip, object), 0u);
  O().current_clip() = object + 788;
  EXPECT_EQ(CallThiscall(kCurrentClip, object), object + 788);
  O().kind() = kObjectSingleClip;
  // In single-clip mode the index is ignored: even -1, refused above, gives the record at 404.
  for (const u32 index : {0xFFFFFFFFu, 0u, 2u}) {
    EXPECT_EQ(CallThiscall(kGetClip, object, index), object + 404) << index;
  }
  // The current-clip field still holds object + 788 here, so the mode test has to win over the
  // field.
  EXPECT_EQ(CallThiscall(kCurrentClip, object), object + 404);
}

TEST_F(ObjectHelpers, ObjectCurrentClipFlag200ObjectFlag576Bit1Bit4PartBoxCountHasRecordWord) {
  const u32 clip = object + 732;
  // With no current clip the flag question must answer 0 without reading through the null address.
  EXPECT_EQ(CallThiscall(sym::game::ObjectCurrentClipFlag200.address, object), 0u);
  O().current_clip() = clip;
  // 0x1FF sets the nine bits below 0x200, so an answer of 0 shows that no lower bit is mistaken
  // for the flag.
  O().clips()[0].clip_flags() = 0x1FF;
  EXPECT_EQ(CallThiscall(sym::game::ObjectCurrentClipFlag200.address, object), 0u);
  O().clips()[0].clip_flags() = 0x200;
  EXPECT_EQ(CallThiscall(sym::game::ObjectCurrentClipFlag200.address, object), 1u);

  // 0x12 is bits 1 and 4 together. The 0x08 that follows is bit 3 alone, so both questions turn to
  // 0 while the word stays nonzero.
  O().kind() = 0x12;
  EXPECT_EQ(CallThiscall(sym::game::ObjectFlag576Bit1.address, object), 1u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectFlag576Bit4.address, object), 1u);
  O().kind() = 0x08;
  EXPECT_EQ(CallThiscall(sym::game::ObjectFlag576Bit1.address, object), 0u);
  EXPECT_EQ(CallThiscall(sym::game::ObjectFlag576Bit4.address, object), 0u);

  // The count is stored before the model is. The same 6 reads as 0 while the model is null and as
  // 6 once it is set, so the model decides whether the count is reported.
  O().part_box_count() = 6;
  EXPECT_EQ(CallThiscall(sym::game::ObjectPartBoxCount.address, object), 0u) << "no model";
  O().model() = 0x7000;
  EXPECT_EQ(CallThiscall(sym::game::ObjectPartBoxCount.address, object), 6u);

  EXPECT_EQ(CallThiscall(sym::game::ObjectHasRecordWord.address, object), 0u);
  // Three stages: no state record, a record whose word at +8 is 0, and one whose word is 3. Only
  // the last answers yes, and the answer is 1, not the stored 3.
  const u32 state = PlantWords({0, 0, 0, 0});
  O().anim_state() = state;
  EXPECT_EQ(CallThiscall(sym::game::ObjectHasRecordWord.address, object), 0u);
  env().Store<u32>(state + 8, 3);
  EXPECT_EQ(CallThiscall(sym::game::ObjectHasRecordWord.address, object), 1u);
}

// The restart fake returns its slot plus 10, so the result alone tells which slot was asked for:
// slot 2 gives 12, and slot -1 wraps from 0xFFFFFFFF to 9. A result of 0 means that no restart was
// called.
TEST_F(ObjectHelpers, ObjectRestartAnimationPicksTheSlot) {
  Method0 current_slot(sym::game::ObjectCurrentSlot.address, [](u32) { return 2u; });
  Method1 restart(sym::game::ObjectRestartSlot.address, [](u32, u32 slot) { return slot + 10; });
  // Neither kind-2 clips with a current clip nor single-clip mode: nothing restarts.
  EXPECT_EQ(CallThiscall(kRestart, object), 0u);
  EXPECT_TRUE(restart.calls().empty());
  // Kind-2 clips and a current clip holding a resource: its slot.
  O().kind() = kObjectKind2Clips;
  // 844 is 732 + 2 * 56, the address of clips()[2], so the resource written next belongs to the
  // current clip.
  O().current_clip() = object + 844;
  O().clips()[2].resource() = 0x5000;
  EXPECT_EQ(CallThiscall(kRestart, object), 12u);
  // A current clip without a resource in single-clip mode: slot -1.
  O().clips()[2].resource() = 0;
  O().kind() = kObjectKind2Clips | kObjectSingleClip;
  EXPECT_EQ(CallThiscall(kRestart, object), 9u);
  // Still one call after two restarts: the slot is looked up only when the current clip holds a
  // resource, and -1 is passed without asking.
  EXPECT_EQ(current_slot.calls().size(), 1u);
}

// Without a model the answer is read from the constant at kFloatZero. Planting -1 there tells a
// real read from a built-in 0. With a model the current slot, 1, goes to the slot's float, which
// the fake makes 1 * 0.5.
TEST_F(ObjectHelpers, ObjectClipFloatWithAndWithoutAModel) {
  PlantF32At(kFloatZero.address, -1.0f);
  EXPECT_EQ(CallThiscall<f64>(sym::game::ObjectClipFloat.address, object), -1.0);
  Method0 current_slot(sym::game::ObjectCurrentSlot.address, [](u32) { return 1u; });
  Fake<f64(u32, u32), Convention::kThiscall> slot_float(sym::game::ObjectSlotFloat.address,
                                                        [](u32, u32 slot) { return slot * 0.5; });
  O().model() = 0x7000;
  EXPECT_EQ(CallThiscall<f64>(sym::game::ObjectClipFloat.address, object), 0.5);
}

// Covers three thin forwarders: which null arguments they assert on, what they pass on and how
// they turn the answer.
TEST_F(ObjectHelpers, ObjectWriteModelObjectApplyToCameraObjectResetInWorld) {
  u32 written = 1;
  Fake<u32(u32, u32)> write(sym::game::ModelWriteChecked.address,
                            [&](u32, u32) { return written; });
  // The model is null here as well, yet the next call, with a stream and still no model, returns 0
  // quietly. The assertion is therefore about the stream, and it comes before the model is looked
  // at.
  EXPECT_THROW(CallThiscall(sym::game::ObjectWriteModel.address, object, 0u),
               testing::GuestAssertion);
  EXPECT_EQ(CallThiscall(sym::game::ObjectWriteModel.address, object, 0x9000u), 0u);
  O().model() = 0x7000;
  // The writer's 5 comes back as 1: callers get a yes or no, not the writer's own value.
  written = 5;
  EXPECT_EQ(CallThiscall(sym::game::ObjectWriteModel.address, object, 0x9000u), 1u);
  written = 0;
  EXPECT_EQ(CallThiscall(sym::game::ObjectWriteModel.address, object, 0x9000u), 0u);
  // Two calls for four attempts: neither the null stream nor the missing model reaches the writer.
  ASSERT_EQ(write.calls().size(), 2u);
  EXPECT_EQ(write.calls()[0].args, std::make_tuple(0x7000u, 0x9000u));

  Fake<u32(u32, u32, u32), Convention::kThiscall> apply(sym::game::CameraLookAtModel.address,
                                                        [](u32, u32, u32) { return 1u; });
  // The model is already set to 0x7000, so it is the null view that raises the assertion.
  EXPECT_THROW(CallThiscall(sym::game::ObjectApplyToCamera.address, object, 0u),
               testing::GuestAssertion);
  CallThiscall(sym::game::ObjectApplyToCamera.address, object, 0x6000u);
  ASSERT_EQ(apply.calls().size(), 1u);
  // The view becomes the object the camera method is called on, the model its first argument, and
  // the last argument is 0.
  EXPECT_EQ(apply.calls()[0].args, std::make_tuple(0x6000u, 0x7000u, 0u));

  Fake<u32(u32, u32, u32, u32), Convention::kThiscall> set_in_world(
      sym::game::ObjectSetInWorld.address, [](u32, u32, u32, u32) { return 4u; });
  O().in_world() = 1;
  EXPECT_EQ(CallThiscall(sym::game::ObjectResetInWorld.address, object, 0x8000u), 4u);
  // The reset goes through ObjectSetInWorld with the world it was given, and that call's 4 is
  // returned unchanged.
  EXPECT_EQ(set_in_world.calls()[0].args, std::make_tuple(object, 0x8000u, 1u, 0u));
}

// Each fake logs itself under its address. The first returns 0 and the second 1, and the third
// still runs, so neither answer ends the sequence.
TEST_F(ObjectHelpers, ObjectAfterInsertRunsItsThreeRoutinesInOrder) {
  std::vector<std::string> order;
  Method0 a(sym::game::ObjectAfterInsertA.address, [&](u32) {
    order.push_back("0x12F5E");
    return 0u;
  });
  Method0 b(sym::game::ObjectPlayIfFlagged.address, [&](u32) {
    order.push_back("0x12F3B");
    return 1u;
  });
  Method0 c(sym::game::ObjectAfterInsertB.address, [&](u32) {
    order.push_back("0x13148");
    return 0u;
  });
  CallThiscall<void>(sym::game::ObjectAfterInsert.address, object);
  EXPECT_EQ(order, (std::vector<std::string>{"0x12F5E", "0x12F3B", "0x13148"}));
}

// Supplies what the call needs one piece at a time: the object in the table, the scene, then the
// scene's view record. Until the last is there the method must return quietly, without reaching
// the camera and without asserting.
TEST_F(ObjectHelpers, HandleApplyToModelNeedsTheObjectTheSceneAndItsView) {
  Env g = env();
  testing::ListFakes lists(g, Allocate(16));
  const u32 table = PlantRecord<ObjectTable>().address;
  testing::ListFakes::BuildTable(g, table);
  Fake<u32(u32, u32, u32), Convention::kThiscall> apply(sym::game::CameraLookAtModel.address,
                                                        [](u32, u32, u32) { return 1u; });
  const u32 scene = PlantRecord<WorldRoot>().address;
  // The scene pointer is planted as null, so the second call finds its object but stops at the
  // scene.
  PlantGameData(std::vector<testing::GameDatum>{
      testing::DatumWords(kWorldRootPointer.address, {0}, "the scene record pointer")});
  const u32 handle = sym::game::HandleApplyToModel.address;
  O().model() = 0x7000;
  O().handle() = 0x2000002;
  CallThiscall<void>(handle, table, 0x2000002u);  // no object has the handle
  lists.MakeElement(g, object);
  // Inserted before the end node with copy flag 0, so the list holds the planted object itself and
  // the lookup arrives at the record whose model is 0x7000.
  const ObjectList objects = g[Guest<ObjectTable>{table}].objects();
  CallThiscall(sym::game::ObjectListInsertBefore.address, objects.Address(), object,
               u32{objects.end()}, 0u);
  CallThiscall<void>(handle, table, 0x2000002u);  // no scene
  g.Store<u32>(kWorldRootPointer.address, scene);
  CallThiscall<void>(handle, table, 0x2000002u);  // no view record
  // One check for the three calls above: none of them may have reached the camera.
  EXPECT_TRUE(apply.calls().empty());
  g[Guest<WorldRoot>{scene}].camera_holder() = Guest<CameraController>{0x6000};
  CallThiscall<void>(handle, table, 0x2000002u);
  ASSERT_EQ(apply.calls().size(), 1u);
  EXPECT_EQ(apply.calls()[0].args, std::make_tuple(0x6000u, 0x7000u, 0u));
  // The insert allocated a node, which has to go back to the heap while the list fakes that its
  // destruction calls are still in place.
  CallThiscall<void>(sym::game::ObjectListRemoveAll.address, objects.Address());
}

// One record goes through its whole life: counted, lent another record's engine object, then
// cleared. The later steps rely on the state that the earlier ones leave.
TEST_F(ObjectHelpers, ResourceAddUseDropUseInUseClearShareFrom) {
  const u32 r = PlantRecord<Resource>().address;
  EXPECT_EQ(CallThiscall(sym::game::ResourceInUse.address, r), 0u);
  // Dropping a use that was never taken gives 0 and stores 0. A plain decrement would wrap to
  // 0xFFFFFFFF and make the record look in use.
  EXPECT_EQ(CallThiscall(sym::game::ResourceDropUse.address, r), 0u);
  EXPECT_EQ(R(r).use_count(), 0u) << "never below 0";
  EXPECT_EQ(CallThiscall(sym::game::ResourceAddUse.address, r), 1u);
  EXPECT_EQ(CallThiscall(sym::game::ResourceAddUse.address, r), 2u);
  // The count is 2 but the answer is 1, a yes or no. Adding and dropping, in contrast, return the
  // new count.
  EXPECT_EQ(CallThiscall(sym::game::ResourceInUse.address, r), 1u);
  EXPECT_EQ(CallThiscall(sym::game::ResourceDropUse.address, r), 1u);

  const u32 other = PlantRecord<Resource>().address;
  // The other record has no engine object yet, so there is nothing to borrow and the call reports
  // 0.
  EXPECT_EQ(CallThiscall(sym::game::ResourceShareFrom.address, r, other), 0u);
  R(other).kind16_object() = 0x6000;
  R(other).kind() = 16;
  R(r).flags() = 4;
  EXPECT_EQ(CallThiscall(sym::game::ResourceShareFrom.address, r, other), 1u);
  EXPECT_EQ(R(r).kind16_object(), 0x6000u);
  EXPECT_EQ(R(r).kind(), 16u);
  // The 4 set before the call survives and bit 0 is added: 4 | 1 = 5. That bit marks the engine
  // object as borrowed, so replacing the flags instead of adding to them would lose the others.
  EXPECT_EQ(R(r).flags(), 5u);

  R(r).id() = 0x2800002;
  R(r).name()[0] = 'a';
  R(r).name()[1] = 'b';
  R(r).second_name()[0] = 'c';
  EXPECT_EQ(CallThiscall(sym::game::ResourceClear.address, r), r);
  // The five words are ORed together, so a single leftover bit in one of them fails the check. The
  // use count was still 1 before the clear, so it is really reset here.
  EXPECT_EQ(R(r).id() | R(r).kind16_object() | R(r).use_count() | R(r).kind() | R(r).flags(), 0u);
  EXPECT_EQ(R(r).name()[0], 0u);
  EXPECT_EQ(R(r).name()[1], 'b') << "only the first byte is emptied";
  EXPECT_EQ(R(r).second_name()[0], 0u);
}

// Each pass adds eight results, and the expected list has one row for each pass. Exact ties
// separate the two sum tests: 1 + 1 against 2 is not greater, but it is not less either.
TEST_F(ObjectHelpers, FloatSumGreaterFloatSumNotLessFloatWithinRangeUnderEachPrecision) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  const u32 greater = sym::game::FloatSumGreater.address;
  const u32 not_less = sym::game::FloatSumNotLess.address;
  const u32 within = sym::game::FloatWithinRange.address;
  std::vector<u32> results;
  ForEachPrecision([&] {
    results.push_back(CallCdecl(greater, 2.0f, 1.0f, 1.0f));
    results.push_back(CallCdecl(not_less, 2.0f, 1.0f, 1.0f));
    // 3 lies exactly at 2 + 1, and the edge counts as outside. 2.5 lies within it.
    results.push_back(CallCdecl(within, 3.0f, 2.0f, 1.0f));
    results.push_back(CallCdecl(within, 2.5f, 2.0f, 1.0f));
    // A NaN in the limit, in an addend or in x makes the comparison unordered, and the answer must
    // be 0. Writing not-less as the negation of less would answer 1 here.
    results.push_back(CallCdecl(greater, nan, 1.0f, 1.0f));
    results.push_back(CallCdecl(not_less, 2.0f, nan, 1.0f));
    results.push_back(CallCdecl(within, nan, 2.0f, 1.0f));
    // 1 + 2^-30 lies above 1 only while the sum keeps double precision.
    results.push_back(CallCdecl(greater, 1.0f, 1.0f, 0x1p-30f));
  });
  // Only the last column differs. Single precision has 24 significant bits, so 1 + 2^-30 rounds
  // back to 1 and is no longer greater.
  EXPECT_EQ(results, (std::vector<u32>{0, 1, 0, 1, 0, 0, 0, 1,  //
                                       0, 1, 0, 1, 0, 0, 0, 0}));
}

TEST_F(ObjectHelpers, ObjectTableClearCacheCacheClearCacheInit) {
  const u32 table = PlantRecord<ObjectTable>().address;
  const ObjectTable t = env()[Guest<ObjectTable>{table}];
  // Makes each cache slot nonzero and sets the load state to 2, so that both a missed slot and a
  // clear that runs too far show up.
  const auto fill = [&] {
    for (u32 s = 0; s < ObjectTable::kCacheSlots; ++s) t.cache()[s] = 0x100 + s;
    t.load_state() = 2;
  };
  const auto cleared = [&] {
    for (u32 s = 0; s < ObjectTable::kCacheSlots; ++s) {
      if (t.cache()[s] != 0) return false;
    }
    // The cache starts at the table's +4, straight after the vtable word. The vtable must stay 0
    // and the load state 2, so the clearing may touch nothing but the slots.
    return t.load_state() == 2 && t.vtable() == 0;
  };
  fill();
  // This one takes the table and answers 1. The other two take the address of the cache itself,
  // and the init gives that address back.
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableClearCache.address, table), 1u);
  EXPECT_TRUE(cleared());
  fill();
  CallThiscall<void>(sym::game::ObjectTableCacheClear.address, t.cache().Address());
  EXPECT_TRUE(KeepsEax());
  EXPECT_TRUE(cleared());
  fill();
  EXPECT_EQ(CallThiscall(sym::game::ObjectTableCacheInit.address, t.cache().Address()),
            t.cache().Address());
  EXPECT_TRUE(cleared());
}

// Runs small routines over a record filled with known words. Besides the words a routine writes,
// most cases list a neighbour that must keep its fill.
TEST_F(ObjectHelpers, ScrollLayerResetClearWordInitNamedSlotResetAndTheDestructorBodies) {
  struct Case {
    const char* name;
    u32 entry;
    std::vector<std::pair<u32, u32>> words;  // (offset, value) afterwards
  };
  // The fill puts i + 1 at offset 4 * i, so offset 8 holds 3 and offset 12 holds 4. An expected
  // {12, 4} or {8, 3} thus means untouched, as does {40, 11}, while {44, 0} is a word that was
  // cleared.
  const Case cases[] = {
      {"ScrollLayerReset", sym::game::ScrollLayerReset.address, {{4, 2}, {8, 0}, {12, 0}}},
      {"ClearWordInit<0x1169F>", sym::game::ClearWordInit<0x1169F>.address, {{8, 0}, {12, 4}}},
      {"ClearWordInit<0x11F23>", sym::game::ClearWordInit<0x11F23>.address, {{8, 3}, {12, 0}}},
      {"NamedSlotReset",
       sym::game::NamedSlotReset.address,
       {{0, 0xFFFFFFFF}, {4, 0x02020200}, {36, 0}}},
      {"ObjectClearBuffer", sym::game::ObjectClearBuffer.address, {{40, 11}, {44, 0}}},
      {"ObjectTableRecordADestroy",
       sym::game::ObjectTableRecordADestroy.address,
       {{0, kObjectTableRecordAVtable.address}}},
      {"ObjectTableRecordBDestroy",
       sym::game::ObjectTableRecordBDestroy.address,
       {{0, kObjectTableRecordBVtable.address}}},
      {"IdAllocatorDestroy",
       sym::game::IdAllocatorDestroy.address,
       {{0, kIdAllocatorVtable.address}, {4, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 record = Allocate(48);
    for (u32 i = 0; i < 12; ++i) env().Store<u32>(record + 4 * i, i + 1);
    // Four equal nonzero bytes show how wide the NamedSlotReset store is: 0x02020202 must become
    // 0x02020200, with only the lowest byte emptied. The other cases expect a plain 2 at this
    // offset, which the next line puts back.
    env().Store<u32>(record + 4, 0x02020202);
    if (std::string(c.name) != "NamedSlotReset") env().Store<u32>(record + 4, 2);
    EXPECT_EQ(CallThiscall(c.entry, record), record);
    for (const auto& [offset, value] : c.words) {
      EXPECT_EQ(env().Load<u32>(record + offset), value) << offset;
    }
  }
}

// Each destructor fake logs its own number, so a case proves which body ran as well as that it ran
// once. Both flag values must run the body. Only bit 0 decides whether the block is freed.
TEST_F(ObjectHelpers, ObjectTableDeletingDestroyAndTheRecordDeletingDestructorsFreeWithBitZero) {
  std::vector<u32> ran;
  Fake<void(u32), Convention::kThiscall> table_destruct(sym::game::ObjectTableDestroy.address,
                                                        [&](u32) { ran.push_back(1); });
  Fake<void(u32), Convention::kThiscall> record_a(sym::game::RecordDestructorA.address,
                                                  [&](u32) { ran.push_back(2); });
  Method0 record_b(sym::game::ResourceNodeDestroy.address, [&](u32 self) {
    ran.push_back(3);
    return self;
  });
  struct Case {
    u32 entry;
    u32 destructor;  // 0: the vtable store of 0x117F3
  };
  const Case cases[] = {{sym::game::ObjectTableDeletingDestroy.address, 1},
                        {sym::game::RecordADeletingDestroy.address, 2},
                        {sym::game::ObjectTableRecordBDeletingDestroy.address, 0},
                        {sym::game::RecordBDeletingDestroy.address, 3}};
  Env g = env();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    for (const u32 flags : {0u, 1u}) {
      ran.clear();
      // The block has to come from the game's own operator new, since the routine under test may
      // hand it to the matching delete.
      const u32 block = g.Call(sym::game::CrtOperatorNew, 16);
      // The address is returned even when the block was freed. It is only compared here, not read
      // through.
      EXPECT_EQ(CallThiscall(c.entry, block, flags), block);
      if (c.destructor != 0) {
        EXPECT_EQ(ran, std::vector<u32>{c.destructor});
      } else {
        EXPECT_TRUE(ran.empty());
      }
      EXPECT_EQ(LiveBlocks(), flags != 0 ? 0u : 1u);
      // The vtable store can be checked only while the block is alive, so it is read in the round
      // that does not free. The block is then released by hand, which lets the next round's live
      // count start from 0.
      if (flags == 0) {
        if (c.destructor == 0) {
          EXPECT_EQ(g.Load<u32>(block), kObjectTableRecordBVtable.address);
        }
        g.Call(sym::game::CrtOperatorDelete, block);
      }
    }
  }
}

// Neither routine may change eax, which shows that nothing is returned and that no work leaves a
// trace there.
TEST_F(ObjectHelpers, EmptyMethodAndBindTextureReturnAtOnce) {
  CallThiscall<void>(sym::game::EmptyMethod<0x11AAA>.address, object);
  EXPECT_TRUE(KeepsEax());
  CallCdecl<void>(sym::game::BindTexture.address, 0x5000u, 1u);
  EXPECT_TRUE(KeepsEax());
}

}  // namespace
}  // namespace qv::game::object_helpers_test
