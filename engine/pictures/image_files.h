#pragma once
// Picture files: the formats the game registers by extension with their read and write
// functions, the search path of folders along which files are looked for, the choice of
// reader by a name's extension, reading with a mask whose brightness becomes alpha, and
// rasters made from files.

#include "engine/pictures/image.h"
#include "runtime/guest.h"

namespace qv::game {

// A key is "." and at most 18 characters of the extension, zero-terminated.
constexpr u32 kImageFormatKeySize = 20;
constexpr u32 kImageFormatKeyCharacters = 18;

struct ImageFileFormat : GuestRecord<52> {
  u32 lower_key() const { return Address(); }
  u32 upper_key() const { return Address() + 20; }
  auto read() const { return Field<GuestFn<u32(u32)>, 40>(); }        // (file name) -> image
  auto write() const { return Field<GuestFn<u32(u32, u32)>, 44>(); }  // (image, file name)
  auto next() const { return Field<u32, 48>(); }
};

// (candidate, data) -> 0 to end the search.
using ImagePathCallback = GuestFn<u32(u32, u32)>;

u32 ImageRegisterFileFormat(Env& g, u32 extension, u32 read, u32 write);
u32 ImageSetSearchPath(Env& g, u32 path);
u32 ImageGetSearchPath(Env& g);
u32 ImagePathSearch(Env& g, u32 name, s32 reserve, ImagePathCallback callback, u32 data);
u32 ImageRead(Env& g, u32 name);
u32 ImageWrite(Env& g, Guest<Image> image, u32 name);
u32 ImageFindFileExtension(Env& g, u32 base);
u32 ImageReadWithMask(Env& g, u32 name, u32 mask);
u32 RasterReadFile(Env& g, u32 name);
u32 RasterReadFileWithMask(Env& g, u32 name, u32 mask);
// The path-search callbacks of reading and of finding an extension.
u32 ImageReadCandidate(Env& g, u32 candidate, u32 data);
u32 ImageExtensionProbe(Env& g, u32 candidate, u32 data);

}  // namespace qv::game
