#pragma once
// The game's visibility tests, a component of the Vulkan backend: occlusion queries, one per
// scope opened during a test, weighted so that their samples count guest pixels, with the
// last four ended tests of each index and the last answer given for it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <vulkan/vulkan.h>

namespace qv::gpu {

class VkBackend;

// One ended visibility test: its queries with the stamps they were begun under and the
// weights that turn their samples into guest pixels.
struct VkVisibilityRecord {
  uint32_t queries[16];
  uint64_t stamps[16];
  float weights[16];
  uint32_t count;
  // From a counter moved on at every end; 0 in an empty ring entry.
  uint64_t ordinal;
  // The timeline value of the submission that carries the test; 0 without a timeline.
  uint64_t timeline_value;
};
static_assert(sizeof(VkVisibilityRecord) == 280);

// The last four ended tests of one test index, and the last answer given for it.
struct VkVisibilityHistory {
  VkVisibilityRecord ring[4]{};
  uint32_t position = 0;
  uint32_t pixels = 0;
  uint64_t answer_ordinal = 0;
  bool answered = false;
};

constexpr uint32_t kVisibilityQueries = 2048;
constexpr uint32_t kVisibilityTests = 256;
constexpr uint32_t kQueriesPerTest = 16;
// Weighted samples rounded half away from zero, at most 4294967295.
uint32_t VisibilityPixels(double weighted_samples);

class VkVisibility {
 public:
  explicit VkVisibility(VkBackend& core) : core_(core) {}
  VkVisibility(const VkVisibility&) = delete;
  VkVisibility& operator=(const VkVisibility&) = delete;

  // The backend's visibility calls; results may be asked from another thread than the
  // recording one.
  void BeginTest();
  void EndTest(uint32_t index);
  bool Result(uint32_t index, uint32_t* pixel_count);
  bool Available() const;
  // On while a test counts.
  bool active() const { return active_; }
  // The backend's own passes are kept out of the count while suppressed.
  bool suppressed() const { return suppressed_; }
  void set_suppressed(bool suppressed) { suppressed_ = suppressed; }
  // Before a scope opens: 64 more reset queries when 31 or fewer are ready.
  void ResetQueries(VkCommandBuffer commands);
  // A scope just opened: its query when a test counts.
  void BeginQuery(VkCommandBuffer commands);
  // A scope is about to close: the query open inside it ends.
  void EndQuery(VkCommandBuffer commands);
  // The teardown step: the pool, under the lock.
  void Release();

  // What tests look at and plant.
  VkQueryPool pool() const { return pool_; }
  void SetActiveForTest(bool active) { active_ = active; }
  void DropReadyQueriesForTest() { reset_queries_ = 0; }

 private:
  VkBackend& core_;
  VkQueryPool pool_ = VK_NULL_HANDLE;
  // The query open inside the scope, or -1.
  int32_t active_query_ = -1;
  bool active_ = false;
  bool suppressed_ = false;
  bool unavailable_ = false;
  uint32_t next_query_ = 0;
  uint32_t reset_queries_ = 0;
  std::unique_ptr<std::atomic<uint64_t>[]> stamps_;
  uint64_t stamp_counter_ = 0;
  VkVisibilityRecord open_test_{};
  uint64_t ends_ = 0;
  // Guards the pool's creation, the histories and their answers.
  mutable std::mutex mutex_;
  std::unique_ptr<VkVisibilityHistory[]> history_;
};

}  // namespace qv::gpu
