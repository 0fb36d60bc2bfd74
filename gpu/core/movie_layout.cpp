#include "gpu/core/movie_layout.h"

namespace qv::gpu {

std::atomic<uint32_t> MovieShape{0};

MovieLayout PictureLayout(uint32_t movie_display) {
  MovieLayout layout;
  switch (movie_display) {
    case 0:
    case 3:
      // A widescreen film in a 4:3 frame: the black bars are cut off.
      layout.source = {0.0f, 0.125f, 1.0f, 0.75f};
      layout.aspect = 16.0f / 9.0f;
      break;
    case 1:
      layout.aspect = 4.0f / 3.0f;
      layout.stretch = true;
      break;
    default:
      layout.aspect = 4.0f / 3.0f;
      break;
  }
  return layout;
}

}  // namespace qv::gpu
