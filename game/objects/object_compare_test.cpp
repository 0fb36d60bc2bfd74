// The comparison of two objects: an object equals itself; sphere radii within and beyond
// the tolerance; NaN never equal, even against itself; named slots and transforms at one
// address equal without being read; the early steps run every comparison.

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/objects/testing/table_fixture.h"
#include "symbols/game/objects.h"

namespace qv::game::object_compare_test {
namespace {

using testing::Fake;
using testing::TableFixture;

constexpr u32 kEquals = sym::game::ObjectEquals.address;

class ObjectComparison : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    // Near reads its tolerance from guest memory, so it must be planted before any comparison. The
    // values used below lie on either side of it: 0.005 and 0.009 within, 0.011 and 0.02 beyond.
    PlantF32At(kObjectCompareTolerance.address, 0.01f);
    // Built once the base fixture is set up; TearDown drops them before the base is torn down,
    // which keeps the fakes within its lifetime.
    fakes.emplace(this);
  }
  void TearDown() override {
    fakes.reset();
    TableFixture::TearDown();
  }
  u32 clip_compares = 0;
  struct Fakes {
    explicit Fakes(ObjectComparison* owner) : t(owner) {}
    // Declared ahead of the fakes because clip_equal's initialiser captures it, and members are
    // initialised in declaration order.
    ObjectComparison* t;
    Fake<u32(u32, u32), Convention::kThiscall> clip_equal{
        sym::game::ClipEntryEquals.address, [t = t](Env& g, u32 a, u32 b) {
          // Counting calls lets a test tell a comparison that ran from one that was skipped;
          // equality here is byte for byte over the whole entry.
          ++t->clip_compares;
          return std::memcmp(g.mem + a, g.mem + b, ClipEntry::kSize) == 0 ? 1u : 0u;
        }};
    // Gives the same slot for any object, so this term of the comparison cannot make two objects
    // differ.
    Fake<u32(u32), Convention::kThiscall> current{sym::game::ObjectCurrentSlot.address,
                                                  [](u32) { return 0u; }};
  };
  std::optional<Fakes> fakes;
  // Copies the raw bytes into a new record, so later edits to the copy leave the source as it was.
  u32 Copy(u32 object) {
    const u32 at = PlantRecord<Object>().address;
    std::memcpy(mem + at, mem + object, Object::kSize);
    return at;
  }
};

TEST_F(ObjectComparison, AnObjectEqualsItselfAndItsCopyUntilAMemberDiffers) {
  const u32 a = NewObject("rock", 0x2000002, 0x7000);
  for (u32 k = 0; k < 7; ++k) E().Store<u32>(O(a).timing_records().Address() + 40 * k, 0xFFFFFFFF);
  EXPECT_EQ(CallThiscall(kEquals, a, a), 1u);
  const u32 b = Copy(a);
  EXPECT_EQ(CallThiscall(kEquals, a, b), 1u);
  O(b).handle() = 0x2000004;
  EXPECT_EQ(CallThiscall(kEquals, a, b), 0u);
  // With the handle restored, the second name is the only difference. It is the last term tested,
  // so all the earlier ones had to match to reach it.
  O(b).handle() = 0x2000002;
  SetText(O(b).second_name().Address(), "other");
  EXPECT_EQ(CallThiscall(kEquals, a, b), 0u);
}

TEST_F(ObjectComparison, TheFirstStepsRunEveryComparisonAfterADifference) {
  const u32 a = NewObject("rock", 0x2000002);
  const u32 b = Copy(a);
  // The difference is in the very first clip. Stopping there would give one clip compare, while
  // going on into MembersEqual could add two clips and two names to the expected 4 and 7.
  O(b).clips()[0].resource() = 5;
  clip_compares = 0;
  compare_calls = 0;
  EXPECT_EQ(CallThiscall(kEquals, a, b), 0u);
  EXPECT_EQ(clip_compares, 4u) << "three channel clips and the single clip";
  EXPECT_EQ(compare_calls, 7u) << "the seven named slots' names, nothing after";
}

TEST_F(ObjectComparison, SphereRadiiAreNearWithinTheToleranceAndNaNIsNeverEqual) {
  const u32 a = NewObject("rock", 0x2000002);
  const u32 b = Copy(a);
  // The radius follows the three centre floats, 12 bytes in.
  const u32 radius = O(b).sphere_a().Address() + 12;
  E().Store<f32>(radius, 0.005f);
  EXPECT_EQ(CallThiscall(kEquals, a, b), 1u);
  EXPECT_EQ(CallCdecl(sym::game::SphereEqual13CF1.address, u32{O(a).sphere_a().Address()},
                      u32{O(b).sphere_a().Address()}),
            1u);
  E().Store<f32>(radius, 0.02f);
  EXPECT_EQ(CallThiscall(kEquals, a, b), 0u);
  // Puts the radius back to 0, leaving the NaN as the only cause of the next inequality.
  E().Store<f32>(radius, 0.0f);
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  E().Store<f32>(O(a).box52().Address() + 4, nan);
  E().Store<f32>(O(b).box52().Address() + 4, nan);
  EXPECT_EQ(CallThiscall(kEquals, a, b), 0u);
  EXPECT_EQ(CallThiscall(kEquals, a, a), 0u) << "NaN is not equal to itself";
  const u32 v = PlantRecord<Transform>().address;
  E().Store<f32>(v, nan);
  EXPECT_EQ(CallCdecl(sym::game::Vec3Equal.address, v, v), 0u);
  EXPECT_EQ(CallCdecl(sym::game::TransformEqual.address, v, v), 1u) << "one address";
}

TEST_F(ObjectComparison, NamedSlotsAtOneAddressAreEqualWithoutAReadAndOthersByTheirMembers) {
  const u32 slot_equal = sym::game::NamedSlotEqual.address;
  compare_calls = 0;
  // The test plants no record at 0x10; the answer comes from the two addresses being equal.
  EXPECT_EQ(CallCdecl(slot_equal, 0x10u, 0x10u), 1u);
  EXPECT_EQ(compare_calls, 0u);
  const u32 a = PlantRecord<NamedSlot>().address;
  const u32 b = PlantRecord<NamedSlot>().address;
  SetText(E()[Guest<NamedSlot>{a}].name().Address(), "door");
  SetText(E()[Guest<NamedSlot>{b}].name().Address(), "door");
  EXPECT_EQ(CallCdecl(slot_equal, a, b), 1u);
  E()[Guest<NamedSlot>{b}].value() = 1;
  EXPECT_EQ(CallCdecl(slot_equal, a, b), 0u);
}

TEST_F(ObjectComparison, ScrollLayersCompareFlagsExactlyAndFloatsNear) {
  const u32 equal = sym::game::UvScrollLayerEqual.address;
  const u32 a = PlantRecord<ChannelRecord>().address;
  const u32 b = PlantRecord<ChannelRecord>().address;
  E()[Guest<ChannelRecord>{b}].step_b() = 0.009f;
  EXPECT_EQ(CallThiscall(equal, a, b), 1u);
  E()[Guest<ChannelRecord>{b}].step_b() = 0.011f;
  EXPECT_EQ(CallThiscall(equal, a, b), 0u);
  // The step is restored so that flags alone decide.
  E()[Guest<ChannelRecord>{b}].step_b() = 0.0f;
  E()[Guest<ChannelRecord>{b}].flags() = 1;
  EXPECT_EQ(CallThiscall(equal, a, b), 0u);
  const u32 pair = sym::game::Vec3PairEqual.address;
  const u32 box = PlantRecord<Transform>().address;
  const u32 other = PlantRecord<Transform>().address;
  EXPECT_EQ(CallCdecl(pair, box, other), 1u);
  // Byte 20 is the last float of the second vector, 12 + 8, so the pair has to be compared to its
  // very end.
  E().Store<f32>(other + 20, 1.0f);
  EXPECT_EQ(CallCdecl(pair, box, other), 0u);
}

}  // namespace
}  // namespace qv::game::object_compare_test
