/*
 * Times presents and turns them into frame rates, slow-frame reports and breakdowns in the log.
 * AfterPresent reads the clock once, updates the published rate, then takes one of two paths:
 * five-second rate lines with hitch reports, or detailed performance lines. Both paths explain a
 * slow frame by subtracting a snapshot of the global perfCounters, taken at the previous present,
 * from the live values, so the comparison has to come before the snapshot is renewed. The detailed
 * path also zeroes the counters after each report of about a second; the other lets them run on.
 */
#include "gpu/d3d12/frame_statistics.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "base/hooks/frame_info.h"
#include "base/log.h"
#include "gpu/core/render_stats.h"
#include "runtime/kernel/perf.h"

namespace qv::gpu {
namespace {

// Nanoseconds in a millisecond; the clock values here are in nanoseconds, so 500 * kMs is half a
// second.
constexpr uint64_t kMs = 1000000;
constexpr double kHitchMs = 50.0;
constexpr double kSlowFrameMs = 33.0;
// presents_seen_ is raised after the hitch check, so the first 61 presents are never listed and
// the 62nd is the first that can be.
constexpr uint64_t kHitchGracePresents = 61;
// The closing message in Hitch spells this number out as text, so the two have to change together.
constexpr uint32_t kMaxHitches = 300;
constexpr double kMiB = 1048576.0;

double Ms(uint64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

// The host's own time of a frame: draw, clear, copy, present and sync.
double HostMs(const PerfCounters& now, const PerfCounters& before) {
  // Adds only the five outer timings. Assemble and bind are reported as parts of draw, and swap as
  // a part of present, so adding them too would count that time twice.
  return (now.draw_ms - before.draw_ms) + (now.clear_ms - before.clear_ms) +
         (now.copy_ms - before.copy_ms) + (now.present_ms - before.present_ms) +
         (now.sync_ms - before.sync_ms);
}

}  // namespace

FrameStatistics::FrameStatistics(bool perf_lines) : perf_lines_(perf_lines) {}

// now_ns_ replaces the clock when set. Whatever it returns must be nanoseconds that never run
// backwards, because callers subtract unsigned times and a step back would wrap to a huge
// interval.
uint64_t FrameStatistics::Now() const {
  if (now_ns_ != nullptr) return now_ns_();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void FrameStatistics::AfterPresent() {
  const uint64_t now = Now();
  CountFps(now);
  if (perf_lines_) {
    PerfLines(now);
  } else {
    FpsAndHitchLines(now);
  }
}

void FrameStatistics::CountFps(uint64_t now) {
  // The first present opens the window, so the time before it does not pull the first rate down.
  if (!fps_started_) {
    fps_started_ = true;
    fps_window_start_ = now;
  }
  ++fps_count_;
  const uint64_t elapsed = now - fps_window_start_;
  // The window closes on the first present at or past 500 ms and divides by the real elapsed time:
  // 30 presents in 500 ms give 60.0. Between closings the published rate keeps its last value.
  if (elapsed >= 500 * kMs) {
    fps_ = static_cast<double>(fps_count_) / (static_cast<double>(elapsed) / 1e9);
    hooks::MeasuredFps.store(static_cast<float>(fps_));
    fps_count_ = 0;
    fps_window_start_ = now;
  }
}

void FrameStatistics::FpsAndHitchLines(uint64_t now) {
  // 1.
  double frame_ms = 0.0;
  // The first present has no predecessor, so its frame time stays 0 and Hitch cannot list it.
  if (!started_) {
    started_ = true;
    five_start_ = one_start_ = now;
  } else {
    frame_ms = Ms(now - last_present_);
  }
  last_present_ = now;
  ++five_count_;
  ++one_count_;
  // 2.
  const double one_elapsed = Ms(now - one_start_);
  // Runs before the five-second check, so a second that ends on the same present still counts
  // towards the lowest and highest rates of that report.
  if (one_elapsed >= 1000.0) {
    const double rate = static_cast<double>(one_count_) * 1000.0 / one_elapsed;
    lowest_ = std::min(lowest_, rate);
    highest_ = std::max(highest_, rate);
    one_start_ = now;
    one_count_ = 0;
  }
  // 3.
  const double five_elapsed = Ms(now - five_start_);
  // The count was raised above, so it is at least 1 here and the frame time divides safely by it.
  // For example, 300 presents in 5000 ms read as 60.0 fps and 16.67 ms a frame.
  if (five_elapsed >= 5000.0) {
    log::Write(log::Severity::kAlways,
               "fps: %.1f (%.2f ms a frame, the last 5 s; its seconds %.0f to %.0f)",
               static_cast<double>(five_count_) * 1000.0 / five_elapsed,
               five_elapsed / static_cast<double>(five_count_), lowest_, highest_);
    five_start_ = now;
    five_count_ = 0;
    // Starting values that the first full second of the next window is sure to replace through min
    // and max.
    lowest_ = 1e9;
    highest_ = 0.0;
  }
  // 4-5.
  Hitch(frame_ms, now);
  // 6.
  snapshot_ = perfCounters;
  ++presents_seen_;
}

// Lists a frame of 50 ms or more with what the host and the threads spent in it. It reads
// snapshot_ as left by the previous present, so the caller renews that only afterwards.
void FrameStatistics::Hitch(double frame_ms, uint64_t now) {
  perf::WaitStats game, other;
  std::string slowest_name;
  double slowest_ms = 0.0;
  // Stays above the returns below, so the wait statistics are taken on every present of this path
  // and not just on listed ones.
  perf::TakeStats(game, other, slowest_name, slowest_ms);
  if (frame_ms < kHitchMs || presents_seen_ < kHitchGracePresents ||
      hitches_listed_ >= kMaxHitches) {
    return;
  }
  // At most one hitch a second is listed. last_hitch_ moves only when one is listed, so with a
  // hitch every 200 ms the four after a listed one are skipped and the fifth, 1000 ms later, is
  // listed. The count check keeps last_hitch_ unused until it has been set.
  if (hitches_listed_ > 0 && now - last_hitch_ < 1000 * kMs) {
    ++hitches_skipped_;
    return;
  }
  const PerfCounters& p = perfCounters;
  const PerfCounters& s = snapshot_;
  // What the host's timings do not cover: an 80 ms frame with 30 ms of host time leaves 50 ms.
  // Clamped at 0 because the timings can add up to more than the interval between presents.
  const double game_and_other = std::max(0.0, frame_ms - HostMs(p, s));
  log::Write(log::Severity::kAlways,
             "hitch: frame %.0f ms | shaders %llu (%.0f ms), pipelines %llu (%.0f ms), textures "
             "%llu new (%.0f ms), resources %.0f ms, swap %.0f ms, game and other %.0f ms%s",
             frame_ms, static_cast<unsigned long long>(p.shaders_compiled - s.shaders_compiled),
             p.compile_ms - s.compile_ms,
             static_cast<unsigned long long>(p.pipelines_made - s.pipelines_made),
             p.pipelines_ms - s.pipelines_ms,
             static_cast<unsigned long long>(p.new_textures - s.new_textures),
             p.texture_upload_ms - s.texture_upload_ms, p.resources_made_ms - s.resources_made_ms,
             p.swap_ms - s.swap_ms, game_and_other,
             hitches_skipped_ != 0 ? " (and earlier ones not listed)" : "");
  std::string slowest;
  // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 becomes 13. A slowest entry
  // under 5 ms, or one without a name, is left out.
  if (slowest_ms >= 5.0 && !slowest_name.empty()) {
    slowest = ", slowest " + slowest_name + " " +
              std::to_string(static_cast<unsigned long long>(slowest_ms + 0.5)) + " ms";
  }
  log::Write(log::Severity::kAlways,
             "hitch:   game thread: reading %.0f ms (%llu reads, %llu KB), waiting %.0f ms, "
             "sleeping %.0f ms | other threads: reading %.0f ms (%llu reads, %llu KB)%s",
             Ms(game.file_read_ns), static_cast<unsigned long long>(game.file_reads),
             static_cast<unsigned long long>(game.file_read_bytes / 1024), Ms(game.wait_ns),
             Ms(game.delay_ns), Ms(other.file_read_ns),
             static_cast<unsigned long long>(other.file_reads),
             static_cast<unsigned long long>(other.file_read_bytes / 1024), slowest.c_str());
  last_hitch_ = now;
  hitches_skipped_ = 0;
  // The equality holds once only, since the limit check at the top turns away later hitches.
  if (++hitches_listed_ == kMaxHitches) {
    log::Write(log::Severity::kAlways, "hitch: 300 listed, no more this run");
  }
}

// Reports a slow frame at once and a breakdown whenever a second has passed. It keeps its own
// start flag, last present and snapshot, apart from those of the hitch path.
void FrameStatistics::PerfLines(uint64_t now) {
  // 1.
  double frame_ms = 0.0;
  if (!perf_started_) {
    perf_started_ = true;
    second_start_ = now;
  } else {
    frame_ms = Ms(now - perf_last_present_);
  }
  perf_last_present_ = now;
  // 2.
  const PerfCounters& p = perfCounters;
  const PerfCounters& s = second_snapshot_;
  // second_frames_ is 0 on the very first present and on the first one after a report, so those
  // frames get no slow-frame line.
  if (frame_ms > kSlowFrameMs && second_frames_ != 0) {
    log::Write(
        log::Severity::kAlways,
        "perf: slow frame %.1f ms | compile %.1f ms (%llu shaders), pipelines %.1f ms (%llu), "
        "texture upload %.1f ms (%llu, %.2f MB, %llu new), resources made %.1f ms (%llu "
        "targets), ring full %.1f ms (%llu), assemble %.1f, bind %.1f, draw %.1f ms (%llu "
        "draws), sync %.1f, swap %.1f | title and other %.1f ms",
        frame_ms, p.compile_ms - s.compile_ms,
        static_cast<unsigned long long>(p.shaders_compiled - s.shaders_compiled),
        p.pipelines_ms - s.pipelines_ms,
        static_cast<unsigned long long>(p.pipelines_made - s.pipelines_made),
        p.texture_upload_ms - s.texture_upload_ms,
        static_cast<unsigned long long>(p.texture_uploads - s.texture_uploads),
        static_cast<double>(p.texture_upload_bytes - s.texture_upload_bytes) / kMiB,
        static_cast<unsigned long long>(p.new_textures - s.new_textures),
        p.resources_made_ms - s.resources_made_ms,
        static_cast<unsigned long long>(p.new_targets - s.new_targets),
        p.ring_full_ms - s.ring_full_ms,
        static_cast<unsigned long long>(p.ring_full_events - s.ring_full_events),
        p.assemble_ms - s.assemble_ms, p.bind_ms - s.bind_ms, p.draw_ms - s.draw_ms,
        static_cast<unsigned long long>(p.draws - s.draws), p.sync_ms - s.sync_ms,
        p.swap_ms - s.swap_ms, frame_ms - HostMs(p, s));
  }
  // 3.
  second_snapshot_ = perfCounters;
  // Raised before the elapsed check, so SecondLines always divides by at least one frame.
  ++second_frames_;
  // 4.
  const double elapsed = Ms(now - second_start_);
  if (elapsed < 1000.0) return;
  SecondLines(elapsed);
  // The counters and their snapshot go back to zero together, after SecondLines has read them.
  // Clearing only the counters would make the next unsigned differences wrap.
  perfCounters = PerfCounters{};
  second_snapshot_ = PerfCounters{};
  second_start_ = now;
  second_frames_ = 0;
}

// Takes the real length of the window in milliseconds, which is 1000 or a little more.
// perfCounters was zeroed at the last report, so its plain values are the window's totals and need
// no snapshot.
void FrameStatistics::SecondLines(double e) {
  const PerfCounters& p = perfCounters;
  const auto f = static_cast<double>(second_frames_);
  // At least 1, so a window without draws prints 0% rather than dividing by zero.
  const auto d = static_cast<double>(std::max<uint64_t>(p.draws, 1));
  // Per-frame averages and shares of all draws: 100 ms over 50 frames is 2.00 ms a frame, and 30
  // of 200 draws is 15%.
  const auto per = [f](double value) { return value / f; };
  const auto share = [d](uint64_t value) { return static_cast<double>(value) * 100.0 / d; };
  const double host = p.draw_ms + p.clear_ms + p.copy_ms + p.present_ms + p.sync_ms;
  // Brackets and colons show nesting: the inner figures are already part of the outer ones.
  // "Other" is the frame time left after the five host timings.
  log::Write(log::Severity::kAlways,
             "perf: %.1f fps %.2f ms/frame | host %.2f (draw %.2f: assemble %.2f bind %.2f "
             "[check %.2f, upload %.2f] compile %.2f; clear %.2f copy %.2f sync %.2f present "
             "%.2f [swap %.2f wait %.2f]) other %.2f",
             f * 1000.0 / e, e / f, per(host), per(p.draw_ms), per(p.assemble_ms), per(p.bind_ms),
             per(p.check_ms), per(p.texture_upload_ms), per(p.compile_ms), per(p.clear_ms),
             per(p.copy_ms), per(p.sync_ms), per(p.present_ms), per(p.swap_ms), per(p.wait_ms),
             per(e - host));
  log::Write(log::Severity::kAlways,
             "perf: draw parts per frame: before (observer, assemble, 2D placement) %.2f, "
             "targets %.2f, shaders and pipeline %.2f [vertex %.2f, textures %.2f, pixel %.2f, "
             "pipeline %.2f], constants %.2f, views and state %.2f, geometry and draw call "
             "%.2f ms",
             per(p.before_all_ms), per(p.draw_targets_ms), per(p.draw_shaders_and_pipeline_ms),
             per(p.shaders_vertex_ms), per(p.shaders_textures_ms), per(p.shaders_pixel_ms),
             per(p.shaders_pipeline_ms), per(p.draw_constants_ms), per(p.draw_views_and_state_ms),
             per(p.draw_geometry_ms));
  log::Write(log::Severity::kAlways,
             "perf: before, its parts: observer %.2f, capture and depth copy %.2f, 2D placement "
             "%.2f ms (assemble above)",
             per(p.before_observer_ms), per(p.before_capture_ms), per(p.before_placement_ms));
  log::Write(log::Severity::kAlways,
             "perf: repeat path %.0f%% of draws; not taken: state changed %.0f%%, no draw "
             "before it this frame %.0f%%, something recorded between %.0f%%, other vertex "
             "layout or 2D placement %.0f%%",
             share(p.repeat_draws), share(p.repeat_state_changed), share(p.repeat_no_draw_before),
             share(p.repeat_recorded_between), share(p.repeat_other_layout));
  // With 600 merged draws in 20 calls over 10 frames this prints 30.0 to a draw call, and 2 draw
  // calls a frame instead of 60. No merged calls prints 0.0.
  log::Write(
      log::Severity::kAlways,
      "perf: merged runs: %.0f%% of draws drawn %.1f to a draw call (%.0f draw calls a "
      "frame instead of %.0f)",
      share(p.merged_run_draws),
      p.merged_draw_calls == 0
          ? 0.0
          : static_cast<double>(p.merged_run_draws) / static_cast<double>(p.merged_draw_calls),
      per(static_cast<double>(p.merged_draw_calls)), per(static_cast<double>(p.merged_run_draws)));
  log::Write(log::Severity::kAlways,
             "perf: draws like the one before: pipeline %.0f%%, texture views %.0f%%, vertex "
             "constants %.0f%%, draw constants %.0f%% | screen-space %.0f%%, vertex programs "
             "%.0f%%",
             share(p.same_pipeline), share(p.same_texture_views), share(p.same_vertex_constants),
             share(p.same_draw_constants), share(p.screen_space_draws),
             share(p.vertex_program_draws));
  RenderWaitStats& t = renderWaitStats;
  // exchange reads and zeroes the atomic in one step, so time added by another thread meanwhile
  // lands in the next report instead of being lost. Each field can therefore be read only once per
  // report; a second call would return about 0.
  const auto ns_per = [f](std::atomic<uint64_t>& field) {
    return static_cast<double>(field.exchange(0)) / f / 1e6;
  };
  const auto count_per = [f](std::atomic<uint64_t>& field) {
    return static_cast<double>(field.exchange(0)) / f;
  };
  const double recording = ns_per(t.recording_ns), waiting = ns_per(t.waiting_ns);
  const double waits = count_per(t.waits);
  // The indices must match the kinds used by whoever fills the array, in the order the log line
  // names them: read-back, resource, fence, flush, copy, next frame.
  const double read_back = ns_per(t.waiting_by_kind_ns[0]);
  const double resource = ns_per(t.waiting_by_kind_ns[1]);
  const double fence = ns_per(t.waiting_by_kind_ns[2]);
  const double flush = ns_per(t.waiting_by_kind_ns[3]);
  const double copy = ns_per(t.waiting_by_kind_ns[4]);
  const double next_frame = ns_per(t.waiting_by_kind_ns[5]);
  const double locked = count_per(t.lock_read_backs);
  const double no_overwrite = count_per(t.no_overwrite_read_backs);
  log::Write(log::Severity::kAlways,
             "perf: title thread per frame: recording %.2f ms, waiting %.2f ms (%.1f waits: "
             "read-back %.2f resource %.2f fence %.2f flush %.2f copy %.2f, next frame %.2f) | "
             "read-backs waited for: %.1f lock, %.1f NOOVERWRITE",
             recording, waiting, waits, read_back, resource, fence, flush, copy, next_frame, locked,
             no_overwrite);
  const auto n = [&](uint64_t value) { return per(static_cast<double>(value)); };
  // All figures are per-frame averages except the last two, shaders and psos, which are totals for
  // the window.
  log::Write(log::Severity::kAlways,
             "perf: per frame %.0f draws (%.0f raw) %.0fk verts %.1f MB upload %.1f overflow | "
             "%.0f checks %.2f MB hashed | %.1f tex uploads %.2f MB, %.1f new tex, %.1f new "
             "targets, %.1f target uploads, %.1f shrinks, %.1f read-backs %.1f late | %llu "
             "shaders %llu psos this second",
             n(p.draws), n(p.raw_draws), n(p.vertices) / 1000.0, n(p.upload_bytes) / kMiB,
             n(p.upload_overflows), n(p.memory_checks), n(p.hashed_bytes) / kMiB,
             n(p.texture_uploads), n(p.texture_upload_bytes) / kMiB, n(p.new_textures),
             n(p.new_targets), n(p.target_uploads), n(p.shrinks), n(p.read_backs),
             n(p.late_read_backs), static_cast<unsigned long long>(p.shaders_compiled),
             static_cast<unsigned long long>(p.pipelines_made));
}

}  // namespace qv::gpu
