#include "game/shell/texture_effects.h"

#include <optional>

#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/symbols.h"
#include "engine/worlds/memory_functions.h"
#include "game/common/image_data.h"
#include "game/common/library_entries.h"
#include "game/records/world_root.h"

namespace qv::game {
namespace {

using Method1 = GuestFn<u32(u32, u32), Convention::kThiscall>;
using Method2 = GuestFn<u32(u32, u32, u32), Convention::kThiscall>;
using Method3 = GuestFn<u32(u32, u32, u32, u32), Convention::kThiscall>;

constexpr GuestFn<u32()> kTexDictGetCurrent{SymbolAddress("game::TexDictGetCurrent")};
constexpr GuestFn<u32(u32)> kTexDictSetCurrent{SymbolAddress("game::TexDictSetCurrent")};
constexpr GuestFn<u32(u32)> kTexDictDestroy{SymbolAddress("game::TexDictDestroy")};
constexpr GuestFn<u32()> kTexDictCreate{SymbolAddress("game::TexDictCreate")};
constexpr GuestFn<u32(u32)> kTexDictStreamRead{SymbolAddress("game::TexDictStreamRead")};
constexpr GuestFn<u32(u32, u32)> kTexDictFindTexture{SymbolAddress("game::TexDictFindTexture")};
constexpr GuestFn<u32(u32, u32, u32)> kStreamOpen{SymbolAddress("game::StreamOpen")};
constexpr GuestFn<u32(u32, u32)> kStreamClose{SymbolAddress("game::StreamClose")};
constexpr GuestFn<u32(u32, u32, u32, u32)> kStreamFindChunk{SymbolAddress("game::StreamFindChunk")};
constexpr GuestFn<u32(u32)> kImageSetSearchPath{SymbolAddress("game::ImageSetSearchPath")};
constexpr GuestFn<u32(u32, u32)> kTextureRead{SymbolAddress("game::TextureRead")};
constexpr GuestFn<u32(u32)> kTextureRelease{SymbolAddress("game::TextureRelease")};
constexpr GuestFn<u32(u32)> kNormalizePath{SymbolAddress("game::NormalizePath")};
constexpr GuestFn<void(u32)> kReleaseIfSet{SymbolAddress("game::ReleaseIfSet")};
constexpr Method1 kAnimTextureCreateFromEntry{SymbolAddress("game::AnimTextureCreateFromEntry")};
constexpr Method1 kAnimTextureTickEntry{SymbolAddress("game::AnimTextureTickEntry")};
constexpr Method1 kAnimTextureDestroyEntry{SymbolAddress("game::AnimTextureDestroyEntry")};
constexpr Method2 kProcTextureCreateFromEntry{SymbolAddress("game::ProcTextureCreateFromEntry")};
constexpr Method3 kProcTextureCreate{SymbolAddress("game::ProcTextureCreate")};
constexpr GuestFn<void(u32, u32, u32), Convention::kThiscall> kProcTextureUpdateEntry{
    SymbolAddress("game::ProcTextureUpdateEntry")};
constexpr GuestFn<void(u32, u32, u32), Convention::kThiscall> kProcTextureDestroyEntry{
    SymbolAddress("game::ProcTextureDestroyEntry")};

constexpr u32 kTextureDictionaryChunk = 22;
// The texture's filter-and-addressing word; its low byte is the filter mode.
constexpr u32 kTextureFilter = 80;
constexpr u8 kFilterLinear = 2;

TextureEffect Entry(Env& g, u32 entry) {
  return g[Guest<TextureEffect>{entry}];
}

// The holder's sub-kind of a ripple or mirror kind, none for the other kinds.
std::optional<u32> SubKind(u32 kind) {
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
    entry.id() = before.id() + 1;
    entry.next() = u32{before.next()};
    entry.previous() = point;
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

u32 TextureEffectInsertPoint(Env& g, Guest<TextureEffectTable> self) {
  u32 candidate = g[self].first();
  if (candidate == 0) return 0;
  u32 previous_id = kTextureEffectFirstId;
  for (u32 at = Entry(g, candidate).next(); at != 0; at = Entry(g, at).next()) {
    const u32 id = Entry(g, at).id();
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

u32 TextureEffectRemove(Env& g, Guest<TextureEffectTable> self, u32 id) {
  const u32 at = TextureEffectLookup(g, self, id);
  if (at == 0) return 0;
  TextureEffectUnlink(g, self, at);
  return 1;
}

void TextureEffectUnlink(Env& g, Guest<TextureEffectTable> self, u32 at) {
  const TextureEffect entry = Entry(g, at);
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
  TextureEffectReleaseState(g, self, at);
  entry.state() = 0;
  g.Call(EngineMemory(g).free(), at);
}

u32 TexDictReadFile(Env& g, u32 path) {
  g.Call(kTexDictDestroy, g.Call(kTexDictGetCurrent));
  g.Call(kTexDictSetCurrent, g.Call(kTexDictCreate));
  const u32 full = g.Call(kNormalizePath, path);
  const u32 stream = g.Call(kStreamOpen, kStreamFileName, kStreamRead, full);
  g.Call(kReleaseIfSet, full);
  if (stream == 0) return 0;
  u32 dictionary = 0;
  if (g.Call(kStreamFindChunk, stream, kTextureDictionaryChunk, 0u, 0u) != 0) {
    dictionary = g.Call(kTexDictStreamRead, stream);
  }
  g.Call(kStreamClose, stream, 0u);
  if (dictionary != 0) {
    g.Call(kTexDictDestroy, g.Call(kTexDictGetCurrent));
    g.Call(kTexDictSetCurrent, dictionary);
  }
  return dictionary;
}

u32 TextureEffectLoadTexture(Env& g, Guest<TextureEffectTable>, u32 name, u32 source, u32 path) {
  u32 texture = 0;
  if (source == 1) {
    if (const u32 dictionary = TexDictReadFile(g, path); dictionary != 0) {
      texture = g.Call(kTexDictFindTexture, dictionary, name);
    }
  } else if (source == 0) {
    const u32 folder = g.Call(kNormalizePath, path);
    g.Call(kImageSetSearchPath, folder);
    g.Call(kReleaseIfSet, folder);
    const u32 file = g.Call(kNormalizePath, name);
    texture = g.Call(kTextureRead, file, 0u);
    g.Call(kReleaseIfSet, file);
  }
  if (texture != 0) g.Store<u8>(texture + kTextureFilter, kFilterLinear);
  return texture;
}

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
    table.first() = u32{Entry(g, at).next()};
    g.Call(EngineMemory(g).free(), at);
  }
}
void TextureEffectTableReset(Env& g, Guest<TextureEffectTable> self) {
  TextureEffectClear(g, self);
}

void TextureEffectUpdateAll(Env& g, Guest<TextureEffectTable> self) {
  for (u32 at = g[self].first(); at != 0; at = Entry(g, at).next()) {
    const u32 kind = Entry(g, at).kind();
    if (kind == kEffectAnimated) {
      g.Call(kAnimTextureTickEntry, self.address, at);
    } else if (const auto sub = SubKind(kind)) {
      g.Call(kProcTextureUpdateEntry, self.address, *sub, at);
    }
  }
}

void TextureEffectBuildState(Env& g, Guest<TextureEffectTable> self, u32 at) {
  const TextureEffect entry = Entry(g, at);
  switch (u32{entry.kind()}) {
    case kEffectTexture:
    case kEffectStatic:
      entry.state() = 0;
      break;
    case kEffectAnimated:
      g.Call(kAnimTextureCreateFromEntry, self.address, at);
      break;
    case kEffectRipple:
    case kEffectRain:
      g.Call(kProcTextureCreateFromEntry, self.address, *SubKind(entry.kind()), at);
      break;
    case kEffectMirror:
      g.Call(kProcTextureCreate, self.address, 2u, at + 16, 0u);
      break;
    default:
      break;
  }
}

void TextureEffectReleaseState(Env& g, Guest<TextureEffectTable> self, u32 at) {
  const TextureEffect entry = Entry(g, at);
  if (entry.state() == 0) return;
  switch (u32{entry.kind()}) {
    case kEffectTexture:
    case kEffectStatic:
      EngineFreeIfSet(g, self, entry.state());
      entry.state() = 0;
      break;
    case kEffectAnimated:
      g.Call(kAnimTextureDestroyEntry, self.address, at);
      break;
    default:
      if (const auto sub = SubKind(entry.kind()))
        g.Call(kProcTextureDestroyEntry, self.address, *sub, at);
      break;
  }
}

void TextureEffectCount(Env& g, Guest<TextureEffectTable> self) {
  u32 count = 0;
  for (u32 at = g[self].first(); at != 0; at = Entry(g, at).next()) ++count;
  g[self].count() = count;
}

u32 SceneClockMs(Env& g) {
  return g[CurrentWorldRoot(g)].time();
}

u32 StringDuplicate(Env& g, Guest<TextureEffectTable>, u32 text) {
  const StringFunctions strings = EngineStrings(g);
  const u32 length = g.Call(strings.length(), text);
  const u32 copy = g.Call(EngineMemory(g).allocate(), length + 1);
  if (copy == 0) return 0;
  g.Call(strings.copy(), copy, text);
  return copy;
}

void EngineFreeIfSet(Env& g, Guest<TextureEffectTable>, u32 block) {
  g.Call(kReleaseIfSet, block);
}
void EngineFreeIfSetCopy(Env& g, Guest<TextureEffectTable> self, u32 block) {
  EngineFreeIfSet(g, self, block);
}

void TextureReleaseIfSet(Env& g, Guest<TextureEffectTable>, u32 texture) {
  if (texture != 0) g.Call(kTextureRelease, texture);
}

u32 NormalizePathMethod(Env& g, Guest<TextureEffectTable>, u32 path) {
  return g.Call(kNormalizePath, path);
}

u32 TextureEffectTableDestructor(Env& g, Guest<TextureEffectTable> self) {
  g[self].vtable() = kTextureEffectTableVtable;
  return self.address;
}
u32 TextureEffectTableDelete(Env& g, Guest<TextureEffectTable> self, u32 flags) {
  TextureEffectTableDestructor(g, self);
  if ((flags & 1) != 0) g.Call(kCrtOperatorDelete, self.address);
  return self.address;
}
u32 TextureEffectTableDeleteCopy(Env& g, Guest<TextureEffectTable> self, u32 flags) {
  return TextureEffectTableDelete(g, self, flags);
}

namespace {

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
