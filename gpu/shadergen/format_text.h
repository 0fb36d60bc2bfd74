#pragma once
// The formatter every shader-text routine builds its pieces with: one statement, operand
// or declaration line at a time, never a whole text.

#include <cstddef>
#include <string>

namespace qv::gpu {

// The largest result; longer results are cut.
constexpr size_t kFormatTextLimit = 1023;

// printf-style into a buffer of kFormatTextLimit + 1 bytes. Numbers come out with "." as
// the decimal point: nothing in the program changes the C locale's LC_NUMERIC, and the
// shader texts depend on that staying so.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qv::gpu
