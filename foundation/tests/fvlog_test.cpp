/*
 * Opens the run log with different control files and folders and checks where the log ends up,
 * which errors stop it and how messages are laid out. The log and the error state are global, so
 * the fixture closes and resets them on both sides of each case. Relative names refer to the
 * working folder, which SetUp moves to a temporary one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;

namespace {

// Each case runs in a fresh working folder, since relative log folders are taken from it.
class RunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    fvlog_mod::closelog();
    fverror_mod::reset_for_tests();
    // Remembered before the change so that TearDown can leave the temporary folder before dir_ is
    // destroyed.
    old_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override {
    fvlog_mod::closelog();
    fverror_mod::reset_for_tests();
    fs::current_path(old_);
  }
  testutil::TempDir dir_;
  fs::path old_;
};

}  // namespace

TEST_F(RunLog, ControlFileInWorkingFolderGivesRunNameLogThere) {
  testutil::write_file("model.fvc", "START TIME == 0\n");
  fvlog_mod::openlog("model.fvc", "", "model");
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(fvlog_mod::log_path(), "model.log");
  // True although the control file has no MKDIR line.
  EXPECT_TRUE(fvlog_mod::makedir);
}

TEST_F(RunLog, LogFolderBesideTheControlFileReceivesTheLog) {
  fs::create_directories("run/log");
  testutil::write_file("run/m.fvc", "\n");
  fvlog_mod::openlog("run/m.fvc", "run/", "m");
  EXPECT_EQ(fvlog_mod::log_path(), fs::current_path().string() + "/run/log/m.log");  // held absolute
  EXPECT_TRUE(fs::exists("run/log/m.log"));
}

TEST_F(RunLog, BlankRunNameGivesDefaultLogName) {
  fvlog_mod::openlog("missing.fvc", "", "");
  EXPECT_EQ(fvlog_mod::logname, "ravlenfv.log");
  EXPECT_TRUE(fs::exists("ravlenfv.log"));
}

TEST_F(RunLog, LogdirWithBackslashesIsCreatedLevelByLevelRelativeToTheWorkingFolder) {
  fs::create_directories("models");
  // The key is found in mixed case and behind blanks, and the remark after the value is cut off.
  testutil::write_file("models/a.fvc", "mkdir == 1\n  LogFolder == out\\logs   ! where logs go\n");
  fvlog_mod::openlog("models/a.fvc", "models/", "a");
  EXPECT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  // The folder appears under the working folder, not under models beside the control file.
  EXPECT_TRUE(fs::is_directory("out/logs"));
  EXPECT_EQ(fvlog_mod::log_path(), fs::current_path().string() + "/out/logs/a.log");
}

TEST_F(RunLog, KeysBehindACommentCharacterAreIgnored) {
  testutil::write_file("a.fvc", "! LOGDIR == nowhere\n# LOGDIR == nowhere2\n");
  fvlog_mod::openlog("a.fvc", "", "a");
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(fvlog_mod::log_path(), "a.log");
}

TEST_F(RunLog, MissingLogdirWithoutMkdirIsAnError) {
  testutil::write_file("a.fvc", "MKDIR == 0\nLOGDIR == nothere\n");
  // Keeps the expected error message out of the test output.
  testing::internal::CaptureStderr();
  fvlog_mod::openlog("a.fvc", "", "a");
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstr(), "Log directory does not exist: nothere");
  EXPECT_FALSE(fs::exists("nothere"));
}

TEST_F(RunLog, LogPathLongerThanTheNameLimitIsRefused) {
  // 210 characters exceed the limit of 200 before the log name is even added.
  const std::string deep(210, 'd');
  testutil::write_file("a.fvc", "LOGDIR == " + deep + "\n");
  fvlog_mod::openlog("a.fvc", "", "a");
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_NE(fverror_mod::errstr().find("longer than 200 characters"), std::string::npos);
  EXPECT_FALSE(fvlog_mod::log_is_open());
}

TEST_F(RunLog, MessageLayouts) {
  fvlog_mod::openlog("none.fvc", "", "lay");
  testing::internal::CaptureStdout();
  fvlog_mod::message("Reading...", "(a\\)");
  fvlog_mod::message(" done.", "(a)");
  fvlog_mod::message("B", "(/a/)");
  fvlog_mod::message("C  ", "(A/ )");
  fvlog_mod::message("D", "(/a)");
  fvlog_mod::message("E", "(1X,a)");
  const std::string out = testing::internal::GetCapturedStdout();
  // A backslash in the layout holds back the line end, so " done." continues the first line. A
  // slash adds a line end on its side of the text: "(/a/)" gives one before B and two after it.
  const std::string expected = "Reading... done.\n\nB\n\nC\n\n\nD\n E\n";
  EXPECT_EQ(out, expected);
  // The file is read only after closing, when all of the text has been written to it.
  fvlog_mod::closelog();
  EXPECT_EQ(testutil::read_file("lay.log"), expected);
}
