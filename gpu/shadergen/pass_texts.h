#pragma once
// The HLSL texts of the renderers' internal passes, shared by both backends: the screen
// pass that puts one picture onto another (supersampling, sharpening, gamma table, colour
// looks, HDR) and the two carry passes that copy a single-sample image into a multisample
// one, with the colour-look table the screen pass's block is filled from.

#include <array>

namespace qv::gpu {

// Entry points "vs" and "psmain"; cbuffer B at b1 with eight float4 (uvrect, opts, sharp,
// hdr, look, look2, shade, light), img at t0, lut at t1, ls at s0, ps at s1.
const char* ScreenPassHlsl();
// "vs" a full-screen triangle; "psmain" loads t0 at the pixel's integer position (the depth
// text writes it as the pixel's depth).
const char* ColourCarryHlsl();
const char* DepthCarryHlsl();

// One row per colour look: contrast, pivot, saturation, vibrance, gamma, shadow tint r, g, b,
// light tint r, g, b.
using ColourLookRow = std::array<float, 11>;
extern const std::array<ColourLookRow, 4> ColourLookTable;

}  // namespace qv::gpu
