#pragma once
// 2-D objects in the engine's chunked streams: a chunk per object whose type tells its
// kind, holding the common fields and local matrix, then the kind's paths, paints, string
// or children; and the deep copy of an object through a memory stream.

#include "engine/fonts/object_2d.h"
#include "runtime/guest.h"

namespace qv::game {

u32 Object2DStreamSize(Env& g, Guest<Object2D> object);
// 0 for a group in edit form.
Guest<Object2D> Object2DStreamWrite(Env& g, Guest<Object2D> object, u32 stream);
Guest<Object2D> Object2DStreamRead(Env& g, Guest<Object2D> record, u32 stream);
u32 Object2DBaseStreamSize(Env& g, Guest<Object2D> object);
Guest<Object2D> Object2DBaseStreamWrite(Env& g, Guest<Object2D> object, u32 stream);
Guest<Object2D> Object2DBaseStreamRead(Env& g, Guest<Object2D> object, u32 stream);

// Counts whose blocks would pass 31 bits fail as short reads do.
Guest<Object2D> GroupStreamReadContent(Env& g, Guest<Object2D> group, u32 stream);
Guest<Object2D> ShapeStreamReadContent(Env& g, Guest<Object2D> shape, u32 stream);
Guest<Object2D> HitAreaStreamReadContent(Env& g, Guest<Object2D> hit_area, u32 stream);
Guest<Object2D> TextObjectStreamReadContent(Env& g, Guest<Object2D> text, u32 stream);
// NULL without a pool record; a failed read releases and frees its record.
Guest<Object2D> GroupStreamRead(Env& g, u32 stream);
Guest<Object2D> ShapeStreamRead(Env& g, u32 stream);
Guest<Object2D> HitAreaStreamRead(Env& g, u32 stream);
Guest<Object2D> TextObjectStreamRead(Env& g, u32 stream);

// A failed write or read closes its memory stream and frees the buffer.
Guest<Object2D> Object2DCopy(Env& g, Guest<Object2D> dst, Guest<Object2D> src);

// The group's callbacks for every child: (child, group, stream or sum address).
u32 GroupChildStreamWrite(Env& g, Guest<Object2D> child, Guest<Object2D> group, u32 stream);
u32 GroupChildStreamRead(Env& g, Guest<Object2D> child, Guest<Object2D> group, u32 stream);
u32 GroupChildStreamSize(Env& g, Guest<Object2D> child, Guest<Object2D> group, u32 sum);

}  // namespace qv::game
