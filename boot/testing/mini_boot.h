#pragma once
// A boot for tests that takes the boot's steps in the order the kernel relies on:
// reserve the space, commit and load the image, fill the kernel data, build the
// dispatcher, resolve the kernel imports, make the main thread, set up the gate, start.

#include <cstdint>

#include "runtime/dispatch.h"

namespace qv::testing {

// `load` writes the image's contents into its committed range. True when the main thread
// was started on the image's entry.
bool MiniBoot(const dispatch::Image& image, void (*load)(uint8_t* mem), uint32_t stack_size,
              uint32_t tls_size);

}  // namespace qv::testing
