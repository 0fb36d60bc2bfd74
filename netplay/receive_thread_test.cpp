/*
 * Feeds datagrams built by the project's own builders into HandleDatagram, without running the
 * thread, then checks the session's fields, the log and what arrives on real loopback sockets. The
 * fixture plays the receiving side as player 1 or player 2. Its partner and stranger sockets show
 * who got an answer and who got none. Time comes from a fake clock, so receive stamps and round
 * trips are compared exactly. Each test gets a new session but sends its datagrams in sequence, so
 * later expectations build on what earlier datagrams left behind.
 */
#include "netplay/receive_thread.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "netplay/datagram.h"
#include "netplay/lockstep_hash.h"
#include "netplay/session.h"
#include "netplay/testing/loopback.h"
#include "netplay/testing/session_harness.h"

namespace qv::netplay::receive_thread_test {
namespace {

using testing::FakeClock;

// A second loopback address, so that this stranger differs from the partner by address, while the
// other-port stranger differs by port alone.
constexpr uint32_t kStrangerIp = 0x7F000002;  // 127.0.0.2

// The first byte marks the pad and the rest stays zero, so comparing whole pads tells which
// datagram a stored input came from.
input::PadTail Pad(uint8_t marker) {
  input::PadTail pad{};
  pad[0] = marker;
  return pad;
}

// A session record of the test's own with its socket, its partner and two strangers (one
// on another address, one on another port of the partner's), all on loopback.
class ReceiveThread : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Ipv4Address own;
    s_.socket = testing::BoundSocket(own);
    partner_socket_ = testing::BoundSocket(partner_);
    stranger_socket_ = testing::BoundSocket(stranger_, kStrangerIp);
    other_port_socket_ = testing::BoundSocket(other_port_);
  }
  // Unconnected, the partner address is left unset: player 1 learns it only from the join it
  // accepts.
  void Player1(bool connected) {
    s_.is_player1 = true;
    if (connected) {
      s_.partner_address = partner_;
      s_.connected = true;
    }
  }
  // Player 2 has player 1's address before it is connected, so it is set in both cases; only the
  // connected flag varies.
  void Player2(bool connected) {
    s_.partner_address = partner_;
    s_.connected = connected;
  }
  void From(const platform::Ipv4Address& from, const Datagram& datagram) {
    HandleDatagram(s_, datagram, from);
  }
  // Nothing reached the socket before a marker sent now.
  void ExpectNothingFor(platform::SocketHandle socket, const platform::Ipv4Address& address) {
    // The marker goes out from the session's own socket after any reply would have. Reading it as
    // the very next datagram shows that nothing was queued before it, without waiting for a
    // timeout. The read also takes the marker off, which leaves the socket empty for the next
    // check.
    const Datagram marker = BuildPing(0x5151);
    platform::SendTo(s_.socket, marker.data(), marker.size(), address);
    EXPECT_EQ(testing::Receive(socket), marker);
  }

  FakeClock clock_;
  Session s_;
  platform::Ipv4Address partner_, stranger_, other_port_;
  platform::SocketHandle partner_socket_, stranger_socket_, other_port_socket_;
};

TEST_F(ReceiveThread, Player1TakesTheFirstGoodJoinAndThenOnlyItsPartner) {
  const app::testing::LogCapture log;
  Player1(false);
  // Before the join anyone may speak, but only the join starts the partner's clock.
  From(stranger_, BuildAlive());
  // Zero means that nothing has been heard from a partner yet.
  EXPECT_EQ(s_.last_receive_ns, 0);
  EXPECT_FALSE(s_.connected);

  From(partner_, BuildJoinRequest(RunningBuildId()));
  EXPECT_TRUE(s_.connected);
  EXPECT_EQ(s_.partner_address, partner_);
  EXPECT_EQ(s_.last_receive_ns, clock_.Now());
  EXPECT_EQ(testing::Receive(partner_socket_), BuildJoinAccepted());
  const std::string joined =
      "netplay: player 2 joined from 127.0.0.1:" + std::to_string(partner_.port) + "\n";
  EXPECT_EQ(log.Count(joined), 1u);

  // A repeated request is answered again and logs nothing.
  From(partner_, BuildJoinRequest(RunningBuildId()));
  EXPECT_EQ(testing::Receive(partner_socket_), BuildJoinAccepted());
  EXPECT_EQ(log.Count(joined), 1u);

  // Strangers get no answer; the first is named once.
  From(stranger_, BuildJoinRequest(RunningBuildId()));
  From(other_port_, BuildJoinRequest(RunningBuildId()));
  // Two strangers asked, but the count is one: the message belongs to the session, not to each
  // sender.
  EXPECT_EQ(log.Count("netplay: someone else"), 1u);
  EXPECT_TRUE(
      log.Has("netplay: someone else (127.0.0.2) tried to join; the game already has "
              "its player 2\n"));
  ExpectNothingFor(stranger_socket_, stranger_);
  ExpectNothingFor(other_port_socket_, other_port_);
  EXPECT_EQ(s_.partner_address, partner_);

  // The partner's keep-alive moves the clock of its last datagram; a stranger's does not.
  clock_.Advance(5'000'000'000);
  From(other_port_, BuildAlive());
  // The clock moved on 5 s and the datagram came from the wrong port, so the stamp still shows the
  // time of the earlier datagrams.
  EXPECT_EQ(s_.last_receive_ns, clock_.Now() - 5'000'000'000);
  From(partner_, BuildAlive());
  EXPECT_EQ(s_.last_receive_ns, clock_.Now());
}

TEST_F(ReceiveThread, RefusesAnotherVersionOnBothSides) {
  const app::testing::LogCapture log;
  Player1(false);
  // A request without a build id counts as id 0; both go straight back to their senders.
  From(stranger_, BuildJoinRequest(RunningBuildId() ^ 1));
  Datagram short_request = BuildJoinRequest(0);
  // Five bytes is the whole length of a refusal, which carries no payload, so the cut request has
  // no room left for its build id.
  short_request.resize(5);
  From(other_port_, short_request);
  EXPECT_EQ(testing::Receive(stranger_socket_), BuildVersionRefused());
  EXPECT_EQ(testing::Receive(other_port_socket_), BuildVersionRefused());
  EXPECT_EQ(BuildVersionRefused().size(), 5u);
  EXPECT_TRUE(s_.refused_other_version);
  EXPECT_FALSE(s_.connected);
  // Two requests were refused, yet one line is logged; it names the first sender.
  EXPECT_EQ(log.Count("netplay: refused"), 1u);
  EXPECT_TRUE(
      log.Has("netplay: refused 127.0.0.2: player 2 runs another version of the game "
              "(both need the same Veskara update)\n"));

  // A second session takes player 2's side. The refusal counts only from the configured address,
  // so the stranger's copy leaves the error text empty and the partner's sets it.
  Session joiner;
  joiner.partner_address = partner_;
  HandleDatagram(joiner, BuildVersionRefused(), stranger_);
  EXPECT_EQ(joiner.error_text, "");
  HandleDatagram(joiner, BuildVersionRefused(), partner_);
  EXPECT_EQ(joiner.error_text,
            "Player 1 has a different version of Veskara. Both players need the same Veskara "
            "update to play online co-op, on the same kind of PC (a Windows on ARM laptop and "
            "a regular PC can't play together).");
}

TEST_F(ReceiveThread, Player2HearsOnlyTheConfiguredAddress) {
  const app::testing::LogCapture log;
  Player2(false);
  // The address is right and only the port is wrong, so this shows that the port is part of the
  // match.
  From(other_port_, BuildJoinAccepted());
  EXPECT_FALSE(s_.connected);
  From(partner_, BuildJoinAccepted());
  From(partner_, BuildJoinAccepted());
  EXPECT_TRUE(s_.connected);
  EXPECT_EQ(log.Count("netplay: joined player 1's game\n"), 1u);
  EXPECT_EQ(s_.last_receive_ns, clock_.Now());

  // A Ping comes back as a Pong with its time unchanged.
  From(partner_, BuildPing(0x1122334455667788));
  EXPECT_EQ(testing::Receive(partner_socket_), BuildPong(0x1122334455667788));
  Datagram cut_ping = BuildPing(1);
  // Without its last byte the time is incomplete and no Pong goes out; the marker check at the end
  // of the test would find one.
  cut_ping.pop_back();
  From(partner_, cut_ping);

  From(partner_, BuildLeft());
  From(partner_, BuildLeft());
  EXPECT_TRUE(s_.partner_gone);
  EXPECT_EQ(log.Count("netplay: the partner left the game; playing on alone\n"), 1u);
  ExpectNothingFor(partner_socket_, partner_);
}

TEST_F(ReceiveThread, KeepsInputsInTheirWindowAndNeverReplacesOne) {
  Player2(true);
  s_.frame_counter = 10;
  auto inputs = [this](uint32_t first, uint32_t next, std::vector<input::PadTail> pads) {
    From(partner_, BuildInputs(first, next, pads));
  };
  // The first pad belongs to frame 0 and the second to frame 1, while 5 is the partner's next
  // frame.
  inputs(0, 5, {Pad(1), Pad(2)});
  // This tries to replace frame 1 and to take the next frame back from 5 to 4; neither may happen.
  inputs(1, 4, {Pad(9)});
  // With the counter at 10 the window ends at 10 + 94 = 104, so the first pad is kept and the
  // second, for 105, is dropped.
  inputs(10 + 94, 0, {Pad(3), Pad(4)});  // frames 104 and 105
  EXPECT_EQ(s_.remote_inputs.at(0), Pad(1));
  EXPECT_EQ(s_.remote_inputs.at(1), Pad(2));
  EXPECT_EQ(s_.remote_inputs.at(104), Pad(3));
  EXPECT_EQ(s_.remote_inputs.count(105), 0u);
  EXPECT_EQ(s_.partner_next_frame, 5u);  // only grows

  // The next frame grows up to the frame counter + 32.
  inputs(20, 42, {Pad(5)});
  EXPECT_EQ(s_.partner_next_frame, 42u);
  inputs(20, 43, {Pad(5)});
  EXPECT_EQ(s_.partner_next_frame, 42u);

  // 64 frames back from the counter; before that, below the window.
  s_.frame_counter = 100;
  // The window now starts at 100 - 64 = 36. It is applied to each frame and not to the datagram as
  // a whole, so pad 35 is dropped and pad 36 beside it is kept.
  inputs(35, 0, {Pad(6), Pad(7)});
  EXPECT_EQ(s_.remote_inputs.count(35), 0u);
  EXPECT_EQ(s_.remote_inputs.at(36), Pad(7));

  // Malformed datagrams change nothing.
  Datagram too_many = BuildInputs(50, 0, std::vector<input::PadTail>(64, Pad(8)));
  // Byte 9 is the pad count; 65 claims one pad more than the 64 that were built in.
  too_many[9] = 65;
  From(partner_, too_many);
  // Only the second pad is damaged, but the first, for frame 51, must not be stored either.
  Datagram cut = BuildInputs(51, 0, std::vector<input::PadTail>{Pad(8), Pad(8)});
  cut.pop_back();
  From(partner_, cut);
  EXPECT_EQ(s_.remote_inputs.count(50), 0u);
  EXPECT_EQ(s_.remote_inputs.count(51), 0u);
}

TEST_F(ReceiveThread, KeepsStateHashesWithin600Frames) {
  Player1(true);
  s_.frame_counter = 1000;
  // Around frame 1000 the window is 400 to 1600 with both ends included, so of these four pairs
  // the outer two fall away.
  From(partner_, BuildStateHashes(std::vector<HashPair>{{399, 1}, {400, 2}, {1600, 3}, {1601, 4}}));
  EXPECT_EQ(s_.remote_hashes, (std::map<uint32_t, uint64_t>{{400, 2}, {1600, 3}}));
  // Unlike an input, a hash that is already stored is replaced by a later one: 2 becomes 5.
  From(partner_, BuildStateHashes(std::vector<HashPair>{{400, 5}}));
  EXPECT_EQ(s_.remote_hashes.at(400), 5u);

  // The count and the length agree here, 6 + 12 * 9 = 114 bytes for nine pairs, so the only thing
  // left to reject is a count above eight.
  Datagram nine = BuildStateHashes(std::vector<HashPair>(8, HashPair{1000, 7}));
  nine[5] = 9;
  nine.resize(6 + 12 * 9, 0);
  Datagram cut = BuildStateHashes(std::vector<HashPair>{{1000, 7}, {1001, 7}});
  cut.pop_back();
  // The third datagram ends at byte 5, just before the count.
  for (const Datagram& bad : {nine, cut, Datagram(nine.begin(), nine.begin() + 5)})
    From(partner_, bad);
  EXPECT_EQ(s_.remote_hashes.count(1000), 0u);
}

TEST_F(ReceiveThread, StoresOnlyWholeChunksOfSafeFilesAndAcknowledgesThem) {
  const app::testing::LogCapture log;
  Player2(true);
  const std::string name = "saves/slot1.sav";
  const std::vector<uint8_t> bytes(1500, 0xAB);  // chunk 0 of 1024 bytes, chunk 1 of 476
  // The builder gets no data and the bytes are appended by hand, so a chunk can have a length that
  // doesn't fit its index.
  auto chunk = [&](uint32_t index, size_t length, uint32_t size = 1500,
                   const std::string& file = "saves/slot1.sav") {
    Datagram d = BuildFileChunk(7, index, size, file, {});
    d.insert(d.end(), length, 0xAB);
    return d;
  };
  // The acknowledgement repeats the sender's file index, 7, though the receiver keeps its files by
  // name.
  auto acked = [&](uint32_t index) {
    return testing::Receive(partner_socket_) == BuildChunkAck(7, index);
  };

  // A short chunk and a long one are acknowledged and leave the copy untouched.
  From(partner_, chunk(1, 475));
  EXPECT_TRUE(acked(1));
  From(partner_, chunk(0, 1025));
  EXPECT_TRUE(acked(0));
  // Even a chunk of the wrong length creates the entry, at full size and zeroed. The reference
  // stays valid while other files are added, because a std::map doesn't move its elements.
  const ReceivedFile& file = s_.received_files.at(name);
  EXPECT_EQ(file.bytes, std::vector<uint8_t>(1500, 0));
  EXPECT_EQ(file.received, (std::vector<bool>{false, false}));
  // Past the end: acknowledged, nothing stored.
  From(partner_, chunk(2, 0));
  EXPECT_TRUE(acked(2));

  From(partner_, chunk(0, 1024));
  From(partner_, chunk(1, 476));
  EXPECT_TRUE(acked(0));
  EXPECT_TRUE(acked(1));
  EXPECT_EQ(file.bytes, bytes);
  EXPECT_EQ(file.received, (std::vector<bool>{true, true}));
  // Five datagrams have come for this file by now, but the total holds its 1500 bytes once.
  EXPECT_EQ(s_.received_bytes_total, 1500u);

  // Another size for a known name, and an unsafe name: no acknowledgement.
  From(partner_, chunk(0, 1024, 2048));
  From(partner_, chunk(0, 4, 4, "saves/../../evil"));
  From(partner_, chunk(0, 4, 4, "/etc/passwd"));
  EXPECT_EQ(log.Count("netplay: refused a file from player 1 with an unsafe name\n"), 1u);
  ExpectNothingFor(partner_socket_, partner_);

  // The longest chunk the format allows is taken.
  const std::string long_name = "saves/" + std::string(394, 'n');
  From(partner_, chunk(0, 1024, 1024, long_name));
  EXPECT_TRUE(acked(0));
  EXPECT_EQ(s_.received_files.at(long_name).received, std::vector<bool>{true});

  // Past the total's limit: dropped unacknowledged.
  s_.received_bytes_total = (256u << 20) - 10;
  From(partner_, chunk(0, 11, 11, "saves/big"));
  ExpectNothingFor(partner_socket_, partner_);
  EXPECT_EQ(s_.received_files.count("saves/big"), 0u);

  // Once the transfer is done, chunks are ignored.
  s_.transfer_done = true;
  From(partner_, chunk(0, 4, 4, "saves/late"));
  EXPECT_EQ(s_.received_files.count("saves/late"), 0u);
}

TEST_F(ReceiveThread, TakesAt4096Files) {
  Player2(true);
  // The map is filled directly, so that the next file is number 4096, the last one taken, and the
  // one after it is refused.
  for (int i = 0; i < 4095; ++i) s_.received_files["saves/f" + std::to_string(i)] = {};
  From(partner_, BuildFileChunk(0, 0, 0, "saves/f4095", {}));
  EXPECT_EQ(testing::Receive(partner_socket_), BuildChunkAck(0, 0));
  From(partner_, BuildFileChunk(0, 0, 0, "saves/f4096", {}));
  ExpectNothingFor(partner_socket_, partner_);
  EXPECT_EQ(s_.received_files.size(), 4096u);
  EXPECT_EQ(s_.received_files.count("saves/f4096"), 0u);
}

TEST_F(ReceiveThread, ReadsTheSummaryBeforeTheCopyAndAnswersItAfter) {
  Player2(true);
  struct Case {
    uint32_t count;
    uint8_t delay;
    bool cut_delay;
    uint32_t expected_count;
    uint32_t expected_delay;
  };
  // The cases share one session and run in order. A delay of 0 is raised to 1, 200 is lowered to
  // 15, and a count of 5000 is lowered to 4096. The case with the cut delay byte expects 15, the
  // value the case before it left.
  for (const Case c : {Case{3, 0, false, 3, 1}, Case{5000, 200, false, 4096, 15},
                       Case{2, 9, true, 2, 15}, Case{2, 7, false, 2, 7}}) {
    Datagram summary = BuildTransferSummary(c.count, c.delay);
    if (c.cut_delay) summary.pop_back();
    From(partner_, summary);
    EXPECT_EQ(s_.expected_file_count, c.expected_count);
    EXPECT_EQ(s_.input_delay, c.expected_delay);
    EXPECT_TRUE(s_.summary_received);
  }
  // After the copy: answered only once the session folder is in use.
  s_.transfer_done = true;
  From(partner_, BuildTransferSummary(1, 3));
  ExpectNothingFor(partner_socket_, partner_);
  s_.session_folder_active = true;
  From(partner_, BuildTransferSummary(1, 3));
  EXPECT_EQ(testing::Receive(partner_socket_), BuildTransferComplete());
  // The late summaries carried a delay of 3; the session keeps the 7 from before the copy was
  // done.
  EXPECT_EQ(s_.input_delay, 7u);
}

TEST_F(ReceiveThread, Player1CountsAcknowledgementsAndRoundTrips) {
  Player1(true);
  // File 0 has chunks 0 and 1 and file 1 has chunk 0, so the acknowledgements {0, 2}, {1, 1} and
  // {2, 0} name chunks that don't exist and are not recorded.
  s_.chunk_counts = {2, 1};
  for (const auto& [file, chunk] :
       std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}})
    From(partner_, BuildChunkAck(file, chunk));
  EXPECT_EQ(s_.acked_chunks, (std::set<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}, {1, 0}}));

  From(partner_, BuildTransferComplete());
  EXPECT_TRUE(s_.transfer_done);

  const int64_t now_us = clock_.Now() / 1000;
  s_.last_ping_us = now_us - 30'000;
  From(partner_, BuildPong(now_us - 60'000));  // an older ping
  EXPECT_TRUE(s_.round_trips.empty());
  From(partner_, BuildPong(now_us - 30'000));
  EXPECT_EQ(s_.round_trips, std::vector<int64_t>{30'000});
  // An answered ping is cleared to 0, so a second Pong for it would find nothing to match.
  EXPECT_EQ(s_.last_ping_us, 0);
  From(partner_, BuildPong(0));  // no ping awaits
  EXPECT_EQ(s_.round_trips.size(), 1u);
  // One round trip is already stored, so seven of these eight fill the list to its limit of 8. The
  // last, with i = 7, is not taken, and its ping time stays set.
  for (int i = 0; i < 8; ++i) {
    s_.last_ping_us = now_us - i;
    From(partner_, BuildPong(now_us - i));
  }
  EXPECT_EQ(s_.round_trips.size(), 8u);
  EXPECT_EQ(s_.last_ping_us, now_us - 7);  // the ninth was ignored
}

}  // namespace
}  // namespace qv::netplay::receive_thread_test
