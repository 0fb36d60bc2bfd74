#pragma once
// A scripted console storage for the front end's device tests: the hard disk (device 0,
// drive U) and eight memory-unit slots (device d, drive 'F' + d - 1), each with the status
// its mount gives, its name and byte counts, and its saved games (display name, directory,
// files); insertions and removals reported once by the device-change query. It fakes the
// SDK's storage calls and the file calls the saves use at their table entries.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/testing/fake.h"

namespace qv::game::testing {

class FakeStorage {
 public:
  static constexpr u32 kInvalidHandle = 0xFFFFFFFF;
  static constexpr u32 kDevices = 9;

  struct SavedGame {
    // The display name, one 16-bit unit a character (up to 128, then unterminated).
    std::u16string name;
    std::string directory;  // ends in a backslash
    std::map<std::string, std::vector<u8>> files;
  };
  struct Device {
    bool present = false;
    u32 mount_status = 0;
    u32 unmount_status = 0;
    bool free_space_fails = false;
    std::u16string name;
    u64 available = 0, total = 0, total_free = 0;
    std::vector<SavedGame> saves;
    bool mounted = false;
  };

  FakeStorage();
  ~FakeStorage();
  FakeStorage(const FakeStorage&) = delete;
  FakeStorage& operator=(const FakeStorage&) = delete;

  Device& device(u32 d) { return devices_[d]; }
  // A present unit with the free blocks (16 KB) and a total of 100 blocks.
  Device& Unit(u32 d, u64 free_blocks);
  static char LetterOf(u32 d) { return d == 0 ? 'U' : static_cast<char>('F' + d - 1); }
  // Reported by the next device-change query.
  void Insert(u32 d);
  void Remove(u32 d);
  // The saved game of the device with the display name, or null.
  SavedGame* Find(u32 d, const std::u16string& name);

  // Every call, "Name:word,word" (paths and names as text).
  std::vector<std::string> log;
  // What XCreateSaveGame gives.
  u32 create_status = 0;
  u32 OpenFiles() const { return static_cast<u32>(files_.size()); }
  u32 OpenSearches() const { return static_cast<u32>(searches_.size()); }

 private:
  struct OpenFile {
    u32 device;
    std::string directory, name;
    u32 position;
  };
  struct Search {
    u32 device;
    u32 next;
  };
  Device* ByLetter(u8 letter, u32* index);
  SavedGame* ByPath(const std::string& path, u32* device, std::string* file);
  void FillFind(Env& g, const SavedGame& s, u32 find);

  std::array<Device, kDevices> devices_;
  u32 insertions_ = 0, removals_ = 0;
  std::map<u32, OpenFile> files_;
  std::map<u32, Search> searches_;
  u32 next_handle_ = 0x5000;
  u32 next_directory_ = 1;
  std::vector<std::shared_ptr<void>> fakes_;
};

}  // namespace qv::game::testing
