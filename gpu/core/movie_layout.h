#pragma once
// The part of a movie frame shown and the aspect it is shown at, for the player's movie
// display setting; both backends lay movies out by it.

#include <atomic>
#include <cstdint>

namespace qv::gpu {

struct MovieLayout {
  struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
  };
  Rect source;           // fractions of the movie frame
  float aspect = 0.0f;   // width to height of the shown part
  bool stretch = false;  // fill the whole output, ignoring `aspect`
};

// The shape of the movie being shown, for the renderers; nothing in this build sets it, so it
// stays 0 (the layout takes the setting alone).
extern std::atomic<uint32_t> MovieShape;

// 0 fit, 1 stretch, 2 4:3, 3 zoom (as fit); any other value as 4:3.
MovieLayout PictureLayout(uint32_t movie_display);

}  // namespace qv::gpu
