/*
 * Checks how a 2-D object is initialised, marked, drawn and released by calling the engine's
 * functions by name and reading guest memory back. An object is a 272-byte record: a local matrix
 * at byte 16, the cached matrix it draws on at 80, colour multiply and offset at 144 and 160, and
 * 96 bytes for its kind from 176. Flag bit 4 holds visibility and bit 2 says that the cached
 * matrix is out of date. Each test gives its objects back, because the records come from a pool
 * that the tests can observe.
 */
#include "engine/fonts/object_2d.h"

#include <gtest/gtest.h>

#include "engine/testing/object_2d_fixture.h"

namespace qv::object_2d_test {
namespace {

using testing::Word;

const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};

class Objects2D : public testing::Object2DFixture {
 protected:
  // The 12 floats of a matrix without its flag and fill words.
  std::vector<float> Rows(uint32_t matrix) {
    std::vector<float> rows;
    for (uint32_t i = 0; i < 16; ++i) {
      // Words 3, 7, 11 and 15 are skipped. Initialisation sets bits in word 3 and leaves word 7 as
      // it was, so comparing all 16 would depend on what the memory held before.
      if (i % 4 != 3) rows.push_back(env().Load<f32>(matrix + 4 * i));
    }
    return rows;
  }
  std::vector<float> Ctm() { return Rows(Call("game::CtmGet", {})); }
  int32_t Depth() { return Block().ctm_depth(); }
};

TEST_F(Objects2D, ANewObjectHasItsKindTheDefaultsAndAZeroKindPart) {
  const uint32_t o = Call("game::Object2DAllocRecord", {});
  // A pattern that is neither zero nor a default tells the words that initialisation writes from
  // those it leaves alone, such as the one at byte 12.
  for (uint32_t i = 0; i < 272; i += 4) env().Store<u32>(o + i, 0xA5A5A5A5);
  ASSERT_EQ(Call("game::Object2DInit", {o, 3}), o);
  const game::Object2D r = Object(o);
  EXPECT_EQ(r.kind(), 3u);
  EXPECT_EQ(r.order(), 666);
  EXPECT_EQ(r.flags(), 6u);
  EXPECT_EQ(env().Load<u32>(o + 12), 0xA5A5A5A5u);
  for (uint32_t m : {o + 16, o + 80}) {
    const std::vector<float> rows = Rows(m);
    EXPECT_EQ(rows, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    // The flag bits are ORed into what was there: 0xA5A5A5A5 becomes 0xA5A7A5A7.
    EXPECT_EQ(env().Load<u32>(m + 12), 0xA5A5A5A5u | 0x20003u);
    EXPECT_EQ(env().Load<u32>(m + 28), 0xA5A5A5A5u);
  }
  EXPECT_EQ(Floats(o + 144, 8), (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0}));
  for (uint32_t i = 176; i < 272; i += 4) ASSERT_EQ(env().Load<u32>(o + i), 0u) << i;
  EXPECT_EQ(Call("game::Object2DIsHitArea", {o}), 1u);
  EXPECT_EQ(Call("game::Object2DIsShape", {o}), 0u);
  Call("game::Object2DFreeRecord", {o});
}

TEST_F(Objects2D, OnlyOneMakesAnObjectVisible) {
  const uint32_t o = NewRecord(2);
  // The value is compared with 1 and not taken as a truth value, so 2 hides the object just as 0
  // does. The 1 in between makes the last 0 a real change.
  for (const auto& [value, visible] : {std::pair{1u, 1u}, {2u, 0u}, {1u, 1u}, {0u, 0u}}) {
    EXPECT_EQ(Call("game::Object2DSetVisible", {o, value}), o);
    EXPECT_EQ(Call("game::Object2DIsVisible", {o}), visible) << value;
    // With the visibility bit masked out, the mark for a changed matrix must still stand.
    EXPECT_EQ(Object(o).flags() & ~4u, 2u);
  }
  Call("game::Object2DFreeRecord", {o});
}

TEST_F(Objects2D, AnUnchangedObjectDrawsOnItsCachedMatrixUntilMarked) {
  const uint32_t hit = Call("game::HitAreaCreate", {});
  Call("game::CtmTranslate", {Word(10), Word(0)});
  const std::vector<float> first = Ctm();
  EXPECT_EQ(Call("game::Object2DRender", {hit}), hit);
  EXPECT_EQ(Object(hit).flags() & 2u, 0u);
  EXPECT_EQ(Rows(hit + 80), first);
  Call("game::CtmTranslate", {Word(5), Word(0)});
  const std::vector<float> second = Ctm();
  Call("game::Object2DRender", {hit});
  // The stack now holds a translation of 15, yet the cached 10 stays: a render does not notice a
  // changed stack by itself, so whoever moves it must mark the object.
  EXPECT_EQ(Rows(hit + 80), first);
  EXPECT_EQ(Call("game::Object2DMarkMatrixChanged", {hit}), hit);
  Call("game::Object2DRender", {hit});
  EXPECT_EQ(Rows(hit + 80), second);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(Call("game::HitAreaDestroy", {hit}), 1u);
}

TEST_F(Objects2D, TheLocalMatrixSettersMarkTheChange) {
  const uint32_t o = NewRecord(3);
  const std::vector<std::pair<const char*, std::vector<uint32_t>>> setters = {
      {"game::Object2DTranslate", {o, Word(3), Word(4)}},
      {"game::Object2DScale", {o, Word(2), Word(2)}},
      {"game::Object2DRotate", {o, Word(90)}},
      {"game::Object2DLoadIdentity", {o}},
      {"game::Object2DSetMatrixFromCtm", {o}},
      {"game::Object2DSetMatrix", {o, o + 80}},
  };
  for (const auto& [name, words] : setters) {
    // The mark is cleared before each setter, so 6 (visible 4 plus changed 2) can come from that
    // setter alone.
    Object(o).flags() = 4;
    EXPECT_EQ(Call(name, words), o) << name;
    EXPECT_EQ(Object(o).flags(), 6u) << name;
  }
  Object(o).flags() = 4;
  Call("game::Object2DTranslate", {o, Word(3), Word(4)});
  // Byte 64 is the local matrix at 16 plus 48, where its translation row starts.
  EXPECT_EQ(Floats(o + 64, 2), (std::vector<float>{3, 4}));
  Call("game::Object2DFreeRecord", {o});
}

TEST_F(Objects2D, TheColourOffsetIsStoredScaledAndReadThroughOneSharedBuffer) {
  const uint32_t a = NewRecord(2);
  const uint32_t b = NewRecord(2);
  Call("game::Object2DSetColourOffset", {a, PlantFloats({1, 0.5f, 0, -1})});
  EXPECT_EQ(Floats(a + 160, 4), (std::vector<float>{255, 127.5f, 0, -255}));
  Call("game::Object2DSetColourOffset", {b, PlantFloats({0.25f, 0, 0, 0})});
  const uint32_t first = Call("game::Object2DGetColourOffset", {a});
  EXPECT_EQ(first, game::kColourOffsetBuffer);
  // The getter multiplies by a read factor of its own, and the values are copied out at once
  // because the next call overwrites the shared buffer.
  EXPECT_EQ(Floats(first, 4)[0], 255 * testing::kColourOffsetRead);
  EXPECT_EQ(Call("game::Object2DGetColourOffset", {b}), first);
  EXPECT_EQ(Floats(first, 4)[0], 63.75f * testing::kColourOffsetRead);
  Call("game::Object2DFreeRecord", {a});
  Call("game::Object2DFreeRecord", {b});
}

TEST_F(Objects2D, TheColourTransformHalvesThePaintForTheDrawAndRestoresIt) {
  const uint32_t fill = NewPaint();
  const uint32_t shape = NewShape(RectPath(10, 10, 50, 50), fill, 0);
  Call("game::Object2DSetColourMultiply", {shape, PlantFloats({0.5f, 0.5f, 0.5f, 1})});
  const std::vector<float> before = Floats(fill + 9216, 24);
  EXPECT_EQ(Call("game::Object2DRender", {shape}), shape);
  ASSERT_FALSE(immediate.batches.empty());
  // Half of 255 is 127.5, which reaches the vertex as 127, or 0x7F; alpha is multiplied by 1 and
  // stays 0xFF.
  for (const auto& v : immediate.batches.front().vertices) ASSERT_EQ(v.colour, 0xFF7F7F7Fu);
  EXPECT_EQ(Floats(fill + 9216, 24), before);
  EXPECT_EQ(Call("game::Object2DDestroy", {shape}), 1u);
}

TEST_F(Objects2D, ReleaseAndRenderOfNoKind) {
  for (uint32_t kind : {0u, 9u}) {
    const uint32_t o = NewRecord(kind);
    const std::vector<uint8_t> before = GuestBytes(o, 272);
    EXPECT_EQ(Call("game::Object2DRelease", {o}), 0u);
    // Kind 0 counts as drawn with nothing to draw, while the unknown kind 9 is a failure; neither
    // may change the record.
    EXPECT_EQ(Call("game::Object2DRender", {o}), kind == 0 ? o : 0u);
    EXPECT_EQ(GuestBytes(o, 272), before);
    EXPECT_EQ(Call("game::Object2DDestroy", {o}), 0u);
    // Destroy reports 0 for such a record but still frees it, which shows in the pool handing out
    // the same address again.
    EXPECT_EQ(Call("game::Object2DAllocRecord", {}), o) << "the record went back to the pool";
    Call("game::Object2DFreeRecord", {o});
  }
  EXPECT_EQ(Call("game::Object2DDestroy", {0}), 0u);
}

TEST_F(Objects2D, ATreeDeeperThanTheStackLeavesTheStackAsItFoundIt) {
  const auto tree = [&] {
    const uint32_t root = Call("game::GroupCreate", {});
    std::vector<uint32_t> groups{root};
    for (int i = 0; i < 40; ++i) {
      groups.push_back(Call("game::GroupCreateChildGroup", {groups.back()}));
    }
    const uint32_t leaf = Call("game::GroupCreateChildShape", {groups.back()});
    Call("game::ShapeAddEntry", {leaf, RectPath(0, 0, 8, 8), NewPaint(), 0});
    // Groups are closed from the innermost outwards, so each one's children are already closed
    // when its own turn comes.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) Call("game::GroupClose", {*it});
    const uint32_t after = NewShape(RectPath(100, 100, 8, 8), NewPaint(), 0);

    Call("game::CtmPush", {});
    Call("game::CtmTranslate", {Word(7), Word(0)});
    const std::vector<float> ctm = Ctm();
    EXPECT_EQ(Call("game::Object2DRender", {root}), root);
    EXPECT_EQ(Depth(), 1);
    EXPECT_EQ(Ctm(), ctm);
    Call("game::GroupUpdateMatrices", {root});
    EXPECT_EQ(Depth(), 1);
    Call("game::Object2DRender", {after});
    // An object drawn after the deep tree sees the same matrix as before it, so no push was left
    // without its pop.
    EXPECT_EQ(Rows(after + 80), ctm);
    Call("game::CtmPop", {});
    EXPECT_EQ(Call("game::Object2DDestroy", {root}), 1u);
    EXPECT_EQ(Call("game::Object2DDestroy", {after}), 1u);
  };
  // The pools keep the blocks the first tree took.
  tree();
  const uint32_t live = LiveBlocks();
  tree();
  EXPECT_EQ(LiveBlocks(), live);
}

}  // namespace
}  // namespace qv::object_2d_test
