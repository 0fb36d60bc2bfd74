/*
 * Times the presented frames, decides which of them are captured, writes captures as BMP and
 * requests screenshots at listed frames. Every time comes from NowNs through one replaceable
 * clock, so a test can drive both the frame ring and the capture schedule. The ring is shared
 * between threads under its mutex, while the schedule and the presented-frame counter have no lock
 * and rely on a single caller at a time. The environment is read once, at the first use of the
 * schedule or the screenshot list.
 */
#include "gpu/core/frame_stats.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "base/hooks/pad_input.h"
#include "base/log.h"

namespace qv::gpu {
namespace {

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Atomic because a test may swap the clock while another thread reads it.
std::atomic<int64_t (*)()> clock_ns{&SteadyNs};

int64_t NowNs() {
  return clock_ns.load()();
}

// Written by the game thread's swap, read by the snapshot code on another thread.
struct FrameRing {
  std::mutex mutex;
  std::array<float, kFrameTimeSlots> times{};
  // Counts all the times recorded, not those held; taken modulo the slot count it gives the next
  // slot to write.
  uint32_t count = 0;
  int64_t previous_ns = 0;
  // A flag of its own, since 0 is a valid clock reading and cannot stand for "none yet".
  bool has_previous = false;
};

FrameRing& Ring() {
  // Never deleted, so a thread still running during exit does not meet a destroyed mutex.
  static FrameRing* ring = new FrameRing;
  return *ring;
}

double EnvSeconds(const char* name, double fallback) {
  const char* text = std::getenv(name);
  // The fallback serves only an unset variable; text that is no number gives 0.
  return text != nullptr ? std::strtod(text, nullptr) : fallback;
}

// Only the presenting thread uses the schedule.
struct CaptureSchedule {
  bool on = false;
  double every = 0.0;
  double end = 1e30;
  double origin = 0.0;
  double next = 0.0;
  uint32_t taken = 0;
};

CaptureSchedule& Schedule() {
  static CaptureSchedule* schedule = [] {
    auto* s = new CaptureSchedule;
    s->on = std::getenv("XBE_CAPTURE_EVERY") != nullptr;
    s->every = EnvSeconds("XBE_CAPTURE_EVERY", 0.0);
    s->next = EnvSeconds("XBE_CAPTURE_START", 0.0);
    s->end = EnvSeconds("XBE_CAPTURE_END", 1e30);
    // Schedule times count from here, the first CaptureDue that gets this far, not from the
    // program's start.
    s->origin = NowSeconds();
    return s;
  }();
  return *schedule;
}

void PutU16(std::array<uint8_t, 54>& header, size_t at, uint32_t value) {
  header[at] = static_cast<uint8_t>(value);
  header[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::array<uint8_t, 54>& header, size_t at, uint32_t value) {
  PutU16(header, at, value);
  PutU16(header, at + 2, value >> 16);
}

}  // namespace

std::vector<float> FrameTimes() {
  FrameRing& ring = Ring();
  std::lock_guard lock(ring.mutex);
  const uint32_t n = ring.count < kFrameTimeSlots ? ring.count : kFrameTimeSlots;
  std::vector<float> times;
  times.reserve(n);
  // With count 5000, k runs from 904 to 4999: slots 904 to 4095, then 0 to 903, which is oldest
  // first.
  for (uint32_t k = ring.count - n; k != ring.count; ++k)
    times.push_back(ring.times[k % kFrameTimeSlots]);
  return times;
}

void RecordFrameTime() {
  // Read before the lock, so that waiting for a reader does not lengthen the frame.
  const int64_t now = NowNs();
  FrameRing& ring = Ring();
  std::lock_guard lock(ring.mutex);
  if (ring.has_previous) {
    ring.times[ring.count % kFrameTimeSlots] =
        static_cast<float>(static_cast<double>(now - ring.previous_ns) / 1e6);
    ++ring.count;
  }
  ring.previous_ns = now;
  ring.has_previous = true;
}

double NowSeconds() {
  return static_cast<double>(NowNs()) / 1e9;
}

bool CapturesAllowed() {
  return true;
}

bool CaptureStartsNow(std::atomic<bool>* request) {
  if (!CapturesAllowed()) return false;
  // A taken request short-circuits the schedule, so it neither uses up one of the scheduled
  // captures nor moves the next due time.
  return (request != nullptr && request->exchange(false)) || CaptureDue();
}

bool CaptureDue() {
  CaptureSchedule& s = Schedule();
  if (!s.on) return false;
  const double t = NowSeconds() - s.origin;
  if (t < s.next) return false;
  if (t > s.end || s.taken >= kMaxCaptures) return false;
  // Counted from this present, not from the due time, so a long stall gives one capture and not a
  // burst: due at 2.0, taken at 2.1, every 0.5 makes the next 2.6.
  s.next = t + s.every;
  ++s.taken;
  return true;
}

void WriteBmp(const std::filesystem::path& path, uint32_t width, uint32_t height,
              const uint8_t* pixels) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  // 64-bit so that a picture too large for the format's u32 fields is cut, not wrapped
  // into a short pixel count.
  const uint64_t wide_bytes = uint64_t{width} * height * 4;
  const uint32_t pixel_bytes =
      wide_bytes > UINT32_MAX - 54 ? UINT32_MAX - 54 : static_cast<uint32_t>(wide_bytes);
  std::array<uint8_t, 54> header{};
  header[0] = 'B';
  header[1] = 'M';
  PutU32(header, 2, pixel_bytes + 54);
  PutU32(header, 10, 54);
  PutU32(header, 14, 40);
  PutU32(header, 18, width);
  // A negative height marks the rows as top first: 2 is stored as 0xFFFFFFFE, which is -2.
  PutU32(header, 22, 0u - height);
  PutU16(header, 26, 1);
  PutU16(header, 28, 32);
  PutU32(header, 34, pixel_bytes);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  if (pixel_bytes != 0) out.write(reinterpret_cast<const char*>(pixels), pixel_bytes);
}

std::vector<uint64_t> ParseShotFrames(const char* text) {
  std::vector<uint64_t> frames;
  if (text == nullptr) return frames;
  const char* at = text;
  while (*at != '\0') {
    while (*at == ' ' || *at == '\t') ++at;
    // Anything but a digit here ends the list, so "1,,2" yields only 1.
    if (*at < '0' || *at > '9') break;
    uint64_t value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
      // Saturates rather than wrapping into a small frame number.
      const uint64_t digit = static_cast<uint64_t>(*at - '0');
      value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    frames.push_back(value);
    if (*at == '\0') break;
    ++at;  // one separator of any kind
  }
  return frames;
}

void TestScreenshot() {
  static const std::vector<uint64_t>* frames = [] {
    auto* list = new std::vector<uint64_t>(ParseShotFrames(std::getenv("XBE_SHOT_FRAMES")));
    if (!list->empty()) {
      log::Write(log::Severity::kAlways,
                 "test: screenshots at presented frames (XBE_SHOT_FRAMES), %zu of them",
                 list->size());
    }
    return list;
  }();
  static uint64_t presented = 0;
  if (frames->empty()) return;
  ++presented;
  for (uint64_t frame : *frames) {
    // No early exit: the list need not be sorted, and a frame listed twice is requested twice.
    if (frame != presented) continue;
    hooks::RequestScreenshot();
    log::Write(log::Severity::kAlways, "test: screenshot at presented frame %llu",
               static_cast<unsigned long long>(presented));
  }
}

void SetFrameClockForTest(int64_t (*now_ns)()) {
  clock_ns.store(now_ns != nullptr ? now_ns : &SteadyNs);
}

void ResetFrameTimesForTest() {
  FrameRing& ring = Ring();
  std::lock_guard lock(ring.mutex);
  // The old times stay in the array but are out of reach while count is 0.
  ring.count = 0;
  ring.has_previous = false;
  ring.previous_ns = 0;
}

}  // namespace qv::gpu
