/*
 * Advances both games in lockstep, one OnFrame per presented frame. A step files the local pad
 * input_delay frames ahead, sends recent pads, waits until the partner's pad for the next frame is
 * there, and only then publishes that frame in pad_frame, from which PadForPort answers. It also
 * hashes guest memory and compares the result with the partner's. Session state is guarded by the
 * session's lock, which is released around callbacks and hashing, so anything read before such a
 * gap may have changed after it.
 */
#include "netplay/frame_step.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "base/hooks/lockstep_frame.h"
#include "base/log.h"
#include "netplay/datagram.h"
#include "netplay/lockstep_hash.h"
#include "netplay/netplay.h"
#include "netplay/session.h"
#include "netplay/session_start.h"

namespace qv::netplay {
namespace {

// Each pass sends the inputs again, which makes up for lost datagrams in either step's wait.
constexpr std::chrono::milliseconds kWaitPass{50};
constexpr int64_t kCaptionAfterNs = 1'000'000'000;
// Matches kMaxPadsPerInputs: a longer window would make BuildInputs return an empty datagram.
constexpr uint32_t kInputsKept = 64;
constexpr uint32_t kHashesKept = 600;
constexpr uint32_t kHashInterval = 60;
// A hash goes out with up to three later ones, so it can survive three lost datagrams.
constexpr size_t kRecentHashes = 4;

// The slices hashed since the last recorded state hash; only the presenting thread
// touches it.
uint64_t g_running_hash = kHashSeed;

// Must be entered with `hold` locked. The callback runs unlocked, so callers can't keep map
// iterators across this call.
void Caption(std::unique_lock<std::mutex>& hold, const char* text, double seconds) {
  hold.unlock();
  hooks::GetLockstepFrame().caption(text, seconds);
  hold.lock();
}

// Waits for the partner's pad of frame `next`; gives up on a partner silent too long.
void WaitForPartner(Session& s, std::unique_lock<std::mutex>& hold, uint32_t frame, uint32_t next,
                    hooks::Redraw redraw) {
  // Frames up to input_delay never get a pad from either side, so waiting for them would not end.
  // With a delay of 4, frame 5 is the first one waited for.
  auto waiting = [&s, next] {
    return !s.partner_gone.load() && next > s.input_delay && s.remote_inputs.count(next) == 0;
  };
  const int64_t start = SessionNow();
  bool logged = false;
  while (waiting()) {
    s.wake.wait_for(hold, kWaitPass);
    if (!waiting()) break;
    SendInputs(frame);
    if (SessionNow() - start > kCaptionAfterNs) {
      Caption(hold, s.is_player1 ? "Waiting for player 2..." : "Waiting for player 1...", 0.5);
      if (!logged) {
        logged = true;
        log::Write(log::Severity::kAlways, "netplay: waiting for the partner's input (frame %u)",
                   next);
      }
      if (redraw != nullptr) {
        hold.unlock();
        redraw();
        hold.lock();
      }
    }
    // Measured from the last receipt, not from the start of this wait, so a partner that still
    // sends something is not given up.
    if (SessionNow() - s.last_receive_ns > kSilenceLimitNs) {
      log::Write(log::Severity::kAlways,
                 "netplay: the partner has gone (nothing at all for %d s at frame %u); playing "
                 "on alone",
                 static_cast<int>(kSilenceLimitNs / 1'000'000'000), next);
      // Makes waiting() false and so ends the loop. Left is sent three times because UDP may lose
      // one.
      s.partner_gone.store(true);
      const Datagram left = BuildLeft();
      for (int i = 0; i < 3; ++i) Send(s, left);
    }
  }
}

// Needs a map ordered by frame. Adding in 64 bits avoids both overflow and a negative bound in
// early frames. With 600 kept, frame 1005 stays at step 1605 and goes at 1606.
template <typename Map>
void PruneBelow(Map& map, uint32_t frame, uint32_t kept) {
  while (!map.empty() && uint64_t{map.begin()->first} + kept < frame) map.erase(map.begin());
}

// Walks the partner's hashes in frame order; each one this PC also recorded is compared
// once and dropped from both maps.
void CompareHashes(Session& s, std::unique_lock<std::mutex>& hold) {
  for (auto remote = s.remote_hashes.begin(); remote != s.remote_hashes.end();) {
    const auto local = s.local_hashes.find(remote->first);
    if (local == s.local_hashes.end()) {
      // Not recorded here yet, or never will be; it stays until PruneBelow drops it.
      ++remote;
      continue;
    }
    // Copied out first, as the erases below end both iterators.
    const uint32_t frame = remote->first;
    const bool differ = local->second != remote->second;
    s.local_hashes.erase(local);
    s.remote_hashes.erase(remote);
    if (differ && !s.out_of_step) {
      s.out_of_step = true;
      log::Write(log::Severity::kAlways,
                 "netplay: OUT OF STEP at frame %u: the two games differ from here (different "
                 "game files, or a setting changed on one PC?)",
                 frame);
      Caption(hold, "The two games no longer match. Restart the session to play together again.",
              8);
    } else if (!differ && !s.out_of_step && (frame + 1) % kHashesKept == 0) {
      log::Write(log::Severity::kInfo, "netplay: in step at frame %u", frame);
    }
    s.out_of_step = s.out_of_step || differ;
    // Starts over because Caption may have let the maps change. The loop still ends, since each
    // compared pair is gone.
    remote = s.remote_hashes.begin();
  }
}

}  // namespace

bool StartIfConfigured() {
  static std::once_flag once;
  std::call_once(once, &StartSession);
  Session& s = EnsureSession();
  // The failure text may still come later: player 1 refusing this build.
  std::lock_guard<std::mutex> hold(s.lock);
  return s.active && s.error_text.empty();
}

void SendInputs(uint32_t frame) {
  Session& s = EnsureSession();
  if (s.partner_gone.load()) return;
  const uint32_t delay = s.input_delay;
  // With frame 96 and delay 4, newest is 100 and recent 85. A partner waiting for 70 gets 70 to
  // 100; one waiting for 20 gets 37 to 100, the 64-pad limit. A partner frame of 0 falls back to
  // the last 16.
  const uint32_t newest = frame + delay;
  const uint32_t partner = s.partner_next_frame;
  const uint32_t recent = newest < 16 ? 1 : newest - 15;
  const uint32_t from = partner != 0 && partner < recent ? partner : recent;
  const uint32_t oldest = newest < kInputsKept ? 1 : newest - (kInputsKept - 1);
  const uint32_t first = std::max({from, delay + 1, oldest});
  std::vector<input::PadTail> pads;
  pads.reserve(newest - first + 1);
  // operator[] adds a zero pad for a frame never filed, so the run has no gaps.
  for (uint32_t f = first; f <= newest; ++f) pads.push_back(s.local_inputs[f]);
  Send(s, BuildInputs(first, frame + 1, pads));
}

void OnFrame(hooks::Redraw redraw) {
  if (!StartIfConfigured()) return;
  Session& s = EnsureSession();
  std::unique_lock<std::mutex> hold(s.lock);
  // Nothing is counted before the partner is there.
  if (!s.connected.load()) return;
  const uint32_t frame = ++s.frame_counter;
  hold.unlock();
  input::PadState pad;
  hooks::GetLockstepFrame().local_pad(&pad);
  hold.lock();
  // Step 1 with a delay of 4 files frame 5. This must precede SendInputs, which sends that frame
  // as its newest.
  s.local_inputs[frame + s.input_delay] = input::TailOf(pad);
  SendInputs(frame);

  const uint32_t next = frame + 1;
  WaitForPartner(s, hold, frame, next, redraw);
  if (s.partner_gone.load() && !s.partner_left_shown) {
    s.partner_left_shown = true;
    Caption(hold, "Your partner has left. Playing on alone.", 5);
  }
  s.pad_frame = next;
  PruneBelow(s.local_inputs, frame, kInputsKept);
  PruneBelow(s.remote_inputs, frame, kInputsKept);

  if (!s.partner_gone.load()) {
    hold.unlock();
    // One slice per step, chained into the running value; unlocked so that other threads can use
    // the session meanwhile.
    g_running_hash = HashGuestMemorySlice(frame, g_running_hash);
    hold.lock();
  }
  // True at frames 59, 119 and so on. The first hash therefore covers 59 slices, later ones 60.
  if (frame % kHashInterval == kHashInterval - 1 && !s.partner_gone.load()) {
    const uint64_t hash = g_running_hash;
    g_running_hash = kHashSeed;
    s.local_hashes[frame] = hash;
    s.recent_hashes.push_back({frame, hash});
    if (s.recent_hashes.size() > kRecentHashes) s.recent_hashes.erase(s.recent_hashes.begin());
    Send(s, BuildStateHashes(s.recent_hashes));
  }
  PruneBelow(s.local_hashes, frame, kHashesKept);
  PruneBelow(s.remote_hashes, frame, kHashesKept);
  // Run every step, since the partner's hash may arrive before or after the local one.
  CompareHashes(s, hold);
}

void PadForPort(input::PadState* out, uint32_t port) {
  *out = input::PadState();
  if (port > 1 || !StartIfConfigured()) return;
  out->present = true;
  // Has to come before the lock: LocalPort takes the same non-recursive mutex through
  // StartIfConfigured and would deadlock.
  const uint32_t local = LocalPort();
  Session& s = EnsureSession();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.pad_frame <= s.input_delay) return;
  const std::map<uint32_t, input::PadTail>* inputs = nullptr;
  if (port == local) {
    inputs = &s.local_inputs;
  } else if (!s.partner_gone.load()) {
    inputs = &s.remote_inputs;
  }
  // The partner's port after the partner has gone: present, but neutral.
  if (inputs == nullptr) return;
  const auto found = inputs->find(s.pad_frame);
  if (found != inputs->end()) *out = input::PadOfTail(found->second);
}

uint32_t LocalPort() {
  if (!StartIfConfigured()) return 0;
  return EnsureSession().is_player1 ? 0 : 1;
}

}  // namespace qv::netplay
