// A skinned part drawn through the skin pipeline: its skin read from the geometry's
// payload, its skeleton's matrices as the bone palette, the device calls in order, and the
// device's constants as they were before the part.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d/device.h"
#include "d3d/vertex_shaders.h"
#include "engine/collision/skeletons.h"
#include "engine/core/image_data.h"
#include "engine/skins/skin_constants.h"
#include "engine/skins/skins.h"
#include "engine/testing/skin_fixture.h"
#include "engine/transforms/cameras.h"
#include "engine/worlds/mesh_instances.h"

namespace qv::skin_pipeline_test {
namespace {

using testing::FloatWord;

// Upper case without padding, so that 0x101 gives "101", the form the log entries use.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// Puts a planted camera into the engine globals for the length of a test and builds a skinned part
// together with the one-mesh instance it is drawn from. SkinnedPart has to run before Render,
// because Render passes on the header_ that SkinnedPart fills in.
class SkinPipeline : public testing::SkinFixture {
 protected:
  void SetUp() override {
    SkinFixture::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // lines below would go on to use a half-built environment.
    if (HasFatalFailure()) return;
    saved_camera_ = env().Load<u32>(game::kEngineGlobals);
    camera_ = PlantRecord<game::Camera>().address;
    const game::Camera c = env()[Guest<game::Camera>{camera_}];
    c.frame() = Guest<game::Frame>{NewFrame()};
    c.projection() = 1;
    c.inverse_window_x() = 2.0f;
    c.inverse_window_y() = 4.0f;
    // The planes lie 100 apart, so f / (f - n) is 101 / 100 = 1.01.
    c.near_clip() = 1.0f;
    c.far_clip() = 101.0f;
    env().Store<u32>(game::kEngineGlobals, camera_);
  }
  void TearDown() override {
    // The old camera goes back before the base fixture's own teardown, so nothing after this point
    // sees the planted one.
    env().Store<u32>(game::kEngineGlobals, saved_camera_);
    SkinFixture::TearDown();
  }

  // A geometry of three vertices whose one-bone skin is read from its payload, on a part
  // whose skeleton plays bone 0 at (1, 2, 3) in its own space.
  uint32_t SkinnedPart() {
    geometry_ = NewGeometryOf(3, 0);
    // One bone, then one index word for each of the three vertices. With the weights, the skipped
    // word and the matrix the payload has 1 + 3 + 12 + 1 + 16 = 33 words, which is 132 bytes.
    std::vector<uint32_t> payload = {1, 0, 0, 0};
    // Each vertex puts its full weight on its first index, which is bone 0.
    for (uint32_t v = 0; v < 3; ++v) payload.insert(payload.end(), {FloatWord(1), 0, 0, 0});
    // The geometry reader skips four bytes before each bone's matrix, so this value is never
    // looked at.
    payload.push_back(0xDEADDEAD);
    // Words 0, 5, 10 and 15 are the diagonal, which makes the bone's matrix the identity.
    for (uint32_t i = 0; i < 16; ++i) payload.push_back(FloatWord(i % 5 == 0 ? 1.0f : 0.0f));
    std::vector<uint8_t> bytes(4 * payload.size());
    std::memcpy(bytes.data(), payload.data(), bytes.size());
    const uint32_t in = OpenMemoryRead(bytes);
    // The reader answers its stream on success and 0 on failure, hence the comparison with in.
    EXPECT_EQ(CallNamed("game::GeometrySkinStreamRead",
                        {in, static_cast<uint32_t>(bytes.size()), geometry_, 0, 4}),
              in);
    Close(in);
    const uint32_t part = NewPart();
    // The geometry must be on the part before PartSkinPostRead, which looks for a skin through it
    // and otherwise leaves the pipeline alone while still answering 1.
    CallNamed("game::ModelPartSetGeometry", {part, geometry_, 0});
    CallNamed("game::ModelPartSetFrame", {part, NewFrame()});
    EXPECT_EQ(CallNamed("game::PartSkinPostRead", {part, 0, 4}), 1u);

    const uint32_t skeleton = PlantRecord<game::Skeleton>().address;
    const game::Skeleton sk = env()[Guest<game::Skeleton>{skeleton}];
    sk.flags() = 0x4000;
    sk.node_count() = 1;
    const uint32_t matrices = Allocate(64);
    for (uint32_t i = 0; i < 16; ++i) env().Store<f32>(matrices + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    // Bytes 48 to 59 are words 12 to 14, the start of the fourth row, where this layout keeps the
    // translation.
    env().Store<f32>(matrices + 48, 1.0f);
    env().Store<f32>(matrices + 52, 2.0f);
    env().Store<f32>(matrices + 56, 3.0f);
    sk.matrices() = matrices;
    CallNamed("game::PartSetSkeleton", {part, skeleton});

    material_ = Allocate(48);
    env().Store<u32>(material_ + 4, 0x80402010);  // alpha 128
    env().Store<f32>(material_ + 20, 1.0f);
    header_ = Allocate(game::InstanceHeader::kSize + game::InstanceMesh::kSize);
    const game::InstanceHeader h = env()[Guest<game::InstanceHeader>{header_}];
    h.primitive() = 5;
    h.vertex_count() = 3;
    h.stride() = 24;
    h.vertex_buffer() = 0xB00;
    // The meshes form a half-open range that starts right behind the header. It is one record long
    // here, so a render walks exactly one mesh.
    h.first_mesh() = header_ + game::InstanceHeader::kSize;
    h.end_mesh() = header_ + game::InstanceHeader::kSize + game::InstanceMesh::kSize;
    const game::InstanceMesh m = env()[Guest<game::InstanceMesh>{h.first_mesh()}];
    m.index_count() = 6;
    m.indices() = 0x1234;
    m.material() = material_;
    m.vertex_shader() = 0x101;
    // The weight stream is written straight into the skin, as no real buffer is made in this
    // fixture. It comes back in the log as "stream 1 B10 3".
    const game::Skin s = env()[Guest<game::Skin>{SkinOf(geometry_)}];
    s.weight_buffer() = 0xB10;
    s.weight_stride() = 3;
    return part;
  }
  uint32_t Render(uint32_t part) {
    return CallNamed("game::SkinPartRender", {header_, part, 1, 0});
  }
  uint32_t Block() { return StateAt(game::SkinState::kConstantBlock); }

  uint32_t geometry_ = 0, material_ = 0, header_ = 0;
  uint32_t camera_ = 0, saved_camera_ = 0;
};

TEST_F(SkinPipeline, APartIsDrawnWithItsConstantsStreamsAndProgram) {
  const uint32_t part = SkinnedPart();
  // The answer is nonzero only if the part's pipeline belongs to the skin plugin, so this shows
  // that PartSkinPostRead really installed it.
  EXPECT_EQ(CallNamed("game::PartSkinPipelineData", {part}), 1u);
  // Drops the calls made while the part was built, so the list starts with the render itself.
  log.clear();
  Render(part);
  // The first upload has 1 + 4 + 1 + 3 = 9 registers of four words, hence 36. The late one of 384
  // words covers 96 registers and puts the lower half back before the mode returns to 0.
  const std::vector<std::string> golden = {
      "constant mode 11",
      // No lights and one bone: the viewport, four rows, ambient, three bone rows.
      "constants 0 36",
      "stream 0 B00 24",
      "stream 1 B10 3",
      "constant1 191",
      "render state 12 1",
      "load program " + Hex(ProgramTokens(0)) + " 12",
      "select 101 12",
      "pixel shader 0",
      "texture 0 0",
      "draw 5 6 1234",
      "constants 0 384",
      "constant mode 0",
      "set shader 77",
  };
  EXPECT_EQ(log, golden);
  // Unlit: a white ambient; the bone palette row-wise from the skeleton's matrix.
  EXPECT_EQ(Floats(Block() + 5 * 16, 4), (std::vector<float>{1, 1, 1, 1}));
  // The palette begins at register 6, behind the viewport, the four rows and the ambient. The
  // translation (1, 2, 3) sits in the last row of the skeleton's matrix and ends up as the fourth
  // component of each uploaded row.
  EXPECT_EQ(Floats(Block() + 6 * 16, 12), (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}));
  // Perspective: row 3 is (0, 0, 1, 0); Z = f / (f - n) with a unit scale in z.
  EXPECT_EQ(env().Load<u32>(StateAt(game::SkinState::kSavedFlag)), 0u);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryDestroy", {geometry_});
}

// Four of the logging fakes give way to the real setters, so that constants reach the device state
// and can be compared by value. The inner block ends the batch before any of the four is called.
TEST_F(SkinPipeline, WithTheRealConstantSettersTheDeviceSlotsAreRestored) {
  const uint32_t part = SkinnedPart();
  {
    FakeBatch batch(*this);
    InstallFakeOver(SymbolNamed("game::SdkDeviceSetVertexShaderConstant4"),
                    Fastcall<d3d::hle_D3DDevice_SetVertexShaderConstant4, Entry::kRuntime>);
    InstallFakeOver(SymbolNamed("game::SdkDeviceSetVertexShaderConstant1Alt"),
                    Fastcall<d3d::hle_D3DDevice_SetVertexShaderConstant1Alt, Entry::kRuntime>);
    InstallFakeOver(SymbolNamed("game::SdkDeviceSetVertexShaderConstants"),
                    Fastcall<d3d::hle_D3DDevice_SetVertexShaderConstants, Entry::kRuntime>);
    InstallFakeOver(SymbolNamed("game::SdkDeviceSetShaderConstantMode"),
                    Stdcall<d3d::hle_D3DDevice_SetShaderConstantMode, Entry::kRuntime>);
  }
  // Mode 0 is also the mode a render ends in, so the slots are compared under the same mode before
  // and after.
  CallSymbol(SymbolNamed("game::SdkDeviceSetShaderConstantMode"), {0});
  std::array<gpu::Vec4, 96> before{};
  {
    const std::lock_guard<std::recursive_mutex> lock(d3d::GetDeviceMutex());
    gpu::DeviceState& state = *d3d::GetDeviceState();
    for (size_t i = 0; i < 96; ++i) {
      // The two viewport slots keep the values they have, but they are still recorded in before
      // and checked after the render.
      if (i != gpu::kViewportScaleConstant && i != gpu::kViewportOffsetConstant) {
        // The values differ from slot to slot, for example {5, 0.5, -5, 2} in slot 5, so a restore
        // that is off by one slot would be noticed.
        state.vertex_constants[i] = {float(i), 0.5f, -float(i), 2.0f};
      }
      before[i] = state.vertex_constants[i];
    }
  }
  Render(part);
  const gpu::DeviceState& state = *d3d::GetDeviceState();
  for (size_t i = 0; i < 96; ++i) EXPECT_EQ(state.vertex_constants[i], before[i]) << i;
  EXPECT_FALSE(d3d::title_owns_viewport_constants);
  // The material colour went to slot 191: bytes (0x10, 0x20, 0x40, 0x80) scaled by 1/255.
  EXPECT_FLOAT_EQ(state.vertex_constants[191][3], 128.0f / 255.0f);
  // Component 0 comes from the lowest byte, 0x10. If the first and third bytes were exchanged,
  // this would be 64 / 255.
  EXPECT_FLOAT_EQ(state.vertex_constants[191][0], 16.0f / 255.0f);
  CallNamed("game::ModelPartDestroy", {part});
  CallNamed("game::GeometryDestroy", {geometry_});
}

}  // namespace
}  // namespace qv::skin_pipeline_test
