// The game's visibility tests on occlusion queries: every scope opened during a test gets
// one query, weighted so that its samples count guest pixels. A query index comes round
// again after 2048 begins; its stamp tells a later use from the one a test recorded, so a
// result never reads another test's count.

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

constexpr uint32_t kResetBatch = 64;
constexpr uint32_t kResetWhenReadyAtMost = 31;

}  // namespace

uint32_t VisibilityPixels(double weighted_samples) {
  if (!(weighted_samples > 0.0)) return 0;
  const double rounded = std::floor(weighted_samples + 0.5);
  if (rounded >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(rounded);
}

void VkBackend::BeginVisibilityTest() {
  VkFunctionTable& vk = Vk();
  if (query_pool == VK_NULL_HANDLE) {
    if (visibility_unavailable || device == VK_NULL_HANDLE || vk.vkCreateQueryPool == nullptr ||
        vk.vkGetQueryPoolResults == nullptr) {
      visibility_unavailable = true;
      return;
    }
    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_OCCLUSION;
    info.queryCount = kVisibilityQueries;
    VkQueryPool pool = VK_NULL_HANDLE;
    if (vk.vkCreateQueryPool(device, &info, nullptr, &pool) != VK_SUCCESS ||
        pool == VK_NULL_HANDLE) {
      log::Write(log::Severity::kError,
                 "vulkan: occlusion queries unavailable, visibility tests read as fully visible");
      visibility_unavailable = true;
      return;
    }
    query_stamps = std::make_unique<std::atomic<uint64_t>[]>(kVisibilityQueries);
    std::lock_guard<std::mutex> lock(visibility_mutex);
    if (visibility_history == nullptr)
      visibility_history = std::make_unique<VkVisibilityHistory[]>(kVisibilityTests);
    query_pool = pool;
    next_query = 0;
    reset_queries = 0;
    log::Write(log::Severity::kAlways, "vulkan: visibility tests on (%s counts)",
               precise_occlusion_on ? "exact" : "rough");
  }
  if (visibility_active && active_query >= 0 && scope.open) {
    vk.vkCmdEndQuery(slots[current_slot].command_buffer, query_pool,
                     static_cast<uint32_t>(active_query));
  }
  active_query = -1;
  visibility_active = true;
  open_test = VkVisibilityRecord{};
  if (!scope.open) return;
  // Resets cannot be recorded inside a scope: without a ready query the next scope brings
  // fresh ones.
  if (reset_queries > 0)
    BeginVisibilityQuery(slots[current_slot].command_buffer);
  else
    EndRendering();
}

void VkBackend::BeginVisibilityQuery(VkCommandBuffer commands) {
  if (!visibility_active || visibility_suppress || active_query >= 0 || !scope.open ||
      query_pool == VK_NULL_HANDLE || reset_queries == 0 || commands == VK_NULL_HANDLE)
    return;
  if (open_test.count >= kQueriesPerTest) {
    if (too_many_renderings.Take())
      log::Write(log::Severity::kInfo,
                 "vulkan: a visibility test drawn in more than %u renderings, the rest not "
                 "counted",
                 kQueriesPerTest);
    return;
  }
  const uint32_t index = next_query;
  next_query = (next_query + 1) % kVisibilityQueries;
  --reset_queries;
  const uint64_t stamp = ++query_stamp_counter;
  query_stamps[index].exchange(stamp);
  Vk().vkCmdBeginQuery(commands, query_pool, index,
                       precise_occlusion_on ? VK_QUERY_CONTROL_PRECISE_BIT : 0);
  double weight = 0.0;
  const VkTarget* target = scope.depth != nullptr ? scope.depth : scope.colour;
  if (target != nullptr && target->drawn_width != 0 && target->drawn_height != 0) {
    weight = (static_cast<double>(target->width) * target->height) /
             (static_cast<double>(target->drawn_width) * target->drawn_height);
  } else {
    const double scale = render_scale > 0.0f ? render_scale : 1.0f;
    weight = 1.0 / (scale * scale);
  }
  if (scope.multisample && samples > 1) weight /= samples;
  open_test.queries[open_test.count] = index;
  open_test.stamps[open_test.count] = stamp;
  open_test.weights[open_test.count] = static_cast<float>(weight);
  ++open_test.count;
  active_query = static_cast<int32_t>(index);
}

void VkBackend::ResetVisibilityQueries(VkCommandBuffer commands) {
  if (query_pool == VK_NULL_HANDLE || commands == VK_NULL_HANDLE ||
      reset_queries > kResetWhenReadyAtMost)
    return;
  VkFunctionTable& vk = Vk();
  const uint32_t first = (next_query + reset_queries) % kVisibilityQueries;
  const uint32_t before_end = kVisibilityQueries - first;
  if (before_end >= kResetBatch) {
    vk.vkCmdResetQueryPool(commands, query_pool, first, kResetBatch);
  } else {
    vk.vkCmdResetQueryPool(commands, query_pool, first, before_end);
    vk.vkCmdResetQueryPool(commands, query_pool, 0, kResetBatch - before_end);
  }
  reset_queries += kResetBatch;
}

void VkBackend::EndVisibilityTest(uint32_t index) {
  if (!visibility_active) return;
  if (active_query >= 0 && recording && scope.open) {
    Vk().vkCmdEndQuery(slots[current_slot].command_buffer, query_pool,
                       static_cast<uint32_t>(active_query));
  }
  active_query = -1;
  visibility_active = false;
  open_test.ordinal = ++visibility_ends;
  open_test.timeline_value = timeline != VK_NULL_HANDLE ? timeline_value.load() + 1 : 0;
  // The game names 256 tests; another index has nowhere to go.
  if (index >= kVisibilityTests) return;
  std::lock_guard<std::mutex> lock(visibility_mutex);
  if (visibility_history == nullptr) return;
  VkVisibilityHistory& history = visibility_history[index];
  history.ring[history.position] = open_test;
  history.position = (history.position + 1) % 4;
}

bool VkBackend::VisibilityResult(uint32_t index, uint32_t* pixel_count) {
  if (index >= kVisibilityTests) return false;
  std::lock_guard<std::mutex> lock(visibility_mutex);
  if (visibility_history == nullptr) return false;
  VkVisibilityHistory& history = visibility_history[index];
  if (query_pool != VK_NULL_HANDLE && device != VK_NULL_HANDLE) {
    VkFunctionTable& vk = Vk();
    uint64_t completed = 0;
    if (timeline != VK_NULL_HANDLE && vk.vkGetSemaphoreCounterValue != nullptr &&
        vk.vkGetSemaphoreCounterValue(device, timeline, &completed) != VK_SUCCESS)
      completed = 0;
    // Newest first: the ring positions written last.
    for (uint32_t step = 1; step <= 4; ++step) {
      const VkVisibilityRecord& record = history.ring[(history.position + 4 - step) % 4];
      if (record.ordinal == 0 || record.ordinal <= history.answer_ordinal) break;
      if (record.timeline_value > completed) continue;
      double sum = 0.0;
      bool read = true;
      for (uint32_t q = 0; q < record.count && read; ++q) {
        const uint32_t query = record.queries[q];
        if (query_stamps[query].load() != record.stamps[q]) {
          read = false;
          break;
        }
        uint64_t result[2] = {0, 0};
        const VkResult got = vk.vkGetQueryPoolResults(
            device, query_pool, query, 1, sizeof(result), result, sizeof(result),
            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
        read = (got == VK_SUCCESS || got == VK_NOT_READY) && result[1] != 0 &&
               query_stamps[query].load() == record.stamps[q];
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

bool VkBackend::OcclusionAvailable() {
  if (visibility_unavailable || device == VK_NULL_HANDLE) return false;
  const VkFunctionTable& vk = Vk();
  return vk.vkCreateQueryPool != nullptr && vk.vkGetQueryPoolResults != nullptr;
}

void VkBackend::Flush() {
  Submit(true);
}

}  // namespace qv::gpu
