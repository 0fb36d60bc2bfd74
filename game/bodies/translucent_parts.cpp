/*
 * Finds translucent parts, swaps their render callbacks and draws them sorted by distance.
 * ModelPartsCallbackA walks a model and adds entries to the registry; ModelPartsCallbackB saves
 * the callbacks in use and installs PartRenderDeferred or PartRenderDirect. While the world is
 * drawn, PartRenderDeferred turns a registered part into a queue record, and DeferredDrawFlush
 * later empties that queue through the saved callbacks. Both lists hang off the one state record,
 * and their blocks come from the engine's allocator. ModelHasTranslucency runs the same tests but
 * leaves the registry alone.
 */
#include "game/bodies/translucent_parts.h"

#include <cmath>

#include "engine/core/image_data.h"
#include "engine/pictures/image.h"
#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "engine/transforms/cameras.h"
#include "engine/utilities/billboard_sets.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/bodies.h"

namespace qv::game {
namespace {

constexpr u8 kOpaque = 255;
constexpr u8 kPixelFormatMask = 0x0F;
constexpr u8 kPaletteBits = 0x20 | 0x40;
constexpr s32 kPixelDepth = 32;
constexpr u32 kWorldPosition = 48;
constexpr u32 kZWriteState = 8;
// The bit of the set's changed mask that a translucent draw sets, and its texture window.
constexpr u32 kExtensionTranslucent = 0x80000;
constexpr u32 kRectSize = 16;

TranslucentState State(const Env& g) {
  return g[kTranslucentState];
}

u32 Allocate(Env& g, u32 size) {
  return g.Call(EngineMemory(g).allocate(), size);
}

void Release(Env& g, u32 block) {
  g.Call(EngineMemory(g).free(), block);
}

// The callback that draws parts without an extension record; before any was saved, the
// one every new part starts with.
u32 DrawPlain(Env& g, u32 part) {
  const u32 saved = State(g).plain_render();
  if (saved == 0) return g.Call(sym::game::ModelPartDefaultRender, part);
  return g.Call(GuestFn<u32(u32)>{saved}, part);
}

// Pushes at the head without looking for an earlier entry of the part, so a part can be listed
// more than once. When the allocation fails nothing is added, and PartRenderDeferred will then
// draw an otherwise unlisted part at once.
void AddEntry(Env& g, u32 part, u32 source_blend, u32 dest_blend) {
  const u32 block = Allocate(g, TranslucentPartEntry::kSize);
  if (block == 0) return;
  const TranslucentState s = State(g);
  const TranslucentPartEntry e = g[Guest<TranslucentPartEntry>{block}];
  e.source_blend() = source_blend;
  e.dest_blend() = dest_blend;
  e.part() = part;
  e.next() = s.entry_head();
  s.entry_head() = block;
  s.entry_count() = s.entry_count() + 1;
}

// A NaN counts as nearer than every distance, so that it stays at the tail.
bool Nearer(f32 a, f32 b) {
  if (std::isnan(a)) return !std::isnan(b);
  if (std::isnan(b)) return false;
  return a < b;
}

// The newest entry of a part is found first, so the blend modes registered last win.
u32 FindEntry(const Env& g, u32 part) {
  for (u32 e = State(g).entry_head(); e != 0; e = g[Guest<TranslucentPartEntry>{e}].next()) {
    if (g[Guest<TranslucentPartEntry>{e}].part() == part) return e;
  }
  return 0;
}

bool MaterialTranslucent(Env& g, u32 material) {
  const Material m = g[Guest<Material>{material}];
  if (m.alpha() != kOpaque) return true;
  const u32 texture = m.texture();
  return texture != 0 && TextureHasAlpha(g, texture) == 1;
}

}  // namespace

u32 ModelPartsCallbackA(Env& g, u32 model) {
  return g.Call(sym::game::ModelForAllParts, model, sym::game::TranslucentPartVisit.address,
                u32{0});
}

// Returns the part, which is not 0, so the model walk goes on to the next one. The early return
// after a prelit hit keeps the part from getting a second entry through its materials.
u32 TranslucentPartVisit(Env& g, u32 part, u32) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (geometry == 0) return part;
  // Entries found by the walk carry no blend modes.
  if (GeometryHasTranslucentColours(g, geometry) != 0) {
    AddEntry(g, part, 0, 0);
    return part;
  }
  g.Call(sym::game::GeometryForAllMaterials, geometry, sym::game::MaterialTranslucentVisit.address,
         part);
  return part;
}

u32 GeometryHasTranslucentColours(Env& g, u32 geometry) {
  const Geometry geo = g[Guest<Geometry>{geometry}];
  if ((geo.format() & kFormatPrelight) == 0) return 0;
  const u32 colours = geo.prelight();
  // Colours are four bytes with alpha last: vertex 2 is read at +11. A count of 0 skips the loop
  // and answers 0.
  for (s32 i = geo.vertex_count() - 1; i >= 0; --i) {
    if (g.Load<u8>(colours + 4 * static_cast<u32>(i) + 3) != kOpaque) return 1;
  }
  return 0;
}

// A result of 0 stops the material walk, so a part with two translucent materials still gets one
// entry.
u32 MaterialTranslucentVisit(Env& g, u32 material, u32 part) {
  if (!MaterialTranslucent(g, material)) return material;
  AddEntry(g, part, 0, 0);
  return 0;
}

u32 TextureHasAlpha(Env& g, u32 texture) {
  const u32 raster = g[Guest<Texture>{texture}].raster();
  const u8 format = g[Guest<Raster>{raster}].format();
  // For format 0x25 the low nibble is 5, so the texture goes on, and bit 0x20 sends it to the
  // palette scan. The other nibbles, 4 among them, answer 0 whatever the palette bits say. The
  // raster is read at once, so the texture must have one.
  switch (format & kPixelFormatMask) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
      break;
    default:
      return 0;
  }
  if ((format & kPaletteBits) != 0) return RasterPaletteHasAlpha(g, raster);
  return RasterPixelsHaveAlpha(g, raster);
}

u32 RasterPaletteHasAlpha(Env& g, u32 raster) {
  const Raster r = g[Guest<Raster>{raster}];
  const s32 depth = r.depth();
  // Only 4- and 8-bit images carry a palette; no other depth has one to scan.
  if (depth != 4 && depth != 8) return 0;
  // The image takes the raster's own depth, so that there is a palette to scan: 16 entries at
  // depth 4 and 256 at depth 8.
  const u32 image = g.Call(sym::game::ImageCreate, s32{r.width()}, s32{r.height()}, depth);
  if (image == 0) return 0;
  g.Call(sym::game::ImageAllocatePixels, image);
  g.Call(sym::game::ImageFromRaster, image, raster);
  const u32 palette = g[Guest<Image>{image}].palette();
  u32 found = 0;
  if (palette != 0) {
    for (u32 i = 0; i < (1u << depth); ++i) {
      if (g.Load<u8>(palette + 4 * i + 3) != kOpaque) {
        found = 1;
        // Leaves the loop instead of returning, so that the image is destroyed on this path too.
        break;
      }
    }
  }
  g.Call(sym::game::ImageDestroy, image);
  return found;
}

u32 RasterPixelsHaveAlpha(Env& g, u32 raster) {
  const Raster r = g[Guest<Raster>{raster}];
  // Asks for 32-bit pixels whatever the raster's depth, so one loop can read alpha from the top
  // byte: 0xFEFFFFFF gives 254, which is below 255.
  const u32 image = g.Call(sym::game::ImageCreate, s32{r.width()}, s32{r.height()}, kPixelDepth);
  if (image == 0) return 0;
  g.Call(sym::game::ImageAllocatePixels, image);
  g.Call(sym::game::ImageFromRaster, image, raster);
  const Image im = g[Guest<Image>{image}];
  const s32 width = im.width();
  const s32 height = im.height();
  u32 row = im.pixels();
  u32 found = 0;
  for (s32 y = 0; y < height && found == 0; ++y) {
    for (s32 x = 0; x < width; ++x) {
      if ((g.Load<u32>(row + 4 * static_cast<u32>(x)) >> 24) < kOpaque) {
        found = 1;
        break;
      }
    }
    // Rows are the stride apart, which can be more than four bytes per pixel of width, so padding
    // is stepped over unread.
    row += static_cast<u32>(s32{im.stride()});
  }
  g.Call(sym::game::ImageDestroy, image);
  return found;
}

void TranslucentPartRegister(Env& g, u32 part, u32 source_blend, u32 dest_blend) {
  AddEntry(g, part, source_blend, dest_blend);
}

// Removes at most one registry entry and one queued record, the first of each from the head. A
// part registered twice needs two calls. Each link is moved past the block before the block is
// released.
void TranslucentPartForget(Env& g, u32 part) {
  const TranslucentState s = State(g);
  u32 previous = 0;
  for (u32 e = s.entry_head(); e != 0;) {
    const TranslucentPartEntry entry = g[Guest<TranslucentPartEntry>{e}];
    if (entry.part() == part) {
      if (previous == 0) {
        s.entry_head() = entry.next();
      } else {
        g[Guest<TranslucentPartEntry>{previous}].next() = entry.next();
      }
      Release(g, e);
      s.entry_count() = s.entry_count() - 1;
      break;
    }
    previous = e;
    e = entry.next();
  }
  previous = 0;
  for (u32 d = s.deferred_head(); d != 0;) {
    const DeferredDraw record = g[Guest<DeferredDraw>{d}];
    if (record.part() == part) {
      if (previous == 0) {
        s.deferred_head() = record.next();
      } else {
        g[Guest<DeferredDraw>{previous}].next() = record.next();
      }
      Release(g, d);
      break;
    }
    previous = d;
    d = record.next();
  }
}

u32 ModelPartsCallbackB(Env& g, u32 model, u32 deferred) {
  GuestFrame frame(g, model, 4);
  const u32 flag = frame.Local(8, 4);
  // The walk hands its callback one data word, so the choice is passed as the address of a guest
  // local that lives until the walk returns.
  g.Store<u32>(flag, deferred);
  return g.Call(sym::game::ModelForAllParts, model, sym::game::PartSetTranslucentRender.address,
                flag);
}

u32 PartSetTranslucentRender(Env& g, u32 part, u32 deferred) {
  const TranslucentState s = State(g);
  const ModelPart p = g[Guest<ModelPart>{part}];
  // The old callback has to be saved before it is overwritten below; otherwise the saved one would
  // be the deferred callback, which calls the saved one itself. The first part of each kind fills
  // its slot, so later parts of that kind are drawn with that part's callback.
  if (g.Call(sym::game::BillboardSetExists, part) != 0) {
    if (s.effect_render() == 0) s.effect_render() = p.render().Get().address;
  } else if (s.plain_render() == 0) {
    s.plain_render() = p.render().Get().address;
  }
  p.render() = GuestFn<u32(u32)>{g.Load<u32>(deferred) != 0 ? sym::game::PartRenderDeferred.address
                                                            : sym::game::PartRenderDirect.address};
  return part;
}

u32 PartUseDeferredRender(Env& g, u32 part) {
  GuestFrame frame(g, part, 4);
  const u32 flag = frame.Local(8, 4);
  g.Store<u32>(flag, 1);
  return PartSetTranslucentRender(g, part, flag);
}

u32 PartRenderDeferred(Env& g, u32 part) {
  const u32 entry = FindEntry(g, part);
  // An unregistered part or a failed allocation leads to an immediate draw, so the part still
  // appears, though out of the sorted order.
  const u32 block = entry != 0 ? Allocate(g, DeferredDraw::kSize) : 0;
  if (block == 0) {
    DrawPlain(g, part);
    return part;
  }
  const TranslucentPartEntry e = g[Guest<TranslucentPartEntry>{entry}];
  const DeferredDraw d = g[Guest<DeferredDraw>{block}];
  d.part() = part;
  d.source_blend() = e.source_blend();
  d.dest_blend() = e.dest_blend();
  d.distance() = PartCameraDistance(g, part);
  d.next() = 0;
  DeferredDrawInsert(g, Guest<DeferredDraw>{block});
  return part;
}

u32 PartRenderDirect(Env& g, u32 part) {
  return DrawPlain(g, part);
}

f32 PartCameraDistance(Env& g, u32 part) {
  const u32 at =
      g.Call(sym::game::FrameGetWorldMatrix, g[Guest<ModelPart>{part}].frame().Get().address) +
      kWorldPosition;
  // The first engine global is the current camera, and it must be set by now. A part at (4, 6, -1)
  // seen from (1, 2, -1) differs by (3, 4, 0), a distance of 5.
  const u32 camera = g.Load<u32>(kEngineGlobals);
  const u32 eye =
      g.Call(sym::game::FrameGetWorldMatrix, g[Guest<Camera>{camera}].frame().Get().address) +
      kWorldPosition;
  GuestFrame frame(g, part, 12);
  const u32 difference = frame.Local(16, 12);
  for (u32 i = 0; i < 12; i += 4) {
    g.Store<f32>(difference + i, g.Load<f32>(at + i) - g.Load<f32>(eye + i));
  }
  return g.Call(sym::game::Vec3Length, difference);
}

// Keeps the queue in descending distance. With 20 and 5 queued, 10 is nearer than 20 and moves on,
// is not nearer than 5 and goes in front of it. An equal distance also goes in front, so the newer
// record comes first.
void DeferredDrawInsert(Env& g, Guest<DeferredDraw> record) {
  const TranslucentState s = State(g);
  const DeferredDraw r = g[record];
  const f32 distance = r.distance();
  const auto not_nearer = [&](u32 other) {
    return !Nearer(distance, g[Guest<DeferredDraw>{other}].distance());
  };
  const u32 head = s.deferred_head();
  if (head == 0 || not_nearer(head)) {
    r.next() = head;
    s.deferred_head() = record.address;
    return;
  }
  u32 current = head;
  for (;;) {
    const DeferredDraw c = g[Guest<DeferredDraw>{current}];
    const u32 next = c.next();
    if (next == 0 || not_nearer(next)) {
      r.next() = next;
      c.next() = record.address;
      return;
    }
    current = next;
  }
}

void DeferredDrawFlush(Env& g) {
  const TranslucentState s = State(g);
  GuestFrame frame(g, 0, kRectSize);
  const u32 rect = frame.Local(kRectSize + 4, kRectSize);
  g.Store<f32>(rect, 0.0f);
  g.Store<f32>(rect + 4, 0.0f);
  g.Store<f32>(rect + 8, 1.0f);
  g.Store<f32>(rect + 12, 1.0f);
  // The record stays at the head while its part is drawn, and its link is read before the block is
  // released.
  while (s.deferred_head() != 0) {
    const u32 head = s.deferred_head();
    const DeferredDraw r = g[Guest<DeferredDraw>{head}];
    const u32 part = r.part();
    if (g.Call(sym::game::BillboardSetExists, part) != 0) {
      const BillboardSet set = g[Guest<BillboardSet>{BillboardSetOf(g, part)}];
      set.kept_vertex_alpha() = 1;
      g.Call(sym::game::EngineSetRenderState, kZWriteState, u32{0});
      GuestMemcpy(g, set.TexCoords(), rect, kRectSize);
      // Adds the bit and keeps those already set: 0x11 becomes 0x80011.
      set.changed() = set.changed() | kExtensionTranslucent;
      set.kept_source_blend() = r.source_blend();
      set.kept_destination_blend() = r.dest_blend();
      // The effect callback is filled in by PartSetTranslucentRender for the first part with a
      // billboard set, so that has to have run before such a part is flushed.
      g.Call(GuestFn<u32(u32)>{s.effect_render()}, part);
      g.Call(sym::game::EngineSetRenderState, kZWriteState, u32{1});
    } else {
      DrawPlain(g, part);
    }
    s.deferred_head() = r.next();
    Release(g, head);
  }
}

void TranslucentListsFree(Env& g) {
  const TranslucentState s = State(g);
  for (u32 e = s.entry_head(); e != 0;) {
    const u32 next = g[Guest<TranslucentPartEntry>{e}].next();
    Release(g, e);
    e = next;
  }
  s.entry_head() = 0;
  for (u32 d = s.deferred_head(); d != 0;) {
    const u32 next = g[Guest<DeferredDraw>{d}].next();
    Release(g, d);
    d = next;
  }
  s.deferred_head() = 0;
}

u32 ModelHasTranslucency(Env& g, u32 model) {
  GuestFrame frame(g, model, 4);
  const u32 flag = frame.Local(8, 4);
  g.Store<u32>(flag, 0);
  g.Call(sym::game::ModelForAllParts, model, sym::game::PartHasTranslucency.address, flag);
  return g.Load<u32>(flag);
}

u32 PartHasTranslucency(Env& g, u32 part, u32 flag) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (geometry != 0) {
    if (GeometryHasTranslucentColours(g, geometry) == 1) {
      g.Store<u32>(flag, 1);
    } else {
      g.Call(sym::game::GeometryForAllMaterials, geometry,
             sym::game::MaterialHasTranslucency.address, flag);
    }
  }
  // Covers both tests above: a set flag returns 0 and ends the model walk at this part, otherwise
  // the walk goes on.
  return g.Load<u32>(flag) != 0 ? 0 : part;
}

u32 MaterialHasTranslucency(Env& g, u32 material, u32 flag) {
  const Material m = g[Guest<Material>{material}];
  if (m.alpha() != kOpaque) g.Store<u32>(flag, 1);
  // The texture is left alone once the flag is set, which spares building an image.
  if (g.Load<u32>(flag) == 0 && m.texture() != 0 && TextureHasAlpha(g, m.texture()) == 1) {
    g.Store<u32>(flag, 1);
  }
  return g.Load<u32>(flag) != 0 ? 0 : material;
}

namespace {

// The visitors and render callbacks are listed as well, because the walks and the parts reach them
// by guest address.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ModelPartsCallbackA),
    QV_SYMBOL_ROW(Cdecl, game::TranslucentPartVisit),
    QV_SYMBOL_ROW(Cdecl, game::GeometryHasTranslucentColours),
    QV_SYMBOL_ROW(Cdecl, game::MaterialTranslucentVisit),
    QV_SYMBOL_ROW(Cdecl, game::TextureHasAlpha),
    QV_SYMBOL_ROW(Cdecl, game::RasterPaletteHasAlpha),
    QV_SYMBOL_ROW(Cdecl, game::RasterPixelsHaveAlpha),
    QV_SYMBOL_ROW(Cdecl, game::TranslucentPartRegister),
    QV_SYMBOL_ROW(Cdecl, game::TranslucentPartForget),
    QV_SYMBOL_ROW(Cdecl, game::ModelPartsCallbackB),
    QV_SYMBOL_ROW(Cdecl, game::PartSetTranslucentRender),
    QV_SYMBOL_ROW(Cdecl, game::PartUseDeferredRender),
    QV_SYMBOL_ROW(Cdecl, game::PartRenderDeferred),
    QV_SYMBOL_ROW(Cdecl, game::PartRenderDirect),
    QV_SYMBOL_ROW(Cdecl, game::PartCameraDistance),
    QV_SYMBOL_ROW(Cdecl, game::DeferredDrawInsert),
    QV_SYMBOL_ROW(Cdecl, game::DeferredDrawFlush),
    QV_SYMBOL_ROW(Cdecl, game::TranslucentListsFree),
    QV_SYMBOL_ROW(Cdecl, game::ModelHasTranslucency),
    QV_SYMBOL_ROW(Cdecl, game::PartHasTranslucency),
    QV_SYMBOL_ROW(Cdecl, game::MaterialHasTranslucency),
};

}  // namespace
}  // namespace qv::game
