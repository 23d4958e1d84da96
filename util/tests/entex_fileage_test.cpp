// The save-date check of a MapInfo pair, the XMDF retry waits, and the input-file copy tree.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "util/entex.hpp"
#include "util/entex_io.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using ::testing::ExitedWithCode;

// Covers three pieces of file handling: the check that one file of a pair is not older than the
// other, the growing waits between XMDF retries, and the copying or redirecting of files as they
// are opened. Save times are set by hand through set_mtime, so results don't depend on the clock.
// The retry test swaps the sleep function for one that records the seconds. The copy tests switch
// copying on in the global entex object and trigger it with opname. Cases that end the run are
// executed in a child process whose output goes to a file.
void set_mtime(const std::string& f, time_t t) {
  utimbuf times{t, t};
  ASSERT_EQ(::utime(f.c_str(), &times), 0) << f;
}

class FileAgeTest : public utiltest::UtilTest {
 protected:
  void SetUp() override {
    UtilTest::SetUp();
    mif_ = dir_.file("layer.mif");
    tab_ = dir_.file("layer.tab");
    testutil::write_file(mif_, "mif\n");
    testutil::write_file(tab_, "tab\n");
  }
  std::string mif_, tab_;
};

TEST_F(FileAgeTest, APairSavedAtTheSameTimeOrLaterPasses) {
  // Equal times must pass, so the comparison is "not older" and not "strictly later".
  set_mtime(mif_, 1000000);
  set_mtime(tab_, 1000000);
  int32_t u1 = 0, u2 = 0;
  EXPECT_EQ(output_of([&] { EXPECT_TRUE(file_1_is_later_than_2(mif_, tab_, u1, u2, true, 0)); }),
            "Checking save date is later than that of " + tab_ + "...OK\n\n");
  set_mtime(mif_, 1000001);
  output_of([&] { EXPECT_TRUE(file_1_is_later_than_2(mif_, tab_, u1, u2, true, 0)); });
}

TEST_F(FileAgeTest, AMissingTableIsAWarningOrEndsTheRun) {
  const std::string gone = dir_.file("gone.tab");
  int32_t u1 = 0, u2 = 0;
  // The fifth argument sets the severity. With false a failed check is a warning and the result is
  // still true; with true it is an error, and with no input to answer it the run ends with status
  // 1.
  EXPECT_EQ(output_of([&] { EXPECT_TRUE(file_1_is_later_than_2(mif_, gone, u1, u2, false, 0)); }),
            "Checking save date is later than that of " + gone + "...NOT OK\n\nWARNING 0004 - Could not access save date of \"" +
                mif_ + "\" to check with \"" + gone + "\"\n");
  const std::string out = dir_.file("child.out");
  // EXPECT_EXIT itself matches against stderr, so its pattern is left empty and the message is
  // looked up in the child's output file instead.
  EXPECT_EXIT(utiltest::in_child(out, dir_, "", [&] { file_1_is_later_than_2(mif_, gone, u1, u2, true, 0); }),
              ExitedWithCode(1), "");
  EXPECT_NE(testutil::read_file(out).find("ERROR 0004 - Could not access save date of"), std::string::npos);
}

TEST_F(FileAgeTest, AnOlderPairIsReportedItsUnitsClosedAndTheUserAskedToReExport) {
  set_mtime(mif_, 1000000);
  set_mtime(tab_, 2000000);
  int32_t u1 = 0, u2 = 0;
  // Two open units let the test see whether the check leaves them alone or closes them.
  output_of([&] {
    opname(u1, "I ", mif_, 80);
    opname(u2, "I ", dir_.file("layer.mif"), 80);
  });
  const std::string report = "Save date of \"" + tab_ + "\" file is later than that of \"" + mif_ + "\"";
  EXPECT_EQ(output_of([&] { EXPECT_TRUE(file_1_is_later_than_2(mif_, tab_, u1, u2, false, 0)); }),
            "Checking save date is later than that of " + tab_ + "...NOT OK\n\nWARNING 0004 - " + report + "\n");
  EXPECT_NE(u1, 0) << "a warning leaves the pair open";
  // One empty line answers the request to press Enter. The call then returns false with both units
  // closed and set to 0, so a caller has to open the pair again.
  utiltest::feed_stdin(dir_, "\n");
  const std::string out = output_of([&] { EXPECT_FALSE(file_1_is_later_than_2(mif_, tab_, u1, u2, true, 0)); });
  EXPECT_NE(out.find("ERROR 0004 - " + report + "\nRe-export mif file and press Enter, or close window.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(u1, 0);
  EXPECT_EQ(u2, 0);
  // Without anyone to re-export the file the check would repeat for ever: the run ends.
  const std::string child = dir_.file("child.out");
  EXPECT_EXIT(utiltest::in_child(child, dir_, "", [&] { file_1_is_later_than_2(mif_, tab_, u1, u2, true, 0); }),
              ExitedWithCode(1), "");
}

// Kept at namespace scope because record_wait is a plain function and can't capture a local list.
std::vector<int32_t> waits;
void record_wait(int32_t s) { waits.push_back(s); }

TEST_F(FileAgeTest, XmdfRetriesWaitLongerEachTimeUpToAMinute) {
  waits.clear();
  // Without this replacement the 13 calls below would really sleep, for 66 + 120 seconds in all.
  xmdf_retry_sleep = record_wait;
  xmdf_retry_initialise();
  std::string first;
  // Attempts 1 to 11 wait as many seconds as their number, and from attempt 12 the wait is a fixed
  // 60, so 13 calls cover both sides of the change.
  for (int k = 0; k < 13; ++k) {
    const std::string out = output_of([] { xmdf_retry(-5, "Could not write XMDF time step."); });
    if (k == 0) first = out;
  }
  EXPECT_EQ(waits, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 60, 60}));
  EXPECT_EQ(first,
            "\nCould not write XMDF time step.\nXMDF Error = -5.  Check disk space, file access or locked by another "
            "application.\n\nRetry XMDF file operation in 1 seconds (Attempt 1)...\n");
  xmdf_retry_reset();
  EXPECT_EQ(xmdf_retry_state.attempt, 0);
  EXPECT_EQ(xmdf_retry_state.waited, 0);
  // Seven waits add up to 28 seconds, still within the limit; the eighth brings the sum to 36, so
  // the ninth call gives up. The loop's 20 is just an upper bound that the child doesn't reach.
  xmdf_retry_state.limit = 30;
  const std::string out = dir_.file("child.out");
  EXPECT_EXIT(utiltest::in_child(out, dir_, "",
                                 [] {
                                   for (int k = 0; k < 20; ++k) xmdf_retry(1, "x");
                                 }),
              ExitedWithCode(1), "");
  const std::string text = testutil::read_file(out);
  EXPECT_NE(text.find("(Attempt 8)"), std::string::npos) << "waits of 1..8 pass 30 seconds";
  EXPECT_NE(text.find("XMDF file retry period expired."), std::string::npos);
  EXPECT_EQ(text.find("(Attempt 9)"), std::string::npos);
}

class CopyTreeTest : public utiltest::UtilTest {
 protected:
  void SetUp() override {
    UtilTest::SetUp();
    model_ = dir_.file("model");
    std::filesystem::create_directories(model_ + "/gis");
    // Each file holds its own extension as contents, so a copy made from the wrong member of the
    // set would show.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"}) testutil::write_file(model_ + "/gis/roads" + ext, ext);
    // "roadside" begins with "roads", so this file catches a copy that matches by prefix and not
    // by the whole base name.
    testutil::write_file(model_ + "/gis/roadside.shp", "other");
    entex.copy_inputs = true;
    entex.copy_root = dir_.file("copy");
  }
  std::string model_;
};

TEST_F(CopyTreeTest, AnInputIsCopiedWithAllFilesOfItsBaseName) {
  int32_t unit = 0;
  output_of([&] { opname(unit, "BI", model_ + "/gis/roads.shp", 1); });
  // The source's full path is appended to the copy root. model_ already begins with a slash, so no
  // separator is added.
  const std::string d = dir_.file("copy") + model_ + "/gis/";
  for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
    EXPECT_EQ(testutil::read_file(d + "roads" + ext), ext) << ext;
  EXPECT_FALSE(std::filesystem::exists(d + "roadside.shp"));
  EXPECT_EQ(entex.last_copy_path, d + "roads.shp");
}

TEST_F(CopyTreeTest, ListModeWritesNamesAndCopiesNothing) {
  int32_t list = 0;
  // Copying is off while the list file itself is opened; otherwise this output would be redirected
  // into the copy tree, as the last test shows for outputs.
  entex.copy_inputs = false;
  output_of([&] { opname(list, "O ", dir_.file("list.txt"), 80); });
  entex.copy_inputs = true;
  entex.list_copies_only = true;
  entex.copy_list_unit = list;
  int32_t unit = 0;
  output_of([&] { opname(unit, "BI", model_ + "/gis/roads.shp", 1); });
  // The first open listed the whole set as "roads.*"; with this flag the next one lists just the
  // file that was named.
  entex.copy_single_file = true;
  output_of([&] { opname(unit, "BI", model_ + "/gis/roads.dbf", 1); });
  entex_io::close(list);
  EXPECT_EQ(testutil::read_file(dir_.file("list.txt")), model_ + "/gis/roads.*\n" + model_ + "/gis/roads.dbf\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("copy")));
  // These settings live in a global object, and the list unit is closed by now, so the test clears
  // them itself.
  entex.list_copies_only = false;
  entex.copy_list_unit = 0;
  entex.copy_single_file = false;
}

TEST_F(CopyTreeTest, AnOutputIsRedirectedIntoTheTree) {
  int32_t unit = 0;
  output_of([&] { opname(unit, "O ", model_ + "/results/run.csv", 80); });
  const std::string expected = dir_.file("copy") + model_ + "/results/run.csv";
  EXPECT_EQ(entex.last_copy_path, expected);
  // The unit must carry the redirected name as well, and the folder beside the model must not be
  // created.
  EXPECT_EQ(entex_io::name(unit), expected);
  EXPECT_FALSE(std::filesystem::exists(model_ + "/results"));
}

}  // namespace
