/*
 * Turns the datagrams from the session's socket into session state. ReceiveThread blocks on the
 * socket, HandleDatagram checks kind and sender, and Handle passes the datagram to the code for
 * its kind, which says whether waiting threads should be woken. All handlers run with the
 * session's lock held, so they use its fields directly and must not lock it again. UDP may lose,
 * repeat or reorder datagrams, so repeats are absorbed and answers are sent again on request.
 */
#include "netplay/receive_thread.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/log.h"
#include "netplay/lockstep_hash.h"
#include "netplay/transfer_files.h"
#include "platform/host_thread.h"

namespace qv::netplay {
namespace {

// Inputs are kept from 64 frames back to 94 ahead of the frame counter, hashes within 600.
constexpr uint32_t kInputsBehind = 64;
constexpr uint32_t kInputsAhead = 94;
constexpr uint32_t kNextFrameAhead = 32;
constexpr uint64_t kHashWindow = 600;
constexpr size_t kMaxRoundTrips = 8;

constexpr const char* kOtherVersionText =
    "Player 1 has a different version of Veskara. Both players need the same Veskara update "
    "to play online co-op, on the same kind of PC (a Windows on ARM laptop and a regular PC "
    "can't play together).";

// Each set by the first line of its kind, so that a run writes it once.
struct OnceLines {
  bool stranger = false;
  bool other_version = false;
  bool unsafe_name = false;
};

// Has no lock of its own: it is used only while the session's lock is held.
OnceLines& Lines() {
  static OnceLines* const lines = new OnceLines;
  return *lines;
}

std::string Dotted(const platform::Ipv4Address& address) {
  return platform::FormatIpv4(address.ip);
}

// Whether HandleDatagram wakes the threads waiting on the session. kNotify is also returned for
// datagrams ignored because of role or connection, so a wake does not prove that something
// changed.
enum class After { kNotify, kQuiet };

After JoinRequest(Session& s, Bytes d, const platform::Ipv4Address& from) {
  if (!s.is_player1) return After::kNotify;
  if (ReadJoinRequest(d) != RunningBuildId()) {
    if (!Lines().other_version) {
      Lines().other_version = true;
      log::Write(log::Severity::kAlways,
                 "netplay: refused %s: player 2 runs another version of the game (both need "
                 "the same Veskara update)",
                 Dotted(from).c_str());
    }
    s.refused_other_version = true;
    // Straight back to whoever asked, past the loss simulation: the refusal must arrive.
    const Datagram refused = BuildVersionRefused();
    platform::SendTo(s.socket, refused.data(), refused.size(), from);
    return After::kQuiet;
  }
  if (!s.connected.load()) {
    log::Write(log::Severity::kAlways, "netplay: player 2 joined from %s:%u", Dotted(from).c_str(),
               unsigned{from.port});
    // Written before `connected` is set: from then on senders are compared with this address, and
    // a thread that sees the flag without the lock must find it filled in. The receive time is set
    // here because the first join request skips the partner check that normally refreshes it.
    s.partner_address = from;
    s.last_receive_ns = SessionNow();
    s.connected.store(true);
  }
  // Sent for repeated requests too, since player 2 asks again when the first answer was lost.
  Send(s, BuildJoinAccepted());
  return After::kNotify;
}

After Inputs(Session& s, Bytes d) {
  if (d.size() < 14 || !s.connected.load()) return After::kNotify;
  const std::optional<InputsDatagram> inputs = ReadInputs(d);
  if (!inputs) return After::kQuiet;
  // Only moves forward, so a late datagram can't take it back. At frame counter 100, values up to
  // 132 are taken and 133 is ignored; the 64-bit sum can't wrap.
  if (inputs->next_frame > s.partner_next_frame &&
      inputs->next_frame <= uint64_t{s.frame_counter} + kNextFrameAhead) {
    s.partner_next_frame = inputs->next_frame;
  }
  // At frame counter 100, low is 36 and span 158, so frames 36 to 194 are kept; frame 35 wraps to
  // 4294967295 and is dropped. Below 64 the window starts at 0, because the subtraction itself
  // would wrap.
  const uint32_t low = s.frame_counter < kInputsBehind ? 0 : s.frame_counter - kInputsBehind;
  const uint32_t span = s.frame_counter + kInputsAhead - low;
  for (size_t i = 0; i < inputs->pads.size(); ++i) {
    const uint32_t frame = inputs->first + static_cast<uint32_t>(i);
    // Unsigned: frames below the window wrap to far above it.
    if (frame - low > span) continue;
    s.remote_inputs.emplace(frame, inputs->pads[i]);  // never replaces the first pad
  }
  return After::kNotify;
}

After StateHashes(Session& s, Bytes d) {
  if (d.size() <= kHeaderSize || !s.connected.load()) return After::kNotify;
  const std::optional<std::vector<HashPair>> pairs = ReadStateHashes(d);
  if (!pairs) return After::kQuiet;
  for (const HashPair& pair : *pairs) {
    // Both sides add in 64 bits rather than subtract, so early frames can't underflow: at frame
    // counter 100, frames 0 to 700 pass. Unlike a pad, a later hash for the same frame replaces
    // the earlier one.
    if (pair.frame + kHashWindow >= s.frame_counter && pair.frame <= s.frame_counter + kHashWindow)
      s.remote_hashes[pair.frame] = pair.hash;
  }
  return After::kNotify;
}

After FileChunk(Session& s, Bytes d) {
  if (s.is_player1 || !s.connected.load() || d.size() < 19 || s.transfer_done)
    return After::kNotify;
  const std::optional<FileChunkDatagram> chunk = ReadFileChunk(d);
  if (!chunk) return After::kQuiet;
  // Checked before anything is stored or acknowledged, so a refused file never counts as
  // delivered.
  if (!IsSafeFileName(chunk->name)) {
    if (!Lines().unsafe_name) {
      Lines().unsafe_name = true;
      log::Write(log::Severity::kAlways,
                 "netplay: refused a file from player 1 with an unsafe name");
    }
    return After::kQuiet;
  }
  auto found = s.received_files.find(chunk->name);
  if (found == s.received_files.end()) {
    // The announced size is charged once, at a file's first chunk and before its memory is
    // allocated, so an oversized announcement allocates nothing. Later chunks must announce the
    // same size, as the buffer is never resized.
    if (s.received_files.size() >= kMaxFiles ||
        s.received_bytes_total + chunk->file_size > kMaxTransferBytes) {
      return After::kQuiet;
    }
    s.received_bytes_total += chunk->file_size;
    ReceivedFile file;
    file.bytes.assign(chunk->file_size, 0);
    // Rounds up: one byte more than kChunkSize makes two chunks. An empty file has none, yet its
    // entry is created and its datagram acknowledged below.
    file.received.assign((uint64_t{chunk->file_size} + kChunkSize - 1) / kChunkSize, false);
    found = s.received_files.emplace(chunk->name, std::move(file)).first;
  } else if (found->second.bytes.size() != chunk->file_size) {
    return After::kQuiet;
  }
  ReceivedFile& file = found->second;
  // Only a chunk of exactly its length is stored: a short one would leave zeros in the
  // copy, a long one would spill into the next chunk. Either is still acknowledged, as a
  // chunk past the end is, so that player 1 stops sending what can never be stored.
  if (chunk->chunk_index < file.received.size()) {
    const uint64_t offset = uint64_t{kChunkSize} * chunk->chunk_index;
    // Full length except for the last chunk: in a file of kChunkSize + 1 bytes, chunk 1 holds a
    // single byte.
    const uint64_t length = std::min<uint64_t>(kChunkSize, file.bytes.size() - offset);
    if (chunk->data.size() == length) {
      std::copy(chunk->data.begin(), chunk->data.end(), file.bytes.begin() + offset);
      file.received[chunk->chunk_index] = true;
    }
  }
  // A repeated chunk is acknowledged again, because the first acknowledgement may have been lost.
  Send(s, BuildChunkAck(chunk->file_index, chunk->chunk_index));
  return After::kNotify;
}

After ChunkAck(Session& s, Bytes d) {
  if (!s.is_player1 || !s.connected.load()) return After::kNotify;
  const std::optional<ChunkAckDatagram> ack = ReadChunkAck(d);
  // Both indexes are checked against what player 1 is sending, the file index first because it
  // selects the chunk count.
  if (ack && ack->file_index < s.chunk_counts.size() &&
      ack->chunk_index < s.chunk_counts[ack->file_index]) {
    s.acked_chunks.insert({ack->file_index, ack->chunk_index});
  }
  return After::kNotify;
}

After TransferSummary(Session& s, Bytes d) {
  if (s.is_player1 || !s.connected.load()) return After::kNotify;
  // A summary after the end means player 1 missed the completion, so it is sent again, but only
  // once the session folder is active.
  if (s.transfer_done) {
    if (!s.session_folder_active) return After::kQuiet;
    Send(s, BuildTransferComplete());
    return After::kNotify;
  }
  if (const std::optional<TransferSummaryDatagram> summary = ReadTransferSummary(d)) {
    // Capped at the number of files FileChunk accepts; a larger count could never be reached.
    s.expected_file_count = std::min(summary->file_count, kMaxFiles);
    if (summary->input_delay) s.input_delay = *summary->input_delay;
    s.summary_received = true;
  }
  return After::kNotify;
}

// `connected` stays set, so code that waits for the partner has to look at partner_gone as well.
// Repeated leave datagrams log nothing more.
void Left(Session& s) {
  if (!s.connected.load()) return;
  if (!s.partner_gone.load()) {
    log::Write(log::Severity::kAlways, "netplay: the partner left the game; playing on alone");
  }
  s.partner_gone.store(true);
}

void Ping(Session& s, Bytes d) {
  if (s.is_player1 || !s.connected.load()) return;
  // Returns player 1's own time unchanged, so the two PCs' clocks never need to agree.
  if (const std::optional<uint64_t> sent = ReadPingTime(d)) Send(s, BuildPong(*sent));
}

void Pong(Session& s, Bytes d) {
  if (!s.is_player1 || !s.connected.load()) return;
  const std::optional<uint64_t> sent = ReadPingTime(d);
  // Only the answer to the ping still out counts; 0 means none is. A ping sent at 5,000 µs and
  // answered at 45,000,000 ns gives 45,000 - 5,000 = 40,000 µs. Clearing the time afterwards makes
  // a repeated pong fail this test.
  if (!sent || *sent == 0 || *sent != static_cast<uint64_t>(s.last_ping_us) ||
      s.round_trips.size() >= kMaxRoundTrips) {
    return;
  }
  s.round_trips.push_back(SessionNow() / 1000 - static_cast<int64_t>(*sent));
  s.last_ping_us = 0;
}

After Handle(Session& s, uint8_t kind, Bytes d, const platform::Ipv4Address& from) {
  switch (static_cast<DatagramKind>(kind)) {
    case DatagramKind::kJoinRequest:
      return JoinRequest(s, d, from);
    case DatagramKind::kJoinAccepted:
      if (s.is_player1) break;
      if (!s.connected.load())
        log::Write(log::Severity::kAlways, "netplay: joined player 1's game");
      s.connected.store(true);
      break;
    case DatagramKind::kInputs:
      return Inputs(s, d);
    case DatagramKind::kStateHashes:
      return StateHashes(s, d);
    case DatagramKind::kVersionRefused:
      // Ignored after the join, so a late refusal can't put an error on a running session.
      if (!s.is_player1 && !s.connected.load()) s.error_text = kOtherVersionText;
      break;
    case DatagramKind::kFileChunk:
      return FileChunk(s, d);
    case DatagramKind::kChunkAck:
      return ChunkAck(s, d);
    case DatagramKind::kTransferSummary:
      return TransferSummary(s, d);
    case DatagramKind::kTransferComplete:
      if (s.is_player1 && s.connected.load()) s.transfer_done = true;
      break;
    case DatagramKind::kAlive:
      break;  // the partner rule refreshed the time of the last datagram
    case DatagramKind::kLeft:
      Left(s);
      break;
    case DatagramKind::kPing:
      Ping(s, d);
      break;
    case DatagramKind::kPong:
      Pong(s, d);
      break;
  }
  return After::kNotify;
}

}  // namespace

void HandleDatagram(Session& s, Bytes datagram, const platform::Ipv4Address& from) {
  const std::optional<uint8_t> kind = ReadKind(datagram);
  if (!kind) return;
  std::lock_guard<std::mutex> hold(s.lock);
  // Player 2 accepts only player 1's address from the start. Player 1 hears anyone until a partner
  // has joined, but until then its handlers act on join requests alone. Each datagram let through
  // here restarts the silence count that CheckPartnerDuringTransfer reads, even if its content is
  // then refused.
  if (s.connected.load() || !s.is_player1) {
    if (from != s.partner_address) {
      if (*kind == static_cast<uint8_t>(DatagramKind::kJoinRequest) && s.is_player1 &&
          !Lines().stranger) {
        Lines().stranger = true;
        log::Write(log::Severity::kAlways,
                   "netplay: someone else (%s) tried to join; the game already has its player 2",
                   Dotted(from).c_str());
      }
      return;
    }
    s.last_receive_ns = SessionNow();
  }
  if (Handle(s, *kind, datagram, from) == After::kNotify) s.wake.notify_all();
}

void ReceiveThread() {
  platform::SetCurrentThreadName("netplay receive");
  Session& s = EnsureSession();
  // Nothing else reads the socket: a receive blocks until a datagram comes.
  platform::SetReceiveTimeout(s.socket, 0);
  // Reused for each datagram, so whatever outlives the call, such as chunk data, has to be copied
  // into the session.
  uint8_t buffer[kReceiveBufferSize];
  for (;;) {
    platform::Ipv4Address from;
    const int got = platform::ReceiveFrom(s.socket, buffer, sizeof(buffer), from);
    // A failed receive is simply tried again; the loop has no exit, so the thread runs until the
    // process ends.
    if (got < 0) continue;
    HandleDatagram(s, Bytes(buffer, static_cast<size_t>(got)), from);
  }
}

}  // namespace qv::netplay
