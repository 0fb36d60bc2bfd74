// The image and hook fixtures catch what they promise to catch.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "engine/symbols.h"
#include "engine/testing/hook_fixture.h"
#include "engine/worlds/memory_functions.h"

namespace qv {
namespace {

using HookFixture = testing::HookFixture;
using ImageFixture = testing::ImageFixture;

void ChangesEsi(X86Context& ctx, uint8_t*) {
  ctx.esi = 1;
  ctx.eax = 1;
  ctx.esp += 4;
}

TEST_F(ImageFixture, CallCheckedCatchesAFakeThatChangesEsi) {
  const uint32_t fake = InstallFake(ChangesEsi);
  const CallShape shape{Convention::kCdecl, Entry::kGuest, ResultKind::kEax, 0, 0, true};
  EXPECT_NONFATAL_FAILURE(CallCheckedAt(fake, shape, {}), "esi after a cdecl");
}

TEST_F(ImageFixture, ForEachPrecisionRunsUnderBothControlWords) {
  std::vector<uint16_t> seen;
  ForEachPrecision([&] { seen.push_back(ctx.fpu_control); });
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x27F, 0x07F}));
}

TEST_F(HookFixture, LeakDoubleAndForeignFreesAreReported) {
  Env g = env();
  const u32 block = g.Call(game::kCrtMalloc, 24);
  EXPECT_NONFATAL_FAILURE(ExpectNoLeaks(), "was never freed");
  g.Call(game::kCrtFree, block);
  EXPECT_NONFATAL_FAILURE(g.Call(game::kCrtFree, block), "freed twice");
  EXPECT_NONFATAL_FAILURE(g.Call(game::kCrtFree, block + 4), "which the guest heap never gave");
}

TEST_F(HookFixture, RefusesTheNthAllocationAndFillsNewBlocks) {
  Env g = env();
  FailAllocation(2);
  const u32 first = g.Call(game::kCrtMalloc, 8);
  EXPECT_EQ(g.Call(game::kCrtMalloc, 8), 0u);
  const u32 third = g.Call(game::kCrtMalloc, 8);
  ASSERT_NE(first, 0u);
  ASSERT_NE(third, 0u);
  EXPECT_EQ(g.Load<u32>(third), 0xCDCDCDCDu);
  g.Call(game::kCrtFree, first);
  g.Call(game::kCrtFree, third);
}

// Orders records by their first word.
s32 CompareFirstWords(Env& g, u32 a, u32 b) {
  return static_cast<s32>(g.Load<u32>(a) - g.Load<u32>(b));
}

TEST_F(HookFixture, QsortIsStableAndComparesThroughTheDispatcher) {
  const uint32_t compare = InstallFake(Cdecl<CompareFirstWords>);
  // Records {key, tag}: equal keys keep their input order, which the image's qsort need not.
  const u32 base = PlantWords({3, 0, 1, 1, 3, 2, 1, 3, 2, 4});
  env().Call(game::kCrtQsort, base, 5, 8, compare);
  std::vector<u32> tags;
  for (u32 i = 0; i < 5; ++i) tags.push_back(env().Load<u32>(base + 8 * i + 4));
  EXPECT_EQ(tags, (std::vector<u32>{1, 3, 4, 0, 2}));
}

}  // namespace
}  // namespace qv
