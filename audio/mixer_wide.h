#pragma once
// The AVX-512 and AVX2 forms of the mixer's run loops, built with target attributes and
// chosen at run time (base/vector_paths). Each gives bit for bit what the plain loop gives:
// the same operations in the same order, no fused multiply-add.

#include "runtime/guest_types.h"

namespace qv::dsound::wide {

// frame[k], fraction[k] of the positions at + k * d, k < n; writes up to n rounded up to 8.
void FillPositions(u32* frame, f32* fraction, f64 at, f64 d, u32 n);

// The longest span of frames a run reads.
constexpr u32 kMaxSpan = 1024;

// The interpolated samples of `count` frames (their entries up to count rounded up to 16
// readable, in order, within `span_frames` frames from the first) from 16-bit samples: one
// channel (x1 null), or two side by side. Writes x0 (and x1) up to count rounded up to 16.
void Interpolate(const u32* frame, const f32* fraction, u32 count, const u8* span, u32 span_frames,
                 f32* x0, f32* x1);

// stereo[2k] += x0 g0 + x1 g2 and stereo[2k + 1] += x0 g1 + x1 g3 for k < n.
void MixDry(const f32* x0, const f32* x1, u32 n, const f32* g, float* stereo);
// send[k] += x0 gain for one channel, (x0 + x1) 0.5 gain for two.
void MixSend(const f32* x0, const f32* x1, bool two, u32 n, f32 gain, float* send);

// The same with AVX2, for processors without AVX-512: both write up to n (count) rounded up
// to 8, and the interpolations read their entries so far.
namespace avx2 {
void FillPositions(u32* frame, f32* fraction, f64 at, f64 d, u32 n);
void Interpolate(const u32* frame, const f32* fraction, u32 count, const u8* span, u32 span_frames,
                 f32* x0, f32* x1);
void MixDry(const f32* x0, const f32* x1, u32 n, const f32* g, float* stereo);
void MixSend(const f32* x0, const f32* x1, bool two, u32 n, f32 gain, float* send);
// Interpolate, MixDry and MixSend (when `send` is not null) in one pass, the samples kept in
// registers: the same sums, bit for bit, into a mix and a send that hold no -0 (the mixer's
// start at +0, and a sum is -0 only of two -0s). The span is read only within its frames.
void InterpolateAndMix(const u32* frame, const f32* fraction, u32 count, const u8* span,
                       u32 span_frames, bool two, const f32* g, float* stereo, f32 send_gain,
                       float* send);
}  // namespace avx2

}  // namespace qv::dsound::wide
