#pragma once
// The kernel's time and IRQL exports over the guest clock: interrupt time, the
// performance counter, system time, delays and stalls, the time-field conversions, the
// thread's IRQL in its KPCR, the time trace and the time-zone settings.

#include <cstdint>

#include "platform/time_zone.h"
#include "runtime/calling.h"
#include "runtime/guest_view.h"

namespace qv::kernel {

constexpr s64 kPerformanceFrequency = 3'375'000;

// The console's TIME_FIELDS record.
struct TimeFieldsRecord : GuestRecord<16> {
  auto year() const { return Field<s16, 0>(); }
  auto month() const { return Field<u16, 2>(); }
  auto day() const { return Field<u16, 4>(); }
  auto hour() const { return Field<u16, 6>(); }
  auto minute() const { return Field<u16, 8>(); }
  auto second() const { return Field<u16, 10>(); }
  auto milliseconds() const { return Field<u16, 12>(); }
  auto weekday() const { return Field<u16, 14>(); }
};

struct TimeFields {
  s16 year = 0;
  u16 month = 0;
  u16 day = 0;
  u16 hour = 0;
  u16 minute = 0;
  u16 second = 0;
  u16 milliseconds = 0;
  u16 weekday = 0;  // 0 is Sunday
};

// 100 ns units since 1601-01-01 in the proleptic Gregorian calendar; the fields are not
// validated and out-of-range values wrap.
s64 TimeFieldsToTime(const TimeFields& fields);
TimeFields TimeToTimeFields(s64 time);

// The user-settings record (256 bytes): the time zone, the language and the video and
// audio flags.
struct UserSettingsRecord : GuestRecord<256> {
  auto bias() const { return Field<s32, 0x04>(); }
  auto standard_name() const { return Field<u8[4], 0x08>(); }
  auto daylight_name() const { return Field<u8[4], 0x0C>(); }
  auto standard_date() const { return Field<u8[4], 0x18>(); }  // month, day, weekday, hour
  auto daylight_date() const { return Field<u8[4], 0x1C>(); }
  auto standard_bias() const { return Field<s32, 0x28>(); }
  auto daylight_bias() const { return Field<s32, 0x2C>(); }
  auto language() const { return Field<u32, 0x30>(); }
  auto video_flags() const { return Field<u32, 0x34>(); }
  auto audio_flags() const { return Field<u32, 0x38>(); }
  auto flags() const { return Field<u32, 0x58>(); }
};
constexpr u32 kNoDaylightSaving = 0x2;

// Writes the host zone into the record (host bytes in the console's layout).
void FillTimeZoneSettings(u8* record);
// Test hook: the zone FillTimeZoneSettings reads (null restores the host's).
void SetTimeZoneSourceForTest(platform::TimeZoneSource* source);

// The guest clock at the first use of interrupt time, shared by every reader of it.
s64 InterruptTimeBase();

// XBE_TIME_TRACE, read once at the first use.
bool TimeTraceOn();
// Logs the first read of a time source (0 interrupt time, 1 performance counter, 2 system
// time, 3 rdtsc) on the calling thread.
void TraceTimeRead(u32 source);

u32 kimpl_KeDelayExecutionThread(Env& g, u32 wait_mode, bool alertable, Guest<s64> interval);
u32 kimpl_KeGetCurrentIrql(Env& g);
u32 kimpl_KeIsExecutingDpc();
u64 kimpl_KeQueryInterruptTime();
u64 kimpl_KeQueryPerformanceCounter();
u64 kimpl_KeQueryPerformanceFrequency();
void kimpl_KeQuerySystemTime(Env& g, Guest<s64> current_time);
u32 kimpl_KeRaiseIrqlToDpcLevel(Env& g);
u32 kimpl_KeRaiseIrqlToSynchLevel(Env& g);
void kimpl_KeStallExecutionProcessor(u32 microseconds);
u32 kimpl_KfRaiseIrql(Env& g, u32 new_irql);
void kimpl_KfLowerIrql(Env& g, u32 new_irql);
u32 kimpl_NtSetSystemTime(Guest<s64> new_time, Out<s64> previous_time);
u32 kimpl_RtlTimeFieldsToTime(Env& g, Guest<TimeFieldsRecord> fields, Guest<s64> time);
void kimpl_RtlTimeToTimeFields(Env& g, Guest<s64> time, Guest<TimeFieldsRecord> fields);

}  // namespace qv::kernel
