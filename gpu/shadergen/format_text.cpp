/*
 * Formats into a stack buffer, clamping vsnprintf's result because it reports the uncut length,
 * and returns an empty string on failure.
 */
#include "gpu/shadergen/format_text.h"

#include <cstdarg>
#include <cstdio>

namespace qv::gpu {

std::string FormatText(const char* format, ...) {
  char buffer[kFormatTextLimit + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return {};
  return std::string(buffer, static_cast<size_t>(n) < kFormatTextLimit ? n : kFormatTextLimit);
}

}  // namespace qv::gpu
