/*
 * Checks the conversions between calendar dates, day counts, seconds and text. jtime turns a date
 * into days and caldat turns whole days back into a date; the text routines work in seconds,
 * counted from a reference that the caller may pass. Format 0 is a number of hours, 1 a day-first
 * date and 2 an ISO date. Days here begin at midnight, so noon adds 0.5.
 */
#include "foundation/util_gen_mod_time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace util_gen_mod;

namespace {

constexpr double jd1990 = 2447893.0;
constexpr double tref1990 = jd1990 * 86400.0;  // reference: 1 January 1990, 0:00

// Day count of a Gregorian date from the standard library's civil calendar (an independent
// computation): 1 January 1970 is day 2440588.
double chrono_day(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  // 1 January 1990 is 7305 days after 1970: 2440588 + 7305 = 2447893. The standard calendar
  // applies Gregorian rules to earlier dates too, so it is a valid check only from 15 October
  // 1582.
  return 2440588.0 + static_cast<double>(sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count());
}

}  // namespace

TEST(ModelTime, JulianDaysOfKnownDates) {
  EXPECT_EQ(jtime(1990, 1, 1, 0, 0, 0), 2447893.0);
  EXPECT_EQ(jtime(2000, 1, 1, 0, 0, 0), 2451545.0);
  EXPECT_EQ(jtime(1582, 10, 15, 0, 0, 0), 2299161.0) << "first day of the Gregorian calendar";
  // The dates 5 to 14 October 1582 do not exist, yet the day count runs on without a gap.
  EXPECT_EQ(jtime(1582, 10, 4, 0, 0, 0), 2299160.0) << "last day of the Julian calendar";
  EXPECT_EQ(jtime(2000, 1, 1, 12, 0, 0), 2451545.5);
  // There is no year 0; -1 marks it.
  EXPECT_EQ(jtime(0, 5, 5, 0, 0, 0), -1.0);
}

TEST(ModelTime, GregorianDayCountsAgreeWithTheStandardCalendar) {
  // 1583 is the first full Gregorian year. Steps of 7 pass through 1800, a century year without a
  // leap day.
  for (int y = 1583; y <= 2400; y += 7) {
    for (unsigned m = 1; m <= 12; ++m) {
      for (unsigned d : {1u, 15u, 28u}) {
        ASSERT_EQ(jtime(y, static_cast<int32_t>(m), static_cast<int32_t>(d), 0, 0, 0), chrono_day(y, m, d))
            << y << "-" << m << "-" << d;
      }
    }
  }
}

TEST(ModelTime, CaldatInvertsJtimeOnEveryDayFromBeforeTheCommonEraToTheFuture) {
  // Includes negative day counts, the missing year 0 and the calendar switch of 1582.
  for (int32_t j = -400000; j <= 3000000; ++j) {
    int32_t mm, id, iyyy;
    caldat(j, mm, id, iyyy);
    ASSERT_NE(iyyy, 0);
    // Whole days of this size are exact in double, so the round trip can be compared for equality.
    ASSERT_EQ(jtime(iyyy, mm, id, 0, 0, 0), static_cast<double>(j)) << iyyy << "-" << mm << "-" << id;
  }
}

TEST(ModelTime, DateTextsAndTheirShortFormsConvertToSecondsFromTheReference) {
  const double full = convert_time_in("01/01/1990 00:00:00", 1);
  // 2447893 days * 86400 seconds.
  EXPECT_EQ(full, 211497955200.0);
  struct Case {
    const char* text;
    double expected;  // seconds from the 1990 reference
  } cases[] = {
      {"01/01/1990 00:00:00", 0.0},
      {"01/01/1990", 0.0},
      {"01/01/1990 00", 0.0},
      {"01/01/1990 00:00", 0.0},
      {"01-01-1990 12.30", 45000.0},  // separators may be any character
      {"31/12/1999 24:00", convert_time_in("01/01/2000 00:00", 1, tref1990)},
      {"02/01/1990 00:00:01   ", 86401.0},  // trailing blanks do not count
  };
  // "12.30" is 12 * 3600 + 30 * 60 = 45000 seconds, and 24:00 is midnight of the following day.
  for (const auto& c : cases) EXPECT_EQ(convert_time_in(c.text, 1, tref1990), c.expected) << c.text;
  // Fields have fixed places and widths: a one-digit day, a leading blank, a letter or
  // half-written seconds gives NaN.
  for (const char* bad :
       {"1/1/1990", " 01/01/1990", "01/01/19a0", "01/01/1990 00:00:0", "", "01/01/1990 0x"}) {
    EXPECT_TRUE(std::isnan(convert_time_in(bad, 1, tref1990))) << "'" << bad << "'";
  }
  // The -1 day of jtime becomes -86400 seconds, from which the reference of 100 is subtracted.
  EXPECT_EQ(convert_time_in("01/01/0000", 1, 100.0), -86400.0 - 100.0) << "year 0";
  EXPECT_TRUE(std::isnan(convert_time_in("01/01/1990", 2)));
}

TEST(ModelTime, HoursFormatReadsOneFreeFormatNumber) {
  EXPECT_EQ(convert_time_in("1.5", 0, 12345.0), 5400.0) << "the reference is not used";
  EXPECT_EQ(convert_time_in("  -2 ", 0), -7200.0);
  // The comma ends the number, so 3 hours are read; in ",5" nothing precedes it, which gives NaN.
  EXPECT_EQ(convert_time_in("3,4", 0), 10800.0);
  for (const char* bad : {"", "   ", ",5", "/", "abc", "1.5x"}) {
    EXPECT_TRUE(std::isnan(convert_time_in(bad, 0))) << "'" << bad << "'";
  }
}

TEST(ModelTime, TimesAreWrittenInTheThreeFormats) {
  EXPECT_EQ(convert_time_out(0.0, 1, tref1990), "01/01/1990 00:00:00");
  EXPECT_EQ(convert_time_out(0.0, 2, tref1990), "1990-01-01T00:00:00");
  // The field is 15 wide with six decimals. 1e20 s is about 2.8e16 hours, too wide for it, so it
  // is filled with stars.
  EXPECT_EQ(convert_time_out(5400.0, 0), "       1.500000");
  EXPECT_EQ(convert_time_out(std::nan(""), 0), "            NaN");
  EXPECT_EQ(convert_time_out(1e20, 0), "***************");
  // Seconds are rounded, and a rounded minute carries into the next day.
  EXPECT_EQ(convert_time_out(86399.6, 1, tref1990), "02/01/1990 00:00:00");
  EXPECT_EQ(convert_time_out(86399.4, 1, tref1990), "01/01/1990 23:59:59");
  // Both calls use the same default reference, so it cancels out.
  EXPECT_EQ(convert_time_out(convert_time_in("29/02/2000 13:45:07", 1), 2), "2000-02-29T13:45:07");
  EXPECT_EQ(jtimetoisodate(2299160.5), "04/10/1582 12:00:00");
  EXPECT_EQ(jtimetoiso8601date(jtime(12000, 1, 1, 0, 0, 0)), "****-01-01T00:00:00")
      << "year too wide for 4 digits";
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_EQ(convert_time_out(bad, 1), "NaN");
    EXPECT_EQ(convert_time_out(bad, 2), "NaN");
  }
}

TEST(ModelTime, DayOfTheYearFollowsTheGregorianLeapRule) {
  struct Case {
    const char* date;
    // 1 March is day 31 + 29 + 1 = 61 in a leap year and 60 otherwise.
    float doy;
    bool leap;
  } cases[] = {
      {"01/01/2001 00:00:00", 1, false},   {"01/03/2000 00:00:00", 61, true},
      {"01/03/1900 00:00:00", 60, false},  {"01/03/2100 00:00:00", 60, false},
      {"31/12/2001 00:00:00", 365, false}, {"31/12/2004 00:00:00", 366, true},
      {"01/03/1500 00:00:00", 61, true},  // Julian calendar: every fourth year
  };
  for (const auto& c : cases) {
    float doy = 0, hod = 0;
    bool leap = false;
    day_of_the_year(doy, hod, leap, convert_time_in(c.date, 1, tref1990), tref1990, 1);
    EXPECT_EQ(doy, c.doy) << c.date;
    EXPECT_EQ(leap, c.leap) << c.date;
    EXPECT_EQ(hod, 0.0f);
  }
  float doy = 0, hod = 0;
  bool leap = false;
  day_of_the_year(doy, hod, leap, convert_time_in("05/02/1990 12:30", 1, tref1990), tref1990, 1);
  // 31 days of January plus 5; 12:30 is 12.5 hours.
  EXPECT_EQ(doy, 36.0f);
  EXPECT_NEAR(hod, 12.5f, 1e-4f);
}
