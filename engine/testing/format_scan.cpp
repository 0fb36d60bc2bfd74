/*
 * Scans host strings but writes the results into guest memory: f walks the format, t walks the
 * text, and next_pointer walks the guest's pointer arguments. Numbers are parsed by the host's
 * strtoll and strtof on a copy of the remaining text. The scan stops at the first mismatch, and
 * values stored before it stay stored.
 */
#include "engine/testing/format_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qv::testing {
namespace {

bool Space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

int32_t ScanFormatted(Env& g, const std::string& text, const std::string& format,
                      uint32_t first_pointer) {
  size_t t = 0;
  int32_t assigned = 0;
  bool converted_any = false;
  uint32_t next_pointer = first_pointer;
  // The result when the text runs out. A suppressed conversion counts as converted but not as
  // assigned, so "%*d %d" on "5" gives 0, not -1.
  const auto input_failure = [&] { return converted_any ? assigned : -1; };
  for (size_t f = 0; f < format.size(); ++f) {
    const char fc = format[f];
    if (Space(fc)) {
      while (t < text.size() && Space(text[t])) ++t;
      continue;
    }
    if (fc != '%') {
      if (t >= text.size()) return input_failure();
      if (text[t] != fc) return assigned;
      ++t;
      continue;
    }
    ++f;
    if (f < format.size() && format[f] == '%') {
      while (t < text.size() && Space(text[t])) ++t;
      if (t >= text.size()) return input_failure();
      if (text[t] != '%') return assigned;
      ++t;
      continue;
    }
    bool suppress = false;
    if (f < format.size() && format[f] == '*') {
      suppress = true;
      ++f;
    }
    size_t width = 0;
    while (f < format.size() && std::isdigit(static_cast<unsigned char>(format[f])) != 0) {
      width = width * 10 + static_cast<size_t>(format[f++] - '0');
    }
    while (f < format.size() && (format[f] == 'l' || format[f] == 'h')) ++f;
    if (f >= format.size()) return assigned;
    const char conversion = format[f];
    // Only %c takes white space as data; the other conversions skip it first.
    if (conversion != 'c') {
      while (t < text.size() && Space(text[t])) ++t;
    }
    if (t >= text.size()) return input_failure();
    const size_t limit = width == 0 ? std::string::npos : width;
    // Cutting the copy to the width keeps the parsers from reading on: "%2d" on "1234" sees "12",
    // stores 12 and leaves t at "34".
    const std::string rest = text.substr(t, limit);
    // A suppressed conversion has no pointer argument, so none is read or passed over.
    const uint32_t destination = suppress ? 0 : g.Load<u32>(next_pointer);
    if (!suppress) next_pointer += 4;
    size_t used = 0;
    switch (conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'x': {
        // Base 0 lets the prefix decide for %i: "0x1F" gives 31 and "010" gives 8.
        const int base = conversion == 'x' ? 16 : conversion == 'i' ? 0 : 10;
        char* end = nullptr;
        const long long value = std::strtoll(rest.c_str(), &end, base);
        used = static_cast<size_t>(end - rest.c_str());
        if (used == 0) return assigned;
        // The low 32 bits are stored, so -1 becomes 0xFFFFFFFF for the guest.
        if (!suppress) g.Store<u32>(destination, static_cast<u32>(value));
        break;
      }
      case 'f':
      case 'e':
      case 'g': {
        char* end = nullptr;
        const float value = std::strtof(rest.c_str(), &end);
        used = static_cast<size_t>(end - rest.c_str());
        if (used == 0) return assigned;
        if (!suppress) g.Store<f32>(destination, value);
        break;
      }
      case 's': {
        while (used < rest.size() && !Space(rest[used])) ++used;
        if (!suppress) {
          for (size_t i = 0; i < used; ++i) {
            g.Store<u8>(destination + static_cast<u32>(i), static_cast<u8>(rest[i]));
          }
          // The terminator is not counted in the width: "%3s" can write four bytes.
          g.Store<u8>(destination + static_cast<u32>(used), 0);
        }
        break;
      }
      case 'c': {
        // One character without a width, and no terminator after it.
        used = std::min(rest.size(), width == 0 ? size_t{1} : width);
        if (!suppress) {
          for (size_t i = 0; i < used; ++i) {
            g.Store<u8>(destination + static_cast<u32>(i), static_cast<u8>(rest[i]));
          }
        }
        break;
      }
      default:
        return assigned;
    }
    t += used;
    converted_any = true;
    if (!suppress) ++assigned;
  }
  return assigned;
}

}  // namespace qv::testing
