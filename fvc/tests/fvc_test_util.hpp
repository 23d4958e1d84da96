// Shared set-up of the compute-library tests: a CPU-path library with empty message queues.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fvc/RAVLEN_FVC.h"
#include "fvc/RAVLEN_FVC_internal.hpp"

namespace fvctest {

/// Messages queued on the calling thread's row, trailing blanks removed.
inline std::vector<std::string> messages() {
  int32_t n = 0;
  fvcGetMessageCount(&n);
  std::vector<std::string> out;
  char text[FVC_MESSAGE_LEN];
  for (int32_t i = 1; i <= n; ++i) {
    fvcGetMessage(&i, text);
    std::string s(text, sizeof text);
    s.erase(s.find_last_not_of(' ') + 1);
    out.push_back(s);
  }
  return out;
}

inline int32_t setHardware(int32_t option, int32_t count, const std::vector<int32_t>& devices = {0}) {
  int32_t status = -7;
  fvcSetHardware(&option, &count, devices.data(), &status);
  return status;
}

/// Each case starts on the CPU path with an empty queue on row 0.
class CpuLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    fvc::hardwareOption_ = FVC_HARDWARE_CPU;
    fvcClearMessages();
  }
  void TearDown() override {
    fvc::hardwareOption_ = FVC_HARDWARE_CPU;
    fvcClearMessages();
  }
};

}  // namespace fvctest
