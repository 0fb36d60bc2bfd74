/*
 * Checks the time and IRQL exports mostly as the guest calls them: by export name, with a call
 * shape saying how arguments and results travel, and with pointers into guest memory. Date
 * conversions are compared with known dates and with 128-bit arithmetic. The counters run on a
 * fake host clock, while delays and stalls use the real one with loose bounds. The time-zone tests
 * need no guest memory: they fill a plain host buffer from a fake zone that counts its reads. The
 * last test records the wait hook's calls to show that each blocking call is announced once on
 * entry and once on exit.
 */
#include "runtime/kernel/time_exports.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "platform/process.h"
#include "platform/testing/thread_state.h"
#include "runtime/exports.h"
#include "runtime/kernel/blocking.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/gate.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/perf.h"
#include "runtime/kernel/testing/export_calls.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"
#include "runtime/status.h"
#include "runtime/testing/guest_fixture.h"
#include "runtime/testing/kernel_threads.h"
#include "runtime/testing/synthetic/image.h"

namespace qv::kernel::time_exports_test {
namespace {

// 1970-01-01 in 100 ns units since 1601: 134,774 days.
constexpr int64_t kUnixEpoch = 116'444'736'000'000'000;

CallShape Shape(Convention convention, ResultKind result, uint8_t words) {
  return {convention, Entry::kRuntime, result, words, 0, true};
}
const CallShape kNone0 = Shape(Convention::kStdcall, ResultKind::kEax, 0);
// For 64-bit results, returned in edx:eax; Wide puts the two halves together.
const CallShape kWide0 = Shape(Convention::kStdcall, ResultKind::kEdxEax, 0);
const CallShape kEax1 = Shape(Convention::kStdcall, ResultKind::kEax, 1);
const CallShape kEax2 = Shape(Convention::kStdcall, ResultKind::kEax, 2);
const CallShape kEax3 = Shape(Convention::kStdcall, ResultKind::kEax, 3);
const CallShape kVoid1 = Shape(Convention::kStdcall, ResultKind::kNone, 1);
const CallShape kVoid2 = Shape(Convention::kStdcall, ResultKind::kNone, 2);
// The argument travels in ecx, so callers set ctx.ecx first and pass no stack words.
const CallShape kFastEax{Convention::kFastcall, Entry::kRuntime, ResultKind::kEax, 0, 0x2, true};
const CallShape kFastVoid{Convention::kFastcall, Entry::kRuntime, ResultKind::kNone, 0, 0x2, true};

// Starts away from 0, so that a base really taken from the first read can be told from one left at
// 0.
std::atomic<int64_t> g_host{7'000'000'000};
int64_t FakeHost() {
  return g_host.load();
}

class TimeExports : public testing::GuestFixture {
 protected:
  testing::CallResult Call(testing::ExportName name, const CallShape& shape,
                           const std::vector<uint32_t>& words) {
    HostFunction function = exports::Function(name.ordinal);
    EXPECT_NE(function, nullptr) << name.name;
    // EXPECT_NE doesn't stop the test, so a missing export returns an empty result here instead of
    // being called through null.
    if (function == nullptr) return {};
    return CallChecked(function, shape, words);
  }
  uint64_t Wide(const testing::CallResult& r) { return r.eax | uint64_t{r.edx} << 32; }
  // Places a TIME_FIELDS record in guest memory and returns its address. The weekday is not
  // written, because the conversion to a time doesn't read it.
  uint32_t Fields(const TimeFields& f) {
    const uint32_t at = Allocate(16);
    const TimeFieldsRecord r = Deref(mem, Guest<TimeFieldsRecord>{at});
    r.year() = f.year;
    r.month() = f.month;
    r.day() = f.day;
    r.hour() = f.hour;
    r.minute() = f.minute;
    r.second() = f.second;
    r.milliseconds() = f.milliseconds;
    return at;
  }
};

TEST_F(TimeExports, TimeFieldsConvertBothWays) {
  struct Case {
    TimeFields fields;
    int64_t time;
  };
  // The cases sit on the edges of the algorithm. 1969-07-20 20:17:40 is 165 days before 1970 less
  // 73,060 seconds, that is -14,182,940 seconds, and exercises the floored division. 2000-02-29 is
  // the last day of a 400-year era counted from March, where the year formula needs its final
  // correction.
  const Case cases[] = {
      {{1601, 1, 1, 0, 0, 0, 0, 1}, 0},                                           // a Monday
      {{1970, 1, 1, 0, 0, 0, 0, 4}, kUnixEpoch},                                  // a Thursday
      {{1969, 12, 31, 23, 59, 59, 999, 3}, kUnixEpoch - 10'000},                  // a Wednesday
      {{1969, 7, 20, 20, 17, 40, 0, 0}, kUnixEpoch - 14'182'940 * 10'000'000ll},  // Sunday
      {{2000, 2, 29, 12, 0, 0, 500, 2}, 125'962'992'005'000'000},                 // a Tuesday
      {{2002, 3, 4, 0, 0, 0, 0, 1}, kFixedSystemTimeBase},                        // a Monday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.year);
    EXPECT_EQ(TimeFieldsToTime(c.fields), c.time);
    const TimeFields back = TimeToTimeFields(c.time);
    EXPECT_EQ(back.year, c.fields.year);
    EXPECT_EQ(back.month, c.fields.month);
    EXPECT_EQ(back.day, c.fields.day);
    EXPECT_EQ(back.hour, c.fields.hour);
    EXPECT_EQ(back.minute, c.fields.minute);
    EXPECT_EQ(back.second, c.fields.second);
    EXPECT_EQ(back.milliseconds, c.fields.milliseconds);
    EXPECT_EQ(back.weekday, c.fields.weekday);
  }
}

TEST_F(TimeExports, TimeFieldsOutOfRangeWrapWithoutOverflow) {
  // 32767-12-31 lies past the signed 64-bit range of 100 ns units: the value wraps.
  const TimeFields far{32767, 12, 31, 23, 59, 59, 999, 0};
  const int64_t yoe = 32767 % 400;
  // 32767 / 400 is 81 full eras and yoe is 367. December 31 is day 305 of a year that starts on
  // March 1: 275 days before December plus 30.
  const __int128 days = __int128{32767 / 400} * 146'097 + 365 * yoe + yoe / 4 - yoe / 100 + 305;
  const __int128 seconds = days * 86'400 + 23 * 3'600 + 59 * 60 + 59;
  const __int128 exact = seconds * 10'000'000 + 999 * 10'000 - 505'175'616'000'000'000;
  // The exact value is cut to its low 64 bits, which is how the unsigned arithmetic in the
  // conversion wraps.
  EXPECT_EQ(TimeFieldsToTime(far), static_cast<int64_t>(static_cast<uint64_t>(exact)));
  // Fields are not validated: month 0, day 0, hour 30 still give a time.
  const TimeFields odd{2001, 0, 0, 30, 0, 0, 0, 0};
  // Month 0 of 2001 is December 2000, day 0 the day before its first, and hour 30 runs on into the
  // next day: December 1 at 06:00.
  EXPECT_EQ(TimeToTimeFields(TimeFieldsToTime(odd)).hour, 6);
  const TimeFields extreme = TimeToTimeFields(INT64_MAX);
  // The signed 64-bit range of 100 ns units covers about 29,227 years after 1601.
  EXPECT_EQ(extreme.year, 30828);
  EXPECT_EQ(TimeToTimeFields(INT64_MIN).weekday < 7, true);
}

TEST_F(TimeExports, TheConversionExportsReadAndWriteGuestRecords) {
  const uint32_t fields = Fields({1970, 1, 1, 0, 0, 1, 5, 0});
  const uint32_t time = Plant<int64_t>(0).address;
  EXPECT_EQ(Call("RtlTimeFieldsToTime", kEax2, {fields, time}).eax, 1u);
  // 1 second and 5 milliseconds are 10,000,000 + 50,000 units.
  EXPECT_EQ(Load<int64_t>(mem, time), kUnixEpoch + 10'050'000);

  const uint32_t out = Allocate(16);
  Store<int64_t>(mem, time, 0);
  EXPECT_EQ(Call("RtlTimeToTimeFields", kVoid2, {time, out}).eax, 0u);
  const TimeFieldsRecord r = Deref(mem, Guest<TimeFieldsRecord>{out});
  EXPECT_EQ(r.year(), 1601);
  EXPECT_EQ(r.month(), 1);
  EXPECT_EQ(r.day(), 1);
  EXPECT_EQ(r.weekday(), 1);
}

TEST_F(TimeExports, TheIrqlLivesInTheKpcr) {
  const Kpcr kpcr = Deref(mem, Guest<Kpcr>{ctx.fs_base});
  // KfRaiseIrql takes the new level in ecx and returns the old one in eax, still 0 here.
  ctx.ecx = 2;
  EXPECT_EQ(Call("KfRaiseIrql", kFastEax, {}).eax, 0u);
  EXPECT_EQ(kpcr.irql(), 2);
  EXPECT_EQ(Call("KeGetCurrentIrql", kNone0, {}).eax, 2u);
  ctx.ecx = 0x101;  // the low byte only; lowering is not checked against the level
  EXPECT_EQ(Call("KfLowerIrql", kFastVoid, {}).eax, 0u);
  EXPECT_EQ(kpcr.irql(), 1);
  EXPECT_EQ(Call("KeRaiseIrqlToDpcLevel", kNone0, {}).eax, 1u);
  EXPECT_EQ(kpcr.irql(), 2);
  // Reset through the view, so that the next export must read the level from guest memory to
  // return 0.
  kpcr.irql() = 0;
  EXPECT_EQ(Call("KeRaiseIrqlToSynchLevel", kNone0, {}).eax, 0u);
  EXPECT_EQ(kpcr.irql(), 2);
  EXPECT_EQ(Call("KeIsExecutingDpc", kNone0, {}).eax, 0u);
}

// Level 1 still lets the gate go and level 2 doesn't, which fixes the boundary. The levels are set
// on a service thread because the test's own thread has no kernel thread behind it.
TEST_F(TimeExports, AThreadAboveApcLevelKeepsTheGate) {
  EXPECT_FALSE(IsAboveApcLevel());  // no kernel thread
  testing::OnServiceThread([](X86Context&) {
    EXPECT_FALSE(IsAboveApcLevel());
    EXPECT_TRUE(GateCanRelease());
    SetIrql(1);
    EXPECT_FALSE(IsAboveApcLevel());
    SetIrql(2);
    EXPECT_TRUE(IsAboveApcLevel());
    EXPECT_FALSE(GateCanRelease());
  });
}

TEST_F(TimeExports, CountersRunOnTheGuestClock) {
  // Must come before the first counter read. The bases are function statics set once per process,
  // so the zeros below also need that nothing has read either counter earlier in the same process.
  clock::SetHostSourceForTest(&FakeHost);
  EXPECT_EQ(Wide(Call("KeQueryPerformanceFrequency", kWide0, {})), 3'375'000u);
  const uint64_t counter = Wide(Call("KeQueryPerformanceCounter", kWide0, {}));
  const uint64_t interrupt = Wide(Call("KeQueryInterruptTime", kWide0, {}));
  EXPECT_EQ(counter, 0u);  // the bases are the first reads
  EXPECT_EQ(interrupt, 0u);
  // One second is 3,375,000 ticks of the performance counter but 10,000,000 units of interrupt
  // time.
  g_host.fetch_add(1'000'000'000);
  EXPECT_EQ(Wide(Call("KeQueryPerformanceCounter", kWide0, {})), 3'375'000u);
  EXPECT_EQ(Wide(Call("KeQueryInterruptTime", kWide0, {})), 10'000'000u);
  g_host.fetch_add(333);
  EXPECT_EQ(Wide(Call("KeQueryPerformanceCounter", kWide0, {})), 3'375'001u);  // 1,000,000,333 ns
  EXPECT_EQ(InterruptTimeBase(), 7'000'000'000);
  clock::SetHostSourceForTest(nullptr);
}

TEST_F(TimeExports, SystemTimeAndItsSetterThatChangesNothing) {
  const uint32_t time = Plant<int64_t>(0).address;
  const int64_t before = SystemTime();
  EXPECT_EQ(Call("KeQuerySystemTime", kVoid1, {time}).eax, 0u);
  const int64_t read = Load<int64_t>(mem, time);
  // The clock is running, so the value can only be bracketed between two direct reads.
  EXPECT_GE(read, before);
  EXPECT_LE(read, SystemTime());

  const uint32_t previous = Plant<int64_t>(0).address;
  const uint32_t wanted = Plant<int64_t>(5).address;
  EXPECT_EQ(Call("NtSetSystemTime", kEax2, {wanted, previous}).eax, 0u);
  EXPECT_GE(Load<int64_t>(mem, previous), read);
  // The previous time is optional: a null pointer is accepted. The requested time of 5 must have
  // had no effect, which the last check confirms.
  EXPECT_EQ(Call("NtSetSystemTime", kEax2, {wanted, 0}).eax, 0u);
  EXPECT_GT(SystemTime(), 5);
}

TEST_F(TimeExports, ADelayWaitsForTheGuestClockAndIsCounted) {
  perf::WaitStats frame, other;
  std::string name;
  double slowest = 0;
  // Empties the statistics, so that the second call reports this delay and not earlier ones.
  perf::TakeStats(frame, other, name, slowest);

  // Negative means relative to now, in 100 ns units: 10,000 * 100 ns.
  const uint32_t interval = Plant<int64_t>(-10'000).address;  // 1 ms
  const int64_t start = clock::Now();
  EXPECT_EQ(Call("KeDelayExecutionThread", kEax3, {1, 0, interval}).eax, 0u);
  EXPECT_GE(clock::Now() - start, 1'000'000);
  perf::TakeStats(frame, other, name, slowest);
  // The delay is counted on the host clock but ends by the guest clock, so the check allows a
  // tenth less than 1 ms.
  EXPECT_GE(other.delay_ns, 900'000u);

  Store<int64_t>(mem, interval, 0);  // a zero time-out yields once
  EXPECT_EQ(Call("KeDelayExecutionThread", kEax3, {1, 1, interval}).eax, 0u);
}

TEST_F(TimeExports, AnAlertableDelayRunsQueuedApcsFirst) {
  const uint32_t interval = Plant<int64_t>(-100'000'000).address;  // 10 s
  // The APC queue belongs to a kernel thread, so the delay has to run on one.
  testing::OnServiceThread([&](X86Context& service_ctx) {
    Env g{service_ctx, mem};
    QueueApc(*CurrentThread(), synthetic::kApcRecord, 9, 0, 0);
    const int64_t start = clock::Now();
    EXPECT_EQ(kimpl_KeDelayExecutionThread(g, 1, true, Guest<s64>{interval}), status::kUserApc);
    EXPECT_LT(clock::Now() - start, 5'000'000'000);  // far from the 10 s, also when loaded
    EXPECT_EQ(Load<uint32_t>(mem, synthetic::kApcLog), 1u);
    // Queued while delaying: found after the next sleep step.
    Store<int64_t>(mem, interval, -10'000'000);
    // Both captures are evaluated here, on the delaying thread; inside the new thread they would
    // name that thread instead. The shared reference also keeps the thread object alive for the
    // queuer.
    std::thread queuer([thread = CurrentThreadRef(), delaying = platform::CurrentThreadId()] {
      // Waits until the delay is really blocking. An APC queued sooner could be taken by the check
      // at the start of the call, which the first half has already covered.
      EXPECT_TRUE(testing::SeenBlocked(delaying));
      QueueApc(*thread, synthetic::kApcRecord, 10, 0, 0);
    });
    EXPECT_EQ(kimpl_KeDelayExecutionThread(g, 1, true, Guest<s64>{interval}), status::kUserApc);
    queuer.join();
    EXPECT_EQ(Load<uint32_t>(mem, synthetic::kApcLog), 2u);
  });
}

TEST_F(TimeExports, AStallOfNothingReturnsAtOnce) {
  const int64_t start = clock::HostNow();
  EXPECT_EQ(Call("KeStallExecutionProcessor", kVoid1, {0}).eax, 0u);
  EXPECT_EQ(Call("KeStallExecutionProcessor", kVoid1, {50}).eax, 0u);
  const int64_t took = clock::HostNow() - start;
  EXPECT_GE(took, 50'000);
  // Far above 50 microseconds, so a loaded machine doesn't fail the test.
  EXPECT_LT(took, 1'000'000'000);
}

// A host zone of the test's choosing.
class FakeZone final : public platform::TimeZoneSource {
 public:
  platform::HostTimeZone Read() override {
    // Lets tests tell the path taken: 0 reads in lockstep mode, 1 for a yearly rule, 2 when the
    // bias is folded.
    ++reads;
    return zone;
  }
  platform::HostTimeZone zone;
  int reads = 0;
};

class TimeZoneSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(record, 0, sizeof record);
    SetTimeZoneSourceForTest(&fake);
  }
  // The source points at a member of the fixture, so it must be withdrawn before the fixture is
  // destroyed.
  void TearDown() override { SetTimeZoneSourceForTest(nullptr); }
  UserSettingsRecord View() { return Deref(record, Guest<UserSettingsRecord>{0}); }
  // Always takes 4 bytes, since names and dates may contain zeros at which a C string would end.
  std::string Bytes(uint32_t offset) {
    return std::string(reinterpret_cast<char*>(record + offset), 4);
  }

  FakeZone fake;
  uint8_t record[256];
};

TEST_F(TimeZoneSettings, AYearlyRuleGivesTheInitialsDatesAndBiases) {
  fake.zone.valid = true;
  fake.zone.bias = 480;
  fake.zone.standard_name = "Pacific Standard Time";
  fake.zone.daylight_name = "Pacific Daylight Time";
  // The initialiser's order is year, month, weekday, day, hour, while the record stores month,
  // day, weekday, hour. So {0, 11, 0, 1, 2} becomes 0B 01 00 02 and the year is dropped.
  fake.zone.standard_date = {0, 11, 0, 1, 2};
  fake.zone.daylight_date = {0, 3, 0, 2, 2};
  fake.zone.daylight_bias = -60;
  // Fills both name fields, so that bytes the code leaves alone can be seen.
  std::memcpy(record + 0x08, "xxxxyyyy", 8);
  FillTimeZoneSettings(record);
  const UserSettingsRecord r = View();
  EXPECT_EQ(r.bias(), 480);
  EXPECT_EQ(Bytes(0x08), std::string("PSTx"));  // the fourth byte stays
  EXPECT_EQ(Bytes(0x0C), std::string("PDTy"));
  EXPECT_EQ(Bytes(0x18), std::string("\x0B\x01\x00\x02", 4));
  EXPECT_EQ(Bytes(0x1C), std::string("\x03\x02\x00\x02", 4));
  EXPECT_EQ(r.standard_bias(), 0);
  EXPECT_EQ(r.daylight_bias(), -60);
  EXPECT_EQ(r.flags(), 0u);
  EXPECT_EQ(fake.reads, 1);
}

TEST_F(TimeZoneSettings, NamesTakeWordInitialsOrAnAbbreviationsLetters) {
  struct Case {
    const char* name;
    bool abbreviation;
    const char* letters;
  };
  // The expected letters are compared as 4 bytes, so shorter results spell out their zeros. Digits
  // and signs give no letter, blanks only separate words, and the fifth initial or letter is
  // dropped.
  const Case cases[] = {
      {"W. Europe Standard Time", false, "WEST"},
      {"  leading blanks", false, "lb\0\0"},
      {"1st 2nd third", false, "t\0\0\0"},
      {"Coordinated Universal Time X", false, "CUTX"},
      {"CEST", true, "CEST"},
      {"+03", true, "\0\0\0\0"},
      {"AEDT", true, "AEDT"},
      {"ChST5", true, "ChST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(record, 0, sizeof record);
    fake.zone = {};
    fake.zone.valid = true;
    fake.zone.standard_name = c.name;
    fake.zone.daylight_name = c.name;
    fake.zone.names_are_abbreviations = c.abbreviation;
    FillTimeZoneSettings(record);
    EXPECT_EQ(Bytes(0x08), std::string(c.letters, 4));
  }
}

TEST_F(TimeZoneSettings, AZoneWithoutDaylightSavingFoldsItsBias) {
  fake.zone.valid = true;
  fake.zone.bias = -180;
  fake.zone.standard_name = "+03";
  fake.zone.daylight_bias = -60;
  fake.zone.daylight_now = true;
  FillTimeZoneSettings(record);
  // -180 plus the daylight bias of -60, because daylight_now is set. No changeover dates are
  // given, so this single value has to carry the whole offset.
  EXPECT_EQ(View().bias(), -240);
  EXPECT_EQ(View().flags(), kNoDaylightSaving);
  EXPECT_EQ(fake.reads, 2);  // read again for the bias in force
  EXPECT_EQ(Bytes(0x18), std::string(4, '\0'));
}

TEST_F(TimeZoneSettings, AnInvalidZoneChangesNothing) {
  View().bias() = 77;
  // The fake zone's valid flag was never set, so the function must return before its first write.
  FillTimeZoneSettings(record);
  EXPECT_EQ(View().bias(), 77);
  EXPECT_EQ(View().flags(), 0u);
}

TEST_F(TimeZoneSettings, LockstepModeReportsUtcWithoutDaylightSaving) {
  SetLockstepModeForTest(true);
  fake.zone.valid = true;
  fake.zone.bias = 480;
  FillTimeZoneSettings(record);
  // Switched off straight after the call, so that the mode doesn't last into other tests.
  SetLockstepModeForTest(false);
  EXPECT_EQ(View().bias(), 0);
  EXPECT_EQ(View().flags(), kNoDaylightSaving);
  EXPECT_EQ(fake.reads, 0);
}

// The hook is a plain function called on whichever thread waits, so its calls go into a global
// list under a mutex.
std::mutex g_hook_mutex;
std::vector<int> g_hook_calls;
void RecordWait(int running) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_hook_calls.push_back(running);
}
std::vector<int> TakeHookCalls() {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  // Takes the list and leaves it empty, so each check sees only the calls made since the one
  // before.
  return std::exchange(g_hook_calls, {});
}

TEST_F(TimeExports, BlockingWaitsTellTheWaitHookOnceEachWayAndWarnAtDispatchLevel) {
  app::testing::LogCapture log(1);  // warnings show from the detailed level on
  // The number of warnings is limited, so warnings given earlier in the process would otherwise
  // use up part of the 5 expected below.
  ResetDispatchLevelWarningsForTest();
  TakeHookCalls();
  waitHook = RecordWait;
  testing::OnServiceThread([](X86Context&) {
    {
      BlockingCall blocking;
      // The hook gets 0 when the wait begins and 1 when the thread runs again.
      EXPECT_EQ(TakeHookCalls(), std::vector<int>{0});
      blocking.Finish();
      EXPECT_EQ(TakeHookCalls(), std::vector<int>{1});
    }
    EXPECT_EQ(TakeHookCalls(), std::vector<int>{});  // the destructor does not end it again
    try {
      BlockingCall blocking;
      // Leaves without Finish, so the destructor has to report the end of the wait.
      throw 1;
    } catch (int) {
    }
    EXPECT_EQ(TakeHookCalls(), (std::vector<int>{0, 1}));
    SetIrql(2);
    // Seven waits at level 2 must log only 5 warnings.
    for (int i = 0; i < 7; ++i) BlockingCall().Finish();
    SetIrql(0);
  });
  waitHook = nullptr;
  EXPECT_EQ(log.Count("kernel: a thread waits while it holds DISPATCH_LEVEL"), 5u);
  // A delay is one of the blocking calls.
  TakeHookCalls();
  waitHook = RecordWait;
  // An interval of 100 ns is enough: it is not zero, so the call really delays. However many
  // sleeps that takes, the hook hears of one wait.
  EXPECT_EQ(Call("KeDelayExecutionThread", kEax3, {1, 0, Plant<int64_t>(-1).address}).eax, 0u);
  waitHook = nullptr;
  EXPECT_EQ(TakeHookCalls(), (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace qv::kernel::time_exports_test
