// The animation step with its matrix kept for models of several parts, the part and pivot
// positions with both part-query forms, the near-end test under both x87 precisions, the
// backwards flag and the endless-clip test, and the part time of a model.

#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/transforms/frames.h"
#include "engine/transforms/matrix.h"
#include "engine/worlds/models.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/collision.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/objects.h"

namespace qv::game::animation_step_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using testing::GuestAssertion;

using Method0 = Fake<u32(u32), Convention::kThiscall>;
using Fn1 = Fake<u32(u32)>;
using Fn2 = Fake<u32(u32, u32)>;

constexpr u32 kUpdate = sym::game::ObjectUpdate.address;
constexpr u32 kPartPosition = sym::game::ObjectGetPartPosition.address;
// The part and world matrix addresses are opaque markers. Fakes return them and other fakes
// receive them, so nothing needs to be planted there.
constexpr u32 kPart = 0x6400;
constexpr u32 kPartKey = 0x44;
constexpr u32 kWorldMatrix = 0x6500;

// An object in the world with a model, in play state 2 on a loaded clip in slot 0.
class AnimationStep : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    object = PlantRecord<Object>().address;
    // The model needs a frame, because the object's matrix is the modelling matrix inside that
    // frame.
    const u32 model = PlantRecord<Model>().address;
    frame = PlantRecord<Frame>().address;
    env()[Guest<Model>{model}].frame() = Guest<Frame>{frame};
    O().model() = model;
    // The animation has to count as valid for ObjectUpdate to advance the clip. Setting the play
    // state back to 0 is enough to make it invalid, which a later test uses.
    O().in_world() = 1;
    O().play_state() = kPlayRunning;
    const ClipEntry clip = O().clips()[0];
    // Any nonzero word marks the slot as loaded; these tests do not read a resource at this
    // address.
    clip.resource() = 0x7000;
    clip.clip_flags() = kClipRepeatSet;
    O().current_clip() = clip.Address();
    // Each word gets its own value, so a shifted or partial copy fails the comparison; the word at
    // offset 4 is 0x3F004444.
    for (u32 i = 0; i < 64; i += 4) env().Store<u32>(Matrix() + i, 0x3F000000 + 0x1111 * i);
    channels.emplace(sym::game::ObjectStepChannels.address, [](u32, f32) {});
  }
  Object O() { return env()[Guest<Object>{object}]; }
  u32 Matrix() { return frame + Frame::kModelling; }

  void TearDown() override {
    // The fake is dropped before the base fixture is torn down, the reverse of the order in SetUp.
    channels.reset();
    GameFixture::TearDown();
  }
  std::optional<Fake<void(u32, f32), Convention::kThiscall>> channels;
  u32 object = 0;
  u32 frame = 0;
};

TEST_F(AnimationStep, ObjectUpdateKeepsTheMatrixOfSeveralParts) {
  // The bytes are copied to the host before the update, since the guest matrix itself is about to
  // be overwritten.
  std::vector<u8> before(mem + Matrix(), mem + Matrix() + 64);
  Fake<void(u32, f32), Convention::kThiscall> advance(sym::game::ObjectAdvanceClip.address,
                                                      [&](Env& g, u32, f32) {
                                                        // The faked clip writes 9.5 over the whole matrix,
                                                        // so a missing save or restore is visible
                                                        // afterwards.
                                                        for (u32 i = 0; i < 64; i += 4)
                                                          g.Store<f32>(Matrix() + i, 9.5f);
                                                      });
  std::vector<u32> saved_at;
  Fake<u32(u32, u32), Convention::kThiscall> set_matrix(
      sym::game::ObjectSetMatrix.address, [&](Env& g, u32, u32 saved) {
        saved_at.push_back(saved);
        // The fake does the restoring itself, so the final comparison also proves that the saved
        // bytes were the old matrix.
        std::memcpy(g.mem + Matrix(), g.mem + saved, 64);
        return 1u;
      });
  // Two is the smallest count that makes the matrix be kept.
  O().part_box_count() = 2;
  O().end_mark() = 1;
  // Guest stacks grow downwards, so a local of the routine must lie below this value.
  const u32 esp = ctx.esp;
  CallThiscall<void>(kUpdate, object, 1, 1.0f / 60.0f);
  ASSERT_EQ(advance.calls().size(), 1u);
  // Exact equality is meant: the step has to reach the clip as the same float, without any
  // arithmetic on it.
  EXPECT_EQ(std::get<1>(advance.calls()[0].args), 1.0f / 60.0f);
  EXPECT_EQ(std::get<1>(channels->calls()[0].args), 1.0f / 60.0f);
  ASSERT_EQ(saved_at.size(), 1u);
  EXPECT_EQ(saved_at[0] % 16, 0u) << "the copy is on 16 bytes";
  EXPECT_LT(saved_at[0], esp) << "on the guest stack";
  EXPECT_EQ(std::memcmp(before.data(), mem + Matrix(), 64), 0);
  EXPECT_EQ(O().end_mark(), 0u);

  // One part: the clip moves the object.
  O().part_box_count() = 1;
  // With one part there is neither save nor restore, so the number of saved addresses stays at 1
  // and the 9.5 written by the clip remains.
  CallThiscall<void>(kUpdate, object, 1, 0.5f);
  EXPECT_EQ(saved_at.size(), 1u);
  EXPECT_EQ(env().Load<f32>(Matrix()), 9.5f);
  // 0xFFFFFFFF parts count as several (unsigned).
  O().part_box_count() = 0xFFFFFFFF;
  CallThiscall<void>(kUpdate, object, 1, 0.5f);
  EXPECT_EQ(saved_at.size(), 2u);
}

TEST_F(AnimationStep, ObjectUpdateHierarchyRecordAndItsGuards) {
  Fake<void(u32, f32), Convention::kThiscall> advance(sym::game::ObjectAdvanceClip.address,
                                                      [](u32, f32) {});
  // The fake captures this by reference, so changing it later changes what the same fake answers.
  u32 record_answer = 1;
  Method0 record(sym::game::ObjectHasRecordWord.address, [&](u32) { return record_answer; });
  Fn1 skeleton(sym::game::SkeletonUpdateMatrices.address, [](u32) { return 0u; });
  O().kind() = kObjectKind2Clips;
  // An arbitrary marker, checked below as the argument of the faked skeleton update.
  O().anim_state() = 0x5150;
  CallThiscall<void>(kUpdate, object, 1, 0.25f);
  ASSERT_EQ(skeleton.calls().size(), 1u);
  EXPECT_EQ(std::get<0>(skeleton.calls()[0].args), 0x5150u);
  EXPECT_EQ(advance.calls().size(), 1u);

  // Not valid: the scroll layers still step, the clip does not.
  O().play_state() = 0;
  // Call counts add up over the test: the clip stays at 1, while the channels reach 2 because they
  // step before the validity test.
  CallThiscall<void>(kUpdate, object, 1, 0.25f);
  EXPECT_EQ(advance.calls().size(), 1u);
  EXPECT_EQ(channels->calls().size(), 2u);
  record_answer = 0;
  CallThiscall<void>(kUpdate, object, 1, 0.25f);
  // The first two updates refreshed the record and the third, with the answer 0, did not, hence 2.
  EXPECT_EQ(skeleton.calls().size(), 2u) << "the record is brought up to date while usable";

  // The assertion comes before the channel step, so this call adds nothing to the count of 3
  // checked at the end.
  EXPECT_THROW(CallThiscall<void>(kUpdate, object, 0, 0.25f), GuestAssertion);
  O().model() = 0;
  CallThiscall<void>(kUpdate, object, 1, 0.25f);
  EXPECT_EQ(channels->calls().size(), 3u) << "nothing without a model";
}

class PartPositions : public AnimationStep {
 protected:
  void SetUp() override {
    AnimationStep::SetUp();
    // The fakes are built after the base set-up and reset before its tear-down, which the optional
    // makes possible.
    fakes.emplace();
  }
  void TearDown() override {
    fakes.reset();
    AnimationStep::TearDown();
  }
  struct Fakes {
    // One key is known and any other gives 0, which stands for a part the model lacks.
    Fn2 get_part{sym::game::ModelGetPart.address,
                 [](u32, u32 key) { return key == kPartKey ? kPart : 0u; }};
    Fn1 world_matrix{sym::game::FrameGetWorldMatrix.address, [](u32) { return kWorldMatrix; }};
    // Adding 100 to each component shows that a point went through the transform exactly once.
    // Each component is read before it is written, so input and output may be the same address.
    Fake<u32(u32, u32, u32, u32)> transform{sym::game::Vec3TransformPoints.address,
                                            [](Env& g, u32 out, u32 in, u32, u32) {
                                              for (u32 i = 0; i < 12; i += 4) {
                                                g.Store<f32>(out + i, g.Load<f32>(in + i) + 100.0f);
                                              }
                                              return out;
                                            }};
  };
  const std::vector<Fake<u32(u32, u32, u32, u32)>::Call>& Transforms() {
    return fakes->transform.calls();
  }
  std::optional<Fakes> fakes;
};

TEST_F(PartPositions, ObjectGetPartPositionWithoutTheRecord) {
  const u32 out = Allocate(12);
  // A recognisable filler, so that a write on the failing path would show.
  for (u32 i = 0; i < 12; i += 4) env().Store<u32>(out + i, 0xEEEE);
  EXPECT_EQ(CallThiscall(kPartPosition, object, out, 0x45, 7), 0u);
  EXPECT_EQ(env().Load<u32>(out), 0xEEEEu) << "an unknown part key leaves out alone";
  EXPECT_TRUE(Transforms().empty());

  const u32 esp = ctx.esp;
  Fn2 position(sym::game::PartQueryPosition.address, [&](Env& g, u32 part, u32 query) {
    EXPECT_EQ(part, kPart);
    EXPECT_LT(query, esp);
    // The query word comes first and the three position words follow at +4, +8 and +12. Joining
    // them with OR checks in one step that they start at zero.
    EXPECT_EQ(g.Load<u32>(query), 7u);
    EXPECT_EQ(g.Load<u32>(query + 4) | g.Load<u32>(query + 8) | g.Load<u32>(query + 12), 0u);
    g.Store<f32>(query + 4, 1.0f);
    g.Store<f32>(query + 8, 2.0f);
    g.Store<f32>(query + 12, 3.0f);
    return 1u;
  });
  // The fake query gives 1, 2 and 3, and the transform adds 100, so the first and last components
  // become 101 and 103.
  EXPECT_EQ(CallThiscall(kPartPosition, object, out, kPartKey, 7), 1u);
  EXPECT_EQ(env().Load<f32>(out), 101.0f);
  EXPECT_EQ(env().Load<f32>(out + 8), 103.0f);
  ASSERT_EQ(Transforms().size(), 1u);
  EXPECT_EQ(std::get<2>(Transforms()[0].args), 1u);
  // Part positions have to use the world matrix, which the marker address identifies.
  EXPECT_EQ(std::get<3>(Transforms()[0].args), kWorldMatrix);
}

TEST_F(PartPositions, ObjectGetPartPositionThroughTheRecord) {
  O().kind() = kObjectKind2Clips;
  O().anim_state() = PlantRecord<AnimState>().address;
  // ObjectHasRecordWord is not faked in this test, so the planted record itself must make the
  // answer true.
  env()[Guest<AnimState>{O().anim_state()}].record_word() = 1;
  Fn1 hierarchy(sym::game::PartHasHierarchyData.address, [](u32) { return 1u; });
  Fn1 skeleton(sym::game::SkeletonUpdateMatrices.address, [](u32) { return 0u; });
  const u32 out = Allocate(12);
  const u32 esp = ctx.esp;
  // This form receives the caller's vector at +4 and the animation record at +8, and the fake
  // writes its point to the vector and not to the query.
  Fn2 position(sym::game::PartQueryRecordPosition.address, [&](Env& g, u32, u32 query) {
    EXPECT_LT(query, esp);
    EXPECT_EQ(g.Load<u32>(query), 9u);
    EXPECT_EQ(g.Load<u32>(query + 4), out);
    EXPECT_EQ(g.Load<u32>(query + 8), u32{O().anim_state()});
    g.Store<f32>(out, 5.0f);
    return 1u;
  });
  EXPECT_EQ(CallThiscall(kPartPosition, object, out, kPartKey, 9), 1u);
  EXPECT_EQ(skeleton.calls().size(), 1u);
  EXPECT_EQ(env().Load<f32>(out), 105.0f) << "transformed in place";
  // Both addresses equal the output vector: 5 was written there by the query and 105 replaced it.
  EXPECT_EQ(std::get<0>(Transforms()[0].args), out);
  EXPECT_EQ(std::get<1>(Transforms()[0].args), out);
}

TEST_F(PartPositions, ObjectGetPivotPosition) {
  const u32 out = Allocate(12);
  u32 pivot = 0;
  Fn1 pivot_frame(sym::game::ModelGetPivotFrame.address, [&](u32) { return pivot; });
  // With no pivot frame the call answers 0; the variable then changes what the same fake returns.
  EXPECT_EQ(CallThiscall(sym::game::ObjectGetPivotPosition.address, object, out), 0u);
  pivot = PlantRecord<Frame>().address;
  // The first and third position components lie at +64 and +72 in the frame.
  env().Store<f32>(pivot + 64, 1.0f);
  env().Store<f32>(pivot + 72, 3.0f);
  EXPECT_EQ(CallThiscall(sym::game::ObjectGetPivotPosition.address, object, out), 1u);
  EXPECT_EQ(env().Load<f32>(out), 101.0f);
  EXPECT_EQ(env().Load<f32>(out + 8), 103.0f);
  // The pivot must use the object's own modelling matrix and not the world matrix.
  EXPECT_EQ(std::get<3>(Transforms()[0].args), Matrix());
}

TEST_F(AnimationStep, ModelClipTimeOfAPartOrTheDefault) {
  // The default is planted as a nonzero value so that it can be told from a plain 0.
  PlantF32At(kFloatZero.address, 0.75f);
  Fn2 get_part(sym::game::ModelGetPart.address,
               [](u32, u32 key) { return key == kPartKey ? kPart : 0u; });
  Fake<f64(u32, u32)> part_time(sym::game::PartAnimationTime.address, [](u32, u32 part) {
    EXPECT_EQ(part, kPart);
    return 2.5;
  });
  const u32 entry = sym::game::ModelClipTime.address;
  EXPECT_EQ(CallCdecl<f64>(entry, u32{O().model()}, kPartKey), 2.5);
  EXPECT_EQ(CallCdecl<f64>(entry, u32{O().model()}, 1), 0.75);
  EXPECT_THROW(CallCdecl<f64>(entry, 0, kPartKey), GuestAssertion);
}

TEST_F(AnimationStep, ObjectAnimationNearEndUnderBothPrecisions) {
  f64 length = 0.0;
  f64 time = 0.0;
  Fake<f64(u32), Convention::kThiscall> length_fake(sym::game::ObjectClipFloat.address,
                                                    [&](u32) { return length; });
  Fake<f64(u32), Convention::kThiscall> time_fake(sym::game::ObjectCurrentTime.address,
                                                  [&](u32) { return time; });
  const u32 entry = sym::game::ObjectAnimationNearEnd.address;
  ForEachPrecision([&] {
    // Bits 8 and 9 of the x87 control word select the precision, and 0 in both means single.
    const bool single = (ctx.fpu_control & 0x300) == 0;
    // The length is 1 + 2^-23 and the margin just under 2^-23, so the exact difference is 1 +
    // 2^-30. Single precision rounds that to 1.0, which time 1.0 reaches; double keeps it above
    // 1.0, so the answer is 0.
    length = std::bit_cast<f32>(0x3F800001u);
    time = 1.0;
    EXPECT_EQ(CallThiscall(entry, object, std::bit_cast<f32>(0x33FE0000u)), single ? 1u : 0u);
    length = 2.0;
    time = 2.0;
    EXPECT_EQ(CallThiscall(entry, object, 0.0f), 1u) << "margin 0 at the length";
    time = 1.9;
    EXPECT_EQ(CallThiscall(entry, object, 0.0f), 0u);
    // A NaN time makes the comparison false, so the clip is not near its end.
    time = std::bit_cast<f32>(0x7FC00000u);
    EXPECT_EQ(CallThiscall(entry, object, 0.0f), 0u);
  });
}

TEST_F(AnimationStep, ClipFlagsOfTheSingleClipAndTheSlots) {
  const u32 reverse = sym::game::ObjectSetClipReverse.address;
  const u32 reversed = sym::game::ObjectClipReversed.address;
  const u32 endless = sym::game::ObjectSlotRepeatsForever.address;
  O().kind() = kObjectSingleClip;
  // For a single-clip object the index is ignored: slot 1 gives the built-in clip and leaves the
  // real slot 1 alone.
  EXPECT_EQ(CallThiscall(reverse, object, 1, 1), O().builtin_clip().Address());
  EXPECT_EQ(O().builtin_clip().clip_flags(), kClipBackwards);
  EXPECT_EQ(O().clips()[1].clip_flags(), 0u) << "+788 untouched";
  EXPECT_EQ(CallThiscall(reversed, object, 2), 1u);
  // Even the index for no clip reaches the built-in clip here; further down the same index asserts
  // once the kind is 0.
  CallThiscall(reverse, object, 0xFFFFFFFF, 0);
  EXPECT_EQ(O().builtin_clip().clip_flags(), 0u);

  O().kind() = 0;
  EXPECT_THROW(CallThiscall(reverse, object, 0xFFFFFFFF, 1), GuestAssertion);
  // Asking with no clip is harmless and gives 0, unlike setting the flag.
  EXPECT_EQ(CallThiscall(reversed, object, 0xFFFFFFFF), 0u);
  EXPECT_EQ(CallThiscall(reverse, object, 1, 1), O().clips()[1].Address());
  EXPECT_EQ(CallThiscall(reversed, object, 1), 1u);
  EXPECT_EQ(CallThiscall(reversed, object, 0), 0u);
  O().clips()[2].repeat_count() = -1;
  // The largest positive count is still finite, since just the sign is tested.
  O().clips()[0].repeat_count() = 0x7FFFFFFF;
  EXPECT_EQ(CallThiscall(endless, object, 2), 1u);
  EXPECT_EQ(CallThiscall(endless, object, 0), 0u);
  EXPECT_THROW(CallThiscall(endless, object, 0xFFFFFFFF), GuestAssertion);
}

}  // namespace
}  // namespace qv::game::animation_step_test
