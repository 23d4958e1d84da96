/*
 * Checks the bridge to the RAVLEN FVC library: numbered switches, conversion of names to
 * 256-character C fields, and transfer of queued library messages to the log. The first two groups
 * need no set-up. The log tests share the open log, the error state and the message queue, so a
 * fixture brings these to a known state before each test and closes the log after it.
 */
#include "foundation/ravlen_fvc.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "test_util.hpp"

namespace {

std::string as_text(const ravlen_fvc::cstr_buffer& b) { return std::string(b.data(), b.size()); }

}  // namespace

TEST(ComputeLibraryBridge, SwitchesAndCommandLineChoicesStartOff) {
  for (int k = 1; k <= ravlen_fvc::kernel_switches::size; ++k)
    ASSERT_FALSE(ravlen_fvc::fvckernelactive(k)) << k;
  ravlen_fvc::fvckernelactive(301) = true;
  ravlen_fvc::fvckernelactive(1000) = true;
  EXPECT_TRUE(ravlen_fvc::fvckernelactive(301));
  EXPECT_FALSE(ravlen_fvc::fvckernelactive(300));
  EXPECT_TRUE(ravlen_fvc::fvckernelactive(1000));
  // The switch table outlives the test; this keeps 301 and 1000 off for tests run later.
  ravlen_fvc::fvckernelactive.set_all(false);
  EXPECT_FALSE(ravlen_fvc::fvckernelactive(301));
}

TEST(ComputeLibraryBridge, NamesBecomeNulTerminatedBlankFilledFields) {
  const std::string field = "cell%U" + std::string(194, ' ');
  // The input is 6 + 194 = 200 characters and the result 6 + 1 + 249 = 256, so the terminator
  // directly follows the last non-blank character.
  const std::string expected = "cell%U" + std::string(1, '\0') + std::string(249, ' ');
  EXPECT_EQ(as_text(ravlen_fvc::fvccstr(field)), expected);
  ravlen_fvc::cstr_buffer b;
  b.fill('x');
  ravlen_fvc::fvccstr(b, "");
  EXPECT_EQ(b[0], '\0');
  EXPECT_EQ(b[1], ' ');
}

TEST(ComputeLibraryBridge, NamesOf256CharactersOrMoreKeepTheirTerminator) {
  // 255 characters fit whole; 256 and 300 are cut to 255, leaving the last place for the
  // terminator.
  for (size_t n : {255u, 256u, 300u}) {
    const std::string name(n, 'a');
    const ravlen_fvc::cstr_buffer b = ravlen_fvc::fvccstr(name);
    EXPECT_EQ(b[255], '\0') << n;
    EXPECT_EQ(std::string(b.data()), std::string(255, 'a')) << n;
  }
}

class BridgeLog : public ::testing::Test {
 protected:
  void SetUp() override {
    fvlog_mod::closelog();
    fverror_mod::reset_for_tests();
    fvcClearMessages();
    fvlog_mod::openlog(dir_.file("run.fvc"), dir_.path() + "/", "run");
    ASSERT_TRUE(fvlog_mod::log_is_open());
  }
  void TearDown() override {
    fvlog_mod::closelog();
    fvcClearMessages();
  }
  int32_t queued() const {
    // Starting from -1 keeps a call that sets no count from passing as an empty queue.
    int32_t n = -1;
    fvcGetMessageCount(&n);
    return n;
  }
  testutil::TempDir dir_;
};

TEST_F(BridgeLog, WithNoMessagesNothingIsWrittenAndTheQueueStaysEmpty) {
  ravlen_fvc::fvcprocessmessages();
  EXPECT_EQ(testutil::read_file(fvlog_mod::log_path()), "");
  EXPECT_EQ(queued(), 0);
}

TEST_F(BridgeLog, QueuedMessagesReachTheLogInOrderOneLineEachAndAreCleared) {
  int32_t major = 0, minor = 0, patch = 0, status = -7;
  fvcDLLVersion(&major, &minor, &patch);
  const int32_t cpu = FVC_HARDWARE_CPU, one = 1, two = 2, dev = 0;
  // Two threads are refused with an error and one is accepted; with the version call that makes
  // three messages.
  fvcSetHardware(&cpu, &two, &dev, &status);
  fvcSetHardware(&cpu, &one, &dev, &status);
  ASSERT_EQ(queued(), 3);
  ravlen_fvc::fvcprocessmessages();
  EXPECT_EQ(queued(), 0);
  const std::string expected =
      "FVC[0]: RAVLEN FVC library version " + std::to_string(major) + "." + std::to_string(minor) + "." +
      std::to_string(patch) +
      "\n"
      "FVC[0]: ERROR 3003: RAVLEN FVC currently only supports running on one CPU Thread\n"
      "FVC[0]: Hardware option = CPU, CPU Threads = 1\n";
  EXPECT_EQ(testutil::read_file(fvlog_mod::log_path()), expected);
}
