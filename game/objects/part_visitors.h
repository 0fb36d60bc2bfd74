#pragma once
// The visitors the object code runs over a model's parts (each takes the part and a
// caller's record and gives the part to go on, or 0 to stop): boxes, spheres, visibility
// and per-context entries; and the box and scaling helpers beside them.

#include "game/common/vectors.h"
#include "runtime/guest.h"

namespace qv::game {

// The part's frame's world matrix, or (relative) the part in its model's space, in the one
// buffer the next relative call overwrites.
u32 PartRelativeMatrix(Env& g, u32 part, u32 relative);
u32 PartBoxVisitor(Env& g, u32 part, u32 request);
u32 ModelBounds(Env& g, u32 owner, u32 target, u32 request, u32 several, u32 extra);
u32 BoxTransform(Env& g, u32 box, u32 matrix);
u32 PartSphereVisitor(Env& g, u32 part, u32 accumulator);
u32 PartVisibleVisitor(Env& g, u32 part, u32 flag);
u32 PartContextVisitor(Env& g, u32 part, u32 flag);
u32 ModelHasContextEntry(Env& g, u32 model);
void ModelScaleAboutPosition(Env& g, u32 model, u32 scale);
// The eight corners of a box {max; min}, `stride` bytes apart: corner i takes each axis's
// maximum when its bit (x 0, y 1, z 2) is set.
void WriteCorners(Env& g, u32 box, u32 out, u32 stride);
// A colour word of the bytes red, green, blue, alpha as the vertex colour alpha, red, green,
// blue from the high byte down.
u32 PackVertexColour(u32 colour);
// The colour word holds the bytes red, green, blue, alpha.
void DrawBoxLines(Env& g, u32 box, u32 matrix, u32 colour);

}  // namespace qv::game
