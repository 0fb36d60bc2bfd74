/*
 * Calls creation and reset through their replacement rows, as guest code would, with recording
 * backends in place of real renderers. Each test plants a parameter block in guest memory, calls a
 * row and compares the results: the creation globals, the words in guest memory, the host record,
 * the log and the calls the backend received. Because nearly all of this state is process-wide,
 * the fixture resets it and installs the factories again before each test. The death test runs its
 * failing creation in a child process.
 */
#include "d3d/device_creation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"
#include "base/settings/settings.h"
#include "base/testing/log_capture.h"
#include "d3d/device.h"
#include "d3d/switches.h"
#include "d3d/testing/device_fixture.h"
#include "d3d/testing/library_words.h"
#include "d3d/transforms.h"
#include "gpu/core/surface.h"
#include "gpu/state/backend_factory.h"
#include "gpu/state/testing/recording_backend.h"
#include "runtime/allocators.h"
#include "runtime/kernel/threads.h"
#include "runtime/memory.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::d3d::device_creation_test {
namespace {

using namespace testing::words;

using gpu::testing::Recording;
using gpu::testing::RecordingBackend;
using gpu::testing::Slot;

// Both addresses must match the rows registered beside the creation code, since the tests reach
// the functions only through them.
constexpr uint32_t kCreateDeviceAddress = 0x1F16C0;
constexpr uint32_t kResetAddress = 0x1F2680;
constexpr uint32_t kArgb = 0x06;  // swizzled A8R8G8B8
constexpr uint32_t kD24S8 = 0x2A;
constexpr uint32_t kD16 = 0x2C;

// What each factory answers at Start, and what it made.
struct FactoryScript {
  bool start = true;
  const char* error = nullptr;
  // The recordings are shared with the backends, so their calls can still be read after a backend
  // is destroyed.
  std::vector<std::shared_ptr<Recording>> made;
};
FactoryScript d3d12_script;
FactoryScript vk_script;
// Counts requests for a host thread; creation makes one when it starts the vertical blank.
int threads_started = 0;
void* thread_argument = nullptr;  // kept: the thread's function is never run

// The script's answers are copied into the backend as it is made, so changing a script later
// affects only backends made after that.
std::unique_ptr<gpu::Backend> Make(FactoryScript& script) {
  auto backend = std::make_unique<RecordingBackend>();
  backend->recording()->Edit([&](gpu::testing::Script& s) {
    s.start = script.start;
    s.start_error = script.error;
  });
  script.made.push_back(backend->recording());
  return backend;
}
std::unique_ptr<gpu::Backend> MakeD3D12() {
  return Make(d3d12_script);
}
std::unique_ptr<gpu::Backend> MakeVk() {
  return Make(vk_script);
}

// Host-side mirror of the guest block. Apart from the format, a field left out is 0 and so asks
// for the default, for a made colour surface or for no depth, and a test names only what it is
// about.
struct Parameters {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = kArgb;
  uint32_t back_buffers = 0;
  uint32_t auto_depth = 0;
  uint32_t depth_format = 0;
  uint32_t color[3] = {};
  uint32_t depth = 0;
};

class DeviceCreationTest : public testing::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    memory::InitRegions();
    ResetDeviceCreationForTest();
    d3d12_script = {};
    vk_script = {};
    threads_started = 0;
    settings::Get().graphics_renderer = 0;
    settings::Get().graphics_widescreen = false;
    // With no Direct3D 12 factory installed, renderer 0 ends up on the recording Vulkan backend.
    // That is why tests which do not choose a backend look into vk_script.
    gpu::InstallD3D12Factory(nullptr);
    gpu::InstallVkFactory(&MakeVk);
    // The reset calls creation through the dispatcher: its code range must hold the rows.
    static dispatch::Image image = [] {
      dispatch::Image library = synthetic::Image();
      // The range covers both rows, 0x1F16C0 and 0x1F2680. The image is static, so it is built
      // once and outlives the single test.
      library.descriptor.code_start = 0x1F0000;
      library.descriptor.code_end = 0x1F3000;
      return library;
    }();
    ASSERT_TRUE(dispatch::BuildFrom(image, dispatch::RegisteredRows()));
    // Takes the place of real thread creation: it notes the request and reports success, so no
    // vertical-blank thread runs beside the checks.
    kernel::SetHostThreadStarterForTest([](uint64_t, platform::ThreadEntry, void* argument) {
      ++threads_started;
      thread_argument = argument;
      return 0;
    });
  }
  void TearDown() override {
    kernel::SetHostThreadStarterForTest(nullptr);
    gpu::InstallD3D12Factory(nullptr);
    // The factories are process-wide; left installed, they would hand recording backends to other
    // tests in the same program.
    gpu::InstallVkFactory(nullptr);
    DeviceFixture::TearDown();
  }

  // Returns the guest address of the block. Interval and flags are not written here; the log
  // checks expect both to read 0.
  uint32_t PlantParameters(const Parameters& p) {
    const uint32_t at = Allocate(PresentParameters::kSize);
    auto r = env()[Guest<PresentParameters>{at}];
    r.width() = p.width;
    r.height() = p.height;
    r.format() = p.format;
    r.back_buffer_count() = p.back_buffers;
    r.auto_depth_stencil() = p.auto_depth;
    r.depth_format() = p.depth_format;
    for (uint32_t i = 0; i < 3; ++i) r.color_surfaces()[i] = p.color[i];
    r.depth_surface() = p.depth;
    return at;
  }

  // Arguments in guest order: adapter, device type, focus window, behaviour flags, parameters,
  // device out. The out address stays 0 in tests that do not look at the returned pointer.
  qv::testing::CallResult Create(const Parameters& p, uint32_t device_out = 0) {
    return CallRow(kCreateDeviceAddress, {0, 1, 0, 0x40, PlantParameters(p), device_out});
  }
  qv::testing::CallResult Reset(const Parameters& p) {
    return CallRow(kResetAddress, {PlantParameters(p)});
  }

  // The result is a view of guest memory, so assigning to one of its fields changes the header
  // itself.
  SurfaceHeader Header(uint32_t address) { return env()[Guest<SurfaceHeader>{address}]; }
  uint32_t Word(uint32_t address) { return Load<uint32_t>(mem, address); }
  float Float(uint32_t address) { return Load<float>(mem, address); }
};

TEST_F(DeviceCreationTest, DefaultsGiveTwo640x480BuffersNoDepthAndTheGuestWords) {
  app::testing::LogCapture log(1);
  const uint32_t device_out = Plant<uint32_t>(0).address;
  Store<uint32_t>(mem, kDeviceData + 100, 0x5555);       // device data is zeroed
  EXPECT_EQ(Create({.format = 0}, device_out).eax, 0u);  // esp checked: 28

  EXPECT_EQ(colorBufferCount, 2u);
  EXPECT_FALSE(titleOwnsBuffers);
  // 640 - 1, 480 - 1, and the pitch 640 * 4 = 2,560 as 40 units of 64, less one.
  const uint32_t size_word = 0x27F | 0x1DF << 12 | 39 << 24;
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(colorBuffers[i], 0u);
    SurfaceHeader h = Header(colorBuffers[i]);
    EXPECT_EQ(uint32_t{h.common()}, 0xD0001u);
    EXPECT_EQ(uint32_t{h.lock()}, 0u);
    EXPECT_EQ(uint32_t{h.format()}, gpu::LinearColorFormat(0) << 8 | 0x10021);
    EXPECT_EQ(uint32_t{h.size()}, size_word);
    const uint32_t pixels = memory::PhysicalToVirtual(h.data());
    // If the two addresses were equal, the test could not tell a physical address in the header
    // from a virtual one.
    EXPECT_NE(pixels, uint32_t{h.data()});
    EXPECT_GE(memory::AllocationSize(pixels), 2560u * 480);
  }
  EXPECT_NE(colorBuffers[0], colorBuffers[1]);
  // One back buffer and the front buffer fill two slots, so the third stays empty.
  EXPECT_EQ(colorBuffers[2], 0u);

  EXPECT_EQ(depthBuffer, 0u);
  const gpu::DeviceState& state = *GetDeviceState();
  EXPECT_EQ(state.depth_target.surface, 0u);
  EXPECT_EQ(state.depth_target.data, 0u);
  EXPECT_EQ(state.depth_target.format, 0u);
  EXPECT_EQ(state.depth_target.size, 0u);
  // Without a depth surface the 24-bit scale applies, 2 to the 24th less 1, in the record and in
  // the guest word alike.
  EXPECT_EQ(state.depth_scale, 16777215.0f);
  EXPECT_EQ(Float(kZScaleWord), 16777215.0f);

  EXPECT_EQ(state.color_target.surface, colorBuffers[1]);
  EXPECT_EQ(state.color_target.size, size_word);
  EXPECT_EQ(state.viewport.width, 640u);
  EXPECT_EQ(state.viewport.height, 480u);
  EXPECT_EQ(screenPixels, 640u * 480);
  // The guest viewport is six words: x, y, width, height, then the least and greatest depth, which
  // puts the last at offset 20.
  EXPECT_EQ(Word(kGuestViewport + 8), 640u);
  EXPECT_EQ(Word(kGuestViewport + 12), 480u);
  EXPECT_EQ(Float(kGuestViewport + 20), 1.0f);

  EXPECT_EQ(Word(kDeviceData + 100), 0u);
  EXPECT_EQ(Word(kDevicePointer), kDeviceData);
  EXPECT_EQ(Word(device_out), kDeviceData);
  for (const uint32_t word : {kRenderTargetWord, kNextBackBufferWord, kLastFrontBufferWord}) {
    // All three words name slot 1, even the one called last front buffer; slot 0 appears in none
    // of them.
    EXPECT_EQ(Word(word), colorBuffers[1]);
  }
  EXPECT_EQ(Word(kDepthWord), 0u);
  EXPECT_EQ(Word(kDepthWord2), 0u);
  for (const uint32_t at : {kScalePair1, kScalePair1 + 4, kScalePair2, kScalePair2 + 4}) {
    EXPECT_EQ(Float(at), 1.0f);
  }
  EXPECT_EQ(Word(kDisplayFlagsWord), 0x400000u);
  // The event's first four bytes are 0, 0, 4, 0, which read as one little-endian word give
  // 0x40000. The next word is the signal state.
  EXPECT_EQ(Word(0x21A804), 0x40000u);
  EXPECT_EQ(Word(0x21A808), 1u);
  // A matrix takes 64 bytes, so this is element 15 of matrix 9, on the diagonal; offset 56 is its
  // neighbour, element 14, off the diagonal.
  EXPECT_EQ(Float(kGuestTransforms + 64 * 9 + 60), 1.0f);  // identity
  EXPECT_EQ(Float(kGuestTransforms + 64 * 9 + 56), 0.0f);
  // The record holds the identities too, as the last applied matrices say.
  const gpu::Matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (uint32_t n = 0; n < kConsoleTransformCount; ++n) {
    EXPECT_EQ(state.transforms[HostTransformIndex(n)], identity) << n;
    EXPECT_EQ(lastTransforms[n], identity) << n;
  }

  EXPECT_TRUE(vblankStarted);
  EXPECT_EQ(threads_started, 1);
  ASSERT_EQ(vk_script.made.size(), 1u);
  const auto calls = vk_script.made[0]->Calls();
  ASSERT_FALSE(calls.empty());
  // The backend must hear of the mode first of all, with the defaults already filled in for the
  // zeros.
  EXPECT_EQ(calls[0].slot, Slot::kStart);
  EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{640, 480}));
  EXPECT_TRUE(
      log.Has("d3d: CreateDevice 640x480 format 0 buffers 1 depth 0 format 0 interval 0 "
              "flags 0"));
  EXPECT_TRUE(log.Has("d3d: transforms start as the identity"));
  EXPECT_TRUE(log.Has("default states were not applied"));
  EXPECT_FALSE(log.Has("title surfaces"));
}

TEST_F(DeviceCreationTest, BufferCountsAndTheGameSurfaces) {
  struct Case {
    uint32_t back_buffers;
    std::vector<uint32_t> supplied;  // by index; 0 = make one
    uint32_t count;
    bool title_owns;
    const char* line;  // null: no title-surfaces line
  };
  // The game's own buffers: planted headers.
  const uint32_t a = Allocate(SurfaceHeader::kSize);
  const uint32_t b = Allocate(SurfaceHeader::kSize);
  const uint32_t c = Allocate(SurfaceHeader::kSize);
  // No back buffers count as one, and five are cut to three slots. In the last case only the
  // middle slot is supplied: it is kept, its neighbours are made, and the game does not count as
  // the owner.
  const Case cases[] = {
      {0, {0, 0, 0}, 2, false, nullptr},
      {1, {0, 0, 0}, 2, false, nullptr},
      {2, {0, 0, 0}, 3, false, nullptr},
      {5, {0, 0, 0}, 3, false, nullptr},
      {1, {a, b, 0}, 2, true, "title surfaces: 2 color buffers, depth 00000000"},
      {2, {a, b, c}, 3, true, "title surfaces: 3 color buffers, depth 00000000"},
      {2, {0, b, 0}, 3, false, "title surfaces: 1 color buffers, depth 00000000"},
  };
  for (const Case& k : cases) {
    // Shows in a failure message as one number: 203 means two back buffers and three expected
    // slots.
    SCOPED_TRACE(k.back_buffers * 100 + k.count);
    app::testing::LogCapture log(1);
    Parameters p{.width = 320, .height = 240, .back_buffers = k.back_buffers};
    for (uint32_t i = 0; i < 3; ++i) p.color[i] = k.supplied[i];
    Create(p);
    EXPECT_EQ(colorBufferCount, k.count);
    EXPECT_EQ(titleOwnsBuffers, k.title_owns);
    for (uint32_t i = 0; i < 3; ++i) {
      if (i >= k.count) {
        // Also shows that a creation with two slots clears the third slot of the one before.
        EXPECT_EQ(colorBuffers[i], 0u);
      } else if (k.supplied[i] != 0) {
        EXPECT_EQ(colorBuffers[i], k.supplied[i]);
      } else {
        ASSERT_NE(colorBuffers[i], 0u);
        // pitch 1,280: 20 units of 64
        EXPECT_EQ(uint32_t{Header(colorBuffers[i]).size()}, 319u | 239u << 12 | 19u << 24);
        EXPECT_EQ(uint32_t{Header(colorBuffers[i]).format()}, 0x12u << 8 | 0x10021);
      }
    }
    if (k.line != nullptr) {
      EXPECT_TRUE(log.Has(k.line));
    } else {
      EXPECT_FALSE(log.Has("title surfaces"));
    }
  }
  // Seven creations ran in this test, yet the backend and the vertical-blank thread were each
  // started once.
  EXPECT_EQ(vk_script.made.size(), 1u);  // the backend is kept
  EXPECT_EQ(threads_started, 1);
}

TEST_F(DeviceCreationTest, DepthSurfaces) {
  struct Case {
    uint32_t auto_depth;
    uint32_t format;
    uint32_t width;
    uint32_t format_word;
    uint32_t pitch;
    float z_scale;
  };
  // 100 pixels: 400 bytes round up to 448, 200 bytes to 256.
  const Case cases[] = {
      {1, kD24S8, 100, 0x12E21u, 448, 16777215.0f},
      {1, kD16, 100, 0x13021u, 256, 65535.0f},
      {1, 0x2D, 100, 0x13121u, 256, 16777215.0f},
  };
  // The third case is the odd one: format 0x2D becomes linear code 0x31, which takes two bytes a
  // pixel like 0x30 but keeps the 24-bit z scale.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    Create({.width = k.width, .height = 50, .auto_depth = k.auto_depth, .depth_format = k.format});
    ASSERT_NE(depthBuffer, 0u);
    SurfaceHeader h = Header(depthBuffer);
    EXPECT_EQ(uint32_t{h.format()}, (gpu::LinearDepthFormat(k.format) << 8 | 0x10021));
    // The check before this one goes through the same conversion function as the code under test;
    // the literal word pins the value itself.
    EXPECT_EQ(uint32_t{h.format()}, k.format_word);
    EXPECT_EQ(uint32_t{h.size()}, 99u | 49u << 12 | (k.pitch / 64 - 1) << 24);
    EXPECT_GE(memory::AllocationSize(memory::PhysicalToVirtual(h.data())), k.pitch * 50);
    EXPECT_EQ(Float(kZScaleWord), k.z_scale);
    EXPECT_EQ(Word(kDepthWord), depthBuffer);
    EXPECT_EQ(Word(kDepthWord2), depthBuffer);
    EXPECT_EQ(GetDeviceState()->depth_target.surface, depthBuffer);
    EXPECT_EQ(GetDeviceState()->depth_target.format, k.format_word);
  }

  // The game's own surface wins over the automatic one and is logged.
  app::testing::LogCapture log(1);
  const uint32_t own = Allocate(SurfaceHeader::kSize);
  // The format code is the second byte of this word, here 0x30. The parameters ask for a 24-bit
  // format, so a scale of 65,535 can only come from the header.
  Header(own).format() = 0x3021;  // 16-bit: the z scale follows it
  Create({.auto_depth = 1, .depth_format = kD24S8, .depth = own});
  EXPECT_EQ(depthBuffer, own);
  EXPECT_EQ(Float(kZScaleWord), 65535.0f);
  char line[64];
  // The count covers colour buffers alone, so it stays 0 although the depth surface is the game's.
  std::snprintf(line, sizeof(line), "d3d: title surfaces: 0 color buffers, depth %08X", own);
  EXPECT_TRUE(log.Has(line));
}

TEST_F(DeviceCreationTest, WidescreenSetsTheDisplayFlag) {
  settings::Get().graphics_widescreen = true;
  Create({});
  // The base flags 0x400000 together with the wide bit 0x10000.
  EXPECT_EQ(Word(kDisplayFlagsWord), 0x410000u);
}

TEST_F(DeviceCreationTest, BackendChoiceAndFallback) {
  struct Case {
    const char* name;
    int32_t renderer;
    bool d3d12_installed;
    bool d3d12_starts;
    bool vk_starts;
    const char* vk_error;
    bool d3d12_current;  // else Vulkan's
    const char* line;    // null: neither fallback line
    bool fallback;
  };
  const char* kD3D12Line =
      "d3d12: not used, Vulkan instead (no upscalers or frame generation there)";
  // The first and third cases log the same line but differ in the flag: only where a Direct3D 12
  // factory is installed does running on Vulkan count as a fallback. Falling back the other way
  // leaves the flag false.
  const Case cases[] = {
      {"linux default", 0, false, false, true, nullptr, false, kD3D12Line, false},
      {"d3d12 starts", 0, true, true, true, nullptr, true, nullptr, false},
      {"d3d12 fails", 0, true, false, true, nullptr, false, kD3D12Line, true},
      {"vulkan starts", 1, true, true, true, nullptr, false, nullptr, false},
      {"vulkan fails with a reason", 1, true, true, false, "no device", true,
       "vulkan: not used, Direct3D 12 instead: no device", false},
      {"vulkan fails without one", 1, true, true, false, nullptr, true,
       "vulkan: not used, Direct3D 12 instead: it could not start", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A running backend is kept for good, so without this reset the second case would not start
    // one at all.
    ResetForTest();
    ResetDeviceCreationForTest();
    d3d12_script = {.start = k.d3d12_starts, .error = nullptr, .made = {}};
    vk_script = {.start = k.vk_starts, .error = k.vk_error, .made = {}};
    settings::Get().graphics_renderer = k.renderer;
    gpu::InstallD3D12Factory(k.d3d12_installed ? &MakeD3D12 : nullptr);
    app::testing::LogCapture log(1);
    Create({});

    FactoryScript& current = k.d3d12_current ? d3d12_script : vk_script;
    FactoryScript& other = k.d3d12_current ? vk_script : d3d12_script;
    ASSERT_EQ(current.made.size(), 1u);
    // Of the chosen kind exactly one was made, and it must be installed before the call below can
    // use it.
    ASSERT_NE(CurrentBackend(), nullptr);
    // The current backend is the one that answers: it records the call.
    CurrentBackend()->Flush();
    EXPECT_EQ(current.made[0]->Slots().back(), Slot::kFlush);
    // Empty when the other kind was not tried. A backend that failed to start must have been
    // destroyed, which its shared recording still shows.
    for (const auto& failed : other.made) {
      EXPECT_EQ(failed->Slots().back(), Slot::kDestroy);  // destroyed after its failure
    }
    if (k.line != nullptr) {
      EXPECT_TRUE(log.Has(k.line));
    } else {
      // Both fallback lines contain these words, so one check rules out either.
      EXPECT_FALSE(log.Has("not used"));
    }
    EXPECT_EQ(vulkanFallback, k.fallback);
  }
}

using DeviceCreationDeathTest = DeviceCreationTest;

TEST_F(DeviceCreationDeathTest, NeitherBackendStartingEndsWithCodeFour) {
  // In this style the child starts the test program afresh instead of going on from a fork of it,
  // so threads in the parent do not matter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child, and its changes to the scripts and factories do not reach this
  // process. The text is a regular expression matched against the child's error output, hence the
  // escaped full stops; it is the message for a system other than Wine.
  EXPECT_EXIT(
      {
        app::SetCommandLine({"QuillbyVantage", "--no-dialogs"});
        vk_script.start = false;
        gpu::InstallD3D12Factory(&MakeD3D12);
        d3d12_script.start = false;
        Create({});
      },
      ::testing::ExitedWithCode(4),
      "Neither Direct3D 12 nor Vulkan could start\\. Updating the graphics driver may help; the "
      "game needs a graphics card with Direct3D 12 or Vulkan 1\\.2\\. The log has the details\\.");
}

TEST_F(DeviceCreationTest, OutOfPoolMemoryLeavesTheSlotsZero) {
  // The render thread's header ring would take system pages of its own.
  ::setenv("XBE_RENDER_THREAD", "0", 1);
  // Must follow the change to the environment, so that the switch is worked out from the new
  // value.
  ResetSwitchesForTest();
  // Take the whole contiguous pool, a megabyte and then a page at a time.
  for (uint32_t block : {0x100000u, 0x1000u}) {
    // The allocation in the condition does all the work, so the body is empty. Megabyte blocks use
    // up most of the pool quickly; single pages then take the gaps too small for a megabyte.
    while (memory::AllocateContiguous(mem, block, 0, 0xFFFFFFFFu, 4096) != 0) {
    }
  }
  // Read after the pool is drained and right before creation, so that a header left behind can
  // show up as extra system pages.
  const uint32_t system_pages = memory::Statistics().system_pages;
  app::testing::LogCapture log(1);
  Create({.auto_depth = 1, .depth_format = kD24S8});
  EXPECT_EQ(colorBuffers[0], 0u);
  EXPECT_EQ(colorBuffers[1], 0u);
  EXPECT_EQ(depthBuffer, 0u);
  // Two colour buffers and one depth surface were each tried and refused; one failure does not
  // stop the next attempt.
  EXPECT_EQ(log.Count("d3d: no memory for a 640x480 surface"), 3u);
  EXPECT_EQ(memory::Statistics().system_pages, system_pages);  // the headers went back
  EXPECT_EQ(Word(kRenderTargetWord), 0u);
  EXPECT_EQ(Word(kDepthWord), 0u);
  // The empty slots carry through: the record gets empty references instead of data read from
  // address 0.
  EXPECT_EQ(GetDeviceState()->color_target.surface, 0u);
  EXPECT_EQ(GetDeviceState()->depth_target.data, 0u);
}

TEST_F(DeviceCreationTest, ResetToTheSameModeChangesNothing) {
  Create({.width = 640, .height = 480, .format = kArgb, .auto_depth = 1, .depth_format = kD16});
  const auto buffers = colorBuffers;
  GetDeviceState()->render_states[3] = 77;
  // Creation would set this to 640 and the render state to its default, so the digest below would
  // change if anything were rebuilt.
  GetDeviceState()->viewport.width = 100;
  const uint64_t digest = gpu::testing::StateDigest(*GetDeviceState());
  app::testing::LogCapture log(1);
  // Width 0 and height 0 stand for 640 x 480 here too.
  EXPECT_EQ(Reset({.format = kArgb}).eax, 0u);  // esp checked: 8
  // The reset asked for no depth buffer although the device has one; depth is not part of the
  // comparison, so the mode still counts as the same.
  EXPECT_EQ(colorBuffers, buffers);
  EXPECT_EQ(gpu::testing::StateDigest(*GetDeviceState()), digest);
  EXPECT_TRUE(log.Has("d3d: Reset 640x480 format 6 interval 0: the mode it has, nothing rebuilt"));
}

TEST_F(DeviceCreationTest, ResetToAnotherModeKeepsTheStateAndTakesTheNewTargets) {
  Create({.width = 640, .height = 480, .format = kArgb});
  // The reference stays good across the reset, because creation assigns into the one record and
  // does not replace the object.
  gpu::DeviceState& state = *GetDeviceState();
  state.render_states[3] = 77;
  state.texture_stages[33] = 5;
  // Creation works out constants 58 and 59 and the depth scale anew, so values it would not
  // produce show that the old ones came back.
  state.vertex_constants[58] = {2.0f, 3.0f, 4.0f, 5.0f};
  state.vertex_constants[59] = {6.0f, 7.0f, 8.0f, 9.0f};
  state.depth_scale = 123.0f;
  state.transforms[1][0] = 9.0f;
  state.lights[0].range = 4.0f;
  state.material.power = 2.0f;
  state.vertex_shader = std::make_shared<gpu::VertexShader>();
  const auto shader = state.vertex_shader;
  // A full copy from before the reset, later brought up to date in just the fields that may
  // change.
  gpu::DeviceState expected = state;
  const auto old_buffers = colorBuffers;

  app::testing::LogCapture log(1);
  EXPECT_EQ(
      Reset(
          {.width = 1280, .height = 720, .format = kArgb, .auto_depth = 1, .depth_format = kD24S8})
          .eax,
      0u);
  EXPECT_TRUE(log.Has("d3d: Reset 1280x720 format 6 interval 0: another mode, device rebuilt"));
  EXPECT_TRUE(log.Has("d3d: CreateDevice 1280x720"));
  ASSERT_NE(colorBuffers[1], 0u);
  EXPECT_NE(colorBuffers[1], old_buffers[1]);
  ASSERT_NE(depthBuffer, 0u);

  // Compares pointers: the very same shader object has to return, not an equal copy.
  EXPECT_EQ(state.vertex_shader, shader);
  EXPECT_EQ(state.vertex_constants[58], expected.vertex_constants[58]);
  // The new 24-bit depth surface would give 16,777,215; the old value wins because it belongs to
  // the kept record.
  EXPECT_EQ(state.depth_scale, 123.0f);
  EXPECT_EQ(state.viewport.width, 1280u);
  EXPECT_EQ(state.viewport.height, 720u);
  EXPECT_EQ(state.color_target.surface, colorBuffers[1]);
  EXPECT_EQ(state.depth_target.surface, depthBuffer);
  // Viewport and targets are the only fields a reset takes from the new mode. With them copied
  // over, equal digests show that the rest of the state survived.
  expected.viewport = state.viewport;
  expected.color_target = state.color_target;
  expected.depth_target = state.depth_target;
  EXPECT_EQ(gpu::testing::StateDigest(state), gpu::testing::StateDigest(expected));

  // The backend stays, whatever the new size.
  ASSERT_EQ(vk_script.made.size(), 1u);
  const auto slots = vk_script.made[0]->Slots();
  // The backend was started for 640x480 and is not started again for 1280x720.
  EXPECT_EQ(std::count(slots.begin(), slots.end(), Slot::kStart), 1);
}

TEST_F(DeviceCreationTest, BothEntriesAreReplacementRows) {
  // The last value is the bytes popped on return: six arguments of four bytes plus the return
  // address make 28, and one argument plus the return address makes 8.
  for (const auto& [address, name, pop] :
       {std::tuple{kCreateDeviceAddress, "d3d::hle_Direct3D_CreateDevice", 28u},
        std::tuple{kResetAddress, "d3d::hle_D3DDevice_Reset", 8u}}) {
    const auto rows = dispatch::RegisteredRows();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const dispatch::Row& r) { return r.address == address; });
    // Has to stop the test here, because the checks below read through the iterator.
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(std::string(row->name), name);
    EXPECT_EQ(row->kind, dispatch::RowKind::kReplacement);
    EXPECT_EQ(row->shape.entry, Entry::kRuntime);
    EXPECT_EQ(row->shape.PopBytes(), pop);
  }
}

}  // namespace
}  // namespace qv::d3d::device_creation_test
