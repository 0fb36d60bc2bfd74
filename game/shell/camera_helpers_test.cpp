// Camera and picture helpers: creation with each missing part, destruction, the resize's
// default and fallback rectangles, a zero-area rectangle, the video mode's full-screen flag,
// the retry at the default size, the view window's sides, moves, rotations about a pivot and
// the built-in picture's raster.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/draw_fakes.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/shell.h"

namespace qv::game::camera_helpers_test {
namespace {

using testing::Fake;
using testing::GameFixture;
using Lines = std::vector<std::string>;

// The two addresses are 16 bytes apart, so the fallback rectangle ends where the default one
// begins, and filling one leaves the other alone.
constexpr u32 kDefaultRect = 0x3308AC;
constexpr u32 kFallbackRect = 0x33089C;

std::string S(u32 v) {
  return std::to_string(v);
}
std::string F(f32 v) {
  return std::to_string(v);
}

// Replaces the engine routines with fakes, many of which add a line to `log`, so the tests compare
// the order of calls as well as their arguments. A fresh fixture is built for each test, but state
// does carry over between the cases inside one test.
class CameraHelpers : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // The factor that turns a pivot into the opposite shift; the negative translations in the
    // rotation test depend on it.
    PlantF32At(0x2B9B28, -1.0f);
    Install();
  }
  Env E() { return Env{ctx, mem}; }
  void Log(std::string s) { log.push_back(std::move(s)); }
  template <class Sig, Convention C = Convention::kCdecl, class B>
  void On(const char* name, B body) {
    // The list keeps each fake alive for the length of the test, and shared_ptr<void> still runs
    // the right destructor for each type.
    fakes.push_back(std::make_shared<Fake<Sig, C>>(testing::SymbolNamed(name), body));
  }
  void Install() {
    On<u32()>("game::CameraCreate", [this] { return fail == "camera" ? 0u : Allocate(140); });
    On<u32()>("game::FrameCreate", [this] {
      if (fail == "frame") return 0u;
      frame = Allocate(160);
      return frame;
    });
    On<u32(u32, u32)>("game::ObjectSetFrame", [this](Env& g, u32 c, u32 f) {
      // The destroy path reads the frame from here; without this store no detach or frame destroy
      // would be logged.
      g.Store<u32>(c + 4, f);
      Log("set frame " + S(f != 0));
      return c;
    });
    On<u32(u32, u32, u32, u32)>("game::RasterCreate", [this](Env& g, u32 w, u32 h, u32, u32 kind) {
      // Logged before any refusal, so failed attempts appear in the expected lines too.
      Log("raster " + S(w) + "x" + S(h) + " " + S(kind));
      // "kind N" refuses each request for that kind, while "once N" refuses only until
      // `failed_once` is set, which lets a retry succeed.
      if (fail == "kind " + S(kind) || (fail == "once " + S(kind) && !failed_once)) {
        failed_once = true;
        return 0u;
      }
      const u32 r = Allocate(40);
      // The width and height the camera code later reads back for this raster.
      g.Store<u32>(r + 12, w);
      g.Store<u32>(r + 16, h);
      return r;
    });
    // Frees no memory, so a test can still look at the records after the destroy calls.
    On<u32(u32)>("game::RasterDestroy", [this](u32) {
      Log("raster destroy");
      return 1u;
    });
    On<u32(u32)>("game::FrameDestroy", [this](u32) {
      Log("frame destroy");
      return 1u;
    });
    On<u32(u32)>("game::CameraDestroy", [this](u32) {
      Log("camera destroy");
      return 1u;
    });
    On<u32()>("game::VideoModeCurrent", [] { return 3u; });
    On<u32(u32, u32)>("game::VideoModeInfo", [this](Env& g, u32 out, u32 mode) {
      EXPECT_EQ(mode, 3u);
      g.Store<u32>(out, 1280);
      g.Store<u32>(out + 4, 720);
      g.Store<u32>(out + 8, 32);
      g.Store<u32>(out + 12, mode_flags);
      return out;
    });
    On<u32(u32, u32)>("game::CameraSetViewWindow", [this](Env& g, u32 c, u32 at) {
      // Read during the call, since the two floats sit in the caller's temporary stack space.
      Log("window " + F(g.Load<f32>(at)) + " " + F(g.Load<f32>(at + 4)));
      return c;
    });
    // Records the vector and leaves the frame's position as planted, so successive calls in one
    // test start from the same numbers.
    On<u32(u32, u32, u32)>("game::FrameTranslate", [this](Env& g, u32, u32 v, u32 mode) {
      Log("translate " + F(g.Load<f32>(v)) + "," + F(g.Load<f32>(v + 4)) + "," +
          F(g.Load<f32>(v + 8)) + " " + S(mode));
      return 1u;
    });
    On<u32(u32, u32, f32, u32)>("game::MatrixRotate", [this](u32 m, u32 axis, f32 a, u32 mode) {
      // The axis arrives as an address inside the matrix; subtracting the matrix leaves the row's
      // byte offset: 0, 16 or 32.
      Log("rotate row " + S(axis - m) + " " + F(a) + " " + S(mode));
      return m;
    });
  }
  // A camera with a frame whose rows are planted, and colour and depth rasters.
  u32 Camera(u32 w, u32 h) {
    // Offset 4 holds the frame, 96 the colour raster and 100 the depth raster. Only the colour
    // raster gets a size, as the camera's width and height come from it.
    const u32 c = Allocate(140);
    frame = Allocate(160);
    E().Store<u32>(c + 4, frame);
    const u32 r = Allocate(40);
    E().Store<u32>(r + 12, w);
    E().Store<u32>(r + 16, h);
    E().Store<u32>(c + 96, r);
    E().Store<u32>(c + 100, Allocate(40));
    return c;
  }
  u32 Rect(s32 x, s32 y, s32 w, s32 h) {
    const u32 r = Allocate(16);
    E().Store<s32>(r, x);
    E().Store<s32>(r + 4, y);
    E().Store<s32>(r + 8, w);
    E().Store<s32>(r + 12, h);
    return r;
  }
  std::vector<s32> Words(u32 at) {
    return {E().Load<s32>(at), E().Load<s32>(at + 4), E().Load<s32>(at + 8),
            E().Load<s32>(at + 12)};
  }
  void Resize(u32 camera, u32 rect, f32 size = 2.0f, f32 aspect = 1.6f) {
    CallCdecl<void>(sym::game::CameraResize.address, camera, rect, size, aspect);
  }

  // Names the part a fake should refuse, such as "frame" or "kind 2"; empty means that everything
  // succeeds.
  std::string fail;
  bool failed_once = false;
  // `frame` is the latest one allocated, by the FrameCreate fake or by Camera(), so tests can
  // plant rows in it.
  u32 frame = 0, mode_flags = 0;
  Lines log;
  std::vector<std::shared_ptr<void>> fakes;
};

// A missing frame or raster does not stop the remaining steps: with "kind 2" refused the depth
// raster is still requested, and the teardown then destroys that one raster. Only a missing camera
// ends the call at once, with an empty log.
TEST_F(CameraHelpers, CameraCreateWithRastersAndEachMissingPart) {
  struct Case {
    std::string fail;
    u32 depth;
    bool made;
    Lines log;
  };
  const Case cases[] = {
      {"", 1, true, {"set frame 1", "raster 64x32 2", "raster 64x32 1"}},
      {"", 0, true, {"set frame 1", "raster 64x32 2"}},
      {"camera", 1, false, {}},
      {"frame", 0, false, {"set frame 0", "raster 64x32 2", "raster destroy", "camera destroy"}},
      {"kind 2",
       1,
       false,
       {"set frame 1", "raster 64x32 2", "raster 64x32 1", "set frame 0", "frame destroy",
        "raster destroy", "camera destroy"}},
      {"kind 1",
       1,
       false,
       {"set frame 1", "raster 64x32 2", "raster 64x32 1", "set frame 0", "frame destroy",
        "raster destroy", "camera destroy"}},
  };
  for (const Case& c : cases) {
    fail = c.fail;
    log.clear();
    const u32 camera = CallCdecl(sym::game::CameraCreateWithRasters.address, 64u, 32u, c.depth);
    EXPECT_EQ(camera != 0, c.made) << c.fail;
    EXPECT_EQ(log, c.log) << c.fail;
    if (camera != 0) {
      EXPECT_NE(E().Load<u32>(camera + 96), 0u);
      // Without depth the slot has to be zero, not the marker value the create function uses
      // internally.
      EXPECT_EQ(E().Load<u32>(camera + 100) != 0, c.depth != 0);
      log.clear();
      CallCdecl<void>(sym::game::CameraDestroyWithRasters.address, camera);
      EXPECT_EQ(log, (c.depth != 0 ? Lines{"set frame 0", "frame destroy", "raster destroy",
                                           "raster destroy", "camera destroy"}
                                   : Lines{"set frame 0", "frame destroy", "raster destroy",
                                           "camera destroy"}));
      EXPECT_EQ(E().Load<u32>(camera + 96), 0u);
      EXPECT_EQ(E().Load<u32>(camera + 100), 0u);
    }
  }
  log.clear();
  CallCdecl<void>(sym::game::CameraDestroyWithRasters.address, 0u);
  EXPECT_TRUE(log.empty());
}

TEST_F(CameraHelpers, CameraResizeRectanglesAndViewWindow) {
  struct Case {
    const char* what;
    s32 w, h;  // the caller's rectangle, or none when w is -1
    u32 flags;
    Lines log;
    std::vector<s32> rect_after;
  };
  const Case cases[] = {
      {"fallback, wide",
       -1,
       0,
       0,
       {"raster destroy", "raster destroy", "raster 640x480 2", "raster 640x480 1",
        "window 2.000000 1.500000"},
       {0, 0, 640, 480}},
      {"tall",
       300,
       600,
       0,
       {"raster destroy", "raster destroy", "raster 300x600 2", "raster 300x600 1",
        "window 1.000000 2.000000"},
       {5, 6, 300, 600}},
      {"zero area", 0, 600, 0, {}, {5, 6, 0, 600}},
      {"full screen",
       0,
       0,
       1,
       {"raster destroy", "raster destroy", "raster 1280x720 2", "raster 1280x720 1",
        "window 2.000000 1.250000"},
       {0, 0, 1280, 720}},
  };
  for (const Case& c : cases) {
    const u32 camera = Camera(640, 480);
    // A zero width forces the default rectangle to be captured again from this case's 640 x 480
    // camera.
    E().Store<s32>(kDefaultRect + 8, 0);
    // The nines show whether the fallback was written; it must stay untouched when the caller
    // gives a rectangle.
    for (u32 i = 0; i < 16; i += 4) E().Store<s32>(kFallbackRect + i, 9);
    mode_flags = c.flags;
    log.clear();
    // The non-zero origin shows whether x and y were changed: among these rectangles only the
    // full-screen one ends at (0, 0).
    const u32 rect = c.w < 0 ? 0u : Rect(5, 6, c.w, c.h);
    Resize(camera, rect);
    EXPECT_EQ(log, c.log) << c.what;
    EXPECT_EQ(Words(kDefaultRect), (std::vector<s32>{0, 0, 640, 480})) << c.what;
    EXPECT_EQ(Words(c.w < 0 ? kFallbackRect : rect), c.rect_after) << c.what;
    if (c.w >= 0) {
      EXPECT_EQ(Words(kFallbackRect), (std::vector<s32>{9, 9, 9, 9})) << c.what;
    }
  }
  // The default rectangle is taken once.
  Resize(Camera(100, 100), Rect(0, 0, 0, 0));
  // Both default sides are already set, so the 100 x 100 camera does not replace them. The
  // full-screen flag is still on from the last case, so the empty rectangle was filled from the
  // mode instead of ending the call early.
  EXPECT_EQ(Words(kDefaultRect), (std::vector<s32>{0, 0, 640, 480}));
  log.clear();
  Resize(0, 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(CameraHelpers, CameraResizeRetriesAtTheDefaultSize) {
  const u32 camera = Camera(640, 480);
  E().Store<s32>(kDefaultRect + 8, 0);
  // The default becomes 640 x 480, the size of the raster held on entry, and not the 320 x 200
  // requested.
  Resize(camera, Rect(0, 0, 320, 200));  // sets the default rectangle
  fail = "once 1";
  log.clear();
  const u32 rect = Rect(0, 0, 100, 50);
  Resize(camera, rect);
  // The 100 x 50 depth raster is refused, so the colour one just made is destroyed and both are
  // requested again at the default size.
  EXPECT_EQ(log, (Lines{"raster destroy", "raster destroy", "raster 100x50 2", "raster 100x50 1",
                        "raster destroy", "raster 640x480 2", "raster 640x480 1"}));
  EXPECT_EQ(Words(rect), (std::vector<s32>{0, 0, 640, 480}));
  EXPECT_NE(E().Load<u32>(camera + 96), 0u);
  EXPECT_NE(E().Load<u32>(camera + 100), 0u);
}

TEST_F(CameraHelpers, CameraMoveAlongTheCamerasAxes) {
  const u32 camera = Camera(1, 1);
  // Right (0, 0, 1), up (0, 1, 0), at (-1, 0, 0).
  const f32 rows[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  for (u32 i = 0; i < 3; ++i) {
    // The matrix starts at offset 16 and its rows are 16 bytes apart, with three floats planted in
    // each.
    for (u32 j = 0; j < 3; ++j) E().Store<f32>(frame + 16 + 16 * i + 4 * j, rows[3 * i + j]);
  }
  const u32 d = Allocate(12);
  E().Store<f32>(d, 1.0f);
  E().Store<f32>(d + 4, 2.0f);
  E().Store<f32>(d + 8, 3.0f);
  CallCdecl<void>(sym::game::CameraMove.address, camera, d);
  EXPECT_EQ(log, (Lines{"translate -3.000000,2.000000,1.000000 2"}));
}

TEST_F(CameraHelpers, CameraTiltTurnRollAboutAPivot) {
  const u32 camera = Camera(1, 1);
  // The position is the matrix's fourth row: 16 + 3 * 16 = 64.
  E().Store<f32>(frame + 64, 4.0f);
  E().Store<f32>(frame + 68, 5.0f);
  E().Store<f32>(frame + 72, 6.0f);
  const u32 own = Allocate(12);
  // A separate copy of the position, so passing it as the pivot must log the same lines as passing
  // none.
  std::memcpy(mem + own, mem + frame + 64, 12);
  struct Case {
    const char* name;
    u32 row;
  };
  for (const Case& c :
       {Case{"game::CameraTilt", 0}, Case{"game::CameraTurn", 16}, Case{"game::CameraRoll", 32}}) {
    const Lines expected = {"translate -4.000000,-5.000000,-6.000000 2",
                            "rotate row " + S(c.row) + " 30.000000 2",
                            "translate 4.000000,5.000000,6.000000 2"};
    for (const u32 pivot : {0u, own}) {
      log.clear();
      CallCdecl<void>(testing::SymbolNamed(c.name), camera, pivot, 30.0f);
      EXPECT_EQ(log, expected) << c.name << " " << pivot;
    }
  }
}

TEST_F(CameraHelpers, CreatePictureRasterFromTheBuiltInPicture) {
  u32 image = 0;
  On<u32(u32, u32, u32)>("game::ImageCreate", [&](u32 w, u32 h, u32 d) {
    Log("image " + S(w) + "x" + S(h) + "x" + S(d));
    if (fail == "image") return 0u;
    image = Allocate(24);
    return image;
  });
  // Reads both fields at the time of the call, which also proves they were stored before the image
  // was handed over. The pixel figure is the picture's address in decimal.
  On<u32(u32, u32)>("game::RasterFromImage", [&](Env& g, u32 r, u32 i) {
    Log("from image stride " + S(g.Load<u32>(i + 16)) + " pixels " + S(g.Load<u32>(i + 20)));
    return r;
  });
  On<u32(u32)>("game::ImageDestroy", [&](u32) {
    Log("image destroy");
    return 1u;
  });
  struct Case {
    std::string fail;
    bool made;
    Lines log;
  };
  const Case cases[] = {
      {"",
       true,
       {"image 16x16x32", "raster 16x16 0", "from image stride 64 pixels 2946160",
        "image destroy"}},
      {"kind 0", false, {"image 16x16x32", "raster 16x16 0", "image destroy"}},
      {"image", false, {"image 16x16x32"}},
  };
  // A refused raster skips the copy but still destroys the image; a refused image ends the call
  // with nothing to release.
  for (const Case& c : cases) {
    fail = c.fail;
    log.clear();
    EXPECT_EQ(CallCdecl(sym::game::CreatePictureRaster.address) != 0, c.made) << c.fail;
    EXPECT_EQ(log, c.log) << c.fail;
  }
}

}  // namespace
}  // namespace qv::game::camera_helpers_test
