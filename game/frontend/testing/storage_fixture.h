#pragma once
// The storage tests: the front end's fixture with a FakeStorage, the image's drive template,
// hard-disk name, save file names and name formats planted, sprintf and strcmp in the
// engine's string table, and a save signature that sums the record's bytes.

#include <string>
#include <vector>

#include "game/frontend/save_files.h"
#include "game/frontend/storage_check.h"
#include "game/frontend/testing/front_end_fixture.h"
#include "game/testing/fake_storage.h"

namespace qv::game::testing {

class StorageFixture : public FrontEndFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A screen of the record's size, its words 0.
  template <class Record>
  Guest<Record> MakeRecord() {
    const u32 at = Allocate(Record::kSize);
    for (u32 i = 0; i < Record::kSize; ++i) env().Store<u8>(at + i, 0);
    return Guest<Record>{at};
  }
  // The 20 signature bytes the fake gives for the record's bytes.
  static std::vector<u8> SignatureOf(const std::vector<u8>& record);
  std::vector<u8> Bytes(u32 address, u32 count);
  std::string Text(u32 address);

  static constexpr char kDiskName[] = "HARDDISK";
  // The five save file names planted; slot k's is "SAVEk.DAT" with k from 1.
  static std::string SaveFileName(u32 slot) { return "SAVE" + std::to_string(slot + 1) + ".DAT"; }

  std::unique_ptr<FakeStorage> storage;
  std::vector<std::shared_ptr<void>> storage_fakes;
};

}  // namespace qv::game::testing
