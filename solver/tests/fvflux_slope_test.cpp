// A uniform flow over a uniform slope: the momentum of every interior cell changes at g h s down
// the slope (the only force on it), whatever the Froude number, the cell size and whether the
// flow runs down or up the slope, on quadrilaterals and triangles, at first and second order;
// the depth does not change.  A bed-step source that is cut near critical flow, or second-order
// side values whose velocity is not the flow's, shows as a smaller or larger acceleration.  A
// thin sheet running down a slope steeper than its depth per cell onto a dry bed, where the
// source uses the whole of a side's depth, keeps every depth and its volume.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fvc/include/fvflux_roe.hpp"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvflux_avx2.hpp"
#include "solver/tests/fvmodel_fixture.hpp"

namespace {

struct slope_case {
  const char* name;
  bool quads;
  int32_t order;
};
void PrintTo(const slope_case& c, std::ostream* os) { *os << c.name; }

// One model: a fresh fixture per case, as each builds its own mesh.
class SlopeModel : public modeltest::ModelTest {
 public:
  void TestBody() override {}
  using ModelTest::SetUp;
  using ModelTest::TearDown;
  using ModelTest::cell;
  using ModelTest::content;
  using ModelTest::ctrl;
  using ModelTest::err;
  using ModelTest::face;
  using ModelTest::mesh;
  using ModelTest::run;

  /// The bed falls by s per metre eastwards (westwards for s < 0); every cell is h deep with
  /// velocity u eastwards.
  void build(const slope_case& k, double dx, double s, float h, float u) {
    ctrl.spat_order = {k.order, 1};
    ctrl.mode_split = false;  // the Roe flux carries the flow (no external-mode sub-loop here)
    ASSERT_TRUE(build_rect(
        nx, ny, [s](double x, double) { return static_cast<float>(-s * x); }, 0.0f, k.quads, dx))
        << err();
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      cell.U(1, c) = cell.dZ(c) = h;
      cell.U(2, c) = h * u;
      cell.U(3, c) = 0.0f;
    }
    fvface_mod::fvface_update_bathy(face, cell, mesh);  // the faces' bed levels and steps
  }
  /// Whether cell c lies three cells or more from every wall, beyond what one step carries of
  /// the walls' influence at either order.
  bool interior(int32_t c, double dx) const {
    const double x = cell.ctrd(1, c) / dx, y = cell.ctrd(2, c) / dx;
    return x > 3.0 && x < nx - 3.0 && y > 3.0 && y < ny - 3.0;
  }
  static constexpr int nx = 10, ny = 8;
};

class UniformSlope : public ::testing::TestWithParam<slope_case> {};

TEST_P(UniformSlope, AcceleratesAUniformFlowAtGravityTimesTheSlope) {
  const slope_case& k = GetParam();
  const float h = 5.0f;
  // a 1 % slope falling east and falling west (each side's bound of the step in turn)
  for (const double s : {0.01, -0.01}) {
  for (const double dx : {10.0, 40.0, 80.0}) {
    for (const double fr : {0.3, 0.9, 0.97, 1.5}) {
      for (const int dir : {1, -1}) {
        SCOPED_TRACE(testing::Message() << "slope " << s << " dx " << dx << " Fr " << fr
                                        << (dir * s > 0 ? " downhill" : " uphill"));
        SlopeModel m;
        m.SetUp();
        const double g = 9.81;  // the default gravity
        const float u = static_cast<float>(dir * fr * std::sqrt(g * h));
        m.build(k, dx, s, h, u);
        const float dt = static_cast<float>(0.2 * dx / (std::fabs(u) + std::sqrt(g * h)));
        m.run(1, dt, 1);
        ASSERT_FALSE(fverror_mod::errstat) << m.err();
        // over the interior cells (on triangles the two kinds of cell share the force unevenly,
        // by a few per cent either way, so each cell is held to it only on quadrilaterals)
        int checked = 0;
        double area = 0.0, accel = 0.0, across = 0.0, dh = 0.0;
        for (int32_t c = 1; c <= m.cell.NC2; ++c) {
          if (!m.interior(c, dx)) continue;
          ++checked;
          const double A = m.cell.A(c), ac = (m.cell.U(2, c) - h * u) / (dt * h);
          area += A;
          accel += A * ac;
          across += A * m.cell.U(3, c) / (dt * h);
          dh += A * (m.cell.U(1, c) - h);
          if (k.quads) {
            EXPECT_REL(ac, g * s, 2e-3) << "cell " << c;
          }
        }
        EXPECT_REL(accel / area, g * s, 2e-3);
        // (second order on triangles takes up to 2.9e-3 of it across the slope, at 80 m cells and
        // Fr 0.9 downhill, since its limiter's ranges take the vertices' levels too; below 2e-3
        // when the cell and the far cell alone bounded the sides)
        EXPECT_NEAR(across / area, 0.0, (k.quads || k.order == 1 ? 2e-3 : 3.5e-3) * g * std::fabs(s));
        EXPECT_NEAR(dh / area, 0.0, 1e-5 * h);
        EXPECT_GT(checked, 0);
        m.TearDown();
        if (HasFailure()) return;  // one failing case tells; the rest would repeat it
      }
    }
  }
  }
}

TEST_P(UniformSlope, AThinSheetRunningDownASteepSlopeOntoADryBedKeepsItsDepthsAndItsVolume) {
  const slope_case& k = GetParam();
  const double dx = 10.0, s = 0.1;  // a 1 m step per cell under a sheet 0.3 m deep
  const float h = 0.3f;
  SlopeModel m;
  m.SetUp();
  m.build(k, dx, s, h, 0.0f);
  // water near critical flow down the slope in the upper four columns, the rest dry
  const float u = 0.9f * std::sqrt(9.81f * h);
  for (int32_t c = 1; c <= m.cell.NC2; ++c) {
    const bool wet = m.cell.ctrd(1, c) < 4.0 * dx;
    m.cell.U(1, c) = m.cell.dZ(c) = wet ? h : 0.0f;
    m.cell.U(2, c) = wet ? h * u : 0.0f;
  }
  const double v0 = m.content(1);
  // the sheet reaches about 9 m/s at the foot of the slope within the 8 s run
  const float dt = static_cast<float>((k.order == 2 ? 0.2 : 0.4) * dx / 12.0);
  const int steps = static_cast<int>(8.0 / dt);
  for (int n = 0; n < steps && !fverror_mod::errstat; ++n) {
    m.run(1, dt, 1);
    for (int32_t c = 1; c <= m.cell.NC2; ++c) ASSERT_GE(m.cell.U(1, c), 0.0f) << "step " << n << " cell " << c;
  }
  ASSERT_FALSE(fverror_mod::errstat) << m.err();
  EXPECT_REL(m.content(1), v0, 1e-5);
  double reach = 0.0;  // the sheet ran down the slope
  for (int32_t c = 1; c <= m.cell.NC2; ++c)
    if (m.cell.U(1, c) > 1e-3f) reach = std::max(reach, m.cell.ctrd(1, c));
  EXPECT_GT(reach, 7.0 * dx);
  m.TearDown();
}

INSTANTIATE_TEST_SUITE_P(Meshes, UniformSlope,
                         ::testing::Values(slope_case{"QuadsFirstOrder", true, 1},
                                           slope_case{"TrianglesFirstOrder", false, 1},
                                           slope_case{"QuadsSecondOrder", true, 2},
                                           slope_case{"TrianglesSecondOrder", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The slope's force at the faces, eight at a time where the processor has AVX2, must leave the
// one-face bits on every kind of face of a block: faces with no cell on a side, inactive faces,
// sides at and below the dry depth, stepping faces (damped first), and fluxes that are -0, +0 or
// NaN where no force joins them (a flux plus a zero of the wrong sign turns -0 into +0).
TEST(SlopeForce, EightFacesAtATimeGiveTheOneFaceBitsOnEveryKindOfFace) {
  const float g0 = fvglobal_mod::g, hdry0 = fvglobal_mod::hdry;
  const auto order0 = fvglobal_mod::spat_order;
  const int32_t hw0 = fvglobal_mod::hardware_target;
  fvglobal_mod::g = 9.81f;
  fvglobal_mod::hdry = 1e-4f;
  fvglobal_mod::spat_order = {2, 1};
  fvglobal_mod::hardware_target = 0;
  constexpr int32_t nf = 37;  // four blocks and a rest of five
  fvface_type::fvface face;
  face.stat.allocate(nf);
  face.cell.allocate(2, nf);
  face.n.allocate(2, nf);
  face.dZb.allocate(nf);
  face.dZbk.allocate(nf);
  face.bedk.allocate(2, nf);
  for (auto* a : {&face.UL, &face.UR, &face.ULk, &face.URk, &face.FiL, &face.FiR}) a->allocate(3, nf);
  const float depths[] = {0.5f, 1e-4f, 0.0f, 2.0f, 5e-5f, 0.03f};  // at and below the dry depth among them
  const float flux[] = {-0.0f, 0.0f, std::nanf(""), -1.25f, 3.5f, 1e-3f, -0.0f};
  for (int32_t f = 1; f <= nf; ++f) {
    face.stat(f) = f % 5 == 0 ? fv::ffalse : fv::ftrue;
    face.cell(1, f) = f % 7 == 0 ? 0 : f;
    face.cell(2, f) = f % 3 == 0 ? 0 : f + 1;
    const float a = 0.3f * static_cast<float>(f);
    face.n(1, f) = std::cos(a);
    face.n(2, f) = std::sin(a);
    face.dZb(f) = f % 4 == 0 ? 0.01f : 0.0f;
    face.dZbk(f) = f % 6 == 0 ? -0.02f : 0.0f;
    face.bedk(1, f) = 0.01f * static_cast<float>(f % 9) - 0.03f;
    face.bedk(2, f) = 0.02f - 0.005f * static_cast<float>(f % 5);
    const float hl = depths[f % 6], hr = depths[(f + 2) % 6];
    // every other face's water slow enough for the damping of its step to act
    const float v = f % 2 == 0 ? 1e-4f : 1.0f;
    const float sl[] = {hl, 0.2f * v * hl, -0.1f * v * hl}, sr[] = {hr, -0.3f * v * hr, 0.05f * v * hr};
    for (int32_t m = 1; m <= 3; ++m) {
      face.ULk(m, f) = sl[m - 1];
      face.URk(m, f) = sr[m - 1];
      face.UL(m, f) = 1.1f * sl[m - 1];
      face.UR(m, f) = 0.9f * sr[m - 1];
      face.FiL(m, f) = flux[(f + m) % 7];
      face.FiR(m, f) = flux[(2 * f + m) % 7];
    }
  }
  const auto bits = [](const fv::farray<float, 2>& a) {
    std::vector<uint32_t> b(a.size());
    std::memcpy(b.data(), a.data(), 4 * b.size());
    return b;
  };
  const fv::farray<float, 2> FiL0 = face.FiL, FiR0 = face.FiR;
  std::vector<uint32_t> lanes[2], one[2];
  for (const bool allow : {true, false}) {
    face.FiL = FiL0;
    face.FiR = FiR0;
    fvflux_mod::fvflux_avx2_allow(allow);
    fvcell_mod::bed_slope_force(face).faces(1, nf);
    fvflux_mod::fvflux_avx2_allow(true);
    (allow ? lanes : one)[0] = bits(face.FiL);
    (allow ? lanes : one)[1] = bits(face.FiR);
  }
  fvglobal_mod::g = g0;
  fvglobal_mod::hdry = hdry0;
  fvglobal_mod::spat_order = order0;
  fvglobal_mod::hardware_target = hw0;
  EXPECT_EQ(lanes[0], one[0]) << "left fluxes";
  EXPECT_EQ(lanes[1], one[1]) << "right fluxes";
  // the fixture reaches the force: most active sides with a cell change their momentum fluxes
  int moved = 0, kept_negative_zero = 0;
  for (int32_t f = 1; f <= nf; ++f) {
    moved += face.FiL(2, f) != FiL0(2, f) && !std::isnan(FiL0(2, f));
    kept_negative_zero += std::signbit(face.FiL(1, f)) && face.FiL(1, f) == 0.0f;
  }
  EXPECT_GT(moved, nf / 3);
  EXPECT_GT(kept_negative_zero, 0);
  // and the damping of the steps acts on some of them
  int damped = 0;
  for (int32_t f = 1; f <= nf; ++f) {
    if (!fv::is_true(face.stat(f)) || (face.dZb(f) == 0.0f && face.dZbk(f) == 0.0f)) continue;
    const float nx = face.n(1, f), ny = face.n(2, f);
    const fvflux_roe::roe_state r =
        fvflux_roe::roe_average(face.ULk.ptr(1, f), face.URk.ptr(1, f), nx, ny, face.dZbk(f), 9.81f, 1e-4f);
    const float a2 = (r.qtR - r.qtL) - (r.hR - r.hL) * r.v;
    const auto damping = [&](float step) {
      return fvflux_roe::step_shear_damping(face.UL.ptr(1, f), face.UR.ptr(1, f), nx, ny, step, r.c, r.u, r.v, a2,
                                            1e-4f);
    };
    damped += damping(face.dZb(f)) != damping(face.dZbk(f));
  }
  EXPECT_GT(damped, 2);
}

}  // namespace
