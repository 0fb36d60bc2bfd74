#pragma once
// The numbers behind the upscaler choices: kinds and their names, how much smaller each
// quality step draws, the jitter cycle length, and the vendors' mode and preset numbers.

#include <cstdint>

namespace qv::gpu::up {

// The choice index of graphics.upscaler.
enum class Kind : uint32_t { kOff = 0, kFsr = 1, kDlss = 2, kXess = 3 };

// Output size over render size per axis for a quality index (0 Native .. 4 Ultra
// performance; larger indices count as 4).
float RenderScale(uint32_t quality);

// "FSR", "DLSS", "XeSS", or "off" for any other number.
const char* KindName(uint32_t kind);

// The jitter cycle length for a render and an output width: ceil(8 x (o / r)^2), at least 8.
uint32_t DefaultJitterPhaseCount(uint32_t render_width, uint32_t output_width);

// Streamline's DLSS mode and XeSS's quality preset for a quality index.
uint32_t DlssMode(uint32_t quality);
uint32_t XessPreset(uint32_t quality);

// Made-up frames between two drawn ones for graphics.frame_generation_frames, which is
// taken as 2 to 4 frames shown per drawn one.
uint32_t FramesToGenerate(int32_t frames_setting);

}  // namespace qv::gpu::up
