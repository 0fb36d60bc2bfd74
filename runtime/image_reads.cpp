/*
 * Records reads of chosen guest pages to a file, one line a read, as set by environment variables.
 * WatchImageReads picks the ranges, checks that their pages are committed, fills g_trace and opens
 * the file, and only then hands the ranges to the platform's read watch. The watch starts at once
 * or, under lockstep, from a timer step when the run's clock reaches the requested time. From then
 * on the watch calls Report, which finds the file and the range starts in g_trace.
 */
#include "runtime/image_reads.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "base/log.h"
#include "platform/read_watch.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/memory.h"

namespace qv::memory {
namespace {

constexpr size_t kMaxRanges = 8;
// A range ends at the start of the space's last page at the latest.
constexpr uint64_t kLastPage = 0x100000000ull - kPageSize;

// Written before the watch starts; read by its reporter.
struct Trace {
  int fd = -1;
  uint32_t starts[kMaxRanges];  // the guest address of each watched range's start
};
Trace g_trace;

// One line, put together without a call that is unsafe in a signal handler.
void Report(const platform::ReadNote& note) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Room for "0x", eight digits, a space, two digits a byte, a space, 1024 characters of `where`
  // and the newline.
  char line[2 + 8 + 1 + 2 * platform::kMaxNoteBytes + 1 + 1024 + 1];
  size_t n = 0;
  const uint32_t address = g_trace.starts[note.range] + static_cast<uint32_t>(note.offset);
  line[n++] = '0';
  line[n++] = 'x';
  for (int shift = 28; shift >= 0; shift -= 4) line[n++] = kDigits[(address >> shift) & 0xF];
  line[n++] = ' ';
  for (size_t i = 0; i < note.size && i < platform::kMaxNoteBytes; ++i) {
    line[n++] = kDigits[note.bytes[i] >> 4];
    line[n++] = kDigits[note.bytes[i] & 0xF];
  }
  line[n++] = ' ';
  // Stops one byte short of the buffer's end, so a long `where` is cut and the newline still fits.
  for (const char* w = note.where; *w != '\0' && n + 1 < sizeof line; ++w) line[n++] = *w;
  line[n++] = '\n';
  // One write a line: the lines of two threads never mix (O_APPEND).
  [[maybe_unused]] const ssize_t written = ::write(g_trace.fd, line, n);
}

bool ParseHex(const std::string& text, uint64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtoull(text.c_str(), &end, 16);
  // The whole text must be digits strtoull accepts; a number too large for 64 bits comes back as
  // the maximum and fails the bound.
  return end != nullptr && *end == '\0' && out <= 0x100000000ull;
}

bool StartWatch(const std::vector<platform::WatchedRange>& watched, double seconds) {
  if (!platform::WatchReads(watched, Report)) {
    log::Write(log::Severity::kError, "image reads: the watch cannot start");
    return false;
  }
  if (seconds > 0) log::Write(log::Severity::kAlways, "image reads: watched from %.3f s", seconds);
  return true;
}

}  // namespace

bool ImageReadsOn() {
  // The variable is read on the first call only, so later changes to the environment have no
  // effect.
  static const bool on = [] {
    const char* value = std::getenv("XBE_IMAGE_READS");
    return value != nullptr && *value != '\0';
  }();
  return on;
}

bool ParseGuestRanges(const std::string& text, std::vector<GuestRange>& out) {
  out.clear();
  size_t at = 0;
  // `<=` lets a trailing comma yield one more, empty item, which has no dash and fails the whole
  // list.
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, comma - at);
    const size_t dash = item.find('-');
    uint64_t start = 0, end = 0;
    if (dash == std::string::npos || !ParseHex(item.substr(0, dash), start) ||
        !ParseHex(item.substr(dash + 1), end)) {
      return false;
    }
    // Widens the range to whole pages: with 4 KB pages, 10010-11001 becomes 0x10000 to 0x12000.
    start &= ~uint64_t{kPageSize - 1};
    end = (end + kPageSize - 1) & ~uint64_t{kPageSize - 1};
    // Tested after rounding, so ranges must ascend and may touch but not share a page. The bound
    // on the end also keeps both values within 32 bits.
    if (end <= start || end > kLastPage || (!out.empty() && start < out.back().end)) return false;
    out.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end)});
    at = comma + 1;
  }
  return !out.empty() && out.size() <= kMaxRanges;
}

bool WatchImageReads(uint32_t image_start, uint32_t image_end) {
  const char* path = std::getenv("XBE_IMAGE_READS");
  const char* named = std::getenv("XBE_IMAGE_READ_RANGES");
  std::vector<GuestRange> ranges;
  if (named != nullptr && *named != '\0') {
    if (!ParseGuestRanges(named, ranges)) {
      log::Write(log::Severity::kError,
                 "image reads: XBE_IMAGE_READ_RANGES=%s is no list of ranges", named);
      return false;
    }
  } else {
    ranges.push_back(
        {image_start & ~(kPageSize - 1), (image_end + kPageSize - 1) & ~(kPageSize - 1)});
  }
  std::vector<platform::WatchedRange> watched;
  for (const GuestRange& r : ranges) {
    // The `!=` test relies on both ends being page-aligned.
    for (uint32_t page = r.start; page != r.end; page += kPageSize) {
      if (!IsCommitted(page)) {
        log::Write(log::Severity::kError, "image reads: %08X is not committed", page);
        return false;
      }
    }
    // Stored at the index the range is about to take in `watched`, the number Report receives as
    // note.range.
    g_trace.starts[watched.size()] = r.start;
    watched.push_back({Base() + r.start, size_t{r.end} - r.start});
  }
  g_trace.fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (g_trace.fd < 0) {
    log::Write(log::Severity::kError, "image reads: cannot write %s", path);
    return false;
  }
  const char* from = std::getenv("XBE_IMAGE_READS_FROM");
  if (from != nullptr && *from != '\0') {
    char* end = nullptr;
    const double seconds = std::strtod(from, &end);
    // Written as a negated `>=` so that NaN is refused too.
    if (end == nullptr || *end != '\0' || !(seconds >= 0) || !kernel::LockstepMode()) {
      log::Write(log::Severity::kError,
                 "image reads: XBE_IMAGE_READS_FROM=%s is no time of a run under lockstep", from);
      return false;
    }
    // The first time the run's clock is there, on the thread that moves it.
    const auto at = static_cast<int64_t>(seconds * 1e9);
    // Shared, so that clearing the list in the step is seen by every copy of it.
    auto pending = std::make_shared<std::vector<platform::WatchedRange>>(std::move(watched));
    kernel::LockstepAddTimerStep([at, pending, seconds](int64_t now) {
      // The clock counts nanoseconds: 2.5 seconds wait for 2500000000. An empty list means the
      // start was already tried; a failed start is logged and not repeated.
      if (pending->empty() || now < at) return;
      StartWatch(*pending, seconds);
      pending->clear();
    });
    log::Write(log::Severity::kAlways, "image reads: %zu ranges to watch from %.3f s, reads to %s",
               ranges.size(), seconds, path);
    return true;
  }
  if (!StartWatch(watched, 0)) return false;
  log::Write(log::Severity::kAlways, "image reads: %zu ranges watched, reads to %s", ranges.size(),
             path);
  return true;
}

// The pause lasts as long as the object, so leaving the scope by any path, an early return
// included, ends it.
ImageReadsPause::ImageReadsPause() {
  platform::PauseReadWatch(true);
}

ImageReadsPause::~ImageReadsPause() {
  platform::PauseReadWatch(false);
}

}  // namespace qv::memory
