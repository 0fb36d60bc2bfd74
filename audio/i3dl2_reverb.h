#pragma once
// The one room reverb: a pre-delay line with six early-reflection taps, four series
// all-pass diffusers and an eight-line feedback delay network, following the I3DL2
// listener parameters in meaning and units. Not thread-safe: its callers serialise it.

#include <array>
#include <vector>

#include "runtime/guest_types.h"

namespace qv::audio {

// The twelve I3DL2 listener parameters in the guest record's order.
struct I3dl2Parameters {
  s32 room = -10000;
  s32 room_hf = 0;
  f32 room_rolloff_factor = 0.0f;
  f32 decay_time = 1.49f;
  f32 decay_hf_ratio = 0.83f;
  s32 reflections = -2602;
  f32 reflections_delay = 0.007f;
  s32 reverb = 200;
  f32 reverb_delay = 0.011f;
  f32 diffusion = 100.0f;
  f32 density = 100.0f;
  f32 hf_reference = 5000.0f;
};

class I3dl2Reverb final {
 public:
  static constexpr u32 kTaps = 6;
  static constexpr u32 kAllPasses = 4;
  static constexpr u32 kLines = 8;

  explicit I3dl2Reverb(u32 sample_rate);

  // Clamps (a NaN takes its lower limit), stores and recomputes every coefficient; the
  // all-pass and delay rings are rebuilt only on the first update and a density change.
  void SetParameters(const I3dl2Parameters& parameters);
  // Adds the wet signal of `frames` mono send samples to the interleaved stereo pairs.
  void Process(const float* send, float* stereo, u32 frames);

  const I3dl2Parameters& parameters() const { return parameters_; }
  f32 room_gain() const { return room_gain_; }
  u32 tail_length() const { return tail_length_; }
  u32 silent_input_count() const { return silent_input_count_; }
  u32 reflections_delay_samples() const { return reflections_delay_samples_; }
  u32 late_delay_samples() const { return late_delay_samples_; }
  const std::array<u32, kTaps>& tap_delays() const { return tap_delays_; }
  const std::array<u32, kAllPasses>& all_pass_lengths() const { return all_pass_lengths_; }
  const std::array<u32, kLines>& line_lengths() const { return line_lengths_; }
  const std::array<f32, kLines>& damping() const { return damping_; }
  // How often the rings were rebuilt (a test hook).
  u32 rebuilds() const { return rebuilds_; }

 private:
  struct Ring {
    std::vector<float> samples;
    u32 position = 0;
  };

  // Process's loops as written, and the same built for AVX2 (the same sums in the same
  // order, wider vectors, the damping filters of the lines side by side), chosen at run
  // time.
  template <bool kWide>
  void ProcessAs(const float* send, float* stereo, u32 frames);
  void ProcessAvx2(const float* send, float* stereo, u32 frames);

  u32 sample_rate_;
  I3dl2Parameters parameters_;
  f32 room_gain_ = 0.0f;
  f32 room_hf_gain_ = 1.0f;
  f32 reflections_gain_ = 0.0f;
  f32 reverb_gain_ = 0.0f;
  f32 diffusion_ = 0.0f;
  f32 input_coefficient_ = 0.0f;
  f32 input_state_ = 0.0f;
  u32 reflections_delay_samples_ = 0;
  u32 late_delay_samples_ = 0;
  u32 tail_length_ = 0;
  u32 silent_input_count_ = 0;
  Ring pre_delay_;
  std::array<u32, kTaps> tap_delays_{};
  std::array<std::array<f32, 2>, kTaps> tap_gains_{};
  std::array<Ring, kAllPasses> all_passes_;
  std::array<u32, kAllPasses> all_pass_lengths_{};
  std::array<Ring, kLines> lines_;
  std::array<u32, kLines> line_lengths_{};
  std::array<f32, kLines> line_gains_{};
  std::array<f32, kLines> damping_{};
  std::array<f32, kLines> damping_states_{};
  u32 rebuilds_ = 0;
};

}  // namespace qv::audio
