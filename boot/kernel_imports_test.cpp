/*
 * Plants small thunk tables in guest memory, resolves them and reads the words back, then runs
 * guest code through a resolved table. The tables cover both ways a walk ends, at a 0 entry and at
 * the image's end.
 */
#include "boot/kernel_imports.h"

#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "runtime/exports.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::boot::kernel_imports_test {
namespace {

class KernelImports : public testing::GuestFixture {};

TEST_F(KernelImports, EntriesBecomeDataAddressesOrPseudoAddresses) {
  const uint32_t data = exports::RegisterData(385, "Data385", 4);
  // Of the four entries before the 0, 386 and 191 have no implementation, hence 2 missing; they
  // still get a pseudo-address. The limit of 24 bytes takes in the sixth word, so only the 0 keeps
  // it unchanged.
  const uint32_t table = PlantWords({0x80000000u | synthetic::kExportAdd2, 0x80000000u | 385,
                                     0x80000000u | 386, 0x80000000u | 191, 0, 0x80000000u | 1});
  log::SetLevel(1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ResolveKernelImports(mem, table, table + 24), 2u);
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Load<uint32_t>(mem, table), exports::ThunkAddress(synthetic::kExportAdd2));
  EXPECT_EQ(Load<uint32_t>(mem, table + 4), data);
  EXPECT_EQ(Load<uint32_t>(mem, table + 8), exports::ThunkAddress(386));
  EXPECT_EQ(Load<uint32_t>(mem, table + 12), exports::ThunkAddress(191));
  EXPECT_EQ(Load<uint32_t>(mem, table + 20), 0x80000001u);  // after the end: untouched
  EXPECT_NE(out.find("boot: kernel import 386 (?) has no implementation"), std::string::npos);
  EXPECT_NE(out.find("boot: kernel import 191 (NtCreateIoCompletion) has no implementation"),
            std::string::npos);
  EXPECT_NE(out.find("boot: kernel imports resolved, 2 missing"), std::string::npos) << out;
}

TEST_F(KernelImports, ATableWithoutItsEndStopsAtTheImage) {
  // With the image ending after 4 bytes there is room for one entry, and the second word must keep
  // its flag and ordinal.
  const uint32_t table = PlantWords({0x80000000u | synthetic::kExportAdd2, 0x80000000u | 391});
  EXPECT_EQ(ResolveKernelImports(mem, table, table + 4), 0u);
  EXPECT_EQ(Load<uint32_t>(mem, table + 4), 0x80000000u | 391);
}

TEST_F(KernelImports, TheSyntheticImageCallsThroughItsResolvedTable) {
  synthetic::LoadImage(mem, false);
  ResolveKernelImports(mem, synthetic::kThunkTable, synthetic::kImageBase + synthetic::kImageSize);
  const CallShape raw{Convention::kCdecl, Entry::kGuest, ResultKind::kEax, 0, 0, true};
  // The guest function calls through its table entry, so 42 comes back only if that entry was
  // resolved.
  EXPECT_EQ(CallCheckedAt(synthetic::kThunkCaller, raw, {}).eax, 42u);
}

}  // namespace
}  // namespace qv::boot::kernel_imports_test
