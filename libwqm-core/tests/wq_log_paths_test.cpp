// The library log: its line writer, its name and place beside the control file, its banner, the
// collation of the biogeochemistry's temperature report, and the framed report of a bad line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "libwqm-core/fvwq_build_mod.hpp"
#include "libwqm-core/fvwq_control_file.hpp"
#include "libwqm-core/fvwq_error_mod.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"
#include "libwqm-core/tests/cfg_fixture.hpp"
#include "libwqm-core/tests/wq_host_log.hpp"
#include "libwqm-core/tests/wq_work_dir.hpp"

namespace {

namespace fs = std::filesystem;
using cfg_test::read_file;
using cfg_test::split_lines;

// Keeps the results of the last path check in members, so a test can look at the status, message
// and folder after the call.
class InTempDir : public wq_test::WorkDir {
 protected:
  static void write(const fs::path& p, const std::string& text) {
    // A bare name such as plain.fvc has an empty parent path; making it absolute first gives
    // create_directories a real folder to work on.
    fs::create_directories(fs::absolute(p).parent_path());
    std::ofstream(p) << text;
  }
  // The path check of a control file; returns the status.
  int32_t check(const std::string& path) {
    // The status and message are reset before the call, so what a test reads afterwards comes from
    // this check. The folder is not reset and keeps its old value until the check sets it.
    err = 99;
    msg.clear();
    ravlenfv_wq::fvwq_check_paths(path, wq_dir, err, msg);
    return err;
  }
  std::string wq_dir, msg;
  int32_t err = 0;
};

TEST_F(InTempDir, WriteMsgJoinsTextAndValueWithOneBlankAndWritesScreenThenLog) {
  // The name has to be set first, since create_log takes no argument and opens whatever
  // wqlogfilename holds.
  ravlenfv_wq::wqlogfilename = (dir / "a.fvwqlog").string();
  ASSERT_TRUE(ravlenfv_wq::create_log());
  struct row {
    std::string text, value, line;
  };
  // Trailing blanks of the text are cut and one blank is put before the value, whose own leading
  // blanks stay: "Label" with " 42" gives two blanks. A blank value adds nothing, not even the
  // separator, and leading blanks of the text survive.
  const row rows[] = {{"Label   ", "42", "Label 42"},
                      {"Label", " 42", "Label  42"},
                      {"Label", " ", "Label"},
                      {"   ", "  ", ""},
                      {"  indented", "", "  indented"}};
  ::testing::internal::CaptureStdout();
  for (const auto& r : rows) ravlenfv_wq::write_msg(r.text, r.value);
  // The third argument keeps a line off the screen, so it is added to the expected lines only
  // after the screen has been compared.
  ravlenfv_wq::write_msg("log only", " ", true);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  // Closing the log before it is read back makes sure that buffered text has reached the file.
  ravlenfv_wq::close_log();
  std::vector<std::string> expected;
  for (const auto& r : rows) expected.push_back(r.line);
  EXPECT_EQ(split_lines(screen), expected);
  expected.push_back("log only");
  EXPECT_EQ(split_lines(read_file(dir / "a.fvwqlog")), expected);
}

// A link at the log's name is replaced by the log: the file it points at keeps its text.
TEST_F(InTempDir, ALinkAtTheLogsNameIsReplacedNotWrittenThrough) {
  write(dir / "precious.txt", "precious\n");
  fs::create_symlink(dir / "precious.txt", dir / "a.fvwqlog");
  ravlenfv_wq::wqlogfilename = (dir / "a.fvwqlog").string();
  ASSERT_TRUE(ravlenfv_wq::create_log());
  ::testing::internal::CaptureStdout();
  ravlenfv_wq::write_msg("line", "");
  ::testing::internal::GetCapturedStdout();
  ravlenfv_wq::close_log();
  // is_symlink looks at the directory entry itself, whereas reading the file would follow a link
  // and could not tell the two cases apart.
  EXPECT_FALSE(fs::is_symlink(dir / "a.fvwqlog"));
  EXPECT_EQ(read_file(dir / "a.fvwqlog"), "line\n");
  EXPECT_EQ(read_file(dir / "precious.txt"), "precious\n");
}

TEST_F(InTempDir, TheLogIsNamedAfterTheControlFileAndLiesBesideIt) {
  struct row {
    std::string control, log, wq_dir;
  };
  // Only the file name's last dot starts the extension: a.b.fvc becomes a.b.fvwqlog, and the dot
  // in run.old is not mistaken for one. A name that is all extension, .fvc, becomes .fvwqlog. The
  // folder keeps its slash and is empty for a bare name.
  const row rows[] = {{"plain.fvc", "plain.fvwqlog", ""},
                      {"wq/run_a.fvc", "wq/run_a.fvwqlog", "wq/"},
                      {"run.old/wqcontrol", "run.old/wqcontrol.fvwqlog", "run.old/"},
                      {"wq/a.b.fvc", "wq/a.b.fvwqlog", "wq/"},
                      {"wq/.fvc", "wq/.fvwqlog", "wq/"}};
  for (const auto& r : rows) {
    write(r.control, "SIMULATION CLASS == DO\n");
    ASSERT_EQ(check(r.control), 0) << r.control;
    EXPECT_EQ(wq_dir, r.wq_dir) << r.control;
    EXPECT_EQ(ravlenfv_wq::wqlogfilename, r.log);
    EXPECT_TRUE(fs::exists(r.log)) << r.log;
    // A successful path check writes its opening lines and closes the log again, so a later step
    // has to open it before writing.
    EXPECT_FALSE(ravlenfv_wq::log_is_open());
  }
}

TEST_F(InTempDir, TheLogStartsWithTheOpeningLineAndTheBannerAndIsOverwrittenByTheNextRun) {
  write("wq/run.fvc", "SIMULATION CLASS == DO\n");
  // The old log must vanish entirely, since the comparison below takes in every line of the file.
  write("wq/run.fvwqlog", "an old log\n");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(check("wq/run.fvc"), 0);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  const std::vector<std::string> log = {
      "Found and successfully opened the RAVLEN FV WQ Module control file: run.fvc",
      "",
      "********************************RAVLEN WQ Module**************************",
      "Build: 2022.0.01",
      "Build date: 27/10/2022 12:00",
      std::string(74, '*'),
      ""};
  EXPECT_EQ(split_lines(read_file("wq/run.fvwqlog")), log);
  // Holds the title line typed above to the same 74 characters as the row of stars that ends the
  // banner.
  EXPECT_EQ(log[2].size(), 74u);
  // On the screen the label and the file name stand on separate lines, while the log joins them on
  // one. This notice goes to the screen and is not among the log lines above.
  EXPECT_NE(screen.find("Successfully created the WQ Module log file: \nwq/run.fvwqlog\n"), std::string::npos)
      << screen;
}

TEST_F(InTempDir, AMissingOrUnreadableControlFileIsReportedWithoutItsFolder) {
  wq_host_log::scoped_open host;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check("somewhere/missing.fvc"), -2);
  EXPECT_EQ(msg, "ERROR: cannot find RAVLEN FV WQ Module control file: missing.fvc ");
  // The folder is set even when the control file is missing, so a filled wq_dir does not mean that
  // the check succeeded.
  EXPECT_EQ(wq_dir, "somewhere/");
  write("locked.fvc", "SIMULATION CLASS == DO\n");
  fs::permissions("locked.fvc", fs::perms::none);
  const bool unreadable = !std::ifstream("locked.fvc");  // a privileged user reads anything
  const int32_t st = check("locked.fvc");
  const std::string screen = ::testing::internal::GetCapturedStdout();
  if (unreadable) {
    EXPECT_EQ(st, -1);
    EXPECT_EQ(msg, "ERROR: found RAVLEN FV WQ Module control file but it could not be opened: locked.fvc ");
  }
  // Only the first three lines are compared, because the check of the locked file can add its own
  // after them, depending on the user's rights.
  EXPECT_EQ(std::vector<std::string>(wq_host_log::lines.begin(), wq_host_log::lines.begin() + 3),
            (std::vector<std::string>{"ERROR: cannot find RAVLEN FV WQ Module control file: ", "missing.fvc", " "}));
  EXPECT_NE(screen.find("ERROR: cannot find RAVLEN FV WQ Module control file: \nmissing.fvc\n \n"), std::string::npos);
  // The control file is tested before the log is created, so a mistyped path leaves no stray log
  // behind.
  EXPECT_FALSE(fs::exists("somewhere/missing.fvwqlog"));
}

TEST_F(InTempDir, ALogThatCannotBeCreatedIsReportedToTheHostLog) {
  write("ro/run.fvc", "SIMULATION CLASS == DO\n");
  fs::create_directories("ro/run.fvwqlog");  // a folder where the log should go
  wq_host_log::scoped_open host;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(check("ro/run.fvc"), -1);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  // This failure leaves the message empty: the caller learns of it from the status -1, and the
  // text goes to the host log.
  EXPECT_EQ(msg, "");
  EXPECT_EQ(wq_host_log::lines, std::vector<std::string>{" ERROR: creating the WQ Module log file"});
  // The control file was already found and opened at this point; only the log, the next step,
  // failed.
  EXPECT_NE(screen.find("Found and successfully opened the RAVLEN FV WQ Module control file: \nrun.fvc\n"),
            std::string::npos);
}

TEST_F(InTempDir, CollationCopiesTheTemperatureReportCutToSixtyCharactersAndDeletesIt) {
  ravlenfv_wq::wqlogfilename = (dir / "c.fvwqlog").string();
  ASSERT_TRUE(ravlenfv_wq::create_log());
  // The log is closed beforehand, so collation has to open it itself in order to add the report.
  ravlenfv_wq::close_log();
  // The 75 characters are cut to 60 and get one blank in front, which makes a line of 61 in the
  // log.
  const std::string long_line(75, 'x');
  write("tmp.tmp", "Group GRN\n" + long_line + "\n");
  ::testing::internal::CaptureStdout();
  ravlenfv_wq::fvwq_collate_logs(2, 1);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  const std::vector<std::string> closing = {"", std::string(74, '*'), "END OF WATER QUALITY MODEL CONFIGURATION",
                                            std::string(74, '*'), ""};
  std::vector<std::string> expected = {" Group GRN", " " + std::string(60, 'x')};
  expected.insert(expected.end(), closing.begin(), closing.end());
  EXPECT_EQ(split_lines(read_file("c.fvwqlog")), expected);
  EXPECT_EQ(split_lines(screen), closing);  // the copied report goes to the log only
  EXPECT_FALSE(fs::exists("tmp.tmp"));
  // After copying a report the log is closed, whereas the call with zeros below leaves it open.
  EXPECT_FALSE(ravlenfv_wq::log_is_open());

  // Without phytoplankton the report file is left alone and the log stays open.
  write("tmp.tmp", "kept\n");
  ::testing::internal::CaptureStdout();
  ravlenfv_wq::fvwq_collate_logs(0, 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists("tmp.tmp"));
  EXPECT_TRUE(ravlenfv_wq::log_is_open());
}

TEST(WqErrorOnLine, FramesTheMessageAndTheLineInTheHostLog) {
  wq_host_log::scoped_open host;
  ::testing::internal::CaptureStdout();
  // The line number is joined to the message after one blank, and the trailing blanks of the
  // quoted line are cut. The frame is 70 stars wide, unlike the 74 of the log's banner.
  fvwq_error_mod::error_on_line("ERROR: bad value on line", "OXYGEN MODEL == O3   ", 12);
  const std::string screen = ::testing::internal::GetCapturedStdout();
  const std::vector<std::string> lines = {"", std::string(70, '*'), "ERROR: bad value on line 12", "OXYGEN MODEL == O3",
                                          std::string(70, '*'), ""};
  EXPECT_EQ(wq_host_log::lines, lines);
  EXPECT_EQ(split_lines(screen), lines);
}

}  // namespace
