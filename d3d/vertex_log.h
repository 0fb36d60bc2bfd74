#pragma once
// The vertex and transform debug log's gate: budgeted lines for user-pointer draws,
// immediate-mode primitives and transform changes, open only with a capture folder or
// during a snapshot's full logging. Each call site keeps its own line counter.

#include <atomic>
#include <cstdint>

namespace qv::d3d {

// Budgets of the call sites.
constexpr int32_t kVertexLogShaderDrawBudget = 32;
constexpr int32_t kVertexLogFvfDrawBudget = 16;
constexpr int32_t kVertexLogImmediateBudget = 48;
constexpr int32_t kVertexLogTransformBudget = 0;

// Whether any vertex text may be formatted at all: a capture folder is set or a
// snapshot's full logging runs.
bool VertexTextWanted();

// Whether a call site with this line counter and budget may write one more line: during a
// snapshot's full logging 400 lines a snapshot; otherwise, with a capture folder, the
// site's budget, then 600 lines in all inside the XBE_VTX_LOG_START..XBE_VTX_LOG_END window
// (seconds from the first such question).
bool VertexLogAllowed(std::atomic<int32_t>& site, int32_t budget);

// Test hook: everything read once is read again, every shared counter starts anew, and the
// window's clock (nanoseconds; null for the host's) is the one given.
void ResetVertexLogForTest(int64_t (*clock_ns)() = nullptr);

}  // namespace qv::d3d
