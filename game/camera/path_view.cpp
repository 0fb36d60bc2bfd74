/*
 * Builds small batches of vertices in guest stack frames and hands them to the engine's immediate
 * mode to show camera paths. EntryDraw and EntryDrawEdit look an entry up by id, set the render
 * states, pass its payload to a drawer and finish with EndEntry; the path drawers leave those
 * states to their caller. A drawer fills one pair of vertices and reuses it for the next segment,
 * so a batch has to be submitted before the pair is overwritten. Selection, edit cursor and
 * preview parameter come from the entry list, where selected_point counts from 1 and 0 selects
 * nothing.
 */
#include "game/camera/path_view.h"

#include <array>

#include "engine/transforms/engine_float.h"
#include "engine/transforms/matrix.h"
#include "game/camera/curve_paths.h"
#include "game/camera/entry_list.h"
#include "game/camera/path_workers.h"
#include "game/camera/point_paths.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "symbols/engine/core.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/transforms.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/camera.h"

namespace qv::game {
namespace {

namespace w = path_workers;

// Stride of one vertex: the position fills bytes 0 to 11 and the colour word sits at 24. The other
// words are left unwritten by the code here.
constexpr u32 kVertexBytes = 36;
constexpr u32 kColourOffset = 24;
constexpr u32 kBatchFlags = 2;
constexpr u32 kLineList = 2;
constexpr u32 kCullState = 1;
constexpr u32 kViewState = 7;
constexpr u32 kViewOn = 1;
constexpr u32 kViewOff = 2;
constexpr s32 kAsItIs = 10;
constexpr f32 kFirstSample = 0.001f;
constexpr f32 kNoParameter = -1.0f;
constexpr u32 kMarkerVertices = 6;
// Twelve edges as index pairs into DrawMarker's vertices. Vertices i and i + 3 are opposite tips
// (0 and 3 on x), and those three pairs are absent, so no line crosses the middle. Reordering the
// vertices there means rewriting this list.
constexpr std::array<u16, 24> kMarkerIndices = {0, 1, 1, 3, 3, 4, 4, 0, 1, 2, 2, 4,
                                                4, 5, 5, 1, 0, 2, 2, 3, 3, 5, 5, 0};
// Byte offsets of matrix rows, 16 bytes to a row, so row 3 starts at 48.
constexpr u32 kPositionRow = 48;
constexpr u32 kUpRow = 16;
constexpr u32 kAtRow = 32;

struct Rgb {
  u32 red, green, blue;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

u32 Vertex(u32 vertices, u32 i) {
  return vertices + kVertexBytes * i;
}

void SetPosition(Env& g, u32 vertex, f32 x, f32 y, f32 z) {
  g.Store<f32>(vertex, x);
  g.Store<f32>(vertex + 4, y);
  g.Store<f32>(vertex + 8, z);
}

void CopyPosition(Env& g, u32 vertex, u32 from) {
  GuestMemcpy(g, vertex, from, Vec3::kSize);
}

// Colours both ends alike. SetPosition and CopyPosition leave the colour word alone, so one call
// lasts for as many segments as the pair is reused for.
void SetColours(Env& g, u32 vertices, u32 colour) {
  g.Store<u32>(Vertex(vertices, 0) + kColourOffset, colour);
  g.Store<u32>(Vertex(vertices, 1) + kColourOffset, colour);
}

// A batch of the two vertices, drawn as one line when it opened.
void DrawSegment(Env& g, u32 vertices) {
  // A zero result means that the batch did not open, and the line is then skipped.
  if (g.Call(sym::game::Immediate3DTransform, vertices, u32{2}, u32{0}, kBatchFlags) != 0) {
    g.Call(sym::game::Immediate3DDrawLine, u32{0}, u32{1});
  }
}

void Marker(Env& g, Guest<EntryList> self, u32 at, Rgb c) {
  const Vec3 v = g[Guest<Vec3>{at}];
  DrawMarker(g, self, v.x(), v.y(), v.z(), c.red, c.green, c.blue);
}

// Draws from the matrix position to position plus the given row, so the line is as long as that
// row: a unit row gives a line of length 1.
void AxisLine(Env& g, u32 vertices, u32 matrix, u32 row, u32 colour) {
  const Vec3 p = g[Guest<Vec3>{matrix + kPositionRow}];
  const Vec3 d = g[Guest<Vec3>{matrix + row}];
  CopyPosition(g, Vertex(vertices, 0), matrix + kPositionRow);
  SetPosition(g, Vertex(vertices, 1), (Load(g, p.x()) + Load(g, d.x())).Single(),
              (Load(g, p.y()) + Load(g, d.y())).Single(),
              (Load(g, p.z()) + Load(g, d.z())).Single());
  SetColours(g, vertices, colour);
  DrawSegment(g, vertices);
}

void Orient(Env& g, Guest<EntryList> self, u32 point, u32 matrix) {
  const EntryList l = g[self];
  // The braces read tilt and roll out of the list's field views as plain f32 values before the
  // call.
  g.Call(sym::game::PathOrientFrame, point, matrix, l.cursor().address, kNoParameter,
         f32{l.cursor_tilt()}, f32{l.cursor_roll()});
}

// Steps before and after every entry's drawing; false when the id names no drawable entry.
u32 BeginEntry(Env& g, Guest<EntryList> self, u32 id) {
  const EntryList l = g[self];
  // The flag lives in the list, so this state is set on the first drawing and skipped on later
  // ones. It comes before the lookup and therefore happens for an unknown id too.
  if (l.render_state_set() == 0) {
    g.Call(sym::game::EngineSetRenderState, kCullState, u32{0});
    l.render_state_set() = 1;
  }
  const u32 e = FindActiveEntryById(g, self, id);
  // Set only for an entry that was found. A caller that gets 0 must return without EndEntry, which
  // would otherwise end a drawing that had not begun.
  if (e != 0) g.Call(sym::game::EngineSetRenderState, kViewState, kViewOn);
  return e;
}

// Pairs with a BeginEntry that returned an entry, and runs even when the entry's state or kind
// meant that nothing was drawn.
void EndEntry(Env& g) {
  g.Call(sym::game::Immediate3DEnd);
  g.Call(sym::game::EngineSetRenderState, kViewState, kViewOff);
}

}  // namespace

void DrawMarker(Env& g, Guest<EntryList> /*self*/, f32 x, f32 y, f32 z, u32 red, u32 green,
                u32 blue) {
  // Six vertices of 36 bytes and 24 indices of two bytes: 216 + 48 = 264, with the indices
  // directly after the vertices.
  constexpr u32 kLocals = kMarkerVertices * kVertexBytes + 2 * kMarkerIndices.size();
  GuestFrame locals(g, 0, kLocals);
  const u32 vertices = locals.Local(kLocals + 4, kLocals);
  const u32 indices = vertices + kMarkerVertices * kVertexBytes;
  const Real h = Load(g, g[kPathMarkerHalfSize]);
  const f32 xp = (Load(g, x) + h).Single();
  const f32 yp = (Load(g, y) + h).Single();
  const f32 zp = (Load(g, z) + h).Single();
  const f32 xm = (Load(g, x) - h).Single();
  const f32 ym = (Load(g, y) - h).Single();
  const f32 zm = (Load(g, z) - h).Single();
  SetPosition(g, Vertex(vertices, 0), xp, y, z);
  SetPosition(g, Vertex(vertices, 1), x, yp, z);
  SetPosition(g, Vertex(vertices, 2), x, y, zp);
  SetPosition(g, Vertex(vertices, 3), xm, y, z);
  SetPosition(g, Vertex(vertices, 4), x, ym, z);
  SetPosition(g, Vertex(vertices, 5), x, y, zm);
  // Masking keeps a channel above 255 from spilling into its neighbour: 0x1FF counts as 0xFF.
  // Alpha is always full.
  const u32 colour = 0xFF000000 | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
  for (u32 i = 0; i < kMarkerVertices; ++i) {
    g.Store<u32>(Vertex(vertices, i) + kColourOffset, colour);
  }
  for (u32 i = 0; i < kMarkerIndices.size(); ++i) g.Store<u16>(indices + 2 * i, kMarkerIndices[i]);
  if (g.Call(sym::game::Immediate3DTransform, vertices, kMarkerVertices, u32{0}, kBatchFlags) !=
      0) {
    g.Call(sym::game::Immediate3DDrawIndexed, kLineList, indices,
           static_cast<u32>(kMarkerIndices.size()));
  }
}

void DrawMatrixAxes(Env& g, Guest<EntryList> /*self*/, u32 matrix) {
  constexpr u32 kLocals = 2 * kVertexBytes;
  GuestFrame locals(g, 0, kLocals);
  const u32 vertices = locals.Local(kLocals + 4, kLocals);
  AxisLine(g, vertices, matrix, kAtRow, kPathAtAxisColour);
  AxisLine(g, vertices, matrix, kUpRow, kPathUpAxisColour);
}

void PointPathDraw(Env& g, Guest<EntryList> self, u32 path) {
  constexpr u32 kLocals = 2 * kVertexBytes;
  GuestFrame locals(g, self.address, kLocals);
  const u32 vertices = locals.Local(kLocals + 4, kLocals);
  SetColours(g, vertices, kPathSegmentColour);
  const s32 selected = g[self].selected_point();
  // Counts from 1 to match selected_point, so a selection of 0 reddens no marker.
  s32 i = 1;
  for (u32 point = g[Guest<PointPath>{path}].first(); point != 0;) {
    const PathPoint p = g[Guest<PathPoint>{point}];
    Marker(g, self, p.position().address, i == selected ? kRed : kWhite);
    CopyPosition(g, Vertex(vertices, 0), p.position().address);
    ++i;
    point = p.next();
    // The last point has no successor and opens no segment: three points give three markers and
    // two lines.
    if (point != 0) {
      CopyPosition(g, Vertex(vertices, 1), g[Guest<PathPoint>{point}].position().address);
      DrawSegment(g, vertices);
    }
  }
}

void CurvePathDraw(Env& g, Guest<EntryList> self, u32 path) {
  constexpr u32 kLocals = 2 * kVertexBytes + 2 * Vec3::kSize;
  GuestFrame locals(g, self.address, kLocals);
  const u32 vertices = locals.Local(kLocals + 4, kLocals);
  const u32 v = vertices + 2 * kVertexBytes;
  // PrimitiveQueryA takes a second output address; what lands there is not read here.
  const u32 second = v + Vec3::kSize;
  const u32 curve = g[Guest<CurvePath>{path}].curve();
  SetColours(g, vertices, kPathSegmentColour);
  // The line starts at control vertex 0, and the first sample then closes the first segment.
  g.Call(sym::game::GetPrimitiveVertex, curve, s32{0}, Vertex(vertices, 0));
  // The step is read from guest memory and must be positive for the loop to end. With a step of
  // 0.25 the samples are 0.001, 0.251, 0.501 and 0.751; 1.001 is past the limit.
  for (f32 s = kFirstSample; s <= f32{g[kFloatOne]};
       s = (Load(g, s) + Load(g, g[kPvsVisibleArea])).Single()) {
    g.Call(sym::game::PrimitiveQueryA, curve, kAsItIs, s, v, second);
    CopyPosition(g, Vertex(vertices, 1), v);
    DrawSegment(g, vertices);
    CopyPosition(g, Vertex(vertices, 0), v);
  }
  // Turns the selection into an index from 0. That vertex gets no white marker because EntryDraw
  // puts a red one on it afterwards; a selection of 0 gives -1 and skips none.
  const s32 skipped = g[self].selected_point() - 1;
  for (s32 i = 0; i < g.Call(sym::game::PrimitiveCount, curve); ++i) {
    g.Call(sym::game::GetPrimitiveVertex, curve, i, v);
    if (i != skipped) Marker(g, self, v, kWhite);
  }
}

void PointPathDrawEdit(Env& g, Guest<EntryList> self, u32 path) {
  constexpr u32 kLocals = 2 * kVertexBytes;
  GuestFrame locals(g, self.address, kLocals);
  const u32 vertices = locals.Local(kLocals + 4, kLocals);
  const EntryList l = g[self];
  const u32 cursor = l.cursor().address;
  const s32 selected = l.selected_point();
  // Freed at the end of the function. The loop is left by break rather than return, so that the
  // matrix is still drawn and destroyed.
  const u32 m = g.Call(sym::game::MatrixCreate);
  const PointPath pp = g[Guest<PointPath>{path}];
  s32 i = 1;
  for (u32 point = pp.first(); point != 0;) {
    const PathPoint p = g[Guest<PathPoint>{point}];
    if (i == selected) {
      Marker(g, self, cursor, kRed);
      // The cursor stands in for this point, so its frame is worked out from the point before it.
      Orient(g, self, p.previous(), m);
      CopyPosition(g, Vertex(vertices, 0), cursor);
      SetColours(g, vertices, kPathEditColour);
    } else {
      Marker(g, self, p.position().address, kWhite);
      CopyPosition(g, Vertex(vertices, 0), p.position().address);
      // The segment leading into the selected point turns green as well, since its far end is the
      // cursor.
      SetColours(g, vertices, i + 1 == selected ? kPathEditColour : kPathSegmentColour);
    }
    ++i;
    const u32 next = p.next();
    if (next != 0) {
      // The index has already moved on, so this asks whether the next point is the selected one.
      CopyPosition(g, Vertex(vertices, 1),
                   i == selected ? cursor : g[Guest<PathPoint>{next}].position().address);
    } else {
      // Past the last point, i is the number of points plus one. With three points, a selection of
      // 2 stops here because 2 < 4, while 4 goes on and joins the cursor to the end of the path.
      if (selected < i) break;
      Marker(g, self, cursor, kRed);
      Orient(g, self, point, m);
      CopyPosition(g, Vertex(vertices, 1), cursor);
      SetColours(g, vertices, kPathEditColour);
    }
    DrawSegment(g, vertices);
    point = next;
  }
  // With no points the loop body never ran, so the cursor is marked here whatever the selection
  // is.
  if (pp.count() == 0) {
    Marker(g, self, cursor, kRed);
    Orient(g, self, 0, m);
  }
  DrawMatrixAxes(g, self, m);
  g.Call(sym::game::MatrixDestroy, m);
}

void EntryDraw(Env& g, Guest<EntryList> self, u32 id) {
  const u32 e = BeginEntry(g, self, id);
  if (e == 0) return;
  const PathEntry entry = g[Guest<PathEntry>{e}];
  const u32 payload = entry.payload();
  const f32 preview = g[self].preview();
  constexpr u32 kLocals = Matrix::kSize + Vec3::kSize;
  GuestFrame locals(g, self.address, kLocals);
  const u32 frame = locals.Local(kLocals + 4, kLocals);
  const u32 control = frame + Matrix::kSize;
  // Both kinds follow the same order: path first, then markers and axes. The samplers take the
  // entry e, whereas the drawers take its payload.
  if (entry.kind() != kPathKindCurve) {
    if (g[Guest<PointPath>{payload}].state() == 1) {
      PointPathDraw(g, self, payload);
      g.Call(sym::game::PointPathGetFrame, e, preview, frame);
      Marker(g, self, frame + kPositionRow, kBlue);
      DrawMatrixAxes(g, self, frame);
    }
  } else if (g[Guest<CurvePath>{payload}].state() == 1) {
    CurvePathDraw(g, self, payload);
    g.Call(sym::game::CurvePathGetControlPoint, e, g[self].selected_point() - 1, control);
    g.Call(sym::game::CurvePathGetFrame, e, preview, frame);
    Marker(g, self, control, kRed);
    Marker(g, self, frame + kPositionRow, kBlue);
    DrawMatrixAxes(g, self, frame);
  }
  EndEntry(g);
}

void EntryDrawEdit(Env& g, Guest<EntryList> self, u32 id) {
  const u32 e = BeginEntry(g, self, id);
  if (e == 0) return;
  const PathEntry entry = g[Guest<PathEntry>{e}];
  // A curve path's payload is no chain of points.
  if (entry.kind() != kPathKindCurve) PointPathDrawEdit(g, self, entry.payload());
  EndEntry(g);
}

namespace {

// Makes the drawers callable by name with the list as self, which is how the tests reach them.
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::EntryDraw),      QV_SYMBOL_ROW(Thiscall, game::EntryDrawEdit),
    QV_SYMBOL_ROW(Thiscall, game::PointPathDraw),  QV_SYMBOL_ROW(Thiscall, game::PointPathDrawEdit),
    QV_SYMBOL_ROW(Thiscall, game::CurvePathDraw),  QV_SYMBOL_ROW(Thiscall, game::DrawMarker),
    QV_SYMBOL_ROW(Thiscall, game::DrawMatrixAxes),
};

}  // namespace
}  // namespace qv::game
