// Printed message boxes and the forecasting-system status log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "util/logging_mod.hpp"
#include "util/tests/util_test_support.hpp"
#include "util/windows_mod.hpp"

namespace {

class BoxTest : public utiltest::UtilTest {};

TEST_F(BoxTest, AMessageBoxIsPrintedPieceByPieceAndAnsweredWithTheGivenAnswer) {
  int32_t answer = 0;
  // The return after B leaves an empty last piece, which is still printed as an indented blank
  // line. The title loses its trailing blanks.
  EXPECT_EQ(output_of([&] { answer = windows_mod::rlmessagebox("A\rB\r", "Title  ", -297, 7); }),
            "\nSuppressed message box with title: Title\nMessage: \n    A\n    B\n    \n");
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(output_of([&] { answer = windows_mod::rlmessagebox("one line", "", 0, 2); }),
            "\nSuppressed message box with title: \nMessage: \n    one line\n");
  EXPECT_EQ(answer, 2);
  // After the split at the carriage return the second piece is a line feed and B. The four blanks
  // go before that line feed, so B itself lands unindented on the next line.
  EXPECT_EQ(output_of([] { windows_mod::rlmessagebox("A\r\nB", "t", 0, 1); }),
            "\nSuppressed message box with title: t\nMessage: \n    A\n    \nB\n");
  EXPECT_EQ(windows_mod::rlallocconsole() + windows_mod::rlsetconsoletitle() + windows_mod::rlsetconsolewindowinfo(), 0);
}

class StatusLogTest : public utiltest::UtilTest {
 protected:
  // The logging state is one object shared by the whole process, so it is replaced by a default
  // one; otherwise status file, messages and start time would carry over between tests. The base
  // set-up runs first and the tear-down undoes the two in reverse order.
  void SetUp() override {
    UtilTest::SetUp();
    logging_mod::logging = logging_mod::logging_type{};
  }
  void TearDown() override {
    logging_mod::logging = logging_mod::logging_type{};
    UtilTest::TearDown();
  }
};

TEST_F(StatusLogTest, WhileDisabledNothingIsStoredOrWritten) {
  // The file name is set although logging is off, so that a wrongly written status would show up
  // as a file.
  logging_mod::logging.status_file = dir_.file("status.xml");
  logging_mod::logging_add_status(4);
  logging_mod::logging_store_msg("x");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("status.xml")));
  EXPECT_EQ(logging_mod::logging.last_message_slot, 0);
  EXPECT_EQ(output_of([] { logging_mod::logging_fews_add(2); }),
            "Unable to process fews diagnostic file, logging not initialised.\n");
}

TEST_F(StatusLogTest, TheFileHoldsTheIdentityTheStatusAndTheNewestMessagesFirst) {
  auto& lg = logging_mod::logging;
  // Logging must be enabled before logging_init, which sets up the message ring only then. Its 20
  // kB are 20 slots of 1000 characters.
  lg.log_enabled = true;
  // Starts at 9 so that the 0 checked below must come from logging_init.
  int32_t status = 9;
  EXPECT_EQ(output_of([&] { logging_mod::logging_init(status); }),
            "\nAllocating memory for FEWS logging, memory required 20kB.\n");
  EXPECT_EQ(status, 0);
  lg.status_file = dir_.file("status.xml");
  lg.simulation_name = "run1";
  // The fourth number is the UTC offset in minutes; hours, minutes and seconds follow it, and the
  // last number does not appear in the text.
  logging_mod::logging_set_start_date({2024, 3, 5, 600, 7, 8, 9, 0});
  EXPECT_EQ(lg.start_time, "2024-03-05 07:08:09");
  EXPECT_EQ(lg.time_offset, "UTC Offset 600 minutes");
  // Twenty slots take 21 messages: the last one wraps round to slot 1 and overwrites message 1.
  for (int k = 1; k <= 21; ++k) logging_mod::logging_store_msg("message " + std::to_string(k));
  EXPECT_EQ(lg.last_message_slot, 1);
  EXPECT_EQ(lg.recent_messages(1), "message 21");
  // Goes to slot 2 in place of message 2 and is cut from 1200 to 1000 characters.
  logging_mod::logging_store_msg(std::string(1200, 'm'));
  EXPECT_EQ(lg.recent_messages(2).size(), 1000u);
  output_of([] { logging_mod::logging_add_status(7); });
  const std::string file = testutil::read_file(dir_.file("status.xml"));
  std::string expected =
      "<RAVLEN LOGGING>\n    <Simulation Name>run1</Simulation Name>\n    <Control File></Control File>\n"
      "    <Log File></Log File>\n    <RAVLEN Version></RAVLEN Version>\n    <Computer Name></Computer Name>\n"
      "    <Start Time>2024-03-05 07:08:09</Start Time>\n    <Time Offset>UTC Offset 600 minutes</Time Offset>\n"
      "    <Simulation Status>UNSTABLE</Simulation Status>\n";
  expected += "    <message>" + std::string(1000, 'm') + "</message>\n";
  expected += "    <message>message 21</message>\n";
  // Going back from slot 2, the writer passes slot 1 and then slots 20 down to 3, so messages 1
  // and 2 are gone and 20 remain.
  for (int k = 20; k >= 3; --k) expected += "    <message>message " + std::to_string(k) + "</message>\n";
  expected += "</RAVLEN LOGGING>\n";
  EXPECT_EQ(file, expected);
}

TEST_F(StatusLogTest, StatusCodesChooseTheirLine) {
  auto& lg = logging_mod::logging;
  int32_t status = 0;
  logging_mod::logging_init(status);  // disabled: identity only, no ring
  lg.status_file = dir_.file("s.xml");
  struct row {
    int32_t code;
    const char* line;
  };
  // Codes 9 and 11 share one line, and a null pointer marks codes that produce no status line.
  // Code 4 comes right after 12 on purpose for the check: INTERRUPTED from the round before must
  // no longer be in the shared file.
  const row rows[] = {{1, "ERROR"}, {3, "STARTED"}, {9, "FINISHED"}, {11, "FINISHED"}, {12, "INTERRUPTED"},
                      {4, nullptr}, {0, nullptr},   {13, nullptr}};
  for (const row& r : rows) {
    output_of([&] { logging_mod::logging_fews_add(r.code); });
    const std::string f = testutil::read_file(dir_.file("s.xml"));
    const bool has = f.find("<Simulation Status>") != std::string::npos;
    EXPECT_EQ(has, r.line != nullptr) << r.code;
    if (r.line) {
      // The closing < makes the whole word count, so a longer status that starts alike does not
      // match.
      EXPECT_NE(f.find(std::string("<Simulation Status>") + r.line + "<"), std::string::npos) << r.code;
    }
    EXPECT_EQ(f.find("Start Time"), std::string::npos) << "a blank start time is left out";
  }
}

}  // namespace
