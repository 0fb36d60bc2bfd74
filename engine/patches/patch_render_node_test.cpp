// The patch render node: the instance built for the level, reused, refreshed after the
// control points move and rebuilt when the level changes; its sizing by the patches' kinds,
// its failures, and the instance release.

#include "engine/patches/patch_render_node.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/patches/patch_links.h"
#include "engine/testing/patch_module_fixture.h"
#include "engine/worlds/geometry.h"
#include "symbols/engine/patches.h"
#include "symbols/engine/worlds.h"
#include "symbols/image.h"

namespace qv::patch_render_node_test {
namespace {

// Stands in for the SDK device and the engine callbacks: it counts the calls, keeps the created
// lengths and the drawn instances, and lets a test choose the level and the buffer capacity.
struct Device {
  uint32_t data = 0;
  uint32_t capacity = 0;
  std::vector<uint32_t> created;
  uint32_t locks = 0;
  uint32_t releases = 0;
  uint32_t lights = 0;
  int32_t level = 1;
  uint32_t levels_asked = 0;
  std::vector<uint32_t> drawn;
  u32 Create(u32 length) {
    created.push_back(length);
    // Handles are distinct and never 0, because 0 is the failure value; a length above the
    // capacity fails.
    return length <= capacity ? 0xB0000 + static_cast<uint32_t>(created.size()) : 0;
  }
  u32 Lock(u32, u32) {
    ++locks;
    // Every buffer locks to the same memory, so a rebuild overwrites the vertices of the instance
    // before it.
    return data;
  }
  u32 Release(u32) {
    ++releases;
    return 0;
  }
  u32 Transform(u32, u32) { return 0; }
  void Lights(u32) { ++lights; }
  u32 Level(u32, u32) {
    ++levels_asked;
    return static_cast<u32>(level);
  }
  void Draw(u32 instance, u32, u32, u32) { drawn.push_back(instance); }
};

constexpr uint32_t kBufferBytes = 0x4000;

class PatchRenderNode : public testing::PatchModuleFixture {
 protected:
  // Set in the constructor because that runs before SetUp.
  PatchRenderNode() { fake_mesh_geometry = false; }
  void RegisterPlugins() override {
    PatchModuleFixture::RegisterPlugins();
    device.capacity = kBufferBytes;
    FakeBatch batch(*this);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkCreateVertexBuffer.address, &device,
                                       &Device::Create);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkVertexBufferLock.address, &device,
                                       &Device::Lock);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkResourceRelease.address, &device,
                                       &Device::Release);
    FakeMethodAt<Convention::kStdcall>(sym::game::SdkDeviceSetTransform.address, &device,
                                       &Device::Transform);
    FakeMethodAt(sym::game::ModelPartApplyLights.address, &device, &Device::Lights);
    FakeMethodAt(sym::game::PatchDefaultLevelCallback.address, &device, &Device::Level);
    FakeMethodAt(sym::game::InstanceDraw.address, &device, &Device::Draw);
  }
  void SetUp() override {
    PatchModuleFixture::SetUp();
    device.data = Allocate(kBufferBytes + 64);
    // The fill makes a write past the expected vertex bytes visible: tests look for 0xEE just
    // after the last vertex.
    for (uint32_t k = 0; k < kBufferBytes + 64; ++k) env().Store<u8>(device.data + k, 0xEE);
    node_ = Allocate(32);
    const uint32_t node_private = Allocate(16);
    // A node reduced to what the draw reads: the private table pointer at 20 and, at 12 in that
    // table, the callback that PatchNodeSetUp would have stored.
    env().Store<u32>(node_ + 20, node_private);
    env().Store<u32>(node_private + 12, sym::game::InstanceDraw.address);
    parameters_ = Allocate(4);
  }
  // Q quads and T triangles over 20 points, all of one material.
  uint32_t Mesh(int32_t q, int32_t t, uint32_t format) {
    const uint32_t mesh = CallNamed(
        "game::PatchMeshCreate", {static_cast<uint32_t>(q), static_cast<uint32_t>(t), 20, format});
    material_ = CallNamed("game::MaterialCreate", {});
    const game::PatchMesh m = PatchModuleFixture::Mesh(mesh);
    for (int32_t p = 0; p < q; ++p) {
      // A quad record is 68 bytes: 16 point indices of 4 bytes and one more word. Each quad uses
      // points 0 to 15.
      for (uint32_t k = 0; k < 16; ++k) env().Store<u32>(m.quads() + 68 * p + 4 * k, k);
      CallNamed("game::PatchMeshSetQuadPatchMaterial", {mesh, static_cast<uint32_t>(p), material_});
    }
    for (int32_t p = 0; p < t; ++p) {
      // A triangle record is 44 bytes, with ten indices and one more word; each triangle uses
      // points 10 to 19.
      for (uint32_t k = 0; k < 10; ++k) env().Store<u32>(m.tris() + 44 * p + 4 * k, 10 + k);
      CallNamed("game::PatchMeshSetTriPatchMaterial", {mesh, static_cast<uint32_t>(p), material_});
    }
    if ((format & game::kPatchHasColours) != 0) {
      // Opaque white throughout, so the instance is not translucent unless a test lowers an alpha.
      for (uint32_t k = 0; k < 20; ++k) env().Store<u32>(m.colours() + 4 * k, 0xFFFFFFFFu);
    }
    return mesh;
  }
  uint32_t Part(uint32_t mesh) {
    geometry_ = CallNamed("game::PatchMeshGetGeometry", {mesh});
    CallNamed("game::PatchMeshUnlock", {mesh});
    const uint32_t part = NewPart();
    CallNamed("game::ModelPartSetPatchMesh", {part, mesh});
    CallNamed("game::ModelPartSetFrame", {part, NewFrame()});
    return part;
  }
  uint32_t Draw(uint32_t part) {
    env().Store<u32>(parameters_, part);
    return CallNamed("game::PatchRenderNode", {node_, parameters_});
  }
  void Release(uint32_t part, uint32_t mesh) {
    // The frame is read from the part before the part is destroyed. The arena is emptied last,
    // which gives back instances that are still cached.
    const uint32_t frame = env().Load<u32>(part + 4);
    CallNamed("game::ModelPartDestroy", {part});
    if (frame != 0) CallNamed("game::FrameDestroy", {frame});
    CallNamed("game::PatchMeshDestroy", {mesh});
    CallNamed("game::MaterialRelease", {material_});
    CallNamed("game::ResourceArenaFreeAll", {});
  }
  game::PatchInstance Instance(uint32_t data) { return env()[Guest<game::PatchInstance>{data}]; }
  game::PatchInstanceBatch Batch(uint32_t data, uint32_t i) {
    return env()[Guest<game::PatchInstanceBatch>{data + 40 + 28 * i}];
  }

  uint32_t node_ = 0, parameters_ = 0, material_ = 0, geometry_ = 0;

  Device device;
};

TEST_F(PatchRenderNode, BuildsTheInstanceReusesItRefreshesItAndRebuildsItForANewLevel) {
  // Normals, colours and two texture sets; one quad and one triangle patch.
  const uint32_t mesh = Mesh(1, 1, 0x00020007);
  const uint32_t part = Part(mesh);
  device.level = 3;
  ASSERT_EQ(Draw(part), 1u);
  // The stride is 12 + 12 + 4 + 2 * 8 = 44. At level 3 the quad has 4 * 4 = 16 vertices and the
  // triangle 4 + 3 + 2 + 1 = 10.
  ASSERT_EQ(device.created, (std::vector<uint32_t>{44 * (16 + 10)}));
  ASSERT_EQ(device.drawn.size(), 1u);
  const uint32_t data = device.drawn[0];
  const game::PatchInstance in = Instance(data);
  EXPECT_EQ(u32{in.primitive()}, 6u);
  EXPECT_EQ(s32{in.vertex_count()}, 26);
  EXPECT_EQ(s32{in.stride()}, 44);
  EXPECT_EQ(u32{in.translucent()}, 0u);
  EXPECT_EQ(u32{in.batches()}, data + 40);
  ASSERT_EQ(u16{in.batch_count()}, 1u);
  const game::PatchInstanceBatch b = Batch(data, 0);
  // Position 0x002, normals 0x010, colours 0x040 and two texture sets 0x200.
  EXPECT_EQ(u32{b.vertex_format()}, 0x252u);
  EXPECT_EQ(s32{b.vertex_count()}, 26);
  // The instance and one batch take 40 + 28 = 68 bytes, rounded up to 80 for the first index list.
  EXPECT_EQ(u32{b.indices()}, data + 80);
  EXPECT_EQ(u32{b.material()}, material_);
  EXPECT_EQ(env().Load<u32>(geometry_ + 100), data - 24);  // one target: cached in the geometry
  // The first byte after vertex 26 still holds the fill, so the builder stayed within the computed
  // size.
  EXPECT_EQ(env().Load<u8>(device.data + 44 * 26), 0xEEu);

  // The next frame reuses it.
  ASSERT_EQ(Draw(part), 1u);
  EXPECT_EQ(device.created.size(), 1u);
  EXPECT_EQ(device.drawn.back(), data);
  // Taken after the reuse, so the refresh below must account for exactly one more lock.
  const uint32_t locks = device.locks;

  // Moved control points: positions and normals rewritten in the same buffer.
  env()[Guest<game::Geometry>{geometry_}].lock() = 2;
  ASSERT_EQ(Draw(part), 1u);
  EXPECT_EQ(device.locks, locks + 1);
  EXPECT_EQ(u16{env()[Guest<game::Geometry>{geometry_}].lock()}, 0u);
  EXPECT_EQ(device.created.size(), 1u);

  // A new level: the old instance released, a new one built.
  device.level = 4;
  ASSERT_EQ(Draw(part), 1u);
  EXPECT_EQ(device.created.size(), 2u);
  EXPECT_EQ(device.releases, 1u);
  // Level 4 gives 5 * 5 = 25 vertices for the quad and 5 + 4 + 3 + 2 + 1 = 15 for the triangle.
  EXPECT_EQ(s32{Instance(device.drawn.back()).vertex_count()}, 25 + 15);
  // One call for each of the four draws, whether the instance was built, reused or refreshed.
  EXPECT_EQ(device.lights, 4u);
  Release(part, mesh);
  // Tearing down frees the second instance, and its buffer follows the first.
  EXPECT_EQ(device.releases, 2u);
}

TEST_F(PatchRenderNode, OneAlphaBelowOpaqueMakesTheInstanceTranslucent) {
  const uint32_t mesh = Mesh(1, 0, 0x00000005);
  // Lowers the alpha byte of point 7 by a single step, from 255 to 254, the smallest change that
  // must count.
  env().Store<u8>(PatchModuleFixture::Mesh(mesh).colours() + 4 * 7 + 3, 254);
  const uint32_t part = Part(mesh);
  ASSERT_EQ(Draw(part), 1u);
  ASSERT_EQ(device.drawn.size(), 1u);
  EXPECT_EQ(u32{Instance(device.drawn[0]).translucent()}, 1u);
  // Level 1 gives four corner vertices of 12 + 4 = 16 bytes.
  EXPECT_EQ(device.created, (std::vector<uint32_t>{16 * 4}));
  Release(part, mesh);
}

TEST_F(PatchRenderNode, TrianglePatchesWithoutTextureSetsAreSizedAsTheRectanglesTheyAreDrawnAs) {
  // No texture set marks the kinds, so both triangle patches are laid out as rectangles.
  const uint32_t mesh = Mesh(0, 2, 0x00000001);
  const uint32_t part = Part(mesh);
  device.level = 2;
  ASSERT_EQ(Draw(part), 1u);
  // Each patch gets 3 * 3 = 9 vertices of 12 bytes at level 2, where a triangle layout would have
  // 6. Sizing by the mesh's own triangle count would make the buffer too small.
  ASSERT_EQ(device.created, (std::vector<uint32_t>{12 * 2 * 9}));
  ASSERT_EQ(device.drawn.size(), 1u);
  EXPECT_EQ(s32{Instance(device.drawn[0]).vertex_count()}, 18);
  EXPECT_EQ(s32{Batch(device.drawn[0], 0).vertex_count()}, 18);
  EXPECT_EQ(env().Load<u8>(device.data + 12 * 18), 0xEEu);
  Release(part, mesh);
}

TEST_F(PatchRenderNode, FailuresDrawNothingAndKeepNothing) {
  const uint32_t mesh = Mesh(1, 0, 0x00000001);
  const uint32_t part = Part(mesh);
  // No vertex buffer.
  device.capacity = 0;
  EXPECT_EQ(Draw(part), 0u);
  EXPECT_EQ(device.releases, 0u);
  // No build record: the new buffer is given back.
  device.capacity = kBufferBytes;
  FailAllocation(1);
  EXPECT_EQ(Draw(part), 0u);
  EXPECT_EQ(device.releases, 1u);
  // The slot stays empty, so the next draw starts a fresh build.
  EXPECT_EQ(env().Load<u32>(geometry_ + 100), 0u);
  EXPECT_TRUE(device.drawn.empty());
  // Built; then a refresh without a record draws the instance as it is and keeps the bits.
  ASSERT_EQ(Draw(part), 1u);
  env()[Guest<game::Geometry>{geometry_}].lock() = 4;
  FailAllocation(1);
  ASSERT_EQ(Draw(part), 1u);
  // The bit survives the failed refresh, which lets a later draw try again.
  EXPECT_EQ(u16{env()[Guest<game::Geometry>{geometry_}].lock()}, 4u);
  // The built instance and the unrefreshed one were both drawn.
  EXPECT_EQ(device.drawn.size(), 2u);
  Release(part, mesh);
}

TEST_F(PatchRenderNode, AGeometryWithoutMeshesIsNotDrawnAndAsksForNoLevel) {
  const uint32_t mesh = Mesh(1, 0, 0x00000001);
  const uint32_t part = Part(mesh);
  const uint32_t header = env()[Guest<game::Geometry>{geometry_}].mesh_header();
  // The mesh count is the 16-bit word at offset 4 of the header. Zero must end the draw with 1
  // before the level callback is reached.
  env().Store<u16>(header + 4, 0);
  EXPECT_EQ(Draw(part), 1u);
  EXPECT_EQ(device.levels_asked, 0u);
  EXPECT_TRUE(device.created.empty());
  // Put back before the teardown, which destroys the geometry with its real count.
  env().Store<u16>(header + 4, 1);
  Release(part, mesh);
}

TEST_F(PatchRenderNode, TheReleaseGivesBackTheBufferOnce) {
  const uint32_t block = Allocate(64);
  // The buffer field is at 24 in the instance, which follows a 24-byte block header: 24 + 24 = 48.
  env().Store<u32>(block + 48, 0xB0001);
  CallNamed("game::PatchInstanceRelease", {block});
  // The first call zeroed the field, so this one finds nothing to release and the count stays at
  // one.
  CallNamed("game::PatchInstanceRelease", {block});
  EXPECT_EQ(device.releases, 1u);
  EXPECT_EQ(env().Load<u32>(block + 48), 0u);
}

}  // namespace
}  // namespace qv::patch_render_node_test
