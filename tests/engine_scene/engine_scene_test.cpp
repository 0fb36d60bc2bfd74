// The engine's scene, booted unfaked and written and read back by its own writers and
// readers (engine/testing/engine_scene.h), drawn through the Vulkan backend on lavapipe with
// the validation layer on, over the program's own guest services: its pictures at two frames
// against their goldens (QV_GOLDEN_UPDATE=1 writes them), each object's colour in its place,
// the engine's error record empty and no guest block left when the engine is stopped.

#include "engine/testing/engine_scene.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/vulkan_guest.h"
#include "d3d/device.h"
#include "d3d/draws.h"
#include "engine/core/errors.h"
#include "gpu/vulkan/shell_services.h"
#include "gpu/vulkan/testing/vk_fixture.h"
#include "gpu/vulkan/testing/vk_guest_fixture.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::engine_scene_test {
namespace {

class EngineSceneOnVulkan : public testing::EngineScene {
 protected:
  void SetUp() override {
    gpu::testing::SetUpVkStage({}, server_, window_, data_);
    if (HasFatalFailure()) return;
    EngineScene::SetUp();
  }
  void TearDown() override {
    EngineScene::TearDown();
    gpu::InstallVulkanBackend({});
    gpu::testing::TearDownVkStage(window_, data_);
  }
  void InstallBackend() override {
    gpu::VkShellServices services;
    services.guest = app::VulkanGuestServices();
    gpu::InstallVulkanBackend(services);
  }

  // The colour target the frame drew into, in B, G, R, A pixels of 640 x 480.
  std::vector<uint32_t> Picture() {
    auto* backend = static_cast<gpu::VkBackend*>(d3d::CurrentBackend().get());
    gpu::VkTarget* target = backend->FindTarget(d3d::GetDeviceState()->color_target, false);
    if (target == nullptr) {
      ADD_FAILURE() << "no colour target";
      return {};
    }
    EXPECT_EQ(target->drawn_width, 640u);
    EXPECT_EQ(target->drawn_height, 480u);
    const std::vector<uint8_t> bytes =
        gpu::testing::ReadImage(*backend, target->image, &target->layout, VK_IMAGE_ASPECT_COLOR_BIT,
                                target->drawn_width, target->drawn_height, 4);
    std::vector<uint32_t> pixels(bytes.size() / 4);
    if (!bytes.empty()) std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
  }

  platform::testing::XvfbServer server_;
  platform::Window* window_ = nullptr;
  std::filesystem::path data_;
};

struct Rgb {
  int r, g, b;
};
Rgb At(const std::vector<uint32_t>& picture, uint32_t x, uint32_t y) {
  const uint32_t p = picture[640 * y + x];
  return {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
          static_cast<int>(p & 0xFF)};
}
bool Near(Rgb c, Rgb expected) {
  return std::abs(c.r - expected.r) <= 2 && std::abs(c.g - expected.g) <= 2 &&
         std::abs(c.b - expected.b) <= 2;
}
// One channel well above the two others.
bool Dominant(Rgb c, int Rgb::*channel) {
  int highest_other = 0;
  for (int Rgb::*other : {&Rgb::r, &Rgb::g, &Rgb::b}) {
    if (other != channel) highest_other = std::max(highest_other, c.*other);
  }
  return c.*channel >= 96 && c.*channel - highest_other >= 64;
}
bool Grey(Rgb c) {
  return c.r >= 64 && std::abs(c.r - c.g) <= 32 && std::abs(c.g - c.b) <= 48;
}

TEST_F(EngineSceneOnVulkan, TheSceneReachesTheScreenAsItsGoldenPicturesAtTwoFrames) {
  ASSERT_NE(dynamic_cast<gpu::VkBackend*>(d3d::CurrentBackend().get()), nullptr);
  BuildScene();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::vector<uint32_t>> pictures;
  for (uint32_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    DrawSceneFrame(f, [&] {
      if (f != 1) pictures.push_back(Picture());
    });
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_EQ(pictures.size(), 2u);
  ASSERT_EQ(pictures[0].size(), 640u * 480u);
  gpu::testing::ExpectGoldenIn(QV_SCENE_GOLDEN, "engine_scene_frame_0", pictures[0], 640, 480, 2);
  gpu::testing::ExpectGoldenIn(QV_SCENE_GOLDEN, "engine_scene_frame_2", pictures[1], 640, 480, 2);

  // Each object's colour where it stands in each picture: the sky the clear colour, the
  // overlay's yellow band across the top, the white text at its pen, the yellow billboards,
  // the red and the blue model (which moves in as the camera moves back and the red one
  // rises), the lit grey floor; the culled green model nowhere.
  const Rgb sky{kClearColour[0], kClearColour[1], kClearColour[2]};
  const Rgb yellow{255, 255, 0}, white{255, 255, 255};
  const struct {
    const char* what;
    uint32_t x[2], y[2];
    std::function<bool(Rgb)> fits;
  } places[] = {
      {"sky", {320, 320}, {120, 120}, [&](Rgb c) { return Near(c, sky); }},
      {"overlay", {320, 320}, {20, 20}, [&](Rgb c) { return Near(c, yellow); }},
      {"text", {60, 60}, {44, 44}, [&](Rgb c) { return Near(c, white); }},
      {"billboard", {266, 270}, {209, 212}, [&](Rgb c) { return Near(c, yellow); }},
      {"billboard", {373, 368}, {209, 212}, [&](Rgb c) { return Near(c, yellow); }},
      {"red model", {512, 480}, {245, 225}, [](Rgb c) { return Dominant(c, &Rgb::r); }},
      {"blue model", {200, 213}, {255, 255}, [](Rgb c) { return Dominant(c, &Rgb::b); }},
      {"floor", {320, 320}, {400, 400}, Grey},
  };
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    for (const auto& place : places) {
      const Rgb c = At(pictures[i], place.x[i], place.y[i]);
      EXPECT_TRUE(place.fits(c)) << place.what << " at " << place.x[i] << ", " << place.y[i] << ": "
                                 << c.r << ", " << c.g << ", " << c.b;
    }
    uint32_t green = 0;
    for (uint32_t y = 0; y < 480; ++y) {
      for (uint32_t x = 0; x < 640; ++x) green += Dominant(At(pictures[i], x, y), &Rgb::g) ? 1 : 0;
    }
    EXPECT_EQ(green, 0u) << "nothing green: the model behind the camera stays out of sight";
  }
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, game::kNoError}));
  DestroyScene();
}

}  // namespace
}  // namespace qv::engine_scene_test
