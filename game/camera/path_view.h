#pragma once
// The path view: a path of the list drawn in the 3-D scene through the engine's immediate
// mode, as yellow segments with point markers and the axes of the frame sampled at the
// list's preview parameter, or a point path being edited, with the list's edit cursor in
// place of the selected point and the frame the cursor would get.
// A curve path draws nothing in the editing view.

#include "game/camera/entry_list.h"
#include "runtime/guest.h"

namespace qv::game {

inline constexpr u32 kPathSegmentColour = 0xFFFFFF00;
inline constexpr u32 kPathEditColour = 0xFF00FF00;
inline constexpr u32 kPathAtAxisColour = 0xFFFFFFFF;
inline constexpr u32 kPathUpAxisColour = 0xFF8000FF;

// Only entries in state 1 are drawn.
void EntryDraw(Env& g, Guest<EntryList> self, u32 id);
// A curve path draws nothing here.
void EntryDrawEdit(Env& g, Guest<EntryList> self, u32 id);
void PointPathDraw(Env& g, Guest<EntryList> self, u32 path);
void PointPathDrawEdit(Env& g, Guest<EntryList> self, u32 path);
void CurvePathDraw(Env& g, Guest<EntryList> self, u32 path);
// A wire octahedron around the point, in the colour of the three low bytes given.
void DrawMarker(Env& g, Guest<EntryList> self, f32 x, f32 y, f32 z, u32 red, u32 green, u32 blue);
void DrawMatrixAxes(Env& g, Guest<EntryList> self, u32 matrix);

}  // namespace qv::game
