/*
 * Converts the nanosecond guest clock to the console's units and keeps each thread's IRQL in the
 * KPCR its fs_base points at. The interrupt time and the performance counter each subtract a base
 * taken once, at first use, so each starts from 0. Delays and stalls take one of two paths: a
 * lockstep participant waits through the lockstep functions, any other thread sleeps or yields on
 * the host. Dates pass through a count of days in years that begin in March, which puts the leap
 * day last. The registration object at the end ties the functions to their export names.
 */
#include "runtime/kernel/time_exports.h"

#include <atomic>
#include <cstdlib>

#include "base/log.h"
#include "platform/host_thread.h"
#include "runtime/exports.h"
#include "runtime/guest_types.h"
#include "runtime/kernel/blocking.h"
#include "runtime/kernel/clock.h"
#include "runtime/kernel/lockstep.h"
#include "runtime/kernel/perf.h"
#include "runtime/kernel/thread_locals.h"
#include "runtime/kernel/threads.h"
#include "runtime/kernel/wait.h"
#include "runtime/memory.h"
#include "runtime/status.h"

namespace qv::kernel {
namespace {

constexpr s64 kSecond = 1'000'000'000;
// 584,694 days of 86,400 seconds, in 100 ns units.
constexpr s64 k1601To0000March = 505'175'616'000'000'000;  // 0000-03-01 to 1601-01-01
// 134,774 days, in seconds.
constexpr s64 kSeconds1601To1970 = 11'644'473'600;
constexpr u8 kDispatchLevel = 2;

// Null selects the host's zone. The pointer is not owned, so a source set here must live until it
// is replaced.
std::atomic<platform::TimeZoneSource*> g_time_zone{nullptr};

// C++ division rounds toward zero, which is wrong for dates before an epoch. FloorDivide(-1,
// 86'400) has quotient 0 and remainder -1 with differing signs, so it gives -1, the day before.
// The callers here pass positive constants for b.
s64 FloorDivide(s64 a, s64 b) {
  const s64 q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The result is a view of guest memory, not a copy: StoreIrql writes through it.
Kpcr KpcrAt(u8* mem, u32 address) {
  return Deref(mem, Guest<Kpcr>{address});
}

// ASCII only and independent of the locale, so the bytes of accented UTF-8 letters don't count as
// letters.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The letters the console shows for a zone name: the initials of a full name, the
// letters of an abbreviation; at most 4, the other bytes left as they are.
void WriteZoneName(ArrayRef<u8, 4> out, const std::string& name, bool abbreviation) {
  u32 taken = 0;
  bool word_start = true;
  for (const char c : name) {
    if (taken == 4) break;
    if (abbreviation) {
      if (IsLetter(c)) out[taken++] = static_cast<u8>(c);
      continue;
    }
    if (c == ' ') {
      word_start = true;
      continue;
    }
    if (word_start && IsLetter(c)) out[taken++] = static_cast<u8>(c);
    // Any character other than a space ends the word's start, letter or not: "1st 2nd third" gives
    // only "t".
    word_start = false;
  }
}

void WriteZoneDate(ArrayRef<u8, 4> out, const platform::ZoneDate& date) {
  out[0] = static_cast<u8>(date.month);
  out[1] = static_cast<u8>(date.day);
  out[2] = static_cast<u8>(date.day_of_week);
  out[3] = static_cast<u8>(date.hour);
}

platform::TimeZoneSource& TimeZone() {
  platform::TimeZoneSource* source = g_time_zone.load();
  return source != nullptr ? *source : platform::HostTimeZoneSource();
}

s64 PerformanceCounterBase() {
  static const s64 base = clock::Now();
  return base;
}

u32 ReadIrql(const Env& g) {
  return KpcrAt(g.mem, g.ctx.fs_base).irql();
}

void StoreIrql(const Env& g, u32 level) {
  KpcrAt(g.mem, g.ctx.fs_base).irql() = static_cast<u8>(level);
}

// Normal mode: sleeps of at most 2 ms of host time until the guest clock reaches the
// deadline, looking for APCs after each when alertable. The delay counted runs from
// `start`, taken when the deadline was, so a thread held up before its first sleep still
// counts the time it waited.
u32 DelayOnHost(s64 start, s64 deadline, bool alertable, Thread* thread) {
  for (;;) {
    const s64 now = clock::Now();
    if (now >= deadline) {
      // Counted in host nanoseconds, although the deadline is on the guest clock.
      perf::NoteDelay(static_cast<u64>(clock::HostNow() - start));
      return status::kSuccess;
    }
    const u32 speed = clock::Speed();
    const s64 quotient = (deadline - now) / (speed == 0 ? 1 : speed);
    // The remaining guest time is divided by the speed to get host time, then limited to 1 to
    // 2,000,000 ns. With 3,000,000 ns left at speed 2 the quotient is 1,500,000, the step
    // 1,500,001 and the sleep, rounded up, 2 ms. A speed of 0 is treated as 1 to avoid dividing by
    // zero.
    const s64 step = (quotient < 1'999'999 ? quotient : 1'999'999) + 1;
    // The host sleep counts whole milliseconds.
    platform::SleepNanoseconds((step + 999'999) / 1'000'000 * 1'000'000);
    if (alertable && thread != nullptr && RunApcs(*thread)) {
      perf::NoteDelay(static_cast<u64>(clock::HostNow() - start));
      return status::kUserApc;
    }
  }
}

}  // namespace

// Counts days from 0000-03-01 and then moves the origin to 1601. For 1970-01-01: y is 1969, era 4,
// yoe 369 and doy 306, so days is 719,468, which is 134,774 days after 1601-01-01. The weekday is
// ignored.
s64 TimeFieldsToTime(const TimeFields& fields) {
  const s64 m = fields.month;
  const s64 y = m < 3 ? s64{fields.year} - 1 : s64{fields.year};
  const s64 era = FloorDivide(y, 400);
  const s64 yoe = y - 400 * era;
  // Five months from March on have 31, 30, 31, 30 and 31 days, 153 in all, so (153 * n + 2) / 5
  // gives the days before month n: 0, 31, 61 and so on. Month 0 yields n = 9 in the previous year,
  // which is December.
  const s64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + s64{fields.day} - 1;
  const s64 days = era * 146'097 + 365 * yoe + yoe / 4 - yoe / 100 + doy;
  // A year near the end of the 16-bit range passes the signed 64-bit range: wrap.
  const u64 seconds = static_cast<u64>(days) * 86'400 + u64{fields.hour} * 3'600 +
                      u64{fields.minute} * 60 + fields.second;
  const u64 time =
      seconds * 10'000'000 + u64{fields.milliseconds} * 10'000 - static_cast<u64>(k1601To0000March);
  return static_cast<s64>(time);
}

TimeFields TimeToTimeFields(s64 time) {
  const s64 s = time / 10'000'000;
  // Floored so that times before 1970 fall on the earlier day. One second before 1970 gives days =
  // -1 and, below, r = 86,399, which is 23:59:59.
  const s64 days = FloorDivide(s - kSeconds1601To1970, 86'400);
  const s64 z = days + 719'468;
  const s64 era = FloorDivide(z, 146'097);
  const s64 doe = z - era * 146'097;
  // The corrections remove the leap days before dividing by 365. On the last day of an era doe is
  // 146,096: (146,096 - 100 + 4 - 1) / 365 is 399, but without the last term it would be 400, a
  // year outside the era.
  const s64 yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const s64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const s64 mp = (5 * doy + 2) / 153;
  const s64 month = mp < 10 ? mp + 3 : mp - 9;
  const s64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const s64 r = s - kSeconds1601To1970 - days * 86'400;

  TimeFields fields;
  fields.year = static_cast<s16>(static_cast<u16>(year));
  fields.month = static_cast<u16>(month);
  fields.day = static_cast<u16>(doy - (153 * mp + 2) / 5 + 1);
  fields.hour = static_cast<u16>(r / 3'600);
  fields.minute = static_cast<u16>((r / 60) % 60);
  fields.second = static_cast<u16>(r % 60);
  fields.milliseconds = static_cast<u16>(time / 10'000 - s * 1'000);
  // The remainder can be negative, so 7 is added and reduced again. 1970-01-01 was a Thursday,
  // hence the 4; for 1601-01-01, (-134,774 + 4) % 7 is -6, which becomes 1, Monday.
  fields.weekday = static_cast<u16>(((days + 4) % 7 + 7) % 7);
  return fields;
}

void FillTimeZoneSettings(u8* record) {
  const UserSettingsRecord r = Deref(record, Guest<UserSettingsRecord>{0});
  if (LockstepMode()) {
    // The bias keeps the value it had, so lockstep runs don't depend on the host's zone.
    r.flags() |= kNoDaylightSaving;
    return;
  }
  const platform::HostTimeZone zone = TimeZone().Read();
  if (!zone.valid) return;
  r.bias() = zone.bias;
  WriteZoneName(r.standard_name(), zone.standard_name, zone.names_are_abbreviations);
  WriteZoneName(r.daylight_name(), zone.daylight_name, zone.names_are_abbreviations);
  // A yearly rule needs both changeover months and a standard date without a fixed year. Anything
  // else falls through to the single bias below.
  if (zone.standard_date.month != 0 && zone.daylight_date.month != 0 &&
      zone.standard_date.year == 0) {
    WriteZoneDate(r.standard_date(), zone.standard_date);
    WriteZoneDate(r.daylight_date(), zone.daylight_date);
    r.standard_bias() = zone.standard_bias;
    r.daylight_bias() = zone.daylight_bias;
    return;
  }
  // Read again so that daylight_now and the biases come from one reading. A bias of -180 with a
  // daylight bias of -60 in force is stored as -240.
  const platform::HostTimeZone again = TimeZone().Read();
  r.bias() = again.bias + (again.daylight_now ? again.daylight_bias : again.standard_bias);
  r.flags() |= kNoDaylightSaving;
}

void SetTimeZoneSourceForTest(platform::TimeZoneSource* source) {
  g_time_zone.store(source);
}

s64 InterruptTimeBase() {
  static const s64 base = clock::Now();
  return base;
}

// Any value turns the trace on, even 0, since only the variable's presence is tested.
bool TimeTraceOn() {
  static const bool on = std::getenv("XBE_TIME_TRACE") != nullptr;
  return on;
}

void TraceTimeRead(u32 source) {
  static const char* const kSources[] = {"KeQueryInterruptTime", "KeQueryPerformanceCounter",
                                         "KeQuerySystemTime", "rdtsc"};
  if (!TimeTraceOn() || source > 3) return;
  ThreadLocals& locals = Locals();
  // One bit per source in a thread-local mask, so no lock is needed; source 2 uses bit value 4.
  if ((locals.time_trace_mask >> source) & 1) return;
  locals.time_trace_mask |= 1u << source;
  log::Write(log::Severity::kAlways, "time: thread %zu first reads %s", HostThreadTag(),
             kSources[source]);
}

u32 kimpl_KeDelayExecutionThread(Env& g, u32 /*wait_mode*/, bool alertable, Guest<s64> interval) {
  const s64 timeout = Load<s64>(g.mem, interval.address);
  Thread* thread = CurrentThread();
  // APCs already queued end the delay before it starts, whatever the interval.
  if (alertable && thread != nullptr && RunApcs(*thread)) return status::kUserApc;
  const s64 start = clock::HostNow();
  const s64 deadline = TimeoutToDeadline(timeout);
  SuspendPoint();
  BlockingCall blocking;
  u32 result = status::kSuccess;
  if (IsLockstepParticipant()) {
    if (timeout != 0) {
      // Other threads add APCs, so the queue is looked at under the thread's lock. It reports
      // false for a null thread, which the use of *thread after the wait relies on.
      const auto apcs_due = [alertable, thread] {
        if (!alertable || thread == nullptr) return false;
        std::lock_guard<std::mutex> lock(thread->lock);
        return !thread->apc_queue.empty();
      };
      if (LockstepWait(apcs_due, deadline) && RunApcs(*thread)) result = status::kUserApc;
    } else {
      LockstepYield();
    }
  } else if (timeout != 0) {
    result = DelayOnHost(start, deadline, alertable, thread);
  } else {
    platform::YieldThread();
  }
  // Ends the blocking on the normal path; if an APC unwinds the thread, the destructor does it
  // instead.
  blocking.Finish();
  return result;
}

u32 kimpl_KeGetCurrentIrql(Env& g) {
  return ReadIrql(g);
}

u32 kimpl_KeIsExecutingDpc() {
  return 0;
}

u64 kimpl_KeQueryInterruptTime() {
  TraceTimeRead(0);
  const s64 base = InterruptTimeBase();
  return static_cast<u64>((clock::Now() - base) / 100);
}

u64 kimpl_KeQueryPerformanceCounter() {
  TraceTimeRead(1);
  const s64 base = PerformanceCounterBase();
  const s64 d = clock::Now() - base;
  // Whole seconds and the remainder are scaled apart, because d * 3,375,000 would pass the signed
  // 64-bit range after about 45 minutes. 1,000,000,333 ns gives 3,375,000 + 1.
  return static_cast<u64>(d / kSecond * kPerformanceFrequency +
                          d % kSecond * kPerformanceFrequency / kSecond);
}

u64 kimpl_KeQueryPerformanceFrequency() {
  return kPerformanceFrequency;
}

void kimpl_KeQuerySystemTime(Env& g, Guest<s64> current_time) {
  TraceTimeRead(2);
  g.Store<s64>(current_time.address, SystemTime());
}

u32 kimpl_KeRaiseIrqlToDpcLevel(Env& g) {
  const u32 previous = ReadIrql(g);
  StoreIrql(g, kDispatchLevel);
  return previous;
}

u32 kimpl_KeRaiseIrqlToSynchLevel(Env& g) {
  return kimpl_KeRaiseIrqlToDpcLevel(g);
}

void kimpl_KeStallExecutionProcessor(u32 microseconds) {
  // Microseconds times 1,000 passes 32 bits: 64-bit nanoseconds.
  const s64 ns = s64{microseconds} * 1'000;
  if (IsLockstepParticipant()) {
    // The condition is never true, so only the deadline ends this wait.
    LockstepWait([] { return false; }, LockstepNow() + ns);
    return;
  }
  // Outside lockstep a stall runs on host time, so the guest clock's speed doesn't affect it.
  const s64 start = clock::HostNow();
  while (clock::HostNow() - start < ns) platform::YieldThread();
}

u32 kimpl_KfRaiseIrql(Env& g, u32 new_irql) {
  const u32 previous = ReadIrql(g);
  StoreIrql(g, new_irql & 0xFF);
  return previous;
}

void kimpl_KfLowerIrql(Env& g, u32 new_irql) {
  StoreIrql(g, new_irql & 0xFF);
}

// The guest can't move the clock: the new time is ignored and success is still reported.
u32 kimpl_NtSetSystemTime(Guest<s64> /*new_time*/, Out<s64> previous_time) {
  previous_time.Set(SystemTime());
  return status::kSuccess;
}

u32 kimpl_RtlTimeFieldsToTime(Env& g, Guest<TimeFieldsRecord> fields, Guest<s64> time) {
  const TimeFieldsRecord r = g[fields];
  TimeFields f;
  f.year = r.year();
  f.month = r.month();
  f.day = r.day();
  f.hour = r.hour();
  f.minute = r.minute();
  f.second = r.second();
  f.milliseconds = r.milliseconds();
  g.Store<s64>(time.address, TimeFieldsToTime(f));
  return 1;
}

void kimpl_RtlTimeToTimeFields(Env& g, Guest<s64> time, Guest<TimeFieldsRecord> fields) {
  const TimeFields f = TimeToTimeFields(g.Load<s64>(time.address));
  const TimeFieldsRecord r = g[fields];
  r.year() = f.year;
  r.month() = f.month;
  r.day() = f.day;
  r.hour() = f.hour;
  r.minute() = f.minute;
  r.second() = f.second;
  r.milliseconds() = f.milliseconds;
  r.weekday() = f.weekday;
}

namespace {

const exports::Registration kExports{
    QV_EXPORT(Stdcall, KeDelayExecutionThread),
    QV_EXPORT(Stdcall, KeGetCurrentIrql),
    QV_EXPORT(Stdcall, KeIsExecutingDpc),
    QV_EXPORT(Stdcall, KeQueryInterruptTime),
    QV_EXPORT(Stdcall, KeQueryPerformanceCounter),
    QV_EXPORT(Stdcall, KeQueryPerformanceFrequency),
    QV_EXPORT(Stdcall, KeQuerySystemTime),
    QV_EXPORT(Stdcall, KeRaiseIrqlToDpcLevel),
    QV_EXPORT(Stdcall, KeRaiseIrqlToSynchLevel),
    QV_EXPORT(Stdcall, KeStallExecutionProcessor),
    QV_EXPORT(Fastcall, KfRaiseIrql),
    QV_EXPORT(Fastcall, KfLowerIrql),
    QV_EXPORT(Stdcall, NtSetSystemTime),
    QV_EXPORT(Stdcall, RtlTimeFieldsToTime),
    QV_EXPORT(Stdcall, RtlTimeToTimeFields),
};

}  // namespace
}  // namespace qv::kernel
