/*
 * Plays the console's storage calls over devices kept in host memory. A test sets up units, and
 * the game's calls then reach lambdas that find a device by port and slot or by drive letter, then
 * a saved game by name or directory, then a file by name. Open files and save searches live in two
 * tables keyed by handles from one shared counter, so a handle is never valid in both. Handles
 * keep names and positions instead of pointers, because the save lists move as they grow and
 * shrink.
 */
#include "game/testing/fake_storage.h"

#include <algorithm>

#include "runtime/guest_strings.h"
#include "symbols/image.h"

namespace qv::game::testing {
namespace {

constexpr u32 kGenericWrite = 0x40000000;
constexpr u32 kNotConnected = 1167;
constexpr u32 kDiskFull = 112;
constexpr u32 kBlock = 16384;
// Layout of the record a save search fills: the directory text at 320 and the name at 580. The
// name's 128 units of 2 bytes end at 836, the size of the whole record.
constexpr u32 kFindDirectory = 320;
constexpr u32 kFindName = 580;
constexpr u32 kFindBytes = 836;
constexpr u32 kFileName = 44;
constexpr u32 kNameUnits = 128;

// Gives the mask bit of a unit: the port selects the bit and the second slot moves it up by 16.
// Devices 1, 2, 3 and 4 give bits 0, 16, 1 and 17. Device 0 has no bit, and d - 1 would wrap, so
// callers start at 1.
u32 BitOf(u32 d) {
  return 1u << ((d - 1) / 2 + 16 * ((d - 1) % 2));
}
std::string Text(Env& g, u32 address) {
  return ReadGuestCString(g.mem, address, 1024);
}
// Stops at the terminator or after 128 units, so a name that fills its field without a terminator
// is still read correctly.
std::u16string Wide(Env& g, u32 address) {
  std::u16string s;
  for (u32 i = 0; i < kNameUnits; ++i) {
    const u16 c = g.Load<u16>(address + 2 * i);
    if (c == 0) break;
    s.push_back(static_cast<char16_t>(c));
  }
  return s;
}
// Keeps the low byte of each unit. It serves the log lines only; saves are compared by their wide
// names.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (const char16_t c : s) out.push_back(static_cast<char>(c));
  return out;
}

// Returning shared_ptr<void> lets fakes of different signatures share one list, since the pointer
// still destroys the real type.
template <class Signature, class Body>
std::shared_ptr<void> Std(u32 entry, Body body) {
  return std::make_shared<Fake<Signature, Convention::kStdcall>>(entry, std::move(body));
}

}  // namespace

// Makes a unit present without marking an insertion, as if it had been there from the start. Sizes
// are kept in bytes: 10 free blocks become 163840, out of a total of 100 blocks or 1638400. The
// reference lets a test adjust the rest.
FakeStorage::Device& FakeStorage::Unit(u32 d, u64 free_blocks) {
  Device& u = devices_[d];
  u.present = true;
  u.available = free_blocks * kBlock;
  u.total_free = free_blocks * kBlock;
  u.total = 100 * u64{kBlock};
  return u;
}

// The change bit waits here until the game next asks for changes. If a unit is inserted and
// removed before that, both of its bits are reported together.
void FakeStorage::Insert(u32 d) {
  devices_[d].present = true;
  insertions_ |= BitOf(d);
}
// Clears the presence only. The unit's saves stay in the list and are there again after the next
// Insert.
void FakeStorage::Remove(u32 d) {
  devices_[d].present = false;
  removals_ |= BitOf(d);
}

// The pointer goes into the device's vector and holds only until a save is added or deleted there.
FakeStorage::SavedGame* FakeStorage::Find(u32 d, const std::u16string& name) {
  for (SavedGame& s : devices_[d].saves) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// Looks at the letter alone, not at whether the unit is present or mounted. When nothing matches,
// index is left as the caller set it.
FakeStorage::Device* FakeStorage::ByLetter(u8 letter, u32* index) {
  for (u32 d = 0; d < kDevices; ++d) {
    if (static_cast<u8>(LetterOf(d)) == letter) {
      if (index != nullptr) *index = d;
      return &devices_[d];
    }
  }
  return nullptr;
}

// Splits at the last backslash and needs the directory to match a save's in full. "X:\S1\a.dat"
// gives "X:\S1\" and "a.dat", while a path into a deeper directory finds nothing. The two outputs
// are written only on a match.
FakeStorage::SavedGame* FakeStorage::ByPath(const std::string& path, u32* device,
                                            std::string* file) {
  const size_t cut = path.rfind('\\');
  if (path.empty() || cut == std::string::npos) return nullptr;
  u32 d = 0;
  if (ByLetter(static_cast<u8>(path[0]), &d) == nullptr) return nullptr;
  const std::string directory = path.substr(0, cut + 1);
  for (SavedGame& s : devices_[d].saves) {
    if (s.directory == directory) {
      *device = d;
      *file = path.substr(cut + 1);
      return &s;
    }
  }
  return nullptr;
}

void FakeStorage::FillFind(Env& g, const SavedGame& s, u32 find) {
  // Zeroing first removes what an earlier result left and terminates names shorter than 128 units.
  for (u32 i = 0; i < kFindBytes; ++i) g.Store<u8>(find + i, 0);
  WriteGuestCString(g, find + kFindDirectory, s.directory);
  for (u32 i = 0; i < s.name.size() && i < kNameUnits; ++i) {
    g.Store<u16>(find + kFindName + 2 * i, static_cast<u16>(s.name[i]));
  }
}

// Each lambda captures this, so the object has to stay where it was built for as long as the fakes
// are installed.
FakeStorage::FakeStorage() {
  fakes_.push_back(Std<u32(u32)>(sym::game::SdkXGetDevices.address, [this](u32) {
    u32 mask = 0;
    for (u32 d = 1; d < kDevices; ++d) {
      if (devices_[d].present) mask |= BitOf(d);
    }
    return mask;
  }));
  // Hands out the collected bits and clears them, so a second call with nothing new in between
  // returns 0 and two empty masks.
  fakes_.push_back(Std<u32(u32, u32, u32)>(sym::game::SdkXGetDeviceChanges.address,
                                           [this](Env& g, u32, u32 insertions, u32 removals) {
                                             g.Store<u32>(insertions, insertions_);
                                             g.Store<u32>(removals, removals_);
                                             const u32 any = insertions_ | removals_;
                                             insertions_ = removals_ = 0;
                                             return any != 0 ? 1u : 0u;
                                           }));
  fakes_.push_back(Std<u32(u32, u32, u32)>(
      sym::game::SdkXMountMU.address, [this](Env& g, u32 port, u32 slot, u32 letter) {
        // Numbers units from 1 with two slots to a port: port 1, slot 0 is device 3. BitOf takes
        // the same numbering apart again, so the two have to change together.
        const u32 d = 1 + 2 * port + slot;
        log.push_back("Mount:" + std::to_string(d));
        Device& u = devices_[d];
        const u32 status = u.present ? u.mount_status : kNotConnected;
        // A full unit is mounted and gets its letter even though the status returned is not 0. Any
        // other failure leaves the letter byte untouched.
        if (status == 0 || status == kDiskFull) {
          g.Store<u8>(letter, static_cast<u8>(LetterOf(d)));
          u.mounted = true;
        }
        return status;
      }));
  fakes_.push_back(Std<u32(u32, u32)>(sym::game::SdkXUnmountMU.address, [this](u32 port, u32 slot) {
    const u32 d = 1 + 2 * port + slot;
    log.push_back("Unmount:" + std::to_string(d));
    // The unit counts as unmounted even when unmount_status makes the call report a failure.
    devices_[d].mounted = false;
    return devices_[d].unmount_status;
  }));
  fakes_.push_back(
      Std<u32(u32, u32, u32)>(sym::game::SdkXMUNameFromDriveLetter.address,
                              [this](Env& g, u32 letter, u32 buffer, u32 count) {
                                const Device* u = ByLetter(static_cast<u8>(letter), nullptr);
                                if (u == nullptr) return 1u;
                                u32 i = 0;
                                for (; i < u->name.size() && i < count; ++i) {
                                  g.Store<u16>(buffer + 2 * i, static_cast<u16>(u->name[i]));
                                }
                                // A name that fills all count units gets no terminator. Here 0
                                // means success and 1 an unknown letter.
                                if (i < count) g.Store<u16>(buffer + 2 * i, 0);
                                return 0u;
                              }));
  fakes_.push_back(Std<u32(u32, u32, u32, u32)>(
      sym::game::SdkGetDiskFreeSpaceExA.address,
      [this](Env& g, u32 root, u32 available, u32 total, u32 total_free) {
        const Device* u = ByLetter(g.Load<u8>(root), nullptr);
        // Zero is the failure result, and the three outputs are not written then.
        if (u == nullptr || u->free_space_fails) return 0u;
        g.Store<u64>(available, u->available);
        g.Store<u64>(total, u->total);
        g.Store<u64>(total_free, u->total_free);
        return 1u;
      }));
  fakes_.push_back(Std<u32(u32, u32)>(sym::game::SdkXFindFirstSaveGame.address,
                                      [this](Env& g, u32 root, u32 find) {
                                        u32 d = 0;
                                        const Device* u = ByLetter(g.Load<u8>(root), &d);
                                        log.push_back("FindSaves:" + Text(g, root));
                                        if (u == nullptr || u->saves.empty()) return kInvalidHandle;
                                        FillFind(g, u->saves[0], find);
                                        const u32 handle = next_handle_++;
                                        // The first save has just been delivered, so the search
                                        // continues at index 1.
                                        searches_[handle] = {d, 1};
                                        return handle;
                                      }));
  fakes_.push_back(Std<u32(u32, u32)>(sym::game::SdkXFindNextSaveGame.address,
                                      [this](Env& g, u32 handle, u32 find) {
                                        const auto it = searches_.find(handle);
                                        if (it == searches_.end()) return 0u;
                                        Search& s = it->second;
                                        const auto& saves = devices_[s.device].saves;
                                        // The index runs over the device's current list, not a
                                        // copy, so saves added during a search are still found.
                                        if (s.next >= saves.size()) return 0u;
                                        FillFind(g, saves[s.next++], find);
                                        return 1u;
                                      }));
  fakes_.push_back(Std<u32(u32)>(sym::game::SdkXFindClose.address, [this](u32 handle) {
    return searches_.erase(handle) != 0 ? 1u : 0u;
  }));
  fakes_.push_back(Std<u32(u32, u32, u32, u32, u32, u32)>(
      sym::game::SdkXCreateSaveGame.address,
      [this](Env& g, u32 root, u32 name, u32, u32, u32 directory, u32) {
        u32 d = 0;
        ByLetter(g.Load<u8>(root), &d);
        const std::u16string wide = Wide(g, name);
        log.push_back("Create:" + Narrow(wide));
        // A forced failure is logged but creates nothing and leaves the directory buffer alone.
        if (create_status != 0) return create_status;
        SavedGame* s = Find(d, wide);
        // An existing name keeps its directory and files and still returns 0. A new one gets a
        // numbered directory under the root: "X:\" with the counter at 1 gives "X:\S1\". The
        // pointer is taken after the push, which may have moved the list.
        if (s == nullptr) {
          devices_[d].saves.push_back(
              {wide, Text(g, root) + "S" + std::to_string(next_directory_++) + "\\", {}});
          s = &devices_[d].saves.back();
        }
        WriteGuestCString(g, directory, s->directory);
        return 0u;
      }));
  fakes_.push_back(
      Std<u32(u32, u32)>(sym::game::SdkXDeleteSaveGame.address, [this](Env& g, u32 root, u32 name) {
        u32 d = 0;
        ByLetter(g.Load<u8>(root), &d);
        const std::u16string wide = Wide(g, name);
        log.push_back("Delete:" + Narrow(wide));
        auto& saves = devices_[d].saves;
        const auto it =
            std::find_if(saves.begin(), saves.end(), [&](auto& s) { return s.name == wide; });
        if (it == saves.end()) return 2u;
        // The files go with the save. A handle still open on one stays in the table but no longer
        // finds any bytes.
        saves.erase(it);
        return 0u;
      }));
  fakes_.push_back(
      Std<u32(u32, u32)>(sym::game::SdkFindFirstFileA.address, [this](Env& g, u32 path, u32 data) {
        u32 d = 0;
        std::string file;
        const SavedGame* s = ByPath(Text(g, path), &d, &file);
        log.push_back("FindFile:" + Text(g, path));
        // Only the directory part of the path counts; the file part is not compared, so whatever
        // pattern is given, the first file is returned.
        if (s == nullptr || s->files.empty()) return kInvalidHandle;
        WriteGuestCString(g, data + kFileName, s->files.begin()->first);
        const u32 handle = next_handle_++;
        files_[handle] = {d, s->directory, s->files.begin()->first, 0};
        return handle;
      }));
  fakes_.push_back(Std<u32(u32, u32, u32, u32, u32, u32, u32)>(
      sym::game::SdkCreateFile.address,
      [this](Env& g, u32 path, u32 access, u32, u32, u32, u32, u32) {
        u32 d = 0;
        std::string file;
        SavedGame* s = ByPath(Text(g, path), &d, &file);
        log.push_back("Open:" + Text(g, path));
        if (s == nullptr) return kInvalidHandle;
        if ((access & kGenericWrite) != 0) {
          // Indexing is enough to create an empty file when there is none. An existing file keeps
          // its contents, so opening for writing does not truncate it.
          s->files[file];
        } else if (s->files.count(file) == 0) {
          return kInvalidHandle;
        }
        const u32 handle = next_handle_++;
        files_[handle] = {d, s->directory, file, 0};
        return handle;
      }));
  // Looks the file up again on every call, since a save may have moved or gone since it was
  // opened; null means the save is gone. The fakes below copy this lambda because it is local to
  // the constructor.
  const auto bytes_of = [this](const OpenFile& f) -> std::vector<u8>* {
    for (SavedGame& s : devices_[f.device].saves) {
      if (s.directory == f.directory) return &s.files[f.name];
    }
    return nullptr;
  };
  fakes_.push_back(Std<u32(u32, u32, u32, u32, u32)>(
      sym::game::SdkReadFile.address,
      [this, bytes_of](Env& g, u32 handle, u32 buffer, u32 length, u32 read, u32) {
        const auto it = files_.find(handle);
        if (it == files_.end()) return 0u;
        const std::vector<u8>* bytes = bytes_of(it->second);
        u32 n = 0;
        // Stops at the requested length or at the end of the file and still succeeds. With 10
        // bytes in the file and the position at 8, a request for 4 reads 2, and the next one reads
        // 0.
        for (; bytes != nullptr && n < length && it->second.position < bytes->size(); ++n) {
          g.Store<u8>(buffer + n, (*bytes)[it->second.position++]);
        }
        g.Store<u32>(read, n);
        return 1u;
      }));
  fakes_.push_back(Std<u32(u32, u32, u32, u32, u32)>(
      sym::game::SdkWriteFile.address,
      [this, bytes_of](Env& g, u32 handle, u32 buffer, u32 length, u32 written, u32) {
        const auto it = files_.find(handle);
        if (it == files_.end()) return 0u;
        std::vector<u8>* bytes = bytes_of(it->second);
        if (bytes == nullptr) return 0u;
        // Overwrites from the position and grows the file past its end: 4 bytes written at
        // position 2 of a 4-byte file replace two and add two, leaving 6.
        for (u32 i = 0; i < length; ++i) {
          const u32 at = it->second.position++;
          if (at >= bytes->size()) bytes->resize(at + 1);
          (*bytes)[at] = g.Load<u8>(buffer + i);
        }
        g.Store<u32>(written, length);
        return 1u;
      }));
  fakes_.push_back(
      Std<u32(u32, u32)>(sym::game::SdkGetFileSize.address, [this, bytes_of](u32 handle, u32) {
        const auto it = files_.find(handle);
        // An unknown handle gives the invalid-handle value, so that it differs from the 0 of an
        // empty file.
        if (it == files_.end()) return kInvalidHandle;
        const std::vector<u8>* bytes = bytes_of(it->second);
        return bytes == nullptr ? 0u : static_cast<u32>(bytes->size());
      }));
  fakes_.push_back(Std<u32(u32)>(sym::game::SdkCloseHandle.address, [this](u32 handle) {
    return files_.erase(handle) != 0 ? 1u : 0u;
  }));
  // Nothing is buffered, as each write lands in the file's bytes at once, so there is nothing to
  // do.
  fakes_.push_back(Std<u32(u32)>(sym::game::SdkFlushFileBuffers.address, [](u32) { return 1u; }));
}

FakeStorage::~FakeStorage() = default;

}  // namespace qv::game::testing
