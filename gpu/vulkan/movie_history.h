#pragma once
// The plain decision of the movie picture history: how large a movie frame is kept and how
// many taps its shrinking takes.

#include <cstdint>

namespace qv::gpu {

struct MovieCapturePlan {
  // At most twice the game's own size per side, never more than drawn.
  uint32_t width = 0, height = 0;
  // Box-filter taps per side: ceil(r - 0.01), at least 1, r the larger drawn-to-kept ratio.
  uint32_t taps = 1;
};
MovieCapturePlan PlanMovieCapture(uint32_t guest_width, uint32_t guest_height, uint32_t drawn_width,
                                  uint32_t drawn_height);

}  // namespace qv::gpu
