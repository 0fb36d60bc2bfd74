#pragma once
// The game's table of the texture dictionaries it knows by number: loads, creates,
// selects, saves, lists and unloads them, and makes the engine's first current dictionary
// current again before it destroys a current one. While a level file is read, dictionaries
// come from the level's own stream.

#include "runtime/guest.h"

namespace qv::game {

// A row of the image's dictionary table: the number callers pass, the file name, the folder.
struct TexDictRow : GuestRecord<12> {
  auto number() const { return Field<u32, 0>(); }
  auto name() const { return Field<u32, 4>(); }
  auto location() const { return Field<u32, 8>(); }
};
inline constexpr u32 kTexDictRowCount = 39;

struct TexDictTable : GuestRecord<164> {
  auto vtable() const { return Field<u32, 0>(); }
  auto slots() const { return Field<u32[kTexDictRowCount], 4>(); }
  auto first_current() const { return Field<u32, 160>(); }
};

u32 TexDictTableConstruct(Env& g, Guest<TexDictTable> self);
void TexDictTableSetUp(Env& g, Guest<TexDictTable> self);
void TexDictTableRelease(Env& g, Guest<TexDictTable> self);
// 1 when it loaded (also when the file gave no dictionary), 0 when refused.
u32 TexDictTableLoad(Env& g, Guest<TexDictTable> self, u32 number);
// The dictionary read from the file at `path`, or from the level's stream while one is set.
u32 TexDictLoadFile(Env& g, Guest<TexDictTable> self, u32 path);
u32 TexDictTableCreate(Env& g, Guest<TexDictTable> self, u32 number);
u32 TexDictTableUnload(Env& g, Guest<TexDictTable> self, u32 number);
void TexDictTableUnloadLocation(Env& g, Guest<TexDictTable> self, u32 location);
u32 TexDictTableSelect(Env& g, Guest<TexDictTable> self, u32 number);
u32 TexDictTableGet(Env& g, Guest<TexDictTable> self, u32 number);
// Writes the engine's current dictionary under the row's file.
u32 TexDictTableSave(Env& g, Guest<TexDictTable> self, u32 number);
// Writes the list of the row's texture names beside its file.
u32 TexDictTableExport(Env& g, Guest<TexDictTable> self, u32 number);
u32 TexDictListTextureName(Env& g, u32 texture, u32 file);
void TexDictTableDestruct(Env& g, Guest<TexDictTable> self);
u32 TexDictTableDelete(Env& g, Guest<TexDictTable> self, u32 flags);
u32 TexDictTableDeleteCopy(Env& g, Guest<TexDictTable> self, u32 flags);

}  // namespace qv::game
