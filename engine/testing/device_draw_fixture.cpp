/*
 * Puts recording fakes under the engine's drawing code, so that a test can read what a draw asked
 * of the device as lines of text in `log`. Two paths lead through it. Geometry, Part and Run on a
 * part send a whole model part through the render node that SetUp prepared; MakeRig, SetCluster
 * and Run on a rig start a single packet node, and Sink copies the clusters it passes on into
 * `seen`. Records live in guest memory and are addressed by plain words, so SetUp has to finish
 * before a builder is called.
 */
#include "engine/testing/device_draw_fixture.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/pipelines/packets.h"
#include "engine/pipelines/pipeline_records.h"
#include "engine/utilities/device_layer.h"
#include "engine/worlds/geometry.h"
#include "engine/worlds/materials.h"
#include "engine/worlds/native_data.h"

namespace qv::testing {
namespace {

// Upper-case digits with no prefix or padding, so 0x500 is logged as "500". Expected lines in
// tests have to be written the same way.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// %g keeps six significant digits, so 0.5 gives "0.5" and 1.0 gives "1". Values that differ only
// beyond the sixth digit log alike.
std::string Float(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

void DeviceDrawFixture::SetUp() {
  WorldsFixture::SetUp();
  // A fatal assertion in the base set-up returns only from that function, so the check here keeps
  // the rest from running on a half-built environment.
  if (HasFatalFailure()) return;
  std::vector<ImageDatum> data = LedgerData({
      game::kPackedNormalScaleXY,
      game::kPackedNormalScaleZ,
      game::kByteNormalScale,
      game::kTexCoordRegisters,
      game::kScaleToleranceUpper,
      game::kScaleToleranceLower,
      game::kLightAttenuationFactor,
      game::k2DColourOffsetRead,
      game::kNativeDataPlatform,
      game::kSectorNodeWorldMatrix,
      game::kPartRenderNodeDefinitionRecord,
      game::kSectorRenderNodeDefinitionRecord,
  });
  // Eight consecutive words holding 10 to 17: the entry for primitive type 3 lies at offset 12 and
  // holds 13. A mapped type can therefore be told from an unmapped one in a draw line.
  for (uint32_t t = 0; t < 8; ++t)
    data.push_back(ImageWord(game::kHardwarePrimitiveTypes + 4 * t, 10 + t));
  PlantImageData(data);
  {
    // The inner block ends the batch's life before the first guest call below.
    FakeBatch batch(*this);
    // For functions that the worlds fixture has already faked: the new function goes over the
    // earlier fake.
    const auto over = [&](const char* name, const auto& fake) {
      InstallFakeOver(SymbolNamed(name), fake);
    };
    // The library's entries are stdcall, where the called function removes its arguments. With the
    // wrong convention the stack pointer would be off by four bytes per argument after each call.
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkCreateVertexBuffer"),
                                       &DeviceDrawFixture::CreateBuffer);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkVertexBufferLock"),
                                       &DeviceDrawFixture::LockBuffer);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkResourceRelease"),
                                       &DeviceDrawFixture::ReleaseResource);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceCreateVertexShader"),
                                       &DeviceDrawFixture::CreateShader);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceDeleteVertexShader"),
                                       &DeviceDrawFixture::DeleteShader);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetStreamSource"),
                                       &DeviceDrawFixture::SetStreamSource);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetTransform"),
                                       &DeviceDrawFixture::SetTransform);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetMaterial"),
                                       &DeviceDrawFixture::SetMaterial);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceSetLight"),
                                       &DeviceDrawFixture::SetLight);
    FakeMethodAt<Convention::kStdcall>(SymbolNamed("game::SdkDeviceLightEnable"),
                                       &DeviceDrawFixture::LightEnable);
    // From here on the engine's own functions are faked, with the default convention in place of
    // stdcall.
    FakeMethodAt(SymbolNamed("game::DeviceRenderStateGet"), &DeviceDrawFixture::RenderStateGet);
    FakeMethodAt(SymbolNamed("game::TextureSetForStage"), &DeviceDrawFixture::TextureForStage);
    FakeMethodAt(SymbolNamed("game::DeviceSetVertexShaderCached"),
                 &DeviceDrawFixture::VertexShader);
    FakeMethodAt(SymbolNamed("game::DeviceSetPixelShaderCached"), &DeviceDrawFixture::PixelShader);
    FakeMethodAt(SymbolNamed("game::DeviceDrawIndexedVertices"), &DeviceDrawFixture::DrawIndexed);
    FakeMethodAt(SymbolNamed("game::EngineSetRenderState"), &DeviceDrawFixture::EngineState);
    // The stream plugins' own functions in place of the worlds fixture's empty ones.
    over("game::GeometryMeshStreamRead", Cdecl<game::GeometryMeshStreamRead>);
    over("game::GeometryMeshStreamWrite", Cdecl<game::GeometryMeshStreamWrite>);
    over("game::GeometryMeshStreamSize", Cdecl<game::GeometryMeshStreamSize>);
    over("game::SectorMeshStreamRead", Cdecl<game::SectorMeshStreamRead>);
    over("game::SectorMeshStreamWrite", Cdecl<game::SectorMeshStreamWrite>);
    over("game::SectorMeshStreamSize", Cdecl<game::SectorMeshStreamSize>);
    over("game::GeometryNativeStreamRead", Cdecl<game::GeometryNativeStreamRead>);
    over("game::GeometryNativeStreamWrite", Cdecl<game::GeometryNativeStreamWrite>);
    over("game::GeometryNativeStreamSize", Cdecl<game::GeometryNativeStreamSize>);
    over("game::SectorNativeStreamRead", Cdecl<game::SectorNativeStreamRead>);
    over("game::SectorNativeStreamWrite", Cdecl<game::SectorNativeStreamWrite>);
    over("game::SectorNativeStreamSize", Cdecl<game::SectorNativeStreamSize>);
  }
  ASSERT_NE(CallNamed("game::ResourceArenaSetCapacity", {0x40000}), 0u);
  CallNamed("game::VertexFormatCacheReset", {});
  // Ten words make up the 40-byte node. They are cleared so that the node's set-up starts from
  // zeros and not from whatever the block held.
  node = Allocate(40);
  for (uint32_t i = 0; i < 10; ++i) env().Store<u32>(node + 4 * i, 0);
  // The private block is attached before the set-up call, because that call is handed nothing but
  // the node.
  env()[Guest<game::PipelineNode>{node}].private_table() = Allocate(16);
  ASSERT_EQ(CallNamed("game::PartRenderNodeSetUp", {node}), 1u);
  // Drops the lines that set-up itself caused, so a test's first TakeLog holds only its own calls.
  log.clear();
  PlantImageData(LedgerData({game::kPacketDefaultNormal, game::kLockFlagRefreshTable}));
}

// The caller owns the reference that creation gives and has to release it, as Geometry does.
uint32_t DeviceDrawFixture::Material(uint32_t colour) {
  const uint32_t m = CallNamed("game::MaterialCreate", {});
  const game::Material r = env()[Guest<game::Material>{m}];
  r.colour() = colour;
  r.diffuse() = 0.5f;
  r.ambient() = 0.25f;
  return m;
}

// The order matters: triangles, materials and positions are all filled in before the unlock at the
// end, which is where the mesh header gets built from them.
uint32_t DeviceDrawFixture::Geometry(uint32_t format, int32_t targets) {
  const uint32_t geometry = CallNamed("game::GeometryCreate", {4, 2, format});
  // Creation already provides one target, so only the others are added: targets = 3 asks for 2
  // more, and targets = 1 skips the call.
  if (targets > 1) {
    CallNamed("game::GeometryAddMorphTargets", {geometry, static_cast<uint32_t>(targets - 1)});
  }
  const game::Geometry geo = game::GeometryAt(env(), geometry);
  const uint32_t t0 = geo.TriangleAt(0).address;
  const uint32_t t1 = geo.TriangleAt(1).address;
  CallNamed("game::TriangleSetVertices", {geometry, t0, 0, 1, 2});
  CallNamed("game::TriangleSetVertices", {geometry, t1, 1, 2, 3});
  for (const auto& [triangle, colour] : {std::pair{t0, kColourA}, std::pair{t1, kColourB}}) {
    const uint32_t m = Material(colour);
    CallNamed("game::TriangleSetMaterial", {geometry, triangle, m});
    // Gives up the creating reference once the triangle names the material. TearDown has no list
    // of materials, so a reference kept here would stay held.
    CallNamed("game::MaterialRelease", {m});
  }
  for (int32_t t = 0; t < targets; ++t) {
    const game::MorphTarget target = env()[geo.TargetAt(static_cast<uint32_t>(t))];
    // Twelve floats are four vertices of three coordinates. Vertex 2 of target 1 starts at i = 6
    // and becomes (106, 107, 108), so a value in a vertex buffer tells which target and coordinate
    // it came from.
    for (uint32_t i = 0; i < 12; ++i) {
      env().Store<f32>(target.positions() + 4 * i,
                       static_cast<float>(100 * t + static_cast<int32_t>(i)));
    }
  }
  EXPECT_EQ(CallNamed("game::GeometryUnlock", {geometry}), geometry);
  // Listed so that TearDown releases the one reference this function holds; a test must not
  // release it as well.
  geometries.push_back(geometry);
  return geometry;
}

uint32_t DeviceDrawFixture::Part(uint32_t geometry) {
  const uint32_t part = NewPart({1, 2, 3}, 1.0f);
  CallNamed("game::ModelPartSetGeometry", {part, geometry, 0});
  // Brings the part's frame up to date after its placement, so that a draw straight after this
  // finds the matrices for (1, 2, 3).
  SyncFrames();
  parts.push_back(part);
  return part;
}

// The node body takes the address of a data word, not the part itself, so the part is stored in a
// fresh four-byte block for each run.
uint32_t DeviceDrawFixture::Run(uint32_t part) {
  const uint32_t data = Allocate(4);
  env().Store<u32>(data, part);
  return CallNamed("game::PartRenderNodeBody", {node, data});
}

// Users go before what they use: parts are destroyed while the fixture still holds its geometry
// references, and worlds follow last. The base tear-down comes after all of these because they are
// guest calls and need the environment.
void DeviceDrawFixture::TearDown() {
  for (uint32_t light : lights) CallNamed("game::LightDestroy", {light});
  for (uint32_t part : parts) CallNamed("game::ModelPartDestroy", {part});
  for (uint32_t geometry : geometries) CallNamed("game::GeometryRelease", {geometry});
  for (uint32_t world : worlds) CallNamed("game::WorldDestroy", {world});
  WorldsFixture::TearDown();
}

void DeviceDrawFixture::Line(const std::string& text) {
  log.push_back(text);
}

// Swapping with an empty vector clears the log in the same step, so two draws in one test can be
// taken separately and handed to ExpectSameDraws.
std::vector<std::string> DeviceDrawFixture::TakeLog() {
  std::vector<std::string> out;
  out.swap(log);
  return out;
}

// Meshes are 12-byte records after a 16-byte header, so mesh 2 lies at header + 40. The material's
// colour is given in place of its address, which lets a test name the expected value beforehand.
// Each mesh has to have a material, as its record is read without a null check.
std::vector<std::pair<uint32_t, uint32_t>> DeviceDrawFixture::MeshColoursAndCounts(
    uint32_t header) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const game::MeshHeader h = env()[Guest<game::MeshHeader>{header}];
  for (uint32_t i = 0; i < h.mesh_count(); ++i) {
    const game::Mesh m = env()[Guest<game::Mesh>{header + 16 + 12 * i}];
    out.push_back({env()[Guest<game::Material>{m.material()}].colour(), m.index_count()});
  }
  return out;
}

void DeviceDrawFixture::ExpectSameDraws(const std::vector<std::string>& drawn,
                                        const std::vector<std::string>& original) {
  // Two empty logs would otherwise count as equal. The size check then keeps the index into
  // `original` in range during the loop.
  ASSERT_FALSE(drawn.empty());
  ASSERT_EQ(drawn.size(), original.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    // Searching backwards from position 0 matches only at the start, so this is a prefix test.
    // Stream lines are not compared at all, stride included, but they still count towards the size
    // and the position of the others.
    if (drawn[i].rfind("stream", 0) != 0) {
      EXPECT_EQ(drawn[i], original[i]) << i;
    }
  }
}

// Lays out one block with the meshes straight after the header, and a separate index block for
// each mesh. The materials are stored as given, with no reference taken here.
uint32_t DeviceDrawFixture::PlantHeader(uint32_t kind, uint16_t serial,
                                        const std::vector<PlantedDrawMesh>& meshes) {
  const uint32_t header = Allocate(16 + 12 * static_cast<uint32_t>(meshes.size()));
  game::MeshHeader h = env()[Guest<game::MeshHeader>{header}];
  h.kind() = kind;
  h.mesh_count() = static_cast<uint16_t>(meshes.size());
  h.serial() = serial;
  uint32_t total = 0;
  for (size_t i = 0; i < meshes.size(); ++i) {
    const uint32_t n = static_cast<uint32_t>(meshes[i].indices.size());
    // The two spare bytes keep the block from being empty when a mesh has no indices; three
    // indices take 8 bytes.
    const uint32_t indices = Allocate(2 * n + 2, 2);
    for (uint32_t k = 0; k < n; ++k) env().Store<u16>(indices + 2 * k, meshes[i].indices[k]);
    const game::Mesh m = env()[Guest<game::Mesh>{header + 16 + 12 * static_cast<uint32_t>(i)}];
    m.indices() = indices;
    m.index_count() = n;
    m.material() = meshes[i].material;
    total += n;
  }
  // The sum over all meshes: two meshes of 6 and 4 indices give 10.
  h.total_indices() = total;
  h.first_mesh_offset() = 0;
  return header;
}

// The four words lie at offsets 0, 4, 8 and 12 in the order of the parameters. The block is only
// returned; the caller attaches it to a node.
uint32_t DeviceDrawFixture::PlantPrivate(uint32_t instance, uint32_t update, uint32_t lighting,
                                         uint32_t render) {
  const uint32_t p = Allocate(16);
  env().Store<u32>(p, instance);
  env().Store<u32>(p + 4, update);
  env().Store<u32>(p + 8, lighting);
  env().Store<u32>(p + 12, render);
  return p;
}

// A buffer is a word naming its data, which follows it.
u32 DeviceDrawFixture::CreateBuffer(Env& g, u32 length) {
  // Fails before counting and logging, so a refused buffer leaves both `buffers_made` and `log` as
  // they were.
  if (fail_buffers) return 0;
  ++buffers_made;
  // Sixteen bytes of head precede the data: a buffer of 96 bytes takes 112, and its first word
  // holds buffer + 16, which LockBuffer and BufferData read back.
  const uint32_t buffer = Allocate(16 + length);
  g.Store<u32>(buffer, buffer + 16);
  Line("create buffer " + std::to_string(length));
  return buffer;
}

// Leaves no line in the log. Flags other than 0 fail the test, but the address is still returned
// and the draw goes on.
u32 DeviceDrawFixture::LockBuffer(Env& g, u32 buffer, u32 flags) {
  EXPECT_EQ(flags, 0u);
  return g.Load<u32>(buffer);
}

// Only records the call. The block is not freed, so a test can still read a buffer's data after
// its release.
u32 DeviceDrawFixture::ReleaseResource(u32 resource) {
  Line("release " + Hex(resource));
  return 0;
}

u32 DeviceDrawFixture::CreateShader(Env& g, u32 declaration, u32 function, u32 handle, u32 usage) {
  std::string text = "create shader";
  // Logs the declaration's tokens up to and including the closing 0xFFFFFFFF. That word is the
  // only way out of the loop, so a declaration must end with it.
  for (uint32_t at = declaration;; at += 4) {
    const uint32_t token = g.Load<u32>(at);
    text += " " + Hex(token);
    if (token == 0xFFFFFFFF) break;
  }
  Line(text);
  EXPECT_EQ(function, 0u);
  EXPECT_EQ(usage, 0u);
  // Unlike a refused buffer, a refused shader has been logged by now. The handle word stays
  // unwritten and the count does not move.
  if (fail_shaders) return 0x8007000E;
  // Handles run 0x500, 0x501 and so on in order of creation, so a test can foretell the handle in
  // a "vertex shader" line.
  g.Store<u32>(handle, kFirstShaderHandle + shaders_made++);
  return 0;
}

u32 DeviceDrawFixture::DeleteShader(u32 handle) {
  Line("delete shader " + Hex(handle));
  return 0;
}

// The buffer's address is part of the line and changes from one buffer to the next, which is why
// ExpectSameDraws passes over these lines.
u32 DeviceDrawFixture::SetStreamSource(u32 stream, u32 buffer, u32 stride) {
  Line("stream " + std::to_string(stream) + " " + Hex(buffer) + " " + std::to_string(stride));
  return 0;
}

u32 DeviceDrawFixture::SetTransform(Env& g, u32 state, u32 matrix) {
  std::string text = "transform " + std::to_string(state);
  for (uint32_t i = 0; i < 16; ++i) text += " " + Float(g.Load<f32>(matrix + 4 * i));
  Line(text);
  return 0;
}

// The first eight floats of a Direct3D material are its diffuse and ambient colours; the specular,
// emissive and power values after them are not logged.
u32 DeviceDrawFixture::SetMaterial(Env& g, u32 material) {
  std::string text = "material";
  for (uint32_t i = 0; i < 8; ++i) text += " " + Float(g.Load<f32>(material + 4 * i));
  Line(text);
  return 0;
}

// Logs just the first word of the light record, its type; position, colour and range do not show
// in the log.
u32 DeviceDrawFixture::SetLight(Env& g, u32 index, u32 light) {
  Line("light " + std::to_string(index) + " type " + std::to_string(g.Load<u32>(light)));
  return 0;
}

u32 DeviceDrawFixture::LightEnable(u32 index, u32 enable) {
  Line("enable " + std::to_string(index) + " " + std::to_string(enable));
  return 0;
}

// Answers from the engine's wanted table, so the drawing code reads back what it has written there
// itself. The query is not logged.
u32 DeviceDrawFixture::RenderStateGet(Env& g, u32 state, u32 out) {
  g.Store<u32>(out, g.Load<u32>(game::WantedRenderState(state)));
  return 1;
}

u32 DeviceDrawFixture::TextureForStage(u32 texture, u32 stage) {
  Line("texture " + Hex(texture) + " " + std::to_string(stage));
  return 1;
}

u32 DeviceDrawFixture::VertexShader(u32 handle) {
  Line("vertex shader " + Hex(handle));
  return 1;
}

u32 DeviceDrawFixture::PixelShader(u32 handle) {
  Line("pixel shader " + Hex(handle));
  return 1;
}

// Three indices 0, 1, 2 with primitive 5 start the line as "draw 5 3: 0 1 2". The indices are read
// at the time of the call, so later changes to the index memory do not alter the line.
u32 DeviceDrawFixture::DrawIndexed(Env& g, u32 primitive, u32 count, u32 indices) {
  std::string text = "draw " + std::to_string(primitive) + " " + std::to_string(count) + ":";
  for (uint32_t i = 0; i < count; ++i) text += " " + std::to_string(g.Load<u16>(indices + 2 * i));
  // What the draw meets of the states the drawing writes straight into the wanted tables.
  const auto rs = [&](uint32_t state) { return Hex(g.Load<u32>(game::WantedRenderState(state))); };
  const auto ts = [&](uint32_t stage, uint32_t state) {
    return Hex(g.Load<u32>(game::WantedStageState(stage, state)));
  };
  // These states are written to memory without a call that a fake could log. Putting them on the
  // draw line makes two draws with the same indices but different states compare as different.
  text += " | s0 " + ts(0, game::kTssColourOp) + " " + ts(0, game::kTssColourArg1) + " " +
          ts(0, game::kTssColourArg2) + " s1 " + ts(1, game::kTssColourOp) + " " +
          ts(1, game::kTssColourArg1) + " " + ts(1, game::kTssColourArg2) + " tf " + rs(148) +
          " n " + rs(142);
  Line(text);
  return 1;
}

u32 DeviceDrawFixture::EngineState(u32 state, u32 value) {
  Line("engine state " + std::to_string(state) + " " + std::to_string(value));
  return 1;
}

// `at` is a byte offset, not an element number. With 16 bytes copied, 12 is the last offset that
// gives data; beyond it the result is 0, so a test should check `used` or the size before it
// trusts a zero. The copy through memcpy also allows unaligned offsets.
uint32_t ClusterCopy::Word(uint32_t at) const {
  uint32_t w = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

// Reads the word's bits as a float: 0x3F800000 gives 1. Out of range it gives 0, as Word does.
float ClusterCopy::Float(uint32_t at) const {
  const uint32_t w = Word(at);
  float f = 0;
  std::memcpy(&f, &w, 4);
  return f;
}

// Builds two definitions, two nodes, a packet and a pipeline that point at one another, then
// remembers the body's name for Run. Everything is cleared before it is filled in, so fields not
// set here are zero.
DeviceDrawFixture::Rig DeviceDrawFixture::MakeRig(uint32_t definition_record, const char* body) {
  const game::NodeDefinition d = env()[Guest<game::NodeDefinition>{definition_record}];
  for (uint32_t i = 0; i < game::NodeDefinition::kSize; i += 4)
    env().Store<u32>(definition_record + i, 0);
  d.name() = PlantString(body);
  d.body() = GuestFn<u32(u32, u32)>{SymbolNamed(body)};
  const Guest<game::NodeDefinition> sink = PlantRecord<game::NodeDefinition>();
  env()[sink].body() = GuestFn<u32(u32, u32)>{FakeMethod(&DeviceDrawFixture::Sink)};

  Rig rig;
  rig.pipeline = PlantRecord<game::Pipeline>().address;
  // The clusters follow the packet record in the same block, one for each slot.
  rig.packet = Allocate(game::Packet::kSize + game::Cluster::kSize * kRigSlots);
  for (uint32_t i = 0; i < game::Packet::kSize + game::Cluster::kSize * kRigSlots; i += 4)
    env().Store<u32>(rig.packet + i, 0);
  const uint32_t nodes = Allocate(2 * game::PipelineNode::kSize);
  for (uint32_t i = 0; i < 2 * game::PipelineNode::kSize; i += 4) env().Store<u32>(nodes + i, 0);
  rig.node = nodes;
  // Slot k maps to cluster k, so a test can use one number for both.
  const uint32_t map = Allocate(4 * kRigSlots);
  const uint32_t continuation = Allocate(4 * (kRigSlots + 1));
  const uint32_t references = Allocate(4 * kRigSlots);
  for (uint32_t k = 0; k < kRigSlots; ++k) {
    env().Store<u32>(map + 4 * k, k);
    const uint32_t info = Allocate(8);
    // Gives each slot a reference word of its own, 0x100 to 0x107, so that slots can be told
    // apart.
    env().Store<u32>(info, 0x100 + k);
    env().Store<u32>(info + 4, 0);
    env().Store<u32>(references + 4 * k, info);
  }
  for (uint32_t k = 0; k <= kRigSlots; ++k) env().Store<u32>(continuation + 4 * k, 0xFFFFFFFF);
  // Output 0 leads to node 1, the sink.
  const uint32_t outputs = Allocate(4);
  env().Store<u32>(outputs, 1);
  for (uint32_t n = 0; n < 2; ++n) {
    const game::PipelineNode r = env()[Guest<game::PipelineNode>{nodes + 40 * n}];
    r.definition() = n == 0 ? definition_record : sink.address;
    r.cluster_map() = map;
    r.continuation() = continuation;
    r.slot_references() = references;
    // The sink keeps the output count of 0 that the clearing left, so the packet goes no further
    // than there.
    if (n == 0) {
      r.output_count() = 1;
      r.outputs() = outputs;
    }
  }
  const game::Pipeline p = env()[Guest<game::Pipeline>{rig.pipeline}];
  p.node_count() = 2;
  p.nodes() = nodes;
  p.packet() = rig.packet;
  p.packet_state() = game::kPacketUnused;
  const game::Packet k = env()[Guest<game::Packet>{rig.packet}];
  k.slot_count() = kRigSlots;
  k.pipeline() = rig.pipeline;
  k.cluster_map() = map;
  k.continuation() = continuation;
  k.slot_references() = references;
  // One name serves the whole fixture: Run starts the body of the latest MakeRig, whichever rig it
  // is given. Only the pointer is kept, so the string has to outlive the runs.
  rig_body_ = body;
  return rig;
}

// Sets by hand the globals that the node body reads during a run. The packet is marked pending
// anew each time, so one rig can be run repeatedly.
uint32_t DeviceDrawFixture::Run(const Rig& rig, uint32_t object) {
  env().Store<u32>(game::kRunningPipeline, rig.pipeline);
  env().Store<u32>(game::kRunSucceeded, 1);
  env().Store<u32>(game::kRunParameters, object);
  env()[Guest<game::Pipeline>{rig.pipeline}].packet_state() = game::kPacketPending;
  return CallNamed(rig_body_, {rig.node, game::kRunParameters});
}

game::Cluster DeviceDrawFixture::ClusterOf(const Rig& rig, uint32_t index) {
  return env()[env()[Guest<game::Packet>{rig.packet}].cluster(index)];
}

// `used` counts elements, not bytes: 4 elements of stride 12 need 48 bytes at `data`. The
// allocated count is set equal to it, so the cluster has no spare room.
void DeviceDrawFixture::SetCluster(const Rig& rig, uint32_t index, uint32_t data, uint32_t stride,
                                   uint32_t used) {
  const game::Cluster c = ClusterOf(rig, index);
  c.flags() = game::kClusterValid | game::kClusterExternal | game::kClusterWritableInPlace;
  c.stride() = static_cast<u16>(stride);
  c.data() = data;
  c.current() = data;
  c.allocated() = used;
  c.used() = used;
}

// One byte per vertex, hence the stride of 1. `used` is passed separately from the number of bytes
// and must not exceed it.
void DeviceDrawFixture::SetSelection(const Rig& rig, uint32_t index,
                                     const std::vector<uint8_t>& bytes, uint32_t used) {
  const uint32_t at = Allocate(static_cast<uint32_t>(bytes.size()) + 4);
  for (size_t i = 0; i < bytes.size(); ++i)
    env().Store<u8>(at + static_cast<uint32_t>(i), bytes[i]);
  SetCluster(rig, index, at, 1, used);
}

// Finds the packet through the running pipeline, which Run has set, and not through its own
// arguments.
u32 DeviceDrawFixture::Sink(Env& g, u32 /*node*/, u32 /*data*/) {
  const Guest<game::Packet> packet{
      g[Guest<game::Pipeline>{g.Load<u32>(game::kRunningPipeline)}].packet()};
  SeenPacket p;
  for (uint32_t k = 0; k < kRigSlots; ++k) {
    const Guest<game::Cluster> at = game::PacketCluster(g, packet, k);
    // A slot without a cluster keeps its zeroed copy, so the others stay at their own index in the
    // array.
    if (!at) continue;
    const game::Cluster c = g[at];
    ClusterCopy& copy = p[k];
    copy.flags = c.flags();
    copy.stride = c.stride();
    copy.data = c.data();
    copy.used = c.used();
    copy.allocated = c.allocated();
    // The product is taken in 64 bits because it can pass 32: 0x10000000 elements of 16 bytes
    // would wrap to 0. The loop copies at most 65,536 bytes, so a wild count cannot make it run
    // on.
    const uint64_t bytes = uint64_t{copy.used} * copy.stride;
    for (uint64_t b = 0; copy.data != 0 && b < bytes && b < 0x10000; ++b)
      copy.bytes.push_back(g.Load<u8>(copy.data + static_cast<u32>(b)));
  }
  seen.push_back(p);
  return 1;
}

}  // namespace qv::testing
