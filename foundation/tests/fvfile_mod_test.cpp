/*
 * Exercises the file-unit layer on real files in a test folder: units are opened by name, written,
 * rewound, read and closed, while the open count nfil, the global error state and the log text are
 * checked along the way. The record layouts are checked in both directions against a small Fortran
 * program that run_fortran compiles beside the files. The NetCDF cases build a data set with ncgen
 * and compare variable numbers and status texts with the library's own. The error state lasts
 * until reset_for_tests, so a case that provokes several errors clears it in between.
 */
#include "foundation/fvfile_mod.hpp"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"
#include "fvfile_fixture.hpp"
#include "test_util.hpp"

using namespace fvfile_mod;
namespace fs = std::filesystem;

namespace {

class FileUnits : public FileFixture {
 protected:
  // Gives 0 when the open is refused, since fvopen leaves the unit argument as it was in that
  // case.
  int32_t open_new(const std::string& name, const open_settings& s = {}) {
    int32_t u = 0;
    fvopen(u, name, s);
    return u;
  }
  // Compile and run a small Fortran program in the test folder; returns its standard output.
  std::string run_fortran(const std::string& source) {
    write("prog.f90", source);
    std::string out;
    // The Fortran source names its files without a folder, so both commands have to start from the
    // test folder; the quotes keep a path with blanks in one piece.
    const std::string cd = "cd '" + dir_.path() + "' && ";
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed compilation the run is therefore still tried.
    EXPECT_EQ(testutil::run(cd + "gfortran -o prog prog.f90", &out), 0) << "gfortran is needed on PATH:\n"
                                                                        << out;
    EXPECT_EQ(testutil::run(cd + "./prog", &out), 0) << out;
    return out;
  }
};

// Unsigned elements let bytes such as 0xC0 compare equal to the expected table, where a plain char
// could be negative.
std::vector<unsigned char> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST_F(FileUnits, UnitsAreTheLowestFreeFrom101AndAFreedUnitIsHandedOutAgain) {
  EXPECT_EQ(open_new("a.txt"), 101);
  EXPECT_EQ(open_new("b.txt"), 102);
  EXPECT_EQ(nfil, 2);
  fvclose(101);
  EXPECT_EQ(nfil, 1);
  EXPECT_FALSE(is_open(101));
  // Unit 102 is still open here, yet the next file gets 101 and not 103: the search starts from
  // the bottom each time.
  EXPECT_EQ(open_new("c.txt"), 101);
  fvclose(150);  // not open: nothing happens
  EXPECT_EQ(nfil, 2);
  EXPECT_FALSE(fverror_mod::errstat);
  const std::string lg = log();
  EXPECT_NE(lg.find("Trying to open file: " + file("a.txt") + " ... OK. File unit: 101\n"), std::string::npos)
      << lg;
  EXPECT_NE(lg.find("Closing file unit: 101\n"), std::string::npos);
}

TEST_F(FileUnits, RelativeNamesAreResolvedAgainstTheControlFileFolderAndAbsoluteNamesStay) {
  fs::create_directories(file("model/bc"));
  testutil::write_file(file("model/bc/flow.csv"), "t,q\n");
  fvglobal_mod::set_path(file("model") + "/");
  // The settings are accepted in lower case here and in upper case in other cases, so their letter
  // case does not matter.
  const int32_t u = open_new("bc/flow.csv", {.status = "old"});
  EXPECT_EQ(unit_name(u), file("model/bc/flow.csv"));
  // The path still points at the model folder; a name that is already absolute must not be joined
  // to it.
  const int32_t v = open_new(file("abs.txt"));
  EXPECT_EQ(unit_name(v), file("abs.txt"));
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST_F(FileUnits, TwoHundredAndOneFilesCanBeOpenAndTheNextIsRefusedAndCloseallClosesThemAll) {
  // Units run from 101 to 301. ASSERT ends the case at the first wrong number, as every later one
  // would be off as well.
  for (int k = 1; k <= 201; ++k) ASSERT_EQ(open_new("f" + std::to_string(k)), 100 + k);
  EXPECT_EQ(nfil, 201);
  EXPECT_FALSE(fverror_mod::errstat);
  // No open hands out -7, so finding it afterwards proves that a refused open does not write to
  // its output.
  int32_t u = -7;
  fvopen(u, "one_more");
  EXPECT_EQ(u, -7);
  EXPECT_EQ(fverror_mod::errstr(), "Maximum number of open files exceeded");
  fverror_mod::reset_for_tests();
  fvcloseall();
  EXPECT_EQ(nfil, 0);
  EXPECT_FALSE(is_open(301)) << "units above 200 are closed too";
  EXPECT_NE(log().find("Closing file unit: 301\n"), std::string::npos);
}

TEST_F(FileUnits, UnsupportedFormAndAccessPairIsRefusedBeforeAnythingIsOpened) {
  int32_t u = 0;
  // Designated initialisers must follow the declaration order of open_settings; members left out
  // keep their defaults.
  fvopen(u, "x.bin", {.access = "DIRECT", .form = "BINARY"});
  EXPECT_EQ(fverror_mod::errstr(), "fvopen argument combination not supported");
  EXPECT_EQ(nfil, 0);
  // Had the check come after the open, an empty x.bin would be left in the folder.
  EXPECT_FALSE(fs::exists(file("x.bin")));
}

TEST_F(FileUnits, MissingFileIsAWarningWithTheStatusOutputAndAnErrorWithout) {
  int32_t u = 0, ios = 0;
  // Passing a status pointer makes the caller responsible for the failure: the code comes back in
  // ios, a warning is written and errstat stays false.
  fvopen(u, "missing.csv", {.status = "OLD", .action = "READ"}, &ios);
  EXPECT_FALSE(fverror_mod::errstat) << "the run goes on";
  EXPECT_EQ(ios, 2) << "gfortran's iostat for a missing OLD file";
  EXPECT_EQ(u, 0);
  EXPECT_NE(log().find("Trying to open file: " + file("missing.csv") + " ...NOT OK\n"), std::string::npos)
      << log();
  // The same failure without a status pointer raises errstat, and the error stack names fvopen as
  // the place.
  fvopen(u, "missing.csv", {.status = "OLD"});
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstack(), "fvopen:Unable to open file: " + file("missing.csv"));
  EXPECT_NE(warnings().find("WARNING: Unable to open file: " + file("missing.csv") + "\n"),
            std::string::npos);
  EXPECT_EQ(nfil, 0);
}

TEST_F(FileUnits, BadNamesAreErrorsNeverOpensOfAnotherFile) {
  // A blank name must not end up opening the folder itself, and an overlong one must not be cut to
  // the name of some other file. The second message holds the joined path, not just the name that
  // was passed.
  struct Case {
    std::string name, message;
  } cases[] = {
      {"   ", "File name has not been specified or is blank."},
      {std::string(220, 'n'), "File name too long: " + file(std::string(220, 'n'))},
  };
  for (const auto& c : cases) {
    // The error of the previous case would otherwise still be set when this one is checked.
    fverror_mod::reset_for_tests();
    int32_t u = 0;
    fvopen(u, c.name);
    EXPECT_EQ(fverror_mod::errstr(), c.message);
    EXPECT_EQ(nfil, 0);
  }
}

TEST_F(FileUnits, StatusSettingsFollowFortranOpenRules) {
  write("old.txt", "line one\nline two\nline three\n");
  int32_t u = 0, ios = 0;
  // NEW demands that the file does not exist yet; 17 is EEXIST on Linux.
  fvopen(u, "old.txt", {.status = "new"}, &ios);
  EXPECT_EQ(ios, 17);
  fvopen(u, "old.txt", {.status = "bogus"}, &ios);
  EXPECT_EQ(ios, ios_bad_option);
  // UNKNOWN keeps an existing file; writing it anew leaves nothing of the old tail behind.
  u = open_new("old.txt");
  std::string line;
  ASSERT_EQ(read_line(u, line), 0);
  EXPECT_EQ(line, "line one");
  // The file holds 29 bytes at this point. Writing "short" from the start must leave 6, because in
  // Fortran a sequential write makes the record just written the last one of the file.
  ASSERT_EQ(rewind(u), 0);
  ASSERT_EQ(write_line(u, "short"), 0);
  fvclose(u);
  EXPECT_EQ(testutil::read_file(file("old.txt")), "short\n");
  // REPLACE empties; READ refuses writes.
  u = open_new("old.txt", {.status = "REPLACE"});
  fvclose(u);
  EXPECT_EQ(testutil::read_file(file("old.txt")), "");
  u = open_new("old.txt", {.action = "READ"});
  // A refused write and the end of the file are both reported through the return value alone,
  // which is why errstat is still false at the end.
  EXPECT_EQ(write_line(u, "x"), ios_bad_action);
  EXPECT_EQ(read_line(u, line), ios_end);
  EXPECT_FALSE(fverror_mod::errstat);
}

// Unix, Windows and old Mac line ends, and a mixture, as files from several editors arrive: each
// gives the same lines (a carriage return alone made one line of a whole file).
TEST_F(FileUnits, TextLinesEndAtLineFeedsCarriageReturnsOrBoth) {
  // The third line is empty on purpose: two line ends in a row must give a line, while a line end
  // at the very end of the file must not add one.
  const std::vector<std::string> want{"a,b", "1,2", "", "last"};
  int file = 0;
  // In the fourth text CR LF counts as one end and the LF after it closes the empty line. In the
  // last, LF followed by CR counts as two ends, and the UTF-8 byte order mark in front must not
  // reach the first line. That literal is split after the mark because the letter a would
  // otherwise be read as part of the hex escape.
  for (const char* text : {"a,b\n1,2\n\nlast", "a,b\r\n1,2\r\n\r\nlast", "a,b\r1,2\r\rlast", "a,b\r1,2\r\n\nlast\r",
                           "\xEF\xBB\xBF" "a,b\r1,2\n\rlast\r\n"}) {
    write("lines.csv", text);
    const int32_t u = open_new("lines.csv", {.status = "OLD", .action = "READ"});
    std::vector<std::string> got;
    std::string l;
    // The limit of ten lines below stops the loop if the end is never reported; the comparison
    // with four lines then fails.
    int32_t ios = 0;
    while ((ios = read_line(u, l)) == 0 && got.size() < 10) got.push_back(l);
    EXPECT_EQ(ios, ios_end);
    EXPECT_EQ(got, want) << "file " << ++file;
    fvclose(u);
  }
}

// A text held whole splits into the lines that reading the file line by line gives, whatever the
// lengths (short lines, lines across the reader's sixteen-byte steps, lines of over 512 bytes)
// and the ends (LF, CR LF, CR alone, none at the end).
TEST_F(FileUnits, HeldTextSplitsIntoTheLinesOfReadingTheFileLineByLine) {
  // A fixed seed gives the same forty texts on every run, so a failing text number can be
  // repeated.
  std::mt19937 rng(7);
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (int t = 0; t < 40; ++t) {
    std::string text;
    const int lines = 1 + static_cast<int>(rng() % 30);
    for (int k = 0; k < lines; ++k) {
      // About one line in eight has 500 to 599 letters, the others 0 to 39.
      const size_t len = rng() % 8 == 0 ? 500 + rng() % 100 : rng() % 40;
      for (size_t c = 0; c < len; ++c) text += static_cast<char>('a' + rng() % 26);
      // Every fourth text mixes the ends, the rest keep to one kind. In a mixture, a CR, an empty
      // line and an LF join into a single CR LF, so the generated lines cannot serve as the
      // reference; the two readers are compared with each other instead.
      if (k + 1 < lines || rng() % 2 == 0) text += ends[t % 4 == 3 ? rng() % 3 : t % 3];
    }
    write("held.txt", text);
    const int32_t u = open_new("held.txt", {.status = "OLD", .action = "READ"});
    std::vector<std::string> by_line;
    std::string l;
    while (read_line(u, l) == 0) by_line.push_back(l);
    fvclose(u);
    std::vector<std::string> held;
    std::string_view line;
    // next_line moves pos forward itself, hence the missing step in the loop. The view is copied
    // into a string of its own for the comparison.
    for (size_t pos = 0; next_line(text, pos, line);) held.emplace_back(line);
    EXPECT_EQ(held, by_line) << "text " << t;
  }
}

// gfortran is the judge of the record framing: it reads what we write and we read what it writes.
TEST_F(FileUnits, UnformattedRecordsRoundTripWithGfortran) {
  const int32_t u = open_new("cpp.bin", {.status = "REPLACE", .form = "UNFORMATTED"});
  record r;
  const float a[3] = {1.5f, 2.5f, 3.5f};
  // The count and the three reals go into one record of 16 bytes, which the Fortran side takes
  // with a single read of n and a.
  r.put<int32_t>(3);
  r.put(std::span<const float>(a));
  ASSERT_EQ(write_record(u, r), 0);
  // put appends to what the record already holds, so it is emptied before the next one is built.
  r.clear();
  r.put(3.141593);
  ASSERT_EQ(write_record(u, r), 0);
  r.clear();
  r.put_text("abcdefgh", 8);
  ASSERT_EQ(write_record(u, r), 0);
  r.clear();
  ASSERT_EQ(write_record(u, r), 0);  // an empty record
  // The unit is closed first so that the Fortran program finds the complete file on disk.
  fvclose(u);

  // Reads the four records back, the empty one included, and expects a fifth read to give iostat
  // -1, the end of the file. Then it writes four records of its own for the second half of the
  // case.
  const std::string out = run_fortran(R"(program frame
  implicit none
  integer :: n, i, ios
  real :: a(3)
  double precision :: d
  character(len=8) :: c
  open(10, file='cpp.bin', form='unformatted', access='sequential', status='old')
  read(10) n, a
  read(10) d
  read(10) c
  read(10)
  read(10, iostat=ios) i
  close(10)
  write(*,'(i0,3(1x,f0.2))') n, a
  write(*,'(f0.6)') d
  write(*,'(a)') c
  write(*,'(a,i0)') 'eof ', ios
  open(11, file='f.bin', form='unformatted', access='sequential', status='replace')
  write(11) 7, (/ 0.25, -1.0 /)
  write(11) 2.0d0**40
  write(11)
  write(11) 'xyz'
  close(11)
end program
)");
  EXPECT_EQ(out, "3 1.50 2.50 3.50\n3.141593\nabcdefgh\neof -1\n");

  const int32_t v = open_new("f.bin", {.status = "OLD", .action = "READ", .form = "UNFORMATTED"});
  int32_t n = 0;
  float b[2] = {};
  double d = 0;
  std::string s;
  ASSERT_EQ(read_record(v, r), 0);
  // One integer and two reals of 4 bytes each.
  EXPECT_EQ(r.size(), 12u);
  EXPECT_TRUE(r.get(n));
  EXPECT_TRUE(r.get(std::span<float>(b)));
  EXPECT_FALSE(r.get(d)) << "past the record's end";
  EXPECT_EQ(n, 7);
  EXPECT_EQ(b[0], 0.25f);
  EXPECT_EQ(b[1], -1.0f);
  ASSERT_EQ(read_record(v, r), 0);
  EXPECT_TRUE(r.get(d));
  // 2 to the power 40, which a double holds exactly, so plain equality is enough.
  EXPECT_EQ(d, 1099511627776.0);
  ASSERT_EQ(read_record(v, r), 0);
  EXPECT_EQ(r.size(), 0u);
  ASSERT_EQ(read_record(v, r), 0);
  EXPECT_TRUE(r.get_text(s, 3));
  EXPECT_EQ(s, "xyz");
  EXPECT_EQ(read_record(v, r), ios_end);
}

TEST_F(FileUnits, BigEndianBinaryStoresNumbersMostSignificantByteFirst) {
  int32_t u = open_new("be.bin", {.status = "REPLACE", .form = "BINARY_BIG_END"});
  record r;
  r.put<int32_t>(258);
  r.put(-2.5);
  r.put(0.1f);
  r.put_text("ab", 2);
  ASSERT_EQ(write_record(u, r), 0);
  fvclose(u);
  // 258 is 1 * 256 + 2 and so ends in the bytes 1, 2. The double takes the next 8 bytes and the
  // float the 4 after it; the text is stored in reading order, as byte order concerns numbers
  // only.
  const std::vector<unsigned char> expect = {0, 0, 1, 2,    0xC0, 0x04, 0,    0,   0,
                                             0, 0, 0, 0x3D, 0xCC, 0xCC, 0xCD, 'a', 'b'};
  EXPECT_EQ(bytes_of(testutil::read_file(file("be.bin"))), expect) << "no record markers, numbers big-endian";

  const std::string out = run_fortran(R"(program be
  implicit none
  integer :: i
  double precision :: d
  real :: x
  character(len=2) :: c
  open(12, file='be.bin', access='stream', form='unformatted', convert='big_endian', status='old')
  read(12) i, d, x, c
  close(12)
  write(*,'(i0,1x,f0.2,1x,f0.4,1x,a)') i, d, x, c
  open(13, file='be2.bin', access='stream', form='unformatted', convert='big_endian', status='replace')
  write(13) 16909060, 1.0d0
  close(13)
end program
)");
  EXPECT_EQ(out, "258 -2.50 .1000 ab\n");

  u = open_new("be2.bin", {.status = "OLD", .action = "READ", .form = "BINARY_BIG_END"});
  int32_t i = 0;
  double d = 0;
  // This form stores no record lengths, so the caller has to state how many bytes to take: 4 for
  // the integer and 8 for the double.
  ASSERT_EQ(read_record(u, r, 12), 0);
  // 16909060 is 0x01020304. bytes() shows the order of the file, with 1 first, and get turns it
  // into the machine's own order.
  EXPECT_EQ(r.bytes()[0], 1);
  EXPECT_TRUE(r.get(i));
  EXPECT_TRUE(r.get(d));
  EXPECT_EQ(i, 16909060);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(read_record(u, r, 4), ios_end);
}

TEST_F(FileUnits, DirectAccessRecordsHaveTheirFixedLengthAndNumber) {
  const int32_t u = open_new("d.bin", {.status = "REPLACE", .access = "DIRECT", .recl = 8});
  record r;
  r.put<int32_t>(33);
  // Record 3 is written before the others exist. With 8 bytes a record it starts at byte 16, and
  // its 4 bytes of data still occupy a full record, which gives the file size of 24 below.
  ASSERT_EQ(write_record(u, r, 3), 0);
  r.clear();
  r.put(1.0);
  ASSERT_EQ(write_record(u, r, 1), 0);
  // There is no clear before this put, so the record grows from 8 to 12 bytes.
  r.put<int32_t>(1);
  EXPECT_EQ(write_record(u, r, 2), ios_long_record) << "12 bytes do not fit a record of 8";
  // The size is asked from the file system while the unit is still open, so buffered data must be
  // written out first.
  ASSERT_EQ(flush(u), 0);
  EXPECT_EQ(fs::file_size(file("d.bin")), 24u);
  int32_t v = 0;
  // The length is given as 0 since the unit's own record length applies; the last argument is the
  // record number, counted from 1.
  ASSERT_EQ(read_record(u, r, 0, 3), 0);
  EXPECT_EQ(r.size(), 8u);
  EXPECT_TRUE(r.get(v));
  EXPECT_EQ(v, 33);
  EXPECT_EQ(read_record(u, r, 0, 4), ios_end);
}

TEST_F(FileUnits, RecordCallsRefuseUnitsOfTheWrongForm) {
  const int32_t t = open_new("t.txt");
  const int32_t b = open_new("b.bin", {.form = "BINARY"});
  record r;
  EXPECT_EQ(write_record(t, r), ios_bad_form);
  EXPECT_EQ(write_line(b, "x"), ios_bad_form);
  EXPECT_EQ(write_line(999, "x"), ios_bad_unit);
  const char raw[3] = {'x', 'y', 'z'};
  EXPECT_EQ(write_bytes(b, raw, 3), 0);
  // Reading would otherwise continue behind the three bytes just written.
  ASSERT_EQ(rewind(b), 0);
  char back[3] = {};
  EXPECT_EQ(read_bytes(b, back, 3), 0);
  EXPECT_EQ(std::memcmp(raw, back, 3), 0);
}

TEST_F(FileUnits, DebugFileTestMakesTheFolderAndWritesOneLine) {
  const std::string target = file("made/deeper/test.txt");
  debugmakefiledir(target, true);
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(testutil::read_file(target), " Test File Writing here\n");
  EXPECT_EQ(nfil, 0);
  // With false the missing folder is not made, and this is not an error worth creating anything
  // for.
  debugmakefiledir(file("absent/x.txt"), false);
  EXPECT_FALSE(fs::exists(file("absent")));
}

// The NetCDF library is the judge of the status texts; ncgen makes the fixture.
class NetcdfHelpers : public FileFixture {
 protected:
  // The base class goes first because the test folder must exist before f.cdl is written. The
  // order of the variables in that text fixes the numbers 1, 2 and 3 that the lookups expect.
  void SetUp() override {
    FileFixture::SetUp();
    write("f.cdl",
          "netcdf f {\ndimensions:\n  t = 2 ;\nvariables:\n  double Time(t) ;\n  float WaterLevel(t) ;\n"
          "  float sal(t) ;\ndata:\n  Time = 0, 1 ;\n  WaterLevel = 0.5, 0.6 ;\n  sal = 30, 31 ;\n}\n");
    std::string out;
    ASSERT_EQ(testutil::run("ncgen -o '" + file("f.nc") + "' '" + file("f.cdl") + "'", &out), 0)
        << "ncgen is needed on PATH:\n"
        << out;
    ASSERT_EQ(nc_open(file("f.nc").c_str(), NC_NOWRITE, &ncid_), NC_NOERR);
  }
  void TearDown() override {
    nc_close(ncid_);
    FileFixture::TearDown();
  }
  // Stays -1 if ncgen or nc_open fails. TearDown runs even then, and the status of nc_close is
  // ignored.
  int ncid_ = -1;
};

TEST_F(NetcdfHelpers, VariableLookupIgnoresLetterCaseAndNumbersVariablesFromOne) {
  struct Case {
    const char* asked;
    // 0 stands for a name that is not in the file; the returned status is NC_NOERR in that case
    // too, so callers must look at the number.
    int expected;
  } cases[] = {{"WATERLEVEL", 2}, {"waterlevel", 2}, {"Time", 1}, {"SAL", 3}, {"depth", 0}};
  for (const auto& c : cases) {
    int varid = -1;
    EXPECT_EQ(nf90_get_varid(ncid_, c.asked, varid), NC_NOERR);
    EXPECT_EQ(varid, c.expected) << c.asked;
  }
  int cid = -1;
  ASSERT_EQ(nc_inq_varid(ncid_, "WaterLevel", &cid), NC_NOERR);
  EXPECT_EQ(cid, 1) << "variable number 2 is the library's id 1";
  fv::farray<std::string> names;
  EXPECT_EQ(nf90_get_varnames(ncid_, names), NC_NOERR);
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names(1), "Time");
  EXPECT_EQ(names(2), "WaterLevel");
  EXPECT_EQ(names(3), "sal");
}

TEST_F(NetcdfHelpers, FailedStatusBecomesAnErrorOrAWarningWithTheLibraryText) {
  int varid = 0;
  // Takes a genuine failure status from the library, so the expected text does not depend on a
  // number written here.
  const int st = nc_inq_varid(ncid_, "nothere", &varid);
  ASSERT_NE(st, NC_NOERR);
  const std::string expected = "Error invoking nf90_inq_varid. Netcdf status value is " + std::to_string(st) +
                               ". " + gen_string::fit(nc_strerror(st), 80) + ".";
  checkncstatus(st, false, "nf90_inq_varid");
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_NE(warnings().find("WARNING: " + expected + "\n"), std::string::npos);
  checkncstatus(NC_NOERR, true, "nf90_open");
  EXPECT_FALSE(fverror_mod::errstat);
  // The blanks after the routine name must not show up in the message.
  checkncstatus(st, true, "nf90_inq_varid  ");
  EXPECT_EQ(fverror_mod::errstack(), "checkncstatus:" + expected);
}
