#pragma once
// The host's time zone as the console's time-zone settings need it: the bias, the
// names, the yearly daylight-saving rule and whether daylight time is in force. Behind
// an interface so that tests can hand the kernel a zone of their choosing.

#include <cstdint>
#include <string>

namespace qv::platform {

// A yearly rule's change date: year 0, and day the week of the month (1 to 4, 5 for the
// last); hour is the local time on the clock that is left. Month 0: no change.
struct ZoneDate {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day_of_week = 0;  // 0 is Sunday
  uint16_t day = 0;
  uint16_t hour = 0;
};

struct HostTimeZone {
  bool valid = false;
  int32_t bias = 0;  // minutes, UTC = local + bias (the opposite sign of tm_gmtoff)
  std::string standard_name;
  std::string daylight_name;
  // Linux names zones by abbreviations ("PST"), not by full names ("Pacific Standard Time").
  bool names_are_abbreviations = false;
  ZoneDate standard_date;  // the change back to standard time
  ZoneDate daylight_date;  // the change to daylight time
  int32_t standard_bias = 0;
  int32_t daylight_bias = 0;  // added to bias while daylight time is in force
  bool daylight_now = false;
};

class TimeZoneSource {
 public:
  virtual ~TimeZoneSource() = default;
  virtual HostTimeZone Read() = 0;
};

// The host's own zone (TZ, else the system's).
TimeZoneSource& HostTimeZoneSource();

// The host zone as it stands at a UTC instant (seconds since 1970), with the rule of
// that instant's year taken from the zone's transitions in that year.
HostTimeZone DescribeHostTimeZone(int64_t unix_seconds);

}  // namespace qv::platform
