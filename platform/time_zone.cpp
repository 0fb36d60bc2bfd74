/*
 * Works out the host's time zone at a given instant by asking localtime_r, day after day, which
 * offset is in force through that instant's UTC year. Where two neighbouring days differ, a binary
 * search finds the second of the change and RuleDate turns it into a yearly rule. Names and biases
 * come from the moments on either side of the changes found. HostTimeZoneSource offers the same
 * calculation for the current clock behind TimeZoneSource.
 */
#include "platform/time_zone.h"

#include <ctime>

#include <time.h>

namespace qv::platform {
namespace {

constexpr int64_t kDay = 86400;

struct Moment {
  bool valid = false;
  long offset = 0;  // seconds east of UTC
  bool daylight = false;
  std::string name;
};

Moment At(int64_t unix_seconds) {
  Moment moment;
  const time_t t = static_cast<time_t>(unix_seconds);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return moment;
  moment.valid = true;
  moment.offset = local.tm_gmtoff;
  moment.daylight = local.tm_isdst > 0;
  moment.name = local.tm_zone != nullptr ? local.tm_zone : "";
  return moment;
}

// The name is left out of the comparison, so a mere change of abbreviation makes no rule.
bool Differs(const Moment& a, const Moment& b) {
  return a.offset != b.offset || a.daylight != b.daylight;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The change at `instant` as a yearly rule, on the local clock that was in force before it.
ZoneDate RuleDate(int64_t instant, long offset_before) {
  // Adding the old offset and reading the sum as UTC gives the old clock's time: 2024-03-10 10:00
  // UTC at -28800 reads 02:00.
  const time_t local_seconds = static_cast<time_t>(instant + offset_before);
  tm fields{};
  gmtime_r(&local_seconds, &fields);
  ZoneDate date;
  date.month = static_cast<uint16_t>(fields.tm_mon + 1);
  date.day_of_week = static_cast<uint16_t>(fields.tm_wday);
  const int year = fields.tm_year + 1900;
  // A day among the month's last seven counts as week 5: 31 March gives 38 > 31. 10 March gives
  // (10 - 1) / 7 + 1 = 2.
  date.day = fields.tm_mday + 7 > DaysInMonth(year, fields.tm_mon + 1)
                 ? 5
                 : static_cast<uint16_t>((fields.tm_mday - 1) / 7 + 1);
  date.hour = static_cast<uint16_t>(fields.tm_hour);
  return date;
}

class LinuxTimeZone final : public TimeZoneSource {
 public:
  HostTimeZone Read() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return DescribeHostTimeZone(now.tv_sec);
  }
};

}  // namespace

TimeZoneSource& HostTimeZoneSource() {
  static auto* source = new LinuxTimeZone();
  return *source;
}

HostTimeZone DescribeHostTimeZone(int64_t unix_seconds) {
  // localtime_r need not look at TZ again by itself, so a changed TZ is picked up here.
  tzset();
  HostTimeZone zone;
  const Moment now = At(unix_seconds);
  if (!now.valid) return zone;
  zone.valid = true;
  zone.names_are_abbreviations = true;

  // The year's changes: a day-by-day walk, then a search for the second of each change.
  const time_t t = static_cast<time_t>(unix_seconds);
  tm utc{};
  gmtime_r(&t, &utc);
  tm start_fields{};
  start_fields.tm_year = utc.tm_year;
  start_fields.tm_mday = 1;
  const int64_t year_start = timegm(&start_fields);
  start_fields.tm_year += 1;
  const int64_t year_end = timegm(&start_fields);

  // One half is known from the present moment; the walk fills in the other if it meets a change.
  Moment standard = now.daylight ? Moment{} : now;
  Moment daylight = now.daylight ? now : Moment{};
  Moment previous = At(year_start - kDay);
  for (int64_t day = year_start - kDay; day < year_end; day += kDay) {
    const Moment next = At(day + kDay);
    if (next.valid && previous.valid && Differs(previous, next)) {
      int64_t low = day;  // still as before
      int64_t high = day + kDay;
      while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        (Differs(At(middle), previous) ? high : low) = middle;
      }
      // high is the first second of the new state, previous.offset the clock being left.
      const ZoneDate date = RuleDate(high, previous.offset);
      if (next.daylight) {
        zone.daylight_date = date;
        daylight = next;
        if (!standard.valid) standard = previous;
      } else {
        zone.standard_date = date;
        standard = next;
        if (!daylight.valid && previous.daylight) daylight = previous;
      }
    }
    previous = next;
  }
  // A rule needs both dates; a year with a single change is reported as having none.
  if (zone.standard_date.month == 0 || zone.daylight_date.month == 0) {
    zone.standard_date = {};
    zone.daylight_date = {};
  }

  const Moment& base = standard.valid ? standard : now;
  // An offset of -28800 seconds becomes a bias of 480 minutes.
  zone.bias = static_cast<int32_t>(-base.offset / 60);
  zone.standard_name = base.name;
  zone.daylight_name = daylight.valid ? daylight.name : base.name;
  if (daylight.valid)
    zone.daylight_bias = static_cast<int32_t>(-(daylight.offset - base.offset) / 60);
  zone.daylight_now = now.daylight;
  return zone;
}

}  // namespace qv::platform
