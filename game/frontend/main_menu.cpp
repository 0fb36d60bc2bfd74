#include "game/frontend/main_menu.h"

#include <bit>

#include "engine/core/image_data.h"
#include "engine/transforms/engine_float.h"
#include "game/common/guest_frame.h"
#include "game/frontend/image_data.h"
#include "game/frontend/widgets.h"
#include "symbols/engine/utilities.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kTitle = 0;
constexpr u32 kPressStart = 1;
constexpr u32 kFirstPiece = 3;
constexpr u32 kPieces = 6;
constexpr u32 kFirstDrifter = 16;
constexpr u32 kDrifters = 4;
constexpr u32 kFirstLogo = 20;
constexpr u32 kLogoFront = 7;  // drawn before the others
constexpr u32 kLogoDrawn = 7;  // elements 0 to 6; element 8 is not drawn
constexpr u32 kLast = 29;
constexpr u32 kHeights = 100;
constexpr u8 kLightBlue[3] = {0x88, 0xC4, 0xEF};

// The backdrop's locals: a corner-colour record and a rectangle.
constexpr u32 kLocalBytes = 32;
constexpr u32 kRecordBytes = 16;

void Draw(Env& g, const Drawable& d) {
  g.Call(sym::game::WidgetDraw, d.Address());
}

// Moved on by its step until past the limit, then back at its restart x at a random height.
void Drift(Env& g, const Drawable& d, u32 i) {
  const Real x = Load(g, d.x());
  if (!(x.value() > Load(g, g[kFloatOne]).value())) {
    d.x() = (x + Load(g, g.Load<f32>(kMenuDriftSteps + 4 * i))).Single();
    return;
  }
  d.x() = std::bit_cast<f32>(g.Load<u32>(kMenuDriftRestartX + 4 * i));
  const s32 height = static_cast<s32>(g.Call(sym::game::Random) % kHeights);
  d.y() = (Real(g.ctx, height) / Load(g, g[kPvsPercentScale])).Single();
}

}  // namespace

void DrawMainMenuScreen(Env& g, Guest<MainMenu> self) {
  if (g.Call(sym::game::ScreenGetState, self.address) == 0) return;
  {
    GuestFrame frame(g, self.address, kLocalBytes);
    const Guest<CornerColours> colours{frame.Local(20, kRecordBytes)};
    const u32 screen = frame.Local(36, kRecordBytes);
    g.Call(sym::game::WidgetResetScale, screen);
    g.Call(sym::game::WidgetSetCornerColours, colours.address, u8{255}, u8{255}, u8{255}, u8{255});
    const CornerColours c = g[colours];
    for (const u32 corner : {2u, 3u}) {
      for (u32 k = 0; k < 3; ++k) c.bytes()[4 * corner + k] = kLightBlue[k];
    }
    g.Call(sym::game::DrawWidgetGraphics, screen, colours.address, 0.0f);
  }
  const MainMenu m = g[self];
  for (u32 i = 0; i < kDrifters; ++i) {
    const Drawable d = m.widgets()[kFirstDrifter + i];
    Drift(g, d, i);
    Draw(g, d);
  }
  Draw(g, m.widgets()[kFirstLogo + kLogoFront]);
  for (u32 i = 0; i < kLogoDrawn; ++i) Draw(g, m.widgets()[kFirstLogo + i]);
  Draw(g, m.widgets()[kTitle]);
  for (u32 i = 0; i < kPieces; ++i) Draw(g, m.widgets()[kFirstPiece + i]);
  Draw(g, m.widgets()[kPressStart]);
  Draw(g, m.widgets()[kLast]);
  g.Call(sym::game::DrawPrompt, self.address);
  g.Call(sym::game::FrontEndDrawPanels, m.panels().Address());
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::DrawMainMenuScreen)};

}  // namespace
}  // namespace qv::game
