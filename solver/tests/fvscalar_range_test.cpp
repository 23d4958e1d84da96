// A scalar carried without sources stays within the range of its values: the second-order side
// values of a scalar (the reconstruction and the half-step predictor), the outflow limit of its
// second-order fluxes over whole steps, and the clearing of the scalars of nearly empty cells.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "solver/tests/fvmodel_fixture.hpp"

namespace {

using modeltest::ModelTest;

struct shape_case {
  const char* name;
  int32_t limiter;
  bool quads;
};
void PrintTo(const shape_case& c, std::ostream* os) { *os << c.name; }
const auto shape_cases =
    ::testing::Values(shape_case{"LcdQuadrilaterals", 1, true}, shape_case{"LcdTriangles", 1, false},
                      shape_case{"MlgQuadrilaterals", 2, true}, shape_case{"MlgTriangles", 2, false});
const auto shape_name = [](const auto& info) { return std::string(info.param.name); };

/// Pseudo-random numbers in [0, 1), the same on every platform.
struct lcg {
  uint32_t s;
  float operator()() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  }
};

class ScalarSides : public ModelTest, public ::testing::WithParamInterface<shape_case> {
 protected:
  /// A 9 x 7 basin of unit cells over a flat bed at -1 m under a wavy level (depths 0.55 to 1.45 m),
  /// a current that turns across it and a tracer of random values in [0, 1].
  void SetUp() override {
    ModelTest::SetUp();
    tracers(1);
    ctrl.spat_order = {2, 1};
    ctrl.limiter = {GetParam().limiter, 2};
    ASSERT_TRUE(build_rect(
        9, 7, [](double, double) { return -1.0f; }, 0.0f, GetParam().quads))
        << err();
    j = fvglobal_mod::jtra1;
    lcg rnd{11u};
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
      const float h = static_cast<float>(1.0 + 0.45 * std::sin(1.3 * x) * std::cos(0.9 * y));
      cell.U(1, c) = cell.dZ(c) = h;
      cell.U(2, c) = h * static_cast<float>(0.6 * std::cos(0.4 * y));
      cell.U(3, c) = h * static_cast<float>(0.4 * std::sin(0.5 * x));
      cell.U(j, c) = h * rnd();
    }
  }

  /// The largest excursion of a face's side concentrations (ULk, URk) beyond the range of its
  /// two cells, over the faces between two cells, and the largest such range.
  struct excursion {
    double worst = 0.0, range = 0.0;
  };
  /// With vertices, the range takes the concentrations at the face's two vertices too.
  excursion side_excursion(bool vertices = false) const {
    excursion e;
    for (int32_t f = 1; f <= face.NF3; ++f) {
      const int32_t l = face.cell(1, f), r = face.cell(2, f);
      if (l < 1 || r < 1 || l > cell.NC3 || r > cell.NC3) continue;
      const double cl = cell.U(j, l) / cell.U(1, l), cr = cell.U(j, r) / cell.U(1, r);
      double lo = std::min(cl, cr), hi = std::max(cl, cr);
      if (vertices) {
        for (const int32_t v : {face.vert(1, f), face.vert(2, f)}) {
          lo = std::min(lo, static_cast<double>(node.Uprim(j, v)));
          hi = std::max(hi, static_cast<double>(node.Uprim(j, v)));
        }
      }
      for (const double ck : {face.ULk(j, f) / face.ULk(1, f), face.URk(j, f) / face.URk(1, f)})
        e.worst = std::max({e.worst, ck - hi, lo - ck});
      e.range = std::max(e.range, hi - lo);
    }
    return e;
  }
  int32_t j = 0;
};

// The reconstruction's limiter holds the linear side value of the content h C within the range of
// the cell, each neighbour and the vertices of the face between them (to within a percent of the
// largest range); the side concentration must be held there too, and the scalar side limit then
// brings what the fluxes carry within the range of the face's two cells.  The content's linear side value divided by the side depth gave the side
// the concentration C + (h / hk) r . grad C, out of range wherever the side depth lies below the
// cell's (here by up to 3 % of the tracer's range; 16 % in a swirl over a bowl on triangles).
// The predictor's move comes on top; the side concentrations that the step's fluxes then carry are
// in range to rounding.
TEST_P(ScalarSides, StayWithinTheRangeOfTheTwoCellsOfTheirFace) {
  refresh();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // the limiter's ranges take the face's vertex values too (docs/solver.md, "Second-order
  // reconstruction"), so a reconstructed side may leave the two cells' range, not the vertices'
  const excursion reconstructed = side_excursion(true);
  EXPECT_LE(reconstructed.worst, 0.0101 * reconstructed.range) << "after the reconstruction";
  const float dt = 0.1f;
  fvcell_mod::predict_half_step(cell, face, fvcell_mod::step_rule{.cfl = 1.0f, .lo = dt, .hi = dt});
  fvface_mod::fvface_setuk(face, cell);
  fvface_mod::fvface_flux_internal_invisc(face, ctrl);
  fvface_mod::fvface_limit_scalar_sides(face, cell, dt);
  const excursion carried = side_excursion();
  EXPECT_LE(carried.worst, 1e-6) << "as the fluxes carry them";
  EXPECT_GT(carried.range, 0.5) << "the tracer must vary";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScalarSides, shape_cases, shape_name);

// A current u over a tilted level (flat bed) carries a linear concentration C(x) unchanged in
// shape: C(x, t) = C(x - u t).  Half a step on, a side at x holds C(x - u dt / 2) exactly, whatever
// the divergence of the discharge, which moves the side depth but not the concentration.  A change
// of the content h C over the predicted side depth left the concentration off by the divergence
// times its excursion from the cell's value (here by up to 5e-4, 7 % of the half step's change).
TEST_F(ModelTest, HalfStepPredictorCarriesALinearConcentrationHalfAStepUpstreamOverATiltedLevel) {
  tracers(1);
  ctrl.spat_order = {2, 1};
  ctrl.limiter = {1, 2};
  ASSERT_TRUE(build_rect(
      8, 6, [](double, double) { return -1.0f; }, 0.0f))
      << err();
  const int32_t j = fvglobal_mod::jtra1;
  const float u = 0.5f, v = -0.3f, dt = 0.4f;
  const auto conc = [](double x, double y) { return 2.0 + 0.1 * x + 0.04 * y; };
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
    const float h = static_cast<float>(1.0 + 0.08 * x + 0.05 * y);
    cell.U(1, c) = cell.dZ(c) = h;
    cell.U(2, c) = h * u;
    cell.U(3, c) = h * v;
    cell.U(j, c) = h * static_cast<float>(conc(x, y));
  }
  refresh();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  fvcell_mod::predict_half_step(cell, face, fvcell_mod::step_rule{.cfl = 1.0f, .lo = dt, .hi = dt});
  int sides = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
    if (x < 1.5 || x > 6.5 || y < 1.5 || y > 4.5) continue;  // interior cells: every neighbour present
    for (int32_t s = 1; s <= 4; ++s) {
      const double xs = x + cell.r(1, s, c) - 0.5 * u * dt, ys = y + cell.r(2, s, c) - 0.5 * v * dt;
      EXPECT_REL(cell.Uk(j, s, c) / cell.Uk(1, s, c), conc(xs, ys), 2e-6) << "cell " << c << " side " << s;
      ++sides;
    }
  }
  EXPECT_EQ(sides, 4 * 24);
}

class ScalarOutflow : public ModelTest, public ::testing::WithParamInterface<shape_case> {};

// A fast shallow current (Froude number about 0.9) carries a tracer whose values jump between
// cells; every cell must stay within the tracer's range over every step.  A cell sends its water
// out at its reconstructed side concentrations; where more than the water it keeps can balance
// leaves at concentrations off its own, what stays leaves the range (0.4 % over 1 here, on either
// side) unless those side concentrations are drawn towards the cell's own.
TEST_P(ScalarOutflow, KeepsEveryCellWithinTheRangeOfATracerInAFastShallowCurrent) {
  tracers(1);
  ctrl.spat_order = {2, 1};
  ctrl.limiter = {GetParam().limiter, 2};
  ASSERT_TRUE(build_rect(
      16, 8, [](double, double) { return -0.2f; }, 0.0f, GetParam().quads))
      << err();
  const int32_t j = fvglobal_mod::jtra1;
  lcg rnd{5u};
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double y = cell.ctrd(2, c);
    cell.U(2, c) = 0.2f * static_cast<float>(1.2 + 0.3 * std::sin(0.8 * y));
    cell.U(3, c) = 0.2f * 0.5f;
    cell.U(j, c) = 0.2f * (rnd() < 0.5f ? 0.0f : 1.0f);
  }
  const double mass0 = content(j);
  // Courant number (|u| + sqrt(g h)) dt / dx of 0.4, the stable one of the second order
  const float dt = 0.4f / (1.6f + std::sqrt(9.81f * 0.2f));
  double lo = 0.0, hi = 1.0;
#pragma omp parallel num_threads(2)
  {
    refresh();
    for (int s = 0; s < 40 && !fverror_mod::errstat; ++s) {
      step(dt);
#pragma omp single
      for (int32_t c = 1; c <= cell.NC2; ++c) {
        if (!(cell.U(1, c) > fvglobal_mod::hwet)) continue;
        const double C = cell.U(j, c) / cell.U(1, c);
        lo = std::min(lo, C);
        hi = std::max(hi, C);
      }
    }
  }
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_GE(lo, -1e-6);
  EXPECT_LE(hi, 1.0 + 1e-6);
  EXPECT_REL(content(j), mass0, 1e-5) << "the walls keep the tracer in";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScalarOutflow, shape_cases, shape_name);

// ZERO DRY MASS clears the scalars of a nearly empty cell that the step drained below the dry
// depth; a cell that the step wetted keeps the scalar its water brought.  Cleared, its first water
// would meet the flood as fresh water and dilute the scalar of every cell that a wetting front
// crosses (by 3 % in 1.3 mm of water on a beach).  CONSERVE DRY MASS clears nothing.
TEST_F(ModelTest, ZeroDryMassSparesTheScalarThatAWettingCellTakesIn) {
  tracers(1);
  for (const bool zero : {true, false}) {
    ctrl.zero_dry_mass = zero;
    ASSERT_TRUE(build_rect(2, 1, [](double, double) { return -1.0f; }, 0.0f)) << err();
    const int32_t j = fvglobal_mod::jtra1;
    const float dt = 1.0f;
    // cell 1 wets to 5e-6 m with water of concentration 10; cell 2 drains from 2e-5 to 8e-6 m
    const float h0[2] = {0.0f, 2e-5f}, dh[2] = {5e-6f, -1.2e-5f};
    for (int32_t c = 1; c <= 2; ++c) {
      cell.stat(c) = fv::ftrue;
      cell.U(1, c) = cell.dZ(c) = h0[c - 1];
      cell.U(j, c) = 10.0f * h0[c - 1];
      cell.dh(c) = dh[c - 1];
      cell.F(1, c) = -dh[c - 1] / dt;
      cell.F(j, c) = 10.0f * cell.F(1, c);
    }
    fvcell_mod::fvcell_timeint(cell, mesh, dt);
    EXPECT_REL(cell.U(j, 1) / cell.U(1, 1), 10.0, 1e-6) << "the wetting cell, zero " << zero;
    if (zero) {
      EXPECT_EQ(cell.U(j, 2), 0.0f) << "the drained cell";
    } else {
      EXPECT_REL(cell.U(j, 2) / cell.U(1, 2), 10.0, 1e-5) << "the drained cell";
    }
  }
}

}  // namespace
