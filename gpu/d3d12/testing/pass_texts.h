#pragma once
// Small texts the backend's tests hand it in place of its own pass shaders, which Wine's
// HLSL compiler cannot take: the same entries, registers and block.

namespace qv::gpu::testing {

// The picture pass without supersampling, sharpening, gamma table, look or HDR: one linear
// sample of t0 at the pixel's uv, times the brightness, alpha kept or 1 as opts.y says.
// Reducing by half, the linear sample averages the 2 x 2 texels under the pixel.
extern const char kTestScreenPass[];
// Pass 2 without reading the twin: every pixel's depth becomes 0.25.
extern const char kTestDepthResolve[];

// A draw's shaders: the vertex shader passes ATTR0 on as position and colour, the pixel
// shader writes the colour.
extern const char kTestVertexShader[];
extern const char kTestPixelShader[];
// A utility pass: every pixel becomes the first four constants.
extern const char kTestConstantPass[];

}  // namespace qv::gpu::testing
