/*
 * Pins down the text helpers on short literals: comments, splitting, searching, replacing,
 * matching and number layouts. Positions count from 1 as in Fortran, and 0 means not found, also
 * as the single element of a list result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/gen_string.hpp"

using namespace gen_string;

TEST(GenString, CommentsAndCase) {
  EXPECT_TRUE(iscomment("    ! a note"));
  EXPECT_TRUE(iscomment("# header"));
  EXPECT_TRUE(iscomment("      "));
  EXPECT_FALSE(iscomment("KEY == 1 ! note"));
  EXPECT_EQ(removecomments("KEY == 1 ! one # two"), "KEY == 1");
  EXPECT_EQ(removecomments("KEY == 1"), "KEY == 1");
  // The bytes of a letter outside ASCII pass through unchanged.
  EXPECT_EQ(upper_s("Abc_xyz-9é"), "ABC_XYZ-9é");
  EXPECT_EQ(lower_s("ABC Def"), "abc def");
  EXPECT_EQ(strtrim("   a b   "), "a b");
  EXPECT_EQ(pad("abc", 5), "abc  ");
  EXPECT_EQ(pad("abcdef", 3), "abc");
}

TEST(GenString, ParseSplitsAtTheFirstDelimiter) {
  std::string tok, rem;
  parse("A == 1", "==", tok, rem);
  EXPECT_EQ(tok, "A");
  EXPECT_EQ(rem, "1");
  parse("  no delimiter here", "==", tok, rem);
  EXPECT_EQ(tok, "  no delimiter here");
  EXPECT_EQ(rem, "");
  // With a delimiter of one character the whole run of repeats is skipped.
  parse("a,,,b", ",", tok, rem);
  EXPECT_EQ(tok, "a");
  EXPECT_EQ(rem, "b");
  parse("k ==== v", "==", tok, rem);  // only an immediate repetition of a long delimiter goes
  EXPECT_EQ(rem, "v");
  // After the first == only =v is left, which is not a full repetition, so the sign stays in the
  // remainder.
  parse("k ===v", "==", tok, rem);
  EXPECT_EQ(rem, "=v");
  parse("", "==", tok, rem);
  EXPECT_EQ(tok, "");
  EXPECT_EQ(rem, "");
}

TEST(GenString, Searching) {
  // Matches may overlap.
  EXPECT_EQ(strfind_all("aaa", "aa"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(strfind_all("abc", "x"), (std::vector<int32_t>{0}));
  EXPECT_EQ(strfind_all("a b c", " "), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(strfind_1only("a,b,c", ",", false), 2);
  EXPECT_EQ(strfind_1only("a,b,c", ",", true), 4);
  EXPECT_EQ(strfind_1only("ab", "abc", false), 0);
  // With true the count runs from the end: the commas are at 2 and 4, so the second from the back
  // is at 2.
  EXPECT_EQ(strfind_n("a,b,c", ",", 2, true), 2);
  EXPECT_EQ(strfind_n("a,b,c", ",", 1, true), 4);
  EXPECT_EQ(strfind_n("a,b,c", ",", 2, false), 4);
  EXPECT_EQ(strfind_n("a,b,c", ",", 3, false), 0);
  // A count of 0 from the back gives the length without trailing blanks.
  EXPECT_EQ(strfind_n("a,b,c   ", ",", 0, true), 5);
  EXPECT_EQ(strfind_n("a,b,c", ",", 0, false), 0);
}

TEST(GenString, Replacing) {
  EXPECT_EQ(strrep_all("C:\\data\\model\\run.fvc", "\\", "/"), "C:/data/model/run.fvc");
  const std::string s = "A B  C D";
  EXPECT_EQ(strrep_all(s, " ", ""), "ABCD");
  // Inserted text is not searched again; otherwise the .rst inside _turb.rst would be replaced
  // without end.
  EXPECT_EQ(strrep_all("x.rst.rst", ".rst", "_turb.rst"), "x_turb.rst_turb.rst");
  EXPECT_EQ(strrep_1only("x.rst.rst", ".rst", "_turb.rst", true), "x.rst_turb.rst");
  EXPECT_EQ(strrep_1only("abc", "z", "y", false), "abc");
}

TEST(GenString, Matching) {
  const std::vector<std::string> names = {"SAL", "TEMP", "TEMPX", "TRACE_1"};
  EXPECT_EQ(strmatch_1only(names, "TEMP   ", false), 2);
  // This search wants the whole name, apart from trailing blanks, while strmatch_all also accepts
  // names that merely begin with the text.
  EXPECT_EQ(strmatch_1only(names, "TEM", false), 0);
  EXPECT_EQ(strmatch_all(names, "TEMP"), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(strmatch_all(names, "Q"), (std::vector<int32_t>{0}));
  const std::vector<std::string> dup = {"A", "B", "A"};
  EXPECT_EQ(strmatch_1only(dup, "A", true), 3);
}

TEST(GenString, IntegersToText) {
  EXPECT_EQ(width(0), 1);
  // The minus sign takes a place.
  EXPECT_EQ(width(-5), 2);
  EXPECT_EQ(width(100), 3);
  EXPECT_EQ(width(2147483647), 10);
  EXPECT_EQ(int2str_s(-42), "-42");
  const std::vector<int32_t> v = {1, -20, 300};
  EXPECT_EQ(int2str_v(v), "1 -20 300");
  EXPECT_EQ(int2str_v(std::vector<int32_t>{}), "");
}

TEST(GenString, RealsToTextUseTheGeneralLayoutByDefault) {
  EXPECT_EQ(real2str_s(1.5f), "   1.500000");
  // The general layout is 15 wide with 7 significant digits. A fixed-point value ends in four
  // blanks, which are dropped here, leaving 11 characters; from 1E7 upwards the exponent form
  // fills all 15.
  EXPECT_EQ(real2str_s(0.5f), "  0.5000000");
  EXPECT_EQ(real2str_s(12345678.0f), "  0.1234568E+08");
  EXPECT_EQ(real2str_s(3.14159f, "(F7.2)"), "   3.14");
  EXPECT_EQ(dbl2str_s(1234.5, "(ES9.2)"), " 1.23E+03");
  // 123456.00 needs 9 places, so the field of 7 is filled with asterisks, as Fortran does.
  EXPECT_EQ(real2str_s(123456.0f, "(F7.2)"), "*******");
  const std::vector<float> v = {1.5f, 2.5f};
  EXPECT_EQ(real2str_v(v, "(G15.7)", ','), "    1.500000,   2.500000");
  const std::vector<float> w = {1.5f, std::numeric_limits<float>::quiet_NaN()};
  // A NaN is written right after one blank and not set to the right of the full field.
  EXPECT_EQ(real2str_v(w, "(G15.7)", ','), "    1.500000, NaN");
  const std::vector<double> d = {1.0, 2.0};
  EXPECT_EQ(dbl2str_v(d, "(F7.2)"), "    1.00    2.00");
}
