#include "gpu/smaa/smaa_tables.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qv::gpu::smaa_tables_test {
namespace {

struct Texel {
  uint8_t own, across;
};

Texel AreaTexel(uint32_t x, uint32_t y) {
  const uint8_t* p = SmaaAreaTable().data() + size_t{y} * kSmaaAreaRowBytes + x * 2;
  return {p[0], p[1]};
}

// An orthogonal cell's texel: band, crossing values at the two ends, distance indices.
Texel Ortho(uint32_t band, int i, int j, uint32_t u, uint32_t v) {
  return AreaTexel(i * kSmaaOrthoCell + u, band * kSmaaBandRows + j * kSmaaOrthoCell + v);
}

Texel Diag(uint32_t band, int c1, int c2, uint32_t u, uint32_t v) {
  return AreaTexel(80 + c1 * kSmaaDiagCell + u, band * kSmaaBandRows + c2 * kSmaaDiagCell + v);
}

uint8_t Byte(double area) {
  return static_cast<uint8_t>(std::lround(area * 255 + 1e-9));
}

constexpr int kCrossings[] = {0, 1, 3, 4};

TEST(SmaaTablesTest, SizesAndOneObject) {
  EXPECT_EQ(SmaaAreaTable().size(), 179200u);
  EXPECT_EQ(kSmaaAreaRowBytes, 320u);
  EXPECT_EQ(SmaaSearchTable().size(), 1024u);
  EXPECT_EQ(kSmaaSearchRowBytes, 64u);
  EXPECT_EQ(&SmaaAreaTable(), &SmaaAreaTable());
  EXPECT_EQ(&SmaaSearchTable(), &SmaaSearchTable());
}

TEST(SmaaTablesTest, OrthogonalAreasOfSimpleLines) {
  // Distances are the squares of the texel indices. An L's silhouette falls from half a
  // pixel at its crossing to the edge line in the line's middle.
  struct Case {
    int near, far;
    uint32_t u, v;
    double own, across;
  };
  const Case cases[] = {
      {0, 0, 3, 5, 0, 0},              // a straight edge
      {3, 0, 0, 0, 0.125, 0},          // one-pixel step on the own side: its triangle
      {1, 0, 0, 0, 0, 0.125},          // the same step on the far side
      {0, 3, 0, 0, 0.125, 0},          // the step at the far end
      {3, 0, 1, 2, 0.25, 0},           // distances 1 and 4: [1, 2] of a 6-pixel line
      {3, 0, 1, 4, 0.5 * 7.5 / 9, 0},  // distances 1 and 16
      {3, 0, 4, 1, 0, 0},              // the half away from the crossing stays sharp
      {3, 1, 0, 0, 0.125, 0.125},      // Z: half of the pixel's width on each side
      {3, 3, 0, 0, 0.25, 0},           // U
      {4, 0, 0, 0, 0.0625, 0.0625},    // both sides: each reading counts half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.near << " " << c.far << " " << c.u << " " << c.v);
    const Texel t = Ortho(0, c.near, c.far, c.u, c.v);
    EXPECT_EQ(t.own, Byte(c.own));
    EXPECT_EQ(t.across, Byte(c.across));
  }
}

TEST(SmaaTablesTest, OrthogonalMirrorSymmetries) {
  auto other_side = [](int e) { return e == 1 ? 3 : e == 3 ? 1 : e; };
  for (uint32_t band = 0; band < kSmaaBands; ++band) {
    for (int i : kCrossings) {
      for (int j : kCrossings) {
        for (uint32_t u = 0; u < kSmaaOrthoCell; ++u) {
          for (uint32_t v = 0; v < kSmaaOrthoCell; ++v) {
            const Texel t = Ortho(band, i, j, u, v);
            // Swapping the ends mirrors the line.
            const Texel mirrored = Ortho(band, j, i, v, u);
            ASSERT_EQ(t.own, mirrored.own) << band << " " << i << j << " " << u << " " << v;
            ASSERT_EQ(t.across, mirrored.across);
            if (i == 0 && j == 0) {
              ASSERT_EQ(t.own, 0);
              ASSERT_EQ(t.across, 0);
            }
            if (band == 0) {
              // Crossings on the other side swap the two areas.
              const Texel flipped = Ortho(0, other_side(i), other_side(j), u, v);
              ASSERT_EQ(t.own, flipped.across);
              ASSERT_EQ(t.across, flipped.own);
            }
          }
        }
      }
    }
  }
}

TEST(SmaaTablesTest, DiagonalAreas) {
  for (uint32_t u = 0; u < kSmaaDiagCell; ++u) {
    for (uint32_t v = 0; v < kSmaaDiagCell; ++v) {
      // Plain ends: the line through the stair's middles cuts an eighth off each side.
      for (int code : {0, 1}) {
        const Texel t = Diag(0, code, 1 - code, u, v);
        ASSERT_EQ(t.own, Byte(0.125));
        ASSERT_EQ(t.across, Byte(0.125));
      }
      // Mirroring the line across the pixel swaps its ends.
      for (uint32_t band = 0; band < kSmaaBands; ++band) {
        for (int c1 = 0; c1 < 4; ++c1) {
          for (int c2 = 0; c2 < 4; ++c2) {
            ASSERT_EQ(Diag(band, c1, c2, u, v).own, Diag(band, c2, c1, v, u).own);
          }
        }
      }
    }
  }
  // A fold at the near end pulls the far side over the pixels next to it, less so further
  // in, and not at all past the middle.
  EXPECT_GT(Diag(0, 2, 0, 0, 6).own, Diag(0, 2, 0, 2, 6).own);
  EXPECT_GT(Diag(0, 2, 0, 2, 6).own, Byte(0.125));
  EXPECT_LT(Diag(0, 2, 0, 0, 6).across, Byte(0.125));
  EXPECT_EQ(Diag(0, 2, 0, 6, 0).own, Byte(0.125));
  EXPECT_GT(Diag(0, 2, 0, 0, 6).own, Diag(0, 3, 0, 0, 6).own);
}

TEST(SmaaTablesTest, EveryAreaFitsItsByte) {
  for (uint32_t band = 0; band < kSmaaBands; ++band) {
    const double offset = kSmaaSubsampleOffsets[band];
    for (int i : kCrossings) {
      for (int j : kCrossings) {
        for (uint32_t u = 0; u < kSmaaOrthoCell; ++u) {
          for (uint32_t v = 0; v < kSmaaOrthoCell; ++v) {
            const SmaaArea a = SmaaOrthoArea(i, j, u * u, v * v, offset);
            ASSERT_GE(a.own, 0);
            ASSERT_GE(a.across, 0);
            ASSERT_LE(a.own + a.across, 1);
            ASSERT_EQ(Ortho(band, i, j, u, v).own, Byte(a.own));
          }
        }
      }
    }
    for (int c1 = 0; c1 < 4; ++c1) {
      for (int c2 = 0; c2 < 4; ++c2) {
        for (uint32_t u = 0; u < kSmaaDiagCell; ++u) {
          for (uint32_t v = 0; v < kSmaaDiagCell; ++v) {
            const SmaaArea a = SmaaDiagArea(c1, c2, u, v, offset);
            ASSERT_GE(a.own, 0);
            ASSERT_LE(a.own, 1);
            ASSERT_GE(a.across, 0);
            ASSERT_LE(a.across, 1);
            ASSERT_EQ(Diag(band, c1, c2, u, v).across, Byte(a.across));
          }
        }
      }
    }
  }
}

// The search as the shader runs it, on one row of edge pixels: a fetch reads the near pixel
// (weight 3/4) and the far one (1/4) of the searched row (7/8) and of the row across the
// edge (1/8), both channels at once; the table decodes the last fetch.
struct EdgeRow {
  std::vector<int> line, line_across, crossing, crossing_across;
};

int SearchTableLength(int side, int crossing32, int line32) {
  const int x = side * 32 + std::min(crossing32, 31), y = std::clamp(line32 - 17, 0, 15);
  const int stored = SmaaSearchTable()[y * kSmaaSearchRowBytes + x];
  EXPECT_EQ(stored % kSmaaSearchUnit, 0);
  return stored / kSmaaSearchUnit;
}

// The end pixel the shader finds searching from `start` towards side 0 (left) or 1 (right).
int ShaderSearch(const EdgeRow& row, int start, int side) {
  const int dir = side == 0 ? -1 : 1;
  int near = side == 0 ? start : start + 1;
  int crossing32 = 0, line32 = 0;
  for (int k = 0;; ++k, near += 2 * dir) {
    const int far = near + dir;
    crossing32 = 21 * row.crossing[near] + 7 * row.crossing[far] + 3 * row.crossing_across[near] +
                 row.crossing_across[far];
    line32 =
        21 * row.line[near] + 7 * row.line[far] + 3 * row.line_across[near] + row.line_across[far];
    if (k == 16 || line32 < 27 || crossing32 != 0) break;
  }
  const int n = SearchTableLength(side, crossing32, line32);
  return side == 0 ? near + 1 - n : near - 1 + n;
}

// Pixel by pixel: the line goes on while the next pixel has the edge and no crossing edge
// stands between them.
int TrueEnd(const EdgeRow& row, int start, int side) {
  int x = start;
  if (side == 0) {
    while (row.line[x - 1] && !row.crossing[x] && !row.crossing_across[x]) --x;
  } else {
    while (row.line[x + 1] && !row.crossing[x + 1] && !row.crossing_across[x + 1]) ++x;
  }
  return x;
}

TEST(SmaaTablesTest, SearchFindsTheLineEndsOfEveryEdgeMix) {
  std::mt19937 random(7);
  std::bernoulli_distribution often(0.85), seldom(0.08), half(0.5);
  constexpr int kWidth = 96, kStart = 48;
  int checked = 0;
  for (int round = 0; round < 4000; ++round) {
    EdgeRow row;
    for (int x = 0; x < kWidth; ++x) {
      row.line.push_back(often(random));
      row.line_across.push_back(half(random));
      row.crossing.push_back(seldom(random));
      row.crossing_across.push_back(seldom(random));
    }
    row.line[kStart] = 1;
    for (int side : {0, 1}) {
      const int end = TrueEnd(row, kStart, side);
      if (std::abs(end - kStart) > 30) continue;  // past the search's reach
      ASSERT_EQ(ShaderSearch(row, kStart, side), end) << "round " << round << " side " << side;
      ++checked;
    }
  }
  EXPECT_GT(checked, 7000);
}

TEST(SmaaTablesTest, SearchEntriesOfTheEdgeEncodings) {
  // (side, crossing32, line32) -> pixels of the pair still on the line.
  struct Case {
    int side, crossing32, line32, length;
  };
  const Case cases[] = {
      {0, 0, 0, 0},   {1, 0, 0, 0},    // no edge at all
      {0, 0, 21, 1},  {1, 0, 21, 1},   // the line stops after the near pixel
      {0, 0, 28, 2},  {1, 0, 28, 2},   // both on the line, search at its reach
      {0, 0, 32, 2},  {1, 0, 32, 2},   // the row across does not matter
      {0, 21, 28, 1}, {1, 21, 28, 0},  // crossing on the own side at the near pixel
      {0, 3, 28, 1},  {1, 3, 28, 0},   // crossing on the far side at the near pixel
      {0, 24, 28, 1}, {1, 24, 28, 0},  // crossings on both sides at the near pixel
      {0, 7, 28, 2},  {1, 7, 28, 1},   // crossing at the far pixel
      {0, 1, 29, 2},  {1, 1, 29, 1},   // far-side crossing at the far pixel
      {0, 32, 32, 1}, {1, 32, 32, 0},  // everything set
      {0, 21, 7, 0},  {1, 21, 7, 0},   // near pixel off the line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchTableLength(c.side, c.crossing32, c.line32), c.length)
        << c.side << " " << c.crossing32 << " " << c.line32;
  }
}

}  // namespace
}  // namespace qv::gpu::smaa_tables_test
