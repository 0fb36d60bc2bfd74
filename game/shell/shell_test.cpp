// The shell object: construction, initialisation, the frame's update and render, shutdown,
// loading a level from an in-memory level file and unloading it.

#include "symbols/game/shell.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/testing/engine_fixture.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_text.h"
#include "game/shell/testing/shell_fixture.h"
#include "runtime/guest_strings.h"
#include "symbols/image.h"
#include "symbols/table.h"

namespace qv::game::shell_testing::shell_test {
namespace {

TEST_F(Shell, ShellConstructLaysOutTheStateBlockAndTheClock) {
  // A nonzero value beforehand, so the 0 expected below has to come from the constructor.
  E().Store<u32>(kShell + 556, 9);
  // Sixteen characters where the constructor reads its text, longer than the 11-byte field, so the
  // cut shows.
  PlantTextAt(0x2B9352, "0123456789ABCDEF");
  EXPECT_EQ(CallThiscall(sym::game::ShellConstruct.address, kShell), kShell);
  EXPECT_EQ(W(0), 0x2B96E0u);
  EXPECT_EQ(Text(kShell + 40), "d:\\");
  EXPECT_EQ(W(552), 0u);
  EXPECT_EQ(W(556), 0u);
  EXPECT_EQ(W(560), 1u);
  // The state block lies inside the shell, from byte 564 on.
  const u32 block = kShell + 564;
  // Read with a length of 11 because the full field has no ending zero of its own; the zero is
  // byte 12, checked next.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + block + 1), 11), "0123456789A");
  EXPECT_EQ(E().Load<u8>(block + 12), 0u);
  // Bytes 24 to 26 are the three good counts, checked at both ends.
  EXPECT_EQ(E().Load<u8>(block + 24), 3u);
  EXPECT_EQ(E().Load<u8>(block + 26), 3u);
  const u8 settings[8] = {1, 0, 0, 1, 8, 8, 0, 0};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(E().Load<u8>(block + 168 + i), settings[i]) << i;
  // Entry 89, the last of 90, starts at 188 + 1424 = 1612. Its text takes bytes 5 to 15, which
  // ends the block at 1628.
  const u32 last = block + 188 + 89 * 16;
  EXPECT_EQ(E().Load<u32>(last), 0u);
  EXPECT_EQ(E().Load<u8>(last + 4), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem + last + 5), 11), "0123456789A");
}

// A save slot's record is set up by the one body the shell's state is: over the same fill,
// the two come out byte for byte alike, the bytes neither writes kept.
TEST_F(Shell, InitSaveRecordOnAFilledBlockEqualsTheShellsStateAfterShellConstruct) {
  PlantTextAt(0x2B9352, "name");
  constexpr u32 kRecord = 1628;
  // Both blocks need the same fill, because memcmp also compares the bytes that set-up skips.
  for (u32 i = 0; i < kRecord; ++i) E().Store<u8>(kShell + 564 + i, 0xCD);
  const u32 block = Allocate(kRecord);
  for (u32 i = 0; i < kRecord; ++i) E().Store<u8>(block + i, 0xCD);
  CallThiscall(sym::game::ShellConstruct.address, kShell);
  EXPECT_EQ(CallThiscall(sym::game::InitSaveRecord.address, block), block);
  EXPECT_EQ(std::memcmp(mem + block, mem + kShell + 564, kRecord), 0);
  // Byte 27 follows the three counts and byte 176 the eight settings; the fill still there shows
  // that nothing wrote past them.
  EXPECT_EQ(E().Load<u8>(block + 27), 0xCDu);
  EXPECT_EQ(E().Load<u8>(block + 176), 0xCDu);
}

TEST_F(Shell, ShellInitMakesTheTableThenTheFrontEndAudioAndPadManager) {
  EXPECT_EQ(CallThiscall(sym::game::ShellInit.address, kShell), 1u);
  // Shows the order of the replaced calls only; the table and pad manager are checked through the
  // memory they fill.
  EXPECT_EQ(log, (std::vector<std::string>{"front set-up", "audio set-up", "front after"}));
  const u32 table = W(32);
  ASSERT_NE(table, 0u);
  EXPECT_EQ(E().Load<u32>(table), 0x2B9FCCu);
  EXPECT_EQ(E().Load<u32>(table + 4), 0u);
  // 0xC0 is 192, the number the shutdown test logs as "current 192".
  EXPECT_EQ(E().Load<u32>(table + 160), 0xC0u);
  const u32 pad = W(28);
  ASSERT_NE(pad, 0u);
  EXPECT_EQ(E().Load<u32>(pad), 0x2BE714u);
  // 255 stands for any port. The loop after it covers the rest of the 64-byte block, which starts
  // at 0.
  EXPECT_EQ(E().Load<u8>(pad + 4), 255u);
  for (u32 at = 8; at < 64; at += 4) EXPECT_EQ(E().Load<u32>(pad + at), 0u) << at;
}

TEST_F(Shell, ShellUpdateRunsTheStepsByTheFrontEndsAnswerAndTheSwitch) {
  // Without a pad block the poll is skipped and "poll" would be absent from the log.
  E().Store<u32>(kShell + 28, Allocate(64));
  // Asks for a clock reset, which makes both frame times 1000 and leaves the scene's 500
  // unchanged.
  E().Store<u32>(kShell + 560, 1);
  PlantLevel();
  E().Store<u32>(scene + 56, 500);
  TickCount() = 1000;
  EXPECT_EQ(CallThiscall(sym::game::ShellUpdate.address, kShell), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"poll", "front step", "audio frame", "scene step",
                                           "record step"}));
  EXPECT_EQ(W(8), 0x12u);
  EXPECT_EQ(W(552), 1000u);
  EXPECT_EQ(W(556), 1000u);  // the first frame lasts 0
  EXPECT_EQ(W(560), 0u);
  EXPECT_EQ(E().Load<u32>(scene + 56), 500u);
  TickCount() = 1040;
  EXPECT_EQ(CallThiscall(sym::game::ShellUpdate.address, kShell), 1u);
  EXPECT_EQ(W(552) - W(556), 40u);
  // The scene advances by the frame's 40 ms from its own 500, so its clock runs apart from the
  // tick count.
  EXPECT_EQ(E().Load<u32>(scene + 56), 540u);
  EXPECT_EQ(E().Load<u32>(scene + 60), 500u);
  // The switch at 0: neither the scene's clock nor its step, the record's step still.
  E().Store<u32>(0x2CF0F4, 0);
  log.clear();
  TickCount() = 1100;
  CallThiscall(sym::game::ShellUpdate.address, kShell);
  EXPECT_EQ(log, (std::vector<std::string>{"poll", "front step", "audio frame", "record step"}));
  // The frame lasted 60 ms, yet the scene stays at 540 because the switch skips its advance.
  EXPECT_EQ(E().Load<u32>(scene + 56), 540u);
  // Run 0: no steps, the scene's previous time catches up.
  run = 0;
  log.clear();
  CallThiscall(sym::game::ShellUpdate.address, kShell);
  EXPECT_EQ(log, (std::vector<std::string>{"poll", "front step", "audio frame"}));
  // The previous time moves from 500 to 540 through the advance by 0, while the time itself stays.
  EXPECT_EQ(E().Load<u32>(scene + 60), 540u);
}

TEST_F(Shell, ShellRenderShutdownAndUnloadLevelInOrder) {
  EXPECT_EQ(CallThiscall(sym::game::ShellRender.address, kShell), 1u);
  // With no level this returns 0 and logs nothing, which the two-entry log below confirms.
  EXPECT_EQ(CallThiscall(sym::game::UnloadLevel.address, kShell), 0u);
  PlantLevel();
  EXPECT_EQ(CallThiscall(sym::game::ShellRender.address, kShell), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"front render", "scene render"}));
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::UnloadLevel.address, kShell), 1u);
  // The record goes before the scene, each after its own release call; the 1 is the flag given to
  // the deleting destructor.
  EXPECT_EQ(log, (std::vector<std::string>{"release shared", "delete record 1", "release level",
                                           "delete scene 1"}));
  // Words 4, 24 and 36 are the game record, the level index and the scene.
  EXPECT_EQ(W(4), 0u);
  EXPECT_EQ(W(24), 0u);
  EXPECT_EQ(W(36), 0u);

  // Gives the shell a table and a pad manager, so the shutdown has one to release and one to leave
  // alone.
  CallThiscall(sym::game::ShellInit.address, kShell);
  PlantLevel();
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::ShellShutdown.address, kShell), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"release shared", "delete record 1", "release level",
                                           "delete scene 1", "current 192", "front shutdown",
                                           "arena", "pools"}));
  EXPECT_EQ(W(32), 0u);
  // The pad manager outlives the shutdown, as ShellDestruct releases it.
  EXPECT_NE(W(28), 0u);
  // The level index also stays, where UnloadLevel would have set it to 0.
  EXPECT_EQ(W(24), 1u);
}

TEST_F(Shell, LoadLevelReadsTheLevelFileInOrderAndSetsTheClocks) {
  StreamsOn();
  CallThiscall(sym::game::ShellConstruct.address, kShell);
  CallThiscall(sym::game::ShellInit.address, kShell);
  // A level file whose first chunk is a texture dictionary.
  files.Put("d:\\levels\\one.lvl", DictionaryChunk());
  // Frame times unlike the tick count of 5000, so the checks can tell which of them reached the
  // scene and which the shell.
  E().Store<u32>(kShell + 552, 700);
  E().Store<u32>(kShell + 556, 650);
  TickCount() = 5000;
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::LoadLevel.address, kShell, 1u), 1u);
  // The dictionary is read once but selected twice, before and after "panel 20", by the two
  // passes. The poll comes last, after the stream is closed.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "arena", "pools", "panel 3", "read dictionary", "current 209", "panel 20",
                     "current 209", "scene construct", "scene load scene text", "record construct",
                     "record set-up 1", "panel 95", "objects stream 16384", "panel 100", "poll"}));
  EXPECT_EQ(W(24), 1u);
  EXPECT_EQ(W(20), 0u);
  EXPECT_EQ(W(36), scene);
  EXPECT_NE(W(4), 0u);
  // 0xD1 is 209, the dictionary named in the log.
  EXPECT_EQ(E().Load<u32>(W(32) + 4), 0xD1u);
  EXPECT_EQ(E().Load<u32>(scene + 56), 700u);
  EXPECT_EQ(E().Load<u32>(scene + 60), 700u);  // the advance by 0 after the clock was set
  // Both times are the tick count after loading, so the next frame does not include the load.
  EXPECT_EQ(W(552), 5000u);
  EXPECT_EQ(W(556), 5000u);
  EXPECT_EQ(W(8), 0x12u);

  // Unloading releases them and the level's dictionaries.
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::UnloadLevel.address, kShell), 1u);
  // The dictionary goes after the record and the scene that were loaded with it.
  EXPECT_EQ(log, (std::vector<std::string>{"release shared", "delete record 1", "release level",
                                           "delete scene 1", "destroy dictionary 209"}));
  EXPECT_EQ(E().Load<u32>(W(32) + 4), 0u);
  // A missing file: 0, the path of the level in the buffer, its index set.
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::LoadLevel.address, kShell, 2u), 0u);
  EXPECT_EQ(Text(kShell + 296), "d:\\levels\\none.lvl");
  // The index is set before the file is opened, so it stays at 2 although the load fails.
  EXPECT_EQ(W(24), 2u);
  EXPECT_EQ(W(20), 0u);
  // Stops after the first progress value: no dictionary, scene or record is tried without a
  // stream.
  EXPECT_EQ(log, (std::vector<std::string>{"arena", "pools", "panel 3"}));
  StreamsOff();
}

TEST_F(Shell, LoadLevelGoesOnWhenTheSceneOrRecordCannotBeMade) {
  StreamsOn();
  CallThiscall(sym::game::ShellConstruct.address, kShell);
  // ShellInit is not called here, so there is no table or pad manager, and the logs show neither
  // "current" nor "poll".
  files.Put("d:\\levels\\one.lvl", std::vector<u8>(12, 0));
  allocate_scene = 0;
  EXPECT_EQ(CallThiscall(sym::game::LoadLevel.address, kShell, 1u), 1u);
  EXPECT_EQ(W(36), 0u);
  // Without a scene its load and the objects read are skipped, but the record is still made and
  // progress still reaches 100.
  EXPECT_EQ(log,
            (std::vector<std::string>{"arena", "pools", "panel 3", "panel 20", "record construct",
                                      "record set-up 1", "panel 95", "panel 100"}));
  allocate_scene = 1;
  allocate_record = 0;
  log.clear();
  EXPECT_EQ(CallThiscall(sym::game::LoadLevel.address, kShell, 1u), 1u);
  EXPECT_EQ(W(4), 0u);
  // No scene was loaded, so the unload keeps the record it cannot release.
  EXPECT_EQ(log, (std::vector<std::string>{"arena", "pools", "panel 3", "panel 20",
                                           "scene construct", "scene load scene text", "panel 95",
                                           "objects stream 16384", "panel 100"}));
  StreamsOff();
}

TEST_F(Shell, PassSceneNameHandsACopyAndFreesIt) {
  EXPECT_EQ(CallThiscall(sym::game::PassSceneName.address, kShell), 0u);
  PlantLevel();
  E().Store<u32>(scene + 8, PlantText("castle"));
  std::string seen;
  u32 copy = 0;
  Method1 write(sym::game::SceneWriteNamed.address, [&](u32 self, u32 text) {
    EXPECT_EQ(self, scene);
    // The text is copied during the call because the guest block is freed once the call returns.
    seen = Text(text);
    copy = text;
    // Six letters and the ending zero.
    EXPECT_EQ(BlockSize(text), 7u);
    return 1u;
  });
  EXPECT_EQ(CallThiscall(sym::game::PassSceneName.address, kShell), 1u);
  EXPECT_EQ(seen, "castle");
  // A size of 0 shows the block was freed.
  EXPECT_EQ(BlockSize(copy), 0u);
}

TEST_F(Shell, ShellDestructReleasesThePadManager) {
  const u32 pad = Allocate(64);
  // Stands as the only entry of the planted vtable, slot 0, where the deleting destructor is
  // looked up.
  Method1 pad_delete([&](u32 self, u32 flag) {
    Log("pad delete " + std::to_string(flag));
    return self;
  });
  E().Store<u32>(pad, PlantVtable({pad_delete.address()}));
  E().Store<u32>(kShell + 28, pad);
  CallThiscall<void>(sym::game::ShellDestruct.address, kShell);
  // The release comes before the deletion, and the flag 1 asks for the memory too.
  EXPECT_EQ(log, (std::vector<std::string>{"pad release", "pad delete 1"}));
  EXPECT_EQ(W(28), 0u);
  EXPECT_EQ(W(0), 0x2B96E0u);
}

TEST_F(Shell, ShellInitWithoutATableLeavesItZeroAndTheStepsSkipIt) {
  // Refuses only the first object, which is the table; the pad manager made later in ShellInit
  // still succeeds.
  refuse_next_object = true;
  EXPECT_EQ(CallThiscall(sym::game::ShellInit.address, kShell), 1u);
  EXPECT_EQ(W(32), 0u);
  EXPECT_NE(W(28), 0u);
  PlantLevel();
  EXPECT_EQ(CallThiscall(sym::game::UnloadLevel.address, kShell), 1u);
  EXPECT_EQ(CallThiscall(sym::game::ShellShutdown.address, kShell), 1u);
  // "pools" is the shutdown's last call, so seeing it at the end shows both steps got past the
  // absent table.
  EXPECT_EQ(log.back(), "pools");
}

}  // namespace
}  // namespace qv::game::shell_testing::shell_test
