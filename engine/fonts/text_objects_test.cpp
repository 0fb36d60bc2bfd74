/*
 * Checks text objects through their registered names, with a font whose draw routine is replaced
 * by one that only records its arguments. That shows which text, size, pen and alpha reach the
 * font without depending on glyph drawing. Buffer sizes, refused allocations and texture releases
 * are read from the fixture.
 */
#include "engine/fonts/text_objects.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/testing/object_2d_fixture.h"
#include "runtime/guest_strings.h"

namespace qv::text_objects_test {
namespace {

using testing::Word;

// A call of the font's draw routine: the text, the height, the pen and the paint's alpha
// at the time.
struct Drawn {
  // The text is copied out during the call, so later changes to guest memory cannot alter a
  // recorded line.
  std::string text;
  float height, x, y, alpha;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};

// Each test starts with the font known as "Sans" and an empty list of lines. Names that were not
// planted, such as "Missing", are not found.
class TextObjects : public testing::Object2DFixture {
 protected:
  void SetUp() override {
    // The base comes first, since making the font needs the guest environment it sets up; TearDown
    // runs in the opposite order.
    Object2DFixture::SetUp();
    font = NewBitmapFont({{'a', 1.0f, 0, 0, 0, 0, 0}});
    FontAt(font).draw_routine() = FakeMethod(&TextObjects::Routine);
    PlantFontRef("Sans", font);
  }
  void TearDown() override {
    EXPECT_EQ(Call("game::FontDestroy", {font}), 1u);
    Object2DFixture::TearDown();
  }
  u32 Routine(Env& g, u32 f, u32 string, f32 height, u32 position, u32 paint) {
    // The paint's four colour floats start at 9216, with alpha 12 bytes in. It is read here
    // because the colour transform holds only while the drawing call runs.
    lines.push_back({ReadGuestCString(g.mem, string, 256), height, g.Load<f32>(position),
                     g.Load<f32>(position + 4), g.Load<f32>(paint + 9216 + 12)});
    return f;
  }
  uint32_t NewText(const std::string& text, const char* font_name = "Sans") {
    return Call("game::TextObjectCreate", {PlantString(text), PlantString(font_name)});
  }
  std::string StringOf(uint32_t text) { return ReadGuestCString(mem, Object(text).string(), 256); }

  uint32_t font = 0;
  std::vector<Drawn> lines;
};

TEST_F(TextObjects, ANewTextHasItsCopySizeOneAWhitePaintAndTheFoundReference) {
  const uint32_t text = NewText("hello");
  const game::Object2D o = Object(text);
  EXPECT_EQ(o.kind(), 4u);
  EXPECT_EQ(StringOf(text), "hello");
  // Five characters; the byte for the NUL is not counted.
  EXPECT_EQ(o.capacity(), 5);
  EXPECT_EQ(f32{o.size()}, 1.0f);
  EXPECT_EQ(o.font_ref(), font_refs["Sans"]);
  EXPECT_EQ(ReadGuestCString(mem, Call("game::TextObjectGetFontName", {text}), 16), "Sans");
  EXPECT_EQ(Floats(o.paint().Get().address + 9216, 4), (std::vector<float>{255, 255, 255, 255}));
  EXPECT_EQ(Call("game::TextObjectDestroy", {text}), 1u);
  EXPECT_EQ(Call("game::TextObjectDestroy", {0}), 0u);
}

TEST_F(TextObjects, TheBufferOnlyGrows) {
  const uint32_t text = NewText("0123456789");
  const uint32_t buffer = Object(text).string();
  Call("game::TextObjectSetString", {text, PlantString("short")});
  // Five characters fit in a capacity of ten, so both the address and the capacity stay as they
  // were.
  EXPECT_EQ(Object(text).string(), buffer);
  EXPECT_EQ(Object(text).capacity(), 10);
  EXPECT_EQ(StringOf(text), "short");
  Call("game::TextObjectSetString", {text, PlantString("eleven char")});
  EXPECT_EQ(Object(text).capacity(), 11);
  // Eleven characters exceed ten, so a new block is taken: 11 plus the NUL.
  EXPECT_EQ(BlockSize(Object(text).string()), 12u);
  EXPECT_EQ(StringOf(text), "eleven char");
  Call("game::TextObjectSetString", {text, 0});
  // A null string leaves the text alone rather than clearing it.
  EXPECT_EQ(StringOf(text), "eleven char");
  EXPECT_EQ(Call("game::TextObjectDestroy", {text}), 1u);
}

TEST_F(TextObjects, WithoutABufferAnyStringTakesOneAndARefusedBlockLeavesNone) {
  const uint32_t text = Call("game::TextObjectCreate", {0, PlantString("Sans")});
  EXPECT_EQ(Object(text).string(), 0u);
  Call("game::TextObjectSetString", {text, PlantString("")});
  // One byte, for the NUL alone.
  EXPECT_EQ(BlockSize(Object(text).string()), 1u);
  EXPECT_EQ(Call("game::TextObjectDestroy", {text}), 1u);

  FailAllocation(1);
  const uint32_t refused = NewText("abc");
  // The object itself survives the refusal with no string, and can still be given one or
  // destroyed.
  EXPECT_EQ(Object(refused).string(), 0u);
  EXPECT_EQ(Object(refused).capacity(), 0);
  FailAllocation(1);
  Call("game::TextObjectSetString", {refused, PlantString("abcd")});
  // Without a buffer the setter must ask for one again, and a second refusal leaves the same state
  // as the first.
  EXPECT_EQ(Object(refused).string(), 0u);
  EXPECT_EQ(Object(refused).capacity(), 0);
  EXPECT_EQ(Call("game::TextObjectDestroy", {refused}), 1u);
}

TEST_F(TextObjects, AnUnknownFontLeavesNoReferenceAndNothingIsDrawn) {
  const uint32_t text = NewText("abc", "Missing");
  EXPECT_EQ(Object(text).font_ref(), 0u);
  EXPECT_EQ(Call("game::TextObjectGetFontName", {text}), 0u);
  Call("game::Object2DRender", {text});
  EXPECT_TRUE(lines.empty());
  // An unknown name returns 0, while a known one returns the object.
  EXPECT_EQ(Call("game::TextObjectSetFont", {text, PlantString("Other")}), 0u);
  EXPECT_EQ(Call("game::TextObjectSetFont", {text, PlantString("Sans")}), text);
  Call("game::Object2DMarkMatrixChanged", {text});
  Call("game::Object2DRender", {text});
  // The single line belongs to the second render, made after "Sans" was found.
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(Call("game::TextObjectDestroy", {text}), 1u);
}

TEST_F(TextObjects, DrawsAtItsOriginAtItsSizeWithTheColourTransform) {
  const uint32_t text = NewText("abc");
  Call("game::TextObjectSetSize", {text, Word(24)});
  EXPECT_EQ(CallFloat("game::TextObjectGetSize", {text}), 24.0f);
  Call("game::Object2DSetColourMultiply", {text, PlantFloats({1, 1, 1, 0.5f})});
  Call("game::Object2DRender", {text});
  // Alpha 255 times 0.5 gives 127.5; the pen is at the origin and the size arrives as the height.
  EXPECT_EQ(lines, (std::vector<Drawn>{{"abc", 24, 0, 0, 127.5f}}));
  const uint32_t paint = Call("game::TextObjectGetPaint", {text});
  // Rendering worked on the colours for one call only: the paint reads 255 again.
  EXPECT_EQ(Floats(paint + 9216, 4), (std::vector<float>{255, 255, 255, 255}));
  EXPECT_EQ(Call("game::TextObjectDestroy", {text}), 1u);
}

TEST_F(TextObjects, SetPaintCopiesThePaintAndKeepsTheTexturesCountsRight) {
  const uint32_t text = NewText("a");
  const uint32_t old_texture = PlantTexture(0x7100, 0x2202);
  // Gives the object's own paint a texture, so that SetPaint has one to let go.
  Call("game::PaintSetTexture", {Call("game::TextObjectGetPaint", {text}), old_texture});
  const uint32_t source = NewPaint();
  SetColours(source, 0x11223344, 0x11223344, 0x11223344, 0x11223344);
  const uint32_t texture = PlantTexture(0x7400, 0x2202);
  Call("game::PaintSetTexture", {source, texture});
  // Clears what the set-up released, leaving only the releases made by the calls below.
  released_textures.clear();
  EXPECT_EQ(Call("game::TextObjectSetPaint", {text, source}), text);
  EXPECT_EQ(released_textures, (std::vector<uint32_t>{old_texture}));
  const uint32_t own = Call("game::TextObjectGetPaint", {text});
  EXPECT_NE(own, source);
  EXPECT_EQ(GuestBytes(own, game::Paint::kSize), GuestBytes(source, game::Paint::kSize));
  // Both paints now hold the texture, and SetPaint added one of these references itself.
  EXPECT_EQ(env()[Guest<game::Texture>{texture}].references(), 3);
  SetColours(source, 0, 0, 0, 0);
  // The source was zeroed after the copy, yet the object's paint keeps its first component, 0x44,
  // the low byte of 0x11223344.
  EXPECT_EQ(Floats(own + 9216, 1)[0], 0x44);
  EXPECT_EQ(Call("game::PaintDestroy", {source}), 1u);
  EXPECT_EQ(Call("game::TextObjectDestroy", {text}), 1u);
  // The new texture is released twice, once with the source paint and once with the object's copy.
  EXPECT_EQ(released_textures, (std::vector<uint32_t>{old_texture, texture, texture}));
}

}  // namespace
}  // namespace qv::text_objects_test
