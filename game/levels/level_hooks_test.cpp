// The per-level hooks that do nothing (eax kept, the record untouched), the two that set
// flags, the level extra's deletion with and without an object, the empty method and
// destructor body, and the byte divisor with arguments inside and outside 1 to 127.

#include "game/levels/level_hooks.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/behaviour/assembly_records.h"
#include "game/common/image_data.h"
#include "game/levels/testing/levels_fixture.h"
#include "game/machines/manager_records.h"
#include "symbols/game/levels.h"

namespace qv::game::level_hooks_test {
namespace {

using testing::SceneCall;

constexpr Convention kThis = Convention::kThiscall;

class LevelHooksTest : public testing::LevelsFixture {};

TEST_F(LevelHooksTest, LevelHookNoOpsEmptyMethodWithArgAndLevelScreenDtorBodyKeepEax) {
  // The same 68 bytes go to every hook, so a write by any one of them shows in the check after the
  // loop.
  const u32 record = Allocate(68);
  // Each byte holds its own offset, so a stray store is noticed and the failing index gives its
  // place.
  for (u32 i = 0; i < 68; ++i) env().Store<u8>(record + i, static_cast<u8>(i));
  for (const u32 entry : {sym::game::LevelUpdateStepE.address, sym::game::LevelCreateStepB.address,
                          sym::game::LevelDrawStepF.address, sym::game::LevelStartStepH.address,
                          sym::game::LevelCreateStepE.address, sym::game::LevelUpdateStepL.address,
                          sym::game::LevelUpdateStepH.address, sym::game::LevelDrawStepA.address,
                          sym::game::LevelCreateStepC.address, sym::game::LevelDrawStepD.address,
                          sym::game::LevelDrawStepB.address}) {
    CallCdecl<void>(entry, record);
    // One check serves all eleven hooks; the address in hex tells which of them failed.
    EXPECT_TRUE(KeepsEax()) << std::hex << entry;
  }
  for (u32 i = 0; i < 68; ++i) EXPECT_EQ(env().Load<u8>(record + i), i);
  CallThiscall<void>(sym::game::EmptyMethodWithArg.address, record, 5u);
  EXPECT_TRUE(KeepsEax());
  CallThiscall<void>(sym::game::LevelScreenDtorBody.address, record);
  EXPECT_TRUE(KeepsEax());
}

TEST_F(LevelHooksTest, LevelCreateStepFAndLevelCreateStepDSetTheirFlags) {
  Env g = env();
  // All three words start at values other than the expected ones, so a routine that stored nothing
  // would fail.
  g[kAssemblyCinematic] = 7;
  g[kAssemblyCinematicStamp] = 0x1234;
  g[kLevelDepthFlag] = 0;
  CallCdecl<void>(sym::game::LevelCreateStepF.address, Allocate(68));
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g[kAssemblyCinematic], 1u);
  EXPECT_EQ(g[kAssemblyCinematicStamp], 0u);
  CallCdecl<void>(sym::game::LevelCreateStepD.address);
  EXPECT_TRUE(KeepsEax());
  EXPECT_EQ(g[kLevelDepthFlag], 1u);
}

TEST_F(LevelHooksTest, DeleteLevelExtraWithAndWithoutAnObject) {
  {
    FakeBatch batch(*this);
    // The fake destructor only logs its arguments and returns the pointer, so the object's address
    // need not point at a real record.
    Logged<kThis, u32, u32, u32>(sym::game::AngleSlotRecordDeletingDtor.address,
                                 [](Env&, u32 self, u32) { return self; });
  }
  Env g = env();
  g.Store<u32>(kTrackStateObjectC, 0);
  CallCdecl<void>(sym::game::DeleteLevelExtra.address);
  // An empty log shows that a zero word leads to no destructor call.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(g.Load<u32>(kTrackStateObjectC), 0u);
  g.Store<u32>(kTrackStateObjectC, 0x7700);
  CallCdecl<void>(sym::game::DeleteLevelExtra.address);
  EXPECT_EQ(log, (std::vector<SceneCall>{{"AngleSlotRecordDeletingDtor", {0x7700, 1}}}));
  // The fake leaves the word alone, so the zero must come from DeleteLevelExtra itself.
  EXPECT_EQ(g.Load<u32>(kTrackStateObjectC), 0u);
}

TEST_F(LevelHooksTest, ByteGcdInsideAndOutsideItsRange) {
  struct Case {
    // Signed, so that the cases can be written as negatives; the cast at the call turns -3 into
    // 253 and -128 into 128, both above 127.
    s8 a, b;
    u8 gcd;
  };
  // 12 and 18 share 6, and 127 is the top of the range. A zero or a negative on either side gives
  // 0.
  for (const Case c : {Case{12, 18, 6}, Case{7, 7, 7}, Case{0, 5, 0}, Case{-3, 4, 0},
                       Case{127, 1, 1}, Case{5, -128, 0}}) {
    const u32 result =
        CallCdecl(sym::game::ByteGcd.address, static_cast<u8>(c.a), static_cast<u8>(c.b));
    // Only the low byte is compared, as the routine returns a u8 and the upper bits of the
    // register are not part of its result.
    EXPECT_EQ(result & 0xFF, c.gcd) << int{c.a} << ", " << int{c.b};
  }
}

}  // namespace
}  // namespace qv::game::level_hooks_test
