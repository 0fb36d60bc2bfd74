#pragma once
// The framed panel box (game/records/panel_box.h): a rectangle of equal cells drawn from one
// picture sheet as a nine-part frame (corners, repeated edges) with an optional fill of whole tiles
// inside, and the two forwarders that scale sheet coordinates by the image's sprite scale. A fill
// with no inner room gets no tiles.

#include "game/records/drawable.h"
#include "game/records/panel_box.h"
#include "runtime/guest.h"

namespace qv::game {

// (picture value, x, y, columns, rows, corner u, v, twice the corner width, corner height,
// fill flag, fill u, v, width, height); sheet sizes are bytes.
void PanelBoxSetup(Env& g, Guest<PanelBox> self, u8 value, f32 x, f32 y, u8 columns, u8 rows,
                   u8 corner_u, u8 corner_v, u8 twice_width, u8 height, u32 fill, u8 fill_u,
                   u8 fill_v, u8 fill_width, u8 fill_height);
void PanelBoxDraw(Env& g, Guest<PanelBox> self);
void PanelBoxSetHeader(Env& g, Guest<PanelBox> self, f32 x, f32 y, u8 columns, u8 rows);
void PanelBoxSetCornerTable(Env& g, Guest<PanelBox> self, u8 corner_u, u8 corner_v, u8 width,
                            u8 height);
// Of two signed bytes; 0 when either is 0 or below, which the subtraction would never end on.
u8 GreatestCommonDivisor(Env& g, u8 a, u8 b);
void BuildFrameGeometryScaled(Env& g, Guest<Drawable> self, f32 u, f32 v, f32 width, f32 height,
                              s32 flag);
void DrawPanelPartScaled(Env& g, Guest<Drawable> self, f32 u, f32 v, f32 width, f32 height,
                         s32 flag);

}  // namespace qv::game
