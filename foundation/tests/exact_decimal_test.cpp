// Plain decimal texts against the standard library's correctly rounded conversion.
#include "foundation/exact_decimal.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>

namespace {

template <typename T>
void same_as_from_chars(const std::string& s, int& taken) {
  T fast{};
  if (!fv::exact_decimal(s, fast)) return;
  ++taken;
  T ref{};
  const auto r = std::from_chars(s.data(), s.data() + s.size(), ref, std::chars_format::general);
  ASSERT_TRUE(r.ec == std::errc() && r.ptr == s.data() + s.size()) << s;
  using bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  EXPECT_EQ(std::bit_cast<bits>(fast), std::bit_cast<bits>(ref)) << s;
}

// Texts as meshes and tables hold them (coordinates of six to twelve significant digits, levels,
// ids, leading zeros, signs, a bare point at either end), down to the bit of each type.
TEST(ExactDecimal, GivesTheBitsOfTheCorrectlyRoundedConversion) {
  std::mt19937_64 rng(12345);
  int taken_d = 0, taken_f = 0;
  for (int n = 0; n < 200000; ++n) {
    const int digits = 1 + static_cast<int>(rng() % 19);
    std::string s = rng() % 4 == 0 ? "-" : "";
    if (rng() % 8 == 0) s += "00";
    for (int k = 0; k < digits; ++k) s += static_cast<char>('0' + rng() % 10);
    if (rng() % 5 != 0) s.insert(s.size() - static_cast<size_t>(rng() % (digits + 1)), ".");
    same_as_from_chars<double>(s, taken_d);
    same_as_from_chars<float>(s, taken_f);
  }
  EXPECT_GT(taken_d, 100000) << "most texts take the exact path in double";
  EXPECT_GT(taken_f, 30000) << "the short ones in float";
  for (const char* s : {"2.0", "0", "-0", "-0.0", "12.", ".5", "-.5", "301234.567", "6543210.12345"}) {
    int one = 0;
    same_as_from_chars<double>(s, one);
    EXPECT_EQ(one, 1) << s;
  }
}

TEST(ExactDecimal, LeavesOtherTextsToTheGeneralConversion) {
  double v = 7.0;
  for (const char* s : {"", "-", ".", "-.", "1e5", "1.5E-3", "+1", "1.2.3", " 1", "1 ", "1,5", "inf", "nan",
                        "12345678901234567890", "0.12345678901234567890123"}) {
    EXPECT_FALSE(fv::exact_decimal(std::string_view(s), v)) << s;
  }
  EXPECT_EQ(v, 7.0);
  float f = 7.0f;
  EXPECT_FALSE(fv::exact_decimal(std::string_view("16777217"), f)) << "beyond the float's whole numbers";
  EXPECT_FALSE(fv::exact_decimal(std::string_view("1.23456789012"), f)) << "eleven places";
}

// The start of a line's rest, as a reader splitting fields takes it: the length read and the
// value, or 0 where the field must take the general conversion.
TEST(ExactDecimal, ReadsTheLongestPlainStartOfAText) {
  const struct {
    const char* text;
    size_t length;
    double value;
  } cases[] = {{"12.5 7", 4, 12.5},  {"-3,4", 2, -3.0},  {"0.25\t1", 4, 0.25}, {"1.5e3", 3, 1.5},
               {"6.0.1", 3, 6.0},    {"+1", 0, 0.0},     {" 1", 0, 0.0},      {"-", 0, 0.0},
               {"12345678901234567890 1", 0, 0.0},       {"0.12345678901234567890123 1", 0, 0.0}};
  for (const auto& c : cases) {
    double v = -99.0;
    EXPECT_EQ(fv::exact_decimal_prefix(std::string_view(c.text), v), c.length) << c.text;
    if (c.length > 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
