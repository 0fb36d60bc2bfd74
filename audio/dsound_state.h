#pragma once
// The DirectSound state every replacement shares: the voices the game's buffers and
// streams became, the finished-packet queue, the per-thread deferred callbacks, the call
// statistics and the one lock over all of it. Made on first use and never destroyed: the
// sound threads outlive main.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/guest_types.h"

namespace qv::dsound {

// Results the library gives the game besides status::kFail (an unknown handle, a buffer
// without data).
constexpr u32 kInvalidCall = 0x88780032;  // a region that does not fit
constexpr u32 kPacketPending = 0x8000000A;
constexpr u32 kPacketAborted = 0x80004004;
constexpr u32 kPacketDone = 0;

constexpr u16 kFormatPcm = 1;
constexpr u16 kFormatXboxAdpcm = 0x69;
constexpr u64 kNoAdpcmBlock = ~u64{0};
constexpr u32 kMaxBins = 8;
constexpr u32 kBinNumbers = 32;
constexpr u32 kAdpcmCacheEntries = 8 * 65;

struct Packet {
  u32 data = 0;
  u32 size = 0;
  u32 completed_size_address = 0;
  u32 status_address = 0;
  u32 context = 0;
  u32 consumed = 0;  // reported when aborted; not raised while the packet waits
};

struct Completion {
  u32 voice = 0;
  u32 callback = 0;
  u32 callback_context = 0;
  u32 packet_context = 0;
  u32 status = 0;
  friend bool operator==(const Completion&, const Completion&) = default;
};

// One buffer or stream of the game, keyed by the guest address of its handle.
struct Voice {
  u32 handle = 0;
  u8 is_stream = 0;
  f32 source_peak = 0;
  f32 output_peak = 0;
  u32 output_target = 0;
  u32 ref_count = 1;
  u16 format_tag = kFormatPcm;
  u16 channels = 1;
  u16 bits_per_sample = 16;
  u16 block_align = 2;
  u32 sample_rate = 48000;
  u32 data = 0;
  u32 buffer_bytes = 0;
  u32 loop_start = 0;
  u32 loop_length = 0;
  u32 play_start = 0;
  u32 play_length = 0;
  u32 own_data = 0;
  u8 playing = 0;
  u8 looping = 0;
  u8 paused = 0;
  u8 held = 0;
  u8 stream_active = 0;
  u8 stream_ending = 0;
  f64 position = 0;
  u32 frequency = 0;
  u32 max_packets = 1;
  u32 callback = 0;
  u32 callback_context = 0;
  std::deque<Packet> packets;
  f32 volume = 1.0f;
  f32 headroom = 1.0f;
  u8 bin_count = 0;
  std::array<u8, kMaxBins> bins{};
  std::array<s32, kBinNumbers> bin_volume{};
  std::vector<f32> rolloff_curve;
  u8 is_3d = 0;
  u8 all_parameters_given = 0;
  u32 mode_3d = 0;
  std::array<f32, 3> position_3d{};
  f32 min_distance = 1.0f;
  f32 max_distance = 1'000'000'000.0f;
  u64 adpcm_block = kNoAdpcmBlock;
  std::array<s16, kAdpcmCacheEntries> adpcm_cache{};
};

struct CallCounts {
  u32 known = 0;
  u32 unknown = 0;
};

// The completions waiting for DoWork or the watchdog; `wake` is waited on with
// StateMutex, under which every completion is queued.
struct Finished {
  std::deque<Completion> entries;
  std::condition_variable wake;
};

// The DirectSound lock. No entry takes it twice and no guest code runs under it.
std::mutex& StateMutex();

// Everything below is guarded by StateMutex, except where said.

// Iterates in ascending handle order.
std::map<u32, Voice>& VoiceMap();
Voice& AddVoice(u32 handle);
Voice* FindVoice(u32 handle);
void EraseVoice(u32 handle);

Finished& FinishedQueue();

// The calling thread's completions collected under the lock, delivered after it (no lock:
// per thread).
std::vector<Completion>& DeferredCallbacks();

// Guest address of the one DirectSound object; 0 until the first DirectSoundCreate.
u32& DirectSoundObject();

std::map<std::string, CallCounts>& CallStats();
// Counts one call of a buffer method when DSOUND_STATS is set.
void CountCall(const char* method, bool found);
// DSOUND_STATS, read once.
bool StatsOn();

// Raised by Play and PlayEx; taken and reset by the statistics report. No lock.
std::atomic<u32>& PlayCount();
// Milliseconds of the last DoWork (lockstep virtual time in lockstep mode). No lock.
std::atomic<s64>& LastDoWork();

// The host steady clock (the performance counter) in nanoseconds.
s64 SteadyNanoseconds();

// The time of DoWork and the watchdog outside lockstep mode: the steady clock and a timed
// wait on a condition variable. Tests install one whose time moves only when they move it.
class WatchdogClock {
 public:
  virtual ~WatchdogClock() = default;
  virtual s64 NowMilliseconds() = 0;
  // Returns once `wake` is notified or the milliseconds have passed; `lock` holds
  // StateMutex, given up while waiting as a condition variable's wait does.
  virtual void Wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                    s64 milliseconds) = 0;
};
WatchdogClock& CurrentWatchdogClock();
// Test hook: set before the first Start; the clock must outlive the threads.
void SetWatchdogClockForTest(WatchdogClock* clock);

// The clock of LastDoWork: lockstep virtual time in lockstep mode, else the watchdog clock;
// in milliseconds.
s64 DoWorkClockMilliseconds();

// Starts mixing on the first call: the host output with its pull, the lockstep mixer in
// lockstep mode and the watchdog. The caller holds StateMutex.
void Start();
bool Started();
// True for the first caller only; the caller holds StateMutex.
bool MarkStarted();
// Test hook: Start only marks the start, so a test drives the mixer and the completions
// itself. Set before the first Start.
void SetMixingThreadsForTest(bool on);

}  // namespace qv::dsound
