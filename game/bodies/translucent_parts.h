#pragma once
// Model parts that are not fully opaque: found by their prelit colours and materials, kept
// in a registry, queued by their render callbacks while the world is drawn and drawn at
// the end of the frame farthest from the camera first, through the callbacks they had
// before. Parts with a slot-object extension record get their blend modes written into
// it before they are drawn.

#include "game/bodies/image_data.h"
#include "runtime/guest.h"

namespace qv::game {

// A registry entry (most recent first).
struct TranslucentPartEntry : GuestRecord<16> {
  auto part() const { return Field<u32, 0>(); }
  auto source_blend() const { return Field<u32, 4>(); }
  auto dest_blend() const { return Field<u32, 8>(); }
  auto next() const { return Field<u32, 12>(); }
};

// A queued draw of one frame (farthest first).
struct DeferredDraw : GuestRecord<20> {
  auto part() const { return Field<u32, 0>(); }
  auto distance() const { return Field<f32, 4>(); }
  auto source_blend() const { return Field<u32, 8>(); }
  auto dest_blend() const { return Field<u32, 12>(); }
  auto next() const { return Field<u32, 16>(); }
};

// The module's five guest words.
struct TranslucentState : GuestRecord<20> {
  auto effect_render() const { return Field<u32, 0>(); }
  auto plain_render() const { return Field<u32, 4>(); }
  auto deferred_head() const { return Field<u32, 8>(); }
  auto entry_head() const { return Field<u32, 12>(); }
  auto entry_count() const { return Field<u32, 16>(); }
};

// Registering the translucent parts of a model, and the tests behind it.
u32 ModelPartsCallbackA(Env& g, u32 model);
u32 TranslucentPartVisit(Env& g, u32 part, u32 data);
u32 GeometryHasTranslucentColours(Env& g, u32 geometry);
u32 MaterialTranslucentVisit(Env& g, u32 material, u32 part);
u32 TextureHasAlpha(Env& g, u32 texture);
u32 RasterPaletteHasAlpha(Env& g, u32 raster);
u32 RasterPixelsHaveAlpha(Env& g, u32 raster);
void TranslucentPartRegister(Env& g, u32 part, u32 source_blend, u32 dest_blend);
void TranslucentPartForget(Env& g, u32 part);

// The render callbacks and the queue.
u32 ModelPartsCallbackB(Env& g, u32 model, u32 deferred);
u32 PartSetTranslucentRender(Env& g, u32 part, u32 deferred);
u32 PartUseDeferredRender(Env& g, u32 part);
u32 PartRenderDeferred(Env& g, u32 part);
u32 PartRenderDirect(Env& g, u32 part);
f32 PartCameraDistance(Env& g, u32 part);
void DeferredDrawInsert(Env& g, Guest<DeferredDraw> record);
void DeferredDrawFlush(Env& g);
void TranslucentListsFree(Env& g);

// Testing a model without registering anything.
u32 ModelHasTranslucency(Env& g, u32 model);
u32 PartHasTranslucency(Env& g, u32 part, u32 flag);
u32 MaterialHasTranslucency(Env& g, u32 material, u32 flag);

}  // namespace qv::game
