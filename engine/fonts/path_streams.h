#pragma once
// Paths in the engine's chunked streams: one chunk per sub-path with its flags and raw
// vertices, read straight into the compact form.
// The 2-D streams (paths, paints, fonts and objects) size their counts in 64 bits and refuse
// them past 31 bits, and a string read from a stream always ends with a NUL.

#include "engine/fonts/path.h"
#include "runtime/guest.h"

namespace qv::game {

u32 PathStreamGetSize(Env& g, Guest<Path> path);
Guest<Path> PathStreamWrite(Env& g, Guest<Path> path, u32 stream);
Guest<Path> PathStreamRead(Env& g, Guest<Path> path, u32 stream);
Guest<Path> PathStreamReadNew(Env& g, u32 stream);

// The rest of a read after a header with marker 1: the node takes the header's values and
// the vertices that follow, and the following sub-paths are read after it. A count
// whose block would pass 31 bits fails as a short read does.
Guest<Path> SubPathStreamReadBody(Env& g, Guest<Path> node, u32 header, u32 stream);

}  // namespace qv::game
