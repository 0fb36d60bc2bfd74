#include "runtime/memory.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace qv::memory::memory_test {
namespace {

#if !defined(_WIN32)
// The child ends by the fault's own signal; the sanitizer's handler, which would only
// report it (slowly), is put aside first.
#define EXPECT_FAULT(statement) \
  EXPECT_EXIT((std::signal(SIGSEGV, SIG_DFL), statement), ::testing::KilledBySignal(SIGSEGV), "")
#endif

uint8_t Peek(uint64_t address) {
  return *reinterpret_cast<volatile uint8_t*>(Base() + address);
}
void Poke(uint64_t address, uint8_t value) {
  *reinterpret_cast<volatile uint8_t*>(Base() + address) = value;
}

TEST(GuestMemory, CommitFailureIsLoggedAndLeavesTheMap) {
  if (Base() != nullptr) GTEST_SKIP() << "needs a process without the guest space";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Commit(0x10FFF, 2));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("memory: commit 00010000+2000 failed"), std::string::npos) << log;
  EXPECT_FALSE(IsCommitted(0x10000));
}

TEST(GuestMemory, ReserveOnceThenSameBase) {
  ASSERT_TRUE(Reserve());
  uint8_t* base = Base();
  ASSERT_NE(base, nullptr);
  ASSERT_TRUE(Reserve());
  EXPECT_EQ(Base(), base);
}

TEST(GuestMemory, BothViewsShowTheSameBytes) {
  ASSERT_TRUE(Reserve());
  for (uint32_t offset : {0u, 0x1234u, 0x3FFFFFFu, kPhysicalSize - 1}) {
    EXPECT_EQ(Peek(kSecondView + offset), 0) << std::hex << offset;
    Poke(kFirstView + offset, 0x5A);
    EXPECT_EQ(Peek(kSecondView + offset), 0x5A) << std::hex << offset;
    Poke(kSecondView + offset, 0xA5);
    EXPECT_EQ(Peek(kFirstView + offset), 0xA5) << std::hex << offset;
  }
}

TEST(GuestMemory, CommitKeepsContentsAndDecommitDropsThem) {
  ASSERT_TRUE(Reserve());
  ASSERT_TRUE(Commit(0x10000, 0x2000));
  Poke(0x10000, 7);
  Poke(0x11FFF, 9);
  {
    // The lock is recursive: commits run under it.
    MemoryLock outer;
    MemoryLock inner;
    ASSERT_TRUE(Commit(0x10800, 0x1000));
  }
  EXPECT_EQ(Peek(0x10000), 7);
  EXPECT_EQ(Peek(0x11FFF), 9);
  Decommit(0x10000, 0x1000);
  EXPECT_FALSE(IsCommitted(0x10000));
  EXPECT_TRUE(IsCommitted(0x11000));
  ASSERT_TRUE(Commit(0x10000, 1));
  EXPECT_EQ(Peek(0x10000), 0);
  EXPECT_EQ(Peek(0x11FFF), 9);
}

TEST(GuestMemory, CommitMapEdges) {
  ASSERT_TRUE(Reserve());
  ASSERT_TRUE(Commit(0x10FFF, 2));
  struct Probe {
    uint32_t address;
    bool committed;
  };
  const Probe probes[] = {
      {0x0, false},        {0xFFFF, false},     {0x10000, true},     {0x11FFF, true},
      {0x12000, false},    {0x7FFFFFFF, false}, {kFirstView, true},  {0x84FFFFFF, true},
      {0x85000000, false}, {0xEFFFFFFF, false}, {kSecondView, true}, {0xF4FFFFFF, true},
      {0xF5000000, false}, {0xFFFFFFFF, false},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(IsCommitted(p.address), p.committed) << std::hex << p.address;
  }
  // Nothing to commit in a view, nor for zero bytes.
  EXPECT_TRUE(Commit(0x80010000, 0x1000));
  EXPECT_TRUE(Commit(0x20000, 0));
  EXPECT_FALSE(IsCommitted(0x20000));
}

// Ranges near 4 GB and across the views: computed in 64 bits, stopped at the top of the
// space, and the views' pages left exactly as mapped.
struct StraddleCase {
  const char* name;
  uint32_t address;
  uint32_t size;
  uint32_t first_committed;  // lowest page expected committed outside the views
  uint64_t end_committed;    // end of the committed pages (exclusive)
};

void PrintTo(const StraddleCase& c, std::ostream* os) {
  *os << c.name;
}

class StraddlingRange : public ::testing::TestWithParam<StraddleCase> {};

TEST_P(StraddlingRange, StaysInsideTheSpaceAndSkipsTheViews) {
  const StraddleCase& c = GetParam();
  ASSERT_TRUE(Reserve());
  Poke(kFirstView, 0x11);
  Poke(0x84FFFFFF, 0x22);
  Poke(kSecondView + 0x10, 0x33);

  ASSERT_TRUE(Commit(c.address, c.size));
  for (uint64_t page = c.first_committed; page < c.end_committed; page += 0x1000000) {
    EXPECT_TRUE(IsCommitted(static_cast<uint32_t>(page))) << std::hex << page;
  }
  EXPECT_TRUE(IsCommitted(static_cast<uint32_t>(c.end_committed - kPageSize)));
  if (c.first_committed >= kPageSize && !IsMirror(c.first_committed - kPageSize)) {
    EXPECT_FALSE(IsCommitted(c.first_committed - kPageSize));
  }
  if (c.end_committed < kSpaceSize && !IsMirror(static_cast<uint32_t>(c.end_committed))) {
    EXPECT_FALSE(IsCommitted(static_cast<uint32_t>(c.end_committed)));
  }
  Poke(c.end_committed - 1, 0x44);

  // Decommitting the same range drops only the committed pages; the views keep their bytes.
  Decommit(c.address, c.size);
  EXPECT_FALSE(IsCommitted(static_cast<uint32_t>(c.end_committed - kPageSize)));
  EXPECT_EQ(Peek(kFirstView), 0x11);
  EXPECT_EQ(Peek(0xF4FFFFFF), 0x22);
  EXPECT_EQ(Peek(kFirstView + 0x10), 0x33);
  ASSERT_TRUE(Commit(c.address, c.size));
  EXPECT_EQ(Peek(c.end_committed - 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    GuestMemory, StraddlingRange,
    ::testing::Values(
        StraddleCase{"RoundedUpPastTop", 0xFFFFF800, 0x1000, 0xFFFFF000, kSpaceSize},
        StraddleCase{"LargestFromTheTop", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFF000, kSpaceSize},
        StraddleCase{"IntoTheFirstView", 0x7FFFF000, 0x2000, 0x7FFFF000, kFirstView},
        StraddleCase{"AcrossTheSecondView", 0xEFFFF000, 0x5002000, 0xEFFFF000, 0xF5001000},
        StraddleCase{"TheWholeSpace", 0x0, 0xFFFFFFFF, 0x0, kSpaceSize}),
    [](const ::testing::TestParamInfo<StraddleCase>& param_info) { return param_info.param.name; });

// A range that starts in a view is the view's: nothing past its end is touched.
TEST(GuestMemory, ARangeFromAMirrorAddressTouchesNothing) {
  ASSERT_TRUE(Reserve());
  Poke(0x84FFFFFF, 0x22);
  EXPECT_TRUE(Commit(0x84FFF000, 0x2000));
  EXPECT_FALSE(IsCommitted(0x85000000));
  ASSERT_TRUE(Commit(0x85000000, 0x1000));
  Poke(0x85000000, 0x44);
  Decommit(0x84FFF000, 0x2000);
  EXPECT_TRUE(IsCommitted(0x85000000));
  EXPECT_EQ(Peek(0x85000000), 0x44);
  EXPECT_EQ(Peek(0x84FFFFFF), 0x22);
  Decommit(0x85000000, 0x1000);
}

TEST(GuestMemory, AddressTranslation) {
  struct Case {
    uint32_t in;
    uint32_t physical;
    uint32_t virtual_of_in;
  };
  const Case cases[] = {
      {0x80001000, 0x1000, 0x80001000},     {0xF0001000, 0x1000, 0xF0001000},
      {0x84FFFFFF, 0x04FFFFFF, 0x84FFFFFF}, {0x85000000, 0x85000000, 0x85000000},
      {0x04FFFFFF, 0x04FFFFFF, 0x84FFFFFF}, {0x05000000, 0x05000000, 0x05000000},
      {0x00000000, 0x00000000, 0x80000000}, {0xF4FFFFFF, 0x04FFFFFF, 0xF4FFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualToPhysical(c.in), c.physical) << std::hex << c.in;
    EXPECT_EQ(PhysicalToVirtual(c.in), c.virtual_of_in) << std::hex << c.in;
  }
}

#if !defined(_WIN32)
// Windows reports the fault as an exception, not a signal.
TEST(GuestMemoryDeathTest, TouchingAnUncommittedPageFaults) {
  ASSERT_TRUE(Reserve());
  EXPECT_FAULT(Peek(0x20000));
  EXPECT_FAULT(Poke(0x85000000, 1));
  ASSERT_TRUE(Commit(0x20000, 0x1000));
  Poke(0x20000, 1);
  Decommit(0x20000, 0x1000);
  EXPECT_FAULT(Peek(0x20000));
  // The guard after the 4 GB catches a little past the top.
  ASSERT_TRUE(Commit(0xFFFFF000, 0x1000));
  EXPECT_FAULT(Peek(kSpaceSize + 0x10));
}
#endif

}  // namespace
}  // namespace qv::memory::memory_test

#undef EXPECT_FAULT
