// What the present does for diagnosis and for texture-pack authors: the texture sweep, the
// frame capture it starts and finishes, the small pictures of the last ten seconds that a
// diagnostic snapshot writes out, and the texture-pack comparison pair.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/settings/settings.h"
#include "gpu/core/frame_stats.h"
#include "gpu/core/screen_picture_names.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d12/shell_services.h"
#include "gpu/d3d12/texture_sweep.h"
#include "gpu/up/image_writer.h"

namespace qv::gpu {
namespace {

// Counted in nanoseconds, so this is three seconds from the start of one sweep to the start of the
// next.
constexpr uint64_t kSweepEveryNs = 3000000000;
constexpr uint64_t kHistoryEveryMs = 500;
constexpr uint32_t kHistoryLines = 360;
// At one picture per 500 ms, twenty pictures reach back ten seconds.
constexpr size_t kHistoryPictures = 20;

// Read once.
bool TextureSweepAsked() {
  // Only the presence of the variable counts, so a value of 0 turns the sweep on as well. A change
  // after the first call has no effect.
  static const bool set = std::getenv("XBE_TEXTURE_SWEEP") != nullptr;
  return set;
}

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

uint64_t D3D12Backend::PictureTick() const {
  return picture_tick_for_test_ != nullptr ? picture_tick_for_test_() : GetTickCount64();
}

// Needs both the environment switch and the dump setting. The clock is taken before the scan, so
// the time a sweep takes counts towards the three seconds.
void D3D12Backend::SweepTextures() {
  if (!TextureSweepAsked() || !settings::Get().textures_dump) return;
  const uint64_t now = sweep_clock_for_test_ != nullptr ? sweep_clock_for_test_() : SteadyNs();
  // swept_ lets the first sweep run whatever the clock says. After it, a sweep begun at 1000 ms
  // blocks one at 3999 ms and allows one at 4000 ms.
  if (swept_ && now - last_sweep_ns_ < kSweepEveryNs) return;
  swept_ = true;
  last_sweep_ns_ = now;
  uint64_t seen = 0, saved = 0;
  TextureSweep sweep(*this, &seen, &saved);
  sweep.ScanRange(0x10000, 0x7FFE0000);
  sweep.ScanRange(0x80000000, 0x84000000);
  sweep.ScanRange(0xB0000000, 0xC0000000);
  previous_sightings_ = sweep.TakeSightings();
  const uint64_t end = sweep_clock_for_test_ != nullptr ? sweep_clock_for_test_() : SteadyNs();
  log::Write(log::Severity::kAlways,
             "texture sweep: %u textures in memory, %u newly saved (%zu saved in all), %.0f ms",
             static_cast<unsigned>(seen), static_cast<unsigned>(saved), dumped_.size(),
             static_cast<double>(end - now) / 1e6);
}

// A capture runs from one present to the next: the first call begins it, the following call
// finishes it and returns. A request made meanwhile is therefore looked at one present later at
// the earliest.
void D3D12Backend::CaptureAtPresent(const PresentInfo* info) {
  if (Capturing()) {
    FinishCapture(info);
    return;
  }
  const D3D12ShellServices& shell = D3D12Services();
  if (!CaptureStartsNow(shell.capture_request) || shell.new_capture_folder == nullptr) return;
  const std::filesystem::path folder = shell.new_capture_folder();
  // Without a folder of its own, frame.txt would land wherever the program runs.
  if (folder.empty()) return;
  BeginCapture(folder);
}

void D3D12Backend::FinishCapture(const PresentInfo* info) {
  DumpCaptureTargets(false, 0);
  if (info != nullptr && info->surface != 0) {
    const TargetLookup lookup = FindTarget(*info, false);
    if (lookup.target != nullptr) {
      // Marks the target as used at this ring step, which keeps IdleForAWhile from counting it as
      // unused.
      last_use_[lookup.address] = frame_ring_;
      DumpTargetAs(*lookup.target, "final", lookup.target->guest_width, lookup.target->guest_height,
                   1.0f);
    }
  }
  for (CapturedTexture& texture : capture_.textures) {
    uint32_t state = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    DumpSource source;
    source.resource = texture.texture.Get();
    source.state = &state;
    source.format = texture.format;
    source.width = texture.width;
    source.height = texture.height;
    char name[32];
    // The address is padded to eight hex digits: 0x1A2B3C gives tex_001A2B3C.
    std::snprintf(name, sizeof name, "tex_%08X", texture.address);
    DumpPicture(source, name);
  }
  EndCapture();
  // The frame's work may still read a texture whose cache entry went meanwhile.
  for (CapturedTexture& texture : capture_.textures) {
    KeepAlive(Com<IUnknown>(std::move(texture.texture)));
  }
  capture_.textures.clear();
  capture_.texture_addresses.clear();
  // The folder is still read here, so EndCapture has to leave it in place.
  log::Write(log::Severity::kInfo, "d3d12: frame captured to %s", Utf8(capture_.folder).c_str());
}

void D3D12Backend::TakeScreenPictures(Target& target) {
  const D3D12ShellServices& shell = D3D12Services();
  // 7.1. Either request gives one screenshot.
  const bool screenshot = ShellTakeRequest(shell.screenshot_request);
  // Both requests are taken before either is tested. Taking them inside the condition would leave
  // the second one set whenever the first was, and the next present would save another screenshot.
  const bool snapshot = ShellTakeRequest(shell.snapshot_request);
  if (screenshot || snapshot) SaveScreenshot(target, "");
  // 7.2.
  if (shell.take_pictures_folder != nullptr) {
    const std::filesystem::path folder = shell.take_pictures_folder();
    // This runs before the current frame joins the history, so the newest picture written comes
    // from an earlier present.
    if (!folder.empty()) WriteSnapshotPictures(folder);
  }
  // 7.3.
  KeepHistoryPicture(target);
  // 7.4. The game draws the frame between the pair's presents with the other texture choice.
  comparison_.AtPresent(shell.comparison_request, shell.texture_packs_off,
                        [&](const std::string& suffix) { SaveScreenshot(target, suffix); });
}

void D3D12Backend::KeepHistoryPicture(Target& target) {
  const uint64_t now = PictureTick();
  if (now - last_history_tick_ < kHistoryEveryMs) return;
  // Set before the copy is tried, so a failed copy waits out the full interval too.
  last_history_tick_ = now;
  HistoryPicture entry;
  MakePictureCopy(target, &entry.picture, kHistoryLines, &entry.width, &entry.height);
  if (!entry.picture) return;
  entry.tick = now;
  history_.push_back(std::move(entry));
  while (history_.size() > kHistoryPictures) {
    // The GPU may still have work recorded that uses the dropped picture, so its reference is
    // handed on instead of released.
    KeepAlive(Com<IUnknown>(std::move(history_.front().picture)));
    history_.pop_front();
  }
}

void D3D12Backend::WriteSnapshotPictures(const std::filesystem::path& folder) {
  const uint64_t now = PictureTick();
  int written = 0;
  for (const HistoryPicture& entry : history_) {
    std::vector<uint8_t> pixels;
    if (!ReadPicture(entry.picture.Get(), entry.width, entry.height, &pixels)) continue;
    OpaqueRgbaFromBgra(pixels);
    // Counts just the pictures that could be read, so the numbers in the file names have no gaps.
    ++written;
    // Milliseconds to seconds: an entry of tick 1500 written at tick 11500 gives 10.0.
    const double before = static_cast<double>(now - entry.tick) / 1000.0;
    QueueImageWrite(folder / SnapshotPictureName(written, before), entry.width, entry.height,
                    std::move(pixels));
  }
  // Two pictures make a second, rounded up: 5 or 6 entries give 3, 20 give 10. The seconds come
  // from the whole history, the picture count from those that were read.
  log::Write(log::Severity::kAlways,
             "snapshot: the last %d seconds as %d small pictures (before_*.png)",
             static_cast<int>((history_.size() + 1) / 2), written);
}

}  // namespace qv::gpu
