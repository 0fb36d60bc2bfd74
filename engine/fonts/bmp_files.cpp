/*
 * Reads BMP files into images and writes images out as BMP files, through the engine's streams and
 * allocator. BmpReadFile checks the headers, creates the image, loads its palette and passes the
 * stored rows through a buffer to BmpConvertRow, which brings them to the image's depth. Writing
 * runs from BmpWriteFile to BmpWriteStream, which sends the file header, the information header
 * and the rows in that order. Both directions turn the row order round, because the file holds the
 * bottom row first.
 */
#include "engine/fonts/bmp_files.h"

#include <algorithm>

#include "engine/core/errors.h"
#include "engine/core/guest_locals.h"
#include "engine/pictures/image.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

constexpr u32 kFileStream = 2;
constexpr u32 kReadAccess = 1;
constexpr u32 kWriteAccess = 2;
constexpr u32 kErrorUnsupported = 0x80000009;
constexpr u32 kErrorNoConversion = 0x80000008;
// Row sizes are worked out in 64 bits and held to this limit before they are narrowed to the
// allocator's 32-bit argument.
constexpr u64 kLargestBlock = 0x7FFFFFFF;
constexpr u32 kFileHeaderRest = 14;  // after the magic and half the file size
constexpr u32 kCoreHeaderSize = 12;
constexpr u32 kInfoHeaderSize = 40;
// The fields of the information header after its size word that the reader knows.
constexpr u32 kKeptHeaderBytes = kInfoHeaderSize - 4;
constexpr u32 kSmallestInfoHeader = 16;
// Room for 256 entries of 4 bytes, the most that 8-bit pixels need. BmpReadFile keeps its entry
// count within 1 << bits, so the table read stays inside.
constexpr u32 kLargestColourTable = 256 * 4;
constexpr u32 kRunLength8 = 1;
constexpr u32 kRunLength4 = 2;

// The file header from offset 4 and the information header from offset 18 (the core
// header's four fields sit at its start).
struct FileHeaderRest : GuestRecord<kFileHeaderRest> {
  // Offsets here count from byte 4 of the file: 6 is file offset 10, and the header size at 10 is
  // file offset 14.
  auto data_offset() const { return Field<u32, 6>(); }
  auto header_size() const { return Field<u32, 10>(); }
};
// Offsets count from the end of the size word, so each is 4 less than in the header itself. The
// plane count at 8 is not read.
struct InfoFields : GuestRecord<kKeptHeaderBytes> {
  auto width() const { return Field<s32, 0>(); }
  auto height() const { return Field<s32, 4>(); }
  auto bits() const { return Field<u16, 10>(); }
  auto compression() const { return Field<u32, 12>(); }
  auto colours_used() const { return Field<u32, 28>(); }
};
// The sizes are 16-bit and taken as signed, so a width above 32767 comes out negative and is
// refused by the reader.
struct CoreFields : GuestRecord<8> {
  auto width() const { return Field<s16, 0>(); }
  auto height() const { return Field<s16, 2>(); }
  auto bits() const { return Field<u16, 6>(); }
};

// The locals of a read: the two header parts, a run-length pair and the colour table.
struct ReadLocals {
  // The parts lie at 0, 4, 18, 20 and 60, which makes 1084 bytes in all. The accessors below
  // repeat these sums, so a change of one part must be made in both.
  static constexpr u32 kSize = 4 + kFileHeaderRest + 2 + kKeptHeaderBytes + 4 + kLargestColourTable;
  u32 at;
  u32 magic() const { return at; }
  u32 rest() const { return at + 4; }
  u32 pair() const { return at + 4 + kFileHeaderRest; }
  u32 info() const { return at + 4 + kFileHeaderRest + 2; }
  u32 table() const { return info() + kKeptHeaderBytes + 4; }
};

// Gives the number of bytes read; callers treat fewer than they asked for as a failure.
u32 Read(Env& g, u32 stream, u32 buffer, u32 size) {
  return g.Call(sym::game::StreamRead, stream, buffer, size);
}

// A palette entry's four bytes, for the pixel index of a 32-bit row.
void CopyEntry(Env& g, u32 palette, u32 index, u32 to) {
  g.Store<u32>(to, g.Load<u32>(palette + 4 * index));
}

}  // namespace

// Expands one stored row into image row `index`. The pair of stored bits and image depth picks the
// conversion; a pair without one raises an error, gives 0 and leaves the pixels as they were. The
// length of `row` is not passed, so it must hold the image's full width at `bits` per pixel.
// keep_order matters for 24 bits alone.
u32 BmpConvertRow(Env& g, u32 image, u32 bits, u32 row, s32 index, u32 keep_order) {
  const Image im = g[Guest<Image>{image}];
  const s32 depth = im.depth();
  const s32 width = im.width();
  const u32 palette = im.palette();
  const u32 out = im.pixels() + static_cast<u32>(index) * static_cast<u32>(s32{im.stride()});
  // An image of depth 4 is addressed with one byte per pixel, as at depth 8, so palette indices
  // are stored unpacked.
  const bool indexed = depth == 4 || depth == 8;
  const auto each = [&](auto&& pixel) {
    for (s32 x = 0; x < width; ++x) pixel(static_cast<u32>(x));
  };
  const auto store_rgb = [&](u32 x, u32 r, u32 gr, u32 b) {
    const u32 at = out + 4 * x;
    g.Store<u8>(at, static_cast<u8>(r));
    g.Store<u8>(at + 1, static_cast<u8>(gr));
    g.Store<u8>(at + 2, static_cast<u8>(b));
    g.Store<u8>(at + 3, 0xFF);
  };
  if (bits == 1 && (indexed || depth == 32)) {
    each([&](u32 x) {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it right by 7 - 2 =
      // 5.
      const u32 bit = (g.Load<u8>(row + (x >> 3)) >> (7 - (x & 7))) & 1;
      if (indexed) {
        g.Store<u8>(out + x, static_cast<u8>(bit));
      } else {
        CopyEntry(g, palette, bit, out + 4 * x);
      }
    });
  } else if (bits == 4 && (indexed || depth == 32)) {
    each([&](u32 x) {
      const u8 b = g.Load<u8>(row + (x >> 1));
      // The even pixel is the high half: 0xA3 gives 10, then 3.
      const u32 nibble = (x & 1) == 0 ? b >> 4 : b & 0xF;
      if (indexed) {
        g.Store<u8>(out + x, static_cast<u8>(nibble));
      } else {
        CopyEntry(g, palette, nibble, out + 4 * x);
      }
    });
  } else if (bits == 8 && depth == 8) {
    each([&](u32 x) { g.Store<u8>(out + x, g.Load<u8>(row + x)); });
  } else if (bits == 8 && depth == 32) {
    each([&](u32 x) { CopyEntry(g, palette, g.Load<u8>(row + x), out + 4 * x); });
  } else if (bits == 15 && depth == 32) {
    each([&](u32 x) {
      const u32 l = g.Load<u16>(row + 2 * x);
      // Five bits per channel, moved to the top of the byte with the low three left 0: 0x7FFF
      // gives 248 for each.
      store_rgb(x, (l >> 7) & 0xF8, ((l >> 5) << 3) & 0xFF, (l << 3) & 0xFF);
    });
  } else if (bits == 16 && depth == 32) {
    each([&](u32 x) {
      const u32 l = g.Load<u16>(row + 2 * x);
      // Green has six bits here and so moves up by 2: 0xFFFF gives 248, 252, 248.
      store_rgb(x, (l >> 8) & 0xF8, ((l >> 5) << 2) & 0xFF, (l << 3) & 0xFF);
    });
  } else if (bits == 24 && depth == 32) {
    each([&](u32 x) {
      const u32 at = row + 3 * x;
      const u32 b0 = g.Load<u8>(at), b1 = g.Load<u8>(at + 1), b2 = g.Load<u8>(at + 2);
      // The file stores blue first, so the outer bytes change places unless the caller asks for
      // the order as it stands.
      if (keep_order == 0) {
        store_rgb(x, b2, b1, b0);
      } else {
        store_rgb(x, b0, b1, b2);
      }
    });
  } else if (bits == 32 && depth == 32) {
    each([&](u32 x) {
      const u32 at = row + 4 * x;
      store_rgb(x, g.Load<u8>(at), g.Load<u8>(at + 1), g.Load<u8>(at + 2));
    });
  } else {
    RaiseError(g, kBmpModule, kErrorNoConversion);
    return 0;
  }
  return 1;
}

// Gives a new image, which is then the caller's to destroy, or 0. The order of steps matters: the
// header decides the depth, the image must exist before its palette can be filled, and the stream
// must stand at the pixel data before rows are read.
u32 BmpReadFile(Env& g, u32 name) {
  const u32 stream = g.Call(sym::game::StreamOpen, kFileStream, kReadAccess, name);
  if (stream == 0) return 0;
  StackLocal local(g, ReadLocals::kSize);
  const ReadLocals l{local.Address()};
  u32 image = 0;
  u32 buffer = 0;
  // The one way out after the stream is open: it gives back whatever has been acquired so far,
  // with 0 in buffer or image meaning not yet. A code of 0 fails without raising an error here.
  const auto fail = [&](u32 code) {
    if (code != 0) RaiseError(g, kBmpModule, code);
    if (buffer != 0) g.Call(EngineMemory(g).free(), buffer);
    if (image != 0) g.Call(sym::game::ImageDestroy, image);
    g.Call(sym::game::StreamClose, stream, 0);
    local.Release();
    return 0u;
  };
  if (Read(g, stream, l.magic(), 4) < 4) return fail(0);
  g.Call(sym::game::MemFromLittleEndian32, l.magic(), 4);
  if (g.Load<u8>(l.magic()) != 'B' || g.Load<u8>(l.magic() + 1) != 'M') return fail(0);
  if (Read(g, stream, l.rest(), kFileHeaderRest) < kFileHeaderRest) return fail(0);
  const FileHeaderRest rest = g[Guest<FileHeaderRest>{l.rest()}];
  const u32 header_size = rest.header_size();
  const u32 data_offset = rest.data_offset();
  const bool core = header_size == kCoreHeaderSize;
  // Only the fields the reader knows are kept: the rest of a larger header is skipped, the
  // missing fields of a smaller one stay 0, and a size that cannot hold the width and
  // height (below 4 the byte count would wrap) is a short header.
  if (!core && header_size < kSmallestInfoHeader) return fail(0);
  for (u32 i = 0; i < kKeptHeaderBytes; i += 4) g.Store<u32>(l.info() + i, 0);
  // The size word was already read with the file header. A header of 108 bytes leaves 104, of
  // which 36 are kept and 68 skipped.
  const u32 stored = header_size - 4;
  const u32 kept = std::min(stored, kKeptHeaderBytes);
  if (Read(g, stream, l.info(), kept) < kept) return fail(0);
  if (stored > kept && g.Call(sym::game::StreamSkip, stream, stored - kept) == 0) return fail(0);
  // Counts the file bytes consumed, 54 after a 40-byte header. The skip to the pixel data is
  // measured from it, so a read added before that skip must be added here too.
  u32 position = header_size + 14;
  s32 width, height;
  u32 bits, compression;
  if (core) {
    const CoreFields c = g[Guest<CoreFields>{l.info()}];
    width = s16{c.width()};
    height = s16{c.height()};
    bits = c.bits();
    compression = 0;
  } else {
    const InfoFields i = g[Guest<InfoFields>{l.info()}];
    width = i.width();
    height = i.height();
    bits = i.bits();
    compression = i.compression();
    if (compression == kRunLength4) return fail(kErrorUnsupported);
  }
  // A negative height marks rows stored from the top down, which the row loops below do not
  // handle.
  if (width < 0 || height < 0) return fail(kErrorUnsupported);
  // 1-bit pictures share depth 4 with 4-bit ones, and anything other than 1, 4 or 8 bits becomes
  // 32.
  const s32 depth = bits == 1 || bits == 4 ? 4 : bits == 8 ? 8 : 32;
  // The mask keeps the shift below 32, where it would be undefined. 4 bits give 16 entries and 8
  // bits 256; above 8 bits the count goes unused.
  u32 count = (bits & 31) == 0 ? 1 : 1u << (bits & 31);
  if (!core) {
    const u32 used = g[Guest<InfoFields>{l.info()}].colours_used();
    // A stated count of 0 means the full table. One above what the pixels can address is ignored,
    // which also bounds the table read.
    if (used > 0 && used <= count) count = used;
  }
  image = g.Call(sym::game::ImageCreate, width, height, depth);
  if (image == 0) return fail(0);
  if (g.Call(sym::game::ImageAllocatePixels, image) == 0) return fail(0);
  if (bits <= 8) {
    // Header sizes other than 12 and 40 pass for pictures without a colour table, but not for
    // these.
    if (header_size != kInfoHeaderSize && !core) return fail(kErrorUnsupported);
    // Core files pack an entry into 3 bytes; the fourth byte of the longer form is not used.
    const u32 entry = core ? 3 : 4;
    const u32 bytes = count * entry;
    if (Read(g, stream, l.table(), bytes) < bytes) return fail(0);
    // A 32-bit image has no palette: its table is read and dropped.
    const u32 palette = g[Guest<Image>{image}].palette();
    if (palette != 0) {
      for (u32 k = 0; k < count; ++k) {
        const u32 from = l.table() + entry * k;
        // Entries run blue, green, red in the file and red first in the palette.
        g.Store<u8>(palette + 4 * k, g.Load<u8>(from + 2));
        g.Store<u8>(palette + 4 * k + 1, g.Load<u8>(from + 1));
        g.Store<u8>(palette + 4 * k + 2, g.Load<u8>(from));
        g.Store<u8>(palette + 4 * k + 3, 0xFF);
      }
    }
    // Added whether or not the image kept a palette, since the stream has moved either way. A full
    // 8-bit table takes the position from 54 to 54 + 1024 = 1078.
    position += bytes;
  }
  if (g.Call(sym::game::StreamSkip, stream, data_offset - position) == 0) return fail(0);
  // The buffer holds a stored row as well as the widest run-length row.
  const u64 padded = 3 * ((u64(u32(width)) + 7) & ~u64{7});
  const u64 row_bytes = (((u64(u32(width)) * bits + 7) >> 3) + 3) & ~u64{3};
  const u64 buffer_bytes = std::max(padded, row_bytes);
  if (buffer_bytes <= kLargestBlock) {
    buffer = g.Call(EngineMemory(g).allocate(), static_cast<u32>(buffer_bytes));
  }
  if (buffer == 0) return fail(kErrorOutOfMemory);
  if (compression != 0 && bits != 24) {
    if (compression != kRunLength8) return fail(kErrorUnsupported);
    // r counts finished rows from the bottom. The inner loop takes byte pairs: a count above 0
    // repeats the value, and a count of 0 turns the value into a code.
    for (s32 r = 0; r < height;) {
      u64 column = 0;
      for (;;) {
        if (Read(g, stream, l.pair(), 2) < 2) return fail(0);
        const u32 n = g.Load<u8>(l.pair());
        const u32 v = g.Load<u8>(l.pair() + 1);
        if (n > 0) {
          // Tested before storing, against the buffer and not the width. A run may therefore pass
          // the row's end inside the buffer; BmpConvertRow reads the width alone.
          if (column + n > buffer_bytes) return fail(0);
          for (u32 k = 0; k < n; ++k) g.Store<u8>(buffer + static_cast<u32>(column) + k, u8(v));
          column += n;
        } else if (v == 0) {
          // Code 0 ends the row. The final 1 has no effect, as 24-bit pictures do not come through
          // this branch.
          BmpConvertRow(g, image, bits, buffer, height - 1 - r, 1);
          ++r;
          break;
        } else if (v == 1) {
          // Code 1 ends the picture: the buffered row becomes the top one, and setting r to height
          // stops the outer loop.
          BmpConvertRow(g, image, bits, buffer, 0, 1);
          r = height;
          break;
        } else if (v == 2) {
          // Code 2 moves the drawing position, which this row-by-row decoder cannot follow.
          return fail(0);
        } else {
          if (column + v > buffer_bytes) return fail(0);
          // Codes from 3 up announce that many literal bytes, read straight into the row.
          if (Read(g, stream, buffer + static_cast<u32>(column), v) < v) return fail(0);
          column += v;
          // Literal runs are padded to an even length: after 5 bytes one more is read into the
          // pair and dropped.
          if ((v & 1) != 0 && Read(g, stream, l.pair(), 1) < 1) return fail(0);
        }
      }
    }
  } else {
    for (s32 i = 0; i < height; ++i) {
      // The size includes the padding to 4 bytes, so the next read starts at the next row.
      const u32 size = static_cast<u32>(row_bytes);
      if (Read(g, stream, buffer, size) < size) return fail(0);
      BmpConvertRow(g, image, bits, buffer, height - 1 - i, 0);
    }
  }
  // The same release as in fail, except that the image is kept.
  g.Call(EngineMemory(g).free(), buffer);
  g.Call(sym::game::StreamClose, stream, 0);
  local.Release();
  return image;
}

namespace {

// The writer's sizes by header kind; 0 for another kind.
u32 InfoHeaderBytes(u32 kind) {
  return kind == kBmpInfoHeader ? kInfoHeaderSize : kind == kBmpCoreHeader ? kCoreHeaderSize : 0;
}
u32 DataOffset(u32 kind) {
  return InfoHeaderBytes(kind) == 0 ? 0 : 14 + InfoHeaderBytes(kind);
}
// Rounds a row up to a multiple of 4 bytes: width 10 at 24 bits gives 271 >> 3 = 33, then 32. It
// must agree with the padding BmpWriteRow adds, because the size in the file header is built from
// it.
u32 RowBytes(u32 kind, s32 width, u32 bits) {
  if (InfoHeaderBytes(kind) == 0) return 0;
  return ((static_cast<u32>(width) * bits + 31) >> 3) & ~3u;
}

// The bytes pass through a stack local in guest memory, since StreamWrite takes a guest address.
void WriteBytes(Env& g, u32 stream, std::initializer_list<u8> bytes) {
  StackLocal local(g, static_cast<u32>(bytes.size()));
  u32 at = local.Address();
  for (const u8 b : bytes) g.Store<u8>(at++, b);
  g.Call(sym::game::StreamWrite, stream, local.Address(), static_cast<u32>(bytes.size()));
  local.Release();
}
void WritePlain32(Env& g, u32 stream, u32 value) {
  StackLocal local(g, 4);
  g.Store<u32>(local.Address(), value);
  g.Call(sym::game::StreamWritePlain, stream, local.Address(), 4);
  local.Release();
}
void Write16(Env& g, u32 stream, u32 value) {
  // The shifts put the low byte first, as the file wants it, whatever the byte order of the host.
  WriteBytes(g, stream, {static_cast<u8>(value), static_cast<u8>(value >> 8)});
}

}  // namespace

// The size covers both headers and the padded rows: 10 by 2 pixels at 24 bits with the 40-byte
// header give 54 + 2 * 32 = 118. For an unknown kind the size and data offset are 0, but 14 bytes
// still go out.
u32 BmpWriteFileHeader(Env& g, u32 kind, u32 stream, u32 bits, s32 width, s32 height) {
  WriteBytes(g, stream, {'B'});
  WriteBytes(g, stream, {'M'});
  WritePlain32(g, stream,
               DataOffset(kind) + RowBytes(kind, width, bits) * static_cast<u32>(height));
  Write16(g, stream, 0);
  Write16(g, stream, 0);
  WritePlain32(g, stream, DataOffset(kind));
  return 14;
}

// The fields must add up to the size that DataOffset assumes: 12 + 4 + 24 = 40 for the long header
// and 4 + 8 = 12 for the core one. Another kind writes nothing and gives 0.
u32 BmpWriteInfoHeader(Env& g, u32 kind, u32 stream, u32 bits, s32 width, s32 height) {
  if (kind == kBmpInfoHeader) {
    WritePlain32(g, stream, kInfoHeaderSize);
    WritePlain32(g, stream, static_cast<u32>(width));
    WritePlain32(g, stream, static_cast<u32>(height));
    Write16(g, stream, 1);
    Write16(g, stream, bits);
    // The first of these words is the compression, 0 for plain rows.
    for (u32 i = 0; i < 6; ++i) WritePlain32(g, stream, 0);
    return kInfoHeaderSize;
  }
  if (kind == kBmpCoreHeader) {
    WritePlain32(g, stream, kCoreHeaderSize);
    Write16(g, stream, static_cast<u32>(width));
    Write16(g, stream, static_cast<u32>(height));
    Write16(g, stream, 1);
    Write16(g, stream, bits);
    return kCoreHeaderSize;
  }
  return 0;
}

// Writes one image row as 24-bit pixels and gives the bytes sent, padding included. With a buffer,
// which must hold 3 * width bytes, the pixels go out in one call; with 0 each goes out by itself
// from the stack local.
u32 BmpWriteRow(Env& g, u32 image, s32 index, u32 stream, s32 width, u32 /*bits*/, u32 buffer) {
  const Image im = g[Guest<Image>{image}];
  const s32 depth = im.depth();
  const u32 row = im.pixels() + static_cast<u32>(index) * static_cast<u32>(s32{im.stride()});
  const u32 palette = im.palette();
  StackLocal local(g, 4);
  u32 bytes = 0;
  for (s32 x = 0; x < width; ++x) {
    // Indexed images look the colour up in the palette; others hold it in the pixel itself.
    const u32 colour = depth == 4 || depth == 8
                           ? palette + 4 * g.Load<u8>(row + static_cast<u32>(x))
                           : row + 4 * static_cast<u32>(x);
    const u32 to = buffer != 0 ? buffer + 3 * static_cast<u32>(x) : local.Address();
    // Red comes first in memory and blue first in the file, so bytes 0 and 2 change places.
    g.Store<u8>(to, g.Load<u8>(colour + 2));
    g.Store<u8>(to + 1, g.Load<u8>(colour + 1));
    g.Store<u8>(to + 2, g.Load<u8>(colour));
    if (buffer == 0) g.Call(sym::game::StreamWrite, stream, to, 3);
    bytes += 3;
  }
  if (buffer != 0 && bytes != 0) g.Call(sym::game::StreamWrite, stream, buffer, bytes);
  local.Release();
  // Ten pixels make 30 bytes, so two zeros follow and the count ends at 32.
  for (; (bytes & 3) != 0; ++bytes) WriteBytes(g, stream, {0});
  return bytes;
}

// Sends the rows from the bottom up, reusing one row buffer, and gives the sum of their padded
// sizes.
u32 BmpWriteRows(Env& g, s32 width, u32 stream, s32 height, u32 bits, u32 image) {
  const MemoryFunctions memory = EngineMemory(g);
  const u64 size = 3 * u64(u32(std::max(width, 0)));
  // Without a buffer the row goes out pixel by pixel.
  const u32 buffer = size <= kLargestBlock ? g.Call(memory.allocate(), static_cast<u32>(size)) : 0;
  u32 total = 0;
  for (s32 y = height - 1; y >= 0; --y) {
    total += BmpWriteRow(g, image, y, stream, width, bits, buffer);
  }
  g.Call(memory.free(), buffer);
  return total;
}

// Gives the bytes of the rows without those of the headers. The depth is fixed because BmpWriteRow
// produces three bytes per pixel regardless of the bits it is given.
u32 BmpWriteStream(Env& g, u32 kind, u32 stream, s32 width, s32 height, u32 image) {
  constexpr u32 kBits = 24;
  BmpWriteFileHeader(g, kind, stream, kBits, width, height);
  BmpWriteInfoHeader(g, kind, stream, kBits, width, height);
  return BmpWriteRows(g, width, stream, height, kBits, image);
}

// Gives the image itself back as the sign of success, and 0 when its depth is refused or the file
// does not open.
u32 BmpWriteFile(Env& g, u32 image, u32 name) {
  const Image im = g[Guest<Image>{image}];
  const s32 depth = im.depth();
  if (depth != 4 && depth != 8 && depth != 32) return 0;
  const u32 stream = g.Call(sym::game::StreamOpen, kFileStream, kWriteAccess, name);
  if (stream == 0) return 0;
  BmpWriteStream(g, kBmpInfoHeader, stream, im.width(), im.height(), image);
  g.Call(sym::game::StreamClose, stream, 0);
  return image;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BmpReadFile),
    QV_SYMBOL_ROW(Regcall, game::BmpConvertRow, "eax ecx edx"),
    QV_SYMBOL_ROW(Cdecl, game::BmpWriteFile),
    QV_SYMBOL_ROW(Regcall, game::BmpWriteStream, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::BmpWriteFileHeader, "ebx esi edi"),
    QV_SYMBOL_ROW(Regcall, game::BmpWriteInfoHeader, "ecx esi"),
    QV_SYMBOL_ROW(Regcall, game::BmpWriteRows, "esi"),
    QV_SYMBOL_ROW(Regcall, game::BmpWriteRow, "eax ebx"),
};

}  // namespace
}  // namespace qv::game
