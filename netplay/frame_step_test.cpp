#include "netplay/frame_step.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/hooks/lockstep_frame.h"
#include "base/testing/log_capture.h"
#include "netplay/datagram.h"
#include "netplay/lockstep_hash.h"
#include "netplay/netplay.h"
#include "netplay/session.h"
#include "netplay/testing/loopback.h"
#include "netplay/testing/session_harness.h"
#include "platform/testing/eventually.h"
#include "runtime/memory.h"

namespace qv::netplay::frame_step_test {
namespace {

using testing::FakeClock;
using testing::ReceiveKind;

// The pads the fake local pad hands out, one per read: buttons count the reads.
std::atomic<uint16_t> g_pad_reads{0};
input::PadState* CountingPad(input::PadState* out) {
  *out = input::PadState();
  out->present = true;
  out->buttons = ++g_pad_reads;
  out->left_x = -300;
  return out;
}

std::mutex g_captions_mutex;
std::vector<std::pair<std::string, double>> g_captions;
void RecordCaption(const std::string& text, double seconds) {
  std::lock_guard<std::mutex> hold(g_captions_mutex);
  g_captions.emplace_back(text, seconds);
}
size_t CaptionCount(const std::string& text) {
  std::lock_guard<std::mutex> hold(g_captions_mutex);
  size_t count = 0;
  for (const auto& caption : g_captions) count += caption.first == text;
  return count;
}

std::atomic<int> g_redraws{0};
void CountRedraw() {
  ++g_redraws;
}

// The partner's pad of a frame, as the scripted partners send it.
input::PadTail PartnerPad(uint32_t frame) {
  input::PadTail pad{};
  pad[0] = static_cast<uint8_t>(frame);
  pad[1] = static_cast<uint8_t>(frame >> 8);
  pad[2] = 0x80;
  return pad;
}

std::vector<input::PadTail> PartnerPads(uint32_t first, uint32_t count) {
  std::vector<input::PadTail> pads;
  for (uint32_t f = first; f < first + count; ++f) pads.push_back(PartnerPad(f));
  return pads;
}

// A host session joined by the test's partner socket, the test's clock and the two hooks.
class FrameStep : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks::SetLockstepFrame({&CountingPad, &RecordCaption});
    ASSERT_TRUE(pair_.Start());
  }
  Session& S() { return EnsureSession(); }
  // OnFrame on a thread of its own, as the presenting thread runs it.
  std::thread StepInBackground() {
    return std::thread([] { OnFrame(&CountRedraw); });
  }
  // Returns once the step waiting for frame `next` has sent its Inputs again, so that it
  // noted when its wait began.
  void SeeWaiting(uint32_t next) {
    int seen = 0;
    while (seen < 2) {
      const InputsDatagram inputs = NextInputs();
      if (inputs.pads.empty()) return;
      seen += inputs.next_frame == next;
    }
  }
  InputsDatagram NextInputs() {
    const std::optional<InputsDatagram> inputs =
        ReadInputs(ReceiveKind(pair_.partner_socket, DatagramKind::kInputs));
    EXPECT_TRUE(inputs.has_value());
    return inputs.value_or(InputsDatagram{});
  }

  FakeClock clock_;
  testing::HostAndPartner pair_;
};

TEST_F(FrameStep, FilesTheLocalPadAheadAndWaitsOnlyForFramesWithInputs) {
  const input::PadState none;
  input::PadState pad;
  // Frames 2 to 4 have no inputs at all: no wait, both pads neutral.
  for (uint32_t f = 1; f <= 3; ++f) {
    OnFrame(&CountRedraw);
    for (uint32_t port = 0; port < 2; ++port) {
      PadForPort(&pad, port);
      input::PadState neutral;
      neutral.present = true;
      EXPECT_EQ(pad, neutral) << "frame " << f << " port " << port;
    }
  }
  for (uint32_t port = 2; port < 4; ++port) {
    PadForPort(&pad, port);
    EXPECT_EQ(pad, none);
  }
  EXPECT_EQ(LocalPort(), 0u);
  EXPECT_EQ(g_redraws.load(), 0);

  // The first Inputs carries frame 5 alone and waits for frame 2.
  const InputsDatagram first = NextInputs();
  EXPECT_EQ(first.first, 5u);
  EXPECT_EQ(first.next_frame, 2u);
  input::PadState read_first;
  read_first.present = true;
  read_first.buttons = 1;
  read_first.left_x = -300;
  ASSERT_EQ(first.pads.size(), 1u);
  EXPECT_EQ(first.pads[0], input::TailOf(read_first));
  {
    std::lock_guard<std::mutex> hold(S().lock);
    EXPECT_EQ(S().local_inputs.at(5), input::TailOf(read_first));
    EXPECT_EQ(input::PadOfTail(S().local_inputs.at(7)).buttons, 3u);
    EXPECT_EQ(S().frame_counter, 3u);
  }

  // Step 4 waits for frame 5 until the partner's pad is there.
  std::thread step = StepInBackground();
  pair_.SendToHost(BuildInputs(5, 5, PartnerPads(5, 1)));
  step.join();
  PadForPort(&pad, 0);
  EXPECT_EQ(pad, read_first);
  PadForPort(&pad, 1);
  EXPECT_EQ(pad, input::PadOfTail(PartnerPad(5)));
}

TEST_F(FrameStep, WaitsWithACaptionAndDeclaresASilentPartnerGoneAfter15Seconds) {
  const app::testing::LogCapture log;
  for (int f = 0; f < 3; ++f) OnFrame(&CountRedraw);  // frames 2 to 4 need nothing
  pair_.SendToHost(BuildInputs(5, 5, PartnerPads(5, 2)));
  ASSERT_TRUE(qv::testing::Eventually([this] {
    std::lock_guard<std::mutex> hold(S().lock);
    return S().remote_inputs.count(6) == 1;
  }));
  OnFrame(&CountRedraw);  // steps 4 and 5 have frames 5 and 6
  OnFrame(&CountRedraw);

  // Step 6 waits for frame 7: 14 s of silence, and the partner speaks again.
  std::thread step = StepInBackground();
  SeeWaiting(7);
  clock_.Advance(14'000'000'000);
  ASSERT_TRUE(qv::testing::Eventually([] { return g_redraws.load() >= 2; }));
  pair_.SendToHost(BuildInputs(7, 7, PartnerPads(7, 1)));
  step.join();
  // Each pass past the first second shows the caption and redraws.
  EXPECT_EQ(CaptionCount("Waiting for player 2..."), static_cast<size_t>(g_redraws.load()));
  EXPECT_FALSE(S().partner_gone);
  EXPECT_EQ(log.Count("netplay: waiting for the partner's input (frame 7)\n"), 1u);
  {
    std::lock_guard<std::mutex> hold(g_captions_mutex);
    EXPECT_EQ(g_captions.front(), (std::pair<std::string, double>{"Waiting for player 2...", 0.5}));
  }

  // Step 7 waits for frame 8: more than 15 s since the partner's last datagram.
  step = StepInBackground();
  clock_.Advance(15'000'000'001);
  step.join();
  EXPECT_TRUE(S().partner_gone);
  EXPECT_TRUE(
      log.Has("netplay: the partner has gone (nothing at all for 15 s at frame 8); "
              "playing on alone\n"));
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(ReceiveKind(pair_.partner_socket, DatagramKind::kLeft).empty());
  EXPECT_EQ(CaptionCount("Your partner has left. Playing on alone."), 1u);

  // Alone: no wait, no inputs sent, the partner's port neutral, the caption not again.
  for (int f = 0; f < 3; ++f) OnFrame(&CountRedraw);
  EXPECT_EQ(CaptionCount("Your partner has left. Playing on alone."), 1u);
  input::PadState pad;
  PadForPort(&pad, 1);
  input::PadState neutral;
  neutral.present = true;
  EXPECT_EQ(pad, neutral);
  PadForPort(&pad, 0);
  EXPECT_EQ(pad.buttons, 7u);  // read in step 7, filed under 11
  // Up to a marker sent now, only keep-alives and Left reached the partner.
  const Datagram marker = BuildPing(0x5151);
  platform::SendTo(S().socket, marker.data(), marker.size(), pair_.partner);
  for (Datagram got = testing::Receive(pair_.partner_socket); got != marker;
       got = testing::Receive(pair_.partner_socket)) {
    ASSERT_FALSE(got.empty());
    EXPECT_NE(ReadKind(got), static_cast<uint8_t>(DatagramKind::kInputs));
  }
  std::lock_guard<std::mutex> hold(S().lock);
  EXPECT_TRUE(S().local_hashes.empty());
}

// This game's build refuses the start: no session, and the calls answer as idle.
TEST(StartIfConfigured, ARefusedStartLeavesEveryCallIdle) {
  setenv("XBE_NETPLAY", ("host:" + std::to_string(testing::FreePort())).c_str(), 1);
  setenv("XBE_NETPLAY_NO_UPNP", "1", 1);
  setenv("XBE_NETPLAY_NO_STUN", "1", 1);
  std::thread other([] { EXPECT_FALSE(IsPlaying()); });
  EXPECT_FALSE(StartIfConfigured());
  other.join();
  EXPECT_EQ(EnsureSession().error_text, "This build of the game can't play online co-op.");
  OnFrame(&CountRedraw);
  EXPECT_EQ(EnsureSession().frame_counter, 0u);
  input::PadState pad;
  pad.buttons = 1;
  PadForPort(&pad, 0);
  EXPECT_EQ(pad, input::PadState());
  EXPECT_EQ(LocalPort(), 0u);
}

// Inputs windows for the step's frame F, the delay D and the partner's next frame P.
TEST(InputWindow, StartsAtTheFramesThePartnerStillNeeds) {
  Session& s = EnsureSession();
  platform::Ipv4Address own, partner;
  s.socket = testing::BoundSocket(own);
  const platform::SocketHandle partner_socket = testing::BoundSocket(partner);
  s.partner_address = partner;
  struct Case {
    uint32_t frame, delay, partner_next, first, count;
  };
  for (const Case c : {Case{1, 4, 0, 5, 1}, Case{96, 4, 70, 70, 31}, Case{96, 4, 20, 37, 64},
                       Case{96, 4, 0, 85, 16}, Case{96, 4, 90, 85, 16}, Case{3, 15, 2, 16, 3}}) {
    std::lock_guard<std::mutex> hold(s.lock);
    s.input_delay = c.delay;
    s.partner_next_frame = c.partner_next;
    s.local_inputs.clear();
    s.local_inputs[c.frame + c.delay] = PartnerPad(1);
    SendInputs(c.frame);
    const std::optional<InputsDatagram> got = ReadInputs(testing::Receive(partner_socket));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->first, c.first) << c.frame << " " << c.partner_next;
    EXPECT_EQ(got->pads.size(), c.count) << c.frame << " " << c.partner_next;
    EXPECT_EQ(got->next_frame, c.frame + 1);
    // Frames never filed go out as zero pads; the newest is the one filed.
    EXPECT_EQ(got->pads.back(), PartnerPad(1));
    if (c.count > 1) {
      EXPECT_EQ(got->pads.front(), input::PadTail{});
    }
  }
  // Once the partner is gone nothing goes out.
  s.partner_gone = true;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    SendInputs(50);
  }
  const Datagram marker = BuildAlive();
  platform::SendTo(s.socket, marker.data(), marker.size(), partner);
  EXPECT_EQ(testing::Receive(partner_socket), marker);
}

// A partner that answers every Inputs with its own pads for the same frames and every
// StateHashes with the same pairs, or with changed hashes; silent once told.
class ScriptedPartner {
 public:
  ScriptedPartner(const testing::HostAndPartner& pair, uint64_t hash_change)
      : pair_(pair), hash_change_(hash_change) {
    platform::SetReceiveTimeout(pair_.partner_socket, 20);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedPartner() {
    stop_ = true;
    thread_.join();
  }
  void FallSilent() { silent_ = true; }
  std::vector<HashPair> Hashes() {
    std::lock_guard<std::mutex> hold(mutex_);
    return hashes_;
  }
  int Lefts() const { return lefts_.load(); }

 private:
  void Run() {
    uint8_t buffer[1500];
    while (!stop_) {
      platform::Ipv4Address from;
      const int got = platform::ReceiveFrom(pair_.partner_socket, buffer, sizeof(buffer), from);
      if (got < 0) continue;
      const Bytes d(buffer, static_cast<size_t>(got));
      const std::optional<uint8_t> kind = ReadKind(d);
      if (kind == static_cast<uint8_t>(DatagramKind::kLeft)) ++lefts_;
      if (silent_) continue;
      if (kind == static_cast<uint8_t>(DatagramKind::kInputs)) {
        const std::optional<InputsDatagram> inputs = ReadInputs(d);
        const uint32_t count = static_cast<uint32_t>(inputs->pads.size());
        pair_.SendToHost(
            BuildInputs(inputs->first, inputs->next_frame, PartnerPads(inputs->first, count)));
      } else if (kind == static_cast<uint8_t>(DatagramKind::kStateHashes)) {
        std::vector<HashPair> pairs = ReadStateHashes(d).value();
        {
          std::lock_guard<std::mutex> hold(mutex_);
          for (const HashPair& pair : pairs) {
            if (hashes_.empty() || hashes_.back().frame < pair.frame) hashes_.push_back(pair);
          }
        }
        for (HashPair& pair : pairs) pair.hash ^= hash_change_;
        pair_.SendToHost(BuildStateHashes(pairs));
      }
    }
  }

  const testing::HostAndPartner& pair_;
  const uint64_t hash_change_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<int> lefts_{0};
  std::mutex mutex_;
  std::vector<HashPair> hashes_;
  std::thread thread_;
};

// Guest memory with a few pages of content spread over the slices.
void PlantGuestMemory() {
  ASSERT_TRUE(memory::Reserve());
  for (uint32_t page : {17u, 300u, 5000u, 16200u}) {
    ASSERT_TRUE(memory::Commit(page * 4096, 4096));
    for (uint32_t i = 0; i < 4096; ++i)
      memory::Base()[page * 4096 + i] = static_cast<uint8_t>(page + i);
  }
}

class StateHashes : public FrameStep {};

// Slices of the hashed range: 273 pages from page 16, the last one cut at page 16383.
TEST_F(StateHashes, SliceCoversItsPagesOnly) {
  ASSERT_TRUE(memory::Reserve());
  const uint64_t word = 0x1122334455667788;
  struct Case {
    uint32_t page, slice;
  };
  for (const Case c : {Case{16, 0}, Case{288, 0}, Case{289, 1}, Case{16122, 58}, Case{16123, 59},
                       Case{16383, 59}}) {
    ASSERT_TRUE(memory::Commit(c.page * 4096, 4096));
    std::memcpy(memory::Base() + c.page * 4096, &word, 8);
    uint64_t expected = (kHashSeed ^ word) * 0x100000001b3;
    for (int i = 1; i < 512; ++i) expected *= 0x100000001b3;
    EXPECT_EQ(HashGuestMemorySlice(c.slice, kHashSeed), expected) << c.page;
    EXPECT_EQ(HashGuestMemorySlice(c.slice + 1, kHashSeed), kHashSeed) << c.page;
    memory::Decommit(c.page * 4096, 4096);
  }
  ASSERT_TRUE(memory::Commit(16384 * 4096, 4096));
  std::memcpy(memory::Base() + 16384 * 4096, &word, 8);
  EXPECT_EQ(HashGuestMemorySlice(59, kHashSeed), kHashSeed);
}

TEST_F(StateHashes, StepsInStepWithAScriptedPartnerAndPlaysOnAloneWhenItFallsSilent) {
  PlantGuestMemory();
  const app::testing::LogCapture log(1);
  ScriptedPartner partner(pair_, 0);
  uint64_t chain = kHashSeed;
  for (uint32_t slice = 1; slice <= 59; ++slice) chain = HashGuestMemorySlice(slice, chain);

  input::PadState pad;
  for (uint32_t f = 1; f <= 1260 && !log.Has("in step at frame 1199"); ++f) {
    OnFrame(&CountRedraw);
    if (f > 4) {
      PadForPort(&pad, 1);
      ASSERT_EQ(pad, input::PadOfTail(PartnerPad(f + 1))) << f;
    }
  }
  EXPECT_EQ(log.Count("netplay: in step at frame 599\n"), 1u);
  EXPECT_EQ(log.Count("netplay: in step at frame 1199\n"), 1u);
  EXPECT_EQ(log.Count("netplay: in step at frame"), 2u);  // none at 1139 or the others
  const std::vector<HashPair> hashes = partner.Hashes();
  ASSERT_GE(hashes.size(), 20u);
  EXPECT_EQ(hashes[0], (HashPair{59, chain}));
  EXPECT_EQ(hashes[1].frame, 119u);
  EXPECT_FALSE(log.Has("OUT OF STEP"));
  {
    std::lock_guard<std::mutex> hold(S().lock);
    EXPECT_LE(S().recent_hashes.size(), 4u);
    EXPECT_LE(S().local_inputs.size(), 64u + 1 + S().input_delay);
    EXPECT_LE(S().remote_inputs.size(), 64u + 95);
  }

  partner.FallSilent();
  for (int f = 0; f < 10 && !S().partner_gone; ++f) {
    std::atomic<bool> done{false};
    std::thread step([&done] {
      OnFrame(&CountRedraw);
      done = true;
    });
    // Time passes for the waiting step: a datagram the partner sent before it fell silent
    // may arrive after any one move of the clock and start the silence again.
    while (!done) {
      clock_.Advance(1'000'000'000);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    step.join();
  }
  EXPECT_TRUE(S().partner_gone);
  EXPECT_TRUE(log.Has("netplay: the partner has gone (nothing at all for 15 s"));
  EXPECT_TRUE(qv::testing::Eventually([&partner] { return partner.Lefts() >= 3; }));
  for (int f = 0; f < 5; ++f) OnFrame(&CountRedraw);
}

TEST_F(StateHashes, AMismatchIsReportedOnceAndStays) {
  const app::testing::LogCapture log(1);
  ScriptedPartner partner(pair_, 1);
  for (uint32_t f = 1; f <= 190; ++f) OnFrame(&CountRedraw);
  EXPECT_EQ(log.Count("netplay: OUT OF STEP"), 1u);
  EXPECT_TRUE(
      log.Has("netplay: OUT OF STEP at frame 59: the two games differ from here "
              "(different game files, or a setting changed on one PC?)\n"));
  EXPECT_EQ(
      CaptionCount("The two games no longer match. Restart the session to play together again."),
      1u);
  std::lock_guard<std::mutex> hold(S().lock);
  EXPECT_TRUE(S().out_of_step);
}

TEST_F(StateHashes, ARemoteHashAheadWaitsUntilRecordedOrOld) {
  const app::testing::LogCapture log;
  ScriptedPartner partner(pair_, 0);
  {
    std::lock_guard<std::mutex> hold(S().lock);
    S().frame_counter = 1000;
    S().remote_hashes[1019] = 5;  // differs from what this PC will record
    S().remote_hashes[1005] = 5;  // a frame this PC never records
  }
  for (int f = 0; f < 18; ++f) OnFrame(&CountRedraw);
  {
    std::lock_guard<std::mutex> hold(S().lock);
    EXPECT_EQ(S().remote_hashes.count(1019), 1u);
    EXPECT_FALSE(log.Has("OUT OF STEP"));
  }
  OnFrame(&CountRedraw);  // 1019
  EXPECT_TRUE(log.Has("netplay: OUT OF STEP at frame 1019"));
  {
    std::lock_guard<std::mutex> hold(S().lock);
    EXPECT_EQ(S().remote_hashes.count(1005), 1u);
    S().frame_counter = 1604;
  }
  OnFrame(&CountRedraw);  // 1605: 1005 is 600 frames old, still kept
  {
    std::lock_guard<std::mutex> hold(S().lock);
    EXPECT_EQ(S().remote_hashes.count(1005), 1u);
  }
  OnFrame(&CountRedraw);  // 1606
  std::lock_guard<std::mutex> hold(S().lock);
  EXPECT_EQ(S().remote_hashes.count(1005), 0u);
}

}  // namespace
}  // namespace qv::netplay::frame_step_test
