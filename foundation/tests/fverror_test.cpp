#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/fverror_mod.hpp"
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
void middle() {
  inner();
  fverrchk("fvsetup");
  if (errstat) return;
  FAIL() << "middle went on after an error";
}

}  // namespace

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
  fvlog_mod::closelog();
  EXPECT_EQ(testutil::read_file(logpath), expected);
}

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
  for (auto& t : th) t.join();
  EXPECT_EQ(errstack(), "timestep:phase:bad");
}

TEST_F(ErrorStack, MessageAndStackAreCutAt1000CharactersKeepingTheOutermostNames) {
  fverr("inner", std::string(1200, 'm'));
  EXPECT_EQ(errstr().size(), 1000u);
  for (int i = 0; i < 200; ++i) fverrchk("level" + std::to_string(i));
  const std::string s = errstack();
  EXPECT_EQ(s.size(), 1000u);
  EXPECT_EQ(s.rfind("level199:", 0), 0u);
}

TEST_F(ErrorStack, WarningsPastThe9999thAreCountedButNotShown) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 12000; ++i) fvwarn("w" + std::to_string(i + 1));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(nwarn, 12000);
  EXPECT_NE(err.find("WARNING: w9999\n"), std::string::npos);
  EXPECT_EQ(err.find("WARNING: w10000\n"), std::string::npos);
  EXPECT_EQ(err.rfind("WARNING: w9999\n"), err.size() - 15);
}

TEST_F(ErrorStack, WarningsGoToTheLogWhenItIsOpen) {
  testutil::TempDir dir;
  fvlog_mod::openlog(dir.file("x.fvc"), dir.path() + "/", "w");
  testing::internal::CaptureStderr();
  fvwarn("low depth   ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: low depth\n");
  const std::string logpath = fvlog_mod::log_path();
  fvlog_mod::closelog();
  EXPECT_EQ(testutil::read_file(logpath), "WARNING: low depth\n");
}
