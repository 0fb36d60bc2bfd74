#pragma once
// Stamps of the game's writes into resource data, by data address. A stand-in that stamps
// nothing until the stamps are kept.

#include <cstdint>

namespace qv::gpu {

// The game may now change the data of the resource whose header is at `header`.
void NoteResourceWrite(const uint8_t* mem, uint32_t header);

}  // namespace qv::gpu
