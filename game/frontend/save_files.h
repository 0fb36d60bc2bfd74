#pragma once
// The game's save files on the device screen's devices: one saved game per save slot, a
// 1,628-byte record and its 20-byte signature; writing one, reading and checking one into
// its slot, loading every saved game of a device, and resetting the five slots.
// A trailer of another length is refused unread, a saved game's name that gives no slot marks
// nothing, and the player's name gives at most 10 characters.

#include <cstddef>
#include <utility>

#include "game/frontend/storage_devices.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kSaveSignatureBytes = 20;
inline constexpr u8 kBadSlot = 0xFF;

// The slot's old saved game (its name's second-to-last character "1" + slot) is deleted
// first; gives 1 once written and unmounted, 0 or 0xFF on failure.
u8 StorageWriteSave(Env& g, Guest<DeviceScreen> self, u8 device, u8 slot, u32 data);
// Valid (1) only for a file of the record and exactly the signature's bytes, matching;
// else the slot is marked bad (0xFF), the result 0 when the record could not be read and
// 0xFF otherwise.
u8 StorageReadSave(Env& g, Guest<DeviceScreen> self, u32 path, u8 slot);
// 0 when every saved game was read, 0xFF when one was not, 1 when the device has none.
u8 StorageLoadDeviceSaves(Env& g, Guest<DeviceScreen> self, u8 device);
// Each slot filled with its index, not in use, named by the image's format; gives 1.
u32 DeviceScreenResetSlots(Env& g, Guest<DeviceScreen> self, u32 unused);
// Reads the save file of the saved game whose find record lies at `find`.
u8 ReadSaveFileOf(Env& g, Guest<DeviceScreen> self, Guest<SaveGameFind> find);

// The find record passed by value: its 209 stack words, read where they lie.
template <size_t>
using StackWord = u32;
template <class Words>
struct ByValueFind;
template <size_t... I>
struct ByValueFind<std::index_sequence<I...>> {
  static u8 Read(Env& g, const kernel::Args& args, Guest<DeviceScreen> self, StackWord<I>...) {
    return ReadSaveFileOf(g, self, Guest<SaveGameFind>{args.Address(0)});
  }
};
inline constexpr auto& DeviceScreenReadSaveFile =
    ByValueFind<std::make_index_sequence<SaveGameFind::kSize / 4>>::Read;

}  // namespace qv::game
