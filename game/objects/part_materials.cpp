/*
 * Changes the textures, texture coordinates and pipelines of guest parts, and creates models from
 * streams. Work on a whole model goes through VisitParts, which takes the guest address of a
 * routine for one part; ModelPrepareParts runs two such passes in turn. Both ways of getting a
 * model pair each opened stream with a close and give 0 on failure. ModelDuplicate writes and
 * rereads a block of its own, while ModelLoadFile prefers a stream that is already open to opening
 * the file.
 */
#include "game/objects/part_materials.h"

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/objects/frame_helpers.h"
#include "game/objects/part_vertices.h"
#include "symbols/engine/core.h"
#include "symbols/engine/morphing.h"
#include "symbols/engine/pictures.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"
#include "symbols/game/objects.h"
#include "symbols/game/shell.h"

namespace qv::game {
namespace {

constexpr u32 kStreamFile = 2;
constexpr u32 kStreamMemoryKind = 3;
constexpr u32 kRead = 1;
constexpr u32 kWrite = 2;
constexpr u32 kModelChunk = 16;
constexpr u32 kTexCoordSize = 8;
constexpr u32 kDualEffects = 4;  // the effects kind whose second texture a slot gives
constexpr u32 kNameLimit = 256;

}  // namespace

u32 PartClearTexCoords(Env& g, u32 part, u32 set) {
  GuestAssert(g, set != 0, 0, 0, 0, 0);
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const u32 n = g.Load<u32>(set);
  // Set numbers count from 1, so the geometry needs at least n sets: asking for set 3 of 2 changes
  // nothing.
  if (geo.texture_set_count() < static_cast<s32>(n)) return part;
  // The texture sets are read as one table of words from the prelight word on.
  const u32 coords = g.Load<u32>(geo.prelight().Address() + 4 * TexCoordSetIndex(g, n));
  if (coords == 0) return part;
  // The lock flags are derived from the set number, and all writes fall between the lock and the
  // unlock. Both early returns come before the lock, so no path leaves the geometry locked.
  g.Call(sym::game::GeometryLock, geometry, g.Call(sym::game::UvSetLockFlags, n));
  // Each vertex takes two floats, so vertex 1 lies at bytes 8 and 12, and two vertices clear 16
  // bytes.
  for (u32 i = 0; i < static_cast<u32>(s32{geo.vertex_count()}); ++i) {
    g.Store<f32>(coords + kTexCoordSize * i, 0.0f);
    g.Store<f32>(coords + kTexCoordSize * i + 4, 0.0f);
  }
  g.Call(sym::game::GeometryUnlock, geometry);
  return part;
}

void ModelVisitTexCoordRequest(Env& g, u32 model, u32 request, u32 flag) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  const u32 set = g.Load<u32>(request);
  // The first word of the request is the set number, and only 1 to 8 are let through. A nonzero
  // flag turns the visit off.
  if (set < 1 || set > 8 || flag != 0) return;
  VisitParts(g, model, sym::game::PartOffsetUvSet.address, request);
}

u32 PartTextureVisitor(Env& g, u32 part) {
  // Slot 0 decides for the whole part: its second texture, or the default one if it has none, is
  // given to every material of the geometry.
  u32 texture = PartSlotTexture(g, part, 1, 0);
  if (texture == 0) texture = g.Load<u32>(kDefaultMaterialTexture);
  g.Call(sym::game::GeometryForAllMaterials, u32{g[Guest<ModelPart>{part}].geometry()},
         sym::game::MaterialSetStageTextureCallback.address, texture);
  return part;
}

u32 PartSlotTexture(Env& g, u32 part, u32 mode, u32 slot) {
  GuestAssert(g, part != 0, 0, 0, 0, 0);
  GuestAssert(g, mode < 2, 0, 0, 0, 0);
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  // Slots count from 0 in a list of 4-byte material addresses, so slot 2 is read 8 bytes in.
  const u32 entry = g.Load<u32>(g[g[Guest<Geometry>{geometry}].materials()].entries() + 4 * slot);
  // Mode 0 gives the first word of the material, its own texture; mode 1 goes on to the second
  // texture.
  if (mode == 0) return g.Load<u32>(entry);
  // The bit is tested, not the whole value: effects 3 gives 0 here, and the second texture is not
  // asked for.
  if ((g.Call(sym::game::MaterialGetEffects, entry) & kDualEffects) == 0) return 0;
  return g.Call(sym::game::MaterialGetDualTexture, entry);
}

u32 ModelPrepareParts(Env& g, u32 model) {
  if (model == 0) return 0;
  VisitParts(g, model, sym::game::ApplyGlobalCallback.address, 0);
  VisitParts(g, model, sym::game::PartTextureVisitor.address, 0);
  return 1;
}

u32 PartSetWord108(Env& g, u32 record, u32 value) {
  // The value goes into the part's pipeline field, and the part is returned as a walk expects.
  g[Guest<ModelPart>{record}].pipeline() = value;
  return record;
}

u32 ModelDuplicate(Env& g, u32 model) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestFrame frame(g, model, StreamMemory::kSize);
  const u32 memory = frame.Local(StreamMemory::kSize + 4, StreamMemory::kSize);
  const StreamMemory m = g[Guest<StreamMemory>{memory}];
  // Cleared before the open, so that neither the stream nor the free at the end works from what
  // the frame slot held before.
  m.buffer() = 0;
  m.size() = 0;
  u32 copy = 0;
  u32 written = 0;
  const u32 out = g.Call(sym::game::StreamOpen, kStreamMemoryKind, kWrite, memory);
  if (out != 0) {
    written = g.Call(sym::game::ModelStreamWrite, model, out);
    // The close is given the descriptor, through which the written block reaches the read below.
    // It runs after a failed write too.
    g.Call(sym::game::StreamClose, out, memory);
  }
  if (written != 0) {
    const u32 in = g.Call(sym::game::StreamOpen, kStreamMemoryKind, kRead, memory);
    if (in != 0) {
      // The reader expects to stand just past the header of a model chunk, so the stream is moved
      // there first; without such a chunk the copy stays 0.
      if (g.Call(sym::game::StreamFindChunk, in, kModelChunk, 0u, 0u) != 0) {
        copy = g.Call(sym::game::ModelStreamRead, in);
      }
      g.Call(sym::game::StreamClose, in, memory);
    }
  }
  // The block is freed only after the reading stream is closed, since that stream reads from it.
  // The hook is fetched from the engine's table at this point, so a replaced one is honoured.
  const GuestFn<void(u32)> free_hook = EngineMemory(g).free();
  g.Call(free_hook, u32{m.buffer()});
  return copy;
}

u32 ModelLoadFile(Env& g, u32 file, u32 folder, u32 a, u32 b, u32 c, u32 d) {
  if (file == 0) return 0;
  // The search path is set before either way of loading, so it applies to the shared stream as
  // well. No folder, or an empty one, leaves the path alone.
  if (folder != 0) {
    if (g.Call(EngineStrings(g).length(), folder) != 0) {
      const u32 path = g.Call(sym::game::NormalizePath, folder);
      g.Call(sym::game::ImageSetSearchPath, path);
      g.Call(sym::game::ReleaseIfSet, path);
    }
  }
  // An open shared stream takes precedence: the file name is then not used beyond the zero test,
  // and the stream is left open for its owner.
  const u32 level = g.Load<u32>(kSharedOpenStream);
  if (level != 0) return g.Call(sym::game::ModelLoadPlaced, level, a, b, c, d);
  const u32 name = g.Call(sym::game::NormalizePath, file);
  u32 model = 0;
  const u32 stream = g.Call(sym::game::StreamOpen, kStreamFile, kRead, name);
  if (stream != 0) {
    model = g.Call(sym::game::ModelLoadPlaced, stream, a, b, c, d);
    g.Call(sym::game::StreamClose, stream, 0u);
  }
  // The normalised name is released whether or not the file opened.
  g.Call(sym::game::ReleaseIfSet, name);
  return model;
}

u32 CopyNameToStatic(Env& g, u32 name) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  // At most 256 bytes are written, and a name of up to 255 characters keeps its terminator. The
  // next call overwrites the buffer, so a caller must use the result before then.
  GuestStrncpy(g, kStaticNameBuffer, name, kNameLimit);
  return kStaticNameBuffer;
}

u32 PipelineWithPartCallback(Env& g) {
  const u32 pipeline = g.Call(sym::game::CreatePartPipeline);
  if (pipeline == 0) return 0;
  // The routine gives the address of a word that holds the definition, so one more load is needed
  // before the node can be searched for.
  const u32 definition = g.Load<u32>(g.Call(sym::game::PartRenderNodeDefinition));
  const u32 node = g.Call(sym::game::PipelineFindNode, pipeline, definition, 0u, 0u);
  g.Call(sym::game::RenderNodeSetRenderCallback, node, sym::game::PartRenderCallback.address);
  return pipeline;
}

u32 ResourceVisitorSetA(Env& g, u32 part) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  // Rewinds a morphing part to segment 0 and then to time 0 within it. The count is signed, so a
  // negative one is skipped like 0 and 1.
  if (g[Guest<Geometry>{geometry}].morph_target_count() > 1) {
    g.Call(sym::game::PartStartMorphSegment, part, 0u);
    g.Call(sym::game::PartSetMorphTime, part, 0.0f);
  }
  return part;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::PartClearTexCoords),
    QV_SYMBOL_ROW(Cdecl, game::ModelVisitTexCoordRequest),
    QV_SYMBOL_ROW(Cdecl, game::PartTextureVisitor),
    QV_SYMBOL_ROW(Cdecl, game::PartSlotTexture),
    QV_SYMBOL_ROW(Cdecl, game::ModelPrepareParts),
    QV_SYMBOL_ROW(Cdecl, game::PartSetWord108),
    QV_SYMBOL_ROW(Cdecl, game::ModelDuplicate),
    QV_SYMBOL_ROW(Cdecl, game::ModelLoadFile),
    QV_SYMBOL_ROW(Cdecl, game::CopyNameToStatic),
    QV_SYMBOL_ROW(Cdecl, game::PipelineWithPartCallback),
    QV_SYMBOL_ROW(Cdecl, game::ResourceVisitorSetA),
};

}  // namespace
}  // namespace qv::game
