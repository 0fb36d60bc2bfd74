// Camera viewpoints: the orientation's pitch and heading against the reference axes, a
// file of two good lines and a bad one loaded with names kept and made, apply, next and
// previous after loading, a name longer than the field, free, and a viewpoint saved from a
// camera and applied back to it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/draw_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/engine/core.h"
#include "symbols/game/shell.h"

namespace qv::game::viewpoints_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using Lines = std::vector<std::string>;

constexpr u32 kHead = 0x330DCC;
constexpr u32 kCount = 0x330DD0;
constexpr u32 kLast = 0x2CFC18;
constexpr u32 kScanHook = 0x352B6C;

// Thrown by the FatalMessageB fake, so nothing after the fatal call runs and a test can catch it.
struct Fatal {
  u32 text;
};

std::string F(f32 v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

// Plants the constants and texts that the viewpoint code reads at fixed image addresses, and fakes
// the functions it calls. The frame and clip fakes write each call to `log`, so a test can check
// both the values and their order.
class Viewpoints : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    PlantF32At(0x2B9D18, 90.0f);
    PlantF32At(0x2B9D20, static_cast<f32>(180.0 / 3.14159265358979));
    PlantF32At(0x2B9D1C, static_cast<f32>(180.0 / 3.14159265358979));
    PlantF32At(0x2B9BD4, 1.0f);
    PlantF32At(0x2B9B28, -1.0f);
    PlantF32At(0x2B9B30, 0.0f);
    const f32 axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // pitch, up, forward
    // Three vectors of 12 bytes each, so the up axis lands at 0x2CFBF4 and the forward axis at
    // 0x2CFC00.
    for (u32 i = 0; i < 9; ++i) PlantF32At(0x2CFBE8 + 4 * i, axes[i]);
    PlantTextAt(0x2CFC0C, "views");
    PlantTextAt(0x2B9BCC, "r");
    PlantTextAt(0x2B9D14, "a");
    // The name and its number are written with no space between them, so the %s of the reading
    // pattern takes them back as one word, such as view0.
    PlantTextAt(0x2B9CD8, "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %s%d\n");
    PlantTextAt(0x2B9C70, "%f %f %f %f %f %f %f %s");
    PlantTextAt(0x2B9C60, "%s%d");
    PlantTextAt(0x2B9C68, "view");
    ASSERT_EQ(CallCdecl(sym::game::FileFunctionsOpen.address), 1u);
    file_name = PlantText("views.txt");
    Install();
    // ViewpointsLoad takes the scan function's address from this word for each line.
    E().Store<u32>(kScanHook, scan->address());
    camera = Allocate(140);
    frame = Allocate(160);
    world = Allocate(64);
    E().Store<u32>(camera + 4, frame);
  }
  void TearDown() override {
    CallCdecl(sym::game::ViewpointsFree.address);
    GameFixture::TearDown();
  }
  Env E() { return Env{ctx, mem}; }
  void Log(std::string s) { log.push_back(std::move(s)); }
  // make_shared remembers the real type, so fakes of different signatures can share one list and
  // each is still destroyed as what it is. They stay in place as long as the fixture holds them.
  template <class Sig, Convention C = Convention::kCdecl, class B>
  void On(const char* name, B body) {
    fakes.push_back(std::make_shared<Fake<Sig, C>>(testing::SymbolNamed(name), body));
  }
  void Install() {
    On<u32(u32)>("game::NormalizePath", [this](u32 p) {
      EXPECT_EQ(p, 0x2CFC0Cu);
      return file_name;
    });
    On<void(u32)>("game::ReleaseIfSet", [](u32) {});
    On<void(u32)>("game::FatalMessageB", [](u32 text) { throw Fatal{text}; });
    On<u32(u32)>("game::FrameGetWorldMatrix", [this](u32) { return world; });
    On<f64(u32, u32)>("game::Vec3Normalize", testing::NormalizeVector);
    On<u32(u32)>("game::FrameSetIdentity", [this](u32) {
      Log("identity");
      return 1u;
    });
    On<u32(u32, u32, f32, u32)>("game::FrameRotate", [this](u32, u32 axis, f32 a, u32 mode) {
      Log("rotate " + std::to_string(axis) + " " + F(a) + " " + std::to_string(mode));
      return 1u;
    });
    On<u32(u32, u32, u32)>("game::FrameTranslate", [this](Env& g, u32, u32 v, u32 mode) {
      Log("translate " + F(g.Load<f32>(v)) + "," + F(g.Load<f32>(v + 4)) + "," +
          F(g.Load<f32>(v + 8)) + " " + std::to_string(mode));
      return 1u;
    });
    On<u32(u32)>("game::FrameMarkDirty", [this](u32) {
      Log("dirty");
      return 1u;
    });
    On<u32(u32, f32)>("game::CameraSetNearClip", [this](u32 c, f32 d) {
      Log("near " + F(d));
      return c;
    });
    On<u32(u32, f32)>("game::CameraSetFarClip", [this](u32 c, f32 d) {
      Log("far " + F(d));
      return c;
    });
    // Does the scan hook's work on the host: it copies the line and the pattern out of guest
    // memory, runs sscanf and stores the results back at the guest addresses.
    scan = std::make_unique<Scan>([](Env& g, u32 text, u32 pattern, u32 a, u32 b, u32 c, u32 d,
                                     u32 e, u32 f, u32 h, u32 name) {
      std::string t, p;
      for (u32 at = text; g.Load<u8>(at) != 0; ++at) t += g.Load<char>(at);
      for (u32 at = pattern; g.Load<u8>(at) != 0; ++at) p += g.Load<char>(at);
      float v[7];
      std::vector<char> n(t.size() + 1);
      const int got = std::sscanf(t.c_str(), p.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                  &v[6], n.data());
      const u32 outs[7] = {a, b, c, d, e, f, h};
      // Only converted values are stored; a result of 0 or -1 stores nothing.
      for (int i = 0; i < std::min(got, 7); ++i) g.Store<f32>(outs[i], v[i]);
      if (got == 8) {
        for (u32 i = 0; i <= std::strlen(n.data()); ++i) g.Store<u8>(name + i, n[i]);
      }
      return static_cast<s32>(got);
    });
  }
  // Sets the world matrix's viewing direction, the row at byte 32; the position is the row at 48.
  void SetAt(f32 x, f32 y, f32 z) {
    E().Store<f32>(world + 32, x);
    E().Store<f32>(world + 36, y);
    E().Store<f32>(world + 40, z);
  }
  std::string NameOf(u32 record) {
    std::string s;
    for (u32 at = E().Load<u32>(record + 28); E().Load<u8>(at) != 0; ++at) s += E().Load<char>(at);
    return s;
  }

  using Scan = Fake<s32(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32)>;
  std::unique_ptr<Scan> scan;
  u32 camera = 0, frame = 0, world = 0, file_name = 0;
  Lines log;
  std::vector<std::shared_ptr<void>> fakes;
};

TEST_F(Viewpoints, CameraOrientationPitchAndHeading) {
  struct Case {
    f32 x, y, z;
    f32 pitch, heading;
    bool check_heading;
  };
  // Each row is a direction, then the expected pitch and heading. Straight up or down has no level
  // part, so the heading isn't compared there. For (0, 2, 0) the dot product with the up axis is
  // 2, is cut to 1, and gives 90 - 0 = 90.
  const Case cases[] = {
      {0, 0, 1, 0, 0, true},   {0, 1, 0, 90, 0, false},  {0, -1, 0, -90, 0, false},
      {1, 0, 0, 0, 90, true},  {-1, 0, 0, 0, -90, true}, {0, 0, -1, 0, 180, true},
      {0, 2, 0, 90, 0, false},  // clamped to 1
  };
  const u32 out = Allocate(20);
  E().Store<f32>(world + 48, 7.0f);
  for (const Case& c : cases) {
    SetAt(c.x, c.y, c.z);
    CallCdecl<void>(sym::game::CameraOrientation.address, camera, out, out + 4, out + 8);
    EXPECT_NEAR(E().Load<f32>(out), c.pitch, 1e-3) << c.x << c.y << c.z;
    if (c.check_heading) {
      EXPECT_NEAR(E().Load<f32>(out + 4), c.heading, 1e-3) << c.x << c.z;
    }
    EXPECT_EQ(E().Load<f32>(out + 8), 7.0f);
  }
}

TEST_F(Viewpoints, ViewpointsLoadApplyNextAndPrevious) {
  // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
  // the 7 would join it. Three lines are usable, the third with a control character in front and a
  // tab in its name; the fourth converts no field.
  files.Put("views.txt",
            "1 2 3 10 20 0.5 100 first\n4 5 6 0 -30 1 200\n\x01"
            "7 8 9 1 2 3 4 tab\tbed\nnot a viewpoint\n");
  EXPECT_EQ(CallCdecl(sym::game::ViewpointsLoad.address), 1u);
  EXPECT_EQ(E().Load<u32>(kCount), 3u);
  EXPECT_EQ(E().Load<s32>(kLast), -1);
  // The head is the file's last line, so following the links meets the records in reverse file
  // order.
  const u32 third = E().Load<u32>(kHead);
  const u32 second = E().Load<u32>(third + 32);
  const u32 first = E().Load<u32>(second + 32);
  EXPECT_EQ(E().Load<u32>(first + 32), 0u);
  EXPECT_EQ(NameOf(first), "first");
  EXPECT_EQ(NameOf(second), "view1");  // seven fields: named from its place in the file
  EXPECT_EQ(NameOf(third), "tabbed");  // the control characters dropped
  EXPECT_EQ(E().Load<f32>(second + 16), -30.0f);

  EXPECT_EQ(CallCdecl(sym::game::ViewpointApply.address, camera, 0u), 1u);
  // 2948072 and 2948084 are 0x2CFBE8 and 0x2CFBF4, the pitch and up axes. The file's pitch of 10
  // goes in negated, its heading of 20 as it is.
  EXPECT_EQ(log, (Lines{"identity", "rotate 2948072 -10 0", "rotate 2948084 20 2",
                        "translate 1,2,3 2", "dirty", "near 0.5", "far 100"}));
  // One below the first index and one past the last, as three records end at index 2.
  for (const s32 bad : {-1, 3}) {
    EXPECT_EQ(CallCdecl(sym::game::ViewpointApply.address, camera, bad), 0u);
  }
  EXPECT_EQ(CallCdecl(sym::game::ViewpointApply.address, 0u, 0u), 0u);

  // Next after loading applies 0, 1, 2 and wraps; previous after loading the last.
  const auto applied = [&] { return E().Load<s32>(kLast); };
  // Loading puts the last applied index back to -1; after the ViewpointApply above it would be 0
  // and the steps would start at 1.
  CallCdecl(sym::game::ViewpointsLoad.address);
  std::vector<s32> order;
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(CallCdecl(sym::game::ViewpointNext.address, camera), 1u);
    order.push_back(applied());
  }
  CallCdecl(sym::game::ViewpointsLoad.address);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(CallCdecl(sym::game::ViewpointPrevious.address, camera), 1u);
    order.push_back(applied());
  }
  // Forward goes from -1 to 0, 1 and 2, then 3 wraps to 0. Back goes from -1 to -2, which wraps to
  // 2, then 1, 0 and 2 again.
  EXPECT_EQ(order, (std::vector<s32>{0, 1, 2, 0, 2, 1, 0, 2}));
  EXPECT_EQ(CallCdecl(sym::game::ViewpointNext.address, 0u), 0u);

  EXPECT_EQ(CallCdecl(sym::game::ViewpointsFree.address), 1u);
  EXPECT_EQ(E().Load<u32>(kHead), 0u);
  EXPECT_EQ(E().Load<u32>(kCount), 0u);
  EXPECT_EQ(CallCdecl(sym::game::ViewpointNext.address, camera), 0u);
  EXPECT_EQ(CallCdecl(sym::game::ViewpointPrevious.address, camera), 0u);
}

TEST_F(Viewpoints, ViewpointsLoadKeepsSixtyThreeCharactersOfALongName) {
  // The 200 letters fit the scan field, which is as long as a line; the cut to 63 comes when the
  // record is made.
  files.Put("views.txt", "1 2 3 4 5 6 7 " + std::string(200, 'n') + "\n");
  EXPECT_EQ(CallCdecl(sym::game::ViewpointsLoad.address), 1u);
  EXPECT_EQ(NameOf(E().Load<u32>(kHead)), std::string(63, 'n'));
  // A missing file leaves the list empty.
  files.RefuseOpen("views.txt");
  EXPECT_EQ(CallCdecl(sym::game::ViewpointsLoad.address), 0u);
  EXPECT_EQ(E().Load<u32>(kCount), 0u);
}

TEST_F(Viewpoints, ViewpointSaveWritesALineAndAppliesItBack) {
  // The camera looks along x from (1.5, 2, -3) with clips 0.25 and 500.
  SetAt(1, 0, 0);
  E().Store<f32>(world + 48, 1.5f);
  E().Store<f32>(world + 52, 2.0f);
  E().Store<f32>(world + 56, -3.0f);
  // 0.5 and 500 print exactly with one decimal, so they come back unchanged.
  E().Store<f32>(camera + 128, 0.5f);
  E().Store<f32>(camera + 132, 500.0f);
  files.Put("views.txt", "0 0 0 0 0 1 2 start\n");
  EXPECT_EQ(CallCdecl(sym::game::ViewpointSave.address, camera), 1u);
  const std::string text = files.Text("views.txt");
  ASSERT_EQ(text.rfind("0 0 0 0 0 1 2 start\n", 0), 0u);
  // Twenty characters is the length of the line that was there before, its line break included.
  float v[7];
  char name[16] = {};
  ASSERT_EQ(std::sscanf(text.c_str() + 20, "%f %f %f %f %f %f %f %15s", &v[0], &v[1], &v[2], &v[3],
                        &v[4], &v[5], &v[6], name),
            8);
  const float expected[7] = {1.5f, 2, -3, 0, 90, 0.5f, 500};
  // Printing one decimal rounds by up to 0.05; the little extra covers float error.
  for (u32 i = 0; i < 7; ++i) EXPECT_NEAR(v[i], expected[i], 0.051) << i;
  // Nothing was loaded before the save, so the number in the name is 0 although the file already
  // had a line.
  EXPECT_STREQ(name, "view0");
  EXPECT_EQ(text.back(), '\n');
  // Reloaded, and the line just written applied back to the camera.
  EXPECT_EQ(E().Load<u32>(kCount), 2u);
  EXPECT_EQ(E().Load<s32>(kLast), 1);
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0], "identity");
  EXPECT_EQ(log[2].rfind("rotate 2948084 ", 0), 0u);
  EXPECT_EQ(log[3], "translate 1.5,2,-3 2");
  EXPECT_EQ(log[5], "near 0.5");
  EXPECT_EQ(log[6], "far 500");
  EXPECT_EQ(NameOf(E().Load<u32>(kHead)), "view0");

  // A failed write and a file that does not open are fatal messages.
  Fake<s32(u32, u32)> refused_write{[](u32, u32) { return -1; }};
  E().Store<u32>(0x352B04 + 24, refused_write.address());
  EXPECT_THROW(CallCdecl(sym::game::ViewpointSave.address, camera), Fatal);
  // This case comes second because a refused open is fatal before any write is tried.
  files.RefuseOpen("views.txt");
  EXPECT_THROW(CallCdecl(sym::game::ViewpointSave.address, camera), Fatal);
}

}  // namespace
}  // namespace qv::game::viewpoints_test
