// Numbers written as short left-adjusted texts.  Every form starts from a Fortran field of width
// 20 (I20 or F20.d, written by fortran_io so the digits are gfortran's) and then drops its blanks.
#include <algorithm>
#include <cmath>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "util/string_mod.hpp"

namespace string_mod {

namespace {

constexpr int field_width = 20;

// Turn the blanks of the field from column 21 - width up to column 19 into zeros, stopping at
// the first other character: the zero fill of the prec0 forms.
std::string zero_fill(std::string field, int32_t width) {
  width = std::clamp<int32_t>(width, 1, field_width);
  for (int col = field_width + 1 - width; col < field_width && field[col - 1] == ' '; ++col) field[col - 1] = '0';
  return gen_string::adjustl(field);
}

// Trailing zeros of a fixed-point text removed; the decimal point stays.
std::string drop_trailing_zeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

int decimals_first_band(float a) {
  if (a < 0.01f) return 6;
  if (a < 0.1f) return 5;
  if (a < 1.0f) return 4;
  if (a < 10.0f) return 3;
  if (a < 100.0f) return 2;
  if (a < 1000.0f) return 1;
  return 0;
}

// Ten bands from below 1 (10 decimals) to below 1e9 (1 decimal); compared in the value's own
// precision.
template <typename R>
int decimals_second_band(R a) {
  R bound = R(1);
  for (int d = 10; d >= 1; --d) {
    if (a < bound) return d;
    bound *= R(10);
  }
  return 0;
}

std::string fixed(double v, int32_t decimals) {
  return fortran_io::edit_f(v, field_width, std::max<int32_t>(decimals, 0));
}

// Write field into text at columns first..first+len-1 (1-based), growing text as needed.
void put(std::string& text, size_t first, const std::string& field) {
  if (text.size() < first - 1 + field.size()) text.resize(first - 1 + field.size(), ' ');
  text.replace(first - 1, field.size(), field);
}

}  // namespace

std::string ainteger(int32_t value) { return gen_string::adjustl(fortran_io::edit_i(value, field_width)); }

std::string ainteger8(int64_t value) { return gen_string::adjustl(fortran_io::edit_i(value, field_width)); }

std::string aintegerprec0(int32_t value, int32_t width) { return ainteger8prec0(value, width); }

std::string ainteger8prec0(int64_t value, int32_t width) {
  const std::string field = fortran_io::edit_i(value, field_width);
  return value < 0 ? gen_string::adjustl(field) : zero_fill(field, width);
}

std::string areal(float value) {
  return drop_trailing_zeros(gen_string::adjustl(fixed(value, decimals_first_band(std::fabs(value)))));
}

std::string areal4(float value) {
  return drop_trailing_zeros(gen_string::adjustl(fixed(value, decimals_second_band(std::fabs(value)))));
}

std::string areal8(double value) {
  return drop_trailing_zeros(gen_string::adjustl(fixed(value, decimals_second_band(std::fabs(value)))));
}

std::string areald(float value, int32_t decimals) { return gen_string::adjustl(fixed(value, decimals)); }

std::string areald4(float value, int32_t decimals) { return areald(value, decimals); }

std::string areald8(double value, int32_t decimals) { return gen_string::adjustl(fixed(value, decimals)); }

std::string arealdprec0(float value, int32_t decimals, int32_t width) {
  const std::string field = fixed(value, decimals);
  return value < 0.0f ? gen_string::adjustl(field) : zero_fill(field, width);
}

void ahour2(float hours, std::string& text, std::string_view mode, char separator) {
  const std::string m = gen_string::trim_right(mode);
  if (m == "DECIMAL") {
    text = "0000.00";
    if (hours <= -1.0f || hours >= 0.0f) {
      struct row {
        float above;
        int w, d;
        size_t first;
      };
      // Rows in order; the first whose bound the hours exceed (the ">= 0" row included) applies.
      static const row rows[] = {{999999.5f, 10, 0, 1}, {99999.5f, 7, 0, 1}, {9999.95f, 7, 1, 1},
                                 {999.995f, 7, 2, 1},   {99.995f, 6, 2, 2},  {9.995f, 5, 2, 3}};
      bool done = false;
      for (const row& r : rows) {
        if (hours > r.above) {
          put(text, r.first, fortran_io::edit_f(hours, r.w, r.d));
          done = true;
          break;
        }
      }
      if (!done) {
        if (hours >= 0.0f) put(text, 4, fortran_io::edit_f(hours, 4, 2));
        else if (hours > -9.995f) put(text, 3, fortran_io::edit_f(hours, 5, 2));
        else if (hours > -99.995f) put(text, 2, fortran_io::edit_f(hours, 6, 2));
        else if (hours > -999.995f) put(text, 1, fortran_io::edit_f(hours, 7, 2));
        else put(text, 1, fortran_io::edit_f(hours, 10, 2));  // fuller form for large negatives
      }
    } else {
      put(text, 1, "00-");
      put(text, 4, fortran_io::edit_f(std::fabs(hours), 4, 2));
    }
    text = gen_string::trim_right(text);
    return;
  }

  // Hours, minutes and seconds; 0.05 s is added so that 1.999999 h shows as 2:00:00.
  std::string t(12, ' ');
  const float half_tenth = 1.0f / 72000.0f;
  const float adjusted = hours + (hours < 0.0f ? -half_tenth : half_tenth);
  int32_t whole = 0;
  if (hours <= -1.0f || hours >= 0.0f) {
    whole = static_cast<int32_t>(std::trunc(adjusted));
    put(t, 1, fortran_io::edit_i(whole, 6));
  } else {
    put(t, 1, "    -0");
  }
  for (size_t k = 0; k < 6 && t[k] == ' '; ++k) t[k] = '0';
  const float f = whole != 0 ? std::fabs(std::fmod(adjusted, static_cast<float>(whole))) : std::fabs(adjusted);
  const int32_t secs = static_cast<int32_t>(f * 3600.0f);
  const int32_t minutes = secs / 60;
  const int32_t seconds = secs - 60 * minutes;
  auto two_digits = [&](size_t col, int32_t v) {
    t[col - 2] = separator;
    put(t, col, fortran_io::edit_i(v, 2));
    if (v < 10) t[col - 1] = '0';
  };
  if (m == "HHHH:MM:SS" || m == "HHHH:MM") two_digits(8, minutes);
  if (m == "HHHH:MM:SS") two_digits(11, seconds);
  text = gen_string::trim_right(t);
}

}  // namespace string_mod
