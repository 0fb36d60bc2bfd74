#pragma once
// Player 1's internet address as a public STUN server sees the session's socket: one
// Binding request per server, from the session socket itself, before anything else reads it.

#include <string>

#include "platform/udp_socket.h"

namespace qv::netplay {

// The servers tried when XBE_STUN names none, in this order.
constexpr const char* kStunServers[][2] = {{"stun.l.google.com", "19302"},
                                           {"stun.cloudflare.com", "3478"}};

// This PC's internet IPv4 address as dotted text; empty when no server answered. Leaves
// the socket without a receive time-out.
std::string QueryStun(platform::SocketHandle socket);

}  // namespace qv::netplay
