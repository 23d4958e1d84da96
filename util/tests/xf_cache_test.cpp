// The xf cache of CSV tables and TS1 time series: the bytes of the cache, the messages of the
// conversion, and when an existing cache may be used.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "util/entex_io.hpp"
#include "util/ravlen_string_mod.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using namespace ravlen_string_mod;
using ::testing::ExitedWithCode;

// The cache read back: header words, then the rest as raw bytes.
struct cache {
  // Bytes 0 to 79 of the file: 20 four-byte integers.
  std::vector<int32_t> h1;
  // Bytes 80 to 159: 20 four-byte reals.
  std::vector<float> h2;
  // Everything from byte 160 on; the offsets used in the tests count from there, not from the
  // start of the file.
  std::string rest;
};

cache read_cache(const std::string& f) {
  const std::string b = testutil::read_file(f);
  cache c;
  // The headers get their size before the length test, so a file that is too short yields zeros
  // and callers can still index them.
  c.h1.resize(20);
  c.h2.resize(20);
  if (b.size() < 160) return c;
  std::memcpy(c.h1.data(), b.data(), 80);
  std::memcpy(c.h2.data(), b.data() + 80, 80);
  c.rest = b.substr(160);
  return c;
}

// The start is an offset in bytes, the length a number of four-byte values. Nothing is checked
// here: at + 4 * n must not pass the end of s. Copying avoids reading integers at an unaligned
// address.
std::vector<int32_t> ints(const std::string& s, size_t at, size_t n) {
  std::vector<int32_t> v(n);
  std::memcpy(v.data(), s.data() + at, 4 * n);
  return v;
}

std::vector<float> reals(const std::string& s, size_t at, size_t n) {
  std::vector<float> v(n);
  std::memcpy(v.data(), s.data() + at, 4 * n);
  return v;
}

class XfTest : public utiltest::UtilTest {
 protected:
  // Convert with the converter given, into the file xf; the screen output.
  template <typename F>
  std::string convert(const std::string& xf, F&& f) {
    // The unit is closed before the text is returned, so a test can read the finished cache
    // straight after this call.
    return output_of([&] {
      int32_t unit = 0;
      opname(unit, "BO", xf, 1);
      f(unit);
      closer(unit);
    });
  }
};

TEST_F(XfTest, ACsvTableBecomesHeadersCountsNamesAndColumns) {
  std::string csv = "a,b,c\n";
  for (int r = 1; r <= 10; ++r)
    csv += std::to_string(r) + "," + std::to_string(10 * r) + "," + (r == 6 ? std::string(" ") : std::to_string(r)) + "\n";
  testutil::write_file(dir_.file("t.csv"), csv);
  const std::string xf = dir_.file("t.xf4");
  const std::string out = convert(xf, [&](int32_t u) { csv_to_binary(dir_.file("t.csv"), 0, 1, u, ".xf4"); });
  // The parts are 160 header bytes, 3 counts of 4 bytes, 3 names of 1000 characters, and 3 columns
  // of 10 rows of 4 bytes.
  EXPECT_EQ(std::filesystem::file_size(xf), 3292u) << "160 + 12 + 3000 + 120";
  const cache c = read_cache(xf);
  // The second word is 4 for .xf4 and 8 for .xf8, the third is the number of rows and the fourth
  // the number of columns. Words without a use hold -1.
  EXPECT_EQ(c.h1, (std::vector<int32_t>{1, 4, 10, 3, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(c.h2, std::vector<float>(20, -1.0f));
  EXPECT_EQ(ints(c.rest, 0, 3), (std::vector<int32_t>{10, 10, 5})) << "column c stops at its first gap";
  EXPECT_EQ(c.rest.substr(12, 1000), "a" + std::string(999, ' '));
  // Columns are stored one after the other, not row by row, so the third starts after two columns
  // of 10 values, which is 80 bytes past the names.
  const std::vector<float> col3 = reals(c.rest, 12 + 3000 + 80, 10);
  EXPECT_EQ(col3[4], 5.0f);
  // Row 6 of column c is blank in the table and is stored as the filler -99999.
  EXPECT_EQ(col3[5], -99999.0f);
  EXPECT_EQ(col3[6], 7.0f) << "values after the gap are still stored";
  EXPECT_NE(out.find("Column    3: with name \"c\" has 5 rows of data"), std::string::npos) << out;
  EXPECT_NE(out.find("Found 10 rows of data"), std::string::npos);
}

TEST_F(XfTest, TextBeforeTheDataIsSkippedAndABlankLineEndsTheTable) {
  testutil::write_file(dir_.file("t.csv"), "t,v\nunits,m\nnote,x\n1,2\n3,4\n\n9,9\n");
  const std::string xf = dir_.file("t.xf8");
  const std::string out = convert(xf, [&](int32_t u) { csv_to_binary(dir_.file("t.csv"), 0, 1, u, ".xf8"); });
  EXPECT_NE(out.find("CHECK 0161 - Skipping line number 2 at start of file which contains no valid data\nLine : units,m\n"
                     "CHECK 0161 - Skipping line number 3 at start of file which contains no valid data\nLine : note,x\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("CHECK 0162 - No valid data on line number 6 assuming end of .csv file\nFound 2 rows of data"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Final Line"), std::string::npos);
  const cache c = read_cache(xf);
  EXPECT_EQ(c.h1[1], 8);
  EXPECT_EQ(c.h1[2], 2);
  // The values are four bytes wide here too. They follow 2 counts (8 bytes) and 2 names (2000
  // bytes): column t gives 1 and 3, then column v gives 2 and 4.
  EXPECT_EQ(reals(c.rest, 8 + 2000, 4), (std::vector<float>{1.0f, 3.0f, 2.0f, 4.0f}));
}

TEST_F(XfTest, FieldsReadAsRealFieldsAndATableWithoutDataEndsTheRun) {
  testutil::write_file(dir_.file("t.csv"), "x\n12\n1 2\n");
  const std::string xf = dir_.file("t.xf4");
  convert(xf, [&](int32_t u) { csv_to_binary(dir_.file("t.csv"), 0, 1, u, ".xf4"); });
  const cache c = read_cache(xf);
  // Both rows give 12, because the blank inside "1 2" is dropped. One count and one name put the
  // values at 4 + 1000.
  EXPECT_EQ(reals(c.rest, 4 + 1000, 2), (std::vector<float>{12.0f, 12.0f}));

  testutil::write_file(dir_.file("empty.csv"), "a,b\n");
  const std::string out = dir_.file("child.out");
  // The converter ends the process, so it runs in a child. The empty pattern accepts any error
  // output; the messages are looked up afterwards in the file that took the child's standard
  // output.
  EXPECT_EXIT(utiltest::in_child(out, dir_, "",
                                 [&] {
                                   int32_t u = 0;
                                   opname(u, "BO", dir_.file("e.xf4"), 1);
                                   csv_to_binary(dir_.file("empty.csv"), 0, 1, u, ".xf4");
                                 }),
              ExitedWithCode(1), "");
  const std::string text = testutil::read_file(out);
  EXPECT_NE(text.find("WARNING 0163 - No valid data for column number: 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("WARNING 0163 - No valid data for column number: 2\n"), std::string::npos);
  EXPECT_NE(text.find("ERROR 0164 - No valid data found in file " + dir_.file("empty.csv")), std::string::npos);
  // A suffix other than the known ones ends the run with the internal-fault message.
  EXPECT_EXIT(utiltest::in_child(out, dir_, "", [&] { csv_to_binary(dir_.file("t.csv"), 0, 1, 0, ".xf2"); }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(out).find("Should not be here csv_to_binary[xf_r8], please contact "), std::string::npos);
}

TEST_F(XfTest, ATs1SeriesFileBecomesIndicesNamesTimesAndValues) {
  // The header announces 2 series and 4 times, but the largest end index is 3, so 3 times are
  // kept. Q2 ends at index 2, which is why the last row has a single value.
  testutil::write_file(dir_.file("s.ts1"),
                       "! comment\n2 4\nStart_Index 1 1\nEnd_Index 3 2\nTime (days),Q1,Q2\n0,1.5,10\n1,2.5,20\n2,3.5\n");
  const std::string xf = dir_.file("s.xf4");
  const std::string out = convert(xf, [&](int32_t u) { ts1_to_binary(dir_.file("s.ts1"), 0, u, ".xf4"); });
  EXPECT_NE(out.find("WARNING 0172 - Maximum number of output times in header of 4 does not match maximum "
                     "\"End_Index\" of 3\nSetting maximum number of output times to 3"),
            std::string::npos)
      << out;
  const cache c = read_cache(xf);
  EXPECT_EQ(c.h1[2], 3);
  EXPECT_EQ(c.h1[3], 2);
  EXPECT_EQ(c.h1[4], 2);
  // The start indices of all series come first, then the end indices: 1, 1 and 3, 2.
  EXPECT_EQ(ints(c.rest, 0, 4), (std::vector<int32_t>{1, 1, 3, 2}));
  EXPECT_EQ(c.rest.substr(16, 2), "Q1");
  // Times are stored in hours, so days 0, 1 and 2 become 0, 24 and 48. They follow 4 indices (16
  // bytes) and 2 names (2000 bytes).
  EXPECT_EQ(reals(c.rest, 16 + 2000, 3), (std::vector<float>{0.0f, 24.0f, 48.0f}));
  // The values follow 3 times (12 bytes), series by series, and the value missing from Q2 is
  // stored as -99999.
  EXPECT_EQ(reals(c.rest, 16 + 2000 + 12, 6), (std::vector<float>{1.5f, 2.5f, 3.5f, 10.0f, 20.0f, -99999.0f}));
}

TEST_F(XfTest, Ts1TimeUnitsComeFromTheLabel) {
  struct row {
    const char* label;
    float t1;
    bool check;
  };
  // The second time in the file is 1, so t1 is the factor from the label's unit to hours. The
  // label T names no unit and is taken as minutes, with a message.
  const row rows[] = {{"Time (days)", 24.0f, false}, {"Seconds", 1.0f / 3600.0f, false},
                      {"hr", 1.0f, false},           {"Minutes", 1.0f / 60.0f, false},
                      {"T", 1.0f / 60.0f, true}};
  for (const row& r : rows) {
    testutil::write_file(dir_.file("s.ts1"), std::string("1 2\nStart_Index 1\nEnd_Index 2\n") + r.label + ",A\n0,1\n1,2\n");
    const std::string xf = dir_.file("s.xf4");
    const std::string out = convert(xf, [&](int32_t u) { ts1_to_binary(dir_.file("s.ts1"), 0, u, ".xf4"); });
    const cache c = read_cache(xf);
    // One series has 2 indices (8 bytes) and one name (1000 bytes) before its times.
    EXPECT_EQ(reals(c.rest, 8 + 1000, 2)[1], r.t1) << r.label;
    EXPECT_EQ(out.find("CHECK 0173 - Unable to determine ts1 time units, assumining minutes.") != std::string::npos,
              r.check)
        << r.label;
  }
}

TEST_F(XfTest, ABadTs1RowEndsTheRun) {
  testutil::write_file(dir_.file("s.ts1"), "1 2\nStart_Index 1\nEnd_Index 2\nTime,A\n0,1\n1,x\n");
  const std::string out = dir_.file("child.out");
  EXPECT_EXIT(utiltest::in_child(out, dir_, "", [&] { ts1_to_binary(dir_.file("s.ts1"), 0, 0, ".xf4"); }),
              ExitedWithCode(1), "");
  // The row number counts data rows, not lines of the file: 1,x is the sixth line but row 2.
  EXPECT_NE(testutil::read_file(out).find("ERROR 0122 - Reading .ts1 data on row number 2 in file \"" +
                                          dir_.file("s.ts1") + "\". Line: \n1,x\n"),
            std::string::npos)
      << testutil::read_file(out);
  // The keyword is written without its underscore, which is enough to end the run.
  testutil::write_file(dir_.file("s.ts1"), "1 2\nStart Index 1\n");
  EXPECT_EXIT(utiltest::in_child(out, dir_, "", [&] { ts1_to_binary(dir_.file("s.ts1"), 0, 0, ".xf4"); }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(out).find("ERROR 0170 - Expecting Start_Index when reading ts1 file"),
            std::string::npos);
}

TEST_F(XfTest, ACacheIsUsedOnlyWhenCompleteAndNewerThanItsSource) {
  const std::string src = dir_.file("bc/flow.csv");
  std::filesystem::create_directories(dir_.file("bc/xf"));
  testutil::write_file(src, "a\n1\n");
  std::string xf;
  // No cache exists yet, so the answer is false, but the name where it belongs is still filled in:
  // the folder xf beside the source, then the source name with the suffix added.
  EXPECT_FALSE(x_file_is_newer_sf(0, src, xf, ".xf4", ""));
  EXPECT_EQ(xf, dir_.file("bc/xf/flow.csv.xf4"));
  // One byte short of the 160 header bytes, the cache counts as incomplete; with exactly 160 below
  // it passes this test.
  testutil::write_file(xf, std::string(159, 'x'));
  EXPECT_EQ(output_of([&] {
              std::string n;
              EXPECT_FALSE(x_file_is_newer_sf(0, src, n, ".xf4", ""));
            }),
            "\nCHECK 0175 xf file appears to be incomplete, skipping: " + xf + "\n");
  testutil::write_file(xf, std::string(160, 'x'));
  // Fixed times in seconds make the result independent of how fast the test runs and how finely
  // the file system keeps time.
  utimbuf older{1000, 1000}, newer{2000, 2000};
  ::utime(src.c_str(), &older);
  ::utime(xf.c_str(), &newer);
  EXPECT_EQ(output_of([&] {
              std::string n;
              EXPECT_TRUE(x_file_is_newer_sf(0, src, n, ".xf4", ""));
            }),
            "\nChecking if " + xf + " file is newer...it is\n");
  ::utime(xf.c_str(), &older);
  output_of([&] {
    std::string n;
    EXPECT_FALSE(x_file_is_newer_sf(0, src, n, ".xf4", "")) << "equal times: not newer";
  });
  // A name that is not empty on entry takes the place of the source name when the cache name is
  // built. The calls above therefore pass a fresh empty string.
  std::string n = dir_.file("bc/other.csv");
  EXPECT_FALSE(x_file_is_newer_sf(0, src, n, ".xf8", "_tag"));
  EXPECT_EQ(n, dir_.file("bc/xf/other.csv_tag.xf8"));
  n.clear();
  // A source that already has the cache suffix, in either case, is accepted under its own name
  // without a comparison of times; no such file was even written here.
  EXPECT_TRUE(x_file_is_newer_sf(0, dir_.file("a.XF4"), n, ".xf4", ""));
  EXPECT_EQ(n, dir_.file("a.XF4"));
}

TEST(BuildNumber, TheBuildNameBecomesAnInteger) {
  int32_t v = 0;
  rl_build_vers_to_int("Build: 2031-11-AC", v);
  // The number is 2031 * 10000 + 11 * 100 + 3, where AC counts as 3. The 01 in the next name
  // counts as 0.
  EXPECT_EQ(v, 20311103);
  rl_build_vers_to_int("Build: 2031-11-01", v);
  EXPECT_EQ(v, 20311100);
  ::testing::internal::CaptureStdout();
  // Without the expected form, or with a year that is not a number as below, the result is -99, so
  // callers must test for it before comparing builds.
  rl_build_vers_to_int("123456789", v);
  EXPECT_EQ(v, -99);
  rl_build_vers_to_int("Build: yyyy-11-AC", v);
  EXPECT_EQ(v, -99);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("unable to convert RAVLEN build year to integer, build: Build: yyyy-11-AC"), std::string::npos);
}

}  // namespace
