// Fuzz target: arbitrary datagrams, each a 2-byte little-endian length and its bytes,
// handled in order by a connected player 1 and a connected player 2 that knows the
// sender. Replies go to a socket that was never made, so they are dropped.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "netplay/receive_thread.h"
#include "netplay/session.h"

namespace {

using qv::netplay::Session;

constexpr qv::platform::Ipv4Address kPartner{0x7F000001, 47100};

void Check(const Session& s) {
  for (const auto& [name, file] : s.received_files) {
    if (file.received.size() != (file.bytes.size() + 1023) / 1024) std::abort();
  }
  if (s.received_files.size() > 4096 || s.received_bytes_total > (256u << 20)) std::abort();
  if (s.input_delay < 1 || s.input_delay > 15 || s.round_trips.size() > 8) std::abort();
  if (s.expected_file_count > 4096) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session player1;
  player1.is_player1 = true;
  player1.connected = true;
  player1.partner_address = kPartner;
  player1.chunk_counts = {2, 1};
  player1.last_ping_us = 1;
  Session player2;
  player2.connected = true;
  player2.partner_address = kPartner;
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
    const qv::netplay::Bytes datagram(data + at + 2, length);
    qv::netplay::HandleDatagram(player1, datagram, kPartner);
    qv::netplay::HandleDatagram(player2, datagram, kPartner);
    at += 2 + length;
  }
  Check(player1);
  Check(player2);
  return 0;
}
