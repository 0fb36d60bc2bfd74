/*
 * Keeps a doubly linked list of effect entries in guest memory and carries each entry from
 * allocation to release. Adding takes the new id from the entry it is placed after, and the
 * entry's kind then selects the routines that build, update and release its state. Removal and
 * clearing give up the name, texture and state before the entry's own block, and the kind has to
 * stay intact until the state is gone. Loading a texture from a dictionary file also replaces the
 * current dictionary, while loading from an image folder changes the image search path.
 */
#include "game/shell/texture_effects.h"

#include <optional>

#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/pictures/textures.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/game/shell.h"
#include "symbols/image.h"

namespace qv::game {
namespace {

// The chunk type TexDictReadFile looks for in an opened stream before it reads a dictionary.
constexpr u32 kTextureDictionaryChunk = 22;
// The texture's filter-and-addressing word; its low byte is the filter mode.
constexpr u8 kFilterLinear = 2;

// The result is a view, so assignments through it land in guest memory. Address 0 ends the list,
// and loops test for it before calling.
TextureEffect Entry(Env& g, u32 entry) {
  return g[Guest<TextureEffect>{entry}];
}

// The holder's sub-kind of a ripple or mirror kind, none for the other kinds.
std::optional<u32> SubKind(u32 kind) {
  // Ripple maps to 0, which is a valid sub-kind, so callers test the optional and not the number
  // in it. Rain, kind 8, gives 1.
  switch (kind) {
    case kEffectRipple:
      return 0;
    case kEffectRain:
      return 1;
    case kEffectMirror:
      return 2;
    default:
      return std::nullopt;
  }
}

// Allocates before it touches the list, so a failed allocation returns 0 with every link
// unchanged. The entry keeps the texture it is given and releases it when removed or cleared.
u32 AddEntry(Env& g, Guest<TextureEffectTable> self, u32 texture) {
  const u32 block = g.Call(EngineMemory(g).allocate(), u32{28});
  if (block == 0) return 0;
  const TextureEffect entry = Entry(g, block);
  const u32 point = TextureEffectInsertPoint(g, self);
  entry.kind() = kEffectTexture;
  entry.name() = 0;
  entry.state() = 0;
  entry.texture() = texture;
  if (point != 0) {
    const TextureEffect before = Entry(g, point);
    // With entries numbered 0, 1 and 3 above the first id, the insert point is entry 1 and the new
    // entry becomes 2.
    entry.id() = before.id() + 1;
    entry.next() = u32{before.next()};
    entry.previous() = point;
    // The old successor must be linked back to the new block before the next line overwrites the
    // only link to it.
    if (before.next() != 0) Entry(g, before.next()).previous() = block;
    before.next() = block;
  } else {
    entry.id() = kTextureEffectFirstId;
    entry.next() = 0;
    entry.previous() = 0;
    g[self].first() = block;
  }
  return entry.id();
}

}  // namespace

u32 TextureEffectFind(Env& g, Guest<TextureEffectTable> self, u32 id) {
  // Returns the entry's guest address, or 0 when the walk ends without a match.
  for (u32 at = g[self].first(); at != 0; at = Entry(g, at).next()) {
    if (Entry(g, at).id() == id) return at;
  }
  return 0;
}
u32 TextureEffectLookup(Env& g, Guest<TextureEffectTable> self, u32 id) {
  return TextureEffectFind(g, self, id);
}

u32 TextureEffectNext(Env& g, Guest<TextureEffectTable>, u32 entry) {
  return Entry(g, entry).next();
}

// Returns the entry after which a new one belongs: the one before the first gap found, or the last
// entry when there is no gap. An empty list gives 0, which AddEntry takes as the sign to start the
// list.
u32 TextureEffectInsertPoint(Env& g, Guest<TextureEffectTable> self) {
  u32 candidate = g[self].first();
  if (candidate == 0) return 0;
  u32 previous_id = kTextureEffectFirstId;
  for (u32 at = Entry(g, candidate).next(); at != 0; at = Entry(g, at).next()) {
    const u32 id = Entry(g, at).id();
    // A step from 1 to 3 is a difference of 2, so the entry before this one is returned and its id
    // plus one is free.
    if (id - previous_id > 1) return Entry(g, at).previous();
    previous_id = id;
    candidate = at;
  }
  return candidate;
}

u32 TextureEffectAdd(Env& g, Guest<TextureEffectTable> self) {
  return AddEntry(g, self, 0);
}
u32 TextureEffectAddTexture(Env& g, Guest<TextureEffectTable> self, u32 texture) {
  return AddEntry(g, self, texture);
}

// Returns 1 when an entry was removed and 0 when the id is not in the list, which is then left
// alone.
u32 TextureEffectRemove(Env& g, Guest<TextureEffectTable> self, u32 id) {
  const u32 at = TextureEffectLookup(g, self, id);
  if (at == 0) return 0;
  TextureEffectUnlink(g, self, at);
  return 1;
}

void TextureEffectUnlink(Env& g, Guest<TextureEffectTable> self, u32 at) {
  const TextureEffect entry = Entry(g, at);
  // Both links are copied out first because the entry's block is freed at the end.
  const u32 next = entry.next();
  const u32 previous = entry.previous();
  if (previous != 0) {
    Entry(g, previous).next() = next;
  } else {
    g[self].first() = next;
  }
  if (next != 0) Entry(g, next).previous() = previous;
  EngineFreeIfSet(g, self, entry.name());
  entry.name() = 0;
  TextureReleaseIfSet(g, self, entry.texture());
  entry.texture() = 0;
  // The release is chosen by the entry's kind, so it has to run while the entry is still readable.
  TextureEffectReleaseState(g, self, at);
  entry.state() = 0;
  g.Call(EngineMemory(g).free(), at);
}

u32 TexDictReadFile(Env& g, u32 path) {
  // The current dictionary goes before the file is even opened, so a failed load still loses it
  // and leaves the new empty one current.
  g.Call(sym::game::TexDictDestroy, g.Call(sym::game::TexDictGetCurrent));
  g.Call(sym::game::TexDictSetCurrent, g.Call(sym::game::TexDictCreate));
  const u32 full = g.Call(sym::game::NormalizePath, path);
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFileName, kStreamRead, full);
  // The path is needed only for opening, and releasing it before the stream check covers the
  // failing case too.
  g.Call(sym::game::ReleaseIfSet, full);
  if (stream == 0) return 0;
  u32 dictionary = 0;
  if (g.Call(sym::game::StreamFindChunk, stream, kTextureDictionaryChunk, 0u, 0u) != 0) {
    dictionary = g.Call(sym::game::TexDictStreamRead, stream);
  }
  g.Call(sym::game::StreamClose, stream, 0u);
  if (dictionary != 0) {
    // What is current here is the empty dictionary created above; it is destroyed before the one
    // just read takes its place.
    g.Call(sym::game::TexDictDestroy, g.Call(sym::game::TexDictGetCurrent));
    g.Call(sym::game::TexDictSetCurrent, dictionary);
  }
  return dictionary;
}

// Returns 0 for a source other than 0 or 1, and for a dictionary that cannot be read.
u32 TextureEffectLoadTexture(Env& g, Guest<TextureEffectTable>, u32 name, u32 source, u32 path) {
  u32 texture = 0;
  if (source == 1) {
    if (const u32 dictionary = TexDictReadFile(g, path); dictionary != 0) {
      texture = g.Call(sym::game::TexDictFindTexture, dictionary, name);
    }
  } else if (source == 0) {
    const u32 folder = g.Call(sym::game::NormalizePath, path);
    g.Call(sym::game::ImageSetSearchPath, folder);
    g.Call(sym::game::ReleaseIfSet, folder);
    const u32 file = g.Call(sym::game::NormalizePath, name);
    texture = g.Call(sym::game::TextureRead, file, 0u);
    g.Call(sym::game::ReleaseIfSet, file);
  }
  // Only the low byte is written, so a word of 0x11223301 becomes 0x11223302 and the addressing
  // bits survive.
  if (texture != 0) g[Guest<Texture>{texture}].filter() = kFilterLinear;
  return texture;
}

// Works in two passes: the first releases what the entries hold while the links stay whole, the
// second frees the blocks.
void TextureEffectClear(Env& g, Guest<TextureEffectTable> self) {
  for (u32 at = g[self].first(); at != 0; at = Entry(g, at).next()) {
    const TextureEffect entry = Entry(g, at);
    EngineFreeIfSet(g, self, entry.name());
    entry.name() = 0;
    TextureEffectReleaseState(g, self, at);
    entry.state() = 0;
    TextureReleaseIfSet(g, self, entry.texture());
    entry.texture() = 0;
  }
  const TextureEffectTable table = g[self];
  while (table.first() != 0) {
    const u32 at = table.first();
    // The head moves on before the block is freed, since the next link is stored in that block.
    table.first() = u32{Entry(g, at).next()};
    g.Call(EngineMemory(g).free(), at);
  }
}
void TextureEffectTableReset(Env& g, Guest<TextureEffectTable> self) {
  TextureEffectClear(g, self);
}

// The next link is read after the entry's update has run, so an update must not free its own
// entry. Texture and static kinds are passed over.
void TextureEffectUpdateAll(Env& g, Guest<TextureEffectTable> self) {
  for (u32 at = g[self].first(); at != 0; at = Entry(g, at).next()) {
    const u32 kind = Entry(g, at).kind();
    if (kind == kEffectAnimated) {
      g.Call(sym::game::AnimTextureTickEntry, self.address, at);
    } else if (const auto sub = SubKind(kind)) {
      g.Call(sym::game::ProcTextureUpdateEntry, self.address, *sub, at);
    }
  }
}

void TextureEffectBuildState(Env& g, Guest<TextureEffectTable> self, u32 at) {
  const TextureEffect entry = Entry(g, at);
  switch (u32{entry.kind()}) {
    case kEffectTexture:
    case kEffectStatic:
      // Overwrites the field without freeing it, so a block held here has to be released
      // beforehand.
      entry.state() = 0;
      break;
    case kEffectAnimated:
      g.Call(sym::game::AnimTextureCreateFromEntry, self.address, at);
      break;
    case kEffectRipple:
    case kEffectRain:
      g.Call(sym::game::ProcTextureCreateFromEntry, self.address, *SubKind(entry.kind()), at);
      break;
    case kEffectMirror:
      // Passes the address of the entry's state field, at offset 16, where the other kinds pass
      // the entry itself.
      g.Call(sym::game::ProcTextureCreate, self.address, 2u, at + 16, 0u);
      break;
    default:
      break;
  }
}

void TextureEffectReleaseState(Env& g, Guest<TextureEffectTable> self, u32 at) {
  const TextureEffect entry = Entry(g, at);
  // A state of 0 means nothing was built, which makes a second release harmless.
  if (entry.state() == 0) return;
  switch (u32{entry.kind()}) {
    case kEffectTexture:
    case kEffectStatic:
      EngineFreeIfSet(g, self, entry.state());
      entry.state() = 0;
      break;
    case kEffectAnimated:
      g.Call(sym::game::AnimTextureDestroyEntry, self.address, at);
      break;
    default:
      // An unknown kind has no sub-kind and is left untouched.
      if (const auto sub = SubKind(entry.kind()))
        g.Call(sym::game::ProcTextureDestroyEntry, self.address, *sub, at);
      break;
  }
}

// Adding and removing do not update the stored count, so it is current only until the list next
// changes.
void TextureEffectCount(Env& g, Guest<TextureEffectTable> self) {
  u32 count = 0;
  for (u32 at = g[self].first(); at != 0; at = Entry(g, at).next()) ++count;
  g[self].count() = count;
}

u32 SceneClockMs(Env& g) {
  return g[CurrentWorldRoot(g)].time();
}

// Returns a copy that the caller owns, or 0 when the allocation fails; EngineFreeIfSet gives it
// back.
u32 StringDuplicate(Env& g, Guest<TextureEffectTable>, u32 text) {
  const StringFunctions strings = EngineStrings(g);
  const u32 length = g.Call(strings.length(), text);
  // One byte more than the length holds the terminator: "frame01" has 7 characters and takes 8
  // bytes.
  const u32 copy = g.Call(EngineMemory(g).allocate(), length + 1);
  if (copy == 0) return 0;
  g.Call(strings.copy(), copy, text);
  return copy;
}

// Also receives 0, for entries whose name was never set.
void EngineFreeIfSet(Env& g, Guest<TextureEffectTable>, u32 block) {
  g.Call(sym::game::ReleaseIfSet, block);
}
void EngineFreeIfSetCopy(Env& g, Guest<TextureEffectTable> self, u32 block) {
  EngineFreeIfSet(g, self, block);
}

// Entries made by TextureEffectAdd hold texture 0, which is skipped here.
void TextureReleaseIfSet(Env& g, Guest<TextureEffectTable>, u32 texture) {
  if (texture != 0) g.Call(sym::game::TextureRelease, texture);
}

u32 NormalizePathMethod(Env& g, Guest<TextureEffectTable>, u32 path) {
  return g.Call(sym::game::NormalizePath, path);
}

// Restores the vtable and returns the table's address without walking the list; entries are freed
// by TextureEffectClear or TextureEffectUnlink.
u32 TextureEffectTableDestructor(Env& g, Guest<TextureEffectTable> self) {
  g[self].vtable() = kTextureEffectTableVtable;
  return self.address;
}
u32 TextureEffectTableDelete(Env& g, Guest<TextureEffectTable> self, u32 flags) {
  TextureEffectTableDestructor(g, self);
  // Bit 0 of the flags asks for the table's own memory to be freed; the address is returned either
  // way.
  if ((flags & 1) != 0) g.Call(sym::game::CrtOperatorDelete, self.address);
  return self.address;
}
u32 TextureEffectTableDeleteCopy(Env& g, Guest<TextureEffectTable> self, u32 flags) {
  return TextureEffectTableDelete(g, self, flags);
}

namespace {

// Each convention must match how guest code calls the function: the table methods take the table
// as this, while SceneClockMs takes no table and is Cdecl.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectFind),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectLookup),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectNext),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectInsertPoint),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectAdd),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectAddTexture),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectRemove),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectLoadTexture),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectClear),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectTableReset),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectUpdateAll),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectBuildState),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectReleaseState),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectCount),
    QV_SYMBOL_ROW(Cdecl, game::SceneClockMs),
    QV_SYMBOL_ROW(Thiscall, game::StringDuplicate),
    QV_SYMBOL_ROW(Thiscall, game::EngineFreeIfSet),
    QV_SYMBOL_ROW(Thiscall, game::EngineFreeIfSetCopy),
    QV_SYMBOL_ROW(Thiscall, game::TextureReleaseIfSet),
    QV_SYMBOL_ROW(Thiscall, game::NormalizePathMethod),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectTableDestructor),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectTableDelete),
    QV_SYMBOL_ROW(Thiscall, game::TextureEffectTableDeleteCopy),
};

}  // namespace
}  // namespace qv::game
