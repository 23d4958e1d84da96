// Text helpers of the older library: comparison, search, splitting, cleaning and reading numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "util/string_mod.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using namespace string_mod;

// The two comparisons differ in one rule: asame ignores the case of letters, asamecs does not.
// Both drop quotes and leading blanks before they compare.
TEST(StringCompare, KeywordsCompareWithoutQuotesTabsLeadingBlanksAndCase) {
  EXPECT_TRUE(asame("Shape", "'shape'"));
  EXPECT_TRUE(asame("Shape", "\tSHAPE"));
  EXPECT_TRUE(asame("'Polygon'", "POLYGON"));
  EXPECT_TRUE(asame(" a b", "A B"));
  // A blank inside the text counts, unlike the leading one dropped in the row above.
  EXPECT_FALSE(asame("ab", "a b"));
  EXPECT_FALSE(asamecs("Shape", "shape"));
  EXPECT_TRUE(asamecs("\"Shape\"", " Shape"));
}

TEST(StringSearch, WordsAreFoundInCapitalsAndTheRestFollowsTheWord) {
  EXPECT_TRUE(flagexists("Read GIS Code", "read gis"));
  // A search word of blanks counts as found in this text, so a caller that needs a real word must
  // test for blank first.
  EXPECT_TRUE(flagexists("anything", "   "));
  EXPECT_FALSE(flagexists("Read GIS", "gis code"));
  std::string rest = "x";
  EXPECT_TRUE(flagexistsret("Read GIS Z Shape", "Read GIS", rest));
  // The rest begins right after the word, so the separating blank stays in it.
  EXPECT_EQ(rest, " Z Shape");
  EXPECT_TRUE(flagexistsret("abc", "", rest));
  EXPECT_EQ(rest, "abc");
  // A failed search clears rest: it still held "abc" from the call before and must now be empty.
  EXPECT_FALSE(flagexistsret("abc", "x", rest));
  EXPECT_EQ(rest, "");
}

TEST(StringSearch, CommasInsideQuotesAreSkipped) {
  struct row {
    const char* text;
    int32_t pos;
  };
  // Positions count from 1, and 0 means no comma outside quotes. Both quote marks switch the same
  // inside/outside state: in "a'b",c the three marks leave the comma inside, giving 0, while in
  // 'a",b the double quote closes the single one, giving 4. The doubled quote in 'it''s,x',y
  // closes and reopens, so the comma at 7 is skipped and the one at 10 is found.
  const std::vector<row> rows = {{"a,b", 2},         {"'a,b',c", 6},   {"abc", 0},
                                 {"'it''s,x',y", 10}, {"\"a'b\",c", 0}, {"'a\",b", 4}};
  for (const row& r : rows) EXPECT_EQ(next_comma(r.text), r.pos) << r.text;
}

TEST(StringSplit, PiecesFieldsAndColumnsFollowTheirSeparators) {
  EXPECT_EQ(numberofsubstrings("a,b,c", ","), 3);
  EXPECT_EQ(numberofsubstrings("   ", ","), 0);
  // Separators may overlap: aa matches at positions 1 and 2 of aaa, and two separators make three
  // pieces.
  EXPECT_EQ(numberofsubstrings("aaa", "aa"), 3);
  EXPECT_EQ(substring("a;b;c", ";", 2), "b");
  // Pieces count from 1. Number 0 gives an empty string, as does a number past the last piece
  // below, so an empty result does not tell a missing piece from an empty one.
  EXPECT_EQ(substring("a;b;c", ";", 0), "");
  EXPECT_EQ(substring("a,b,c", ",", 3), "c");
  EXPECT_EQ(substring("a,,c", ",", 2), "");
  EXPECT_EQ(substring("a,,c", ",", 4), "");
  // The separator may be longer than one character, and the blanks around the piece are trimmed.
  EXPECT_EQ(substring("x :: y :: z", "::", 2), "y");
  // The last argument is what comes back when no column matches; a match gives the column number
  // counted from 1, here 3 despite the quotes and the difference in case.
  EXPECT_EQ(csvcolumn("Time, Flow ,'Level'", "level", -1), 3);
  EXPECT_EQ(csvcolumn("Time, Flow ,'Level'", "Depth", -1), -1);
  EXPECT_EQ(csvcolumn("a,,b", "b", 0), 3);
  // An empty name does not match the blank third field, so the fallback 9 comes back.
  EXPECT_EQ(csvcolumn("a,b, ", "", 9), 9);
}

TEST(StringSplit, NextArgumentTakesQuotedWordsTogether) {
  std::string line = "'two words' rest";
  EXPECT_EQ(nextarg(line), "two words");
  EXPECT_EQ(line, "rest");
  line = "single";
  EXPECT_EQ(nextarg(line), "single");
  EXPECT_EQ(line, "");
  // A leading blank ends an empty first argument, and that one blank is consumed. Callers that
  // want the word itself must strip the line first.
  line = " lead x";
  EXPECT_EQ(nextarg(line), "");
  EXPECT_EQ(line, "lead x");
}

TEST(StringClean, CharactersAreRemovedReplacedOrDoubled) {
  EXPECT_EQ(removequotes("\"a'b\""), "ab");
  EXPECT_EQ(removetabs("a\tb"), "ab");
  EXPECT_EQ(removespaces(" a b "), "ab");
  EXPECT_EQ(doublequote("a\"b"), "a\"\"b");
  EXPECT_EQ(spacetounderscore("my layer"), "my_layer");
  EXPECT_EQ(spacetounderscore("   "), "Blank");
  EXPECT_EQ(cleanattributename("Z-Level (m)"), "ZLevelm");
  EXPECT_EQ(cleanattributename("---"), "X");
  EXPECT_EQ(alphanumericonly("a-b c", '_'), "a_b_c");
  // A null replacement character means that unwanted characters are dropped instead of replaced.
  EXPECT_EQ(alphanumericonly("a-b c", '\0'), "abc");
  EXPECT_EQ(alphanumericonly("--", '\0'), "X");
  EXPECT_EQ(trimf("  a b  "), "a b");
  EXPECT_EQ(ss256(std::string(300, 'x')).size(), 256u);
  // Besides changing case, uppercase loses the trailing blank.
  EXPECT_EQ(uppercase("aB1z "), "AB1Z");
  EXPECT_EQ(lowercase("AbC"), "abc");
}

TEST(StringReplace, WordsAreReplacedInCapitalsAndReplaceAllAlwaysEnds) {
  EXPECT_EQ(replace("Read GIS Z", "gis", "MI"), "Read MI Z");
  EXPECT_EQ(replace("abc", "x", "y"), "abc");
  EXPECT_EQ(replace("a b c", "b", ""), "a  c");
  // The first replacement turns abb into ab, which matches again, so the final a shows that text
  // made by a replacement is searched too.
  EXPECT_EQ(replaceall("abb", "ab", "a"), "a");
  EXPECT_EQ(replaceall("x.x.x", ".", "_"), "x_x_x");
  // The new word holds the old one: the search resumes after each replacement.
  EXPECT_EQ(replaceall("a-a", "a", "aa"), "aa-aa");
  // An empty old word would match at any position, so the text must come back unchanged for the
  // call to end.
  EXPECT_EQ(replaceall("abc", "", "z"), "abc");
}

TEST(StringNumbers, LineTestsAndNumberCounts) {
  EXPECT_TRUE(numberline("  12"));
  // A minus sign is accepted in the first column but not after leading blanks, although digits
  // after blanks are.
  EXPECT_FALSE(numberline("  -5"));
  EXPECT_TRUE(numberline("-5"));
  // A blank line passes as a number line, so callers cannot take true to mean that a number is
  // present.
  EXPECT_TRUE(numberline("   "));
  EXPECT_FALSE(numberline("x1"));
  EXPECT_TRUE(positiveintegernumber("  0042  "));
  EXPECT_FALSE(positiveintegernumber("4 2"));
  EXPECT_FALSE(positiveintegernumber("  "));
  EXPECT_TRUE(blank(" \t "));
  EXPECT_FALSE(blank(" x"));
  struct row {
    const char* line;
    int32_t n;
  };
  // An empty item between two commas counts, so 5,,6 has three, but a leading or trailing comma
  // adds none. An exclamation mark ends the count, a word that is no number gives -1, and a lone E
  // is counted as a number.
  const std::vector<row> rows = {{"1.5 2e3,4", 3}, {"5,,6", 3}, {"1 2 ! note", 2}, {"1 x", -1},
                                 {",5", 1},        {"5,", 1},   {"E", 1},          {"5, ,6", 3}};
  for (const row& r : rows) EXPECT_EQ(numberofnumbers(r.line), r.n) << r.line;
}

TEST(StringNumbers, FreeFormatReadsTakeTheFirstItem) {
  int32_t i = -1;
  EXPECT_TRUE(checkint4("12 abc", i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(checkint4("abc", i));
  EXPECT_FALSE(checkint4("1.5", i));
  EXPECT_FALSE(checkint4("  ", i));
  EXPECT_FALSE(checkint4(",", i));
  int64_t l = 0;
  // The value is above 2147483647, the largest 32-bit integer, so it needs the 64-bit reader.
  EXPECT_TRUE(checkint8("9000000000", l));
  EXPECT_EQ(l, 9000000000LL);
  double d = 0.0;
  EXPECT_TRUE(checkreal8("1e3", d));
  EXPECT_EQ(d, 1000.0);
  EXPECT_FALSE(checkreal8("abc", d));
  float f = 0.0f;
  EXPECT_TRUE(checkreal("2.5,3", f));
  EXPECT_EQ(f, 2.5f);
}

TEST(StringNumbers, CsvFieldsReadAsRealFields) {
  struct row {
    const char* line;
    int32_t n;
    bool ok;
    float v;
  };
  // Blanks inside a field are dropped, so "1 2" reads as 12. Field 0 of a line without commas
  // gives its value, and a field past the last one fails.
  const std::vector<row> rows = {{"1,2.5,x", 2, true, 2.5f}, {"1,2.5,x", 3, false, 0.0f}, {"1,2.5,x", 4, false, 0.0f},
                                 {" 7", 1, true, 7.0f},      {"12", 0, true, 12.0f},      {"1 2,", 1, true, 12.0f},
                                 {"a, 1.5E3", 2, true, 1500.0f}, {"a,,b", 2, false, 0.0f}};
  for (const row& r : rows) {
    // Starting from -1 shows that a failed read sets the value to 0 and does not leave it
    // untouched.
    float v = -1.0f;
    EXPECT_EQ(csvvalue(r.line, r.n, v), r.ok) << r.line << " field " << r.n;
    EXPECT_EQ(v, r.v) << r.line << " field " << r.n;
  }
}

// The real and integer field readers against gfortran's read with (F12.0) and (I12).
TEST(StringNumbers, RealAndIntegerFieldsReadAsGfortranReadsThem) {
  const std::vector<std::string> cases = {"12",  "1 2",  "1.5E3", "1.5+3", "+",    "-",   ".",    "E5",
                                          "abc", "1e",   "1.5e+", "1d3",   "1.2.3", "1-3", "1 .5", "-.5",
                                          "1e 3", "0x10", "  -7 ", "3.25",  "1.0e-40"};
  std::string src = "program p\n  implicit none\n  real :: r\n  integer :: i, ios\n  character(len=:), allocatable :: c\n";
  for (const std::string& c : cases) {
    src += "  c = '" + c + "'\n";
    // The real is written as its eight hexadecimal digits, so the comparison below is exact and
    // does not depend on decimal rounding. With the integer read, a case yields two output lines:
    // the real at 2k and the integer at 2k + 1.
    src += "  r = -7.0\n  read(c, '(f12.0)', iostat=ios) r\n  write(*,'(i0,1x,z8.8)') ios, r\n";
    src += "  i = -7\n  read(c, '(i12)', iostat=ios) i\n  write(*,'(i0,1x,i0)') ios, i\n";
  }
  src += "end program\n";
  testutil::TempDir dir;
  std::vector<std::string> lines;
  ASSERT_TRUE(utiltest::run_fortran(dir, src, lines));
  // The loop indexes lines by case number, so a wrong count has to stop the test here.
  ASSERT_EQ(lines.size(), 2 * cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    float r = 0.0f;
    const bool ok = read_real_field(cases[k], r);
    int ios = 0;
    unsigned bits = 0;
    std::sscanf(lines[2 * k].c_str(), "%d %x", &ios, &bits);
    EXPECT_EQ(ok, ios == 0) << "real field [" << cases[k] << "]";
    // Values are compared only where both sides accept the field; after a rejected read the
    // variable has no agreed content.
    if (ok && ios == 0) {
      unsigned ours = 0;
      // Comparing bits instead of floats also tells zero from minus zero.
      std::memcpy(&ours, &r, 4);
      EXPECT_EQ(ours, bits) << "real field [" << cases[k] << "] = " << r;
    }
    int64_t i = 0;
    const bool iok = read_int_field(cases[k], i);
    long long gi = 0;
    std::sscanf(lines[2 * k + 1].c_str(), "%d %lld", &ios, &gi);
    EXPECT_EQ(iok, ios == 0) << "integer field [" << cases[k] << "]";
    if (iok && ios == 0) {
      EXPECT_EQ(i, gi) << "integer field [" << cases[k] << "]";
    }
  }
}

class StringUnitTest : public utiltest::UtilTest {};

TEST_F(StringUnitTest, EofLineReadTakesOneItemAndSkipsBlankRecords) {
  // The first record has an unread x after its quoted item, and two blank records stand before
  // next. The second read must pass over all of these.
  testutil::write_file(dir_.file("items.txt"), "'two words' x\n\n   \nnext\n");
  int32_t unit = 0;
  output_of([&] { opname(unit, "I ", dir_.file("items.txt"), 80); });
  std::string t;
  // The result is true at the end of the file, so false means that an item was delivered.
  EXPECT_FALSE(eoflineread(unit, t));
  EXPECT_EQ(t, "two words");
  EXPECT_FALSE(eoflineread(unit, t));
  EXPECT_EQ(t, "next");
  EXPECT_TRUE(eoflineread(unit, t));
}

}  // namespace
