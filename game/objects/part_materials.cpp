#include "game/objects/part_materials.h"

#include "engine/core/image_data.h"
#include "engine/core/streams.h"
#include "engine/core/string_functions.h"
#include "engine/symbols.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/memory_functions.h"
#include "engine/worlds/model_parts.h"
#include "game/common/guest_calls.h"
#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/common/image_data.h"
#include "game/objects/frame_helpers.h"
#include "game/objects/part_vertices.h"

namespace qv::game {
namespace {

constexpr GuestFn<u32(u32)> kTexCoordLockFlags{SymbolAddress("game::UvSetLockFlags")};
constexpr GuestFn<u32(u32, u32)> kGeometryLock{SymbolAddress("game::GeometryLock")};
constexpr GuestFn<u32(u32)> kGeometryUnlock{SymbolAddress("game::GeometryUnlock")};
constexpr GuestFn<u32(u32, u32, u32)> kGeometryForAllMaterials{
    SymbolAddress("game::GeometryForAllMaterials")};
constexpr GuestFn<u32(u32)> kTexSlotFlags{SymbolAddress("game::TexSlotFlags")};
constexpr GuestFn<u32(u32)> kTexSlotTexture{SymbolAddress("game::TexSlotTexture")};
constexpr GuestFn<u32(u32, u32, u32)> kStreamOpen{SymbolAddress("game::StreamOpen")};
constexpr GuestFn<u32(u32, u32)> kStreamClose{SymbolAddress("game::StreamClose")};
constexpr GuestFn<u32(u32, u32, u32, u32)> kStreamFindChunk{SymbolAddress("game::StreamFindChunk")};
constexpr GuestFn<u32(u32, u32)> kModelStreamWrite{SymbolAddress("game::ModelStreamWrite")};
constexpr GuestFn<u32(u32)> kModelStreamRead{SymbolAddress("game::ModelStreamRead")};
constexpr GuestFn<u32(u32)> kNormalizePath{SymbolAddress("game::NormalizePath")};
constexpr GuestFn<void(u32)> kReleaseIfSet{SymbolAddress("game::ReleaseIfSet")};
constexpr GuestFn<u32(u32)> kImageSetSearchPath{SymbolAddress("game::ImageSetSearchPath")};
constexpr GuestFn<u32(u32, u32, u32, u32, u32)> kModelReadFromStream{
    SymbolAddress("game::ModelLoadPlaced")};
constexpr GuestFn<u32()> kPipelineCreate{SymbolAddress("game::CreatePartPipeline")};
constexpr GuestFn<u32()> kPartRenderNodeDefinition{SymbolAddress("game::PartRenderNodeDefinition")};
constexpr GuestFn<u32(u32, u32, u32, u32)> kPipelineFindNode{
    SymbolAddress("game::PipelineFindNode")};
constexpr GuestFn<u32(u32, u32)> kRenderNodeSetRenderCallback{
    SymbolAddress("game::RenderNodeSetRenderCallback")};
constexpr GuestFn<u32(u32, u32)> kResourceTableSetA{SymbolAddress("game::PartStartMorphSegment")};
constexpr GuestFn<u32(u32, u32)> kResourceTableSetB{SymbolAddress("game::PartSetMorphTime")};

constexpr u32 kStreamFile = 2;
constexpr u32 kStreamMemoryKind = 3;
constexpr u32 kRead = 1;
constexpr u32 kWrite = 2;
constexpr u32 kModelChunk = 16;
constexpr u32 kTexCoordSize = 8;
constexpr u32 kTextureFlagReady = 4;
constexpr u32 kShellLevelStream = kShellObject + 20;
constexpr u32 kNameLimit = 256;

}  // namespace

u32 PartClearTexCoords(Env& g, u32 part, u32 set) {
  GuestAssert(g, set != 0, 0, 0, 0, 0);
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const Geometry geo = g[Guest<Geometry>{geometry}];
  const u32 n = g.Load<u32>(set);
  if (geo.texture_set_count() < static_cast<s32>(n)) return part;
  // The texture sets are read as one table of words from the prelight word on.
  const u32 coords = g.Load<u32>(geo.prelight().Address() + 4 * TexCoordSetIndex(g, n));
  if (coords == 0) return part;
  g.Call(kGeometryLock, geometry, g.Call(kTexCoordLockFlags, n));
  for (u32 i = 0; i < static_cast<u32>(s32{geo.vertex_count()}); ++i) {
    g.Store<f32>(coords + kTexCoordSize * i, 0.0f);
    g.Store<f32>(coords + kTexCoordSize * i + 4, 0.0f);
  }
  g.Call(kGeometryUnlock, geometry);
  return part;
}

void ModelVisitTexCoordRequest(Env& g, u32 model, u32 request, u32 flag) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  const u32 set = g.Load<u32>(request);
  if (set < 1 || set > 8 || flag != 0) return;
  VisitParts(g, model, SymbolAddress("game::PartOffsetUvSet"), request);
}

u32 PartTextureVisitor(Env& g, u32 part) {
  u32 texture = PartSlotTexture(g, part, 1, 0);
  if (texture == 0) texture = g.Load<u32>(kDefaultMaterialTexture);
  g.Call(kGeometryForAllMaterials, u32{g[Guest<ModelPart>{part}].geometry()},
         SymbolAddress("game::MaterialSetStageTextureCallback"), texture);
  return part;
}

u32 PartSlotTexture(Env& g, u32 part, u32 mode, u32 slot) {
  GuestAssert(g, part != 0, 0, 0, 0, 0);
  GuestAssert(g, mode < 2, 0, 0, 0, 0);
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  const u32 entry = g.Load<u32>(g[g[Guest<Geometry>{geometry}].materials()].entries() + 4 * slot);
  if (mode == 0) return g.Load<u32>(entry);
  if ((g.Call(kTexSlotFlags, entry) & kTextureFlagReady) == 0) return 0;
  return g.Call(kTexSlotTexture, entry);
}

u32 ModelPrepareParts(Env& g, u32 model) {
  if (model == 0) return 0;
  VisitParts(g, model, SymbolAddress("game::ApplyGlobalCallback"), 0);
  VisitParts(g, model, SymbolAddress("game::PartTextureVisitor"), 0);
  return 1;
}

u32 PartSetWord108(Env& g, u32 record, u32 value) {
  g[Guest<ModelPart>{record}].pipeline() = value;
  return record;
}

u32 ModelDuplicate(Env& g, u32 model) {
  GuestAssert(g, model != 0, 0, 0, 0, 0);
  GuestFrame frame(g, model, StreamMemory::kSize);
  const u32 memory = frame.Local(StreamMemory::kSize + 4, StreamMemory::kSize);
  const StreamMemory m = g[Guest<StreamMemory>{memory}];
  m.buffer() = 0;
  m.size() = 0;
  u32 copy = 0;
  u32 written = 0;
  const u32 out = g.Call(kStreamOpen, kStreamMemoryKind, kWrite, memory);
  if (out != 0) {
    written = g.Call(kModelStreamWrite, model, out);
    g.Call(kStreamClose, out, memory);
  }
  if (written != 0) {
    const u32 in = g.Call(kStreamOpen, kStreamMemoryKind, kRead, memory);
    if (in != 0) {
      if (g.Call(kStreamFindChunk, in, kModelChunk, 0u, 0u) != 0) {
        copy = g.Call(kModelStreamRead, in);
      }
      g.Call(kStreamClose, in, memory);
    }
  }
  const GuestFn<void(u32)> free_hook = EngineMemory(g).free();
  g.Call(free_hook, u32{m.buffer()});
  return copy;
}

u32 ModelLoadFile(Env& g, u32 file, u32 folder, u32 a, u32 b, u32 c, u32 d) {
  if (file == 0) return 0;
  if (folder != 0) {
    if (g.Call(EngineStrings(g).length(), folder) != 0) {
      const u32 path = g.Call(kNormalizePath, folder);
      g.Call(kImageSetSearchPath, path);
      g.Call(kReleaseIfSet, path);
    }
  }
  const u32 level = g.Load<u32>(kShellLevelStream);
  if (level != 0) return g.Call(kModelReadFromStream, level, a, b, c, d);
  const u32 name = g.Call(kNormalizePath, file);
  u32 model = 0;
  const u32 stream = g.Call(kStreamOpen, kStreamFile, kRead, name);
  if (stream != 0) {
    model = g.Call(kModelReadFromStream, stream, a, b, c, d);
    g.Call(kStreamClose, stream, 0u);
  }
  g.Call(kReleaseIfSet, name);
  return model;
}

u32 CopyNameToStatic(Env& g, u32 name) {
  GuestAssert(g, name != 0, 0, 0, 0, 0);
  GuestStrncpy(g, kStaticNameBuffer, name, kNameLimit);
  return kStaticNameBuffer;
}

u32 PipelineWithPartCallback(Env& g) {
  const u32 pipeline = g.Call(kPipelineCreate);
  if (pipeline == 0) return 0;
  const u32 definition = g.Load<u32>(g.Call(kPartRenderNodeDefinition));
  const u32 node = g.Call(kPipelineFindNode, pipeline, definition, 0u, 0u);
  g.Call(kRenderNodeSetRenderCallback, node, SymbolAddress("game::PartRenderCallback"));
  return pipeline;
}

u32 ResourceVisitorSetA(Env& g, u32 part) {
  const u32 geometry = g[Guest<ModelPart>{part}].geometry();
  if (g[Guest<Geometry>{geometry}].morph_target_count() > 1) {
    g.Call(kResourceTableSetA, part, 0u);
    g.Call(kResourceTableSetB, part, 0u);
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
