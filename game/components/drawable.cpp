/*
 * Puts a drawable into its default state: two calls set up the quad and the texture corners, then
 * plain stores fill in the colour, image and animation fields. The drawable's address is returned.
 */
#include "game/components/drawable.h"

#include <bit>

#include "symbols/game/common.h"
#include "symbols/game/components.h"

namespace qv::game {
namespace {

constexpr u8 kOpaque = 255;

}  // namespace

u32 InitSpriteDefaults(Env& g, Guest<Drawable> self) {
  const Drawable d = g[self];
  const u32 one = std::bit_cast<u32>(1.0f);
  // The quad through the widget's size setter (game::WidgetSetSize).
  g.Call(sym::game::SetMemberQuad, self.address, 0u, 0u, one, one);
  g.Call(sym::game::InitScaleRecord, d.tex_coords().Address());
  d.colour()[3] = kOpaque;
  d.colour()[0] = kOpaque;
  d.colour()[1] = kOpaque;
  d.colour()[2] = kOpaque;
  d.image_id() = -1;
  // The texture word is only overwritten; nothing is released here.
  d.texture() = 0;
  d.rate() = 0.5f;
  d.mode() = 0;
  d.restart() = 0;
  d.x_factor() = 1.0f;
  d.y_factor() = 1.0f;
  return self.address;
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::InitSpriteDefaults)};

}  // namespace
}  // namespace qv::game
