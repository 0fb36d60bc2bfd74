// Fuzz target: the PACK archive layer over an archive file of arbitrary bytes, mounted and,
// when the mount takes it, every entry opened, read, sought and read by lines through the
// engine's file functions, then unmounted (fuzz/game_readers.h).

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/game_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::PackReader().read(std::span<const uint8_t>(data, size));
  return 0;
}
