/*
 * Tests raising, unwinding and the debug text exports by calling them through their export names.
 * ExceptionTest plants handler chains and exception records in guest memory, and its synthetic
 * handlers log their calls there too, so the tests compare that log with the planted addresses.
 * Cases that should trap run as death tests and match the text on stderr. DebugOutputTest checks
 * the variable-argument exports and the breakpoint export through return values, guest buffers and
 * captured log lines.
 */
#include "runtime/kernel/exceptions.h"

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/status.h"
#include "runtime/testing/synthetic/handlers.h"

namespace qv::kernel::exceptions_test {
namespace {

using synthetic::kHandlerContinue;
using synthetic::kHandlerSearch;

constexpr testing::ExportName kRaise = "RtlRaiseException";
constexpr testing::ExportName kExRaise = "ExRaiseException";
constexpr testing::ExportName kUnwind = "RtlUnwind";

class ExceptionTest : public testing::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    log::SetLevel(1);
    // The line budget is shared by the whole process, so without a reset the throws of earlier
    // tests would count towards the 64.
    ResetThrowLogForTest();
    Calls().count() = 0;
  }

  // Registration records linked in order, the first at the chain's head; each gets the
  // handler given for it. The last links to `end`.
  std::vector<uint32_t> Chain(std::initializer_list<uint32_t> handlers, uint32_t end = kChainEnd) {
    std::vector<uint32_t> records;
    // Planted with a link of 0 first, because a record's successor has no address yet; the loop
    // below fills in the links.
    for (uint32_t handler : handlers) records.push_back(PlantWords({0, handler}));
    for (size_t i = 0; i < records.size(); ++i) {
      Store(mem, records[i], i + 1 < records.size() ? records[i + 1] : end);
    }
    // With no handlers the head itself becomes the end mark, which gives an empty chain.
    Store(mem, ctx.fs_base, records.empty() ? end : records[0]);
    return records;
  }

  // Builds a record in guest memory and returns its address. Its fixed address field, 0x00012345,
  // is what the unhandled report is expected to show. At most 15 parameters fit.
  uint32_t Record(uint32_t code, std::initializer_list<uint32_t> parameters, uint32_t flags = 0) {
    const uint32_t at = Allocate(ExceptionRecord::kSize);
    const ExceptionRecord r = Deref(mem, Guest<ExceptionRecord>{at});
    r.code() = code;
    r.flags() = flags;
    r.address() = 0x00012345;
    r.parameter_count() = static_cast<uint32_t>(parameters.size());
    uint32_t i = 0;
    for (uint32_t p : parameters) r.parameters()[i++] = p;
    return at;
  }

  // A thrown object whose first word points at the UTF-16 text.
  uint32_t Thrown(std::u16string_view text) { return PlantWords({PlantUnits(text)}); }

  synthetic::HandlerLog Calls() { return synthetic::HandlerCalls(mem); }
  uint32_t Head() { return Load<uint32_t>(mem, ctx.fs_base); }
  // The export's entry esp after `words` arguments and the return address, rounded down.
  uint32_t Aligned(uint32_t words) { return (ctx.esp - 4 * words - 4) & ~15u; }
};

TEST_F(ExceptionTest, HandlersAreCalledInChainOrderUntilOneContinues) {
  const std::vector<uint32_t> records = Chain({kHandlerSearch, kHandlerContinue, kHandlerSearch});
  const uint32_t record = Record(0xC0000005, {1, 2});
  const uint32_t aligned = Aligned(1);
  EXPECT_EQ(Stdcall(kRaise, {record}).eax, 0u);

  // The second handler continues, so the third is never reached.
  ASSERT_EQ(Calls().count(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const synthetic::HandlerCall call = Calls().calls()[i];
    EXPECT_EQ(call.registration(), records[i]);
    EXPECT_EQ(call.code(), 0xC0000005u);
    EXPECT_EQ(call.context(), aligned - 1024);
    EXPECT_EQ(call.dispatcher_context(), aligned - 8);
  }
  EXPECT_EQ(Head(), records[0]) << "raising unlinks nothing";
}

TEST_F(ExceptionTest, ExRaiseExceptionIsTheSameDispatch) {
  Chain({kHandlerContinue});
  EXPECT_EQ(Stdcall(kExRaise, {Record(0x80000003, {})}).eax, 0u);
  EXPECT_EQ(Calls().count(), 1u);
}

TEST_F(ExceptionTest, TheHandlersContextAreaIsZeroed) {
  Chain({kHandlerContinue});
  const uint32_t aligned = Aligned(1);
  // Filled with a nonzero pattern first, so that any byte the export fails to clear shows up
  // below.
  std::memset(mem + aligned - 1024, 0xAB, 1024);
  Stdcall(kRaise, {Record(1, {})});
  // The handler's own call frame lies below the area; the area itself stays zero.
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(mem[aligned - 1024 + i], 0) << i;
}

TEST_F(ExceptionTest, AnExceptionNobodyTakesEndsInATrap) {
  Chain({});
  // Six parameters are given, but the report lists only the first four.
  const uint32_t record = Record(0xC0000094, {10, 11, 12, 13, 14, 15});
  // The trap kills a child process, so the test itself goes on. FFFFFFF0 is the return address
  // that the export finds on the guest stack.
  EXPECT_EXIT(Stdcall(kRaise, {record}), ::testing::KilledBySignal(SIGTRAP),
              "RtlRaiseException code C0000094 flags 0 address 00012345 params 6, not handled\n"
              ".*  param 0 = 0000000A\n.*  param 1 = 0000000B\n.*  param 2 = 0000000C\n"
              ".*  param 3 = 0000000D\n.*guest trap at FFFFFFF0: guest raised an exception");
}

TEST_F(ExceptionTest, HandlersThatAllSearchOnEndInATrapWithTheThrownText) {
  // Ends in 0 rather than kChainEnd, which covers the other end mark.
  Chain({kHandlerSearch, kHandlerSearch}, 0);
  const uint32_t record = Record(kCppExceptionCode, {0x19930520, Thrown(u"no level"), 0});
  EXPECT_EXIT(Stdcall(kRaise, {record}), ::testing::KilledBySignal(SIGTRAP),
              "c\\+\\+ throw: no level\n.*not handled\n(.*param.*\n){3}.*  thrown: no level\n"
              ".*guest raised an exception");
}

TEST_F(ExceptionTest, ThrowsAreLoggedAtMost64Times) {
  Chain({kHandlerContinue});
  // The é lies outside ASCII, so the log shows it as a question mark.
  const uint32_t record = Record(kCppExceptionCode, {0x19930520, Thrown(u"caf\u00e9 closed"), 0});
  ::testing::internal::CaptureStderr();
  // One raise more than the budget allows.
  for (int i = 0; i < 65; ++i) ASSERT_EQ(Stdcall(kRaise, {record}).eax, 0u);
  const std::string out = ::testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = out.find("c++ throw: caf? closed\n"); at != std::string::npos;
       at = out.find("c++ throw: caf? closed\n", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 64u);
  // The handler log stops counting at its capacity, so this is the highest count it can show.
  EXPECT_EQ(Calls().count(), synthetic::kHandlerLogCapacity) << "every dispatch still ran";
}

TEST_F(ExceptionTest, ThrowsWithoutACommittedObjectLogNothing) {
  Chain({kHandlerContinue});
  ::testing::internal::CaptureStderr();
  // The object's address, 0x40000000, is not committed, so its first word must not be read.
  Stdcall(kRaise, {Record(kCppExceptionCode, {0x19930520, 0x40000000, 0})});
  Stdcall(kRaise, {Record(kCppExceptionCode, {0x19930520})});  // too few parameters
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("c++ throw"), std::string::npos);
}

TEST_F(ExceptionTest, AThrownTextStopsAtUncommittedMemory) {
  Chain({kHandlerContinue});
  // The text's last units lie on the first page after the committed heap.
  const uint32_t end = testing::kHeapEnd;
  // The two units fill the last 4 bytes before the end and have no terminator, so only the
  // committed-memory check stops the read.
  Store<uint16_t>(mem, end - 4, u'o');
  Store<uint16_t>(mem, end - 2, u'k');
  const uint32_t record = Record(kCppExceptionCode, {0, PlantWords({end - 4}), 0});
  ::testing::internal::CaptureStderr();
  Stdcall(kRaise, {record});
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("c++ throw: ok\n"), std::string::npos);
}

TEST_F(ExceptionTest, ALoopingChainTrapsInsteadOfHanging) {
  const std::vector<uint32_t> records = Chain({kHandlerSearch, kHandlerSearch});
  // The last record now links back to the first, so the third step of the walk meets a record it
  // has already seen.
  Store(mem, records[1], records[0]);
  const uint32_t record = Record(1, {});
  EXPECT_EXIT(Stdcall(kRaise, {record}), ::testing::KilledBySignal(SIGTRAP),
              "guest trap at FFFFFFF0: the exception handler chain loops");
}

TEST_F(ExceptionTest, UnwindingToTheHeadCallsNobody) {
  const std::vector<uint32_t> records = Chain({kHandlerSearch});
  // The target is already the head, so the loop ends before its first call. The fourth argument
  // comes back in eax.
  EXPECT_EQ(Stdcall(kUnwind, {records[0], 0x1234, 0, 0x5EED}).eax, 0x5EEDu);
  EXPECT_EQ(Calls().count(), 0u);
  EXPECT_EQ(Head(), records[0]);
}

TEST_F(ExceptionTest, AnExitUnwindCallsEveryHandlerAndEmptiesTheChain) {
  // The middle handler asks to continue, which would end a raise; here the third must still be
  // called.
  const std::vector<uint32_t> records = Chain({kHandlerSearch, kHandlerContinue, kHandlerSearch});
  const uint32_t aligned = Aligned(4);
  // A target of 0 means an exit unwind, and a record of 0 makes the export build its own.
  EXPECT_EQ(Stdcall(kUnwind, {0, 0, 0, 7}).eax, 7u);
  ASSERT_EQ(Calls().count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const synthetic::HandlerCall call = Calls().calls()[i];
    EXPECT_EQ(call.registration(), records[i]);
    EXPECT_EQ(call.code(), status::kUnwind);
    EXPECT_EQ(call.flags(), kExceptionUnwinding | kExceptionExitUnwind);
    EXPECT_EQ(call.context(), aligned - 1120);
    EXPECT_EQ(call.dispatcher_context(), aligned - 104);
  }
  // The head takes over each record's link in turn, so it ends up with the last record's end mark.
  EXPECT_EQ(Head(), kChainEnd);
}

TEST_F(ExceptionTest, UnwindingToAFrameUnlinksTheRecordsAboveIt) {
  const std::vector<uint32_t> records = Chain({kHandlerSearch, kHandlerSearch, kHandlerSearch});
  // Starts with flag 1, to show that the unwinding flag is added to it: 1 | 2 gives 3.
  const uint32_t record = Record(0xC0000005, {}, 1);
  EXPECT_EQ(Stdcall(kUnwind, {records[2], 0, record, 0}).eax, 0u);
  ASSERT_EQ(Calls().count(), 2u);
  EXPECT_EQ(Calls().calls()[1].registration(), records[1]);
  EXPECT_EQ(Calls().calls()[1].code(), 0xC0000005u);
  EXPECT_EQ(Calls().calls()[1].flags(), 1u | kExceptionUnwinding);
  EXPECT_EQ(Load<uint32_t>(mem, record + 4), 1u | kExceptionUnwinding) << "in the caller's record";
  // The target frame stays linked and its handler is not called.
  EXPECT_EQ(Head(), records[2]);
}

TEST_F(ExceptionTest, ALoopingChainTrapsTheUnwindToo) {
  const std::vector<uint32_t> records = Chain({kHandlerSearch});
  // The first round calls the handler and stores the same address as the head again; the second
  // round meets it once more and traps.
  Store(mem, records[0], records[0]);  // the record links to itself
  EXPECT_EXIT(Stdcall(kUnwind, {0, 0, 0, 0}), ::testing::KilledBySignal(SIGTRAP),
              "guest trap at FFFFFFF0: the exception handler chain loops");
}

// The variable-argument exports leave their arguments to the caller.
class DebugOutputTest : public testing::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    log::SetLevel(1);
  }
  testing::CallResult Vararg(testing::ExportName name, const std::vector<uint32_t>& words) {
    // Built for each call, because the number of argument words varies. The count is narrowed to 8
    // bits, so at most 255 words can be passed.
    const CallShape shape{Convention::kCdecl,
                          Entry::kRuntimeNoGate,
                          ResultKind::kEax,
                          static_cast<uint8_t>(words.size()),
                          0,
                          true};
    return CallExport(name, shape, words);
  }
};

TEST_F(DebugOutputTest, DbgPrintLogsTheTextWithoutItsLineEnd) {
  const uint32_t format = PlantString("value %d\r\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Vararg("DbgPrint", {format, static_cast<uint32_t>(-5)}).eax, 0u);
  // The format's closing carriage return and line feed are gone; the newline matched here belongs
  // to the log line.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("DbgPrint: value -5\n"),
            std::string::npos);
}

TEST_F(DebugOutputTest, RtlSprintfWritesTheTextAndItsTerminator) {
  const uint32_t buffer = Allocate(32);
  // The fill shows where writing stopped: six characters, the terminator, then an untouched 0xCC.
  // Unlike DbgPrint, the line end in the text is kept.
  std::memset(mem + buffer, 0xCC, 32);
  EXPECT_EQ(Vararg("RtlSprintf", {buffer, PlantString("%s=%x\n"), PlantString("ab"), 255}).eax, 6u);
  EXPECT_EQ(Bytes(buffer, 8), std::string("ab=ff\n\0\xCC", 8));
}

TEST_F(DebugOutputTest, RtlSnprintfCutsAtTheSize) {
  struct Case {
    uint32_t size;
    uint32_t eax;
    std::string buffer;  // the first 7 bytes afterwards
  };
  // The text has 5 letters. Sizes 4 and 5 leave no room for the terminator and report all ones, 6
  // fits exactly, 100 writes no more than 6 bytes, and 0 leaves the buffer untouched.
  const Case cases[] = {
      {4, 0xFFFFFFFF, std::string("hell\xCC\xCC\xCC", 7)},
      {5, 0xFFFFFFFF, std::string("hello\xCC\xCC", 7)},
      {6, 5, std::string("hello\0\xCC", 7)},
      {100, 5, std::string("hello\0\xCC", 7)},
      {0, 0xFFFFFFFF, std::string("\xCC\xCC\xCC\xCC\xCC\xCC\xCC", 7)},
  };
  const uint32_t format = PlantString("hello");
  for (const Case& c : cases) {
    const uint32_t buffer = Allocate(8);
    std::memset(mem + buffer, 0xCC, 8);
    EXPECT_EQ(Vararg("RtlSnprintf", {buffer, c.size, format}).eax, c.eax) << c.size;
    EXPECT_EQ(Bytes(buffer, 7), c.buffer) << c.size;
  }
}

TEST_F(DebugOutputTest, DbgBreakPointWithStatusOnlyLogs) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Stdcall("DbgBreakPointWithStatus", {0xC0DE}).eax, 0u);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "DbgBreakPointWithStatus 0000C0DE from FFFFFFF0"),
            std::string::npos);
}

}  // namespace
}  // namespace qv::kernel::exceptions_test
