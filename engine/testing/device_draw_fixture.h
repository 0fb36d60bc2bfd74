#pragma once
// The worlds fixture with the device drawing's image values planted (packed-normal scales,
// the byte-normal factor, the texture-coordinate registers, the scale tolerances, the
// attenuation constant, the platform word, the sector node's identity matrix and the two
// node definitions with their set-up and body entries) and recording fakes of the console
// library's vertex buffers and shaders, the Direct3D setters the drawing calls and the
// device layer's draw-side functions; the stream plugins' own functions in place of the
// worlds fixture's empty ones. Every device call is a line of `log`; vertex buffers
// are guest blocks whose data the lock returns.
// Packet nodes run on their own in a rig: a pipeline of two nodes, the node under test (its
// definition planted at its image record, its body the real entry) wired at output 0 to a
// sink that copies every cluster that reaches it, over a packet of eight slots whose local
// indexes map one to one. Clusters are set by hand (caller-owned data, written in place) or
// left to the node; the image's default normal and refresh table are planted.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/pipelines/pipeline_records.h"
#include "engine/testing/image_ledger.h"
#include "engine/testing/worlds_fixture.h"
#include "engine/worlds/mesh_instances.h"

namespace qv::testing {

constexpr float kNormalScaleXY = ledger::kNormalScaleXY;
constexpr float kNormalScaleZ = ledger::kNormalScaleZ;
constexpr float kByteNormalUnit = ledger::kByteNormalUnit;
constexpr float kScaleUpper = ledger::kScaleUpper;
constexpr float kScaleLower = ledger::kScaleLower;
constexpr float kAttenuationFactor = ledger::kAttenuationFactor;
constexpr uint32_t kTexCoordRegister[4] = {
    ledger::kTexCoordRegister[0], ledger::kTexCoordRegister[1], ledger::kTexCoordRegister[2],
    ledger::kTexCoordRegister[3]};
constexpr uint32_t kFirstShaderHandle = 0x500;
// The colours of the two materials of Geometry's triangles.
constexpr uint32_t kColourA = 0x80402010;  // bytes R 0x10, G 0x20, B 0x40, A 0x80
constexpr uint32_t kColourB = 0xFF0000FF;

constexpr uint32_t kRigSlots = 8;
constexpr std::array<float, 3> kDefaultNormal = {
    ledger::kDefaultNormal[0], ledger::kDefaultNormal[1], ledger::kDefaultNormal[2]};
// Lock flags 0 to 6: nothing, positions and normals (1 to 3), everything (4 to 6).
constexpr std::array<uint8_t, 7> kRefreshTable = {
    ledger::kRefreshTable[0], ledger::kRefreshTable[1], ledger::kRefreshTable[2],
    ledger::kRefreshTable[3], ledger::kRefreshTable[4], ledger::kRefreshTable[5],
    ledger::kRefreshTable[6]};

// A cluster as it reached the sink: its words and a copy of its used elements.
struct ClusterCopy {
  uint32_t flags = 0, stride = 0, data = 0, used = 0, allocated = 0;
  std::vector<uint8_t> bytes;
  uint32_t Word(uint32_t at) const;
  float Float(uint32_t at) const;
};
using SeenPacket = std::array<ClusterCopy, kRigSlots>;

// One mesh of a hand-made mesh header.
struct PlantedDrawMesh {
  std::vector<uint16_t> indices;
  uint32_t material = 0;
};

class DeviceDrawFixture : public WorldsFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A mesh header of `kind` and `serial` with the meshes' indices copied into the heap.
  uint32_t PlantHeader(uint32_t kind, uint16_t serial, const std::vector<PlantedDrawMesh>& meshes);
  game::InstanceHeader Instance(uint32_t header) {
    return env()[Guest<game::InstanceHeader>{header}];
  }
  game::InstanceMesh InstanceMeshAt(uint32_t header, uint32_t i) {
    return env()[Guest<game::InstanceMesh>{Instance(header).first_mesh() +
                                           game::InstanceMesh::kSize * i}];
  }
  // The data of a vertex buffer the fake made.
  uint32_t BufferData(uint32_t buffer) { return env().Load<u32>(buffer); }
  // A material of the colour, diffuse 0.5 and ambient 0.25.
  uint32_t Material(uint32_t colour);
  // Four vertices, triangles (0, 1, 2) of a material of kColourA and (1, 2, 3) of one of
  // kColourB, target t's coordinates 100 t + i, its mesh header built.
  uint32_t Geometry(uint32_t format, int32_t targets = 1);
  // A part at (1, 2, 3) with the geometry (a reference of its own), its frame synchronised.
  uint32_t Part(uint32_t geometry);
  // One run of the model-part render node (set up on a node of its own) on the part.
  uint32_t Run(uint32_t part);
  // A private record of four callbacks.
  uint32_t PlantPrivate(uint32_t instance, uint32_t update, uint32_t lighting, uint32_t render);
  // The log since the last call, cleared.
  std::vector<std::string> TakeLog();
  // Each mesh of a header as the colour of its material and its index count (a native
  // owner's indices are in its native data).
  std::vector<std::pair<uint32_t, uint32_t>> MeshColoursAndCounts(uint32_t header);
  // Checks that two draws logged the same lines but for the stream sources, whose buffers
  // differ.
  void ExpectSameDraws(const std::vector<std::string>& drawn,
                       const std::vector<std::string>& original);

  struct Rig {
    uint32_t pipeline = 0, packet = 0, node = 0;
  };
  // The node of the definition record with the named body, and the sink.
  Rig MakeRig(uint32_t definition_record, const char* body);
  // Runs the rig's node with `object` as the caller's data word, its packet pending.
  uint32_t Run(const Rig& rig, uint32_t object);
  game::Cluster ClusterOf(const Rig& rig, uint32_t index);
  // Caller-owned data the nodes write in place.
  void SetCluster(const Rig& rig, uint32_t index, uint32_t data, uint32_t stride, uint32_t used);
  // A vertex selection of `used` vertices over the bytes.
  void SetSelection(const Rig& rig, uint32_t index, const std::vector<uint8_t>& bytes,
                    uint32_t used);

  std::vector<std::string> log;
  uint32_t node = 0;
  // What the test made, destroyed when it ends: lights, parts, geometries (one reference
  // each), then worlds.
  std::vector<uint32_t> lights, parts, geometries, worlds;
  uint32_t buffers_made = 0;
  uint32_t shaders_made = 0;
  bool fail_buffers = false;
  bool fail_shaders = false;
  // The packets that reached a rig's sink.
  std::vector<SeenPacket> seen;

 private:
  void Line(const std::string& text);
  u32 CreateBuffer(Env& g, u32 length);
  u32 LockBuffer(Env& g, u32 buffer, u32 flags);
  u32 ReleaseResource(u32 resource);
  u32 CreateShader(Env& g, u32 declaration, u32 function, u32 handle, u32 usage);
  u32 DeleteShader(u32 handle);
  u32 SetStreamSource(u32 stream, u32 buffer, u32 stride);
  u32 SetTransform(Env& g, u32 state, u32 matrix);
  u32 SetMaterial(Env& g, u32 material);
  u32 SetLight(Env& g, u32 index, u32 light);
  u32 LightEnable(u32 index, u32 enable);
  u32 RenderStateGet(Env& g, u32 state, u32 out);
  u32 TextureForStage(u32 texture, u32 stage);
  u32 VertexShader(u32 handle);
  u32 PixelShader(u32 handle);
  u32 DrawIndexed(Env& g, u32 primitive, u32 count, u32 indices);
  u32 EngineState(u32 state, u32 value);
  u32 Sink(Env& g, u32 node, u32 data);

  const char* rig_body_ = nullptr;
};

}  // namespace qv::testing
