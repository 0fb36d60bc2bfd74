#pragma once
// The one process-wide record of an online co-op session: what its start learnt or failed
// on, the partner, the exchanged inputs and hashes and the settings and saves transfer.
// Every part of online co-op reads it; it is made on first use and never destroyed, since
// the session's threads run until the process ends.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/pad_state.h"
#include "netplay/datagram.h"
#include "platform/udp_socket.h"

namespace qv::netplay {

// One file of player 1's transfer as player 2 receives it.
struct ReceivedFile {
  std::vector<uint8_t> bytes;  // the declared size, zero-filled when made
  std::vector<bool> received;  // one bit per 1024-byte chunk
};

struct Session {
  bool active = false;
  bool is_player1 = false;
  uint32_t input_delay = 4;
  platform::SocketHandle socket = platform::kInvalidSocket;
  platform::Ipv4Address partner_address;
  std::atomic<bool> connected{false};

  // Guards every field below.
  std::mutex lock;
  // Notified by the receive thread after the datagrams it handles.
  std::condition_variable wake;

  std::map<uint32_t, input::PadTail> local_inputs;
  std::map<uint32_t, input::PadTail> remote_inputs;
  std::map<uint32_t, uint64_t> local_hashes;
  std::map<uint32_t, uint64_t> remote_hashes;
  std::vector<HashPair> recent_hashes;
  uint32_t frame_counter = 0;
  uint32_t pad_frame = 0;
  bool out_of_step = false;
  uint16_t bound_port = 0;  // network byte order
  std::string router_address;
  std::atomic<bool> partner_gone{false};
  int64_t last_receive_ns = 0;
  uint64_t received_bytes_total = 0;
  uint32_t partner_next_frame = 0;
  std::vector<uint32_t> chunk_counts;
  std::string stun_address;
  std::string lan_address;
  std::string error_text;  // not empty: no session
  bool refused_other_version = false;
  bool double_nat = false;
  bool partner_left_shown = false;
  bool delay_fixed = false;
  std::vector<int64_t> round_trips;
  int64_t last_ping_us = 0;
  std::map<std::string, ReceivedFile> received_files;
  std::set<std::pair<uint32_t, uint32_t>> acked_chunks;
  bool summary_received = false;
  bool transfer_done = false;
  bool session_folder_active = false;
  uint32_t expected_file_count = 0;
  std::filesystem::path session_settings_path;
  std::filesystem::path session_saves_path;
};

// The record, made on the first call from any thread.
Session& EnsureSession();

// The share of datagrams the loss simulation drops, 0 to 90 percent: XBE_NETPLAY_LOSS,
// read on the first call.
int LossPercent();
// Whether the loss simulation drops the datagram about to go out; false while it is off.
bool SimulatedLoss();

// One datagram to the partner on the session's socket, unless the loss simulation drops
// it; errors are ignored. The first form sends for the process's session.
void Send(const Datagram& datagram);
void Send(const Session& session, const Datagram& datagram);

// Steady-clock nanoseconds, the session's one clock (tests replace it through the host
// clock's hook).
int64_t SessionNow();

// More than this long without a datagram from the partner: the partner has gone.
constexpr int64_t kSilenceLimitNs = 15'000'000'000;

}  // namespace qv::netplay
