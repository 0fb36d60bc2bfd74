/*
 * Sets the fields of a widget and ties its image_id to the texture slots. Setting the slot
 * resolves the texture at once, from the slot when it is loaded and through the loader otherwise.
 * WidgetSetPosition then reads the size from that texture's raster, so the slot has to be set
 * before the position for the size to follow the picture.
 */
#include "game/options/widget.h"

#include <bit>

#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "game/common/guest_text.h"
#include "game/options/image_data.h"
#include "game/options/sprite_placement.h"
#include "game/options/texture_slots.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr s32 kNoSlot = -1;
constexpr u32 kCorners = 4;
constexpr u32 kRedByte = 0;
constexpr u32 kGreenByte = 1;

// trunc(texels / reference x Q) / Q.
f32 QuantisedSize(Env& g, s32 texels, f32 reference) {
  // For example, if Q were 1000 and the reference 640, 100 texels would give 0.15625, then 156.25,
  // then 156 steps, and so 0.156.
  const f64 quantum = g[kSizeQuantum];
  const f64 fraction = cpu::ApplyPrecision(g.ctx, static_cast<f64>(texels) / reference);
  const f64 steps = static_cast<f64>(Ftol(cpu::ApplyPrecision(g.ctx, fraction * quantum)));
  return static_cast<f32>(steps / quantum);
}

void SetCornerByte(Env& g, Guest<QuadColours> self, u32 channel, u8 value) {
  const QuadColours q = g[self];
  // A corner takes four bytes, so green (channel 1) is written at bytes 1, 5, 9 and 13 and the
  // other channels stay.
  for (u32 c = 0; c < kCorners; ++c) q.bytes()[4 * c + channel] = value;
}

}  // namespace

u32 WidgetSetParams(Env& g, Guest<TexCoordQuad> self, u32 u0, u32 v0, u32 u1, u32 v1, u32 u2,
                    u32 v2, u32 u3, u32 v3) {
  const TexCoordQuad t = g[self];
  const u32 words[8] = {u0, v0, u1, v1, u2, v2, u3, v3};
  // Coordinates travel as raw 32-bit words; no numeric conversion may happen here.
  for (u32 i = 0; i < 8; ++i) t.words()[i] = words[i];
  return self.address;
}

u32 WidgetSetValue(Env& g, Guest<Drawable> self, s32 slot) {
  // The slot number stays set even when the texture can't be loaded, so a later resolve tries
  // again.
  g[self].image_id() = slot;
  return WidgetResolveTexture(g, self);
}

u32 WidgetResolveTexture(Env& g, Guest<Drawable> self) {
  const Drawable d = g[self];
  const s32 slot = d.image_id();
  if (slot == kNoSlot) return 0;
  // The slot's present texture replaces the widget's old one, and a failed load leaves 0, not the
  // previous picture.
  d.texture() = TexSlotGet(g, slot);
  if (d.texture() == 0) d.texture() = TexSlotGetOrLoad(g, slot);
  return d.texture() != 0 ? 1 : 0;
}

void WidgetSetValuePlaceSprite(Env& g, Guest<Drawable> self, s32 slot, f32 x, f32 y, f32 u, f32 v,
                               f32 w, f32 h) {
  // The result is not looked at: the sprite is placed with or without a texture.
  WidgetSetValue(g, self, slot);
  WidgetPlaceSprite(g, self, x, y, u, v, w, h);
}

void WidgetSetValuePlaceSpriteInset(Env& g, Guest<Drawable> self, s32 slot, f32 x, f32 y, f32 u,
                                    f32 v, f32 w, f32 h) {
  WidgetSetValue(g, self, slot);
  WidgetPlaceSpriteInset(g, self, x, y, u, v, w, h);
}

void WidgetSetPosition(Env& g, Guest<Drawable> self, f32 x, f32 y) {
  const Drawable d = g[self];
  // The position is stored before the texture check; without a texture only the size keeps its old
  // value.
  d.x() = x;
  d.y() = y;
  if (d.texture() == 0) return;
  const Raster raster = g[Guest<Raster>{g[Guest<Texture>{d.texture()}].raster()}];
  d.x_scale() = QuantisedSize(g, raster.width(), g[kRefWidth]);
  d.y_scale() = QuantisedSize(g, raster.height(), g[kRefHeight]);
}

u32 WidgetSetScale(Env& g, Guest<Drawable> self, f32 scale) {
  const Drawable d = g[self];
  d.x_factor() = scale;
  d.y_factor() = scale;
  // The bit pattern, not a converted number: a scale of 1.0 gives 0x3F800000.
  return std::bit_cast<u32>(scale);
}

u32 WidgetReleaseTexture(Env& g, Guest<Drawable> self) {
  // Goes by the slot number, so the release concerns the slot and everything that draws from it.
  // The result is TexSlotRelease's own.
  return TexSlotRelease(g, g[self].image_id());
}

void QuadSetRed(Env& g, Guest<QuadColours> self, u8 value) {
  SetCornerByte(g, self, kRedByte, value);
}

void QuadSetGreen(Env& g, Guest<QuadColours> self, u8 value) {
  SetCornerByte(g, self, kGreenByte, value);
}

namespace {

// clang-format off
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetParams),
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetValue),
    QV_SYMBOL_ROW(Thiscall, game::WidgetResolveTexture),
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetValuePlaceSprite),
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetValuePlaceSpriteInset),
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetPosition),
    QV_SYMBOL_ROW(Thiscall, game::WidgetSetScale),
    QV_SYMBOL_ROW(Thiscall, game::WidgetReleaseTexture),
    QV_SYMBOL_ROW(Thiscall, game::QuadSetRed),
    QV_SYMBOL_ROW(Thiscall, game::QuadSetGreen),
};
// clang-format on

}  // namespace
}  // namespace qv::game
