// Control-line parsing of the older text control files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/gen_string.hpp"
#include "util/dmessages_mod.hpp"
#include "util/ravlen_string_mod.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using namespace ravlen_string_mod;
using ::testing::ExitedWithCode;

class ControlLineTest : public utiltest::UtilTest {
 protected:
  // Both values are module-wide, so what one test leaves would change the next: variables would
  // still be defined, or a missing == would end the run instead of giving a warning.
  void TearDown() override {
    nvariable = 0;
    dmessages_mod::dm_dbl_equal_error = false;
    UtilTest::TearDown();
  }
  std::string child_out() const { return dir_.file("child.out"); }
};

TEST_F(ControlLineTest, CommentsAndBlankLinesArePreparedAway) {
  struct row {
    const char* in;
    bool comment;
    const char* out;
  };
  const std::vector<row> rows = {{"    ", true, ""},
                                 {"# note", true, ""},
                                 {"Cell Size == 10 ! metres", false, "Cell Size == 10"},
                                 {"   ! indented comment", true, ""},
                                 {"  a # b ! c", false, "a"}};
  for (const row& r : rows) {
    // commentline edits the line in place, hence the copy. It cuts at the first # or !, trims both
    // ends and reports whether nothing is left.
    std::string line = r.in;
    EXPECT_EQ(commentline(line), r.comment) << r.in;
    EXPECT_EQ(line, r.out) << r.in;
  }
}

TEST_F(ControlLineTest, VariablesAreSubstitutedAndErrorsEndTheRun) {
  avariable(1) = "GRID";
  vvariable(1) = "grid_<<RES>>";
  avariable(2) = "RES";
  vvariable(2) = "5m";
  // Entries count from 1 and nvariable tells how many are in use. The value of GRID holds another
  // variable, so <<grid>> becomes grid_<<RES>> and then grid_5m; names match without regard to
  // case.
  nvariable = 2;
  std::string line = "Read GIS == <<grid>>.shp";
  EXPECT_FALSE(commentline(line));
  EXPECT_EQ(line, "Read GIS == grid_5m.shp");
  line = "x == <<NOPE>>";
  // The failing call runs in a child process, so the test itself goes on, and the message is read
  // back from the child's file.
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [&] { commentline(line); }), ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(child_out()).find("ERROR 0015 - Variable \"NOPE\" not defined.\nLine: x == <<NOPE>>"),
            std::string::npos);
  line = "x == >> <<";
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [&] { commentline(line); }), ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(child_out()).find("ERROR 0014"), std::string::npos);
  vvariable(2) = "<<RES>>";  // a value that leads back to itself is stopped
  line = "<<RES>>";
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [&] { commentline(line); }), ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(child_out()).find("leads back to itself"), std::string::npos);
}

TEST_F(ControlLineTest, ReadLineRemovesTabsAndEndsTheRunAtTheEnd) {
  testutil::write_file(dir_.file("c.txt"), "Start\tTime == 0\n! c\n");
  int32_t unit = 0;
  // opname sets unit, which the message below shows as 1001; what it prints is captured and
  // dropped.
  output_of([&] { opname(unit, "I ", dir_.file("c.txt"), 80); });
  std::string line;
  EXPECT_TRUE(readline(unit, line));
  // The tab is removed, not turned into a blank, so the two words join.
  EXPECT_EQ(line, "StartTime == 0");
  EXPECT_FALSE(readline(unit, line));
  // The file has two lines and the reads above used them up, the comment line giving false rather
  // than being skipped. This third read meets the end.
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [&] { readline(unit, line); }), ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(child_out())
                .find("ERROR 0202 - End-of-file encountered reading text line from file unit number 1001"),
            std::string::npos);
}

TEST_F(ControlLineTest, CommandLinesSplitAtTheDoubleEquals) {
  std::string value, command;
  EXPECT_TRUE(commandline("Timestep == 5", value, command));
  EXPECT_EQ(command, "Timestep");
  // The value keeps the blank after ==, while the command loses the one before it.
  EXPECT_EQ(value, " 5");
  std::string out = output_of([&] { EXPECT_TRUE(commandline("End If", value, command)); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(command, "End If");
  EXPECT_EQ(value, "");
  // The result is still true and the command usable, but a warning is given, unlike for End If and
  // the phrases in the list below, which may stand without ==.
  out = output_of([&] { EXPECT_TRUE(commandline("Else If x", value, command)); });
  EXPECT_EQ(out, "\nWARNING 0060 - Command line is missing \"==\".\nProblematic Line: Else If x\n");
  EXPECT_EQ(command, "Else If x");
  EXPECT_EQ(dmessages_mod::dwcount, 1);
  for (const char* known : {"Write Check Files ALL", "start 1d domain", "Dunle Control File auto", "stop"}) {
    EXPECT_EQ(output_of([&] { commandline(known, value, command); }), "") << known;
  }
  dmessages_mod::dm_dbl_equal_error = true;
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [&] { commandline("Else If x", value, command); }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(child_out()).find("ERROR 0060"), std::string::npos);
}

TEST_F(ControlLineTest, CheckLineLooksForTheKeyBeforeTheSeparatorOrColumn) {
  struct row {
    const char *line, *key, *sep;
    // Used when sep is empty: the last column of the key part. In "KEY   value" column 5 is the
    // second blank, so the value starts at column 6 with one blank left.
    int32_t column;
    bool found;
    const char *value, *command;
  };
  const std::vector<row> rows = {
      {"Read GIS Z == a.shp", "read gis", "==", 0, true, " a.shp", "Read GIS Z"},
      {"== 5", "*", "==", 0, false, " 5", ""},
      {"anything == 5", "*", "==", 0, true, " 5", "anything"},
      {"no separator", "*", "==", 0, true, "", "no separator"},
      {"KEY   value", "key", "", 5, true, " value", "KEY"},
      {"KEY value", "key", "", 0, false, "KEY value", ""},
      {"KEY value", "*", "", 0, true, "KEY value", ""},
      {"KEY value", "", "", 0, true, "KEY value", ""},
  };
  // The key * accepts whatever command there is, but not an empty one, as "== 5" shows. With
  // neither separator nor column the whole line is the value, so a named key is not found.
  for (const row& r : rows) {
    std::string v, c;
    EXPECT_EQ(checkline(r.line, r.key, r.sep, r.column, v, c), r.found) << r.line << " / " << r.key;
    EXPECT_EQ(v, r.value) << r.line;
    EXPECT_EQ(c, r.command) << r.line;
  }
}

TEST_F(ControlLineTest, ValuesAreTakenByKeywordOrByField) {
  const std::string line = "DZ = 0.5, Mode = 'fast'";
  // The keyword is looked up in the lower-case copy, while the value is cut from the original,
  // which keeps the M of Mode.
  const std::string lower = gen_string::lower_s(line);
  EXPECT_EQ(extractstring(line, lower, "dz", 0), "0.5");
  EXPECT_EQ(extractstringrem(line, lower, "dz", 0), "0.5, Mode = fast");
  EXPECT_EQ(extractstring(line, lower, "mode", 0), "fast");
  EXPECT_EQ(extractstring(line, lower, "missing", 0), "");
  EXPECT_EQ(extractstring(line, lower, "", 0), "");
  EXPECT_EQ(extractstring(line, lower, "", 2), "Mode = fast");
  EXPECT_EQ(extractstringrem(line, lower, "", 2), "Mode = fast");
  // A comma inside quotes does not split, so the fields are a, then b,c and then d. The quotes are
  // dropped from the result, also when the rest of the line is returned.
  EXPECT_EQ(extractstring("a,'b,c',d", "", "", 3), "d");
  EXPECT_EQ(extractstring("a,'b,c',d", "", "", 2), "b,c");
  EXPECT_EQ(extractstringrem("a,'b,c',d", "", "", 2), "b,c,d");
  EXPECT_EQ(extractstring("a,,c", "", "", 2), "");
  EXPECT_EQ(extractstring("a,b", "", "", 3), "");
  EXPECT_EQ(extractinteger("n = 12", "n = 12", "n", 0, -1), 12);
  // An empty value gives the default, but text that is not wholly a number ends the run, as 12 abc
  // does below.
  EXPECT_EQ(extractinteger("n = ", "n = ", "n", 0, -1), -1);
  EXPECT_EQ(extractreal("x = 12", "x = 12", "x", 0, -1.0f), 12.0f);
  EXPECT_EQ(extractreal("1,2.5e1", "", "", 2, 0.0f), 25.0f);
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [] { extractinteger("n = 12 abc", "n = 12 abc", "n", 0, 0); }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(child_out())
                .find("ERROR 0010 - Could not convert \"12 abc\" in column  0 in line below to an integer value for "
                      "the n field.\nLine = n = 12 abc"),
            std::string::npos);
  EXPECT_EXIT(utiltest::in_child(child_out(), dir_, "", [] { extractstring("dz 5", "dz 5", "dz", 0); }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(child_out()).find("ERROR 0203 - No \"=\" sign found after keyword \"dz\"."),
            std::string::npos);
}

TEST_F(ControlLineTest, GisCommandWordsAreRecognised) {
  EXPECT_TRUE(readgisany("Read MID Zpts == a.mid"));
  EXPECT_TRUE(readgis("read gis z shape == x.shp", "Z Shape"));
  // The word after Read may be MI as well as GIS, and the key matches without regard to case or
  // trailing blanks.
  EXPECT_TRUE(readgis("Read MI Code == x.mif", "code "));
  EXPECT_FALSE(readgis("Read GIS Code == x", "Z Shape"));
  EXPECT_TRUE(readrowcol("Read RowCol Zpts == x", "zpts"));
  EXPECT_TRUE(readrowcolany("read mid x"));
  EXPECT_FALSE(readrowcolany("Read GIS x"));
  EXPECT_TRUE(writegis("Write GIS Zpts == x", "ZPTS"));
}

}  // namespace
