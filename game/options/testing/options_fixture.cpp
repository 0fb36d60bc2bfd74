/*
 * Replaces the 2-D library, the texture loader and the front end's layout with fakes for the
 * options tests, and plants the constants they work with. Game code run by a test calls into
 * Layer2DFakes, which turns each call into a line of one shared log, so a test can compare both
 * the calls and their order. SetUp starts the base fixture first, then writes the constants and
 * installs the fakes; TearDown removes the fakes before the base goes. The remaining helpers build
 * guest objects such as textures and widgets, or set slots and clocks directly.
 */
#include "game/options/testing/options_fixture.h"

#include <cstdio>

#include "engine/pictures/raster.h"
#include "engine/pictures/textures.h"
#include "game/options/image_data.h"
#include "game/options/texture_slots.h"
#include "game/shell/shell.h"
#include "symbols/engine/core.h"
#include "symbols/engine/fonts.h"
#include "symbols/game/camera.h"
#include "symbols/game/components.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game::testing {

// "%g" drops trailing zeros, so expected log lines stay short: 640.0f prints as 640 and 0.5f as
// 0.5.
std::string F(f32 value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

namespace {

std::string Hex(u32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}
// The colour's bytes in memory order.
std::string Colour(Env& g, u32 at) {
  u32 v = 0;
  // Shifting in byte by byte puts the first byte in memory at the front: 11 22 33 44 prints as
  // 11223344. Loading the word whole on this little-endian guest would print it reversed.
  for (u32 i = 0; i < 4; ++i) v = v << 8 | g.Load<u8>(at + i);
  return Hex(v);
}

}  // namespace

// Every lambda captures this object's address, so it must stay where it was built; the fixture
// holds it by pointer. The log is declared before the fakes, so it exists before the first of them
// and outlives the last. Path and paint fakes return their first argument, as the object the call
// worked on.
Layer2DFakes::Layer2DFakes()
    : editable_(sym::game::PathMakeEditable.address,
                [this](u32 n) { return log.push_back("editable " + std::to_string(n)), n; }),
      reset_(sym::game::PathReset.address,
             [this](u32 n) { return log.push_back("reset " + std::to_string(n)), n; }),
      compact_(sym::game::PathMakeCompact.address,
               [this](u32 n) { return log.push_back("compact " + std::to_string(n)), n; }),
      rect_(sym::game::PathRect.address,
            [this](u32 n, f32 x, f32 y, f32 w, f32 h) {
              log.push_back("rect " + F(x) + " " + F(y) + " " + F(w) + " " + F(h));
              return n;
            }),
      round_(sym::game::PathRoundRect.address,
             [this](u32 n, f32 x, f32 y, f32 w, f32 h, f32 c) {
               log.push_back("round " + F(x) + " " + F(y) + " " + F(w) + " " + F(h) + " " + F(c));
               return n;
             }),
      fill_(sym::game::PathFill.address, [this](u32 n, u32) { return log.push_back("fill"), n; }),
      stroke_(sym::game::PathStroke.address,
              [this](Env& g, u32 n, u32 p) {
                // The half-width is the last float of the paint block: 9320 + 4 is the 9324 bytes
                // SetUp allocates for it.
                log.push_back("stroke " + F(g.Load<f32>(p + 9320)));
                return n;
              }),
      texture_(sym::game::PaintSetTexture.address,
               [this](u32 p, u32 t) { return log.push_back("texture " + Hex(t)), p; }),
      colours_(sym::game::PaintSetColours.address,
               [this](Env& g, u32 p, u32 a, u32 b, u32 c, u32 d) {
                 // The four colours arrive as addresses, so their bytes are read during the call,
                 // before the caller can reuse that memory.
                 log.push_back("colours " + Colour(g, a) + " " + Colour(g, b) + " " + Colour(g, c) +
                               " " + Colour(g, d));
                 return p;
               }),
      uvs_(sym::game::PaintSetUVs.address,
           [this](Env& g, u32 p, u32 a, u32 b, u32 c, u32 d) {
             std::string line = "uvs";
             for (const u32 at : {a, b, c, d}) {
               // Each address points to a u, v pair, with v four bytes after u.
               line += " " + F(g.Load<f32>(at)) + " " + F(g.Load<f32>(at + 4));
             }
             log.push_back(line);
             return p;
           }),
      push_(sym::game::CtmPush.address, [this]() { return log.push_back("push"), 1u; }),
      identity_(sym::game::CtmLoadIdentity.address,
                [this]() { return log.push_back("identity"), 1u; }),
      pop_(sym::game::CtmPop.address, [this]() { return log.push_back("pop"), 1u; }),
      translate_(
          sym::game::CtmTranslate.address,
          [this](f32 x, f32 y) { return log.push_back("translate " + F(x) + " " + F(y)), 1u; }),
      scale_(sym::game::CtmScale.address,
             [this](f32 x, f32 y) { return log.push_back("scale " + F(x) + " " + F(y)), 1u; }),
      state_(sym::game::EngineSetRenderState.address,
             [this](u32 s, u32 v) {
               log.push_back("state " + std::to_string(s) + " " + std::to_string(v));
               return 1u;
             }),
      depth_(sym::game::SetPositiveFloatParam.address,
             [this](f32 v) { return log.push_back("depth " + F(v)), 1u; }),
      far_(sym::game::CameraStateSetFarClip.address,
           [this](f32 v) { return log.push_back("far " + F(v)), 1u; }),
      near_(sym::game::CameraStateSetNearClip.address,
            [this](f32 v) { return log.push_back("near " + F(v)), 1u; }) {}

std::vector<std::string> Layer2DFakes::Draws() const {
  std::vector<std::string> draws;
  for (const std::string& line : log) {
    // Finding the word at position 0 is a starts-with test. Lines are dropped by their first word
    // alone, so a new log line must not begin with one of these three.
    if (line.rfind("editable", 0) == 0 || line.rfind("reset", 0) == 0 ||
        line.rfind("compact", 0) == 0) {
      continue;
    }
    draws.push_back(line);
  }
  return draws;
}

void OptionsFixture::SetUp() {
  GameFixture::SetUp();
  Env g = env();
  g[kFloatZero] = 0.0f;
  g[kFloatOne] = 1.0f;
  g[kAtlasScale] = 1.0f;
  // Differs from the plain atlas scale, so a result shows which of the two was used.
  g[kAtlasScaleAlt] = 2.0f;
  g[kRefWidth] = kTestRefWidth;
  g[kRefHeight] = kTestRefHeight;
  g[kSizeQuantum] = kTestSizeQuantum;
  g.Store<f32>(k2DColourOffsetStore, kTestFadeFull);
  node = Allocate(64);
  paint = Allocate(9324);
  g[kQuadNode] = node;
  g[kQuadPaint] = paint;
  layer = std::make_unique<Layer2DFakes>();
  loader_ =
      std::make_unique<Fake<u32(s32)>>(sym::game::TexSlotLoad.address, [this](Env& e, s32 id) {
        // Noted before the lookup, so failed loads appear in Loads() as well.
        loads_.push_back(id);
        const auto it = loadable_.find(id);
        // A slot the test never made loadable counts as a failed load: its texture becomes 0,
        // replacing whatever was there, and the failure is logged.
        const u32 texture = it == loadable_.end() ? 0 : it->second;
        e[TexSlotOf(id)].texture() = texture;
        TexSlotLogAdd(e, id, texture != 0 ? kSlotLoaded : kSlotLoadFailed);
        return texture;
      });
  // The front end's layout as its text states it.
  layout_ = std::make_unique<Fake<void(u32, f32, f32, f32, f32), Convention::kThiscall>>(
      sym::game::FrontEndComputeLayout.address, [](Env& e, u32 self, f32 x, f32 y, f32 w, f32 h) {
        const Drawable d = e[Guest<Drawable>{self}];
        d.x() = x;
        d.y() = y;
        // Without a texture just the position is set, and both scales keep their earlier values.
        if (d.texture() == 0) return;
        const f32 q = e[kSizeQuantum];
        const auto size = [&](f32 v, f32 ref) {
          // The size's share of the reference is cut down to a whole number of steps of 1 / q,
          // ignoring its sign. Width 105 gives 105 / 640 x 64 = 10.5, cut to 10, so the scale is
          // 10 / 64 = 0.15625, the same as for width 100 or -100.
          return static_cast<f32>(static_cast<f64>(static_cast<s32>((v < 0 ? -v : v) / ref * q)) /
                                  q);
        };
        d.x_scale() = size(w, e[kRefWidth]);
        d.y_scale() = size(h, e[kRefHeight]);
      });
}

void OptionsFixture::TearDown() {
  // The fakes go in the reverse of the order they were installed, and before the base fixture they
  // rely on.
  layout_.reset();
  loader_.reset();
  layer.reset();
  GameFixture::TearDown();
}

// Only the raster link and its two sizes are written, so code under test should need nothing else
// of the texture.
u32 OptionsFixture::Texture(s32 width, s32 height) {
  const u32 texture = Allocate(game::Texture::kSize);
  const u32 raster = Allocate(Raster::kSize);
  Env g = env();
  g[Guest<game::Texture>{texture}].raster() = raster;
  g[Guest<Raster>{raster}].width() = width;
  g[Guest<Raster>{raster}].height() = height;
  return texture;
}

Guest<Drawable> OptionsFixture::Widget() {
  const u32 at = Allocate(Drawable::kSize);
  // The game's own initialiser sets the defaults, so the tests follow it if they change.
  CallThiscall(sym::game::InitSpriteDefaults.address, at);
  return {at};
}

// Bypasses the loader: neither Loads() nor the game's slot log gets an entry.
void OptionsFixture::SetSlotTexture(s32 slot, u32 texture) {
  env()[TexSlotOf(slot)].texture() = texture;
}

// Both times are given outright, so the frame's length is their difference: Clock(1016, 1000) is a
// frame of 16.
void OptionsFixture::Clock(u32 now, u32 previous) {
  const Shell shell = env()[CurrentShell(env())];
  shell.frame_time() = now;
  shell.previous_frame_time() = previous;
}

}  // namespace qv::game::testing
