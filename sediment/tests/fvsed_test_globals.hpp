// The physical constants every sediment test runs with, a clean error state, a relative
// comparison that prints what it compared, and a one-column host for the process models.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "sediment/fvsed_mod.hpp"

inline void set_sediment_test_globals() {
  fverror_mod::reset_for_tests();
  fvglobal_mod::g = 9.81f;
  fvglobal_mod::rho0 = 1000.0f;
  fvglobal_mod::kappa = 0.4f;
}

inline void expect_rel(float got, double want, double tol, const char* what) {
  EXPECT_NEAR(got, want, std::fabs(want) * tol + 1e-30) << what << ": computed " << got << ", expected " << want;
}

/// A one-column depth-averaged host: depth h, velocity (u, v), concentration of one fraction,
/// bed gradient and the five wave rows (height, period, direction, orbital velocity and period).
struct column {
  std::vector<int32_t> idx3{1}, nl{1};
  std::vector<float> h{1.0f}, u{0.5f}, v{0.0f}, conc{0.0f}, temp{20.0f}, sal{0.0f}, dz{1.0f}, grad{0.0f, 0.0f},
      wave{0, 0, 0, 0, 0};
  fvsed_mod::fvsed_cell cell() {
    fvsed_mod::fvsed_cell c;
    c.nc2 = c.nc3 = 1;
    c.nsed = 1;
    c.idx3 = {idx3.data(), 1};
    c.nl = {nl.data(), 1};
    c.h = {h.data(), 1};
    c.u = {u.data(), 1};
    c.v = {v.data(), 1};
    c.dz = {dz.data(), 1};
    c.conc = {conc.data(), 1, 1};
    c.temp = {temp.data(), 1};
    c.sal = {sal.data(), 1};
    c.gradzb = {grad.data(), 2, 1};
    c.wave = {wave.data(), 5, 1};
    return c;
  }
};
