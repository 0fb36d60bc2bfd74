// The skin module's opens and closes, skin records and their arrays, putting skins on
// geometries, and the skin payloads of geometries and model parts.

#include "engine/skins/skins.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/skin_fixture.h"
#include "engine/worlds/geometry.h"

namespace qv::skins_test {
namespace {

using testing::FloatWord;

// Tests start with the module already opened once by the fixture, as the first test's open count
// of 1 shows. Functions are called by symbol name with plain words as arguments, so negative
// counts are passed as large unsigned values.
class Skins : public testing::SkinFixture {
 protected:
  game::Skin SkinRecord(uint32_t skin) { return env()[Guest<game::Skin>{skin}]; }
  uint32_t Word(uint32_t address) { return env().Load<u32>(address); }
  // A skin of 2 bones over the geometry's 3 vertices with distinct bytes everywhere.
  uint32_t PlantedSkin(uint32_t vertices, uint32_t bones) {
    // With 3 vertices and 2 bones the index words are 0, 0x01010101 and 0: all four indices of a
    // vertex name the same bone. The weights are 0.75 and three times 0.25 / 3, which add up to
    // about 1. The matrix floats count up from 1, so a swapped or shifted matrix shows. The bone
    // count must not be 0, because of the remainder.
    std::vector<uint32_t> indices, weights, matrices;
    for (uint32_t v = 0; v < vertices; ++v) {
      indices.push_back(0x01010101u * (v % bones));
      for (uint32_t j = 0; j < 4; ++j) weights.push_back(FloatWord(j == 0 ? 0.75f : 0.25f / 3));
    }
    for (uint32_t b = 0; b < 16 * bones; ++b) matrices.push_back(FloatWord(1.0f + b));
    const uint32_t i = PlantBytes(indices.data(), 4 * vertices);
    const uint32_t w = PlantBytes(weights.data(), 16 * vertices);
    const uint32_t m = PlantBytes(matrices.data(), 64 * bones);
    // SkinCreate takes the vertex count before the bone count, while SkinAllocate takes them the
    // other way round.
    return CallNamed("game::SkinCreate", {vertices, bones, w, i, m});
  }
};

// Follows the open count from 1 to 2, back to 1 and down to 0, checking at each step which shared
// blocks exist.
TEST_F(Skins, OpensNestAndTheLastCloseGivesBackThePoolAndScratch) {
  const uint32_t pool = Word(game::kSkinPool);
  const uint32_t scratch = Word(game::kSkinScratch);
  const uint32_t aligned = Word(game::kSkinScratchAligned);
  ASSERT_NE(pool, 0u);
  EXPECT_EQ(BlockSize(scratch), game::kSkinScratchBytes);
  EXPECT_EQ(aligned, (scratch + 15) & ~15u);
  EXPECT_EQ(CallNamed("game::SkinScratchBuffer", {}), aligned);
  // Samples every 997th byte of the 16384 usable ones, the last at 15952, instead of reading them
  // all.
  for (uint32_t i = 0; i < 16384; i += 997) EXPECT_EQ(env().Load<u8>(aligned + i), 0u);
  EXPECT_EQ(Word(game::kSkinOpenCount), 1u);

  // A nested open may only raise the count. An allocation here would mean that the pool or scratch
  // buffer was built a second time.
  const uint32_t before = Allocations();
  EXPECT_EQ(CallNamed("game::SkinModuleOpen", {0x1234, 0, 0}), 0x1234u);
  EXPECT_EQ(Allocations(), before);
  EXPECT_EQ(Word(game::kSkinOpenCount), 2u);
  EXPECT_EQ(CallNamed("game::SkinModuleClose", {0x1234, 0, 0}), 0x1234u);
  // The inner close must leave the pool and pipeline alone, since one open is still outstanding.
  EXPECT_EQ(Word(game::kSkinPool), pool);
  EXPECT_EQ(Word(game::kSkinOpenCount), 1u);
  EXPECT_NE(Word(game::kSkinPipeline), 0u);

  CallNamed("game::SkinModuleClose", {0, 0, 0});
  EXPECT_EQ(Word(game::kSkinPool), 0u);
  EXPECT_EQ(Word(game::kSkinScratch), 0u);
  // The aligned word keeps its value over the last close; the next first open writes it anew.
  EXPECT_EQ(Word(game::kSkinScratchAligned), aligned);
  EXPECT_EQ(Word(game::kSkinPipeline), 0u);
  // A block size of 0 shows that the scratch block was given back, beyond its word being cleared.
  EXPECT_EQ(BlockSize(scratch), 0u);
  // The engine's own close comes later.
  CallNamed("game::SkinModuleOpen", {0, 0, 0});
}

// Pins the layout that SkinAllocate computes for 3 vertices and 2 bones.
TEST_F(Skins, AllocateLaysOutTheArraysInOneBlock) {
  const uint32_t skin = CallNamed("game::SkinCreate", {3, 2, 0, 0, 0});
  ASSERT_NE(skin, 0u);
  const game::Skin s = SkinRecord(skin);
  // 2 * 64 matrix bytes, 3 * 20 index and weight bytes, and 15 for alignment.
  EXPECT_EQ(BlockSize(s.allocation()), 203u);
  EXPECT_EQ(s.bone_matrices() % 16, 0u);
  EXPECT_EQ(s.bone_indices(), s.bone_matrices() + 128);
  EXPECT_EQ(s.weights(), s.bone_indices() + 12);
  EXPECT_EQ(s32{s.bone_count()}, 2);
  // Covers the 188 bytes of matrices, indices and weights as one run, which works because the
  // arrays touch each other.
  for (uint32_t i = 0; i < 128 + 12 + 48; i += 4) EXPECT_EQ(Word(s.bone_matrices() + i), 0u);
  EXPECT_EQ(CallNamed("game::SkinGetBoneMatrices", {skin}), u32{s.bone_matrices()});
  EXPECT_EQ(CallNamed("game::SkinGetBoneIndices", {skin}), u32{s.bone_indices()});
  EXPECT_EQ(CallNamed("game::SkinGetWeights", {skin}), u32{s.weights()});
  EXPECT_EQ(CallNamed("game::SkinGetBoneCount", {skin}), 2u);
  EXPECT_EQ(CallNamed("game::SkinDestroy", {skin}), 0u);
}

// Both refusals must also return the skin record, which SkinCreate takes before it asks for the
// arrays.
TEST_F(Skins, CountsThatDoNotFitThirtyTwoBitsAllocateNothing) {
  // Makes the pool take its first block now. That block stays, so without this step it could show
  // up as a difference in the live count.
  CallNamed("game::SkinDestroy", {CallNamed("game::SkinCreate", {0, 0, 0, 0, 0})});
  const uint32_t live = LiveBlocks();
  // 0x04000000 bones need 64 * 0x04000000 = 2^32 bytes of matrices. In 32-bit arithmetic that part
  // would vanish, leaving a request of only 60 + 15 = 75 bytes.
  EXPECT_EQ(CallNamed("game::SkinCreate", {3, 0x04000000, 0, 0, 0}), 0u);
  // 0xFFFFFFFF arrives as a vertex count of -1, which is refused before any size is computed.
  EXPECT_EQ(CallNamed("game::SkinCreate", {0xFFFFFFFF, 2, 0, 0, 0}), 0u);
  EXPECT_EQ(LiveBlocks(), live);
}

TEST_F(Skins, SettingTheSameSkinDoesNothingAndNullReleasesTheDeviceData) {
  const uint32_t geometry = NewGeometryOf(3, 0);
  const uint32_t skin = PlantedSkin(3, 2);
  EXPECT_EQ(CallNamed("game::GeometrySetSkin", {geometry, skin}), geometry);
  EXPECT_EQ(SkinOf(geometry), skin);
  const game::Skin s = SkinRecord(skin);
  // Putting the skin on has run SkinPrepare, which found both bones in use.
  EXPECT_EQ(s32{s.used_bones()}, 2);
  // A made-up buffer handle that can be recognised in the release log and shows whether the device
  // data was touched.
  s.weight_buffer() = 0xB0F0;
  log.clear();
  // GeometrySetSkin returns early for the same skin, so there is neither a release nor a new
  // prepare, and the planted handle survives.
  CallNamed("game::GeometrySetSkin", {geometry, skin});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(u32{s.weight_buffer()}, 0xB0F0u);
  CallNamed("game::GeometrySetSkin", {geometry, 0});
  EXPECT_EQ(log, std::vector<std::string>{"release B0F0"});
  EXPECT_EQ(SkinOf(geometry), 0u);
  EXPECT_EQ(u32{s.weight_buffer()}, 0u);
  // The record stays its owner's.
  EXPECT_EQ(s32{s.bone_count()}, 2);
  // The geometry's word is 0 by now, so its destructor does not reach this skin and each of the
  // two is destroyed once.
  CallNamed("game::SkinDestroy", {skin});
  CallNamed("game::GeometryDestroy", {geometry});
}

// Null sources must read as zeros over the whole 192 + 80 = 272 bytes, which relies on the
// clearing in SkinAllocate and not on fresh memory being zero.
TEST_F(Skins, CreateWithNullArraysGivesZeroArrays) {
  const uint32_t skin = CallNamed("game::SkinCreate", {4, 3, 0, 0, 0});
  const game::Skin s = SkinRecord(skin);
  for (uint32_t i = 0; i < 64 * 3 + 20 * 4; i += 4) EXPECT_EQ(Word(s.bone_matrices() + i), 0u);
  CallNamed("game::SkinDestroy", {skin});
}

// Compares the written payload with one put together by hand, then reads it into a second
// geometry.
TEST_F(Skins, GeometryPayloadIsWrittenAndReadBack) {
  const uint32_t geometry = NewGeometryOf(3, 0);
  const uint32_t skin = PlantedSkin(3, 2);
  CallNamed("game::GeometrySetSkin", {geometry, skin});
  // 4 bytes of bone count, 3 * 20 bytes of indices and weights, and 2 * 68 bytes of matrices, each
  // with a marker word in front: 200 in all.
  EXPECT_EQ(CallNamed("game::GeometrySkinStreamSize", {geometry, 0, 4}), 4u + 60 + 136);
  const uint32_t out = OpenMemoryWrite();
  EXPECT_EQ(CallNamed("game::GeometrySkinStreamWrite", {out, 0, geometry, 0, 4}), out);
  const std::vector<uint8_t> bytes = CloseMemory(out);
  ASSERT_EQ(bytes.size(), 200u);
  const game::Skin s = SkinRecord(skin);
  std::vector<uint8_t> golden(200);
  const uint32_t two = 2;
  std::memcpy(golden.data(), &two, 4);
  // The indices fill bytes 4 to 15 and the weights 16 to 63, so the first marker is at 64 and its
  // matrix at 68; the second pair is at 132 and 136.
  std::memcpy(golden.data() + 4, mem + s.bone_indices(), 12);
  std::memcpy(golden.data() + 16, mem + s.weights(), 48);
  for (uint32_t b = 0; b < 2; ++b) {
    const uint32_t marker = 0xDEADDEAD;
    std::memcpy(golden.data() + 64 + 68 * b, &marker, 4);
    std::memcpy(golden.data() + 68 + 68 * b, mem + s.bone_matrices() + 64 * b, 64);
  }
  EXPECT_EQ(bytes, golden);

  // Read back with another marker value: it is skipped, not compared.
  std::vector<uint8_t> changed = bytes;
  // Byte 64 is the low byte of the first marker, 0xAD before the change.
  changed[64] = 0x11;
  const uint32_t copy = NewGeometryOf(3, 0);
  const uint32_t in = OpenMemoryRead(changed);
  EXPECT_EQ(CallNamed("game::GeometrySkinStreamRead", {in, 200, copy, 0, 4}), in);
  Close(in);
  const game::Skin r = SkinRecord(SkinOf(copy));
  EXPECT_EQ(s32{r.bone_count()}, 2);
  EXPECT_EQ(0, std::memcmp(mem + r.bone_indices(), mem + s.bone_indices(), 12));
  EXPECT_EQ(0, std::memcmp(mem + r.weights(), mem + s.weights(), 48));
  EXPECT_EQ(0, std::memcmp(mem + r.bone_matrices(), mem + s.bone_matrices(), 128));
  // Destroying each geometry also destroys the skin it holds, so there is no SkinDestroy here.
  CallNamed("game::GeometryDestroy", {copy});
  CallNamed("game::GeometryDestroy", {geometry});
}

// With no bones and no vertices the payload is the 4-byte count alone, and reading it must still
// put a skin on the geometry.
TEST_F(Skins, AnEmptySkinWritesItsCountAndReadsBackIntoTheAlignmentRoom) {
  const uint32_t geometry = NewGeometryOf(0, 0);
  CallNamed("game::GeometrySetSkin", {geometry, CallNamed("game::SkinCreate", {0, 0, 0, 0, 0})});
  const uint32_t out = OpenMemoryWrite();
  CallNamed("game::GeometrySkinStreamWrite", {out, 0, geometry, 0, 4});
  const std::vector<uint8_t> bytes = CloseMemory(out);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  const uint32_t copy = NewGeometryOf(0, 0);
  const uint32_t in = OpenMemoryRead(bytes);
  EXPECT_EQ(CallNamed("game::GeometrySkinStreamRead", {in, 4, copy, 0, 4}), in);
  Close(in);
  // The size comes to 0 + 0 + 15, so even an empty skin has a nonzero block, and its rounded-up
  // array pointers have those 15 bytes to move in.
  EXPECT_EQ(BlockSize(SkinRecord(SkinOf(copy)).allocation()), 15u);
  CallNamed("game::GeometryDestroy", {copy});
  CallNamed("game::GeometryDestroy", {geometry});
}

// Each payload stops the read at another stage: at the size, at the sign of the count, at the
// arrays, and at the matrix after its marker. The last two fail after the skin was allocated, so
// the read has to free both record and arrays.
TEST_F(Skins, FailedReadsPutNoSkinOnAndGiveBackWhatTheyTook) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"huge bone count", {0, 0, 0, 4}},
      {"negative bone count", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"no indices", {1, 0, 0, 0}},
      {"no matrix", std::vector<uint8_t>(4 + 60 + 4, 0)},
  };
  // The pool's first block stays once taken.
  CallNamed("game::SkinDestroy", {CallNamed("game::SkinCreate", {0, 0, 0, 0, 0})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = c.bytes;
    // Only the 68-byte payload is all zeros, so it gets its bone count of 1 here. It holds the
    // count, 60 bytes for 3 vertices and one marker, then ends where the matrix should start.
    if (bytes.size() == 68) bytes[0] = 1;
    const uint32_t geometry = NewGeometryOf(3, 0);
    const uint32_t in = OpenMemoryRead(bytes);
    const uint32_t live = LiveBlocks();
    EXPECT_EQ(CallNamed("game::GeometrySkinStreamRead",
                        {in, static_cast<uint32_t>(bytes.size()), geometry, 0, 4}),
              0u);
    Close(in);
    EXPECT_EQ(SkinOf(geometry), 0u);
    EXPECT_EQ(LiveBlocks(), live);
    CallNamed("game::GeometryDestroy", {geometry});
  }
}

// Two parts share one geometry, so the second read meets a skin that the first has already put on.
TEST_F(Skins, PartsReadTheOlderPayloadOnceAndShareTheSkinPipeline) {
  const uint32_t geometry = NewGeometryOf(1, 0);
  const uint32_t first = NewPart();
  const uint32_t second = NewPart();
  CallNamed("game::ModelPartSetGeometry", {first, geometry, 0});
  CallNamed("game::ModelPartSetGeometry", {second, geometry, 0});
  // One bone, one vertex: count, a skipped word, indices, weights, 12 skipped bytes, matrix.
  std::vector<uint8_t> bytes(8 + 20 + 76, 0);
  bytes[0] = 1;
  bytes[8] = 0;
  const uint32_t one = FloatWord(1.0f);
  std::memcpy(bytes.data() + 12, &one, 4);
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t m = FloatWord(static_cast<float>(i));
    std::memcpy(bytes.data() + 28 + 12 + 4 * i, &m, 4);
  }
  uint32_t in = OpenMemoryRead(bytes);
  EXPECT_EQ(CallNamed("game::PartSkinStreamRead", {in, 104, first, 0, 4}), in);
  Close(in);
  const uint32_t skin = SkinOf(geometry);
  ASSERT_NE(skin, 0u);
  // The last float of the matrix is 15 only if the 12 bytes before it were skipped exactly.
  EXPECT_EQ(env().Load<f32>(SkinRecord(skin).bone_matrices() + 60), 15.0f);
  in = OpenMemoryRead(bytes);
  EXPECT_EQ(CallNamed("game::PartSkinStreamRead", {in, 104, second, 0, 4}), in);
  Close(in);
  // The second read succeeds but leaves the first skin in place; replacing it would strand the
  // first record.
  EXPECT_EQ(SkinOf(geometry), skin);
  // The part's own payload has size 0 although its geometry is skinned.
  EXPECT_EQ(CallNamed("game::PartSkinStreamSize", {second, 0, 4}), 0u);

  // The answer is 0 before the part is switched to the skin pipeline and 1 afterwards, as the
  // later check shows.
  EXPECT_EQ(CallNamed("game::PartSkinPipelineData", {first}), 0u);
  // The two ways onto the skin pipeline are tried on one part each: post-read for the first,
  // select for the second.
  EXPECT_EQ(CallNamed("game::PartSkinPostRead", {first, 0, 4}), 1u);
  EXPECT_EQ(CallNamed("game::PartSkinSelect", {second, 0, 0, 0}), 1u);
  EXPECT_EQ(u32{PartAt(first).pipeline()}, Word(game::kSkinPipeline));
  EXPECT_EQ(u32{PartAt(second).pipeline()}, Word(game::kSkinPipeline));
  EXPECT_EQ(CallNamed("game::PartSkinPipelineData", {first}), 1u);
  CallNamed("game::ModelPartDestroy", {first});
  CallNamed("game::ModelPartDestroy", {second});
  CallNamed("game::GeometryDestroy", {geometry});
}

// Cloning copies the skeleton word itself, so both parts name the same skeleton, and destroying
// the original leaves the clone's word as it was. 0x5E1E is just a recognisable value.
TEST_F(Skins, CopiedPartsShareTheirSkeleton) {
  const uint32_t part = NewPart();
  EXPECT_EQ(CallNamed("game::PartGetSkeleton", {part}), 0u);
  EXPECT_EQ(CallNamed("game::PartSetSkeleton", {part, 0x5E1E}), 0x5E1Eu);
  const uint32_t copy = CallNamed("game::ModelPartClone", {part});
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(CallNamed("game::PartGetSkeleton", {copy}), 0x5E1Eu);
  CallNamed("game::ModelPartDestroy", {part});
  EXPECT_EQ(CallNamed("game::PartGetSkeleton", {copy}), 0x5E1Eu);
  CallNamed("game::ModelPartDestroy", {copy});
}

}  // namespace
}  // namespace qv::skins_test
