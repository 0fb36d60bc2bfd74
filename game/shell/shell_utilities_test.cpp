// The clock, the separator, the path normaliser and the release of its strings, the
// camera's present and raster image, the texture read hook, the small methods and the fixed
// callbacks, and the shell's path builders.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/game_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/game/shell.h"

namespace qv::game::shell_utilities_test {
namespace {

using testing::Fake;
using testing::GameFixture;

// Guest address of the data-folder prefix that NormalizePath reads. Tests plant their own text
// here before they call it.
constexpr u32 kDataFolderPrefixAt = 0x2D0E00;

class ShellUtilities : public GameFixture {
 protected:
  std::string Text(u32 address) { return ReadGuestCString(mem, address, 1024); }
};

// The second reading is smaller than the first, yet 0x10 - 0xFFFFFFF0 is 0x20 in unsigned 32-bit
// arithmetic, so elapsed time stays right across the wrap.
TEST_F(ShellUtilities, GetTimeMsGivesTheTickCountAndDifferencesSurviveTheWrap) {
  TickCount() = 0xFFFFFFF0;
  const u32 before = CallCdecl(sym::game::GetTimeMs.address);
  TickCount() = 0x10;
  const u32 after = CallCdecl(sym::game::GetTimeMs.address);
  EXPECT_EQ(before, 0xFFFFFFF0u);
  EXPECT_EQ(after - before, 0x20u);
  EXPECT_EQ(CallCdecl(sym::game::ReadTickCount.address), 0x10u);
}

// Only the low byte is compared, as that is all the separator promises; 92 is the code of the
// backslash.
TEST_F(ShellUtilities, GetPathSeparatorGivesABackslashInTheLowByte) {
  EXPECT_EQ(CallCdecl(sym::game::GetPathSeparator.address) & 0xFF, 92u);
  EXPECT_EQ(CallCdecl(sym::game::PathSeparatorByte.address) & 0xFF, 92u);
}

// Each case plants its own prefix, normalises one path, checks the text and the block size, then
// releases the block, so the leak check at the end covers the whole table.
TEST_F(ShellUtilities, NormalizePathPrefixesSkipsAndTurnsSlashes) {
  struct Case {
    const char* prefix;
    const char* path;
    const char* result;
  };
  // To follow a row, test the path's front for a dot, a slash, a backslash and a colon, once each
  // and in that order. For ".\/x" the dot goes, the slash test meets a backslash and passes, the
  // backslash goes, and "/x" is left to become "\x".
  const Case cases[] = {
      {"d:\\data\\", "", "d:\\data\\"},
      {"", ".\\/x", "\\x"},  // the slash after the backslash stays, turned
      {"", "./a/b", "a\\b"},
      {"", "", ""},
      {"d:\\data\\", "levels/one/map.bin", "d:\\data\\levels\\one\\map.bin"},
      {"d:\\data\\", "./levels/map", "d:\\data\\levels\\map"},
      {"d:\\data\\", "/x", "d:\\data\\x"},
      {"d:\\data\\", "\\x", "d:\\data\\x"},
      {"d:\\data\\", ":x", "d:\\data\\x"},
      {"d:\\data\\", ".\\:x", "d:\\data\\x"},     // a dot, a backslash and a colon all go
      {"d:\\data\\", "..\\x", "d:\\data\\.\\x"},  // of two dots only the first
      {"d:\\data\\", ":/x", "d:\\data\\\\x"},     // the colon is skipped last: its slash stays
      {"d:\\data\\", "d:\\data\\x/y", "d:\\data\\x\\y"},
      {"d:\\data\\", "D:\\DATA\\x", "d:\\data\\D:\\DATA\\x"},
      {"d:/data/", "d:/data/x", "d:\\data\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " | " + c.path);
    PlantTextAt(kDataFolderPrefixAt, c.prefix);
    const u32 path = PlantText(c.path);
    const u32 result = CallCdecl(sym::game::NormalizePath.address, path);
    // Stops here on 0, because the next checks read the string and the size of the block at this
    // address.
    ASSERT_NE(result, 0u);
    EXPECT_EQ(Text(result), c.result);
    // The block may be larger than the text, since it is sized before leading characters are
    // dropped and before the prefix is found to be there already. It must at least hold the
    // terminator.
    EXPECT_GE(BlockSize(result), Text(result).size() + 1);
    CallCdecl<void>(sym::game::ReleaseIfSet.address, result);
    EXPECT_TRUE(KeepsEax());
  }
  ExpectNoLeaks();
}

// With the allocation refused, the function returns before it writes anything, so there is nothing
// to release.
TEST_F(ShellUtilities, NormalizePathGivesZeroWhenTheAllocationFails) {
  PlantTextAt(kDataFolderPrefixAt, "d:\\");
  FailAllocation(1);
  EXPECT_EQ(CallCdecl(sym::game::NormalizePathBuild.address, PlantText("a/b")), 0u);
  ExpectNoLeaks();
}

// For both entries, a zero leaves the one live block alone and the real address then brings the
// count down to none.
TEST_F(ShellUtilities, ReleaseIfSetIgnoresZeroAndBothEntriesFree) {
  PlantTextAt(kDataFolderPrefixAt, "");
  for (const u32 entry : {sym::game::ReleaseIfSet.address, sym::game::ReleaseIfSetCopy.address}) {
    SCOPED_TRACE(entry);
    const u32 block = CallCdecl(sym::game::NormalizePath.address, PlantText("x"));
    EXPECT_EQ(LiveBlocks(), 1u);
    CallCdecl<void>(entry, 0u);
    EXPECT_EQ(LiveBlocks(), 1u);
    CallCdecl<void>(entry, block);
    EXPECT_EQ(LiveBlocks(), 0u);
  }
}

// The fake returns the camera it is given, so the result shows that both entries pass the callee's
// answer through unchanged.
TEST_F(ShellUtilities, PresentCameraShowsTheRasterWithNoDeviceAndFlagsOne) {
  Fake<u32(u32, u32, u32)> show(sym::game::CameraShowRaster.address,
                                [](u32 camera, u32, u32) { return camera; });
  EXPECT_EQ(CallCdecl(sym::game::PresentCamera.address, 0x7000u), 0x7000u);
  EXPECT_EQ(CallCdecl(sym::game::ShowCameraRaster.address, 0x7100u), 0x7100u);
  ASSERT_EQ(show.calls().size(), 2u);
  EXPECT_EQ(show.calls()[0].args, std::make_tuple(0x7000u, 0u, 1u));
}

TEST_F(ShellUtilities, CameraRasterImageMakesA32BitImageOfTheRaster) {
  const u32 camera = Allocate(104);
  const u32 raster = Allocate(24);
  Env g{ctx, mem};
  // The raster's width lies at offset 12 and its height at 16; the camera's raster pointer lies at
  // offset 96.
  g.Store<s32>(raster + 12, 320);
  g.Store<s32>(raster + 16, 240);
  // Captured by reference, so setting it to 0 later makes the same fake refuse to create an image.
  u32 made = 0x9000;
  std::vector<std::string> log;
  Fake<u32(u32, u32, u32)> create(sym::game::ImageCreate.address, [&](u32, u32, u32) {
    log.push_back("create");
    return made;
  });
  Fake<u32(u32)> pixels(sym::game::ImageAllocatePixels.address, [&](u32 image) {
    log.push_back("pixels");
    return image;
  });
  Fake<u32(u32, u32)> fill(sym::game::ImageFromRaster.address, [&](u32 image, u32) {
    log.push_back("fill");
    return image;
  });
  // No raster: nothing made.
  g.Store<u32>(camera + 96, 0);
  EXPECT_EQ(CallCdecl(sym::game::CallbackCameraRasterImage.address, camera), 0u);
  EXPECT_TRUE(log.empty());
  g.Store<u32>(camera + 96, raster);
  EXPECT_EQ(CallCdecl(sym::game::CameraRasterImage.address, camera), 0x9000u);
  // The order matters: the pixels have to exist before the raster is copied into them.
  EXPECT_EQ(log, (std::vector<std::string>{"create", "pixels", "fill"}));
  // Index 0 is the call made for the real raster, because the earlier camera without one returned
  // before ImageCreate.
  EXPECT_EQ(create.calls()[0].args, std::make_tuple(320u, 240u, 32u));
  EXPECT_EQ(fill.calls()[0].args, std::make_tuple(0x9000u, raster));
  // No image: 0, nothing filled.
  log.clear();
  made = 0;
  EXPECT_EQ(CallCdecl(sym::game::CallbackCameraRasterImage.address, camera), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"create"}));
}

TEST_F(ShellUtilities, TextureReadHookTriesTheImageReaderThenTheSavedHook) {
  // Captured by reference: a non-zero value means the reader found the texture, and 0 sends the
  // hook on to its fallback.
  u32 found = 0x4400;
  Fake<u32(u32)> reader(sym::game::TextureReadDdsFile.address, [&](u32) { return found; });
  // Stands for the hook that was in place before the install. It has no symbol of its own, so its
  // address is handed out by the faked getter.
  Fake<u32(u32, u32)> previous([](u32, u32) { return 0x5500u; });
  Fake<u32()> get(sym::game::TextureGetReadHook.address, [&] { return previous.address(); });
  Fake<u32(u32)> set(sym::game::TextureSetReadHook.address, [](u32 hook) { return hook; });
  EXPECT_EQ(CallCdecl(sym::game::InstallTextureReadHook.address), 1u);
  // The displaced hook must land in this word, since TextureReadHook loads its fallback from
  // there.
  EXPECT_EQ(Env(ctx, mem).Load<u32>(0x331774), previous.address());
  ASSERT_EQ(set.calls().size(), 1u);
  // The guest address of TextureReadHook, the value handed to the setter.
  EXPECT_EQ(std::get<0>(set.calls()[0].args), 0x20220u);

  EXPECT_EQ(CallCdecl(sym::game::TextureReadHook.address, 0x100u, 0x200u), 0x4400u);
  EXPECT_TRUE(previous.calls().empty());
  found = 0;
  EXPECT_EQ(CallCdecl(sym::game::TextureReadHook.address, 0x100u, 0x200u), 0x5500u);
  ASSERT_EQ(previous.calls().size(), 1u);
  EXPECT_EQ(previous.calls()[0].args, std::make_tuple(0x100u, 0x200u));
  // The reader is tried first on both calls, so its second record belongs to the call that fell
  // through. It received only the name, while the saved hook received the mask name too.
  EXPECT_EQ(reader.calls()[1].args, std::make_tuple(0x100u));
}

TEST_F(ShellUtilities, SceneAdvanceClockClearMember1ObjectGetModelAndTheFixedCallbacks) {
  // One block serves as object, effect table and scene in turn. The tested fields lie apart: the
  // model at 900, the cleared word at 4, the scene's time at 56 and its previous time at 60.
  const u32 object = Allocate(1024);
  Env g{ctx, mem};
  g.Store<u32>(object + 900, 0xABCD);
  g.Store<u32>(object + 4, 0x77);
  EXPECT_EQ(CallThiscall(sym::game::ObjectGetModel12E05.address, object), 0xABCDu);
  EXPECT_EQ(CallThiscall(sym::game::ClearMember1Entry.address, object), 1u);
  EXPECT_EQ(g.Load<u32>(object + 4), 0u);
  // Filled again so that the second entry has something to clear.
  g.Store<u32>(object + 4, 0x77);
  EXPECT_EQ(CallThiscall(sym::game::ClearMember1.address, object), 1u);
  EXPECT_EQ(g.Load<u32>(object + 4), 0u);

  g.Store<u32>(object + 56, 1000);
  g.Store<u32>(object + 60, 5);
  // Advancing by 0 still moves the current time into the previous one: 5 becomes 1000 while the
  // time stays at 1000.
  EXPECT_EQ(CallThiscall(sym::game::SceneAdvanceClock.address, object, 0u), object);
  EXPECT_EQ(g.Load<u32>(object + 56), 1000u);
  EXPECT_EQ(g.Load<u32>(object + 60), 1000u);
  // 0xFFFFFFF0 added to 1000 wraps to 984, the same as subtracting 16, and the previous time keeps
  // the 1000 from before the addition.
  EXPECT_EQ(CallThiscall(sym::game::SceneAdvanceClock.address, object, 0xFFFFFFF0u), object);
  EXPECT_EQ(g.Load<u32>(object + 56), 1000u - 16u);
  EXPECT_EQ(g.Load<u32>(object + 60), 1000u);

  EXPECT_EQ(CallCdecl(sym::game::ReturnZeroHook.address), 0u);
  EXPECT_EQ(CallCdecl(sym::game::CallbackReturnOne.address, 9u), 1u);
  EXPECT_EQ(CallCdecl(sym::game::ReturnOne1420F.address), 1u);
  for (const u32 entry :
       {sym::game::CallbackEmptyRoutine.address, sym::game::CallbackEmpty115B9.address,
        sym::game::EmptyRoutine115B9.address, sym::game::CallbackEmpty12568.address,
        sym::game::EmptyRoutine12568.address}) {
    SCOPED_TRACE(entry);
    CallCdecl<void>(entry, 3u);
    EXPECT_TRUE(KeepsEax());
  }
}

// Plants the folder pieces and two rows of each name table, then lets the shell copy its base
// folder. In the shell block the level number is at offset 24, the base folder at 40 and the
// joined path at 296.
class ShellPaths : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantTextAt(0x2B973C, "d:\\");
    PlantTextAt(0x2B970C, "levels\\");
    PlantTextAt(0x2B9714, "alt\\");
    PlantTextAt(0x2B9720, "\\folder\\");
    PlantTextAt(0x2B972C, "common\\");
    PlantTextAt(0x2B82A8, "first.lvl");
    // Rows of both name tables are 40 bytes apart, so this is the file name for level 1.
    PlantTextAt(0x2B82A8 + 40, "second.lvl");
    PlantTextAt(0x2B7C68, "one");
    PlantTextAt(0x2B7C68 + 40, "two");
    shell = Allocate(600);
    // Comes after the planting, because the copied base folder is the text planted above.
    CallThiscall<void>(sym::game::ShellCopyBaseFolder.address, shell);
  }
  std::string Text(u32 address) { return ReadGuestCString(mem, address, 1024); }
  void SetLevel(u32 level) { Env(ctx, mem).Store<u32>(shell + 24, level); }
  u32 shell = 0;
};

TEST_F(ShellPaths, PathJoinBuildersJoinTheBaseFolderAndTheirPieces) {
  EXPECT_EQ(Text(shell + 40), "d:\\");
  struct Case {
    u32 builder;
    u32 level;
    const char* path;
  };
  const Case cases[] = {
      {sym::game::PathJoinBase.address, 0, "d:\\common\\"},
      {sym::game::PathJoinAlt.address, 0, "d:\\alt\\"},
      {sym::game::PathJoinChoice.address, 0, "d:\\levels\\one\\folder\\"},
      {sym::game::PathJoinChoice.address, 1, "d:\\levels\\two\\folder\\"},
      {sym::game::PathJoinLevelFile.address, 0, "d:\\levels\\first.lvl"},
      {sym::game::PathJoinLevelFile.address, 1, "d:\\levels\\second.lvl"},
      {sym::game::PathJoinLevelDir.address, 0, "d:\\levels\\one"},
      {sym::game::PathJoinLevelDir.address, 1, "d:\\levels\\two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The level is set before the call because the builders that use a level name read it from the
    // shell. For level 1, PathJoinChoice joins "d:\", "levels\", "two" and "\folder\".
    SetLevel(c.level);
    // All the builders tested here return the same buffer inside the shell, so a path lasts only
    // until the next join.
    EXPECT_EQ(CallThiscall(c.builder, shell), shell + 296);
    EXPECT_EQ(Text(shell + 296), c.path);
  }
}

TEST_F(ShellPaths, PathJoinTwiceLeavesTheSecondAndAFileNameLandsAfterTheLastPiece) {
  SetLevel(0);
  const u32 first = CallThiscall(sym::game::PathJoinLevelDir.address, shell);
  const u32 second = CallThiscall(sym::game::PathJoinBase.address, shell);
  // Equal addresses: the second join has overwritten the first path, and only its text can be read
  // now.
  EXPECT_EQ(first, second);
  EXPECT_EQ(Text(first), "d:\\common\\");
  const u32 name = PlantText("fonts.txd");
  Env g{ctx, mem};
  u32 end = first;
  while (g.Load<u8>(end) != 0) ++end;
  // Copies the name over the path's terminator and stores the name's own terminator before it
  // leaves the loop, so the result is one string.
  for (u32 i = 0;; ++i) {
    const u8 b = g.Load<u8>(name + i);
    g.Store<u8>(end + i, b);
    if (b == 0) break;
  }
  EXPECT_EQ(Text(first), "d:\\common\\fonts.txd");
}

}  // namespace
}  // namespace qv::game::shell_utilities_test
