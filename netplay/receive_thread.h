#pragma once
// The one reader of the session's socket: every datagram from the partner becomes session
// state (inputs, hashes, the join, the transfer's files and acknowledgements, the round
// trips, the partner's leaving), the requests that want an answer get it, and the
// session's waiters are woken.

#include "netplay/datagram.h"
#include "netplay/session.h"
#include "platform/udp_socket.h"

namespace qv::netplay {

// Receives for good; started detached by the session start.
[[noreturn]] void ReceiveThread();

// One received datagram from `from`, handled under the session's lock as the thread does:
// the partner rule, the kind's work, its replies and the wake-up of the waiters.
void HandleDatagram(Session& session, Bytes datagram, const platform::Ipv4Address& from);

}  // namespace qv::netplay
