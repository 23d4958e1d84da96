// One time step of depth-averaged cells: flux sums and the drying measure, the drying
// re-summation, the depth update and its overdraw error, the time integration with
// semi-implicit friction against its closed form, the wet/dry status and the primitive variables,
// and the independence of all of it from the number of threads.
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/cpu_lanes.hpp"
#include "fvc/include/fvcell_arith.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

constexpr float eps = 1.1920929e-7f;

/// n cells in a row, face f between cells f and f + 1 (f < n), face n between cell n and a ghost
/// n + 1 on its right: cell f is the left cell of face f.
class CellChain : public CellTest {
 protected:
  void make(int32_t n, int32_t nu = 3) {
    fvcell_mod::fvcell_construct(cell, {n, n}, {1, 1}, nu, 1, ctrl);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    for (int32_t c = 1; c <= n + 1; ++c) {
      cell.idx3(c) = c;
      cell.idx2(c) = c;
      cell.NL(c) = 1;
      cell.NV(c) = 4;
      cell.A(c) = 2.0f;
    }
    for (int32_t c = 1; c <= n; ++c) {
      // side 1: the face to the right; side 2: the face to the left (none for cell 1)
      cell.faces(1, c) = c;
      cell.Fsign(1, c) = 1.0f;
      cell.adj_cells(1, c) = c + 1;
      if (c > 1) {
        cell.faces(2, c) = c - 1;
        cell.Fsign(2, c) = -1.0f;
        cell.adj_cells(2, c) = c - 1;
      }
    }
    face.NF2 = face.NF3 = n;
    face.NU = nu;
    face.FL.allocate(nu, n);
    face.FR.allocate(nu, n);
    face.stat.allocate(n);
  }
  /// Face f carries q out of its left cell into its right one (and the scalars with it).
  void flux(int32_t f, float q) {
    for (int32_t v = 1; v <= face.NU; ++v) {
      face.FL(v, f) = q * static_cast<float>(v);
      face.FR(v, f) = -q * static_cast<float>(v);
    }
  }
};

TEST_F(CellChain, FluxTotalsSumTheSidesOverThePlanArea) {
  make(3);
  flux(1, 0.5f);
  flux(2, 0.25f);
  flux(3, -1.0f);
  fvcell_mod::fvcell_spaceint(cell, face, 1.0f);
  EXPECT_EQ(cell.F(1, 1), 0.5f / 2.0f);
  EXPECT_EQ(cell.F(1, 2), (0.25f + -0.5f) / 2.0f);
  EXPECT_EQ(cell.F(3, 2), (0.75f + -1.5f) / 2.0f);
  EXPECT_EQ(cell.F(2, 3), (-2.0f + -0.5f) / 2.0f);
}

TEST_F(CellChain, DryColumnWithoutFlowGetsNoFluxAndKeepsItsFractionOneThatReceivesWaterTakesPart) {
  make(3);
  for (int32_t c = 1; c <= 3; ++c) {
    cell.U(1, c) = cell.dZ(c) = 1.0f;
  }
  cell.stat(2) = cell.stat(3) = fv::ffalse;
  cell.rt(3) = 0.25f;
  cell.F(1, 3) = 9.0f;
  flux(1, 4.0f);  // cell 1 loses 4 m3/s of its 2 m3 into cell 2; no water passes cell 3
  EXPECT_TRUE(fvcell_mod::fvcell_spaceint(cell, face, 1.0f)) << "a drying cell: the drying limits must run";
  // Cell 3 takes no part: no flux total, the fraction of its last wet step.
  EXPECT_FALSE(fv::is_true(cell.stat(3)));
  EXPECT_EQ(cell.F(1, 3), 0.0f);
  EXPECT_EQ(cell.rt(3), 0.25f);
  // Cell 2, dry by its status, receives water (as a column past the front that the external
  // sub-steps of a mode split wetted): it takes part, so the water cell 1 gives is kept.
  EXPECT_TRUE(fv::is_true(cell.stat(2)));
  EXPECT_EQ(cell.F(1, 2), -4.0f / 2.0f);
  EXPECT_EQ(cell.rt(2), 1.0f);
  EXPECT_EQ(cell.rt(1), 0.5f);
  EXPECT_TRUE(fv::is_true(cell.adjust_F(1)));
  EXPECT_TRUE(fv::is_true(cell.adjust_F(2))) << "the receiver of a drying cell's water";
  EXPECT_FALSE(fv::is_true(cell.adjust_F(3)));
}

TEST_F(CellChain, BlocksOfEightGiveTheOneCellBitsWhateverTheirMixOfWetAndDryCells) {
  if (!fv::avx2_lanes()) GTEST_SKIP() << "the processor has no AVX2";
  // Three blocks of eight and a tail: wet cells beside dry cells that no side brings water (one
  // with momentum but no depth across its faces, one whose depth flux is -0), dry cells brought
  // water or giving it, a block all dry, and drained cells that flag their neighbours.
  constexpr int32_t n = 27;
  struct result {
    std::vector<float> F, rt;
    std::vector<int32_t> stat, adjust;
    bool low;
  };
  const auto run = [&](bool lanes, float idle_rt, bool drain) {
    make(n);
    for (int32_t c = 1; c <= n; ++c) {
      cell.U(1, c) = cell.dZ(c) = 1.0f;
      cell.rt(c) = idle_rt;
      cell.F(1, c) = 9.0f;
    }
    for (int32_t c : {2, 3, 5, 9, 10, 11, 12, 13, 14, 15, 16, 20, 22, 25}) cell.stat(c) = fv::ffalse;
    flux(1, 0.5f);   // into dry cell 2
    face.FL(2, 3) = 0.3f;  // momentum only between dry 3 and wet 4
    face.FR(2, 3) = -0.3f;
    flux(4, drain ? 2.5f : 0.5f);  // wet 4 drains more than it holds into dry 5
    face.FL(3, 10) = 0.7f;  // momentum only inside the dry block
    flux(17, 1.0f);
    face.FR(1, 19) = -0.0f;  // a depth flux of -0 beside dry 20
    face.FR(2, 19) = 0.1f;
    flux(21, 0.2f);   // into dry 22
    flux(24, -0.1f);  // dry 25 gives water to wet 24
    flux(26, drain ? 3.0f : 0.5f);
    fv::allow_avx2_lanes(lanes);
    result r;
    r.low = fvcell_mod::fvcell_spaceint(cell, face, 1.0f);
    fv::allow_avx2_lanes(true);
    for (int32_t c = 1; c <= n; ++c) {
      for (int32_t v = 1; v <= 3; ++v) r.F.push_back(cell.F(v, c));
      r.rt.push_back(cell.rt(c));
      r.stat.push_back(cell.stat(c));
      r.adjust.push_back(cell.adjust_F(c));
    }
    return r;
  };
  const auto bits = [](const std::vector<float>& v) {
    std::vector<uint32_t> b(v.size());
    std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
    return b;
  };
  for (const auto [idle_rt, drain] : {std::pair{1.0f, true}, {0.5f, true}, {1.0f, false}, {0.5f, false}}) {
    const result one = run(false, idle_rt, drain), eight = run(true, idle_rt, drain);
    EXPECT_EQ(bits(eight.F), bits(one.F)) << "kept measure " << idle_rt << ", drained " << drain;
    EXPECT_EQ(bits(eight.rt), bits(one.rt)) << "kept measure " << idle_rt << ", drained " << drain;
    EXPECT_EQ(eight.stat, one.stat) << "kept measure " << idle_rt << ", drained " << drain;
    EXPECT_EQ(eight.adjust, one.adjust) << "kept measure " << idle_rt << ", drained " << drain;
    EXPECT_EQ(eight.low, one.low) << "kept measure " << idle_rt << ", drained " << drain;
    // what the one-cell loop does, so that the comparison compares something
    EXPECT_TRUE(fv::is_true(one.stat[1]) && fv::is_true(one.stat[21]) && fv::is_true(one.stat[24]));
    EXPECT_FALSE(fv::is_true(one.stat[2]) || fv::is_true(one.stat[9]) || fv::is_true(one.stat[19]));
    EXPECT_EQ(one.F[3 * 2 + 1], 0.0f) << "a dry cell of momentum only sums nothing";
    EXPECT_EQ(one.rt[2], idle_rt);
    EXPECT_EQ(fv::is_true(one.adjust[4]), drain);
    EXPECT_EQ(one.low, drain || idle_rt < 1.0f);
  }
}

TEST_F(CellChain, OutflowOfExactlyTheVolumeIsSustainedAndALargerOneIsNot) {
  make(2);
  for (int32_t c = 1; c <= 2; ++c) cell.U(1, c) = cell.dZ(c) = 1.0f;
  flux(1, 2.0f);  // cell 1: volume 2, outflow 2 over dt = 1
  flux(2, 3.0f);  // cell 2: inflow 2, outflow 3 through the open boundary to the ghost
  fvcell_mod::fvcell_spaceint(cell, face, 1.0f);
  EXPECT_EQ(cell.rt(1), 1.0f);
  EXPECT_FALSE(fv::is_true(cell.adjust_F(1)));
  EXPECT_REL(cell.rt(2), 2.0 / 3.0, 1e-7);
  EXPECT_TRUE(fv::is_true(cell.adjust_F(2)));
  // The ghost receiving cell 2's water (index 3 > NC3) is never flagged; nothing is out of range.
  EXPECT_EQ(cell.adjust_F.size(), 2);
}

TEST_F(CellChain, TheDryingLimitsAreSkippedOnlyWhenNoCellsMeasureIsBelowTheThreshold) {
  make(3);
  for (int32_t c = 1; c <= 3; ++c) cell.U(1, c) = cell.dZ(c) = 1.0f;
  flux(1, 1.0f);  // every outflow sustained over the step
  flux(2, 2.0f);
  EXPECT_FALSE(fvcell_mod::fvcell_spaceint(cell, face, 1.0f));
  // A dry cell that no water reaches keeps the low measure of its last wet step, which the face
  // limit still reads.
  flux(2, 0.0f);
  cell.stat(3) = fv::ffalse;
  cell.rt(3) = 0.5f;
  EXPECT_TRUE(fvcell_mod::fvcell_spaceint(cell, face, 1.0f));
  cell.rt(3) = 1.0f;
  EXPECT_FALSE(fvcell_mod::fvcell_spaceint(cell, face, 1.0f));
  // Shared out among threads, every thread gets the team's answer.
  flux(2, 3.0f);  // cell 2 now drains more than it holds
  bool all = true;
  int32_t team = 0;
#pragma omp parallel num_threads(4) reduction(&& : all)
  {
    all = fvcell_mod::fvcell_spaceint(cell, face, 1.0f);
#pragma omp master
    team = omp_get_num_threads();
  }
  EXPECT_GT(team, 1);
  EXPECT_TRUE(all);
}

TEST_F(CellChain, CellWithoutOutflowSustainsTheStepUnlessItHoldsAlmostNothing) {
  make(2);
  cell.U(1, 1) = cell.dZ(1) = 1.0f;
  cell.U(1, 2) = cell.dZ(2) = 1e-9f;  // volume below eps * dt
  fvcell_mod::fvcell_spaceint(cell, face, 1.0f);
  EXPECT_EQ(cell.rt(1), 1.0f);
  EXPECT_LT(cell.rt(2), 1.0f);
}

TEST_F(CellChain, DryingResummationTouchesOnlyTheFlaggedCells) {
  make(3);
  flux(1, 1.0f);
  flux(2, 1.0f);
  fvcell_mod::fvcell_spaceint(cell, face, 1.0f);
  cell.adjust_F.fill(fv::ffalse);
  cell.adjust_F(2) = fv::ftrue;
  flux(1, 0.5f);  // as if the face adjustment had cut both faces
  flux(2, 0.5f);
  const float f1 = cell.F(1, 1);
  fvcell_mod::fvcell_drying_flux_adjust(cell, face);
  EXPECT_EQ(cell.F(1, 1), f1);
  EXPECT_EQ(cell.F(1, 2), (0.5f - 0.5f) / 2.0f);
  fvglobal_mod::transport_mode = true;
  cell.F(1, 2) = 7.0f;
  fvcell_mod::fvcell_drying_flux_adjust(cell, face);
  EXPECT_EQ(cell.F(1, 2), 7.0f);
  fvglobal_mod::transport_mode = false;
}

TEST_F(CellChain, DisabledHydrodynamicsChangeNothing) {
  make(2);
  flux(1, 1.0f);
  cell.F(1, 1) = 5.0f;
  fvglobal_mod::disable_hydros = true;
  fvcell_mod::fvcell_spaceint(cell, face, 1.0f);
  fvcell_mod::fvcell_timeint_depth(cell, 1.0f);
  fvcell_mod::fvcell_timeint(cell, mesh, 1.0f);
  fvglobal_mod::disable_hydros = false;
  EXPECT_EQ(cell.F(1, 1), 5.0f);
}

// Depth update ------------------------------------------------------------------------------------

TEST_F(CellChain, DepthUpdateAcceptsAnOutflowUpToTheDepthPlusTheToleranceAndFloorsTheNewDepth) {
  make(2);
  cell.U(1, 1) = 1.0f;
  cell.F(1, 1) = 1.0f + 1.1920929e-5f;  // dt * F = h + tolerance: accepted
  cell.U(1, 2) = 1.0f;
  cell.S(1, 2) = 0.25f;
  fvcell_mod::fvcell_timeint_depth(cell, 1.0f);
  EXPECT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(cell.dh(1), eps - 1.0f);  // the new depth is the floor, never below it
  EXPECT_EQ(cell.dh(2), 0.25f);
}

TEST_F(CellChain, DepthsCarryWhatTheirLastPlaceCannotHoldSoTheVolumeIsKept) {
  // Cell 1 gives 3/4 of a unit of its depth's last place (2^-21 m at 5 m) each step to cells 2
  // and 3, 3/8 each: to nearest, 1 would lose a whole unit a step and 2 and 3 gain nothing.
  make(3);
  const float unit = std::ldexp(1.0f, -21), dt = 1.0f;
  for (int32_t c = 1; c <= 3; ++c) cell.U(1, c) = 5.0f;
  cell.F(1, 1) = 0.75f * unit / dt;
  cell.F(1, 2) = cell.F(1, 3) = -0.375f * unit / dt;
  constexpr int steps = 1000;
  for (int k = 0; k < steps; ++k) {
    fvcell_mod::fvcell_timeint_depth(cell, dt);
    fvcell_mod::fvcell_timeint(cell, mesh, dt);
  }
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const double u = unit;
  EXPECT_NEAR(cell.U(1, 1), 5.0 - 0.75 * steps * u, 0.5 * u);
  EXPECT_NEAR(cell.U(1, 2), 5.0 + 0.375 * steps * u, 0.5 * u);
  EXPECT_NEAR(cell.U(1, 3), 5.0 + 0.375 * steps * u, 0.5 * u);
  EXPECT_NEAR(double(cell.U(1, 1)) + cell.U(1, 2) + cell.U(1, 3), 15.0, 1.5 * u);
}

TEST_F(CellChain, ForcedOverdrawNamesTheSmallestOffendingCellWhateverTheThreadCount) {
  fvglobal_mod::t = 5400.0;
  for (int threads : {1, 3, 8}) {
    fverror_mod::reset_for_tests();
    make(1000);
    for (int32_t c = 1; c <= 1000; ++c) cell.U(1, c) = 1.0f;
    cell.ctrd(1, 401) = 1025.5;
    cell.ctrd(2, 401) = 2015.25;
    cell.F(1, 712) = 3.0f;
    cell.F(1, 401) = 1.5f;
    cell.dh(401) = 0.125f;
#pragma omp parallel num_threads(threads)
    fvcell_mod::fvcell_timeint_depth(cell, 1.0f);
    EXPECT_EQ(fverror_mod::errstack(),
              "fvcell_timeint_depth:depth has gone negative at cell 401 (x = 1025.500, y = 2015.250) at t = "
              "1.500000 hrs")
        << threads << " threads";
    EXPECT_EQ(cell.dh(401), 0.125f);  // not written in that step
  }
  // A NaN or infinite flux fails the same test: the message says which it was.
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    fverror_mod::reset_for_tests();
    make(10);
    for (int32_t c = 1; c <= 10; ++c) cell.U(1, c) = 1.0f;
    cell.F(1, 7) = bad;
#pragma omp parallel num_threads(3)
    fvcell_mod::fvcell_timeint_depth(cell, 1.0f);
    EXPECT_EQ(fverror_mod::errstack().find(std::string("fvcell_timeint_depth:the water flux of cell 7 is ") +
                                           (std::isnan(bad) ? "NaN" : "infinite") + " (x = "),
              0u)
        << fverror_mod::errstack();
  }
  fvglobal_mod::t = 0.0;
}

TEST_F(CellChain, TransportModeUpdatesDepthsWithoutRaisingTheError) {
  make(1);
  cell.U(1, 1) = 1.0f;
  cell.F(1, 1) = 5.0f;
  fvglobal_mod::transport_mode = true;
  fvcell_mod::fvcell_timeint_depth(cell, 1.0f);
  fvglobal_mod::transport_mode = false;
  EXPECT_FALSE(fverror_mod::errstat);
}

// Time integration ---------------------------------------------------------------------------------

TEST_F(CellChain, BedFrictionDecaysMomentumAsItsClosedFormToSecondOrder) {
  // With F = S = 0 and the friction factor of each step's start, Sf = -c |q| as the log law gives
  // it at a fixed depth, the momentum decays as dq/dt = -c |q| q: |q(t)| = |q0| / (1 + c |q0| t),
  // its direction kept.  The error of the steps falls as dt squared.
  const float c = 0.01f, t_end = 80.0f;
  double err[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const float dt = k == 0 ? 2.0f : 1.0f;
    make(1);
    cell.U(1, 1) = 2.0f;
    cell.U(2, 1) = 0.8f;
    cell.U(3, 1) = -0.6f;
    for (int n = 1; n * dt <= t_end; ++n) {
      cell.Sf(1) = -c * std::hypot(cell.U(2, 1), cell.U(3, 1));
      cell.dh(1) = 0.0f;
      fvcell_mod::fvcell_timeint(cell, mesh, dt);
    }
    const double q = std::hypot(cell.U(2, 1), cell.U(3, 1)), exact = 1.0 / (1.0 + c * t_end);
    err[k] = q - exact;
    EXPECT_NEAR(q, exact, 1e-4) << "dt " << dt;
    EXPECT_NEAR(cell.U(3, 1) / cell.U(2, 1), -0.75, 1e-6);
    EXPECT_EQ(cell.U(1, 1), 2.0f);
    EXPECT_EQ(cell.dZ(1), 2.0f);
  }
  EXPECT_GT(std::fabs(err[0] / err[1]), 3.0) << err[0] << " at 2 s, " << err[1] << " at 1 s";
}

TEST_F(CellChain, TimeIntegrationOfShallowEmptiedAndScalarCells) {
  make(4, 5);
  const float hwet = fvglobal_mod::hwet;
  // 1: ends exactly at the film floor -> no momentum, scalars still integrated
  const float floor = fvcell_arith::film_momentum_share * hwet;
  cell.U(1, 1) = floor;
  cell.dh(1) = 0.0f;
  // 2: emptied -> the depth floor
  cell.U(1, 2) = 1.0f;
  cell.dh(2) = -2.0f;
  // 3: deep, no friction: explicit update of everything
  cell.U(1, 3) = 1.0f;
  // 4: dry (status false): untouched
  cell.stat(4) = fv::ffalse;
  cell.U(1, 4) = 3.0f;
  for (int32_t c = 1; c <= 4; ++c) {
    for (int32_t v = 2; v <= 5; ++v) {
      cell.U(v, c) = 1.0f;
      cell.F(v, c) = 0.25f;
      cell.S(v, c) = 0.125f;
    }
  }
  fvcell_mod::fvcell_timeint(cell, mesh, 2.0f);
  EXPECT_EQ(cell.U(1, 1), floor);
  EXPECT_EQ(cell.U(2, 1), 0.0f);
  EXPECT_EQ(cell.U(4, 1), 1.0f - 2.0f * (0.25f - 0.125f));
  EXPECT_EQ(cell.U(1, 2), eps);
  EXPECT_EQ(cell.U(2, 2), 0.0f);
  EXPECT_EQ(cell.U(4, 2), 0.0f);  // below the clearing threshold 1.1920929e-5: scalars cleared
  EXPECT_EQ(cell.U(2, 3), 1.0f - 2.0f * (0.25f - 0.125f));
  EXPECT_EQ(cell.U(5, 3), 0.75f);
  EXPECT_EQ(cell.U(1, 4), 3.0f);
  EXPECT_EQ(cell.U(2, 4), 1.0f);
}

// ZERO DRY MASS clears the scalars of a cell below the clearing depth max(0.01 hdry, 1.19e-5 m)
// and not above the dry depth that did not gain water in the step, dry cells included; a cell
// deeper than the dry depth (whose water still flows) and a cell the step filled keep theirs;
// CONSERVE DRY MASS clears nothing.
TEST_F(CellChain, ScalarClearingTakesTheDryCellsBelowTheClearingDepthThatDidNotFill) {
  struct row {
    float hdry, depth, dh;
    bool zero_dry_mass, cleared;
  };
  for (const row& r : {row{1e-5f, 9e-6f, -1e-6f, true, true}, row{1e-5f, 1.1e-5f, -1e-6f, true, false},
                       row{1e-5f, 1.3e-5f, -1e-6f, true, false}, row{0.01f, 9e-5f, 0.0f, true, true},
                       row{0.01f, 1.1e-4f, -1e-6f, true, false}, row{1e-5f, 9e-6f, 1e-6f, true, false},
                       row{0.01f, 9e-5f, 1e-7f, true, false}, row{1e-5f, 1e-6f, -1e-6f, false, false}}) {
    make(1, 4);
    fvglobal_mod::hdry = r.hdry;
    cell.zero_dry_mass = r.zero_dry_mass;
    cell.stat(1) = fv::ffalse;  // dry cells are tested too
    cell.U(1, 1) = r.depth;
    cell.dh(1) = r.dh;
    cell.U(4, 1) = 1.0f;
    fvcell_mod::fvcell_timeint(cell, mesh, 1.0f);
    EXPECT_EQ(cell.U(4, 1) == 0.0f, r.cleared) << "hdry " << r.hdry << " depth " << r.depth << " dh " << r.dh;
  }
}

// Status and primitive variables ---------------------------------------------------------------------

TEST_F(CellChain, WetDryStatusFromDepthFacesAndRain) {
  make(5);
  fvglobal_mod::hdry = 0.01f;
  // cell: depth, active, its faces wet, rain
  struct row {
    float h;
    bool active, faces_wet, rain, wet;
  };
  const row rows[] = {
      {0.02f, true, false, false, true},   // deep enough
      {0.01f, true, false, false, false},  // exactly hdry: not wet by depth
      {0.01f, true, true, false, true},    // a wet face lets water in
      {0.0f, true, false, true, true},     // rain
      {5.0f, false, true, true, false},    // inactive: always dry
  };
  fv::farray<float, 2> precip(2, 5);
  for (int32_t c = 1; c <= 5; ++c) {
    const row& r = rows[c - 1];
    cell.U(1, c) = r.h;
    cell.active(c) = fv::to_flogical(r.active);
    precip(1, c) = r.rain ? 1e-6f : eps;
  }
  for (int32_t f = 1; f <= 5; ++f) face.stat(f) = fv::ffalse;
  face.stat(3) = fv::ftrue;  // between cells 3 and 4
  cell.faces(2, 4) = 0;      // ... seen by cell 3 only
  cell.U(1, 6) = 0.0f;       // the ghost: dry, its face (5) dry
  cell.faces(1, 6) = 5;
  cell.NV(6) = 2;
  fvcell_mod::atmos_view atmos;
  atmos.precip = &precip;
  fvcell_mod::fvcell_cellstat(cell, face, atmos);
  for (int32_t c = 1; c <= 5; ++c) EXPECT_EQ(fv::is_true(cell.stat(c)), rows[c - 1].wet) << "cell " << c;
  EXPECT_FALSE(fv::is_true(cell.stat(6)));
  // Without rain the raining cell is dry again.
  fvcell_mod::fvcell_cellstat(cell, face, {});
  EXPECT_FALSE(fv::is_true(cell.stat(4)));
}

TEST_F(CellChain, PrimitiveVariablesOfWetColumnsGhostsIncluded) {
  make(3, 4);
  const float h0 = 1.1920929e-5f;
  const float depth[4] = {h0, std::nextafter(h0, 1.0f), 2.0f, 4.0f};
  for (int32_t c = 1; c <= 4; ++c) {
    cell.Zb(c) = -1.0f;
    cell.U(1, c) = depth[c - 1];
    for (int32_t v = 2; v <= 4; ++v) cell.U(v, c) = depth[c - 1] * 0.5f * static_cast<float>(v);
  }
  cell.stat(3) = fv::ffalse;
  cell.Uprim(1, 3) = 42.0f;
  fvcell_mod::fvcell_calc_uprim(cell);
  EXPECT_EQ(cell.Uprim(1, 1), -1.0f + h0);
  EXPECT_EQ(cell.Uprim(2, 1), 0.0f);  // at the threshold: no division
  EXPECT_EQ(cell.Uprim(2, 2), cell.U(2, 2) / cell.U(1, 2));
  EXPECT_EQ(cell.Uprim(1, 3), 42.0f);  // dry: kept
  EXPECT_EQ(cell.Uprim(4, 4), 2.0f);   // the ghost
}

TEST_F(CellChain, FirstOrderReconstructionOfADepthAveragedRecordDoesNothing) {
  make(1);
  fvcell_mod::fvcell_reconstruct(cell, face, fvnode_type::fvnode{});
  EXPECT_FALSE(fverror_mod::errstat);
}

// Thread-count independence ---------------------------------------------------------------------------

TEST_F(CellChain, AStepGivesTheSameBitsOnOneThreadAndOnMany) {
  const int32_t n = 2001;
  std::vector<float> reference;
  for (int threads : {1, 2, 5, 8}) {
    make(n, 4);
    uint32_t s = 12345u;
    const auto rnd = [&s] {
      s = s * 1664525u + 1013904223u;
      return static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (int32_t c = 1; c <= n + 1; ++c) {
      cell.A(c) = 0.25f;  // small cells, so that some drain within the long flux step
      cell.U(1, c) = cell.dZ(c) = 0.2f + rnd();
      cell.U(2, c) = rnd() - 0.5f;
      cell.U(3, c) = rnd() - 0.5f;
      cell.U(4, c) = rnd();
      if (c <= n) cell.Sf(c) = -0.01f * rnd();
    }
    for (int32_t f = 1; f <= n; ++f) flux(f, 0.1f * (rnd() - 0.5f));
#pragma omp parallel num_threads(threads)
    {
      fvcell_mod::fvcell_spaceint(cell, face, 2.0f);
      fvcell_mod::fvcell_drying_flux_adjust(cell, face);
      fvcell_mod::fvcell_timeint_depth(cell, 0.25f);
      fvcell_mod::fvcell_timeint(cell, mesh, 0.25f);
      fvcell_mod::fvcell_calc_uprim(cell);
      fvcell_mod::fvcell_cellstat(cell, face, {});
    }
    ASSERT_FALSE(fverror_mod::errstat) << err();
    std::vector<float> state(cell.U.begin(), cell.U.end());
    state.insert(state.end(), cell.Uprim.begin(), cell.Uprim.end());
    state.insert(state.end(), cell.rt.begin(), cell.rt.end());
    int32_t flagged = 0;
    for (int32_t i = 1; i <= n; ++i) flagged += fv::is_true(cell.adjust_F(i));
    EXPECT_GT(flagged, 0);  // the drying measure took part
    if (reference.empty()) {
      reference = state;
    } else {
      EXPECT_EQ(std::memcmp(state.data(), reference.data(), state.size() * sizeof(float)), 0)
          << threads << " threads";
    }
  }
}

// A sheet 5 mm deep on a 2 % slope under Manning's n 0.02 (drag c |q| q, c = g n^2 / h^(7/3))
// in steps of 4 s, the friction factor taken from each step's start as the sources take it:
// from a tenth of its balance discharge and from three times it, the sheet settles on the
// balance sqrt(g h S / c) and runs downhill throughout; with nothing driving it, friction slows
// it (stiff as it is, it stops it) without turning it round.  Taken at the start's speed, the
// step went to the balance of that speed and the discharge alternated between 3.3 and 0.3 of the
// balance, 2.1 and 0.5 after eight steps.
TEST(BedFriction, AThinSheetUnderStiffFrictionSettlesOnItsBalanceWithoutTurningRound) {
  const float g = 9.81f, h = 0.005f, slope = 0.02f, n = 0.02f, dt = 4.0f;
  const float c = g * n * n / std::pow(h, 7.0f / 3.0f), drive = g * h * slope;
  const float balance = std::sqrt(drive / c);
  for (const float start : {0.1f, 3.0f}) {
    // the slope along x, the sheet running obliquely down it
    float qx = 0.6f * start * balance, qy = 0.8f * start * balance;
    for (int k = 1; k <= 6; ++k) {
      const float sf = -c * std::hypot(qx, qy);
      fvcell_arith::momentum_pair_step(qx, qy, 0.0f, 0.0f, drive, 0.0f, sf, 0.5f, dt);
      EXPECT_GT(qx, 0.0f) << "step " << k << " from " << start;
      EXPECT_GE(qy, 0.0f) << "step " << k << " from " << start;
    }
    EXPECT_NEAR(std::hypot(qx, qy) / balance, 1.0f, 0.01f) << "from " << start << " of the balance";
    float q = start * balance, w = 0.0f;
    for (int k = 1; k <= 6; ++k) {
      const float before = q;
      fvcell_arith::momentum_pair_step(q, w, 0.0f, 0.0f, 0.0f, 0.0f, -c * q, 0.5f, dt);
      EXPECT_GE(q, 0.0f);
      EXPECT_LE(q, before);
    }
  }
}

}  // namespace
