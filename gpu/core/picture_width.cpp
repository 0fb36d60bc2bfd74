/*
 * Defines the shared width factor, which starts at full width.
 */
#include "gpu/core/picture_width.h"

namespace qv::gpu {

std::atomic<float> PictureWidthFactor{1.0f};

}  // namespace qv::gpu
