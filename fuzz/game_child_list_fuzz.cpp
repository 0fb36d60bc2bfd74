// Fuzz target: the game's child-list chunk with its bodies, movers, key tables, motions,
// trigger elements and action items, read from a memory stream on a fresh child-list
// fixture and freed by the list (fuzz/game_readers.h).

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/game_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::fuzz::ChildListReader().read(std::span<const uint8_t>(data, size));
  return 0;
}
