// Drying of layered columns without mode splitting, where nothing but the column's own drying
// limit keeps a thin sheet from giving more water than it holds: a sheet that runs off a bank
// into deep water within one step gives what it has, the volume stays, and the run goes on.
#include <cmath>

#include "solver/tests/fv3d_fixture.hpp"

namespace {

using layeredtest::Layered;

TEST_F(Layered, AThinSheetRunningOffABankGivesNoMoreThanItHoldsInOneStep) {
  ctrl.mode_split = false;
  // the bank (bed 0) beside a slope down to -1 m; two sigma layers
  ASSERT_TRUE(build_layers(3, 1, 10.0, [](double x) { return x <= 10.0 ? 0.0 : -1.0; }, "0.5\n")) << err();
  fvglobal_mod::mode_split = false;
  start(0.005f, [](double, double) { return 0.0f; });
  // 5 mm of water on the bank running at 2 m/s towards the deep water: in a step of 6 s it would
  // carry 1.2 times its volume out
  const int32_t bank = cell.Zb(1) > cell.Zb(3) ? 1 : 3;
  const float h0 = cell.U(1, cell.idx3(bank));
  ASSERT_NEAR(h0, 0.005f, 1e-6f);
  for (int32_t j = cell.idx3(bank); j < cell.idx3(bank) + cell.NL(bank); ++j) {
    cell.U(2, j) = (bank == 1 ? 2.0f : -2.0f) * cell.U(1, j);
  }
  states();
  const auto volume = [&] {
    double v = 0.0;
    for (int32_t c = 1; c <= cell.NC2; ++c) v += cell.A(c) * cell.U(1, cell.idx3(c));
    return v;
  };
  const double v0 = volume();
  step(6.0f);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    EXPECT_GE(cell.U(1, cell.idx3(c)), 0.0f) << "column " << c;
  }
  EXPECT_LT(cell.U(1, cell.idx3(bank)), 0.1f * h0);  // the sheet has run off
  EXPECT_NEAR(volume(), v0, 1e-6 * v0);
}

}  // namespace
