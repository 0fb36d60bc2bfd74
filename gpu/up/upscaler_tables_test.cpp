/*
 * Pins the tables to literal values, including inputs past their ends, so a changed number there
 * needs the same change here.
 */
#include "gpu/up/upscaler_tables.h"

#include <gtest/gtest.h>

namespace qv::gpu::up::upscaler_tables_test {
namespace {

TEST(UpscalerTables, RenderScaleAndKindNames) {
  const float scales[] = {1.0f, 1.5f, 1.7f, 2.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f};
  for (uint32_t q = 0; q < 10; ++q) EXPECT_EQ(RenderScale(q), scales[q]) << q;
  EXPECT_STREQ(KindName(0), "off");
  EXPECT_STREQ(KindName(1), "FSR");
  EXPECT_STREQ(KindName(2), "DLSS");
  EXPECT_STREQ(KindName(3), "XeSS");
  EXPECT_STREQ(KindName(7), "off");
}

TEST(UpscalerTables, JitterPhases) {
  // Each row is render width, output width and expected count. 1000 to 1100 gives 8 x 1.21 = 9.68,
  // rounded up to 10. A render width of 0 counts as 1, so 0 to 2 gives 8 x 4 = 32.
  const uint32_t rows[][3] = {{1280, 1280, 8}, {1280, 2560, 32}, {1280, 1920, 18}, {0, 1, 8},
                              {0, 2, 32},      {1920, 1280, 8},  {1000, 1100, 10}};
  for (const auto& row : rows) {
    EXPECT_EQ(DefaultJitterPhaseCount(row[0], row[1]), row[2]) << row[0] << " to " << row[1];
  }
  // A huge ratio stays a finite count.
  EXPECT_GT(DefaultJitterPhaseCount(1, 0xFFFFFFFFu), 8u);
}

TEST(UpscalerTables, VendorNumbersAndFrameCounts) {
  const uint32_t modes[] = {6, 3, 2, 1, 4};
  const uint32_t presets[] = {106, 104, 103, 102, 100};
  for (uint32_t q = 0; q < 5; ++q) {
    EXPECT_EQ(DlssMode(q), modes[q]) << q;
    EXPECT_EQ(XessPreset(q), presets[q]) << q;
  }
  EXPECT_EQ(DlssMode(9), 4u);
  EXPECT_EQ(XessPreset(9), 100u);
  // Each row is the setting and the expected count: below 2 counts as 2, and 7 counts as 4.
  const int32_t settings[][2] = {{-3, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {7, 3}};
  for (const auto& row : settings) {
    EXPECT_EQ(FramesToGenerate(row[0]), static_cast<uint32_t>(row[1])) << row[0];
  }
}

}  // namespace
}  // namespace qv::gpu::up::upscaler_tables_test
