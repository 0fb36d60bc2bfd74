#pragma once
// What the game's present publishes for the rest of the program (the recent frame
// times), the schedule of timed frame captures, the BMP writer for those captures and
// the screenshots at chosen presented frames for automated tests.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/hooks/frame_info.h"

namespace qv::gpu {

inline constexpr uint32_t kFrameTimeSlots = 4096;
inline constexpr uint32_t kMaxCaptures = 300;

// Milliseconds of the most recent presented frames (at most 4096), oldest
// first; empty before the second presented frame. Any thread.
std::vector<float> FrameTimes();

// The swap, under the device lock: one more frame time; the test screenshots due now.
void RecordFrameTime();
void TestScreenshot();

// The steady clock in seconds.
double NowSeconds();
bool CapturesAllowed();
// Whether the frame being presented is to be captured (XBE_CAPTURE_EVERY,
// XBE_CAPTURE_START and XBE_CAPTURE_END, read at the first call).
bool CaptureDue();
// At a present with no capture running: whether one starts now, for the capture request
// (taken; null: none) or the schedule, while captures are allowed.
bool CaptureStartsNow(std::atomic<bool>* request);

// A 32-bit picture, 4 bytes a pixel, top row first. Nothing is written when the
// file cannot be opened.
void WriteBmp(const std::filesystem::path& path, uint32_t width, uint32_t height,
              const uint8_t* pixels);

// The frame numbers of an XBE_SHOT_FRAMES text.
std::vector<uint64_t> ParseShotFrames(const char* text);

// Test hooks: the clock every routine here reads (nanoseconds; null restores the
// steady clock), and an empty frame-time ring.
void SetFrameClockForTest(int64_t (*now_ns)());
void ResetFrameTimesForTest();

}  // namespace qv::gpu
