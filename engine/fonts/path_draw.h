#pragma once
// Drawing paths with a paint through 3-D immediate mode: strokes as triangle-strip bands
// along the vertices' normals, built in the paint's own vertex slots, and fills of closed
// sub-paths as strips that zig-zag between both ends of the vertex list, built on the
// stack. A sub-path without vertices sets the texture states and draws nothing.

#include "engine/fonts/paint.h"
#include "engine/fonts/path.h"
#include "runtime/guest.h"

namespace qv::game {

Guest<Path> PathStroke(Env& g, Guest<Path> path, Guest<Paint> paint);
// The node and every node after it; 0 for none.
Guest<Path> PathStrokeFrom(Env& g, Guest<Path> node, Guest<Paint> paint);
Guest<Path> SubPathFill(Env& g, Guest<Path> node, Guest<Paint> paint);
// Every closed sub-path of the chain.
Guest<Path> PathFill(Env& g, Guest<Path> path, Guest<Paint> paint);
Guest<Path> PathFillCopy(Env& g, Guest<Path> path, Guest<Paint> paint);

}  // namespace qv::game
