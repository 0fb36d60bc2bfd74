// The program table's searches, the vertex-format key and the shader cache, the cached
// program load and the constant uploads, over a planted table.

#include "engine/skins/skin_programs.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/skins/skins.h"
#include "engine/testing/skin_fixture.h"
#include "engine/worlds/geometry.h"

namespace qv::skin_programs_test {
namespace {

// Works on the program table and type tables planted by the base fixture. The helpers wrap the
// register calls, so that each test names only the values it varies.
class SkinPrograms : public testing::SkinFixture {
 protected:
  uint32_t Round(int32_t n) {
    return CallRegs("game::SkinProgramRoundWeights", {{Reg::kEax, static_cast<uint32_t>(n)}});
  }
  // The leading 0 and the trailing 1 fill parameters that the search ignores.
  uint32_t Exact(uint32_t flags, uint32_t w, uint32_t d, uint32_t p) {
    return CallRegs("game::SkinProgramFindExact", {{Reg::kEax, flags}}, {0, w, d, p, 1});
  }
  // Reads the slot directly and does not mask the key, which therefore has to stay below 256.
  uint32_t CacheWord(uint32_t key) {
    return env().Load<u32>(StateAt(game::SkinState::kShaderCache) + 4 * key);
  }
};

TEST_F(SkinPrograms, RoundingTakesTheSmallestWeightCountThatFits) {
  EXPECT_EQ(Round(0), 1u);
  EXPECT_EQ(Round(1), 1u);
  EXPECT_EQ(Round(2), 2u);
  // No planted entry has three weights, so the next larger count is taken.
  EXPECT_EQ(Round(3), 4u);
  EXPECT_EQ(Round(5), 5u);
  EXPECT_EQ(CallNamed("game::SkinProgramTableCount", {}), 192u);
  EXPECT_EQ(CallNamed("game::SkinProgramTableGetCopy", {}),
            env().Load<u32>(game::kSkinProgramTable));
}

TEST_F(SkinPrograms, TheLightSearchGivesTheFirstFittingEntrysSlots) {
  struct Case {
    uint32_t flags, weights, directional, point;
    int32_t want_directional, want_point;  // -7: not written
  };
  // Asking for 1 and 3 lights gives the 2 and 4 slots of the entry that holds them. Three
  // directional lights exceed every fitting entry, and three weights match none, because this
  // search does not round the weight count itself.
  const Case cases[] = {
      {0, 2, 1, 3, 2, 4},   {0x08, 2, 0, 0, 2, 4}, {0, 1, 0, 0, 0, 0},
      {0, 2, 3, 0, -7, -7}, {0, 3, 0, 0, -7, -7},
  };
  for (const Case& c : cases) {
    // Fresh words for each case, so a result left by an earlier case cannot pass for a new one.
    const uint32_t out = PlantWords({static_cast<uint32_t>(-7), static_cast<uint32_t>(-7)});
    CallRegs("game::SkinProgramFindForLights", {{Reg::kEax, c.flags}},
             {out, out + 4, 0, c.weights, c.directional, c.point});
    EXPECT_EQ(env().Load<s32>(out), c.want_directional) << c.weights << " " << c.directional;
    EXPECT_EQ(env().Load<s32>(out + 4), c.want_point);
  }
}

TEST_F(SkinPrograms, TheExactSearchMatchesKindVariantAndAllThreeCounts) {
  EXPECT_EQ(Exact(0, 2, 2, 4), ProgramTokens(1));
  EXPECT_EQ(Exact(0x08, 2, 2, 4), ProgramTokens(3));
  EXPECT_EQ(Exact(0, 1, 0, 0), ProgramTokens(0));
  // Three point lights would fit the four-slot entry in the light search, but here the counts must
  // be equal.
  EXPECT_EQ(Exact(0, 2, 2, 3), 0u);
  // The one-weight program exists only in the variant that is not prelit.
  EXPECT_EQ(Exact(0x08, 1, 0, 0), 0u);
}

TEST_F(SkinPrograms, KeysAndDeclarationsFollowTheVertexFormat) {
  const uint32_t geometry = NewGeometryOf(3, 0x04);
  // Only the low three bits of the count reach the key, so 9 is taken as one set. The expected key
  // is 4 + 96 = 100.
  env().Store<s32>(geometry + 28, 9);
  const uint32_t skin = CallNamed("game::SkinCreate", {3, 1, 0, 0, 0});
  env()[Guest<game::Skin>{skin}].weights_per_vertex() = 3;
  EXPECT_EQ(game::SkinShaderKey(env(), geometry, skin), 1u << 2 | 3u << 5);

  // Packed normal, colour, two texture sets and three weights: 1 + 2 + 8 + 96 = 107.
  const uint32_t key = 1 | 2 | 2 << 2 | 3 << 5;
  EXPECT_EQ(CallNamed("game::SkinVertexShaderForKey", {key}), 0x101u);
  ASSERT_EQ(declarations.size(), 1u);
  // Registers 7 and 8 and the types 0x13 and 0x23 come from the planted tables. The other tokens
  // are fixed or follow from the key bits.
  EXPECT_EQ(declarations[0],
            (std::vector<uint32_t>{0x20000000, 0x40320000, 0x40160003, 0x40400004, 0x40220007,
                                   0x40220008, 0x20000001, 0x40130001, 0x40230002, 0xFFFFFFFF}));
  EXPECT_EQ(CacheWord(key), 0x101u);
  // One handle per key.
  EXPECT_EQ(CallNamed("game::SkinVertexShaderForKey", {key}), 0x101u);
  EXPECT_EQ(declarations.size(), 1u);
  // More than four weights makes no shader; a failed creation leaves 0.
  EXPECT_EQ(CallNamed("game::SkinVertexShaderForKey", {5u << 5}), 0u);
  EXPECT_EQ(declarations.size(), 1u);
  // Any nonzero result counts as a failure. The slot then stays 0, so the key is not marked as
  // done.
  create_shader_result = 0x8007000E;
  EXPECT_EQ(CallNamed("game::SkinVertexShaderForKey", {1u << 5}), 0u);
  EXPECT_EQ(CacheWord(1u << 5), 0u);
  CallNamed("game::SkinDestroy", {skin});
  CallNamed("game::GeometryDestroy", {geometry});
}

TEST_F(SkinPrograms, SelectLoadsOncePerPairAndAgainAfterInvalidation) {
  log.clear();
  CallNamed("game::SkinSelectProgram", {0x101, 0x7000});
  // The same pair again adds nothing to the log.
  CallNamed("game::SkinSelectProgram", {0x101, 0x7000});
  EXPECT_EQ(log, (std::vector<std::string>{"load program 7000 12", "select 101 12"}));
  EXPECT_EQ(CallNamed("game::SkinProgramCacheInvalidate", {}), 0xFFFFFFFFu);
  CallNamed("game::SkinSelectProgram", {0x101, 0x7000});
  // Two calls from the first selection and two from the one after the invalidation.
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(SkinPrograms, UploadsPickTheSetterByCount) {
  const uint32_t data = Allocate(16 * 8);
  log.clear();
  CallRegs("game::SkinUploadConstants",
           {{Reg::kEax, static_cast<uint32_t>(-96)}, {Reg::kEcx, data}, {Reg::kEdx, 4}});
  CallRegs("game::SkinUploadConstantsCopy",
           {{Reg::kEax, static_cast<uint32_t>(-96)}, {Reg::kEcx, data}, {Reg::kEdx, 3}});
  CallRegs("game::SkinUploadConstantsCopy2", {{Reg::kEax, 95}, {Reg::kEcx, data}, {Reg::kEdx, 1}});
  // Register -96 lands on slot 0 and register 95 on slot 191, the last of the 192. Three registers
  // have no setter of their own and go out as 12 words.
  EXPECT_EQ(log, (std::vector<std::string>{"constant4 0", "constants 0 12", "constant1 191"}));
}

// The higher key is planted first, so the expected log order can come only from walking the slots
// by key. Empty slots cause no call, which is why there are just two entries.
TEST_F(SkinPrograms, DeleteAllGoesInKeyOrderAndLeavesTheCacheInvalid) {
  const uint32_t cache = StateAt(game::SkinState::kShaderCache);
  env().Store<u32>(cache + 4 * 200, 0x301);
  env().Store<u32>(cache + 4 * 5, 0x201);
  log.clear();
  CallNamed("game::SkinShaderCacheDeleteAll", {});
  EXPECT_EQ(log, (std::vector<std::string>{"delete shader 201", "delete shader 301"}));
  EXPECT_EQ(CacheWord(200), 0u);
  EXPECT_EQ(env().Load<u32>(StateAt(game::SkinState::kShaderCacheValid)), 0u);
  // Clearing makes the cache valid again, with every slot empty.
  CallNamed("game::SkinShaderCacheClearCopy", {});
  EXPECT_EQ(env().Load<u32>(StateAt(game::SkinState::kShaderCacheValid)), 1u);
}

}  // namespace
}  // namespace qv::skin_programs_test
