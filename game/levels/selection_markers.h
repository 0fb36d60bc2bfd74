#pragma once
// The selection screen's helpers: the angle between two directions in the horizontal
// plane, an item's marker put into the world or taken out, and the markers of an item's set
// flags highlighted when it is chosen and unhighlighted when it is left. S is the world
// record the screen passes; the global world's object table and engine holder serve where
// the routines use them.

#include "game/records/world_root.h"
#include "runtime/guest.h"

namespace qv::game {

// The angle of the second direction less the first's, in degrees, not wrapped; 0 when
// either is a null vector.
f64 AngleDifferenceDegrees(Env& g, f32 x1, f32 y1, f32 x2, f32 y2);
// An item whose marker node the level lacks changes nothing.
void SetItemMarkerInWorld(Env& g, Guest<WorldRoot> s, u32 item, u32 attach);
void MarkItemSelected(Env& g, Guest<WorldRoot> s, u32 item);
void MarkItemDeselected(Env& g, Guest<WorldRoot> s, u32 item);
void HighlightMarker(Env& g, Guest<WorldRoot> s, u32 id);
void UnhighlightMarker(Env& g, Guest<WorldRoot> s, u32 id);

}  // namespace qv::game
