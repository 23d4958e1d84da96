// The layered column solver of the library by hand: a deep column conserves its content under
// pure vertical diffusion, the deepest column it holds rows for is solved, a deeper one is left
// alone, and a vanishing pivot is reported on the standard output while the solve goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fvc/kernels.hpp"

namespace {

/// One column of n layers with nu = 4 (depth, momentum, one scalar), no horizontal fluxes,
/// sources or vertical advection, and the eddy diffusivity nu0 at every layer face.
struct quiet_column {
  int32_t n, nu = 4;
  std::vector<float> U, dZ, F, S, FiV, Nu, FvV;
  quiet_column(int32_t layers, float h, float nu0)
      : n(layers),
        U(static_cast<size_t>(4 * layers)),
        dZ(static_cast<size_t>(layers), h / static_cast<float>(layers)),
        F(U.size(), 0.0f),
        S(U.size(), 0.0f),
        FiV(static_cast<size_t>(4 * (layers + 1)), 0.0f),
        Nu(static_cast<size_t>(3 * (layers + 1)), nu0),
        FvV(Nu.size(), 0.0f) {
    for (int32_t k = 0; k < n; ++k) {
      U[4 * k] = h;
      U[4 * k + 3] = h * (k == 0 ? 10.0f : 1.0f);  // a surface layer ten times richer
    }
  }
  /// Column content of the scalar: sum of concentration times thickness.
  float content() const {
    float s = 0.0f;
    for (int32_t k = 0; k < n; ++k) s += U[4 * k + 3] / U[4 * k] * dZ[k];
    return s;
  }
  void solve(float dt) {
    fvc::cpu_timeint_3d(4, nu, n, 0.0f, dt, U[0], U[0], U.data(), dZ.data(), dZ.data(), F.data(), S.data(),
                        FiV.data(), Nu.data(), FvV.data());
  }
};

class ColumnSolver : public ::testing::Test {
 protected:
  void SetUp() override {
    fvc::hc_h3d = 0.5f;
    fvc::hc_hWet = 0.05f;
    fvc::hc_theta_S = 0.5f;
  }
};

TEST_F(ColumnSolver, DiffusionSpreadsTheSurfaceLayerAndKeepsTheColumnContent) {
  for (const int32_t n : {2, 7, 128}) {
    quiet_column col(n, 10.0f, 0.05f);
    const float before = col.content();
    col.solve(60.0f);
    EXPECT_NEAR(col.content(), before, 1e-4f * before) << n << " layers";
    EXPECT_LT(col.U[3], 10.0f * col.U[0]) << n << " layers: the surface layer gives";
    EXPECT_GT(col.U[4 * 1 + 3], col.U[0]) << n << " layers: the layer below takes";
  }
}

TEST_F(ColumnSolver, AColumnDeeperThanTheSolverHoldsIsLeftUnchanged) {
  const int32_t n = 129, nu = 4, nc2 = 1, idx3 = 1, stat = 1;
  quiet_column col(n, 10.0f, 0.05f);
  const std::vector<float> before = col.U;
  const float Sf = 0.0f, hNew = 10.0f;
  std::vector<float> carry(col.U.size(), 0.0f);
  fvc::cpu_cell_timeint_3d(col.U.data(), carry.data(), &n, &idx3, &stat, &Sf, col.dZ.data(), &hNew, col.dZ.data(),
                           col.F.data(), col.S.data(), col.FiV.data(), col.Nu.data(), col.FvV.data(), nu, nc2,
                           60.0f);
  EXPECT_EQ(col.U, before);
}

TEST_F(ColumnSolver, AVanishingPivotIsReportedAndTheSolveGoesOn) {
  // a negative diffusivity that cancels the surface row's diagonal: 1 - dt nu / (2 dz) dz = 0
  quiet_column col(3, 3.0f, 0.0f);
  const float dt = 1.0f;
  col.Nu[3 * 1 + 2] = -2.0f;  // the face below the surface layer, the scalar's diffusivity
  ::testing::internal::CaptureStdout();
  col.solve(dt);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Gotcha B = ", 0), 0u) << out;
  EXPECT_NE(out.find('\n'), std::string::npos) << out;
}

}  // namespace
