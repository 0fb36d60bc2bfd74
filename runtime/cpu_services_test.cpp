// cpuid, rep movs and rep stos on a test guest thread.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/cpu.h"
#include "runtime/memory.h"
#include "runtime/testing/guest_fixture.h"

namespace qv::cpu::cpu_services_test {
namespace {

TEST(Cpuid, AnswersAsTheConsolesProcessor) {
  struct Case {
    uint32_t leaf, eax, ebx, ecx, edx;
  };
  const Case cases[] = {
      {0, 2, 0x756E6547, 0x6C65746E, 0x49656E69},
      {1, 0x68A, 0, 0, 0x0383F9FF},
      {2, 0, 0, 0, 0},  // above the highest leaf it reports, yet asked
      {0x80000000, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    X86Context ctx{};
    ctx.eax = c.leaf;
    ctx.ebx = ctx.ecx = ctx.edx = 0xAAAAAAAA;
    Cpuid(ctx);
    EXPECT_EQ(ctx.eax, c.eax) << c.leaf;
    EXPECT_EQ(ctx.ebx, c.ebx) << c.leaf;
    EXPECT_EQ(ctx.ecx, c.ecx) << c.leaf;
    EXPECT_EQ(ctx.edx, c.edx) << c.leaf;
  }
  X86Context ctx{};
  Cpuid(ctx);
  char vendor[13] = {};
  std::memcpy(vendor, &ctx.ebx, 4);
  std::memcpy(vendor + 4, &ctx.edx, 4);
  std::memcpy(vendor + 8, &ctx.ecx, 4);
  EXPECT_STREQ(vendor, "GenuineIntel");
}

class RepTest : public testing::GuestFixture {
 protected:
  uint32_t Bytes(std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> v(bytes);
    return PlantBytes(v.data(), static_cast<uint32_t>(v.size()));
  }
  std::vector<uint8_t> Read(uint32_t address, uint32_t size) {
    return std::vector<uint8_t>(mem + address, mem + address + size);
  }
};

TEST_F(RepTest, ForwardOverlapRepeatsThePattern) {
  const uint32_t at = Bytes({7, 1, 2, 3, 4, 5, 6, 8, 9, 10});
  ctx.esi = at;
  ctx.edi = at + 1;
  ctx.ecx = 8;
  RepMovs(ctx, mem, 1);
  EXPECT_EQ(Read(at, 10), (std::vector<uint8_t>{7, 7, 7, 7, 7, 7, 7, 7, 7, 10}));
  EXPECT_EQ(ctx.ecx, 0u);
  EXPECT_EQ(ctx.esi, at + 8);
  EXPECT_EQ(ctx.edi, at + 9);

  // Words two bytes apart repeat the first word.
  const uint32_t words = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
  ctx.esi = words;
  ctx.edi = words + 2;
  ctx.ecx = 3;
  RepMovs(ctx, mem, 2);
  EXPECT_EQ(Read(words, 8), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, 2}));
}

TEST_F(RepTest, BackwardOverlapIsAForwardCopy) {
  const uint32_t at = Bytes({0, 0, 1, 2, 3, 4, 5, 6});
  ctx.esi = at + 2;
  ctx.edi = at;
  ctx.ecx = 3;
  RepMovs(ctx, mem, 2);
  EXPECT_EQ(Read(at, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 5, 6}));
  EXPECT_EQ(ctx.esi, at + 8);
  EXPECT_EQ(ctx.edi, at + 6);
  EXPECT_EQ(ctx.ecx, 0u);
}

TEST_F(RepTest, DirectionFlagMovesDownwards) {
  const uint32_t at = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0});
  ctx.df = 1;
  ctx.esi = at + 4;
  ctx.edi = at + 12;
  ctx.ecx = 2;
  RepMovs(ctx, mem, 4);
  EXPECT_EQ(Read(at + 8, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(ctx.esi, at - 4);
  EXPECT_EQ(ctx.edi, at + 4);
}

TEST_F(RepTest, ACountOfZeroChangesNothing) {
  const uint32_t at = Bytes({1, 2, 3, 4});
  for (int op = 0; op < 2; ++op) {
    for (uint32_t df = 0; df < 2; ++df) {
      ctx.ecx = 0;
      ctx.esi = at;
      ctx.edi = at + 1;
      ctx.eax = 0x55;
      ctx.df = df;
      const X86Context before = ctx;
      if (op == 0) {
        RepMovs(ctx, mem, 4);
      } else {
        RepStos(ctx, mem, 4);
      }
      EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0) << op << " " << df;
    }
  }
  EXPECT_EQ(Read(at, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(RepTest, StoresFillWithTheLowBytesOfEax) {
  struct Case {
    uint32_t size;
    uint32_t count;
    uint32_t eax;
  };
  const Case cases[] = {
      {1, 5, 0x123456AB}, {2, 9, 0x1234CDCD},  {2, 9, 0x1234CDAB}, {4, 5, 0x11223344},
      {4, 4, 0x77777777}, {4, 13, 0xA1B2C3D4}, {2, 1, 0xBEEF},     {4, 1, 0xCAFEF00D},
  };
  for (const Case& c : cases) {
    const uint32_t length = c.size * c.count;
    const uint32_t at = Allocate(length + 8);
    std::memset(mem + at, 0xEE, length + 8);
    ctx.df = 0;
    ctx.edi = at;
    ctx.ecx = c.count;
    ctx.eax = c.eax;
    RepStos(ctx, mem, c.size);
    for (uint32_t i = 0; i < length; ++i) {
      ASSERT_EQ(mem[at + i], static_cast<uint8_t>(c.eax >> (8 * (i % c.size))))
          << "size " << c.size << " count " << c.count << " byte " << i;
    }
    EXPECT_EQ(mem[at + length], 0xEE) << "past the end, size " << c.size;
    EXPECT_EQ(ctx.edi, at + length);
    EXPECT_EQ(ctx.ecx, 0u);
  }
}

TEST_F(RepTest, BackwardStoresStepDown) {
  const uint32_t at = Allocate(16);
  ctx.df = 1;
  ctx.edi = at + 8;
  ctx.ecx = 3;
  ctx.eax = 0x04030201;
  RepStos(ctx, mem, 4);
  EXPECT_EQ(Read(at, 12), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(ctx.edi, at - 4);
  EXPECT_EQ(ctx.ecx, 0u);
}

// A range that runs past 4 GB wraps to address 0 as the guest's addressing does; the host
// never writes beyond the space.
TEST_F(RepTest, RangesAcrossTheTopOfTheSpaceWrap) {
  ASSERT_TRUE(memory::Commit(0xFFFFF000, 0x1000));
  ASSERT_TRUE(memory::Commit(0, 0x1000));
  std::memset(mem, 0, 16);
  ctx.edi = 0xFFFFFFF8;
  ctx.ecx = 4;
  ctx.eax = 0x11111111;
  RepStos(ctx, mem, 4);
  EXPECT_EQ(Load<uint32_t>(mem, 0xFFFFFFFC), 0x11111111u);
  EXPECT_EQ(Load<uint32_t>(mem, 0), 0x11111111u);
  EXPECT_EQ(Load<uint32_t>(mem, 4), 0x11111111u);
  EXPECT_EQ(ctx.edi, 8u);

  const uint32_t from = PlantWords({1, 2, 3, 4});
  ctx.esi = from;
  ctx.edi = 0xFFFFFFF8;
  ctx.ecx = 4;
  RepMovs(ctx, mem, 4);
  EXPECT_EQ(Load<uint32_t>(mem, 0xFFFFFFF8), 1u);
  EXPECT_EQ(Load<uint32_t>(mem, 0), 3u);
  EXPECT_EQ(Load<uint32_t>(mem, 4), 4u);
  EXPECT_EQ(ctx.edi, 8u);
  EXPECT_EQ(ctx.esi, from + 16);
}

// 2^30 words are 4 GB, which a 32-bit product takes for 0 bytes: the operation must go on
// until it reaches memory that is not committed, as the console's would.
TEST_F(RepTest, CountsOfAQuarterOfTheSpaceAreNotEmpty) {
  EXPECT_DEATH(
      {
        ctx.edi = testing::kHeapStart;
        ctx.ecx = 0x40000000;
        ctx.eax = 1;
        RepStos(ctx, mem, 4);
      },
      "");
  EXPECT_DEATH(
      {
        ctx.esi = testing::kHeapStart + 16;
        ctx.edi = testing::kHeapStart;
        ctx.ecx = 0x40000001;
        RepMovs(ctx, mem, 4);
      },
      "");
}

}  // namespace
}  // namespace qv::cpu::cpu_services_test
