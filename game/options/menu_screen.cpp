#include "game/options/menu_screen.h"

#include "game/shell/shell.h"

namespace qv::game {
namespace {

constexpr u32 kFadeStep = 10;
constexpr u32 kFadeNearlyShown = 245;
constexpr u8 kShown = 255;
constexpr u8 kResting = 160;
constexpr u32 kAlpha = 3;

}  // namespace

bool MenuTimedStep(Env& g, Guest<FrontEndScreen> screen, u32 length) {
  const Shell shell = g[Guest<Shell>{kShellObject}];
  const FrontEndScreen s = g[screen];
  s.elapsed() += u32{shell.frame_time()} - u32{shell.previous_frame_time()};
  if (s.elapsed() <= length) return false;
  s.elapsed() = 0;
  return true;
}

void MenuEnterFade(Env& g, Guest<FrontEndScreen> screen, Guest<u8> level,
                   std::initializer_list<u32> widgets) {
  const u8 next = static_cast<u8>(g[level] + kFadeStep);
  g[level] = next > kFadeNearlyShown ? kShown : next;
  for (const u32 w : widgets) g[Guest<Drawable>{w}].colour()[kAlpha] = u8{g[level]};
  if (g[level] != kShown) return;
  g[level] = kResting;
  const FrontEndScreen s = g[screen];
  s.ready() = 1;
  s.step() = MenuScreen::kIdle;
}

}  // namespace qv::game
