#include "runtime/kernel/guest_format.h"

#include <cstdio>
#include <cstring>

#include "runtime/guest_strings.h"

namespace qv::kernel {
namespace {

constexpr uint32_t kFormatLimit = 4096;
constexpr uint32_t kStringLimit = 256;
constexpr size_t kPieceLimit = 511;
constexpr const char* kSpecChars = "-+ #0123456789.lhI";

// Byte by byte with a wrapping guest address, so a word at the top never leaves the space.
uint64_t ReadGuestBytes(const uint8_t* mem, uint32_t address, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value |= uint64_t{mem[static_cast<uint32_t>(address + i)]} << (8 * i);
  }
  return value;
}

// The directive as the C library gets it: length letters dropped (so "%I64d" keeps
// 64 as its width), flags kept, width and precision cut to what fits one piece (a guest
// "%999999999d" must not make the host pad for seconds), stray characters dropped.
std::string HostSpecification(const std::string& spec) {
  std::string rest;
  for (size_t k = 1; k < spec.size(); ++k) {
    if (spec[k] != 'l' && spec[k] != 'h' && spec[k] != 'I') rest += spec[k];
  }
  std::string out = "%";
  size_t i = 0;
  while (i < rest.size() && std::strchr("-+ #0", rest[i]) != nullptr) out += rest[i++];
  auto number = [&] {
    unsigned long value = 0;
    bool any = false;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
      if (value <= kPieceLimit) value = value * 10 + static_cast<unsigned long>(rest[i] - '0');
      any = true;
      ++i;
    }
    if (any) out += std::to_string(value > kPieceLimit ? kPieceLimit : value);
  };
  number();
  if (i < rest.size() && rest[i] == '.') {
    out += '.';
    ++i;
    number();
  }
  return out;
}

void AppendPiece(std::string& out, const char* text, int length) {
  if (length <= 0) return;
  out.append(text,
             static_cast<size_t>(length) < kPieceLimit ? static_cast<size_t>(length) : kPieceLimit);
}

}  // namespace

void FormatGuestText(const uint8_t* mem, std::string& out, uint32_t format, uint32_t first_argument,
                     bool trim_line_ends) {
  out.clear();
  const std::string text = ReadGuestCString(mem, format, kFormatLimit);
  uint32_t cursor = first_argument;
  char piece[kPieceLimit + 1];
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    size_t start = i++;
    while (i < text.size() && std::strchr(kSpecChars, text[i]) != nullptr) ++i;
    if (i >= text.size()) break;  // no conversion letter: the directive is dropped
    const std::string spec = text.substr(start, i - start);
    const char conversion = text[i];
    switch (conversion) {
      case '%':
        out += '%';
        break;
      case 'e':
      case 'f':
      case 'g': {
        uint64_t bits = ReadGuestBytes(mem, cursor, 8);
        cursor += 8;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        std::string host = HostSpecification(spec) + conversion;
        AppendPiece(out, piece, std::snprintf(piece, sizeof piece, host.c_str(), value));
        break;
      }
      case 's': {
        uint32_t address = static_cast<uint32_t>(ReadGuestBytes(mem, cursor, 4));
        cursor += 4;
        const std::string value = address != 0 ? ReadGuestCString(mem, address, kStringLimit) : "";
        // Flags, width and precision as the C library takes them.
        std::string host = HostSpecification(spec) + 's';
        AppendPiece(out, piece, std::snprintf(piece, sizeof piece, host.c_str(), value.c_str()));
        break;
      }
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'c':
      case 'p': {
        uint32_t value = static_cast<uint32_t>(ReadGuestBytes(mem, cursor, 4));
        cursor += 4;
        std::string host = HostSpecification(spec) + (conversion == 'p' ? 'x' : conversion);
        int n = (conversion == 'd' || conversion == 'i' || conversion == 'c')
                    ? std::snprintf(piece, sizeof piece, host.c_str(), static_cast<int>(value))
                    : std::snprintf(piece, sizeof piece, host.c_str(), value);
        AppendPiece(out, piece, n);
        break;
      }
      default:
        // Letters the console library gives no meaning here (n, S, Z, "*"...): the
        // directive is shown as written and its argument word is passed over, so
        // nothing is ever written through a guest value.
        out += spec;
        out += conversion;
        cursor += 4;
        break;
    }
  }
  if (trim_line_ends) {
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
  }
}

}  // namespace qv::kernel
