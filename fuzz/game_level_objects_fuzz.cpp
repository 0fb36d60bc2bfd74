// Fuzz target: the game's level chunks of the billboards and of the simulated bodies, one
// kind a leading selector byte, each read from a memory stream on a fresh fixture and
// destroyed again (fuzz/game_readers.h).

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/game_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::ReadBySelector(qv::fuzz::LevelObjectReaders(), std::span<const uint8_t>(data, size));
  return 0;
}
