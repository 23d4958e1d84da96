// Shared set-up of the tests that compare the library's kernels with the host routines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fvc/RAVLEN_FVC.h"

namespace fvchost {

inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// The library on its CPU path with the model parameters the kernels under test read; the others 0.
inline void startCpuLibrary(float g, float hdry, float hwet, float thetaS) {
  int32_t option = FVC_HARDWARE_CPU, one = 1, device = 0, status = -1;
  fvcSetHardware(&option, &one, &device, &status);
  ASSERT_EQ(status, FVC_STATUS_OK);
  std::vector<int32_t> ints(8, 0);
  std::vector<float> reals(34, 0.0f);
  reals[0] = g;
  reals[4] = hdry;
  reals[5] = hwet;
  reals[9] = thetaS;
  float absentR = 0.0f;
  double absentD = 0.0;
  fvcSetParams(ints.data(), reals.data(), &absentR, &absentD, &status);
  ASSERT_EQ(status, FVC_STATUS_OK);
  fvcClearMessages();
}

}  // namespace fvchost
