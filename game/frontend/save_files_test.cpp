// The save files: a round trip for the saved game's name forms, the slot's old saved game
// replaced by its name's second-to-last character, a file name holding ':' found by both
// readers, the trailer's length and signature, the loading of a device's saved games, the
// slots' reset, and the find record's reader with the names no slot fits and a directory
// filling its field.

#include "game/frontend/save_files.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/frontend/image_data.h"
#include "game/frontend/testing/storage_fixture.h"
#include "game/levels/image_data.h"
#include "game/records/shell.h"
#include "symbols/game/frontend.h"

namespace qv::game::save_files_test {
namespace {

using testing::FakeStorage;

constexpr u32 kRecord = 1628;

class SaveFilesTest : public testing::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    device = MakeRecord<DeviceScreen>();
    data = Allocate(kRecord);
    for (u32 i = 0; i < kRecord; ++i) env().Store<u8>(data + i, static_cast<u8>(i * 7 + 3));
    env().Store<u8>(data, 1);
  }
  ShellState Slot(u32 k) { return env()[device].save_records()[k]; }
  u8 Write(u8 d, u8 slot) {
    return CallThiscall<u8>(sym::game::StorageWriteSave.address, device.address, d, slot, data);
  }
  u8 Load(u8 d) {
    return CallThiscall<u8>(sym::game::StorageLoadDeviceSaves.address, device.address, d);
  }
  // A saved game on unit 3 whose one file is `bytes`, under save file name `file`.
  FakeStorage::SavedGame& Planted(std::u16string name, u32 file, std::vector<u8> bytes) {
    auto& saves = storage->device(3).saves;
    saves.push_back({std::move(name), "H:\\P" + std::to_string(saves.size()) + "\\", {}});
    saves.back().files[SaveFileName(file)] = std::move(bytes);
    return saves.back();
  }
  std::vector<u8> Record() { return Bytes(data, kRecord); }
  std::vector<u8> Signed() {
    std::vector<u8> file = Record();
    const std::vector<u8> s = SignatureOf(file);
    file.insert(file.end(), s.begin(), s.end());
    return file;
  }
  Guest<DeviceScreen> device;
  u32 data = 0;
};

TEST_F(SaveFilesTest, StorageWriteSaveAndStorageLoadDeviceSavesRoundTrip) {
  struct Case {
    u8 stage;
    const char16_t* name;
  };
  const Case cases[] = {{0, u"QUILL 0-0 3x"}, {1, u"QUILL 0-1 3x"}, {9, u"QUILL 2-4 3x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    storage->device(3) = {};
    storage->Unit(3, 10);
    env()[CurrentShell(env())].state().last_stage_code() = c.stage;
    EXPECT_EQ(Write(3, 2), 1);
    ASSERT_NE(storage->Find(3, c.name), nullptr);
    const auto& saved = storage->Find(3, c.name)->files;
    ASSERT_EQ(saved.count(SaveFileName(2)), 1u);
    EXPECT_EQ(saved.at(SaveFileName(2)), Signed());
    EXPECT_FALSE(storage->device(3).mounted);

    EXPECT_EQ(Load(3), 0);
    EXPECT_EQ(Bytes(Slot(2).Address(), kRecord), Record());
    for (const u32 k : {0u, 1u, 3u, 4u}) {
      EXPECT_EQ(Slot(k).slot_state(), 0);
      EXPECT_EQ(Text(Slot(k).text().Address()), "EMPTY" + std::to_string(k));
    }
    EXPECT_EQ(storage->OpenFiles(), 0u);
    EXPECT_EQ(storage->OpenSearches(), 0u);
  }
}

TEST_F(SaveFilesTest, StorageWriteSaveReplacesOnlyTheSlotsSavedGame) {
  storage->Unit(3, 10);
  Planted(u"OLD 1-1 3x", 2, {});
  Planted(u"OTHER 1-1 x3", 2, {});
  Planted(u"x", 2, {});
  Planted(std::u16string(128, u'Z'), 2, {});
  env()[CurrentShell(env())].state().last_stage_code() = 0;
  storage->log.clear();
  EXPECT_EQ(Write(3, 2), 1);
  std::vector<std::string> deletes, creates;
  for (const std::string& line : storage->log) {
    if (line.rfind("Delete:", 0) == 0) deletes.push_back(line);
    if (line.rfind("Create:", 0) == 0) creates.push_back(line);
  }
  EXPECT_EQ(deletes, (std::vector<std::string>{"Delete:OLD 1-1 3x"}));
  EXPECT_EQ(creates, (std::vector<std::string>{"Create:QUILL 0-0 3x"}));
  EXPECT_EQ(storage->Find(3, u"OLD 1-1 3x"), nullptr);
  EXPECT_NE(storage->Find(3, u"OTHER 1-1 x3"), nullptr);

  // The file's name has each ":" of the image's name as "_"; a refused creation gives 0.
  PlantTextAt(kSaveFileNames + 12 * 4, "A:B:C.DAT");
  EXPECT_EQ(Write(3, 4), 1);
  EXPECT_EQ(storage->Find(3, u"QUILL 0-0 5x")->files.count("A_B_C.DAT"), 1u);
  storage->create_status = 5;
  EXPECT_EQ(Write(3, 1), 0);
  EXPECT_FALSE(storage->device(3).mounted);
  EXPECT_EQ(Write(4, 1), 0xFF);
}

// The writer gives each ':' of a save file's name as '_': both readers look for that name.
TEST_F(SaveFilesTest, ASaveFileNameWithAColonIsReadBackAndCounted) {
  storage->Unit(3, 10);
  PlantTextAt(kSaveFileNames + 12 * 2, "A:1");
  env()[CurrentShell(env())].state().last_stage_code() = 0;
  EXPECT_EQ(Write(3, 2), 1);
  ASSERT_NE(storage->Find(3, u"QUILL 0-0 3x"), nullptr);
  EXPECT_EQ(storage->Find(3, u"QUILL 0-0 3x")->files.count("A_1"), 1u);

  Slot(2).slot_state() = 0xFF;
  EXPECT_EQ(Load(3), 0);
  EXPECT_EQ(Bytes(Slot(2).Address(), kRecord), Record());
  const auto check = MakeRecord<StorageCheckScreen>();
  EXPECT_EQ(CallThiscall(sym::game::CheckScreenHasSaveGame.address, check.address, u8{3}), 1u);
  EXPECT_EQ(CallThiscall(sym::game::StorageHasSaveGame.address, device.address, u8{3}), 1u);
  EXPECT_EQ(storage->OpenFiles(), 0u);
  EXPECT_EQ(storage->OpenSearches(), 0u);
  EXPECT_FALSE(storage->device(3).mounted);
}

TEST_F(SaveFilesTest, StorageWriteSaveUsesAtMostTenCharactersOfThePlayersName) {
  storage->Unit(3, 10);
  // The name's 11 bytes and the byte after them with no terminator.
  PlantTextAt(env()[CurrentShell(env())].state().text().Address(), "ABCDEFGHIJKL");
  env()[CurrentShell(env())].state().last_stage_code() = 0;
  EXPECT_EQ(Write(3, 0), 1);
  EXPECT_NE(storage->Find(3, u"ABCDEFGHIJ 0-0 1x"), nullptr);
}

TEST_F(SaveFilesTest, StorageReadSaveTakesOnlyTheRecordAndItsExactSignature) {
  storage->Unit(3, 10);
  std::vector<u8> bad_last = Signed();
  bad_last.back() ^= 1;
  std::vector<u8> shorter = Record();
  shorter.resize(1000);
  std::vector<u8> longer = Signed();
  longer.push_back(0);
  struct Case {
    const char* what;
    std::vector<u8> file;
    u8 result;
    bool loaded;
  };
  const Case cases[] = {
      {"1648 bytes", Signed(), 1, true},
      {"1649 bytes", longer, 0xFF, false},
      {"1000 bytes", shorter, 0, false},
      {"last byte", bad_last, 0xFF, false},
  };
  const u32 path = Allocate(64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage->device(3).saves.clear();
    Planted(u"QUILL 0-0 2x", 1, c.file);
    PlantTextAt(path, "H:\\P0\\" + SaveFileName(1));
    Slot(1).slot_state() = 0;
    EXPECT_EQ(CallThiscall<u8>(sym::game::StorageReadSave.address, device.address, path, u8{1}),
              c.result);
    EXPECT_EQ(Slot(1).slot_state(), c.loaded ? 1 : 0xFF);
    EXPECT_EQ(storage->OpenFiles(), 0u);
  }
  // A missing file is a failed read.
  PlantTextAt(path, "H:\\P0\\NONE");
  EXPECT_EQ(CallThiscall<u8>(sym::game::StorageReadSave.address, device.address, path, u8{3}), 0);
  EXPECT_EQ(Slot(3).slot_state(), 0xFF);
}

TEST_F(SaveFilesTest, StorageLoadDeviceSavesWithNoneAndThreeSavedGames) {
  storage->Unit(3, 10);
  Slot(0).slot_state() = 1;
  EXPECT_EQ(Load(3), 1);
  // Reset: each slot's bytes hold its index but for its in-use byte and name.
  for (u32 k = 0; k < 5; ++k) {
    EXPECT_EQ(Slot(k).slot_state(), 0);
    EXPECT_EQ(Text(Slot(k).text().Address()), "EMPTY" + std::to_string(k));
    EXPECT_EQ(env().Load<u8>(Slot(k).Address() + 100), k);
    EXPECT_EQ(env().Load<u8>(Slot(k).Address() + kRecord - 1), k);
  }
  EXPECT_FALSE(storage->device(3).mounted);

  Planted(u"A 0-0 1x", 0, Signed());
  Planted(u"B 0-0 3x", 2, Signed());
  Planted(u"C 0-0 5x", 4, Signed());
  EXPECT_EQ(Load(3), 0);
  for (const u32 k : {0u, 2u, 4u}) EXPECT_EQ(Bytes(Slot(k).Address(), kRecord), Record());
  EXPECT_EQ(Slot(1).slot_state(), 0);
  // One saved game without a file marks its slot bad and the result.
  storage->device(3).saves[1].files.clear();
  EXPECT_EQ(Load(3), 0xFF);
  EXPECT_EQ(Slot(2).slot_state(), 0xFF);
  EXPECT_EQ(Slot(0).slot_state(), 1);
  EXPECT_EQ(Load(5), 0);
}

TEST_F(SaveFilesTest, DeviceScreenReadSaveFileMarksOnlyTheSlotItsNameGives) {
  // The record passed by value: its 209 words on the stack, popped by the reader.
  const auto read = [&](const std::u16string& name, const std::string& directory) {
    const u32 find = Allocate(SaveGameFind::kSize);
    for (u32 i = 0; i < SaveGameFind::kSize; ++i) env().Store<u8>(find + i, 0);
    PlantTextAt(find + 320, directory);
    for (u32 i = 0; i < name.size(); ++i) env().Store<u16>(find + 580 + 2 * i, name[i]);
    std::vector<u32> words(SaveGameFind::kSize / 4);
    for (u32 i = 0; i < words.size(); ++i) words[i] = env().Load<u32>(find + 4 * i);
    ctx.ecx = device.address;
    return static_cast<u8>(
        CallAtTableShape(Convention::kThiscall, sym::game::DeviceScreenReadSaveFile.address, words)
            .eax);
  };
  storage->Unit(3, 10);
  for (u32 k = 0; k < 5; ++k) Slot(k).slot_state() = 7;
  // No file: the name's second-to-last character '4' marks slot 3.
  EXPECT_EQ(read(u"QUILL 1-1 4x", "H:\\NONE\\"), 0);
  EXPECT_EQ(Slot(3).slot_state(), 0xFF);
  Slot(3).slot_state() = 7;
  // Names that give no slot mark nothing: too short, a digit past '5', a name of all 128
  // units (narrowed to its first 27).
  std::u16string long_name(128, u'9');
  for (const std::u16string& name : {std::u16string(u"x"), std::u16string(u"Save9x"), long_name}) {
    EXPECT_EQ(read(name, "H:\\NONE\\"), 0);
  }
  std::u16string long_slot(128, u'Q');
  long_slot[25] = u'2';
  EXPECT_EQ(read(long_slot, "H:\\NONE\\"), 0);
  EXPECT_EQ(Slot(1).slot_state(), 0xFF);
  Slot(1).slot_state() = 7;
  // A directory of all 260 characters, its name's units right after it: the path takes 259
  // of them and the suffix, and nothing of the name.
  storage->log.clear();
  EXPECT_EQ(read(long_slot, "H:\\" + std::string(257, 'D')), 0);
  EXPECT_EQ(storage->log,
            (std::vector<std::string>{"FindFile:H:\\" + std::string(256, 'D') + "*"}));
  EXPECT_EQ(Slot(1).slot_state(), 0xFF);
  Slot(1).slot_state() = 7;
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(Slot(k).slot_state(), 7);

  // A file matching none of the five names reads nothing; the matching one loads its slot.
  Planted(u"QUILL 0-0 1x", 0, Signed()).files = {{"OTHER", Signed()}};
  EXPECT_EQ(read(u"QUILL 0-0 1x", "H:\\P0\\"), 0);
  Planted(u"QUILL 0-0 4x", 3, Signed());
  EXPECT_EQ(read(u"QUILL 0-0 4x", "H:\\P1\\"), 1);
  EXPECT_EQ(Bytes(Slot(3).Address(), kRecord), Record());
  EXPECT_EQ(storage->OpenFiles(), 0u);
}

}  // namespace
}  // namespace qv::game::save_files_test
