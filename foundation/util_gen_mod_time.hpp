// General utilities, model time and calendar: the model clock in seconds (double) and the texts
// users write times in, through a day count of the Julian-day kind.
//
// Time formats (fvglobal_mod::tform): 0 hours; 1 "dd/mm/yyyy HH:MM:SS" (10, 13 and 16 character
// forms accepted on input) relative to a reference time; 2 ISO 8601 "yyyy-mm-ddTHH:MM:SS" on
// output only.  Under formats 1 and 2 the model time is Julian time × 86400 − tref [s].
// Day counts: 1 January 1990 is 2447893, 1 January 2000 is 2451545; 15 October 1582 (2299161)
// starts the Gregorian calendar, earlier days follow the Julian one; there is no year 0.
//
// Part of module util_gen_mod.  Pure functions; unreadable input gives NaN.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util_gen_mod {

/// Julian time of a date and time of day (day count + fraction since midnight); −1 for year 0.
/// Fields are not range-checked: hour 24 is 0:00 of the next day.
double jtime(int32_t iyyy, int32_t mm, int32_t id, int32_t hh, int32_t mi, int32_t ss);
/// Month, day of month and year of a day count.
void caldat(int32_t julian, int32_t& mm, int32_t& id, int32_t& iyyy);
/// Julian time of "dd/mm/yyyy HH:MM:SS" or its first 10, 13 or 16 characters (separators may be
/// any character); NaN for any other length or a field that is not an integer; −1 for year 0.
double isodatetojtime(std::string_view text);

/// Model time [s] of a text in format tfmt (0 hours, 1 date); NaN when unreadable or for other
/// formats.
double convert_time_in(std::string_view text, int32_t tfmt, std::optional<double> tref = {});
/// Model time [s] of a text that must be wholly a time of format tfmt: under the hours format
/// the text holds one finite number and nothing else (so a date such as "01/01/2020 00:00", which
/// convert_time_in reads as 1 h, is refused).  NaN when it is not.
double convert_time_in_whole(std::string_view text, int32_t tfmt, std::optional<double> tref = {});
/// What to tell a user whose time text is not a time of format tfmt but one of the other format:
/// a date under the hours format, or a number under the date format; empty otherwise.
std::string time_format_hint(std::string_view text, int32_t tfmt);
/// Text of a model time [s] in format tfmt: 0 hours as F15.6; 1 "dd/mm/yyyy HH:MM:SS"; 2 ISO
/// 8601.  "NaN" when the time cannot be written (or for other formats).  No trailing blanks.
std::string convert_time_out(double t, int32_t tfmt, std::optional<double> tref = {});
/// The time stamp of a restart file's name for model time t [s]: the hours of F15.6 without
/// blanks under format 0 ("36.000000"), the date and time "yyyymmdd_HHMMSS" under the date
/// formats ("20240701_090000"), which a file name can hold.
std::string restart_time_stamp(double t, int32_t tfmt, std::optional<double> tref = {});
/// "dd/mm/yyyy HH:MM:SS" of a Julian time, seconds rounded to the nearest.
std::string jtimetoisodate(double jtime);
/// "yyyy-mm-ddTHH:MM:SS" of a Julian time.
std::string jtimetoiso8601date(double jtime);

/// Day of the year (1 January is 1), hour of the day and the leap-year flag of the model time t
/// [s] with reference tref [s], for the date formats.  Leap years follow the calendar of caldat.
void day_of_the_year(float& doy, float& hod, bool& leap, double t, double tref, int32_t tfmt);

}  // namespace util_gen_mod
