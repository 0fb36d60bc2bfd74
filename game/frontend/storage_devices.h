#pragma once
// The storage devices of the storage check screen and of the device screen: each keeps nine
// device records (the hard disk and eight memory-unit slots) and its own twin of each
// operation that mounts, measures, searches and unmounts them, and follows insertions and
// removals; and the string widening and narrowing both use.

#include "game/common/guest_frame.h"
#include "game/frontend/backdrop.h"
#include "game/frontend/device_icons.h"
#include "game/frontend/front_end_screen.h"
#include "runtime/guest.h"

namespace qv::game {

// The storage check screen (screen 17).
struct StorageCheckScreen : GuestRecord<1940> {
  static constexpr u32 kDevices = 9;
  auto base() const { return Field<FrontEndScreen, 0>(); }
  // Row 0 holds the prompts' panel.
  auto panels() const { return Field<PanelStrip, 656>(); }
  auto devices() const { return Field<StorageDevice[kDevices], 1464>(); }
  // 1 after a prompt of the first report table, 0 after one of the second; not read.
  auto report_table() const { return Field<u8, 1932>(); }
  // The report codes of the second and the first report table; nothing writes them.
  auto second_report() const { return Field<s8, 1933>(); }
  auto first_report() const { return Field<s8, 1934>(); }
  auto check_state() const { return Field<s8, 1935>(); }
  // The timed message's kind: 0, 1, or 255 after the confirmation message.
  auto message_kind() const { return Field<u8, 1936>(); }
};

// The SDK's saved-game find record: the file find data, the saved game's directory and its
// 16-bit display name, as the device gives them (neither need be terminated).
struct SaveGameFind : GuestRecord<836> {
  static constexpr u32 kDirectorySize = 260;
  static constexpr u32 kNameUnits = 128;
  auto directory() const { return Field<char[kDirectorySize], 320>(); }
  auto display_name() const { return Field<u16[kNameUnits], 580>(); }
};
// The file find data: the found file's name at +44.
struct FileFindData : GuestRecord<320> {
  static constexpr u32 kNameSize = 260;
  auto file_name() const { return Field<char[kNameSize], 44>(); }
};

inline constexpr u8 kDeviceUsable = 1;
inline constexpr u8 kDeviceUnmountFailed = 2;
inline constexpr u8 kDeviceAbsent = 5;
inline constexpr u8 kDeviceMountFailed = 8;
inline constexpr u8 kDeviceMountError = 10;
inline constexpr u8 kDeviceFull = 40;
inline constexpr u32 kLastDevice = 8;
inline constexpr u32 kInvalidHandle = 0xFFFFFFFF;
inline constexpr u32 kSaveFiles = 5;
inline constexpr u32 kSaveFileNameBytes = 12;
inline constexpr u32 kGenericRead = 0x80000000;
inline constexpr u32 kOpenExisting = 3;
// A saved game's directory and a file name, each cut to its field.
inline constexpr u32 kPathBytes = SaveGameFind::kDirectorySize + kSaveFileNameBytes;

// The storage check screen's records. Devices above 8 are refused (0) before any record is
// read.
u8 CheckScreenMountDevice(Env& g, Guest<StorageCheckScreen> self, u8 device);
u32 CheckScreenUnmountDevice(Env& g, Guest<StorageCheckScreen> self, u8 device);
// Usable from 6 free blocks, or below with a save file; the disk stays mounted.
u32 CheckScreenHardDisk(Env& g, Guest<StorageCheckScreen> self);
u32 CheckScreenMemoryUnit(Env& g, Guest<StorageCheckScreen> self, u8 device);
// Only the first saved game is looked at: 1 when one of its five save files opens, by the
// names the writer gives them.
u32 CheckScreenHasSaveGame(Env& g, Guest<StorageCheckScreen> self, u8 device);
void CheckScreenRefreshAll(Env& g, Guest<StorageCheckScreen> self);
// Removals first, then the inserted units' full checks; gives the SDK's answer.
u32 CheckScreenPollChanges(Env& g, Guest<StorageCheckScreen> self);
u32 CheckScreenMarkRemoved(Env& g, Guest<StorageCheckScreen> self, u8 device);

// The device screen's twins: a full unit mounts with its letter, a missing one is left
// unmounted; the disk counts its total less 1 and needs 4 free blocks.
u8 StorageMountDevice(Env& g, Guest<DeviceScreen> self, u8 device);
u8 StorageUnmountDevice(Env& g, Guest<DeviceScreen> self, u8 device);
u32 StorageCheckHardDisk(Env& g, Guest<DeviceScreen> self);
u32 StorageCheckMemoryUnit(Env& g, Guest<DeviceScreen> self, u8 device);
u8 StorageRefreshAll(Env& g, Guest<DeviceScreen> self);
u8 StoragePollChanges(Env& g, Guest<DeviceScreen> self);
u32 StorageMarkRemoved(Env& g, Guest<DeviceScreen> self, u8 device);
u32 StorageHasSaveGame(Env& g, Guest<DeviceScreen> self, u8 device);

// The low byte of each unit through the terminator; gives the terminator's address.
u32 WideToAscii(Env& g, u32 source, u32 destination);
// Each byte sign-extended through the terminator; gives the count of characters.
u32 AsciiToWide(Env& g, u32 source, u32 destination);
// A name the device gave, narrowed into `size` bytes: at most size - 1 characters, then a 0.
void NarrowDeviceName(Env& g, u32 source, u32 source_units, u32 destination, u32 size);

// Into kPathBytes at `path`: the directory, cut to its field, then at most `tail_bytes` of
// `tail`.
void JoinPath(Env& g, u32 path, u32 directory, u32 tail, u32 tail_bytes);
// Save file `file`'s name as it is written on a device: the image's name with every ':'
// (which a device's file names cannot hold) made '_', in kSaveFileNameBytes at `out`, the
// last a 0.
void SaveFileNameOnDevice(Env& g, u32 out, u32 file);
// The root path of the drive: the template with the letter first, 4 bytes at `path`.
void WriteRootPath(Env& g, u32 path, u8 letter);

// Locals handed out below the object word of one guest frame, in order.
class FrameLocals {
 public:
  FrameLocals(Env& g, u32 self, u32 bytes) : frame_(g, self, bytes) {}
  u32 Take(u32 size) {
    used_ += size;
    return frame_.Local(used_, size);
  }

 private:
  GuestFrame frame_;
  u32 used_ = 4;
};

}  // namespace qv::game
