// Level machine A's debug text. The debug print it feeds discards its text, so the lines
// are not formatted: only the drawing state around them is set and put back.
#include "game/common/guest_frame.h"
#include "game/machines/level_machine_a.h"
#include "symbols/game/camera.h"
#include "symbols/game/common.h"
#include "symbols/game/machines.h"
#include "symbols/game/options.h"

namespace qv::game {
namespace {

constexpr u32 kTextBytes = 1024;

}  // namespace

void LevelMachineADebugText(Env& g, Guest<LevelMachineA> self) {
  GuestFrame frame(g, self.address, kTextBytes);
  const u32 text = frame.Local(4 + kTextBytes, kTextBytes);
  g.Store<u8>(text, 0);
  g.Call(sym::game::OptionsApplyValues);
  g.Call(sym::game::SetDrawColour, 127u, 255u, 255u, 255u);
  g.Call(sym::game::SetGlobalColour, 50u, 50u, 50u, 120u);
  g.Call(sym::game::SelectSlotIfPresent, 1u);
  g.Call(sym::game::DebugPrint, text, 0u, 0u);
  g.Call(sym::game::DebugPrint, text, 0u, 0u);
  g.Call(sym::game::SetGlobalColour, 0u, 0u, 0u, 0u);
  g.Call(sym::game::OptionsSetDefaults);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineADebugText),
};

}  // namespace
}  // namespace qv::game
