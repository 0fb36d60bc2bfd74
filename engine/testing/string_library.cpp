/*
 * These routines do their string work in host code and leave the result in guest memory. Whole
 * strings are read into a host string by Text, searched or measured there, and written back with
 * WriteGuestCString; Strcmp and Strtok walk guest bytes directly instead. Results that point into
 * a string are guest addresses, found by adding a host offset to the address passed in.
 * InstallFakes must run before guest code reaches the routines, and UseTokenWord before the first
 * Strtok.
 */
#include "engine/testing/string_library.h"

#include <string_view>

#include "runtime/guest_strings.h"
#include "runtime/kernel/guest_format.h"
#include "symbols/image.h"

namespace qv::testing {
namespace {

constexpr uint32_t kLongestText = 1u << 20;

std::string Text(const Env& g, u32 address) {
  return ReadGuestCString(g.mem, address, kLongestText);
}

// Gives back the count of characters without the terminator, as sprintf does. `arguments` is the
// guest address of the first variable argument, so both formatters can share this.
s32 WriteFormatted(Env& g, u32 buffer, u32 format, u32 arguments) {
  std::string text;
  kernel::FormatGuestText(g.mem, text, format, arguments, false);
  WriteGuestCString(g, buffer, text);
  return static_cast<s32>(text.size());
}

}  // namespace

void StringLibrary::InstallFakes() {
  fakes_.MethodAt(sym::game::CrtSprintf.address, this, &StringLibrary::Sprintf);
  fakes_.MethodAt(sym::game::CrtVsprintf.address, this, &StringLibrary::Vsprintf);
  fakes_.MethodAt(sym::game::CrtStrcpy.address, this, &StringLibrary::Strcpy);
  fakes_.MethodAt(sym::game::CrtStrncpy.address, this, &StringLibrary::Strncpy);
  fakes_.MethodAt(sym::game::CrtStrcat.address, this, &StringLibrary::Strcat);
  fakes_.MethodAt(sym::game::CrtStrncat.address, this, &StringLibrary::Strncat);
  fakes_.MethodAt(sym::game::CrtStrstr.address, this, &StringLibrary::Strstr);
  fakes_.MethodAt(sym::game::CrtStrcmp.address, this, &StringLibrary::Strcmp);
  fakes_.MethodAt(sym::game::CrtStrlen.address, this, &StringLibrary::Strlen);
  fakes_.MethodAt(sym::game::CrtStrtok.address, this, &StringLibrary::Strtok);
  fakes_.MethodAt(sym::game::CrtSscanf.address, this, &StringLibrary::Sscanf);
}

// The variable arguments follow the buffer and the format.
s32 StringLibrary::Sprintf(Env& g, const kernel::Args& args, u32 buffer, u32 format) {
  // On entry the stack holds the return address at Esp, the buffer at +4 and the format at +8, so
  // the variable arguments begin at +12.
  return WriteFormatted(g, buffer, format, args.Esp() + 12);
}

s32 StringLibrary::Vsprintf(Env& g, u32 buffer, u32 format, u32 arguments) {
  return WriteFormatted(g, buffer, format, arguments);
}

u32 StringLibrary::Strcpy(Env& g, u32 destination, u32 source) {
  WriteGuestCString(g, destination, Text(g, source));
  return destination;
}

// The source's characters up to the limit, zero-filled to the limit; a source of the
// limit's length or longer leaves the field unterminated.
u32 StringLibrary::Strncpy(Env& g, u32 destination, u32 source, u32 limit) {
  const std::string text = ReadGuestCString(g.mem, source, limit);
  for (u32 i = 0; i < limit; ++i) {
    g.Store<u8>(destination + i, i < text.size() ? static_cast<u8>(text[i]) : u8{0});
  }
  return destination;
}

u32 StringLibrary::Strcat(Env& g, u32 destination, u32 source) {
  return Strncat(g, destination, source, kLongestText);
}

// At most `limit` characters of the source, then a terminator.
u32 StringLibrary::Strncat(Env& g, u32 destination, u32 source, u32 limit) {
  // The append starts on the destination's old terminator: with "ab" at 0x100, end is 0x102 and
  // the new text overwrites the zero there.
  const u32 end = destination + static_cast<u32>(Text(g, destination).size());
  WriteGuestCString(g, end, ReadGuestCString(g.mem, source, limit));
  return destination;
}

u32 StringLibrary::Strstr(Env& g, u32 text, u32 wanted) {
  // An empty wanted string is found at offset 0, so the answer is then the text itself.
  const size_t at = Text(g, text).find(Text(g, wanted));
  return at == std::string::npos ? 0 : text + static_cast<u32>(at);
}

// The difference of the first differing bytes, compared unsigned.
s32 StringLibrary::Strcmp(Env& g, u32 a, u32 b) {
  for (u32 i = 0;; ++i) {
    const u8 x = g.Load<u8>(a + i);
    const u8 y = g.Load<u8>(b + i);
    // Equal bytes that are both zero end the loop with 0. The bytes are widened before
    // subtracting, so 0x61 against 0xE9 gives -136.
    if (x != y || x == 0) return s32{x} - s32{y};
  }
}

u32 StringLibrary::Strlen(Env& g, u32 text) {
  return static_cast<u32>(Text(g, text).size());
}

// The next token: the text given, or where the last call stopped when it is NULL.
u32 StringLibrary::Strtok(Env& g, u32 text, u32 delimiters) {
  const uint32_t word = token_word_;
  if (word == 0) std::abort();
  const std::string cut = Text(g, delimiters);
  const auto is_delimiter = [&](u8 c) {
    // The terminator never counts as a delimiter, so the skipping loop below stops at the end of
    // the string.
    return c != 0 && cut.find(static_cast<char>(c)) != std::string::npos;
  };
  u32 at = text != 0 ? text : g.Load<u32>(word);
  if (at == 0) return 0;
  while (is_delimiter(g.Load<u8>(at))) ++at;
  if (g.Load<u8>(at) == 0) {
    g.Store<u32>(word, 0);
    return 0;
  }
  const u32 start = at;
  while (g.Load<u8>(at) != 0 && !is_delimiter(g.Load<u8>(at))) ++at;
  // With "a,b" and ",", the first call zeroes the comma, stores text + 2 and returns text. The
  // second returns text + 2 and stores the terminator's address, text + 3. The third finds only
  // the terminator, stores 0 and returns 0, as does a further NULL call.
  if (g.Load<u8>(at) == 0) {
    g.Store<u32>(word, at);
  } else {
    g.Store<u8>(at, 0);
    g.Store<u32>(word, at + 1);
  }
  return start;
}

s32 StringLibrary::Sscanf(Env& g, const kernel::Args& args, u32 text, u32 format) {
  const Scan& scan = scan_;
  if (!scan) return -1;
  return scan(g, Text(g, text), Text(g, format), args.Esp() + 12);
}

}  // namespace qv::testing
