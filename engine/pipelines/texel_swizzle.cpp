/*
 * Converts texels between a pitched linear raster and Morton-ordered blocks, in either direction.
 * Both public conversions go through Convert, which fetches the shared spread table, cuts the
 * level into blocks along its longer side, checks depth and block size, and picks the CopyTexels
 * instance for the texel size and direction. The table's address lives in guest memory at
 * kBitSpreadTable: the first conversion builds the table, later ones reuse it, and
 * BitSpreadTableFree clears the address so that it can be built again.
 */
#include "engine/pipelines/texel_swizzle.h"

#include "engine/core/errors.h"
#include "engine/core/image_data.h"
#include "engine/worlds/memory_functions.h"
#include "symbols/engine/pipelines.h"

namespace qv::game {
namespace {

// The step has ones in the odd bits below the top one, so a carry out of an even bit runs on to
// the next even bit; the mask then clears the odd bits. From 1 the sum is 0x2AAAAAAC, masked to 4;
// then come 5 and 16.
constexpr u32 kSpreadStep = 0x2AAAAAAB;
constexpr u32 kSpreadMask = 0x55555555;

// The table, built when absent; 0 after reporting when it could not be allocated.
u32 SpreadTable(Env& g) {
  BitSpreadTableCreate(g);
  const u32 table = g.Load<u32>(kBitSpreadTable);
  if (table == 0) RaiseError(g, kBaseModule, kErrorOutOfMemory, {4 * kBitSpreadEntries});
  return table;
}

struct Geometry {
  u32 block_rows;     // b
  u32 blocks_across;  // d
  u32 rows;           // r, of a block
  u32 columns;        // c, of a block
};

template <u32 kBytes>
void CopyTexel(Env& g, u32 to, u32 from) {
  if constexpr (kBytes == 1) {
    g.Store<u8>(to, g.Load<u8>(from));
  } else if constexpr (kBytes == 2) {
    g.Store<u16>(to, g.Load<u16>(from));
  } else {
    g.Store<u32>(to, g.Load<u32>(from));
  }
}

enum class Direction { kSwizzle, kUnswizzle };

template <u32 kBytes, Direction kDirection>
void CopyTexels(Env& g, u32 table, const Geometry& s, u32 swizzled, u32 linear, u32 pitch) {
  const u32 block_texels = s.rows * s.columns;
  for (u32 i = 0; i < s.block_rows; ++i) {
    for (u32 k = 0; k < s.blocks_across; ++k) {
      // Blocks lie back to back without padding, so the pitch counts for the linear side alone.
      const u32 block = swizzled + (i * s.blocks_across + k) * block_texels * kBytes;
      for (u32 y = 0; y < s.rows; ++y) {
        const u32 row = linear + (i * s.rows + y) * pitch + k * s.columns * kBytes;
        // Row bits take the odd positions, column bits the even ones: in a 4 x 4 block, x = 2, y =
        // 1 gives 2 | 4 = 6.
        const u32 spread_y = g.Load<u32>(table + 4 * y) << 1;
        for (u32 x = 0; x < s.columns; ++x) {
          const u32 at = block + (spread_y | g.Load<u32>(table + 4 * x)) * kBytes;
          const u32 plain = row + x * kBytes;
          if constexpr (kDirection == Direction::kSwizzle) {
            CopyTexel<kBytes>(g, at, plain);
          } else {
            CopyTexel<kBytes>(g, plain, at);
          }
        }
      }
    }
  }
}

void Convert(Env& g, s32 rows, s32 columns, u32 swizzled, u32 linear, u32 bits, u32 pitch,
             Direction direction, u32 address) {
  const u32 table = SpreadTable(g);
  if (table == 0) return;
  // Nothing to copy, and the block geometry would divide by the zero.
  if (rows <= 0 || columns <= 0) return;
  const auto divide = [&](s32 a, s32 b) {
    return cpu::Divide<s32>(g.ctx, g.mem, a, b, address).quotient;
  };
  Geometry s{};
  // The longer side is cut by the shorter: 4 rows by 8 columns give two 4 x 4 blocks side by side,
  // 8 by 4 two stacked ones. The first quotient is at least 1 in both branches, so the second
  // division has no zero divisor.
  if (rows < columns) {
    const s32 across = divide(columns, rows);
    s = {1, static_cast<u32>(across), static_cast<u32>(rows),
         static_cast<u32>(divide(columns, across))};
  } else {
    const s32 down = divide(rows, columns);
    s = {static_cast<u32>(down), 1, static_cast<u32>(divide(rows, down)),
         static_cast<u32>(columns)};
  }
  // Checked after the empty-size return, so a level without rows or columns reports nothing,
  // whatever its depth.
  if (bits < 4 || bits > 32 || (bits != 8 && bits != 16 && bits != 32)) {
    RaiseError(g, kBaseModule, kErrorBadTexelSize, {bits});
    return;
  }
  // The table spreads 12 bits: a block side beyond it has no texel index.
  if (s.rows > kBitSpreadEntries || s.columns > kBitSpreadEntries) {
    RaiseError(g, kBaseModule, kErrorBadRaster, {s.rows, s.columns});
    return;
  }
  const bool in = direction == Direction::kSwizzle;
  switch (bits) {
    case 8:
      in ? CopyTexels<1, Direction::kSwizzle>(g, table, s, swizzled, linear, pitch)
         : CopyTexels<1, Direction::kUnswizzle>(g, table, s, swizzled, linear, pitch);
      break;
    case 16:
      in ? CopyTexels<2, Direction::kSwizzle>(g, table, s, swizzled, linear, pitch)
         : CopyTexels<2, Direction::kUnswizzle>(g, table, s, swizzled, linear, pitch);
      break;
    // The depth check above leaves just 32 for this case.
    default:
      in ? CopyTexels<4, Direction::kSwizzle>(g, table, s, swizzled, linear, pitch)
         : CopyTexels<4, Direction::kUnswizzle>(g, table, s, swizzled, linear, pitch);
      break;
  }
}

}  // namespace

void BitSpreadTableCreate(Env& g) {
  if (g.Load<u32>(kBitSpreadTable) != 0) return;
  const u32 table = g.Call(EngineMemory(g).allocate(), 4 * kBitSpreadEntries);
  // Stored before the check, so a failed allocation leaves 0 and the next call tries again.
  g.Store<u32>(kBitSpreadTable, table);
  if (table == 0) return;
  g.Store<u32>(table, 0);
  u32 v = 1;
  for (u32 i = 1; i < kBitSpreadEntries; ++i) {
    g.Store<u32>(table + 4 * i, v);
    v = (v + kSpreadStep) & kSpreadMask;
  }
}

void BitSpreadTableFree(Env& g) {
  const u32 table = g.Load<u32>(kBitSpreadTable);
  if (table != 0) g.Call(EngineMemory(g).free(), table);
  g.Store<u32>(kBitSpreadTable, 0);
}

void TexelsSwizzle(Env& g, s32 rows, s32 columns, u32 destination, u32 source, u32 bits,
                   u32 source_pitch) {
  Convert(g, rows, columns, destination, source, bits, source_pitch, Direction::kSwizzle,
          sym::game::TexelsSwizzle.address);
}

void TexelsUnswizzle(Env& g, s32 rows, s32 columns, u32 destination, u32 source, u32 bits,
                     u32 destination_pitch) {
  Convert(g, rows, columns, source, destination, bits, destination_pitch, Direction::kUnswizzle,
          sym::game::TexelsUnswizzle.address);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::BitSpreadTableCreate),
    QV_SYMBOL_ROW(Cdecl, game::BitSpreadTableFree),
    QV_SYMBOL_ROW(Regcall, game::TexelsSwizzle, "eax ecx"),
    QV_SYMBOL_ROW(Regcall, game::TexelsUnswizzle, "eax ecx"),
};

}  // namespace
}  // namespace qv::game
