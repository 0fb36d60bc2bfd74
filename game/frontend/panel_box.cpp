/*
 * Lays out a framed box in guest memory, then draws it by stamping two drawables over and over.
 * Setup turns sheet units into screen sizes, stores the header and the table of eight frame parts,
 * and works out the fill tiles if a fill is asked for. Drawing reads those stored fields back, so
 * setup has to run first. The fill's geometry is built once in setup, while the border's is
 * rebuilt for every part at draw time because all eight share one drawable.
 */
#include "game/frontend/panel_box.h"

#include <bit>

#include "engine/transforms/engine_float.h"
#include "game/frontend/image_data.h"
#include "game/levels/image_data.h"
#include "game/options/image_data.h"
#include "symbols/game/frontend.h"
#include "symbols/game/levels.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr s32 kDrawnFlag = 1;

Real Image(const Env& g, Guest<f32> value) {
  return Load(g, g[value]);
}

u32 Bits(f32 value) {
  return std::bit_cast<u32>(value);
}

// S x units / divisor: a sheet size in screen units.
f32 ScreenSize(Env& g, s32 units, Guest<f32> divisor) {
  // Rounds to single once, after both steps. With a scale of 1 and a divisor of 2, 3 units give
  // 1.5.
  return (Image(g, kAtlasScale) * static_cast<f64>(units) / Image(g, divisor)).Single();
}

// The largest tile size not above `tile` that divides `inner`, at least 1.
s32 FittingTile(Env& g, s8 inner, s8 tile) {
  // Counts down from the wished size until the divisor of inner and size is size itself. For inner
  // 22 and tile 5, the sizes 5, 4 and 3 give 1, 2 and 1, and 2 gives 2, so the answer is 2.
  s32 size = tile;
  // An inner size of 0 or less makes the divisor 0, which never equals a positive size; the size >
  // 0 test is what ends the loop then, and the result is 1.
  while (size > 0 &&
         s8(GreatestCommonDivisor(g, static_cast<u8>(inner), static_cast<u8>(size))) != size) {
    --size;
  }
  return size < 1 ? 1 : size;
}

s8 WholeTiles(Env& g, s8 inner, s32 tile) {
  // For a positive inner size the tile from FittingTile leaves no remainder. For 0 or less the
  // tile is 1, so the count stays 0 or negative and the drawing loops do not run.
  return static_cast<s8>(
      cpu::Divide<s32>(g.ctx, g.mem, s64{inner}, tile, sym::game::PanelBoxSetup.address).quotient);
}

void Stamp(Env& g, u32 drawable, Real x, Real y) {
  // The position has to be set before the draw, since the same drawable is moved on for the next
  // stamp.
  g.Call(sym::game::ForwardSetValues, drawable, Bits(x.Single()), Bits(y.Single()));
  g.Call(sym::game::WidgetDraw, drawable);
}

}  // namespace

void PanelBoxSetup(Env& g, Guest<PanelBox> self, u8 value, f32 x, f32 y, u8 columns, u8 rows,
                   u8 corner_u, u8 corner_v, u8 twice_width, u8 height, u32 fill, u8 fill_u,
                   u8 fill_v, u8 fill_width, u8 fill_height) {
  const PanelBox b = g[self];
  const u32 border = b.border().Address();
  g.Call(sym::game::WidgetSetValue, border, s32{value});
  // The argument is read as a signed byte and halved toward zero, so 7 gives a cell 3 units wide.
  const s32 c = cpu::Divide<s32>(g.ctx, g.mem, s64{static_cast<s8>(twice_width)}, 2,
                                 sym::game::PanelBoxSetup.address)
                    .quotient;
  const s32 h = static_cast<s8>(height);
  b.cell_width() = ScreenSize(g, c, kScreenWidthDivisor);
  b.cell_height() = ScreenSize(g, h, kScreenHeightDivisor);
  g.Call(sym::game::ForwardSetQuad, border, Bits(-1.0f), Bits(-1.0f), Bits(b.cell_width()),
         Bits(b.cell_height()));
  PanelBoxSetHeader(g, self, x, y, columns, rows);
  PanelBoxSetCornerTable(g, self, corner_u, corner_v, static_cast<u8>(c), height);
  b.fill() = fill;
  // Without a fill the remaining fill fields keep their old contents; PanelBoxDraw tests fill
  // before it reads them.
  if (fill == 0) return;
  // These two fields first hold the inner size in sheet units, 2 less than the whole box: 8
  // columns of 3 give 22. The result has to fit a signed byte, so at most 127.
  b.fill_columns() = static_cast<s8>(columns * c - 2);
  b.fill_rows() = static_cast<s8>(rows * h - 2);
  const s32 tile_w = FittingTile(g, b.fill_columns(), static_cast<s8>(fill_width));
  const s32 tile_h = FittingTile(g, b.fill_rows(), static_cast<s8>(fill_height));
  // The unit sizes are replaced by tile counts here, so both FittingTile calls must come earlier.
  // 22 units with a tile of 2 become 11.
  b.fill_columns() = WholeTiles(g, b.fill_columns(), tile_w);
  b.fill_rows() = WholeTiles(g, b.fill_rows(), tile_h);
  b.fill_width() = ScreenSize(g, tile_w, kScreenWidthDivisor);
  b.fill_height() = ScreenSize(g, tile_h, kScreenHeightDivisor);
  b.fill_x() = (Load(g, x) + Image(g, kPanelRowTextY)).Single();
  b.fill_y() = (Image(g, kPanelBoxFillInsetY) + Load(g, y)).Single();
  const u32 stamp = b.fill_stamp().Address();
  g.Call(sym::game::WidgetSetValue, stamp, s32{value});
  g.Call(sym::game::ForwardSetQuad, stamp, Bits(-1.0f), Bits(-1.0f), Bits(b.fill_width()),
         Bits(b.fill_height()));
  // The v range starts at the far edge and runs back by a negative height: fill_v 40 with a tile
  // of 5 passes 45 and -5.
  DrawPanelPartScaled(g, Guest<Drawable>{stamp}, static_cast<f32>(s32{fill_u}),
                      static_cast<f32>(s32{fill_v} + tile_h), static_cast<f32>(tile_w),
                      static_cast<f32>(-tile_h), kDrawnFlag);
}

void PanelBoxDraw(Env& g, Guest<PanelBox> self) {
  const PanelBox b = g[self];
  // The fill goes first, so the frame is drawn after it. Counts of 0 or below simply skip the
  // loops.
  if (b.fill() != 0) {
    const u32 stamp = b.fill_stamp().Address();
    for (s32 i = 0; i < b.fill_columns(); ++i) {
      for (s32 j = 0; j < b.fill_rows(); ++j) {
        Stamp(g, stamp, Load(g, b.fill_x()) + Load(g, b.fill_width()) * static_cast<f64>(i),
              Load(g, b.fill_y()) + Load(g, b.fill_height()) * static_cast<f64>(j));
      }
    }
  }
  const u32 border = b.border().Address();
  // The counts include the frame's own cells. With 2 columns the last index is 1, so the top and
  // bottom edge loops have nothing between the corners.
  const s32 last_column = s32{b.columns()} - 1;
  const s32 last_row = s32{b.rows()} - 1;
  const auto cell = [&](s32 k, s32 l) {
    Stamp(g, border, Load(g, b.x()) + Load(g, b.cell_width()) * static_cast<f64>(k),
          Load(g, b.y()) + Load(g, b.cell_height()) * static_cast<f64>(l));
  };
  for (u32 part = 0; part < PanelBox::kParts; ++part) {
    const s32 u = b.parts()[4 * part];
    const s32 v = b.parts()[4 * part + 1];
    const s32 w = b.parts()[4 * part + 2];
    const s32 h = b.parts()[4 * part + 3];
    // Sets up the shared border drawable for this part before any cell is stamped. The v range is
    // reversed as for the fill: v 20 and h 4 become 24 and -4, and a part already stored with a
    // negative height is turned back.
    BuildFrameGeometryScaled(g, Guest<Drawable>{border}, static_cast<f32>(u),
                             static_cast<f32>(v + h), static_cast<f32>(w), static_cast<f32>(-h),
                             kDrawnFlag);
    // Parts run round the frame from the first corner: even numbers are corners stamped once, odd
    // numbers are edges repeated between them.
    switch (part) {
      case 0:
        cell(0, 0);
        break;
      case 1:
        for (s32 k = 1; k < last_column; ++k) cell(k, 0);
        break;
      case 2:
        cell(last_column, 0);
        break;
      case 3:
        for (s32 l = 1; l < last_row; ++l) cell(last_column, l);
        break;
      case 4:
        cell(last_column, last_row);
        break;
      case 5:
        for (s32 k = 1; k < last_column; ++k) cell(k, last_row);
        break;
      case 6:
        cell(0, last_row);
        break;
      default:
        for (s32 l = 1; l < last_row; ++l) cell(0, l);
        break;
    }
  }
}

void PanelBoxSetHeader(Env& g, Guest<PanelBox> self, f32 x, f32 y, u8 columns, u8 rows) {
  const PanelBox b = g[self];
  b.x() = x;
  b.y() = y;
  b.columns() = columns;
  b.rows() = rows;
}

void PanelBoxSetCornerTable(Env& g, Guest<PanelBox> self, u8 corner_u, u8 corner_v, u8 width,
                            u8 height) {
  const PanelBox b = g[self];
  const s32 cu = corner_u, cv = corner_v, c = width, h = height;
  // Two neighbouring sheet cells supply everything: the first is the corner, the second the edge.
  // Negative sizes mirror them, starting from the opposite side. With cu 10 and c 3, the second
  // corner starts at 13 and runs -3, covering the same 10 to 13.
  const s32 table[PanelBox::kParts][4] = {
      {cu, cv, c, h},           {cu + 2 * c, cv, -c, h},
      {cu + c, cv, -c, h},      {cu + 2 * c, cv + h, -c, -h},
      {cu + c, cv + h, -c, -h}, {cu + c, cv + h, c, -h},
      {cu, cv + h, c, -h},      {cu + c, cv, c, h},
  };
  for (u32 part = 0; part < PanelBox::kParts; ++part) {
    // Entries are kept as signed bytes, so sums such as cu + 2 * c must not exceed 127.
    for (u32 k = 0; k < 4; ++k) b.parts()[4 * part + k] = static_cast<s8>(table[part][k]);
  }
}

u8 GreatestCommonDivisor(Env&, u8 a, u8 b) {
  s32 x = static_cast<s8>(a);
  s32 y = static_cast<s8>(b);
  // Both bytes are read as signed, so 200 counts as -56 and gives 0.
  if (x <= 0 || y <= 0) return 0;
  // Takes the smaller from the larger until they meet: 12 and 8 go to 4 and 8, then 4 and 4.
  while (x != y) {
    if (x > y) {
      x -= y;
    } else {
      y -= x;
    }
  }
  return static_cast<u8>(x);
}

void BuildFrameGeometryScaled(Env& g, Guest<Drawable> self, f32 u, f32 v, f32 width, f32 height,
                              s32 flag) {
  // The scale is read on each call, and the flag passes through unscaled.
  const Real s = Image(g, kAtlasScale);
  g.Call(sym::game::BuildFrameGeometry, self.address, (Load(g, u) * s).Single(),
         (Load(g, v) * s).Single(), (Load(g, width) * s).Single(), (Load(g, height) * s).Single(),
         flag);
}

void DrawPanelPartScaled(Env& g, Guest<Drawable> self, f32 u, f32 v, f32 width, f32 height,
                         s32 flag) {
  // Same scaling as BuildFrameGeometryScaled, but handed to the inset builder, which the fill
  // uses.
  const Real s = Image(g, kAtlasScale);
  g.Call(sym::game::BuildFrameGeometryInset, self.address, (Load(g, u) * s).Single(),
         (Load(g, v) * s).Single(), (Load(g, width) * s).Single(), (Load(g, height) * s).Single(),
         flag);
}

namespace {

// The divisor takes no object, hence its Cdecl row; the others take the object first as Thiscall.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::PanelBoxSetup),
    QV_SYMBOL_ROW(Thiscall, game::PanelBoxDraw),
    QV_SYMBOL_ROW(Thiscall, game::PanelBoxSetHeader),
    QV_SYMBOL_ROW(Thiscall, game::PanelBoxSetCornerTable),
    QV_SYMBOL_ROW(Cdecl, game::GreatestCommonDivisor),
    QV_SYMBOL_ROW(Thiscall, game::BuildFrameGeometryScaled),
    QV_SYMBOL_ROW(Thiscall, game::DrawPanelPartScaled),
};

}  // namespace
}  // namespace qv::game
