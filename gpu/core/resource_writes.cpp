/*
 * Numbers guest writes by data address and copies rectangles between guest surfaces on the CPU.
 * One locked table keeps the latest stamp of each address, drawn from a counter that all resources
 * share, so a larger stamp means a later write. A copy decodes both headers, checks formats and
 * memory ranges before it writes anything, then moves elements one at a time and finishes by
 * stamping the destination.
 */
#include "gpu/core/resource_writes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "gpu/core/guest_range.h"
#include "gpu/core/surface.h"
#include "gpu/core/swizzle.h"
#include "runtime/memory.h"

namespace qv::gpu {
namespace {

struct WriteTable {
  std::mutex mutex;
  // Keyed by virtual data address. NoteResourceWrite converts the header's address, but
  // ResourceWriteCount looks up what it is given, so its callers must pass the virtual form.
  std::unordered_map<uint32_t, uint64_t> stamps;
  uint64_t counter = 0;
};

// Made on first use and never destroyed: backends may stamp while the process ends.
WriteTable& Table() {
  static WriteTable* table = new WriteTable;
  return *table;
}

uint32_t LoadCell(const uint32_t* cell) {
  uint32_t v;
  std::memcpy(&v, cell, sizeof v);
  return v;
}

// One surface seen as rows and columns of elements.
struct Elements {
  SurfaceDesc desc;
  bool compressed = false;
  uint32_t bytes = 0;  // of one element
  uint32_t columns = 0;
  uint32_t rows = 0;
  SwizzleMasks masks;

  void Set(const SurfaceDesc& d, uint32_t b) {
    const XboxFormat& f = XboxFormatInfo(d.format);
    desc = d;
    compressed = f.compressed;
    // For a compressed format, bits_per_texel serves directly as the bytes of a 4x4 block: 8 for
    // DXT1.
    bytes = compressed ? f.bits_per_texel : f.bits_per_texel / 8u;
    // Rounds up so that a partial block counts: 5 texels with b = 4 make 2 columns.
    columns = (d.width + b - 1) / b;
    rows = (d.height + b - 1) / b;
    masks = SwizzleMasks::For(d.width, d.height, 1);
  }
  uint64_t Offset(uint32_t row, uint32_t column) const {
    if (compressed) return uint64_t{bytes} * (column + uint64_t{(desc.width + 3) / 4} * row);
    if (desc.linear) return uint64_t{row} * desc.pitch + uint64_t{column} * bytes;
    // Swizzled: each coordinate's bits are spread over its own mask, and the OR relies on the
    // masks sharing no bit.
    return uint64_t{bytes} * (Deposit(column, masks.x) | Deposit(row, masks.y));
  }
  // The bytes from the surface's address to the end of its last element.
  uint64_t Extent() const { return Offset(rows - 1, columns - 1) + bytes; }
};

bool DecodeCommitted(const uint8_t* mem, uint32_t header, SurfaceDesc& desc) {
  // The order matters: the header's 20 bytes must be known to exist before the decoder reads them.
  return header != 0 && GuestRangeCommitted(header, 20) && DecodeResourceHeader(mem, header, desc);
}

}  // namespace

void NoteResourceWrite(const uint8_t* mem, uint32_t header) {
  if (header == 0 || !InSpace(header, ResourceHeaderStart::kSize)) return;
  const auto view = Deref(const_cast<uint8_t*>(mem), Guest<ResourceHeaderStart>{header});
  const uint32_t key = memory::PhysicalToVirtual(view.data());
  WriteTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Increments first, so 0 stays free to mean "never written".
  t.stamps[key] = ++t.counter;
}

uint64_t ResourceWriteCount(uint32_t data_address) {
  WriteTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.stamps.find(data_address);
  return it == t.stamps.end() ? 0 : it->second;
}

bool CopySurfaceOnCpu(uint8_t* mem, const uint32_t* source_cell, const uint32_t* destination_cell,
                      uint32_t count, uint32_t rects, uint32_t points) {
  const uint32_t source_header = LoadCell(source_cell);
  const uint32_t destination_header = LoadCell(destination_cell);
  SurfaceDesc sd, dd;
  if (!DecodeCommitted(mem, source_header, sd) || !DecodeCommitted(mem, destination_header, dd))
    return false;
  const XboxFormat& sf = XboxFormatInfo(sd.format);
  const XboxFormat& df = XboxFormatInfo(dd.format);
  if (sf.compressed != df.compressed) return false;
  if (sf.compressed && sd.format != dd.format) return false;
  // Uncompressed formats may differ as long as their texels are equally wide, since bytes are
  // moved without conversion.
  if (sf.bits_per_texel < 8 || sf.bits_per_texel != df.bits_per_texel) return false;

  const int32_t b = sf.compressed ? 4 : 1;
  Elements src, dst;
  src.Set(sd, b);
  dst.Set(dd, b);

  // Addresses and counts come from the game: every byte either side may touch, and both
  // arrays, must be guest memory that exists.
  const uint32_t rect_count = rects == 0 || count == 0 ? 1 : count;
  if (!GuestRangeCommitted(sd.address, src.Extent()) ||
      !GuestRangeCommitted(dd.address, dst.Extent()))
    return false;
  // The product is taken in 64 bits: 0x10000000 rectangles of 16 bytes would wrap to 0 in 32.
  if (rects != 0 && count != 0 &&
      !GuestRangeCommitted(rects, uint64_t{rect_count} * CopyRect::kSize))
    return false;
  // Uses rect_count, so a whole-surface copy with points still reads one point.
  if (points != 0 && !GuestRangeCommitted(points, uint64_t{rect_count} * CopyPoint::kSize))
    return false;

  for (uint32_t i = 0; i < rect_count; ++i) {
    // 64-bit, so rounding up and shifting extreme 32-bit coordinates cannot overflow.
    int64_t left = 0, top = 0, right = sd.width, bottom = sd.height;
    if (rects != 0 && count != 0) {
      const auto r = Deref(mem, Guest<CopyRect>{rects}.At(i));
      left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    }
    int64_t x = left, y = top;
    if (points != 0) {
      const auto p = Deref(mem, Guest<CopyPoint>{points}.At(i));
      x = p.x(), y = p.y();
    }
    // Divisions truncate toward zero, as the console's do.
    const int64_t row0 = std::max<int64_t>(0, top / b);
    // Right and bottom are exclusive and round up to whole elements: texels 2 to 6 with b = 4
    // cover blocks 0 and 1.
    const int64_t row1 = std::min<int64_t>((bottom + b - 1) / b, src.rows);
    const int64_t col0 = std::max<int64_t>(0, left / b);
    const int64_t col1 = std::min<int64_t>((right + b - 1) / b, src.columns);
    // Taken from the unclipped corner, so clipping at the source edge does not slide the picture:
    // left = -1 and x = 0 put source column 0 in column 1.
    const int64_t row_shift = y / b - top / b;
    const int64_t col_shift = x / b - left / b;
    for (int64_t r = row0; r < row1; ++r) {
      const int64_t dr = r + row_shift;
      if (dr < 0 || dr >= dst.rows) continue;
      for (int64_t c = col0; c < col1; ++c) {
        const int64_t dc = c + col_shift;
        if (dc < 0 || dc >= dst.columns) continue;
        const uint64_t from =
            sd.address + src.Offset(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
        const uint64_t to =
            dd.address + dst.Offset(static_cast<uint32_t>(dr), static_cast<uint32_t>(dc));
        // Both sides have the same element size by the checks above; memmove allows the two
        // elements to overlap.
        std::memmove(mem + to, mem + from, src.bytes);
      }
    }
  }
  // One stamp per call, even if clipping left nothing to copy.
  NoteResourceWrite(mem, destination_header);
  return true;
}

}  // namespace qv::gpu
