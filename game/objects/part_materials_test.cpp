// Model copies through the engine's real memory streams with fake model writers and
// readers, model files, names, texture coordinates and the morph-target visitor.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/model_parts.h"
#include "game/common/image_data.h"
#include "game/records/shell.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game::part_materials_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Opens the engine's stream module around each test and puts a recorder in place of the engine's
// free function, so a test can check which blocks were released and in what order.
class ModelFiles : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantImageData(qv::testing::StreamImageData());
    ASSERT_EQ(CallCdecl(sym::game::StreamModuleOpen.address, kEngineGlobals,
                        qv::testing::kStreamModuleBlockOffset, 4u),
              kEngineGlobals);
    // The free hook, recorded and passed on.
    const u32 original = env().Load<u32>(kMemoryFunctions + 4);
    original_free = original;
    // The recorder calls the address saved beforehand. Going through the table would lead back to
    // the recorder itself, because the table points at it from the store below.
    free_hook.emplace([this, original](Env& g, u32 block) {
      freed.push_back(block);
      g.Call(GuestFn<void(u32)>{original}, block);
    });
    // This is the word ModelDuplicate takes its free function from, so its last free passes
    // through the recorder.
    env().Store<u32>(kMemoryFunctions + 4, free_hook->address());
  }
  void TearDown() override {
    // The original goes back before the fake is destroyed, so the table does not keep the address
    // of a fake that is gone. The module closes after that, so blocks it frees are not recorded.
    env().Store<u32>(kMemoryFunctions + 4, original_free);
    CallCdecl(sym::game::StreamModuleClose.address, kEngineGlobals,
              qv::testing::kStreamModuleBlockOffset, 4u);
    free_hook.reset();
    GameFixture::TearDown();
  }
  // Blocks in the order they were freed; back() is the most recent.
  std::vector<u32> freed;
  u32 original_free = 0;
  std::optional<Fake<void(u32)>> free_hook;
};

TEST_F(ModelFiles, ModelDuplicateRoundTripsAModelThroughAMemoryStream) {
  // The fake writer puts the model's word in a chunk 16; the reader gives a new model
  // holding it.
  const u32 model = PlantWords({0xABCD0123});
  Fake<u32(u32, u32)> write(sym::game::ModelStreamWrite.address, [](Env& g, u32 m, u32 s) {
    // Type 16 is the chunk ModelDuplicate searches for, and the length of 4 covers the single word
    // written after the header.
    if (g.Call(sym::game::StreamWriteChunkHeader, s, 16u, 4u, 0x33002u, 0xFFFFu) == 0) return 0u;
    return g.Call(sym::game::StreamWrite, s, m, 4u) != 0 ? 1u : 0u;
  });
  // Starts at 0, so the value found at the end can only have come through the stream.
  const u32 copy = PlantWords({0});
  Fake<u32(u32)> read(sym::game::ModelStreamRead.address, [copy](Env& g, u32 s) {
    // StreamRead gives the number of bytes read. The stream already stands past the chunk header,
    // so these 4 bytes are the model's word.
    return g.Call(sym::game::StreamRead, s, copy, 4u) == 4 ? copy : 0u;
  });
  EXPECT_EQ(CallCdecl(sym::game::ModelDuplicate.address, model), copy);
  EXPECT_EQ(env().Load<u32>(copy), 0xABCD0123u);
  ASSERT_EQ(read.calls().size(), 1u);
  // The written bytes' buffer is the last one freed (the fixture's leak check holds every
  // block freed).
  ASSERT_FALSE(freed.empty());
  // A nonzero address shows that the free got a real block and not the cleared buffer field.
  EXPECT_NE(freed.back(), 0u);
}

TEST_F(ModelFiles, ModelDuplicateFreesItsBufferAfterAFailedWrite) {
  const u32 model = PlantWords({7});
  Fake<u32(u32, u32)> write(sym::game::ModelStreamWrite.address, [](Env& g, u32 m, u32 s) {
    // The 4 bytes make the stream hold data before the writer reports failure, so there is a block
    // to free although no copy is made.
    g.Call(sym::game::StreamWrite, s, m, 4u);  // some bytes, then the failure
    return 0u;
  });
  // This reader would succeed, so calling it by mistake would show both in the result and in the
  // list of calls.
  Fake<u32(u32)> read(sym::game::ModelStreamRead.address, [](u32) { return 1u; });
  EXPECT_EQ(CallCdecl(sym::game::ModelDuplicate.address, model), 0u);
  EXPECT_TRUE(read.calls().empty());
  ASSERT_FALSE(freed.empty());
  EXPECT_NE(freed.back(), 0u) << "the written bytes are freed";
}

TEST_F(ModelFiles, ModelLoadFileReadsTheLevelStreamOrOpensTheFile) {
  // Adding 0x100 makes a normalised path differ from the text it came from, so the test can tell
  // which of the two was passed on.
  Fake<u32(u32)> normalise(sym::game::NormalizePath.address, [](u32 p) { return p + 0x100; });
  // The shifted addresses are not blocks of their own, so the release does nothing.
  Fake<void(u32)> release(sym::game::ReleaseIfSet.address, [](u32) {});
  std::vector<u32> paths;
  Fake<u32(u32)> search(sym::game::ImageSetSearchPath.address, [&](u32 p) {
    paths.push_back(p);
    return 1u;
  });
  Fake<u32(u32, u32, u32)> open(sym::game::StreamOpen.address, [](u32 type, u32 access, u32) {
    // Type 2 with access 1 is a file opened for reading.
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(access, 1u);
    return 0x5550u;
  });
  Fake<u32(u32, u32)> close(sym::game::StreamClose.address, [](u32, u32) { return 1u; });
  std::vector<u32> streams;
  Fake<u32(u32, u32, u32, u32, u32)> reader(sym::game::ModelLoadPlaced.address,
                                            [&](u32 s, u32 a, u32 b, u32 c, u32 d) {
                                              // The four placement arguments 1, 0, 3 and 4 reach
                                              // the loader, where they add up to 8 for either
                                              // stream.
                                              EXPECT_EQ(a + b + c + d, 1u + 0u + 3u + 4u);
                                              streams.push_back(s);
                                              return 0x7000u;
                                            });
  Fake<u32(u32)> length([](Env& g, u32 text) {
    u32 n = 0;
    while (g.Load<u8>(text + n) != 0) ++n;
    return n;
  });
  // The folder length is asked through the engine's string table, so the fake has to sit in the
  // slot that lookup reads.
  env().Store<u32>(kStringFunctions + 0x2C, length.address());
  const u32 entry = sym::game::ModelLoadFile.address;
  // A file of 0 gives 0 at once, before a stream or a path is touched.
  EXPECT_EQ(CallCdecl(entry, 0u, 0u, 1u, 0u, 3u, 4u), 0u);
  const u32 file = PlantText("model.dff");
  const u32 empty = PlantText("");
  const u32 folder = PlantText("textures");
  // With no shared stream the file is opened, loaded from 0x5550 and closed again.
  EXPECT_EQ(CallCdecl(entry, file, empty, 1u, 0u, 3u, 4u), 0x7000u);
  EXPECT_TRUE(paths.empty()) << "an empty folder leaves the search path";
  EXPECT_EQ(close.calls().size(), 1u);
  // From here on a level stream is open, and the second load must use it in place of the file.
  env()[CurrentShell(env())].level_stream() = Guest<Stream>{0x6660};
  EXPECT_EQ(CallCdecl(entry, file, folder, 1u, 0u, 3u, 4u), 0x7000u);
  EXPECT_EQ(paths, (std::vector<u32>{folder + 0x100}));
  // The loads in order: first the opened file, then the level stream.
  EXPECT_EQ(streams, (std::vector<u32>{0x5550, 0x6660}));
  // Still one open after two loads, so the second did not open the file.
  EXPECT_EQ(open.calls().size(), 1u);
  EXPECT_EQ(close.calls().size(), 1u) << "the level stream stays open";
}

TEST_F(ModelFiles, CopyNameToStaticStopsAt256) {
  // 300 characters exceed the limit of 256, so the copy has to be cut.
  const std::string longer(300, 'n');
  const u32 entry = sym::game::CopyNameToStatic.address;
  EXPECT_EQ(CallCdecl(entry, PlantText("short")), kStaticNameBuffer);
  // The name has five letters, so its terminator is at index 5.
  EXPECT_EQ(env().Load<u8>(kStaticNameBuffer + 5), 0u);
  // A marker just past the 256 bytes, which a copy one byte too long would overwrite.
  env().Store<u8>(kStaticNameBuffer + 256, 0x5A);
  CallCdecl(entry, PlantText(longer));
  // Index 255 is the last one within the limit and still holds a letter of the name.
  EXPECT_EQ(env().Load<u8>(kStaticNameBuffer + 255), 'n');
  EXPECT_EQ(env().Load<u8>(kStaticNameBuffer + 256), 0x5Au) << "the byte past the buffer";
}

TEST_F(ModelFiles, PartClearTexCoordsZeroesTheChosenSet) {
  const u32 geometry = Allocate(Geometry::kSize);
  const Geometry geo = env()[Guest<Geometry>{geometry}];
  geo.vertex_count() = 2;
  geo.texture_set_count() = 2;
  // Two vertices of two floats fill the first four words; the fifth is a guard behind them.
  const u32 coords = PlantWords({1, 2, 3, 4, 5});
  // Index 1 holds set 2, because sets are numbered from 1.
  geo.texture_sets()[1] = coords;
  PlantJumpTableAt(kTexCoordSetTable,
                   {0x33BCF, 0x33BD8, 0x33BE1, 0x33BEA, 0x33BF3, 0x33BFC, 0x33C05, 0x33C0E});
  // Shifting the number makes the flags traceable: set 2 gives 0x200, which the lock must receive.
  Fake<u32(u32)> flags(sym::game::UvSetLockFlags.address, [](u32 n) { return n << 8; });
  Fake<u32(u32, u32)> lock(sym::game::GeometryLock.address, [](u32, u32) { return 1u; });
  Fake<u32(u32)> unlock(sym::game::GeometryUnlock.address, [](u32) { return 1u; });
  const u32 part = Allocate(ModelPart::kSize);
  env()[Guest<ModelPart>{part}].geometry() = geometry;
  const u32 set = PlantWords({3});
  const u32 entry = sym::game::PartClearTexCoords.address;
  // The part comes back even though nothing was cleared, so a walk would go on.
  EXPECT_EQ(CallCdecl(entry, part, set), part);
  EXPECT_TRUE(lock.calls().empty()) << "3 sets asked of 2";
  env().Store<u32>(set, 2);
  EXPECT_EQ(CallCdecl(entry, part, set), part);
  ASSERT_EQ(lock.calls().size(), 1u);
  EXPECT_EQ(lock.calls()[0].args, std::make_tuple(geometry, 0x200u));
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(env().Load<u32>(coords + 4 * i), 0u);
  // The guard keeps its 5, so the clearing stopped after the second vertex.
  EXPECT_EQ(env().Load<u32>(coords + 16), 5u);
  EXPECT_EQ(unlock.calls().size(), 1u);
}

TEST_F(ModelFiles, PartSlotTextureGivesTheMaterialsTextureOrOnlyADualEffectsSecond) {
  const u32 plain = PlantWords({0x7E0});
  const u32 dual = PlantWords({0x7E1});
  const u32 geometry = Allocate(Geometry::kSize);
  // Two materials in slots 0 and 1, each with its texture as the first word.
  env()[env()[Guest<Geometry>{geometry}].materials()].entries() = PlantWords({plain, dual});
  const u32 part = Allocate(ModelPart::kSize);
  env()[Guest<ModelPart>{part}].geometry() = geometry;
  // The plain material answers 3, which is nonzero but lacks bit 4, so a test for any effect at
  // all would fail here.
  Fake<u32(u32)> kind(sym::game::MaterialGetEffects.address,
                      [dual](u32 m) { return m == dual ? 4u : 3u; });
  Fake<u32(u32)> second(sym::game::MaterialGetDualTexture.address, [](u32 m) { return m + 1; });
  // Mode 0 gives the first word of either material. Mode 1 gives 0 for slot 0 and, for slot 1, the
  // material's address plus 1 from the fake above.
  const struct {
    u32 mode, slot, texture;
  } cases[] = {{0, 0, 0x7E0}, {0, 1, 0x7E1}, {1, 0, 0}, {1, 1, dual + 1}};
  for (const auto& c : cases) {
    // Mode times 2 plus slot numbers the cases 0 to 3, so a failure names its case.
    SCOPED_TRACE(c.mode * 2 + c.slot);
    EXPECT_EQ(CallCdecl(sym::game::PartSlotTexture.address, part, c.mode, c.slot), c.texture);
  }
  EXPECT_EQ(second.calls().size(), 1u) << "the second texture only of a dual effect";
}

TEST_F(ModelFiles, ResourceVisitorSetAOnlyForSeveralMorphTargets) {
  Fake<u32(u32, u32)> set_a(sym::game::PartStartMorphSegment.address, [](u32 p, u32) { return p; });
  Fake<u32(u32, u32)> set_b(sym::game::PartSetMorphTime.address, [](u32 p, u32) { return p; });
  const u32 geometry = Allocate(Geometry::kSize);
  const u32 part = Allocate(ModelPart::kSize);
  env()[Guest<ModelPart>{part}].geometry() = geometry;
  const u32 entry = sym::game::ResourceVisitorSetA.address;
  // Only the 2 may start a segment. The -5 checks that the count is compared as signed, since read
  // as unsigned it would be a huge number.
  for (const s32 n : {-5, 0, 1, 2}) {
    env()[Guest<Geometry>{geometry}].morph_target_count() = n;
    EXPECT_EQ(CallCdecl(entry, part), part);
  }
  // One call over four counts shows that the other three were passed over.
  EXPECT_EQ(set_a.calls().size(), 1u);
  EXPECT_EQ(set_b.calls().size(), 1u);
}

}  // namespace
}  // namespace qv::game::part_materials_test
