#pragma once
// Fonts in the engine's chunked streams: the metrics, then per byte value a bitmap glyph
// with its texture's one-character name and the texture dictionary after them, or an
// outline glyph as a stream of tokens, read back into a complete font.

#include "engine/fonts/font.h"
#include "runtime/guest.h"

namespace qv::game {

u32 FontStreamSize(Env& g, Guest<Font> font);
// An outline glyph's vertices are written from either form of its paths.
Guest<Font> FontStreamWrite(Env& g, Guest<Font> font, u32 stream);
// A vertex count whose array would pass 31 bits fails the read.
Guest<Font> FontStreamRead(Env& g, u32 stream);

}  // namespace qv::game
