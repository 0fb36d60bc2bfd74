/*
 * Builds a camera by hand on the booted engine, opens the 2-D path layer and matrix stack on it
 * when a test asks, and converts between guest path chains and host vertex lists. The camera
 * record needs the frame, the raster and the end-update fake, so those are made first. Teardown
 * closes the library if it is still open, then destroys the frame, and takes the engine down last.
 */
#include "engine/testing/two_d_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/image_data.h"
#include "engine/fonts/module_2d.h"
#include "engine/pictures/raster.h"
#include "engine/transforms/cameras.h"

namespace qv::testing {

u32 TwoDFixture::EndUpdate(u32 /*camera*/) {
  ++end_updates;
  return 0x5A5A;
}

void TwoDFixture::SetUp() {
  BootedEngineFixture::SetUp();
  PlantImageData(LedgerData({game::kFloatZero.address, game::kFloatOne.address,
                             game::kFloatHalf.address, game::k2DFarCorner, game::kRoundCornerFactor,
                             game::kOvalOuterFactor, game::kOvalInnerFactor}));
  {
    FakeBatch batch(*this);
    end_update = FakeMethod(&TwoDFixture::EndUpdate);
  }
  frame = CallNamed("game::FrameCreate", {});
  ASSERT_NE(frame, 0u);
  raster = Allocate(game::Raster::kSize);
  const game::Raster r = env()[Guest<game::Raster>{raster}];
  r.width() = 640;
  r.height() = 480;
  camera = Allocate(game::Camera::kSize);
  const game::Camera c = env()[Guest<game::Camera>{camera}];
  c.frame() = Guest<game::Frame>{frame};
  c.end_update() = GuestFn<u32(u32)>{end_update};
  c.raster() = raster;
  SetCamera(1.0f, 0.75f);
}

void TwoDFixture::TearDown() {
  if (opened) Close();
  if (frame) CallNamed("game::FrameDestroy", {frame});
  BootedEngineFixture::TearDown();
}

void TwoDFixture::SetCamera(float window_x, float window_y, uint32_t projection) {
  const game::Camera c = env()[Guest<game::Camera>{camera}];
  c.projection() = projection;
  c.window_x() = window_x;
  c.window_y() = window_y;
}

void TwoDFixture::Open() {
  EXPECT_EQ(CallNamed("game::PathModuleOpen", {}), 1u);
  EXPECT_EQ(CallNamed("game::CtmStackOpen", {}), 1u);
  EXPECT_EQ(CallNamed("game::Set2DCamera", {camera}), 1u);
  opened = true;
}

void TwoDFixture::Close() {
  // The reverse of the order in Open; clearing the flag keeps TearDown from closing again.
  CallNamed("game::CtmStackClose", {});
  CallNamed("game::PathModuleClose", {});
  opened = false;
}

std::vector<HostVertex> TwoDFixture::VerticesOf(uint32_t node) {
  const game::VertexSpan v = game::Vertices(env(), Guest<game::Path>{node});
  std::vector<HostVertex> out(v.count);
  for (uint32_t i = 0; i < v.count; ++i) {
    // A vertex is copied as six raw words, so HostVertex must match the guest's 24-byte layout;
    // copying bits also keeps the floats exact.
    for (uint32_t w = 0; w < 6; ++w) {
      const uint32_t word = env().Load<u32>(v.At(i).address + 4 * w);
      std::memcpy(reinterpret_cast<char*>(&out[i]) + 4 * w, &word, 4);
    }
  }
  return out;
}

std::vector<uint32_t> TwoDFixture::Chain(uint32_t path) {
  std::vector<uint32_t> nodes;
  // The walk ends at a zero link, so a path of 0 gives an empty list.
  for (uint32_t n = path; n != 0; n = Node(n).next().Get().address) nodes.push_back(n);
  return nodes;
}

std::vector<std::vector<HostVertex>> TwoDFixture::SubPaths(uint32_t path) {
  std::vector<std::vector<HostVertex>> out;
  for (uint32_t n : Chain(path)) out.push_back(VerticesOf(n));
  return out;
}

uint32_t TwoDFixture::PlantPath(const std::vector<std::vector<HostVertex>>& sub_paths) {
  // The head exists before any sub-path is seen, so an empty list still returns one path without
  // vertices. With three sub-paths the first fills the head, and two new nodes are linked behind
  // it.
  const uint32_t head = NewPath();
  uint32_t last = 0;
  for (const auto& vertices : sub_paths) {
    uint32_t node = head;
    if (last != 0) {
      node = NewPath();
      Node(last).next() = Guest<game::Path>{node};
    }
    const uint32_t array = Node(node).vertices();
    for (const HostVertex& v : vertices) {
      const uint32_t at = CallNamed("game::GrowArrayAppend", {array});
      // Each vertex is written straight to the address its append returned, before the next append
      // can change the array.
      std::memcpy(mem + at, &v, sizeof v);
    }
    last = node;
  }
  return head;
}

std::vector<float> TwoDFixture::Floats(uint32_t at, uint32_t count) {
  std::vector<float> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(env().Load<f32>(at + 4 * i));
  return out;
}

}  // namespace qv::testing
