#pragma once
// Binds the image's kernel thunk table to the export table: each import by ordinal
// becomes the data export's guest address or the function export's pseudo-address.

#include <cstdint>

namespace qv::boot {

// Rewrites every entry of the thunk table at `thunk_table` up to its 0 entry (and no
// further than `image_end`), warning about each ordinal without an implementation.
// Returns how many were missing.
uint32_t ResolveKernelImports(uint8_t* mem, uint32_t thunk_table, uint32_t image_end);

}  // namespace qv::boot
