/*
 * Checks the error stack, held reporting and warnings down to the exact text they put on stderr
 * and in the run log. An error recorded by fverr gains the name of each caller that passes through
 * fverrchk, until the main program's name, ravlenfv, makes the check print the report instead. The
 * error state, the warning counts and the log outlast a case, so the fixture closes and resets
 * them on both sides of each one.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fverror_mod_warnings.hpp"
#include "foundation/fvlog_mod.hpp"
#include "test_util.hpp"

using namespace fverror_mod;

namespace {

class ErrorStack : public ::testing::Test {
 protected:
  void SetUp() override {
    fvlog_mod::closelog();
    reset_for_tests();
  }
  void TearDown() override {
    fvlog_mod::closelog();
    reset_for_tests();
  }
};

// A routine that fails, and one that calls it: the shape every module follows.
void inner() { fverr("openlog", "error opening log file, run.log"); }
// fverrchk adds the name and returns normally, so the test of errstat is what stops the routine.
// FAIL is reached only if the error raised in inner did not register.
void middle() {
  inner();
  fverrchk("fvsetup");
  if (errstat) return;
  FAIL() << "middle went on after an error";
}

}  // namespace

// A name is entered only if it is not already the outermost one. Three checks by "caller"
// therefore add it once, but after "other" has gone in front, "caller" is entered a second time.
TEST_F(ErrorStack, FirstErrorWinsAndCallersPrefixTheirNames) {
  fverr("a", "first");
  fverr("b", "second");
  EXPECT_TRUE(errstat);
  EXPECT_EQ(errstr(), "first");
  EXPECT_EQ(errstack(), "a:first");
  fverrchk("caller");
  fverrchk("caller");
  fverrchk("caller");
  EXPECT_EQ(errstack(), "caller:a:first");
  fverrchk("other");
  fverrchk("caller");
  EXPECT_EQ(errstack(), "caller:other:caller:a:first");
}

TEST_F(ErrorStack, CheckWithoutErrorChangesNothing) {
  testing::internal::CaptureStderr();
  fverrchk("x");
  fverrchk("ravlenfv");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(errstat);
  EXPECT_EQ(errstack(), "");
}

TEST_F(ErrorStack, MainProgramCheckPrintsTheFiveLineReportToStderrAndLog) {
  testutil::TempDir dir;
  fvlog_mod::openlog(dir.file("none.fvc"), dir.path() + "/", "demo");
  ASSERT_TRUE(fvlog_mod::log_is_open());
  testing::internal::CaptureStderr();
  middle();
  fverrchk("ravlenfv");
  const std::string expected =
      "\nERROR: error opening log file, run.log\n\nERROR-STACK:fvsetup:openlog:error opening log file, run.log\n\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  EXPECT_EQ(errstack(), "fvsetup:openlog:error opening log file, run.log");  // main's name never enters
  const std::string logpath = fvlog_mod::log_path();
  // The log is closed before it is read back, so the comparison sees the finished file.
  fvlog_mod::closelog();
  EXPECT_EQ(testutil::read_file(logpath), expected);
}

// A hold takes effect only when an error is already set. While it lasts, even the main program's
// check prints nothing, and names checked in that time are not added later: after the release the
// stack goes straight from "phase" to "step".
TEST_F(ErrorStack, HeldReportingNeitherExtendsNorPrints) {
  fverrhold();
  EXPECT_FALSE(held) << "hold without an error must stay clear";
  fverr("phase", "bad");
  fverrhold();
  EXPECT_TRUE(held);
  testing::internal::CaptureStderr();
  fverrchk("later_phase");
  fverrchk("ravlenfv");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(errstack(), "phase:bad");
  fverrunhold();
  EXPECT_FALSE(held);
  fverrchk("step");
  EXPECT_EQ(errstack(), "step:phase:bad");
}

TEST_F(ErrorStack, ManyThreadsCheckingUnderOneNameEnterItOnce) {
  fverr("phase", "bad");
  std::vector<std::thread> th;
  for (int i = 0; i < 8; ++i) th.emplace_back([] { fverrchk("timestep"); });
  // Whichever thread comes first enters the name and the others find it outermost. All are joined
  // before the stack is read.
  for (auto& t : th) t.join();
  EXPECT_EQ(errstack(), "timestep:phase:bad");
}

TEST_F(ErrorStack, MessageAndStackAreCutAt1000CharactersKeepingTheOutermostNames) {
  fverr("inner", std::string(1200, 'm'));
  EXPECT_EQ(errstr().size(), 1000u);
  // The names with their colons come to 10*7 + 90*8 + 100*9 = 1690 characters, more than the stack
  // holds, so the message and the innermost names fall off the right-hand end.
  for (int i = 0; i < 200; ++i) fverrchk("level" + std::to_string(i));
  const std::string s = errstack();
  EXPECT_EQ(s.size(), 1000u);
  EXPECT_EQ(s.rfind("level199:", 0), 0u);
}

TEST_F(ErrorStack, WarningsPastThe9999thAreCountedButNotShownAndTheLogSaysSo) {
  // 120 kinds of 100 warnings each: every kind reaches its own limit, the run its limit of 9999.
  testing::internal::CaptureStderr();
  for (int k = 0; k < 120; ++k) {
    // Kinds are told apart by letters because numbers in a warning do not make a new kind. For k =
    // 99 this gives 'a' + 3 and 'a' + 21, hence "wdv"; the last, k = 119, gives "wep".
    const std::string kind = std::string("w") + static_cast<char>('a' + k / 26) + static_cast<char>('a' + k % 26);
    for (int i = 0; i < 100; ++i) fvwarn(kind + " " + std::to_string(i + 1));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(nwarn, 12000);
  const std::string last = "WARNING: that was warning 9999 of the run: more warnings are counted, not shown (the "
                           "run summary gives the counts)\n";
  ASSERT_GE(err.size(), last.size());
  EXPECT_EQ(err.substr(err.size() - last.size()), last);
  // The 99 kinds before "wdv" used up 9900 warnings, so its 99th is number 9999 and its 100th is
  // the first one held back.
  EXPECT_NE(err.find("WARNING: wdv 99\n"), std::string::npos);  // warning 9999
  EXPECT_EQ(err.find("WARNING: wdv 100\n"), std::string::npos);
  const std::vector<warning_kind> kinds = warning_kinds();
  ASSERT_EQ(kinds.size(), 120u);
  EXPECT_EQ(kinds.back().count, 100);
  EXPECT_EQ(kinds.back().first, "wep 1");
}

TEST_F(ErrorStack, EachKindOfWarningIsShownAHundredTimesAndCountedInFull) {
  // One cause at other places and times is one kind: its numbers do not count.
  testing::internal::CaptureStderr();
  for (int i = 0; i < 150; ++i)
    fvwarn("Dry inflow at bc 2, cell " + std::to_string(i + 1) + ": depth -" + std::to_string(i) + ".5E-03 m");
  for (int i = 0; i < 3; ++i) fvwarn("Cartesian model specified");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(nwarn, 153);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> v;
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }();
  // A hundred warnings of the first kind, the notice that follows the hundredth, and three of the
  // second kind, which has its own count.
  ASSERT_EQ(lines.size(), 100u + 1u + 3u);
  EXPECT_EQ(lines[99], "WARNING: Dry inflow at bc 2, cell 100: depth -99.5E-03 m");
  EXPECT_EQ(lines[100],
            "WARNING: that was warning 100 of its kind: more of it are counted, not shown (the run summary gives the "
            "counts)");
  EXPECT_EQ(lines[101], "WARNING: Cartesian model specified");
  const std::vector<warning_kind> kinds = warning_kinds();
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[0].count, 150);
  EXPECT_EQ(kinds[0].first, "Dry inflow at bc 2, cell 1: depth -0.5E-03 m");
  EXPECT_EQ(kinds[1].count, 3);
}

TEST_F(ErrorStack, WarningsOfTheTimeLoopEndWithTheModelTime) {
  // While this function is set, its text is added in brackets to each warning; a null one adds
  // nothing.
  warning_time = [] { return std::string("t = 1.500000 hrs"); };
  testing::internal::CaptureStderr();
  fvwarn("low depth");
  warning_time = nullptr;
  fvwarn("after the loop");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: low depth (t = 1.500000 hrs)\nWARNING: after the loop\n");
}

TEST_F(ErrorStack, WarningsGoToTheLogWhenItIsOpen) {
  testutil::TempDir dir;
  fvlog_mod::openlog(dir.file("x.fvc"), dir.path() + "/", "w");
  testing::internal::CaptureStderr();
  // Trailing blanks are dropped in both places.
  fvwarn("low depth   ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: low depth\n");
  const std::string logpath = fvlog_mod::log_path();
  fvlog_mod::closelog();
  EXPECT_EQ(testutil::read_file(logpath), "WARNING: low depth\n");
}
