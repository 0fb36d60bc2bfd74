/*
 * Sets up the tests of body control with the engine's stream module open and fakes for parts,
 * frames and models. The fakes take their blocks from the guest heap and log each call, while
 * `parts` records which parts a model holds. Destroying a model does not destroy its parts, so
 * those have to be released on their own.
 */
#include "game/bodies/testing/sim_body_control_fixture.h"

namespace qv::game::sim_body_testing {

void SimBodyControl::SetUp() {
  SimBodyFixture::SetUp();
  // Answers part + 1, a value that differs from the part itself, so a test can tell that this
  // routine's result came through.
  draw = std::make_unique<Fake<u32(u32)>>([](u32 part) { return part + 1; });
  PlantImageData(qv::testing::StreamImageData());
  ASSERT_EQ(CallCdecl<u32>(sym::game::StreamModuleOpen.address, kEngineGlobals,
                           qv::testing::kStreamModuleBlockOffset, 4u),
            kEngineGlobals);
  Env g = env();
  g.Store<u32>(0x34BAD8, kExtensionOffset);
  g.Store<u32>(kNoMaterials + 36, 0);
  g.Store<u32>(0x2D308C, 0x1013);
  g.Store<u32>(0x2BACE4, kLibraryType);
  g.Store<u32>(0x2BACD0, kTexturedLow);
  g.Store<u32>(0x2BACD4, kTexturedHigh);
  // The list words start at zero, so nothing from an earlier test counts as a live body.
  for (u32 w : {kListHead, kListCount, 0x333490u, kFixedCount}) g.Store<u32>(w, 0);
  // Both lambdas read the guest's allocator pointers at each call, so a test that replaces a
  // pointer also reaches these fakes.
  const auto alloc = [](Env& e, u32 size) {
    return e.Call(GuestFn<u32(u32)>{e.Load<u32>(0x352B70)}, size);
  };
  const auto release = [](Env& e, u32 block) {
    e.Call(GuestFn<void(u32)>{e.Load<u32>(0x352B74)}, block);
  };
  Add<u32(u32, u32, u32)>("game::BillboardSetCreate",
                          [this, alloc](Env& e, u32 count, u32 format, u32 zero) {
                            // One block of 560 bytes: the part in the first 320 and its extension
                            // in the other 240, linked through kExtensionOffset. Freeing the part
                            // therefore frees both.
                            Log("CreatePart", {count, format, zero});
                            // The part with its extension record behind it.
                            const u32 part = alloc(e, 320 + 240);
                            // A failed allocation is passed on as 0 without touching memory.
                            if (part != 0) {
                              std::memset(mem + part, 0, 320 + 240);
                              const u32 extension = part + 320;
                              e.Store<u32>(part + kExtensionOffset, extension);
                              e.Store<u32>(extension, 7);
                              e.Store<u32>(part + 72, draw->address());
                              e.Store<u32>(part + 24, kNoMaterials);
                            }
                            return part;
                          });
  // The block is not cleared, and a failed allocation is logged as 0.
  Add<u32()>("game::FrameCreate", [this, alloc](Env& e) {
    const u32 f = alloc(e, 96);
    Log("FrameCreate", {f});
    return f;
  });
  Add<u32(u32)>("game::FrameDestroy", [this, release](Env& e, u32 f) {
    Log("FrameDestroy", {f});
    release(e, f);
    return 1u;
  });
  Add<u32(u32, u32)>("game::ModelPartSetFrame", [this](Env& e, u32 part, u32 f) {
    e.Store<u32>(part + 4, f);
    Log("PartSetFrame", {part, f});
    return part;
  });
  Add<u32()>("game::ModelCreate", [this, alloc](Env& e) {
    const u32 m = alloc(e, 16);
    // Clearing makes offset 4 read as no frame, which ModelDestroy relies on.
    if (m != 0) std::memset(mem + m, 0, 16);
    Log("ModelCreate", {m});
    return m;
  });
  // Frees the frame at offset 4 and the model. Parts still listed are only forgotten, not freed.
  Add<u32(u32)>("game::ModelDestroy", [this, release](Env& e, u32 m) {
    Log("ModelDestroy", {m});
    if (e.Load<u32>(m + 4) != 0) release(e, e.Load<u32>(m + 4));
    release(e, m);
    parts.erase(m);
    return 1u;
  });
  Add<u32(u32, u32)>("game::ModelAddPart", [this](u32 m, u32 part) {
    Log("AddPart", {m, part});
    parts[m].push_back(part);
    return m;
  });
  Add<u32(u32, u32)>("game::ModelRemovePart", [this](u32 m, u32 part) {
    Log("RemovePart", {m, part});
    auto& v = parts[m];
    v.erase(std::remove(v.begin(), v.end(), part), v.end());
    return m;
  });
  // Installed through the symbol's slot rather than by a name look-up, hence built here without
  // Add.
  fakes.push_back(std::make_shared<Fake<u32(u32)>>(sym::game::ModelPartDestroy.slot,
                                                   [this, release](Env& e, u32 part) {
                                                     Log("PartDestroy", {part});
                                                     release(e, part);
                                                     return 1u;
                                                   }));
  InstallSceneFakes();
}

// The stream module is closed first, while the guest environment is still up. The draw fake goes
// after the others, since the part fake reads its address.
void SimBodyControl::TearDown() {
  CallCdecl<u32>(sym::game::StreamModuleClose.address, kEngineGlobals,
                 qv::testing::kStreamModuleBlockOffset, 4u);
  fakes.clear();
  draw.reset();
  SimBodyFixture::TearDown();
}

}  // namespace qv::game::sim_body_testing
