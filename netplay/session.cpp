#include "netplay/session.h"

#include <cstdlib>
#include <random>

#include "runtime/kernel/clock.h"

namespace qv::netplay {
namespace {

int ReadLossPercent() {
  const char* text = std::getenv("XBE_NETPLAY_LOSS");
  if (text == nullptr) return 0;
  // Text that is no number reads as 0.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value <= 0) return 0;
  return value > 90 ? 90 : static_cast<int>(value);
}

}  // namespace

Session& EnsureSession() {
  // Never destroyed: the session's threads may still read it while the process ends.
  static Session* const session = new Session;
  return *session;
}

int LossPercent() {
  static const int percent = ReadLossPercent();
  return percent;
}

bool SimulatedLoss() {
  const int percent = LossPercent();
  if (percent <= 0) return false;
  // Every sending thread draws from its own generator.
  thread_local std::minstd_rand random(std::random_device{}());
  return static_cast<int>(random() % 100) < percent;
}

void Send(const Datagram& datagram) {
  Send(EnsureSession(), datagram);
}

// The socket and the partner's address do not change once the partner is known.
void Send(const Session& session, const Datagram& datagram) {
  if (SimulatedLoss()) return;
  platform::SendTo(session.socket, datagram.data(), datagram.size(), session.partner_address);
}

int64_t SessionNow() {
  return clock::HostNow();
}

}  // namespace qv::netplay
