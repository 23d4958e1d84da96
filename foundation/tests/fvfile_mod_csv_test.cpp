/*
 * Checks the CSV table readers, the header check and the matrix reader by writing small files into
 * the fixture's temporary folder and reading them back. Values land in arrays counted from 1, with
 * the requested column first and the data row second; when a time array is passed, the first
 * requested name fills it and the rest fill the data array. Failures are checked through the exact
 * error stack, and often the run log as well, and nfil must be back at 0 once a reader has
 * returned. An error stays set until it is reset, so loops over bad files clear it before each
 * read.
 */
#include "foundation/fvfile_mod_csv.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "fvfile_fixture.hpp"

using namespace fvfile_mod;

namespace {

using CsvReader = FileFixture;
using MatrixFile = FileFixture;

// Seconds between two civil date-times, from the standard library's calendar (independent of
// the model's Julian-day arithmetic).
double seconds_between(std::chrono::year_month_day a, std::chrono::year_month_day b, int h, int mi, int s) {
  using namespace std::chrono;
  // Subtracting sys_days counts real calendar days, leap days included. From 1 January 1990 to 15
  // March 1996 that is 2265 days, which with 06:30:15 makes 2265 * 86400 + 23415 = 195719415 s.
  const auto d = sys_days{b} - sys_days{a};
  return static_cast<double>(duration_cast<seconds>(d).count() + h * 3600 + mi * 60 + s);
}

}  // namespace

// The four rows cover a full time, a leap day given to the minute only, and a bare date, which
// counts as midnight. The times are compared for exact equality, so the conversion may not lose
// even a fraction of a second.
TEST_F(CsvReader, DateColumnGivesSecondsFromTheReferenceAndTheValueColumn) {
  using namespace std::chrono;
  write("flow.csv",
        "Time,Q\n01/01/1990 00:00:00,1.5\n15/03/1996 06:30:15,2\n29/02/2000 23:59,-3.25e2\n"
        "01/01/2001,4\n");
  fv::farray<double> t;
  fv::farray<float, 2> dat;
  // The reference is a day number turned into seconds, the same unit as the times returned, so the
  // first row comes out as exactly 0.
  const double tref = 2447893.0 * 86400.0;  // 1 January 1990
  csvread_r("flow.csv", {"Time", "Q"}, dat, {.t = &t, .tfmt = 1, .tref = tref});
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstack();
  const year_month_day ref = 1990y / January / 1;
  const double expected[4] = {0.0, seconds_between(ref, 1996y / March / 15, 6, 30, 15),
                              seconds_between(ref, 2000y / February / 29, 23, 59, 0),
                              seconds_between(ref, 2001y / January / 1, 0, 0, 0)};
  ASSERT_EQ(t.size(), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(t(i), expected[i - 1]) << "row " << i;
  // Two names were requested but only Q is in the data array, since Time went to t.
  ASSERT_EQ(dat.extent(1), 1);
  ASSERT_EQ(dat.extent(2), 4);
  EXPECT_EQ(dat(1, 1), 1.5f);
  EXPECT_EQ(dat(1, 3), -325.0f);
  EXPECT_NE(log().find("Time, Q columns read from csvfile. 4 lines successfully read.\n"), std::string::npos)
      << log();
  EXPECT_NE(log().find("Closing file unit: 101\n"), std::string::npos);
  EXPECT_EQ(nfil, 0);
}

// The order of the requested names, not that of the header, decides where a column lands: TIME is
// the file's second column but fills dat(1, ...). Case and the blank after a comma play no part in
// the match.
TEST_F(CsvReader, ColumnsAreFoundInAnyOrderAndCaseAndTheLeftmostOfEqualNamesWins) {
  write("a.csv", "q, TIME,Q\n1,10,100\n2,20,200\n");
  fv::farray<double, 2> dat;
  csvread_d("a.csv", {"TIME", "Q"}, dat);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(dat(1, 1), 10.0);
  EXPECT_EQ(dat(2, 1), 1.0) << "the leftmost Q";
  EXPECT_EQ(dat(2, 2), 2.0);
  EXPECT_NE(log().find(" TIME, Q columns read from csvfile. 2 lines successfully read.\n"),
            std::string::npos);
  // Hours format with the time array: 1 h is 3600 s.
  fv::farray<double> t;
  // With the request turned round, the column headed q serves as the time and its 1 is read as an
  // hour, while TIME becomes ordinary data.
  csvread_d("a.csv", {"q", "time"}, dat, {.t = &t});
  EXPECT_EQ(t(1), 3600.0);
  EXPECT_EQ(dat(1, 2), 20.0);
}

// An absent column is still given its place in the array, so the columns after it keep their
// index: c stays at 3 although the file has only two columns.
TEST_F(CsvReader, AbsentColumnIsWarnedAndFilledWithItsDefault) {
  write("abc.csv", "A,C\n1,3\n4,6\n");
  fv::farray<float, 2> dat;
  csvread_r("abc.csv", {"a", "b", "c"}, dat);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_TRUE(std::isnan(dat(2, 1)) && std::isnan(dat(2, 2)));
  EXPECT_EQ(dat(3, 2), 6.0f);
  // Defaults go with the requested names in order, and the list may be shorter than the names. The
  // -1 belongs to b; c has none, which does no harm because the file supplies its values.
  const float defaults[2] = {0, -1};
  csvread_r("abc.csv", {"a", "b", "c"}, dat, {.defaults = defaults});
  EXPECT_EQ(dat(2, 1), -1.0f);
  EXPECT_EQ(dat(3, 1), 3.0f) << "no default for c: its values";
  // This ends the capture of stderr, so it has to come after both reads whose warnings are looked
  // for.
  const std::string w = warnings();
  EXPECT_NE(w.find("WARNING: B column not found in csv file abc.csv (columns found: A, C). Assigning a value of             NaN\n"),
            std::string::npos)
      << w;
  EXPECT_NE(w.find("WARNING: B column not found in csv file abc.csv (columns found: A, C). Assigning a value of   -1.000000\n"),
            std::string::npos)
      << w;
  EXPECT_NE(log().find(" a, c columns read from csvfile."), std::string::npos);
  // With required set, the absent column is an error instead of a warning, and the file must still
  // be closed.
  csvread_r("abc.csv", {"a", "b"}, dat, {.required = true});
  EXPECT_EQ(fverror_mod::errstack(), "csvread_r:B column not found in csv file abc.csv (columns found: A, C)");
  EXPECT_EQ(nfil, 0);
}

// The row "4" fills x and leaves y and z at NaN, the value used when no default is given. The row
// of commas has no value at all, so reading stops there and 10,11,12 is never seen.
TEST_F(CsvReader, EmptyFieldsAndShortRowsTakeTheDefaultAndABlankOrCommaLineEndsTheData) {
  write("e.csv", "x,y,z\n1,,3\n4\n7,8,9\n,,\n10,11,12\n");
  fv::farray<float, 2> dat;
  csvread_r("e.csv", {"x", "y", "z"}, dat);
  ASSERT_FALSE(fverror_mod::errstat);
  ASSERT_EQ(dat.extent(2), 3) << "the line of commas ends the data";
  EXPECT_TRUE(std::isnan(dat(2, 1)));
  EXPECT_EQ(dat(1, 2), 4.0f);
  EXPECT_TRUE(std::isnan(dat(2, 2)) && std::isnan(dat(3, 2)));
  EXPECT_EQ(dat(3, 3), 9.0f);
  // A header with no rows under it is a valid table of zero rows, not an error.
  write("h.csv", "x,y\n");
  csvread_r("h.csv", {"x"}, dat);
  EXPECT_EQ(dat.extent(2), 0);
  EXPECT_NE(log().find(" x columns read from csvfile. 0 lines successfully read.\n"), std::string::npos);
}

// The rows as editors end their lines (LF, CR LF, a lone CR, the last line with no end): the same
// values, the same end of the data at a blank line, and a bad field named by the same line.
TEST_F(CsvReader, RowsReadTheSameWhateverEndsTheirLines) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    for (const bool last_end : {true, false}) {
      const std::string rows[] = {"ID,WL,U", "1, 2.5e-1,\t0", "2,\"3\",-1E2", "3,4.,", "", "9,9,9"};
      std::string text;
      for (const std::string& r : rows) text += r + end;
      // Takes off just the last line end, which is two characters for CR LF, so that the file
      // stops right after its last value.
      if (!last_end) text.resize(text.size() - end.size());
      write("ic.csv", text);
      fv::farray<float, 2> dat;
      csvread_r("ic.csv", {"ID", "WL", "U"}, dat);
      ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstack();
      ASSERT_EQ(dat.extent(2), 3) << "the blank line ends the data";
      EXPECT_EQ(dat(2, 1), 0.25f);
      EXPECT_EQ(dat(3, 1), 0.0f) << "a tab before a number";
      EXPECT_EQ(dat(2, 2), 3.0f);
      EXPECT_EQ(dat(3, 2), -100.0f);
      EXPECT_EQ(dat(2, 3), 4.0f);
      EXPECT_TRUE(std::isnan(dat(3, 3)));
      // The bad field sits on the last line, so it must be noticed and numbered correctly even
      // when no line end follows it.
      write("bad.csv", "ID,WL" + end + "1,2" + end + "2,x2" + (last_end ? end : ""));
      csvread_r("bad.csv", {"ID", "WL"}, dat);
      EXPECT_NE(fverror_mod::errstack().find("row 2 (line 3), column WL: \"x2\" is not a number"), std::string::npos)
          << fverror_mod::errstack();
      fverror_mod::reset_for_tests();
    }
  }
}

TEST_F(CsvReader, BadFieldsAreErrorsNamingTheFileRowAndColumn) {
  struct Case {
    std::string text;
    int32_t tfmt;
    bool strict;
    std::string logline, error;
  } cases[] = {
      {"t,v,w\n1,2,3\n2, ,3\n", 0, false, "error reading line 2 of csv file\n",
       "row 2 (line 3), column V is blank"},
      {"t,v\n1,2\n2,abc\n", 0, false, "error reading line 2 of csv file\n",
       "row 2 (line 3), column V: \"abc\" is not a number"},
      {"t,v\n1,2\n,5\n", 0, false, "error reading time on line 2 of csv file\n", "row 2 (line 3), column T is empty"},
      {"t,v\n 01/01/1990,2\n", 1, false,
       "error reading time on line 1 of csv file\ntime format must be \"dd/mm/yyyy HH:MM:SS\" (or some "
       "truncation)\n",
       "row 1 (line 2), column T: \" 01/01/1990\" is not a date \"dd/mm/yyyy HH:MM:SS\" or \"dd/mm/yyyy HH:MM\""},
      // A date or an ISO time in an hours run: the first would be read as 1 h, the second not at all.
      {"t,v\n01/01/2020 00:00,2\n", 0, false, "error reading time on line 1 of csv file\n",
       "row 1 (line 2), column T: \"01/01/2020 00:00\" is not a time in hours (dates need TIME FORMAT == "
       "ISODATE in the control file)"},
      {"t,v\n2020-01-01T00:00:00,2\n", 0, false, "error reading time on line 1 of csv file\n",
       "row 1 (line 2), column T: \"2020-01-01T00:00:00\" is not a time in hours (dates need TIME FORMAT == "
       "ISODATE in the control file)"},
      // Data the model runs on: no empty field without a default, one finite number per field.
      {"t,v\n0,1\n1,\n", 0, true, "error reading line 2 of csv file\n",
       "row 2 (line 3), column V is empty and has no default"},
      {"t,v\n0,1\n1,2 3\n", 0, true, "error reading line 2 of csv file\n",
       "row 2 (line 3), column V: \"2 3\" is not a number"},
      {"t,v\n0,NaN\n", 0, true, "error reading line 1 of csv file\n",
       "row 1 (line 2), column V: \"NaN\" is not a finite number"},
      {"t,v\n0,-Infinity\n", 0, true, "error reading line 1 of csv file\n",
       "row 1 (line 2), column V: \"-Infinity\" is not a finite number"},
      {"t,v\ninf,1\n", 0, true, "error reading time on line 1 of csv file\n",
       "row 1 (line 2), column T: \"inf\" is not a time in hours"},
      {"t,v\n0,1\n1,1,5\n", 0, true, "", "row 2 (line 3) has more values than the header has names (a decimal comma?)"},
  };
  for (const auto& c : cases) {
    // The first error wins, so without this reset each later case would still show the message of
    // the first one.
    fverror_mod::reset_for_tests();
    write("bad.csv", c.text);
    fv::farray<double> t;
    fv::farray<float, 2> dat;
    csvread_r("bad.csv", {"t", "v"}, dat, {.t = &t, .tfmt = c.tfmt, .strict = c.strict});
    EXPECT_EQ(fverror_mod::errstack(), "csvread_r:error reading csv file bad.csv: " + c.error) << c.text;
    EXPECT_NE(log().find(c.logline), std::string::npos) << c.text;
    EXPECT_EQ(nfil, 0) << "the file is closed after the error";
  }
  // Without strict reading the same fields keep their documented meaning.
  write("lenient.csv", "t,v\n0,\n1,2 3\n2,NaN\n");
  // The three rows hold an empty field, two numbers in one field and a NaN, each of which strict
  // reading refuses. Here the first and last give NaN, and "2 3" gives its first number, 2.
  fv::farray<double> t;
  fv::farray<float, 2> dat;
  fverror_mod::reset_for_tests();
  csvread_r("lenient.csv", {"t", "v"}, dat, {.t = &t});
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstack();
  EXPECT_TRUE(std::isnan(dat(1, 1)));
  EXPECT_EQ(dat(1, 2), 2.0f);
  EXPECT_TRUE(std::isnan(dat(1, 3)));
}

// As a spreadsheet saves a table ("CSV UTF-8", Windows line ends): a byte-order mark before the
// first name, names and texts in double quotes, a comma inside quotes, a date in quotes.
TEST_F(CsvReader, SpreadsheetFilesAreReadAsTheirCellsRead) {
  // The second data row ends in two extra commas, giving six fields under four names. Strict
  // reading accepts this because the surplus fields are empty, whereas a surplus value is an
  // error. Its empty note does no harm either, as that column is not requested in the strict read.
  write("sheet.csv",
        "\xEF\xBB\xBF\"Time\",\"Q\",\"Note, free text\",\"SAL\"\r\n"
        "\"01/01/1990 00:00:00\",1.5,\"a, b\",35\r\n"
        "01/01/1990 06:00:00,\"2\",,34.5,,\r\n");
  fv::farray<double> t;
  fv::farray<float, 2> dat;
  csvread_r("sheet.csv", {"TIME", "Q", "SAL"}, dat, {.t = &t, .tfmt = 1, .tref = 2447893.0 * 86400.0, .strict = true});
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstack();
  ASSERT_EQ(t.size(), 2);
  EXPECT_EQ(t(1), 0.0);
  EXPECT_EQ(t(2), 6 * 3600.0);
  EXPECT_EQ(dat(1, 1), 1.5f);
  EXPECT_EQ(dat(2, 1), 35.0f) << "the comma inside the quoted note separates nothing";
  EXPECT_EQ(dat(1, 2), 2.0f);
  EXPECT_EQ(dat(2, 2), 34.5f);
  fv::farray<std::string, 2> notes;
  // The requested name itself contains a comma, so it can only match if the quoted header cell was
  // kept whole.
  csvread_str("sheet.csv", {"note, free text"}, notes, 20);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstack();
  EXPECT_EQ(notes(1, 1), "a, b");
}

// A GIS layer named where a table is read would otherwise be split at its commas.
TEST_F(CsvReader, GisLayersAndBinaryFilesAreRefusedSayingWhatTheyAre) {
  // Contents with zero bytes are built with an explicit length, because a string made from the
  // bare literal would stop at the first zero. The MapInfo case is plain text, so looking for
  // binary bytes alone would not catch it.
  struct Case {
    std::string name, content, kind;
  } cases[] = {
      {"ns.gpkg", std::string("SQLite format 3\0\x10\0\x02\x02", 21), "a GeoPackage"},
      {"ns.shp", std::string("\0\0\x27\x0a", 4), "a Shapefile"},
      {"ns.MIF", "Version 300\nCharset \"WindowsLatin1\"\n", "a MapInfo layer"},
      {"book.dat", std::string("PK\x03\x04\x14\0\x06\0", 8), "a binary file"},  // a zipped workbook
  };
  for (const auto& c : cases) {
    fverror_mod::reset_for_tests();
    write(c.name, c.content);
    fv::farray<double, 2> dat;
    csvread_d(c.name, {"X", "Y"}, dat);
    EXPECT_EQ(fverror_mod::errstack(), "csvread_d:error reading file " + c.name + ": it is " + c.kind +
                                           ", not a CSV table (text: a header line of column names, then rows of "
                                           "values separated by commas)");
    EXPECT_EQ(nfil, 0);
  }
}

TEST_F(CsvReader, OverlongLinesWarnInTheHeaderAndAreErrorsInDataRows) {
  const std::string wide(10005, 'w');
  // The header is 2 + 10005 = 10007 characters long. That only brings a warning, and column v,
  // which lies within the limit, is still found.
  write("wide.csv", "v," + wide + "\n1,2\n");
  fv::farray<float, 2> dat;
  csvread_r("wide.csv", {"v"}, dat);
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_NE(warnings().find("WARNING: maximum number of characters allowed per line in csv file is 10000 (file "
                            "wide.csv)\n"),
            std::string::npos);
  // This row has 1 + 10000 + 1 = 10002 characters. Cutting it at the limit would lose the 3 at its
  // end without a trace, so an overlong data row is an error.
  write("long.csv", "v\n1\n2" + std::string(10000, ' ') + "3\n");
  csvread_r("long.csv", {"v"}, dat);
  EXPECT_EQ(fverror_mod::errstr(),
            "data row 2 of file " + file("long.csv") + " is longer than 10000 characters");
}

TEST_F(CsvReader, MissingFileKeepsTheOpenErrorUnderTheReadersName) {
  fv::farray<float, 2> dat;
  // The message and the name fvopen come from the failed open; the reader only puts its own name
  // in front.
  csvread_r("nothere.csv", {"a"}, dat);
  EXPECT_EQ(fverror_mod::errstack(), "csvread_r:fvopen:Unable to open file: " + file("nothere.csv"));
}

// Without quotes a field ends at its first blank, so "river mouth" gives "river", while the quoted
// "open sea" is kept whole. An empty field gives the number signs.
TEST_F(CsvReader, TextColumnsGiveTheFirstWordOrTheQuotedTextOrSixNumberSigns) {
  write("s.csv",
        "Name,Kind,Note\nriver mouth,\"open sea\",x\n,weir,this is a very long note of many words\n");
  fv::farray<std::string, 2> dat;
  csvread_str("s.csv", {"name", "kind", "note"}, dat, 10);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(dat(1, 1), "river");
  EXPECT_EQ(dat(2, 1), "open sea");
  EXPECT_EQ(dat(1, 2), "######");
  EXPECT_EQ(dat(3, 2), "this");
  // An absent text column is an error here even though nothing asks for it to be required, unlike
  // in csvread_r, which warns and fills in a value.
  csvread_str("s.csv", {"name", "other"}, dat, 10);
  EXPECT_EQ(fverror_mod::errstack(), "csvread_str:OTHER column not found in csv file s.csv (columns found: NAME, KIND, NOTE)");
}

// Flags are only ever raised: w is absent and stays true because the caller passed true. With the
// third argument false an absent name gives neither a warning nor an error; with true it is an
// error, yet the flag of z, which was found, is still set.
TEST_F(CsvReader, HeaderCheckSetsOnlyTheFoundFlags) {
  write("h.csv", "X, Y ,z\n1,2,3\n");
  std::vector<bool> found = {false, true, false};
  csv_checkhead("h.csv", {"x", "w", "y"}, false, &found);
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(found, (std::vector<bool>{true, true, true})) << "the absent name keeps the caller's value";
  EXPECT_EQ(warnings(), "");
  found = {false, false};
  csv_checkhead("h.csv", {"z", "w"}, true, &found);
  EXPECT_EQ(fverror_mod::errstack(), "csv_checkhead:W column not found in csv file h.csv (columns found: X, Y, Z)");
  EXPECT_TRUE(found[0]);
  EXPECT_EQ(nfil, 0);
}

// The header row is the first line with at least three values. Its first value is the multiplier
// and the rest are x; each later row starts with its y. Only z is scaled, so for a multiplier of 2
// the last value, 6, becomes 12 while x and y stay as written. Blank lines at the end are ignored.
TEST_F(MatrixFile, TitleLinesAreSkippedAndValuesScaledByTheMultiplier) {
  for (float mult : {1.0f, 2.0f}) {
    fverror_mod::reset_for_tests();
    write("m.csv",
          "Culvert matrix\n,note, here\n" + std::to_string(mult) + ",10,20,30\n0,1,2,3\n5,4,5,6\n\n\n");
    fv::farray<float> x, y;
    fv::farray<float, 2> z;
    read_matrix_file(x, y, z, "m.csv");
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstack();
    ASSERT_EQ(x.size(), 3);
    ASSERT_EQ(y.size(), 2);
    EXPECT_EQ(x(1), 10.0f);
    EXPECT_EQ(x(3), 30.0f);
    EXPECT_EQ(y(2), 5.0f);
    EXPECT_EQ(z(1, 1), 1.0f * mult);
    EXPECT_EQ(z(3, 1), 3.0f * mult);
    EXPECT_EQ(z(1, 2), 4.0f * mult);
    EXPECT_EQ(z(3, 2), 6.0f * mult);
    EXPECT_EQ(nfil, 0);
  }
}

TEST_F(MatrixFile, MissingOrUnreadableValuesAreErrorsNamingTheLine) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"title\n1,10,20\n0,1,2\n\n5,4,5\n", ": value missing or not a number on line 4"},
      {"1,10,20\n0,1\n", ": value missing or not a number on line 2"},
      {"1,10,20\n0,1,x\n", ": value missing or not a number on line 2"},
      {"title only\n,,\n", ": no header row (a line of three or more values) found"},
  };
  for (const auto& c : cases) {
    fverror_mod::reset_for_tests();
    write("bad.csv", c.text);
    fv::farray<float> x, y;
    fv::farray<float, 2> z;
    read_matrix_file(x, y, z, "bad.csv");
    EXPECT_EQ(fverror_mod::errstack(), "read_matrix_file:error reading file " + file("bad.csv") + c.message)
        << c.text;
    EXPECT_EQ(nfil, 0);
  }
  // Clears the error left by the last case, which would otherwise hide the one for the empty file.
  fverror_mod::reset_for_tests();
  write("empty.csv", "");
  fv::farray<float> x, y;
  fv::farray<float, 2> z;
  read_matrix_file(x, y, z, "empty.csv");
  EXPECT_EQ(fverror_mod::errstack(), "read_matrix_file:error reading file " + file("empty.csv") + ": it is empty");
}
