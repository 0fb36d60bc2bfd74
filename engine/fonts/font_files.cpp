/*
 * Reads a font file by name and keeps fonts found by name in the module's list. FontReadFile takes
 * a blank font, opens the file and lets the marker on its first line pick the loader that fills
 * the font. FontFind searches the list first and goes to FontReadFile when the name has no font
 * there. The font module must be open, as both its search path and its list are used.
 */
#include "engine/fonts/font_files.h"

#include "engine/core/file_functions.h"
#include "engine/core/guest_locals.h"
#include "engine/core/image_data.h"
#include "engine/core/string_functions.h"
#include "engine/fonts/engine_calls_2d.h"
#include "engine/fonts/font_loaders.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

constexpr u64 kLargestBlock = 0x7FFFFFFF;

u32 Length(Env& g, u32 text) {
  return g.Call(EngineStrings(g).length(), text);
}

bool Equal(Env& g, u32 a, u32 b) {
  return g.Call(EngineStrings(g).compare(), a, b) == 0;
}

// A block of the allocate hook; sizes past 31 bits fail as the allocator would.
u32 Allocate(Env& g, u64 size) {
  if (size > kLargestBlock) return 0;
  return g.Call(EngineMemory(g).allocate(), static_cast<u32>(size));
}

}  // namespace

// Returns null when the font, the name buffer or the file cannot be had, giving back whatever was
// taken before the failure.
Guest<Font> FontReadFile(Env& g, u32 name) {
  const u32 files = g.Call(sym::game::FileFunctionsGet);
  const Guest<Font> font{g.Call(sym::game::FontAllocate)};
  if (!font) return {};
  const MemoryFunctions memory = EngineMemory(g);
  // Room for any prefix of the search path, the name, the whole extension and the NUL.
  const u32 buffer = Allocate(g, u64{Length(g, FontModuleBlock(g).SearchPath())} + Length(g, name) +
                                     Length(g, kFontFileExtension) + 1);
  if (buffer == 0) {
    g.Call(sym::game::FontDestroy, font.address);
    return {};
  }
  const u32 file = g.Call(sym::game::FontOpenFile, name, buffer);
  if (file == 0) {
    g.Call(sym::game::FontDestroy, font.address);
    g.Call(memory.free(), buffer);
    return {};
  }
  StackLocal local(g, 2 * kFontLineBuffer);
  const u32 line = local.Address();
  const u32 second = line + kFontLineBuffer;
  // An empty string to begin with, so the comparisons below never run over leftover stack bytes if
  // the read stores nothing.
  g.Store<u8>(line, 0);
  g.Call(g[Guest<FileFunctions>{files}].read_line(), line, kFontLineBuffer, file);
  // A first line that matches no marker leaves the font as FontAllocate made it. A loader's answer
  // replaces it, and the file and the buffer are released in either case.
  Guest<Font> result = font;
  if (Equal(g, line, kFontMarkerPictureList)) {
    result = PictureListFontLoad(g, font, files, file, line);
  } else if (Equal(g, line, kFontMarkerPictureGrid)) {
    result = PictureGridFontLoad(g, font, files, second, file, line);
  } else if (Equal(g, line, kFontMarkerOutline)) {
    result = OutlineFontLoad(g, font, files, second, file);
  }
  local.Release();
  g.Call(g[Guest<FileFunctions>{files}].close(), file);
  g.Call(memory.free(), buffer);
  return result;
}

Guest<FontRef> FontFind(Env& g, u32 name) {
  if (name == 0) return {};
  const FontModule m = FontModuleBlock(g);
  for (Guest<FontRef> ref = m.font_list(); ref; ref = g[ref].next()) {
    if (!Equal(g, g[ref].name(), name)) continue;
    if (g[ref].font().Get()) return ref;
    // An entry with the name but no font ends the search, and the file is read again. The new
    // entry goes to the head of the list, so later searches meet it before the empty one.
    break;
  }
  const StringFunctions strings = EngineStrings(g);
  const MemoryFunctions memory = EngineMemory(g);
  // The saved path takes a block of its own length: a long path is kept whole.
  const u32 path = g.Call(sym::game::ImageGetSearchPath);
  const u32 saved = Allocate(g, u64{Length(g, path)} + 1);
  if (saved == 0) return {};
  g.Call(strings.copy(), saved, path);
  Guest<FontRef> result{};
  const Guest<Font> font{FontReadFile(g, name)};
  if (font) {
    const Guest<FontRef> ref{Allocate(g, FontRef::kSize)};
    // With no record the copy stays 0, so the one test below covers both failed allocations.
    const u32 copy = ref ? Allocate(g, u64{Length(g, name)} + 1) : 0;
    if (copy != 0) {
      g.Call(strings.copy(), copy, name);
      const FontRef r = g[ref];
      r.name() = copy;
      r.font() = font;
      r.next() = m.font_list();
      m.font_list() = ref;
      result = ref;
    } else {
      if (ref) g.Call(memory.free(), ref.address);
      g.Call(sym::game::FontDestroy, font.address);
    }
  }
  // Set back whether or not the font was read, so a change made to the image search path during
  // the read does not outlast this call.
  g.Call(sym::game::ImageSetSearchPath, saved);
  g.Call(memory.free(), saved);
  return result;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::FontReadFile),
    QV_SYMBOL_ROW(Cdecl, game::FontFind),
    QV_SYMBOL_ROW(Cdecl, game::OutlineFontDrawString),
};

}  // namespace
}  // namespace qv::game
