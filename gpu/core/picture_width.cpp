#include "d3d/picture_width.h"

namespace qv::gpu {

std::atomic<float> PictureWidthFactor{1.0f};

}  // namespace qv::gpu
