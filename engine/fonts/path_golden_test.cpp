// The flattened vertex bytes of the game's shapes on a 640 x 480 camera against their
// golden files (QV_GOLDEN_UPDATE=1 writes them).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "engine/testing/two_d_fixture.h"

namespace qv::path_golden_test {
namespace {

using testing::Word;

class PathGolden : public testing::TwoDFixture {
 protected:
  // The path is made only after the library is open and the view rect is set, so every test
  // flattens under the same view.
  void SetUp() override {
    TwoDFixture::SetUp();
    Open();
    ASSERT_EQ(Call("game::Set2DViewRect", {Word(0), Word(0), Word(640), Word(480)}), 1u);
    path = NewPath();
  }
  void TearDown() override {
    DestroyPath(path);
    TwoDFixture::TearDown();
  }
  void Build(const char* name, std::vector<float> args) {
    std::vector<uint32_t> words{path};
    for (float f : args) words.push_back(Word(f));
    Call(name, words);
  }
  // Flattening is done in place, as the returned address shows. The nodes' vertices are joined in
  // chain order with no counts between them and compared byte for byte, so a change in the last
  // bit of one float fails.
  void ExpectGolden(const char* name) {
    ASSERT_EQ(Call("game::PathFlatten", {path}), path);
    std::vector<uint8_t> bytes;
    for (uint32_t node : Chain(path)) {
      const game::VertexSpan v = game::Vertices(env(), Guest<game::Path>{node});
      // The flag must be set on every node, not just the head.
      EXPECT_EQ(Node(node).flat(), 1u);
      bytes.insert(bytes.end(), mem + v.data, mem + v.data + v.count * game::PathVertex::kSize);
    }
    const std::filesystem::path file = std::filesystem::path(QV_PATH_GOLDEN) / name;
    if (std::getenv("QV_GOLDEN_UPDATE") != nullptr) {
      // The temporary stream closes at the end of this statement, so the new bytes are on disk
      // before the read below opens the file. An update run then passes through the same
      // comparison.
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::vector<uint8_t> golden{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, golden) << name;
  }

  uint32_t path = 0;
};

TEST_F(PathGolden, PathRoundRect) {
  Build("game::PathRoundRect", {270, 220, 100, 40, 8});
  ExpectGolden("round_rect.bin");
}

TEST_F(PathGolden, PathOval) {
  Build("game::PathOval", {200, 140, 240, 200});
  ExpectGolden("oval.bin");
}

TEST_F(PathGolden, PathSetToView) {
  EXPECT_EQ(Call("game::PathSetToView", {path}), 1u);
  ExpectGolden("set_to_view.bin");
}

}  // namespace
}  // namespace qv::path_golden_test
