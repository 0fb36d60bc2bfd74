#pragma once
// A watch on the reads of host memory ranges, for a diagnostic mode: the ranges' pages are
// made inaccessible, and each access to one stops in a handler that notes the address read
// (an address written before it is first read is not), opens the page for the one
// instruction, steps it and closes the page again. Each address is reported once, with the
// bytes it held, as the run reads it. A load wider than a byte is noted at its first byte.
// Another thread that touches the page in that instruction's window is not seen: a value
// read again and again is seen all the same.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::platform {

struct WatchedRange {
  uint8_t* start;  // on a page boundary
  size_t size;     // a whole number of pages
};

// Called inside the signal handler the first time an address is read, with its offset from
// the range's start, the range's index and up to 8 of the bytes it held (as far as its
// page's end); it must be safe there.
using ReadReporter = void (*)(size_t range, size_t offset, const uint8_t* bytes, size_t size);

// Starts the watch over the ranges (at most 8, pages that stay accessible and readable and
// writable once the watch is on); false when the watch is already on, a range is not whole
// pages or the pages cannot be protected. The faults that are not the watch's go to the
// handlers that were there before.
bool WatchReads(std::span<const WatchedRange> ranges, ReadReporter reporter);

// Opens every watched page while `paused` and closes them again after, for a host service
// that reads all of memory and is none of the run's reading (a hash of it, a snapshot); the
// reads meanwhile are not noted. Nothing when the watch is off.
void PauseReadWatch(bool paused);

}  // namespace qv::platform
