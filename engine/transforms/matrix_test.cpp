/*
 * Plants matrices and vectors in guest memory, calls the guest matrix routines by symbol name,
 * reads the result back and checks it against fixed rows or products computed on the host. The
 * matrix's flag word is checked on its own: matrices with different words are expected to equal
 * the same identity rows, so matrix equality does not cover it. Float arguments travel as raw
 * words, and results that depend on rounding run inside ForEachPrecision. Refused calls are
 * checked through TakeError as well as through the untouched matrix.
 */
#include "engine/transforms/matrix.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/booted_engine.h"
#include "symbols/engine/transforms.h"

namespace qv::matrix_test {
namespace {

using testing::HostMatrix;
using testing::HostProduct;
using testing::Word;

class Matrices : public testing::BootedEngineFixture {};

using MatrixCreate = Matrices;
using MatrixRotate = Matrices;
using MatrixTranslate = Matrices;
using MatrixScale = Matrices;
using MatrixOrthoNormalize = Matrices;
using MatrixStreamWrite = Matrices;
using MatrixMultiply = Matrices;
using MatrixCombine = Matrices;
using MatrixModuleOpen = Matrices;

TEST_F(MatrixCreate, GivesAPooledIdentityWithTheIdentityWord) {
  // A failed creation would give 0, so the ASSERT ends the test before Read follows that address.
  const uint32_t m = CallNamed("game::MatrixCreate", {});
  ASSERT_NE(m, 0u);
  EXPECT_EQ(m % 16, 0u);
  const HostMatrix h = Read(m);
  EXPECT_EQ(h, HostMatrix::Identity());
  EXPECT_EQ(h.flags, 0x20003u);
  EXPECT_EQ(CallNamed("game::MatrixDestroy", {m}), 1u);
}

TEST_F(MatrixModuleOpen, SetsTheMaskTheMultiplyWordAndTheTolerances) {
  const game::MatrixModule block = game::MatrixModuleBlock(env());
  EXPECT_NE(block.pool().Get().address, 0u);
  EXPECT_EQ(block.optimizations(), 0x20000u);
  EXPECT_EQ(block.multiply(), sym::game::MatrixMultiplyPlain.address);
  const uint32_t out = PlantWords({0, 0, 0});
  EXPECT_EQ(CallNamed("game::MatrixGetTolerances", {out}), 1u);
  // The three tolerances are compared as raw bytes, so they must match bit for bit, not just be
  // close.
  EXPECT_EQ(GuestBytes(out, 12), GuestBytes(PlantWords({0x3C23D70A, 0x3C23D70A, 0x3C23D70A}), 12));
  // The address is stored as given and no product runs while it is in place. Passing 0 afterwards
  // selects MatrixMultiplyPlain again, so 0 cannot itself be installed as the multiply function.
  EXPECT_EQ(CallNamed("game::MatrixSetMultiplyFunction", {0x1234}), 1u);
  EXPECT_EQ(block.multiply(), 0x1234u);
  CallNamed("game::MatrixSetMultiplyFunction", {0});
  EXPECT_EQ(block.multiply(), sym::game::MatrixMultiplyPlain.address);
}

TEST_F(MatrixRotate, NinetyDegreesAboutZTurnsRightToUpForAnyAxisLength) {
  ForEachPrecision([&] {
    // Axis lengths 1 and 2 must give the same rotation, which proves that the routine normalises
    // the axis; an unnormalised axis of length 2 would distort the rows.
    for (const float z : {1.0f, 2.0f}) {
      const uint32_t m = Plant(HostMatrix::Identity(), 0x20003);
      const uint32_t axis = PlantVec({0, 0, z});
      EXPECT_EQ(CallNamed("game::MatrixRotate", {m, axis, Word(90.0f), 0}), m);
      const HostMatrix h = Read(m);
      // With cosine 0 and sine 1 the rows {c, s, 0} and {-s, c, 0} become {0, 1, 0} and {-1, 0,
      // 0}.
      ExpectNear(h.rows[0], {0, 1, 0});
      ExpectNear(h.rows[1], {-1, 0, 0});
      ExpectNear(h.rows[2], {0, 0, 1});
      // The word goes from 0x20003 to 3: replacing the matrix drops bit 0x20000 and keeps the two
      // low bits.
      EXPECT_EQ(h.flags, 3u);
    }
  });
}

TEST_F(MatrixTranslate, ReplaceKeepsTheOtherBitsOfTheWord) {
  // The top bit is planted as a witness. Replace must clear 0x20000 alone, so 0x80020003 becomes
  // 0x80000003.
  const uint32_t m = Plant(HostMatrix::Identity(), 0x80020003);
  EXPECT_EQ(CallNamed("game::MatrixTranslate", {m, PlantVec({4, 5, 6}), 0}), m);
  HostMatrix want = HostMatrix::Identity();
  want.rows[3] = {4, 5, 6};
  EXPECT_EQ(Read(m), want);
  EXPECT_EQ(Read(m).flags, 0x80000003u);
}

TEST_F(MatrixScale, AnUnknownOpIsRefusedAndChangesNothing) {
  const HostMatrix before = Sample();
  for (const char* name : {"game::MatrixScale", "game::MatrixTranslate", "game::MatrixTransform"}) {
    SCOPED_TRACE(name);
    const uint32_t m = Plant(before, 0x20003);
    // MatrixTransform takes a matrix as its second argument while the other two take a vector, so
    // the planted operand has to follow the name.
    const uint32_t arg = std::string_view(name) == "game::MatrixTransform"
                             ? Plant(HostMatrix::Identity(), 0x20003)
                             : PlantVec({2, 3, 4});
    // Ops 0, 1 and 2 exist, so 3 is the first value out of range. The result is 0 instead of the
    // matrix address.
    EXPECT_EQ(CallNamed(name, {m, arg, 3}), 0u);
    // Raised as {1, 0x80000003}; the error module keeps core codes under module 0.
    EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000003}));
    EXPECT_EQ(Read(m), before);
    EXPECT_EQ(Read(m).flags, 0x20003u);
  }
  const uint32_t m = Plant(before, 0x20003);
  EXPECT_EQ(CallNamed("game::MatrixRotate", {m, PlantVec({0, 0, 1}), Word(30.0f), 7}), 0u);
  EXPECT_EQ(TakeError(), (std::pair<uint32_t, uint32_t>{0, 0x80000003}));
  EXPECT_EQ(Read(m), before);
}

TEST_F(MatrixOrthoNormalize, KeepsTheAxisLeastTiedToTheOthers) {
  HostMatrix src{};
  // Row 2 is perpendicular to both others, while rows 0 and 1 have a cosine of about 0.707 between
  // them. The expected result keeps the directions of rows 0 and 2 and turns row 1 into {0, 1, 0};
  // keeping row 1 instead would leave {0.707, 0.707, 0} in it.
  src.rows = {{{2, 0, 0}, {1, 1, 0}, {0, 0, 3}, {7, 8, 9}}};
  ForEachPrecision([&] {
    // Source and destination are the same matrix, so it is planted afresh for each precision; a
    // second run would otherwise start from a matrix that is already orthonormal.
    const uint32_t s = Plant(src, 0x80020000);
    EXPECT_EQ(CallNamed("game::MatrixOrthoNormalize", {s, s}), s);
    const HostMatrix h = Read(s);
    ExpectNear(h.rows[0], {1, 0, 0});
    ExpectNear(h.rows[1], {0, 1, 0});
    ExpectNear(h.rows[2], {0, 0, 1});
    ExpectNear(h.rows[3], {7, 8, 9});
    // From 0x80020000 the two low bits are set, 0x20000 is cleared and the top bit survives.
    EXPECT_EQ(h.flags, 0x80000003u);
  });
}

TEST_F(MatrixStreamWrite, WritesTheStructureChunkInsideAMatrixChunk) {
  const uint32_t stream = OpenMemoryWrite();
  HostMatrix src = HostMatrix::Identity();
  src.rows[3] = {1, 2, 3};
  const uint32_t m = Plant(src, 0x20003);
  EXPECT_EQ(CallNamed("game::MatrixStreamWrite", {m, stream}), m);
  EXPECT_EQ(CallNamed("game::MatrixStreamSize", {}), 64u);
  const std::vector<uint8_t> bytes = CloseMemory(stream);
  // The outer header takes 12 bytes and its payload 64: an inner 12-byte header plus 52 bytes,
  // made of twelve floats (48) and one flag word (4). MatrixStreamSize gives the 64, without the
  // outer header.
  ASSERT_EQ(bytes.size(), 12u + 64u);
  const auto word = [&bytes](size_t i) {
    uint32_t w;
    std::memcpy(&w, bytes.data() + 4 * i, 4);
    return w;
  };
  EXPECT_EQ(word(0), 13u);
  EXPECT_EQ(word(1), 64u);
  EXPECT_EQ(word(2), 0x0C02FFFFu);
  EXPECT_EQ(word(3), 1u);
  EXPECT_EQ(word(4), 52u);
  EXPECT_EQ(word(5), 0x0C02FFFFu);
  // The floats follow row by row with the position last and no padding between rows, so words 6 to
  // 17 hold them and word 18 is the flags.
  const std::array<float, 12> body{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(std::bit_cast<float>(word(6 + i)), body[i]) << i;
  // The planted word was 0x20003; bit 0x20000 is not written to the stream.
  EXPECT_EQ(word(18), 3u);
}

TEST_F(MatrixMultiply, AndsTheWordsWhileThePlainFormLeavesItAndGivesB) {
  ForEachPrecision([&] {
    const HostMatrix a = Sample(), b = Sample2();
    const uint32_t ga = Plant(a, 0x80020003), gb = Plant(b, 0x00020001);
    // The odd starting word shows whether a routine writes the flags. MatrixMultiply replaces it
    // with 0x80020003 & 0x00020001 = 0x00020001, while the plain form must leave it alone.
    const uint32_t dst = Plant(HostMatrix{}, 0x12345678);
    EXPECT_EQ(CallNamed("game::MatrixMultiply", {dst, ga, gb}), dst);
    ExpectNear(Read(dst), HostProduct(a, b));
    EXPECT_EQ(Read(dst).flags, 0x00020001u);
    const uint32_t plain = Plant(HostMatrix{}, 0x12345678);
    // The plain form returns its last argument, not the destination, so a caller cannot chain on
    // its result as it can with MatrixMultiply.
    EXPECT_EQ(CallNamed("game::MatrixMultiplyPlain", {plain, ga, gb}), gb);
    ExpectNear(Read(plain), HostProduct(a, b));
    EXPECT_EQ(Read(plain).flags, 0x12345678u);
  });
}

// Replace, pre and post of each combining operation against the host's products.
TEST_F(MatrixCombine, RotateScaleTranslateAndTransformMatchHostProducts) {
  const HostMatrix m = Sample();
  const HostMatrix t = Sample2();
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  HostMatrix rotation = HostMatrix::Identity();  // about x by 0.5 radians
  rotation.rows[1] = {0, c, s};
  rotation.rows[2] = {0, -s, c};
  HostMatrix scaling{};
  // The last row is zero, so replacing with a scale also clears any position the matrix had.
  scaling.rows = {{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {0, 0, 0}}};
  HostMatrix translation = HostMatrix::Identity();
  translation.rows[3] = {5, -6, 7};
  struct Case {
    const char* name;
    HostMatrix transform;
    uint32_t keep_replace;  // the word after replace from 0x80020003
    // The word expected after op 1 or op 2, again starting from 0x80020003.
    uint32_t keep_combined;
  };
  // Rotation and translation clear just 0x20000, while scaling also clears the two low bits.
  // MatrixTransform takes over the operand's whole word on replace, but when combining it keeps
  // the top bit and clears the rest, which is not the AND that MatrixMultiply does.
  const Case cases[] = {
      {"game::MatrixRotateCosSin", rotation, 0x80000003, 0x80000003},
      {"game::MatrixScale", scaling, 0x80000000, 0x80000000},
      {"game::MatrixTranslate", translation, 0x80000003, 0x80000003},
      {"game::MatrixTransform", t, 0x00020001, 0x80000000},
  };
  ForEachPrecision([&] {
    for (const Case& k : cases) {
      for (uint32_t op = 0; op < 3; ++op) {
        SCOPED_TRACE(::testing::Message() << k.name << " op " << op);
        const uint32_t g_m = Plant(m, 0x80020003);
        std::vector<uint32_t> args{g_m};
        const std::string_view name = k.name;
        if (name == "game::MatrixRotateCosSin") {
          args.push_back(PlantVec({1, 0, 0}));
          // The routine takes one minus the cosine, not the cosine itself.
          args.push_back(Word(1.0f - c));
          args.push_back(Word(s));
        } else if (name == "game::MatrixScale") {
          args.push_back(PlantVec({2, 3, 4}));
        } else if (name == "game::MatrixTranslate") {
          args.push_back(PlantVec({5, -6, 7}));
        } else {
          args.push_back(Plant(t, 0x00020001));
        }
        args.push_back(op);
        EXPECT_EQ(CallNamed(name, args), g_m);
        // Op 0 overwrites the matrix, op 1 puts the transform on the left of the product and op 2
        // puts it on the right.
        const HostMatrix want = op == 0   ? k.transform
                                : op == 1 ? HostProduct(k.transform, m)
                                          : HostProduct(m, k.transform);
        ExpectNear(Read(g_m), want);
        EXPECT_EQ(Read(g_m).flags, op == 0 ? k.keep_replace : k.keep_combined);
      }
    }
  });
}

TEST_F(MatrixTranslate, PreStoresWhatEachPrecisionLeaves) {
  // 2^24 + 1 is not a single-precision value: the sum before the position rounds away the 1.
  std::vector<float> seen;
  ForEachPrecision([&] {
    HostMatrix src = HostMatrix::Identity();
    src.rows[0] = {16777216.0f, 0, 0};
    src.rows[1] = {1, 1, 0};
    src.rows[3] = {-16777216.0f, 0, 0};
    const uint32_t m = Plant(src, 0);
    // The new x position is 1 * 16777216 + 1 * 1 - 16777216, added in that order.
    CallNamed("game::MatrixTranslate", {m, PlantVec({1, 1, 0}), 1});
    seen.push_back(Read(m).rows[3][0]);
  });
  // The two entries follow the order in which ForEachPrecision runs: the wider precision comes
  // first and keeps the 1, then single precision loses it and leaves 0.
  EXPECT_EQ(seen, (std::vector<float>{1.0f, 0.0f}));
}

}  // namespace
}  // namespace qv::matrix_test
