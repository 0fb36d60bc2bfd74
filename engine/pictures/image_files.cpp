/*
 * Finds, reads and writes picture files through a linked list of formats kept in the image module.
 * A name's extension picks the format; its read function is then tried on candidates that
 * ImagePathSearch builds from the search path, while writing uses the name as given. The search
 * reports through the callback's data, not through its return value, so callers look there for the
 * outcome. Candidates are built in the module's shared scratch buffer and hold good just for the
 * callback's run. Mask and raster reading build on ImageRead and destroy the images they no longer
 * need.
 */
#include "engine/pictures/image_files.h"

#include "engine/core/errors.h"
#include "engine/core/file_functions.h"
#include "engine/core/guest_locals.h"
#include "engine/core/string_functions.h"
#include "engine/transforms/frames.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

// Spare bytes behind folder and name in a candidate; the terminating zero needs one of them.
constexpr s32 kReadReserve = 5;
// The extension probe appends a whole key to the candidate: the dot, 18 characters and the zero
// take exactly these 20 bytes.
constexpr s32 kProbeReserve = 20;

// What the read callback is given: the reader and the image it gave.
struct ReadSearch : GuestRecord<8> {
  auto read() const { return Field<GuestFn<u32(u32)>, 0>(); }
  auto image() const { return Field<u32, 4>(); }
};

// "." and at most 18 characters of the extension at key, byte 19 zero, in the case the
// string function gives.
void BuildKey(Env& g, u32 key, u32 extension, GuestFn<u32(u32)> to_case) {
  const StringFunctions strings = EngineStrings(g);
  g.Store<u8>(key, '.');
  g.Call(strings.copy_limited(), key + 1, extension, kImageFormatKeyCharacters);
  // The limited copy can fill bytes 1 to 18 without writing a zero, so the last byte is set here.
  g.Store<u8>(key + kImageFormatKeySize - 1, 0);
  g.Call(to_case, key);
}

bool Same(Env& g, u32 a, u32 b) {
  return g.Call(EngineStrings(g).compare(), a, b) == 0;
}

// The format whose lower-case key, else upper-case key, is the extension; 0 when none.
u32 FindFormat(Env& g, u32 extension) {
  for (u32 at = ImageModuleBlock(g).formats(); at != 0;) {
    const ImageFileFormat f = g[Guest<ImageFileFormat>{at}];
    // The extension includes its dot and is compared whole and by case: ".Tst" matches neither
    // ".tst" nor ".TST", and one longer than 18 characters can't match its shortened key.
    if (Same(g, f.lower_key(), extension) || Same(g, f.upper_key(), extension)) return at;
    at = f.next();
  }
  return 0;
}

// The part of the text after the last `c`, or the text.
u32 After(Env& g, u32 text, char c) {
  const u32 found = g.Call(EngineStrings(g).find_last(), text, u32{static_cast<u8>(c)});
  return found != 0 ? found + 1 : text;
}

bool Exists(Env& g, u32 path) {
  return g.Call(EngineFiles(g).exists(), path) != 0;
}

u32 Length(Env& g, u32 text) {
  return g.Call(EngineStrings(g).length(), text);
}

}  // namespace

// Adds a format, or updates the one whose lower-case key is the same, so "Tst" and "tST" share a
// record. Gives 0 when no record can be allocated, with the list unchanged.
u32 ImageRegisterFileFormat(Env& g, u32 extension, u32 read, u32 write) {
  const StringFunctions strings = EngineStrings(g);
  StackLocal key(g, kImageFormatKeySize);
  BuildKey(g, key.Address(), extension, strings.to_lower());
  const ImageModule m = ImageModuleBlock(g);
  u32 at = m.formats();
  while (at != 0 && !Same(g, g[Guest<ImageFileFormat>{at}].lower_key(), key.Address())) {
    at = g[Guest<ImageFileFormat>{at}].next();
  }
  if (at == 0) {
    at = g.Call(EngineMemory(g).pool_allocate(), m.format_pool());
    if (at == 0) {
      key.Release();
      return 0;
    }
    const ImageFileFormat f = g[Guest<ImageFileFormat>{at}];
    CopyGuest(g, f.lower_key(), key.Address(), kImageFormatKeySize);
    BuildKey(g, f.upper_key(), extension, strings.to_upper());
    // Both functions start as null, so a format registered for reading alone is recognised as
    // having no writer, and the other way round.
    f.read() = GuestFn<u32(u32)>{};
    f.write() = GuestFn<u32(u32, u32)>{};
    // The record is linked to the old head before it becomes the head, so the newest format is
    // found first.
    f.next() = u32{m.formats()};
    m.formats() = at;
  }
  key.Release();
  const ImageFileFormat f = g[Guest<ImageFileFormat>{at}];
  // A zero argument keeps the function set earlier, which lets reader and writer be registered in
  // separate calls.
  if (read != 0) f.read() = GuestFn<u32(u32)>{read};
  if (write != 0) f.write() = GuestFn<u32(u32, u32)>{write};
  return 1;
}

u32 ImageSetSearchPath(Env& g, u32 path) {
  const ImageModule m = ImageModuleBlock(g);
  // The count includes the zero byte, as does the capacity: 299 characters need 300 bytes.
  const u32 n = Length(g, path) + 1;
  if (static_cast<s32>(n) > s32{m.search_capacity()}) {
    const u32 grown = g.Call(EngineMemory(g).reallocate(), u32{m.search_path()}, n);
    if (grown == 0) {
      RaiseError(g, kBaseModule, kErrorOutOfMemory, {n});
      return 0;
    }
    // Address and capacity change together and after the reallocation succeeded; on failure the
    // old path stays in force. The buffer doesn't shrink for a shorter path.
    m.search_path() = grown;
    m.search_capacity() = static_cast<s32>(n);
  }
  CopyGuest(g, m.search_path(), path, n);
  return path;
}

// Gives the module's own buffer, not a copy; a later, longer path can move it.
u32 ImageGetSearchPath(Env& g) {
  return ImageModuleBlock(g).search_path();
}

// Offers candidates to the callback until it returns 0 or the folders run out. The result is the
// name in both cases; 0 means that no buffer could be had.
u32 ImagePathSearch(Env& g, u32 name, s32 reserve, ImagePathCallback callback, u32 data) {
  const StringFunctions strings = EngineStrings(g);
  const u32 name_length = Length(g, name);
  const u32 path = ImageModuleBlock(g).search_path();
  // An absolute name or an empty path leaves one candidate, the name itself, and the callback's
  // answer is not looked at.
  if (PathIsAbsolute(g, name) != 0 || g.Load<u8>(path) == 0) {
    const u32 buffer =
        ImageScratchBuffer(g, static_cast<s32>(name_length + static_cast<u32>(reserve)));
    if (buffer == 0) return 0;
    g.Call(strings.copy(), buffer, name);
    g.Call(callback, buffer, data);
    return name;
  }
  for (u32 folder = path;;) {
    const u32 separator = g.Call(strings.find_first(), folder, u32{';'});
    const u32 folder_length = separator != 0 ? separator - folder : Length(g, folder);
    // The size depends on the folder, so the buffer is requested again for each one, with the
    // reserve left free for the callback to write in.
    const u32 buffer = ImageScratchBuffer(
        g, static_cast<s32>(folder_length + name_length + static_cast<u32>(reserve)));
    if (buffer == 0) return 0;
    CopyGuest(g, buffer, folder, folder_length);
    // Folder and name are joined without a separator, so a folder has to end in its own: "A\" and
    // "pic.tst" give "A\pic.tst".
    g.Call(strings.copy(), buffer + folder_length, name);
    if (g.Call(callback, buffer, data) == 0) return name;
    // A ';' at the very end adds no empty folder, but one in the middle does: "A\;;C\" tries the
    // bare name between the two folders.
    if (separator == 0 || g.Load<u8>(separator + 1) == 0) return name;
    folder = separator + 1;
  }
}

// Returns the candidate, which is nonzero, to go on to the next folder, both when the file is
// absent and when the reader refuses it.
u32 ImageReadCandidate(Env& g, u32 candidate, u32 data) {
  if (!Exists(g, candidate)) return candidate;
  const ReadSearch search = g[Guest<ReadSearch>{data}];
  search.image() = g.Call(search.read(), candidate);
  return search.image() != 0 ? 0 : candidate;
}

u32 ImageRead(Env& g, u32 name) {
  // Folders and drive are cut off first, so a dot in them isn't taken for an extension:
  // "dir.tst\pic" leaves "pic", which has none.
  const u32 last_part = After(g, After(g, After(g, name, ':'), '/'), '\\');
  const u32 extension = g.Call(EngineStrings(g).find_last(), last_part, u32{'.'});
  if (extension == 0) return 0;
  const u32 format = FindFormat(g, extension);
  if (format == 0 || !g[Guest<ImageFileFormat>{format}].read().Get()) return 0;
  StackLocal local(g, ReadSearch::kSize);
  const ReadSearch search = g[Guest<ReadSearch>{local.Address()}];
  search.read() = g[Guest<ImageFileFormat>{format}].read().Get();
  // Cleared beforehand, because the callback stores an image just for candidates that exist.
  search.image() = 0;
  ImagePathSearch(g, name, kReadReserve, sym::game::ImageReadCandidate, local.Address());
  const u32 image = search.image();
  local.Release();
  return image;
}

u32 ImageWrite(Env& g, Guest<Image> image, u32 name) {
  // The last dot of the whole name counts here, folders included: "dir.d\pic" gives ".d\pic".
  const u32 extension = g.Call(EngineStrings(g).find_last(), name, u32{'.'});
  if (extension == 0) return 0;
  const u32 format = FindFormat(g, extension);
  if (format == 0) return 0;
  const auto write = g[Guest<ImageFileFormat>{format}].write().Get();
  if (!write) return 0;
  return g.Call(write, image.address, name);
}

u32 ImageExtensionProbe(Env& g, u32 candidate, u32 data) {
  const StringFunctions strings = EngineStrings(g);
  // The end of the name is found once; each key is then written there over the one before.
  const u32 end = candidate + Length(g, candidate);
  for (u32 at = ImageModuleBlock(g).formats(); at != 0;) {
    const ImageFileFormat f = g[Guest<ImageFileFormat>{at}];
    for (const u32 key : {f.lower_key(), f.upper_key()}) {
      g.Call(strings.copy(), end, key);
      if (Exists(g, candidate)) {
        // The stored address is that of the key inside the format record, so it outlasts the
        // scratch buffer.
        g.Store<u32>(data, key);
        return 0;
      }
    }
    at = f.next();
  }
  return candidate;
}

// Gives the key, dot included, of the first file found, or 0. Folders are the outer loop and
// formats the inner one, so an earlier folder wins over a newer format.
u32 ImageFindFileExtension(Env& g, u32 base) {
  StackLocal found(g, 4);
  g.Store<u32>(found.Address(), 0);
  ImagePathSearch(g, base, kProbeReserve, sym::game::ImageExtensionProbe, found.Address());
  const u32 key = g.Load<u32>(found.Address());
  found.Release();
  return key;
}

u32 ImageReadWithMask(Env& g, u32 name, u32 mask) {
  const Guest<Image> image{ImageRead(g, name)};
  if (!image) return 0;
  // A null or empty mask name means no mask, and the picture is returned as read.
  if (mask == 0 || g.Load<u8>(mask) == 0) return image.address;
  const Guest<Image> m{ImageRead(g, mask)};
  if (!m) {
    ImageDestroy(g, image);
    return 0;
  }
  // The mask's alpha must be computed before it is copied. If either step fails, both images are
  // destroyed, so the caller has nothing to free.
  if (ImageAlphaFromBrightness(g, m) == 0 || ImageCopyAlpha(g, image, m) == 0) {
    ImageDestroy(g, image);
    ImageDestroy(g, m);
    return 0;
  }
  ImageDestroy(g, m);
  return image.address;
}

namespace {

// A raster of the image's size holding the image, which is destroyed; the raster comes
// back also when the device could not convert.
u32 RasterOfImage(Env& g, Guest<Image> image) {
  if (!image) return 0;
  // The size comes from the image, which must therefore live until the raster has been made and
  // filled.
  const Guest<Raster> raster{RasterCreate(g, g[image].width(), g[image].height(), 0, 0)};
  if (!raster) {
    ImageDestroy(g, image);
    return 0;
  }
  RasterFromImage(g, raster, image);
  ImageDestroy(g, image);
  return raster.address;
}

}  // namespace

u32 RasterReadFile(Env& g, u32 name) {
  return RasterOfImage(g, {ImageRead(g, name)});
}

u32 RasterReadFileWithMask(Env& g, u32 name, u32 mask) {
  return RasterOfImage(g, {ImageReadWithMask(g, name, mask)});
}

namespace {

// The two search callbacks have rows too, as ImagePathSearch calls them through guest function
// values.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ImageRegisterFileFormat),
    QV_SYMBOL_ROW(Cdecl, game::ImageSetSearchPath),
    QV_SYMBOL_ROW(Cdecl, game::ImageGetSearchPath),
    QV_SYMBOL_ROW(Cdecl, game::ImagePathSearch),
    QV_SYMBOL_ROW(Cdecl, game::ImageRead),
    QV_SYMBOL_ROW(Cdecl, game::ImageWrite),
    QV_SYMBOL_ROW(Cdecl, game::ImageFindFileExtension),
    QV_SYMBOL_ROW(Cdecl, game::ImageReadWithMask),
    QV_SYMBOL_ROW(Cdecl, game::RasterReadFile),
    QV_SYMBOL_ROW(Cdecl, game::RasterReadFileWithMask),
    QV_SYMBOL_ROW(Cdecl, game::ImageReadCandidate),
    QV_SYMBOL_ROW(Cdecl, game::ImageExtensionProbe),
};

}  // namespace
}  // namespace qv::game
