#include "runtime/guest_strings.h"

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::fs {
namespace {

class GuestStrings : public testing::GuestFixture {};

TEST_F(GuestStrings, CStringsStopAtTheZeroOrTheLimit) {
  const uint32_t text = PlantString("launch.xbe");
  EXPECT_EQ(ReadGuestCString(text, 4096), "launch.xbe");
  EXPECT_EQ(ReadGuestCString(text, 4), "laun");
  EXPECT_EQ(ReadGuestCString(text, 0), "");
  EXPECT_EQ(ReadGuestCString(0, 4096), "");
}

TEST_F(GuestStrings, ACStringAtTheTopOfTheSpaceEndsThere) {
  ASSERT_TRUE(memory::Commit(0xFFFFF000, 0x1000));
  for (uint32_t a = 0xFFFFFFFC; a != 0; ++a) mem[a] = 'z';
  EXPECT_EQ(ReadGuestCString(0xFFFFFFFC, 4096), "zzzz");
  memory::Decommit(0xFFFFF000, 0x1000);
}

TEST_F(GuestStrings, AnsiStringsCopyExactlyTheirLength) {
  const char bytes[] = {'a', 'b', 0, 'c', 'd'};
  const uint32_t buffer = PlantBytes(bytes, sizeof bytes);
  const uint32_t record = PlantWords({4 | 16 << 16, buffer});
  EXPECT_EQ(ReadGuestAnsiString(record), std::string("ab\0c", 4));
  const uint32_t empty = PlantWords({0 | 16 << 16, buffer});
  EXPECT_EQ(ReadGuestAnsiString(empty), "");
  const uint32_t no_buffer = PlantWords({4 | 16 << 16, 0});
  EXPECT_EQ(ReadGuestAnsiString(no_buffer), "");
  EXPECT_EQ(ReadGuestAnsiString(0), "");
}

}  // namespace
}  // namespace qv::fs
