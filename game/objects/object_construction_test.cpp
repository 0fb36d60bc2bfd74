// Construction of game objects, the reset and its order, deletion, the equality test and the
// checked cast, the clone, the three model creators, the animation record; and the small
// value records with their constructors and one-line routines.

#include <bit>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::object_construction_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestAssertion;
using testing::GuestThrow;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;
using Fn1 = Fake<u32(u32)>;

// These addresses let the tests enter each routine by its guest address and calling convention, as
// guest code does, instead of calling the C++ function directly.
constexpr u32 kConstruct = sym::game::ObjectConstruct.address;
constexpr u32 kReset = sym::game::ObjectReset.address;
constexpr u32 kSameAs = sym::game::ObjectSameAs.address;
constexpr u32 kClone = sym::game::ObjectClone1290A.address;
constexpr u32 kCast = sym::game::CheckedCastToObject.address;
// A byte the constructor skipped still reads 0xCD in a fresh heap block, so comparing against this
// value tells written members from untouched ones.
constexpr u32 kNewBlockByte = 0xCD;

// Base for the object tests. It keeps one fake alive for the whole test, standing in for the play
// record's initialiser, while the construction and reset code under test runs for real.
class ObjectConstruction : public GameFixture {
 protected:
  // The fake is held in an optional so that it is built only after the game fixture is up.
  void SetUp() override {
    GameFixture::SetUp();
    // The play record's initialiser, which other code builds, fills its 32 bytes.
    timing.emplace(sym::game::ClipPlayRecordReset.address, [](Env& g, u32 record) {
      // Eight words of four bytes cover the 32 bytes, which leaves no heap fill in a play record
      // for the byte check to trip over.
      for (u32 i = 0; i < 32; i += 4) g.Store<u32>(record + i, 0);
      return record;
    });
  }
  // Reverse order of SetUp: the fake goes first, while the fixture it was set up on still stands.
  void TearDown() override {
    timing.reset();
    GameFixture::TearDown();
  }
  // The result is a view on guest memory, not a snapshot: assigning through one of its fields
  // changes the record, and a later read sees what guest code wrote in between.
  Object O(u32 at) { return env()[Guest<Object>{at}]; }
  std::optional<Method0> timing;
};

// Constructs an object in a raw heap block and reads back single fields, then whole byte ranges,
// then the seven slots.
TEST_F(ObjectConstruction, ANewObjectIsInTheResetState) {
  const u32 object = Env{ctx, mem}.Call(sym::game::CrtOperatorNew, Object::kSize);
  EXPECT_EQ(CallThiscall(kConstruct, object), object);
  const Object o = O(object);
  EXPECT_EQ(o.vtable(), kObjectVtable.address);
  EXPECT_EQ(o.handle(), 0u) << "0, not -1";
  EXPECT_EQ(o.in_world(), 1u);
  // Or-ing the three modes gives 0 only if each one is 0.
  EXPECT_EQ(o.slot_modes()[0] | o.slot_modes()[1] | o.slot_modes()[2], 0u);
  EXPECT_EQ(o.current_clip(), 0u);
  EXPECT_EQ(o.clips()[2].word4(), 1u);
  EXPECT_EQ(env().Load<u32>(o.timing_records().Address() + 40 * 6), 0xFFFFFFFFu);
  EXPECT_EQ(env().Load<f32>(o.block948().Address() + 28), 1.0f);

  // Every member the reset writes lost the heap's fill; the names only at their first byte.
  const std::pair<u32, u32> written[] = {
      {4, 4},   {8, 32},    {40, 12}, {52, 72},   {404, 56}, {492, 52},
      {544, 1}, {576, 116}, {692, 1}, {724, 264}, {988, 4},
  };
  // Each pair is an offset and a byte count: {52, 72} covers bytes 52 to 123 and stops where the
  // first slot begins at 124. The two one-byte entries, 544 and 692, are the names; the rest of a
  // name may keep its fill, since the reset only ends the text.
  for (const auto& [offset, size] : written) {
    for (u32 i = 0; i < size; ++i) {
      EXPECT_NE(env().Load<u8>(object + offset + i), kNewBlockByte) << offset + i;
    }
  }
  // Seven slots of 40 bytes run from 124 to 403, for instance the third at 124 + 80 = 204. Only
  // the id, the first name byte at 4 and the value at 36 are checked, because a slot's reset
  // writes nothing else.
  for (u32 n = 0; n < 7; ++n) {
    const u32 slot = object + 124 + 40 * n;
    EXPECT_EQ(env().Load<u32>(slot), 0xFFFFFFFFu);
    EXPECT_EQ(env().Load<u8>(slot + 4), 0u);
    EXPECT_EQ(env().Load<u32>(slot + 36), 0u);
  }
  Env{ctx, mem}.Call(sym::game::CrtOperatorDelete, object);
}

// Replaces the routines the reset calls with fakes that log their name and the offset they were
// given, then compares the whole log, so a missing, extra or swapped step fails the test.
TEST_F(ObjectConstruction, ObjectResetRunsItsStepsInOrder) {
  std::vector<std::string> calls;
  const u32 object = PlantRecord<Object>().address;
  // Turns an absolute guest address into an offset in the object, which keeps the expected list
  // independent of where the record was planted.
  auto at = [object](u32 address) { return std::to_string(address - object); };
  // The initialisers hand back the address they got, as the real ones do for NamedSlotReset and
  // ScrollLayerReset, in case the caller goes on with the result.
  Method0 clip(sym::game::ClipEntryInit.address, [&](u32 e) {
    calls.push_back("clip " + at(e));
    return e;
  });
  Method0 named(sym::game::NamedSlotReset.address, [&](u32 e) {
    calls.push_back("named " + at(e));
    return e;
  });
  Method0 scroll(sym::game::ScrollLayerReset.address, [&](u32 e) {
    calls.push_back("scroll " + at(e));
    return e;
  });
  Fake<u32(u32, f32, f32, f32)> vec3(sym::game::Vec3Set.address, [&](u32 v, f32, f32, f32) {
    calls.push_back("vec3 " + at(v));
    return v;
  });
  Fake<void(u32)> box(sym::game::BoxZero.address, [&](u32 b) { calls.push_back("box " + at(b)); });
  Fake<void(u32)> sphere(sym::game::SphereZero.address,
                         [&](u32 s) { calls.push_back("sphere " + at(s)); });
  const Object o = O(object);
  // This has to be a real heap block, since the reset frees it.
  o.part_boxes() = Env{ctx, mem}.Call(sym::game::CrtOperatorNew, 48);
  // Model, current clip, mode and handle start out nonzero, so the zeros checked at the end can
  // only come from the reset.
  o.model() = 0x6000;
  o.current_clip() = o.clips()[0].Address();
  o.slot_modes()[1] = 2;
  o.handle() = 0x2000004;
  CallThiscall<void>(kReset, object);
  // The order is not by address: the three clip entries, 56 bytes apart from 732, come before the
  // one at 404.
  std::vector<std::string> expected = {"clip 732", "clip 788", "clip 844", "clip 404"};
  for (u32 n = 0; n < 7; ++n) expected.push_back("named " + std::to_string(124 + 40 * n));
  for (const char* step : {"scroll 460", "scroll 476", "clip 636", "clip 580", "vec3 908",
                           "vec3 924", "vec3 936", "vec3 948", "vec3 964", "vec3 976", "box 496",
                           "box 100", "box 76", "box 52", "sphere 8", "sphere 24"}) {
    expected.push_back(step);
  }
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(o.part_boxes(), 0u) << "the block is freed (the leak check sees it)";
  EXPECT_EQ(o.model(), 0u);
  EXPECT_EQ(o.handle(), 0u);
  EXPECT_EQ(o.current_clip(), 0u);
  EXPECT_EQ(o.slot_modes()[1], 0u);
}

// Drives the equality test through its paths in turn: same object, same type, other type, an
// exception from the comparison and one from the cast. The cast is then called alone to see the
// exception itself.
TEST_F(ObjectConstruction, ObjectSameAsAndTheCheckedCast) {
  // The fakes capture these variables by reference, so changing one alters the answer of the next
  // call without installing a new fake.
  u32 same_type = 1;
  Fake<u32(u32, u32)> types(sym::game::CrtSameDynamicType.address,
                            [&](u32, u32) { return same_type; });
  // With 2 the checked cast accepts the object; with 1 it throws.
  u32 type_answer = 2;
  Method0 type_query([&](u32) { return type_answer; });
  // The type query has no fixed address of its own; it is reached through the first entry of the
  // planted vtable, which both objects share.
  const u32 vtable = PlantVtable({type_query.address()});
  const u32 a = PlantRecord<Object>().address;
  const u32 b = PlantRecord<Object>().address;
  env().Store<u32>(a, vtable);
  env().Store<u32>(b, vtable);
  bool throw_in_equals = false;
  Method1 equals(sym::game::ObjectEquals.address, [&](Env& g, u32, u32 other) {
    if (throw_in_equals) g.Call(sym::game::CrtThrow, 0x9990u, 0x2CC3F8u);
    // The 7 shows that the comparison's result is passed on as it is and not turned into 1.
    return other == b ? 7u : 0u;
  });
  EXPECT_EQ(CallThiscall(kSameAs, a, a), 1u);
  EXPECT_TRUE(equals.calls().empty()) << "itself: no member comparison";
  EXPECT_EQ(CallThiscall(kSameAs, a, b), 7u);
  same_type = 0;
  EXPECT_EQ(CallThiscall(kSameAs, a, b), 0u) << "a clip resource: another type";
  // The count is still 1 from the call before: a type mismatch is answered before the members are
  // compared.
  EXPECT_EQ(equals.calls().size(), 1u);

  // Any guest exception inside answers 0, with the stack and handler chain as they were.
  same_type = 1;
  // The word at the base of fs is the head of the guest's exception handler chain. A frame left
  // linked after the unwinding would show as a different head.
  const u32 chain = env().Load<u32>(ctx.fs_base);
  throw_in_equals = true;
  EXPECT_EQ(CallThiscall(kSameAs, a, b), 0u);
  throw_in_equals = false;
  // The member comparison no longer throws here; the exception now comes from the cast, and the
  // same handler has to turn it into 0.
  type_answer = 1;
  EXPECT_EQ(CallThiscall(kSameAs, a, b), 0u) << "the cast threw";
  EXPECT_EQ(env().Load<u32>(ctx.fs_base), chain);

  // The cast on its own.
  EXPECT_THROW(
      {
        try {
          CallCdecl(kCast, b);
        } catch (const GuestThrow& thrown) {
          EXPECT_EQ(thrown.throw_info, kBadCastThrowInfo);
          EXPECT_EQ(env().Load<u32>(ExceptionsConstructed().back().message), kObjectBadCastText);
          // Thrown again so that the enclosing EXPECT_THROW sees it; without this the test would
          // fail although the checks above had passed.
          throw;
        }
      },
      GuestThrow);
  type_answer = 2;
  EXPECT_EQ(CallCdecl(kCast, b), b);
}

// Clones once with a failing allocation and once with a working one, then uses the clone to try
// both deleting destructors.
TEST_F(ObjectConstruction, ObjectClone1290ACopiesOrAnswersZero) {
  const u32 source = PlantRecord<Object>().address;
  // The copy is faked to do nothing but log, so anything found in the clone afterwards was put
  // there by the construction around it.
  Fake<void(u32, u32), Convention::kThiscall> copy(sym::game::ObjectCopyFrom.address,
                                                   [](u32, u32) {});
  const u32 chain = env().Load<u32>(ctx.fs_base);
  // Only the next allocation fails: the first clone call answers 0, and the second one, on the
  // same source, succeeds.
  FailAllocation(1);
  EXPECT_EQ(CallThiscall(kClone, source), 0u);
  EXPECT_TRUE(copy.calls().empty()) << "no copy constructor";
  const u32 clone = CallThiscall(kClone, source);
  ASSERT_NE(clone, 0u);
  EXPECT_EQ(BlockSize(clone), Object::kSize);
  ASSERT_EQ(copy.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(copy.calls()[0].args), clone);
  EXPECT_EQ(std::get<1>(copy.calls()[0].args), source);
  // Since the faked copy writes nothing, the vtable must come from the copy constructor itself.
  EXPECT_EQ(O(clone).vtable(), kObjectVtable.address);
  EXPECT_EQ(env().Load<u32>(ctx.fs_base), chain);
  // Destruction is faked too, so the clone can go through two deletions and each one is only
  // counted.
  Method0 destroy(sym::game::ObjectDestroy.address, [](u32 self) { return self; });
  EXPECT_EQ(CallThiscall(sym::game::ObjectDeleteCopy.address, clone, 0), clone);
  EXPECT_EQ(BlockSize(clone), Object::kSize) << "kept without bit 0";
  // Bit 0 frees the block. The address still comes back, but only as a number to compare.
  EXPECT_EQ(CallThiscall(sym::game::ObjectDelete.address, clone, 1), clone);
  EXPECT_EQ(destroy.calls().size(), 2u);
}

// Fixture for the three model creators. Its fakes write to one shared log and take their answers
// from fields a test can change between calls, so both the order of steps and the failure paths
// can be checked.
class ModelCreation : public ObjectConstruction {
 protected:
  void SetUp() override {
    ObjectConstruction::SetUp();
    object = PlantRecord<Object>().address;
    fakes.emplace(this);
    // The bounded string copy is called through a table of function pointers, so the fake is
    // installed by overwriting its word in that table.
    env().Store<u32>(kStringFunctions + 0x0C, fakes->copy_limited.address());
  }
  void TearDown() override {
    fakes.reset();
    ObjectConstruction::TearDown();
  }
  u32 object = 0;
  u32 release_answer = 1;
  u32 model_answer = 0x6600;
  std::vector<std::string> calls;

  struct Fakes {
    explicit Fakes(ModelCreation* owner) : t(owner) {}
    // Must stay the first member: members are initialised in the order they are declared, and the
    // fakes below capture this pointer in their initialisers.
    ModelCreation* t;
    Method1 release{sym::game::ObjectRelease.address, [t = t](u32, u32 force) {
                      t->calls.push_back("release " + std::to_string(force));
                      // A successful release leaves the object without a model; a failed one
                      // leaves the old model in place, which is the state the failure tests start
                      // from.
                      if (t->release_answer != 0) t->O(t->object).model() = 0;
                      return t->release_answer;
                    }};
    Fake<u32(u32, u32, u32)> copy_limited{[t = t](Env& g, u32 to, u32 from, u32 n) {
      t->calls.push_back("copy " + ReadGuestCString(g.mem, from, 64) + " " + std::to_string(n));
      // The name has to land in the object's own name field at offset 544.
      EXPECT_EQ(to, t->object + 544);
      return to;
    }};
    Fn1 classify{sym::game::ModelClassify.address, [](u32) { return 16u; }};
    Method0 finish{sym::game::ObjectFinishModel.address, [t = t](u32) {
                     t->calls.push_back("finish");
                     return 1u;
                   }};
    Fake<u32(u32, u32, u32, u32, u32)> read{
        sym::game::ModelLoadPlaced.address,
        [t = t](u32 stream, u32 world, u32 transform, u32 record_out, u32 in_world) {
          t->calls.push_back("read " + std::to_string(stream) + " " + std::to_string(world) + " " +
                             std::to_string(transform) + " " +
                             std::to_string(record_out - t->object) + " " +
                             std::to_string(in_world));
          return t->model_answer;
        }};
  };
  std::optional<Fakes> fakes;
};

// Loading by file name gives up when the old model can't be released, and otherwise loads, copies
// the name and finishes, in that order.
TEST_F(ModelCreation, ObjectLoadModelStopsAfterAFailedRelease) {
  Fake<u32(u32, u32, u32, u32, u32, u32)> load(
      sym::game::ModelLoadFile.address,
      [this](u32 a2, u32 a3, u32 world, u32 zero, u32 record_out, u32 in_world) {
        calls.push_back("load " + std::to_string(a2) + " " + std::to_string(a3) + " " +
                        std::to_string(world) + " " + std::to_string(zero) + " " +
                        std::to_string(record_out - object) + " " + std::to_string(in_world));
        return model_answer;
      });
  const u32 entry = sym::game::ObjectLoadModel.address;
  const u32 name = PlantText("crate");
  O(object).model() = 0x6100;
  release_answer = 0;
  EXPECT_EQ(CallThiscall(entry, object, name, 1, 2, 0x6200, 1), 0u);
  // The call passed 1 for in_world, so the 0 shows that the arguments are not stored before the
  // release has succeeded.
  EXPECT_EQ(O(object).in_world(), 0u) << "nothing changed";
  release_answer = 1;
  EXPECT_EQ(CallThiscall(entry, object, name, 1, 2, 0x6200, 1), 0x6600u);
  // The first release belongs to the refused call, which logged nothing more. In the load step
  // 25088 is 0x6200, the world, and 728 is the offset in the object where the loader puts its
  // record; the name is copied with a limit of 32.
  EXPECT_EQ(calls, (std::vector<std::string>{"release 1", "release 1", "load 1 2 25088 0 728 1",
                                             "copy crate 32", "finish"}));
  EXPECT_EQ(O(object).kind(), 16u);
  EXPECT_EQ(O(object).world_link(), 0x6200u);
  EXPECT_EQ(O(object).in_world(), 1u);
  // A failed load answers 0, yet the world link already holds the new world, so a caller can't
  // take 0 to mean an unchanged object.
  model_answer = 0;
  O(object).model() = 0;
  EXPECT_EQ(CallThiscall(entry, object, name, 1, 2, 0x6300, 0), 0u);
  EXPECT_EQ(O(object).world_link(), 0x6300u) << "set from the arguments";
  EXPECT_THROW(CallThiscall(entry, object, 0, 1, 2, 0x6300, 0), GuestAssertion);
}

// The two stream creators differ after a failed release: ObjectLoadFromStream stops, while
// ObjectCreateModelFromStream reads the new model all the same.
TEST_F(ModelCreation, TheStreamCreatorsAfterAFailedRelease) {
  O(object).model() = 0x6100;
  release_answer = 0;
  EXPECT_EQ(CallThiscall(sym::game::ObjectLoadFromStream.address, object, 0x8000, 5, 0x6200, 1),
            0u);
  EXPECT_EQ(calls, (std::vector<std::string>{"release 1"}));
  calls.clear();
  EXPECT_EQ(CallThiscall(sym::game::ObjectCreateModelFromStream.address, object, 0x8000, 0x6200, 1),
            0x6600u);
  // No name is copied on this path, unlike the load by file name. 32768 is the stream 0x8000, and
  // the 0 after the world is the transform.
  EXPECT_EQ(calls, (std::vector<std::string>{"release 1", "read 32768 25088 0 728 1", "finish"}));
  EXPECT_EQ(O(object).kind(), 16u);
  release_answer = 1;
  calls.clear();
  model_answer = 0;
  EXPECT_EQ(CallThiscall(sym::game::ObjectLoadFromStream.address, object, 0x8000, 5, 0x6300, 0),
            0u);
  // The release works this time but the read yields no model, so the finishing step is missing
  // from the log. The 5 passed as the unused argument shows up nowhere.
  EXPECT_EQ(calls, (std::vector<std::string>{"release 1", "read 32768 25344 0 728 0"}));
  EXPECT_THROW(CallThiscall(sym::game::ObjectCreateModelFromStream.address, object, 0, 0x6200, 1),
               GuestAssertion);
}

// Without an animation record nothing is bound and the answer is 0; with one, the model's parts
// are walked with the binding routine as callback and the record as its argument.
TEST_F(ObjectConstruction, ModelMakeAnimStateBindsEveryPart) {
  u32 record = 0;
  Fn1 find(sym::game::FrameFindPluginWord.address, [&](u32) { return record; });
  Fake<u32(u32, u32, u32)> all_parts(sym::game::ModelForAllParts.address,
                                     [](u32 model, u32, u32) { return model; });
  const u32 entry = sym::game::ModelMakeAnimState.address;
  EXPECT_EQ(CallCdecl(entry, 0x6000), 0u);
  EXPECT_TRUE(all_parts.calls().empty());
  record = 0x5150;
  EXPECT_EQ(CallCdecl(entry, 0x6000), 0x5150u);
  ASSERT_EQ(all_parts.calls().size(), 1u);
  EXPECT_EQ(std::get<1>(all_parts.calls()[0].args), sym::game::PartBindAnimationRecord.address);
  EXPECT_EQ(std::get<2>(all_parts.calls()[0].args), 0x5150u);
  EXPECT_THROW(CallCdecl(entry, 0), GuestAssertion);
}

// Runs a series of small initialisers and one-line routines, mostly on records given other
// contents first so that each write can be seen.
TEST_F(ObjectConstruction, ValueRecordsAndSmallRoutines) {
  const u32 a = PlantRecord<Transform>().address;
  const u32 b = PlantRecord<Transform>().address;
  // Filled so that the zeros BlockInit40 has to write differ from what was there.
  for (u32 i = 0; i < 40; ++i) env().Store<u8>(b + i, 0xCD);
  CallThiscall<void>(sym::game::TransformInit.address, a);
  EXPECT_EQ(CallThiscall(sym::game::BlockInit40.address, b), b);
  const f32 expected[] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 1};
  for (u32 i = 0; i < 10; ++i) {
    EXPECT_EQ(env().Load<f32>(a + 4 * i), expected[i]) << i;
    // Compared as words, so the two initialisers must agree bit for bit; a float comparison would
    // let -0 pass for 0.
    EXPECT_EQ(env().Load<u32>(a + 4 * i), env().Load<u32>(b + 4 * i));
  }
  const u32 query = Allocate(16);
  env().Store<u32>(query, 5);
  EXPECT_EQ(CallThiscall(sym::game::PartPositionQueryInit.address, query), query);
  EXPECT_EQ(env().Load<u32>(query) | env().Load<u32>(query + 12), 0u);
  const u32 slot = PlantRecord<NamedSlot>().address;
  EXPECT_EQ(CallThiscall(sym::game::TimingRecordInit.address, slot), slot);
  EXPECT_EQ(env().Load<u32>(slot), 0xFFFFFFFFu);

  // Scroll start: only layers asking for it.
  const u32 object = PlantRecord<Object>().address;
  O(object).channels()[0].flags() = 0x2;
  O(object).channels()[1].flags() = 0x11;
  EXPECT_EQ(CallThiscall(sym::game::ObjectAfterInsertB.address, object), 1u);
  // Bit 1 asks for the start, and bits 2 and 3 are added: 0x2 | 0xC = 0xE. The other layer's 0x11
  // has bit 1 clear and stays as it was.
  EXPECT_EQ(O(object).channels()[0].flags(), 0xEu);
  EXPECT_EQ(O(object).channels()[1].flags(), 0x11u);

  // The count is two steps away: the word at 4 of the outer record leads to the inner one, whose
  // word at 4 is the 9.
  EXPECT_EQ(CallCdecl(sym::game::GetNodeCount.address, PlantWords({0, PlantWords({0, 9})})), 9u);
  TickCount() = 0x12345;
  EXPECT_EQ(CallCdecl(sym::game::TickCount.address), 0x12345u);

  // The empty class's destructors.
  const u32 empty = Env{ctx, mem}.Call(sym::game::CrtOperatorNew, 4);
  CallThiscall<void>(sym::game::RecordDestructorA.address, empty);
  EXPECT_EQ(env().Load<u32>(empty), kEmptyInterfaceVtable.address);
  // Cleared so that the next check can't pass on the vtable the previous destructor stored.
  env().Store<u32>(empty, 0);
  EXPECT_EQ(CallThiscall(sym::game::EmptyInterfaceDelete.address, empty, 0), empty);
  EXPECT_EQ(env().Load<u32>(empty), kEmptyInterfaceVtable.address);
  EXPECT_EQ(CallThiscall(sym::game::EmptyInterfaceDelete.address, empty, 1), empty);
}

// With elements of 56 bytes (0x38) the addresses are 0x8000, 0x8038 and 0x8070. The constructor
// fake only logs them, so no memory has to exist there.
TEST_F(ObjectConstruction, ConstructArrayInAddressOrder) {
  std::vector<u32> built;
  Method0 construct([&](u32 self) {
    built.push_back(self);
    return self;
  });
  CallCdecl<void>(sym::game::ConstructArray.address, 0x8000, 56, 3, construct.address());
  EXPECT_EQ(built, (std::vector<u32>{0x8000, 0x8038, 0x8070}));
}

}  // namespace
}  // namespace qv::game::object_construction_test
