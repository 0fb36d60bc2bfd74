#pragma once
// One vertex of a part in its model's space, morph-blended or skinned by four bones, the
// bone matrices of a hierarchy, and the texture-coordinate set numbers.

#include "runtime/guest.h"

namespace qv::game {

// Request {+0 vertex number, +4..+12 the point}. A geometry without vertices leaves the
// request as it is; a morph target out of the geometry's range reads the first target.
u32 PartMorphVertex(Env& g, u32 part, u32 request);
// Request {+0 vertex number, +4 where the point goes, +8 the bone hierarchy}. A vertex
// past the geometry's leaves the point as it is; a bone past the hierarchy's nodes adds
// nothing, as a zero weight would.
u32 PartSkinnedVertex(Env& g, u32 part, u32 request);
u32 HierarchyBoneMatrix(Env& g, u32 hierarchy, u32 bone);
// 1 to 8 for the sets 1 to 8, else 0.
u32 TexCoordSetIndex(Env& g, u32 set);

}  // namespace qv::game
