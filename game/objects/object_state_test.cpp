// The object state record: its construction, the save and restore round trip member by
// member, the current slot and in-world flag, the restore's model load and its two mends;
// and the whole-object copy, clone and release with their use counts.

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"
#include "symbols/image.h"

namespace qv::game::object_state_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestAssertion;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;

constexpr u32 kSave = sym::game::ObjectSaveState.address;
constexpr u32 kRestore = sym::game::ObjectRestoreState.address;
constexpr u32 kCopyFrom = sym::game::ObjectCopyFrom.address;
constexpr u32 kClone = sym::game::ObjectClone.address;
constexpr u32 kRelease = sym::game::ObjectRelease.address;
constexpr u32 kModel = 0x6000;
constexpr u32 kLoadedModel = 0x6100;
constexpr u32 kWorld = 0x6200;

class ObjectStates : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    for (u32 i = 0; i < 3; ++i) {
      const Resource r = env()[PlantRecord<Resource>()];
      r.kind() = kResourceKind2;
      r.kind2_object() = 0x7000 + i;
      r.id() = 0x2800002 + 2 * i;
      resources[r.id()] = r.Address();
    }
    fakes.emplace(this);
  }
  void TearDown() override {
    fakes.reset();
    GameFixture::TearDown();
  }
  Object O(u32 at) { return env()[Guest<Object>{at}]; }
  ObjectState S(u32 at) { return env()[Guest<ObjectState>{at}]; }
  Resource R(u32 i) { return env()[Guest<Resource>{resources.at(0x2800002 + 2 * i)}]; }
  std::string Text(u32 at) { return ReadGuestCString(mem, at, 300); }
  void Fill(u32 at, u32 bytes, u32 seed) {
    for (u32 i = 0; i < bytes; i += 4) env().Store<u32>(at + i, seed + i);
  }
  bool Same(u32 a, u32 b, u32 bytes) { return std::memcmp(mem + a, mem + b, bytes) == 0; }

  // An object with a model, three clip slots holding the three resources (one use each),
  // names, handle, blocks and every saved member filled.
  u32 PlantObject() {
    const u32 at = PlantRecord<Object>().address;
    const Object o = O(at);
    o.model() = kModel;
    o.kind() = kObjectKind2Clips;
    o.handle() = 0x2000008;
    Fill(at + 124, 280, 0x1000);  // timing records
    Fill(at + 404, 56, 0x2000);   // built-in clip
    Fill(at + 460, 32, 0x3000);   // channels
    Fill(at + 496, 24, 0x4000);   // box
    Fill(at + 908, 80, 0x5000);   // the two blocks
    for (u32 i = 0; i < 3; ++i) {
      Fill(o.clips()[i].Address(), 56, 0x6000 + 0x100 * i);
      o.clips()[i].clip_flags() = i == 1 ? 0x20 : 0x1;
      o.clips()[i].resource() = R(i).Address();
      R(i).use_count() = 1;
      o.slot_modes()[i] = 3 - i;
    }
    o.builtin_clip().clip_flags() = 0x20;
    o.play_state() = kPlayRunning;
    o.play_flags() = 5;
    o.current_clip() = o.clips()[1].Address();
    o.in_world() = 1;
    PlantTextAt(o.model_name().Address(), "crate");
    PlantTextAt(o.second_name().Address(), "crate_b");
    return at;
  }
  u32 PlantState() {
    const u32 at = PlantRecord<ObjectState>().address;
    return at;
  }

  std::map<u32, u32> resources;  // id -> record
  std::vector<std::string> log;
  u32 load_answer = kLoadedModel;

  struct Fakes {
    explicit Fakes(ObjectStates* owner) : t(owner) {}
    ObjectStates* t;
    Method0 current_slot{sym::game::ObjectCurrentSlot.address, [t = t](u32 self) {
                           const Object o = t->O(self);
                           const u32 clip = o.current_clip();
                           if ((o.kind() & kObjectSingleClip) != 0 || clip == 0) return ~0u;
                           return (clip - o.clips().Address()) / 56;
                         }};
    Fake<u32(u32, u32), Convention::kThiscall> from_id{
        sym::game::ObjectTableClipFromHandle.address, [t = t](u32, u32 id) {
          const auto it = t->resources.find(id);
          return it == t->resources.end() ? 0u : it->second;
        }};
    Fake<u32(u32)> check_slot{sym::game::CheckSlotIndex.address, [](u32 i) { return i; }};
    Fake<u32(u32, u32, u32, u32, u32, u32), Convention::kThiscall> load{
        sym::game::ObjectLoadModel.address,
        [t = t](u32, u32 name, u32 path, u32 a, u32 b, u32 in_world) {
          t->log.push_back("load " + t->Text(name) + " " + t->Text(path) + " " + std::to_string(a) +
                           " " + std::to_string(b) + " " + std::to_string(in_world));
          return t->load_answer;
        }};
  };
  std::optional<Fakes> fakes;
};

TEST_F(ObjectStates, ObjectStateConstructRunsTheInitialisersOverEveryPart) {
  std::vector<std::string> inits;
  const u32 state = PlantState();
  auto logger = [&](const char* what) {
    return [&inits, what, state](u32 at) {
      inits.push_back(std::string(what) + " " + std::to_string(at - state));
      return at;
    };
  };
  Method0 timing(sym::game::TimingRecordInit.address, logger("timing"));
  Method0 clip(sym::game::ClipEntryConstruct.address, logger("clip"));
  Method0 channel(sym::game::ScrollLayerInit.address, logger("channel"));
  Method0 block(sym::game::BlockInit40.address, logger("block"));
  EXPECT_EQ(CallThiscall(sym::game::ObjectStateConstruct.address, state), state);
  EXPECT_EQ(inits,
            (std::vector<std::string>{
                "timing 0", "timing 40", "timing 80", "timing 120", "timing 160", "timing 200",
                "timing 240", "clip 280", "clip 400", "clip 456", "channel 336", "channel 352",
                "clip 548", "clip 604", "clip 660", "block 764", "block 804"}));
}

TEST_F(ObjectStates, ObjectSaveStateAndObjectRestoreStateRoundTripAnObjectWithThreeSlots) {
  const u32 source = PlantObject();
  const u32 state = PlantState();
  CallThiscall<void>(kSave, source, state);
  const ObjectState s = S(state);
  EXPECT_EQ(s.handle(), 0x2000008u);
  EXPECT_EQ(s.current_slot(), 1);
  EXPECT_EQ(s.in_world(), 1u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(s.clips()[i].resource(), R(i).id()) << "ids in place of resources";
    EXPECT_EQ(R(i).use_count(), 1u) << "the save counts no use";
  }
  EXPECT_EQ(Text(s.model_name().Address()), "crate");

  const u32 restored = PlantRecord<Object>().address;
  O(restored).kind() = kObjectKind2Clips;
  EXPECT_EQ(CallThiscall(kRestore, restored, state, kModel, 0u, 0u, 0u, 1u), 1u);
  EXPECT_TRUE(log.empty()) << "a model given loads nothing";
  const Object a = O(source);
  const Object b = O(restored);
  EXPECT_EQ(b.model(), kModel);
  EXPECT_EQ(b.handle(), 0x2000008u);
  EXPECT_EQ(Text(b.model_name().Address()), "crate");
  EXPECT_EQ(Text(b.second_name().Address()), "crate_b");
  EXPECT_TRUE(Same(a.timing_records().Address(), b.timing_records().Address(), 280));
  EXPECT_TRUE(Same(a.channels().Address(), b.channels().Address(), 32));
  EXPECT_TRUE(Same(a.box496().Address(), b.box496().Address(), 24));
  EXPECT_TRUE(Same(a.block908().Address(), b.block908().Address(), 80));
  EXPECT_EQ(b.play_state(), kPlayRunning);
  EXPECT_EQ(b.play_flags(), 5u);
  EXPECT_EQ(b.in_world(), 1u);
  EXPECT_EQ(b.current_clip(), b.clips()[1].Address());
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.slot_modes()[i], 3 - i);
    EXPECT_EQ(b.clips()[i].resource(), R(i).Address());
    EXPECT_TRUE(Same(a.clips()[i].Address() + 4, b.clips()[i].Address() + 4, 4));
    EXPECT_TRUE(Same(a.clips()[i].Address() + 16, b.clips()[i].Address() + 16, 40));
    EXPECT_EQ(R(i).use_count(), 2u) << "the restore adds one use a slot";
  }
  EXPECT_EQ(b.clips()[1].clip_flags(), 0x30u) << "bit 4 set where bit 5 is";
  EXPECT_EQ(b.clips()[0].clip_flags(), 0x1u);
  EXPECT_EQ(b.builtin_clip().clip_flags(), 0x30u);
}

TEST_F(ObjectStates, ObjectSaveStateMarksNoCurrentClipAndThePendingBit) {
  const u32 source = PlantObject();
  const u32 state = PlantState();
  O(source).current_clip() = 0;
  O(source).in_world() = 0;
  O(source).flags() = kObjectPending;
  CallThiscall<void>(kSave, source, state);
  EXPECT_EQ(S(state).current_slot(), -1);
  EXPECT_EQ(S(state).in_world(), 1u) << "pending counts as in the world";
  O(source).current_clip() = O(source).clips()[2].Address();
  O(source).kind() = kObjectSingleClip;
  CallThiscall<void>(kSave, source, state);
  EXPECT_EQ(S(state).current_slot(), -1) << "single-clip mode";

  O(source).kind() = kObjectKind2Clips;
  O(source).current_clip() = 0;
  CallThiscall<void>(kSave, source, state);
  const u32 restored = PlantRecord<Object>().address;
  O(restored).kind() = kObjectKind2Clips;
  O(restored).current_clip() = 0xBAD;
  EXPECT_EQ(CallThiscall(kRestore, restored, state, kModel, 0u, 0u, 0u, 1u), 1u);
  EXPECT_EQ(O(restored).current_clip(), 0u);
}

TEST_F(ObjectStates, ObjectRestoreStateLoadsTheModelFromTheFolderAndNameWithoutASeparator) {
  const u32 state = PlantState();
  CallThiscall<void>(kSave, PlantObject(), state);
  const u32 restored = PlantRecord<Object>().address;
  O(restored).kind() = kObjectKind2Clips;
  EXPECT_EQ(CallThiscall(kRestore, restored, state, 0u, PlantText("d:\\models"), 11u, 22u, 1u), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"load crate d:\\modelscrate 11 22 1"}));
  EXPECT_EQ(O(restored).model(), kLoadedModel);

  // A model that does not load: 0, with names, handle and blocks copied and no clips.
  log.clear();
  load_answer = 0;
  const u32 second = PlantRecord<Object>().address;
  O(second).kind() = kObjectKind2Clips;
  EXPECT_EQ(CallThiscall(kRestore, second, state, 0u, PlantText("d:\\"), 0u, 0u, 1u), 0u);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(O(second).model(), 0u);
  EXPECT_EQ(O(second).handle(), 0x2000008u);
  EXPECT_EQ(Text(O(second).model_name().Address()), "crate");
  EXPECT_EQ(O(second).clips()[0].resource(), 0u);
  EXPECT_EQ(env().Load<u32>(O(second).block948().Address() + 36), u32{0x5000 + 76});

  EXPECT_EQ(CallThiscall(kRestore, second, state, 0u, 0u, 0u, 0u, 1u), 0u)
      << "neither model nor folder";
  EXPECT_THROW(CallThiscall(kRestore, second, state, kModel, 0u, 0u, 0u, 0u), GuestAssertion);
}

TEST_F(ObjectStates, ObjectRestoreStateRefusesAPathThatDoesNotFitAndASlotOutsideTheTable) {
  const u32 state = PlantState();
  CallThiscall<void>(kSave, PlantObject(), state);
  // "crate" is 5 characters: a folder of 250 fits the 255 and the terminator, 251 does not.
  const u32 restored = PlantRecord<Object>().address;
  O(restored).kind() = kObjectKind2Clips;
  EXPECT_EQ(
      CallThiscall(kRestore, restored, state, 0u, PlantText(std::string(251, 'f')), 0u, 0u, 1u),
      0u);
  EXPECT_TRUE(log.empty()) << "refused as a failed load, before the loader";
  EXPECT_EQ(O(restored).model(), 0u);
  EXPECT_EQ(
      CallThiscall(kRestore, restored, state, 0u, PlantText(std::string(250, 'f')), 0u, 0u, 1u),
      1u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].size(), std::string("load crate ").size() + 255 + std::string(" 0 0 1").size());

  for (const s32 slot : {3, 7, -2, 0x7FFFFFFF}) {
    SCOPED_TRACE(slot);
    S(state).current_slot() = slot;
    O(restored).current_clip() = 0xBAD;
    CallThiscall(kRestore, restored, state, kModel, 0u, 0u, 0u, 1u);
    EXPECT_EQ(O(restored).current_clip(), 0u);
  }
  S(state).current_slot() = 2;
  CallThiscall(kRestore, restored, state, kModel, 0u, 0u, 0u, 1u);
  EXPECT_EQ(O(restored).current_clip(), O(restored).clips()[2].Address());
}

TEST_F(ObjectStates, ObjectRestoreStateGoesOnPastAMissingOrRefusedResource) {
  const u32 state = PlantState();
  CallThiscall<void>(kSave, PlantObject(), state);
  S(state).clips()[0].resource() = 0x2800FFE;  // no such resource
  R(2).kind() = kResourceKind16;               // refused by a kind-2 object
  const u32 restored = PlantRecord<Object>().address;
  O(restored).kind() = kObjectKind2Clips;
  EXPECT_EQ(CallThiscall(kRestore, restored, state, kModel, 0u, 0u, 0u, 1u), 0u);
  EXPECT_EQ(O(restored).clips()[0].resource(), 0u);
  EXPECT_EQ(O(restored).clips()[1].resource(), R(1).Address());
  EXPECT_EQ(O(restored).clips()[2].resource(), 0u);
  EXPECT_EQ(Text(O(restored).second_name().Address()), "crate_b") << "the restore went on";
}

TEST_F(ObjectStates, ObjectStateFromLittleEndianChangesNothingHere) {
  const u32 state = PlantState();
  CallThiscall<void>(kSave, PlantObject(), state);
  std::vector<u8> before(mem + state, mem + state + 848);
  CallCdecl<void>(sym::game::ObjectStateFromLittleEndian.address, state);
  EXPECT_EQ(std::vector<u8>(mem + state, mem + state + 848), before);
  EXPECT_THROW(CallCdecl<void>(sym::game::ObjectStateFromLittleEndian.address, 0u), GuestAssertion);
}

TEST_F(ObjectStates, ObjectCopyFromSharesTheModelAndDuplicatesThePartBoxes) {
  const u32 source = PlantObject();
  const u32 target = PlantRecord<Object>().address;
  const Env g = env();
  O(target).part_boxes() = g.Call(sym::game::CrtOperatorNew, 48);
  O(source).world_link() = 0x6300;
  O(source).anim_state() = 0x6400;
  O(source).flags() = 0x10000009;
  O(source).end_mark() = 1;
  O(source).word40() = 0x40;
  Fill(O(source).Address() + 8, 32, 0x8000);   // spheres
  Fill(O(source).Address() + 52, 72, 0x8100);  // boxes
  Fill(O(source).Address() + 580, 112, 0x8200);

  // An empty source buffer: this object's buffer is freed and none made.
  CallThiscall<void>(kCopyFrom, target, source);
  EXPECT_EQ(O(target).part_boxes(), 0u);
  EXPECT_EQ(LiveBlocks(), 0u);
  const Object a = O(source);
  const Object b = O(target);
  EXPECT_TRUE(Same(source + 4, target + 4, 40)) << "+4, the spheres and +40";
  EXPECT_TRUE(Same(source + 48, target + 48, 4 + 72 + 280 + 56 + 32 + 4 + 24));
  EXPECT_TRUE(Same(source + 520, target + 520, 20));
  EXPECT_TRUE(Same(source + 544, target + 544, 32 + 4 + 112 + 32 + 8 + 168 + 8 + 80 + 4));
  EXPECT_EQ(b.current_clip(), b.clips()[1].Address()) << "this object's own entry";
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(R(i).use_count(), 1u) << "the copy counts no use";

  // A source with boxes: a buffer of its own, copied.
  O(source).part_box_count() = 2;
  O(source).part_boxes() = g.Call(sym::game::CrtOperatorNew, 48);
  Fill(a.part_boxes(), 48, 0x9000);
  CallThiscall<void>(kCopyFrom, target, source);
  ASSERT_NE(b.part_boxes(), 0u);
  EXPECT_NE(b.part_boxes(), a.part_boxes());
  EXPECT_EQ(BlockSize(b.part_boxes()), 48u);
  EXPECT_TRUE(Same(a.part_boxes(), b.part_boxes(), 48));
  EXPECT_EQ(b.part_box_count(), 2u);
  a.current_clip() = 0;
  CallThiscall<void>(kCopyFrom, target, source);
  EXPECT_EQ(b.current_clip(), 0u);
  g.Call(sym::game::CrtOperatorDelete, u32{a.part_boxes()});
  g.Call(sym::game::CrtOperatorDelete, u32{b.part_boxes()});
}

class ObjectClones : public ObjectStates {
 protected:
  void SetUp() override {
    ObjectStates::SetUp();
    source = PlantObject();
    scene = Allocate(68);
    holder = Allocate(8);
    env().Store<u32>(kWorldRootPointer.address, scene);
    env().Store<u32>(scene + 20, holder);
    clone_fakes.emplace(this);
    // The object's copy operation builds the new object as a copy of this one.
    O(source).vtable() = PlantVtable({0, clone_fakes->copy.address()});
  }
  void TearDown() override {
    clone_fakes.reset();
    ObjectStates::TearDown();
  }

  u32 source = 0;
  u32 scene = 0;
  u32 holder = 0;
  u32 copy_answer = 1;
  u32 duplicate_answer = 0x6500;
  u32 destroy_answer = 1;
  u32 in_world_answer = 1;
  std::vector<u32> made;

  struct CloneFakes {
    explicit CloneFakes(ObjectClones* owner) : t(owner) {}
    ObjectClones* t;
    Method0 copy{[t = t](Env& g, u32 self) -> u32 {
      if (t->copy_answer == 0) return 0;
      const u32 at = t->Allocate(992);
      std::memcpy(g.mem + at, g.mem + self, 992);
      t->made.push_back(at);
      return at;
    }};
    Method0 member1{sym::game::GetMember1.address,
                    [t = t](u32 at) { return at == t->holder ? kWorld : 0u; }};
    Fake<u32(u32)> duplicate{sym::game::ModelDuplicate.address, [t = t](u32 model) {
                               t->log.push_back("duplicate " + std::to_string(model));
                               return t->duplicate_answer;
                             }};
    Fake<u32(u32, u32)> destroy{
        sym::game::ModelDestroyInWorld.address, [t = t](u32 model, u32 world) {
          t->log.push_back("destroy " + std::to_string(model) + " " + std::to_string(world));
          return t->destroy_answer;
        }};
    Fake<u32(u32)> anim_state{sym::game::ModelMakeAnimState.address,
                              [](u32 model) { return model + 1; }};
    Fake<u32(u32, u32, u32, u32), Convention::kThiscall> set_in_world{
        sym::game::ObjectSetInWorld.address, [t = t](u32 self, u32 world, u32 attach, u32 keep) {
          t->log.push_back("in world " + std::to_string(self == t->source) + " " +
                           std::to_string(world) + " " + std::to_string(attach) + " " +
                           std::to_string(keep));
          return 1u;
        }};
    Method1 finish{sym::game::ObjectCloneFinish.address, [t = t](u32 self, u32 from) {
                     t->log.push_back("finish " + std::to_string(self == t->made.back()) + " " +
                                      std::to_string(from == t->source));
                     return 1u;
                   }};
    Method1 refresh{sym::game::ObjectRefreshInWorld.address, [t = t](u32, u32 force) {
                      t->log.push_back("refresh " + std::to_string(force));
                      return t->in_world_answer;
                    }};
    Method0 forget{sym::game::ObjectClearModel.address, [t = t](Env& g, u32 self) {
                     t->log.push_back("forget");
                     g[Guest<Object>{self}].model() = 0;
                     return self;
                   }};
    Fake<void(u32), Convention::kThiscall> reset{sym::game::ObjectReset.address,
                                                 [t = t](u32) { t->log.push_back("reset"); }};
  };
  std::optional<CloneFakes> clone_fakes;
};

TEST_F(ObjectClones, ObjectCloneAddsUsesSetsTheSourceInItsWorldAndFinishes) {
  O(source).in_world() = 0;
  const u32 clone = CallThiscall(kClone, source, 0x200000Au);
  ASSERT_EQ(made.size(), 1u);
  ASSERT_EQ(clone, made[0]);
  EXPECT_EQ(O(clone).model(), 0x6500u);
  EXPECT_EQ(O(clone).anim_state(), 0x6501u);
  EXPECT_EQ(O(clone).handle(), 0x200000Au);
  EXPECT_EQ(O(source).model(), kModel);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(R(i).use_count(), 2u);
  EXPECT_EQ(log,
            (std::vector<std::string>{"duplicate 24576", "in world 1 25088 0 0", "finish 1 1"}));

  log.clear();
  EXPECT_EQ(O(CallThiscall(kClone, source, 0u)).handle(), 0x2000008u) << "handle 0 keeps it";
  env().Store<u32>(scene + 20, 0);
  CallThiscall(kClone, source, 0u);
  EXPECT_EQ(log[4], "in world 1 0 0 0") << "no world holder";

  log.clear();
  copy_answer = 0;
  EXPECT_EQ(CallThiscall(kClone, source, 0x200000Cu), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"duplicate 24576", "destroy 25856 0"}));
  log.clear();
  duplicate_answer = 0;
  EXPECT_EQ(CallThiscall(kClone, source, 0x200000Cu), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"duplicate 24576"}));
  EXPECT_EQ(CallThiscall(kClone, source, 0xFFFFFFFFu), 0u);
  O(source).model() = 0;
  EXPECT_EQ(CallThiscall(kClone, source, 0x200000Cu), 0u);
  EXPECT_EQ(log.size(), 1u);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(R(i).use_count(), 4u);
}

TEST_F(ObjectClones, ObjectReleaseWithForceZeroAndOne) {
  destroy_answer = 0;
  EXPECT_EQ(CallThiscall(kRelease, source, 0u), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"refresh 1", "destroy 24576 25088"}));
  EXPECT_EQ(O(source).model(), kModel);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(R(i).use_count(), 1u) << "kept";

  log.clear();
  in_world_answer = 0;
  EXPECT_EQ(CallThiscall(kRelease, source, 1u), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"refresh 1", "destroy 24576 0", "forget", "reset"}));
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(R(i).use_count(), 0u);

  log.clear();
  EXPECT_EQ(CallThiscall(kRelease, source, 0u), 1u) << "without a model";
  EXPECT_TRUE(log.empty());

  O(source).model() = kModel;
  destroy_answer = 1;
  EXPECT_EQ(CallThiscall(kRelease, source, 0u), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"refresh 1", "destroy 24576 0", "reset"}));
}

}  // namespace
}  // namespace qv::game::object_state_test
