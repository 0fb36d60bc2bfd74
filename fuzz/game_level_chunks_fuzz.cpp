// Fuzz target: the game's level chunks of the light list, the camera controller's zones, the
// path list and the texture-effect table, one kind a leading selector byte, each read from
// a memory stream on a fresh game fixture and released by its owner (fuzz/game_readers.h).

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/game_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::ReadBySelector(qv::fuzz::LevelChunkReaders(), std::span<const uint8_t>(data, size));
  return 0;
}
