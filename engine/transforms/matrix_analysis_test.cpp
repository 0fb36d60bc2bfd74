/*
 * Runs the matrix inversion, measuring and rotation-query routines on a booted engine and compares
 * their results with host values. A test plants matrices and vectors in guest memory, calls a
 * routine by its symbol name and reads the results back, with its body run through
 * ForEachPrecision. The module's mask and tolerances are shared engine state, so a test that
 * changes them puts them back at the end of the body.
 */
#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/booted_engine.h"
#include "engine/transforms/matrix.h"

namespace qv::matrix_analysis_test {
namespace {

using testing::HostMatrix;
using testing::HostProduct;
using testing::Word;

class Analysis : public testing::BootedEngineFixture {
 protected:
  // Float results are read from st0, the register in which an x87 routine returns them.
  float CallFloat(std::string_view name, const std::vector<uint32_t>& args) {
    return static_cast<float>(CallSymbol(SymbolNamed(name), args).st0);
  }
  // The word order is that of MatrixTolerance: normal, orthogonal, identity.
  uint32_t Tolerances(float normal, float orthogonal, float identity) {
    return PlantWords({Word(normal), Word(orthogonal), Word(identity)});
  }
};

using MatrixInvert = Analysis;
using MatrixInvertGeneral = Analysis;
using MatrixUpdateTypeFlags = Analysis;
using MatrixDeterminant = Analysis;
using MatrixQueryRotate = Analysis;

TEST_F(MatrixInvert, AnOrthonormalMatrixIsTransposedAndTheIdentityCopied) {
  ForEachPrecision([&] {
    HostMatrix src = HostMatrix::Identity();
    src.rows[3] = {1, 2, 3};
    const uint32_t s = Plant(src, 3);
    // Bit 31 is not a type bit and must survive; the stale identity bit must go. That gives
    // 0x80000003.
    const uint32_t d = Plant(HostMatrix{}, 0x80020000);
    EXPECT_EQ(CallNamed("game::MatrixInvert", {d, s}), d);
    HostMatrix want = HostMatrix::Identity();
    want.rows[3] = {-1, -2, -3};
    EXPECT_EQ(Read(d), want);
    EXPECT_EQ(Read(d).flags, 0x80000003u);

    // The identity word: a plain copy while the mask allows it, else the transpose.
    const uint32_t identity = Plant(src, 0x20003);
    const uint32_t copy = Plant(HostMatrix{}, 0);
    CallNamed("game::MatrixInvert", {copy, identity});
    EXPECT_EQ(Read(copy), src);
    EXPECT_EQ(Read(copy).flags, 0x20003u);
    // With the mask at 0, the same flagged matrix must take the transpose path, which negates the
    // position and drops the identity bit.
    EXPECT_EQ(CallNamed("game::MatrixSetOptimizations", {0}), 1u);
    CallNamed("game::MatrixInvert", {copy, identity});
    EXPECT_EQ(Read(copy), want);
    EXPECT_EQ(Read(copy).flags, 3u);
    // Restores the mask that the copy at the top of the body depends on.
    CallNamed("game::MatrixSetOptimizations", {0x20000});
  });
}

TEST_F(MatrixInvertGeneral, GivesTheHostInverseAndFactorOneForAZeroDeterminant) {
  ForEachPrecision([&] {
    const HostMatrix m = Sample();
    // The flags claim an identity that the rows do not have, which shows that MatrixInvert goes by
    // the flags.
    const uint32_t s = Plant(m, 0x80020003);
    const uint32_t d = Plant(HostMatrix{}, 0x80020003);
    EXPECT_EQ(CallNamed("game::MatrixInvert", {d, s}), d);
    EXPECT_EQ(Read(d).flags, 0x80020003u);  // a copy: the source claimed the identity
    const uint32_t s2 = Plant(m, 0);
    CallNamed("game::MatrixInvert", {d, s2});
    // A matrix times its inverse is checked against the identity, so no inverse has to be written
    // out by hand.
    ExpectNear(HostProduct(m, Read(d)), HostMatrix::Identity());
    EXPECT_EQ(Read(d).flags, 0x80000000u);

    // Zero axes give zero cofactors and a determinant of +0.0. With the factor 1 every element is
    // zero; a division would have given NaN. A negative zero in the position also passes, as it
    // compares equal to 0.
    HostMatrix flat{};
    flat.rows[3] = {1, 2, 3};
    CallNamed("game::MatrixInvertGeneral", {d, Plant(flat, 0)});
    for (const auto& row : Read(d).rows) {
      for (float c : row) EXPECT_EQ(c, 0.0f);
    }
    EXPECT_EQ(Read(d).flags, 0x80000000u);
  });
}

TEST_F(MatrixDeterminant, MeasuresTheThreeByThreePart) {
  ForEachPrecision([&] {
    HostMatrix m{};
    // The determinant is 2 * 3 * 4 = 24. The squared lengths 4, 9 and 18 give errors of 3^2, 8^2
    // and 17^2, and the dot products 3, 2 and 0 give 9 + 4 + 0. The position of nines counts only
    // in the identity error, as 3 * 81 = 243.
    m.rows = {{{2, 0, 0}, {0, 3, 0}, {1, 1, 4}, {9, 9, 9}}};
    const uint32_t g_m = Plant(m, 0);
    EXPECT_EQ(CallFloat("game::MatrixDeterminant", {g_m}), 24.0f);
    EXPECT_EQ(CallFloat("game::MatrixNormalError", {g_m}), 9.0f + 64.0f + 289.0f);
    EXPECT_EQ(CallFloat("game::MatrixOrthogonalError", {g_m}), 9.0f + 4.0f + 0.0f);
    EXPECT_EQ(CallFloat("game::MatrixIdentityError", {g_m}), 1 + 4 + 1 + 1 + 9 + 243.0f);
  });
}

TEST_F(MatrixUpdateTypeFlags, ComparesEachMeasureWithItsTolerance) {
  ForEachPrecision([&] {
    HostMatrix longer{};
    // Each squared length is 1.1025, so the normal error is about 3 * 0.0105 = 0.0315, above 0.01.
    // The rows are still perpendicular, so only bit 1 and the unrelated bit 31 remain.
    longer.rows = {{{1.05f, 0, 0}, {0, 1.05f, 0}, {0, 0, 1.05f}, {0, 0, 0}}};
    const uint32_t m = Plant(longer, 0x80020003);
    EXPECT_EQ(CallNamed("game::MatrixUpdateTypeFlags", {m, 0}), m);
    EXPECT_EQ(Read(m).flags, 0x80000002u);

    const uint32_t identity = Plant(HostMatrix::Identity(), 0x80000000);
    CallNamed("game::MatrixUpdateTypeFlags", {identity, 0});
    EXPECT_EQ(Read(identity).flags, 0x80020003u);

    // The identity test takes the second tolerance: 0.04 is above 0.01 though below 0.5.
    EXPECT_EQ(CallNamed("game::MatrixSetTolerances", {Tolerances(0.01f, 0.01f, 0.5f)}), 1u);
    HostMatrix moved = HostMatrix::Identity();
    // The position is the sole difference from the identity and adds 0.2 squared, 0.04, while the
    // axes pass both of their tests.
    moved.rows[3] = {0.2f, 0, 0};
    const uint32_t mm = Plant(moved, 0);
    CallNamed("game::MatrixUpdateTypeFlags", {mm, 0});
    EXPECT_EQ(Read(mm).flags, 3u);
    // Tolerances passed in replace the module's for this call: 0.04 is within 0.05, and the third
    // value of 0 does not prevent the identity bit.
    CallNamed("game::MatrixUpdateTypeFlags", {mm, Tolerances(0.01f, 0.05f, 0)});
    EXPECT_EQ(Read(mm).flags, 0x20003u);
    // Puts back 0.01 three times, the defaults that the null-tolerance calls above rely on.
    CallNamed("game::MatrixSetTolerances", {Tolerances(0.01f, 0.01f, 0.01f)});
  });
}

TEST_F(MatrixQueryRotate, GivesAxisAngleAndCentre) {
  ForEachPrecision([&] {
    const uint32_t m = Plant(HostMatrix::Identity(), 0x20003);
    // Op 0 replaces the planted identity, so the matrix is the rotation alone.
    CallNamed("game::MatrixRotate", {m, PlantVec({0, 0, 1}), Word(90.0f), 0});
    // The nines differ from the expected axis and centre, so an output left unwritten fails the
    // test.
    const uint32_t axis = PlantVec({9, 9, 9}), centre = PlantVec({9, 9, 9});
    const uint32_t angle = PlantWords({0});
    EXPECT_EQ(CallNamed("game::MatrixQueryRotate", {m, axis, angle, centre}), m);
    ExpectNear(ReadVec(axis), {0, 0, 1});
    EXPECT_NEAR(env().Load<f32>(angle), 90.0f, 1e-4f);
    ExpectNear(ReadVec(centre), {0, 0, 0});

    // A half turn about (1, 1, 0) / sqrt 2 through (0, 0, 0) leaves v at zero: the axis
    // comes from the diagonal.
    const uint32_t half = Plant(HostMatrix::Identity(), 0x20003);
    // MatrixRotate makes (1, 1, 0) unit itself. The trace is about -1, so t is about -2 and the
    // half-turn case applies.
    CallNamed("game::MatrixRotate", {half, PlantVec({1, 1, 0}), Word(180.0f), 0});
    CallNamed("game::MatrixQueryRotate", {half, axis, angle, centre});
    const float r = std::sqrt(0.5f);
    ExpectNear(ReadVec(axis), {r, r, 0});
    // The margin is wider than for the quarter turn, 1e-3 against 1e-4 degrees.
    EXPECT_NEAR(env().Load<f32>(angle), 180.0f, 1e-3f);
  });
}

}  // namespace
}  // namespace qv::matrix_analysis_test
