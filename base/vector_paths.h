#pragma once
// Which of the optional wide-vector paths of the hot loops (texel conversion, block
// decoding) may run on this PC. They are built with compiler target attributes, not for
// the build machine, and chosen at run time from what the processor offers. With
// XBE_PLAIN_LOOPS set, read once, only the plain loops run: the reference the wide paths
// are compared with.

#include <cstddef>

namespace qv::vector_paths {

// Outputs of this many bytes or more are written past the caches by the loops that can.
// Smaller ones fit the last-level cache of the PCs the program runs on, where the caller
// reads them again at once (the upload copy): a store past the caches would cost a trip to
// memory there, and on some processors more than the conversion itself.
constexpr size_t kStreamBytes = size_t{16} << 20;

enum class Level { kPlain, kTiled, kAvx2, kAvx512 };

// The widest path allowed: kPlain under the switch, else kAvx512 where the processor has
// AVX-512 F and BW, else kAvx2 where it has AVX2, else kTiled (plain C++ working a tile at
// a time). A path may use any narrower one.
Level Allowed();

// Test hook: the level Allowed() gives from now on; Reset goes back to the detected one.
void SetForTest(Level level);
void ResetForTest();

}  // namespace qv::vector_paths
