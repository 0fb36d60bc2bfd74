#pragma once
// A device state with blending, depth, stencil, culling clockwise faces and polygon offset
// all on, for the tests of the pipeline's fixed part and of the backends' keys built from it.
// Each factor differs from its alpha counterpart, and no code is a table's fallback.

#include <bit>
#include <cstdint>

#include "gpu/state/device_state.h"

namespace qv::gpu::testing {

inline void SetRegister(DeviceState& state, uint32_t method, uint32_t value) {
  state.regs[(method & 0x1FFC) / 4] = value;
}

// With a 24-bit depth scale, the state gives FixedPipelineState {blend 1 0x300 0x307 0x8006,
// write mask 0xF, depth 1 1 0x203, stencil 1 0x205 0xFF 0x0F 0x1E01 0x1E02 0x8507, cull 1
// counter-clockwise in front, solid, bias 2, slope 1.5}.
inline void PlantFixedPipelineState(DeviceState& state) {
  SetRegister(state, 0x304, 1);
  SetRegister(state, 0x344, 0x300);
  SetRegister(state, 0x348, 0x307);
  SetRegister(state, 0x350, 0x8006);
  SetRegister(state, 0x358, 0x01010101);
  state.render_states[143] = 1;
  SetRegister(state, 0x35C, 1);
  SetRegister(state, 0x354, 0x203);
  state.render_states[144] = 1;
  SetRegister(state, 0x364, 0x205);
  SetRegister(state, 0x36C, 0x1FF);
  SetRegister(state, 0x360, 0x10F);
  state.render_states[145] = 0x1E01;
  SetRegister(state, 0x374, 0x1E02);
  SetRegister(state, 0x378, 0x8507);
  state.render_states[147] = 0x900;
  state.render_states[139] = 0x1B02;
  SetRegister(state, 0x338, 1);
  SetRegister(state, 0x388, std::bit_cast<uint32_t>(2.0f));
  SetRegister(state, 0x384, std::bit_cast<uint32_t>(1.5f));
}

}  // namespace qv::gpu::testing
