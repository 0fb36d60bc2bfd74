/*
 * Restarts the single fade record at kScreenFade. The start functions all end in ScreenFadeStart,
 * which overwrites a running fade's mode, times and counters, and the registration rows make the
 * four wrappers callable from guest code.
 */
#include "game/common/screen_fade.h"

#include "symbols/game/common.h"

namespace qv::game {
void ScreenFadeStart(Env& g, s32 mode, s32 duration, s32 interval) {
  const ScreenFadeState fade = g[kScreenFade];
  fade.mode() = mode;
  fade.duration() = duration;
  // An interval of -5 is stored as 0, and 3 stays 3.
  fade.interval() = interval > 0 ? interval : 0;
  fade.steps_done() = 0;
  fade.frames_in_step() = 0;
  fade.elapsed() = 0;
}

void ScreenFadeStartMode1(Env& g, s32 duration, s32 interval) {
  ScreenFadeStart(g, 1, duration, interval);
}
void ScreenFadeStartMode2(Env& g, s32 duration, s32 interval) {
  ScreenFadeStart(g, 2, duration, interval);
}
void ScreenFadeStartMode6(Env& g, s32 steps, s32 interval) {
  ScreenFadeStart(g, 6, steps, interval);
}
void ScreenFadeHold(Env& g) {
  ScreenFadeStart(g, 3, 0, 0);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Cdecl, game::ScreenFadeStartMode1),
    QV_SYMBOL_ROW(Cdecl, game::ScreenFadeStartMode2),
    QV_SYMBOL_ROW(Cdecl, game::ScreenFadeStartMode6),
    QV_SYMBOL_ROW(Cdecl, game::ScreenFadeHold),
};

}  // namespace
}  // namespace qv::game
