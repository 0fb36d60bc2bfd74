/*
 * Builds the pipelines for model parts, sectors and generic drawing, and keeps their addresses in
 * words of the pipeline module's block. One helper does every build; the result is then stored as
 * a default or device pipeline and made current. The device pipelines are built last, so they
 * replace the packet ones as current for parts and sectors. DefaultPipelinesOpen either completes
 * all its steps or calls DefaultPipelinesClose, which tears down in reverse.
 */
#include "engine/worlds/default_pipelines.h"

#include "engine/worlds/packet_instances.h"
#include "engine/worlds/packet_lights.h"
#include "engine/worlds/vertex_lighting.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/worlds.h"

namespace qv::game {
namespace {

// Byte offset of the pipeline word that receives the owner id.
constexpr u32 kOwnerWord = 44;

// Creates, opens, fills and builds a pipeline from the node definitions in the order given, or
// returns 0. The guest call's signature is formed from the pack: three definitions make six
// arguments, namely the open pipeline, 0, the three definitions and the closing 0.
template <class... Definitions>
u32 Build(Env& g, Definitions... definitions) {
  const u32 p = g.Call(sym::game::PipelineCreate);
  if (p == 0) return 0;
  g.Store<u32>(p + kOwnerWord, kWorldPipelineOwner);
  const u32 e = g.Call(sym::game::PipelineOpenForEdit, p);
  if (e == 0) {
    // Nothing else holds the half-made pipeline yet, so a failure from here on has to destroy it.
    g.Call(sym::game::PipelineDestroy, p);
    return 0;
  }
  // (open pipeline, first-index out, the definitions, NULL)
  const GuestFn<u32(u32, u32, Definitions..., u32)> add_nodes{sym::game::PipelineAddNodes.address};
  const u32 b = g.Call(sym::game::PipelineBuild, g.Call(add_nodes, e, 0u, definitions..., 0u));
  if (b == 0) {
    g.Call(sym::game::PipelineDestroy, p);
    return 0;
  }
  return b;
}

// Stores a built pipeline as the default and the current one of its kind.
u32 StoreDefault(u32 built, const Ref<u32>& default_word, const Ref<u32>& current_word) {
  // A failed build leaves both words as they were.
  if (built == 0) return 0;
  default_word = built;
  current_word = built;
  return 1;
}

// The pipeline made current: the one given, else the preferred one, else the fallback.
u32 Select(const Ref<u32>& current, u32 preferred, u32 fallback, u32 pipeline) {
  if (pipeline == 0) pipeline = preferred != 0 ? preferred : fallback;
  current = pipeline;
  return pipeline;
}

// Clears the word after destroying its pipeline, so that a second call, or one for a pipeline
// never built, does nothing.
void DestroyWord(Env& g, const Ref<u32>& word) {
  const u32 pipeline = word;
  if (pipeline == 0) return;
  g.Call(sym::game::PipelineDestroy, pipeline);
  word = 0;
}

}  // namespace

// Passing 0 asks for a choice: the device pipeline if there is one, else the packet one, which may
// itself be 0.
u32 SetCurrentModelPartPipeline(Env& g, u32 pipeline) {
  const DefaultPipelineWords w = DefaultPipelineWordsOf(g);
  return Select(w.current_part(), w.device_part(), w.default_part(), pipeline);
}

u32 SetCurrentSectorPipeline(Env& g, u32 pipeline) {
  const DefaultPipelineWords w = DefaultPipelineWordsOf(g);
  return Select(w.current_sector(), w.device_sector(), w.default_sector(), pipeline);
}

// The generic kind has no device pipeline; its override word takes that place in the choice.
u32 SetCurrentGenericPipeline(Env& g, u32 pipeline) {
  const DefaultPipelineWords w = DefaultPipelineWordsOf(g);
  return Select(w.current_generic(), w.generic_override(), w.default_generic(), pipeline);
}

u32 CreateDefaultModelPartPipeline(Env& g) {
  const u32 b = Build(g, PartPacketInstanceNodeDefinition(), PartLightCollectNodeDefinition(),
                      MaterialHandOffNodeDefinition());
  const DefaultPipelineWords w = DefaultPipelineWordsOf(g);
  return StoreDefault(b, w.default_part(), w.current_part());
}

u32 CreateDefaultSectorPipeline(Env& g) {
  const u32 b = Build(g, SectorPacketInstanceNodeDefinition(), SectorLightCollectNodeDefinition(),
                      MaterialHandOffNodeDefinition());
  const DefaultPipelineWords w = DefaultPipelineWordsOf(g);
  return StoreDefault(b, w.default_sector(), w.current_sector());
}

u32 CreateDefaultGenericPipeline(Env& g) {
  // The guest calls for definitions are made here, before Build creates the pipeline.
  const u32 transform = g.Call(sym::game::TransformNodeDefinition);
  const u32 cull = g.Call(sym::game::CullNodeDefinition);
  const u32 clip = g.Call(sym::game::ClipNodeDefinition);
  const u32 submit = g.Call(sym::game::SubmitNodeDefinition);
  const u32 b = Build(g, transform, cull, VertexLightingNodeDefinition(),
                      ColourPackNodeDefinition(), clip, submit);
  const DefaultPipelineWords w = DefaultPipelineWordsOf(g);
  return StoreDefault(b, w.default_generic(), w.current_generic());
}

// Current is cleared whatever it names, even a pipeline that a caller had set.
void DestroyDefaultModelPartPipeline(Env& g) {
  const DefaultPipelineWords w = DefaultPipelineWordsOf(g);
  w.current_part() = 0;
  DestroyWord(g, w.default_part());
}

void DestroyDefaultSectorPipeline(Env& g) {
  const DefaultPipelineWords w = DefaultPipelineWordsOf(g);
  w.current_sector() = 0;
  DestroyWord(g, w.default_sector());
}

void DestroyDefaultGenericPipeline(Env& g) {
  const DefaultPipelineWords w = DefaultPipelineWordsOf(g);
  w.current_generic() = 0;
  DestroyWord(g, w.default_generic());
}

u32 CreateDeviceModelPartPipeline(Env& g) {
  g.Call(sym::game::VertexFormatCacheReset);
  const u32 b = Build(g, g.Call(sym::game::PartRenderNodeDefinition));
  // Leaving here keeps the earlier current pipeline, since current changes only after a successful
  // build.
  if (b == 0) return 0;
  DefaultPipelineWordsOf(g).device_part() = b;
  SetCurrentModelPartPipeline(g, b);
  return 1;
}

u32 CreateDeviceSectorPipeline(Env& g) {
  const u32 b = Build(g, g.Call(sym::game::SectorRenderNodeDefinition));
  if (b == 0) return 0;
  DefaultPipelineWordsOf(g).device_sector() = b;
  SetCurrentSectorPipeline(g, b);
  return 1;
}

// The current pipeline is chosen again once the device one is gone, so that it never names
// the destroyed pipeline.
void DestroyDeviceModelPartPipeline(Env& g) {
  g.Call(sym::game::VertexFormatCacheRelease);
  // Has to come before the new choice, because Select prefers the device word while it is nonzero.
  DestroyWord(g, DefaultPipelineWordsOf(g).device_part());
  SetCurrentModelPartPipeline(g, 0);
}

void DestroyDeviceSectorPipeline(Env& g) {
  DestroyWord(g, DefaultPipelineWordsOf(g).device_sector());
  SetCurrentSectorPipeline(g, 0);
  g.Call(sym::game::DeviceLightsSetCount, 0u, 1u);
}

// Steps run left to right and stop at the first 0. The close then also covers steps never reached,
// which relies on the words of unbuilt pipelines being 0 so that DestroyWord skips them.
u32 DefaultPipelinesOpen(Env& g) {
  if (CreateDefaultGenericPipeline(g) == 0 || CreateDefaultModelPartPipeline(g) == 0 ||
      CreateDefaultSectorPipeline(g) == 0 || DevicePipelinesOpenStep() == 0 ||
      CreateDeviceModelPartPipeline(g) == 0 || CreateDeviceSectorPipeline(g) == 0) {
    DefaultPipelinesClose(g);
    return 0;
  }
  return 1;
}

// The device pipelines go first: removing each one falls back to the packet pipeline, whose own
// removal then sets current to 0.
void DefaultPipelinesClose(Env& g) {
  DestroyDeviceSectorPipeline(g);
  DestroyDeviceModelPartPipeline(g);
  DevicePipelinesCloseStep();
  DestroyDefaultSectorPipeline(g);
  DestroyDefaultModelPartPipeline(g);
  DestroyDefaultGenericPipeline(g);
}

// The nonzero result lets DefaultPipelinesOpen go on to the device pipelines.
u32 DevicePipelinesOpenStep() {
  return 1;
}

void DevicePipelinesCloseStep() {}

u32 WorldDeviceAttach() {
  return 1;
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::SetCurrentModelPartPipeline),
    QV_SYMBOL_ROW(Cdecl, game::SetCurrentSectorPipeline),
    QV_SYMBOL_ROW(Cdecl, game::SetCurrentGenericPipeline),
    QV_SYMBOL_ROW(Cdecl, game::CreateDefaultModelPartPipeline),
    QV_SYMBOL_ROW(Cdecl, game::CreateDefaultSectorPipeline),
    QV_SYMBOL_ROW(Cdecl, game::CreateDefaultGenericPipeline),
    QV_SYMBOL_ROW(Cdecl, game::DestroyDefaultModelPartPipeline),
    QV_SYMBOL_ROW(Cdecl, game::DestroyDefaultSectorPipeline),
    QV_SYMBOL_ROW(Cdecl, game::DestroyDefaultGenericPipeline),
    QV_SYMBOL_ROW(Cdecl, game::CreateDeviceModelPartPipeline),
    QV_SYMBOL_ROW(Cdecl, game::CreateDeviceSectorPipeline),
    QV_SYMBOL_ROW(Cdecl, game::DestroyDeviceModelPartPipeline),
    QV_SYMBOL_ROW(Cdecl, game::DestroyDeviceSectorPipeline),
    QV_SYMBOL_ROW(Cdecl, game::DefaultPipelinesOpen),
    QV_SYMBOL_ROW(Cdecl, game::DefaultPipelinesClose),
    QV_SYMBOL_ROW(Cdecl, game::DevicePipelinesOpenStep),
    QV_SYMBOL_ROW(Cdecl, game::DevicePipelinesCloseStep),
    QV_SYMBOL_ROW(Cdecl, game::WorldDeviceAttach),
};

}  // namespace
}  // namespace qv::game
