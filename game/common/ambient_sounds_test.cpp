// The ambient sound sources of every area's case, entry by entry, as the audio layer
// reads them.

#include "game/common/ambient_sounds.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/common.h"

namespace qv::game::ambient_sounds_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Fields stand in the record's own order, x at 0 through sound_id at 16. The voice at 20 has no
// place here because ExpectEntries wants -1 there for each entry.
struct Source {
  s32 x;
  s32 y;
  s32 z;
  s32 radius;
  u32 sound_id;
};
// One case of the routine's jump: label is the word a jump table slot must hold to reach it, and
// sources are the entries it writes, in table order. An empty list means the case only leaves the
// count at 0.
struct AreaCase {
  u32 label;
  std::vector<Source> sources;
};

// Each case by its label, with the points it lists in order.
const std::vector<AreaCase>& Cases() {
  // Position carries meaning: the case at index i is planted as area i + 1, so inserting or moving
  // one shifts the areas after it. The list is static, so references and pointers to its cases
  // stay good for the whole test run.
  static const std::vector<AreaCase> cases = {
      {0x121A39,
       {
           {-1, 29, 89, 40, 0x200000E},
           {-291, 29, -295, 40, 0x200000E},
           {-187, 29, -792, 40, 0x200000E},
           {238, 29, -1027, 40, 0x200000E},
           {682, 29, -792, 40, 0x200000E},
           {813, 29, -287, 40, 0x200000E},
           {493, 29, 97, 40, 0x200000E},
       }},
      {0x121B2F,
       {
           {100, 15, -245, 70, 0x2000005},
           {100, 15, -201, 70, 0x2000005},
           {100, 15, -155, 70, 0x2000005},
       }},
      {0x121B9B,
       {
           {-155, 10, -214, 90, 0x200002B},
           {-176, 7, -420, 80, 0x200002B},
           {-55, -5, -40, 50, 0x200002D},
           {555, 4, -299, 100, 0x200002C},
           {545, 4, -289, 70, 0xC},
       }},
      {0x121C4B,
       {
           {43, 50, -134, 50, 0x200002F},
           {-145, 49, -115, 50, 0x200002E},
           {97, 14, -505, 80, 0x200002D},
           {184, 6, -176, 70, 0xC},
       }},
      {0x121CD6,
       {
           {895, -3, 205, 70, 0xC},
       }},
      {0x121D04,
       {
           {-35, 7, -45, 140, 0x2000020},
           {544, 10, -584, 70, 0xC},
       }},
      {0x121D51,
       {
           {78, 6, -327, 80, 0x200001E},
           {114, 5, -335, 80, 0x200001E},
           {53, 5, -400, 100, 0x200001F},
           {-75, 32, -728, 70, 0xC},
       }},
      {0x121DD9,
       {
           {-34, 5, -384, 100, 0x2000022},
           {1164, 5, -380, 100, 0x2000022},
           {64, 5, -255, 100, 0x2000023},
           {24, 5, -184, 100, 0x2000023},
           {1324, 5, 388, 70, 0xC},
       }},
      {0x121E86,
       {
           {-44, 0, -10, 70, 0x200002C},
           {-44, 0, 254, 90, 0x200002D},
           {-234, 0, 175, 70, 0x200002D},
           {305, 0, -40, 230, 0x200002E},
           {294, 30, 84, 190, 0x200002E},
           {-174, 10, -84, 50, 0x200002F},
           {-340, 15, 155, 50, 0x200002F},
           {650, 70, -324, 70, 0xC},
       }},
      {0x121F9A,
       {
           {105, 19, -135, 170, 0x2000030},
           {65, -75, 87, 100, 0x2000031},
           {-55, 132, -3, 50, 0x2000032},
           {81, 53, 227, 50, 0x2000032},
           {199, 45, 187, 70, 0xC},
       }},
      {0x122044,
       {
           {-159, 156, 24, 70, 0xC},
       }},
      {0x122072,
       {
           {1220, 53, -888, 150, 0x200001B},
           {1627, -143, -1234, 150, 0x200001B},
           {1754, -162, 1229, 150, 0x200001B},
           {1861, -96, -409, 150, 0x200001B},
           {1911, -100, -315, 150, 0x200001B},
           {1795, -119, 297, 150, 0x200001B},
           {1208, -159, 328, 70, 0xC},
       }},
      {0x122189,
       {
           {65, -43, -524, 150, 0x200001C},
           {28, -42, -237, 150, 0x200001C},
           {340, 8, -46, 70, 0xC},
       }},
      {0x1221F8,
       {
           {-615, -611, -787, 70, 0xC},
       }},
      {0x122229,
       {
           {98, -1460, 133, 70, 0x2000035},
           {56, -1459, -145, 70, 0x2000035},
           {123, -1459, -135, 70, 0x2000035},
           {364, -395, -905, 70, 0xC},
           {715, -393, -504, 100, 0x2000041},
           {2, -393, -485, 100, 0x2000041},
           {3, -393, -605, 100, 0x2000041},
           {716, -393, -605, 100, 0x2000041},
           {714, -395, -805, 100, 0x2000041},
           {-1, -393, -805, 100, 0x2000041},
       }},
      {0x12239D,
       {
           {-94, 116, -245, 70, 0x2000036},
           {-45, 113, -467, 70, 0x2000037},
           {125, 116, -607, 70, 0x2000038},
           {175, 126, -291, 70, 0x2000039},
       }},
      {0x12242B,
       {
           {528, -212, 514, 170, 0x200003B},
           {331, -284, 566, 170, 0x200003A},
           {218, -314, 560, 170, 0x200003A},
           {-313, -530, 706, 170, 0x2000039},
           {-323, -554, 319, 170, 0x200003C},
           {56, -624, 111, 170, 0x200003A},
           {118, -654, -23, 170, 0x200003A},
           {760, -799, 474, 170, 0x2000039},
           {303, -1381, 1252, 170, 0x200003D},
       }},
      {0x12259C,
       {
           {-308, 0, 181, 90, 0x200002E},
           {-185, 0, 371, 80, 0x200002D},
           {-240, 0, 371, 80, 0x200002D},
           {-228, 0, 281, 70, 0x200002D},
           {-158, 0, 295, 70, 0x200002D},
           {215, -99, -424, 70, 0xC},
       }},
      {0x122674,
       {
           {-90, 15, 140, 160, 0x200002F},
           {150, -212, 45, 161, 0x200002F},
           {30, -107, -155, 161, 0x200002F},
           {45, -493, 151, 70, 0xC},
       }},
      {0x12270B,
       {
           {-165, 230, -41, 130, 0x2000030},
           {-175, 110, -61, 165, 0x2000031},
           {-165, 170, -25, 95, 0x2000030},
           {-130, 62, -25, 90, 0x2000030},
           {-85, 1, 68, 110, 0x2000032},
           {-235, 1, 308, 45, 0x2000032},
           {-115, 1, 328, 45, 0x2000032},
           {474, 4, 281, 70, 0xC},
       }},
      {0x122822,
       {
           {599, 160, 685, 70, 0xC},
       }},
      {0x122853,
       {
           {48, 58, -45, 50, 0x2000028},
           {248, 158, -35, 50, 0x2000028},
           {80, 173, -130, 50, 0x2000028},
           {184, 230, 668, 70, 0xC},
       }},
      {0x1228E4,
       {
           {567, 105, -130, 70, 0xC},
       }},
      {0x122912,
       {
           {-113, 277, -375, 70, 0x2000005},
           {-113, 277, -329, 70, 0x2000005},
           {-113, 278, -280, 70, 0x2000005},
           {0, 0, 0, 70, 0xC},
       }},
      {0x12299B, {}},
  };
  return cases;
}

// Guest address of the first of 31 words, one per area. Area n's word is at kJumpTable + 4 * (n -
// 1), so area 31's is 120 bytes in.
constexpr u32 kJumpTable = 0x1229A2;
// The same label as the last case of the list, the one with no sources.
constexpr u32 kEmptyCase = 0x12299B;

// Plants the jump table in guest memory, runs the routine through its guest address and reads the
// result back from one table allocated for each test. The jump table must be planted before a call
// with an area from 1 to 31, as the routine takes its case from there.
class AmbientSounds : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // 244 bytes are ten entries of 24 and the count behind them at 240.
    table_ = Allocate(244);
  }
  // Area n's word is case n - 1 of the list; the areas past the list name the empty case.
  void PlantAreas() {
    Env g = env();
    for (u32 area = 1; area <= 31; ++area) {
      const u32 i = area - 1;
      // The list has 25 cases, so areas 1 to 25 get their own labels and areas 26 to 31 get
      // kEmptyCase. Area 15, for instance, has i = 14 and gets 0x122229 at kJumpTable + 56.
      g.Store<u32>(kJumpTable + 4 * i, i < Cases().size() ? Cases()[i].label : kEmptyCase);
    }
  }
  // The routine returns nothing, so each run through here also makes the KeepsEax check.
  void Fill(u32 area) {
    CallCdecl<void>(sym::game::FillAmbientSoundSources.address, area, table_);
    EXPECT_TRUE(KeepsEax());
  }
  s32 Count() { return env().Load<s32>(table_ + 240); }
  // Offsets are written out instead of taken from the record's accessors, so a field moved in the
  // header shows up as a failure.
  void ExpectEntries(const AreaCase& c) {
    Env g = env();
    // A wrong count ends this helper at once, before entries are compared against a list of
    // another length. The calling test goes on.
    ASSERT_EQ(Count(), static_cast<s32>(c.sources.size()));
    for (u32 i = 0; i < c.sources.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "entry " << i);
      // Entry i starts 24 * i bytes in, so entry 9 covers bytes 216 to 239 and ends right before
      // the count.
      const u32 at = table_ + 24 * i;
      EXPECT_EQ(g.Load<s32>(at), c.sources[i].x);
      EXPECT_EQ(g.Load<s32>(at + 4), c.sources[i].y);
      EXPECT_EQ(g.Load<s32>(at + 8), c.sources[i].z);
      EXPECT_EQ(g.Load<s32>(at + 12), c.sources[i].radius);
      EXPECT_EQ(g.Load<u32>(at + 16), c.sources[i].sound_id);
      // A freshly filled entry has no voice playing.
      EXPECT_EQ(g.Load<s32>(at + 20), -1);
    }
  }
  u32 table_ = 0;
};

TEST_F(AmbientSounds, FillAmbientSoundSourcesFillsEveryCaseAsListed) {
  size_t total = 0;
  for (const AreaCase& c : Cases()) total += c.sources.size();
  // The two totals guard the list itself: a case or source lost in an edit fails here, where the
  // loop below would simply check less.
  ASSERT_EQ(Cases().size(), 25u);
  ASSERT_EQ(total, 107u);
  // Each label once as area 1's word, and as the word of its own area.
  PlantAreas();
  for (u32 i = 0; i < Cases().size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "case " << std::hex << Cases()[i].label);
    Fill(i + 1);
    ExpectEntries(Cases()[i]);
    // Only area 1's word is replaced, so the later areas still find their own labels on the next
    // round. Running the case from both slots shows that the word chooses it, not the area number.
    env().Store<u32>(kJumpTable, Cases()[i].label);
    Fill(1);
    ExpectEntries(Cases()[i]);
  }
  env().Store<u32>(kJumpTable, Cases()[0].label);
  // Area 25 had the empty case in the loop above; these are the remaining areas that share it.
  for (u32 area = 26; area <= 31; ++area) {
    Fill(area);
    EXPECT_EQ(Count(), 0) << area;
  }
}

TEST_F(AmbientSounds, FillAmbientSoundSourcesOutsideTheAreasLeavesAnEmptyList) {
  PlantAreas();
  // The values just below and just above the range, and the largest u32, which would be -1 to a
  // signed comparison.
  for (u32 area : {0u, 32u, 0xFFFFFFFFu}) {
    // A stale count and a pattern in the first entry's x tell the two effects apart: the count
    // must be cleared while the entry stays as it was.
    env().Store<s32>(table_ + 240, 7);
    env().Store<u32>(table_, 0x5A5A5A5A);
    Fill(area);
    EXPECT_EQ(Count(), 0) << area;
    EXPECT_EQ(env().Load<u32>(table_), 0x5A5A5A5Au) << "no entry written";
  }
}

TEST_F(AmbientSounds, FillAmbientSoundSourcesWithFewerEntriesLeavesTheOldOnes) {
  Env g = env();
  const AreaCase* ten = nullptr;
  const AreaCase* one = nullptr;
  for (const AreaCase& c : Cases()) {
    // The cases are picked by label, so this test does not depend on their positions in the list.
    if (c.label == 0x122229) ten = &c;
    if (c.label == 0x121CD6) one = &c;
  }
  ASSERT_TRUE(ten != nullptr && one != nullptr);
  g.Store<u32>(kJumpTable, ten->label);
  // Four bytes on is area 2's word, so the second fill reaches the one-source case.
  g.Store<u32>(kJumpTable + 4, one->label);
  Fill(1);
  ExpectEntries(*ten);
  Fill(2);
  ExpectEntries(*one);
  // The second fill overwrites entry 0 alone. Entry 1, for example, must still hold x 56 and sound
  // 0x2000035 from the first, so a reader has to stop at the count.
  for (u32 i = 1; i < 10; ++i) {
    EXPECT_EQ(g.Load<s32>(table_ + 24 * i), ten->sources[i].x) << i;
    EXPECT_EQ(g.Load<u32>(table_ + 24 * i + 16), ten->sources[i].sound_id) << i;
  }
}

TEST_F(AmbientSounds, FillAmbientSoundSourcesWordOfNoCaseReachesCallIndirect) {
  u32 called = 0;
  Fake<void()> elsewhere([&] { ++called; });
  // Slot 30 belongs to area 31. Its word is the address of the fake, which matches none of the
  // case labels.
  env().Store<u32>(kJumpTable + 4 * 30, elsewhere.address());
  env().Store<s32>(table_ + 240, 7);
  // Called directly instead of through Fill, so no EAX check is made around the foreign code.
  CallCdecl<void>(sym::game::FillAmbientSoundSources.address, 31, table_);
  EXPECT_EQ(called, 1u);
  // The planted 7 is gone although no listed case ran, so clearing the count does not depend on
  // reaching one.
  EXPECT_EQ(Count(), 0);
}

TEST_F(AmbientSounds, SetAmbientSoundSourceStoresTheEntryAndNoVoice) {
  const u32 entry = Allocate(24);
  // The arguments run sound, radius, x, y, z, while the record stores x, y, z, radius, sound. All
  // five values differ, so a swapped pair would show, and the negative ones check that the sign
  // survives.
  EXPECT_EQ(CallCdecl(sym::game::SetAmbientSoundSource.address, entry, 0x2000005, 70, -1, 2, -3),
            entry);
  Env g = env();
  EXPECT_EQ(g.Load<s32>(entry), -1);
  EXPECT_EQ(g.Load<s32>(entry + 4), 2);
  EXPECT_EQ(g.Load<s32>(entry + 8), -3);
  EXPECT_EQ(g.Load<s32>(entry + 12), 70);
  EXPECT_EQ(g.Load<u32>(entry + 16), 0x2000005u);
  EXPECT_EQ(g.Load<s32>(entry + 20), -1);
}

}  // namespace
}  // namespace qv::game::ambient_sounds_test
