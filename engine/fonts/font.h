#pragma once
// Fonts: per byte value the metrics and drawable form of one glyph and the routine that
// draws strings with them; the font module's pool, search path, quad index table and list
// of fonts loaded by name; and the opening of font files along the search path.

#include "engine/fonts/image_data.h"
#include "engine/fonts/path.h"
#include "engine/worlds/fixed_pool.h"
#include "runtime/guest.h"

namespace qv::game {

constexpr u32 kGlyphs = 256;

struct Glyph : GuestRecord<28> {
  auto advance() const { return Field<f32, 0>(); }  // in glyph heights
  auto raster() const { return Field<u32, 4>(); }
  auto left_u() const { return Field<f32, 8>(); }
  auto top_v() const { return Field<f32, 12>(); }
  auto right_u() const { return Field<f32, 16>(); }
  auto bottom_v() const { return Field<f32, 20>(); }
  auto path() const { return Field<Guest<Path>, 24>(); }
};

struct Font : GuestRecord<7460> {
  auto kind() const { return Field<u32, 0>(); }
  auto pixel_height() const { return Field<f32, 4>(); }
  auto baseline() const { return Field<f32, 8>(); }
  auto spacing() const { return Field<f32, 12>(); }
  auto reserved() const { return Field<u32, 16>(); }
  auto dictionary() const { return Field<u32, 20>(); }
  Guest<Glyph> GlyphOf(u32 c) const { return {Address() + 24 + c * Glyph::kSize}; }
  auto texture_names() const { return Field<u8[kGlyphs], 7192>(); }
  auto draw_routine() const { return Field<u32, 7448>(); }
  auto reserved2() const { return Field<u32, 7452>(); }
  auto reserved3() const { return Field<u32, 7456>(); }
};

struct FontRef : GuestRecord<12> {
  auto name() const { return Field<u32, 0>(); }
  auto font() const { return Field<Guest<Font>, 4>(); }
  auto next() const { return Field<Guest<FontRef>, 8>(); }
};

constexpr u32 kQuadIndexGroups = 64;
constexpr u32 kSearchPathSize = 128;

struct FontModule : GuestRecord<0x38C> {
  auto quad_indices() const { return Field<u16[6 * kQuadIndexGroups], 0x000>(); }
  auto font_pool() const { return Field<Guest<FixedPool>, 0x304>(); }
  u32 SearchPath() const { return Address() + 0x308; }
  auto font_list() const { return Field<Guest<FontRef>, 0x388>(); }
};
// The font pool at 0x3513C4, the search path at 0x3513C8 and the font list at 0x351448.

inline FontModule FontModuleBlock(const Env& g) {
  return g[Guest<FontModule>{kFontModule}];
}

u32 FontModuleOpen(Env& g);
u32 FontModuleClose(Env& g);
Guest<Font> FontAllocate(Env& g);
u32 FontDestroy(Env& g, Guest<Font> font);
// A path of 128 characters or more is refused with NULL, the buffer left as it was.
u32 FontSetSearchPath(Env& g, u32 path);
u32 FontOpenFile(Env& g, u32 name, u32 buffer);
Guest<Font> FontSetSpacing(Env& g, Guest<Font> font, f32 spacing);
// Goes on at the font's draw routine with the same arguments.
GuestFn<u32(u32, u32, f32, u32, u32)> FontDrawString(Env& g, Guest<Font> font, u32 string,
                                                     f32 height, u32 position, u32 paint);
u32 FontStubTrue();

}  // namespace qv::game
