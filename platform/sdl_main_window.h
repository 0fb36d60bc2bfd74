#pragma once
// Between the SDL window system and the SDL message boxes: the window a box belongs to,
// so that it stays above the game's window and the window manager ties the two together.

struct SDL_Window;

namespace qv::platform {

// The SDL window of the main window (the last one CreateWindow made, splash windows apart)
// while it lives and shows; null otherwise, and when the SDL window system made none.
SDL_Window* MainSdlWindow();

}  // namespace qv::platform
