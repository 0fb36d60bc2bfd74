/*
 * Checks the trap output by capturing stderr and searching it for exact log lines. The fixture
 * gives the registers distinct small values, so a swapped pair would show in the register line,
 * and tests that read the guest stack set esp themselves. The trap that ends the process runs as a
 * death test in a child.
 */
#include "runtime/trap.h"

#include <algorithm>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::dispatch::trap_test {
namespace {

using synthetic::kCodeEnd;
using synthetic::kCodeStart;

class Trap : public testing::GuestFixture {
 protected:
  void SetUp() override {
    // This style runs the test afresh in a new process instead of only forking, which matters
    // where other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuestFixture::SetUp();
    ctx.eax = 1;
    ctx.ecx = 2;
    ctx.edx = 3;
    ctx.ebx = 4;
    ctx.ebp = 6;
    ctx.esi = 7;
    ctx.edi = 8;
  }
  std::string Dump(uint32_t words, bool as_error) {
    ::testing::internal::CaptureStderr();
    DumpRegisters(ctx, mem, words, as_error);
    return ::testing::internal::GetCapturedStderr();
  }
  // The register line counts too, so a dump that lists no stack word has one line.
  size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }
};

TEST_F(Trap, TheDumpListsLikelyReturnAddressesNearestFirst) {
  ctx.esp = 0x00D0F000;
  // The filler lies outside the code range and covers more than the 66 words dumped, so the words
  // planted below are the ones that can be listed.
  for (uint32_t i = 0; i < 80; ++i) Store<uint32_t>(mem, ctx.esp + 4 * i, 0x12345678);
  Store<uint32_t>(mem, ctx.esp + 0x00, kCodeStart);
  Store<uint32_t>(mem, ctx.esp + 0x04, kCodeEnd);  // one past the code: not listed
  // The range is half open: this last address inside it is listed, while kCodeEnd is not.
  Store<uint32_t>(mem, ctx.esp + 0x0C, kCodeEnd - 1);
  Store<uint32_t>(mem, ctx.esp + 0x100, kCodeStart + 0x10);
  // Offset 108 is word 108h / 4 = 66, and 66 words run from 0 to 65; offset 100 is word 64 and
  // still listed.
  Store<uint32_t>(mem, ctx.esp + 0x108, kCodeStart + 0x20);  // word 66: beyond the limit

  const std::string out = Dump(66, false);
  EXPECT_NE(out.find("  eax 00000001 ecx 00000002 edx 00000003 ebx 00000004 esp 00D0F000 "
                     "ebp 00000006 esi 00000007 edi 00000008\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  [esp+000] 00C01000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  [esp+00C] 00C02FFF\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  [esp+100] 00C01010\n"), std::string::npos) << out;
  EXPECT_EQ(Lines(out), 4u) << out;
  EXPECT_EQ(out.find("error: "), std::string::npos);
  EXPECT_NE(Dump(1, true).find("error:   eax 00000001"), std::string::npos);
}

TEST_F(Trap, TheDumpStopsAtUncommittedMemory) {
  // The fixture's committed stack and KPCR end at 0x00D11000.
  ctx.esp = 0x00D11000 - 8;
  Store<uint32_t>(mem, ctx.esp, kCodeStart);
  Store<uint32_t>(mem, ctx.esp + 4, kCodeStart + 4);
  std::string out = Dump(64, false);
  // The register line and the words at 00D10FF8 and 00D10FFC; the third word would start at
  // 00D11000.
  EXPECT_EQ(Lines(out), 3u) << out;

  // The word at 00D10FFE starts in a committed page but its last byte is at 00D11001, so checking
  // the first byte alone would not stop it.
  ctx.esp = 0x00D11000 - 2;  // a word that reaches into the next page
  EXPECT_EQ(Lines(Dump(64, false)), 1u);
  ctx.esp = 0x00A00000;
  EXPECT_EQ(Lines(Dump(64, false)), 1u);
  // This word ends exactly at the top of the space, so it passes the range check and its last
  // byte, FFFFFFFF, does not wrap.
  ctx.esp = 0xFFFFFFFC;
  EXPECT_EQ(Lines(Dump(64, false)), 1u);
}

TEST_F(Trap, AnInt3StubTrapsAtItsAddress) {
  ctx.esp = 0x00D0F000;
  // Plants a code address at esp for the dump to list, 00C010FB in the pattern below.
  Store<uint32_t>(mem, ctx.esp, synthetic::kDirectCaller + 0x0B);
  EXPECT_EXIT(CallIndirect(ctx, mem, synthetic::kInt3), ::testing::KilledBySignal(SIGTRAP),
              "error: guest trap at 00C01120: int3\n.*error:   eax 00000001 .*\n.*"
              "error:   \\[esp\\+000\\] 00C010FB");
}

TEST_F(Trap, EachPrivilegedInstructionIsNotedOnce) {
  log::SetLevel(1);
  ::testing::internal::CaptureStderr();
  // The set lasts as long as the process, so these addresses must be ones that nothing earlier in
  // it has noted.
  NotePrivileged(ctx, 0x00012345, "cli");
  NotePrivileged(ctx, 0x00012345, "sti");
  NotePrivileged(ctx, 0x00012346, "out");
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("privileged instruction cli at 00012345 ignored"), std::string::npos);
  EXPECT_NE(out.find("privileged instruction out at 00012346 ignored"), std::string::npos);
  EXPECT_EQ(Lines(out), 2u) << out;
  EXPECT_EQ(ctx.eax, 1u);
  // The address is already noted, yet eax is cleared, because that happens before the set is
  // consulted.
  NotePrivileged(ctx, 0x00012345, "in");
  EXPECT_EQ(ctx.eax, 0u);
}

TEST_F(Trap, TraceLinesForEntryAndReturn) {
  log::SetLevel(1);
  ctx.esp = 0x00D0F000;
  const uint32_t words[] = {0x00C01234, 10, 11, 12, 13};
  for (uint32_t i = 0; i < 5; ++i) Store(mem, ctx.esp + 4 * i, words[i]);
  ::testing::internal::CaptureStderr();
  // Return address 0 selects the entry line and gives back the word at esp; passing that word in,
  // as the next call does, selects the return line.
  EXPECT_EQ(Trace(ctx, mem, 0x00C01010, 0), 0x00C01234u);
  EXPECT_EQ(Trace(ctx, mem, 0x00C01010, 0x00C01234), 0x00C01234u);
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("trace 00C01010 from 00C01234 (0000000A, 0000000B, 0000000C, 0000000D) ecx "
                     "00000002"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("trace 00C01010 returned 00000001 to 00C01234"), std::string::npos) << out;
}

}  // namespace
}  // namespace qv::dispatch::trap_test
