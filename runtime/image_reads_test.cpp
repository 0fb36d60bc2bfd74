#include "runtime/image_reads.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv::memory::image_reads_test {
namespace {

// XBE_IMAGE_READ_RANGES: hexadecimal ranges widened to whole pages, in order; anything else,
// an empty range, overlapping or unordered ranges and more than eight, is refused.
TEST(ImageReads, RangesAreWholePagesInOrder) {
  struct Case {
    const char* text;
    std::vector<GuestRange> ranges;  // empty: refused
  };
  const Case cases[] = {
      {"2A0000-2EB000", {{0x2A0000, 0x2EB000}}},
      {"0x2A0010-2A1001,37B000-3A0000", {{0x2A0000, 0x2A2000}, {0x37B000, 0x3A0000}}},
      {"", {}},
      {"2A0000", {}},
      {"2A0000-", {}},
      {"2A0000-2A0000", {}},
      {"2B0000-2A0000", {}},
      {"2A0000-2B0000,2A8000-2C0000", {}},
      {"2A0000-2B0000,", {}},
      {"2A0000-2B0000x", {}},
      {"1000-2000,3000-4000,5000-6000,7000-8000,9000-A000,B000-C000,D000-E000,F000-10000,"
       "11000-12000",
       {}},
      {"1000-100000000", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<GuestRange> out;
    EXPECT_EQ(ParseGuestRanges(c.text, out), !c.ranges.empty());
    if (c.ranges.empty()) continue;
    ASSERT_EQ(out.size(), c.ranges.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].start, c.ranges[i].start) << i;
      EXPECT_EQ(out[i].end, c.ranges[i].end) << i;
    }
  }
}

}  // namespace
}  // namespace qv::memory::image_reads_test
