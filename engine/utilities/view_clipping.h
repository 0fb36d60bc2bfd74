#pragma once
// Clipping on the processor against one plane of the view volume at a time: the polygon
// passes over a ring of vertex indices (with and without interpolation records), the line
// pass, the dispatcher between the polygon passes, and the twelve edge intersections that
// make the new vertex where an edge crosses a plane, for perspective and parallel cameras.

#include "engine/pipelines/pipeline_records.h"
#include "engine/pipelines/vertex_records.h"
#include "engine/utilities/immediate_nodes.h"
#include "runtime/guest.h"

namespace qv::game {

// The first `words` of the projection block (8 for the transform node, 10 for the clip
// nodes) from the camera and its raster.
void ProjectionGlobalsRefresh(Env& g, u32 camera, u32 words);

// The 12-byte record of one new vertex made by the recorded pass.
struct InterpolationRecord : GuestRecord<12> {
  auto made() const { return Field<u16, 0x00>(); }
  auto outside() const { return Field<u16, 0x02>(); }
  auto inside() const { return Field<u16, 0x04>(); }
  auto t() const { return Field<f32, 0x08>(); }
};

// (new, outside, inside camera vertex, new, outside, inside screen vertex) -> t.
using EdgeIntersection = GuestFn<double(u32, u32, u32, u32, u32, u32)>;

s32 ClipPolygonToPlane(Env& g, Guest<Cluster> camera, Guest<Cluster> screen, u32 records, u32 ring,
                       u32 start, u32 end, u32 plane, EdgeIntersection intersect);
s32 ClipPolygonToPlaneRecorded(Env& g, Guest<Cluster> camera, Guest<Cluster> screen,
                               Guest<Cluster> records, u32 ring, u32 start, u32 end, u32 plane,
                               EdgeIntersection intersect);
// Goes on in the recorded pass when records is not 0, else in the plain one.
GuestFn<s32(u32, u32, u32, u32, u32, u32, u32, u32)> DispatchByFlag(Env& g, u32 camera, u32 screen,
                                                                    u32 records, u32 ring,
                                                                    u32 start, u32 end, u32 plane,
                                                                    u32 intersect);
s32 ClipLineToPlane(Env& g, Guest<Cluster> camera, Guest<Cluster> screen, u32 ring, u32 position,
                    u32 output, u32 plane, EdgeIntersection intersect);

double ClipEdgeNearPerspective(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeFarPerspective(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeTopPerspective(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeBottomPerspective(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeLeftPerspective(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeRightPerspective(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeNearParallel(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeFarParallel(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeTopParallel(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeBottomParallel(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeLeftParallel(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);
double ClipEdgeRightParallel(Env& g, u32 w, u32 a, u32 b, u32 sw, u32 sa, u32 sb);

}  // namespace qv::game
