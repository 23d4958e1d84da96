// Second-order horizontal reconstruction: the directional limiter on worked cases, both schemes
// reproducing a linear field exactly and flattening an extremum, the column tests (wet depth, a
// bed above a neighbour's level, depth contrast), a side without a face, and the cells' bed
// gradient.
#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <omp.h>

#include "solver/fvcell_bedslope.hpp"
#include "solver/fvface_grad_detail.hpp"
#include "solver/fvflux_avx2.hpp"
#include "solver/fvsource_mod.hpp"
#include "solver/tests/fvmodel_fixture.hpp"

namespace {

using modeltest::ModelTest;
using pair = std::array<float, 2>;

pair limited(pair g, float u0, std::vector<float> ub, std::vector<pair> r) {
  fvcell_mod::limit(g, u0, ub, r, static_cast<int32_t>(ub.size()));
  return g;
}

TEST(Limiter, ScalesOnlyTheComponentAlongTheOffendingSideAndTheWholeGradientBeforeASignChange) {
  // within range: unchanged
  EXPECT_EQ(limited({0.5f, 0.3f}, 0.0f, {1.0f, -1.0f}, {{1, 0}, {-1, 0}}), (pair{0.5f, 0.3f}));
  // side +x would read 2 against a bound of 1: the x part is cut to 0.99 of the range, y kept
  const pair a = limited({2.0f, 1.0f}, 0.0f, {1.0f}, {{1, 0}});
  EXPECT_FLOAT_EQ(a[0], 0.99f);
  EXPECT_EQ(a[1], 1.0f);
  // along the diagonal the correction would turn the x component round: g scaled as a whole
  const pair b = limited({0.1f, 1.0f}, 0.0f, {0.5f}, {{1, 1}});
  const float phi = 0.99f * 0.5f / 1.1f;
  EXPECT_FLOAT_EQ(b[0], phi * 0.1f);
  EXPECT_FLOAT_EQ(b[1], phi * 1.0f);
  // no sides: nothing to limit against
  EXPECT_EQ(limited({3.0f, 4.0f}, 0.0f, {}, {}), (pair{3.0f, 4.0f}));
}

TEST(Limiter, LeavesEverySideWithinItsRangeUpToOnePercentOfTheLargest) {
  // random quadrilateral stencils: the property that makes the scheme bounded
  uint32_t s = 7u;
  const auto rnd = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
  };
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<float> ub(4);
    std::vector<pair> r(4);
    for (int j = 0; j < 4; ++j) {
      ub[j] = rnd();
      r[j] = {rnd(), rnd()};
    }
    const pair g = limited({8.0f * rnd(), 8.0f * rnd()}, 0.0f, ub, r);
    float m = 0.0f;
    for (int j = 0; j < 4; ++j) m = std::max(m, std::fabs(ub[j]));
    for (int j = 0; j < 4; ++j) {
      const float w = g[0] * r[j][0] + g[1] * r[j][1];
      EXPECT_LE(w, std::max(0.0f, ub[j]) + 0.0101f * m) << trial << " side " << j;
      EXPECT_GE(w, std::min(0.0f, ub[j]) - 0.0101f * m) << trial << " side " << j;
    }
  }
}

class Reconstruction : public ModelTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  /// A 6 x 6 grid of unit squares, 2 m deep over a flat bed, with one tracer.
  void SetUp() override {
    ModelTest::SetUp();
    tracers(1);
    ctrl.spat_order = {2, 1};
    ctrl.limiter = {GetParam(), 2};
    ASSERT_TRUE(build_rect(
        6, 6, [](double, double) { return -2.0f; }, 0.0f))
        << err();
    j = fvglobal_mod::jtra1;
  }
  /// The interior cell with its lower-left corner at (2, 2).
  int32_t centre() const {
    for (int32_t c = 1; c <= cell.NC2; ++c)
      if (std::fabs(cell.ctrd(1, c) - 2.5) < 1e-9 && std::fabs(cell.ctrd(2, c) - 2.5) < 1e-9) return c;
    return 0;
  }
  void concentration(const std::function<double(double, double)>& f) {
    for (int32_t c = 1; c <= cell.NC2; ++c)
      cell.U(j, c) = cell.U(1, c) * static_cast<float>(f(cell.ctrd(1, c), cell.ctrd(2, c)));
  }
  int32_t j = 0;
};

TEST_P(Reconstruction, ReproducesALinearFieldExactlyAtTheSidesOfAnInteriorCell) {
  concentration([](double x, double y) { return 1.0 + 0.1 * x - 0.05 * y; });
  refresh();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const int32_t c = centre();
  ASSERT_NE(c, 0);
  for (int32_t s = 1; s <= 4; ++s) {
    const double xs = 2.5 + cell.r(1, s, c), ys = 2.5 + cell.r(2, s, c);
    EXPECT_REL(cell.Uk(j, s, c), 2.0 * (1.0 + 0.1 * xs - 0.05 * ys), 1e-6) << "side " << s;
    EXPECT_EQ(cell.Uk(1, s, c), 2.0f) << "still water: the depth is not reconstructed";
  }
  EXPECT_REL(cell.gradU(1, j, c), 2.0 * 0.1, 1e-5);
  EXPECT_REL(cell.gradU(2, j, c), 2.0 * -0.05, 1e-5);
  // the faces take these values as their second-order states
  for (int32_t s = 1; s <= 4; ++s) {
    const int32_t f = cell.faces(s, c);
    const auto& side = cell.Fsign(s, c) > 0 ? face.ULk : face.URk;
    EXPECT_EQ(side(j, f), cell.Uk(j, s, c));
  }
}

// On triangles whose diagonals alternate a third of the faces' midpoints lie outside the range of
// the two centroids they join; bounded by the two cells alone, the limiter cut a linear field
// there and second order gained almost nothing on such meshes (and much of any Delaunay mesh).
class LinearFieldOnAlternatingDiagonals : public ModelTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LinearFieldOnAlternatingDiagonals, PassesTheLimiterUnchangedAtEverySideOfTheInteriorCells) {
  tracers(1);
  ctrl.spat_order = {2, 1};
  ctrl.limiter = {GetParam(), 2};
  // 8 x 8 unit squares, each cut along the diagonal that alternates from square to square
  constexpr int n = 8;
  std::vector<meshtest::node> nodes;
  std::vector<meshtest::elem> elems;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) nodes.push_back({y * (n + 1) + x + 1, double(x), double(y), 0.0});
  int32_t id = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int32_t a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      if ((x + y) % 2 == 0) {
        elems.push_back({++id, {a, b, c}});
        elems.push_back({++id, {a, c, d}});
      } else {
        elems.push_back({++id, {a, b, d}});
        elems.push_back({++id, {b, c, d}});
      }
    }
  }
  ASSERT_TRUE(build_mesh(meshtest::make_2dm(nodes, elems), [](double, double) { return -2.0f; }, 0.0f)) << err();
  // a tilted level over the flat bed, a uniform current above the triangles' slow-water ramp
  // (Froude number 0.12) and a linear concentration
  const auto level = [](double x, double y) { return 0.01 * x - 0.005 * y; };
  const auto conc = [](double x, double y) { return 1.0 + 0.1 * x - 0.05 * y; };
  const double u = 0.5, v = -0.2;
  const int32_t j = fvglobal_mod::jtra1;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c), h = 2.0 + level(x, y);
    cell.U(1, c) = cell.dZ(c) = static_cast<float>(h);
    cell.U(2, c) = static_cast<float>(h * u);
    cell.U(3, c) = static_cast<float>(h * v);
    cell.U(j, c) = static_cast<float>(h * conc(x, y));
  }
  refresh();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  int checked = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
    // cells whose vertices all lie inside the mesh: their vertex values are weighted means of
    // cells on every side
    if (x < 1.0 || x > n - 1.0 || y < 1.0 || y > n - 1.0) continue;
    if (GetParam() == 1) {
      // LCD: the side-weighted sum of face gradients whose centre jumps cross these faces
      // obliquely is itself not exact (by a few per cent), but the limiter leaves it as it is
      double gx = 0.0, gy = 0.0;
      for (int32_t s = 1; s <= 3; ++s) {
        const pair fg = fvface_detail::primitive_gradient(face, node, 1, cell.faces(s, c));
        gx += cell.grad_wts(s, c) * fg[0];
        gy += cell.grad_wts(s, c) * fg[1];
      }
      const double a = fvglobal_mod::alphar[0], tol = 1e-6 * std::hypot(gx, gy);
      EXPECT_NEAR(cell.gradU(1, 1, c), a * gx, tol) << "level gradient x, cell " << c;
      EXPECT_NEAR(cell.gradU(2, 1, c), a * gy, tol) << "level gradient y, cell " << c;
      EXPECT_NEAR(gx, 0.01, 0.05 * 0.01) << "cell " << c;
      checked += 3;
      continue;
    }
    // MLG: the steepest of the face gradients, limited on their own, is the field's own
    for (int32_t s = 1; s <= 3; ++s) {
      const double xs = x + cell.r(1, s, c), ys = y + cell.r(2, s, c), hs = 2.0 + level(xs, ys);
      EXPECT_REL(cell.Uk(1, s, c), hs, 2e-6) << "depth, cell " << c << " side " << s;
      EXPECT_REL(cell.Uk(2, s, c), hs * u, 2e-5) << "x momentum, cell " << c << " side " << s;
      EXPECT_REL(cell.Uk(3, s, c), hs * v, 2e-5) << "y momentum, cell " << c << " side " << s;
      EXPECT_REL(cell.Uk(j, s, c), hs * conc(xs, ys), 2e-5) << "scalar, cell " << c << " side " << s;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 3 * 2 * (n - 2) * (n - 2));
}

INSTANTIATE_TEST_SUITE_P(Limiters, LinearFieldOnAlternatingDiagonals, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? std::string("LCD") : std::string("MLG"); });

TEST_P(Reconstruction, FlattensAnExtremumAndStaysFirstOrderInShallowOrPerchedColumns) {
  concentration(
      [](double x, double y) { return (std::fabs(x - 2.5) < 0.1 && std::fabs(y - 2.5) < 0.1) ? 5.0 : 1.0; });
  const int32_t c = centre();
  // a shallow column and one whose bed stands above its neighbour's level
  const int32_t shallow = c + 2, perched = c - 2;
  cell.U(1, shallow) = std::nextafter(fvglobal_mod::hwet, 0.0f);
  cell.U(j, shallow) = 0.0f;
  cell.Zb(perched) = 0.5f;
  cell.U(1, perched) = 0.02f;  // wet, but its bed stands above its neighbours' level 0
  fvface_mod::fvface_update_bathy(face, cell, mesh);
  refresh();
  for (const int32_t k : {c, shallow, perched}) {
    for (int32_t s = 1; s <= 4; ++s) {
      EXPECT_EQ(cell.Uk(j, s, k), cell.U(j, k)) << k << " side " << s;
      EXPECT_EQ(cell.Uk(1, s, k), cell.U(1, k)) << k << " side " << s;
    }
    for (int32_t m = 1; m <= cell.NU; ++m) EXPECT_EQ(cell.gradU(1, m, k), 0.0f) << k;
  }
}

TEST_P(Reconstruction, ADepthContrastTurnsOffTheLevelAndMomentumGradientsButNotTheScalars) {
  concentration([](double x, double) { return 1.0 + 0.1 * x; });
  const int32_t c = centre();
  for (int32_t k = 1; k <= cell.NC2; ++k) cell.U(2, k) = 0.1f * static_cast<float>(cell.ctrd(1, k));
  // the neighbour on the right as deep as hN; the centre is 2 m deep
  const int32_t deep = c + 1;
  const auto neighbour = [&](float hN) {
    cell.Zb(deep) = -hN;
    cell.U(1, deep) = hN;
    cell.U(j, deep) = hN * 1.35f;
    cell.U(2, deep) = hN * 0.35f;
    fvface_mod::fvface_update_bathy(face, cell, mesh);
    refresh();
  };
  neighbour(7.0f);  // 0.5 |h - hN| = 2.5 > min(h, hN) = 2: contrast
  EXPECT_EQ(cell.gradU(1, 1, c), 0.0f);
  EXPECT_EQ(cell.gradU(1, 2, c), 0.0f);
  EXPECT_NE(cell.gradU(1, j, c), 0.0f);
  neighbour(6.0f);  // 0.5 |h - hN| = 2, not below 2: the momentum is reconstructed
  EXPECT_NE(cell.gradU(1, 2, c), 0.0f);
}

TEST_P(Reconstruction, ASideWithoutAFaceTakesNoPartInTheBoundsOrTheGradient) {
  concentration([](double x, double y) { return 1.0 + 0.1 * x - 0.05 * y; });
  const int32_t c = centre();
  refresh();
  const float w = cell.grad_wts(2, c);
  cell.faces(2, c) = 0;
  fvcell_mod::fvcell_reconstruct(cell, face, node);
  // LCD sums the other three face gradients (each exact for a linear field); MLG picks one of them
  const double scale = GetParam() == 1 ? 1.0 - w : 1.0;
  EXPECT_REL(cell.gradU(1, j, c), 2.0 * 0.1 * scale, 1e-5);
  EXPECT_REL(cell.gradU(2, j, c), 2.0 * -0.05 * scale, 1e-5);
  for (int32_t s = 1; s <= 4; ++s) EXPECT_TRUE(std::isfinite(cell.Uk(j, s, c)));
}

// A uniform current above critical (Froude number 1.15 to 1.7) over a sloping bed under a tilted
// level: every interior side must see the current's velocity, so its momentum is the side depth
// times that velocity.  A momentum reconstructed from the gradient of h u carries the bed slope,
// which the side depth (following the level) does not: the sides towards the rising bed saw the
// current slowed by about grad(zb) . r / h, 3 to 5 % here.  (Slow flow leans to that gradient.)
class UniformCurrent : public ModelTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(UniformCurrent, AtCriticalReachesEverySideOfASlopingBedAsSideDepthTimesItsVelocity) {
  ctrl.spat_order = {2, 1};
  ctrl.limiter = {GetParam(), 2};
  // the bed rises by 0.05 and 0.025 per metre, the level falls by 0.002 and 0.001
  ASSERT_TRUE(build_rect(
      8, 6, [](double x, double y) { return static_cast<float>(-1.0 + 0.05 * x + 0.025 * y); }, 0.0f))
      << err();
  const float u = 3.0f, v = -2.0f;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
    const float h = static_cast<float>(-0.002 * x - 0.001 * y) - cell.Zb(c);
    cell.U(1, c) = cell.dZ(c) = h;
    cell.U(2, c) = h * u;
    cell.U(3, c) = h * v;
  }
  refresh();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  int sides = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
    if (x < 1.5 || x > 6.5 || y < 1.5 || y > 4.5) continue;  // interior cells: vertices and faces all shared
    for (int32_t s = 1; s <= 4; ++s) {
      const float hk = cell.Uk(1, s, c);
      EXPECT_NE(hk, cell.U(1, c)) << "the level is reconstructed";
      EXPECT_REL(cell.Uk(2, s, c) / hk, u, 2e-6) << "cell " << c << " side " << s;
      EXPECT_REL(cell.Uk(3, s, c) / hk, v, 2e-6) << "cell " << c << " side " << s;
      ++sides;
    }
  }
  EXPECT_EQ(sides, 4 * 24);
}

// The half-step predictor moves the side values of a moving flow by the in-cell equations, but a
// uniform concentration must stay uniform at every side (the scalar moves with the depth) and
// still water over the sloping bed must not move at all.
TEST_P(UniformCurrent, HalfStepPredictorKeepsAUniformConcentrationAndStillWaterStill) {
  tracers(1);
  ctrl.spat_order = {2, 1};
  ctrl.limiter = {GetParam(), 2};
  ASSERT_TRUE(build_rect(
      8, 6, [](double x, double y) { return static_cast<float>(-2.0 + 0.1 * x + 0.05 * y); }, 0.0f))
      << err();
  const int32_t j = fvglobal_mod::jtra1;
  const fvcell_mod::step_rule fixed{.cfl = 1.0f, .lo = 0.5f, .hi = 0.5f};
  for (const bool moving : {true, false}) {
    const float u = moving ? 0.3f : 0.0f, v = moving ? -0.2f : 0.0f;
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
      const float h = static_cast<float>(moving ? -0.002 * x - 0.001 * y : 0.0) - cell.Zb(c);
      cell.U(1, c) = cell.dZ(c) = h;
      cell.U(2, c) = h * u;
      cell.U(3, c) = h * v;
      cell.U(j, c) = 3.0f * h;
    }
    refresh();
    ASSERT_FALSE(fverror_mod::errstat) << err();
    const fv::farray<float, 3> before = cell.Uk;
    fvcell_mod::predict_half_step(cell, face, fixed);
    int moved = 0;
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      for (int32_t s = 1; s <= 4; ++s) {
        if (!moving) {
          for (int32_t k = 1; k <= cell.NU; ++k) EXPECT_EQ(cell.Uk(k, s, c), before(k, s, c)) << c << " " << s;
          continue;
        }
        if (cell.Uk(1, s, c) != before(1, s, c)) ++moved;
        EXPECT_REL(cell.Uk(j, s, c) / cell.Uk(1, s, c), 3.0, 2e-6) << "cell " << c << " side " << s;
      }
    }
    if (moving) {
      EXPECT_GT(moved, 4 * 24) << "the current over the tilted level moves the side depths";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Limiters, UniformCurrent, ::testing::Values(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "Lcd" : "Mlg"); });

INSTANTIATE_TEST_SUITE_P(Limiters, Reconstruction, ::testing::Values(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "Lcd" : "Mlg"); });

/// A moving water body on a slope: the wet cells keep their depth, the dry ones below x = top take
/// a thin sheet h0 + dh y deep; everything runs down the slope at u0 + 0.05 x and across it at
/// 0.1 y - 0.2.
void sheet_on_slope(fvcell_type::fvcell& cell, double top, double h0, double dh, double u0) {
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
    const float h = cell.U(1, c) > 0.0f ? cell.U(1, c) : (x < top ? static_cast<float>(h0 + dh * y) : 0.0f);
    cell.U(1, c) = cell.dZ(c) = h;
    cell.U(2, c) = h * static_cast<float>(u0 + 0.05 * x);
    cell.U(3, c) = h * static_cast<float>(0.1 * y - 0.2);
  }
}

// The half step takes the bed friction of the state it starts from, and the next step's sources
// take it again from the same state: they reuse what the half step kept, which must be their own
// bits, and nothing of it where the state has changed since.  A thin sheet on a steep slope with
// dry cells at its top, on squares and on triangles, both friction laws.
class KeptFriction : public ModelTest, public ::testing::WithParamInterface<std::pair<bool, int32_t>> {};

TEST_P(KeptFriction, IsTheSourcesOwnBitsAndIsNotTakenForAChangedState) {
  const auto [quads, law] = GetParam();
  ctrl.spat_order = {2, 1};
  ctrl.incl_bed_fric = true;
  ctrl.bot_drag_mod = law;
  ctrl.global_bottom_roughness = law == 1 ? 0.03f : 0.05f;
  ASSERT_TRUE(build_rect(
      10, 4, [](double x, double) { return static_cast<float>(1.0 - 0.1 * x); }, 0.3f, quads))
      << err();
  sheet_on_slope(cell, 7.5, 0.002, 1e-4, 0.8);
  const auto drag = [&](fv::farray<float>& sf, fv::farray<float>& ut, const fv::farray<float, 2>* memo) {
    sf.allocate(cell.NC2);
    ut.allocate(cell.NC2);
    if (law == 1)
      fvsource_mod::bot_drag_mann(sf, ut, cell.U, cell.bot_rough, cell.NC2, cell.idx3, cell.NL, cell.dZ, memo);
    else
      fvsource_mod::bot_drag_ks(sf, ut, cell.U, cell.bot_rough, cell.NC2, cell.idx3, cell.NL, cell.dZ, memo);
  };
  const auto expect_same = [&](const char* what) {
    fv::farray<float> sf0, ut0, sf1, ut1;
    drag(sf0, ut0, nullptr);
    drag(sf1, ut1, &cell.drag_memo);
    int rough = 0;
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      EXPECT_EQ(std::bit_cast<uint32_t>(sf1(c)), std::bit_cast<uint32_t>(sf0(c))) << what << " cell " << c;
      EXPECT_EQ(std::bit_cast<uint32_t>(ut1(c)), std::bit_cast<uint32_t>(ut0(c))) << what << " cell " << c;
      if (sf0(c) < 0.0f) ++rough;
    }
    EXPECT_GT(rough, cell.NC2 / 2) << what;
  };
  // (Manning's law keeps a memo only where the half step takes it column by column)
  fvflux_mod::fvflux_avx2_allow(law != 1);
#pragma omp parallel num_threads(3)
  {
    refresh();
    fvcell_mod::predict_half_step(cell, face, fvcell_mod::step_rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f});
  }
  fvflux_mod::fvflux_avx2_allow(true);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_TRUE(cell.drag_memo.allocated());
  expect_same("unchanged state");
  // each part of the state a column's friction depends on, changed in one column after the half
  cell.U(1, 3) *= 1.5f;
  cell.U(2, 12) = -cell.U(2, 12);
  cell.U(3, 21) += 0.01f;
  cell.dZ(30) *= 0.5f;
  expect_same("changed state");
  // and the roughness, as a run changes it (the sediment's bed roughness)
  const std::vector<float> ks(static_cast<size_t>(cell.NC2), law == 1 ? 0.05f : 0.1f);
  fvcell_mod::fvcell_update_bot_rough(cell, ks);
  expect_same("changed roughness");
}

INSTANTIATE_TEST_SUITE_P(Shapes, KeptFriction,
                         ::testing::Values(std::pair{true, 1}, std::pair{false, 1}, std::pair{true, 2},
                                           std::pair{false, 2}),
                         [](const auto& info) {
                           return std::string(info.param.first ? "Quads" : "Triangles") +
                                  (info.param.second == 1 ? "Manning" : "Ks");
                         });

/// The bits of an array's values, in its order.
template <class Array>
std::vector<uint32_t> bits(const Array& a) {
  std::vector<uint32_t> v(static_cast<size_t>(a.size()));
  std::memcpy(v.data(), a.data(), v.size() * 4);
  return v;
}

// The bed-slope pass and the half step taken column by column in one pass must give the bits of
// the two passes one after the other: each column's side beds before its friction and half step.
// A rough slope with a pool at its foot, a thin sheet above it and dry cells at its top (sheet,
// perched, capped, stepped and deep columns), a dimpled bed, squares and triangles, both limiters.
class SheetSlope : public ModelTest {
 protected:
  int across = 12;  ///< the slope's columns across [cells]
  /// The rough dimpled slope, second order (or the order given), Manning's friction, with its sheet.
  bool build_sheet_slope(bool quads, int32_t limiter, int32_t order = 2) {
    ctrl.spat_order = {order, 1};
    ctrl.limiter = {limiter, 2};
    ctrl.mode_split = false;
    ctrl.incl_bed_fric = true;
    ctrl.bot_drag_mod = 1;
    ctrl.global_bottom_roughness = 0.03f;
    if (!build_rect(
            across, 5,
            [](double x, double y) { return static_cast<float>(1.0 - 0.1 * x + 0.03 * std::sin(2.0 * x) * std::cos(y)); },
            0.25f, quads))
      return false;
    sheet_on_slope(cell, 8.5, 0.003, 2e-4, 0.6);
    return true;
  }
  /// The refresh of the state as the time loop takes it at second order (every thread).
  void refresh_second_order(const fvcell_mod::step_rule& rule) {
    fvcell_mod::fvcell_calc_uprim(cell);
    fvnode_mod::fvnode_setu(node, fvnode_mod::cell_fields_of(cell));
    const bool ahead = fvface_mod::fvface_setu_gradu(face, cell, node, true);
    if (fvcell_mod::reconstruct_half_step(cell, face, node, rule, true)) {
      const fvcell_mod::bed_face_steps steps(cell, face);
      fvface_mod::fvface_setuk_stat(face, cell, &steps, ahead);
    } else {
      fvface_mod::fvface_setuk_stat(face, cell, nullptr, ahead);
    }
    fvcell_mod::fvcell_cellstat(cell, face, {});
  }
  /// The step's sources, fluxes and their sums over each column's faces, with the drying limits
  /// (every thread).
  void fluxes_and_sums(float dt) {
    fvcell_mod::fvcell_reset_source(cell);
    fvface_mod::fvface_flux_internal_invisc(face, ctrl);
    fvcell_mod::fvcell_source(cell, ctrl, dt);
    fvface_mod::fvface_flux_total(face);
#pragma omp barrier
    if (fvcell_mod::fvcell_spaceint(cell, face, dt)) {
      fvface_mod::fvface_drying_flux_adjust(face, cell, dt);
      fvcell_mod::fvcell_drying_flux_adjust(cell, face);
    }
  }
};

/// The dimpled bed of SheetSlope as the mesh's vertex elevations, each cell's bed the mean of its
/// vertices' as a mesh file gives them, under water 1 to 2.2 m deep moving at 0.6 to 1.2 m/s with
/// a uniform energy head (its level 2 m less the velocity head, as a steady flow over the bed):
/// the columns take the vertex elevations at their sides (deep, moving water) and, at the
/// dimples' kinks and crests, their levels' gradients from their heads.
void deep_over_mesh_beds(fvcell_type::fvcell& cell, const fvface_type::fvface& face, fvnode_type::fvnode& node) {
  for (int32_t v = 1; v <= node.NV2; ++v) {
    const double x = node.coord(1, v), y = node.coord(2, v);
    node.Zmesh(v) = static_cast<float>(1.0 - 0.1 * x + 0.03 * std::sin(2.0 * x) * std::cos(y));
  }
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const int32_t n = std::min(cell.NV(c), 4);
    double sum = 0.0;
    for (int32_t j = 1; j <= n; ++j) {
      const int32_t f = cell.faces(j, c);
      sum += static_cast<double>(node.Zmesh(face.vert(1, f))) + node.Zmesh(face.vert(2, f));
    }
    cell.Zb(c) = static_cast<float>(sum / (2.0 * n));
    const double u = 0.6 + 0.05 * cell.ctrd(1, c), v = 0.1 * cell.ctrd(2, c) - 0.2;
    const float h = static_cast<float>(2.0 - (u * u + v * v) / (2.0 * fvglobal_mod::g)) - cell.Zb(c);
    cell.U(1, c) = cell.dZ(c) = h;
    cell.U(2, c) = h * static_cast<float>(u);
    cell.U(3, c) = h * static_cast<float>(v);
  }
  fvnode_mod::fvnode_update_bathy(node, fvnode_mod::cell_fields_of(cell));
}

class SidesInOnePass : public SheetSlope, public ::testing::WithParamInterface<std::pair<bool, int32_t>> {};

TEST_P(SidesInOnePass, GiveTheBitsOfTheTwoPasses) {
  const auto [quads, limiter] = GetParam();
  ASSERT_TRUE(build_sheet_slope(quads, limiter)) << err();
  ASSERT_TRUE(fvcell_mod::bed_slope_applies(cell));
  const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f};
  std::vector<std::vector<uint32_t>> two, one;
  for (const bool fused : {false, true}) {
    cell.bed_zb.fill(std::nanf(""));  // both set the side beds afresh
#pragma omp parallel num_threads(3)
    {
      refresh();
      if (fused) {
        fvcell_mod::bed_sides_half_step(cell, face, node, rule);
      } else {
        fvcell_mod::bed_slope_sides(cell, face, node);
        fvcell_mod::predict_half_step(cell, face, rule);
      }
    }
    ASSERT_FALSE(fverror_mod::errstat) << err();
    (fused ? one : two) = {bits(cell.Uk),      bits(cell.bed_off), bits(cell.bed_grad), bits(cell.bed_capped),
                           bits(cell.drag_memo), bits(face.dZbk),  bits(face.bedk)};
  }
  const char* names[] = {"Uk", "bed_off", "bed_grad", "bed_capped", "drag_memo", "dZbk", "bedk"};
  for (size_t a = 0; a < two.size(); ++a) EXPECT_EQ(one[a], two[a]) << names[a];
  // the fixture reaches the pass's cases: side beds lowered, columns held, the half step moving
  int capped = 0, lowered = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    if (fv::is_true(cell.bed_capped(c))) ++capped;
    for (int32_t j = 1; j <= 4; ++j) lowered += cell.bed_off(j, c) != 0.0f;
  }
  EXPECT_GT(capped, 0);
  EXPECT_GT(lowered, cell.NC2 / 2);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SidesInOnePass,
                         ::testing::Values(std::pair{true, 1}, std::pair{false, 1}, std::pair{true, 2},
                                           std::pair{false, 2}),
                         [](const auto& info) {
                           return std::string(info.param.first ? "Quads" : "Triangles") +
                                  (info.param.second == 1 ? "Lcd" : "Mlg");
                         });

// A reservoir drawn down below a thin column on its rim, at first order: the drawn-down water
// is a sheet in part (its level falls with its bed towards the dam), and its side towards the rim
// takes that share of its bed's rise, while the rim's column, beside water more than four times
// deeper, keeps its own bed.  Where one side of a face keeps its bed, the other side's offset
// must not turn the face's fall round: the water falls from the higher column to the lower.
// Raised above the rim column's level (the Malpasset reservoir's rim, 0.2 m), the reservoir's
// side stood 0.11 m above the column here, and the flux's step source, the reservoir running
// away from the rim, pulled the column into it faster than its fall allows.
class DrawnDownRim : public ModelTest {};

TEST_F(DrawnDownRim, AnOffsetSideKeepsTheFallOfTheLevelsBesideAColumnThatKeepsItsBed) {
  for (const bool quads : {true, false}) {
    ctrl.spat_order = {1, 1};
    ctrl.mode_split = false;
    ctrl.incl_bed_fric = true;
    ctrl.bot_drag_mod = 1;
    ctrl.global_bottom_roughness = 0.033f;
    // by columns 40 m wide: the rim, the bank of the reservoir 5 m below it, its floor
    const float beds[] = {99.63f, 94.6f, 89.0f, 88.0f, 87.0f},
                levels[] = {99.78f, 99.7f, 99.0f, 98.8f, 98.7f};
    const auto column = [](double x) { return std::min(static_cast<int>(x / 40.0), 4); };
    ASSERT_TRUE(build_rect(
        5, 3, [&](double x, double) { return beds[column(x)]; }, 99.0f, quads, 40.0))
        << err();
    for (int32_t c = 1; c <= cell.NC2; ++c)
      cell.U(1, c) = cell.dZ(c) = levels[column(cell.ctrd(1, c))] - cell.Zb(c);
#pragma omp parallel num_threads(2)
    {
      refresh();
      fvcell_mod::bed_slope_sides(cell, face, node);
    }
    ASSERT_FALSE(fverror_mod::errstat) << err();
    ASSERT_TRUE(face.bed_sides) << "some column is a sheet";
    int rim = 0, offset = 0;
    for (int32_t f = 1; f <= face.NF2; ++f) {
      const int32_t a = face.cell(1, f), b = face.cell(2, f);
      if (a < 1 || a > cell.NC2 || b < 1 || b > cell.NC2) continue;
      offset += face.bedk(1, f) != 0.0f || face.bedk(2, f) != 0.0f;
      if (face.bedk(1, f) != 0.0f && face.bedk(2, f) != 0.0f) continue;
      const float fall = (cell.Zb(b) + cell.U(1, b)) - (cell.Zb(a) + cell.U(1, a));
      const float sides =
          (cell.Zb(b) + face.bedk(2, f) + face.UR(1, f)) - (cell.Zb(a) + face.bedk(1, f) + face.UL(1, f));
      rim += column(cell.ctrd(1, a)) + column(cell.ctrd(1, b)) == 1;
      EXPECT_FALSE(fall < 0.0f ? sides > 0.0f : (fall > 0.0f && sides < 0.0f))
          << (quads ? "quads" : "triangles") << ", face " << f << ": levels " << fall << " apart, sides "
          << sides;
    }
    EXPECT_GT(rim, 0);
    EXPECT_GT(offset, 0) << "the reservoir's sheet takes side beds";
  }
}

// The primitive states of the columns, eight at a time, must give the one-column bits: the level
// and the speeds of wet columns, none for columns thinner than the wet depth (dry ones among
// them), and the rows of the columns whose status is false kept, ghosts included, on squares and
// triangles.
TEST_F(SheetSlope, PrimitiveStatesInLanesGiveTheOneColumnBits) {
  for (const bool quads : {true, false}) {
    ASSERT_TRUE(build_sheet_slope(quads, 1, 1)) << err();
    const int32_t n = cell.NC2 + cell.NG2;
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      if (c % 7 == 0) cell.U(1, c) = 1e-6f;            // thinner than the wet depth
      if (c % 11 == 0) cell.U(1, c) = 0.0f;            // dry
      cell.stat(c) = c % 5 == 0 ? fv::ffalse : fv::ftrue;  // not taking part
    }
    std::vector<std::vector<uint32_t>> lanes, one;
    for (const bool allow : {true, false}) {
      fvflux_mod::fvflux_avx2_allow(allow);
      cell.Uprim.fill(-7.0f);
#pragma omp parallel num_threads(3)
      fvcell_mod::fvcell_calc_uprim(cell);
      (allow ? lanes : one) = {bits(cell.Uprim)};
    }
    fvflux_mod::fvflux_avx2_allow(true);
    EXPECT_EQ(lanes, one) << (quads ? "quads" : "triangles");
    int kept = 0, still = 0;
    for (int32_t c = 1; c <= n; ++c) {
      kept += cell.Uprim(1, c) == -7.0f;
      still += fv::is_true(cell.stat(c)) && cell.U(1, c) < 1e-5f && cell.Uprim(2, c) == 0.0f;
    }
    EXPECT_GE(kept, cell.NC2 / 5);
    EXPECT_GT(still, 0);
  }
}

// At first order the face pass of the cells' states sets the status itself (eight faces at a time
// and one at a time), and the status pass runs again only where the sheets moved the faces'
// depths after it: the status the refresh leaves must be the status pass's of the final depths,
// with the sheets (Manning's friction) and without (no friction), lanes or not, from a status
// of another step.
TEST_F(SheetSlope, FirstOrderRefreshLeavesTheStatusOfTheFinalDepths) {
  for (const bool quads : {true, false}) {
    for (const bool friction : {true, false}) {
      ASSERT_TRUE(build_sheet_slope(quads, 1, 1)) << err();
      fvglobal_mod::incl_bed_fric = friction;
      face.bed_sides = false;  // (a run of its own)
      ASSERT_FALSE(face.ULp.allocated());
      // dry ground in the sheet's upper corner
      for (int32_t c = 1; c <= cell.NC2; ++c) {
        if (cell.ctrd(1, c) < 4.0 && cell.ctrd(2, c) > 3.0) cell.U(1, c) = cell.U(2, c) = cell.U(3, c) = 0.0f;
      }
      const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f};
      for (const bool lanes : {true, false}) {
        SCOPED_TRACE(std::string(quads ? "quads" : "triangles") + (friction ? ", sheets" : ", no friction") +
                     (lanes ? ", lanes" : ""));
        fvflux_mod::fvflux_avx2_allow(lanes);
        for (int32_t f = 1; f <= face.NF3; ++f) face.stat(f) = f % 3 == 0 ? fvface_type::ltrue : fvface_type::lfalse;
#pragma omp parallel num_threads(3)
        {
          fvcell_mod::fvcell_calc_uprim(cell);
          fvnode_mod::fvnode_setu(node, fvnode_mod::cell_fields_of(cell));
          const bool ahead = fvface_mod::fvface_setu_gradu(face, cell, node, true);
          const bool s = fvcell_mod::reconstruct_half_step(cell, face, node, rule, true);
          fvface_mod::fvface_setuk_stat(face, cell, nullptr, ahead);
#pragma omp single
          EXPECT_FALSE(s);
        }
        fvflux_mod::fvflux_avx2_allow(true);
        ASSERT_FALSE(fverror_mod::errstat) << err();
        EXPECT_EQ(face.bed_sides, friction);
        const std::vector<uint32_t> left = bits(face.stat);
#pragma omp parallel num_threads(3)
        fvface_mod::fvface_facestat(face);
        EXPECT_EQ(left, bits(face.stat));
        int wet = 0;
        for (int32_t f = 1; f <= face.NF3; ++f) wet += fv::is_true(face.stat(f));
        EXPECT_GT(wet, face.NF3 / 4);
        EXPECT_LT(wet, face.NF3);
      }
    }
  }
}

// The first-order face pass finds the predictor's Courant bound from the states it sets (eight
// faces at a time, the faces the lanes leave at the walls and the chunks' last ones one at a
// time, then the team's minimum): every thread must hold the bits of the least bound over every
// face of the states it stored, wherever the least sits (the fixture's own, a wall face, the last
// face, a face inside a block), with the waves and without, with the lanes and without, on the
// sheet slope (dry, thin and deep faces) of squares and triangles.
TEST_F(SheetSlope, FacePassFindsThePredictorsCourantBound) {
  const float eps = fvcell_mod::predictor_eps;
  for (const bool quads : {true, false}) {
    ASSERT_TRUE(build_sheet_slope(quads, 1)) << err();
    const int32_t nf = face.NF3;
    const auto own = [&](int32_t f, bool waves) {
      float best = 9999.0f;
      fvface_mod::courant_face(best, face.n.ptr(1, f), face.UL.ptr(1, f), face.UR.ptr(1, f), face.CFL_dx(f),
                               fvglobal_mod::hdry, fvglobal_mod::g, waves, eps);
      return best;
    };
    // the states once, to find the wet faces to make the shortest
    fvcell_mod::fvcell_calc_uprim(cell);
    fvface_mod::fvface_setu(face, cell);
    int32_t wall = 0, inner = 0;
    for (int32_t f = 1; f <= nf; ++f) {
      const bool walled = face.cell(1, f) == 0 || face.cell(2, f) == 0;
      if (own(f, true) == 9999.0f) continue;
      if (walled && wall == 0) wall = f;
      if (!walled && (f - 1) % 8 == 3 && f + 8 <= nf) inner = f;
    }
    ASSERT_GT(wall, 0);
    ASSERT_GT(inner, 0);
    for (const int32_t at : {0, wall, nf, inner}) {
      const float len = at > 0 ? face.CFL_dx(at) : 0.0f;
      if (at > 0) face.CFL_dx(at) = 1e-3f * len;
      for (const bool lanes : {true, false}) {
        for (const bool waves : {true, false}) {
          fvflux_mod::fvflux_avx2_allow(lanes);
          std::vector<fvface_mod::courant_ask> found(3);
#pragma omp parallel num_threads(3)
          {
            fvcell_mod::fvcell_calc_uprim(cell);
            fvnode_mod::fvnode_setu(node, fvnode_mod::cell_fields_of(cell));
            fvface_mod::courant_ask ask{.waves = waves, .eps = eps};
            fvface_mod::fvface_setu_gradu(face, cell, node, true, &ask);
            found[static_cast<size_t>(omp_get_thread_num())] = ask;
          }
          fvflux_mod::fvflux_avx2_allow(true);
          ASSERT_FALSE(fverror_mod::errstat) << err();
          float least = 9999.0f;
          for (int32_t f = 1; f <= nf; ++f) least = std::min(least, own(f, waves));
          // (without the waves a wall face has no speed: the normal speeds of its sides cancel)
          if (at > 0 && own(at, waves) < 9999.0f) {
            EXPECT_EQ(least, own(at, waves)) << "the least at face " << at;
          }
          for (const fvface_mod::courant_ask& a : found) {
            EXPECT_TRUE(a.found);
            EXPECT_EQ(std::bit_cast<uint32_t>(a.shortest), std::bit_cast<uint32_t>(least))
                << (quads ? "quads" : "triangles") << ", least at face " << at << (lanes ? ", lanes" : "")
                << (waves ? ", waves" : "") << ": " << a.shortest << " " << least;
          }
        }
      }
      if (at > 0) face.CFL_dx(at) = len;
    }
  }
}

// The reconstruction, the bed-slope pass and the half step taken block by block in one pass
// (reconstruct_half_step, in the same registers where eight columns allow) must give the bits of
// the reconstruction followed by the other two: on the fixture of SidesInOnePass (every kind of
// column, blocks that the eight-column paths take in part) and on the same slope under deep
// swirling water (whole blocks of plain columns).
class ReconstructionInOnePass : public SheetSlope,
                                public ::testing::WithParamInterface<std::tuple<bool, int32_t, int>> {
 protected:
  /// The slope under its water: 0 a sheet on the slope, 1 deep, 2 deep and moving over the
  /// mesh's own vertex elevations, which differ from their cells' means and kink the bed.
  bool build_water(bool quads, int32_t limiter, int water) {
    if (!build_sheet_slope(quads, limiter)) return false;
    if (water == 2) {
      deep_over_mesh_beds(cell, face, node);
    } else if (water == 1) {
      for (int32_t c = 1; c <= cell.NC2; ++c) {
        const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
        const float h = static_cast<float>(1.5 + 0.05 * std::sin(1.7 * x + y)) - cell.Zb(c);
        cell.U(1, c) = cell.dZ(c) = h;
        cell.U(2, c) = h * static_cast<float>(0.5 + 0.3 * std::sin(0.9 * y + 0.4 * x));
        cell.U(3, c) = h * static_cast<float>(0.3 * std::cos(1.1 * x) - 0.1 * y);
      }
    }
    return true;
  }
  /// The one pass from the state as it stands, with the lanes or one column at a time: its side
  /// values, gradients, side offsets and slope gradients.  between() runs in a single section
  /// after the vertex values are set.
  template <class Between>
  std::vector<std::vector<uint32_t>> one_pass(bool allow, const fvcell_mod::step_rule& rule, const Between& between) {
    fvflux_mod::fvflux_avx2_allow(allow);
    cell.bed_zb.fill(std::nanf(""));
    face.dZbk.fill(std::nanf(""));
    face.bed_sides = false;
#pragma omp parallel num_threads(3)
    {
      fvcell_mod::fvcell_calc_uprim(cell);
      fvnode_mod::fvnode_setu(node, fvnode_mod::cell_fields_of(cell));
#pragma omp single
      between();
      fvface_mod::fvface_setu_gradu(face, cell, node);
      fvcell_mod::reconstruct_half_step(cell, face, node, rule);
    }
    fvflux_mod::fvflux_avx2_allow(true);
    return {bits(cell.Uk), bits(cell.gradU), bits(cell.bed_off), bits(cell.bed_grad)};
  }
};

TEST_P(ReconstructionInOnePass, GivesTheBitsOfThePassesInTurn) {
  const auto [quads, limiter, water] = GetParam();
  const bool deep = water > 0;
  ASSERT_TRUE(build_water(quads, limiter, water)) << err();
  const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f};
  if (!deep) {
    // the foot of the slope dried out: its faces turn dry, but for those of an open boundary
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      if (cell.ctrd(1, c) > 10.5) cell.U(1, c) = cell.U(2, c) = cell.U(3, c) = cell.dZ(c) = 0.0f;
    }
    for (int32_t f = 1; f <= face.NF3; ++f) {
      const int32_t c = std::max(face.cell(1, f), face.cell(2, f));
      if ((face.cell(1, f) == 0 || face.cell(2, f) == 0) && c <= cell.NC2 && cell.ctrd(2, c) < 1.0)
        face.bcstat(f) = fvface_type::ltrue;
    }
  }
  // in turn; in one pass; in one pass with the faces' side beds and steps in the second-order
  // states' pass; and so with the status found by the first-order pass (as the step takes them)
  std::vector<std::vector<uint32_t>> turns, one, faced, ahead;
  for (const int pass : {0, 1, 2, 3}) {
    cell.bed_zb.fill(std::nanf(""));  // all set the side beds afresh
    face.dZbk.fill(std::nanf(""));    // and the faces' steps
    face.stat.fill(fvface_type::ltrue);  // each from the same status before (a dry face turns)
    face.ULp.fill(0.5f);                 // and the primitive states the face pass stores (a
    face.URp.fill(0.5f);                 // level and speeds a reader of them would not take)
    face.bed_sides = false;
#pragma omp parallel num_threads(3)
    {
      fvcell_mod::fvcell_calc_uprim(cell);
      fvnode_mod::fvnode_setu(node, fvnode_mod::cell_fields_of(cell));
      bool found = false;
      if (pass < 3) {
        fvface_mod::fvface_setu(face, cell);
        fvface_mod::fvface_gradu(face, node);
      } else {
        found = fvface_mod::fvface_setu_gradu(face, cell, node, true);
      }
      if (pass == 0) {
        fvcell_mod::fvcell_reconstruct(cell, face, node);
        fvcell_mod::bed_sides_half_step(cell, face, node, rule);
        fvface_mod::fvface_setuk_stat(face, cell);
      } else if (pass == 1) {
        fvcell_mod::reconstruct_half_step(cell, face, node, rule);
        fvface_mod::fvface_setuk_stat(face, cell);
      } else if (fvcell_mod::reconstruct_half_step(cell, face, node, rule, true)) {
        const fvcell_mod::bed_face_steps steps(cell, face);
        fvface_mod::fvface_setuk_stat(face, cell, &steps, found);
      } else {
        fvface_mod::fvface_setuk_stat(face, cell, nullptr, found);
      }
#pragma omp single
      EXPECT_EQ(found, pass == 3);
    }
    ASSERT_FALSE(fverror_mod::errstat) << err();
    EXPECT_TRUE(face.bed_sides) << pass;
    (pass == 0 ? turns : pass == 1 ? one : pass == 2 ? faced : ahead) = {
        bits(cell.Uk),        bits(cell.gradU), bits(cell.bed_off), bits(cell.bed_grad), bits(cell.bed_capped),
        bits(cell.drag_memo), bits(face.dZbk),  bits(face.bedk),    bits(face.ULk),      bits(face.URk),
        bits(face.stat)};
    // the primitive states of the faces that turned dry, which the next pass reads as they are:
    // found ahead, the face pass leaves the others to the reconstruction, which takes them from
    // the cells
    std::vector<uint32_t> idle;
    for (int32_t f = 1; f <= face.NF3; ++f) {
      if (fvface_type::is_true(face.stat(f))) continue;
      for (const auto* p : {&face.ULp, &face.URp}) {
        for (int32_t k = 1; k <= 3; ++k) idle.push_back(std::bit_cast<uint32_t>((*p)(k, f)));
      }
    }
    (pass == 0 ? turns : pass == 1 ? one : pass == 2 ? faced : ahead).push_back(idle);
    if (pass == 3) {
      // the fixture takes that path
      int unstored = 0;
      for (int32_t f = 1; f <= face.NF3; ++f) unstored += face.ULp(1, f) == 0.5f && face.ULp(2, f) == 0.5f;
      EXPECT_GT(unstored, face.NF3 / 2);
    }
  }
  const char* names[] = {"Uk",   "gradU", "bed_off", "bed_grad", "bed_capped", "drag_memo",
                         "dZbk", "bedk",  "ULk",     "URk",      "stat",      "ULp, URp of dry faces"};
  for (size_t a = 0; a < turns.size(); ++a) {
    EXPECT_EQ(one[a], turns[a]) << names[a];
    EXPECT_EQ(faced[a], turns[a]) << names[a] << " (faces in the states' pass)";
    EXPECT_EQ(ahead[a], turns[a]) << names[a] << " (the status found ahead)";
  }
  // the fixture reaches the passes: limited gradients, side beds lowered, the half step moving
  // the side depths off the reconstructed ones
  int sloped = 0, lowered = 0, moved = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    sloped += cell.gradU(1, 1, c) != 0.0f;
    for (int32_t j = 1; j <= std::min(cell.NV(c), 4); ++j) {
      lowered += cell.bed_off(j, c) != 0.0f;
      const float level = cell.U(1, c) + cell.gradU(1, 1, c) * cell.r(1, j, c) + cell.gradU(2, 1, c) * cell.r(2, j, c);
      moved += std::fabs(cell.Uk(1, j, c) + cell.bed_off(j, c) - level) > 1e-6f;
    }
  }
  EXPECT_GT(sloped, deep ? cell.NC2 / 4 : 0);
  EXPECT_GT(lowered, cell.NC2 / 2);
  EXPECT_GT(moved, cell.NC2 / 2);
  // and, on the sheet, faces that turn dry and dry faces kept open
  int dry = 0, open = 0;
  for (int32_t f = 1; f <= face.NF3; ++f) {
    const bool wet = face.UL(1, f) > fvglobal_mod::hdry || face.UR(1, f) > fvglobal_mod::hdry;
    dry += !fvface_type::is_true(face.stat(f));
    open += !wet && fvface_type::is_true(face.stat(f));
  }
  EXPECT_GT(dry, deep ? -1 : 0);
  EXPECT_GT(open, deep ? -1 : 0);
}

// The eight-cell reconstruction reads the vertices' values by the cells' corners, each vertex once
// for the two sides that meet there, gives each side its face's first and second vertex by the
// way the face runs along the cell, and takes the face signs from the cells' bits: the bits of
// reading them through the faces, on squares and triangles whose faces run both ways, and so
// where some cells' corners are not marked as their faces' vertices (their blocks read the
// faces').  Turned the wrong way the sides must show it.
TEST_P(ReconstructionInOnePass, ReadsTheVerticesOnceByTheCellsCorners) {
  const auto [quads, limiter, water] = GetParam();
  ASSERT_TRUE(build_water(quads, limiter, water)) << err();
  ASSERT_TRUE(cell.side_ways.allocated());
  const std::vector<int16_t> ways(cell.side_ways.data(), cell.side_ways.data() + cell.NC2);
  int along = 0, against = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    ASSERT_GE(cell.side_ways(c), 0) << "cell " << c;
    for (int32_t j = 0; j < cell.NV(c); ++j) {
      (cell.side_ways(c) >> j & 1 ? against : along) += 1;
      EXPECT_EQ(cell.side_ways(c) >> (j + 4) & 1, cell.Fsign(j + 1, c) < 0.0f) << "cell " << c << " side " << j + 1;
    }
  }
  EXPECT_GT(along, cell.NC2 / 2);
  EXPECT_GT(against, cell.NC2 / 2);
  const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f};
  const auto step = [&] {
    cell.bed_zb.fill(std::nanf(""));
    face.dZbk.fill(std::nanf(""));
#pragma omp parallel num_threads(3)
    refresh_second_order(rule);
    EXPECT_FALSE(fverror_mod::errstat) << err();
    return std::vector{bits(cell.Uk), bits(cell.gradU), bits(cell.bed_off), bits(face.ULk), bits(face.URk)};
  };
  const auto by_corners = step();
  const auto mark = [&](auto&& to) {
    for (int32_t c = 1; c <= cell.NC2; ++c) cell.side_ways(c) = static_cast<int16_t>(to(ways[static_cast<size_t>(c - 1)], c));
  };
  const auto by_faces = [](int16_t w) { return static_cast<uint16_t>(w) | 0x8000u; };
  mark([&](int16_t w, int32_t c) { return c % 3 == 0 ? by_faces(w) : static_cast<uint16_t>(w); });
  EXPECT_EQ(step(), by_corners) << "a third of the cells by their faces";
  mark([&](int16_t w, int32_t) { return by_faces(w); });
  EXPECT_EQ(step(), by_corners) << "every cell by its faces";
  mark([](int16_t w, int32_t) { return static_cast<uint16_t>(w) ^ 0x0Fu; });
  EXPECT_NE(step(), by_corners) << "every side turned";
}

// Where nothing after the step reads the reconstruction's gradients, the one pass stores only
// those that its one-column half step reads: every other result is the same bits, and so are the
// gradients it stores; those of the columns it finishes in its registers are not written.
TEST_P(ReconstructionInOnePass, KeepsTheGradientsOfTheColumnsItFinishesInItsRegisters) {
  const auto [quads, limiter, water] = GetParam();
  ASSERT_TRUE(build_water(quads, limiter, water)) << err();
  const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f};
  std::vector<std::vector<uint32_t>> all, some;
  std::vector<uint32_t> grads[2];
  for (const bool read : {true, false}) {
    cell.gradients_read = read;
    cell.bed_zb.fill(std::nanf(""));
    face.dZbk.fill(std::nanf(""));
    cell.gradU.fill(std::nanf(""));
#pragma omp parallel num_threads(3)
    refresh_second_order(rule);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    (read ? all : some) = {bits(cell.Uk),        bits(cell.bed_off), bits(cell.bed_grad), bits(cell.bed_capped),
                           bits(cell.drag_memo), bits(face.dZbk),    bits(face.bedk),     bits(face.ULk),
                           bits(face.URk),       bits(face.stat)};
    grads[read ? 0 : 1] = bits(cell.gradU);
  }
  cell.gradients_read = true;
  for (size_t a = 0; a < all.size(); ++a) EXPECT_EQ(some[a], all[a]) << a;
  // the gradients stored are the same bits; those left out are of wet columns that the pass took
  int kept = 0, left = 0;
  const uint32_t nan = std::bit_cast<uint32_t>(std::nanf(""));
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const size_t o = static_cast<size_t>(c - 1) * 6;
    if (grads[1][o] == nan && grads[0][o] != nan) {
      ++left;
      EXPECT_TRUE(fv::is_true(cell.stat(c))) << c;
    } else {
      ++kept;
      for (size_t k = 0; k < 6; ++k) EXPECT_EQ(grads[1][o + k], grads[0][o + k]) << c << " " << k;
    }
  }
  // (in deep water some blocks away from the walls; at the walls and the bed's kinks the
  // one-column code takes the column work, which reads the gradients)
  if (water == 1) {
    EXPECT_GT(left, 0);
  }
  EXPECT_GT(kept, 0);
}

// The eight-column pass takes the face states from the cells the face pass copied them from,
// and the stored states where the face pass keeps them: at a wall (the image) and on a face not
// active at the last status, whose primitive states are an earlier pass's (a wetting front).  It
// must give the bits of the one-column pass, which reads the face arrays.
TEST_P(ReconstructionInOnePass, TakesTheFaceStatesTheFacePassStored) {
  const auto [quads, limiter, water] = GetParam();
  ASSERT_TRUE(build_water(quads, limiter, water)) << err();
  const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f};
  std::vector<std::vector<uint32_t>> lanes, one;
  int stale = 0;
  for (const bool allow : {true, false}) {
    (allow ? lanes : one) = one_pass(allow, rule, [&] {
      // every fifth face inactive at the last status, with the primitive states of an earlier
      // level and current
      stale = 0;
      for (int32_t f = 1; f <= face.NF3; ++f) {
        face.stat(f) = f % 5 == 0 ? fvface_type::lfalse : fvface_type::ltrue;
        if (f % 5 != 0 || face.cell(1, f) == 0 || face.cell(2, f) == 0) continue;
        ++stale;
        for (int32_t k = 1; k <= 3; ++k) {
          face.ULp(k, f) = cell.Uprim(k, face.cell(1, f)) + 0.01f * static_cast<float>(k);
          face.URp(k, f) = cell.Uprim(k, face.cell(2, f)) - 0.02f * static_cast<float>(k);
        }
      }
    });
    ASSERT_FALSE(fverror_mod::errstat) << err();
  }
  EXPECT_GT(stale, face.NF3 / 8);
  const char* names[] = {"Uk", "gradU", "bed_off", "bed_grad"};
  for (size_t a = 0; a < one.size(); ++a) EXPECT_EQ(lanes[a], one[a]) << names[a];
}

// Blocks of eight columns away from the walls read the rows of their cells across and of their
// corners' vertices by plain loads, the others (a wall side, a side onto cell 1, a corner at
// vertex 1) by masked ones: on the slope 40 columns wide, where a block of every kind occurs,
// the eight-column pass must give the bits of the one-column pass.
TEST_P(ReconstructionInOnePass, BlocksAwayFromTheWallsGiveTheOneColumnBits) {
  const auto [quads, limiter, water] = GetParam();
  across = 40;
  ASSERT_TRUE(build_water(quads, limiter, water)) << err();
  const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f};
  std::vector<std::vector<uint32_t>> lanes, one;
  for (const bool allow : {true, false}) {
    (allow ? lanes : one) = one_pass(allow, rule, [] {});
    ASSERT_FALSE(fverror_mod::errstat) << err();
  }
  const char* names[] = {"Uk", "gradU", "bed_off", "bed_grad"};
  for (size_t a = 0; a < one.size(); ++a) EXPECT_EQ(lanes[a], one[a]) << names[a];
  // the fixture has whole blocks whose every side faces a cell other than cell 1, and blocks
  // with a wall side
  int inner = 0, walled = 0;
  for (int32_t b = 0; 8 * b + 8 <= cell.NC2; ++b) {
    bool all = true;
    for (int32_t c = 8 * b + 1; c <= 8 * b + 8; ++c)
      for (int32_t j = 1; j <= cell.NV(c); ++j) {
        const int32_t f = cell.faces(j, c), far = face.cell(1, f) == c ? face.cell(2, f) : face.cell(1, f);
        all = all && far > 1 && far <= cell.NC2;
      }
    (all ? inner : walled) += 1;
  }
  EXPECT_GT(inner, 0);
  EXPECT_GT(walled, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReconstructionInOnePass,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(1, 2), ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Quads" : "Triangles") +
                                  (std::get<1>(info.param) == 1 ? "Lcd" : "Mlg") +
                                  (std::get<2>(info.param) == 0   ? "Sheet"
                                   : std::get<2>(info.param) == 1 ? "Deep"
                                                                  : "DeepOverMeshBeds");
                         });

// The second-order states' pass takes eight faces at a time where the processor has AVX2 and
// leaves to the one-face code the faces at walls, beside ghosts (whose side beds their columns
// set) and the last ones of a thread's share, whose next face another thread may own.  With and
// without the faces' side beds it must give the bits of the one-face path: the sheet over the
// rough dimpled slope (wet, thin and dry faces) with an open side of ghosts, on squares,
// triangles of either diagonal, a mix of the three and the mix with its vertices moved, at
// three threads, the meshes large enough that the threads' chunks end on whole blocks.
struct lane_mesh {
  const char* name;
  int pattern;  // 0 squares, 1 and 2 triangles cut along either diagonal, 3 the three in turn
  double jitter;
};
class FaceStatesInLanes : public SheetSlope, public ::testing::WithParamInterface<lane_mesh> {
 protected:
  /// The mesh of the parameter under the sheet, its south side open onto ghosts.
  void build_lane_mesh() {
    const lane_mesh m = GetParam();
    ctrl.spat_order = {2, 1};
    ctrl.limiter = {1, 2};
    ctrl.mode_split = false;
    ctrl.incl_bed_fric = true;
    ctrl.bot_drag_mod = 1;
    ctrl.global_bottom_roughness = 0.03f;
    constexpr int nx = 30, ny = 18;
    meshtest::rect r(nx, ny, 0.4, 0.0, 0.0, true);
    r.elems.clear();
    int32_t id = 0;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const int32_t a = j * (nx + 1) + i + 1, b = a + 1, c = a + nx + 2, d = a + nx + 1;
        const int kind = m.pattern == 3 ? (i + 2 * j) % 3 : m.pattern;
        if (kind == 0) {
          r.elems.push_back({++id, {a, b, c, d}});
        } else if (kind == 1) {
          r.elems.push_back({++id, {a, b, c}});
          r.elems.push_back({++id, {a, c, d}});
        } else {
          r.elems.push_back({++id, {a, b, d}});
          r.elems.push_back({++id, {b, c, d}});
        }
      }
    }
    if (m.jitter > 0.0) meshtest::jitter(r.nodes, m.jitter, 7u);
    std::string south = "NS";
    for (int k = 1; k <= nx + 1; ++k) south += " " + std::to_string(k == nx + 1 ? -k : k);
    ASSERT_TRUE(build_mesh(
        meshtest::make_2dm(r.nodes, r.elems, south + " 0 South\n"),
        [](double x, double y) { return static_cast<float>(1.0 - 0.1 * x + 0.03 * std::sin(2.0 * x) * std::cos(y)); },
        0.25f))
        << err();
    ASSERT_GT(cell.NG2, 0);
    sheet_on_slope(cell, 4.0, 0.003, 2e-4, 0.6);
    for (int32_t g = cell.NC2 + 1; g <= cell.NC2 + cell.NG2; ++g) {
      const float h = g % 3 == 0 ? 0.0f : 0.1f + 0.01f * static_cast<float>(g % 7);  // some dry
      cell.U(1, g) = h;
      cell.U(2, g) = 0.3f * h;
      cell.U(3, g) = -0.1f * h;
    }
    int walls = 0, ghosts = 0;
    for (int32_t f = 1; f <= face.NF3; ++f) {
      walls += face.cell(1, f) == 0 || face.cell(2, f) == 0;
      const bool open = face.cell(1, f) > cell.NC2 || face.cell(2, f) > cell.NC2;
      ghosts += open;
      if (open) face.bcstat(f) = fvface_type::ltrue;
    }
    ASSERT_GT(walls, 0);
    ASSERT_GT(ghosts, 0);
  }
};

TEST_P(FaceStatesInLanes, GiveTheBitsOfTheOneFacePath) {
  if (!fvflux_mod::fvflux_avx2_usable()) GTEST_SKIP() << "the processor has no AVX2";
  build_lane_mesh();
  if (HasFatalFailure()) return;
  const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f};
  bool stepped = false;
#pragma omp parallel num_threads(3)
  {
    fvcell_mod::fvcell_calc_uprim(cell);
    fvnode_mod::fvnode_setu(node, fvnode_mod::cell_fields_of(cell));
    fvface_mod::fvface_setu_gradu(face, cell, node);
    const bool s = fvcell_mod::reconstruct_half_step(cell, face, node, rule, true);
#pragma omp single
    stepped = s;
  }
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_TRUE(stepped);
  // the ghosts' side beds as their columns left them, which the pass must keep
  for (int32_t f = 1; f <= face.NF3; ++f) {
    for (int32_t side = 1; side <= 2; ++side)
      if (face.cell(side, f) > cell.NC2) face.bedk(side, f) = 0.01f * static_cast<float>(f % 5 + 1);
  }
  const std::vector<float> bedk(face.bedk.data(), face.bedk.data() + face.bedk.size());
  for (const bool with_steps : {true, false}) {
    SCOPED_TRACE(with_steps ? "with the side beds" : "without the side beds");
    std::vector<std::vector<uint32_t>> lanes, one;
    for (const bool allow : {true, false}) {
      fvflux_mod::fvflux_avx2_allow(allow);
      face.ULk.fill(std::nanf(""));
      face.URk.fill(std::nanf(""));
      face.stat.fill(7);
      face.dZbk.fill(std::nanf(""));
      std::copy(bedk.begin(), bedk.end(), face.bedk.data());
#pragma omp parallel num_threads(3)
      {
        if (with_steps) {
          const fvcell_mod::bed_face_steps steps(cell, face);
          fvface_mod::fvface_setuk_stat(face, cell, &steps);
        } else {
          fvface_mod::fvface_setuk_stat(face, cell);
        }
      }
      (allow ? lanes : one) = {bits(face.ULk), bits(face.URk), bits(face.stat), bits(face.bedk), bits(face.dZbk)};
    }
    fvflux_mod::fvflux_avx2_allow(true);
    const char* names[] = {"ULk", "URk", "stat", "bedk", "dZbk"};
    for (size_t a = 0; a < one.size(); ++a) EXPECT_EQ(lanes[a], one[a]) << names[a];
    if (!with_steps) continue;
    // the side beds step at most faces
    int stepping = 0;
    for (int32_t f = 1; f <= face.NF3; ++f) stepping += face.bedk(1, f) != face.bedk(2, f);
    EXPECT_GT(stepping, face.NF3 / 2);
  }
  // the fixture reaches wet and dry faces (the last pass's status)
  int wet = 0;
  for (int32_t f = 1; f <= face.NF3; ++f) wet += fv::is_true(face.stat(f));
  EXPECT_GT(wet, face.NF3 / 4);
  EXPECT_LT(wet, face.NF3 - face.NF3 / 8);
}

// The first-order states' pass likewise takes eight faces at a time and leaves the walls to the
// one-face code; it sets the primitive states only of the faces active at the last status (the
// others keep an earlier pass's).  On the same meshes, with every fifth face idle, it must give
// the one-face path's states, layer thicknesses and primitive states, sides too thin for a speed
// among them.
TEST_P(FaceStatesInLanes, FirstOrderStatesGiveTheBitsOfTheOneFacePath) {
  if (!fvflux_mod::fvflux_avx2_usable()) GTEST_SKIP() << "the processor has no AVX2";
  build_lane_mesh();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(face.ULp.allocated());
  for (int32_t c = 1; c <= cell.NC2 + cell.NG2; ++c) cell.dZ(c) = 1.0f + 0.001f * static_cast<float>(c);
  const auto idle = [](int32_t f) { return f % 5 == 0; };
  const auto earlier = [](int32_t f, int32_t k) { return 100.0f * static_cast<float>(k) + static_cast<float>(f); };
  std::vector<std::vector<uint32_t>> lanes, one;
  for (const bool allow : {true, false}) {
    fvflux_mod::fvflux_avx2_allow(allow);
    for (int32_t f = 1; f <= face.NF3; ++f) {
      face.stat(f) = idle(f) ? fvface_type::lfalse : fvface_type::ltrue;
      for (int32_t k = 1; k <= 3; ++k) face.ULp(k, f) = face.URp(k, f) = earlier(f, k);
    }
    face.UL.fill(std::nanf(""));
    face.UR.fill(std::nanf(""));
    face.dZ.fill(std::nanf(""));
#pragma omp parallel num_threads(3)
    fvface_mod::fvface_setu(face, cell);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    (allow ? lanes : one) = {bits(face.UL), bits(face.UR), bits(face.dZ), bits(face.ULp), bits(face.URp)};
  }
  fvflux_mod::fvflux_avx2_allow(true);
  const char* names[] = {"UL", "UR", "dZ", "ULp", "URp"};
  for (size_t a = 0; a < one.size(); ++a) EXPECT_EQ(lanes[a], one[a]) << names[a];
  // the idle faces kept the earlier primitive states, the thin sides of active ones have no speed
  int kept = 0, thin = 0;
  for (int32_t f = 1; f <= face.NF3; ++f) {
    if (idle(f)) {
      kept += face.ULp(3, f) == earlier(f, 3) && face.URp(1, f) == earlier(f, 1);
    } else {
      thin += face.UL(1, f) <= fvface_mod::primitive_floor && face.ULp(2, f) == 0.0f;
    }
  }
  EXPECT_EQ(kept, face.NF3 / 5);
  EXPECT_GT(thin, 0);
  // First order stores no primitive states: the lanes set the states and layer thicknesses alone.
  fv::farray<float, 2> ulp, urp;
  std::swap(ulp, face.ULp);
  std::swap(urp, face.URp);
  std::vector<std::vector<uint32_t>> lanes1, one1;
  for (const bool allow : {true, false}) {
    fvflux_mod::fvflux_avx2_allow(allow);
    face.UL.fill(std::nanf(""));
    face.UR.fill(std::nanf(""));
    face.dZ.fill(std::nanf(""));
#pragma omp parallel num_threads(3)
    fvface_mod::fvface_setu(face, cell);
    (allow ? lanes1 : one1) = {bits(face.UL), bits(face.UR), bits(face.dZ)};
  }
  fvflux_mod::fvflux_avx2_allow(true);
  std::swap(ulp, face.ULp);
  std::swap(urp, face.URp);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (size_t a = 0; a < one1.size(); ++a) EXPECT_EQ(lanes1[a], one1[a]) << names[a] << " without primitive states";
  EXPECT_EQ(lanes1[0], lanes[0]);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FaceStatesInLanes,
                         ::testing::Values(lane_mesh{"Quads", 0, 0.0}, lane_mesh{"Triangles", 1, 0.0},
                                           lane_mesh{"OtherDiagonal", 2, 0.0}, lane_mesh{"Mixed", 3, 0.0},
                                           lane_mesh{"Irregular", 3, 0.15}),
                         [](const auto& info) { return std::string(info.param.name); });

// The depth change, the bed slope's half step, the time integration and the speed bound taken
// column by column in one pass (fvcell_column_steps) must give the bits of the four passes in
// turn, and the same message where a column's outflow exceeds its water: a step of the sheet over
// the rough dimpled slope (films, thin fronts, perched and deep columns) after the step's own
// refresh and fluxes, and with the outflow of two columns raised past their water.
class ColumnStepsInOnePass : public SheetSlope, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(ColumnStepsInOnePass, GiveTheBitsAndTheMessageOfThePassesInTurn) {
  const auto [quads, overdraw] = GetParam();
  const float dt = 0.2f;
  const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = dt, .hi = dt};
  // in turn; in one pass; in turn without the speed bound (which the fixture must reach)
  std::vector<std::vector<uint32_t>> turns, one, unbounded;
  std::string said[3];
  int sloped = 0;
  for (const int pass : {0, 1, 2}) {
    fverror_mod::reset_for_tests();
    ASSERT_TRUE(build_sheet_slope(quads, 1)) << err();
    bool fused = false;
#pragma omp parallel num_threads(3)
    {
      refresh_second_order(rule);
      fluxes_and_sums(dt);
      if (overdraw) {
#pragma omp single
        cell.F(1, cell.NC2 / 2) = cell.F(1, cell.NC2 / 3) = 1.0e6f;
      }
      if (pass == 1) {
        const bool all = fvcell_mod::fvcell_column_steps(cell, face, dt);
#pragma omp single
        fused = all;
      } else {
        fvcell_mod::fvcell_timeint_depth(cell, dt);
        fvcell_mod::bed_slope_half_step(cell);
        fvcell_mod::fvcell_timeint(cell, mesh, dt);
        if (pass == 0) fvcell_mod::fvcell_limit_front_speed(cell, face, dt);
      }
    }
    if (pass == 1) {
      ASSERT_TRUE(fused);
    }
    said[pass] = fverror_mod::errstat ? err() : "";
    if (pass == 0)
      for (int32_t c = 1; c <= cell.NC2; ++c) sloped += cell.bed_grad(1, c) != 0.0f || cell.bed_grad(2, c) != 0.0f;
    (pass == 0 ? turns : pass == 1 ? one : unbounded) = {bits(cell.U), bits(cell.dh), bits(cell.dZ), bits(cell.F),
                                                         bits(cell.dh_carry)};
  }
  const char* names[] = {"U", "dh", "dZ", "F", "dh_carry"};
  for (size_t a = 0; a < turns.size(); ++a) EXPECT_EQ(one[a], turns[a]) << names[a];
  EXPECT_EQ(said[1], said[0]);
  const std::string first = "depth has gone negative at cell " + std::to_string(cell.NC2 / 3) + " ";
  EXPECT_EQ(overdraw, said[0].find(first) != std::string::npos) << said[0];
  // the fixture reaches the passes: the slope's half step and the speed bound act
  EXPECT_GT(sloped, cell.NC2 / 4);
  if (!overdraw) {
    EXPECT_NE(unbounded[0], turns[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ColumnStepsInOnePass, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Quads" : "Triangles") +
                                  (std::get<1>(info.param) ? "Overdrawn" : "Stable");
                         });

// The speed bound takes its wet columns eight at a time where the processor has AVX2, and so do
// the sources' Manning friction, the flux sums with their drying measures and the step's other
// eight-lane paths: a step of the sheet over the rough dimpled slope (films, thin fronts, dry,
// capped and deep columns, columns at the walls) at either order must give the bits of the
// one-column paths, and the bound must cap some of its columns and the drying limits flag some.
class LanesOfTheStep : public SheetSlope, public ::testing::WithParamInterface<std::tuple<bool, int32_t>> {};

TEST_P(LanesOfTheStep, GiveTheBitsOfTheOneColumnPaths) {
  const auto [quads, order] = GetParam();
  int capped = 0, limited = 0;
  // a step the waves cross in part of a cell, and longer ones that empty columns
  for (const float dt : {0.05f, 0.4f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "step " << dt << " s");
    const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = dt, .hi = dt};
    // with the lanes; one column at a time; with the lanes but without the speed bound
    std::vector<std::vector<uint32_t>> lanes, one, unbounded;
    for (const int pass : {0, 1, 2}) {
      fverror_mod::reset_for_tests();
      ASSERT_TRUE(build_sheet_slope(quads, 1, order)) << err();
      fvflux_mod::fvflux_avx2_allow(pass != 1);
#pragma omp parallel num_threads(3)
      {
        if (order == 2)
          refresh_second_order(rule);
        else
          refresh();
        fluxes_and_sums(dt);
        fvcell_mod::fvcell_timeint_depth(cell, dt);
        fvcell_mod::bed_slope_half_step(cell);
        fvcell_mod::fvcell_timeint(cell, mesh, dt);
        if (pass != 2) fvcell_mod::fvcell_limit_front_speed(cell, face, dt);
      }
      fvflux_mod::fvflux_avx2_allow(true);
      ASSERT_FALSE(fverror_mod::errstat) << err();
      (pass == 0 ? lanes : pass == 1 ? one : unbounded) = {bits(cell.U), bits(cell.Sf), bits(cell.utau_b),
                                                           bits(cell.F), bits(cell.rt), bits(cell.adjust_F)};
    }
    const char* names[] = {"U", "Sf", "utau_b", "F", "rt", "adjust_F"};
    for (size_t a = 0; a < one.size(); ++a) EXPECT_EQ(lanes[a], one[a]) << names[a];
    capped += unbounded[0] != lanes[0];
    int rough = 0;
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      rough += cell.Sf(c) < 0.0f;
      limited += fv::is_true(cell.adjust_F(c));
    }
    EXPECT_GT(rough, cell.NC2 / 2);  // the friction on most columns
  }
  // the fixture reaches the bound and the drying limits
  EXPECT_GT(capped, 0);
  EXPECT_GT(limited, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LanesOfTheStep, ::testing::Combine(::testing::Bool(), ::testing::Values(1, 2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Quads" : "Triangles") + "Order" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The Roe pass with the fluxes' totals in it (where nothing else changes the fluxes before them)
// must give the bits of the totals' own pass: after the slope's force of each block, on the
// sheet over the rough dimpled slope, and without the force (the first order's faces).
class TotalsInTheFluxPass : public SheetSlope, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(TotalsInTheFluxPass, GiveTheBitsOfTheirOwnPass) {
  const auto [quads, sloped] = GetParam();
  ASSERT_TRUE(build_sheet_slope(quads, 1)) << err();
  const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.2f, .hi = 0.2f};
  std::vector<std::vector<uint32_t>> own, fused;
  for (const bool with : {false, true}) {
    face.FL.fill(std::nanf(""));
    face.FR.fill(std::nanf(""));
    bool totalled = !with;
#pragma omp parallel num_threads(3)
    {
      refresh_second_order(rule);
      if (!sloped) {
#pragma omp single
        face.bed_sides = false;
      }
      const bool done = fvface_mod::fvface_flux_internal_invisc(face, ctrl, with);
      if (!done) fvface_mod::fvface_flux_total(face);
#pragma omp barrier
#pragma omp single
      totalled = done;
    }
    ASSERT_FALSE(fverror_mod::errstat) << err();
    EXPECT_EQ(totalled, with);
    (with ? fused : own) = {bits(face.FiL), bits(face.FiR), bits(face.FL), bits(face.FR), bits(face.CFL_dt)};
  }
  const char* names[] = {"FiL", "FiR", "FL", "FR", "CFL_dt"};
  for (size_t a = 0; a < own.size(); ++a) EXPECT_EQ(fused[a], own[a]) << names[a];
}

INSTANTIATE_TEST_SUITE_P(Shapes, TotalsInTheFluxPass, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Quads" : "Triangles") +
                                  (std::get<1>(info.param) ? "Sloped" : "Level");
                         });

// Columns of depth and momentum only take the bed-slope pass and the half step eight at a time
// (where the processor has AVX2); a tracer (a fourth variable) sends them through the one-column
// path, which it does not otherwise change: depth, momentum and the slope's arrays must be the
// same bits either way.  The fixture of SidesInOnePass: every kind of column in one block.
class SlopePaths : public SheetSlope {
 public:
  void TestBody() override {}
  using ModelTest::SetUp;
  using ModelTest::TearDown;

  /// The side values' depth and momentum, then bed_off, bed_grad and bed_capped, as bits.
  std::vector<std::vector<uint32_t>> run(int32_t ntracers, bool quads, int32_t limiter, bool mesh_beds) {
    tracers(ntracers);
    EXPECT_TRUE(build_sheet_slope(quads, limiter)) << err();
    if (mesh_beds) deep_over_mesh_beds(cell, face, node);
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      if (cell.U(1, c) > 0.1f) cell.U(3, c) = c % 3 == 0 ? -0.0f : cell.U(3, c);  // zeros of either sign
      for (int32_t k = 4; k <= cell.NU; ++k) cell.U(k, c) = 0.5f * cell.U(1, c);
    }
    const fvcell_mod::step_rule rule{.cfl = 1.0f, .lo = 0.05f, .hi = 0.05f};
    std::vector<uint32_t> uk;
#pragma omp parallel num_threads(2)
    {
      refresh();
      fvcell_mod::bed_sides_half_step(cell, face, node, rule);
    }
    EXPECT_FALSE(fverror_mod::errstat) << err();
    for (int32_t c = 1; c <= cell.NC2; ++c)
      for (int32_t j = 1; j <= 4; ++j)
        for (int32_t k = 1; k <= 3; ++k) uk.push_back(std::bit_cast<uint32_t>(cell.Uk(k, j, c)));
    std::vector<uint32_t> level;  // the level's gradients, which kinks of the bed change
    for (int32_t c = 1; c <= cell.NC2; ++c)
      for (int32_t d = 1; d <= 2; ++d) level.push_back(std::bit_cast<uint32_t>(cell.gradU(d, 1, c)));
    if (mesh_beds) {
      // the side beds rose from the vertices' means to the mesh's elevations
      int risen = 0;
      for (int32_t c = 1; c <= cell.NC2; ++c)
        for (int32_t j = 1; j <= std::min(cell.NV(c), 4); ++j) risen += cell.bed_off(j, c) != cell.bed_side(j, c);
      EXPECT_GT(risen, 2 * cell.NC2);
    }
    return {uk, bits(cell.bed_off), bits(cell.bed_grad), bits(cell.bed_capped), level};
  }
};

TEST(SlopePath, DepthMomentumAndSlopeAreTheSameBitsWithAndWithoutATracer) {
  for (const bool mesh_beds : {false, true}) {
    for (const auto& [quads, limiter] :
         {std::pair{true, 1}, std::pair{false, 1}, std::pair{true, 2}, std::pair{false, 2}}) {
      SCOPED_TRACE(testing::Message() << (quads ? "quads" : "triangles") << " limiter " << limiter
                                      << (mesh_beds ? ", deep water over the mesh's vertex elevations" : ""));
      std::vector<std::vector<uint32_t>> lanes, one;
      for (const int32_t ntracers : {0, 1}) {
        SlopePaths m;
        m.SetUp();
        (ntracers == 0 ? lanes : one) = m.run(ntracers, quads, limiter, mesh_beds);
        m.TearDown();
      }
      const char* names[] = {"Uk", "bed_off", "bed_grad", "bed_capped", "level gradient"};
      for (size_t a = 0; a < lanes.size(); ++a) EXPECT_EQ(lanes[a], one[a]) << names[a];
    }
  }
}

// At a kink of the bed the level's gradient comes from the energy head where the head is the
// smoother of the two, as over a bump in steady flow.  Under a flood's sloping level and a
// current that varies from column to column (a jet with its eddies) over the dimpled mesh bed
// (deep_over_mesh_beds, whose dimples kink the bed at most columns) the head ranges further than
// the level: the head's level, which is not limited, put the kinks' sides beyond the levels
// round them, by up to 0.27 of their range in a slow current on triangles and 4 to 7 times it in
// a current crossing the critical speed, and so raised a flood's maxima over a valley's rough
// bed.  The sides must stay within those levels, as the limiter holds them.
class LevelAtKinks : public SheetSlope {
 public:
  void TestBody() override {}
  using ModelTest::SetUp;
  using ModelTest::TearDown;

  /// The largest excursion of a side level of a column away from the walls beyond its range (the
  /// cell's, the far cell's and the face's vertices' levels) over the column's largest range,
  /// and the number of sides checked, under the level 2 + 0.05 x moving at (u, v) m/s.
  std::pair<double, int> excursion(bool quads, int32_t limiter, const std::function<pair(double, double)>& current) {
    EXPECT_TRUE(build_sheet_slope(quads, limiter)) << err();
    deep_over_mesh_beds(cell, face, node);
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
      const float h = static_cast<float>(2.0 + 0.05 * x) - cell.Zb(c);
      const pair uv = current(x, y);
      cell.U(1, c) = cell.dZ(c) = h;
      cell.U(2, c) = uv[0] * h;
      cell.U(3, c) = uv[1] * h;
    }
#pragma omp parallel num_threads(2)
    {
      refresh();
      fvcell_mod::bed_slope_sides(cell, face, node);
    }
    EXPECT_FALSE(fverror_mod::errstat) << err();
    double worst = 0.0;
    int sides = 0;
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const int32_t n = std::min(cell.NV(c), 4);
      bool inner = true;
      for (int32_t j = 1; j <= n; ++j) inner = inner && cell.adj_cells(j, c) >= 1 && cell.adj_cells(j, c) <= cell.NC2;
      if (!inner) continue;
      double width = 0.0, out = 0.0;
      for (int32_t j = 1; j <= n; ++j) {
        const int32_t f = cell.faces(j, c), a = cell.adj_cells(j, c);
        const float v1 = node.Uprim(1, face.vert(1, f)), v2 = node.Uprim(1, face.vert(2, f));
        const double lo = std::min({cell.Uprim(1, c), cell.Uprim(1, a), v1, v2});
        const double hi = std::max({cell.Uprim(1, c), cell.Uprim(1, a), v1, v2});
        const double eta = static_cast<double>(cell.Uk(1, j, c)) + cell.Zb(c) + cell.bed_off(j, c);
        width = std::max(width, hi - lo);
        out = std::max({out, eta - hi, lo - eta});
        ++sides;
      }
      if (width > 0.0) worst = std::max(worst, out / width);
    }
    return {worst, sides};
  }
};

TEST(LevelAtKinks, AFloodsSlopeUnderAVaryingCurrentStaysWithinTheLevelsRoundTheSides) {
  const std::pair<const char*, std::function<pair(double, double)>> currents[] = {
      {"slow", [](double x, double y) { return pair{static_cast<float>(1.5 + 0.5 * std::sin(1.3 * y + 0.7 * x)),
                                                    static_cast<float>(0.3 * std::cos(0.9 * x))}; }},
      {"crossing the critical speed",
       [](double x, double y) { return pair{static_cast<float>(3.0 + std::sin(2.1 * y + 1.7 * x)),
                                            static_cast<float>(0.8 * std::cos(1.9 * x + y))}; }}};
  for (const auto& [name, current] : currents) {
    for (const auto& [quads, limiter] :
         {std::pair{true, 1}, std::pair{false, 1}, std::pair{true, 2}, std::pair{false, 2}}) {
      LevelAtKinks m;
      m.SetUp();
      const auto [worst, sides] = m.excursion(quads, limiter, current);
      m.TearDown();
      EXPECT_GT(sides, 100);
      // the limiter's own tolerance: 1 % of the largest range
      EXPECT_LT(worst, 0.0102) << name << ", " << (quads ? "quads" : "triangles") << " limiter " << limiter;
    }
  }
}

TEST_F(ModelTest, CellBedGradientIsTheMeanFaceSlopeOfItsInteriorSidesWallsLeftOut) {
  ctrl.incl_sed = {true, false};
  ctrl.nsed = 1;
  ctrl.incl_visc = true;  // the face gradient weights exist only with viscous terms or second order
  ASSERT_TRUE(build_rect(
      5, 4, [](double x, double y) { return static_cast<float>(0.2 * x - 0.1 * y); }, 5.0f))
      << err();
  fvface_mod::fvface_gradzb(face, node);
  // walls must not count: give their faces an absurd slope
  for (int32_t f = 1; f <= face.NF2; ++f) {
    if (face.cell(1, f) == 0 || face.cell(2, f) == 0) face.gradZb(1, f) = face.gradZb(2, f) = 1e6f;
  }
  fvcell_mod::fvcell_gradzb(cell, face);
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
    EXPECT_LT(std::fabs(cell.gradZb(1, c)), 1.0f) << c;
    // cells whose faces all have interior vertices see the plane exactly
    if (x > 1.0 && x < 4.0 && y > 1.0 && y < 3.0) {
      EXPECT_NEAR(cell.gradZb(1, c), 0.2f, 1e-6f) << c;
      EXPECT_NEAR(cell.gradZb(2, c), -0.1f, 1e-6f) << c;
    }
  }
}

}  // namespace

// A depth-averaged record with depth and momentum only takes a shorter path through the LCD
// reconstruction (eight cells at once where the processor has AVX2); its depth and momentum must
// come out as in the general path, which a tracer (a fourth variable) selects and which the
// tracer does not otherwise change.
class ReconstructionPaths : public ModelTest {
 public:
  void TestBody() override {}
  using ModelTest::SetUp;
  using ModelTest::TearDown;
  using ModelTest::cell;
  using ModelTest::err;
  using ModelTest::face;
  using ModelTest::node;
  using ModelTest::step;

  /// A wavy water level and a swirling flow over a sloping bed, with a shallow and a perched cell,
  /// on quadrilaterals or triangles: runs of eight wet cells of one shape besides the odd ones.
  void build(int32_t ntracers, int32_t limiter, bool quads, int32_t order = 2, bool visc = true) {
    tracers(ntracers);
    ctrl.spat_order = {order, 1};
    ctrl.incl_visc = visc;  // viscosity: primitive states and gradients at first order too
    ctrl.limiter = {limiter, 2};
    ASSERT_TRUE(build_rect(
        7, 5, [](double x, double y) { return static_cast<float>(-2.0 + 0.1 * x + 0.05 * y); }, 0.0f, quads))
        << err();
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
      const double chop = std::sin(5.3 * x * y + 1.7 * x);  // rough enough to work the limiter
      const float h = static_cast<float>(
          std::max(0.0, 0.3 * std::sin(1.3 * x) * std::cos(0.7 * y) + 0.1 * chop - cell.Zb(c)));
      cell.U(1, c) = cell.dZ(c) = h;
      cell.U(2, c) = h * static_cast<float>(0.4 * std::cos(0.9 * y) + 0.3 * chop);
      cell.U(3, c) = h * static_cast<float>(-0.3 * std::sin(1.1 * x) - 0.2 * chop * chop);
      for (int32_t k = 4; k <= cell.NU; ++k) cell.U(k, c) = h * static_cast<float>(1.0 + 0.2 * x);
      // bands of momentum zeros of either sign across the flow: limiting against bounds equal to
      // the centre value, where max and min must pick the operand the general path picks
      if (y > 2.0 && y < 3.0) cell.U(2, c) = c % 2 != 0 ? -0.0f : 0.0f;
      if (x > 3.0 && x < 4.0) cell.U(3, c) = c % 3 != 0 ? -0.0f : 0.0f;
    }
    cell.U(1, 9) = cell.dZ(9) = std::nextafter(fvglobal_mod::hwet, 0.0f);
    cell.Zb(17) = 0.5f;
    cell.U(1, 17) = cell.dZ(17) = 0.02f;
    fvface_mod::fvface_update_bathy(face, cell, mesh);
    refresh();
    ASSERT_FALSE(fverror_mod::errstat) << err();
  }
};

TEST(ReconstructionPath, DepthAndMomentumAreTheSameBitsWithAndWithoutATracer) {
  for (const auto& [limiter, quads] :
       {std::pair{1, true}, std::pair{2, true}, std::pair{1, false}, std::pair{2, false}}) {
    SCOPED_TRACE(quads ? "quadrilaterals" : "triangles");
    ReconstructionPaths flat, general;
    flat.SetUp();
    flat.build(0, limiter, quads);
    ASSERT_EQ(flat.cell.NU, 3);
    const fvcell_type::fvcell a = flat.cell;
    flat.TearDown();
    general.SetUp();
    general.build(1, limiter, quads);
    const fvcell_type::fvcell& b = general.cell;
    ASSERT_EQ(b.NC2, a.NC2);
    int limited = 0;
    for (int32_t c = 1; c <= a.NC2; ++c) {
      for (int32_t k = 1; k <= 3; ++k) {
        for (int32_t d = 1; d <= 2; ++d) {
          EXPECT_EQ(std::bit_cast<uint32_t>(a.gradU(d, k, c)), std::bit_cast<uint32_t>(b.gradU(d, k, c)))
              << "limiter " << limiter << " cell " << c << " variable " << k;
        }
        for (int32_t s = 1; s <= a.NV(c); ++s)
          EXPECT_EQ(std::bit_cast<uint32_t>(a.Uk(k, s, c)), std::bit_cast<uint32_t>(b.Uk(k, s, c)))
              << "limiter " << limiter << " cell " << c << " variable " << k << " side " << s;
      }
      limited += a.gradU(1, 2, c) != 0.0f;
    }
    EXPECT_GT(limited, 0) << "the field reaches the reconstruction";
    general.TearDown();
  }
}

// The host stores no face gradients: the reconstruction works them out from the face states and
// the vertex values where it reads them.  Every path (eight cells at once, one cell, the general
// loop a tracer takes) must give the bits that the stored gradients of the face pass give.
TEST(ReconstructionPath, FaceGradientsWorkedOutWhereReadGiveTheStoredOnesBits) {
  for (const auto& [limiter, quads, ntracers] : {std::tuple{1, true, 0}, std::tuple{2, true, 0}, std::tuple{1, false, 0},
                                                 std::tuple{2, false, 0}, std::tuple{1, true, 1}, std::tuple{2, false, 1}}) {
    SCOPED_TRACE(testing::Message() << "limiter " << limiter << (quads ? " quads" : " triangles") << " tracers "
                                    << ntracers);
    ReconstructionPaths m;
    m.SetUp();
    m.build(ntracers, limiter, quads, 2, false);
    ASSERT_FALSE(m.face.gradU.allocated() || m.face.gradUp.allocated());
    fvcell_mod::fvcell_reconstruct(m.cell, m.face, m.node);
    const fvcell_type::fvcell worked = m.cell;
    const int32_t nu = m.face.NU, nf = m.face.NF3;
    m.face.gradU.allocate(2, nu, nf);
    m.face.gradUp.allocate(2, nu, nf);
    fvface_mod::fvface_gradu(m.face, m.node);
    fvcell_mod::fvcell_reconstruct(m.cell, m.face, m.node);
    ASSERT_FALSE(fverror_mod::errstat) << m.err();
    int limited = 0;
    for (int32_t c = 1; c <= m.cell.NC2; ++c) {
      for (int32_t k = 1; k <= nu; ++k) {
        for (int32_t d = 1; d <= 2; ++d)
          ASSERT_EQ(std::bit_cast<uint32_t>(worked.gradU(d, k, c)), std::bit_cast<uint32_t>(m.cell.gradU(d, k, c)))
              << "cell " << c << " variable " << k;
        for (int32_t s = 1; s <= m.cell.NV(c); ++s)
          ASSERT_EQ(std::bit_cast<uint32_t>(worked.Uk(k, s, c)), std::bit_cast<uint32_t>(m.cell.Uk(k, s, c)))
              << "cell " << c << " variable " << k << " side " << s;
      }
      limited += worked.gradU(1, 2, c) != 0.0f;
    }
    EXPECT_GT(limited, 0) << "the field reaches the reconstruction";
    m.TearDown();
  }
}

namespace {

template <class A>
bool same_bits(const A& a, const A& b) {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(*a.data())) == 0);
}

}  // namespace

// The face gradients can follow each face's states in the states' pass, and a depth-averaged
// set's status can follow its second-order states: both must leave every face array as the
// separate passes do, with faces that change status between the two.
TEST(FusedFacePasses, LeaveTheStatesGradientsAndStatusOfTheSeparatePasses) {
  struct c {
    int32_t order, ntracers;
    bool quads, visc = true;
  };
  for (const c& k : {c{2, 0, true}, c{2, 1, false}, c{1, 0, true}, c{1, 1, false}, c{1, 0, true, false}}) {
    SCOPED_TRACE(testing::Message() << "order " << k.order << " tracers " << k.ntracers << (k.quads ? " quads" : " tris"));
    ReconstructionPaths m;
    m.SetUp();
    m.build(k.ntracers, 1, k.quads, k.order, k.visc);
    auto& cell = m.cell;
    auto& face = m.face;
    auto& node = m.node;
    // the host stores the primitive gradients for the viscous terms only
    ASSERT_EQ(face.gradUp.allocated(), k.visc);
    ASSERT_FALSE(face.gradU.allocated());
    // A new state: the shallow cell fills, the first column of cells runs dry, the flow turns.
    cell.U(1, 9) = cell.dZ(9) = 0.4f;
    for (int32_t i = 1; i <= cell.NC2; ++i) {
      if (cell.ctrd(1, i) < 1.0) cell.U(1, i) = cell.dZ(i) = 0.0f;
      cell.U(2, i) = 0.7f * cell.U(2, i) - 0.1f * cell.U(1, i);
    }
    const fvface_type::fvface before = face;
    const auto sequence = [&](bool fused) {
      face = before;
      fvcell_mod::fvcell_calc_uprim(cell);
      fvnode_mod::fvnode_setu(node, fvnode_mod::cell_fields_of(cell));
      if (fused) {
        fvface_mod::fvface_setu_gradu(face, cell, node);
      } else {
        fvface_mod::fvface_setu(face, cell);
        fvface_mod::fvface_gradu(face, node);
      }
      fvcell_mod::fvcell_reconstruct(cell, face, node);
      if (fused) {
        fvface_mod::fvface_setuk_stat(face, cell);
      } else {
        fvface_mod::fvface_setuk(face, cell);
        fvface_mod::fvface_facestat(face);
      }
      return face;
    };
    const fvface_type::fvface apart = sequence(false), together = sequence(true);
    ASSERT_FALSE(fverror_mod::errstat) << m.err();
    int flipped = 0;
    for (int32_t f = 1; f <= face.NF3; ++f) flipped += (before.stat(f) & 1) != (apart.stat(f) & 1);
    EXPECT_GT(flipped, 0) << "some faces change status";
    EXPECT_TRUE(same_bits(apart.UL, together.UL));
    EXPECT_TRUE(same_bits(apart.UR, together.UR));
    EXPECT_TRUE(same_bits(apart.ULp, together.ULp));
    EXPECT_TRUE(same_bits(apart.URp, together.URp));
    EXPECT_TRUE(same_bits(apart.dZ, together.dZ));
    EXPECT_TRUE(same_bits(apart.gradU, together.gradU));
    EXPECT_TRUE(same_bits(apart.gradUp, together.gradUp));
    EXPECT_TRUE(same_bits(apart.ULk, together.ULk));
    EXPECT_TRUE(same_bits(apart.URk, together.URk));
    EXPECT_TRUE(same_bits(apart.stat, together.stat));
    m.TearDown();
  }
}

// Depth-and-momentum sets take written-out state passes and flux totals; a tracer (a fourth
// variable) takes the general ones and must not change the depth, momentum, their gradients or
// their fluxes.
TEST(FacePassPaths, DepthAndMomentumStatesGradientsAndFluxesAreTheSameBitsWithAndWithoutATracer) {
  struct c {
    int32_t order;
    bool visc;
  };
  for (const c& k : {c{1, false}, c{1, true}, c{2, true}}) {
    SCOPED_TRACE(testing::Message() << "order " << k.order << (k.visc ? " viscosity" : ""));
    fvface_type::fvface faces[2];
    for (int32_t n = 0; n < 2; ++n) {
      ReconstructionPaths m;
      m.SetUp();
      m.build(n, 1, true, k.order, k.visc);
      ASSERT_EQ(m.face.NU, 3 + n);
      m.step(0.01f);  // the fluxes and their totals, then the states again
      ASSERT_FALSE(fverror_mod::errstat) << m.err();
      faces[n] = m.face;
      m.TearDown();
    }
    const fvface_type::fvface &a = faces[0], &b = faces[1];
    ASSERT_EQ(a.NF3, b.NF3);
    const auto same = [&](const fv::farray<float, 2>& x, const fv::farray<float, 2>& y, const char* what) {
      if (!x.allocated()) return;
      for (int32_t f = 1; f <= a.NF3; ++f)
        for (int32_t v = 1; v <= 3; ++v)
          ASSERT_EQ(std::bit_cast<uint32_t>(x(v, f)), std::bit_cast<uint32_t>(y(v, f))) << what << " " << f << " " << v;
    };
    same(a.UL, b.UL, "UL");
    same(a.UR, b.UR, "UR");
    same(a.ULp, b.ULp, "ULp");
    same(a.URp, b.URp, "URp");
    same(a.ULk, b.ULk, "ULk");
    same(a.URk, b.URk, "URk");
    same(a.FL, b.FL, "FL");
    same(a.FR, b.FR, "FR");
    EXPECT_TRUE(same_bits(a.dZ, b.dZ));
    EXPECT_TRUE(same_bits(a.stat, b.stat));
    for (const auto& [x, y] : {std::pair{&a.gradU, &b.gradU}, std::pair{&a.gradUp, &b.gradUp}}) {
      if (!x->allocated()) continue;
      for (int32_t f = 1; f <= a.NF3; ++f)
        for (int32_t v = 1; v <= 3; ++v)
          for (int32_t d = 1; d <= 2; ++d)
            ASSERT_EQ(std::bit_cast<uint32_t>((*x)(d, v, f)), std::bit_cast<uint32_t>((*y)(d, v, f)))
                << "gradient " << f << " " << v << " " << d;
    }
  }
}

// The predictor's Courant pass takes its faces eight at a time where the processor has AVX2: a
// block's time must be the one-face loop's minimum in face order (std::min(best, t) face by face)
// wherever the shortest face sits, keep the first of equal times (the two zeros differ in their
// bits), leave out faces without a speed or with a NaN length, and keep a running minimum that no
// face goes below.  The fixture: still water 1 m deep, whose faces' times are their lengths over
// sqrt(g).
TEST(PredictorCourantLanes, TakeTheOneFaceLoopsMinimumInFaceOrder) {
  if (!fvflux_mod::fvflux_avx2_usable()) GTEST_SKIP() << "no AVX2";
  const float g = 9.81f, hdry = 1.0e-4f, eps = 1.0e-6f, nan = std::nanf(""), inf = INFINITY;
  const auto block = [&](const std::vector<float>& len, const std::vector<float>& depth, float best) {
    std::vector<float> n(16), u(24, 0.0f);
    for (int k = 0; k < 8; ++k) {
      n[2 * k] = 1.0f;
      u[3 * k] = depth[k];
    }
    return fvflux_mod::courant8(n.data(), u.data(), u.data(), len.data(), 0, hdry, g, true, eps, best);
  };
  // a face alone (the others dry), and the one-face loop over them
  const auto loop = [&](const std::vector<float>& len, const std::vector<float>& depth, float best) {
    for (int k = 0; k < 8; ++k) {
      std::vector<float> alone(8, 0.0f);
      alone[k] = depth[k];
      const float t = block(len, alone, inf);
      best = std::min(best, t);
    }
    return best;
  };
  const std::vector<float> wet(8, 1.0f);
  struct row {
    const char* what;
    std::vector<float> len, depth;
    float best;
  };
  std::vector<row> rows;
  for (int p = 0; p < 8; ++p) {
    std::vector<float> len(8, 2.0f);
    len[p] = 1.0f;
    rows.push_back({"shortest at one face", len, wet, 9999.0f});
    for (int q = p + 1; q < 8; ++q) {
      std::vector<float> zeros(8, 2.0f);
      zeros[p] = -0.0f, zeros[q] = 0.0f;
      rows.push_back({"-0 before +0", zeros, wet, 9999.0f});
      zeros[p] = 0.0f, zeros[q] = -0.0f;
      rows.push_back({"+0 before -0", zeros, wet, 9999.0f});
    }
    std::vector<float> odd = {3.0f, 2.5f, 2.0f, 1.5f, 1.25f, 1.75f, 2.25f, 2.75f};
    odd[p] = nan;
    rows.push_back({"a NaN length", odd, wet, 9999.0f});
    std::vector<float> dry = wet;
    dry[p] = 0.0f;
    rows.push_back({"a dry face", len, dry, 9999.0f});
  }
  rows.push_back({"no face below the running minimum", std::vector<float>(8, 2.0f), wet, 0.25f});
  rows.push_back({"every face dry", std::vector<float>(8, 1.0f), std::vector<float>(8, 0.0f), 9999.0f});
  for (const row& r : rows) {
    const float lanes = block(r.len, r.depth, r.best), one = loop(r.len, r.depth, r.best);
    EXPECT_EQ(std::bit_cast<uint32_t>(lanes), std::bit_cast<uint32_t>(one)) << r.what << ": " << lanes << " " << one;
  }
  // the fixture's times: a length over sqrt(g), and the first of the two zeros
  EXPECT_FLOAT_EQ(block(rows[0].len, wet, 9999.0f), 1.0f / std::sqrt(g));
  EXPECT_TRUE(std::signbit(block(rows[1].len, wet, 9999.0f)));
}
