#pragma once
// The image's reads, a diagnostic mode switched on by XBE_IMAGE_READS=<file>: once the image
// is loaded and before its first thread starts, the pages of the image's ranges are watched,
// and every image byte the run reads before it writes it is written to the file the first time
// it is read (each byte an access covers, as the instruction gives it), in lines
// "0xADDRESS BYTES WHERE": the address of a run of such bytes, the bytes it held (up to 32, two
// hexadecimal digits each, in memory order), and the code that read them, the instruction and
// its callers innermost first, each "FILE+0xOFFSET" (the loaded file and the offset in it).
// XBE_IMAGE_READ_RANGES=<from>-<to>,... (hexadecimal guest addresses, at most 8 ranges) narrows the
// watch to those ranges; without it the whole image is watched. XBE_IMAGE_READS_FROM=<seconds> (a
// run under lockstep) starts the watch once the run's clock is there, so that a run's later part is
// traced at the cost of that part alone (a byte written before then reads as the image's). Each
// fault on a watched page costs two signals: the mode is for finding what the image's tables give a
// run, not for play.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::memory {

struct GuestRange {
  uint32_t start, end;  // end is one past the last address
};

// The switch, read once from the environment: XBE_IMAGE_READS set and not empty.
bool ImageReadsOn();

// Parses XBE_IMAGE_READ_RANGES' form: ranges on page boundaries (a start rounded down, an
// end up), in order, none overlapping another; false on any other text.
bool ParseGuestRanges(const std::string& text, std::vector<GuestRange>& out);

// Starts the watch over [image_start, image_end), or the ranges the environment names, at
// once or from the time it names, and logs "image reads: N ranges watched, reads to <file>"
// (or "... to watch from S s ...", then "image reads: watched from S s"); logs the reason and
// gives false when it cannot. The ranges' pages must be committed.
bool WatchImageReads(uint32_t image_start, uint32_t image_end);

// While it lives, the watch is paused (platform::PauseReadWatch): for a service that reads all
// of memory, none of the run's reading. Nothing when the watch is off.
class ImageReadsPause {
 public:
  ImageReadsPause();
  ~ImageReadsPause();
  ImageReadsPause(const ImageReadsPause&) = delete;
  ImageReadsPause& operator=(const ImageReadsPause&) = delete;
};

}  // namespace qv::memory
