#pragma once
// The check the settings and saves transfer makes between its waits: a cancel by the
// player, or a partner that left or fell silent, ends the process cleanly after the
// co-op window said why, never a transfer that hangs.

#include <string>

namespace qv::netplay {

// Returns while the partner answers and the player did not cancel; otherwise ends the
// process. `doing` names the transfer ("receiving player 1's settings and saves").
void CheckPartnerDuringTransfer(const std::string& doing);

}  // namespace qv::netplay
