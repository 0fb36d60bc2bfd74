/*
 * Maps the numbers callers use to rows of a fixed table in the image, and keeps one dictionary
 * slot for each row, 0 meaning empty. An operation by number first finds the row and turns down an
 * unfit name or slot, and only then builds a path or calls the dictionary functions. SetUp has to
 * follow Construct before anything else, as it clears the slots and remembers the current
 * dictionary. Release gives the dictionaries back, which the destructor does not do. The rows at
 * the end register the functions with their calling conventions.
 */
#include "game/shell/tex_dict_table.h"

#include <optional>

#include "engine/core/file_functions.h"
#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/pictures/textures.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/shell.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// fprintf(file, format, one text).
constexpr GuestFn<u32(u32, u32, u32)> kCrtFprintfText{kCrtFprintf};

constexpr u32 kTextureDictionaryChunk = 22;
// Counts the closing NUL, so a path holds at most 255 characters.
constexpr u32 kPathSize = 256;

// The first row with the number wins, so a later row with the same number can't be reached by
// number. Rows are 12 bytes apart: row 2 starts at byte 24.
std::optional<u32> FindRow(Env& g, u32 number) {
  for (u32 i = 0; i < kTexDictRowCount; ++i) {
    if (g[Guest<TexDictRow>{kTexDictRows + 12 * i}].number() == number) return i;
  }
  return std::nullopt;
}

TexDictRow Row(Env& g, u32 i) {
  return g[Guest<TexDictRow>{kTexDictRows + 12 * i}];
}

bool NameEmpty(Env& g, u32 i) {
  return g.Call(EngineStrings(g).compare(), u32{Row(g, i).name()}, kEmptyPathText) == 0;
}

// Gives a reference into guest memory, so assigning to the result changes the table itself.
Ref<u32> Slot(Env& g, Guest<TexDictTable> self, u32 i) {
  return g[self].slots()[i];
}

// The row's folder and file name in `buffer` (256 bytes); false, leaving it unfilled, for a
// location code no folder has or a path the buffer cannot hold.
bool BuildPath(Env& g, u32 i, u32 buffer) {
  const TexDictRow row = Row(g, i);
  u32 folder = 0;
  switch (u32{row.location()}) {
    case 0:
      folder = g.Call(sym::game::PathJoinChoice, CurrentShell(g).address);
      break;
    // Codes 1 and 2 share a folder but stay distinct codes for TexDictTableUnloadLocation.
    case 1:
    case 2:
      folder = g.Call(sym::game::PathJoinBase, CurrentShell(g).address);
      break;
    case 3:
      folder = g.Call(sym::game::PathJoinAlt, CurrentShell(g).address);
      break;
    default:
      return false;
  }
  // The sum is taken in 64 bits so two 32-bit lengths can't wrap. Equality is refused too, to keep
  // room for the NUL: 250 + 5 = 255 fits, 252 + 4 = 256 does not. The test comes before the copy
  // because copy and append are given no buffer size.
  if (u64{GuestStrlen(g, folder)} + GuestStrlen(g, row.name()) >= kPathSize) return false;
  g.Call(EngineStrings(g).copy(), buffer, folder);
  g.Call(EngineStrings(g).append(), buffer, u32{row.name()});
  return true;
}

// Destroys the slot's dictionary, making the remembered one current first when it is the
// current one.
void UnloadSlot(Env& g, Guest<TexDictTable> self, u32 i) {
  // Callers check that the slot is filled before they come here.
  const u32 dictionary = Slot(g, self, i);
  // The switch has to come before the destroy, or the engine would be left with a destroyed
  // dictionary as its current one.
  if (dictionary == g.Call(sym::game::TexDictGetCurrent)) {
    g.Call(sym::game::TexDictSetCurrent, u32{g[self].first_current()});
  }
  g.Call(sym::game::TexDictDestroy, dictionary);
  Slot(g, self, i) = 0;
}

}  // namespace

u32 TexDictTableConstruct(Env& g, Guest<TexDictTable> self) {
  // Sets the vtable only; the slots hold whatever was in memory until TexDictTableSetUp runs.
  g[self].vtable() = kTexDictTableVtable;
  return self.address;
}

void TexDictTableSetUp(Env& g, Guest<TexDictTable> self) {
  // Clears the slots without destroying what they hold, so this belongs before the first load or
  // create.
  for (u32 i = 0; i < kTexDictRowCount; ++i) Slot(g, self, i) = 0;
  g[self].first_current() = g.Call(sym::game::TexDictGetCurrent);
}

void TexDictTableRelease(Env& g, Guest<TexDictTable> self) {
  // One switch ahead of the loop covers whichever slot is current, so the loop needs no test of
  // its own. It goes by slot alone, so filled slots of rows without a name are destroyed as well.
  g.Call(sym::game::TexDictSetCurrent, u32{g[self].first_current()});
  for (u32 i = 0; i < kTexDictRowCount; ++i) {
    const u32 dictionary = Slot(g, self, i);
    if (dictionary == 0) continue;
    g.Call(sym::game::TexDictDestroy, dictionary);
    Slot(g, self, i) = 0;
  }
}

u32 TexDictTableLoad(Env& g, Guest<TexDictTable> self, u32 number) {
  const auto i = FindRow(g, number);
  // A filled slot is refused, not replaced, so the dictionary loaded first stays until it is
  // unloaded.
  if (!i || NameEmpty(g, *i) || Slot(g, self, *i) != 0) return 0;
  const GuestFrame frame(g, self.address, kPathSize);
  const u32 path = frame.Local(kPathSize + 4, kPathSize);
  if (!BuildPath(g, *i, path)) return 0;
  // The result may be 0. The slot then stays empty, and a later load of the same number tries
  // again.
  Slot(g, self, *i) = TexDictLoadFile(g, self, path);
  return 1;
}

u32 TexDictLoadFile(Env& g, Guest<TexDictTable>, u32 path) {
  const u32 full = g.Call(sym::game::NormalizePath, path);
  u32 stream = g.Load<u32>(kSharedOpenStream);
  // Tells whose stream it is: one opened here is closed here, while a shared one stays open for
  // the code that set it.
  const bool opened_here = stream == 0;
  u32 dictionary = 0;
  if (opened_here) {
    const FileFunctions files = g[Guest<FileFunctions>{g.Call(sym::game::FileFunctionsGet)}];
    // A missing file leaves the stream at 0, which skips the reading and ends with dictionary 0.
    if (g.Call(files.exists(), full) != 0)
      stream = g.Call(sym::game::StreamOpen, kStreamFileName, kStreamRead, full);
  }
  if (stream != 0) {
    if (g.Call(sym::game::StreamFindChunk, stream, kTextureDictionaryChunk, 0u, 0u) != 0) {
      dictionary = g.Call(sym::game::TexDictStreamRead, stream);
    }
    // Runs whether or not the chunk was found, so a file without a dictionary doesn't leave its
    // stream open.
    if (opened_here) g.Call(sym::game::StreamClose, stream, 0u);
  }
  // The normalized path is released on every way through, also when a shared stream made it
  // unnecessary.
  g.Call(sym::game::ReleaseIfSet, full);
  return dictionary;
}

u32 TexDictTableCreate(Env& g, Guest<TexDictTable> self, u32 number) {
  const auto i = FindRow(g, number);
  if (!i || NameEmpty(g, *i) || Slot(g, self, *i) != 0) return 0;
  // Builds no path, so a row whose location code has no folder can still get a dictionary.
  Slot(g, self, *i) = g.Call(sym::game::TexDictCreate);
  return 1;
}

u32 TexDictTableUnload(Env& g, Guest<TexDictTable> self, u32 number) {
  const auto i = FindRow(g, number);
  // Unlike its neighbours this doesn't look at the name: a filled slot can be unloaded by number
  // even when its row has none.
  if (!i || Slot(g, self, *i) == 0) return 0;
  UnloadSlot(g, self, *i);
  return 1;
}

void TexDictTableUnloadLocation(Env& g, Guest<TexDictTable> self, u32 location) {
  for (u32 i = 0; i < kTexDictRowCount; ++i) {
    // Compares the code exactly, so unloading location 1 leaves the rows of location 2 alone.
    if (Row(g, i).location() != location || NameEmpty(g, i) || Slot(g, self, i) == 0) continue;
    UnloadSlot(g, self, i);
  }
}

u32 TexDictTableSelect(Env& g, Guest<TexDictTable> self, u32 number) {
  const auto i = FindRow(g, number);
  if (!i || NameEmpty(g, *i) || Slot(g, self, *i) == 0) return 0;
  g.Call(sym::game::TexDictSetCurrent, u32{Slot(g, self, *i)});
  return 1;
}

u32 TexDictTableGet(Env& g, Guest<TexDictTable> self, u32 number) {
  const auto i = FindRow(g, number);
  if (!i || NameEmpty(g, *i)) return 0;
  return Slot(g, self, *i);
}

u32 TexDictTableSave(Env& g, Guest<TexDictTable> self, u32 number) {
  const auto i = FindRow(g, number);
  // The slot is not consulted, because what gets written is the engine's current dictionary,
  // whichever row is named.
  if (!i || NameEmpty(g, *i)) return 0;
  const GuestFrame frame(g, self.address, kPathSize);
  const u32 path = frame.Local(kPathSize + 4, kPathSize);
  if (!BuildPath(g, *i, path)) return 0;
  const u32 full = g.Call(sym::game::NormalizePath, path);
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFileName, kStreamWrite, full);
  // Released before the stream is tested, so the path is given back once whether or not the open
  // succeeded.
  g.Call(sym::game::ReleaseIfSet, full);
  if (stream == 0) return 0;
  const u32 written =
      g.Call(sym::game::TexDictStreamWrite, g.Call(sym::game::TexDictGetCurrent), stream) != 0 ? 1
                                                                                               : 0;
  g.Call(sym::game::StreamClose, stream, 0u);
  return written;
}

u32 TexDictTableExport(Env& g, Guest<TexDictTable> self, u32 number) {
  const auto i = FindRow(g, number);
  if (!i || NameEmpty(g, *i) || Slot(g, self, *i) == 0) return 0;
  const GuestFrame frame(g, self.address, kPathSize);
  const u32 path = frame.Local(kPathSize + 4, kPathSize);
  if (!BuildPath(g, *i, path)) return 0;
  // Walks back from the NUL and cuts at the last dot, so "b.c.txd" becomes "b.c". Without a dot it
  // stops at the start and the path stays whole.
  for (u32 at = path + GuestStrlen(g, path); at != path;) {
    --at;
    if (g.Load<u8>(at) == '.') {
      g.Store<u8>(at, 0);
      break;
    }
  }
  // Measured again because the suffix can be longer than the ending that was cut, or be added
  // where nothing was cut.
  if (u64{GuestStrlen(g, path)} + GuestStrlen(g, kTexDictListSuffix) >= kPathSize) return 0;
  GuestStrcat(g, path, kTexDictListSuffix);
  const u32 file = g.Call(sym::game::CrtFopen, path, kTexDictListMode);
  if (file == 0) return 0;
  g.Call(kCrtFprintfText, file, kTexDictListFormat, kTexDictListHeader);
  // The callback is passed by its guest address, and the open file travels along as its second
  // argument.
  g.Call(sym::game::TexDictForAllTextures, u32{Slot(g, self, *i)},
         sym::game::TexDictListTextureName.address, file);
  g.Call(sym::game::CrtFclose, file);
  return 1;
}

u32 TexDictListTextureName(Env& g, u32 texture, u32 file) {
  // The name goes in as the text argument, not as the format, so a percent sign in it is printed
  // as it stands.
  g.Call(kCrtFprintfText, file, kTexDictListFormat, g[Guest<Texture>{texture}].name());
  return texture;
}

void TexDictTableDestruct(Env& g, Guest<TexDictTable> self) {
  // Touches only the vtable; dictionaries still in the slots are not destroyed, so
  // TexDictTableRelease has to run earlier.
  g[self].vtable() = kTexDictTableVtable;
}

u32 TexDictTableDelete(Env& g, Guest<TexDictTable> self, u32 flags) {
  TexDictTableDestruct(g, self);
  // Only bit 0 counts: flags 1 or 3 free the object, 0 or 2 do not. The address is returned in
  // either case, and after a free it must not be read through.
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}
u32 TexDictTableDeleteCopy(Env& g, Guest<TexDictTable> self, u32 flags) {
  return TexDictTableDelete(g, self, flags);
}

namespace {

// The convention in each row has to match how guest code calls the function. The texture callback
// is the one Cdecl row, since it takes a texture and a file and no table.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableConstruct),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableSetUp),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableRelease),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableLoad),
    QV_SYMBOL_ROW(Thiscall, game::TexDictLoadFile),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableCreate),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableUnload),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableUnloadLocation),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableSelect),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableGet),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableSave),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableExport),
    QV_SYMBOL_ROW(Cdecl, game::TexDictListTextureName),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableDestruct),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableDelete),
    QV_SYMBOL_ROW(Thiscall, game::TexDictTableDeleteCopy),
};

}  // namespace
}  // namespace qv::game
