#include "netplay/session.h"

namespace qv::netplay {

Session& EnsureSession() {
  // Never destroyed: the session's threads may still read it while the process ends.
  static Session* const session = new Session;
  return *session;
}

// The socket and the partner's address do not change once the partner is known.
void Send(const Datagram& datagram) {
  Session& s = EnsureSession();
  platform::SendTo(s.socket, datagram.data(), datagram.size(), s.partner_address);
}

}  // namespace qv::netplay
