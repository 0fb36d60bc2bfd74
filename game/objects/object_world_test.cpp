// World membership in its three states, the matrices and scale, whether animation commands
// act, play, hold and halt, and the copy of another object with a cloned model.

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/objects.h"

namespace qv::game::object_world_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestAssertion;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Method1 = Fake<u32(u32, u32), Convention::kThiscall>;
using Fn1 = Fake<u32(u32)>;
using Fn2 = Fake<u32(u32, u32)>;

constexpr u32 kSetInWorld = sym::game::ObjectSetInWorld.address;
constexpr u32 kQuery = sym::game::ObjectRefreshInWorld.address;
constexpr u32 kValid = sym::game::ObjectAnimationValid.address;
constexpr u32 kCopy = sym::game::ObjectCopyFrom131F2.address;
// Marker values for a world and a link. They differ, so a test can tell a link that was left alone
// from one that an add has overwritten.
constexpr u32 kWorld = 0x6200;
constexpr u32 kLink = 0x999;

// Gives each test an object with a model and a frame, the least that the world and matrix methods
// need to get past their checks. The engine is replaced by fakes where a test reaches it.
class ObjectWorld : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    object = PlantObject();
  }
  Object O(u32 at) { return env()[Guest<Object>{at}]; }
  Object O() { return O(object); }
  // Links three separate records: the object points to the model, and the model to the frame. A
  // test that wants an object without a model plants the bare record instead.
  u32 PlantObject() {
    const u32 at = PlantRecord<Object>().address;
    const u32 model = PlantRecord<Model>().address;
    env()[Guest<Model>{model}].frame() = Guest<Frame>{PlantRecord<Frame>().address};
    O(at).model() = model;
    return at;
  }
  // Works out the address from the records themselves, so it can serve as the expected value for
  // ObjectGetMatrix.
  u32 Matrix() {
    return env()[Guest<Model>{O().model()}].frame().Get().address + Frame::kModelling;
  }

  // The engine's world calls, recorded; the model is in the world while `model_in`.
  struct WorldFakes {
    explicit WorldFakes(ObjectWorld* owner) : t(owner) {}
    ObjectWorld* t;
    std::vector<std::string> calls;
    bool model_in = false;
    // An answer of 0 stands for the engine refusing; any other value counts as success, and for an
    // add it also becomes the object's world link.
    u32 add_answer = kWorld;
    u32 remove_answer = kWorld;
    // The answer follows model_in at the time of the call, so a test can change the engine's view
    // between two calls.
    Fn1 get{sym::game::ModelGetWorld.address, [this](u32) {
              calls.push_back("get");
              return model_in ? kWorld : 0u;
            }};
    // The world is recorded with the call name, as in "add 25088" for kWorld, so that a test can
    // check both the order of calls and their argument.
    Fn2 add{sym::game::WorldAddModel.address, [this](u32 world, u32) {
              calls.push_back("add " + std::to_string(world));
              return add_answer;
            }};
    Fn2 remove{sym::game::WorldRemoveModel.address, [this](u32 world, u32) {
                 calls.push_back("remove " + std::to_string(world));
                 return remove_answer;
               }};
  };

  u32 object = 0;
};

// Parked means that kObjectPending is set while in_world is 0: out of the engine's world but still
// answering as in.
enum class Membership { kOut, kIn, kParked };

// One row of the membership table: a starting state and two arguments, then everything the call
// should return, leave in the object and ask of the engine. The calls are names joined by commas,
// in order.
struct MembershipCase {
  Membership state;
  u32 attach;
  u32 keep;
  u32 result;
  u32 parked_bit;
  u32 in_world;
  u32 link;
  const char* calls;
};

TEST_F(ObjectWorld, ObjectSetInWorldOverTheThreeStates) {
  const std::string world = std::to_string(kWorld);
  // Each state meets all four pairs of attach and keep. Three results stand out: a plain removal
  // returns 0, keep parks only an object that was in, and a parked object told to leave without
  // keep just loses its flag, returns 1 and keeps its old link.
  const MembershipCase cases[] = {
      {Membership::kOut, 1, 0, 1, 0, 1, kWorld, "get,add"},
      {Membership::kOut, 1, 1, 1, 0, 1, kWorld, "get,add"},
      {Membership::kOut, 0, 0, 0, 0, 0, 0, "get,remove"},
      {Membership::kOut, 0, 1, 0, 0, 0, 0, "get,remove"},
      {Membership::kIn, 1, 0, 1, 0, 1, kWorld, "get,add"},
      {Membership::kIn, 1, 1, 1, 0, 1, kWorld, "get,add"},
      {Membership::kIn, 0, 0, 0, 0, 0, 0, "get,remove"},
      {Membership::kIn, 0, 1, 0, 1, 0, 0, "get,remove"},
      {Membership::kParked, 1, 0, 1, 0, 1, kWorld, "add"},
      {Membership::kParked, 1, 1, 1, 0, 1, kWorld, "add"},
      {Membership::kParked, 0, 0, 1, 0, 0, kLink, ""},
      {Membership::kParked, 0, 1, 0, 1, 0, 0, "remove"},
  };
  for (const MembershipCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.state) << " attach " << c.attach << " keep " << c.keep);
    // Made anew for each row, so the recorded calls start empty and hold only what this row
    // caused.
    WorldFakes fakes(this);
    fakes.model_in = c.state == Membership::kIn;
    O().in_world() = c.state == Membership::kIn ? 1 : 0;
    // Bit 0x40 has no part in membership. It is set to show that the flag updates change their own
    // bit and leave others alone.
    O().flags() = 0x40 | (c.state == Membership::kParked ? kObjectPending : 0);
    O().world_link() = kLink;
    EXPECT_EQ(CallThiscall(kSetInWorld, object, kWorld, c.attach, c.keep), c.result);
    EXPECT_EQ(O().flags() & kObjectPending, c.parked_bit);
    EXPECT_EQ(O().flags() & 0x40, 0x40u) << "other bits kept";
    EXPECT_EQ(O().in_world(), c.in_world);
    EXPECT_EQ(O().world_link(), c.link);
    std::string calls;
    for (const std::string& call : fakes.calls) {
      // Cuts each entry at its space to get the bare name. "get" has no space, so the whole word
      // is kept and there is no world to compare.
      calls += (calls.empty() ? "" : ",") + call.substr(0, call.find(' '));
      if (call.find(' ') != std::string::npos) {
        EXPECT_EQ(call.substr(call.find(' ') + 1), world);
      }
    }
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(ObjectWorld, ObjectSetInWorldWithoutWorldOrModelAndRefusals) {
  WorldFakes fakes(this);
  O().in_world() = 1;
  EXPECT_EQ(CallThiscall(kSetInWorld, object, 0, 1, 0), 0u);
  // This record has no model, the other condition that makes the call return 0 before it reaches
  // the engine.
  const u32 bare = PlantRecord<Object>().address;
  EXPECT_EQ(CallThiscall(kSetInWorld, bare, kWorld, 1, 0), 0u);
  EXPECT_TRUE(fakes.calls.empty());

  // A refused add or removal changes nothing.
  fakes.model_in = true;
  // Zero answers make the engine refuse both the add and the removal.
  fakes.add_answer = 0;
  fakes.remove_answer = 0;
  O().world_link() = kLink;
  O().flags() = kObjectPending;
  O().in_world() = 0;
  EXPECT_EQ(CallThiscall(kSetInWorld, object, kWorld, 1, 0), 0u);
  // Keep must be 1 here: with 0, a parked object would only lose its flag, and the removal under
  // test would not be reached.
  EXPECT_EQ(CallThiscall(kSetInWorld, object, kWorld, 0, 1), 0u);
  EXPECT_EQ(O().flags(), kObjectPending);
  EXPECT_EQ(O().in_world(), 0u);
  // The link and the other fields are written only after the engine accepts, so both refusals
  // leave the starting values.
  EXPECT_EQ(O().world_link(), kLink);
}

TEST_F(ObjectWorld, ObjectRefreshInWorldAfterParking) {
  WorldFakes fakes(this);
  fakes.model_in = true;
  O().in_world() = 1;
  EXPECT_EQ(CallThiscall(kSetInWorld, object, kWorld, 0, 1), 0u);
  // The engine now says out, so an answer of 1 can come only from the parked flag.
  fakes.model_in = false;
  fakes.calls.clear();
  EXPECT_EQ(CallThiscall(kQuery, object, 0), 1u) << "parked counts as in";
  EXPECT_TRUE(fakes.calls.empty());
  // The query answers 1 for a parked object but does not write that into the field.
  EXPECT_EQ(O().in_world(), 0u);
  EXPECT_EQ(CallThiscall(kQuery, object, 1), 0u) << "forced: asks the engine";
  fakes.model_in = true;
  // Forcing looks past the parked flag in both directions: the field follows the engine's answer
  // whether it is 0 or 1.
  EXPECT_EQ(CallThiscall(kQuery, object, 1), 1u);
  EXPECT_EQ(O().in_world(), 1u);
}

TEST_F(ObjectWorld, AddRemoveAndMatricesAssert) {
  WorldFakes fakes(this);
  const u32 bare = PlantRecord<Object>().address;
  EXPECT_THROW(CallThiscall(sym::game::ObjectAddToWorld.address, object, 0), GuestAssertion);
  EXPECT_THROW(CallThiscall(sym::game::ObjectRemoveFromWorld.address, bare, kWorld),
               GuestAssertion);
  EXPECT_THROW(CallThiscall(sym::game::ObjectGetMatrix.address, bare), GuestAssertion);
  EXPECT_THROW(CallThiscall(sym::game::ObjectGetWorldMatrix.address, bare), GuestAssertion);
  EXPECT_EQ(CallThiscall(sym::game::ObjectGetMatrix.address, object), Matrix());
  // Returns the frame's address plus 1, so the result shows that the method passes the frame, not
  // the matrix inside it.
  Fn1 world_matrix(sym::game::FrameGetWorldMatrix.address, [](u32 frame) { return frame + 1; });
  EXPECT_EQ(CallThiscall(sym::game::ObjectGetWorldMatrix.address, object),
            Matrix() - Frame::kModelling + 1);
}

TEST_F(ObjectWorld, ObjectSetScalePassesTheQuotientOfAZeroScaleOn) {
  ForEachPrecision([&] {
    // The row lengths are 2, 0 and 5. Against a wanted scale of 1, 3 and 10 the quotients are 1/2,
    // 3/0 and 10/5, or 0.5, infinity and 2.
    const f32 rows[3][3] = {{0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 4.0f}};
    for (u32 r = 0; r < 3; ++r) {
      // Rows lie 16 bytes apart although only three floats of each are used.
      for (u32 i = 0; i < 3; ++i) env().Store<f32>(Matrix() + 16 * r + 4 * i, rows[r][i]);
    }
    std::vector<f32> quotient;
    Fake<void(u32, u32)> scale(sym::game::ModelScaleAboutPosition.address,
                               [&](Env& g, u32 model, u32 q) {
                                 EXPECT_EQ(model, u32{O().model()});
                                 // The floats are copied out during the call because the quotient
                                 // lives in the method's temporary guest stack frame.
                                 for (u32 i = 0; i < 3; ++i)
                                   quotient.push_back(g.Load<f32>(q + 4 * i));
                               });
    const u32 wanted =
        PlantWords({std::bit_cast<u32>(1.0f), std::bit_cast<u32>(3.0f), std::bit_cast<u32>(10.0f)});
    CallThiscall<void>(sym::game::ObjectSetScale.address, object, wanted);
    ASSERT_EQ(quotient.size(), 3u);
    EXPECT_EQ(quotient[0], 0.5f);
    EXPECT_EQ(quotient[1], std::numeric_limits<f32>::infinity());
    EXPECT_EQ(quotient[2], 2.0f);
    const u32 out = Allocate(12);
    CallThiscall<void>(sym::game::ObjectGetScale.address, object, out);
    // The third float, at offset 8, is the length of the row (3, 0, 4).
    EXPECT_EQ(env().Load<f32>(out + 8), 5.0f);
  });
}

// A parked object in play state 1 with a loaded clip whose play mode is on.
class AnimationValid : public ObjectWorld {
 protected:
  // Leaves in_world unset, so the parked flag alone carries the object through the world check.
  // The resource only has to be nonzero here, as the check does not follow it.
  void SetUp() override {
    ObjectWorld::SetUp();
    O().flags() = kObjectPending;
    O().play_state() = kPlayHalted;
    const ClipEntry clip = O().clips()[1];
    clip.resource() = 0x7000;
    clip.clip_flags() = kClipRepeatSet;
    O().current_clip() = clip.Address();
  }
};

// Starts from an object that passes, then breaks or restores one condition at a time, so each
// result depends on the check just changed.
TEST_F(AnimationValid, ObjectAnimationValidTestsInOrder) {
  u32 record_answer = 1;
  Method0 record(sym::game::ObjectHasRecordWord.address, [&](u32) { return record_answer; });
  EXPECT_EQ(CallThiscall(kValid, object), 1u);
  EXPECT_TRUE(record.calls().empty()) << "no hierarchy clips";

  // This kind makes the method ask for the record word. The current clip is still examined first,
  // since the single clip bit is not set.
  O().kind() = kObjectKind2Clips;
  record_answer = 0;
  EXPECT_EQ(CallThiscall(kValid, object), 0u);
  record_answer = 1;
  EXPECT_EQ(CallThiscall(kValid, object), 1u);

  // Out of the world: only with +524 bit 3.
  O().flags() = 0;
  const size_t asked = record.calls().size();
  // The world check comes before the record word, so the count of record calls must not move.
  EXPECT_EQ(CallThiscall(kValid, object), 0u);
  EXPECT_EQ(record.calls().size(), asked) << "stops at the first failure";
  // 8 is bit 3, which lets an object that is neither in the world nor parked pass.
  O().play_flags() = 8;
  EXPECT_EQ(CallThiscall(kValid, object), 1u);

  O().clips()[1].clip_flags() = 0;
  EXPECT_EQ(CallThiscall(kValid, object), 0u);
  // The clip's repeat bit is still clear from the step above, so passing now shows that this kind
  // skips the clip.
  O().kind() = kObjectSingleClip;
  EXPECT_EQ(CallThiscall(kValid, object), 1u) << "the single clip is not examined";
  O().play_state() = 0;
  EXPECT_EQ(CallThiscall(kValid, object), 0u);
}

TEST_F(AnimationValid, PlayHoldAndHalt) {
  CallThiscall<void>(sym::game::ObjectHoldAnimation.address, object);
  EXPECT_EQ(O().play_state(), kPlayHalted) << "hold acts only in state 2";
  // 4 is the held state; play may start from any state other than 0.
  O().play_state() = 4;
  CallThiscall<void>(sym::game::ObjectPlayAnimation.address, object);
  EXPECT_EQ(O().play_state(), kPlayRunning);
  CallThiscall<void>(sym::game::ObjectHoldAnimation.address, object);
  EXPECT_EQ(O().play_state(), 4u);

  Method0 restart(sym::game::ObjectRestartAnimation.address, [](u32) { return 1u; });
  // Without restart the halt only writes the state, and the fake confirms that no restart was
  // requested.
  CallThiscall<void>(sym::game::ObjectHaltAnimation.address, object, 0);
  EXPECT_EQ(O().play_state(), kPlayHalted);
  EXPECT_TRUE(restart.calls().empty());
  CallThiscall<void>(sym::game::ObjectHaltAnimation.address, object, 1);
  EXPECT_EQ(restart.calls().size(), 1u);

  // None acts when the animation is not valid.
  O().model() = 0;
  O().play_state() = 4;
  CallThiscall<void>(sym::game::ObjectPlayAnimation.address, object);
  CallThiscall<void>(sym::game::ObjectHaltAnimation.address, object, 1);
  // With no model the validity check fails first, so neither the state nor the number of restarts
  // changes.
  EXPECT_EQ(O().play_state(), 4u);
  EXPECT_EQ(restart.calls().size(), 1u);
}

TEST_F(ObjectWorld, ObjectCopyFrom131F2FromASourceWithoutModelChangesNothing) {
  const u32 source = PlantRecord<Object>().address;
  // Fills each word with its own value, so a write anywhere in the record shows up in the
  // comparison after the call.
  for (u32 i = 0; i < Object::kSize; i += 4) env().Store<u32>(object + i, 0xC0DE0000 + i);
  std::vector<u8> before(mem + object, mem + object + Object::kSize);
  EXPECT_EQ(CallThiscall(kCopy, object, source, 1), 0u);
  EXPECT_EQ(std::memcmp(before.data(), mem + object, Object::kSize), 0);
}

TEST_F(ObjectWorld, ObjectCopyFrom131F2ClonesTheModelIntoTheCurrentWorld) {
  const u32 source = PlantObject();
  const Object s = O(source);
  s.kind() = kObjectKind16Clips;
  // The source is out of the world, so the 1 expected in the copy has to come from the attach.
  s.in_world() = 0;
  s.part_box_count() = 3;
  s.flags() = 8;
  // Word values differ by position and between the two blocks, so a swapped or shifted copy would
  // not match.
  for (u32 i = 0; i < 16; i += 4) env().Store<u32>(s.sphere_a().Address() + i, 0x100 + i);
  for (u32 i = 0; i < 24; i += 4) env().Store<u32>(s.box100().Address() + i, 0x200 + i);
  const u32 target = PlantRecord<Object>().address;
  // A bit of the target's own, which must still be set after the source's flags are merged in.
  O(target).flags() = 0x40;

  // The game root's world holder gives the world.
  const u32 scene = PlantRecord<WorldRoot>().address;
  // The current world is reached in steps: the root pointer leads to the scene, the scene to this
  // holder, and the faked call turns the holder into kWorld.
  const u32 holder = PlantWords({0, 0});
  env()[Guest<WorldRoot>{scene}].world_holder() = Guest<WorldHolder>{holder};
  env().Store<u32>(kWorldRootPointer.address, scene);
  Method0 member1(sym::game::GetMember1.address, [&](u32 self) {
    EXPECT_EQ(self, holder);
    return kWorld;
  });
  // Planted only for its model, which the duplicate fake hands out as the clone.
  const u32 clone = PlantObject();
  const u32 clone_model = O(clone).model();
  Fn1 duplicate(sym::game::ModelDuplicate.address, [&](u32 model) {
    EXPECT_EQ(model, u32{s.model()});
    return clone_model;
  });
  Fn1 record(sym::game::ModelMakeAnimState.address, [](u32) { return 0x5150u; });
  WorldFakes fakes(this);
  EXPECT_EQ(CallThiscall(kCopy, target, source, 1), 1u);
  const Object t = O(target);
  EXPECT_EQ(t.model(), clone_model);
  EXPECT_EQ(t.kind(), kObjectKind16Clips);
  EXPECT_EQ(t.anim_state(), 0x5150u);
  EXPECT_EQ(t.world_link(), kWorld) << "stored, then the add's answer";
  EXPECT_EQ(t.in_world(), 1u) << "the source's, then the attach";
  EXPECT_EQ(fakes.calls, (std::vector<std::string>{"get", "add " + std::to_string(kWorld)}));
  EXPECT_EQ(t.part_box_count(), 3u);
  EXPECT_EQ(std::memcmp(mem + t.sphere_a().Address(), mem + s.sphere_a().Address(), 16), 0);
  EXPECT_EQ(std::memcmp(mem + t.box100().Address(), mem + s.box100().Address(), 24), 0);
  // The target's own 0x40, the animates bit 8 taken from the source, and bit 28, which marks the
  // model as set up.
  EXPECT_EQ(t.flags(), 0x40u | 8u | 0x10000000u);

  // Without a game root there is no world, and nothing is added.
  env().Store<u32>(kWorldRootPointer.address, 0);
  fakes.calls.clear();
  // The copy still reports success: a missing world stops the attach, not the cloning.
  EXPECT_EQ(CallThiscall(kCopy, target, source, 1), 1u);
  EXPECT_EQ(O(target).world_link(), 0u);
  EXPECT_TRUE(fakes.calls.empty());
}

}  // namespace
}  // namespace qv::game::object_world_test
