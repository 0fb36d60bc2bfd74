#pragma once
// The setup of an online session before the game boots: the join, the round trip that
// picks the input delay, the settings and saves copied to player 2, and the co-op
// window's texts; every failure ends the program once the player has read why.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::netplay {

// Player 1's waiting text from the session's fields: the address to share, the advice
// that fits it, and the firewall note last.
std::string WaitingText();

// Shows the failure (in the co-op window until the player closes it) and ends the
// program.
[[noreturn]] void ShowSetupFailure(const std::string& text);

// The input delay the round trips (microseconds) give: the upper median's one-way time
// in whole frames, plus 2, kept to 3..15.
uint32_t InputDelayForRoundTrips(std::vector<int64_t> round_trips, int64_t* median_us);

// Player 1: eight pings, then the input delay from the pongs that came back.
void MeasureRoundTrip();

}  // namespace qv::netplay
