/*
 * Checks how the two ends of the scratch arena move when blocks are taken by name from either
 * side. The arena's whole state is its two end words, so a test sets them through Bounds and reads
 * them back after the calls.
 */
#include "engine/pipelines/scratch_arena.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/testing/pipeline_layout.h"

namespace qv::scratch_arena_test {
namespace {

class ScratchArena : public testing::PipelineFixture {
 protected:
  void Bounds(uint32_t bottom, uint32_t top) {
    env().Store<u32>(game::kScratchBottom, bottom);
    env().Store<u32>(game::kScratchTop, top);
  }
  uint32_t Top() { return env().Load<u32>(game::kScratchTop); }
  uint32_t Bottom() { return env().Load<u32>(game::kScratchBottom); }
};

using ScratchAllocTop = ScratchArena;
using ScratchAllocBottom = ScratchArena;

TEST_F(ScratchAllocTop, AlignsToFourAndTakesFromTheTop) {
  Bounds(0x1000, 0x1100);
  // Size 0 succeeds without moving the end, so the address returned is the end itself.
  EXPECT_EQ(Call("game::ScratchAllocTop", {0}), 0x1100u);
  for (const uint32_t size : {1u, 2u, 3u, 4u}) {
    const uint32_t before = Top();
    EXPECT_EQ(Call("game::ScratchAllocTop", {size}), before - 4);
  }
  // Sizes 1 to 4 take one word each: 0x1100 - 16.
  EXPECT_EQ(Top(), 0x10F0u);
}

TEST_F(ScratchAllocBottom, AlignsToFourAndTakesFromTheBottom) {
  Bounds(0x1000, 0x1100);
  EXPECT_EQ(Call("game::ScratchAllocBottom", {0}), 0x1000u);
  for (const uint32_t size : {1u, 2u, 3u, 4u}) {
    const uint32_t before = Bottom();
    // The block starts at the old bottom, whereas a block from the top starts at the new one.
    EXPECT_EQ(Call("game::ScratchAllocBottom", {size}), before);
  }
  EXPECT_EQ(Bottom(), 0x1010u);
}

TEST_F(ScratchArena, AnExactFitMeetsTheEndsAndOneMoreByteFails) {
  for (const char* name : {"game::ScratchAllocTop", "game::ScratchAllocBottom"}) {
    Bounds(0x1000, 0x1040);
    EXPECT_NE(Call(name, {0x40}), 0u);
    EXPECT_EQ(Top(), Bottom());
    Bounds(0x1000, 0x1040);
    // 0x41 rounds up to 0x44, more than the 0x40 available, and neither end may move.
    EXPECT_EQ(Call(name, {0x41}), 0u);
    EXPECT_EQ(TakeError(), std::make_pair(0u, game::kErrorOutOfMemory));  // a core code
    EXPECT_EQ(Bottom(), 0x1000u);
    EXPECT_EQ(Top(), 0x1040u);
    // A size near 4 GB does not wrap into a small block.
    EXPECT_EQ(Call(name, {0xFFFFFFFE}), 0u);
    TakeError();
    EXPECT_EQ(Top() - Bottom(), 0x40u);
  }
}

}  // namespace
}  // namespace qv::scratch_arena_test
