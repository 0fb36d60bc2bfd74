// Translucent parts found, registered, queued by their render callbacks and drawn farthest
// first, over a small scene of parts, geometries, materials and rasters planted in guest
// memory. The engine's walks, images, frames, lengths, render state and the parts' own
// render callbacks are fakes; the registry and queue blocks come from the fixture's heap,
// so every path is checked for leaks.

#include "game/bodies/translucent_parts.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/testing/fake.h"
#include "game/testing/game_fixture.h"
#include "symbols/game/bodies.h"
#include "symbols/table.h"

namespace qv::game::translucent_parts_test {
namespace {

using testing::Fake;

// Take hands out addresses from here. SetUp clears 0x100000 bytes, which ends well below the
// camera records.
constexpr u32 kArena = 0x13800000;
constexpr u32 kExtensionOffset = 112;
constexpr u32 kCamera = 0x13F00000;
constexpr u32 kCameraFrame = 0x13F00200;
constexpr u32 kOldRender = 0x13F01000;  // a render callback word no part draws through
// The fields of TranslucentState in order: effect callback, plain callback, queue head, registry
// head and entry count.
constexpr u32 kStateWords[] = {0x332930, 0x332934, 0x332938, 0x33293C, 0x332940};

// One call of a part's render callback. `by` names the fake that ran, and `states` is a copy of
// the render states set so far in the test.
struct Draw {
  std::string by;
  u32 part;
  // The extension words when the effect callback ran: +64, +172, +176, +180, +224..+236.
  std::vector<u32> extension;
  std::vector<std::pair<u32, u32>> states;  // render states set before the draw
};

// Tests build a scene from Material, Texture, Geometry and Part, run the module through its guest
// addresses and then compare the lists in guest memory with the calls the fakes kept in `draws`,
// `states` and `visited`.
class TranslucentParts : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    Env g = env();
    g.Store<u32>(0x34BAD8, kExtensionOffset);
    for (u32 w : kStateWords) g.Store<u32>(w, 0);
    // Zeroed memory leaves the extension word of a plain part at 0, so it counts as having no
    // record.
    std::memset(mem + kArena, 0, 0x100000);
    // The camera's address, which PartCameraDistance follows to the frame at +4. The frame is all
    // zero, so the camera sits at the origin until a test moves it.
    g.Store<u32>(0x352A40, kCamera);
    g.Store<u32>(kCamera + 4, kCameraFrame);
    std::memset(mem + kCameraFrame, 0, 64);
    next_ = kArena;

    Add<u32(u32, u32, u32)>("game::ModelForAllParts", [this](Env& e, u32 m, u32 cb, u32 data) {
      // Restarted for each walk, and counted before the callback runs, so the part that stops the
      // walk is included.
      visited[m] = 0;
      for (u32 p : models[m]) {
        ++visited[m];
        if (e.Call(GuestFn<u32(u32, u32)>{cb}, p, data) == 0) break;
      }
      return m;
    });
    Add<u32(u32, u32, u32)>("game::GeometryForAllMaterials", [](Env& e, u32 geo, u32 cb, u32 data) {
      for (u32 i = 0; i < e.Load<u32>(geo + 36); ++i) {
        if (e.Call(GuestFn<u32(u32, u32)>{cb}, e.Load<u32>(e.Load<u32>(geo + 32) + 4 * i), data) ==
            0)
          break;
      }
      return geo;
    });
    // Images: the record, its pixels (stride padded by 8 bytes) and, for 4 and 8 bits, its
    // palette from the heap; filled from the raster's planted pixels (+4) and palette (+8).
    Add<u32(s32, s32, s32)>("game::ImageCreate", [this](Env& e, s32 w, s32 h, s32 d) {
      // Refused images count too, so a test can tell that one was asked for.
      ++images_made;
      if (refuse_image) return 0u;
      const u32 image = Alloc(e, 28);
      std::memset(mem + image, 0, 28);
      e.Store<s32>(image + 4, w);
      e.Store<s32>(image + 8, h);
      e.Store<s32>(image + 12, d);
      return image;
    });
    Add<u32(u32)>("game::ImageAllocatePixels", [this](Env& e, u32 image) {
      const s32 d = e.Load<s32>(image + 12);
      // A width of 2 at depth 32 needs 8 bytes and gets a stride of 16. At depth 8 the 2 bytes
      // round up to 4 and the stride is 12.
      const u32 stride = static_cast<u32>((d + 7) / 8 * e.Load<s32>(image + 4) + 3) / 4 * 4 + 8;
      e.Store<u32>(image + 16, stride);
      e.Store<u32>(image + 20, Alloc(e, stride * e.Load<u32>(image + 8)));
      // Four bytes for each of the 16 or 256 entries.
      if (d == 4 || d == 8) e.Store<u32>(image + 24, Alloc(e, 4u << d));
      return image;
    });
    Add<u32(u32, u32)>("game::ImageFromRaster", [this](Env& e, u32 image, u32 raster) {
      // Copies the padding along with the pixels, so a scan that ignored the stride would meet
      // alpha 0 there.
      const u32 size = e.Load<u32>(image + 16) * e.Load<u32>(image + 8);
      std::memcpy(mem + e.Load<u32>(image + 20), mem + e.Load<u32>(raster + 4), size);
      if (e.Load<u32>(image + 24) != 0) {
        std::memcpy(mem + e.Load<u32>(image + 24), mem + e.Load<u32>(raster + 8),
                    4u << e.Load<u32>(image + 12));
      }
      return image;
    });
    Add<u32(u32)>("game::ImageDestroy", [this](Env& e, u32 image) {
      // Pixels, palette and record are separate heap blocks, so an image that is not destroyed
      // shows up in the leak check.
      Free(e, e.Load<u32>(image + 20));
      if (e.Load<u32>(image + 24) != 0) Free(e, e.Load<u32>(image + 24));
      Free(e, image);
      return 1u;
    });
    // A frame doubles as its own world matrix, so the position is at +48 of the frame.
    Add<u32(u32)>("game::FrameGetWorldMatrix", [](u32 frame) { return frame; });
    Add<f32(u32)>("game::Vec3Length", [](Env& e, u32 v) {
      const f32 x = e.Load<f32>(v), y = e.Load<f32>(v + 4), z = e.Load<f32>(v + 8);
      return std::sqrt(x * x + y * y + z * z);
    });
    Add<u32(u32, u32)>("game::EngineSetRenderState", [this](u32 state, u32 value) {
      states.emplace_back(state, value);
      return 1u;
    });
    Add<u32(u32)>("game::ModelPartDefaultRender",
                  [this](u32 part) { return Drawn("default", part); });
    plain = std::make_unique<Fake<u32(u32)>>([this](u32 part) { return Drawn("plain", part); });
    effect = std::make_unique<Fake<u32(u32)>>([this](Env& e, u32 part) {
      const u32 x = e.Load<u32>(part + kExtensionOffset);
      Drawn("effect", part);
      // Captured during the call, so the test sees the words as they stood at the draw and not
      // after the flush.
      draws.back().extension = {e.Load<u32>(x + 64),  e.Load<u32>(x + 172), e.Load<u32>(x + 176),
                                e.Load<u32>(x + 180), e.Load<u32>(x + 224), e.Load<u32>(x + 228),
                                e.Load<u32>(x + 232), e.Load<u32>(x + 236)};
      return part;
    });
  }

  void TearDown() override {
    // Frees what a test left in the lists while the heap and the fakes still stand, so leftovers
    // are not taken for leaks.
    CallCdecl<void>(sym::game::TranslucentListsFree.address);
    plain.reset();
    effect.reset();
    fakes.clear();
    GameFixture::TearDown();
  }

  template <class S, class F>
  void Add(std::string_view name, F body) {
    fakes.push_back(std::make_shared<Fake<S>>(testing::SymbolNamed(name), std::move(body)));
  }
  u32 Drawn(const char* by, u32 part) {
    draws.push_back({by, part, {}, states});
    return part;
  }
  // Calls the allocator through the guest word, so the block can later be released by the module
  // under test.
  static u32 Alloc(Env& e, u32 size) {
    return e.Call(GuestFn<u32(u32)>{e.Load<u32>(0x352B70)}, size);
  }
  static void Free(Env& e, u32 block) { e.Call(GuestFn<void(u32)>{e.Load<u32>(0x352B74)}, block); }

  u32 Take(u32 size) {
    const u32 at = next_;
    // Rounds up to 16 bytes: a part of 116 bytes moves the next address on by 128.
    next_ += (size + 15) & ~15u;
    return at;
  }
  // A part at a position, with its geometry (0 for none) and, when asked, an extension
  // record whose flag word holds 0x11.
  u32 Part(u32 geometry, bool extension = false, f32 x = 0, f32 y = 0, f32 z = 0) {
    Env g = env();
    const u32 part = Take(kExtensionOffset + 4);
    const u32 frame = Take(64);
    g.Store<u32>(part + 4, frame);
    g.Store<u32>(part + 24, geometry);
    g.Store<u32>(part + 72, kOldRender);
    g.Store<f32>(frame + 48, x);
    g.Store<f32>(frame + 52, y);
    g.Store<f32>(frame + 56, z);
    if (extension) {
      const u32 record = Take(240);
      // The 0x11 already in the word shows whether the flush keeps bits that were set before.
      g.Store<u32>(record + 64, 0x11);
      g.Store<u32>(part + kExtensionOffset, record);
    }
    return part;
  }
  // A geometry with its materials and, when `alphas` is not empty, prelit colours of those
  // alphas (`prelit` false leaves the format bit clear).
  u32 Geometry(std::vector<u32> materials, std::vector<u8> alphas = {}, bool prelit = true) {
    Env g = env();
    const u32 geo = Take(108);
    // The extra four bytes keep an empty list from sharing its address with the next block,
    // because Take(0) would not advance.
    const u32 list = Take(4 * static_cast<u32>(materials.size()) + 4);
    const u32 colours = Take(4 * static_cast<u32>(alphas.size()) + 4);
    g.Store<u32>(geo + 8, prelit && !alphas.empty() ? 0x08u : 0u);
    g.Store<u32>(geo + 20, static_cast<u32>(alphas.size()));
    g.Store<u32>(geo + 48, colours);
    // The alpha is the top byte of the little-endian word and so lands at +3: 254 is stored as
    // 0xFEFFFFFF.
    for (u32 i = 0; i < alphas.size(); ++i)
      g.Store<u32>(colours + 4 * i, 0x00FFFFFFu | u32{alphas[i]} << 24);
    g.Store<u32>(geo + 32, list);
    g.Store<u32>(geo + 36, static_cast<u32>(materials.size()));
    for (u32 i = 0; i < materials.size(); ++i) g.Store<u32>(list + 4 * i, materials[i]);
    return geo;
  }
  u32 Material(u8 alpha, u32 texture = 0) {
    const u32 m = Take(28);
    env().Store<u32>(m, texture);
    env().Store<u32>(m + 4, 0x00FFFFFFu | u32{alpha} << 24);
    return m;
  }
  // A texture whose raster has the format byte and depth, its 32-bit pixels (2 x 2, alpha
  // `pixel_alpha` in the last one) and its palette (alpha `entry_alpha` in its last entry).
  u32 Texture(u8 format, s32 depth, u8 pixel_alpha = 255, u8 entry_alpha = 255) {
    Env g = env();
    const u32 texture = Take(88);
    const u32 raster = Take(52);
    const u32 pixels = Take(0x100);
    const u32 palette = Take(4 * 256);
    g.Store<u32>(texture, raster);
    g.Store<u32>(raster + 4, pixels);
    g.Store<u32>(raster + 8, palette);
    g.Store<s32>(raster + 12, 2);
    g.Store<s32>(raster + 16, 2);
    g.Store<s32>(raster + 20, depth);
    g.Store<u8>(raster + 35, format);
    // Rows of two pixels and an 8-byte pad of alpha 0 that is not part of the picture.
    for (u32 row = 0; row < 2; ++row) {
      g.Store<u32>(pixels + 16 * row, 0xFFFFFFFF);
      g.Store<u32>(pixels + 16 * row + 4, 0xFFFFFFFF);
    }
    // The last pixel of the second row, so a scan has to reach the end of the picture to find it.
    g.Store<u32>(pixels + 16 + 4, 0x00FFFFFFu | u32{pixel_alpha} << 24);
    // Entries past the depth's own count stay 0. For any depth but 4 and 8 that is the whole
    // palette, so a scan of it would wrongly find alpha.
    const u32 entries = depth == 4 || depth == 8 ? 1u << depth : 0;
    for (u32 i = 0; i < 256; ++i) g.Store<u32>(palette + 4 * i, i < entries ? 0xFFFFFFFFu : 0u);
    if (entries != 0)
      g.Store<u32>(palette + 4 * (entries - 1), 0x00FFFFFFu | u32{entry_alpha} << 24);
    return texture;
  }

  u32 Word(u32 address) { return env().Load<u32>(address); }
  u32 Count() { return Word(0x332940); }
  // The registry as (part, source, destination) triples from its head.
  std::vector<std::vector<u32>> Registry() {
    std::vector<std::vector<u32>> out;
    // Goes through the same links as the module, entry by entry: the next address is at +12.
    for (u32 e = Word(0x33293C); e != 0; e = Word(e + 12))
      out.push_back({Word(e), Word(e + 4), Word(e + 8)});
    return out;
  }
  // The queue's parts from its head.
  std::vector<u32> Queue() {
    std::vector<u32> out;
    // Queue records link at +16, not +12 as registry entries do.
    for (u32 d = Word(0x332938); d != 0; d = Word(d + 16)) out.push_back(Word(d));
    return out;
  }
  std::vector<u32> DrawnParts() {
    std::vector<u32> out;
    for (const Draw& d : draws) out.push_back(d.part);
    return out;
  }
  void Register(u32 part, u32 source = 0, u32 dest = 0) {
    CallCdecl<void>(sym::game::TranslucentPartRegister.address, part, source, dest);
  }
  // Draws the part through the render callback it holds, as the engine does.
  u32 Render(u32 part) { return CallCdecl<u32>(Word(part + 72), part); }
  // Fills both slots beforehand, so parts switched over later leave them as they are and queued
  // draws end in the two fakes.
  void SaveCallbacks() {
    env().Store<u32>(0x332930, effect->address());
    env().Store<u32>(0x332934, plain->address());
  }

  std::map<u32, std::vector<u32>> models;
  std::map<u32, u32> visited;
  std::vector<Draw> draws;
  // Grows through the whole test, so a draw's copy holds the states of earlier draws as well.
  std::vector<std::pair<u32, u32>> states;
  std::vector<std::shared_ptr<void>> fakes;
  std::unique_ptr<Fake<u32(u32)>> plain;
  std::unique_ptr<Fake<u32(u32)>> effect;
  u32 images_made = 0;
  bool refuse_image = false;

 private:
  u32 next_ = kArena;
};

TEST_F(TranslucentParts, PrelitColoursAreTranslucentOnlyWithTheFormatBitAndAnAlphaBelowFull) {
  struct Case {
    const char* what;
    std::vector<u8> alphas;
    bool prelit;
    u32 expected;
  };
  const Case cases[] = {
      {"no prelit colours, an alpha of 254 planted", {255, 254}, false, 0},
      {"all opaque", {255, 255, 255}, true, 0},
      {"the first vertex at 254", {254, 255, 255}, true, 1},
      {"the last vertex at 0", {255, 255, 0}, true, 1},
      {"no vertices", {}, true, 0},
  };
  for (const Case& c : cases) {
    const u32 geo = Geometry({}, c.alphas, c.prelit);
    // Geometry leaves the bit clear when there are no alphas. Setting it here takes the test past
    // the format check to a count of 0.
    if (c.alphas.empty()) env().Store<u32>(geo + 8, 0x08);
    EXPECT_EQ(CallCdecl<u32>(sym::game::GeometryHasTranslucentColours.address, geo), c.expected)
        << c.what;
  }
}

TEST_F(TranslucentParts, TexturesAreExaminedByPixelFormatAndPaletteBits) {
  struct Case {
    const char* what;
    u8 format;
    s32 depth;
    u8 pixel_alpha;
    u8 entry_alpha;
    u32 expected;
  };
  const Case cases[] = {
      {"32-bit pixels, one below full", 0x05, 32, 254, 255, 1},
      {"32-bit pixels all opaque (the row padding is not read)", 0x06, 32, 255, 255, 0},
      {"format 1 pixels", 0x01, 32, 0, 255, 1},
      {"format 2 pixels", 0x02, 32, 0, 255, 1},
      {"format 3 pixels", 0x03, 32, 0, 255, 1},
      {"luminance never translucent", 0x04, 32, 0, 0, 0},
      {"luminance with palette bits", 0x24, 8, 0, 0, 0},
      {"format 0", 0x00, 32, 0, 0, 0},
      {"format 7", 0x07, 32, 0, 0, 0},
      {"an 8-bit palette with its last entry at 0", 0x25, 8, 255, 0, 1},
      {"a 4-bit palette with its last entry at 0", 0x45, 4, 255, 0, 1},
      {"an opaque 8-bit palette, transparent pixels ignored", 0x65, 8, 0, 255, 0},
      {"a palettised depth-16 raster", 0x25, 16, 0, 0, 0},
      {"a palettised depth-32 raster", 0x45, 32, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const u32 texture = Texture(c.format, c.depth, c.pixel_alpha, c.entry_alpha);
    EXPECT_EQ(CallCdecl<u32>(sym::game::TextureHasAlpha.address, texture), c.expected) << c.what;
    // Checked after each case, so a leak is tied to the format that caused it.
    ExpectNoLeaks();
  }
}

TEST_F(TranslucentParts, APaletteWithoutItsDepthIsNeverConvertedAndAFailedImageAnswersNo) {
  const u32 deep = Texture(0x25, 16, 0, 0);
  EXPECT_EQ(CallCdecl<u32>(sym::game::RasterPaletteHasAlpha.address, Word(deep)), 0u);
  // The depth is refused before an image is asked for.
  EXPECT_EQ(images_made, 0u);
  refuse_image = true;
  for (const char* routine : {"game::RasterPaletteHasAlpha", "game::RasterPixelsHaveAlpha"}) {
    // Both the pixels and the palette hold alpha 0, so an answer of 0 can come only from the
    // refused image.
    const u32 texture = Texture(0x25, 8, 0, 0);
    EXPECT_EQ(CallCdecl<u32>(testing::SymbolNamed(routine), Word(texture)), 0u) << routine;
  }
  EXPECT_EQ(images_made, 2u);
}

TEST_F(TranslucentParts, TheModelWalkRegistersEachTranslucentPartOnceWithoutBlendModes) {
  const u32 prelit = Part(Geometry({Material(255)}, {255, 200}));
  const u32 opaque = Part(Geometry({Material(255), Material(255, Texture(0x05, 32))}));
  const u32 palette = Part(Geometry({Material(255, Texture(0x25, 8, 255, 0))}));
  // Two translucent materials, but the first hit stops the material walk, so one entry is
  // expected.
  const u32 twice = Part(Geometry({Material(128), Material(0)}));
  const u32 bare = Part(0);
  const u32 luminance = Part(Geometry({Material(255, Texture(0x04, 32, 0, 0))}));
  models[0x5000] = {prelit, opaque, palette, twice, bare, luminance};
  EXPECT_EQ(CallCdecl<u32>(sym::game::ModelPartsCallbackA.address, 0x5000u), 0x5000u);
  // Most recent first; blocks come filled with 0xCD, the walk clears both blend words.
  const std::vector<std::vector<u32>> expected = {{twice, 0, 0}, {palette, 0, 0}, {prelit, 0, 0}};
  EXPECT_EQ(Registry(), expected);
  EXPECT_EQ(Count(), 3u);
  // All six parts were visited: finding a translucent one does not end this walk.
  EXPECT_EQ(visited[0x5000], 6u);
}

TEST_F(TranslucentParts, ForgettingRemovesTheFirstEntryAndTheFirstQueuedRecordOfThePart) {
  SaveCallbacks();
  const u32 a = Part(0, false, 1, 0, 0);
  const u32 b = Part(0, false, 2, 0, 0);
  Register(a, 1, 2);
  Register(b, 3, 4);
  Register(a, 5, 6);
  // With the camera at the origin b is at 2 and a at 1, so b leads the queue and the two records
  // of a follow.
  for (u32 p : {a, b, a}) CallCdecl<u32>(sym::game::PartRenderDeferred.address, p);
  ASSERT_EQ(Queue(), (std::vector<u32>{b, a, a}));

  const u32 unknown = Part(0);
  CallCdecl<void>(sym::game::TranslucentPartForget.address, unknown);
  EXPECT_EQ(Registry(), (std::vector<std::vector<u32>>{{a, 5, 6}, {b, 3, 4}, {a, 1, 2}}));
  EXPECT_EQ(Queue(), (std::vector<u32>{b, a, a}));
  EXPECT_EQ(Count(), 3u);

  CallCdecl<void>(sym::game::TranslucentPartForget.address, a);
  // The newest entry of a, with modes 5 and 6, went first; the older one is still listed.
  EXPECT_EQ(Registry(), (std::vector<std::vector<u32>>{{b, 3, 4}, {a, 1, 2}}));
  EXPECT_EQ(Queue(), (std::vector<u32>{b, a}));
  EXPECT_EQ(Count(), 2u);
  CallCdecl<void>(sym::game::TranslucentPartForget.address, a);
  EXPECT_EQ(Registry(), (std::vector<std::vector<u32>>{{b, 3, 4}}));
  EXPECT_EQ(Queue(), (std::vector<u32>{b}));
  EXPECT_EQ(Count(), 1u);
  // Forgetting drops queued records without drawing them.
  EXPECT_TRUE(draws.empty());
}

TEST_F(TranslucentParts, EachKindSavesTheCallbackOfItsFirstPartAndEveryPartGetsTheFlagsCallback) {
  const u32 deferred = sym::game::PartRenderDeferred.address;
  const u32 direct = sym::game::PartRenderDirect.address;
  const u32 effect_a = Part(0, true), plain_a = Part(0), effect_b = Part(0, true),
            plain_b = Part(0);
  // Distinct callback words tell the four parts apart. The parts are not drawn here, so nothing
  // calls them.
  env().Store<u32>(effect_a + 72, 0xE1);
  env().Store<u32>(plain_a + 72, 0xA1);
  env().Store<u32>(effect_b + 72, 0xE2);
  env().Store<u32>(plain_b + 72, 0xA2);
  models[0x5000] = {effect_a, plain_a};
  models[0x6000] = {effect_b, plain_b};
  EXPECT_EQ(CallCdecl<u32>(sym::game::ModelPartsCallbackB.address, 0x5000u, 0u), 0x5000u);
  EXPECT_EQ(Word(effect_a + 72), direct);
  EXPECT_EQ(Word(plain_a + 72), direct);
  // Any flag other than 0 chooses the deferred callback; 7 shows it need not be 1.
  EXPECT_EQ(CallCdecl<u32>(sym::game::ModelPartsCallbackB.address, 0x6000u, 7u), 0x6000u);
  EXPECT_EQ(Word(effect_b + 72), deferred);
  EXPECT_EQ(Word(plain_b + 72), deferred);
  // The first model filled both slots, so 0xE2 and 0xA2 from the second were not saved.
  EXPECT_EQ(Word(0x332930), 0xE1u);
  EXPECT_EQ(Word(0x332934), 0xA1u);

  const u32 single = Part(0);
  EXPECT_EQ(CallCdecl<u32>(sym::game::PartUseDeferredRender.address, single), single);
  EXPECT_EQ(Word(single + 72), deferred);
  EXPECT_EQ(Word(0x332934), 0xA1u);
}

// Three translucent parts, the middle one with an extension record, queued farthest first
// and drawn with the extension words set around render state 8.
TEST_F(TranslucentParts, QueuedPartsAreDrawnFarthestFirstWithTheExtensionWordsSet) {
  const u32 near = Part(0, false, 3, 4, 0);     // 5
  const u32 far = Part(0, true, 0, 0, 20);      // 20
  const u32 middle = Part(0, false, 0, 10, 0);  // 10
  // near is the first plain part switched over, so its callback is the one saved, and middle is
  // drawn through it as well although it held kOldRender.
  env().Store<u32>(near + 72, plain->address());
  env().Store<u32>(far + 72, effect->address());
  Register(near, 1, 2);
  Register(far, 5, 7);
  Register(middle, 3, 4);
  for (u32 p : {near, far, middle}) CallCdecl<u32>(sym::game::PartUseDeferredRender.address, p);
  env().Store<f32>(kCameraFrame + 48, 0.0f);
  for (u32 p : {near, far, middle}) EXPECT_EQ(Render(p), p);
  // Rendering only queued the parts; nothing is drawn before the flush.
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(Queue(), (std::vector<u32>{far, middle, near}));

  CallCdecl<void>(sym::game::DeferredDrawFlush.address);
  EXPECT_EQ(DrawnParts(), (std::vector<u32>{far, middle, near}));
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].by, "effect");
  // 0x11 with bit 0x80000 added, the source and destination modes 5 and 7 of far, the vertex alpha
  // word, then the rectangle from (0, 0) to (1, 1) as float bits.
  const std::vector<u32> words = {0x80011, 5, 7, 1, 0, 0, 0x3F800000, 0x3F800000};
  EXPECT_EQ(draws[0].extension, words);
  EXPECT_EQ(draws[0].states, (std::vector<std::pair<u32, u32>>{{8, 0}}));
  EXPECT_EQ(draws[1].by, "plain");
  // The copy at the second draw shows state 8 set back to 1 after the effect part. The plain parts
  // add no states of their own.
  EXPECT_EQ(draws[1].states, (std::vector<std::pair<u32, u32>>{{8, 0}, {8, 1}}));
  EXPECT_EQ(draws[2].by, "plain");
  EXPECT_EQ(states, (std::vector<std::pair<u32, u32>>{{8, 0}, {8, 1}}));
  EXPECT_TRUE(Queue().empty());
  // The flush empties the queue and leaves the registry, so the parts can be queued again in the
  // next frame.
  EXPECT_EQ(Registry().size(), 3u);
}

TEST_F(TranslucentParts, TheQueueKeepsDescendingDistancesWithNewerEqualsFirstAndNanLast) {
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<f32> distances;  // in queueing order
    std::vector<u32> expected;   // queueing indexes, head first
  };
  // In the last case 5 goes ahead of the first NaN; the second NaN is nearer than 5 but not nearer
  // than the other NaN, so it lands between them.
  const Case cases[] = {
      {"5, 20, 10", {5, 20, 10}, {1, 2, 0}},
      {"two equal ones", {10, 10}, {1, 0}},
      {"equal behind the head", {30, 10, 20, 10}, {0, 2, 3, 1}},
      {"ascending", {1, 2, 3}, {2, 1, 0}},
      {"a NaN first", {nan, 5, 20}, {2, 1, 0}},
      {"a NaN last", {5, 20, nan}, {1, 0, 2}},
      {"two NaNs", {nan, 5, nan}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    std::vector<u32> records;
    for (f32 d : c.distances) {
      Env g = env();
      const u32 r = Alloc(g, 20);
      // The part word holds the record's own address, so Queue gives back the records themselves.
      env().Store<u32>(r, r);
      env().Store<f32>(r + 4, d);
      env().Store<u32>(r + 16, 0);
      records.push_back(r);
      CallCdecl<void>(sym::game::DeferredDrawInsert.address, r);
    }
    std::vector<u32> expected;
    for (u32 i : c.expected) expected.push_back(records[i]);
    EXPECT_EQ(Queue(), expected) << c.what;
    // Releases the records, which came from the guest heap, and leaves an empty queue for the next
    // case.
    CallCdecl<void>(sym::game::TranslucentListsFree.address);
  }
}

TEST_F(TranslucentParts, PartsNotQueuedAreDrawnAtOnceThroughThePlainOrTheDefaultCallback) {
  const u32 registered = Part(0, false, 0, 0, 4);
  const u32 stranger = Part(0, true);
  Register(registered);
  // No plain callback saved yet: the default one draws.
  EXPECT_EQ(CallCdecl<u32>(sym::game::PartRenderDirect.address, registered), registered);
  // The stranger is not registered, so even the deferred callback draws it at once.
  EXPECT_EQ(CallCdecl<u32>(sym::game::PartRenderDeferred.address, stranger), stranger);
  SaveCallbacks();
  // The flag 0 draws a translucent part at once, and so does a failed queue record.
  models[0x5000] = {registered};
  CallCdecl<u32>(sym::game::ModelPartsCallbackB.address, 0x5000u, 0u);
  EXPECT_EQ(Render(registered), registered);
  // The registered part is looked up first and then its queue record cannot be allocated, which
  // leads to a direct draw.
  FailAllocation(1);
  EXPECT_EQ(CallCdecl<u32>(sym::game::PartRenderDeferred.address, registered), registered);
  FailAllocation(0);
  const std::vector<std::string> by = {"default", "default", "plain", "plain"};
  ASSERT_EQ(draws.size(), by.size());
  for (size_t i = 0; i < by.size(); ++i) EXPECT_EQ(draws[i].by, by[i]) << i;
  EXPECT_EQ(DrawnParts(), (std::vector<u32>{registered, stranger, registered, registered}));
  EXPECT_TRUE(Queue().empty());

  FailAllocation(1);
  Register(stranger, 1, 1);
  FailAllocation(0);
  // Still the one entry from before: a failed registration changes neither the list nor the count.
  EXPECT_EQ(Count(), 1u);
  EXPECT_EQ(Registry().size(), 1u);
}

TEST_F(TranslucentParts, TheCameraDistanceIsTheLengthBetweenTheTwoWorldPositions) {
  // The z values are equal but not 0, so leaving out that subtraction would give a length other
  // than 5.
  const u32 part = Part(0, false, 4, 6, -1);
  env().Store<f32>(kCameraFrame + 48, 1.0f);
  env().Store<f32>(kCameraFrame + 52, 2.0f);
  env().Store<f32>(kCameraFrame + 56, -1.0f);
  EXPECT_EQ(CallCdecl<f32>(sym::game::PartCameraDistance.address, part), 5.0f);
}

TEST_F(TranslucentParts, FreeingEmptiesBothListsAndLeavesTheCount) {
  SaveCallbacks();
  const u32 a = Part(0), b = Part(0);
  Register(a);
  Register(b);
  // Adds a queue record, so that both lists hold blocks when they are freed.
  CallCdecl<u32>(sym::game::PartRenderDeferred.address, a);
  CallCdecl<void>(sym::game::TranslucentListsFree.address);
  EXPECT_EQ(Word(0x33293C), 0u);
  EXPECT_EQ(Word(0x332938), 0u);
  EXPECT_EQ(Count(), 2u);
  // Checked before TearDown, which would free the lists itself.
  ExpectNoLeaks();
}

TEST_F(TranslucentParts, AModelTestStopsAtTheFirstTranslucentPartAndRegistersNothing) {
  struct Case {
    const char* what;
    std::vector<u32> parts;
    u32 expected;
    u32 visited;
  };
  const u32 opaque = Part(Geometry({Material(255), Material(255, Texture(0x04, 32, 0, 0))}));
  const u32 prelit = Part(Geometry({}, {100}));
  // The alpha of 10 stops the material walk, so the texture of the third material is not examined.
  const u32 coloured =
      Part(Geometry({Material(255), Material(10), Material(255, Texture(0x25, 8, 0, 0))}));
  const u32 textured = Part(Geometry({Material(255, Texture(0x05, 32, 0))}));
  // The last number includes the part that ended the walk: with prelit second, the third part is
  // not visited.
  const Case cases[] = {
      {"all opaque", {opaque, Part(0), opaque}, 0, 3},
      {"prelit", {opaque, prelit, opaque}, 1, 2},
      {"a material colour", {coloured, opaque}, 1, 1},
      {"a texture", {Part(0), textured, prelit}, 1, 2},
  };
  for (const Case& c : cases) {
    models[0x7000] = c.parts;
    EXPECT_EQ(CallCdecl<u32>(sym::game::ModelHasTranslucency.address, 0x7000u), c.expected)
        << c.what;
    EXPECT_EQ(visited[0x7000], c.visited) << c.what;
  }
  // The test routines share the alpha checks with the registering walk but add no entries.
  EXPECT_EQ(Count(), 0u);
  EXPECT_TRUE(Registry().empty());
}

}  // namespace
}  // namespace qv::game::translucent_parts_test
