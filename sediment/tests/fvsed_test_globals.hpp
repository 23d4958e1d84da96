// The physical constants every sediment test runs with, and a clean error state.
#pragma once

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"

inline void set_sediment_test_globals() {
  fverror_mod::reset_for_tests();
  fvglobal_mod::g = 9.81f;
  fvglobal_mod::rho0 = 1000.0f;
  fvglobal_mod::kappa = 0.4f;
}
