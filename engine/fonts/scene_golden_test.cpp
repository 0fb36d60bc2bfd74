// An options-screen scene on a 640 x 480 camera, as the game draws it: the library opened,
// one user unit a pixel, a rounded panel filled with a four-colour textured paint and
// stroked, a wrapped string in a bitmap font, the library closed; the immediate-mode
// batches, draws and texture states against their golden log (QV_GOLDEN_UPDATE=1 writes
// it), and no block left behind.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/testing/draw_2d_fixture.h"

namespace qv::scene_golden_test {
namespace {

using testing::Word;

constexpr uint32_t kPanelRaster = 0x7400;
constexpr uint32_t kGlyphRasters[2] = {0x7500, 0x7600};

class OptionsScene : public testing::Draw2DFixture {
 protected:
  void Scene() {
    OpenLibraryInPixels();
    const uint32_t panel = NewPath();
    Call("game::PathRoundRect", {panel, Word(120), Word(100), Word(400), Word(280), Word(16)});
    const uint32_t fill = NewPaint();
    SetColours(fill, 0xC0402010, 0xC0804020, 0xE0FF8040, 0xE0A06030);
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint32_t uvs = PlantBytes(uv, sizeof uv);
    Call("game::PaintSetUVs", {fill, uvs, uvs + 8, uvs + 16, uvs + 24});
    const uint32_t texture = PlantTexture(kPanelRaster, 0x2202);
    Call("game::PaintSetTexture", {fill, texture});
    const uint32_t outline = NewPaint();
    PaintAt(outline).half_width() = 1.5f;
    EXPECT_EQ(Call("game::PathFill", {panel, fill}), panel);
    EXPECT_EQ(Call("game::PathStroke", {panel, outline}), panel);

    std::vector<testing::PlantedGlyph> glyphs;
    for (int c = 'a'; c <= 'z'; ++c) {
      const float k = static_cast<float>(c - 'a');
      glyphs.push_back({static_cast<uint8_t>(c), 0.5f + k / 64, kGlyphRasters[(c - 'a') / 13],
                        k / 13, 0, (k + 1) / 13, 1});
    }
    glyphs.push_back({'C', 0.7f, kGlyphRasters[0], 0, 0, 0.1f, 1});
    glyphs.push_back({' ', 0.3f, 0, 0, 0, 0, 0});
    const uint32_t font = NewBitmapFont(glyphs, 0.05f);
    const uint32_t text = NewPaint();
    SetColours(text, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFC0C0C0, 0xFFC0C0C0);
    const float box[4] = {140, 120, 360, 240};
    const std::string line = "Controller settings and sound options for every player";
    EXPECT_EQ(Call("game::TextDrawWrapped",
                   {font, PlantString(line), Word(24), PlantBytes(box, 16), 1, text}),
              font);

    EXPECT_EQ(Call("game::FontDestroy", {font}), 1u);
    for (uint32_t p : {fill, outline, text}) EXPECT_EQ(Call("game::PaintDestroy", {p}), 1u);
    DestroyPath(panel);
    CloseLibrary();
  }
};

TEST_F(OptionsScene, DrawsItsGoldenBatchesAndLeavesNothingAllocated) {
  // The engine's matrix pool keeps the block the text's pushes take.
  Scene();
  immediate.Clear();
  const uint32_t live = LiveBlocks();
  Scene();
  EXPECT_EQ(LiveBlocks(), live);
  if (std::getenv("QV_GOLDEN_UPDATE") != nullptr) std::ofstream(QV_SCENE_GOLDEN) << immediate.log;
  std::ifstream in(QV_SCENE_GOLDEN);
  ASSERT_TRUE(in) << QV_SCENE_GOLDEN;
  const std::string golden{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(immediate.log, golden);
}

}  // namespace
}  // namespace qv::scene_golden_test
