/*
 * Carries skins through geometry and part streams and ties parts to their skeleton and to the skin
 * pipeline. Reading builds a complete skin record first and attaches it to the geometry only when
 * every piece has arrived. A part reaches its skin through its geometry, so the functions that
 * install the pipeline for skinned parts work only once a geometry with a skin is in place. Size,
 * write and read share one payload layout and must change together. Geometries marked native go to
 * separate functions instead.
 */
#include "engine/skins/skin_streams.h"

#include "engine/core/guest_locals.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/skins/skin_device_data.h"
#include "engine/skins/skins.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "symbols/engine/core.h"
#include "symbols/engine/skins.h"

namespace qv::game {
namespace {

using StreamIo = GuestFn<u32(u32, u32, u32)>;

u32 VertexCount(const Env& g, u32 geometry) {
  return static_cast<u32>(s32{g[Guest<Geometry>{geometry}].vertex_count()});
}
bool IsNative(const Env& g, u32 geometry) {
  return (g[Guest<Geometry>{geometry}].format() & kGeometryNative) != 0;
}

// Reads a skin payload into a new skin: the bone count, `skip_after_count` bytes, the
// indices, the weights, and per bone `skip_per_bone` bytes and its matrix. A failure gives
// the record and its arrays back and answers 0.
u32 ReadSkin(Env& g, u32 stream, u32 vertices, u32 skip_after_count, u32 skip_per_bone) {
  StackLocal count(g, 4);
  // The count is read before a record is taken, so a stream that ends here leaves nothing to undo.
  const bool got = g.Call(sym::game::StreamReadPlain, stream, count.Address(), 4u) != 0;
  const s32 bones = g.Load<s32>(count.Address());
  // The local is released before the result is tested, so the early return below does not leave it
  // behind.
  count.Release();
  if (!got) return 0;
  const u32 skin = SkinTakeRecord(g);
  if (skin == 0) return 0;
  if (SkinAllocate(g, skin, bones, static_cast<s32>(vertices)) == 0) {
    // Only the record goes back here. The arrays are freed only on failures after the allocation
    // has succeeded.
    SkinGiveBackRecord(g, skin);
    return 0;
  }
  const Skin s = SkinAt(g, skin);
  // A read of no bytes fails in the stream layer: an empty array is not read.
  bool ok = skip_after_count == 0 || g.Call(sym::game::StreamSkip, stream, skip_after_count) != 0;
  // Each step runs only if the one before it worked, since after a failed read the stream no
  // longer stands at the expected piece.
  ok = ok && (vertices == 0 ||
              g.Call(sym::game::StreamReadPlain, stream, u32{s.bone_indices()}, 4 * vertices) != 0);
  ok = ok && (vertices == 0 ||
              g.Call(sym::game::StreamReadInt32s, stream, u32{s.weights()}, 16 * vertices) != 0);
  for (u32 b = 0; ok && b < static_cast<u32>(bones); ++b) {
    ok = g.Call(sym::game::StreamSkip, stream, skip_per_bone) != 0 &&
         g.Call(sym::game::StreamReadInt32s, stream, s.bone_matrices() + 64 * b, 64u) != 0;
  }
  if (!ok) {
    // The arrays are reached through the record, so they are freed before it is given back.
    SkinFreeArrays(g, skin);
    SkinGiveBackRecord(g, skin);
    return 0;
  }
  return skin;
}

}  // namespace

// Four bytes for the bone count, 4 + 16 per vertex for indices and weights, and 4 + 64 per bone
// for marker and matrix. Three vertices and one bone take 4 + 60 + 68 = 132 bytes.
s32 GeometrySkinStreamSize(Env& g, u32 geometry, u32, u32) {
  const u32 skin = g.Load<u32>(SkinWordOf(g, geometry));
  if (skin == 0) return 0;
  if (IsNative(g, geometry)) return SkinNativeStreamSize(g, geometry);
  return static_cast<s32>(4 + 20 * VertexCount(g, geometry) +
                          68 * static_cast<u32>(s32{SkinAt(g, skin).bone_count()}));
}

u32 GeometrySkinStreamWrite(Env& g, u32 stream, u32, u32 geometry, u32, u32) {
  const u32 skin = g.Load<u32>(SkinWordOf(g, geometry));
  // Having no skin is not an error: nothing is written, which agrees with the size of 0, and the
  // stream is answered as on success.
  if (skin == 0) return stream;
  if (IsNative(g, geometry)) return SkinNativeStreamWrite(g, stream, geometry) != 0 ? stream : 0;
  const Skin s = SkinAt(g, skin);
  const u32 vertices = VertexCount(g, geometry);
  // The record's first word goes out as the bone count, the value ReadSkin expects first.
  if (g.Call(sym::game::StreamWritePlain, stream, s.Address(), 4u) == 0) return 0;
  if (g.Call(sym::game::StreamWritePlain, stream, u32{s.bone_indices()}, 4 * vertices) == 0)
    return 0;
  // Weights and matrices go through the 32-bit word calls and indices through the plain ones.
  // ReadSkin uses the same pairing, and the two have to stay alike.
  if (g.Call(sym::game::StreamWriteInt32s, stream, u32{s.weights()}, 16 * vertices) == 0) return 0;
  StackLocal marker(g, 4);
  // One guest word serves all bones. The reader skips these four bytes without checking them.
  g.Store<u32>(marker.Address(), kSkinBoneMarker);
  bool ok = true;
  for (u32 b = 0; ok && b < static_cast<u32>(s32{s.bone_count()}); ++b) {
    ok = g.Call(sym::game::StreamWritePlain, stream, marker.Address(), 4u) != 0 &&
         g.Call(sym::game::StreamWriteInt32s, stream, s.bone_matrices() + 64 * b, 64u) != 0;
  }
  // The loop ends through ok and does not return from inside, so the marker is released on failure
  // too.
  marker.Release();
  return ok ? stream : 0;
}

u32 GeometrySkinStreamRead(Env& g, u32 stream, u32, u32 geometry, u32, u32) {
  if (IsNative(g, geometry)) return SkinNativeStreamRead(g, stream, geometry) != 0 ? stream : 0;
  // No bytes follow the count in this layout, and four precede each matrix. If the read fails, the
  // geometry keeps the skin word it had.
  const u32 skin = ReadSkin(g, stream, VertexCount(g, geometry), 0, 4);
  if (skin == 0) return 0;
  GeometrySetSkin(g, geometry, skin);
  return stream;
}

u32 PartSkinStreamRead(Env& g, u32 stream, u32 length, u32 part, u32, u32) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  // The geometry may have its skin already, for instance from its own stream. The payload is then
  // passed over by its full length, which leaves the stream at whatever comes next.
  if (g.Load<u32>(SkinWordOf(g, geometry)) != 0) {
    return g.Call(sym::game::StreamSkip, stream, length) != 0 ? stream : 0;
  }
  // This layout has 4 more bytes after the count and 12 before each matrix, so three vertices and
  // one bone take 8 + 60 + 76 = 144 bytes.
  const u32 skin = ReadSkin(g, stream, VertexCount(g, geometry), 4, 12);
  if (skin == 0) return 0;
  GeometrySetSkin(g, geometry, skin);
  return stream;
}

// Parts write no skin payload, which matches the size of 0 below. GeometrySkinStreamWrite writes
// the skin with the geometry.
u32 PartSkinStreamWrite(Env&, u32 stream, u32, u32, u32, u32) {
  return stream;
}
s32 PartSkinStreamSize(Env&, u32, u32, u32) {
  return 0;
}

u32 PartSkeletonConstructor(Env& g, u32 part, u32, u32) {
  g.Store<u32>(SkeletonWordOf(g, part), 0);
  return part;
}
// Only the reference is dropped. The skeleton itself is not freed here, and a copied part refers
// to the same one.
u32 PartSkeletonDestructor(Env& g, u32 part, u32, u32) {
  g.Store<u32>(SkeletonWordOf(g, part), 0);
  return part;
}
u32 PartSkeletonCopy(Env& g, u32 destination, u32 source, u32, u32) {
  g.Store<u32>(SkeletonWordOf(g, destination), g.Load<u32>(SkeletonWordOf(g, source)));
  return 1;
}
u32 PartSetSkeleton(Env& g, u32 part, u32 skeleton) {
  g.Store<u32>(SkeletonWordOf(g, part), skeleton);
  return skeleton;
}
u32 PartGetSkeleton(Env& g, u32 part) {
  return g.Load<u32>(SkeletonWordOf(g, part));
}

// The pipeline's address is read at the time of the call, so the pipeline has to exist before
// parts are given it.
u32 PartUseSkinPipeline(Env& g, u32 part) {
  g[Guest<ModelPart>{part}].pipeline() = g.Load<u32>(kSkinPipeline);
  return part;
}
// Runs after the part has been read, because the skin is found through its geometry. An unskinned
// part keeps its pipeline, and the answer is 1 either way.
u32 PartSkinPostRead(Env& g, u32 part, u32, u32) {
  if (PartGeometrySkin(g, part) != 0) PartUseSkinPipeline(g, part);
  return 1;
}
u32 PartSkinSelect(Env& g, u32 part, u32, u32, u32) {
  if (PartGeometrySkin(g, part) != 0) PartUseSkinPipeline(g, part);
  return 1;
}
// Installs the pipeline whether or not the part has a skin, unlike PartUseSkinPipelineIfSkinned.
u32 PartSetSkinPipeline(Env& g, u32 part, s32) {
  return PartUseSkinPipeline(g, part);
}
u32 PartUseSkinPipelineIfSkinned(Env& g, u32 part) {
  if (PartGeometrySkin(g, part) != 0) PartUseSkinPipeline(g, part);
  return part;
}
u32 PartSkinPipelineData(Env& g, u32 part) {
  const u32 pipeline = g[Guest<ModelPart>{part}].pipeline();
  if (pipeline == 0) return 0;
  const Pipeline p = g[Guest<Pipeline>{pipeline}];
  // The creator word is answered only for pipelines owned by the skin plugin. A part with another
  // owner's pipeline gives 0, just like one with none.
  return p.owner() == kSkinPlugin ? u32{p.creator_word()} : 0;
}

namespace {
const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::GeometrySkinStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySkinStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::GeometrySkinStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::PartSkinStreamRead),
    QV_SYMBOL_ROW(Cdecl, game::PartSkinStreamWrite),
    QV_SYMBOL_ROW(Cdecl, game::PartSkinStreamSize),
    QV_SYMBOL_ROW(Cdecl, game::PartSkeletonConstructor),
    QV_SYMBOL_ROW(Cdecl, game::PartSkeletonDestructor),
    QV_SYMBOL_ROW(Cdecl, game::PartSkeletonCopy),
    QV_SYMBOL_ROW(Cdecl, game::PartSetSkeleton),
    QV_SYMBOL_ROW(Cdecl, game::PartGetSkeleton),
    QV_SYMBOL_ROW(Cdecl, game::PartUseSkinPipeline),
    QV_SYMBOL_ROW(Cdecl, game::PartSkinPostRead),
    QV_SYMBOL_ROW(Cdecl, game::PartSkinSelect),
    QV_SYMBOL_ROW(Cdecl, game::PartSetSkinPipeline),
    QV_SYMBOL_ROW(Cdecl, game::PartUseSkinPipelineIfSkinned),
    QV_SYMBOL_ROW(Cdecl, game::PartSkinPipelineData),
};
}  // namespace

}  // namespace qv::game
