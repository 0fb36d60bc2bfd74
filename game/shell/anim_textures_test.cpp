// Animated textures: the rate check, stepping by elapsed time in both modes, the boundary
// kept when no step elapsed, stop and start, the raster copy from an entry, and the mends
// for a step count of 0 and an animation without a raster.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/worlds/memory_functions.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"

namespace qv::game::anim_textures_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Guest address of the word that holds the scene pointer. SetUp stores a scene block there, and
// Clock writes the time into that block's word at 56.
constexpr u32 kScene = 0x32FE3C;

// Runs the animation routines by guest address on plain guest memory, with the raster and texture
// calls faked. Word reads through state, Step goes through holder and Shown needs both state and a
// shown texture, so Create must run first, or the test must set holder and state itself as the
// entry tests do.
class AnimTextures : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    scene = Allocate(68);
    E().Store<u32>(kScene, scene);
    Clock(1000);
    fakes = std::make_unique<Fakes>(this);
    slot = Allocate(4);
  }
  Env E() { return Env{ctx, mem}; }
  void Clock(u32 ms) { E().Store<u32>(scene + 56, ms); }
  // Memory from the engine's allocator, used for the frame nodes and index tables. The animation
  // has to give these back: Destroy checks for leaks although the fixture never frees them itself.
  u32 Block(u32 size) { return E().Call(EngineMemory(E()).allocate(), size); }
  // The fields hang together as for a 32-bit raster: 8x2 gives a row of 32 bytes and a pixel block
  // of 64.
  u32 MakeRaster(u32 w, u32 h) {
    const u32 r = Allocate(40);
    E().Store<u32>(r + 12, w);
    E().Store<u32>(r + 16, h);
    E().Store<u32>(r + 20, 32);
    E().Store<u32>(r + 24, w * 4);
    E().Store<u8>(r + 35, 6);
    E().Store<u32>(r + 36, Allocate(w * h * 4));  // its pixels, for the lock fake
    return r;
  }
  // A texture's first word is its raster. The set-raster fake writes that word, and Shown and the
  // release fake read it.
  u32 MakeTexture(u32 raster) {
    const u32 t = Allocate(84);
    E().Store<u32>(t, raster);
    return t;
  }
  // An animation of `frames` frames (each its own raster) shown by the index table.
  u32 Create(u32 frames, std::vector<u32> index, u32 rate, u32 mode, u32 start) {
    u32 list = 0;
    // Builds the list from the last frame to the first, so that each node can point at the one
    // made before it and the head is frame 0. Inserting the rasters at the front keeps
    // frame_rasters[i] equal to the raster of frame i, also after a second Create, whose rasters
    // go before the older ones.
    for (u32 i = frames; i-- > 0;) {
      const u32 node = Block(8);
      frame_rasters.insert(frame_rasters.begin(), MakeRaster(4, 4));
      E().Store<u32>(node, MakeTexture(frame_rasters.front()));
      E().Store<u32>(node + 4, list);
      list = node;
    }
    // An empty index still gets a one-word block, so that an animation with a count of 0 has a
    // real table to free.
    const u32 table = Block(4 * std::max<u32>(1, static_cast<u32>(index.size())));
    for (u32 i = 0; i < index.size(); ++i) E().Store<u32>(table + 4 * i, index[i]);
    EXPECT_EQ(CallThiscall(sym::game::AnimTextureCreate.address, 0u, slot, list, table,
                           static_cast<u32>(index.size()), rate, mode, start, 0u),
              1u);
    holder = E().Load<u32>(slot);
    state = E().Load<u32>(holder + 4);
    return state;
  }
  u32 Word(u32 offset) { return E().Load<u32>(state + offset); }
  u32 Step() { return CallThiscall(sym::game::AnimTextureStep.address, 0u, holder); }
  // Follows state word 40 to the shown texture and reads its raster. Where that word is 0 there is
  // no texture to follow, so such a test checks Word(40) instead.
  u32 Shown() { return E().Load<u32>(Word(40)); }
  void Destroy() {
    EXPECT_EQ(CallThiscall(sym::game::AnimTextureDestroy.address, 0u, slot), 1u);
    EXPECT_EQ(E().Load<u32>(slot), 0u);
    ExpectNoLeaks();
  }

  u32 scene = 0, slot = 0, holder = 0, state = 0;
  std::vector<u32> frame_rasters;
  // What the fakes were asked to do, in order. Unlock, texture create and set raster leave no
  // line, so an exact comparison of the log says nothing about them.
  std::vector<std::string> log;
  // Each released texture with the raster it held then.
  std::vector<std::pair<u32, u32>> released;
  struct Fakes {
    explicit Fakes(AnimTextures* owner) : t(owner) {}
    AnimTextures* t;
    // The depth and flags asked for only reach the log; the raster made is a 32-bit one whatever
    // they are.
    Fake<u32(u32, u32, u32, u32)> raster_create{
        sym::game::RasterCreate.address, [this](u32 w, u32 h, u32 d, u32 flags) {
          t->log.push_back("raster " + std::to_string(w) + "x" + std::to_string(h) + " " +
                           std::to_string(d) + " " + std::to_string(flags));
          return t->MakeRaster(w, h);
        }};
    Fake<u32(u32)> raster_destroy{sym::game::RasterDestroy.address, [this](u32) {
                                    t->log.push_back("raster destroy");
                                    return 1u;
                                  }};
    // Hands out the raster's pixel block itself, so bytes written under a lock can be read back
    // later at word 36 of the raster.
    Fake<u32(u32, u32, u32)> lock{sym::game::RasterLock.address, [this](u32 r, u32, u32 m) {
                                    t->log.push_back("lock " + std::to_string(m));
                                    return t->E().Load<u32>(r + 36);
                                  }};
    Fake<u32(u32)> unlock{sym::game::RasterUnlock.address, [](u32) { return 1u; }};
    Fake<u32(u32)> texture_create{sym::game::TextureCreate.address,
                                  [this](u32 r) { return t->MakeTexture(r); }};
    Fake<u32(u32, u32)> set_name{sym::game::TextureSetName.address, [this](u32, u32 n) {
                                   t->log.push_back("name " + std::to_string(n));
                                   return 1u;
                                 }};
    Fake<u32(u32, u32)> set_raster{sym::game::TextureSetRaster.address, [this](u32 x, u32 r) {
                                     t->E().Store<u32>(x, r);
                                     return x;
                                   }};
    Fake<u32(u32)> release{sym::game::TextureRelease.address, [this](u32 x) {
                             t->log.push_back("release");
                             t->released.push_back({x, t->E().Load<u32>(x)});
                             return 1u;
                           }};
  };
  std::unique_ptr<Fakes> fakes;
};

// The rates lie on both sides of each limit: 0 and 121 become 20, while 1 and 120 are kept.
// 0xFFFFFFFF is out of range whether it is read as signed or unsigned.
TEST_F(AnimTextures, AnimTextureCreateTakesRatesFrom1To120Else20) {
  for (const auto& [given, kept] :
       {std::pair<u32, u32>{0, 20}, {121, 20}, {0xFFFFFFFF, 20}, {120, 120}, {1, 1}}) {
    Create(1, {0}, given, 0, 0);
    EXPECT_EQ(Word(12), kept) << given;
    EXPECT_EQ(Word(28), 1000u);
    EXPECT_EQ(Word(32), 1000u);
    EXPECT_EQ(Word(44), 0u);
    EXPECT_EQ(E().Load<u32>(holder), 1u);
    Destroy();
  }
  // The own raster is sized from the first frame, as a texture raster of its format.
  EXPECT_EQ(log.front(), "raster 4x4 32 1540");
}

// At a rate of 20 a step lasts 50 ms. At 1049 only 49 ms have passed, so the updated time moves
// but the boundary stays at 1000. At 1050 the full 50 ms are counted from that boundary and give
// one step. Had the boundary moved to 1049, the second call would see 1 ms, and an animation
// ticked often would never advance.
TEST_F(AnimTextures, AnimTextureStepAdvancesByElapsedStepsAndKeepsTheBoundaryUntilOne) {
  Create(3, {0, 1, 2, 0}, 20, 0, 0);
  Clock(1049);
  EXPECT_EQ(Step(), 1u);
  EXPECT_EQ(Word(24), 0u);
  EXPECT_EQ(Word(28), 1000u);
  EXPECT_EQ(Word(32), 1049u);
  EXPECT_EQ(Shown(), frame_rasters[0]);
  Clock(1050);
  Step();
  EXPECT_EQ(Word(24), 1u);
  EXPECT_EQ(Word(28), 1050u);
  EXPECT_EQ(Shown(), frame_rasters[1]);
  Destroy();
}

TEST_F(AnimTextures, AnimTextureStepInBothModes) {
  struct Case {
    u32 mode, count, current, steps, expected;
  };
  // Mode 0 adds the steps and mode 1 subtracts them, both wrapping at the count: 3 + 6 = 9 gives 1
  // of 4, and 1 - 3 = -2 gives 2. Four steps back from 0 land on 0 again. Mode 7 is neither, so
  // current stays 3, where two steps either way would have given 1.
  for (const Case& c : {Case{1, 4, 1, 3, 2}, Case{0, 4, 3, 6, 1}, Case{1, 4, 3, 1, 2},
                        Case{1, 4, 0, 4, 0}, Case{7, 4, 3, 2, 3}}) {
    Create(1, std::vector<u32>(c.count, 0), 100, c.mode, c.current);
    // At a rate of 100 a step lasts 10 ms, so this clock is exactly c.steps steps after the
    // creation at 1000.
    Clock(1000 + 10 * c.steps);
    Step();
    EXPECT_EQ(Word(24), c.expected) << c.mode << " " << c.current << " " << c.steps;
    Destroy();
    // Back to the starting time, since the next Create takes its boundary from the clock.
    Clock(1000);
  }
}

// The index table {2, 1, 0} makes position and frame differ: position 1 shows frame 1, position 2
// shows frame 0. After the restart at 5000, one step of 50 ms leads from 1 to 2. Counted from 1000
// instead, 4050 ms would be 81 steps, which wrap to position 1 again, so the last checks can tell
// the two apart.
TEST_F(AnimTextures, AnimTextureStopShowsTheStartFrameAndStartRestartsTheClock) {
  Create(3, {2, 1, 0}, 20, 0, 1);
  const u32 tick = sym::game::AnimTextureTick.address;
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureStop.address, 0u, 0u, holder), 1u);
  EXPECT_EQ(Word(44), 2u);
  EXPECT_EQ(Shown(), frame_rasters[1]);
  Clock(5000);
  EXPECT_EQ(CallThiscall(tick, 0u, slot), 1u);  // stopped: no step
  EXPECT_EQ(Word(32), 1000u);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureStart.address, 0u, 0u, holder), 1u);
  EXPECT_EQ(Word(28), 5000u);
  Clock(5050);
  CallThiscall(tick, 0u, slot);
  EXPECT_EQ(Word(24), 2u);
  EXPECT_EQ(Shown(), frame_rasters[0]);
  Destroy();
  // A cleared holder flag answers FALSE everywhere.
  const u32 h = Block(8);
  // The holder's second word is never filled in, so the routines have to answer from the flag
  // before they follow the state.
  E().Store<u32>(h, 0);
  E().Store<u32>(slot, h);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureStep.address, 0u, h), 0u);
  EXPECT_EQ(CallThiscall(tick, 0u, slot), 0u);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureStop.address, 0u, 0u, h), 0u);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureDestroy.address, 0u, slot), 0u);
  // The refused destroy left this block allocated, so the test gives it back.
  E().Call(EngineMemory(E()).free(), h);
}

TEST_F(AnimTextures, AnimTextureStepWithNoStepsOrNoRasterStepsNothing) {
  // A stream can give a step count of 0.
  Create(2, {}, 20, 0, 0);
  // From 1000 to 9000 is 160 steps at a rate of 20. With a count of 0 there is no table position
  // to move to, so both Step and Stop answer 1 and leave current and the shown raster as they
  // were.
  const u32 before = Shown();
  Clock(9000);
  EXPECT_EQ(Step(), 1u);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureStop.address, 0u, 0u, holder), 1u);
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(Word(24), 0u);
  Destroy();
  // An entry texture of 0: no frame node, no own raster, no shown texture.
  const u32 entry = Allocate(28);
  // In an entry, word 12 is the source texture and word 16 receives the holder.
  E().Store<u32>(entry + 12, 0);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureCreateFromEntry.address, 0u, entry), 1u);
  holder = E().Load<u32>(entry + 16);
  state = E().Load<u32>(holder + 4);
  EXPECT_EQ(Word(0), 0u);
  EXPECT_EQ(Word(36), 0u);
  EXPECT_EQ(Word(40), 0u);
  Clock(9999);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureTickEntry.address, 0u, entry), 1u);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureDestroyEntry.address, 0u, entry), 1u);
  ExpectNoLeaks();
}

TEST_F(AnimTextures, AnimTextureCreateFromEntryCopiesTheRasterUnderTheSourceName) {
  const u32 source = MakeRaster(8, 2);
  // The 64 pixel bytes all differ, so a row that is shifted or left out of the copy shows.
  for (u32 i = 0; i < 64; ++i) E().Store<u8>(E().Load<u32>(source + 36) + i, static_cast<u8>(i));
  const u32 texture = MakeTexture(source);
  const u32 entry = Allocate(28);
  E().Store<u32>(entry + 12, texture);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureCreateFromEntry.address, 0u, entry), 1u);
  holder = E().Load<u32>(entry + 16);
  state = E().Load<u32>(holder + 4);
  const u32 node = Word(0);
  const u32 copy = E().Load<u32>(E().Load<u32>(node));
  EXPECT_NE(copy, source);
  const u32 pixels = E().Load<u32>(copy + 36);
  for (u32 i = 0; i < 64; ++i) ASSERT_EQ(E().Load<u8>(pixels + i), i);
  EXPECT_EQ(E().Load<u32>(node + 4), 0u);
  EXPECT_EQ(E().Load<u32>(Word(4)), 0u);
  EXPECT_EQ(Word(8), 1u);
  EXPECT_EQ(Word(12), 20u);
  // The first raster is the frame's copy, filled between the locks and named from the source
  // texture's name at offset 16. The second is the animation's own raster, sized from that copy.
  EXPECT_EQ(log, (std::vector<std::string>{"raster 8x2 32 1540", "lock 2", "lock 1",
                                           "name " + std::to_string(texture + 16),
                                           "raster 8x2 32 1540"}));
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureDestroyEntry.address, 0u, entry), 1u);
  // One release is for the frame's copy and one for the shown texture. No raster destroy appears,
  // because the own raster leaves inside the shown texture.
  EXPECT_EQ(log, (std::vector<std::string>{"release", "release"}));
  ExpectNoLeaks();
}

// After the step the shown texture holds frame 1's raster, which that frame's texture holds as
// well. Destroy must put the own raster back first, or the shown texture would be released with a
// raster that belongs to the frame.
TEST_F(AnimTextures, AnimTextureDestroyGivesTheOwnRasterBackBeforeReleasingTheShownTexture) {
  Create(2, {0, 1}, 20, 0, 0);
  const u32 shown = Word(40), own = Word(36);
  Clock(1050);
  EXPECT_EQ(Step(), 1u);
  ASSERT_EQ(Shown(), frame_rasters[1]);
  Destroy();
  ASSERT_FALSE(released.empty());
  EXPECT_EQ(released.front(), (std::pair<u32, u32>{shown, own}));
}

TEST_F(AnimTextures, AStateThatCannotBeHadLeavesNoHolder) {
  // Created directly: the holder is the first block, the state the second.
  const u32 table = Block(4);
  E().Store<u32>(table, 0);
  // Fails the second allocation from here, which is the state.
  FailAllocation(2);
  EXPECT_EQ(
      CallThiscall(sym::game::AnimTextureCreate.address, 0u, slot, 0u, table, 1u, 20u, 0u, 0u, 0u),
      0u);
  EXPECT_EQ(E().Load<u32>(slot), 0u);
  // The frames and the table pass to the animation only when the create succeeds; after a failure
  // they are still the caller's to free.
  E().Call(EngineMemory(E()).free(), table);
  ExpectNoLeaks();
  // From an entry, after its frame node and table: they go too, the frame's texture released.
  const u32 entry = Allocate(28);
  E().Store<u32>(entry + 12, MakeTexture(MakeRaster(4, 4)));
  // Counted from here: frame node, index table, holder, state.
  FailAllocation(4);
  EXPECT_EQ(CallThiscall(sym::game::AnimTextureCreateFromEntry.address, 0u, entry), 0u);
  EXPECT_EQ(E().Load<u32>(entry + 16), 0u);
  EXPECT_EQ(released.size(), 1u);
  ExpectNoLeaks();
}

}  // namespace
}  // namespace qv::game::anim_textures_test
