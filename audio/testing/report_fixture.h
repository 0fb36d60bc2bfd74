#pragma once
// For the mixer's report and dump tests: voices made straight in the voice table over 16-bit
// samples planted in guest memory.

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/dsound_state.h"
#include "audio/testing/dsound_fixture.h"

namespace qv::dsound::testing {

class ReportFixture : public DsoundFixture {
 protected:
  uint32_t Samples(const std::vector<float>& values) {
    const uint32_t at = Allocate(static_cast<uint32_t>(values.size() * 2) + 16);
    for (size_t i = 0; i < values.size(); ++i) {
      Store<int16_t>(mem, at + static_cast<uint32_t>(2 * i),
                     static_cast<int16_t>(std::lround(values[i] * 32767.0f)));
    }
    return at;
  }

  Voice& Buffer(uint32_t handle, uint32_t data, uint32_t bytes) {
    Voice& v = AddVoice(handle);
    v.data = data;
    v.buffer_bytes = v.play_length = v.loop_length = bytes;
    v.playing = 1;
    return v;
  }

  Voice& Stream(uint32_t handle, uint16_t channels, uint32_t data, uint32_t bytes) {
    Voice& v = AddVoice(handle);
    v.is_stream = 1;
    v.channels = channels;
    v.block_align = static_cast<uint16_t>(2 * channels);
    v.packets.push_back({data, bytes, 0, 0, 0, 0});
    return v;
  }
};

}  // namespace qv::dsound::testing
