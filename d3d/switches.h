#pragma once
// The Direct3D layer's environment switches, each read once: whether draws go to the
// render thread (XBE_RENDER_THREAD), which draws are left out (XBE_HIDE_DRAWS) and whether
// waits on the GPU are timed and logged (XBE_PERF).

#include <cstdint>
#include <vector>

namespace qv::d3d {

// On unless the value is set and begins with '0'; `value` may be null (unset).
bool ParseRenderThread(const char* value);
// Hexadecimal numbers, each followed by exactly one separating character of any kind;
// stops at the end or where no number can be read.
std::vector<uint32_t> ParseHiddenDraws(const char* text);

// Read on first use.
bool RenderThreadOn();
// Set to any value.
bool PerfTimingOn();
// Vertex shader handles and texture data addresses whose draws are left out; read at the
// first draw, empty when unset.
const std::vector<uint32_t>& HiddenDraws();

// Test hook: the next use reads the environment again. No other thread may hold the list.
void ResetSwitchesForTest();

}  // namespace qv::d3d
