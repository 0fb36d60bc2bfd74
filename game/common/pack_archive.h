#pragma once
// The PACK archive layer: one archive mounted under a name prefix serves the engine's file
// reads of names beginning with it, through six slots of the engine's file-function table
// replaced while it is mounted; every other name goes to the functions it displaced.
// A directory running past the archive's end takes only the whole entries the archive holds,
// and a negative directory length fails the mount.

#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kPackMagic = 0x4B434150;  // "PACK"

struct PackEntry : GuestRecord<64> {
  static constexpr u32 kNameSize = 56;
  auto name() const { return Field<u8[kNameSize], 0>(); }
  auto offset() const { return Field<u32, 56>(); }
  auto size() const { return Field<u32, 60>(); }
};

struct PackArchive : GuestRecord<288> {
  auto prefix() const { return Field<u8[260], 0>(); }
  auto handle() const { return Field<u32, 260>(); }
  auto size() const { return Field<u32, 264>(); }
  auto position() const { return Field<u32, 268>(); }
  auto pool() const { return Field<u32, 272>(); }
  auto open_files() const { return Field<s32, 276>(); }
  auto directory() const { return Field<u32, 280>(); }
  auto count() const { return Field<s32, 284>(); }
};

// What the layer's open gives as a file handle.
struct PackFile : GuestRecord<20> {
  auto magic() const { return Field<u32, 0>(); }
  auto archive() const { return Field<u32, 4>(); }
  auto entry() const { return Field<u32, 8>(); }
  auto position() const { return Field<u32, 12>(); }
  auto at_end() const { return Field<u32, 16>(); }
};

// (archive file name, prefix or 0): 1 mounted, 0 not. Without a prefix the name's stem
// and the first character of the image's tail text make it.
u32 PackMount(Env& g, u32 name, u32 prefix);
u32 PackMountByName(Env& g, u32 name);
// 0 while an archive file is open or when nothing is mounted.
u32 PackUnmount(Env& g);

// The file-function table's slots while mounted.
u32 PackOpen(Env& g, u32 name, u32 mode);
s32 PackClose(Env& g, u32 handle);
u32 PackRead(Env& g, u32 buffer, u32 size, u32 count, u32 handle);
u32 PackReadLine(Env& g, u32 buffer, u32 maximum, u32 handle);
// -1 at the end of an archive file.
s32 PackAtEnd(Env& g, u32 handle);
s32 PackSeek(Env& g, u32 handle, s32 offset, u32 origin);

u32 PackSeekRaw(Env& g, Guest<PackArchive> archive, u32 position);
void PackSortDirectory(Env& g, Guest<PackArchive> archive);
// The entry's index, or -1.
s32 PackFindEntry(Env& g, Guest<PackArchive> archive, u32 name);

}  // namespace qv::game
