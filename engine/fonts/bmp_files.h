#pragma once
// BMP pictures: the reader of files with the 12-byte core or the information header, at
// 1, 4, 8, 16, 24 or 32 bits per pixel, plain or 8-bit run-length coded, into images of
// depth 4, 8 or 32; and the writer of uncompressed 24-bit files.

#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kBmpModule = 413;
// Header kinds of the writer.
constexpr u32 kBmpInfoHeader = 1;
constexpr u32 kBmpCoreHeader = 2;

u32 BmpReadFile(Env& g, u32 name);
u32 BmpConvertRow(Env& g, u32 image, u32 bits, u32 row, s32 index, u32 keep_order);

// Refuses an image of a depth other than 4, 8 or 32 before opening the file.
u32 BmpWriteFile(Env& g, u32 image, u32 name);
u32 BmpWriteStream(Env& g, u32 kind, u32 stream, s32 width, s32 height, u32 image);
u32 BmpWriteFileHeader(Env& g, u32 kind, u32 stream, u32 bits, s32 width, s32 height);
u32 BmpWriteInfoHeader(Env& g, u32 kind, u32 stream, u32 bits, s32 width, s32 height);
u32 BmpWriteRows(Env& g, s32 width, u32 stream, s32 height, u32 bits, u32 image);
u32 BmpWriteRow(Env& g, u32 image, s32 index, u32 stream, s32 width, u32 bits, u32 buffer);

}  // namespace qv::game
