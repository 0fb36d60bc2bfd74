// Level machine A's debug text. The debug print it feeds discards its text, so the lines
// are not formatted: only the drawing state around them is set and put back.
#include "engine/symbols.h"
#include "game/common/guest_frame.h"
#include "game/machines/level_machine_a.h"

namespace qv::game {
namespace {

constexpr GuestFn<void()> kOptionsApplyValues{SymbolAddress("game::OptionsApplyValues")};
constexpr GuestFn<void()> kOptionsSetDefaults{SymbolAddress("game::OptionsSetDefaults")};
constexpr GuestFn<void(u32, u32, u32, u32)> kSetDrawColour{SymbolAddress("game::SetDrawColour")};
constexpr GuestFn<void(u32, u32, u32, u32)> kSetGlobalColour{
    SymbolAddress("game::SetGlobalColour")};
constexpr GuestFn<u32(u32)> kSelectSlotIfPresent{SymbolAddress("game::SelectSlotIfPresent")};
constexpr GuestFn<void(u32, u32, u32)> kDebugPrint{SymbolAddress("game::DebugPrint")};

constexpr u32 kTextBytes = 1024;

}  // namespace

void LevelMachineADebugText(Env& g, Guest<LevelMachineA> self) {
  GuestFrame frame(g, self.address, kTextBytes);
  const u32 text = frame.Local(4 + kTextBytes, kTextBytes);
  g.Store<u8>(text, 0);
  g.Call(kOptionsApplyValues);
  g.Call(kSetDrawColour, 127u, 255u, 255u, 255u);
  g.Call(kSetGlobalColour, 50u, 50u, 50u, 120u);
  g.Call(kSelectSlotIfPresent, 1u);
  g.Call(kDebugPrint, text, 0u, 0u);
  g.Call(kDebugPrint, text, 0u, 0u);
  g.Call(kSetGlobalColour, 0u, 0u, 0u, 0u);
  g.Call(kOptionsSetDefaults);
}

namespace {

const dispatch::RegisterRows kRows{
    QV_SYMBOL_ROW(Thiscall, game::LevelMachineADebugText),
};

}  // namespace
}  // namespace qv::game
