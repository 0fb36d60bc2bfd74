#include "d3d/vertex_log.h"

#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

#include "base/hooks/snapshot.h"

namespace qv::d3d::vertex_log_test {
namespace {

int64_t clock_ns = 0;

class VertexLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::ResetSnapshotLoggingForTest();
    app::CaptureFolderSet.store([] { return false; });
    clock_ns = 0;
    ResetVertexLogForTest([] { return clock_ns; });
  }
  void TearDown() override {
    app::ResetSnapshotLoggingForTest();
    app::CaptureFolderSet.store([] { return false; });
    ResetVertexLogForTest();
  }
  static int Allowed(std::atomic<int32_t>& site, int32_t budget, int asked) {
    int allowed = 0;
    for (int i = 0; i < asked; ++i) allowed += VertexLogAllowed(site, budget) ? 1 : 0;
    return allowed;
  }
};

TEST_F(VertexLogTest, WithoutACaptureFolderOrSnapshotNothingIsFormattedOrAllowed) {
  std::atomic<int32_t> site{0};
  EXPECT_FALSE(VertexTextWanted());
  EXPECT_EQ(Allowed(site, kVertexLogShaderDrawBudget, 100), 0);
  EXPECT_EQ(site.load(), 0);  // the site's budget is left whole
}

TEST_F(VertexLogTest, WithACaptureFolderEachSiteHasItsBudgetAndNoWindowWithoutItsVariables) {
  app::CaptureFolderSet.store([] { return true; });
  EXPECT_TRUE(VertexTextWanted());
  std::atomic<int32_t> shader{0}, fvf{0}, immediate{0}, transform{0};
  EXPECT_EQ(Allowed(shader, kVertexLogShaderDrawBudget, 100), 32);
  EXPECT_EQ(Allowed(fvf, kVertexLogFvfDrawBudget, 100), 16);
  EXPECT_EQ(Allowed(immediate, kVertexLogImmediateBudget, 100), 48);
  EXPECT_EQ(Allowed(transform, kVertexLogTransformBudget, 100), 0);
  // Without XBE_VTX_LOG_START and XBE_VTX_LOG_END the window never opens.
  clock_ns = 11'000'000'000;
  EXPECT_EQ(Allowed(shader, kVertexLogShaderDrawBudget, 100), 0);
  // A counter stops by its budget, so asking without end never wraps it round.
  EXPECT_LE(shader.load(), 33);
}

TEST_F(VertexLogTest, EachSnapshotAllowsFourHundredLinesWithOrWithoutACaptureFolder) {
  std::atomic<int32_t> shader{0}, transform{0};
  app::SnapshotLogFrames.store(3);
  EXPECT_TRUE(VertexTextWanted());
  EXPECT_EQ(Allowed(shader, kVertexLogShaderDrawBudget, 300) +
                Allowed(transform, kVertexLogTransformBudget, 300),
            400);
  app::SnapshotLogFrames.store(2);
  EXPECT_EQ(Allowed(transform, kVertexLogTransformBudget, 10), 0);
  // A snapshot taken during the last one's full logging.
  app::SnapshotLogFrames.store(3);
  EXPECT_EQ(Allowed(transform, kVertexLogTransformBudget, 500), 400);

  // One whose later frames asked nothing: the question after its end still counts.
  app::SnapshotLogFrames.store(0);
  EXPECT_EQ(Allowed(transform, kVertexLogTransformBudget, 10), 0);
  app::SnapshotLogFrames.store(3);
  EXPECT_EQ(Allowed(transform, kVertexLogTransformBudget, 500), 400);
  // Outside the snapshot the site budgets were never touched.
  EXPECT_EQ(shader.load(), 0);
}

}  // namespace
}  // namespace qv::d3d::vertex_log_test
