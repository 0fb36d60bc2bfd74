#pragma once
// The session's heartbeat: every half second, once the partner is there, a datagram that
// says this PC is still playing (or, once the partner is gone, that it has left), and
// once an hour the router's port mapping asked for again.

#include <cstdint>

namespace qv::netplay {

// Runs for good; started detached by the session start.
[[noreturn]] void KeepAliveThread();

// The number the next round takes (rounds count from 1). Test hook: set it to reach the
// hourly renewal at once.
uint32_t KeepAliveRound();
void SetKeepAliveRoundForTest(uint32_t round);

}  // namespace qv::netplay
