#include "foundation/util_gen_mod_time.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/fortran_io.hpp"

namespace util_gen_mod {

namespace {

constexpr double nan_d = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t igreg_day = 2299161;  // day count of 15 October 1582
constexpr int32_t igreg_key = 15 + 31 * (10 + 12 * 1582);
const std::string failed_text = "NaN";  // a time that cannot be written

// A fixed-width integer field read as Fortran's I edit with blanks ignored: an optional sign and
// digits; an all-blank field is 0.  False for anything else.
bool read_ifield(std::string_view f, int32_t& v) {
  bool neg = false, sign_seen = false, digit_seen = false;
  int32_t n = 0;
  for (char c : f) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign_seen && !digit_seen) {
      sign_seen = true;
      neg = c == '-';
    } else if (c >= '0' && c <= '9') {
      digit_seen = true;
      n = n * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (sign_seen && !digit_seen) return false;
  v = neg ? -n : n;
  return true;
}

struct clock_fields {
  int32_t day = 0, hour = 0, min = 0, sec = 0;
};

// Whole day, hour, minute and rounded second of a Julian time, carrying a rounded 60 s upward.
bool split_jtime(double jt, clock_fields& c) {
  if (!std::isfinite(jt)) return false;
  const double dayf = std::floor(jt);
  if (dayf < std::numeric_limits<int32_t>::min() || dayf > std::numeric_limits<int32_t>::max() - 1)
    return false;
  c.day = static_cast<int32_t>(dayf);
  const double h = (jt - dayf) * 24.0;
  c.hour = static_cast<int32_t>(std::floor(h));
  c.min = static_cast<int32_t>(std::floor(60.0 * h - 60.0 * c.hour));
  c.sec = static_cast<int32_t>(std::round(3600.0 * h - 3600.0 * c.hour - 60.0 * c.min));
  if (c.sec == 60) {
    c.sec = 0;
    if (++c.min == 60) {
      c.min = 0;
      if (++c.hour == 24) {
        c.hour = 0;
        ++c.day;
      }
    }
  }
  return true;
}

std::string two(int32_t v) { return fortran_io::edit_i(v, 2, 2); }
std::string four(int32_t v) { return fortran_io::edit_i(v, 4, 4); }

}  // namespace

double jtime(int32_t iyyy, int32_t mm, int32_t id, int32_t hh, int32_t mi, int32_t ss) {
  if (iyyy == 0) return -1.0;
  int32_t jy = iyyy;
  if (iyyy < 0) jy += 1;
  int32_t jm;
  if (mm > 2) {
    jm = mm + 1;
  } else {
    jy -= 1;
    jm = mm + 13;
  }
  double day = std::floor(365.25 * jy) + std::floor(30.6001 * jm) + id + 1720995.0;
  if (id + 31 * (mm + 12 * iyyy) >= igreg_key) {
    const double ja = std::floor(0.01 * jy);
    day = day + 2.0 - ja + std::floor(0.25 * ja);
  }
  return day + ((static_cast<double>(ss) / 60.0 + mi) / 60.0 + hh) / 24.0;
}

void caldat(int32_t julian, int32_t& mm, int32_t& id, int32_t& iyyy) {
  int32_t ja;
  if (julian >= igreg_day) {
    const int32_t jalpha = static_cast<int32_t>((static_cast<double>(julian - 1867216) - 0.25) / 36524.25);
    ja = julian + 1 + jalpha - static_cast<int32_t>(0.25 * jalpha);
  } else if (julian < 0) {
    ja = julian % 36525 + 36525;
  } else {
    ja = julian;
  }
  const int32_t jb = ja + 1524;
  const int32_t jc = static_cast<int32_t>(6680.0 + (static_cast<double>(jb - 2439870) - 122.1) / 365.25);
  const int32_t jd = 365 * jc + static_cast<int32_t>(0.25 * jc);
  const int32_t je = static_cast<int32_t>((jb - jd) / 30.6001);
  id = jb - jd - static_cast<int32_t>(30.6001 * je);
  mm = je - 1;
  if (mm > 12) mm -= 12;
  iyyy = jc - 4715;
  if (mm > 2) iyyy -= 1;
  if (iyyy <= 0) iyyy -= 1;
  if (julian < 0) iyyy -= 100 * (1 - julian / 36525);
}

double isodatetojtime(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  if (n != 10 && n != 13 && n != 16 && n != 19) return nan_d;
  int32_t f[6] = {0, 0, 0, 0, 0, 0};  // day, month, year, hour, minutes, seconds
  static constexpr size_t start[6] = {0, 3, 6, 11, 14, 17};
  static constexpr size_t width[6] = {2, 2, 4, 2, 2, 2};
  const int nfields = n == 10 ? 3 : n == 13 ? 4 : n == 16 ? 5 : 6;
  for (int k = 0; k < nfields; ++k) {
    if (!read_ifield(text.substr(start[k], width[k]), f[k])) return nan_d;
  }
  return jtime(f[2], f[1], f[0], f[3], f[4], f[5]);
}

double convert_time_in(std::string_view text, int32_t tfmt, std::optional<double> tref) {
  if (tfmt == 0) {
    double hours = nan_d;
    const auto r = fortran_io::read_list(text, {hours});
    if (!r.ok() || r.nread == 0) return nan_d;
    return hours * 3600.0;
  }
  if (tfmt == 1) {
    const double t = isodatetojtime(text) * 86400.0;
    return tref ? t - *tref : t;
  }
  return nan_d;
}

double convert_time_in_whole(std::string_view text, int32_t tfmt, std::optional<double> tref) {
  if (tfmt == 1) {
    // A date may carry a fraction of its second ("dd/mm/yyyy HH:MM:SS.sss", as the CSV outputs
    // write it): read it, so a time copied from a result is the time of that record.
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    if (n > 20 && text[19] == '.' &&
        text.substr(20, n - 20).find_first_not_of("0123456789") == std::string_view::npos) {
      const double whole = convert_time_in(text.substr(0, 19), tfmt, tref);
      return whole + std::stod(std::string("0") + std::string(text.substr(19, n - 19)));
    }
  }
  if (tfmt != 0) return convert_time_in(text, tfmt, tref);
  // One item only: a second item (a read of two values that finds one more) or a "/" that ends
  // the reading early means the text was more than a number.
  double hours = nan_d, more = nan_d;
  const auto r = fortran_io::read_list(text, {hours, more});
  const bool one_item = r.nread == 1 && r.iostat == -1 && text.find('/') == std::string_view::npos;
  if (!one_item || !std::isfinite(hours)) return nan_d;
  return hours * 3600.0;
}

std::string time_format_hint(std::string_view text, int32_t tfmt) {
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  if (tfmt == 0) {
    // A date: day/month/year, or year-month-day as ISO 8601 writes it.
    bool digit_before = false, date = false;
    for (char c : s) {
      if ((c == '/' || c == ':' || c == '-') && digit_before) date = true;
      digit_before = c >= '0' && c <= '9';
    }
    if (date) return "dates need TIME FORMAT == ISODATE in the control file";
  } else if (tfmt == 1 && s.size() > 19 && std::isfinite(isodatetojtime(s.substr(0, 19)))) {
    return "a date is \"dd/mm/yyyy HH:MM:SS\", its seconds perhaps with a fraction \"SS.sss\"";
  } else if (tfmt == 1 && !s.empty() && std::isfinite(convert_time_in_whole(s, 0))) {
    return "times in hours need TIME FORMAT == HOURS in the control file, dates are written \"dd/mm/yyyy HH:MM:SS\" or \"dd/mm/yyyy HH:MM\"";
  }
  return {};
}

std::string convert_time_out(double t, int32_t tfmt, std::optional<double> tref) {
  if (tfmt == 0) return fortran_io::edit_f(t / 3600.0, 15, 6);
  const double jt = (t + tref.value_or(0.0)) / 86400.0;
  if (tfmt == 1) return jtimetoisodate(jt);
  if (tfmt == 2) return jtimetoiso8601date(jt);
  return failed_text;
}

namespace {
// The date and time of a Julian time as "dd/mm/yyyy HH:MM:SS" or, iso, "yyyy-mm-ddTHH:MM:SS".
std::string date_text(double jt, bool iso) {
  clock_fields c;
  if (!split_jtime(jt, c)) return failed_text;
  int32_t mm, id, iyyy;
  caldat(c.day, mm, id, iyyy);
  const std::string clock = two(c.hour) + ":" + two(c.min) + ":" + two(c.sec);
  if (iso) return four(iyyy) + "-" + two(mm) + "-" + two(id) + "T" + clock;
  return two(id) + "/" + two(mm) + "/" + four(iyyy) + " " + clock;
}
}  // namespace

std::string jtimetoisodate(double jt) { return date_text(jt, false); }

std::string restart_time_stamp(double t, int32_t tfmt, std::optional<double> tref) {
  if (tfmt != 1 && tfmt != 2) {
    const std::string h = fortran_io::edit_f(t / 3600.0, 15, 6);
    return h.substr(std::min(h.find_first_not_of(' '), h.size()));
  }
  clock_fields c;
  if (!split_jtime((t + tref.value_or(0.0)) / 86400.0, c)) return failed_text;
  int32_t mm, id, iyyy;
  caldat(c.day, mm, id, iyyy);
  return four(iyyy) + two(mm) + two(id) + "_" + two(c.hour) + two(c.min) + two(c.sec);
}

std::string jtimetoiso8601date(double jt) { return date_text(jt, true); }

void day_of_the_year(float& doy, float& hod, bool& leap, double t, double tref, int32_t /*tfmt*/) {
  static constexpr int32_t offset[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  const double j = (t + tref) / 86400.0;
  hod = static_cast<float>((j - std::floor(j)) * 24.0);
  if (!std::isfinite(j) || std::fabs(j) > std::numeric_limits<int32_t>::max()) {
    doy = std::numeric_limits<float>::quiet_NaN();
    hod = doy;
    leap = false;
    return;
  }
  int32_t mm, id, iyyy;
  caldat(static_cast<int32_t>(j), mm, id, iyyy);
  // A year is leap when its February has 29 days in the calendar of jtime and caldat: the
  // Gregorian rule from 1582 on (1900 and 2100 are not leap years), the Julian rule before.
  leap = jtime(iyyy, 3, 1, 0, 0, 0) - jtime(iyyy, 2, 28, 0, 0, 0) == 2.0;
  int32_t d = id + offset[mm - 1];
  if (mm >= 3 && !leap) d -= 1;
  doy = static_cast<float>(d);
}

}  // namespace util_gen_mod
