// The present's menu step under Wine: the menu heap's slots, the frame-rate counter's window,
// fake draw data drawn by our renderer into the back buffer, and the HDR layer.

#include "gpu/d3d12/menu_layer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/settings/settings.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/testing/backend_fixture.h"
#include "gpu/d3d12/testing/golden_picture.h"
#include "gpu/d3d12/testing/pass_texts.h"
#include "gpu/d3d12/testing/present_fixture.h"

namespace qv::gpu::menu_layer_test {
namespace {

using testing::D3D12Fixture;

using D3D12MenuSlots = D3D12Fixture;

TEST_F(D3D12MenuSlots, SlotsAreTakenLowestFirstAndFreedOnlyInsideTheHeap) {
  ASSERT_TRUE(StartBackend()) << log_->Text();
  D3D12MenuInit& init = Backend().MenuInit();
  ASSERT_EQ(init.heap, Backend().MenuHeap());
  ASSERT_EQ(init.user_data, &Backend());
  // The distance between descriptors depends on the device, so slots are worked out from it and
  // never assumed.
  const UINT step =
      Backend().Device()->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
  const SIZE_T cpu_start = init.heap->GetCPUDescriptorHandleForHeapStart().ptr;
  const UINT64 gpu_start = init.heap->GetGPUDescriptorHandleForHeapStart().ptr;
  // Takes one slot, checks that the CPU and GPU handles point to the same one, and returns its
  // number.
  const auto take = [&] {
    D3D12_CPU_DESCRIPTOR_HANDLE cpu{};
    D3D12_GPU_DESCRIPTOR_HANDLE gpu{};
    init.alloc(&init, &cpu, &gpu);
    EXPECT_EQ((gpu.ptr - gpu_start) / step, (cpu.ptr - cpu_start) / step);
    return static_cast<uint32_t>((cpu.ptr - cpu_start) / step);
  };
  // The slot is signed so that -1 gives a handle just below the heap's start.
  const auto give_back = [&](int64_t slot) {
    const D3D12_CPU_DESCRIPTOR_HANDLE cpu{static_cast<SIZE_T>(cpu_start + slot * step)};
    const D3D12_GPU_DESCRIPTOR_HANDLE gpu{static_cast<UINT64>(gpu_start + slot * step)};
    init.free(&init, cpu, gpu);
  };
  EXPECT_EQ(take(), 0u);
  EXPECT_EQ(take(), 1u);
  give_back(0);
  // Slot 1 is still taken and 2 is free, yet the freed slot 0 comes first: the search starts at
  // the bottom.
  EXPECT_EQ(take(), 0u);
  // Outside the 16 slots: past the end and before the start.
  const auto used = Backend().MenuSlotsUsed();
  give_back(kMenuHeapDescriptors);
  give_back(-1);
  EXPECT_EQ(Backend().MenuSlotsUsed(), used);
  // Slots 0 and 1 are held, so this fills the heap to its last descriptor.
  for (uint32_t slot = 2; slot < kMenuHeapDescriptors; ++slot) EXPECT_EQ(take(), slot);
  // A seventeenth: slot 0 again, the heap does not grow.
  EXPECT_EQ(take(), 0u);
}

// Both functions work on plain values, so no backend is started.
TEST(D3D12MenuCounter, TheWindowSitsAtTheMarginFromTheTopRightCorner) {
  struct Case {
    D3D12MenuViewport viewport;
    float margin;
  };
  // 2160 / 120 = 18 and 1200 / 120 = 10; 720 and 480 give 6 and 4, which are raised to 8. The
  // third viewport is not at the origin, so it shows that its offset is added.
  const Case cases[] = {
      {{0, 0, 3840, 2160}, 18},
      {{0, 0, 1280, 720}, 8},
      {{100, 50, 640, 480}, 8},
      {{0, 0, 1920, 1200}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewport.height);
    EXPECT_FLOAT_EQ(CounterMargin(c.viewport.height), c.margin);
    const D3D12MenuWindow window = CounterWindow(c.viewport, 59.6, 1.5f);
    EXPECT_FLOAT_EQ(window.x, c.viewport.x + c.viewport.width - c.margin);
    EXPECT_FLOAT_EQ(window.y, c.viewport.y + c.margin);
    EXPECT_EQ(window.text, "60 fps");
    EXPECT_STREQ(window.name, "##fps");
    EXPECT_FLOAT_EQ(window.pivot_x, 1.0f);
    EXPECT_FLOAT_EQ(window.pivot_y, 0.0f);
    EXPECT_FLOAT_EQ(window.background_alpha, 0.45f);
    EXPECT_FLOAT_EQ(window.font_scale, 1.5f);
    // All nine flags, bits 0 to 8.
    EXPECT_EQ(window.flags, 0x1FFu);
  }
}

// What the menu slots saw, and the draw data they hand over.
struct MenuRecord {
  std::vector<std::string> calls;
  std::vector<D3D12MenuWindow> windows;
  std::vector<double> fps;
  uint64_t font = 0;
  // What the render slot returns; null stands for a menu without a frame.
  const D3D12MenuDrawData* data = nullptr;
};
// The service lambdas capture nothing, so they reach the record through this global. SetUp clears
// it for each test.
MenuRecord g_menu;

// A 2 x 2 white font.
constexpr uint8_t kFont[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                               255, 255, 255, 255, 255, 255, 255, 255};

// Two whole-screen quads of one list: opaque red clipped to the left half, then green at half
// alpha (its vertices from 4 on) clipped to a rectangle on the right.
constexpr uint32_t kRed = 0xFF0000FFu, kGreenHalf = 0x8000FF00u;
// Corners run clockwise from the top left, four to a quad. The colour's lowest byte is red, so
// kRed is 0xFF0000FF.
const D3D12MenuVertex kVertices[8] = {
    {0, 0, 0, 0, kRed},           {320, 0, 1, 0, kRed},       {320, 240, 1, 1, kRed},
    {0, 240, 0, 1, kRed},         {0, 0, 0, 0, kGreenHalf},   {320, 0, 1, 0, kGreenHalf},
    {320, 240, 1, 1, kGreenHalf}, {0, 240, 0, 1, kGreenHalf},
};
// Both quads use indices 0 to 3; the second reaches vertices 4 to 7 only through its command's
// vertex offset.
const uint16_t kIndices[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
// Clip, texture, index count, index offset, vertex offset: the second command starts at index 6
// and vertex 4. Ignoring its vertex offset would draw red on the right.
const D3D12MenuCommand kCommands[2] = {
    {{0, 0, 160, 240}, 0, 6, 0, 0},
    {{200, 40, 300, 120}, 0, 6, 6, 4},
};
const D3D12MenuDrawList kList{kVertices, 8, kIndices, 12, kCommands, 2};
const D3D12MenuDrawData kDrawn{0, 0, 320, 240, &kList, 1};
const D3D12MenuDrawList kEmptyList{};
// One list without vertices: the data is not null, so this reaches the vertex count test in
// DrawMenu.
const D3D12MenuDrawData kNothing{0, 0, 320, 240, &kEmptyList, 1};

// Answers in place of the screen query, so HDR output can be tested without an HDR screen.
bool ScreenWithHdr(HWND, float* peak) {
  *peak = 1000.0f;
  return true;
}

class D3D12Menu : public testing::D3D12PresentFixture {
 protected:
  void SetUp() override {
    D3D12PresentFixture::SetUp();
    // Wine draws nothing that samples: the font's white is left out.
    pass_texts_.menu = testing::kTestMenu;
    // The record outlives a test, so calls and windows of the one before must go.
    g_menu = MenuRecord{};
    g_menu.data = &kDrawn;
    D3D12MenuServices& menu = services_.menu;
    menu.begin_frame = [] { g_menu.calls.push_back("begin"); };
    menu.draw = [](double fps) {
      g_menu.calls.push_back("draw");
      g_menu.fps.push_back(fps);
    };
    // Not the 1.0 that DrawMenu uses without this slot, so a scale of 2 proves it was asked.
    menu.overlay_scale = [] { return 2.0f; };
    menu.text_window = [](const D3D12MenuWindow& window) {
      g_menu.calls.push_back("window");
      g_menu.windows.push_back(window);
    };
    // Reads the pointer at each call, so a test can change the draw data between two presents.
    menu.render = [] {
      g_menu.calls.push_back("render");
      return g_menu.data;
    };
    menu.font_pixels = [](const uint8_t** rgba, uint32_t* width, uint32_t* height) {
      *rgba = kFont;
      *width = *height = 2;
      return true;
    };
    menu.set_font_texture = [](uint64_t texture) { g_menu.font = texture; };
    // Comes last, once every slot is filled in.
    InstallD3D12Backend(services_);
  }

  // The B8G8R8A8 pixel at (x, y) of rows of the swap chain's width.
  static uint32_t At(const std::vector<uint8_t>& rows, uint32_t x, uint32_t y) {
    uint32_t pixel = 0;
    // On a little-endian machine the bytes B, G, R, A read as 0xAARRGGBB, so opaque red is
    // 0xFFFF0000.
    std::memcpy(&pixel, &rows[(size_t{y} * 320 + x) * 4], 4);
    return pixel;
  }
  // Call after Start(), since it works on the running backend.
  void TurnHdrOn() {
    Backend().SetScreenHdrForTest(&ScreenWithHdr);
    settings::Get().graphics_hdr = true;
  }
};

TEST_F(D3D12Menu, TheFirstFrameMakesTheFontInTheFirstSlot) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Backend().MenuRenderer().started());
  // Starting the renderer makes no font and takes no slot; the first present does both.
  EXPECT_EQ(Backend().MenuRenderer().Font(), nullptr);
  EXPECT_FALSE(Backend().MenuSlotsUsed()[0]);
  Backend().Present(nullptr);
  ASSERT_NE(Backend().MenuRenderer().Font(), nullptr);
  // The first slot's handle is the heap's start.
  EXPECT_EQ(g_menu.font, Backend().MenuHeap()->GetGPUDescriptorHandleForHeapStart().ptr);
  EXPECT_TRUE(Backend().MenuSlotsUsed()[0]);
  EXPECT_FALSE(Backend().MenuSlotsUsed()[1]);
}

TEST_F(D3D12Menu, TheCounterIsAskedForOnlyWithTheSettingAndAValueAboveZero) {
  struct Case {
    bool setting;
    double fps;
    size_t windows;
  };
  // A rate of 0 means none has been measured yet, so even with the setting on no counter is asked
  // for.
  const Case cases[] = {{true, 0.0, 0}, {true, 59.6, 1}, {false, 59.6, 0}};
  ASSERT_TRUE(Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.setting << " " << c.fps);
    g_menu.calls.clear();
    g_menu.windows.clear();
    settings::Get().display_show_fps = c.setting;
    Backend().SetFpsForTest(c.fps);
    Backend().Present(nullptr);
    ASSERT_EQ(g_menu.windows.size(), c.windows);
    std::vector<std::string> calls = {"begin", "draw", "render"};
    // The counter's window belongs between draw and render; after render it would miss this frame.
    if (c.windows == 1) calls.insert(calls.begin() + 2, "window");
    EXPECT_EQ(g_menu.calls, calls);
    // The menu's own draw gets the rate in every case, also when the counter is off.
    EXPECT_EQ(g_menu.fps.back(), c.fps);
  }
  // Without a viewport slot: the swap chain's 320 x 240 at (0, 0), the overlay's scale.
  settings::Get().display_show_fps = true;
  Backend().SetFpsForTest(30.0);
  g_menu.windows.clear();
  Backend().Present(nullptr);
  ASSERT_EQ(g_menu.windows.size(), 1u);
  // 240 / 120 = 2 is raised to a margin of 8, so x is 320 - 8 = 312.
  EXPECT_FLOAT_EQ(g_menu.windows[0].x, 312.0f);
  EXPECT_FLOAT_EQ(g_menu.windows[0].y, 8.0f);
  EXPECT_FLOAT_EQ(g_menu.windows[0].font_scale, 2.0f);
  EXPECT_EQ(g_menu.windows[0].text, "30 fps");
  // The menu's own viewport.
  services_.menu.main_viewport = [](D3D12MenuViewport* viewport) {
    *viewport = {10, 20, 3840, 2160};
  };
  // Installs the services again so that the backend gets the added viewport slot.
  InstallD3D12Backend(services_);
  Backend().Present(nullptr);
  // The list was not cleared in between, so the new window is the second.
  ASSERT_EQ(g_menu.windows.size(), 2u);
  // The margin follows the menu's viewport, 2160 / 120 = 18, and not the 240 lines of the swap
  // chain.
  EXPECT_FLOAT_EQ(g_menu.windows[1].x, 10.0f + 3840.0f - 18.0f);
  EXPECT_FLOAT_EQ(g_menu.windows[1].y, 20.0f + 18.0f);
}

void ExpectTheGolden(const std::vector<uint8_t>& pixels) {
  // Stops here on a wrong size, because the spots below index straight into the pixels.
  ASSERT_EQ(pixels.size(), size_t{320} * 240 * 4);
  struct Spot {
    uint32_t x, y, bgra;
  };
  // Pairs on both sides of the clip edges: left and top belong to the rectangle, right and bottom
  // do not, so x 159 is red and 160 is not. Half-alpha green over black gives 0x80 in green.
  const Spot spots[] = {{0, 0, 0xFFFF0000u},     {159, 239, 0xFFFF0000u}, {160, 0, 0xFF000000u},
                        {200, 40, 0xFF008000u},  {299, 119, 0xFF008000u}, {300, 119, 0xFF000000u},
                        {250, 120, 0xFF000000u}, {199, 80, 0xFF000000u}};
  for (const Spot& spot : spots) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, &pixels[(size_t{spot.y} * 320 + spot.x) * 4], 4);
    EXPECT_EQ(pixel, spot.bgra) << spot.x << "," << spot.y;
  }
  EXPECT_TRUE(testing::MatchesGolden("menu_draw_data", 320, 240, pixels, 1));
}

TEST_F(D3D12Menu, FakeDrawDataOfTwoClippedCommandsEqualsItsGolden) {
  ASSERT_TRUE(Start());
  Backend().Present(nullptr);
  ExpectTheGolden(BackBufferPixels());
  // Without HDR output no layer and no slot.
  EXPECT_EQ(Backend().MenuLayer(), nullptr);
  EXPECT_EQ(Backend().MenuLayerSlot(), ~0u);
}

// Needs a Windows machine: the renderer's own text samples the font, white here.
TEST_F(D3D12Menu, TheRenderersOwnTextWithAWhiteFontDrawsTheSameGolden) {
  // Must come before Start(), while the texts can still be changed.
  pass_texts_.menu = nullptr;
  ASSERT_TRUE(Start());
  Backend().Present(nullptr);
  ExpectTheGolden(BackBufferPixels());
}

TEST_F(D3D12Menu, WithHdrOutputTheLayerIsMadeOnlyWhenThereIsSomethingToDraw) {
  ASSERT_TRUE(Start());
  TurnHdrOn();
  // Counted after the start, so only the layer can change it from here on.
  const size_t free_slots = Backend().FreeRtvSlots().size();
  // An empty list and then a null pointer: both make DrawMenu return before it asks for a layer,
  // so no slot may be taken.
  g_menu.data = &kNothing;
  Backend().Present(nullptr);
  ASSERT_TRUE(Backend().HdrOutput());
  EXPECT_EQ(Backend().MenuLayer(), nullptr);
  EXPECT_EQ(Backend().MenuLayerSlot(), ~0u);
  g_menu.data = nullptr;
  Backend().Present(nullptr);
  EXPECT_EQ(Backend().MenuLayer(), nullptr);
  EXPECT_EQ(Backend().FreeRtvSlots().size(), free_slots);

  g_menu.data = &kDrawn;
  // MenuLayerReady takes its slot from the back of the free list, so the expected one is read
  // before the present.
  const uint32_t slot = Backend().FreeRtvSlots().back();
  Backend().Present(nullptr);
  ASSERT_NE(Backend().MenuLayer(), nullptr);
  EXPECT_EQ(Backend().MenuLayerSlot(), slot);
  EXPECT_EQ(Backend().FreeRtvSlots().size(), free_slots - 1);
  EXPECT_EQ(Backend().MenuLayer()->GetDesc().Format, DXGI_FORMAT_B8G8R8A8_UNORM);
  EXPECT_EQ(Backend().MenuLayer()->GetDesc().Width, 320u);
  // The layer went over the picture through the blended picture pass into the HDR format.
  EXPECT_EQ(*Backend().MenuLayerState(), D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
  EXPECT_TRUE(Backend().HasUtilityPipeline(uint64_t{1} << 32 | kFormatRgba16f));
  // Premultiplied: the half-alpha green is half green with half alpha.
  const std::vector<uint8_t> layer =
      testing::ReadPixels(Backend(), Backend().MenuLayer(), Backend().MenuLayerState());
  // Opaque red is unchanged by premultiplying.
  EXPECT_EQ(At(layer, 10, 10), 0xFFFF0000u);
  // Alpha 0x80 is 128 of 255, so full green is stored as 128, again 0x80.
  EXPECT_EQ(At(layer, 250, 80), 0x80008000u);
  // y 200 lies below the second clip's bottom edge at 120, so the transparent clear shows.
  EXPECT_EQ(At(layer, 250, 200), 0x00000000u);
  // The slot stays with the layer.
  ID3D12Resource* made = Backend().MenuLayer();
  Backend().Present(nullptr);
  // The window's size has not changed, so the second present clears and reuses the same resource.
  EXPECT_EQ(Backend().MenuLayer(), made);
  EXPECT_EQ(Backend().FreeRtvSlots().size(), free_slots - 1);
  EXPECT_FALSE(log_->Has("the menu's layer for HDR could not be made"));
}

TEST_F(D3D12Menu, ALayerThatCannotBeMadeLogsOnceAndTheMenuIsDrawnStraight) {
  ASSERT_TRUE(Start());
  TurnHdrOn();
  // With no free slot the layer's slot stays ~0u, and MenuLayerReady gives up before it creates a
  // texture.
  Backend().TakeAllRtvSlotsForTest();
  Backend().Present(nullptr);
  // The second present tries and fails again, which shows that the line is written once and not
  // per present.
  Backend().Present(nullptr);
  ASSERT_TRUE(Backend().HdrOutput());
  EXPECT_EQ(log_->Count("d3d12: the menu's layer for HDR could not be made; the menu is drawn "
                        "straight to the screen"),
            1u);
  EXPECT_EQ(Backend().MenuLayer(), nullptr);
  // Red straight into the R16G16B16A16_FLOAT back buffer: 1.0 is 0x3C00.
  ID3D12Resource* buffer = Backend().BackBuffer(Backend().LastBackBuffer());
  // The state the present left the buffer in. ReadPixels gets a pointer to it and may change it,
  // so the buffer is moved back to PRESENT afterwards.
  uint32_t state = D3D12_RESOURCE_STATE_PRESENT;
  const std::vector<uint8_t> pixels = testing::ReadPixels(Backend(), buffer, &state, 8);
  Backend().Transition(buffer, &state, D3D12_RESOURCE_STATE_PRESENT);
  // Four 16-bit floats make 8 bytes a pixel here, twice the 8-bit format.
  ASSERT_EQ(pixels.size(), size_t{320} * 240 * 8);
  uint16_t red[4];
  // Pixel (10, 10) lies inside the red quad's clip; its channels come in the order R, G, B, A.
  std::memcpy(red, &pixels[(10 * 320 + 10) * 8], 8);
  EXPECT_EQ(red[0], 0x3C00);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[3], 0x3C00);
}

}  // namespace
}  // namespace qv::gpu::menu_layer_test
