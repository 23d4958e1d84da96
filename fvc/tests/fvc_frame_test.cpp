/*
 * Checks the frame around the kernels: message queues, hardware choice, parameters, launch
 * geometry, reductions, set-up and field registration. The tests drive the library through its
 * entry points, then read the queued messages and the global state, mainly row 0 of fvc::rows_.
 * That state outlives a single call, so each test relies on starting with an empty queue on the
 * CPU path and clears the queue before it counts the messages of a new step. Outputs are preset to
 * impossible values such as -7 or -1, which shows whether a call wrote them.
 */
#include <dlfcn.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "fvc/kernels.hpp"
#include "fvc_test_util.hpp"

using fvctest::CpuLibrary;
using fvctest::messages;
using fvctest::setHardware;

TEST_F(CpuLibrary, QueuedMessagesCarryTheirRowAndComeBackBlankPaddedWithoutTerminator) {
  fvc::addMessage(0, "twenty characters...");
  int32_t one = 1, two = 2;
  char text[FVC_MESSAGE_LEN + 1];
  text[FVC_MESSAGE_LEN] = 'X';  // sentinel: exactly 1024 characters are written
  // Message numbers start at 1 and are passed by address. The text with its prefix takes 28
  // characters, so 996 blanks must follow.
  fvcGetMessage(&one, text);
  const std::string expected = "FVC[0]: twenty characters...";
  EXPECT_EQ(std::string(text, expected.size()), expected);
  EXPECT_EQ(std::string(text + expected.size(), FVC_MESSAGE_LEN - expected.size()),
            std::string(FVC_MESSAGE_LEN - expected.size(), ' '));
  EXPECT_EQ(text[FVC_MESSAGE_LEN], 'X');
  // Numbers outside the queue, here 2 and 0, give a blank field and not an error.
  fvcGetMessage(&two, text);
  EXPECT_EQ(std::string(text, FVC_MESSAGE_LEN), std::string(FVC_MESSAGE_LEN, ' '));
  int32_t zero = 0;
  fvcGetMessage(&zero, text);
  EXPECT_EQ(std::string(text, FVC_MESSAGE_LEN), std::string(FVC_MESSAGE_LEN, ' '));
}

TEST(GrowList, GrowsByHalfBeforeItFillsSoItHoldsOneLessThanItsCapacity) {
  fvc::GrowList<int> list;
  std::vector<int> capacities;
  for (int i = 1; i <= 27; ++i) {
    ASSERT_TRUE(list.add(i));
    capacities.push_back(list.capacity());
  }
  // capacities[i] belongs to element i + 1. The add that would fill the list grows it first: the
  // eighth element takes 8 to 12, the twelfth 12 to 18, and the 27th 27 to 40, as half of 27 is
  // rounded down to 13.
  EXPECT_EQ(capacities[6], 8) << "seventh element";
  EXPECT_EQ(capacities[7], 12) << "eighth element";
  EXPECT_EQ(capacities[10], 12);
  EXPECT_EQ(capacities[11], 18) << "twelfth element";
  EXPECT_EQ(capacities[17], 27);
  EXPECT_EQ(capacities[26], 40);
  for (int i = 0; i < 27; ++i) EXPECT_EQ(list[i], i + 1);
  // After the insert at the front each value equals its index, so erasing index 5 moves the 6 into
  // its place. The 28 elements stay below 40, so the insert does not grow the list.
  ASSERT_TRUE(list.insert(0, 0));
  list.erase(5);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[5], 6);
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 40);
}

TEST_F(CpuLibrary, QueueOfManyMessagesKeepsTheirOrderAndClearingEmptiesIt) {
  for (int i = 1; i <= 30; ++i) fvc::addMessagef(0, "message %i", i);
  const auto m = messages();
  ASSERT_EQ(m.size(), 30u);
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(m[i - 1], "FVC[0]: message " + std::to_string(i));
  // Read before clearing, because clearing must drop the messages but keep the storage for reuse.
  const int capacity = fvc::rows_[0].messages_.capacity();
  fvcClearMessages();
  int32_t n = -1;
  fvcGetMessageCount(&n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(fvc::rows_[0].messages_.capacity(), capacity);
}

TEST_F(CpuLibrary, TextLongerThanTheMessageFieldIsCutToFitWithItsTerminator) {
  const std::string huge(5000, 'a');
  fvc::addMessagef(0, "%s", huge.c_str());
  const auto m = messages();
  ASSERT_EQ(m.size(), 1u);
  // The field has 1024 characters and one goes to the terminator. The prefix takes 8 of the
  // remaining 1023, so 1015 of the 5000 letters survive.
  EXPECT_EQ(m[0].size(), 1023u);
  EXPECT_EQ(m[0].substr(0, 9), "FVC[0]: a");
}

TEST_F(CpuLibrary, EachThreadHasItsOwnQueueAndThreadsBeyondTheRowTableAreRefused) {
  // Without this the runtime may start fewer than nine threads, and thread 8 would never run.
  omp_set_dynamic(0);
  std::vector<std::vector<std::string>> seen(9);
  std::vector<int32_t> status(9, 0);
#pragma omp parallel num_threads(9)
  {
    const int t = omp_get_thread_num();
    fvcClearMessages();
    int32_t nc = 4;
    status[t] = -7;
    fvcInitialiseGPU(&nc, &nc, &status[t]);  // CPU path: scratch arrays of the caller's row
    // addMessagef takes the row from its argument, so the thread beyond the table must not call
    // it.
    if (t < fvc::kMaxRows) fvc::addMessagef(t, "from thread %i", t);
#pragma omp barrier
    // The barrier above lets all threads queue their message before any reads, so a shared queue
    // would show up as more than one message.
    seen[t] = messages();
    // Each thread releases the scratch arrays of its own row, so this has to stay inside the
    // parallel region.
    fvcFinalise();
    fvcClearMessages();
  }
  for (int t = 0; t < fvc::kMaxRows; ++t) {
    ASSERT_EQ(seen[t].size(), 1u) << "thread " << t;
    EXPECT_EQ(seen[t][0], "FVC[" + std::to_string(t) + "]: from thread " + std::to_string(t));
    EXPECT_EQ(status[t], FVC_STATUS_OK);
  }
  // The refused thread has no queue to hold an error text, so the status is its only sign.
  EXPECT_TRUE(seen[8].empty());
  EXPECT_EQ(status[8], FVC_STATUS_OTHER) << "a ninth thread has no device row";
}

TEST_F(CpuLibrary, HardwareSelectionGivesTheStatusAndMessageOfEachCase) {
  struct Case {
    int32_t option, count, status;
    const char* message;
  };
  // Messages are compared whole, so a change of wording in the library has to be made here too. A
  // refused CPU setting queues the error alone, without the line naming the option.
  const Case cases[] = {
      {2, 1, 0, "FVC[0]: Hardware option = CPU, CPU Threads = 1"},
      {2, 2, 3003, "FVC[0]: ERROR 3003: RAVLEN FVC currently only supports running on one CPU Thread"},
      {2, 0, 3999, "FVC[0]: ERROR 3999: CPU Threads / GPUs must be > 0"},
      {3, 1, 3999, "FVC[0]: ERROR 3999: unkown hardware option = 3"},
  };
  for (const Case& c : cases) {
    fvcClearMessages();
    EXPECT_EQ(setHardware(c.option, c.count), c.status) << c.option << "/" << c.count;
    const auto m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], c.message);
    EXPECT_EQ(fvc::hardwareOption_, c.option) << "the option is stored before it is tested";
  }
}

TEST_F(CpuLibrary, AnUnknownHardwareOptionMakesEveryEntryPointIdle) {
  ASSERT_EQ(setHardware(3, 1), FVC_STATUS_OTHER);
  // The NaN is there so that fvcVectorHasNaNs would have something to report if it ran. The range
  // 1 to 3 is counted from 1 and includes both ends.
  float a[3] = {1.0f, std::nanf(""), 3.0f};
  const float v = 7.0f;
  const int32_t first = 1, last = 3;
  int32_t result = -5;
  fvcVectorSetR(a, &v, &first, &last);
  fvcVectorHasNaNs(a, &first, &last, &result);
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(result, -5) << "a reducing entry point leaves its output alone";
}

TEST_F(CpuLibrary, ParametersAreEchoedBecomeKernelConstantsAndAreIgnoredFromOtherThreads) {
  std::vector<int32_t> ints = {1, 0, 2, 3, 4, 0, 0, 1};
  std::vector<float> reals(34, 0.5f);
  reals[0] = 9.81f;      // g
  reals[4] = 0.01f;      // hDry
  reals[11] = -1.0e-4f;  // fcor
  const float absentR = 0.0f;
  const double absentD = 0.0;
  int32_t status = -7;
#pragma omp parallel num_threads(2)
  {
    if (omp_get_thread_num() == 1) fvcSetParams(ints.data(), reals.data(), &absentR, &absentD, &status);
  }
  EXPECT_EQ(status, -7) << "thread 1 changes nothing";
  fvcSetParams(ints.data(), reals.data(), &absentR, &absentD, &status);
  EXPECT_EQ(status, FVC_STATUS_OK);
  const auto m = messages();
  // One message per parameter: 8 integers and then 34 reals, so real number i is found at index 8
  // + i.
  ASSERT_EQ(m.size(), 42u);
  EXPECT_EQ(m[0], "FVC[0]: incl_mslp = 1");
  EXPECT_EQ(m[7], "FVC[0]: bot_drag_model = 1");
  EXPECT_EQ(m[8], "FVC[0]: g = 9.810000");
  EXPECT_EQ(m[8 + 11], "FVC[0]: fcor_ = -0.000100");
  EXPECT_EQ(m[41], "FVC[0]: alpha_bar = 0.500000");
  EXPECT_EQ(fvc::hc_hDry, 0.01f);
  EXPECT_EQ(fvc::hc_nSed, 3);
  // Derived when the parameters are set, so changing g alone would leave it stale.
  EXPECT_EQ(fvc::hc_sqrtg, std::sqrt(9.81f));
  // None of the inputs is 1000, so this constant is the library's own.
  EXPECT_EQ(fvc::hc_salmax, 1000.0f);
  // The address is kept, not the value, so the caller's variable has to stay alive as long as it
  // is used.
  EXPECT_EQ(fvc::fvcNullPtrR_, &absentR);
}

TEST_F(CpuLibrary, LaunchGeometrySpreadsBlocksOfSixtyFourOverANearSquareGrid) {
  struct Case {
    int64_t n;
    unsigned gx, gy;
  };
  // 1000 items make 16 blocks and a 4 by 4 grid. 10000 make 157 blocks, for which 13 by 12 is one
  // short, so the grid is 13 by 13. Zero items still give a grid of 1 by 1.
  const Case cases[] = {{0, 1, 1},   {1, 1, 1},    {64, 1, 1},      {65, 2, 1},
                        {129, 2, 2}, {1000, 4, 4}, {10000, 13, 13}, {100000, 40, 40}};
  for (const Case& c : cases) {
    unsigned gx = 0, gy = 0;
    fvc::calc2DLaunchParams(c.n, &gx, &gy);
    EXPECT_EQ(gx, c.gx) << "n = " << c.n;
    EXPECT_EQ(gy, c.gy) << "n = " << c.n;
    // The grid may be larger than needed but must never leave an item out; the 64-bit start keeps
    // the product from overflowing.
    EXPECT_GE(uint64_t{gx} * gy * 64, static_cast<uint64_t>(c.n));
  }
}

TEST_F(CpuLibrary, ReductionBlockFoldsToItsSmallestEntry) {
  // Entries that no item lowers keep the start value, so it has to lie above any real result. The
  // fold leaves the minimum in entry 0, wherever it was found.
  fvc::resetDataReductionBlocki(0, fvc::kReductionStart);
  fvc::rows_[0].h_dataReductionBlocki_[37] = 12;
  fvc::rows_[0].h_dataReductionBlocki_[5] = 40;
  fvc::minDataReductionBlocki(0);
  EXPECT_EQ(fvc::rows_[0].h_dataReductionBlocki_[0], 12);
  fvc::resetDataReductionBlocki(0, 1);
  // With all entries reset to 1 the sum equals the number of entries, 64.
  fvc::sumDataReductionBlocki(0);
  EXPECT_EQ(fvc::rows_[0].h_dataReductionBlocki_[0], 64);
}

TEST_F(CpuLibrary, WithoutADriverTheSurveyFindsNoDeviceAndTheGpuSettingFailsCleanly) {
  // The expected messages hold only where the driver library cannot be loaded, so the test is
  // skipped elsewhere.
  if (void* h = dlopen("libcuda.so", RTLD_LAZY)) {
    dlclose(h);
    GTEST_SKIP() << "a CUDA driver is installed on this machine";
  }
  int32_t count = -1;
  fvcCheckGPUs(&count);
  EXPECT_EQ(count, 0);
  auto m = messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0],
            "FVC[0]: Unable to load cuda libraries. Check that you have NVidia GPU driver installed.\n");

  fvcClearMessages();
  EXPECT_EQ(setHardware(1, 1), FVC_STATUS_HARDWARE);
  m = messages();
  // The GPU choice announces the option before it checks the device count, hence two messages here
  // against one for a refused CPU setting.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "FVC[0]: Hardware option = GPU");
  EXPECT_EQ(m[1], "FVC[0]: ERROR 3003: number devices requested, 1, exceeds nCudaDevices, 0.");

  // The option stays stored; initialising on it must fail through its status, not crash.
  fvcClearMessages();
  int32_t nc = 10, status = -7;
  fvcInitialiseGPU(&nc, &nc, &status);
  EXPECT_EQ(status, FVC_STATUS_DRIVER);
  m = messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "FVC[0]: ERROR 3002: Non-CUDA_SUCCESS code returned (0500)");
  EXPECT_EQ(m[1], "FVC[0]: Check that you have the correct NVIDIA driver installed");

  // Kernel entry points on that setting find no registered field and report it.
  fvcClearMessages();
  float a[4] = {};
  const float v = 1.0f;
  const int32_t first = 1, last = 4;
  fvcVectorSetR(a, &v, &first, &last);
  EXPECT_EQ(a[0], 0.0f);
  m = messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0],
            "FVC[0]: ERROR 3999: Field 0 supplied to fvcVectorSetR() on device[0] not registered "
            "*************************************************");

  // The CPU path stays usable.
  EXPECT_EQ(setHardware(2, 1), FVC_STATUS_OK);
  fvcVectorSetR(a, &v, &first, &last);
  EXPECT_EQ(a[3], 1.0f);
}

TEST_F(CpuLibrary, InitialiseAndFinaliseOnTheCpuPathOwnTheScratchArrays) {
  int32_t nc2 = 5, nc3 = 20, status = -7;
  fvcInitialiseGPU(&nc2, &nc3, &status);
  EXPECT_EQ(status, FVC_STATUS_OK);
  EXPECT_NE(fvc::rows_[0].h_hNew_, nullptr);
  EXPECT_NE(fvc::rows_[0].h_dZNew_, nullptr);
  fvcPreRun(&status);
  EXPECT_EQ(status, FVC_STATUS_OK);
  fvcFinalise();
  // Finalise also resets the pointers, so a released row can be told from one in use.
  EXPECT_EQ(fvc::rows_[0].h_hNew_, nullptr);
  EXPECT_EQ(fvc::rows_[0].h_dZNew_, nullptr);
  EXPECT_TRUE(messages().empty());
}

TEST_F(CpuLibrary, RegistrationOnTheCpuPathLeavesTheStatusAsGiven) {
  float a[4];
  const uint64_t bytes = sizeof a;
  // On the CPU path registration does not write the status, so callers must set it before the
  // call.
  int32_t status = 5;
  fvcRegisterFieldR("cell%U", a, &bytes, &status);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(fvc::rows_[0].fields.count(), 0);
  // With no field registered, push and pull do nothing and stay silent on the CPU path, while the
  // GPU path reports an unregistered field.
  fvcPushFieldR(a);
  fvcPullAll();
  EXPECT_TRUE(messages().empty());
}

TEST_F(CpuLibrary, VersionIsReportedWithABanner) {
  int32_t major = -1, minor = -1, patch = -1;
  fvcDLLVersion(&major, &minor, &patch);
  EXPECT_GE(major, 0);
  const auto m = messages();
  ASSERT_EQ(m.size(), 1u);
  // The banner is built from the returned numbers, so a new version needs no change here.
  EXPECT_EQ(m[0], "FVC[0]: RAVLEN FVC library version " + std::to_string(major) + "." +
                      std::to_string(minor) + "." + std::to_string(patch));
}
