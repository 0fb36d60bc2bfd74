/*
 * Checks DescribeHostTimeZone against zones written out as POSIX TZ rules, so the results do not
 * depend on the zone the machine is set to. In sets TZ and describes the zone at a fixed instant,
 * and ExpectDate compares a resulting change date field by field. The cases cover both
 * hemispheres, last-week rules and a zone without changes.
 */
#include "platform/time_zone.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace qv::platform::time_zone_test {
namespace {

// Instants of 2024 (UTC).
constexpr int64_t kJanuary = 1'705'320'000;  // 2024-01-15 12:00
constexpr int64_t kJuly = 1'721'044'800;     // 2024-07-15 12:00

// TZ stays set after the call, so a test names its zone through In and does not count on the
// machine's.
HostTimeZone In(const char* tz, int64_t when) {
  setenv("TZ", tz, 1);
  return DescribeHostTimeZone(when);
}

void ExpectDate(const ZoneDate& date, uint16_t month, uint16_t day, uint16_t weekday,
                uint16_t hour) {
  EXPECT_EQ(date.year, 0);
  EXPECT_EQ(date.month, month);
  EXPECT_EQ(date.day, day);
  EXPECT_EQ(date.day_of_week, weekday);
  EXPECT_EQ(date.hour, hour);
}

TEST(TimeZone, ARuleZoneGivesItsBiasNamesAndChangeDates) {
  const HostTimeZone winter = In("PST8PDT,M3.2.0,M11.1.0", kJanuary);
  ASSERT_TRUE(winter.valid);
  EXPECT_EQ(winter.bias, 480);  // UTC minus local time
  EXPECT_EQ(winter.standard_name, "PST");
  EXPECT_EQ(winter.daylight_name, "PDT");
  EXPECT_TRUE(winter.names_are_abbreviations);
  ExpectDate(winter.daylight_date, 3, 2, 0, 2);   // second Sunday of March, 02:00
  ExpectDate(winter.standard_date, 11, 1, 0, 2);  // first Sunday of November, 02:00 daylight
  EXPECT_EQ(winter.standard_bias, 0);
  EXPECT_EQ(winter.daylight_bias, -60);
  EXPECT_FALSE(winter.daylight_now);

  const HostTimeZone summer = In("PST8PDT,M3.2.0,M11.1.0", kJuly);
  EXPECT_EQ(summer.bias, 480);
  EXPECT_TRUE(summer.daylight_now);
}

TEST(TimeZone, LastWeekRulesAndTheSouthernHemisphere) {
  // POSIX counts offsets west of UTC as positive, hence -1 for a zone one hour ahead and a bias of
  // -60.
  const HostTimeZone europe = In("CET-1CEST,M3.5.0,M10.5.0/3", kJuly);
  EXPECT_EQ(europe.bias, -60);
  ExpectDate(europe.daylight_date, 3, 5, 0, 2);
  ExpectDate(europe.standard_date, 10, 5, 0, 3);

  // Daylight time spans the new year here, so July is standard time and the walk meets April's
  // change first.
  const HostTimeZone sydney = In("AEST-10AEDT,M10.1.0,M4.1.0/3", kJuly);
  EXPECT_EQ(sydney.bias, -600);
  EXPECT_EQ(sydney.standard_name, "AEST");
  EXPECT_EQ(sydney.daylight_name, "AEDT");
  ExpectDate(sydney.daylight_date, 10, 1, 0, 2);
  ExpectDate(sydney.standard_date, 4, 1, 0, 3);
  EXPECT_FALSE(sydney.daylight_now);
}

TEST(TimeZone, AZoneWithoutChangesHasNoRule) {
  // Angle brackets let a zone name hold a sign and digits.
  const HostTimeZone zone = In("<+03>-3", kJuly);
  ASSERT_TRUE(zone.valid);
  EXPECT_EQ(zone.bias, -180);
  EXPECT_EQ(zone.standard_name, "+03");
  EXPECT_EQ(zone.standard_date.month, 0);
  EXPECT_EQ(zone.daylight_date.month, 0);
  EXPECT_EQ(zone.daylight_bias, 0);
  EXPECT_FALSE(zone.daylight_now);
}

}  // namespace
}  // namespace qv::platform::time_zone_test
