// The game's visibility tests on occlusion queries: every scope opened during a test gets
// one query, weighted so that its samples count guest pixels. A query index comes round
// again after 2048 begins; its stamp tells a later use from the one a test recorded, so a
// result never reads another test's count.

#include "gpu/vulkan/visibility.h"

#include <cmath>
#include <mutex>

#include "base/log.h"
#include "base/log_limit.h"
#include "gpu/vulkan/function_table.h"
#include "gpu/vulkan/vk_backend.h"

namespace qv::gpu {
namespace {

log::LineBudget too_many_renderings{2};
log::LineBudget answers_logged{4};

// Queries are reset 64 at a time once 31 or fewer are ready, so at most 31 + 64 = 95 are ready at
// once, far below the size of the pool.
constexpr uint32_t kResetBatch = 64;
constexpr uint32_t kResetWhenReadyAtMost = 31;

}  // namespace

// Rounds half up: 2.5 gives 3 and 0.4 gives 0. The negated comparison also sends NaN to 0, and the
// upper limit is applied before the cast, which is undefined for a value out of range.
uint32_t VisibilityPixels(double weighted_samples) {
  if (!(weighted_samples > 0.0)) return 0;
  const double rounded = std::floor(weighted_samples + 0.5);
  if (rounded >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(rounded);
}

// Makes the pool at the first test. A failure is remembered in unavailable_, so it is neither
// tried nor logged again.
void VkVisibility::BeginTest() {
  VkFunctionTable& vk = Vk();
  if (pool_ == VK_NULL_HANDLE) {
    if (unavailable_ || core_.device == VK_NULL_HANDLE || vk.vkCreateQueryPool == nullptr ||
        vk.vkGetQueryPoolResults == nullptr) {
      unavailable_ = true;
      return;
    }
    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_OCCLUSION;
    info.queryCount = kVisibilityQueries;
    VkQueryPool pool = VK_NULL_HANDLE;
    if (vk.vkCreateQueryPool(core_.device, &info, nullptr, &pool) != VK_SUCCESS ||
        pool == VK_NULL_HANDLE) {
      log::Write(log::Severity::kError,
                 "vulkan: occlusion queries unavailable, visibility tests read as fully visible");
      unavailable_ = true;
      return;
    }
    // The stamps start at zero, and the counter is raised before each use.
    stamps_ = std::make_unique<std::atomic<uint64_t>[]>(kVisibilityQueries);
    // Result reads the pool and the history under this lock, possibly on another thread. The
    // stamps are allocated first, so a pool it sees has its stamps.
    std::lock_guard<std::mutex> lock(mutex_);
    if (history_ == nullptr) history_ = std::make_unique<VkVisibilityHistory[]>(kVisibilityTests);
    pool_ = pool;
    // A new query must be reset before its first use, so none is ready until ResetQueries has run.
    next_query_ = 0;
    reset_queries_ = 0;
    log::Write(log::Severity::kAlways, "vulkan: visibility tests on (%s counts)",
               core_.precise_occlusion_on ? "exact" : "rough");
  }
  // A test begun while another is open replaces it: the open query is ended here and the
  // unfinished record is dropped below.
  if (active_ && active_query_ >= 0 && core_.scope.open) {
    vk.vkCmdEndQuery(core_.slots[core_.current_slot].command_buffer, pool_,
                     static_cast<uint32_t>(active_query_));
  }
  active_query_ = -1;
  active_ = true;
  open_test_ = VkVisibilityRecord{};
  if (!core_.scope.open) return;
  // Resets cannot be recorded inside a scope: without a ready query the next scope brings
  // fresh ones.
  if (reset_queries_ > 0)
    BeginQuery(core_.slots[core_.current_slot].command_buffer);
  else
    core_.EndRendering();
}

// Does nothing when a condition fails, so a scope may open without a test running. Takes the next
// ready query and notes its index, stamp and weight in the open test.
void VkVisibility::BeginQuery(VkCommandBuffer commands) {
  if (!active_ || suppressed_ || active_query_ >= 0 || !core_.scope.open ||
      pool_ == VK_NULL_HANDLE || reset_queries_ == 0 || commands == VK_NULL_HANDLE)
    return;
  // Later renderings of the test are left out of its sum, so its result can come out too low.
  if (open_test_.count >= kQueriesPerTest) {
    if (too_many_renderings.Take())
      log::Write(log::Severity::kInfo,
                 "vulkan: a visibility test drawn in more than %u renderings, the rest not "
                 "counted",
                 kQueriesPerTest);
    return;
  }
  const uint32_t index = next_query_;
  next_query_ = (next_query_ + 1) % kVisibilityQueries;
  --reset_queries_;
  const uint64_t stamp = ++stamp_counter_;
  // From here on an older record with this index no longer matches, which keeps Result from
  // reading the new count as the old test's. The index comes round with a stamp 2048 higher.
  stamps_[index].exchange(stamp);
  // Without the precise bit Vulkan promises just a nonzero count when samples pass, not their
  // number.
  Vk().vkCmdBeginQuery(commands, pool_, index,
                       core_.precise_occlusion_on ? VK_QUERY_CONTROL_PRECISE_BIT : 0);
  double weight = 0.0;
  const VkTarget* target = core_.scope.depth != nullptr ? core_.scope.depth : core_.scope.colour;
  if (target != nullptr && target->drawn_width != 0 && target->drawn_height != 0) {
    // Guest pixels for each drawn one: a 640 x 480 target drawn at 1280 x 960 gives 307200 /
    // 1228800 = 0.25.
    weight = (static_cast<double>(target->width) * target->height) /
             (static_cast<double>(target->drawn_width) * target->drawn_height);
  } else {
    const double scale = core_.render_scale > 0.0f ? core_.render_scale : 1.0f;
    weight = 1.0 / (scale * scale);
  }
  // The query counts samples, not pixels: with 4 samples, 0.25 becomes 0.0625.
  if (core_.scope.multisample && core_.samples > 1) weight /= core_.samples;
  open_test_.queries[open_test_.count] = index;
  open_test_.stamps[open_test_.count] = stamp;
  open_test_.weights[open_test_.count] = static_cast<float>(weight);
  ++open_test_.count;
  active_query_ = static_cast<int32_t>(index);
}

// Has to be recorded outside a rendering scope, where Vulkan forbids resets.
void VkVisibility::ResetQueries(VkCommandBuffer commands) {
  if (pool_ == VK_NULL_HANDLE || commands == VK_NULL_HANDLE ||
      reset_queries_ > kResetWhenReadyAtMost)
    return;
  VkFunctionTable& vk = Vk();
  // The batch starts right after the ready queries. With next 2000 and 20 ready it starts at 2020,
  // and the 64 split into 28 up to the end and 36 from 0.
  const uint32_t first = (next_query_ + reset_queries_) % kVisibilityQueries;
  const uint32_t before_end = kVisibilityQueries - first;
  if (before_end >= kResetBatch) {
    vk.vkCmdResetQueryPool(commands, pool_, first, kResetBatch);
  } else {
    vk.vkCmdResetQueryPool(commands, pool_, first, before_end);
    vk.vkCmdResetQueryPool(commands, pool_, 0, kResetBatch - before_end);
  }
  reset_queries_ += kResetBatch;
}

void VkVisibility::EndTest(uint32_t index) {
  if (!active_) return;
  if (active_query_ >= 0 && core_.recording && core_.scope.open) {
    Vk().vkCmdEndQuery(core_.slots[core_.current_slot].command_buffer, pool_,
                       static_cast<uint32_t>(active_query_));
  }
  active_query_ = -1;
  active_ = false;
  // Raised before use, so a record of an ended test differs from an empty slot, whose ordinal is
  // 0.
  open_test_.ordinal = ++ends_;
  // One past the current value, so Result passes the record over until later work has completed.
  // Without a timeline it is 0, and the availability of the queries decides alone.
  open_test_.timeline_value =
      core_.timeline != VK_NULL_HANDLE ? core_.timeline_value.load() + 1 : 0;
  // The game names 256 tests; another index has nowhere to go.
  if (index >= kVisibilityTests) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (history_ == nullptr) return;
  VkVisibilityHistory& history = history_[index];
  // Four records a test: a fifth end overwrites the oldest, answered or not.
  history.ring[history.position] = open_test_;
  history.position = (history.position + 1) % 4;
}

// Never waits for the GPU. It takes the newest finished record and otherwise repeats the last
// answer, so the count may be some tests old. Before the first answer it returns false and leaves
// pixel_count alone.
bool VkVisibility::Result(uint32_t index, uint32_t* pixel_count) {
  if (index >= kVisibilityTests) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (history_ == nullptr) return false;
  VkVisibilityHistory& history = history_[index];
  if (pool_ != VK_NULL_HANDLE && core_.device != VK_NULL_HANDLE) {
    VkFunctionTable& vk = Vk();
    uint64_t completed = 0;
    if (core_.timeline != VK_NULL_HANDLE && vk.vkGetSemaphoreCounterValue != nullptr &&
        vk.vkGetSemaphoreCounterValue(core_.device, core_.timeline, &completed) != VK_SUCCESS)
      completed = 0;
    // Newest first: the ring positions written last.
    for (uint32_t step = 1; step <= 4; ++step) {
      const VkVisibilityRecord& record = history.ring[(history.position + 4 - step) % 4];
      // Older records have lower ordinals, so the search can stop here, and an answer is never
      // replaced by an earlier one.
      if (record.ordinal == 0 || record.ordinal <= history.answer_ordinal) break;
      // The GPU has not got this far yet, but an older record may be finished.
      if (record.timeline_value > completed) continue;
      // A test without any rendering keeps this sum and is answered with 0 pixels.
      double sum = 0.0;
      bool read = true;
      for (uint32_t q = 0; q < record.count && read; ++q) {
        const uint32_t query = record.queries[q];
        if (stamps_[query].load() != record.stamps[q]) {
          read = false;
          break;
        }
        uint64_t result[2] = {0, 0};
        // Asks without the wait flag: a query not finished gives VK_NOT_READY and an availability
        // of 0 in the second word.
        const VkResult got = vk.vkGetQueryPoolResults(
            core_.device, pool_, query, 1, sizeof(result), result, sizeof(result),
            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
        // The stamp is compared again after the read, because BeginQuery takes no lock and may
        // have reused the index in between.
        read = (got == VK_SUCCESS || got == VK_NOT_READY) && result[1] != 0 &&
               stamps_[query].load() == record.stamps[q];
        if (read) sum += static_cast<double>(result[0]) * record.weights[q];
      }
      if (!read) continue;
      history.pixels = VisibilityPixels(sum);
      history.answer_ordinal = record.ordinal;
      history.answered = true;
      if (answers_logged.Take())
        log::Write(log::Severity::kInfo, "vulkan: visibility test %u: %u pixels (%u renderings)",
                   index, history.pixels, record.count);
      break;
    }
  }
  if (history.answered) *pixel_count = history.pixels;
  return history.answered;
}

// Tells whether tests can work, without making the pool; true before the first test does not
// promise that its creation will succeed.
bool VkVisibility::Available() const {
  if (unavailable_ || core_.device == VK_NULL_HANDLE) return false;
  const VkFunctionTable& vk = Vk();
  return vk.vkCreateQueryPool != nullptr && vk.vkGetQueryPoolResults != nullptr;
}

// Ends the query but not the test: active_ stays set, so the next scope can add another query to
// the same record.
void VkVisibility::EndQuery(VkCommandBuffer commands) {
  if (active_query_ < 0 || pool_ == VK_NULL_HANDLE) return;
  Vk().vkCmdEndQuery(commands, pool_, static_cast<uint32_t>(active_query_));
  active_query_ = -1;
}

// The history stays, so Result still repeats the last answers without a pool, and BeginTest can
// make a new one later.
void VkVisibility::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  const VkFunctionTable& vk = Vk();
  if (pool_ != VK_NULL_HANDLE && vk.vkDestroyQueryPool != nullptr)
    vk.vkDestroyQueryPool(core_.device, pool_, nullptr);
  pool_ = VK_NULL_HANDLE;
  active_query_ = -1;
  active_ = false;
}

void VkBackend::BeginVisibilityTest() {
  visibility.BeginTest();
}

void VkBackend::EndVisibilityTest(uint32_t index) {
  visibility.EndTest(index);
}

bool VkBackend::VisibilityResult(uint32_t index, uint32_t* pixel_count) {
  return visibility.Result(index, pixel_count);
}

bool VkBackend::OcclusionAvailable() {
  return visibility.Available();
}

void VkBackend::Flush() {
  Submit(true);
}

}  // namespace qv::gpu
