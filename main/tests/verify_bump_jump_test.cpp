// The hydraulic jump over a bump (Goutal and Maurel's transcritical case with a shock, q = 0.18
// m2/s, 0.33 m downstream; exact jump at 11.666 m): started at rest as a user starts it, the flow
// must stay one-dimensional across the channel, at the jump too, and the jump must approach its
// exact position as the cells shrink.  And the zero-gradient (ZG) outflow against the
// transcritical case without a shock (q = 1.53 m2/s): it passes a supercritical outflow as it
// arrives, where a level boundary below the flow also brings the flow there from rest.
#include <cmath>
#include <cstdio>
#include <string>

#include "main/tests/bump_cases.hpp"
#include "main/tests/e2e_fixture.hpp"

namespace {

using bump::measures;

struct run_result {
  std::vector<measures> records;
};

run_result run_bump(const bump::setup& s, const bump::exact& ex) {
  e2e::model m;
  m.timeout = 600;
  bump::write(m, s);
  const e2e::result r = m.run("bump.fvc", 2);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  run_result out;
  if (r.status != 0) return out;
  const e2e::nc_data D = e2e::nc_read(m.file("bump.nc"), "D"), ZB = e2e::nc_read(m.file("bump.nc"), "ZB"),
                     VY = e2e::nc_read(m.file("bump.nc"), "V_y");
  EXPECT_EQ(D.n, static_cast<size_t>(s.mesh.cells()));
  for (size_t k = 0; k < D.records(); ++k) out.records.push_back(bump::measure(s.mesh, ex, D, ZB, VY, static_cast<long>(k)));
  return out;
}

struct jump_case {
  const char* name;
  double dx;
  int ny, order;
  double end;     ///< run time [s]
  double spread;  ///< largest cross-channel depth difference allowed at any record [m]
  double jump;    ///< largest distance of the jump from its exact position at the end [m] (0: none)
  double l1;      ///< largest relative L1 error of the depth at the end [nondim] (0: none)
};
void PrintTo(const jump_case& c, std::ostream* os) { *os << c.name; }

class HydraulicJump : public ::testing::TestWithParam<jump_case> {};

// Plain Roe leaves the shear wave of a face along the supercritical stream undamped, and from
// rest the moving jump (upstream Froude number about 3) grows a cross-channel pattern within 32 s
// on 0.05 m cells 10 across: 0.117 m of depth across the strip at first order (0.094 m at second),
// and the jump settles 0.46 m upstream of its place.  A one-dimensional flow must stay so.
TEST_P(HydraulicJump, StaysOneDimensionalAndSitsAtTheMomentumBalance) {
  const jump_case& c = GetParam();
  const bump::exact ex(0.18, 0.33, true);
  ASSERT_NEAR(ex.xs, 11.666, 1e-3);  // the published position
  bump::setup s;
  s.mesh.dx = c.dx;
  s.mesh.ny = c.ny;
  s.order = c.order;
  s.end = c.end;
  const run_result r = run_bump(s, ex);
  ASSERT_EQ(r.records.size(), static_cast<size_t>(std::lround(c.end / s.interval)) + 1);
  for (size_t k = 0; k < r.records.size(); ++k) {
    EXPECT_LE(r.records[k].spread, c.spread) << "at " << 36 * k << " s; cross velocity " << r.records[k].vmax;
  }
  for (const measures& e : r.records) {
    std::printf("  spread %.2e m, cross velocity %.2e m/s, jump %.4f m, L1 %.2e\n", e.spread, e.vmax, e.jump, e.l1);
  }
  // The jump overshoots to about 12.05 m at 36 s and settles back within 180 s.
  const measures& e = r.records.back();
  if (c.jump > 0.0) {
    EXPECT_NEAR(e.jump, ex.xs, c.jump) << "L1 " << e.l1;
  }
  if (c.l1 > 0.0) {
    EXPECT_LE(e.l1, c.l1) << "jump at " << e.jump;
  }
}

INSTANTIATE_TEST_SUITE_P(Bump, HydraulicJump,
                         ::testing::Values(jump_case{"Cells0p1Across5Order1", 0.1, 5, 1, 216.0, 1e-5, 0.03, 2e-3},
                                           // The second-order scheme keeps a cross-channel disturbance of a few
                                           // centimetres at the jump (docs/verification.md).
                                           jump_case{"Cells0p1Across5Order2", 0.1, 5, 2, 216.0, 0.1, 0.03, 4e-3},
                                           jump_case{"Cells0p05Across10Order1", 0.05, 10, 1, 180.0, 1e-5, 0.015, 1.5e-3}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

struct outflow_case {
  const char* name;
  bool triangles;
  int order;
  double l1;  ///< largest relative L1 error of the depth [nondim]
};
void PrintTo(const outflow_case& c, std::ostream* os) { *os << c.name; }

class ZeroGradientOutflow : public ::testing::TestWithParam<outflow_case> {};

// A zero-gradient ghost is the interior state: every wave of a supercritical outflow leaves, and
// the boundary face carries the interior's own flux.  Started from the exact transcritical state
// (subcritical upstream, critical at the crest, supercritical from there to the east end), the
// flow must stay there: critical depth (1.53^2 / g)^(1/3) = 0.620 m at the crest and the
// supercritical branch at the outlet.
TEST_P(ZeroGradientOutflow, PassesTheSupercriticalOutflowOfTheTranscriticalCase) {
  const outflow_case& c = GetParam();
  const bump::exact ex(1.53, 0.0, false);
  bump::setup s;
  s.mesh.dx = 0.1;
  s.mesh.ny = 5;
  s.mesh.triangles = c.triangles;
  s.q = 1.53;
  s.outflow = "ZG";
  s.order = c.order;
  s.end = 30.0;
  s.interval = 15.0;
  s.ic = bump::exact_ic(s.mesh, ex);
  const run_result r = run_bump(s, ex);
  ASSERT_EQ(r.records.size(), 3u);
  const measures& e = r.records.back();
  const double hc = std::cbrt(1.53 * 1.53 / bump::g);
  EXPECT_LE(e.l1, c.l1) << "crest " << e.crest << ", outlet " << e.down;
  EXPECT_NEAR(e.crest, hc, 0.02 * hc);
  const double hd = bump::root(1.53, ex.e_crit, 0.0, true);
  EXPECT_NEAR(e.down, hd, 0.02 * hd) << "the outflow turned subcritical";
}

INSTANTIATE_TEST_SUITE_P(Bump, ZeroGradientOutflow,
                         ::testing::Values(outflow_case{"QuadsOrder1", false, 1, 1e-3},
                                           outflow_case{"QuadsOrder2", false, 2, 5e-3},
                                           outflow_case{"TrianglesOrder1", true, 1, 2e-3},
                                           outflow_case{"TrianglesOrder2", true, 2, 3e-3}),
                         [](const auto& i) { return std::string(i.param.name); });

// From rest a zero-gradient outflow holds whatever depth the filling leaves at the outlet
// (docs/verification.md); a level boundary below the flow lets the flow choose its own state, and
// the transcritical profile forms from rest.
TEST(LevelOutflowBelowTheFlow, FormsTheTranscriticalProfileFromRest) {
  const bump::exact ex(1.53, 0.0, false);
  bump::setup s;
  s.mesh.dx = 0.1;
  s.mesh.ny = 1;
  s.q = 1.53;
  s.level = 0.0;
  s.initial_level = 0.66;
  s.end = 360.0;
  s.interval = 120.0;
  const run_result r = run_bump(s, ex);
  ASSERT_EQ(r.records.size(), 4u);
  const measures& e = r.records.back();
  const double hc = std::cbrt(1.53 * 1.53 / bump::g);
  EXPECT_LE(e.l1, 1e-3) << "crest " << e.crest << ", outlet " << e.down;
  EXPECT_NEAR(e.crest, hc, 0.02 * hc);
}

}  // namespace
