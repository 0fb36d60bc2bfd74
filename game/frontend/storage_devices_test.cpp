// The device records of both screens: the mount statuses as one table for the twins, devices
// above 8, the free-space thresholds with and without a save, a directory that fills its
// field, removal and insertion in one poll, and the name narrowing and widening.

#include "game/frontend/storage_devices.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/frontend/testing/storage_fixture.h"
#include "symbols/game/frontend.h"

namespace qv::game::storage_devices_test {
namespace {

using testing::FakeStorage;

// Holds one record of each screen over the same fake storage, so a test can put both twins through
// the same units. The functions are called through their symbols' addresses, as guest code would
// reach them.
class StorageDevicesTest : public testing::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    check = MakeRecord<StorageCheckScreen>();
    device = MakeRecord<DeviceScreen>();
  }
  StorageDevice CheckDevice(u32 d) { return env()[check].devices()[d]; }
  StorageDevice ScreenDevice(u32 d) { return env()[device].devices()[d]; }
  // A saved game on the device holding save file `file`.
  void SaveOn(u32 d, u32 file) {
    // The directory starts with the device's letter and ends with a backslash, because the path is
    // joined without adding a separator.
    FakeStorage::SavedGame s{
        u"QUILL 0-0 1x", std::string(1, FakeStorage::LetterOf(d)) + ":\\S9\\", {}};
    // The content does not matter: a save file counts once it opens.
    s.files[SaveFileName(file)] = std::vector<u8>(10);
    storage->device(d).saves.push_back(s);
  }
  Guest<StorageCheckScreen> check;
  Guest<DeviceScreen> device;
};

// Runs each mount status through both twins with device 2, whose letter is G. The expected values
// differ between the twins for 112, where the device screen gets the letter, and 1167, where it
// ends unmounted.
TEST_F(StorageDevicesTest, CheckScreenMountDeviceAndStorageMountDeviceMapStatuses) {
  struct Case {
    u32 status;
    u8 check_state, check_letter;
    u8 screen_state, screen_letter;
    u32 screen_mounted;
  };
  // A state that no mount result stores, so finding it afterwards shows that status 85 left the
  // state alone.
  constexpr u8 kKept = 77;
  const Case cases[] = {
      {0, 1, 'G', 1, 'G', 1}, {85, kKept, 0, kKept, 0, 1}, {14, 8, 0, 8, 0, 1},
      {1450, 8, 0, 8, 0, 1},  {112, 40, 0, 40, 'G', 1},    {1167, 5, 0, 5, 0, 0},
      {9, 10, 0, 10, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    storage->Unit(2, 10).mount_status = c.status;
    CheckDevice(2).state() = kKept;
    ScreenDevice(2).state() = kKept;
    EXPECT_EQ(CallThiscall<u8>(sym::game::CheckScreenMountDevice.address, check.address, u8{2}),
              c.check_letter);
    EXPECT_EQ(CheckDevice(2).state(), c.check_state);
    // The check screen's flag is 1 after each status, failures included.
    EXPECT_EQ(CheckDevice(2).mounted(), 1u);
    EXPECT_EQ(CallThiscall<u8>(sym::game::StorageMountDevice.address, device.address, u8{2}),
              c.screen_letter);
    EXPECT_EQ(ScreenDevice(2).state(), c.screen_state);
    EXPECT_EQ(ScreenDevice(2).mounted(), c.screen_mounted);
    // Cleared by hand for the next row: a flag left at 1 would make its mount unmount first, which
    // replaces kKept with usable before the status is applied.
    CheckDevice(2).mounted() = 0;
    ScreenDevice(2).mounted() = 0;
  }
  // A mounted device is unmounted first; the hard disk needs no call.
  storage->log.clear();
  // Stands for an earlier mount, so that the call has something to release.
  ScreenDevice(4).mounted() = 1;
  storage->Unit(4, 10);
  EXPECT_EQ(CallThiscall<u8>(sym::game::StorageMountDevice.address, device.address, u8{4}), 'I');
  EXPECT_EQ(CallThiscall<u8>(sym::game::StorageMountDevice.address, device.address, u8{0}), 'U');
  // Shows the order for device 4, and no entry for device 0.
  EXPECT_EQ(storage->log, (std::vector<std::string>{"Unmount:4", "Mount:4"}));
}

TEST_F(StorageDevicesTest, DevicesAboveEightAreRefusedWithoutARecordOrCall) {
  // 9 is the first number past the nine records; 200 is far outside them.
  for (const u8 d : {u8{9}, u8{200}}) {
    EXPECT_EQ(CallThiscall<u8>(sym::game::CheckScreenMountDevice.address, check.address, d), 0);
    EXPECT_EQ(CallThiscall(sym::game::CheckScreenUnmountDevice.address, check.address, d), 0u);
    EXPECT_EQ(CallThiscall<u8>(sym::game::StorageMountDevice.address, device.address, d), 0);
    EXPECT_EQ(CallThiscall<u8>(sym::game::StorageUnmountDevice.address, device.address, d), 0);
    EXPECT_EQ(CallThiscall(sym::game::StorageMarkRemoved.address, device.address, d), 0u);
  }
  // Device 0 has a record but is not a removable unit, so marking it removed is refused too.
  EXPECT_EQ(CallThiscall(sym::game::CheckScreenMarkRemoved.address, check.address, u8{0}), 0u);
  EXPECT_TRUE(storage->log.empty());
}

TEST_F(StorageDevicesTest, CheckScreenHardDiskIsUsableFromSixBlocksOrWithASave) {
  struct Case {
    u64 blocks;
    bool save;
    u32 result;
    u8 state;
  };
  // Both sides of the threshold: 6 blocks pass alone, 5 pass with a save, and 5 without one are
  // full (40).
  for (const Case& c : {Case{6, false, 1, 1}, Case{5, true, 1, 1}, Case{5, false, 0, 40}}) {
    // Gives 12, 11 and 10, a different number for each row.
    SCOPED_TRACE(c.blocks * 2 + c.save);
    // Drops the save of the row before; left in place, it would make the last row usable.
    storage->device(0) = {};
    storage->Unit(0, c.blocks);
    // File 4 is the last of the five names, so the search has to try them all to find it.
    if (c.save) SaveOn(0, 4);
    EXPECT_EQ(CallThiscall(sym::game::CheckScreenHardDisk.address, check.address), c.result);
    EXPECT_EQ(CheckDevice(0).state(), c.state);
    EXPECT_EQ(Text(CheckDevice(0).name().Address()), kDiskName);
    // The measured blocks are stored before the verdict, so a full disk has them too.
    EXPECT_EQ(CheckDevice(0).available_blocks(), c.blocks);
    // The check screen takes nothing off the total; the device screen would store 99.
    EXPECT_EQ(CheckDevice(0).total_blocks(), 100u);
  }
  // A unit with 5 blocks and a save is usable, its name taken and the unit unmounted again.
  storage->Unit(3, 5).name = u"MY UNIT";
  SaveOn(3, 0);
  EXPECT_EQ(CallThiscall(sym::game::CheckScreenMemoryUnit.address, check.address, u8{3}), 1u);
  EXPECT_EQ(CheckDevice(3).state(), 1);
  EXPECT_EQ(CheckDevice(3).mounted(), 0u);
  EXPECT_EQ(Text(CheckDevice(3).name().Address()), "MY UNIT");
  // Looking for a save must close each file it opened as well as the search itself.
  EXPECT_EQ(storage->OpenFiles(), 0u);
  EXPECT_EQ(storage->OpenSearches(), 0u);
}

TEST_F(StorageDevicesTest, CheckScreenMemoryUnitLooksForSaveFilesOnlyBelowSixBlocks) {
  struct Case {
    u64 blocks;
    s32 file;  // the save file its saved game holds; -1 no saved game
    u32 result;
    u8 state;
  };
  // File 9 is none of the five names.
  for (const Case& c :
       {Case{6, -1, 1, 1}, Case{5, 2, 1, 1}, Case{5, 9, 0, 40}, Case{5, -1, 0, 40}}) {
    // Gives 600, 503, 510 and 500, so the rows stay apart although -1 stands for no save.
    SCOPED_TRACE(c.blocks * 100 + static_cast<u64>(c.file + 1));
    // Without this the saved game of the second row would still be the first one found in the
    // third.
    storage->device(3) = {};
    storage->Unit(3, c.blocks);
    if (c.file >= 0) SaveOn(3, static_cast<u32>(c.file));
    // The search looked for below must come from this row's call.
    storage->log.clear();
    EXPECT_EQ(CallThiscall(sym::game::CheckScreenMemoryUnit.address, check.address, u8{3}),
              c.result);
    EXPECT_EQ(CheckDevice(3).state(), c.state);
    // The unit ends unmounted by either way out, usable or full.
    EXPECT_EQ(CheckDevice(3).mounted(), 0u);
    EXPECT_EQ(CheckDevice(3).available_blocks(), c.blocks);
    const bool searched =
        std::any_of(storage->log.begin(), storage->log.end(),
                    [](const std::string& l) { return l.starts_with("FindSaves"); });
    // With 6 blocks the space decides alone, and the saved games are not searched.
    EXPECT_EQ(searched, c.blocks < 6);
    EXPECT_EQ(storage->OpenFiles(), 0u);
    EXPECT_EQ(storage->OpenSearches(), 0u);
  }
}

// The path must stop at the directory field's end and not run on into the display name that
// follows it.
TEST_F(StorageDevicesTest, CheckScreenHasSaveGameCutsADirectoryThatFillsItsField) {
  storage->Unit(3, 10);
  // 260 characters and a name of all 128 units right after them: neither is terminated.
  FakeStorage::SavedGame s{std::u16string(128, u'N'), "H:\\" + std::string(257, 'D'), {}};
  storage->device(3).saves.push_back(s);
  storage->log.clear();
  // The saved game holds no files, so each open fails and the answer is 0.
  EXPECT_EQ(CallThiscall(sym::game::CheckScreenHasSaveGame.address, check.address, u8{3}), 0u);
  std::vector<std::string> opens;
  for (const std::string& line : storage->log) {
    if (line.starts_with("Open:")) opens.push_back(line);
  }
  std::vector<std::string> expected;
  for (u32 k = 0; k < 5; ++k) {
    // Of the 260 characters 259 are kept, 3 of the root and 256 D's; the last D gives way to the
    // terminator, and the file name follows directly.
    expected.push_back("Open:H:\\" + std::string(256, 'D') + SaveFileName(k));
  }
  EXPECT_EQ(opens, expected);
  EXPECT_EQ(storage->OpenSearches(), 0u);
}

// Three blocks are one short of the device screen's threshold of 4, so the answer depends on a
// save; the unit with four needs none.
TEST_F(StorageDevicesTest, StorageChecksWithThreeBlocks) {
  storage->Unit(0, 3);
  EXPECT_EQ(CallThiscall(sym::game::StorageCheckHardDisk.address, device.address), 0u);
  // Full is stored after the search has unmounted the disk, so the closing unmount leaves it
  // standing.
  EXPECT_EQ(ScreenDevice(0).state(), 40);
  // The total of 100 less 1.
  EXPECT_EQ(ScreenDevice(0).total_blocks(), 99u);
  EXPECT_EQ(ScreenDevice(0).mounted(), 0u);
  // A unit without a save stays usable in its state but is not usable; with one it is.
  storage->Unit(5, 3);
  EXPECT_EQ(CallThiscall(sym::game::StorageCheckMemoryUnit.address, device.address, u8{5}), 0u);
  EXPECT_EQ(ScreenDevice(5).state(), 1);
  // The same unit, now with a save, turns the answer from 0 to 1 while its state stays 1.
  SaveOn(5, 1);
  EXPECT_EQ(CallThiscall(sym::game::StorageCheckMemoryUnit.address, device.address, u8{5}), 1u);
  EXPECT_EQ(ScreenDevice(5).state(), 1);
  EXPECT_EQ(ScreenDevice(5).mounted(), 0u);
  EXPECT_EQ(storage->OpenSearches(), 0u) << "the search that found the save is closed";
  // Four blocks are enough without looking for saves.
  storage->Unit(6, 4);
  storage->log.clear();
  EXPECT_EQ(CallThiscall(sym::game::StorageCheckMemoryUnit.address, device.address, u8{6}), 1u);
  // The whole log is compared: one mount, one unmount and no search in between.
  EXPECT_EQ(storage->log, (std::vector<std::string>{"Mount:6", "Unmount:6"}));
  // A failed measurement leaves the unit mounted and absent.
  storage->Unit(7, 10).free_space_fails = true;
  EXPECT_EQ(CallThiscall(sym::game::StorageCheckMemoryUnit.address, device.address, u8{7}), 0u);
  EXPECT_EQ(ScreenDevice(7).state(), 5);
  EXPECT_EQ(ScreenDevice(7).mounted(), 1u);
}

TEST_F(StorageDevicesTest, PollChangesAppliesRemovalsBeforeInsertions) {
  storage->Unit(0, 10);
  storage->Unit(3, 10);
  // Both screens start from the same picture: unit 3 present, slot 6 empty.
  CallThiscall<void>(sym::game::CheckScreenRefreshAll.address, check.address);
  EXPECT_EQ(CallThiscall<u8>(sym::game::StorageRefreshAll.address, device.address), 1);
  EXPECT_EQ(CheckDevice(3).state(), 1);
  // Slot 6 is not in the device mask, so it keeps the absent state of the reset.
  EXPECT_EQ(CheckDevice(6).state(), 5);
  // With no changes the check screen passes on the SDK's 0, while the device screen answers 1
  // regardless.
  EXPECT_EQ(CallThiscall(sym::game::CheckScreenPollChanges.address, check.address), 0u);
  EXPECT_EQ(CallThiscall<u8>(sym::game::StoragePollChanges.address, device.address), 1);

  // The check screen polls first, then the device screen, each with unit 3 taken out and unit 6
  // put in.
  for (const bool twin : {false, true}) {
    SCOPED_TRACE(twin);
    storage->Remove(3);
    storage->Insert(6);
    storage->Unit(6, 10);
    storage->log.clear();
    if (twin) {
      EXPECT_EQ(CallThiscall<u8>(sym::game::StoragePollChanges.address, device.address), 1);
      EXPECT_EQ(ScreenDevice(3).state(), 5);
      EXPECT_EQ(ScreenDevice(6).state(), 1);
    } else {
      EXPECT_EQ(CallThiscall(sym::game::CheckScreenPollChanges.address, check.address), 1u);
      EXPECT_EQ(CheckDevice(3).state(), 5);
      EXPECT_EQ(CheckDevice(6).state(), 1);
    }
    // A removal updates the record without an SDK call, so the log holds just the inserted unit's
    // check.
    EXPECT_EQ(storage->log, (std::vector<std::string>{"Mount:6", "Unmount:6"}));
    // Restores the first arrangement and polls it away, so the second pass starts where the first
    // did; the device screen's records still show that arrangement from the refresh.
    storage->Insert(3);
    storage->Remove(6);
    if (twin) {
      CallThiscall<u8>(sym::game::StoragePollChanges.address, device.address);
    } else {
      CallThiscall(sym::game::CheckScreenPollChanges.address, check.address);
    }
  }
}

TEST_F(StorageDevicesTest, WideToAsciiAsciiToWideAndTheBoundedNames) {
  const u32 wide = Allocate(80);
  const u32 narrow = Allocate(40);
  env().Store<u16>(wide, 0);
  // Not 0, so the terminator read back must have been written by the call.
  env().Store<u8>(narrow, 0x55);
  // An empty string gives the address of its terminator, here the destination itself.
  EXPECT_EQ(CallCdecl(sym::game::WideToAscii.address, wide, narrow), narrow);
  EXPECT_EQ(env().Load<u8>(narrow), 0);
  // Sign-extended, counted without the terminator.
  PlantTextAt(narrow, "a\xE9");
  EXPECT_EQ(CallCdecl(sym::game::AsciiToWide.address, narrow, wide), 2u);
  EXPECT_EQ(env().Load<u16>(wide), u'a');
  // 0xE9 is -23 as a signed byte, which is 0xFFE9 in 16 bits.
  EXPECT_EQ(env().Load<u16>(wide + 2), 0xFFE9);
  EXPECT_EQ(env().Load<u16>(wide + 4), 0);
  // Two characters put the terminator at offset 2; keeping the low bytes undoes the sign
  // extension, so the text comes back unchanged.
  EXPECT_EQ(CallCdecl(sym::game::WideToAscii.address, wide, narrow), narrow + 2);
  EXPECT_EQ(Text(narrow), "a\xE9");

  // A unit naming itself with all 33 units of the buffer keeps 32 characters and its
  // terminator inside the name field.
  storage->Unit(1, 10).name = std::u16string(40, u'N');
  // The name is taken on the way through the full unit check, between the mount and the
  // measurement.
  CallThiscall(sym::game::StorageCheckMemoryUnit.address, device.address, u8{1});
  EXPECT_EQ(Text(ScreenDevice(1).name().Address()), std::string(32, 'N'));
}

}  // namespace
}  // namespace qv::game::storage_devices_test
