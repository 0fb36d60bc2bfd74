// Fuzz target: the object table's clip resources read into a fresh table, their
// animations embedded or borrowed by file name, and released with the table's resources
// (fuzz/game_readers.h).

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/game_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::ResourceReader().read(std::span<const uint8_t>(data, size));
  return 0;
}
