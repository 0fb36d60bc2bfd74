#pragma once
// What the present keeps of the frame rate and writes to the log at the end of every
// present: the frames-per-second value every half second; without "XBE_PERF" a frame-rate
// line every 5 s and hitch lines for frames of 50 ms or more; with it a line for every frame
// above 33 ms and eight "perf:" lines every second.

#include <cstdint>

#include "gpu/d3d12/perf_counters.h"

namespace qv::gpu {

class FrameStatistics {
 public:
  // `perf_lines`: the "perf:" lines in place of the frame-rate and hitch lines.
  explicit FrameStatistics(bool perf_lines);

  // After the frame ring moved on: the present is counted and its lines written.
  void AfterPresent();
  // 0 until the first half second.
  double Fps() const { return fps_; }

  // The steady clock in nanoseconds every step reads; null: the machine's.
  void SetClockForTest(uint64_t (*now_ns)()) { now_ns_ = now_ns; }

 private:
  uint64_t Now() const;
  void CountFps(uint64_t now);
  void FpsAndHitchLines(uint64_t now);
  void Hitch(double frame_ms, uint64_t now);
  void PerfLines(uint64_t now);
  void SecondLines(double elapsed_ms);

  bool perf_lines_;
  uint64_t (*now_ns_)() = nullptr;

  double fps_ = 0.0;
  bool fps_started_ = false;
  uint64_t fps_window_start_ = 0;
  uint64_t fps_count_ = 0;

  // The frame-rate and hitch lines.
  bool started_ = false;
  uint64_t last_present_ = 0;
  uint64_t five_start_ = 0, five_count_ = 0;
  uint64_t one_start_ = 0, one_count_ = 0;
  double lowest_ = 1e9, highest_ = 0.0;
  PerfCounters snapshot_{};
  uint64_t presents_seen_ = 0;
  uint32_t hitches_listed_ = 0;
  uint64_t last_hitch_ = 0;
  uint32_t hitches_skipped_ = 0;

  // The "perf:" lines.
  bool perf_started_ = false;
  uint64_t perf_last_present_ = 0;
  PerfCounters second_snapshot_{};
  uint64_t second_start_ = 0;
  uint64_t second_frames_ = 0;
};

}  // namespace qv::gpu
