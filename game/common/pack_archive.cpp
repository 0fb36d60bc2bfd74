/*
 * Lets files inside one mounted archive be opened and read through the engine's own file-function
 * table. PackMount reads and sorts the directory with the engine's functions still in place, then
 * saves the table and puts six replacements in it. PackOpen hands out a record that begins with
 * the archive's magic word; the other replacements know their handles by that word and pass the
 * rest to the saved functions. Open files share one archive handle, so a read first moves it to
 * the file's place. PackUnmount refuses while files are open, then restores the table and frees
 * the archive.
 */
#include "game/common/pack_archive.h"

#include <array>

#include "engine/core/file_functions.h"
#include "engine/core/string_functions.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/core.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/common.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kFileRecordSize = 20;
constexpr u32 kFileRecordsPerBlock = 10;
constexpr u32 kHeaderWords = 3;
constexpr u32 kSeekStart = 0;
constexpr u32 kSeekEnd = 2;
constexpr u8 kBackslash = '\\';

// The file-function table's words, in order, and the six slots the layer takes over.
constexpr u32 kTableWords = 11;
struct Replacement {
  u32 offset;
  u32 function;
};
constexpr std::array<Replacement, 6> kReplacements{{
    {0x04, sym::game::PackOpen.address},
    {0x08, sym::game::PackClose.address},
    {0x0C, sym::game::PackRead.address},
    {0x14, sym::game::PackReadLine.address},
    {0x1C, sym::game::PackAtEnd.address},
    {0x20, sym::game::PackSeek.address},
}};

Ref<u32> State(const Env& g) {
  return {g.mem, kPackState};
}

// Meaningful once a mount has reached its end, where the words are copied; PackUnmount checks for
// that before it calls through here.
FileFunctions Saved(const Env& g) {
  return g[Guest<FileFunctions>{kPackSavedFileFunctions}];
}

PackEntry Entry(const Env& g, const PackArchive& archive, s32 index) {
  return g[Guest<PackEntry>{archive.directory() + static_cast<u32>(index) * PackEntry::kSize}];
}

u8 Separator(Env& g) {
  return static_cast<u8>(g.Call(sym::game::GetPathSeparator));
}

// The archive file behind a handle the table was given, or none.
bool IsPackFile(const Env& g, u32 handle) {
  return handle != 0 && g.Load<u32>(handle) == kPackMagic;
}

// Moves the archive to where the file's next byte is.
void PositionArchive(Env& g, const PackFile& file) {
  const PackArchive archive = g[Guest<PackArchive>{file.archive()}];
  const PackEntry entry = g[Guest<PackEntry>{file.entry()}];
  // An entry at offset 12 read up to 5 continues at 17. The remembered archive position spares a
  // seek when the last read, of this file or another, ended just there.
  const u32 target = file.position() + entry.offset();
  if (target != archive.position()) PackSeekRaw(g, PointerTo(archive), target);
}

// A position past the entry's end (left by a seek) has nothing more to read.
bool PastEnd(const Env& g, const PackFile& file) {
  // Standing exactly at the end is not past it: the read that follows sets the flag itself.
  if (file.position() <= g[Guest<PackEntry>{file.entry()}].size()) return false;
  file.at_end() = 1;
  return true;
}

// Normalises an entry's name, without a leading separator; 0 when that fails.
u32 ProbeName(Env& g, const PackEntry& entry, u32& block) {
  // The caller releases block and not the result, which may point one byte into it.
  block = g.Call(sym::game::NormalizePath, entry.name().Address());
  if (block == 0) return 0;
  return g.Load<u8>(block) == Separator(g) ? block + 1 : block;
}

}  // namespace

u32 PackMount(Env& g, u32 name, u32 prefix) {
  if (State(g) != 0) return 0;
  const u32 table_address = g.Call(sym::game::FileFunctionsGet);
  if (table_address == 0) return 0;
  const FileFunctions table = g[Guest<FileFunctions>{table_address}];
  const MemoryFunctions memory = EngineMemory(g);
  const StringFunctions strings = EngineStrings(g);
  const u32 archive_address = g.Call(memory.allocate(), PackArchive::kSize);
  // Recorded before the later steps that can fail, because PackUnmount finds the archive through
  // this word when it cleans up after them.
  State(g) = archive_address;
  if (archive_address == 0) return 0;
  const PackArchive archive = g[Guest<PackArchive>{archive_address}];

  const u32 prefix_text = archive.prefix().Address();
  if (prefix != 0) {
    g.Call(strings.copy(), prefix_text, prefix);
  } else {
    g.Call(strings.copy(), prefix_text, name);
    // Cuts at the last dot, so data.pak gives data, and one character is then appended to it. A
    // name without a dot is kept whole.
    const u32 dot = g.Call(strings.find_last(), prefix_text, u32{'.'});
    if (dot != 0) g.Store<u8>(dot, 0);
    g.Call(strings.append_limited(), prefix_text, kPackPrefixTail, 1);
  }

  // PackUnmount releases what is nonzero in these fields, so they are cleared before the first
  // failure that calls it.
  archive.handle() = 0;
  archive.size() = 0;
  archive.position() = 0;
  archive.pool() = g.Call(sym::game::FixedPoolCreate, kFileRecordSize, kFileRecordsPerBlock, 0);
  archive.open_files() = 0;
  archive.directory() = 0;
  archive.count() = 0;

  const u32 handle = g.Call(table.open(), name, kPackOpenMode);
  archive.handle() = handle;
  if (handle == 0) {
    PackUnmount(g);
    return 0;
  }
  g.Call(table.seek(), handle, 0, kSeekEnd);
  archive.size() = static_cast<u32>(g.Call(table.position(), handle));
  g.Call(table.seek(), handle, 0, kSeekStart);

  u32 directory_offset = 0;
  u32 directory_length = 0;
  {
    GuestFrame frame(g, 0, 4 * kHeaderWords);
    const u32 header = frame.Local(4 * kHeaderWords + 4, 4 * kHeaderWords);
    for (u32 i = 0; i < kHeaderWords; ++i) {
      g.Call(table.read(), header + 4 * i, 1, 4, handle);
      g.Call(sym::game::MemFromLittleEndian32, header + 4 * i, 4);
      if (i == 0 && g.Load<u32>(header) != kPackMagic) {
        PackUnmount(g);
        return 0;
      }
    }
    directory_offset = g.Load<u32>(header + 4);
    directory_length = g.Load<u32>(header + 8);
  }

  // Signed division drops the fraction toward zero: 255 gives 3 entries, -1 gives 0, and the
  // negative test below is met from -64 down.
  s32 count = static_cast<s32>(directory_length) / static_cast<s32>(PackEntry::kSize);
  // A negative length asks for more memory than there is, as a failed allocation does. A
  // directory running past the archive's end is read up to its last whole entry, so it
  // takes no more entries than the archive holds after the directory's start.
  if (count < 0) {
    PackUnmount(g);
    return 0;
  }
  // The comparison keeps the subtraction from wrapping when the directory starts past the end.
  // Capping by room also keeps count * 64 within the archive's size, so the product below cannot
  // overflow.
  const u32 room = directory_offset < archive.size()
                       ? (archive.size() - directory_offset) / PackEntry::kSize
                       : 0;
  if (static_cast<u32>(count) > room) count = static_cast<s32>(room);
  const u32 directory = g.Call(memory.allocate(), static_cast<u32>(count) * PackEntry::kSize);
  archive.directory() = directory;
  if (directory == 0) {
    PackUnmount(g);
    return 0;
  }

  const u8 separator = Separator(g);
  PackSeekRaw(g, PointerTo(archive), directory_offset);
  // The count in the archive is itself the loop counter, so a break leaves it at the number of
  // entries read whole.
  for (archive.count() = 0; archive.count() < count; archive.count() = archive.count() + 1) {
    const PackEntry entry = Entry(g, archive, archive.count());
    // A directory cut short ends with the last whole entry.
    if (g.Call(table.read(), entry.Address(), 1, PackEntry::kSize, handle) != PackEntry::kSize)
      break;
    g.Call(sym::game::MemFromLittleEndian32, entry.offset().Address(), 8);
    // A name filling its field would run into the numbers after it.
    entry.name()[PackEntry::kNameSize - 1] = 0;
    for (u32 i = 0; i < PackEntry::kNameSize && entry.name()[i] != 0; ++i) {
      const u8 c = entry.name()[i];
      if (separator == '/' && c == kBackslash) entry.name()[i] = '/';
      if (separator == kBackslash && c == '/') entry.name()[i] = kBackslash;
    }
  }

  PackSortDirectory(g, PointerTo(archive));

  // Saving must come before replacing. In the other order the saved words would be this layer's
  // own functions, and passing on a foreign handle would call itself without end.
  for (u32 i = 0; i < kTableWords; ++i) {
    g.Store<u32>(kPackSavedFileFunctions + 4 * i, g.Load<u32>(table_address + 4 * i));
  }
  for (const Replacement& r : kReplacements) g.Store<u32>(table_address + r.offset, r.function);
  g.Store<u32>(kPackHooksInstalled, 1);
  return 1;
}

u32 PackMountByName(Env& g, u32 name) {
  return PackMount(g, name, 0);
}

u32 PackUnmount(Env& g) {
  const u32 archive_address = State(g);
  if (archive_address == 0) return 0;
  const PackArchive archive = g[Guest<PackArchive>{archive_address}];
  // Open files hold the addresses of the archive and of an entry in its directory, both freed
  // below.
  if (archive.open_files() != 0) return 0;
  const u32 table_address = g.Call(sym::game::FileFunctionsGet);
  // Stays 1 after the first mount that succeeds, as nothing below clears it. A later mount that
  // fails partway comes here with the words saved by the earlier one and writes them back.
  const bool hooked = g.Load<u32>(kPackHooksInstalled) != 0;
  if (hooked && table_address != 0) {
    for (u32 i = 0; i < kTableWords; ++i) {
      g.Store<u32>(table_address + 4 * i, g.Load<u32>(kPackSavedFileFunctions + 4 * i));
    }
  }
  const MemoryFunctions memory = EngineMemory(g);
  if (archive.directory() != 0) g.Call(memory.free(), u32{archive.directory()});
  archive.directory() = 0;
  archive.count() = 0;
  if (archive.handle() != 0) {
    // Before any mount has taken the table, its saved words are not functions yet.
    const GuestFn<s32(u32)> close =
        hooked ? Saved(g).close() : g[Guest<FileFunctions>{table_address}].close();
    g.Call(close, u32{archive.handle()});
  }
  archive.handle() = 0;
  if (archive.pool() != 0) g.Call(sym::game::FixedPoolDestroy, u32{archive.pool()});
  g.Call(memory.free(), archive_address);
  State(g) = 0;
  return 1;
}

u32 PackOpen(Env& g, u32 name, u32 mode) {
  const u32 archive_address = State(g);
  if (archive_address != 0) {
    const PackArchive archive = g[Guest<PackArchive>{archive_address}];
    const StringFunctions strings = EngineStrings(g);
    const u32 prefix = archive.prefix().Address();
    const u32 prefix_length = g.Call(strings.length(), prefix);
    if (g.Call(strings.length(), name) >= prefix_length &&
        GuestStrncmp(g, name, prefix, prefix_length) == 0) {
      const s32 index = PackFindEntry(g, PointerTo(archive), name + prefix_length);
      if (index != -1) {
        const MemoryFunctions memory = EngineMemory(g);
        const u32 record = archive.pool() != 0
                               ? g.Call(memory.pool_allocate(), Guest<FixedPool>{archive.pool()})
                               : g.Call(memory.allocate(), kFileRecordSize);
        if (record != 0) {
          const PackFile file = g[Guest<PackFile>{record}];
          file.magic() = kPackMagic;
          file.archive() = archive_address;
          file.entry() = Entry(g, archive, index).Address();
          file.position() = 0;
          file.at_end() = 0;
          archive.open_files() = archive.open_files() + 1;
          return record;
        }
      }
    }
  }
  return g.Call(Saved(g).open(), name, mode);
}

s32 PackClose(Env& g, u32 handle) {
  if (!IsPackFile(g, handle)) return g.Call(Saved(g).close(), handle);
  const PackFile file = g[Guest<PackFile>{handle}];
  const PackArchive archive = g[Guest<PackArchive>{file.archive()}];
  archive.open_files() = archive.open_files() - 1;
  const MemoryFunctions memory = EngineMemory(g);
  // The pool field does not change between mount and unmount, so the same test as in PackOpen
  // returns the record to where it came from. The archive's handle stays open for other files.
  if (archive.pool() != 0) {
    g.Call(memory.pool_free(), Guest<FixedPool>{archive.pool()}, handle);
  } else {
    g.Call(memory.free(), handle);
  }
  return 0;
}

u32 PackRead(Env& g, u32 buffer, u32 size, u32 count, u32 handle) {
  if (!IsPackFile(g, handle)) return g.Call(Saved(g).read(), buffer, size, count, handle);
  const PackFile file = g[Guest<PackFile>{handle}];
  // Once set, the flag holds until the file is opened anew; PackSeek does not clear it.
  if (file.at_end() != 0) return 0;
  PositionArchive(g, file);
  if (PastEnd(g, file)) return 0;
  const PackArchive archive = g[Guest<PackArchive>{file.archive()}];
  const PackEntry entry = g[Guest<PackEntry>{file.entry()}];
  const u32 remaining = entry.size() - file.position();
  u32 n = size * count;
  // Asks for one byte more than remains when the request allows. In a file of 5 read up to 3, a
  // request for 100 becomes 3; the third byte takes the position to 6, got is cut to 2 and the end
  // flag is set. A request for exactly the remaining bytes sets it too.
  if (n > remaining + 1) n = remaining + 1;
  u32 got = g.Call(Saved(g).read(), buffer, 1, n, u32{archive.handle()});
  archive.position() = archive.position() + got;
  file.position() = file.position() + got;
  if (file.position() >= entry.size()) {
    got -= file.position() - entry.size();
    file.at_end() = 1;
  }
  return got;
}

u32 PackReadLine(Env& g, u32 buffer, u32 maximum, u32 handle) {
  if (!IsPackFile(g, handle)) return g.Call(Saved(g).read_line(), buffer, maximum, handle);
  const PackFile file = g[Guest<PackFile>{handle}];
  if (file.at_end() != 0) return 0;
  PositionArchive(g, file);
  if (PastEnd(g, file)) return 0;
  const PackArchive archive = g[Guest<PackArchive>{file.archive()}];
  const PackEntry entry = g[Guest<PackEntry>{file.entry()}];
  const u32 remaining = entry.size() - file.position();
  u32 n = static_cast<s32>(maximum) < 0 ? 0 : maximum;
  if (n > remaining + 1) n = remaining + 1;
  if (g.Call(Saved(g).read_line(), buffer, n, u32{archive.handle()}) == 0) {
    file.at_end() = 1;
    return 0;
  }
  // Positions advance by the measured length before the line ending is shortened: "line one" with
  // CR LF moves them by 10, though the caller sees 9 characters.
  u32 length = g.Call(EngineStrings(g).length(), buffer);
  archive.position() = archive.position() + length;
  file.position() = file.position() + length;
  if (file.position() >= entry.size()) {
    length -= file.position() - entry.size();
    g.Store<u8>(buffer + length, 0);
    file.at_end() = 1;
  }
  // The length test keeps a line of one character from being looked at before the buffer's start.
  if (length >= 2 && g.Load<u8>(buffer + length - 2) == '\r' &&
      g.Load<u8>(buffer + length - 1) == '\n') {
    g.Store<u8>(buffer + length - 2, '\n');
    g.Store<u8>(buffer + length - 1, 0);
  }
  return buffer;
}

s32 PackAtEnd(Env& g, u32 handle) {
  if (!IsPackFile(g, handle)) return g.Call(Saved(g).end_test(), handle);
  return g[Guest<PackFile>{handle}].at_end() != 0 ? -1 : 0;
}

s32 PackSeek(Env& g, u32 handle, s32 offset, u32 origin) {
  if (!IsPackFile(g, handle)) return g.Call(Saved(g).seek(), handle, offset, origin);
  const PackFile file = g[Guest<PackFile>{handle}];
  const PackArchive archive = g[Guest<PackArchive>{file.archive()}];
  const PackEntry entry = g[Guest<PackEntry>{file.entry()}];
  const u32 by = static_cast<u32>(offset);
  u32 l = 0;
  // For origins 0 and 2, l is a place in the archive: with an entry of size 5 at offset 12, origin
  // 2 and offset 0 give 17, and the file's position becomes 5. For origin 1 it stays a distance.
  // Another origin returns 1 with nothing changed.
  switch (origin) {
    case 0:
      l = by + entry.offset();
      break;
    case 1:
      l = by;
      break;
    case 2:
      l = entry.size() + entry.offset() + by;
      break;
    default:
      return 1;
  }
  // The limit is the archive's last byte and not the entry's, so a file's position can go beyond
  // its entry; PastEnd answers that at the next read.
  if (l > archive.size() - 1) l = archive.size() - 1;
  if (origin == 1) {
    archive.position() = archive.position() + l;
    file.position() = file.position() + l;
  } else {
    archive.position() = l;
    file.position() = l - entry.offset();
  }
  return g.Call(Saved(g).seek(), u32{archive.handle()}, static_cast<s32>(l),
                origin == 1 ? kSeekFromCurrent : kSeekStart);
}

u32 PackSeekRaw(Env& g, Guest<PackArchive> archive_pointer, u32 position) {
  // While the layer is installed the table's seek slot is PackSeek, which passes a handle without
  // the magic word on to the saved seek. The result here is 1 for success, the reverse of the
  // table's seek.
  const u32 table_address = g.Call(sym::game::FileFunctionsGet);
  if (table_address == 0 || archive_pointer.address == 0) return 0;
  const PackArchive archive = g[archive_pointer];
  if (archive.handle() == 0) return 0;
  if (position > archive.size() - 1) position = archive.size() - 1;
  const FileFunctions table = g[Guest<FileFunctions>{table_address}];
  if (g.Call(table.seek(), u32{archive.handle()}, static_cast<s32>(position), kSeekStart) != 0)
    return 0;
  archive.position() = position;
  return 1;
}

void PackSortDirectory(Env& g, Guest<PackArchive> archive_pointer) {
  const PackArchive archive = g[archive_pointer];
  const auto compare = EngineStrings(g).compare();
  // Each pass carries the greatest name among 0 to n to place n, and a pass without a swap ends
  // the work. Whole entries move, so an entry address held by a PackFile would not survive a sort;
  // PackMount runs it before any file is open.
  for (s32 n = archive.count() - 1; n >= 1; --n) {
    bool swapped = false;
    for (s32 j = 1; j <= n; ++j) {
      const PackEntry a = Entry(g, archive, j - 1);
      const PackEntry b = Entry(g, archive, j);
      if (g.Call(compare, a.name().Address(), b.name().Address()) <= 0) continue;
      std::array<u8, PackEntry::kSize> held;
      for (u32 i = 0; i < PackEntry::kSize; ++i) held[i] = g.Load<u8>(a.Address() + i);
      GuestMemcpy(g, a.Address(), b.Address(), PackEntry::kSize);
      for (u32 i = 0; i < PackEntry::kSize; ++i) g.Store<u8>(b.Address() + i, held[i]);
      swapped = true;
    }
    if (!swapped) break;
  }
}

s32 PackFindEntry(Env& g, Guest<PackArchive> archive_pointer, u32 name) {
  if (archive_pointer.address == 0) return -1;
  const PackArchive archive = g[archive_pointer];
  if (archive.handle() == 0 || archive.directory() == 0 || archive.count() <= 0) return -1;
  const auto compare = EngineStrings(g).compare();
  s32 lo = 0;
  s32 hi = archive.count() - 1;
  s32 mid = hi >> 1;
  for (;;) {
    u32 block = 0;
    const u32 probe = ProbeName(g, Entry(g, archive, mid), block);
    // A name that cannot be normalised counts as coming before the one sought, so the search moves
    // on to higher entries.
    const s32 order = probe != 0 ? g.Call(compare, name, probe) : 1;
    g.Call(sym::game::ReleaseIfSet, block);
    if (order == 0) return mid;
    // On the one entry left, the name also matches when the entry's name merely begins with it:
    // alp finds alpha.txt. The entry is normalised again because its block has just been released.
    if (lo == hi) {
      const u32 last = ProbeName(g, Entry(g, archive, mid), block);
      const bool prefix_match = last != 0 && GuestStrncmp(g, name, last, GuestStrlen(g, name)) == 0;
      g.Call(sym::game::ReleaseIfSet, block);
      return prefix_match ? mid : -1;
    }
    if (order < 0) {
      hi = mid;
    } else {
      // mid rounds down, so with two entries left it equals lo, and setting lo to mid would repeat
      // the same probe forever; moving to hi ends that. A search for the last of three probes 1,
      // 1, 2.
      lo = lo < hi - 1 ? mid : hi;
    }
    mid = (lo + hi) >> 1;
  }
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PackMount),         QV_SYMBOL_ROW(Cdecl, game::PackMountByName),
    QV_SYMBOL_ROW(Cdecl, game::PackUnmount),       QV_SYMBOL_ROW(Cdecl, game::PackOpen),
    QV_SYMBOL_ROW(Cdecl, game::PackClose),         QV_SYMBOL_ROW(Cdecl, game::PackRead),
    QV_SYMBOL_ROW(Cdecl, game::PackReadLine),      QV_SYMBOL_ROW(Cdecl, game::PackAtEnd),
    QV_SYMBOL_ROW(Cdecl, game::PackSeek),          QV_SYMBOL_ROW(Cdecl, game::PackSeekRaw),
    QV_SYMBOL_ROW(Cdecl, game::PackSortDirectory), QV_SYMBOL_ROW(Cdecl, game::PackFindEntry),
};

}  // namespace
}  // namespace qv::game
