#pragma once
// The lockstep step of every presented frame: the local pad filed some frames ahead, the
// recent pads sent, the wait for the partner's pad, and the state hashes that show the
// two games still match. The public calls (OnFrame, PadForPort, LocalPort, IsPlaying)
// are in netplay/netplay.h.

#include <cstdint>

namespace qv::netplay {

// Runs the session start on the first call in the process (later callers wait for it);
// true while a session runs: started and no failure text.
bool StartIfConfigured();

// Sends the Inputs datagram of step `frame`: the newest local pads, reaching back as far
// as the partner still waits for, at most 64. Called with the session's lock held.
void SendInputs(uint32_t frame);

}  // namespace qv::netplay
