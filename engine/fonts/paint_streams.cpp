/*
 * Writes a paint as a chunk of 112 payload bytes, followed by the texture's own chunk if there is
 * one, and reads it back. The payload is assembled in a stack local, converted to little-endian
 * and written in one call; reading undoes the conversions in reverse order before any field is
 * used. PaintStreamReadInto fills an existing paint from a stream already past the header, and
 * PaintStreamRead wraps it with a paint of its own. The prepared vertex slots are not part of the
 * stream.
 */
#include "engine/fonts/paint_streams.h"

#include "engine/core/chunks.h"
#include "engine/core/guest_locals.h"
#include "engine/fonts/object_calls_2d.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/engine/pictures.h"

namespace qv::game {
namespace {

// One format word, 24 floats, flags, half-width and the texture marker: 4 + 96 + 3 x 4 = 112.
constexpr u32 kPayloadSize = 112;
constexpr u32 kDeclaredSize = 124;
constexpr u32 kFormat = 1;
constexpr u32 kGroups = 9216;  // colour A to uv CD in the paint
constexpr u32 kGroupWords = 24;

// The layout must match the stream byte for byte, since the record is written and read as a block.
struct PaintPayload : GuestRecord<112> {
  auto format() const { return Field<u32, 0>(); }
  u32 Groups() const { return Address() + 4; }
  auto flags() const { return Field<u32, 100>(); }
  auto half_width() const { return Field<f32, 104>(); }
  auto has_texture() const { return Field<u32, 108>(); }
};

}  // namespace

// The size declared in the header, which is not the length in the stream once there is a texture:
// a texture of 4 bytes gives 128 here and 140 from PaintStreamBytes.
u32 PaintStreamSize(Env& g, Guest<Paint> paint) {
  const u32 texture = g[paint].texture();
  return kDeclaredSize + (texture ? g.Call(sym::game::TextureStreamSize, texture) : 0);
}

u32 PaintStreamBytes(Env& g, Guest<Paint> paint) {
  const u32 texture = g[paint].texture();
  return 12 + kPayloadSize + (texture ? 12 + g.Call(sym::game::TextureStreamSize, texture) : 0);
}

Guest<Paint> PaintStreamWrite(Env& g, Guest<Paint> paint, u32 stream) {
  if (!paint || !stream) return {};
  if (!g.Call(sym::game::StreamWriteChunkHeader, stream, kChunkPaint, PaintStreamSize(g, paint),
              kEngineVersion, kEngineBuild)) {
    return {};
  }
  const Paint p = g[paint];
  StackLocal local(g, kPayloadSize);
  const PaintPayload out = g[Guest<PaintPayload>{local.Address()}];
  out.format() = kFormat;
  for (u32 i = 0; i < kGroupWords; ++i) {
    // Copied as raw words, so the bit patterns of the floats are kept until the conversion below.
    g.Store<u32>(out.Groups() + 4 * i, g.Load<u32>(paint.address + kGroups + 4 * i));
  }
  out.flags() = u32{p.flags()};
  out.half_width() = f32{p.half_width()};
  out.has_texture() = p.texture() ? 1 : 0;
  // The float fields get their float conversion first, then the whole payload is converted as
  // 32-bit words. The reader runs the same steps backwards.
  g.Call(sym::game::MemFloatsToLittleEndian, out.half_width().Address(), 4u);
  g.Call(sym::game::MemFloatsToLittleEndian, out.Groups(), 4 * kGroupWords);
  g.Call(sym::game::MemToLittleEndian32, local.Address(), kPayloadSize);
  const bool written = g.Call(sym::game::StreamWrite, stream, local.Address(), kPayloadSize) != 0;
  local.Release();
  if (!written) return {};
  // If this fails, the header and payload are already in the stream; the null result is the
  // caller's sign that the chunk is incomplete.
  if (p.texture() && !g.Call(sym::game::TextureStreamWrite, u32{p.texture()}, stream)) return {};
  return paint;
}

Guest<Paint> PaintStreamReadInto(Env& g, Guest<Paint> paint, u32 stream) {
  StackLocal local(g, kPayloadSize);
  const PaintPayload in = g[Guest<PaintPayload>{local.Address()}];
  Guest<Paint> result{};
  // A short read or another format leaves the result null and the paint untouched.
  if (g.Call(sym::game::StreamRead, stream, local.Address(), kPayloadSize) == kPayloadSize) {
    g.Call(sym::game::MemFromLittleEndian32, local.Address(), kPayloadSize);
    g.Call(sym::game::MemFloatsFromLittleEndian, in.Groups(), 4 * kGroupWords);
    g.Call(sym::game::MemFloatsFromLittleEndian, in.half_width().Address(), 4u);
    if (in.format() == kFormat) result = paint;
  }
  if (result) {
    const Paint p = g[paint];
    for (u32 i = 0; i < kGroupWords; ++i) {
      g.Store<u32>(paint.address + kGroups + 4 * i, g.Load<u32>(in.Groups() + 4 * i));
    }
    // The slots are not refilled here and may hold other colours, so the paint is marked as
    // varying whatever the stored flags say.
    p.flags() = in.flags() | kPaintColoursVary;
    p.half_width() = f32{in.half_width()};
    if (in.has_texture()) {
      if (g.Call(sym::game::StreamFindChunk, stream, kChunkTextureNative, 0u, 0u)) {
        p.texture() = g.Call(sym::game::TextureStreamRead, stream);
        p.flags() = p.flags() | kPaintUVsVary;
      } else {
        // At this point the groups, flags and half-width are already overwritten, so after a
        // missing texture chunk the paint is no longer what it was.
        result = {};
      }
    }
  }
  local.Release();
  return result;
}

Guest<Paint> PaintStreamRead(Env& g, u32 stream) {
  const Guest<Paint> paint{g.Call(sym::game::PaintCreate)};
  if (!paint) return {};
  if (PaintStreamReadInto(g, paint, stream)) return paint;
  // A failed read leaves the texture field at the zero set by PaintCreate, so this returns the
  // record without releasing a texture.
  g.Call(sym::game::PaintDestroy, paint.address);
  return {};
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PaintStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::PaintStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::PaintStreamReadInto),
    QV_SYMBOL_ROW(Cdecl, game::PaintStreamRead),
};

}  // namespace
}  // namespace qv::game
