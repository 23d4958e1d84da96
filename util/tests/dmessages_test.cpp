// Numbered messages: classification, counting, help links, layout and the CSV record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/dmessages_mod.hpp"
#include "util/tests/util_test_support.hpp"
#include "util/util_config.hpp"

namespace {

using namespace dmessages_mod;

// Drives the numbered messages through their global buffers: a test fills the texts, values and
// flags, calls dmessage and then looks at the captured console text, the counters or a file. The
// first word and number of the text set the type and id. A call clears the buffers, so they must
// be filled again before the next one, while the counters stay until they are reset. For log and
// CSV output, written opens a temporary file, hands its unit to the test, closes it and returns
// the contents.
class MessageTest : public utiltest::UtilTest {
 protected:
  // The prefix is a global that some tests replace, so it is put back here before the next test
  // runs.
  void TearDown() override {
    util_config::help_link_prefix = "https://docs.ravlenfv.org/messages/";
    UtilTest::TearDown();
  }
  /// What f writes on a unit of the older file layer opened on the file.
  template <typename F>
  std::string written(const std::string& file, F&& f) {
    int32_t unit = 0;
    output_of([&] { opname(unit, "O ", dir_.file(file), 80); });
    f(unit);
    // The unit is closed before the file is read, so that the text is complete on disk.
    entex_io::close(unit);
    return testutil::read_file(dir_.file(file));
  }
};

TEST_F(MessageTest, TheFirstWordClassifiesCountsAndLinksTheMessage) {
  struct row {
    const char* text;
    int32_t type, id;
    int32_t errors, warnings, checks;
  };
  // The first word is matched with its case, so "error" gives type 0. A missing number gives id 0
  // and five digits are read in full. UNSTABLE and INFORMATION have a type but raise none of the
  // three counters.
  const std::vector<row> rows = {
      {"ERROR 0251 - Layer is empty.", 1, 251, 1, 0, 0},  {"WARNING 0317 - Odd.", 2, 317, 0, 1, 0},
      {"CHECK 0008 - Missing.", 3, 8, 0, 0, 1},          {"UNSTABLE 0042 - Big.", 4, 42, 0, 0, 0},
      {"INFORMATION: done", 5, 0, 0, 0, 0},              {"WARNING - no number", 2, 0, 0, 1, 0},
      {"error 0251 - lower case", 0, 0, 0, 0, 0},        {"ERROR 12345 - five digits", 1, 12345, 1, 0, 0},
      {"Just text", 0, 0, 0, 0, 0},                      {"ERROR", 1, 0, 1, 0, 0}};
  for (const row& r : rows) {
    // Counts carry over from call to call; without the reset the expected 0 or 1 would hold for
    // the first rows at best.
    dmessageresetcounters();
    dtext(1) = r.text;
    output_of([] { dmessage(1); });
    EXPECT_EQ(dmtype, r.type) << r.text;
    EXPECT_EQ(dmid, r.id) << r.text;
    EXPECT_EQ(decount, r.errors) << r.text;
    EXPECT_EQ(dwcount, r.warnings) << r.text;
    EXPECT_EQ(dccount, r.checks) << r.text;
  }
}

TEST_F(MessageTest, TheHelpLinkIsThePrefixAndTheNumberWithFourDigitsAndGoesOnlyToTheLog) {
  util_config::help_link_prefix = "https://example.org/msg/";
  const std::string log = written("messages.log", [&](int32_t unit) {
    // Setting nlf sends a copy of the message to this unit, and that copy carries the link which
    // the console text below lacks.
    nlf = unit;
    dtext(1) = "ERROR 0251 - Layer is empty.";
    dmv1 = "roads.shp";
    EXPECT_EQ(output_of([] { dmessage(1); }), "\nERROR 0251 - Layer is empty.\nroads.shp\n");
    EXPECT_EQ(wiki_link, "");  // cleared after the message
    dtext(1) = "UNSTABLE 0007 - x";
    // In concatenated form the link follows on the same line after two blanks, and id 7 is padded
    // to 0007.
    dm_concatenate = true;
    output_of([] { dmessage(0); });
  });
  EXPECT_EQ(log,
            "\nERROR 0251 - Layer is empty.\nroads.shp\nWiki Link: https://example.org/msg/0251\n"
            "UNSTABLE 0007 - x  https://example.org/msg/0007\n");
}

TEST_F(MessageTest, PartsAreLinesOfTheirOwnOrOneLineWhenConcatenated) {
  dtext(1) = "WARNING 0100 - Head   ";
  dtext(2) = "  second";
  dmv1 = "v1";
  dmv2 = "v2 ";
  dmv3 = "v3";
  // The argument gives the number of line ends written first: two here, one for dmessage(1), none
  // for dmessage(0). Trailing blanks are cut, but the indent of the second part stays.
  EXPECT_EQ(output_of([] { dmessage(2); }), "\n\nWARNING 0100 - Head\n  second\nv1; v2; v3\n");
  dtext(1) = "CHECK 0001 - Head";
  dtext(3) = "third";
  dmv2 = "only two";
  dm_concatenate = true;
  // The unused second part leaves no gap, whereas the empty first value keeps its place, which is
  // why a bare "; " comes before "only two".
  EXPECT_EQ(output_of([] { dmessage(0); }), "CHECK 0001 - Head  third  ; only two\n");
  dtext(1) = "";
  EXPECT_EQ(output_of([] { dmessage(0); }), "\n");
  // With dtextxy set, its text goes in front and the caller supplies dmid and dmtype itself.
  dtextxy = "XY:";
  dtext(1) = "ERROR 0300 - Located";
  dmid = 300;
  dmtype = 1;
  EXPECT_EQ(output_of([] { dmessage(0); }), "XY: ERROR 0300 - Located\n");
  EXPECT_EQ(decount, 0) << "a located message is classified by its own routine";
}

TEST_F(MessageTest, EveryCallLeavesTheBuffersClear) {
  for (int k = 1; k <= 4; ++k) dtext(k) = "t";
  dmv1 = dmv2 = dmv3 = "v";
  dtextxy = "NoXY:";
  dm_x = 1.0;
  dm_y = 2.0;
  dm_concatenate = true;
  output_of([] { dmessage(0); });
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(dtext(k), "");
  EXPECT_EQ(dmv1 + dmv2 + dmv3 + dtextxy + wiki_link, "");
  EXPECT_EQ(dm_x, -99999.0);
  EXPECT_EQ(dm_y, -99999.0);
  EXPECT_FALSE(dm_concatenate);
}

TEST_F(MessageTest, MinusTwoPrintsNothingButCountsAndWritesTheCsvRecord) {
  util_config::help_link_prefix = "L/";
  const std::string csv = written("messages.csv", [&](int32_t unit) {
    dm_csv_f = unit;
    dtext(1) = "ERROR 0042 - Bad \"value\"   ";
    dtext(2) = "  more ";
    dmv1 = "a\"b";
    dm_x = 12.3456;
    dm_y = -0.5;
    EXPECT_EQ(output_of([] { dmessage(-2); }), "");
    EXPECT_EQ(decount, 1);
    // This text has no known first word, so the file below holds a single record although
    // dmessage(-2) ran twice.
    dtext(1) = "plain text is not recorded";
    output_of([] { dmessage(-2); });
  });
  // Quotes inside a text are doubled, coordinates are rounded to three decimals (12.3456 becomes
  // 12.346), and both text parts share one field. Values that were not set are written as empty
  // quoted fields.
  EXPECT_EQ(csv, " 0042, 1,          12.346,          -0.500,\"ERROR 0042 - Bad \"\"value\"\"  more\",\"a\"\"b\",\"\",\"\","
                 "\"L/0042\"\n");
}

TEST_F(MessageTest, ARuleIsAnEmptyLineAndEightyUnderscores) {
  EXPECT_EQ(output_of([] { dline(0); }), "\n" + std::string(80, '_') + "\n");
}

}  // namespace
