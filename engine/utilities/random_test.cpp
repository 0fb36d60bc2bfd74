/*
 * Checks the generator against fixed values and against a separate host implementation, and
 * watches its two pointers wrap inside the guest state. The tests also stop, close and reopen the
 * engine's plugin, so the order of steps matters: the generator needs its state block and a valid
 * offset before a draw. Two further groups cover a plugin that counts engine starts and a
 * float-to-integer conversion.
 */
#include "engine/utilities/random.h"

#include <array>
#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine_lifecycle.h"
#include "engine/core/image_data.h"
#include "engine/testing/booted_engine.h"
#include "engine/utilities/counted_plugin.h"
#include "symbols/engine/utilities.h"

namespace qv::random_test {
namespace {

// 4.3BSD's random() in its TYPE_3 configuration, kept apart from the guest code.
std::vector<uint32_t> Reference(uint32_t seed, size_t n) {
  std::array<uint32_t, 31> w{};
  w[0] = seed;
  for (size_t i = 1; i < 31; ++i) w[i] = w[i - 1] * 1103515245u + 12345u;
  // Indices modulo 31 replace the guest's pointers, starting three words apart. The first 310 sums
  // still change the words but are not kept as output.
  size_t f = 3, r = 0;
  std::vector<uint32_t> out;
  for (size_t i = 0; i < 310 + n; ++i) {
    w[f] += w[r];
    if (i >= 310) out.push_back(w[f] >> 1);
    f = (f + 1) % 31;
    r = (r + 1) % 31;
  }
  return out;
}

class Randoms : public testing::BootedEngineFixture {
 protected:
  std::vector<uint32_t> Draw(size_t n) {
    std::vector<uint32_t> values;
    for (size_t i = 0; i < n; ++i) values.push_back(CallNamed("game::Random", {}));
    return values;
  }
  void Seed(uint32_t seed) { CallNamed("game::SeedRandom", {seed}); }
  // Read through the stored offset at each call, so it still finds the record after a stop and
  // start.
  game::RandomState State() {
    return env()[Guest<game::RandomState>{game::kEngineGlobals +
                                          env().Load<u32>(game::kRandomOffset)}];
  }
  // The index of the state word a pointer points at.
  uint32_t Word(uint32_t pointer) { return (pointer - State().state()) / 4; }
};

using Random = Randoms;
using SeedRandom = Randoms;
using RandomOpen = Randoms;
using RandomRegister = Randoms;
using CountedPluginOpen = Randoms;

TEST_F(Random, GivesTheReferenceValuesAfterEngineStartAndAfterSeedingWithOne) {
  // Nothing seeds before this draw, so the values come from the seed used at engine start.
  EXPECT_EQ(Draw(5),
            (std::vector<uint32_t>{1373023817, 253234266, 2145093567, 898975974, 266244007}));
  Seed(1);
  EXPECT_EQ(Draw(5),
            (std::vector<uint32_t>{2078917053, 143302914, 1027100827, 1953210302, 755253631}));
}

TEST_F(Random, WrapsFrontAtTheTwentyEighthDrawAndRearAtTheThirtyFirst) {
  Seed(7);
  EXPECT_EQ(Word(State().front()), 3u);
  EXPECT_EQ(Word(State().rear()), 0u);
  // Front starts at word 3 and reaches word 30 after 27 draws; the next one takes it to word 0
  // while rear just steps to 28.
  Draw(27);
  EXPECT_EQ(Word(State().front()), 30u);
  EXPECT_EQ(Word(State().rear()), 27u);
  Draw(1);
  EXPECT_EQ(Word(State().front()), 0u);
  EXPECT_EQ(Word(State().rear()), 28u);
  Draw(2);
  EXPECT_EQ(Word(State().rear()), 30u);
  // The thirty-first draw wraps rear, and both pointers are back where seeding put them.
  Draw(1);
  EXPECT_EQ(Word(State().front()), 3u);
  EXPECT_EQ(Word(State().rear()), 0u);
  EXPECT_EQ(State().end(), State().state() + 124);
}

TEST_F(Random, NeverGivesBit31) {
  const uint32_t front = State().front();
  // The sum is 0xA0000000, with bit 31 set; the shift right by one moves that bit down and gives
  // 0x50000000.
  env().Store<u32>(front, 0x90000000);
  env().Store<u32>(State().rear(), 0x10000000);
  EXPECT_EQ(Draw(1), (std::vector<uint32_t>{0x50000000}));
  for (uint32_t value : Draw(2000)) ASSERT_LE(value, 0x7FFFFFFFu);
}

TEST_F(SeedRandom, AnySeedIncludingZeroGivesTheSameSequenceEachTime) {
  // Zero works too: word 0 is then 0, but word 1 is already 12345, so the state is not all zero.
  for (uint32_t seed : {0u, 1u, 0x9A319039u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    Draw(11);  // the earlier state does not matter
    Seed(seed);
    EXPECT_EQ(Draw(40), Reference(seed, 40));
  }
}

TEST_F(SeedRandom, ANewEngineStartBeginsTheSameSequence) {
  const std::vector<uint32_t> first = Draw(5);
  // Moves the state away from the start sequence, so equal values afterwards must come from fresh
  // seeding.
  Seed(99);
  ASSERT_EQ(CallNamed("game::EngineStop", {}), 1u);
  EXPECT_EQ(State().state(), 0u);
  Start();
  EXPECT_EQ(Draw(5), first);
}

TEST_F(RandomOpen, FailsWithoutStateAndCloseOfNoStateDoesNothing) {
  const uint32_t offset = env().Load<u32>(game::kRandomOffset);
  ASSERT_EQ(CallNamed("game::RandomClose", {game::kEngineGlobals, offset, 16}),
            game::kEngineGlobals);
  EXPECT_EQ(State().state(), 0u);
  EXPECT_EQ(CallNamed("game::RandomClose", {game::kEngineGlobals, offset, 16}),
            game::kEngineGlobals);
  // Makes the next allocation fail; the open after it succeeds and leaves the generator usable
  // again.
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::RandomOpen", {game::kEngineGlobals, offset, 16}), 0u);
  EXPECT_EQ(State().state(), 0u);
  EXPECT_EQ(CallNamed("game::RandomOpen", {game::kEngineGlobals, offset, 16}),
            game::kEngineGlobals);
}

TEST_F(RandomRegister, StoresMinusOneWhenRefused) {
  // The engine is open: registration is refused.
  EXPECT_EQ(CallNamed("game::RandomRegister", {}), 0u);
  EXPECT_EQ(env().Load<u32>(game::kRandomOffset), 0xFFFFFFFFu);
  // Clears the error left by the refusal. The offset is then looked up and put back, since with
  // 0xFFFFFFFF the record would be sought one byte below the engine globals.
  TakeError();
  env().Store<u32>(game::kRandomOffset, static_cast<uint32_t>(CallNamed("game::EnginePluginOffset",
                                                                        {game::kRandomPlugin})));
}

TEST_F(CountedPluginOpen, CountsStartsNotYetStopped) {
  // Engine start has already opened the plugin once.
  EXPECT_EQ(env().Load<u32>(game::kCountedPluginCount), 1u);
  CallNamed("game::CountedPluginOpen", {game::kEngineGlobals, 0, 0});
  EXPECT_EQ(env().Load<u32>(game::kCountedPluginCount), 2u);
  EXPECT_EQ(CallNamed("game::CountedPluginClose", {game::kEngineGlobals, 0, 0}),
            game::kEngineGlobals);
  EXPECT_EQ(env().Load<u32>(game::kCountedPluginCount), 1u);
  ASSERT_EQ(CallNamed("game::EngineStop", {}), 1u);
  EXPECT_EQ(env().Load<u32>(game::kCountedPluginCount), 0u);
}

class FloatToIntTruncatedCopy : public testing::ImageFixture {};

TEST_F(FloatToIntTruncatedCopy, TruncatesTowardZeroAndGivesTheIndefiniteOutOfRange) {
  // Only 2147483648 and the NaN give 0x80000000 as a mark of failure; -2147483648 is in range and
  // has those very bits as its integer value. Arguments are passed as the float's bits.
  const struct {
    float value;
    uint32_t result;
  } cases[] = {{-2.7f, 0xFFFFFFFE},
               {2.7f, 2},
               {2147483648.0f, 0x80000000},
               {-2147483648.0f, 0x80000000},
               {std::bit_cast<float>(0x7FC00000u), 0x80000000}};
  for (const auto& c : cases) {
    EXPECT_EQ(
        CallSymbol(sym::game::FloatToIntTruncatedCopy.address, {std::bit_cast<uint32_t>(c.value)})
            .eax,
        c.result)
        << c.value;
  }
}

}  // namespace
}  // namespace qv::random_test
