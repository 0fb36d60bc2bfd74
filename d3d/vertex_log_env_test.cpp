// Run with XBE_VTX_LOG_START=10 and XBE_VTX_LOG_END=12.
#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

#include "base/hooks/snapshot.h"
#include "d3d/vertex_log.h"

namespace qv::d3d::vertex_log_env_test {
namespace {

// Global because the clock is passed as a plain function pointer, so its lambda cannot capture.
int64_t clock_ns = 0;

TEST(VertexLogWindow, OpensEverySiteFromTenToTwelveSecondsForSixHundredLinesInAll) {
  app::CaptureFolderSet.store([] { return true; });
  clock_ns = 5'000'000'000;  // the window's clock starts at the first question
  ResetVertexLogForTest([] { return clock_ns; });
  std::atomic<int32_t> shader{0}, transform{0};
  auto allowed = [](std::atomic<int32_t>& site, int32_t budget, int asked) {
    int n = 0;
    for (int i = 0; i < asked; ++i) n += VertexLogAllowed(site, budget) ? 1 : 0;
    return n;
  };

  // The first question starts the window's clock at 5 s; these lines come from the site's own
  // budget.
  EXPECT_EQ(allowed(shader, kVertexLogShaderDrawBudget, 40), 32);
  for (int64_t ms : {9'999, 12'001, 20'000}) {
    clock_ns = 5'000'000'000 + ms * 1'000'000;
    // The site's budget is 0, so only the window could allow a line.
    EXPECT_EQ(allowed(transform, kVertexLogTransformBudget, 10), 0) << ms;
  }
  clock_ns = 15'000'000'000;  // 10 s after the first question
  EXPECT_EQ(allowed(transform, kVertexLogTransformBudget, 250), 250);
  clock_ns = 17'000'000'000;  // 12 s: still inside
  // The shader site's 32 are spent, so it draws on the shared 600: 600 - 250 leaves 350.
  EXPECT_EQ(allowed(shader, kVertexLogShaderDrawBudget, 500), 350);
  // Still inside the window, but its 600 lines are gone.
  EXPECT_EQ(allowed(transform, kVertexLogTransformBudget, 10), 0);
}

}  // namespace
}  // namespace qv::d3d::vertex_log_env_test
