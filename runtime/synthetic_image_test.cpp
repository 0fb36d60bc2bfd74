// The synthetic image as a whole: every row it registers from its static initialisers is
// linked in, and each row with a known shape keeps the calling shape.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/synthetic/boot_program.h"
#include "runtime/testing/synthetic/handlers.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::synthetic_image_test {
namespace {

using namespace synthetic;

TEST(SyntheticImage, EveryExpectedRowIsRegistered) {
  const std::set<std::pair<uint32_t, std::string>> expected = {
      {kEntry, "synthetic::Entry"},
      {kAdd3, "synthetic::Add3"},
      {kSubtract, "synthetic::Subtract"},
      {kRectWidth, "synthetic::RectWidth"},
      {kRectSetSize, "synthetic::RectSetSize"},
      {kMulAdd, "synthetic::MulAdd"},
      {kRegisterSum, "synthetic::RegisterSum"},
      {kWideProduct, "synthetic::WideProduct"},
      {kHalf, "synthetic::Half"},
      {kScaleWide, "synthetic::ScaleWide"},
      {kIsPositive, "synthetic::IsPositive"},
      {kCallAddOne, "synthetic::CallAddOne"},
      {kCallArea, "synthetic::CallArea"},
      {kAddOne, "synthetic::AddOne"},
      {kRectArea, "synthetic::RectArea"},
      {kSquare, "synthetic::Square"},
      {kSquare, "hle_Synth_Square"},
      {kStdcallVoid, "synthetic::StdcallVoid"},
      {kCountWords, "synthetic::CountWords"},
      {kFastOne, "synthetic::FastOne"},
      {kRegisterPush, "synthetic::RegisterPush"},
      {kSignExtend, "synthetic::SignExtend"},
      {kCallGuestFromHost, "synthetic::CallGuestFromHost"},
      {kDivide, "synthetic::Divide"},
      {kThreadReturn, "synthetic::ThreadReturn"},
      {kThreadSystem, "synthetic::ThreadSystem"},
      {kThreadExit, "synthetic::ThreadExit"},
      {kThreadWait, "synthetic::ThreadWait"},
      {kThreadSuspendSelf, "synthetic::ThreadSuspendSelf"},
      {kThreadSpin, "synthetic::ThreadSpin"},
      {kApcRecord, "synthetic::ApcRecord"},
      {kApcExit, "synthetic::ApcExit"},
      {kHandlerContinue, "synthetic::HandlerContinue"},
      {kHandlerSearch, "synthetic::HandlerSearch"},
      {kBootEntry, "synthetic::BootEntry"},
      {kDirectCaller, "synthetic::DirectCaller"},
      {kExportCaller, "synthetic::ExportCaller"},
      {kThunkCaller, "synthetic::ThunkCaller"},
      {kInt3, "int3 stub"},
      {kGuarded, "synthetic::Guarded"},
      {kGuardedResume, "synthetic::Guarded+8"},
      {kThrower, "synthetic::Thrower"},
      {kOuter, "synthetic::Outer"},
      {kOuterResume, "synthetic::Outer+8"},
      {kInner, "synthetic::Inner"},
      {kInnerResume, "synthetic::Inner+8"},
      {kRepeat, "synthetic::Repeat"},
      {kRepeatResume, "synthetic::Repeat+8"},
  };
  // The runtime's own rows (its replacements of the game's routines) lie outside the
  // image's code.
  std::set<std::pair<uint32_t, std::string>> registered;
  for (const dispatch::Row& row : dispatch::RegisteredRows()) {
    if (row.address >= kCodeStart && row.address < kCodeEnd) {
      registered.insert({row.address, row.name});
    }
  }
  for (const auto& row : expected) {
    EXPECT_TRUE(registered.count(row)) << row.second << " is missing";
  }
  EXPECT_EQ(registered.size(), expected.size());
}

class SyntheticAbi : public testing::GuestFixture {};

// Every argument is the address of a filled Callbacks record, which doubles as a Rect.
TEST_F(SyntheticAbi, EveryRowOfKnownShapeKeepsItsCallingShape) {
  const Guest<Callbacks> scratch = PlantRecord<Callbacks>();
  Allocate(64);
  FillCallbacks(mem, scratch);
  const uint32_t s = scratch.address;
  std::set<std::string> unknown;
  for (const dispatch::Row& row : dispatch::RegisteredRows()) {
    if (row.address < kCodeStart || row.address >= kCodeEnd) continue;
    if (!row.shape.known) {
      unknown.insert(row.name);
      continue;
    }
    // These end, block or suspend their thread: the thread tests run them on guest threads.
    if (row.address == kThreadExit || row.address == kThreadWait ||
        row.address == kThreadSuspendSelf || row.address == kThreadSpin ||
        row.address == kApcExit) {
      continue;
    }
    if (row.address == kBootEntry) continue;  // ends the process: the boot test runs it
    SCOPED_TRACE(row.name);
    FillCallbacks(mem, scratch);  // some rows write through their argument
    for (int r = 0; r < 8; ++r) {
      if (row.shape.register_args & (1 << r)) Gpr(ctx, static_cast<Reg>(r)) = s;
    }
    std::vector<uint32_t> words(row.shape.stack_words, s);
    if (row.address == kDivide) words = {7, 2};              // the divisor must not be 0
    if (row.address == kCountWords) words = {0};             // the count of the words that follow
    if (row.address == kThreadSystem) words = {kAddOne, 1};  // calls its first argument
    const uint32_t esp = ctx.esp;
    CallChecked(row.function, row.shape, words);
    ctx.esp = esp;
  }
  // Only the rows that cannot be called as functions lack a shape.
  EXPECT_EQ(unknown,
            (std::set<std::string>{"int3 stub", "synthetic::Guarded+8", "synthetic::Thrower",
                                   "synthetic::Outer+8", "synthetic::Inner", "synthetic::Inner+8",
                                   "synthetic::Repeat+8"}));
}

TEST_F(SyntheticAbi, TheEntryRunsAndADirectCallPushesItsReturnAddress) {
  const CallShape cdecl{Convention::kCdecl, Entry::kGuest, ResultKind::kNone, 0, 0, true};
  CallCheckedAt(Image().descriptor.entry, cdecl, {});
  EXPECT_EQ(Load<uint32_t>(mem, kEntered), 1u);
  EXPECT_EQ(Load<uint32_t>(mem, kLastResult), 6u);
  const CallShape raw{Convention::kCdecl, Entry::kGuest, ResultKind::kEax, 0, 0, true};
  EXPECT_EQ(CallCheckedAt(kDirectCaller, raw, {}).eax, 6u);
  EXPECT_EQ(Load<uint32_t>(mem, ctx.esp - 20), kDirectCaller + 0x0B);  // left below esp
}

}  // namespace
}  // namespace qv::synthetic_image_test
