// The box sound trigger over planted bounds, factor and threshold, under both precision
// settings: the cue once per arming, a face of the box outside, the threshold re-arming.

#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/commands/child_list_owner.h"
#include "game/common/image_data.h"
#include "game/objects/object_records.h"
#include "game/records/world_root.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/audio.h"
#include "symbols/game/camera.h"
#include "symbols/game/objects.h"

namespace qv::game::box_sound_trigger_test {
namespace {

using testing::DatumF32;
using testing::Fake;
using testing::GameFixture;

constexpr u32 kTrigger = sym::game::BoxSoundTrigger.address;
constexpr u32 kWatched = 0x200055A;
constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();

// Plants the bounds, factor and threshold as guest data and fakes the three calls behind the
// trigger, so a test steers it through Place, clip_time and resolves and reads back cues and the
// played flag.
class BoxSound : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The box spans 1 to 11, 2 to 12 and 3 to 13. With factor 2 and threshold 1.5, a clip time
    // below 0.75 plays and 0.75 or more re-arms.
    PlantGameData(std::vector<testing::GameDatum>{
        DatumF32(0x2B9B30, 0.0f, "the animation time of no object"),
        DatumF32(0x2BB0E4, 1.0f, "the box's lower x"),
        DatumF32(0x2BB0E0, 2.0f, "the box's lower y"),
        DatumF32(0x2BB0DC, 3.0f, "the box's lower z"),
        DatumF32(0x2BB0D8, 11.0f, "the box's upper x"),
        DatumF32(0x2BAD68, 12.0f, "the box's upper y"),
        DatumF32(0x2BB0D4, 13.0f, "the box's upper z"),
        DatumF32(0x2BAE60, 2.0f, "the time factor"),
        DatumF32(0x2BAD78, 1.5f, "the threshold"),
    });
    // 208 bytes reach past the three position floats that Place writes at offsets 192 to 203.
    tracked = Allocate(208);
    env().Store<u32>(kActorPointer.address, tracked);
    Place(5, 6, 7);
    root = env()[PlantRecord<WorldRoot>()].Address();
    table = PlantRecord<ObjectTable>().address;
    env()[Guest<WorldRoot>{root}].object_table() = Guest<ObjectTable>{table};
    watched = PlantRecord<Object>().address;
    const FakeBatch batch(*this);
    // Clearing resolves makes the lookup answer 0, the case of a handle with no object behind it.
    lookup.emplace(sym::game::ObjectFromHandle.address, [this](u32 t, u32 h) {
      EXPECT_EQ(t, table);
      return h == kWatched && resolves ? watched : 0u;
    });
    time.emplace(sym::game::ObjectCurrentTime.address, [this](u32) { return clip_time; });
    cue.emplace(sym::game::PlaySoundCue.address, [this](u32 id, u32 value) {
      EXPECT_EQ(id, 0x2000018u);
      EXPECT_EQ(value, 0u);
      ++cues;
    });
  }
  // The fakes capture this fixture, so they go, last made first, before the base fixture is torn
  // down.
  void TearDown() override {
    cue.reset();
    time.reset();
    lookup.reset();
    GameFixture::TearDown();
  }
  void Place(f32 x, f32 y, f32 z) {
    env().Store<f32>(tracked + 192, x);
    env().Store<f32>(tracked + 196, y);
    env().Store<f32>(tracked + 200, z);
  }
  // One call: the cues it played.
  u32 Run() {
    // Taking the difference keeps cues from earlier runs in the same test out of the result.
    const u32 before = cues;
    CallCdecl<void>(kTrigger, root);
    return cues - before;
  }
  u32 Played() { return env().Load<u32>(kBoxSoundPlayed); }

  u32 tracked = 0, root = 0, table = 0, watched = 0;
  bool resolves = true;
  f64 clip_time = 0.25;
  u32 cues = 0;
  std::optional<Fake<u32(u32, u32), Convention::kThiscall>> lookup;
  std::optional<Fake<f64(u32), Convention::kThiscall>> time;
  std::optional<Fake<void(u32, u32)>> cue;
};

TEST_F(BoxSound, BoxSoundTriggerPlaysOncePerArming) {
  ForEachPrecision([&] {
    // The body runs again for each precision setting, so flag, place and time are all reset here.
    env().Store<u32>(kBoxSoundPlayed, 0);
    Place(5, 6, 7);
    clip_time = 0.25;
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(Played(), 1u);
    EXPECT_EQ(Run(), 0u) << "no second cue while armed off";
    clip_time = 0.75;  // 2 x 0.75 is the threshold itself
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(Played(), 0u) << "the threshold re-arms";
    clip_time = 0.25;
    EXPECT_EQ(Run(), 1u);
    // 2 x 0.1 is well under 1.5, but the cue at 0.25 has already set the flag, so this run stays
    // silent and leaves it set for the NaN step to clear.
    clip_time = 0.1;  // not a 32-bit float; the product rounded to one
    EXPECT_EQ(Run(), 0u);
    clip_time = std::numeric_limits<f64>::quiet_NaN();
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(Played(), 0u) << "an unordered value re-arms";
  });
}

TEST_F(BoxSound, BoxSoundTriggerOutsideTheBoxKeepsTheFlag) {
  ForEachPrecision([&] {
    // The flag starts at 1 with a time that would clear it inside the box, so a flag still at 1
    // shows that the trigger returned early.
    env().Store<u32>(kBoxSoundPlayed, 1);
    clip_time = 0.75;
    struct Outside {
      f32 x, y, z;
    };
    // The first six points each put one coordinate exactly on a bound, such as x = 1 or y = 12,
    // and the last two make one coordinate unordered.
    const Outside faces[] = {{1, 6, 7},  {5, 2, 7},  {5, 6, 3},    {11, 6, 7},
                             {5, 12, 7}, {5, 6, 13}, {kNaN, 6, 7}, {5, 6, kNaN}};
    for (const Outside& p : faces) {
      SCOPED_TRACE(::testing::Message() << p.x << " " << p.y << " " << p.z);
      Place(p.x, p.y, p.z);
      EXPECT_EQ(Run(), 0u);
      EXPECT_EQ(Played(), 1u) << "a face counts as outside; nothing changes";
    }
    clip_time = 0.25;
    Place(5, 6, 7);
    EXPECT_EQ(Run(), 0u) << "re-entering without re-arming plays no second cue";
  });
}

TEST_F(BoxSound, BoxSoundTriggerWithoutATableOrWatchedObject) {
  env()[Guest<WorldRoot>{root}].object_table() = Guest<ObjectTable>{};
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(Played(), 0u);
  env()[Guest<WorldRoot>{root}].object_table() = Guest<ObjectTable>{table};
  // The time of 100 would scale to 200 and play nothing, so the single cue shows that the planted
  // 0.0 was used instead.
  resolves = false;  // the image's constant time, 0.0
  clip_time = 100.0;
  EXPECT_EQ(Run(), 1u);
}

}  // namespace
}  // namespace qv::game::box_sound_trigger_test
