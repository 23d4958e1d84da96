// The layer side's small helpers: the MIF header copy, the messages CSV passed on to the GIS
// message layer, and the projection records read by every comma.
#include <climits>
#include <fstream>

#include "gis/tests/gis_test_support.hpp"
#include "util/string_mod.hpp"

namespace {

using gistest::GisTest;
namespace gl = gis_link_mod;
namespace gb = gis_base_mod;
namespace dm = dmessages_mod;

// Tries the small helpers of the layer side one at a time: units are opened with opname, the
// helper runs, and the test looks at the copied text, the screen output, ogrinfo's view of the
// layer or the filled projection record. The message tests work through shared state in
// dmessages_mod: the layer is opened first, the CSV is written and closed, and only then is it
// passed on, after which the layer is closed so that it can be read. Input that must end the run
// is tried in a child process, whose exit code and message are matched.
int32_t open_unit(const std::string& mode, const std::string& file) {
  int32_t u = 0;
  opname(u, mode, file, 80);
  return u;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// A pattern of death tests that matches the text literally.
std::string literally(const std::string& text) {
  std::string out;
  for (char c : text) {
    // EXPECT_EXIT takes a regular expression, so each character with a special meaning gets a
    // backslash before it.
    if (std::string_view(".[]{}()*+?^$|\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

class GisLinkExtraTest : public GisTest {
 protected:
  // The layer ids, the CSV unit and the message count are globals; left set, they would lead a
  // later test's messages to a layer or unit that is already closed.
  void TearDown() override {
    dm::giside = dm::gisidc = 0;
    dm::dm_csv_f = 0;
    dm::dmsg_nm = 0;
    GisTest::TearDown();
  }

  /// Copy the header of a .mif holding text; returns the copy and the screen output.
  std::pair<std::string, std::string> copy_header(const std::string& text) {
    testutil::write_file(dir_.file("in.mif"), text);
    const int32_t in = open_unit("I ", dir_.file("in.mif"));
    const int32_t out = open_unit("O ", dir_.file("copy.mif"));
    std::string first;
    entex_io::read_line(in, first);  // the copy starts from the top wherever the unit stands
    const std::string screen = output_of([&] { gl::mifcopyheader(in, out); });
    EXPECT_EQ(screen, "Copying header info from file unit " + string_mod::ainteger(in) + " to " +
                          string_mod::ainteger(out) + "...\n");
    // closer needs a variable it may change, and out is const. The unit is closed before the file
    // is read so that the whole copy is on disk.
    int32_t o = out;
    closer(o);
    return {testutil::read_file(dir_.file("copy.mif")), screen};
  }

  /// Open a Shapefile point layer as the message layer, its reference point at (100, 50) and
  /// unlocated messages stacked 2 apart below it.
  int32_t open_message_layer() {
    define({{"Message", "Char", 200}, {"Link", "Char", 64}});
    int32_t id = 0;
    output_of([&] {
      id = gl::gisopenlayer(dir_.file("msg.shp"), "P", "O ", false);
      gl::giswriteheader(id);
    });
    // Both ids point to the same layer, so a message is written there whichever of the two its
    // path uses.
    dm::giside = dm::gisidc = id;
    dm::dmsg_x = 100.0;
    dm::dmsg_y = 50.0;
    dm::dmsg_dy = 2.0;
    dm::dmsg_nm = 0;
    return id;
  }

  /// The messages CSV as the message writer makes it, one row per {text, value}.
  void write_messages(const std::vector<std::pair<std::string, std::string>>& rows) {
    dm::dm_csv_f = open_unit("O ", dir_.file("messages.csv"));
    for (const auto& [text, value] : rows) {
      // dmessage takes its text and value from these globals, so they are set anew before each
      // call.
      dm::dtext(1) = text;
      dm::dmv1 = value;
      dm::dmessage(-2);
    }
    // Closed so that the rows are complete for reading, and then zeroed so that messages raised
    // while passing them on are not written to this unit.
    closer(dm::dm_csv_f);
    dm::dm_csv_f = 0;
  }

  /// Pass the messages CSV on; returns the screen output and ogrinfo's view of the closed layer.
  std::pair<std::string, std::string> pass_on(int32_t id) {
    int32_t u = open_unit("I ", dir_.file("messages.csv"));
    const std::string screen = output_of([&] {
      gl::dmessage_csv_to_gis(u);
      // The layer must be closed before ogrinfo opens it; msg.shp was opened for points and is
      // therefore found as msg_P.shp.
      gl::giscloselayer(id);
    });
    closer(u);
    return {screen, gistest::ogrinfo(dir_.file("msg_P.shp"))};
  }
};

TEST_F(GisLinkExtraTest, MifHeaderCopyTakesTheLinesBeforeColumnsWithoutTrailingBlanks) {
  struct Case {
    const char* what;
    std::string in, copy;
  };
  // The copy stops before the first line that contains the word, even inside a remark, and that
  // line is not copied. In the second case the last line has no line end in the input but gets one
  // in the copy.
  const std::vector<Case> cases = {
      {"stops at Columns in any case, anywhere in a line",
       "Version 300   \nCharset \"WindowsLatin1\"\n  ! the COLUMNS follow\nColumns 1\n  ID Char(10)\nData\n",
       "Version 300\nCharset \"WindowsLatin1\"\n"},
      {"copies everything without a Columns line", "Version 300\nDelimiter \",\"  \nData\nPoint 1 2",
       "Version 300\nDelimiter \",\"\nData\nPoint 1 2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(copy_header(c.in).first, c.copy) << c.what;
}

TEST_F(GisLinkExtraTest, MifHeaderCopyMakesAHeaderThatOgrinfoReadsWithItsCoordinateSystem) {
  const std::string copy = copy_header(
                               "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                               "CoordSys Earth Projection 1, 104\nColumns 1\n  Name Char(10)\nData\n\nPoint 5 6\n")
                               .first;
  if (!gistest::have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH";
  // The copy ends just before Columns, so a new column list and data can be appended directly to
  // form a complete file with the old coordinate system.
  testutil::write_file(dir_.file("new.mif"), copy + "Columns 1\n  ID Char(10)\nData\n\nPoint 145.5 -37.25\n");
  testutil::write_file(dir_.file("new.mid"), "\"p1\"\n");
  const std::string info = gistest::ogrinfo(dir_.file("new.mif"));
  EXPECT_TRUE(contains(info, "POINT (145.5 -37.25)")) << info;
  EXPECT_TRUE(contains(info, "WGS 84")) << info;
  EXPECT_TRUE(contains(info, "ID (String) = p1")) << info;
}

TEST_F(GisLinkExtraTest, MifHeaderCopyEndsTheRunWhenTheInputCannotBeReadAsText) {
  testutil::write_file(dir_.file("in.mif"), "Version 300\nColumns 1\n");
  // An empty mode stands for a unit that was never opened. Both inputs must end in the same error
  // 0301, since neither can be read line by line as text.
  const std::vector<std::pair<const char*, std::string>> inputs = {{"binary unit", "BI"}, {"unit not open", ""}};
  for (const auto& [what, mode] : inputs) {
    EXPECT_EXIT(
        {
          gistest::stdout_to_stderr();
          const int32_t in = mode.empty() ? 1999 : open_unit(mode, dir_.file("in.mif"));
          gl::mifcopyheader(in, open_unit("O ", dir_.file("copy.mif")));
        },
        ::testing::ExitedWithCode(1), "ERROR 0301 - Reading data \\(mifCopyHeader\\)")
        << what;
  }
}

TEST_F(GisLinkExtraTest, MessagesCsvRowsReachTheMessageLayerStackedBelowItsPointWithoutBeingShown) {
  const int32_t id = open_message_layer();
  write_messages({{"WARNING 0123 - First one", "v1"}, {"ERROR 0456 - Second one", "v2"}});
  const auto [screen, info] = pass_on(id);
  EXPECT_FALSE(contains(screen, "First one")) << screen;
  EXPECT_FALSE(contains(screen, "Second one")) << screen;
  if (!gistest::have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH";
  EXPECT_TRUE(contains(info, "Feature Count: 2")) << info;
  // Each message goes one step further below the reference point, which itself stays put.
  EXPECT_TRUE(contains(info, "Message (String) = WARNING 0123 - First one  v1")) << info;
  // Message n lies at y = 50 - 2n, so the first is at 48 and the second at 46. The value follows
  // the text in the same column, after two blanks.
  EXPECT_TRUE(contains(info, "POINT (100 48)")) << info;
  EXPECT_TRUE(contains(info, "Message (String) = ERROR 0456 - Second one  v2")) << info;
  EXPECT_TRUE(contains(info, "POINT (100 46)")) << info;
  // The reference y is not moved by the messages, so a step must be worked out from it and the
  // message number; moving it as well would spread them too far.
  EXPECT_DOUBLE_EQ(dm::dmsg_y, 50.0);
}

TEST_F(GisLinkExtraTest, MessagesCsvRowThatDoesNotReadIsWarnedAboutAndEndsThePass) {
  const int32_t id = open_message_layer();
  write_messages({{"WARNING 0123 - First one", "v1"}});
  {
    std::ofstream f(dir_.file("messages.csv"), std::ios::app);
    // The last row is well formed but follows one that is not, so its absence shows that the pass
    // ends at the first failure instead of skipping the bad row.
    f << "\n" << "not,a,row\n" << " 0789, 2, 1.0, 2.0,\"WARNING 0789 - Never read\",\"\"\n";
  }
  const auto [screen, info] = pass_on(id);
  EXPECT_TRUE(contains(screen, "WARNING 0300 - Problem with reading messages.csv file - please contact ")) << screen;
  EXPECT_TRUE(contains(screen, "Some or all non-spatial messages may not appear in _messages GIS layer."))
      << screen;
  EXPECT_FALSE(contains(screen, "First one")) << screen;
  if (!gistest::have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH";
  // The two features are the good row and the warning about the bad one, which goes to the layer
  // as well as to the screen.
  EXPECT_TRUE(contains(info, "Feature Count: 2")) << info;
  EXPECT_TRUE(contains(info, "First one")) << info;
  EXPECT_TRUE(contains(info, "Message (String) = WARNING 0300 - Problem with reading messages.csv")) << info;
  EXPECT_FALSE(contains(info, "Never read")) << info;
}

TEST_F(GisLinkExtraTest, ProjectionValueGivesANameAndOneNumberPerCommaLeavingTheLoadedFlagAlone) {
  struct Case {
    std::string value, name;
    std::vector<double> numbers;
  };
  const std::vector<Case> cases = {
      {"\"GRS_1980\",6378137.0,298.257222101", "GRS_1980", {6378137.0, 298.257222101}},
      {"Meter, 1.0", "Meter", {1.0}},
      {"\"Transverse_Mercator\"", "Transverse_Mercator", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    // The flag is tried with both starting values, since a reader that always set it to one of
    // them would pass with the other.
    for (bool loaded : {false, true}) {
      gb::prjparam e;
      e.loaded = loaded;
      gl::readprojectionattvalue(c.value, e);
      EXPECT_EQ(e.name, c.name) << c.value;
      EXPECT_EQ(e.n, static_cast<int32_t>(c.numbers.size())) << c.value;
      EXPECT_EQ(e.values, c.numbers) << c.value;
      EXPECT_EQ(e.loaded, loaded) << c.value;
    }
  }
}

TEST_F(GisLinkExtraTest, ProjectionValueThatDoesNotReadByItsCommasEndsTheRunNamingIt) {
  // Each comma counts, even one inside quotes: the first value has 2 and so promises three items,
  // but its quoted name is a single item and only 1.5 follows. An empty place between two commas
  // is an item that is not a number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"NAD 1983, zone 10\",1.5", "fewer items than its 2 commas"},
      {"\"False_Easting\",east", "item 2 \"east\" is not a number"},
      {"\"Central\",,9", "item 2 \"\" is not a number"},
  };
  for (const auto& [value, why] : cases) {
    EXPECT_EXIT(
        {
          gistest::stdout_to_stderr();
          gb::prjparam e;
          gl::readprojectionattvalue(value, e);
        },
        ::testing::ExitedWithCode(1), literally("value \"" + value + "\" cannot be read: " + why))
        << value;
  }
}

TEST_F(GisLinkExtraTest, ProjectionKeywordsFillTheRecordAndAnElementMayBeReadAgain) {
  gb::prjfile prj;
  // The list starts with one parameter, and the PARAMETER given below as number 2 has to lengthen
  // it to two.
  gl::initialiseprojection(1, prj);
  gl::assignprojectionattribute("PROJCS", "\"MGA_Zone_55\"", false, 0, prj);
  // Keywords are matched whatever their case and with quotes around them. The fourth argument of
  // the call tells whether the element belongs to the geographic system.
  gl::assignprojectionattribute("'geogcs'", "\"GCS_GDA_1994\"", true, 0, prj);
  gl::assignprojectionattribute("DATUM", "\"D_GDA_1994\"", true, 0, prj);
  gl::assignprojectionattribute("SPHEROID", "\"Old\",1.0", true, 0, prj);
  // Reading SPHEROID again replaces the name and both numbers instead of adding to them; the
  // comparison below with a freshly read record would fail if anything of "Old" remained.
  gl::assignprojectionattribute("SPHEROID", "\"GRS_1980\",6378137.0,298.257222101", true, 0, prj);
  gl::assignprojectionattribute("Unit", "\"Degree\",0.0174532925199433", true, 0, prj);
  // The flag keeps the two units apart: true above filled geogcs.unit with the degree, false here
  // fills the unit of the projected system.
  gl::assignprojectionattribute("UNIT", "\"Meter\",1.0", false, 0, prj);
  gl::assignprojectionattribute("PARAMETER", "\"Scale_Factor\",0.9996", false, 2, prj);
  // AUTHORITY has no place in the record, and the call must pass without ending the run.
  gl::assignprojectionattribute("AUTHORITY", "\"EPSG\",28355", false, 0, prj);

  // The names of PROJCS, GEOGCS and DATUM keep their quotes, whereas elements read as a name with
  // numbers, such as UNIT, lose them.
  EXPECT_EQ(prj.projcs, "\"MGA_Zone_55\"");
  EXPECT_EQ(prj.geogcs.name, "\"GCS_GDA_1994\"");
  EXPECT_EQ(prj.geogcs.datum.name, "\"D_GDA_1994\"");
  gb::prjparam grs;
  ASSERT_TRUE(gb::readprojectionattvalue("\"GRS_1980\",6378137.0,298.257222101", grs));
  EXPECT_TRUE(gl::issameshpprjatt(prj.geogcs.datum.spheroid, grs));
  EXPECT_FALSE(gl::issameshpprjatt(prj.geogcs.unit, prj.unit));
  EXPECT_EQ(prj.geogcs.unit.name, "Degree");
  EXPECT_EQ(prj.unit.values, std::vector<double>{1.0});
  ASSERT_EQ(prj.parameters.size(), 2u);
  EXPECT_EQ(prj.parameters[1].name, "Scale_Factor");
  EXPECT_EQ(prj.parameters[1].values, std::vector<double>{0.9996});
  EXPECT_EQ(prj.projection.name, "NONE");
  gl::deallocprojectionatt(prj.geogcs.datum.spheroid);
  EXPECT_TRUE(prj.geogcs.datum.spheroid.values.empty());
}

TEST_F(GisLinkExtraTest, ProjectionResetNamesEverythingNoneAndMakesTheParameterList) {
  gb::prjfile prj;
  // The record is filled first, so that the reset has to clear real names and numbers and not just
  // confirm an empty record.
  ASSERT_TRUE(gb::parseshpprojection(
      "PROJCS[\"A\",GEOGCS[\"B\",DATUM[\"C\",SPHEROID[\"S\",1.0,2.0]],PRIMEM[\"G\",0.0],UNIT[\"Degree\",0.5]],"
      "PROJECTION[\"P\"],PARAMETER[\"K\",3.0],UNIT[\"Meter\",1.0]]",
      prj));
  for (int32_t n : {3, 0, -2}) {
    gl::initialiseprojection(n, prj);
    for (const std::string* name : {&prj.projcs, &prj.geogcs.name, &prj.geogcs.datum.name})
      EXPECT_EQ(*name, "NONE");
    for (const gb::prjparam* e :
         {&prj.geogcs.datum.spheroid, &prj.geogcs.primem, &prj.geogcs.unit, &prj.projection, &prj.unit}) {
      EXPECT_EQ(e->name, "NONE");
      EXPECT_EQ(e->n, 0);
      EXPECT_TRUE(e->values.empty());
    }
    // The count is stored as given, even -2, while the list gets no entries for zero or less. Code
    // that loops over the parameters should go by the list's size.
    EXPECT_EQ(prj.nparameters, n);
    ASSERT_EQ(prj.parameters.size(), static_cast<size_t>(std::max(n, 0)));
    for (const gb::prjparam& p : prj.parameters) {
      // New list entries have an empty name, unlike the fixed elements, which are named NONE.
      EXPECT_EQ(p.name, "");
      EXPECT_EQ(p.n, 0);
    }
  }
}

TEST_F(GisLinkExtraTest, ProjectionResetThatCannotHaveItsListEndsTheRunWithError0184) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer stops on a refused allocation itself";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer stops on a refused allocation itself";
#endif
#endif
  std::string mode;
  // In mode 1 Linux grants any request for memory, so the allocation would not be refused and
  // error 0184 could not be seen. Where this file does not exist, mode stays empty and the test
  // goes on.
  std::ifstream("/proc/sys/vm/overcommit_memory") >> mode;
  if (mode == "1") GTEST_SKIP() << "memory is overcommitted without limit here";
  // INT32_MAX records need far more memory than the system is expected to grant, so the refusal
  // comes from a real allocation; the child process keeps the exit away from the other tests.
  EXPECT_EXIT(
      {
        gistest::stdout_to_stderr();
        gb::prjfile prj;
        gl::initialiseprojection(INT32_MAX, prj);
      },
      ::testing::ExitedWithCode(1), "ERROR 0184 - Unable to allocate memory projection parameters");
}

}  // namespace
