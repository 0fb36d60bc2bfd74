#pragma once
// Paints in the engine's chunked streams: the four colour and texture-coordinate groups,
// flags and half-width, and the texture's own chunk after them.

#include "engine/fonts/paint.h"
#include "runtime/guest.h"

namespace qv::game {

u32 PaintStreamSize(Env& g, Guest<Paint> paint);
// What PaintStreamWrite puts in the stream, its header and the texture's chunk included.
u32 PaintStreamBytes(Env& g, Guest<Paint> paint);
Guest<Paint> PaintStreamWrite(Env& g, Guest<Paint> paint, u32 stream);
Guest<Paint> PaintStreamReadInto(Env& g, Guest<Paint> paint, u32 stream);
// A paint whose read fails goes back to the pool.
Guest<Paint> PaintStreamRead(Env& g, u32 stream);

}  // namespace qv::game
