#pragma once
// Plain decimal numbers read without the general conversion.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace fv {

/// The longest start of s that is a text as exact_decimal reads, read into v: its length, or 0
/// when the start is none or its number is not exact (the caller then reads the whole field
/// otherwise).  A reader that splits a line into fields takes each number in the same pass.
template <typename T>
size_t exact_decimal_prefix(std::string_view s, T& v) {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
  constexpr uint64_t most = std::is_same_v<T, double> ? uint64_t{1} << 53 : uint64_t{1} << 24;
  constexpr int most_places = std::is_same_v<T, double> ? 22 : 10;
  constexpr T tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Digits before the first that could take the whole number past the type's (fewer than that
  // leave it below (most - 9) / 10, so that they need no test).
  constexpr int safe_digits = std::is_same_v<T, double> ? 15 : 7;
  const bool negative = !s.empty() && s[0] == '-';
  uint64_t m = 0;
  int digits = 0;
  size_t i = negative ? 1 : 0, point = 0;  // point: the place after the point, 0 before one
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (digits >= safe_digits && m > (most - 9) / 10) return 0;
      m = m * 10 + static_cast<uint64_t>(c - '0');
      ++digits;
    } else if (c == '.' && point == 0) {
      point = i + 1;
    } else {
      break;
    }
  }
  const int places = point == 0 ? -1 : static_cast<int>(i - point);  // digits after the point
  if (digits == 0 || places > most_places) return 0;
  const T x = static_cast<T>(m) / tens[places < 0 ? 0 : places];
  v = negative ? -x : x;
  return i;
}

/// A text of the form [-]digits[.digits] (one digit at least) whose digits make a whole number
/// that the type holds exactly and whose fraction has few enough digits that its power of ten is
/// exact too: the value is then one correctly rounded division, the very value that
/// std::from_chars gives.  False for any other text, which then takes the general conversion.
/// Meshes and tables of millions of numbers read most of their time in that conversion
/// otherwise.
template <typename T>
bool exact_decimal(std::string_view s, T& v) {
  T x;
  const size_t n = exact_decimal_prefix(s, x);
  if (n == 0 || n != s.size()) return false;
  v = x;
  return true;
}

}  // namespace fv
