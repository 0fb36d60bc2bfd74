/*
 * Runs the raster functions by symbol name against a scripted device and checks their results, the
 * records they leave in guest memory and the words each device slot receives. The fixture's create
 * script fills in the type and format byte, and tests swap in other scripts to return values or
 * refuse. Every suite name is an alias of the one fixture, so tests are grouped by function while
 * sharing helpers. The module is already open when a test body starts, and tests destroy the
 * rasters they create.
 */
#include "engine/pictures/raster.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/testing/picture_fixture.h"
#include "symbols/engine/core.h"

namespace qv::raster_test {
namespace {

using Words = std::vector<uint32_t>;
// What TakeError gives when nothing was raised; the window test uses it to show that a refusal can
// be silent.
constexpr std::pair<uint32_t, uint32_t> kNoError{0, 0x80000000};

class Rasters : public testing::PictureFixture {
 public:
  // The base SetUp comes first because the script is installed on the device it prepares. Flags
  // 0x8004 split into type 0x04 and format byte 0x80, the bit that makes RasterMipLevelCount ask
  // the device.
  void SetUp() override {
    PictureFixture::SetUp();
    // The device's create stores the type and the format byte, as the engine expects.
    ScriptStandard(4, [](Env& g, uint32_t, uint32_t raster, uint32_t flags) {
      const game::Raster r = g[Guest<game::Raster>{raster}];
      r.type() = static_cast<u8>(flags);
      r.format() = static_cast<u8>(flags >> 8);
      return 1u;
    });
  }
  uint32_t Create(uint32_t flags = 4, int32_t width = 16, int32_t height = 8) {
    return CallNamed("game::RasterCreate",
                     {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 32, flags});
  }
  uint32_t Base() { return RasterBlock().base_raster().address; }
  // Makes a slot answer 0, which stands for failure, until the test scripts that slot again. The
  // calls are still recorded, so SlotCalls counts refused ones too.
  void Refuse(uint32_t slot) {
    ScriptStandard(slot, [](Env&, uint32_t, uint32_t, uint32_t) { return 0u; });
  }
  // Stands in for ResourceArenaAge and counts its calls, so that RasterShow can prove both that it
  // ran and when.
  u32 ArenaAge() {
    ++ages;
    return 1;
  }

  // A plugin constructor that leaves a recognisable word at the offset it is given, which shows
  // that construction ran on the right bytes.
  u32 MarkPluginData(Env& g, u32 object, u32 offset, u32) {
    g.Store<u32>(object + offset, 0xC0FFEE);
    return object;
  }

  int ages = 0;
};

using RasterModuleOpen = Rasters;
using RasterCreate = Rasters;
using RasterDestroy = Rasters;
using RasterMipLevelCount = Rasters;
using RasterCreateSubRaster = Rasters;
using RasterPushContext = Rasters;
using RasterPopContext = Rasters;
using RasterGetCurrentContext = Rasters;
using RasterContextOp14 = Rasters;
using RasterLock = Rasters;
using RasterUnlockPalette = Rasters;
using RasterShow = Rasters;
using RasterPointOp17 = Rasters;

// The fixture has already opened the module, so the first half inspects that state and the second
// closes and reopens it by hand.
TEST_F(RasterModuleOpen, SetsUpTheBaseRasterAndAnEmptyStackAndFailsWithoutAPool) {
  const game::RasterModule m = RasterBlock();
  EXPECT_EQ(env().Load<u32>(game::kRasterModuleOffset), testing::kRasterModuleBlockOffset);
  EXPECT_EQ(m.base(), Base());
  EXPECT_EQ(s32{m.depth()}, 0);
  std::vector<uint8_t> expected(52, 0);
  // Byte 33 is private_flags: the base raster is all zero except for the bit that lets a raster
  // become a window.
  expected[33] = 0x80;
  EXPECT_EQ(GuestBytes(Base(), 52), expected);
  EXPECT_NE(m.pool().Get().address, 0u);
  EXPECT_EQ(env().Load<u32>(game::kRasterModuleOpenCount), 1u);

  const Words block{game::kEngineGlobals, testing::kRasterModuleBlockOffset, 100};
  EXPECT_EQ(CallNamed("game::RasterModuleClose", block), game::kEngineGlobals);
  EXPECT_EQ(m.pool().Get().address, 0u);
  EXPECT_EQ(env().Load<u32>(game::kRasterModuleOpenCount), 0u);
  // With the pool's allocation refused, open returns 0 and the open count stays at 0, so a later
  // open can still succeed.
  FailAllocation(1);
  EXPECT_EQ(CallNamed("game::RasterModuleOpen", block), 0u);
  EXPECT_EQ(env().Load<u32>(game::kRasterModuleOpenCount), 0u);
  EXPECT_EQ(CallNamed("game::RasterModuleOpen", block), game::kEngineGlobals);
}

TEST_F(RasterCreate, FillsTheRecordAndCallsSlotFourWithThePluginsConstructed) {
  const Words block{game::kEngineGlobals, testing::kRasterModuleBlockOffset, 100};
  // The module is closed while the plugin is registered and opened again afterwards, so the
  // rasters made below come from a pool set up with the plugin's 8 bytes already known.
  CallNamed("game::RasterModuleClose", block);
  ASSERT_EQ(CallNamed("game::PluginRegistriesOpen", {}), 1u);
  const uint32_t constructor = FakeMethod(&Rasters::MarkPluginData);
  // The plain record is 52 bytes long, so the first plugin's data starts at offset 52; an id that
  // was never registered gives -1.
  EXPECT_EQ(CallNamed("game::RasterRegisterPlugin", {8, 0x77, constructor, 0, 0}), 52u);
  EXPECT_EQ(CallNamed("game::RasterGetPluginOffset", {0x77}), 52u);
  EXPECT_EQ(CallNamed("game::RasterGetPluginOffset", {0x78}), 0xFFFFFFFFu);
  ASSERT_EQ(CallNamed("game::RasterModuleOpen", block), game::kEngineGlobals);

  const uint32_t raster = Create(0x8004, 16, 8);
  ASSERT_NE(raster, 0u);
  const game::Raster r = RasterAt(raster);
  // A raster that is not a window is its own parent.
  EXPECT_EQ(r.parent(), raster);
  EXPECT_EQ(s32{r.width()}, 16);
  EXPECT_EQ(s32{r.height()}, 8);
  EXPECT_EQ(s32{r.depth()}, 32);
  EXPECT_EQ(r.pixels(), 0u);
  EXPECT_EQ(r.palette(), 0u);
  EXPECT_EQ(s16{r.x_offset()}, 0);
  EXPECT_EQ(u8{r.private_flags()}, 0u);
  EXPECT_EQ(u8{r.state_flags()}, 0u);
  EXPECT_EQ(SlotCalls(4), (std::vector<Words>{{0, raster, 0x8004}}));
  // Offset 52 is the one returned by the registration, so this word shows that the constructor ran
  // during the create.
  EXPECT_EQ(env().Load<u32>(raster + 52), 0xC0FFEEu);

  // A refused create gives the record back: the next create takes it again.
  Refuse(4);
  EXPECT_EQ(Create(), 0u);
  ScriptStandard(4, [](Env&, uint32_t, uint32_t, uint32_t) { return 1u; });
  const uint32_t again = Create();
  // The first raster is still alive, so the record handed out here has to be a different one.
  EXPECT_NE(again, raster);
  EXPECT_EQ(CallNamed("game::RasterDestroy", {again}), 1u);
  EXPECT_EQ(CallNamed("game::RasterDestroy", {raster}), 1u);
  EXPECT_EQ(CallNamed("game::PluginRegistriesClose", {}), 1u);
}

TEST_F(RasterDestroy, CallsSlotFiveAndReturnsTheRecordToThePool) {
  const uint32_t raster = Create();
  EXPECT_EQ(CallNamed("game::RasterDestroy", {raster}), 1u);
  EXPECT_EQ(SlotCalls(5), (std::vector<Words>{{0, raster, 0}}));
  // Getting the same address back shows that the record returned to the pool and is the next one
  // handed out.
  EXPECT_EQ(Create(), raster);
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(RasterMipLevelCount, AsksTheDeviceOnlyForRastersWithMipLevels) {
  const uint32_t plain = Create(4);
  const uint32_t mipped = Create(0x8004);
  ScriptStandard(28, [](Env& g, uint32_t out, uint32_t, uint32_t) {
    g.Store<u32>(out, 7);
    return 1u;
  });
  // Without the mip bit the answer is 1 and slot 28 stays unused; with it, the device writes the
  // count through the address in its first word.
  EXPECT_EQ(CallNamed("game::RasterMipLevelCount", {plain}), 1u);
  EXPECT_TRUE(SlotCalls(28).empty());
  EXPECT_EQ(CallNamed("game::RasterMipLevelCount", {mipped}), 7u);
  ASSERT_EQ(SlotCalls(28).size(), 1u);
  EXPECT_EQ(SlotCalls(28)[0][1], mipped);
  Refuse(28);
  // A refusal gives -1, which cannot be mistaken for a real count.
  EXPECT_EQ(CallNamed("game::RasterMipLevelCount", {mipped}), 0xFFFFFFFFu);
  CallNamed("game::RasterDestroy", {plain});
  CallNamed("game::RasterDestroy", {mipped});
}

TEST_F(RasterCreateSubRaster, MakesWindowsOfTheRootWithSixteenBitOffsets) {
  const uint32_t root = Create();
  const uint32_t middle = Create(0);
  const uint32_t window = Create(0);
  const uint32_t plain = Create(0);
  // Being a window is a right the raster must already have, so the flag is set by hand on two of
  // the three candidates and left off the third.
  RasterAt(middle).private_flags() = 0x80;
  RasterAt(window).private_flags() = 0x80;

  const uint32_t outer = PlantWords({10, 20, 8, 8});
  ASSERT_EQ(CallNamed("game::RasterCreateSubRaster", {middle, root, outer}), middle);
  EXPECT_EQ(RasterAt(middle).parent(), root);
  const uint32_t inner = PlantWords({5, 5, 3, 4});
  ASSERT_EQ(CallNamed("game::RasterCreateSubRaster", {window, middle, inner}), window);
  const game::Raster w = RasterAt(window);
  // The offsets are relative to the root: 10 + 5 = 15 and 20 + 5 = 25. The parent is the root as
  // well, not the middle window the call was given.
  EXPECT_EQ(s16{w.x_offset()}, 15);
  EXPECT_EQ(s16{w.y_offset()}, 25);
  EXPECT_EQ(s32{w.width()}, 3);
  EXPECT_EQ(s32{w.height()}, 4);
  EXPECT_EQ(w.parent(), root);
  // The device, unlike the record, is told the immediate parent that was passed in.
  EXPECT_EQ(SlotCalls(12).back(), (Words{window, middle, 0}));

  // Without private bit 7: NULL, nothing changed, the device not asked.
  const auto before = GuestBytes(plain, 52);
  EXPECT_EQ(CallNamed("game::RasterCreateSubRaster", {plain, root, inner}), 0u);
  EXPECT_EQ(GuestBytes(plain, 52), before);
  EXPECT_EQ(SlotCalls(12).size(), 2u);
  EXPECT_EQ(TakeError(), kNoError);

  // The sums wrap in 16 bits; a refusal leaves the sizes and offsets changed.
  RasterAt(middle).x_offset() = 0x7FFF;
  const uint32_t past = PlantWords({1, 0, 2, 2});
  Refuse(12);
  EXPECT_EQ(CallNamed("game::RasterCreateSubRaster", {window, middle, past}), 0u);
  EXPECT_EQ(s16{RasterAt(window).x_offset()}, -32768);
  EXPECT_EQ(s32{RasterAt(window).width()}, 2);

  Guest<s16> x = Plant<s16>(0), y = Plant<s16>(0);
  EXPECT_EQ(CallNamed("game::RasterGetOffset", {window, x.address, y.address}), window);
  EXPECT_EQ(env().Load<s16>(x.address), -32768);
  EXPECT_EQ(env().Load<s16>(y.address), 20);
  for (uint32_t r : {root, middle, window, plain}) CallNamed("game::RasterDestroy", {r});
}

// The current raster is the top of the stack, or the base raster when the stack is empty. A pop
// returns the raster it removed but selects the one below it.
TEST_F(RasterPushContext, PushesSelectAndPopsReselectTheRasterBelow) {
  const uint32_t first = Create(), second = Create();
  EXPECT_EQ(CallNamed("game::RasterGetCurrentContext", {}), Base());
  EXPECT_EQ(CallNamed("game::RasterPushContext", {first}), first);
  EXPECT_EQ(CallNamed("game::RasterPushContext", {second}), second);
  EXPECT_EQ(CallNamed("game::RasterGetCurrentContext", {}), second);
  EXPECT_EQ(CallNamed("game::RasterPopContext", {}), second);
  EXPECT_EQ(CallNamed("game::RasterGetCurrentContext", {}), first);
  EXPECT_EQ(CallNamed("game::RasterPopContext", {}), first);
  // Two pushes and two pops make four selections, and the last pop falls back to the base raster.
  EXPECT_EQ(SlotCalls(11),
            (std::vector<Words>{{0, first, 0}, {0, second, 0}, {0, first, 0}, {0, Base(), 0}}));
  EXPECT_EQ(u8{RasterAt(SlotCalls(11).back()[1]).private_flags()}, 0x80u);
  EXPECT_EQ(CallNamed("game::RasterGetCurrentContext", {}), Base());

  // A refused push leaves the stack; a refused pop still pops.
  Refuse(11);
  // A push counts only once the device accepts it, so the depth is still 0. A pop lowers the depth
  // even when the device refuses to reselect, and reports that refusal as 0.
  EXPECT_EQ(CallNamed("game::RasterPushContext", {first}), 0u);
  EXPECT_EQ(s32{RasterBlock().depth()}, 0);
  ScriptStandard(11, [](Env&, uint32_t, uint32_t, uint32_t) { return 1u; });
  CallNamed("game::RasterPushContext", {first});
  Refuse(11);
  EXPECT_EQ(CallNamed("game::RasterPopContext", {}), 0u);
  EXPECT_EQ(s32{RasterBlock().depth()}, 0);
  CallNamed("game::RasterDestroy", {first});
  CallNamed("game::RasterDestroy", {second});
}

// Both ends of the stack are checked before the device is called, so slot 11 sees only the nine
// pushes that fit.
TEST_F(RasterPopContext, TheStackBoundsRefuseWithoutTheDevice) {
  EXPECT_EQ(CallNamed("game::RasterPopContext", {}), 0u);
  EXPECT_EQ(s32{RasterBlock().depth()}, 0);
  EXPECT_TRUE(SlotCalls(11).empty());
  const uint32_t raster = Create();
  for (int i = 0; i < 9; ++i) ASSERT_EQ(CallNamed("game::RasterPushContext", {raster}), raster);
  // The stack's nine words end right at the depth word, with the base raster behind it. A tenth
  // entry written anyway would overwrite the depth, so the depth and the base raster's bytes are
  // both compared after the refused push.
  const auto base_bytes = GuestBytes(Base(), 52);
  EXPECT_EQ(CallNamed("game::RasterPushContext", {raster}), 0u);
  EXPECT_EQ(SlotCalls(11).size(), 9u);
  EXPECT_EQ(s32{RasterBlock().depth()}, 9);
  EXPECT_EQ(GuestBytes(Base(), 52), base_bytes);
  EXPECT_EQ(CallNamed("game::RasterGetCurrentContext", {}), raster);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(CallNamed("game::RasterPopContext", {}), raster);
  EXPECT_EQ(CallNamed("game::RasterPopContext", {}), 0u);
  EXPECT_EQ(s32{RasterBlock().depth()}, 0);
  CallNamed("game::RasterDestroy", {raster});
}

// An empty stack raises error 0x15 and returns 0 before slot 14 is reached. Once a context is
// pushed the result is 1 even though the device refuses.
TEST_F(RasterContextOp14, NeedsAContextAndIgnoresTheDevice) {
  EXPECT_EQ(CallNamed("game::RasterContextOp14", {3}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{1, 0x15}));
  EXPECT_TRUE(SlotCalls(14).empty());
  const uint32_t raster = Create();
  CallNamed("game::RasterPushContext", {raster});
  Refuse(14);
  EXPECT_EQ(CallNamed("game::RasterContextOp14", {3}), 1u);
  EXPECT_EQ(SlotCalls(14), (std::vector<Words>{{0, 0, 3}}));
  EXPECT_EQ(CallNamed("game::RasterPairOp13", {5, 6}), 1u);
  EXPECT_EQ(SlotCalls(13), (std::vector<Words>{{0, 5, 6}}));
  CallNamed("game::RasterPopContext", {});
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(RasterLock, UsesTheLowEightBitsOfTheLevelAndGivesTheDevicesPixels) {
  const uint32_t raster = Create();
  ScriptStandard(15, [](Env& g, uint32_t out, uint32_t, uint32_t) {
    g.Store<u32>(out, 0x12345678);
    return 1u;
  });
  EXPECT_EQ(CallNamed("game::RasterLock", {raster, 258, 5}), 0x12345678u);
  ASSERT_EQ(SlotCalls(15).size(), 1u);
  EXPECT_EQ(SlotCalls(15)[0][1], raster);
  // 258 & 0xFF is 2; moved up eight bits and joined with mode 5 it makes 0x205. The palette lock
  // has no level and passes its mode through as it is.
  EXPECT_EQ(SlotCalls(15)[0][2], 0x205u);
  ScriptStandard(23, [](Env& g, uint32_t out, uint32_t, uint32_t) {
    g.Store<u32>(out, 0xABC0);
    return 1u;
  });
  EXPECT_EQ(CallNamed("game::RasterLockPalette", {raster, 2}), 0xABC0u);
  EXPECT_EQ(SlotCalls(23)[0][2], 2u);
  Refuse(15);
  Refuse(23);
  EXPECT_EQ(CallNamed("game::RasterLock", {raster, 0, 1}), 0u);
  EXPECT_EQ(CallNamed("game::RasterLockPalette", {raster, 1}), 0u);
  // Locks turn a refusal into a null pointer, but unlock ignores the device's answer and returns
  // the raster.
  Refuse(16);
  EXPECT_EQ(CallNamed("game::RasterUnlock", {raster}), raster);
  EXPECT_EQ(SlotCalls(16), (std::vector<Words>{{0, raster, 0}}));
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(RasterUnlockPalette, ClearsThePaletteBitsEvenWhenTheDeviceFails) {
  const uint32_t raster = Create();
  for (const bool refuse : {false, true}) {
    if (refuse) Refuse(24);
    // Setting every bit shows that exactly 0x18 is cleared and the rest kept: 0xFF becomes 0xE7.
    // The second round repeats this with the device refusing.
    RasterAt(raster).state_flags() = 0xFF;
    EXPECT_EQ(CallNamed("game::RasterUnlockPalette", {raster}), raster);
    EXPECT_EQ(u8{RasterAt(raster).state_flags()}, 0xE7u);
  }
  EXPECT_EQ(SlotCalls(24).size(), 2u);
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(RasterShow, AgesTheArenaFirst) {
  {
    FakeBatch batch(*this);
    FakeMethodAt(sym::game::ResourceArenaAge.address, &Rasters::ArenaAge);
  }
  const uint32_t raster = Create();
  // Starts at -1 so that a device call that never happened cannot pass for one that ran before any
  // ageing.
  int ages_seen = -1;
  ScriptStandard(20, [&](Env&, uint32_t, uint32_t, uint32_t) {
    ages_seen = ages;
    return 1u;
  });
  EXPECT_EQ(CallNamed("game::RasterShow", {raster, 9, 2}), raster);
  // The script copies the counter while slot 20 runs, so 1 means the arena was aged before the
  // device was asked to show.
  EXPECT_EQ(ages_seen, 1);
  EXPECT_EQ(SlotCalls(20), (std::vector<Words>{{raster, 9, 2}}));
  Refuse(20);
  EXPECT_EQ(CallNamed("game::RasterShow", {raster, 9, 2}), 0u);
  // Ageing is not undone or skipped when the show is refused, so the second call counts too.
  EXPECT_EQ(ages, 2);
  CallNamed("game::RasterDestroy", {raster});
}

TEST_F(RasterPointOp17, PassPointsAndRectanglesThrough) {
  const uint32_t raster = Create();
  std::vector<Words> points;
  for (uint32_t slot : {17u, 19u}) {
    // The device receives the address of two words rather than the coordinates, so the script
    // reads them during the call. It returns 0, and the calls still return the raster.
    ScriptStandard(slot, [&points](Env& g, uint32_t, uint32_t point, uint32_t) {
      points.push_back({g.Load<u32>(point), g.Load<u32>(point + 4)});
      return 0u;
    });
  }
  EXPECT_EQ(CallNamed("game::RasterPointOp17", {raster, 3, 4}), raster);
  EXPECT_EQ(CallNamed("game::RasterPointOp19", {raster, 5, 6}), raster);
  EXPECT_EQ(points, (std::vector<Words>{{3, 4}, {5, 6}}));
  const uint32_t rect = PlantWords({1, 2, 3, 4});
  EXPECT_EQ(CallNamed("game::RasterRectOp18", {raster, rect}), raster);
  // A rectangle is handed on by its own guest address, without a copy.
  EXPECT_EQ(SlotCalls(18), (std::vector<Words>{{raster, rect, 0}}));
  EXPECT_EQ(CallNamed("game::RasterValidatePlugins", {}), 1u);
  CallNamed("game::RasterDestroy", {raster});
}

}  // namespace
}  // namespace qv::raster_test
