#pragma once
// The backend's stage timings and counts for the frame-statistics lines: one process-wide
// record the working paths add to on the thread that drives the backend, the clock they
// time with, and a timer that adds a scope's duration to one of the times.

#include <cstdint>

namespace qv::gpu {

// The first 28 fields are milliseconds, the rest counts or byte totals.
struct PerfCounters {
  double draw_ms;
  double assemble_ms;
  double bind_ms;
  double check_ms;
  double texture_upload_ms;
  double compile_ms;
  double clear_ms;
  double copy_ms;
  double present_ms;
  double wait_ms;
  double swap_ms;
  double sync_ms;
  double pipelines_ms;
  double resources_made_ms;
  double ring_full_ms;
  double draw_targets_ms;
  double draw_shaders_and_pipeline_ms;
  double draw_constants_ms;
  double draw_views_and_state_ms;
  double draw_geometry_ms;
  double before_observer_ms;
  double before_capture_ms;
  double before_placement_ms;
  double before_all_ms;
  double shaders_vertex_ms;
  double shaders_textures_ms;
  double shaders_pixel_ms;
  double shaders_pipeline_ms;
  uint64_t repeat_draws;
  uint64_t merged_run_draws;
  uint64_t merged_draw_calls;
  uint64_t repeat_state_changed;
  uint64_t repeat_no_draw_before;
  uint64_t repeat_recorded_between;
  uint64_t repeat_other_layout;
  uint64_t same_pipeline;
  uint64_t same_texture_views;
  uint64_t same_vertex_constants;
  uint64_t same_draw_constants;
  uint64_t screen_space_draws;
  uint64_t vertex_program_draws;
  uint64_t ring_full_events;
  uint64_t draws;
  uint64_t vertices;
  uint64_t upload_bytes;
  uint64_t upload_overflows;
  uint64_t memory_checks;
  uint64_t hashed_bytes;
  uint64_t texture_uploads;
  uint64_t texture_upload_bytes;
  uint64_t new_textures;
  uint64_t new_targets;
  uint64_t target_uploads;
  uint64_t shrinks;
  uint64_t read_backs;
  uint64_t pipelines_made;
  uint64_t shaders_compiled;
  uint64_t raw_draws;
  uint64_t late_read_backs;
};
static_assert(sizeof(PerfCounters) == 59 * 8);

extern PerfCounters perfCounters;

// The steady clock in nanoseconds while XBE_PERF is set, else 0: a time taken from a start
// of 0 adds nothing.
uint64_t PerfNow();
// Milliseconds from a PerfNow start to now; 0 for a start of 0.
double PerfMsSince(uint64_t start);

// Adds the milliseconds from a PerfNow start to the draw time.
void AddDrawTime(uint64_t start);

// Adds the time from its making to its end to the accumulator, whatever XBE_PERF says.
class ScopedTimer {
 public:
  explicit ScopedTimer(double* accumulator_ms);
  ~ScopedTimer();
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

 private:
  double* accumulator_ms_;
  uint64_t start_ns_;
};

}  // namespace qv::gpu
