/*
 * Tests of the string exports, each called by name on records and texts planted in guest memory. A
 * counted string is an 8-byte record: a 16-bit length, a 16-bit maximum and a 32-bit buffer
 * address, both sizes in bytes even for UTF-16. Planted buffers are filled with 0xCC and run 2
 * bytes past the maximum, so the tests can look just behind the allowed range and see that nothing
 * was written there. Results are read back from guest memory as well as from eax, since a call
 * must also leave the right fields and bytes behind.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/allocators.h"
#include "runtime/kernel/rtl_exports.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/memory.h"

namespace qv::kernel::rtl_strings_test {
namespace {

// The status expected in eax when the destination's maximum can't take the result.
constexpr uint32_t kTooSmall = 0xC0000023;

class RtlStrings : public testing::ExportFixture {
 protected:
  // Both words of the record start as poison, so a field that the export forgets to write can't
  // pass for a correct 0 or a correct address.
  uint32_t PoisonedRecord() { return PlantWords({testing::kPoison, testing::kPoison}); }
  // Half-open range: the end address itself is outside. It tells a buffer allocated by the export
  // from one that the test planted.
  bool InSystemPool(uint32_t address) {
    return address >= memory::kSystemStart && address < memory::kSystemEnd;
  }
};

// The length leaves the terminator out and the maximum counts it: "hello" gives 5 and 6, and five
// UTF-16 units give 10 and 12. The buffer field must be the source address itself, as nothing is
// copied.
TEST_F(RtlStrings, InitCountsTheTextAndZeroGivesAnEmptyRecord) {
  const uint32_t ansi = PoisonedRecord();
  const uint32_t text = PlantString("hello");
  EXPECT_EQ(Stdcall("RtlInitAnsiString", {ansi, text}).eax, 0u);
  EXPECT_EQ(Length(ansi), 5);
  EXPECT_EQ(Maximum(ansi), 6);
  EXPECT_EQ(Buffer(ansi), text);
  Stdcall("RtlInitAnsiString", {ansi, 0});
  // The OR of the three fields is 0 only when each one is 0, so a single check covers the record.
  EXPECT_EQ(Length(ansi) | Maximum(ansi) | Buffer(ansi), 0u);

  const uint32_t unicode = PoisonedRecord();
  const uint32_t units = PlantUnits(u"h\u00E9llo");
  Stdcall("RtlInitUnicodeString", {unicode, units});
  EXPECT_EQ(Length(unicode), 10);
  EXPECT_EQ(Maximum(unicode), 12);
  EXPECT_EQ(Buffer(unicode), units);
  Stdcall("RtlInitUnicodeString", {unicode, 0});
  EXPECT_EQ(Length(unicode) | Maximum(unicode) | Buffer(unicode), 0u);

  // An empty text is not the same as a source of 0: its terminator still counts, so the maximum is
  // 1 rather than 0.
  const uint32_t empty = PoisonedRecord();
  Stdcall("RtlInitAnsiString", {empty, PlantString("")});
  EXPECT_EQ(Length(empty), 0);
  EXPECT_EQ(Maximum(empty), 1);
}

// A copy that doesn't fit is cut and still returns 0; the caller can tell only from the length.
// The terminator is a bonus, written when the maximum leaves space for it and never counted in the
// length.
TEST_F(RtlStrings, CopyRuleCutsAtTheMaximumAndTerminatesWhenThereIsRoom) {
  struct Case {
    const char* name;
    testing::ExportName function;
    std::string source;  // bytes (two per code unit for Unicode)
    uint32_t maximum;
    std::string expected;  // destination buffer afterwards, 0xCC where nothing was written
    uint16_t length;
  };
  // Views UTF-16 text as raw bytes, two per unit in the host's byte order, so one table can serve
  // both kinds of string.
  auto u = [](std::u16string_view s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  };
  // The closing 0xCC in each expected text is the first byte that must stay untouched. For units,
  // a maximum of 5 is cut to 4 bytes, so "ab" is copied. A maximum of 7 takes all 6 bytes of
  // "abc", but the one spare byte can't hold a 2-byte 0 unit, so none is written; with 8 it is.
  // Texts with a 0 inside need an explicit count, or std::string would stop at it.
  const Case cases[] = {
      {"10 bytes into 4", "RtlCopyString", "0123456789", 4, "0123\xCC", 4},
      {"room for the 0", "RtlCopyString", "abc", 8, std::string("abc\0\xCC", 5), 3},
      {"exactly full", "RtlCopyString", "abc", 3, "abc\xCC", 3},
      {"raised", "RtlUpperString", "aBc1z\xE9", 6, "ABC1Z\xE9\xCC", 6},
      {"units cut to even", "RtlCopyUnicodeString", u(u"abc"), 5, u(u"ab") + "\xCC", 4},
      {"units with the 0 unit", "RtlCopyUnicodeString", u(u"abc"), 8,
       u(u"abc") + std::string("\0\0\xCC", 3), 6},
      {"units without room for it", "RtlCopyUnicodeString", u(u"abc"), 7, u(u"abc") + "\xCC", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t source = PlantCounted(c.source, static_cast<uint32_t>(c.source.size()),
                                         static_cast<uint32_t>(c.source.size()));
    const uint32_t destination = PlantCounted("", c.maximum, 0);
    EXPECT_EQ(Stdcall(c.function, {destination, source}).eax, 0u);
    // The expected text may reach one byte past the maximum; that read stays inside the buffer
    // because of the 2 extra bytes planted behind it.
    EXPECT_EQ(Bytes(Buffer(destination), static_cast<uint32_t>(c.expected.size())), c.expected);
    EXPECT_EQ(Length(destination), c.length);
    EXPECT_EQ(Maximum(destination), c.maximum);
  }
  // A source of 0 empties the destination through its length alone: the buffer address and the old
  // text stay as they were.
  const uint32_t destination = PlantAnsi("kept", 8);
  const uint32_t buffer = Buffer(destination);
  Stdcall("RtlCopyString", {destination, 0});
  EXPECT_EQ(Length(destination), 0);
  EXPECT_EQ(Buffer(destination), buffer);
  EXPECT_EQ(Bytes(buffer, 4), "kept");
}

// The last argument chooses the destination: 0 writes into the buffer the record already has, 1
// allocates a new one. The source is 5 units, or 10 bytes, and U+00C7 must come through unchanged
// in both directions, since only ASCII letters change case.
TEST_F(RtlStrings, CaseCopiesFailWhenSmallOrAllocateFromTheSystemPool) {
  const uint32_t source = PlantUnicode(u"AbC\u00C7d", 10);
  const uint32_t small = PlantUnicode(u"xy", 8);
  // Unlike the plain copy, this one refuses instead of cutting: 10 bytes don't fit in 8, so the
  // old text and the old length of 4 must both survive.
  EXPECT_EQ(Stdcall("RtlUpcaseUnicodeString", {small, source, 0}).eax, kTooSmall);
  EXPECT_EQ(Units(Buffer(small), 2), u"xy");
  EXPECT_EQ(Length(small), 4);

  const uint32_t fitting = PlantUnicode(u"", 12);
  EXPECT_EQ(Stdcall("RtlUpcaseUnicodeString", {fitting, source, 0}).eax, 0u);
  EXPECT_EQ(Units(Buffer(fitting), 6), std::u16string(u"ABC\u00C7D\0", 6));
  EXPECT_EQ(Length(fitting), 10);

  // With allocation the record's old contents don't matter, which is why poison will do. The new
  // maximum is the 10 bytes of text plus 2 for the 0 unit.
  const uint32_t allocated = PoisonedRecord();
  EXPECT_EQ(Stdcall("RtlDowncaseUnicodeString", {allocated, source, 1}).eax, 0u);
  EXPECT_TRUE(InSystemPool(Buffer(allocated)));
  EXPECT_EQ(Buffer(allocated) % 16, 0u);
  EXPECT_EQ(Maximum(allocated), 12);
  EXPECT_EQ(Length(allocated), 10);
  EXPECT_EQ(Units(Buffer(allocated), 6), std::u16string(u"abc\u00C7d\0", 6));
}

TEST_F(RtlStrings, CreateCopiesIntoThePoolAndFreeGivesItBack) {
  const uint32_t record = PoisonedRecord();
  // Success is 1 here, a truth value, where the conversions return a status of 0.
  EXPECT_EQ(Stdcall("RtlCreateUnicodeString", {record, PlantUnits(u"hi!")}).eax, 1u);
  EXPECT_EQ(Length(record), 6);
  EXPECT_EQ(Maximum(record), 8);
  // The address is kept aside because the free clears the record, and the test still has to ask
  // the allocator about the block afterwards.
  const uint32_t buffer = Buffer(record);
  // An ASSERT, so that the test stops before it asks about, or frees, an address that isn't in the
  // pool.
  ASSERT_TRUE(InSystemPool(buffer));
  EXPECT_EQ(Units(buffer, 4), std::u16string(u"hi!\0", 4));
  EXPECT_NE(memory::AllocationSize(buffer), 0u);

  EXPECT_EQ(Stdcall("RtlFreeUnicodeString", {record}).eax, 0u);
  EXPECT_EQ(Length(record) | Maximum(record) | Buffer(record), 0u);
  // A size of 0 shows that the block itself was released and not just the record cleared.
  EXPECT_EQ(memory::AllocationSize(buffer), 0u);
  EXPECT_EQ(Stdcall("RtlFreeUnicodeString", {record}).eax, 0u);  // a buffer of 0 is left alone

  // The same round trip for an ANSI record, whose buffer comes from a conversion told to allocate.
  const uint32_t ansi = PoisonedRecord();
  EXPECT_EQ(Stdcall("RtlUnicodeStringToAnsiString", {ansi, PlantUnicode(u"ab", 4), 1}).eax, 0u);
  const uint32_t ansi_buffer = Buffer(ansi);
  ASSERT_TRUE(InSystemPool(ansi_buffer));
  EXPECT_EQ(Stdcall("RtlFreeAnsiString", {ansi}).eax, 0u);
  EXPECT_EQ(Length(ansi) | Maximum(ansi) | Buffer(ansi), 0u);
  EXPECT_EQ(memory::AllocationSize(ansi_buffer), 0u);
}

// The result is the first differing pair subtracted, a minus b, or the difference of the lengths
// when one string begins with the other. The exact value is checked, not just its sign, and the
// equality exports must return 1 exactly where the comparison gives 0.
TEST_F(RtlStrings, CompareRuleGivesTheFirstDifferenceOrTheLengthDifference) {
  struct Case {
    const char* name;
    std::u16string a, b;
    bool case_insensitive;
    int32_t expected;
  };
  // Worked values: "abcd" against "ab" gives 4 - 2 = 2, and 'a' - 'A' is 32. U+00E9 and U+00C9
  // differ by 0x20 even when case is ignored, because they aren't ASCII. 0x80 - 0x61 is 0x1F; read
  // as a signed byte, 0x80 would make the result negative.
  const Case cases[] = {
      {"insensitive, C minus D", u"abc", u"ABD", true, -1},
      {"shorter first", u"ab", u"abc", false, -1},
      {"longer first", u"abcd", u"ab", false, 2},
      {"sensitive", u"abc", u"ABC", false, 32},
      {"insensitive equal", u"abc", u"ABC", true, 0},
      {"only ASCII letters fold", u"\u00E9", u"\u00C9", true, 0x20},
      {"elements are unsigned", u"\u0080", u"a", false, 0x80 - 0x61},
      {"both empty", u"", u"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the low byte of each unit. All units in the table are below 0x100, so nothing is lost
    // and both kinds of string can expect the same result.
    std::string a_bytes(c.a.begin(), c.a.end());
    std::string b_bytes(c.b.begin(), c.b.end());
    const uint32_t a = PlantAnsi(a_bytes, static_cast<uint32_t>(a_bytes.size()));
    const uint32_t b = PlantAnsi(b_bytes, static_cast<uint32_t>(b_bytes.size()));
    const uint32_t flag = c.case_insensitive ? 1 : 0;
    EXPECT_EQ(static_cast<int32_t>(Stdcall("RtlCompareString", {a, b, flag}).eax), c.expected);
    EXPECT_EQ(Stdcall("RtlEqualString", {a, b, flag}).eax, c.expected == 0 ? 1u : 0u);
    const uint32_t ua = PlantUnicode(c.a, static_cast<uint32_t>(c.a.size() * 2));
    const uint32_t ub = PlantUnicode(c.b, static_cast<uint32_t>(c.b.size() * 2));
    EXPECT_EQ(static_cast<int32_t>(Stdcall("RtlCompareUnicodeString", {ua, ub, flag}).eax),
              c.expected);
    EXPECT_EQ(Stdcall("RtlEqualUnicodeString", {ua, ub, flag}).eax, c.expected == 0 ? 1u : 0u);
  }
  // Unicode lengths differ in code units; an ANSI string of address or buffer 0 is empty.
  EXPECT_EQ(static_cast<int32_t>(Stdcall("RtlCompareUnicodeString",
                                         {PlantUnicode(u"ab", 4), PlantUnicode(u"abcd", 8), 0})
                                     .eax),
            -2);
  // Units are compared at their full 16 bits; comparing low bytes only would give 0x3A - 0x61,
  // which is negative.
  EXPECT_EQ(static_cast<int32_t>(Stdcall("RtlCompareUnicodeString",
                                         {PlantUnicode(u"\u263A", 2), PlantUnicode(u"a", 2), 0})
                                     .eax),
            0x263A - 0x61);
  const uint32_t ab = PlantAnsi("ab", 2);
  // In little-endian order the first word is a length of 3 and a maximum of 8. With a buffer of 0
  // that length must be ignored, so the string compares as empty.
  const uint32_t no_buffer = PlantWords({0x00080003, 0});
  EXPECT_EQ(static_cast<int32_t>(Stdcall("RtlCompareString", {0, ab, 0}).eax), -2);
  EXPECT_EQ(static_cast<int32_t>(Stdcall("RtlCompareString", {ab, no_buffer, 0}).eax), 2);
  EXPECT_EQ(Stdcall("RtlEqualString", {0, no_buffer, 0}).eax, 1u);
}

// An append is all or nothing: the old length plus the added bytes must be within the maximum,
// otherwise neither the text nor the length changes. The first append fills the 4 bytes exactly,
// so adding one more byte must fail.
TEST_F(RtlStrings, AppendsCheckTheMaximumAndChangeNothingWhenFull) {
  const uint32_t ansi = PlantAnsi("ab", 4);
  EXPECT_EQ(Stdcall("RtlAppendStringToString", {ansi, PlantAnsi("cd", 2)}).eax, 0u);
  EXPECT_EQ(Bytes(Buffer(ansi), 5), "abcd\xCC");
  EXPECT_EQ(Length(ansi), 4);
  EXPECT_EQ(Stdcall("RtlAppendStringToString", {ansi, PlantAnsi("e", 1)}).eax, kTooSmall);
  EXPECT_EQ(Bytes(Buffer(ansi), 5), "abcd\xCC");
  EXPECT_EQ(Length(ansi), 4);

  const uint32_t unicode = PlantUnicode(u"ab", 8);
  EXPECT_EQ(Stdcall("RtlAppendUnicodeStringToString", {unicode, PlantUnicode(u"c", 2)}).eax, 0u);
  EXPECT_EQ(Units(Buffer(unicode), 3), u"abc");
  EXPECT_EQ(Length(unicode), 6);
  // Two bytes were still free, enough for a 0 unit, yet this export leaves them alone.
  EXPECT_EQ(mem[Buffer(unicode) + 6], 0xCC);  // no terminator

  // The variant that takes a zero-terminated text does end its result when it can. "ab" and "cd"
  // need 8 bytes: a maximum of 10 has space for the 0 unit, 8 holds the text alone, and 6 fails
  // with the length still 4.
  struct Case {
    uint32_t maximum;
    uint32_t status;
    std::string tail;  // the bytes after "abcd" (or after "ab" when it failed)
  };
  for (const Case& c : std::vector<Case>{
           {10, 0, std::string("\0\0", 2)}, {8, 0, "\xCC\xCC"}, {6, kTooSmall, "\xCC\xCC"}}) {
    SCOPED_TRACE(c.maximum);
    const uint32_t d = PlantUnicode(u"ab", c.maximum);
    EXPECT_EQ(Stdcall("RtlAppendUnicodeToString", {d, PlantUnits(u"cd")}).eax, c.status);
    const uint32_t length = c.status == 0 ? 8 : 4;
    EXPECT_EQ(Length(d), length);
    EXPECT_EQ(Bytes(Buffer(d) + length, 2), c.tail);
  }
  // A source of 0 counts as an empty text: the call succeeds and appends nothing.
  const uint32_t d = PlantUnicode(u"ab", 8);
  EXPECT_EQ(Stdcall("RtlAppendUnicodeToString", {d, 0}).eax, 0u);
  EXPECT_EQ(Length(d), 4);
}

// Each byte becomes the unit of the same value and back again. The text must fit whole, but the
// terminator need not: five characters go into exactly 10 bytes and are refused by 8. When the
// export allocates, it always makes space for the terminator.
TEST_F(RtlStrings, CountedConversionsWidenAndNarrowLatin1) {
  const uint32_t ansi = PlantAnsi("h\xE9llo", 5);
  const uint32_t exact = PlantUnicode(u"", 10);
  EXPECT_EQ(Stdcall("RtlAnsiStringToUnicodeString", {exact, ansi, 0}).eax, 0u);
  EXPECT_EQ(Units(Buffer(exact), 5), u"h\u00E9llo");
  EXPECT_EQ(Length(exact), 10);
  EXPECT_EQ(mem[Buffer(exact) + 10], 0xCC);  // no room for the 0 unit

  const uint32_t small = PlantUnicode(u"", 8);
  EXPECT_EQ(Stdcall("RtlAnsiStringToUnicodeString", {small, ansi, 0}).eax, kTooSmall);
  EXPECT_EQ(Length(small), 0);
  EXPECT_EQ(mem[Buffer(small)], 0xCC);

  const uint32_t allocated = PoisonedRecord();
  EXPECT_EQ(Stdcall("RtlAnsiStringToUnicodeString", {allocated, ansi, 1}).eax, 0u);
  EXPECT_TRUE(InSystemPool(Buffer(allocated)));
  EXPECT_EQ(Maximum(allocated), 12);
  EXPECT_EQ(Units(Buffer(allocated), 6), std::u16string(u"h\u00E9llo\0", 6));

  // U+263A has no single-byte form and turns into '?', while U+00FF, the highest value that fits,
  // is kept as 0xFF.
  const uint32_t unicode = PlantUnicode(u"a\u263A\u00FFb", 8);
  const uint32_t narrow = PlantAnsi("", 5);
  EXPECT_EQ(Stdcall("RtlUnicodeStringToAnsiString", {narrow, unicode, 0}).eax, 0u);
  // The literal is split because a hex escape takes every hex digit that follows, and 'b' is one.
  EXPECT_EQ(Bytes(Buffer(narrow), 5), std::string("a?\xFF"
                                                  "b\0",
                                                  5));
  EXPECT_EQ(Length(narrow), 4);
  const uint32_t full = PlantAnsi("", 4);
  EXPECT_EQ(Stdcall("RtlUnicodeStringToAnsiString", {full, unicode, 0}).eax, 0u);
  EXPECT_EQ(Bytes(Buffer(full), 5),
            "a?\xFF"
            "b\xCC");
  EXPECT_EQ(Stdcall("RtlUnicodeStringToAnsiString", {PlantAnsi("", 3), unicode, 0}).eax, kTooSmall);
  const uint32_t made = PoisonedRecord();
  EXPECT_EQ(Stdcall("RtlUnicodeStringToAnsiString", {made, unicode, 1}).eax, 0u);
  EXPECT_EQ(Maximum(made), 5);
  EXPECT_EQ(Bytes(Buffer(made), 5), std::string("a?\xFF"
                                                "b\0",
                                                5));
}

// These exports work on plain buffers with sizes in bytes, write no terminator and report the
// bytes written through an optional pointer. A short destination is no error: 7 bytes hold 3 whole
// units, so 6 bytes are written and the seventh stays 0xCC.
TEST_F(RtlStrings, BufferConversionsTakeTheSmallerCount) {
  const Guest<uint32_t> written = Plant<uint32_t>(testing::kPoison);
  const uint32_t wide = Allocate(16);
  std::memset(mem + wide, 0xCC, 16);
  EXPECT_EQ(
      Stdcall("RtlMultiByteToUnicodeN", {wide, 7, written.address, PlantString("abcd"), 4}).eax,
      0u);
  EXPECT_EQ(Units(wide, 3), u"abc");
  EXPECT_EQ(mem[wide + 6], 0xCC);
  EXPECT_EQ(Load<uint32_t>(mem, written.address), 6u);
  // An address of 0 for the count is accepted. The 'c' left from the call before shows that two
  // source bytes write two units and nothing after them.
  EXPECT_EQ(Stdcall("RtlMultiByteToUnicodeN", {wide, 16, 0, PlantString("xy"), 2}).eax, 0u);
  EXPECT_EQ(Units(wide, 3), u"xyc");

  const uint32_t units = PlantUnits(u"a\u00E9\u263Az");
  const uint32_t narrow = PlantString("------");
  EXPECT_EQ(Stdcall("RtlUnicodeToMultiByteN", {narrow, 3, written.address, units, 8}).eax, 0u);
  EXPECT_EQ(Bytes(narrow, 4), "a\xE9?-");
  EXPECT_EQ(Load<uint32_t>(mem, written.address), 3u);
  // Now the source is the limit: 7 bytes hold 3 whole units, and the odd byte is dropped. U+00E9
  // is not raised.
  EXPECT_EQ(Stdcall("RtlUpcaseUnicodeToMultiByteN", {narrow, 6, written.address, units, 7}).eax,
            0u);
  EXPECT_EQ(Bytes(narrow, 4), "A\xE9?-");
  EXPECT_EQ(Load<uint32_t>(mem, written.address), 3u);

  // The size queries follow the same arithmetic: 7 bytes widen to 14, and 7 bytes of units narrow
  // to 3.
  EXPECT_EQ(Stdcall("RtlMultiByteToUnicodeSize", {written.address, narrow, 7}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, written.address), 14u);
  EXPECT_EQ(Stdcall("RtlUnicodeToMultiByteSize", {written.address, units, 7}).eax, 0u);
  EXPECT_EQ(Load<uint32_t>(mem, written.address), 3u);
}

// Source and destination are the same buffer. Widening doubles each element, so a simple loop from
// the front would overwrite "b" with the high byte of "a" before reading it.
TEST_F(RtlStrings, ConversionsInPlaceReadEveryElementFirst) {
  const uint32_t buffer = Allocate(16);
  std::memcpy(mem + buffer, "abcdef", 6);
  Stdcall("RtlMultiByteToUnicodeN", {buffer, 12, 0, buffer, 6});
  EXPECT_EQ(Units(buffer, 6), u"abcdef");
  Stdcall("RtlUpcaseUnicodeToMultiByteN", {buffer, 6, 0, buffer, 12});
  EXPECT_EQ(Bytes(buffer, 6), "ABCDEF");
}

}  // namespace
}  // namespace qv::kernel::rtl_strings_test
