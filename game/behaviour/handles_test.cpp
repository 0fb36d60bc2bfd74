// The handle commands over one table (no object, unknown and known handles: result,
// the method's arguments in order, the pops the table gives), and the edges of the clip
// value floor, the channel words, the float default and the in-world refresh.

#include "game/behaviour/handles.h"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/components/object_commands.h"
#include "game/objects/channel_clips.h"
#include "game/objects/object_world.h"
#include "game/testing/scene_fakes.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/behaviour.h"
#include "symbols/game/components.h"
#include "symbols/game/objects.h"

namespace qv::game::handles_test {
namespace {

using testing::Fake;
using testing::GuestAssertion;
using testing::SceneCall;
using testing::SceneFixture;

// The one handle SetUp registers; the next two must stay unregistered, since the tests use them as
// an unknown handle and an all-ones handle.
constexpr u32 kHandle = 0x2000010;
constexpr u32 kUnknown = 0x2000200;
constexpr u32 kNoHandle = 0xFFFFFFFF;
constexpr u32 kNoObjectFloat = 0x2B9B30;
constexpr u32 kFloor = 0x2BB0F4;

// Guest calls take their arguments as u32 words, so floats are passed and compared as bit
// patterns.
u32 Bits(f32 v) {
  return std::bit_cast<u32>(v);
}

// Sets up a scene with one object, whose guest addresses the tests use to state expected arguments
// and to read raw words at fixed offsets. Calls go through guest entries, so the registered
// calling convention is tested along with the C++ functions.
class HandleCommands : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    object = AddObject(kHandle);
    model = ObjectOf(kHandle).model();
    frame = FrameOf(kHandle);
    // Both floats are exact in binary, which lets the tests compare with plain equality, and -7.5
    // differs from the other results used here.
    PlantF32At(kNoObjectFloat, -7.5f);
    PlantF32At(kFloor, 0.25f);
    // Answers from the object's kind word, so a test switches between the clip table and the
    // single clip just by writing kind().
    single_clip.emplace(sym::game::ObjectUsesSingleClip.address, [](Env& g, u32 self) {
      return (g[Guest<Object>{self}].kind() & kObjectSingleClip) != 0 ? 1u : 0u;
    });
  }
  void TearDown() override {
    // The fake belongs to this class and would otherwise outlive the base fixture's teardown, so
    // it goes first.
    single_clip.reset();
    SceneFixture::TearDown();
  }
  Object O() { return ObjectOf(kHandle); }
  // Mirrors a guest call on the table: ecx carries the table, and the handle goes in front of the
  // command's own arguments.
  qv::testing::CallResult Command(u32 entry, u32 handle, std::vector<u32> args) {
    ctx.ecx = table;
    args.insert(args.begin(), handle);
    return CallAtTableShape(Convention::kThiscall, entry, args);
  }

  u32 object = 0;
  u32 model = 0;
  u32 frame = 0;
  std::optional<Fake<u32(u32), Convention::kThiscall>> single_clip;
};

// Runs each command with the two handles that name nothing, then with the known one. The fakes'
// log must stay empty for the first two and match the listed calls exactly for the third.
TEST_F(HandleCommands, HandleCommandsEachOnNoObjectUnknownAndKnownHandles) {
  // Rotation calls are checked through this fake's own record, which is why the HandleRotateModel
  // case lists no logged calls.
  Fake<u32(u32, u32, f32, u32)> frame_rotate(sym::game::FrameRotate.address,
                                             [](u32, u32, f32, u32) { return 0u; });
  // Distinct values, so that a result read from the wrong word would show.
  O().end_mark() = 0x55;
  O().anim_state() = 0xABC0;
  near_end_answer = 1;
  const u32 point = PlantWords({Bits(1.0f), Bits(2.0f), Bits(3.0f)});
  struct Case {
    const char* name;
    u32 entry;
    std::vector<u32> args;
    std::vector<SceneCall> calls;
    std::optional<u32> result;  // none: the command gives nothing
  };
  // Cases with an empty call list work on the object's memory directly or through the rotation
  // fake; their effects are checked after the loop, so that the writes of several cases add up on
  // one object.
  const std::vector<Case> cases = {
      {"HandleIsFlagSet", sym::game::HandleIsFlagSet.address, {}, {}, 0x55},
      {"HandleSetModelPosition",
       sym::game::HandleSetModelPosition.address,
       {point},
       {{"ModelSetPosition", {model, point}}},
       std::nullopt},
      {"HandleSetScale",
       sym::game::HandleSetScale.address,
       {point},
       {{"ObjectSetScale", {object, point}}},
       std::nullopt},
      {"HandleRotateAboutUp",
       sym::game::HandleRotateAboutUp.address,
       {Bits(0.5f)},
       {{"ObjectRotateInPlace", {object, 2, Bits(0.5f)}}},
       std::nullopt},
      {"HandleGetWorldMatrix",
       sym::game::HandleGetWorldMatrix.address,
       {},
       {{"ObjectGetWorldMatrix", {object}}},
       frame + 80},
      {"HandleCompareValue",
       sym::game::HandleCompareValue.address,
       {Bits(0.75f)},
       {{"ObjectAnimationNearEnd", {object, Bits(0.75f)}}},
       1},
      {"HandleSetTimedMode",
       sym::game::HandleSetTimedMode.address,
       {2, 4, 9},
       {{"ObjectSetClipRepeat", {object, 2, 4, 9}}},
       1},
      {"HandleParkAnimation",
       sym::game::HandleParkAnimation.address,
       {},
       {{"ObjectHoldAnimation", {object}}},
       std::nullopt},
      {"HandleSetChannel", sym::game::HandleSetChannel.address, {1, 1, 0, 0x11, 0x22, 0}, {}, 1},
      {"HandleSetFlag4", sym::game::HandleSetFlag4.address, {1}, {}, std::nullopt},
      {"HandleSetChannelBit2", sym::game::HandleSetChannelBit2.address, {2, 1}, {}, std::nullopt},
      {"HandleSetLinkedValue",
       sym::game::HandleSetLinkedValue.address,
       {1, Bits(0.5f)},
       {},
       std::nullopt},
      {"HandleSetCurrentClipValue",
       sym::game::HandleSetCurrentClipValue.address,
       {Bits(0.5f)},
       {},
       std::nullopt},
      {"HandleRotateModel",
       sym::game::HandleRotateModel.address,
       {point, Bits(1.5f)},
       {},
       std::nullopt},
      {"HandleRefreshInWorld",
       sym::game::HandleRefreshInWorld.address,
       {1},
       {{"ObjectRefreshInWorld", {object, 1}}},
       1},
      {"HandleGetMember182", sym::game::HandleGetMember182.address, {}, {}, 0xABC0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const u32 handle : {kNoHandle, kUnknown}) {
      ClearLog();
      // The arguments are otherwise valid, so the handle alone decides that nothing happens.
      const qv::testing::CallResult r = Command(c.entry, handle, c.args);
      EXPECT_TRUE(log.empty()) << log.front();
      // A command without a result leaves eax unspecified, so it is compared only where a result
      // is listed.
      if (c.result) {
        EXPECT_EQ(r.eax, 0u) << std::hex << handle;
      }
    }
    // Drops earlier entries so the comparison below covers this one call.
    ClearLog();
    const qv::testing::CallResult r = Command(c.entry, kHandle, c.args);
    EXPECT_EQ(log, c.calls);
    if (c.result) {
      EXPECT_EQ(r.eax, *c.result);
    }
  }
  // What the commands without a faked method did to the known object.
  EXPECT_EQ(env().Load<u32>(object + 460), 9u) << "channel 1: set and switch A";
  // The two values lie 8 and 12 bytes past the flag word at +460 and are compared as raw words.
  EXPECT_EQ(env().Load<u32>(object + 468), 0x11u);
  EXPECT_EQ(env().Load<u32>(object + 472), 0x22u);
  // The bit command adds 4 to a word that was still 0; bit 3 is absent because ObjectSetChannel
  // never ran on channel 2.
  EXPECT_EQ(env().Load<u32>(object + 476), 4u) << "channel 2: bit 2 alone";
  EXPECT_EQ(O().play_flags(), 4u);
  EXPECT_EQ(f32{O().clips()[1].speed()}, 0.5f);
  ASSERT_EQ(frame_rotate.calls().size(), 1u);
  // The 2 is the last argument the rotation passes to the frame, after the angle.
  EXPECT_EQ(frame_rotate.calls()[0].args, std::make_tuple(frame, point, 1.5f, 2u));
}

// Covers both sources of the default: the command itself when no object is found, and the object
// method when the index names no clip.
TEST_F(HandleCommands, HandleGetFloatValueGivesTheDefaultWithoutAnObjectAndTheMethodsFloat) {
  const u32 entry = sym::game::HandleGetFloatValue.address;
  slot_float = 4.25;
  for (const u32 handle : {kNoHandle, kUnknown}) {
    EXPECT_EQ(Command(entry, handle, {0}).st0, -7.5) << std::hex << handle;
  }
  EXPECT_TRUE(log.empty());
  // The all-ones index must reach the method unchanged, as the command does no range check of its
  // own.
  EXPECT_EQ(Command(entry, kHandle, {0xFFFFFFFF}).st0, 4.25);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"ObjectSlotFloat", {object, 0xFFFFFFFF}}}));
  // The object code's method: index -1 on an object with its clip table gives the default.
  Fake<f64(u32, s32), Convention::kThiscall> real(
      sym::game::ObjectSlotFloat.address, [](Env& inner, u32 self, s32 index) {
        // Puts the real method behind the same entry. Identical arguments now give -7.5 instead of
        // the scene fake's 4.25.
        return ObjectSlotFloat(inner, Guest<Object>{self}, index);
      });
  EXPECT_EQ(Command(entry, kHandle, {0xFFFFFFFF}).st0, -7.5);
}

// Tests both sides of the floor closely: 0.25 itself is stored, and the next float towards zero is
// not.
TEST_F(HandleCommands, HandleSetLinkedValueStoresFromTheFloorUpAndNaN) {
  const u32 entry = sym::game::HandleSetLinkedValue.address;
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    f32 value;
    bool stored;
  };
  for (const Case c : {Case{0.25f, true}, Case{std::nextafter(0.25f, 0.0f), false}, Case{nan, true},
                       Case{-1.0f, false}, Case{3.0f, true}}) {
    // Resets the entry to a marker each round, so a skipped store shows as 9.0 and not as the
    // previous case's value.
    O().clips()[0].speed() = 9.0f;
    Command(entry, kHandle, {0, Bits(c.value)});
    // Compared as bits because NaN is unequal to itself as a float.
    const u32 stored = Bits(O().clips()[0].speed());
    EXPECT_EQ(stored, c.stored ? Bits(c.value) : Bits(9.0f)) << c.value;
  }
  // Index -1 on the clip table names no entry.
  Command(entry, kHandle, {0xFFFFFFFF, Bits(1.0f)});
  // Shows that -1 did not fall through to the built-in clip, which still holds 0.
  EXPECT_EQ(f32{O().builtin_clip().speed()}, 0.0f);
  // The single clip at +404 takes every index.
  O().kind() = kObjectSingleClip;
  // Index 2 would name a table entry in the other mode, so clips()[2] must remain 0 while the
  // built-in clip takes the 1.0.
  Command(entry, kHandle, {2, Bits(1.0f)});
  EXPECT_EQ(f32{O().builtin_clip().speed()}, 1.0f);
  EXPECT_EQ(f32{O().clips()[2].speed()}, 0.0f);
  // The current clip entry.
  O().kind() = 0;
  // The field holds a guest address, not an index.
  O().current_clip() = O().clips()[2].Address();
  Command(sym::game::HandleSetCurrentClipValue.address, kHandle, {Bits(2.0f)});
  EXPECT_EQ(f32{O().clips()[2].speed()}, 2.0f);
  // 0.125 is below the planted floor of 0.25, so the 2.0 stored just before has to remain.
  Command(sym::game::HandleSetCurrentClipValue.address, kHandle, {Bits(0.125f)});
  EXPECT_EQ(f32{O().clips()[2].speed()}, 2.0f);
}

// Checks how the switches combine into the flag word, how the bit command edits it, and that
// channels on either side of the valid pair are refused.
TEST_F(HandleCommands, HandleSetChannelWordsAndHandleSetChannelBit2) {
  const u32 set = sym::game::HandleSetChannel.address;
  const u32 bit2 = sym::game::HandleSetChannelBit2.address;
  struct Case {
    u32 a, b, c;
    u32 word;
  };
  // Switches in the command's order: channel, A, B, value 1, value 2, C.
  for (const Case k : {Case{0, 0, 0, 8}, Case{0, 0, 1, 14}, Case{0, 1, 1, 14}, Case{1, 1, 1, 15},
                       Case{1, 0, 0, 9}, Case{0, 1, 0, 12}}) {
    EXPECT_EQ(Command(set, kHandle, {2, k.a, k.b, 5, 6, k.c}).eax, 1u);
    EXPECT_EQ(env().Load<u32>(object + 476), k.word) << k.a << k.b << k.c;
    // Small integers serve as the values here: they come back as 5 and 6 only if the bits were
    // kept, not converted to float.
    EXPECT_EQ(env().Load<u32>(object + 484), 5u);
    EXPECT_EQ(env().Load<u32>(object + 488), 6u);
  }
  // Switch C gets 7 to show that any nonzero word turns it on. The word starts at 14, and clearing
  // bit 2 leaves 10.
  Command(set, kHandle, {1, 0, 0, 0, 0, 7});
  Command(bit2, kHandle, {1, 0});
  EXPECT_EQ(env().Load<u32>(object + 460), 10u) << "bits 1 and 3 stay";
  Command(bit2, kHandle, {1, 1});
  EXPECT_EQ(env().Load<u32>(object + 460), 14u);
  // Channels 0 and 3 change nothing and give 0.
  for (const u32 channel : {0u, 3u}) {
    // Plants a marker where the flag word would be without the channel test: +444 for channel 0
    // and +492 for channel 3.
    env().Store<u32>(object + 444 + 16 * channel, 0xF0);
    EXPECT_EQ(Command(set, kHandle, {channel, 1, 1, 5, 6, 1}).eax, 0u);
    EXPECT_EQ(env().Load<u32>(object + 444 + 16 * channel), 0xF0u);
    // The bit method is called directly here, and the refusal appears as the fixture's exception.
    Env g = env();
    EXPECT_THROW(ObjectSetChannelBit2(g, Guest<Object>{object}, channel, 1), GuestAssertion);
  }
}

// The argument 0x100 has bit 2 clear, so setting the flag proves the command tests for nonzero and
// does not copy a bit.
TEST_F(HandleCommands, HandleSetFlag4SetsAndClearsBit2Alone) {
  const u32 entry = sym::game::HandleSetFlag4.address;
  O().play_flags() = 0x9;
  Command(entry, kHandle, {0x100});
  EXPECT_EQ(O().play_flags(), 0xDu);
  Command(entry, kHandle, {0});
  EXPECT_EQ(O().play_flags(), 0x9u);
}

// Follows the refresh through the command on an object without a model, first held back by the
// pending flag and then forced.
TEST_F(HandleCommands, HandleRefreshInWorldWithAndWithoutAModel) {
  // The object method of the object code in place of the scene's fake.
  const u32 bare = AddObject(0x2000020, false);
  Env g = env();
  const Object o = g[Guest<Object>{bare}];
  // The game's own entry, where its code calls for the refresh.
  const u32 entry = 0x11979;
  Fake<u32(u32, u32), Convention::kThiscall> real(
      sym::game::ObjectRefreshInWorld.address, [](Env& inner, u32 self, u32 force) {
        return ObjectRefreshInWorld(inner, Guest<Object>{self}, force);
      });
  // Starting in_world at 1 makes both outcomes visible: the skipped call leaves it, and the forced
  // one clears it.
  o.flags() = kObjectPending;
  o.in_world() = 1;
  EXPECT_EQ(Command(entry, 0x2000020, {0}).eax, 1u) << "skipped while pending";
  EXPECT_EQ(o.in_world(), 1u);
  EXPECT_EQ(Command(entry, 0x2000020, {1}).eax, 0u) << "forced, no model";
  EXPECT_EQ(o.in_world(), 0u);
}

TEST_F(HandleCommands, ModelRotateAssertsTheModelAndSkipsAFramelessOne) {
  Fake<u32(u32, u32, f32, u32)> frame_rotate(sym::game::FrameRotate.address,
                                             [](u32, u32, f32, u32) { return 0u; });
  // The assertion takes its expression and file from text in the image, so both strings must be
  // planted before the call.
  PlantTextAt(0x2BA4A0, "model");
  PlantTextAt(0x2BA0E8, "objects.cpp");
  Env g = env();
  try {
    ModelRotate(g, 0, 0, 1.0f);
    // Reached only if the zero model went through without an exception.
    ADD_FAILURE() << "no assertion";
  } catch (const GuestAssertion& a) {
    EXPECT_EQ(a.expression, "model");
    EXPECT_EQ(a.file, "objects.cpp");
  }
  // Word +4 is cleared so that the model has no frame; the rotation must then end without calling
  // FrameRotate.
  g.Store<u32>(model + 4, 0);
  ModelRotate(g, model, 0, 1.0f);
  EXPECT_TRUE(frame_rotate.calls().empty());
  // An object without a model is left alone.
  const u32 bare = AddObject(0x2000020, false);
  // Passing a zero model on to ModelRotate would raise the assertion seen above, so the object
  // method has to stop earlier.
  ObjectRotateModel(g, Guest<Object>{bare}, 0, 1.0f);
  EXPECT_TRUE(frame_rotate.calls().empty());
}

// These entries must leave eax as the caller had it, because guest code may still be using the
// register.
TEST_F(HandleCommands, NoopANoopBNoopCNoopDKeepEaxAndPopTheirWords) {
  for (const u32 entry :
       {sym::game::NoopA.address, sym::game::NoopB.address, sym::game::NoopD.address}) {
    CallThiscall<void>(entry, object);
    EXPECT_TRUE(KeepsEax());
  }
  // NoopC is the one entry here that takes a stack word besides self.
  CallThiscall<void>(sym::game::NoopC.address, object, 5u);
  EXPECT_TRUE(KeepsEax());
}

}  // namespace
}  // namespace qv::game::handles_test
