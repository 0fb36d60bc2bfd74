#pragma once
// A box of six floats (the maximum corner first) taken as eight corners, corner k having the
// maximum's component on each axis whose bit of k is set (bit 0 x, bit 1 y, bit 2 z): its
// twelve edges as 24 corner indices, and its surface as twelve triangles.

#include "runtime/guest.h"

namespace qv::game {

inline constexpr u16 kBoxEdges[24] = {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7,
                                      7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7};
inline constexpr u8 kBoxTriangles[12][3] = {{0, 1, 3}, {0, 2, 3}, {1, 5, 7}, {1, 3, 7},
                                            {4, 5, 7}, {4, 6, 7}, {0, 4, 6}, {0, 2, 6},
                                            {2, 3, 7}, {2, 6, 7}, {0, 1, 5}, {0, 4, 5}};

}  // namespace qv::game
