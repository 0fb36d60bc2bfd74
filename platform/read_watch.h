#pragma once
// A watch on the reads of host memory ranges, for a diagnostic mode: the ranges' pages are
// made inaccessible, and each access to one stops in a handler that decodes the instruction,
// notes every byte it reads (a byte written before it is first read is not), opens the pages
// the instruction touches for that one instruction, steps it and closes them again. The
// bytes an access covers are taken from the instruction, not from the fault, because which
// bytes fault first depends on the routine the C library picked for the processor: a copy of
// 64 bytes may fault at its first byte only, or at each of its 16-byte loads. An instruction
// that reads and writes (an add to memory, an exchange) reads first. A repeated string move
// stops after each element, so each element is noted as it is moved. Another thread that
// touches a page in an instruction's window is not seen: a value read again and again is seen
// all the same.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::platform {

struct WatchedRange {
  uint8_t* start;  // on a page boundary
  size_t size;     // a whole number of pages
};

// One run of bytes an instruction read that the run had neither read nor written before, all in
// one range: their offset from the range's start, the range's index and the bytes as they were.
// `where` names the code that read them, the instruction first, then its callers, innermost
// first: "FILE+0xOFFSET" each (the loaded file's path and the offset in it), separated by
// spaces.
struct ReadNote {
  size_t range;
  size_t offset;
  const uint8_t* bytes;
  size_t size;  // at most kMaxNoteBytes; a longer run is noted in pieces
  const char* where;
};
inline constexpr size_t kMaxNoteBytes = 32;

// Called inside the signal handler; it must be safe there.
using ReadReporter = void (*)(const ReadNote& note);

// Starts the watch over the ranges (at most 8, pages that stay accessible and readable and
// writable once the watch is on); false when the watch is already on, a range is not whole
// pages or the pages cannot be protected. The faults that are not the watch's go to the
// handlers that were there before.
bool WatchReads(std::span<const WatchedRange> ranges, ReadReporter reporter);

// Opens every watched page while `paused` and closes them again after, for a host service
// that reads all of memory and is none of the run's reading (a hash of it, a snapshot); the
// reads meanwhile are not noted. Nothing when the watch is off.
void PauseReadWatch(bool paused);

// A host call that hands memory to the kernel, a file's read into it or a write from it: the
// kernel refuses a watched page (EFAULT) where an instruction would fault into the watch, and
// the transfer would come up short. While it lives, the watched pages of [start, start + size)
// are open; a call that `reads` the memory (a write to a file) is noted as an instruction's
// read would be, named by its caller, and one that writes it marks the bytes written. Nothing
// when the watch is off or paused.
class HostAccess {
 public:
  HostAccess(const void* start, size_t size, bool reads);
  ~HostAccess();
  HostAccess(const HostAccess&) = delete;
  HostAccess& operator=(const HostAccess&) = delete;

 private:
  uintptr_t first_ = 0, last_ = 0;  // the pages opened, none when last_ is 0
  int slot_ = -1;
};

// The bytes an access is noted over when the instruction's width cannot be told (it is logged
// once): the widest load, from the faulting address.
inline constexpr size_t kWidestAccess = 64;

}  // namespace qv::platform
