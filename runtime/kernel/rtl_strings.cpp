// The runtime library's counted-string and character-set exports, and their registration.
// Widening loops run from the end and narrowing ones from the start, so a conversion in
// place within one buffer reads every element before it is overwritten.

#include <algorithm>
#include <cstring>

#include "runtime/allocators.h"
#include "runtime/exports.h"
#include "runtime/guest.h"
#include "runtime/kernel/rtl_exports.h"
#include "runtime/kernel/rtl_text.h"
#include "runtime/status.h"

namespace qv::kernel {

// A byte at a time: the C library's search loads the aligned blocks around the text, bytes
// past its end that the image's read trace would take for reads.
u32 TextBytes(const u8* mem, u32 text) {
  const u8* start = mem + text;
  // The search is bounded by the top of the space, so text with no 0 byte counts up to there.
  return static_cast<u32>(std::find(start, start + (kSpaceTop - text), u8{0}) - start);
}

u32 TextUnits(const u8* mem, u32 text) {
  // Counts whole code units up to the top of the space, so the loop can't load one that straddles
  // it.
  const u64 room = (kSpaceTop - text) / 2;
  u32 units = 0;
  while (units < room && Load<u16>(mem, text + 2 * units) != 0) ++units;
  return units;
}

namespace {

// The change a copy applies to its elements; kKeep makes it a plain move.
enum class Case { kKeep, kUpper, kLower };

u8 ChangeByte(u8 c, Case change) {
  return change == Case::kUpper ? UpperByte(c) : change == Case::kLower ? LowerByte(c) : c;
}

u16 ChangeUnit(u16 c, Case change) {
  return change == Case::kUpper ? UpperUnit(c) : change == Case::kLower ? LowerUnit(c) : c;
}

// Copies `bytes` bytes as memmove does, then changes the case of the copy in place.
void CopyChanged(Env& g, u64 destination, u64 source, u32 bytes, bool units, Case change) {
  // Destination and source are 64-bit because callers add an offset to a buffer address, and a
  // 32-bit sum could wrap to a low address. The copy is cut to whichever of the two has less room.
  const u32 n = std::min({bytes, Room(destination, bytes), Room(source, bytes)});
  const auto to = static_cast<u32>(destination);
  // The whole move comes before the case change, so overlapping buffers still copy the source as
  // it was.
  std::memmove(g.mem + to, g.mem + static_cast<u32>(source), n);
  if (change == Case::kKeep) return;
  if (units) {
    // With an odd n the last byte is copied but not changed, since it is no whole code unit.
    for (u32 i = 0; i + 2 <= n; i += 2) g.Store(to + i, ChangeUnit(g.Load<u16>(to + i), change));
  } else {
    for (u32 i = 0; i < n; ++i) g.mem[to + i] = ChangeByte(g.mem[to + i], change);
  }
}

// Each of `count` bytes becomes the code unit of the same value.
void Widen(Env& g, u64 destination, u64 source, u32 count) {
  // The destination needs two bytes for each source byte, so its room is halved to compare in
  // elements. Doubling in 64 bits keeps a large count from wrapping.
  const u32 n = std::min({count, Room(source, count), Room(destination, u64{count} * 2) / 2});
  const auto from = static_cast<u32>(source);
  const auto to = static_cast<u32>(destination);
  // Unit i fills bytes 2i and 2i + 1, never below i, so going downwards in place the bytes still
  // to be read, 0 to i - 1, are intact. An n of 0 runs no step.
  for (u32 i = n; i-- > 0;) g.Store<u16>(to + 2 * i, g.mem[from + i]);
}

// Each of `count` code units becomes a byte, raised first when asked.
void Narrow(Env& g, u64 destination, u64 source, u32 count, bool raise) {
  const u32 n = std::min({count, Room(source, u64{count} * 2) / 2, Room(destination, count)});
  const auto from = static_cast<u32>(source);
  const auto to = static_cast<u32>(destination);
  for (u32 i = 0; i < n; ++i) {
    // The unit is loaded before its byte is stored. Byte i lies at or below the start of unit i,
    // so in place the later units are still unread and whole. Raising works on the full code unit,
    // before it is narrowed.
    const u16 unit = g.Load<u16>(from + 2 * i);
    g.mem[to + i] = NarrowUnit(raise ? UpperUnit(unit) : unit);
  }
}

// A 0 byte or a 0 code unit at the address, when it lies inside the space.
void Terminate(Env& g, u64 address, u32 size) {
  // Both bytes of a code unit must fit; a terminator that would cross the top is left out rather
  // than half written.
  if (Room(address, size) != size) return;
  if (size == 1) {
    g.mem[address] = 0;
  } else {
    g.Store<u16>(static_cast<u32>(address), 0);
  }
}

// The shared copy behind the plain and case-changing exports. It works within the destination's
// existing buffer and returns no status, so a text that is too long is simply cut.
void CopyRule(Env& g, Guest<CountedString> destination, Guest<CountedString> source, bool units,
              Case change) {
  auto to = g[destination];
  // A null source empties the destination but keeps its buffer and maximum.
  if (!source) {
    to.length() = 0;
    return;
  }
  auto from = g[source];
  const u32 maximum = to.maximum_length();
  u32 n = std::min<u32>(maximum, from.length());
  // Keeps whole code units after the cut: with a maximum of 5 and a source of 8 bytes, n goes from
  // 5 to 4.
  if (units) n &= ~1u;
  CopyChanged(g, to.buffer(), from.buffer(), n, units, change);
  to.length() = static_cast<u16>(n);
  // The terminator is written if the maximum has room for it and is not counted in the length. For
  // code units, 4 bytes of text need a maximum of 6; with 5 they stay unterminated.
  if (units ? maximum >= n + 2 : n < maximum) Terminate(g, u64{to.buffer()} + n, units ? 2 : 1);
}

// Settles the destination's buffer, allocated or given, and then leaves copying, case and length
// to CopyRule.
u32 CaseCopyRule(Env& g, Guest<CountedString> destination, Guest<CountedString> source,
                 bool allocate, Case change) {
  // A null source counts as empty, which still allocates a block of two bytes for the terminator
  // when asked.
  const u32 source_length = source ? g[source].length().Get() : 0;
  auto to = g[destination];
  if (allocate) {
    const u32 block = memory::AllocateSystem(g.mem, source_length + 2, 16);
    // The destination hasn't been changed yet, so a failed allocation leaves it as it was.
    if (block == 0) return status::kNoMemory;
    // The block now belongs to the destination string; RtlFreeUnicodeString gives it back.
    to.buffer() = block;
    to.maximum_length() = static_cast<u16>(source_length + 2);
  } else if (to.maximum_length() < source_length) {
    // Refused here because CopyRule would cut the text without telling the caller.
    return status::kBufferTooSmall;
  }
  CopyRule(g, destination, source, true, change);
  return 0;
}

// The first difference of the two element runs (each raised when asked), else the
// difference of their lengths.
template <class Element>
s32 CompareRule(Env& g, u32 buffer1, u32 count1, u32 buffer2, u32 count2, bool case_insensitive) {
  constexpr u32 kSize = sizeof(Element);
  // The loop bound is in elements: the shorter run, and no more than fits below the top of the
  // space for either buffer.
  const u32 n = std::min({count1, count2, Room(buffer1, u64{count1} * kSize) / kSize,
                          Room(buffer2, u64{count2} * kSize) / kSize});
  for (u32 i = 0; i < n; ++i) {
    // Widened to 32 bits, so elements compare as unsigned and their difference fits a signed
    // result, even 0 against 0xFFFF.
    u32 a = g.Load<Element>(buffer1 + kSize * i);
    u32 b = g.Load<Element>(buffer2 + kSize * i);
    // Both sides are raised before comparing, so the returned difference is also that of the
    // raised elements.
    if (case_insensitive) {
      a = kSize == 1 ? UpperByte(static_cast<u8>(a)) : UpperUnit(static_cast<u16>(a));
      b = kSize == 1 ? UpperByte(static_cast<u8>(b)) : UpperUnit(static_cast<u16>(b));
    }
    if (a != b) return static_cast<s32>(a) - static_cast<s32>(b);
  }
  // With the common part equal, the shorter string sorts first: "ab" against "abc" gives -1, and
  // two empty strings give 0.
  return static_cast<s32>(count1) - static_cast<s32>(count2);
}

s32 CompareAnsi(Env& g, Guest<CountedString> string1, Guest<CountedString> string2,
                bool case_insensitive) {
  // A missing string or buffer is an empty string.
  auto buffer_of = [&](Guest<CountedString> s) { return s ? g[s].buffer().Get() : 0u; };
  // Goes through buffer_of, so a string with a null buffer counts as empty whatever its length
  // field says.
  auto length_of = [&](Guest<CountedString> s) {
    return buffer_of(s) != 0 ? u32{g[s].length().Get()} : 0u;
  };
  return CompareRule<u8>(g, buffer_of(string1), length_of(string1), buffer_of(string2),
                         length_of(string2), case_insensitive);
}

// Unlike CompareAnsi this reads both strings without a null test, so both must be given. Halving
// the lengths ignores an odd last byte.
s32 CompareUnicode(Env& g, Guest<CountedString> string1, Guest<CountedString> string2,
                   bool case_insensitive) {
  auto a = g[string1];
  auto b = g[string2];
  return CompareRule<u16>(g, a.buffer(), a.length() / 2u, b.buffer(), b.length() / 2u,
                          case_insensitive);
}

// Serves byte and code-unit strings alike, because lengths and maximums are in bytes and no
// character is interpreted. It writes no terminator.
u32 AppendRule(Env& g, Guest<CountedString> destination, Guest<CountedString> source) {
  auto to = g[destination];
  auto from = g[source];
  const u32 length = to.length();
  // Both lengths are taken before the destination changes, so a string can be appended to itself.
  const u32 added = from.length();
  // The sum is formed in 32 bits, so two 16-bit lengths can't wrap past the test. Once it passes,
  // the new length is at most the maximum and fits its 16-bit field.
  if (to.maximum_length() < length + added) return status::kBufferTooSmall;
  CopyChanged(g, u64{to.buffer()} + length, from.buffer(), added, false, Case::kKeep);
  to.length() = static_cast<u16>(length + added);
  return 0;
}

}  // namespace

// Makes the string describe the caller's text in place. Nothing is copied, so the text must
// outlive the string.
u32 kimpl_RtlInitAnsiString(Env& g, Guest<CountedString> string, u32 text) {
  auto s = g[string];
  const u16 length = text == 0 ? 0 : static_cast<u16>(TextBytes(g.mem, text));
  s.length() = length;
  // The maximum includes the terminator: "abc" gives length 3 and maximum 4, while null text gives
  // 0 for both.
  s.maximum_length() = text == 0 ? u16{0} : static_cast<u16>(length + 1);
  s.buffer() = text;
  return 0;
}

u32 kimpl_RtlInitUnicodeString(Env& g, Guest<CountedString> string, u32 text) {
  auto s = g[string];
  // Sizes are in bytes: "abc" gives length 6 here and maximum 8 below.
  const u16 length = text == 0 ? 0 : static_cast<u16>(2 * TextUnits(g.mem, text));
  s.length() = length;
  s.maximum_length() = text == 0 ? u16{0} : static_cast<u16>(length + 2);
  s.buffer() = text;
  return 0;
}

// Returns 0 even when the text was cut; the destination's length is what tells the caller how much
// arrived.
u32 kimpl_RtlCopyString(Env& g, Guest<CountedString> destination, Guest<CountedString> source) {
  CopyRule(g, destination, source, false, Case::kKeep);
  return 0;
}

u32 kimpl_RtlCopyUnicodeString(Env& g, Guest<CountedString> destination,
                               Guest<CountedString> source) {
  CopyRule(g, destination, source, true, Case::kKeep);
  return 0;
}

u32 kimpl_RtlUpperString(Env& g, Guest<CountedString> destination, Guest<CountedString> source) {
  CopyRule(g, destination, source, false, Case::kUpper);
  return 0;
}

u32 kimpl_RtlUpcaseUnicodeString(Env& g, Guest<CountedString> destination,
                                 Guest<CountedString> source, bool allocate) {
  return CaseCopyRule(g, destination, source, allocate, Case::kUpper);
}

u32 kimpl_RtlDowncaseUnicodeString(Env& g, Guest<CountedString> destination,
                                   Guest<CountedString> source, bool allocate) {
  return CaseCopyRule(g, destination, source, allocate, Case::kLower);
}

// Copies zero-terminated text into a new block that the destination then owns.
u32 kimpl_RtlCreateUnicodeString(Env& g, Guest<CountedString> destination, u32 text) {
  const u32 bytes = 2 * TextUnits(g.mem, text);
  const u32 block = memory::AllocateSystem(g.mem, bytes + 2, 16);
  // The result is a truth value, not a status: 0 means no memory, with the destination untouched,
  // and 1 means success.
  if (block == 0) return 0;
  CopyChanged(g, block, text, bytes, true, Case::kKeep);
  // The copy covers the text alone, so the terminator goes into the two extra bytes allocated
  // above.
  g.Store<u16>(block + bytes, 0);
  auto to = g[destination];
  to.length() = static_cast<u16>(bytes);
  to.maximum_length() = static_cast<u16>(bytes + 2);
  to.buffer() = block;
  return 1;
}

u32 kimpl_RtlFreeUnicodeString(Env& g, Guest<CountedString> string) {
  auto s = g[string];
  // The buffer must come from AllocateSystem, as in the allocating exports here. A null buffer is
  // skipped, and since the fields are cleared below, freeing the same string twice frees its block
  // once.
  if (s.buffer() != 0) memory::FreeSystem(s.buffer());
  s.length() = 0;
  s.maximum_length() = 0;
  s.buffer() = 0;
  return 0;
}

u32 kimpl_RtlFreeAnsiString(Env& g, Guest<CountedString> string) {
  // Both kinds of string have the same fields and the same allocator, so one routine serves them.
  return kimpl_RtlFreeUnicodeString(g, string);
}

s32 kimpl_RtlCompareString(Env& g, Guest<CountedString> string1, Guest<CountedString> string2,
                           bool case_insensitive) {
  return CompareAnsi(g, string1, string2, case_insensitive);
}

u32 kimpl_RtlEqualString(Env& g, Guest<CountedString> string1, Guest<CountedString> string2,
                         bool case_insensitive) {
  // Equality includes the lengths, as CompareRule falls back to their difference when one text is
  // the start of the other.
  return CompareAnsi(g, string1, string2, case_insensitive) == 0 ? 1 : 0;
}

s32 kimpl_RtlCompareUnicodeString(Env& g, Guest<CountedString> string1,
                                  Guest<CountedString> string2, bool case_insensitive) {
  return CompareUnicode(g, string1, string2, case_insensitive);
}

u32 kimpl_RtlEqualUnicodeString(Env& g, Guest<CountedString> string1, Guest<CountedString> string2,
                                bool case_insensitive) {
  return CompareUnicode(g, string1, string2, case_insensitive) == 0 ? 1 : 0;
}

u32 kimpl_RtlAppendStringToString(Env& g, Guest<CountedString> destination,
                                  Guest<CountedString> source) {
  return AppendRule(g, destination, source);
}

u32 kimpl_RtlAppendUnicodeStringToString(Env& g, Guest<CountedString> destination,
                                         Guest<CountedString> source) {
  return AppendRule(g, destination, source);
}

u32 kimpl_RtlAppendUnicodeToString(Env& g, Guest<CountedString> destination, u32 text) {
  // Null text appends nothing and counts as success.
  if (text == 0) return 0;
  auto to = g[destination];
  // Kept in 64 bits so that adding the current length can't wrap and let an overlong text pass the
  // test below.
  const u64 added = u64{2} * TextUnits(g.mem, text);
  const u32 length = to.length();
  const u32 maximum = to.maximum_length();
  if (maximum < length + added) return status::kBufferTooSmall;
  const u32 new_length = length + static_cast<u32>(added);
  CopyChanged(g, u64{to.buffer()} + length, text, static_cast<u32>(added), true, Case::kKeep);
  to.length() = static_cast<u16>(new_length);
  // The terminator is optional: with a length of 4, two units added and a maximum of 8, the text
  // fits but no 0 follows it.
  if (maximum >= new_length + 2) Terminate(g, u64{to.buffer()} + new_length, 2);
  return 0;
}

// Each source byte becomes one code unit, so n bytes need 2n, plus 2 for a terminator. The
// allocating form reserves both; the other form requires room for the text alone.
u32 kimpl_RtlAnsiStringToUnicodeString(Env& g, Guest<CountedString> destination,
                                       Guest<CountedString> source, bool allocate) {
  auto from = g[source];
  auto to = g[destination];
  const u32 n = from.length();
  if (allocate) {
    const u32 block = memory::AllocateSystem(g.mem, 2 * n + 2, 16);
    if (block == 0) return status::kNoMemory;
    to.buffer() = block;
    to.maximum_length() = static_cast<u16>(2 * n + 2);
  } else if (to.maximum_length() < 2 * n) {
    // Returned before any write, so the destination keeps its text and length.
    return status::kBufferTooSmall;
  }
  Widen(g, to.buffer(), from.buffer(), n);
  // In the caller's own buffer the terminator depends on the maximum: three bytes need 6, and 8 to
  // be terminated.
  if (to.maximum_length() >= 2 * n + 2) Terminate(g, u64{to.buffer()} + 2 * n, 2);
  to.length() = static_cast<u16>(2 * n);
  return 0;
}

u32 kimpl_RtlUnicodeStringToAnsiString(Env& g, Guest<CountedString> destination,
                                       Guest<CountedString> source, bool allocate) {
  auto from = g[source];
  auto to = g[destination];
  // One byte for each whole code unit; an odd last byte of the source is dropped.
  const u32 n = from.length() / 2u;
  if (allocate) {
    const u32 block = memory::AllocateSystem(g.mem, n + 1, 16);
    if (block == 0) return status::kNoMemory;
    to.buffer() = block;
    to.maximum_length() = static_cast<u16>(n + 1);
  } else if (to.maximum_length() < n) {
    return status::kBufferTooSmall;
  }
  Narrow(g, to.buffer(), from.buffer(), n, false);
  // An exact fit is accepted without a terminator, so callers must go by the length.
  if (n < to.maximum_length()) Terminate(g, u64{to.buffer()} + n, 1);
  to.length() = static_cast<u16>(n);
  return 0;
}

u32 kimpl_RtlMultiByteToUnicodeN(Env& g, u32 unicode, u32 maximum_bytes, Guest<u32> bytes_written,
                                 u32 multibyte, u32 multibyte_bytes) {
  // Converts as much as fits and still returns 0. A maximum of 7 bytes holds three code units, so
  // no half unit is written, and no terminator is added.
  const u32 n = std::min(multibyte_bytes, maximum_bytes / 2);
  Widen(g, unicode, multibyte, n);
  // Reported in bytes, not code units, and skipped when the pointer is null.
  if (bytes_written) g[bytes_written] = 2 * n;
  return 0;
}

u32 kimpl_RtlUnicodeToMultiByteN(Env& g, u32 multibyte, u32 maximum_bytes, Guest<u32> bytes_written,
                                 u32 unicode, u32 unicode_bytes) {
  // The two limits are in different measures: the maximum counts output bytes, the input size two
  // bytes for each code unit.
  const u32 n = std::min(maximum_bytes, unicode_bytes / 2);
  Narrow(g, multibyte, unicode, n, false);
  if (bytes_written) g[bytes_written] = n;
  return 0;
}

u32 kimpl_RtlUpcaseUnicodeToMultiByteN(Env& g, u32 multibyte, u32 maximum_bytes,
                                       Guest<u32> bytes_written, u32 unicode, u32 unicode_bytes) {
  const u32 n = std::min(maximum_bytes, unicode_bytes / 2);
  // The last argument raises each unit on the way, the one difference from RtlUnicodeToMultiByteN.
  Narrow(g, multibyte, unicode, n, true);
  if (bytes_written) g[bytes_written] = n;
  return 0;
}

u32 kimpl_RtlMultiByteToUnicodeSize(Env& g, Guest<u32> bytes_needed, u32 /*multibyte*/,
                                    u32 multibyte_bytes) {
  // Since a byte maps to exactly one code unit, the size follows from the count and the text isn't
  // read. A terminator isn't included unless the caller counted it.
  g[bytes_needed] = 2 * multibyte_bytes;
  return 0;
}

u32 kimpl_RtlUnicodeToMultiByteSize(Env& g, Guest<u32> bytes_needed, u32 /*unicode*/,
                                    u32 unicode_bytes) {
  // The reverse rule: half the input bytes, rounded down, so 5 bytes need 2.
  g[bytes_needed] = unicode_bytes / 2;
  return 0;
}

namespace {

const exports::Registration kExports{
    QV_EXPORT(Stdcall, RtlInitAnsiString),
    QV_EXPORT(Stdcall, RtlInitUnicodeString),
    QV_EXPORT(Stdcall, RtlCopyString),
    QV_EXPORT(Stdcall, RtlCopyUnicodeString),
    QV_EXPORT(Stdcall, RtlUpperString),
    QV_EXPORT(Stdcall, RtlUpcaseUnicodeString),
    QV_EXPORT(Stdcall, RtlDowncaseUnicodeString),
    QV_EXPORT(Stdcall, RtlCreateUnicodeString),
    QV_EXPORT(Stdcall, RtlFreeUnicodeString),
    QV_EXPORT(Stdcall, RtlFreeAnsiString),
    QV_EXPORT(Stdcall, RtlCompareString),
    QV_EXPORT(Stdcall, RtlEqualString),
    QV_EXPORT(Stdcall, RtlCompareUnicodeString),
    QV_EXPORT(Stdcall, RtlEqualUnicodeString),
    QV_EXPORT(Stdcall, RtlAppendStringToString),
    QV_EXPORT(Stdcall, RtlAppendUnicodeStringToString),
    QV_EXPORT(Stdcall, RtlAppendUnicodeToString),
    QV_EXPORT(Stdcall, RtlAnsiStringToUnicodeString),
    QV_EXPORT(Stdcall, RtlUnicodeStringToAnsiString),
    QV_EXPORT(Stdcall, RtlMultiByteToUnicodeN),
    QV_EXPORT(Stdcall, RtlUnicodeToMultiByteN),
    QV_EXPORT(Stdcall, RtlUpcaseUnicodeToMultiByteN),
    QV_EXPORT(Stdcall, RtlMultiByteToUnicodeSize),
    QV_EXPORT(Stdcall, RtlUnicodeToMultiByteSize),
};

}  // namespace
}  // namespace qv::kernel
