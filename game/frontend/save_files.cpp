/*
 * Writes, loads and resets saved games, working on guest memory and calling the platform SDK
 * through guest symbols. A write mounts the device, deletes the slot's earlier saved game, mounts
 * again and stores the record followed by its signature. A load resets the slots, then walks the
 * device's saved games and hands each find record to ReadSaveFileOf, which takes the slot from the
 * file's name and passes the path to StorageReadSave. Records land in the DeviceScreen's save
 * records, where slot_state tells a bad slot (0xFF) from an empty one (0). Each path that tries a
 * mount also unmounts before it returns.
 */
#include "game/frontend/save_files.h"

#include "engine/core/string_functions.h"
#include "game/common/guest_text.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/shell/shell.h"
#include "symbols/game/frontend.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

constexpr u32 kGenericWrite = 0x40000000;
constexpr u32 kOpenAlways = 4;
constexpr u32 kNormalFile = 0x80;
// What a saved game's display name is narrowed into.
constexpr u32 kNarrowNameBytes = 28;
// The extra unit holds the terminator that a full-length name lacks: 2 * (128 + 1) = 258 bytes.
constexpr u32 kWideNameBytes = 2 * (SaveGameFind::kNameUnits + 1);
// The player's name as the saved game's name uses it: at most its first 10 characters.
constexpr u32 kPlayerNameBytes = 11;
constexpr u32 kSaveNameBytes = 64;
// The name starts right after the record's one-byte slot_state.
constexpr u32 kPlayerNameOffset = 1;

using Format3 = GuestFn<s32(u32, u32, u32)>;
using Format6 = GuestFn<s32(u32, u32, u32, u32, u32, u32)>;

// Format3 and Format6 are two views of this one guest entry, called with three or six arguments.
u32 FormatEntry(Env& g) {
  return EngineStrings(g).format().Get().address;
}

// Does no range check: callers pass a loop index, a slot already checked, or one that SlotOfName
// accepted.
Guest<ShellState> SlotRecord(Env& g, Guest<DeviceScreen> self, u32 slot) {
  return Guest<ShellState>{g[self].save_records()[slot].Address()};
}

// The slot a saved game's name gives by its second-to-last character ('1' to '5'), or
// none (-1) for a shorter name or another character.
s32 SlotOfName(Env& g, u32 name) {
  const u32 n = GuestStrlen(g, name);
  if (n < 2) return -1;
  // The subtraction is unsigned, so one comparison refuses both sides of the range: '3' gives 2,
  // '6' gives 5, and '0' wraps to 0xFFFFFFFF.
  const u32 k = static_cast<u32>(g.Load<u8>(name + n - 2)) - '1';
  return k < kSaveFiles ? static_cast<s32>(k) : -1;
}

// The saved game's A and B from the progress record's last stage.
struct NameNumbers {
  u32 a, b;
};
// From stage 2 on, four stages share one A while B runs from 1 to 4: stage 2 gives 1-1, 5 gives
// 1-4, 6 gives 2-1, and 9 gives 11 >> 2 = 2 and (1 ^ 2) + 1 = 4. Stages 0 and 1 are answered first
// because the formula would make them 0-3 and 0-4.
NameNumbers NumbersOf(u8 stage) {
  if (stage == 0) return {0, 0};
  if (stage == 1) return {0, 1};
  return {(stage + 2u) >> 2, ((stage & 3u) ^ 2u) + 1};
}

// Deletes the slot's old saved game: the last whose narrowed name has "1" + slot as its
// second-to-last character.
void DeleteSlotSave(Env& g, u32 self, u32 root, u8 slot) {
  FrameLocals locals(g, self, SaveGameFind::kSize + kNarrowNameBytes + kWideNameBytes);
  const u32 find = locals.Take(SaveGameFind::kSize);
  const u32 name = locals.Take(kNarrowNameBytes);
  const u32 kept = locals.Take(kWideNameBytes);
  const u32 handle = g.Call(sym::game::SdkXFindFirstSaveGame, root, find);
  if (handle == kInvalidHandle) return;
  const SaveGameFind f = g[Guest<SaveGameFind>{find}];
  bool found = false;
  do {
    // Narrowing keeps at most 27 characters, so for a longer name the slot digit is looked for at
    // index 25, not near the real end.
    NarrowDeviceName(g, f.display_name().Address(), SaveGameFind::kNameUnits, name,
                     kNarrowNameBytes);
    if (SlotOfName(g, name) == static_cast<s32>(slot)) {
      // The wide name is copied out because the next find call reuses the record, and the deletion
      // needs the full name, not the narrowed one.
      for (u32 i = 0; i < SaveGameFind::kNameUnits; ++i) {
        g.Store<u16>(kept + 2 * i, f.display_name()[i]);
      }
      g.Store<u16>(kept + 2 * SaveGameFind::kNameUnits, 0);
      found = true;
    }
  } while (g.Call(sym::game::SdkXFindNextSaveGame, handle, find) != 0);
  g.Call(sym::game::SdkXFindClose, handle);
  // Deleting waits until the search is closed, so the listing does not change while it is being
  // walked.
  if (found) g.Call(sym::game::SdkXDeleteSaveGame, root, kept);
}

}  // namespace

u8 StorageWriteSave(Env& g, Guest<DeviceScreen> self, u8 device, u8 slot, u32 data) {
  // The total is the sum of the Take calls below; a new local needs its size added here too.
  FrameLocals locals(g, self.address,
                     4 + kSaveFileNameBytes + kPlayerNameBytes + kSaveNameBytes +
                         2 * kSaveNameBytes + SaveGameFind::kDirectorySize + kPathBytes +
                         kSaveSignatureBytes + 4);
  const u32 root = locals.Take(4);
  const u32 file_name = locals.Take(kSaveFileNameBytes);
  const u32 player = locals.Take(kPlayerNameBytes);
  const u32 name = locals.Take(kSaveNameBytes);
  const u32 wide = locals.Take(2 * kSaveNameBytes);
  const u32 directory = locals.Take(SaveGameFind::kDirectorySize);
  const u32 path = locals.Take(kPathBytes);
  const u32 signature = locals.Take(kSaveSignatureBytes);
  const u32 written = locals.Take(4);

  u8 letter = StorageMountDevice(g, self, device);
  if (letter == 0) {
    StorageUnmountDevice(g, self, device);
    return kBadSlot;
  }
  WriteRootPath(g, root, letter);
  DeleteSlotSave(g, self.address, root, slot);
  StorageUnmountDevice(g, self, device);
  if (device > kLastDevice) return 0;
  // The deletion had a mount of its own. This one returns its own letter, so the root path is
  // written again from it.
  letter = StorageMountDevice(g, self, device);
  if (letter == 0) {
    StorageUnmountDevice(g, self, device);
    return kBadSlot;
  }
  WriteRootPath(g, root, letter);

  SaveFileNameOnDevice(g, file_name, slot);
  GuestStrncpy(g, player, g[CurrentShell(g)].state().text().Address(), kPlayerNameBytes - 1);
  // A strncpy that fills its 10 bytes adds no terminator, so a longer player's name relies on this
  // store.
  g.Store<u8>(player + kPlayerNameBytes - 1, 0);
  const NameNumbers n = NumbersOf(g[CurrentShell(g)].state().last_stage_code());
  // The slot is written 1-based, which is what SlotOfName undoes. Player QUILL at stage 9 in slot
  // 2 becomes "QUILL 2-4 3x", whose '3' leads back to slot 2.
  g.Call(Format6{FormatEntry(g)}, name, kSaveGameNameFormat, player, n.a, n.b, slot + 1u);
  g.Store<u8>(name + kSaveNameBytes - 1, 0);
  AsciiToWide(g, name, wide);

  // A nonzero status means failure. On success `directory` holds the saved game's folder, which
  // the file path is built from.
  if (g.Call(sym::game::SdkXCreateSaveGame, root, wide, kOpenAlways, 0u, directory,
             SaveGameFind::kDirectorySize) != 0) {
    StorageUnmountDevice(g, self, device);
    return 0;
  }
  JoinPath(g, path, directory, file_name, kSaveFileNameBytes);
  const u32 file =
      g.Call(sym::game::SdkCreateFile, path, kGenericWrite, 0u, 0u, kOpenAlways, kNormalFile, 0u);
  if (file == kInvalidHandle) {
    StorageUnmountDevice(g, self, device);
    return 0;
  }
  g.Call(sym::game::SdkWriteFile, file, data, ShellState::kSize, written, 0u);
  // The signature covers exactly the record's bytes and goes right behind them; StorageReadSave
  // refuses a file that lacks it.
  if (g.Call(sym::game::ComputeSaveSignature, data, ShellState::kSize, signature) != 0) {
    g.Call(sym::game::SdkWriteFile, file, signature, kSaveSignatureBytes, written, 0u);
  }
  g.Call(sym::game::SdkFlushFileBuffers, file);
  g.Call(sym::game::SdkCloseHandle, file);
  // The unmount is part of the write: 1 is given only if it succeeds as well.
  return StorageUnmountDevice(g, self, device) != 0 ? 1 : 0;
}

u8 StorageReadSave(Env& g, Guest<DeviceScreen> self, u32 path, u8 slot) {
  if (slot >= DeviceScreen::kSlots) return 0;
  FrameLocals locals(g, self.address, 4 + kSaveSignatureBytes);
  const u32 count = locals.Take(4);
  const u32 signature = locals.Take(kSaveSignatureBytes);
  // The file is read straight into the slot, so a refused file has already replaced the old
  // contents; slot_state is what marks them unusable.
  const ShellState record = g[SlotRecord(g, self, slot)];
  const u32 file =
      g.Call(sym::game::SdkCreateFile, path, kGenericRead, 0u, 0u, kOpenExisting, 0u, 0u);
  g.Store<u32>(count, 0);
  // A failed open ends here too, since reading from the invalid handle fails.
  if (g.Call(sym::game::SdkReadFile, file, record.Address(), ShellState::kSize, count, 0u) == 0 ||
      g.Load<u32>(count) < ShellState::kSize) {
    g.Call(sym::game::SdkCloseHandle, file);
    record.slot_state() = kBadSlot;
    return 0;
  }
  // Only a trailer of exactly the signature's length is allocated and read.
  const u32 tail = g.Call(sym::game::SdkGetFileSize, file, 0u) - ShellState::kSize;
  bool valid = false;
  if (tail == kSaveSignatureBytes) {
    const u32 stored = g.Call(sym::game::CrtMalloc, tail);
    GuestMemset(g, signature, 0, kSaveSignatureBytes);
    // Computed over the record as loaded, slot_state included, so nothing may be stored into the
    // record before this call.
    const bool computed = g.Call(sym::game::ComputeSaveSignature, record.Address(),
                                 ShellState::kSize, signature) != 0;
    if (stored != 0) {
      g.Store<u32>(count, 0);
      const bool read = g.Call(sym::game::SdkReadFile, file, stored, tail, count, 0u) != 0 &&
                        g.Load<u32>(count) == tail;
      valid = computed && read;
      // Compares from the last byte to the first and stops at the first difference; it does not
      // run at all if the computation or the read failed.
      for (u32 i = kSaveSignatureBytes; valid && i-- > 0;) {
        valid = g.Load<u8>(stored + i) == g.Load<u8>(signature + i);
      }
      g.Call(sym::game::CrtFree, stored);
    }
  }
  g.Call(sym::game::SdkCloseHandle, file);
  if (valid) return 1;
  record.slot_state() = kBadSlot;
  return kBadSlot;
}

u8 StorageLoadDeviceSaves(Env& g, Guest<DeviceScreen> self, u8 device) {
  // Comes before the mount, so a device that cannot be mounted still leaves no slots of an earlier
  // one on the screen.
  DeviceScreenResetSlots(g, self, 0);
  const u8 letter = StorageMountDevice(g, self, device);
  if (letter == 0) {
    StorageUnmountDevice(g, self, device);
    return 0;
  }
  FrameLocals locals(g, self.address, 4 + 2 * SaveGameFind::kSize);
  const u32 root = locals.Take(4);
  const u32 find = locals.Take(SaveGameFind::kSize);
  const u32 copy = locals.Take(SaveGameFind::kSize);
  WriteRootPath(g, root, letter);
  const u32 handle = g.Call(sym::game::SdkXFindFirstSaveGame, root, find);
  if (handle == kInvalidHandle) {
    StorageUnmountDevice(g, self, device);
    return 1;
  }
  u8 result = 0;
  do {
    GuestMemcpy(g, copy, find, SaveGameFind::kSize);
    // One failure settles the result, but the walk goes on so that the other slots are still
    // loaded.
    if (ReadSaveFileOf(g, self, Guest<SaveGameFind>{copy}) != 1) result = kBadSlot;
  } while (g.Call(sym::game::SdkXFindNextSaveGame, handle, find) != 0);
  g.Call(sym::game::SdkXFindClose, handle);
  StorageUnmountDevice(g, self, device);
  return result;
}

u32 DeviceScreenResetSlots(Env& g, Guest<DeviceScreen> self, u32) {
  for (u32 k = 0; k < DeviceScreen::kSlots; ++k) {
    const ShellState slot = g[SlotRecord(g, self, k)];
    // The fill covers the whole record, so the state and the name must be stored after it.
    GuestMemset(g, slot.Address(), k, ShellState::kSize);
    slot.slot_state() = 0;
    g.Call(Format3{FormatEntry(g)}, slot.Address() + kPlayerNameOffset, kSlotNameFormat, k);
  }
  return 1;
}

u8 ReadSaveFileOf(Env& g, Guest<DeviceScreen> self, Guest<SaveGameFind> find) {
  FrameLocals locals(g, self.address,
                     kPathBytes + kNarrowNameBytes + FileFindData::kSize + kSaveFileNameBytes);
  const u32 path = locals.Take(kPathBytes);
  const u32 name = locals.Take(kNarrowNameBytes);
  const u32 data = locals.Take(FileFindData::kSize);
  const u32 file_name = locals.Take(kSaveFileNameBytes);
  const SaveGameFind f = g[find];
  // The path is first a search pattern for the folder's file; once a file is found, it is rebuilt
  // with that file's name.
  JoinPath(g, path, f.directory().Address(), kSaveFileSuffix, kSaveFileNameBytes);
  NarrowDeviceName(g, f.display_name().Address(), SaveGameFind::kNameUnits, name, kNarrowNameBytes);
  const u32 handle = g.Call(sym::game::SdkFindFirstFileA, path, data);
  if (handle == kInvalidHandle) {
    const s32 k = SlotOfName(g, name);
    // With no file to name the slot, the display name is the only hint left; when a file exists,
    // its own name decides.
    if (k >= 0) g[SlotRecord(g, self, static_cast<u32>(k))].slot_state() = kBadSlot;
    return 0;
  }
  const FileFindData found = g[Guest<FileFindData>{data}];
  // Bounds the name to its field before it is compared and joined.
  found.file_name()[FileFindData::kNameSize - 1] = 0;
  const auto compare = EngineStrings(g).compare();
  s32 slot = -1;
  for (u32 k = 0; k < kSaveFiles; ++k) {
    SaveFileNameOnDevice(g, file_name, k);
    if (g.Call(compare, found.file_name().Address(), file_name) == 0) slot = static_cast<s32>(k);
  }
  if (slot < 0) {
    g.Call(sym::game::SdkCloseHandle, handle);
    return 0;
  }
  JoinPath(g, path, f.directory().Address(), found.file_name().Address(), FileFindData::kNameSize);
  StorageReadSave(g, self, path, static_cast<u8>(slot));
  return static_cast<u8>(g.Call(sym::game::SdkCloseHandle, handle));
}

namespace {

// Registers the functions under their guest symbols. The find record's reader goes in as its
// by-value form, while the loader above calls ReadSaveFileOf directly.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::StorageWriteSave),
    QV_SYMBOL_ROW(Thiscall, game::StorageReadSave),
    QV_SYMBOL_ROW(Thiscall, game::StorageLoadDeviceSaves),
    QV_SYMBOL_ROW(Thiscall, game::DeviceScreenResetSlots),
    QV_SYMBOL_ROW(Thiscall, game::DeviceScreenReadSaveFile),
};

}  // namespace
}  // namespace qv::game
