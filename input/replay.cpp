/*
 * Records port 0's pad or plays it back, keyed by a running count of reads. The first use picks
 * the mode from the environment in OpenLocked; after that, Step handles one read at a time, either
 * writing a line when the pad changes or looking up the last change at or before that read. Both
 * modes hash one slice of guest memory per read, and after 60 reads a recording stores the hash
 * while playback compares it. One mutex guards the state they share.
 */
#include "input/replay.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "base/log.h"
#include "netplay/lockstep_hash.h"
#include "runtime/dispatch.h"

namespace qv::replay {
namespace {

constexpr uint64_t kGroup = 60;
// fgets keeps room for the terminating zero.
constexpr int kPieceSize = 256;

struct ReplayState {
  std::mutex mutex;
  bool opened = false;
  std::FILE* record = nullptr;
  // Keyed by read number; an entry holds until the next key, so only changes are stored.
  std::map<uint64_t, input::PadState> presses;
  std::map<uint64_t, uint64_t> checks;
  bool playing = false;
  bool diverged = false;
  uint64_t reads = 0;
  uint64_t hash = netplay::kHashSeed;
  // Empty until the first line, so read 0 is written whatever the pad holds.
  std::optional<input::PadState> last_written;
};

ReplayState& State() {
  static auto* state = new ReplayState();
  return *state;
}

std::atomic<bool> g_force_lockstep{false};

bool LockstepCapable() {
  return g_force_lockstep.load() || dispatch::ImageLockstepCapable();
}

void ParseLine(ReplayState& s, const char* line) {
  unsigned long long n = 0;
  unsigned long long hash = 0;
  // A space in a sscanf format also matches no space at all, so strstr insists on the real
  // separators.
  if (std::sscanf(line, "%llu H %llx", &n, &hash) == 2 && std::strstr(line, " H ") != nullptr) {
    s.checks[n] = hash;
    return;
  }
  char kind = 0;
  unsigned buttons = 0;
  unsigned a[8] = {};
  int axes[4] = {};
  // All 15 fields must parse: read number, kind, buttons, eight analog values and four axes. A
  // line cut short is dropped whole.
  if (std::sscanf(line, "%llu %c %x %u %u %u %u %u %u %u %u %d %d %d %d", &n, &kind, &buttons,
                  &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &axes[0], &axes[1],
                  &axes[2], &axes[3]) != 15 ||
      kind != 'P')
    return;
  input::PadState pad;
  pad.present = true;
  pad.buttons = static_cast<uint16_t>(buttons);
  for (int i = 0; i < 8; ++i) pad.analog[i] = static_cast<uint8_t>(a[i]);
  pad.left_x = static_cast<int16_t>(axes[0]);
  pad.left_y = static_cast<int16_t>(axes[1]);
  pad.right_x = static_cast<int16_t>(axes[2]);
  pad.right_y = static_cast<int16_t>(axes[3]);
  s.presses[n] = pad;
}

void Play(ReplayState& s, const char* path) {
  std::FILE* file = std::fopen(path, "r");
  char line[kPieceSize];
  unsigned version = 0;
  unsigned long long id = 0;
  if (file == nullptr || std::fgets(line, sizeof line, file) == nullptr ||
      std::sscanf(line, "veskara-replay %u %llx", &version, &id) != 2 || version != 1) {
    if (file != nullptr) std::fclose(file);
    log::Write(log::Severity::kAlways, "replay: %s can't be read, playing without it", path);
    return;
  }
  const uint64_t ours = netplay::BuildId();
  // A differing id is only a warning; playback goes on and the checks tell whether the game
  // diverges.
  if (id != ours) {
    log::Write(log::Severity::kAlways,
               "replay: recorded with another build (%016llx, this is %016llx); it may go its "
               "own way",
               id, static_cast<unsigned long long>(ours));
  }
  while (std::fgets(line, sizeof line, file) != nullptr) ParseLine(s, line);
  std::fclose(file);
  s.playing = true;
  log::Write(log::Severity::kAlways, "replay: playing %s, %zu pad changes, %zu checks", path,
             s.presses.size(), s.checks.size());
}

void Record(ReplayState& s, const char* path) {
  s.record = std::fopen(path, "w");
  if (s.record == nullptr) {
    log::Write(log::Severity::kAlways, "replay: can't write %s, not recording", path);
    return;
  }
  std::fprintf(s.record, "veskara-replay 1 %016llx\n",
               static_cast<unsigned long long>(netplay::BuildId()));
  log::Write(log::Severity::kAlways, "replay: recording the controller to %s", path);
}

void OpenLocked(ReplayState& s) {
  if (s.opened) return;
  // Set before anything can fail, so a bad path or image is reported once and not tried again on
  // each read. The caller holds the mutex.
  s.opened = true;
  if (s.record != nullptr) std::fclose(s.record);
  s.record = nullptr;
  s.presses.clear();
  s.checks.clear();
  s.playing = false;
  s.diverged = false;
  s.reads = 0;
  s.hash = netplay::kHashSeed;
  s.last_written.reset();
  const char* play = std::getenv("XBE_PAD_REPLAY");
  // Playback wins when both variables are set.
  const char* record = play == nullptr ? std::getenv("XBE_PAD_RECORD") : nullptr;
  if (play == nullptr && record == nullptr) return;
  if (!LockstepCapable()) {
    log::Write(log::Severity::kAlways,
               "replay: this game isn't built for lockstep (only Thornvale's is, for online "
               "co-op), so it can't record or replay the same way twice; ignored");
    return;
  }
  if (play != nullptr) {
    Play(s, play);
  } else {
    Record(s, record);
  }
}

// Leaves out present, which Step has set in both pads before it compares them and which the file
// doesn't hold.
bool SamePad(const input::PadState& a, const input::PadState& b) {
  return a.buttons == b.buttons && a.analog == b.analog && a.left_x == b.left_x &&
         a.left_y == b.left_y && a.right_x == b.right_x && a.right_y == b.right_y;
}

}  // namespace

void Open() {
  ReplayState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  OpenLocked(s);
}

bool Active() {
  ReplayState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  OpenLocked(s);
  return s.playing || s.record != nullptr;
}

void Step(input::PadState* pad) {
  ReplayState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  OpenLocked(s);
  const bool recording = s.record != nullptr;
  if (!recording && !s.playing) return;
  // Both modes number the reads from 0 after the set-up; an extra or skipped Step call would shift
  // the later presses and checks.
  const uint64_t n = s.reads++;
  if (recording) {
    pad->present = true;
    if (!s.last_written || !SamePad(*pad, *s.last_written)) {
      std::fprintf(s.record, "%llu P %x %u %u %u %u %u %u %u %u %d %d %d %d\n",
                   static_cast<unsigned long long>(n), pad->buttons, pad->analog[0], pad->analog[1],
                   pad->analog[2], pad->analog[3], pad->analog[4], pad->analog[5], pad->analog[6],
                   pad->analog[7], pad->left_x, pad->left_y, pad->right_x, pad->right_y);
      s.last_written = *pad;
    }
  } else {
    // upper_bound gives the first change after n, so the one before it applies. With changes at 0
    // and 3, read 2 gets the entry of 0 and read 3 its own.
    auto at = s.presses.upper_bound(n);
    *pad = at == s.presses.begin() ? input::PadState() : std::prev(at)->second;
    // True for a single read, the one after the last change; that last state is then held from
    // there on.
    if (at == s.presses.end() && !s.presses.empty() && n == s.presses.rbegin()->first + 1) {
      log::Write(log::Severity::kAlways, "replay: last recorded press reached (read %llu)",
                 static_cast<unsigned long long>(n));
    }
  }
  s.hash = netplay::HashGuestMemorySlice(static_cast<uint32_t>(n % kGroup), s.hash);
  // Reads 59, 119 and so on close a group, once slices 0 to 59 have each been hashed.
  if (n % kGroup != kGroup - 1) return;
  if (recording) {
    std::fprintf(s.record, "%llu H %016llx\n", static_cast<unsigned long long>(n),
                 static_cast<unsigned long long>(s.hash));
    // Flushed per group, so a crash loses at most the lines since the last check.
    std::fflush(s.record);
  } else if (!s.diverged) {
    auto check = s.checks.find(n);
    if (check != s.checks.end() && check->second != s.hash) {
      s.diverged = true;
      log::Write(log::Severity::kAlways,
                 "replay: the game went its own way by read %llu (about %.0f s in): not the "
                 "same build, settings or saves",
                 static_cast<unsigned long long>(n), static_cast<double>(n) / 60.0);
    }
  }
  // Each group starts from the seed, so its hash doesn't build on those of earlier groups.
  s.hash = netplay::kHashSeed;
}

// Looked at only during the set-up, so it has to be called before the first use, or before the
// next use after a reset.
void ForceLockstepCapableForTest(bool on) {
  g_force_lockstep.store(on);
}

void ResetForTest() {
  ReplayState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.record != nullptr) std::fclose(s.record);
  s.record = nullptr;
  s.opened = false;
}

}  // namespace qv::replay
