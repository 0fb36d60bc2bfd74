#include "engine/testing/image_ledger.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string>

#include "d3d/render_states.h"
#include "engine/core/image_data.h"
#include "engine/pictures/raster.h"
#include "engine/pipelines/immediate_3d.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/transforms/cameras.h"
#include "engine/transforms/frames.h"
#include "engine/utilities/immediate_nodes.h"
#include "engine/utilities/raster_drawing.h"
#include "engine/utilities/record_sort.h"
#include "engine/worlds/mesh_instances.h"
#include "runtime/dispatch.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/pipelines.h"
#include "symbols/engine/utilities.h"
#include "symbols/engine/worlds.h"

namespace qv::testing {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr LedgerSource kGiven = LedgerSource::kGiven;
constexpr LedgerSource kOurs = LedgerSource::kOurs;
constexpr LedgerSource kStandIn = LedgerSource::kStandIn;
constexpr LedgerSource kInferred = LedgerSource::kInferred;

// The console's values of the device states the conversion tables feed.
constexpr uint32_t kFlatShade = 0x1D00;
constexpr uint32_t kGouraudShade = 0x1D01;
constexpr uint32_t kFogExp = 1;
constexpr uint32_t kFogExp2 = 2;
constexpr uint32_t kFogLinear = 3;
constexpr uint32_t kBlendZero = 0;
constexpr uint32_t kBlendOne = 1;
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kCullClockwise = 0x900;
constexpr uint32_t kCullCounterClockwise = 0x901;
constexpr uint32_t kFilterNone = 0;
constexpr uint32_t kFilterPoint = 1;
constexpr uint32_t kFilterLinear = 2;

constexpr uint32_t F(float value) {
  return std::bit_cast<uint32_t>(value);
}

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes b(4 * words.size());
  uint32_t at = 0;
  for (uint32_t w : words) {
    std::memcpy(b.data() + at, &w, 4);
    at += 4;
  }
  return b;
}

Bytes Table(uint32_t count, uint32_t (*value)(uint32_t)) {
  Bytes b(4 * count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = value(i);
    std::memcpy(b.data() + 4 * i, &w, 4);
  }
  return b;
}

// The filter table's 15 entries of {minification, magnification, mip} filter.
Bytes FilterTable() {
  struct Entry {
    uint32_t sampling, mip;
  };
  constexpr Entry kNone{kFilterNone, kFilterNone};
  constexpr Entry kPoint{kFilterPoint, kFilterNone};
  constexpr Entry kLinear{kFilterLinear, kFilterNone};
  constexpr Entry kEntries[15] = {
      kNone,
      kPoint,
      kLinear,
      kPoint,
      kPoint,
      kLinear,
      kLinear,
      kNone,
      kNone,
      kPoint,
      kLinear,
      {kFilterPoint, kFilterPoint},
      {kFilterPoint, kFilterLinear},
      {kFilterLinear, kFilterPoint},
      {kFilterLinear, kFilterLinear},
  };
  Bytes b;
  for (const Entry& e : kEntries) {
    const Bytes words = Words({e.sampling, e.sampling, e.mip});
    b.insert(b.end(), words.begin(), words.end());
  }
  return b;
}

// A text with its terminating zero, padded with zeros to `size` bytes when given.
Bytes Text(std::string_view text, size_t size = 0) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  if (b.size() < size) b.resize(size, 0);
  return b;
}

// A plugin registry as the image holds it: {base size, base size, 0, 0, 0, 0}.
Bytes Registry(uint32_t base_size) {
  return Words({base_size, base_size, 0, 0, 0, 0});
}

// A node definition naming the node functions built so far: body, node set-up and the size
// of the node's private data; no clusters and no outputs.
Bytes RenderNodeDefinition(uint32_t body, uint32_t setup, uint32_t private_size) {
  Bytes b(game::NodeDefinition::kSize, 0);
  const auto put = [&](uint32_t at, uint32_t value) { std::memcpy(&b[at], &value, 4); };
  put(0x04, body);
  put(0x10, setup);
  put(0x34, private_size);
  return b;
}

// The six intersection routines of each projection, near, far, top, bottom, left, right.
Bytes PerspectiveEdges() {
  return Words(
      {sym::game::ClipEdgeNearPerspective.address, sym::game::ClipEdgeFarPerspective.address,
       sym::game::ClipEdgeTopPerspective.address, sym::game::ClipEdgeBottomPerspective.address,
       sym::game::ClipEdgeLeftPerspective.address, sym::game::ClipEdgeRightPerspective.address});
}
Bytes ParallelEdges() {
  return Words({sym::game::ClipEdgeNearParallel.address, sym::game::ClipEdgeFarParallel.address,
                sym::game::ClipEdgeTopParallel.address, sym::game::ClipEdgeBottomParallel.address,
                sym::game::ClipEdgeLeftParallel.address, sym::game::ClipEdgeRightParallel.address});
}

// A vertex declaration of `size` bytes whose first token is the end token.
Bytes EndedDeclaration(uint32_t size) {
  Bytes b(size, 0);
  for (uint32_t i = 0; i < 4; ++i) b[i] = 0xFF;
  return b;
}

Bytes Identity() {
  return Words({F(1), 0, 0, 0, 0, F(1), 0, 0, 0, 0, F(1), 0, 0, 0, 0, F(1)});
}

// A pixel format of the console: its device format in each group, depth and alpha.
struct FormatRow {
  uint32_t swizzled, linear;
  uint8_t depth, alpha;
};
// By the raster's format code: 0 default (8888), 1 1555, 2 565, 3 4444, 4 luminance 8, 5
// 8888, 6 888, 7 16-bit z, 8 unused, 9 32-bit z, 10 555.
constexpr FormatRow kFormats[11] = {{0x06, 0x12, 32, 1}, {0x02, 0x10, 16, 1}, {0x05, 0x11, 16, 0},
                                    {0x04, 0x1D, 16, 1}, {0x00, 0x13, 8, 0},  {0x06, 0x12, 32, 1},
                                    {0x07, 0x1E, 32, 0}, {0x2C, 0x30, 16, 0}, {0x00, 0x00, 0, 0},
                                    {0x2A, 0x2E, 32, 0}, {0x03, 0x1C, 16, 0}};

Bytes FormatTable() {
  Bytes b(2 * game::kRasterFormatGroupSize, 0);
  for (uint32_t group = 0; group < 2; ++group) {
    for (uint32_t code = 0; code < 11; ++code) {
      uint8_t* at = b.data() + game::kRasterFormatGroupSize * group + 8 * code;
      const uint32_t format = group == 0 ? kFormats[code].swizzled : kFormats[code].linear;
      std::memcpy(at, &format, 4);
      at[4] = kFormats[code].depth;
      at[5] = kFormats[code].alpha;
    }
  }
  return b;
}

// By (context type, source type): render targets (2, 5) draw sources of types 0, 4 and 5,
// ignore 2 and 3 and refuse 1; every other context ignores type 0 and refuses the rest.
Bytes RasterDrawKinds() {
  Bytes b(36, game::kRasterRefuse);
  for (uint32_t context = 0; context < 6; ++context) {
    b[6 * context] = game::kRasterIgnore;
    if (context == 2 || context == 5) {
      for (uint32_t s : {0u, 4u, 5u}) b[6 * context + s] = game::kRasterDraw;
      for (uint32_t s : {2u, 3u}) b[6 * context + s] = game::kRasterIgnore;
    }
  }
  return b;
}

Bytes BitLengths() {
  Bytes b(256);
  for (uint32_t v = 0; v < 256; ++v) b[v] = static_cast<uint8_t>(std::bit_width(v));
  return b;
}

// The debug font: 91 glyphs of 15 row bytes.
Bytes DebugGlyphs() {
  Bytes b;
  for (uint32_t g = 0; g < 91; ++g) {
    for (uint32_t r = 0; r < 15; ++r) b.push_back(ledger::DebugGlyphRow(g, r));
  }
  return b;
}

constexpr uint32_t kFirstDeferredState = 92;
constexpr uint32_t kFirstDirtyStageState = 12;

// 3, the triangle list, is the device's 5; the others in the device's order.
constexpr uint32_t kDevicePrimitiveOf[8] = {0, 2, 4, 5, 6, 7, 1, 0};

// The records the node definitions point to (cluster definitions, their names, cluster
// references, requirements and outputs), which the image holds at addresses no text gives:
// ours, laid one after another from the first placeholder slot of the start-up's range.
constexpr uint32_t kNodePartsStart = game::PlaceholderSlot(19000);
constexpr uint32_t kNodePartsEnd = game::PlaceholderSlot(20000);

class NodeParts {
 public:
  uint32_t Put(const Bytes& b) {
    const uint32_t at = kNodePartsStart + static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    bytes_.resize((bytes_.size() + 3) & ~size_t{3}, 0);
    if (kNodePartsStart + bytes_.size() > kNodePartsEnd) std::abort();
    return at;
  }
  uint32_t Text(std::string_view text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return Put(b);
  }
  uint32_t Cluster(std::string_view name) {
    Bytes b(game::ClusterDefinition::kSize, 0);
    Store(b, 0, Text(name));
    return Put(b);
  }
  // A definition naming its clusters with one requirement for the first `required_until`
  // (the rest optional), one own flag for all, and its outputs, each passing every cluster
  // on as `treatment` does.
  Bytes Definition(uint32_t name, uint32_t body, const std::vector<uint32_t>& clusters,
                   uint32_t requirement, uint32_t own, const std::vector<uint32_t>& outputs,
                   uint32_t treatment, uint32_t required_until = 64) {
    const uint32_t n = static_cast<uint32_t>(clusters.size());
    Bytes refs(12 * n, 0), requirements(4 * n, 0);
    for (uint32_t i = 0; i < n; ++i) {
      Store(refs, 12 * i, clusters[i]);
      Store(refs, 12 * i + 4, own);
      Store(requirements, 4 * i, i < required_until ? requirement : game::kOptional);
    }
    Bytes d(game::NodeDefinition::kSize, 0);
    Store(d, 0x00, name);
    Store(d, 0x04, body);
    Store(d, 0x20, n);
    Store(d, 0x24, n != 0 ? Put(refs) : 0);
    Store(d, 0x28, n != 0 ? Put(requirements) : 0);
    Store(d, 0x2C, static_cast<uint32_t>(outputs.size()));
    if (!outputs.empty()) {
      Bytes table(12 * outputs.size(), 0);
      for (uint32_t o = 0; o < outputs.size(); ++o) {
        Bytes treatments(4 * n, 0);
        for (uint32_t i = 0; i < n; ++i) Store(treatments, 4 * i, treatment);
        Store(table, 12 * o, outputs[o]);
        Store(table, 12 * o + 4, Put(treatments));
        Store(table, 12 * o + 8, game::kPassOn);
      }
      Store(d, 0x30, Put(table));
    }
    return d;
  }
  const Bytes& bytes() const { return bytes_; }

  static void Store(Bytes& b, uint32_t at, uint32_t value) { std::memcpy(&b[at], &value, 4); }

 private:
  Bytes bytes_;
};

// The node definitions 3-D immediate mode's and the vertex pipelines' builds link, with the
// clusters each reads and the outputs it passes them on through: those of the engine's own
// drawn scene, linked by name and cluster as its nodes' bodies read them. The image's
// definitions hold what only it can confirm.
void AddNodeDefinitions(std::vector<LedgerEntry>& l) {
  using game::Requirement;
  NodeParts parts;
  enum Kind : uint32_t {
    kObject,
    kCamera,
    kScreen,
    kInstance,
    kStates,
    kIndex,
    kRecords,
    kLights,
    kSelection
  };
  const char* kinds[] = {"object", "camera",  "screen", "instance", "states",
                         "index",  "records", "lights", "selection"};
  uint32_t c[9];
  for (uint32_t k = 0; k < 9; ++k) c[k] = parts.Cluster(kinds[k]);
  const uint32_t next = parts.Text("next");
  const uint32_t out = parts.Text("out");
  const uint32_t drawn = parts.Text("drawn");
  const uint32_t empty = parts.Text("empty");
  const auto definition = [&](const Bytes& d) { return parts.Put(d); };
  const auto word = [&](std::string_view role, uint32_t at, uint32_t value) {
    l.push_back({role, at, "u32", Words({value}), kOurs});
  };
  word("kTransformNodeDefinition", game::kTransformNodeDefinition,
       definition(parts.Definition(parts.Text("immediate transform"),
                                   sym::game::Immediate3DTransformNodeBody.address,
                                   {c[kObject], c[kInstance], c[kStates], c[kCamera], c[kScreen]},
                                   Requirement::kNotRequired, 1, {out}, game::kProduced)));
  word("kResultNodeDefinition", game::kResultNodeDefinition,
       definition(parts.Definition(parts.Text("finish"),
                                   sym::game::Immediate3DResultNodeBody.address,
                                   {c[kObject], c[kCamera], c[kScreen], c[kInstance], c[kStates]},
                                   Requirement::kRequired, 0, {}, game::kPassOn)));
  word("kTriangleIndexNodeDefinition", game::kTriangleIndexNodeDefinition,
       definition(parts.Definition(
           parts.Text("triangle"), sym::game::Immediate3DTriangleIndexNodeBody.address,
           {c[kInstance], c[kIndex]}, Requirement::kRequired, 0, {out}, game::kPassOn)));
  word("kLineIndexNodeDefinition", game::kLineIndexNodeDefinition,
       definition(parts.Definition(
           parts.Text("line index"), sym::game::Immediate3DLineIndexNodeBody.address,
           {c[kInstance], c[kIndex]}, Requirement::kRequired, 0, {out}, game::kPassOn)));
  word("kLineClipNodeDefinition", game::kLineClipNodeDefinition,
       definition(parts.Definition(parts.Text("line clip"),
                                   sym::game::Immediate3DLineClipNodeBody.address,
                                   {c[kCamera], c[kScreen], c[kIndex], c[kInstance]},
                                   Requirement::kOptional, 0, {out}, game::kPassOn)));
  word("kLineSubmitNodeDefinition", game::kLineSubmitNodeDefinition,
       definition(parts.Definition(
           game::kLineTargetNodeName, sym::game::Immediate3DLineSubmitNodeBody.address,
           {c[kScreen], c[kIndex], c[kInstance]}, Requirement::kOptional, 0, {}, game::kPassOn)));
  l.push_back({"kResultNodeExtraClusters", game::kResultNodeExtraClusters, "u32[4]",
               Words({parts.Cluster("extra 1"), parts.Cluster("extra 2"), parts.Cluster("extra 3"),
                      parts.Cluster("extra 4")}),
               kOurs});
  const uint32_t hardware = parts.Text("hardware");
  l.push_back({"kRenderPipelineSourceKey", game::kRenderPipelineSourceKey, "u32[3]",
               Words({parts.Text("first"), hardware, parts.Text("direct")}), kOurs});
  // A definition whose body is a stand-in: the image holds the entry of a body no row of ours
  // answers there.
  const auto at = [&](std::string_view role, uint32_t address, const Bytes& d) {
    uint32_t body = 0;
    std::memcpy(&body, d.data() + 4, 4);
    l.push_back(
        {role, address, "node definition", d, body >= dispatch::kStandInBase ? kStandIn : kOurs});
  };
  at("kVertexTransformDefinition", game::kVertexTransformDefinition,
     parts.Definition(parts.Text("transform"), sym::game::TransformNodeBody.address,
                      {c[kObject], c[kCamera], c[kScreen], c[kInstance]}, Requirement::kRequired, 0,
                      {drawn, empty}, game::kPassOn));
  at("kVertexCullDefinition", game::kVertexCullDefinition,
     parts.Definition(parts.Text("cull"), sym::game::CullNodeBody.address,
                      {c[kCamera], c[kScreen], c[kIndex], c[kInstance]}, Requirement::kRequired, 0,
                      {drawn, empty}, game::kPassOn));
  at("kVertexClipDefinition", game::kVertexClipDefinition,
     parts.Definition(parts.Text("clip"), sym::game::ClipNodeBody.address,
                      {c[kCamera], c[kScreen], c[kIndex], c[kInstance], c[kStates], c[kRecords]},
                      Requirement::kRequired, 0, {drawn, empty}, game::kPassOn, 4));
  at("kVertexSubmitDefinition", game::kVertexSubmitDefinition,
     parts.Definition(game::kTriangleTargetNodeName, sym::game::SubmitNodeBody.address,
                      {c[kScreen], c[kIndex], c[kInstance], c[kStates]}, Requirement::kRequired, 0,
                      {}, game::kPassOn, 1));
  at("kImmediateInstanceNode", game::kImmediateInstanceNode,
     parts.Definition(
         game::kRenderSourceNodeName, sym::game::Immediate3DInstanceNodeBody.address,
         {c[kObject], c[kCamera], c[kScreen], c[kInstance], c[kStates], c[kIndex], c[kRecords]},
         Requirement::kNotRequired, 1, {next, game::kRenderSourceOutputName}, game::kProduced));
  at("kImmediateDeviceDrawNode", game::kImmediateDeviceDrawNode,
     parts.Definition(hardware, sym::game::ImmediateRenderNodeBody.address,
                      {c[kObject], c[kIndex], c[kInstance]}, Requirement::kOptional, 0, {},
                      game::kPassOn));
  // The model parts' and the world sectors' render, instance and light-collecting nodes.
  const struct {
    std::string_view render_role, instance_role, lights_role;
    uint32_t render, instance, lights;
    uint32_t render_body, render_setup, instance_body, lights_body;
  } owners[] = {
      {"kPartRenderNodeDefinitionRecord", "kPartPacketInstanceNodeDefinitionRecord",
       "kPartLightCollectNodeDefinitionRecord", game::kPartRenderNodeDefinitionRecord,
       game::kPartPacketInstanceNodeDefinitionRecord, game::kPartLightCollectNodeDefinitionRecord,
       sym::game::PartRenderNodeBody.address, sym::game::PartRenderNodeSetUp.address,
       sym::game::PartPacketInstanceNodeBody.address, sym::game::PartLightCollectNodeBody.address},
      {"kSectorRenderNodeDefinitionRecord", "kSectorPacketInstanceNodeDefinitionRecord",
       "kSectorLightCollectNodeDefinitionRecord", game::kSectorRenderNodeDefinitionRecord,
       game::kSectorPacketInstanceNodeDefinitionRecord,
       game::kSectorLightCollectNodeDefinitionRecord, sym::game::SectorRenderNodeBody.address,
       sym::game::SectorRenderNodeSetUp.address, sym::game::SectorPacketInstanceNodeBody.address,
       sym::game::SectorLightCollectNodeBody.address},
  };
  for (const auto& o : owners) {
    Bytes render = parts.Definition(parts.Text("render"), o.render_body, {}, game::kOptional, 0, {},
                                    game::kPassOn);
    NodeParts::Store(render, 0x10, o.render_setup);
    NodeParts::Store(render, 0x34, game::RenderNodePrivate::kSize);
    at(o.render_role, o.render, render);
    at(o.instance_role, o.instance,
       parts.Definition(parts.Text("instance"), o.instance_body,
                        {c[kInstance], c[kObject], c[kIndex], c[kStates]},
                        Requirement::kNotRequired, 1, {next}, game::kProduced));
    at(o.lights_role, o.lights,
       parts.Definition(parts.Text("lights"), o.lights_body, {c[kLights]},
                        Requirement::kNotRequired, 1, {next}, game::kProduced));
  }
  at("kMaterialHandOffNodeDefinitionRecord", game::kMaterialHandOffNodeDefinitionRecord,
     parts.Definition(parts.Text("hand-off"), sym::game::MaterialHandOffNodeBody.address,
                      {c[kInstance], c[kObject], c[kIndex], c[kStates], c[kLights]},
                      Requirement::kOptional, 0, {}, game::kPassOn));
  at("kVertexLightingNodeDefinitionRecord", game::kVertexLightingNodeDefinitionRecord,
     parts.Definition(parts.Text("lighting"), sym::game::VertexLightingNodeBody.address,
                      {c[kInstance], c[kObject], c[kCamera], c[kLights], c[kSelection]},
                      Requirement::kRequired, 0, {next}, game::kPassOn, 4));
  at("kColourPackNodeDefinitionRecord", game::kColourPackNodeDefinitionRecord,
     parts.Definition(parts.Text("colours"), sym::game::ColourPackNodeBody.address,
                      {c[kInstance], c[kCamera], c[kScreen], c[kSelection]}, Requirement::kRequired,
                      0, {next}, game::kPassOn, 3));
  const auto text = [&](std::string_view role, uint32_t address, std::string_view t) {
    l.push_back({role, address, "text", Text(t), kOurs});
  };
  text("kRenderSourceOutputName", game::kRenderSourceOutputName, "direct");
  text("kTriangleTargetNodeName", game::kTriangleTargetNodeName, "submit");
  text("kRenderSourceNodeName", game::kRenderSourceNodeName, "first");
  text("kLineTargetNodeName", game::kLineTargetNodeName, "line submit");
  // Among them the definitions the slot words point to, whose bodies are stand-ins.
  l.push_back({"node definition parts", kNodePartsStart, "records", parts.bytes(), kStandIn});
}

std::vector<LedgerEntry> MakeLedger() {
  using namespace ledger;
  std::vector<LedgerEntry> l = {
      // Plugin registries: their records' base sizes and no plugin. The text states the
      // sizes of some; the others are the ends of the fields it lists.
      {"kEngineGlobalsRegistry", game::kEngineGlobalsRegistry, "u32[6]", Registry(0x154), kGiven},
      {"kFrameRegistry", game::kFrameRegistry, "u32[6]", Registry(kFrameBaseSize), kOurs},
      {"kCameraRegistry", game::kCameraRegistry, "u32[6]", Registry(kCameraBaseSize), kGiven},
      {"kRasterRegistry", game::kRasterRegistry, "u32[6]", Registry(kRasterBaseSize), kOurs},
      {"kImageRegistry", game::kImageRegistry, "u32[6]", Registry(kImageBaseSize), kGiven},
      {"kTextureRegistry", game::kTextureRegistry, "u32[6]", Registry(kTextureBaseSize), kGiven},
      {"kTexDictRegistry", game::kTexDictRegistry, "u32[6]", Registry(kTexDictBaseSize), kGiven},
      {"kMaterialRegistry", game::kMaterialRegistry, "u32[6]", Registry(kMaterialBaseSize), kGiven},
      {"kGeometryRegistry", game::kGeometryRegistry, "u32[6]", Registry(kGeometryBaseSize), kGiven},
      {"kWorldRegistry", game::kWorldRegistry, "u32[6]", Registry(kWorldBaseSize), kOurs},
      {"kWorldSectorRegistry", game::kWorldSectorRegistry, "u32[6]", Registry(kSectorBaseSize), kOurs},
      {"kModelPartRegistry", game::kModelPartRegistry, "u32[6]", Registry(kModelPartBaseSize), kOurs},
      {"kModelRegistry", game::kModelRegistry, "u32[6]", Registry(kModelBaseSize), kOurs},
      {"kLightRegistry", game::kLightRegistry, "u32[6]", Registry(kLightBaseSize), kOurs},

      // Streams and chunks.
      {"kStreamModeRead", game::kStreamModeRead, "text[4]", Text("rb", 4), kOurs},
      {"kStreamModeWrite", game::kStreamModeWrite, "text[4]", Text("wb", 4), kOurs},
      {"kStreamModeAppend", game::kStreamModeAppend, "text[4]", Text("ab", 4), kOurs},
      {"kFileExistsMode", game::kFileExistsMode, "text[4]", Text("rb", 4), kOurs},
      {"kEmptyText", game::kEmptyText, "text[4]", Text("", 4), kGiven},
      {"kChunkTypeFlags", game::kChunkTypeFlags, "u32[26]", Table(26, [](uint32_t i) {
         return (i + 1) % 2;
       }),
       kOurs},
      {"kDefaultSubDeviceName", game::kDefaultSubDeviceName, "text[32]",
       Text(kSubDeviceName, game::kDefaultSubDeviceNameSize), kOurs},

      // Placement.
      {"kRadiansToDegrees", game::kRadiansToDegrees, "f32",
       Words({F(180.0f / std::numbers::pi_v<float>)}), kOurs},
      {"kHalfTurnThreshold", game::kHalfTurnThreshold, "f32", Words({F(1e-4f)}), kOurs},
      {"kDegreesToRadians", game::kDegreesToRadians, "f32",
       Words({F(std::numbers::pi_v<float> / 180.0f)}), kOurs},
      {"kFrameReadTolerance", game::kFrameReadTolerance.address, "f32", Words({F(0.01f)}), kOurs},
      // The smallness threshold of a vector's components (below it a direction counts as none),
      // the sample step of a path's parameter from 0 to 1, the shadow's near clip over its
      // extent: a small positive number is all the texts say.
      {"kPvsVisibleArea", game::kPvsVisibleArea.address, "f32", Words({F(0.01f)}), kOurs},
      {"kFrameReadDeterminantThreshold", game::kFrameReadDeterminantThreshold, "f32",
       Words({F(0.0f)}), kOurs},

      // Pictures.
      {"kPaletteChannelScale", game::kPaletteChannelScale, "f32", Words({F(1.0f)}), kOurs},
      {"kPaletteWeightThreshold", game::kPaletteWeightThreshold, "f32", Words({F(1e-4f)}), kOurs},
      {"kPalettePaletteScale", game::kPalettePaletteScale, "f32", Words({F(1.0f)}), kOurs},
      {"kResampleFixedToFloat", game::kResampleFixedToFloat, "f32", Words({F(1.0f / 65536.0f)}),
       kOurs},
      {"kResampleFloatToFixed", game::kResampleFloatToFixed, "f32", Words({F(65536.0f)}), kOurs},
      {"kResampleNumerator", game::kResampleNumerator, "f32", Words({F(1.0f)}), kOurs},
      {"kResampleOutputScale", game::kResampleOutputScale, "f32", Words({F(1.0f)}), kOurs},
      {"kResampleOutputBias", game::kResampleOutputBias, "f32", Words({F(0.5f)}), kOurs},
      {"kGammaExponentNumerator", game::kGammaExponentNumerator, "f32", Words({F(1.0f)}), kOurs},
      {"kGammaIndexScale", game::kGammaIndexScale, "f32", Words({F(kByteToUnit)}), kOurs},
      {"kGammaByteScale", game::kGammaByteScale, "f32", Words({F(kFullLevel)}), kOurs},
      {"kGammaAddend", game::kGammaAddend, "f32", Words({F(0.5f)}), kOurs},

      // Textures.
      {"kMissingMaskText", game::kMissingMaskText, "text[4]", Text("-", 4), kOurs},
      {"kMipLevelSuffixes", game::kMipLevelSuffixes, "char[16]",
       Bytes(kMipSuffixes, kMipSuffixes + 16), kOurs},
      {"kDdsSuffixText", game::kDdsSuffixText, "text[8]", Text(".dds", 8), kOurs},

      // Patches: the factors and the samples-to-net weights are the text's.
      {"kPatchFactorThree", game::kPatchFactorThree.address, "f32", Words({F(3.0f)}), kGiven},
      {"kPatchFactorSix", game::kPatchFactorSix.address, "f32", Words({F(6.0f)}), kGiven},
      {"kPatchOneThird", game::kPatchOneThird, "f32", Words({F(1.0f / 3.0f)}), kGiven},
      {"kPatchShortLength", game::kPatchShortLength, "f32", Words({F(kPatchShortLength)}), kOurs},
      {"kPatchWeightSixth", game::kPatchWeightSixth, "f32", Words({F(1.0f / 6.0f)}), kGiven},
      {"kPatchWeight5", game::kPatchWeight5.address, "f32", Words({F(5.0f)}), kGiven},
      {"kPatchWeight9", game::kPatchWeight9, "f32", Words({F(9.0f)}), kGiven},
      {"kPatchWeight18", game::kPatchWeight18, "f32", Words({F(18.0f)}), kGiven},
      {"kPatchWeight36th", game::kPatchWeight36th, "f32", Words({F(1.0f / 36.0f)}), kGiven},
      {"kPatchWeight4", game::kPatchWeight4.address, "f32", Words({F(4.0f)}), kGiven},
      {"kPatchWeight10", game::kPatchWeight10.address, "f32", Words({F(10.0f)}),
       kGiven},
      {"kPatchWeight25", game::kPatchWeight25.address, "f32", Words({F(25.0f)}), kGiven},
      {"kPatchWeight36", game::kPatchWeight36, "f32", Words({F(36.0f)}), kGiven},
      {"kPatchWeight45", game::kPatchWeight45, "f32", Words({F(45.0f)}), kGiven},
      {"kPatchWeight81", game::kPatchWeight81, "f32", Words({F(81.0f)}), kGiven},
      {"kPatchWeight90", game::kPatchWeight90.address, "f32", Words({F(90.0f)}), kGiven},
      {"kPatchWeight162", game::kPatchWeight162, "f32", Words({F(162.0f)}), kGiven},
      {"kPatchWeight324", game::kPatchWeight324, "f32", Words({F(324.0f)}), kGiven},
      {"kPatchNodeDefinition", game::kPatchNodeDefinition, "node definition",
       RenderNodeDefinition(sym::game::PatchRenderNode.address, sym::game::PatchNodeSetUp.address,
                            game::RenderNodePrivate::kSize),
       kOurs},

      // The constants several modules share.
      {"kFloatZero kPatchQuadMarker", game::kFloatZero.address, "f32", Words({F(kZero)}), kOurs},
      {"kFloatOne", game::kFloatOne.address, "f32", Words({F(kOne)}), kGiven},
      {"kFloatHalf", game::kFloatHalf.address, "f32", Words({F(kHalf)}), kOurs},
      {"k2DColourOffsetStore", game::k2DColourOffsetStore, "f32", Words({F(kFullLevel)}), kOurs},
      {"k2DColourOffsetRead", game::k2DColourOffsetRead, "f32", Words({F(kByteToUnit)}), kOurs},
      {"kNegatingFactor", game::kNegatingFactor.address, "f32", Words({F(kSignFactor)}), kOurs},

      // 2-D paths and objects.
      {"k2DFarCorner", game::k2DFarCorner, "f32", Words({F(-0.5f)}), kOurs},
      {"kRoundCornerFactor", game::kRoundCornerFactor, "f32", Words({F(0.44771525f)}), kOurs},
      {"kOvalOuterFactor", game::kOvalOuterFactor, "f32", Words({F(0.77614237f)}), kOurs},
      {"kOvalInnerFactor", game::kOvalInnerFactor, "f32", Words({F(0.27614237f)}), kOurs},

      // Device textures.
      {"kRasterTypeFitting", game::kRasterTypeFitting, "u8[6]", Bytes{0, 1, 2, 3, 1, 0}, kOurs},
      {"kRasterFormatTable", game::kRasterFormatTable, "format[2][11]", FormatTable(), kOurs},
      {"kDepthSurfaceFormats", game::kDepthSurfaceFormats, "u32[11]", Table(11, [](uint32_t i) {
         return i == 7 ? kFormats[7].linear : i == 9 ? kFormats[9].linear : 0u;
       }),
       kOurs},

      // Fonts.
      {"kFontDefaultSearchPath", game::kFontDefaultSearchPath, "text[8]",
       Text(kDefaultFontPath, 8), kOurs},
      {"kFontFileExtension", game::kFontFileExtension, "text", Text(kFontExtension), kOurs},
      {"kFontOpenMode", game::kFontOpenMode, "text", Text(kFontMode), kOurs},
      {"kDebugFontGlyphs", game::kDebugFontGlyphs, "u8[91][15]", DebugGlyphs(), kOurs},
      {"kDebugTextSkipChar", game::kDebugTextSkipChar, "u8", Bytes{kDebugSkip}, kOurs},
      {"kFontMarkerPictureList", game::kFontMarkerPictureList, "text", Text("#list\n"), kOurs},
      {"kFontMarkerPictureGrid", game::kFontMarkerPictureGrid, "text", Text("#grid\n"), kOurs},
      {"kFontMarkerOutline", game::kFontMarkerOutline, "text", Text("#outline\n"), kOurs},
      {"kOutlineSecondLineFormat", game::kOutlineSecondLineFormat, "text", Text("%d"), kOurs},
      {"kOutlineGlyphFormat", game::kOutlineGlyphFormat, "text", Text("g %c"), kOurs},
      {"kOutlineMoveFormat", game::kOutlineMoveFormat, "text", Text("m %f %f"), kOurs},
      {"kOutlineLineFormat", game::kOutlineLineFormat, "text", Text("l %f %f"), kOurs},
      {"kOutlineCurveFormat", game::kOutlineCurveFormat, "text", Text("c %f %f %f %f %f %f"),
       kOurs},
      {"kOutlineBeginText", game::kOutlineBeginText, "text", Text("begin\n"), kOurs},
      {"kOutlineEndText", game::kOutlineEndText, "text", Text("end\n"), kOurs},
      {"kOutlineCloseText", game::kOutlineCloseText, "text", Text("close\n"), kOurs},
      {"kPictureLineFormat", game::kPictureLineFormat, "text", Text("%s %s"), kOurs},
      {"kBaselineFormat", game::kBaselineFormat, "text", Text("%d"), kOurs},
      {"kGlyphLineFormat", game::kGlyphLineFormat, "text", Text("%d %d %d %d %d"), kOurs},
      {"kCellCharacterFormat", game::kCellCharacterFormat, "text", Text("%c"), kOurs},
      {"kMaskNameFormat", game::kMaskNameFormat, "text", Text("m%s"), kOurs},
      {"kListFontTextureName", game::kListFontTextureName, "text", Text("tex"), kOurs},
      {"kGridPitchMargin", game::kGridPitchMargin.address, "f32", Words({F(kGridPitchMargin)}), kOurs},
      {"kBitLengths", game::kBitLengths, "u8[256]", BitLengths(), kOurs},

      // Keyframes.
      {"kSlerpNearParallel", game::kSlerpNearParallel, "f32", Words({F(kNearParallel)}), kOurs},

      // Collision.
      {"kSegmentDeterminantMin", game::kSegmentDeterminantMin, "f32", Words({F(kSegmentDeterminantMin)}), kOurs},
      {"kSegmentMargin", game::kSegmentMargin, "f32", Words({F(0.0f)}), kOurs},
      {"kSplitSpreadFactor", game::kSplitSpreadFactor, "f32", Words({F(kSplitSpreadFactor)}), kOurs},
      {"kSplitBucketNumerator", game::kSplitBucketNumerator.address, "f32", Words({F(kSplitBucketNumerator)}), kOurs},
      {"kSplitCostLimit", game::kSplitCostLimit, "f32", Words({F(kSplitCostLimit)}), kOurs},
      {"kClassifyJumpTable", game::kClassifyJumpTable, "code[4]",
       Words({game::kClassifyByReach, game::kClassifyLeft, game::kClassifyRight,
              game::kClassifyLeft}),
       kOurs},
      {"kSectorQueryKindTable", game::kSectorQueryKindTable, "code[5]",
       Words({game::kSectorQueryPointCase, game::kSectorQuerySegmentCase,
              game::kSectorQuerySphereCase, game::kSectorQueryBoxCase,
              game::kSectorQueryPartCase}),
       kOurs},

      // Skins.
      {"kSkinWeightThreshold", game::kSkinWeightThreshold, "f32", Words({F(0.0f)}), kOurs},
      {"kSkinWeightScale", game::kSkinWeightScale, "f32", Words({F(kFullLevel)}), kOurs},
      {"kSkinWeightBias", game::kSkinWeightBias, "f32", Words({F(0.5f)}), kOurs},
      {"kSkinColourScale", game::kSkinColourScale, "f32", Words({F(kByteToUnit)}), kOurs},
      {"kSkinTexCoordRegisters", game::kSkinTexCoordRegisters, "u32[8]",
       Words({7, 8, 9, 10, 11, 12, 13, 14}), kOurs},
      {"kSkinWeightTypes", game::kSkinWeightTypes, "u32[5]", Words({0x10, 0x11, 0x12, 0x13, 0x14}),
       kOurs},
      {"kSkinIndexTypes", game::kSkinIndexTypes, "u32[5]", Words({0x20, 0x21, 0x22, 0x23, 0x24}),
       kOurs},

      // Billboards.
      {"kBillboardDefaultHooks", game::kBillboardDefaultHooks, "code[4]",
       Words({0, sym::game::BillboardSetupHook.address, sym::game::BillboardUpdateHook.address,
              sym::game::BillboardDrawHook.address}),
       kOurs},
      {"kBillboardQuadWorld", game::kBillboardQuadWorld, "f32[16]", Identity(), kOurs},
      {"kBillboardPointWorld", game::kBillboardPointWorld, "f32[16]", Identity(), kOurs},

      // Cameras.
      {"kCameraWindowScale", game::kCameraWindowScale, "f32", Words({F(kWindowScale)}), kOurs},
      {"kCameraScreenCentre", game::kCameraScreenCentre, "f32", Words({F(kScreenCentre)}), kOurs},
      {"kCameraDepthMargin", game::kCameraDepthMargin, "f32", Words({F(kDepthMargin)}), kOurs},

      // Engine drawing and the vertex pipeline's nodes.
      {"kClipColourScale", game::kClipColourScale, "f32", Words({F(256.0f)}), kOurs},
      {"kLineClipDepthNumerator", game::kLineClipDepthNumerator, "f32", Words({F(1.0f)}), kOurs},
      {"kLineClipVariants", game::kLineClipVariants, "code[2]",
       Words({sym::game::Immediate3DClipLinesParallel.address, sym::game::Immediate3DClipLinesPerspective.address}),
       kOurs},
      {"kLineClipPerspectiveEdges", game::kLineClipPerspectiveEdges, "code[6]", PerspectiveEdges(),
       kOurs},
      {"kLineClipParallelEdges", game::kLineClipParallelEdges, "code[6]", ParallelEdges(), kOurs},
      {"kRasterClearKinds", game::kRasterClearKinds, "u8[6]", Bytes{2, 1, 0, 3, 2, 0}, kOurs},
      {"kRasterDrawKinds", game::kRasterDrawKinds, "u8[6][6]", RasterDrawKinds(), kOurs},
      {"kRasterTexelOffset", game::kRasterTexelOffset, "f32", Words({F(0.5f)}), kOurs},
      {"kCullRoutines", game::kCullRoutines, "code[2]",
       Words({sym::game::CullTrianglesParallel.address, sym::game::CullTrianglesPerspective.address}), kOurs},
      {"kClipRoutines", game::kClipRoutines, "code[2]",
       Words({sym::game::ClipTrianglesParallel.address, sym::game::ClipTrianglesPerspective.address}), kOurs},
      {"kClipPlanesParallel", game::kClipPlanesParallel, "code[6]", ParallelEdges(), kOurs},
      {"kClipPlanesPerspective", game::kClipPlanesPerspective, "code[6]", PerspectiveEdges(),
       kOurs},
      {"kVertexBoundZero", game::kVertexBoundZero, "f32", Words({F(0.0f)}), kGiven},
      {"kVertexBoundOne", game::kVertexBoundOne, "f32", Words({F(1.0f)}), kGiven},
      {"k2DPrimitiveTypes", game::k2DPrimitiveTypes, "u32[8]",
       Table(8, [](uint32_t i) { return kDevicePrimitiveOf[i]; }), kOurs},
      {"kHardwarePrimitiveTypes", game::kHardwarePrimitiveTypes, "u32[8]",
       Table(8, [](uint32_t i) { return kDevicePrimitiveOf[i]; }), kOurs},
      {"kQuadVertexBlock", game::kQuadVertexBlock, "f32[4][6]",
       Words({0, 0, 0, F(1), 0, 0, 0, 0, 0, F(1), 0, 0, 0, 0, 0, F(1), 0, 0, 0, 0, 0, F(1), 0, 0}),
       kOurs},
      {"kStageTransformStates", game::kStageTransformStates, "u32[4]", Words({16, 17, 18, 19}),
       kOurs},

      // The overlay picture.
      {"kOverlayPictureWidth kOverlayPictureHeight", game::kOverlayPictureWidth, "u32[2]",
       Words({64, 32}), kOurs},
      {"kOverlayShapeFactor", game::kOverlayShapeFactor, "f32", Words({F(1.0f)}), kOurs},
      {"kOverlayWidthFraction", game::kOverlayWidthFraction.address, "f32", Words({F(0.25f)}), kOurs},
      {"kOverlayPixels", game::kOverlayPixels, "u32[32][64]", Bytes(64 * 32 * 4, 0), kOurs},
      {"kOverlayPositionText", game::kOverlayPositionText, "text", Text("overlay position %d"),
       kOurs},
      {"kOverlayHorizontalCases", game::kOverlayHorizontalCases, "u8[9]",
       Bytes{0, 2, 1, 0, 2, 1, 0, 2, 1}, kOurs},
      {"kOverlayVerticalCases", game::kOverlayVerticalCases, "u8[9]",
       Bytes{0, 0, 0, 2, 2, 2, 1, 1, 1}, kOurs},

      // World meshes, geometries and worlds.
      {"kDefaultSurfaceFactors", game::kDefaultSurfaceFactors, "f32[3]",
       Words({F(1.0f), F(1.0f), F(1.0f)}), kGiven},
      {"kEmptyMeshHeader", game::kEmptyMeshHeader, "u8[16]", Bytes(16, 0), kGiven},
      {"kGeometrySphereZero", game::kGeometrySphereZero, "f32", Words({F(0.0f)}), kOurs},
      {"kGeometrySphereSlack", game::kGeometrySphereSlack, "f32", Words({F(1.0f)}), kOurs},
      {"kWorldDefaultSurfaceFactors", game::kWorldDefaultSurfaceFactors, "f32[3]",
       Words({F(1.0f), F(1.0f), F(1.0f)}), kOurs},
      {"kWorldOriginFactor", game::kWorldOriginFactor, "f32", Words({F(kOriginFactor)}), kOurs},
      {"kLightConeAngleMin", game::kLightConeAngleMin, "f32", Words({F(kConeAngleMin)}), kOurs},
      {"kLightConeAngleMax", game::kLightConeAngleMax, "f32", Words({F(kConeAngleMax)}), kOurs},

      // Drawing on the device.
      {"kNativeDataPlatform", game::kNativeDataPlatform, "u32", Words({5}), kOurs},
      {"kLightAttenuationFactor", game::kLightAttenuationFactor, "f32",
       Words({F(kAttenuationFactor)}), kOurs},
      {"kScaleToleranceUpper", game::kScaleToleranceUpper, "f32", Words({F(kScaleUpper)}), kOurs},
      {"kScaleToleranceLower", game::kScaleToleranceLower, "f32", Words({F(kScaleLower)}), kOurs},
      {"kByteNormalScale", game::kByteNormalScale, "f32", Words({F(kByteNormalUnit)}), kOurs},
      {"kTexCoordRegisters", game::kTexCoordRegisters, "u32[4]",
       Words({kTexCoordRegister[0], kTexCoordRegister[1], kTexCoordRegister[2],
              kTexCoordRegister[3]}),
       kOurs},
      {"kDirectionalDeviceLight", game::kDirectionalDeviceLight, "D3DLIGHT8",
       [] {
         Bytes b(104, 0);
         b[0] = 3;  // a directional light
         return b;
       }(),
       kOurs},
      {"kLocalDeviceLight", game::kLocalDeviceLight, "D3DLIGHT8", Bytes(104, 0), kOurs},
      {"kSectorNodeWorldMatrix", game::kSectorNodeWorldMatrix, "f32[16]", Identity(), kGiven},
      {"kLockFlagRefreshTable", game::kLockFlagRefreshTable, "u8[7]",
       Bytes(std::begin(kRefreshTable), std::end(kRefreshTable)), kOurs},
      {"kPacketDefaultNormal", game::kPacketDefaultNormal, "f32[3]",
       Words({F(kDefaultNormal[0]), F(kDefaultNormal[1]), F(kDefaultNormal[2])}), kOurs},

      // The device layer. A handler byte picks its case in the order the routine lists them,
      // which only the image can confirm.
      {"kRenderStateHandlers", game::kRenderStateHandlers, "u8[11]",
       Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, kOurs},
      {"kDisplayFormatBitsTable", game::kDisplayFormatBitsTable, "u8[28]",
       [] {
         Bytes bits(28, 0);
         bits[0x11 - 3] = 16;
         bits[0x12 - 3] = 32;
         bits[0x1C - 3] = 16;
         bits[0x1E - 3] = 32;
         return bits;
       }(),
       kOurs},
      // The conversion tables, from the engine's codes to the console's values the graphics
      // layer reads. The engine's blend numbers are the effects' (their table gives each
      // number's console value, and the game turns console values back into them before it
      // sets engine states 10 and 11), which are Direct3D 8's own numbering; the other codes
      // are taken in that numbering too: the shade codes are the render-state block's (1 flat,
      // 2 Gouraud), the device's reset pairs each cache it writes with the state it sends
      // (shade 2 with Gouraud, fog 1 with linear, address 1 with wrap, filter 2 with linear
      // and no mip filter, blends 5 and 6 with source alpha and its inverse, cull 2 with
      // clockwise culling) and the debug printer's 2-D text sets cull 1, no culling. Code 0,
      // which no code sets, is 0 throughout, as in the effects' table. Inferred.
      {"kShadeModeTable", game::kShadeModeTable, "u32[3]", Words({0, kFlatShade, kGouraudShade}),
       kInferred},
      // Fog 1 is the kind whose start and end the engine takes from the camera, linear; 2 and 3
      // the two kinds a density drives, in the console's order (exponential, then squared).
      {"kFogTypeTable", game::kFogTypeTable, "u32[4]", Words({0, kFogLinear, kFogExp, kFogExp2}),
       kInferred},
      // Wrap, mirror, clamp and border: the console numbers them as Direct3D 8 does.
      {"kAddressModeTable", game::kAddressModeTable, "u32[5]", Words({0, 1, 2, 3, 4}), kInferred},
      {"kBlendTable", game::kBlendTable, "u32[12]",
       Words({0, kBlendZero, kBlendOne, 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307,
              0x308}),
       kInferred},
      // {minification, magnification, mip} filter by index: codes 1 and 2 point and linear
      // sampling, 3 to 6 the mip-mapped modes, point and then linear sampling, each with the
      // nearest and then the blended mip level. The index is the code plus 8 for a raster with
      // more than one sample level, the one kind the device layer treats as mip-mapped: below 8
      // no mip filter is used.
      {"kFilterTable", game::kFilterTable, "u32[15][3]", FilterTable(), kInferred},
      {"kCullModeTable", game::kCullModeTable, "u32[4]",
       Words({0, kCullNone, kCullClockwise, kCullCounterClockwise}), kInferred},
      // Keep, zero, replace, the saturating increment and decrement, invert, and the wrapping
      // increment and decrement, as Direct3D 8 numbers them from 1.
      {"kStencilOpTable", game::kStencilOpTable, "u32[9]",
       Words({0, 0x1E00, 0, 0x1E01, 0x1E02, 0x1E03, 0x150A, 0x8507, 0x8508}), kInferred},
      // Never to always, as Direct3D 8 numbers them from 1.
      {"kStencilFuncTable", game::kStencilFuncTable, "u32[9]",
       Table(9, [](uint32_t i) { return i == 0 ? 0u : 0x200 + i - 1; }), kInferred},
      // States 57 to 80 are sent with the one-word header of the method the device's reset
      // sends each of them with (inferred: the flush and the reset send one state to one
      // register); the others, which the engine's states never drive, with methods of ours
      // past the registers the graphics layer reads.
      {"kRenderStateMethods", d3d::kRenderStateMethods, "u32[92]", Table(92, [](uint32_t i) {
         constexpr uint32_t kFirst = 57;
         constexpr uint32_t kMethods[] = {0x354, 0x33C, 0x304, 0x300, 0x340, 0x344,
                                          0x348, 0x35C, 0x310, 0x37C, 0x358, 0x374,
                                          0x378, 0x364, 0x368, 0x36C, 0x360, 0x350,
                                          0x34C, 0x9F8, 0x384, 0x388, 0x330, 0x334};
         const uint32_t method =
             i >= kFirst && i - kFirst < std::size(kMethods) ? kMethods[i - kFirst] : 0x1000 + 4 * i;
         return 0x40000u | method;
       }),
       kInferred},
      // The dirty-bit tables are indexed by state from their bases: only the deferred states
      // 92 to 135 and the stage states 12 to 21 have words.
      {"kDeferredStateDirtyBits", game::kDeferredStateDirtyBits + 4 * kFirstDeferredState,
       "u32[44]", Table(136 - kFirstDeferredState, [](uint32_t i) {
         return (i + kFirstDeferredState) << 16;
       }),
       kOurs},
      {"kStageStateDirtyBits", game::kStageStateDirtyBits + 4 * kFirstDirtyStageState, "u32[10]",
       Table(22 - kFirstDirtyStageState, [](uint32_t i) {
         return (i + kFirstDirtyStageState) << 24;
       }),
       kOurs},
      {"kAmbientLightColour", game::kAmbientLightColour, "f32[4]",
       Words({F(0.0f), F(0.0f), F(0.0f), F(1.0f)}), kOurs},
      // The device material's specular, emissive and power, which the material function never
      // writes (only diffuse and ambient) and sends with every material: no text gives them;
      // 0, no highlight and no glow, the lit colours being the diffuse and ambient the texts
      // give.
      {"kDeviceMaterial[specular]", game::kDeviceMaterial + 32, "f32[9]", Bytes(36, 0),
       kOurs},
      {"kClearFlagTable", game::kClearFlagTable, "u32[4]", Words({0, 0xF0, 0x03, 0xF3}), kOurs},
      // The projection's entries the camera's update leaves as the image holds them, which the
      // transform's copy of all 16 reads: _12, _13, _14 and _21, then _23 and _24. The update
      // writes the other twelve, a perspective or a parallel projection with its offsets, and
      // these six are 0 in both forms.
      {"kProjectionMatrix", game::kProjectionMatrix + 4, "f32[4]",
       Words({F(0.0f), F(0.0f), F(0.0f), F(0.0f)}), kInferred},
      {"kProjectionMatrix", game::kProjectionMatrix + 24, "f32[2]", Words({F(0.0f), F(0.0f)}),
       kInferred},
      {"kDeviceRecordImage", game::kDeviceRecordImage, "device record",
       Words({F(1.0f), sym::game::DeviceSystemRequest.address, F(0.125f), F(0.875f),
              sym::game::RenderStateSet.address, sym::game::RenderStateGet.address,
              sym::game::DeviceCallbackEmptyA.address, sym::game::DeviceCallbackEmptyB.address,
              sym::game::Device2DDrawPrimitive.address, sym::game::Device2DDrawIndexedPrimitive.address, 0, 0, 0,
              0}),
       kOurs},
      {"kDeviceNameText", game::kDeviceNameText, "text", Text("recording adapter"), kOurs},

      // The material effects.
      {"kPackedNormalScaleXY", game::kPackedNormalScaleXY, "f32", Words({F(kNormalScaleXY)}),
       kOurs},
      {"kPackedNormalScaleZ", game::kPackedNormalScaleZ, "f32", Words({F(kNormalScaleZ)}), kOurs},
      {"kEffectPixelShader1", game::kEffectPixelShader1, "pixel-shader definition",
       Bytes(game::kEffectPixelShader2 - game::kEffectPixelShader1, 0), kOurs},
      {"kEffectPixelShader2", game::kEffectPixelShader2, "pixel-shader definition",
       Bytes(game::kEffectVertexDeclarationA - game::kEffectPixelShader2, 0), kOurs},
      // Each declaration ends at once, so that its reader stays inside it.
      {"kEffectVertexDeclarationA", game::kEffectVertexDeclarationA, "vertex declaration",
       EndedDeclaration(game::kEffectVertexDeclarationB - game::kEffectVertexDeclarationA), kOurs},
      {"kEffectVertexDeclarationB", game::kEffectVertexDeclarationB, "vertex declaration",
       EndedDeclaration(game::kEffectBlendTable - game::kEffectVertexDeclarationB), kOurs},
      {"kEffectBlendTable", game::kEffectBlendTable, "u32[12]",
       Words({0, 0, 1, 0x300, 0x301, 0x302, 0x303, 0x304, 0x305, 0x306, 0x307, 0x308}), kOurs},
      {"kEffectStage3Matrix", game::kEffectStage3Matrix, "f32[16]", Identity(), kOurs},
      {"kEffectStage0Matrix", game::kEffectStage0Matrix, "f32[16]", Identity(), kOurs},

      // The pipeline module's heap size and node limit.
      {"kClusterHeapSizeWord", game::kClusterHeapSizeWord, "u32", Words({0x4000}), kOurs},
      {"kNodeLimitWord", game::kNodeLimitWord, "u32", Words({64}), kOurs},

      // Module state as it stands before the engine starts. The pool list with no pool in it:
      // its head's two words point at the head itself, the state the engine's memory set-up
      // gives it and the one a walk of the list ends on at once.
      {"kPoolList", game::kPoolList, "u32[2]", Words({game::kPoolList, game::kPoolList}),
       kInferred},
      // The world modules' and the tie pools' counts of open instances: none before the first
      // engine open.
      {"kWorldModuleOpenCount", game::kWorldModuleOpenCount, "u32", Words({0}), kInferred},
      {"kWorldRenderModuleOpenCount", game::kWorldRenderModuleOpenCount, "u32", Words({0}),
       kInferred},
      {"kWorldSectorModuleOpenCount", game::kWorldSectorModuleOpenCount, "u32", Words({0}),
       kInferred},
      {"kTiePoolsOpenCount", game::kTiePoolsOpenCount, "u32", Words({0}), kInferred},
      // The vertex-format cache with no shader in it, as its reset leaves every slot: a format
      // whose slot is 0 has its shader made on first use.
      {"kVertexShaderCache", game::kVertexShaderCache, "u32[512]",
       Bytes(4 * game::kVertexShaderCacheSlots, 0), kInferred},
      // The engine modules' open counts: each counts the opens of its module not yet closed,
      // and no module is open before the engine's first start opens it, so the first open
      // finds 0 and leaves 1.
      {"kErrorModuleOpenCount", game::kErrorModuleOpenCount, "s32", Words({0}), kInferred},
      {"kStreamModuleOpenCount", game::kStreamModuleOpenCount, "s32", Words({0}), kInferred},
      {"kResourceArenaOpenCount", game::kResourceArenaOpenCount, "s32", Words({0}), kInferred},
      {"kMatrixModuleCount", game::kMatrixModuleCount, "s32", Words({0}), kInferred},
      {"kVectorModuleCount", game::kVectorModuleCount, "s32", Words({0}), kInferred},
      {"kFrameModuleCount", game::kFrameModuleCount, "s32", Words({0}), kInferred},
      {"kRasterModuleOpenCount", game::kRasterModuleOpenCount, "s32", Words({0}), kInferred},
      {"kImageModuleOpenCount", game::kImageModuleOpenCount, "s32", Words({0}), kInferred},
      {"kCameraModuleCount", game::kCameraModuleCount, "s32", Words({0}), kInferred},
      {"kTextureModuleOpenCount", game::kTextureModuleOpenCount, "s32", Words({0}), kInferred},
      {"kMaterialModuleOpenCount", game::kMaterialModuleOpenCount, "s32", Words({0}), kInferred},
      {"kMeshModuleOpenCount", game::kMeshModuleOpenCount, "s32", Words({0}), kInferred},
      {"kGeometryModuleOpenCount", game::kGeometryModuleOpenCount, "s32", Words({0}), kInferred},
      {"kModelModuleOpenCount", game::kModelModuleOpenCount, "s32", Words({0}), kInferred},
      {"kLightModuleOpenCount", game::kLightModuleOpenCount, "s32", Words({0}), kInferred},
      {"kMorphSequenceOpenCount", game::kMorphSequenceOpenCount, "s32", Words({0}), kInferred},
      {"kSkinOpenCount", game::kSkinOpenCount, "s32", Words({0}), kInferred},
      // The overlay picture's two plugin offsets are negative while the module is not attached,
      // as a failed registration leaves them: before its attach it is not.
      {"kOverlayEngineOffset", game::kOverlayEngineOffset, "s32", Words({0xFFFFFFFF}), kInferred},
      {"kOverlayCameraOffset", game::kOverlayCameraOffset, "s32", Words({0xFFFFFFFF}), kInferred},
      // The keyframe kinds' count, the number of kinds registered: none before the first.
      {"kKeyframeKindCount", game::kKeyframeKindCount, "u32", Words({0}), kInferred},
  };
  AddNodeDefinitions(l);
  std::sort(l.begin(), l.end(),
            [](const LedgerEntry& a, const LedgerEntry& b) { return a.address < b.address; });
  return l;
}

}  // namespace

std::span<const LedgerEntry> ImageLedger() {
  static const std::vector<LedgerEntry> ledger = MakeLedger();
  return ledger;
}

const LedgerEntry& LedgerAt(uint32_t address) {
  for (const LedgerEntry& e : ImageLedger()) {
    if (e.address == address) return e;
  }
  std::abort();
}

std::vector<ImageDatum> LedgerData(std::initializer_list<uint32_t> addresses) {
  std::vector<ImageDatum> data;
  for (uint32_t address : addresses) data.push_back({address, LedgerAt(address).value});
  return data;
}

std::vector<ImageDatum> AllLedgerData() {
  std::vector<ImageDatum> data;
  for (const LedgerEntry& e : ImageLedger()) data.push_back({e.address, e.value});
  return data;
}

size_t MarkedLedgerEntries() {
  return static_cast<size_t>(
      std::count_if(ImageLedger().begin(), ImageLedger().end(),
                    [](const LedgerEntry& e) { return e.source != LedgerSource::kGiven; }));
}

}  // namespace qv::testing
