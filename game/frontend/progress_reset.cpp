#include "game/frontend/progress_reset.h"

#include "game/common/guest_frame.h"
#include "game/common/guest_text.h"
#include "game/frontend/image_data.h"
#include "symbols/game/common.h"
#include "symbols/game/frontend.h"

namespace qv::game {
namespace {

constexpr u32 kStartRestarts = 5;
constexpr u32 kSettingsBlockBytes = 16;

}  // namespace

void ResetProgressRecord(Env& g, Guest<ShellState> self) {
  const ShellState s = g[self];
  s.slot_state() = 1;
  GuestStrcpy(g, s.text().Address(), kDefaultPlayerName);
  s.byte12() = 0;
  s.last_stage_code() = 0;
  s.restarts() = kStartRestarts;
  s.points() = 0;
  for (u32 i = 0; i < 3; ++i) s.good_counts()[i] = 0;
  for (u32 i = 0; i < 2; ++i) s.bytes27()[i] = 0;
  s.word32() = 0;
  s.word36() = 0;
  {
    // The settings are made in a 16-byte block on the stack and copied whole; the set-up
    // writes only its first half, so the second is cleared first and the record's
    // +176..+183 become 0.
    GuestFrame frame(g, self.address, kSettingsBlockBytes);
    const u32 block = frame.Local(20, kSettingsBlockBytes);
    GuestMemset(g, block, 0, kSettingsBlockBytes);
    g.Call(sym::game::InitByteSettings, block);
    GuestMemcpy(g, s.settings().Address(), block, kSettingsBlockBytes);
  }
  s.save_count() = 0;
  for (u32 i = 0; i < ShellState::kStages; ++i) s.stage_flags()[i] = 0;
}

namespace {

const dispatch::RegisterRows kRows{QV_SYMBOL_ROW(Thiscall, game::ResetProgressRecord)};

}  // namespace
}  // namespace qv::game
