// Run with XBE_TIME_TRACE set.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "runtime/exports.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/time_exports.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/kernel_threads.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::kernel::time_trace_env_test {
namespace {

class TimeTrace : public testing::GuestFixture {};

// The service numbers passed to TraceTimeRead select the reported source: 3 logs as rdtsc, and 2
// logs as KeQuerySystemTime.
TEST_F(TimeTrace, EachSourceIsReportedOncePerThread) {
  const app::testing::LogCapture log(0);
  const CallShape one{Convention::kStdcall, Entry::kRuntime, ResultKind::kNone, 1, 0, true};
  const uint32_t time = Plant<int64_t>(0).address;
  CallChecked(exports::Function(exports::OrdinalOf("KeQuerySystemTime")), one, {time});
  // The repeat must add nothing to the log; the count of exactly 1 below would become 2 if the
  // reported sources were not remembered.
  CallChecked(exports::Function(exports::OrdinalOf("KeQuerySystemTime")), one, {time});
  TraceTimeRead(3);
  char line[64];
  std::snprintf(line, sizeof line, "time: thread %zu first reads KeQuerySystemTime",
                HostThreadTag());
  EXPECT_EQ(log.Count(line), 1u) << log.Text();
  EXPECT_EQ(log.Count("first reads rdtsc"), 1u);
  // A different thread has its own record of reported sources, so the same source is logged again.
  // The first thread's line is still in the log, hence 2.
  testing::OnServiceThread([](X86Context&) { TraceTimeRead(2); });
  EXPECT_EQ(log.Count("first reads KeQuerySystemTime"), 2u);
}

TEST_F(TimeTrace, AThreadStartReportsItsFloatingPointControls) {
  const app::testing::LogCapture log(0);
  const std::shared_ptr<Thread> thread = CreateThread(0, 0, 0, synthetic::kThreadReturn, 0, false);
  StartThread(thread);
  // The thread must have finished before the log is read, or its start line might not be there
  // yet.
  ASSERT_TRUE(testing::Signalled(thread));
  char start[64];
  std::snprintf(start, sizeof start, "fp: thread %X (host ", thread->thread_id);
  char entry[64];
  // The host value between the two pieces is not predictable here, so the line is matched in parts
  // around it.
  std::snprintf(entry, sizeof entry, ") at %08X: MXCSR ", synthetic::kThreadReturn);
  const std::string text = log.Text();
  EXPECT_NE(text.find(start), std::string::npos) << text;
  EXPECT_NE(text.find(entry), std::string::npos) << text;
  // The host's flags may carry sticky exception bits; the control word is the default.
  EXPECT_NE(text.find(", x87 control 037F\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qv::kernel::time_trace_env_test
