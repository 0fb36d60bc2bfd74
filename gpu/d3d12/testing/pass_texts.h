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

// The picture pass without sampling (Wine draws nothing that samples): red rising with u,
// green with v, blue 0.25, alpha 1.
extern const char kTestGradientScreenPass[];

// A draw's shaders: the vertex shader passes ATTR0 on as position and colour, the pixel
// shader writes the colour.
extern const char kTestVertexShader[];
extern const char kTestPixelShader[];
// The draw path's texts, which read the constants at fixed indices only: the vertex text
// maps ATTR0 by the matrix in c[0]-c[3] (rows for x, y, z and the offset), gives c[4] plus
// DC's fog colour as colour and p.xy x c[5].xy + c[5].zw as coordinates. The pixel texts
// write the colour, or the colour times stage 0's texel; the motion pixel text also writes
// (0.25, 0.5, 0, 1) and 1 into its two other targets.
extern const char kTestDrawVertex[];
extern const char kTestDrawVertexMotion[];
extern const char kTestDrawPixel[];
extern const char kTestDrawPixelTextured[];
extern const char kTestDrawPixelMotion[];
// The depth copy with Sample in place of SampleLevel.
extern const char kTestDepthCopy[];

// SMAA's passes without sampling: edges writes the block's width and height over 255 into
// its two channels, weights (0.25, 0.5, 0.75, 1), blend (0, 1, 0.5, 1). The broken one does
// not compile.
extern const char kTestSmaa[];
extern const char kTestSmaaBroken[];

// The menu renderer's text without its font: the vertex colour, as a white font gives it.
extern const char kTestMenu[];

// A utility pass: every pixel becomes the first four constants.
extern const char kTestConstantPass[];

}  // namespace qv::gpu::testing
