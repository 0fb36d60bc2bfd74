/*
 * Keeps two screens' records of nine storage devices up to date: whether each drive is mounted,
 * what state it is in, its name and its size in 16 KB blocks. A check mounts the drive, fills in
 * the name, measures the space and, when that is short, searches for a save that makes the drive
 * usable all the same. Each screen has its own entry points over shared helpers, and the twins
 * differ in thresholds, in the total they store and in how a full or missing unit is recorded. The
 * mounted flag links the steps: a mount first unmounts a drive whose flag is 1, and unmounting a
 * drive whose flag is 0 does nothing. A refresh resets the records and checks what is present,
 * while a poll applies the reported removals and then the insertions.
 */
#include "game/frontend/storage_devices.h"

#include <array>
#include <optional>

#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/frontend/image_data.h"
#include "symbols/game/frontend.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The SDK's statuses the records tell apart.
constexpr u32 kStatusOutOfMemory = 14;
// Leaves the record's state untouched and gives no letter.
constexpr u32 kStatusAlreadyAssigned = 85;
constexpr u32 kStatusDiskFull = 112;
constexpr u32 kStatusNotConnected = 1167;
constexpr u32 kStatusNoResources = 1450;

constexpr u8 kHardDiskLetter = 'U';
// 16 KB blocks.
constexpr u32 kBlockShift = 14;
// Below these counts of available blocks a drive needs an existing save to count as usable: 6
// blocks are 96 KB, 4 blocks are 64 KB.
constexpr u64 kCheckScreenMinBlocks = 6;
constexpr u64 kDeviceScreenMinBlocks = 4;

// Devices 1 to 8 in the order the masks are handled: port p's slot 0 is bit p, slot 1
// bit p + 16.
constexpr std::array<u32, kLastDevice> kDeviceBits = {0x1, 0x10000, 0x2, 0x20000,
                                                      0x4, 0x40000, 0x8, 0x80000};

// Devices count from 1 here, so the hard disk (0) must be handled before PortOf or SlotOf: the
// unsigned subtraction would wrap. Device 5 is port 2, slot 0, and device 6 is port 2, slot 1.
u32 PortOf(u8 device) {
  return (device - 1u) / 2;
}
u32 SlotOf(u8 device) {
  return (device - 1u) % 2;
}

// The 64-bit byte counts of GetDiskFreeSpaceExA, in blocks.
struct FreeSpace {
  // False when the SDK call failed; the counts are then placeholders of 0, not a measurement of a
  // full drive.
  bool ok;
  u64 available, total, total_free;
};
// The letter must belong to a drive that is mounted now. The shift drops a part block: 100,000
// bytes give 6 blocks, which are 98,304 bytes.
FreeSpace MeasureDrive(Env& g, u32 self, u8 letter) {
  // The size is the sum of the four Takes below, so adding a local means raising it too.
  FrameLocals locals(g, self, 4 + 3 * 8);
  const u32 root = locals.Take(4);
  const u32 available = locals.Take(8);
  const u32 total = locals.Take(8);
  const u32 total_free = locals.Take(8);
  WriteRootPath(g, root, letter);
  if (g.Call(sym::game::SdkGetDiskFreeSpaceExA, root, available, total, total_free) == 0) {
    return {false, 0, 0, 0};
  }
  return {true, g.Load<u64>(available) >> kBlockShift, g.Load<u64>(total) >> kBlockShift,
          g.Load<u64>(total_free) >> kBlockShift};
}

// The hard disk's letter, else XMountMU's status and letter.
struct Mount {
  u32 status;
  u8 letter;
};
Mount MountUnit(Env& g, u32 self, u8 device) {
  // The hard disk needs no SDK mount, and its number has no port or slot.
  if (device == 0) return {0, kHardDiskLetter};
  FrameLocals locals(g, self, 4);
  const u32 letter = locals.Take(4);
  // Cleared first, so the letter reads back as 0 if the call stores none.
  g.Store<u8>(letter, 0);
  const u32 status = g.Call(sym::game::SdkXMountMU, PortOf(device), SlotOf(device), letter);
  return {status, g.Load<u8>(letter)};
}

// Both twins' unmount: 1 when the device is (now) unmounted.
u32 Unmount(Env& g, ArrayRef<StorageDevice, kLastDevice + 1> devices, u8 device) {
  if (device > kLastDevice) return 0;
  const StorageDevice d = devices[device];
  // Already unmounted counts as success: no SDK call, and the state keeps its value. Callers rely
  // on this to unmount again after a save search.
  if (d.mounted() == 0) return 1;
  u32 status = 0;
  // For the hard disk the status stays 0, so its unmount changes the record alone.
  if (device != 0) status = g.Call(sym::game::SdkXUnmountMU, PortOf(device), SlotOf(device));
  // Success overwrites whatever state was there, so a caller that wants another verdict, such as
  // full, has to store it after unmounting.
  d.state() = status == 0 ? kDeviceUsable : kDeviceUnmountFailed;
  // Cleared after a failed call as well, so the next mount does not try the unmount again.
  d.mounted() = 0;
  return status == 0 ? 1 : 0;
}

// The counts are cut to 32 bits, enough for about 64 TB in 16 KB blocks. With total_less 1, a
// drive of 100 blocks is recorded as 99.
void StoreBlocks(const StorageDevice& d, const FreeSpace& space, u32 total_less) {
  d.available_blocks() = static_cast<u32>(space.available);
  d.total_blocks() = static_cast<u32>(space.total) - total_less;
  d.free_blocks() = static_cast<u32>(space.total_free);
}

void NarrowUnitName(Env& g, u32 self, u8 letter, const StorageDevice& d) {
  FrameLocals locals(g, self, 2 * StorageDevice::kNameSize + 2);
  const u32 wide = locals.Take(2 * StorageDevice::kNameSize + 2);
  // An empty name to start with, in case the call writes nothing.
  g.Store<u16>(wide, 0);
  g.Call(sym::game::SdkXMUNameFromDriveLetter, u32{letter}, wide, StorageDevice::kNameSize);
  NarrowDeviceName(g, wide, StorageDevice::kNameSize, d.name().Address(), StorageDevice::kNameSize);
}

// The two screens' records differ only in a full unit (the device screen mounts it with its
// letter) and a missing one (which it leaves unmounted).
enum class Twin { kCheckScreen, kDeviceScreen };
// Gives the letter the caller may go on with; 0 means the drive must not be used, whatever state
// was recorded.
u8 RecordMount(const StorageDevice& d, const Mount& m, Twin twin) {
  const bool device_screen = twin == Twin::kDeviceScreen;
  // Set before the status is known, so a failed mount also counts as mounted and the next mount
  // unmounts first. The missing unit on the device screen is the exception.
  d.mounted() = 1;
  switch (m.status) {
    case 0:
      d.state() = kDeviceUsable;
      return m.letter;
    case kStatusDiskFull:
      d.state() = kDeviceFull;
      // With its letter the device screen can go on to name, measure and search a full unit; the
      // check screen stops at 0.
      return device_screen ? m.letter : 0;
    case kStatusAlreadyAssigned:
      return 0;
    case kStatusNotConnected:
      d.state() = kDeviceAbsent;
      if (device_screen) d.mounted() = 0;
      return 0;
    case kStatusOutOfMemory:
    case kStatusNoResources:
      d.state() = kDeviceMountFailed;
      return 0;
    default:
      d.state() = kDeviceMountError;
      return 0;
  }
}

// A unit mounted (letter not 0), named and measured, its blocks stored (the device screen's
// total less 1); where it fails the state is set and there is no space.
std::optional<FreeSpace> NameAndMeasure(Env& g, u32 self, const StorageDevice& d, u8 letter,
                                        u32 total_less) {
  // Covers each refused mount, so the state RecordMount chose is replaced by this one.
  if (letter == 0) {
    d.state() = kDeviceMountFailed;
    return std::nullopt;
  }
  NarrowUnitName(g, self, letter, d);
  const FreeSpace space = MeasureDrive(g, self, letter);
  if (!space.ok) {
    // The unit is not unmounted on this path; its flag stays 1 and the next mount releases it.
    d.state() = kDeviceAbsent;
    return std::nullopt;
  }
  StoreBlocks(d, space, total_less);
  return space;
}

// Changes the records without any SDK call; names and block counts keep their old values.
void ResetDevices(ArrayRef<StorageDevice, kLastDevice + 1> devices) {
  for (u32 d = 0; d <= kLastDevice; ++d) {
    devices[d].state() = kDeviceAbsent;
    devices[d].mounted() = 0;
  }
}

// Each device of the mask, in the masks' order.
template <class Each>
void ForEachDevice(u32 mask, Each each) {
  // Index i stands for device i + 1, so the hard disk is not visited. Mask 0x20001 gives device 1
  // and then device 4 (port 1, slot 1).
  for (u32 i = 0; i < kLastDevice; ++i) {
    if ((mask & kDeviceBits[i]) != 0) each(static_cast<u8>(i + 1));
  }
}

// XGetDeviceChanges' answer, removals and insertions.
struct Changes {
  u32 result, insertions, removals;
};
Changes DeviceChanges(Env& g, u32 self) {
  FrameLocals locals(g, self, 8);
  const u32 insertions = locals.Take(4);
  const u32 removals = locals.Take(4);
  // Both masks start empty, so nothing is visited if the call leaves them unwritten.
  g.Store<u32>(insertions, 0);
  g.Store<u32>(removals, 0);
  const u32 r = g.Call(sym::game::SdkXGetDeviceChanges, kMemoryUnitType, insertions, removals);
  return {r, g.Load<u32>(insertions), g.Load<u32>(removals)};
}

// The unit is gone, so no SDK unmount is made. The hard disk is refused, and a device already
// absent still gives 1.
u32 MarkRemoved(ArrayRef<StorageDevice, kLastDevice + 1> devices, u8 device) {
  if (device == 0 || device > kLastDevice) return 0;
  devices[device].state() = kDeviceAbsent;
  devices[device].mounted() = 0;
  return 1;
}

}  // namespace

void JoinPath(Env& g, u32 path, u32 directory, u32 tail, u32 tail_bytes) {
  GuestStrncpy(g, path, directory, SaveGameFind::kDirectorySize - 1);
  // A source that fills the count is copied without a terminator, so the last byte is set by hand:
  // a directory of 260 characters keeps 259.
  g.Store<u8>(path + SaveGameFind::kDirectorySize - 1, 0);
  // One byte is kept for the terminator that the append writes. After 259 directory characters the
  // room is 272 - 1 - 259 = 12, enough for the 11 bytes of a save file name.
  const u32 room = kPathBytes - 1 - GuestStrlen(g, path);
  GuestStrncat(g, path, tail, tail_bytes < room ? tail_bytes : room);
}

// The names are a table of 12-byte entries, so file 2 starts at offset 24. All 11 bytes are
// copied, even past an early 0, and the twelfth is the terminator.
void SaveFileNameOnDevice(Env& g, u32 out, u32 file) {
  for (u32 i = 0; i + 1 < kSaveFileNameBytes; ++i) {
    const u8 c = g.Load<u8>(kSaveFileNames + kSaveFileNameBytes * file + i);
    g.Store<u8>(out + i, c == ':' ? '_' : c);
  }
  g.Store<u8>(out + kSaveFileNameBytes - 1, 0);
}

void WriteRootPath(Env& g, u32 path, u8 letter) {
  // The whole word goes first; stored after the letter, it would overwrite it.
  g.Store<u32>(path, g[kDriveTemplate]);
  g.Store<u8>(path, letter);
}

// Has no bound: the source must be terminated, and the destination needs a byte for each unit and
// for the terminator.
u32 WideToAscii(Env& g, u32 source, u32 destination) {
  for (u32 i = 0;; ++i) {
    const u16 unit = g.Load<u16>(source + 2 * i);
    g.Store<u8>(destination + i, static_cast<u8>(unit));
    // Tests the whole unit, not the byte stored: 0x0100 writes a 0 byte and copying goes on.
    if (unit == 0) return destination + i;
  }
}

// The two strings must not overlap, as each write covers two bytes and would overtake the reading.
// Byte 0xE9 becomes 0xFFE9, which WideToAscii turns back into 0xE9.
u32 AsciiToWide(Env& g, u32 source, u32 destination) {
  u32 n = 0;
  for (;; ++n) {
    const s8 c = g.Load<s8>(source + n);
    if (c == 0) break;
    g.Store<u16>(destination + 2 * n, static_cast<u16>(static_cast<s16>(c)));
  }
  g.Store<u16>(destination + 2 * n, 0);
  return n;
}

// Two bounds, because the source may lack a terminator. The size must be at least 1, since the
// closing 0 is written in any case.
void NarrowDeviceName(Env& g, u32 source, u32 source_units, u32 destination, u32 size) {
  u32 i = 0;
  for (; i + 1 < size && i < source_units; ++i) {
    const u16 unit = g.Load<u16>(source + 2 * i);
    if (unit == 0) break;
    g.Store<u8>(destination + i, static_cast<u8>(unit));
  }
  g.Store<u8>(destination + i, 0);
}

// The storage check screen's records.

u8 CheckScreenMountDevice(Env& g, Guest<StorageCheckScreen> self, u8 device) {
  if (device > kLastDevice) return 0;
  const StorageDevice d = g[self].devices()[device];
  // The unmount's answer is ignored: the flag is 0 afterwards either way, and the mount goes
  // ahead.
  if (d.mounted() == 1) CheckScreenUnmountDevice(g, self, device);
  return RecordMount(d, MountUnit(g, self.address, device), Twin::kCheckScreen);
}

u32 CheckScreenUnmountDevice(Env& g, Guest<StorageCheckScreen> self, u8 device) {
  return Unmount(g, g[self].devices(), device);
}

u32 CheckScreenHardDisk(Env& g, Guest<StorageCheckScreen> self) {
  const StorageDevice d = g[self].devices()[0];
  const u8 letter = CheckScreenMountDevice(g, self, 0);
  if (letter == 0) {
    d.state() = kDeviceMountFailed;
    return 0;
  }
  GuestStrcpy(g, d.name().Address(), kEmptyPathText);
  const FreeSpace space = MeasureDrive(g, self.address, letter);
  if (!space.ok) return 0;
  StoreBlocks(d, space, 0);
  // With enough blocks the disk is left with its flag at 1; the save search below ends by
  // unmounting and leaves it at 0.
  if (space.available >= kCheckScreenMinBlocks) return 1;
  if (CheckScreenHasSaveGame(g, self, 0) != 0) {
    d.state() = kDeviceUsable;
    return 1;
  }
  d.state() = kDeviceFull;
  return 0;
}

u32 CheckScreenMemoryUnit(Env& g, Guest<StorageCheckScreen> self, u8 device) {
  if (device > kLastDevice) return 0;
  const StorageDevice d = g[self].devices()[device];
  const auto space = NameAndMeasure(g, self.address, d, CheckScreenMountDevice(g, self, device), 0);
  if (!space) return 0;
  if (space->available < kCheckScreenMinBlocks) {
    // The search mounts the unit itself, so this mount is given up first.
    CheckScreenUnmountDevice(g, self, device);
    if (CheckScreenHasSaveGame(g, self, device) == 0) {
      // Stored after the search, whose own mount and unmount change the state.
      d.state() = kDeviceFull;
      return 0;
    }
    d.state() = kDeviceUsable;
  }
  // After a successful search the unit is already unmounted, and this gives 1 without another SDK
  // call.
  if (CheckScreenUnmountDevice(g, self, device) != 1) return 0;
  d.state() = kDeviceUsable;
  return 1;
}

// Mounts and unmounts for itself, so callers must store their final state afterwards and mount
// again if they still need the drive.
u32 CheckScreenHasSaveGame(Env& g, Guest<StorageCheckScreen> self, u8 device) {
  const u8 letter = CheckScreenMountDevice(g, self, device);
  if (letter == 0) return 0;
  FrameLocals locals(g, self.address, 4 + SaveGameFind::kSize + kPathBytes + kSaveFileNameBytes);
  const u32 root = locals.Take(4);
  const u32 find = locals.Take(SaveGameFind::kSize);
  const u32 path = locals.Take(kPathBytes);
  const u32 file_name = locals.Take(kSaveFileNameBytes);
  WriteRootPath(g, root, letter);
  const u32 handle = g.Call(sym::game::SdkXFindFirstSaveGame, root, find);
  if (handle == kInvalidHandle) {
    CheckScreenUnmountDevice(g, self, device);
    return 0;
  }
  const SaveGameFind f = g[Guest<SaveGameFind>{find}];
  u32 count = 0;
  for (u32 i = 0; i < kSaveFiles; ++i) {
    SaveFileNameOnDevice(g, file_name, i);
    // No separator is added between the two, so the directory has to end with one.
    JoinPath(g, path, f.directory().Address(), file_name, kSaveFileNameBytes - 1);
    // Opens existing files for reading, so the search creates nothing on the device.
    const u32 file =
        g.Call(sym::game::SdkCreateFile, path, kGenericRead, 0u, 0u, kOpenExisting, 0u, 0u);
    if (file != kInvalidHandle) {
      ++count;
      g.Call(sym::game::SdkCloseHandle, file);
    }
  }
  // Closed before the unmount, so no search is left open on a drive that is going away.
  g.Call(sym::game::SdkXFindClose, handle);
  CheckScreenUnmountDevice(g, self, device);
  return count != 0 ? 1 : 0;
}

void CheckScreenRefreshAll(Env& g, Guest<StorageCheckScreen> self) {
  // The mask names just the units present; the reset is what leaves the other slots absent.
  ResetDevices(g[self].devices());
  CheckScreenHardDisk(g, self);
  const u32 mask = g.Call(sym::game::SdkXGetDevices, kMemoryUnitType);
  ForEachDevice(mask, [&](u8 d) { CheckScreenMemoryUnit(g, self, d); });
}

u32 CheckScreenPollChanges(Env& g, Guest<StorageCheckScreen> self) {
  const Changes c = DeviceChanges(g, self.address);
  if (c.result != 0) {
    // Removals go first so that a unit in both masks, pulled out and put back, ends with a fresh
    // check and not as absent.
    ForEachDevice(c.removals, [&](u8 d) { CheckScreenMarkRemoved(g, self, d); });
    ForEachDevice(c.insertions, [&](u8 d) { CheckScreenMemoryUnit(g, self, d); });
  }
  return c.result;
}

u32 CheckScreenMarkRemoved(Env& g, Guest<StorageCheckScreen> self, u8 device) {
  return MarkRemoved(g[self].devices(), device);
}

// The device screen's twins.

u8 StorageMountDevice(Env& g, Guest<DeviceScreen> self, u8 device) {
  if (device > kLastDevice) return 0;
  const StorageDevice d = g[self].devices()[device];
  if (d.mounted() == 1) StorageUnmountDevice(g, self, device);
  return RecordMount(d, MountUnit(g, self.address, device), Twin::kDeviceScreen);
}

u8 StorageUnmountDevice(Env& g, Guest<DeviceScreen> self, u8 device) {
  return static_cast<u8>(Unmount(g, g[self].devices(), device));
}

u32 StorageCheckHardDisk(Env& g, Guest<DeviceScreen> self) {
  const StorageDevice d = g[self].devices()[0];
  u32 result = 0;
  const u8 letter = StorageMountDevice(g, self, 0);
  if (letter == 0) {
    d.state() = kDeviceMountFailed;
  } else {
    GuestStrcpy(g, d.name().Address(), kEmptyPathText);
    const FreeSpace space = MeasureDrive(g, self.address, letter);
    if (space.ok) {
      StoreBlocks(d, space, 1);
      result = 1;
      if (space.available < kDeviceScreenMinBlocks) {
        if (StorageHasSaveGame(g, self, 0) != 0) {
          d.state() = kDeviceUsable;
        } else {
          d.state() = kDeviceFull;
          result = 0;
        }
      }
    }
  }
  // Unmounting a disk that is still mounted sets its state to usable. After a search the flag is
  // already 0, so a full state stored above survives.
  StorageUnmountDevice(g, self, 0);
  return result;
}

u32 StorageCheckMemoryUnit(Env& g, Guest<DeviceScreen> self, u8 device) {
  if (device > kLastDevice) return 0;
  const StorageDevice d = g[self].devices()[device];
  const auto space = NameAndMeasure(g, self.address, d, StorageMountDevice(g, self, device), 1);
  if (!space) return 0;
  if (space->available < kDeviceScreenMinBlocks) {
    StorageUnmountDevice(g, self, device);
    const u32 saved = StorageHasSaveGame(g, self, device);
    d.state() = kDeviceUsable;
    if (saved == 0) return 0;
  }
  if (StorageUnmountDevice(g, self, device) != 1) return 0;
  d.state() = kDeviceUsable;
  return 1;
}

u8 StorageRefreshAll(Env& g, Guest<DeviceScreen> self) {
  ResetDevices(g[self].devices());
  StorageCheckHardDisk(g, self);
  const u32 mask = g.Call(sym::game::SdkXGetDevices, kMemoryUnitType);
  ForEachDevice(mask, [&](u8 d) { StorageCheckMemoryUnit(g, self, d); });
  return 1;
}

u8 StoragePollChanges(Env& g, Guest<DeviceScreen> self) {
  const Changes c = DeviceChanges(g, self.address);
  // The answer is 1 with or without changes, so it does not tell the caller which it was.
  if (c.result == 0) return 1;
  ForEachDevice(c.removals, [&](u8 d) { StorageMarkRemoved(g, self, d); });
  ForEachDevice(c.insertions, [&](u8 d) { StorageCheckMemoryUnit(g, self, d); });
  return 1;
}

u32 StorageMarkRemoved(Env& g, Guest<DeviceScreen> self, u8 device) {
  return MarkRemoved(g[self].devices(), device);
}

// Any saved game counts here: the files inside it are not opened, unlike in the check screen's
// search.
u32 StorageHasSaveGame(Env& g, Guest<DeviceScreen> self, u8 device) {
  const u8 letter = StorageMountDevice(g, self, device);
  if (letter == 0) return 0;
  FrameLocals locals(g, self.address, 4 + SaveGameFind::kSize);
  const u32 root = locals.Take(4);
  const u32 find = locals.Take(SaveGameFind::kSize);
  WriteRootPath(g, root, letter);
  const u32 handle = g.Call(sym::game::SdkXFindFirstSaveGame, root, find);
  // The handle is closed while the unit is still mounted; below, its value is just compared.
  if (handle != kInvalidHandle) g.Call(sym::game::SdkXFindClose, handle);
  StorageUnmountDevice(g, self, device);
  return handle != kInvalidHandle ? 1 : 0;
}

namespace {

// Ties each function to its symbol and calling convention: Thiscall for those taking a screen,
// Cdecl for the two text conversions.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenMountDevice),
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenUnmountDevice),
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenHardDisk),
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenMemoryUnit),
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenHasSaveGame),
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenRefreshAll),
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenPollChanges),
    QV_SYMBOL_ROW(Thiscall, game::CheckScreenMarkRemoved),
    QV_SYMBOL_ROW(Cdecl, game::WideToAscii),
    QV_SYMBOL_ROW(Thiscall, game::StorageMountDevice),
    QV_SYMBOL_ROW(Thiscall, game::StorageUnmountDevice),
    QV_SYMBOL_ROW(Thiscall, game::StorageCheckHardDisk),
    QV_SYMBOL_ROW(Thiscall, game::StorageCheckMemoryUnit),
    QV_SYMBOL_ROW(Thiscall, game::StorageRefreshAll),
    QV_SYMBOL_ROW(Thiscall, game::StoragePollChanges),
    QV_SYMBOL_ROW(Thiscall, game::StorageMarkRemoved),
    QV_SYMBOL_ROW(Thiscall, game::StorageHasSaveGame),
    QV_SYMBOL_ROW(Cdecl, game::AsciiToWide),
};

}  // namespace
}  // namespace qv::game
