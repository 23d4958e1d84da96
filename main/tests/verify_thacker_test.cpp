// Thacker's planar oscillation in a paraboloid basin (W. C. Thacker, "Some exact solutions to the
// nonlinear shallow-water wave equations", J. Fluid Mech. 107, 1981; as in the SWASHES
// collection): a frictionless basin z = -h0 (1 - r^2 / a^2) holds a planar water surface whose
// wet disc circles the centre at distance p with the period T = 2 pi a / sqrt(2 g h0), the
// velocity uniform, (-p w sin wt, p w cos wt).  One period from the exact state, on
// quadrilaterals and triangles at two resolutions, first and second order: the depth against the
// exact one, the first-order error falling nearly as fast as the cell size and the second-order
// error below the first on every mesh.  Larger meshes and the reference figures:
// docs/verification.md (bench/thacker_table.py).
#include <cmath>
#include <map>
#include <string>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double g = 9.81;  // the program's default gravity
constexpr double side = 4000.0, a = 1000.0, h0 = 10.0, p = 500.0;
const double omega = std::sqrt(2.0 * g * h0) / a;
const double period = 2.0 * M_PI / omega;
constexpr double x0 = 300000.0, y0 = 6000000.0;  // projected coordinates

double bed(double x, double y) {
  const double xr = x - x0 - 0.5 * side, yr = y - y0 - 0.5 * side;
  return -h0 * (1.0 - (xr * xr + yr * yr) / (a * a));
}

double exact_depth(double x, double y, double t) {
  const double xr = x - x0 - 0.5 * side - p * std::cos(omega * t);
  const double yr = y - y0 - 0.5 * side - p * std::sin(omega * t);
  return std::max(0.0, h0 * (1.0 - (xr * xr + yr * yr) / (a * a)));
}

/// Relative L1 error of the depth after one period, sum |h - h_exact| A / sum h_exact A, on n by n
/// squares (cut into two triangles each with `triangles`).
double l1_error(int n, bool triangles, int order) {
  model m;
  basin b;
  b.nx = b.ny = n;
  b.h = side / n;
  b.x0 = x0;
  b.y0 = y0;
  b.zb_xy = bed;
  b.triangles = triangles;
  m.write("mesh.2dm", b.text());
  const std::vector<basin::cell> cells = b.cells();
  std::ostringstream ic;
  ic.precision(9);
  ic << "ID,WL,U,V\n";
  for (size_t k = 0; k < cells.size(); ++k) {
    const double h = exact_depth(cells[k].x, cells[k].y, 0.0);
    // the planar level where the water stands, a level below the bed leaving the others dry
    if (h > 0.0) {
      ic << k + 1 << ',' << bed(cells[k].x, cells[k].y) + h << ",0," << p * omega << '\n';
    } else {
      ic << k + 1 << ",-1000,0,0\n";
    }
  }
  m.write("ic.csv", ic.str());
  std::ostringstream keys;
  keys.precision(12);
  keys << e2e::default_cfl << "SPATIAL ORDER == " << order << "\nINCLUDE BED FRICTION == 0\nINITIAL CONDITION 2D == ic.csv\n"
       << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D\nOUTPUT INTERVAL == " << period
       // the record carries the model time of the step that wrote it, up to a step after the period
       << "\nEXACT TIMESTEP == 1\nEND OUTPUT\n";
  m.write("thacker.fvc", e2e::control(keys.str(), period / 3600.0, std::nullopt));  // at the default MODE SPLIT
  const e2e::result r = m.run("thacker.fvc", 2);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data d = e2e::nc_read(m.file("thacker.nc"), "D");
  const e2e::nc_data t = e2e::nc_read(m.file("thacker.nc"), "ResTime");
  if (d.n != cells.size() || d.records() < 2 || t.v.empty()) {
    ADD_FAILURE() << "no final record in thacker.nc";
    return 1e30;
  }
  const double time = t.v.back() * 3600.0;
  EXPECT_NEAR(time, period, 5.0);
  double err = 0.0, volume = 0.0;
  for (size_t k = 0; k < cells.size(); ++k) {
    const double h = d.at(-1, k), exact = exact_depth(cells[k].x, cells[k].y, time);
    err += std::fabs((std::isnan(h) ? 0.0 : h) - exact) * cells[k].area;
    volume += exact * cells[k].area;
  }
  return err / volume;
}

struct shape_case {
  const char* name;
  bool triangles;
  int coarse, fine;  // squares along a side (the fine mesh's of half the size)
  double bound[2][2];  // [order - 1][coarse, fine]: the measured errors with about 15 % to spare
  double fall;         // the least the second order's error falls by as the cells halve
};
void PrintTo(const shape_case& c, std::ostream* os) { *os << c.name; }

class PlanarOscillation : public ::testing::TestWithParam<shape_case> {};

TEST_P(PlanarOscillation, FollowsTheExactSolutionConvergesAtFirstOrderAndGainsAtSecond) {
  const shape_case& c = GetParam();
  double e[2][2];
  for (int order = 1; order <= 2; ++order) {
    e[order - 1][0] = l1_error(c.coarse, c.triangles, order);
    e[order - 1][1] = l1_error(c.fine, c.triangles, order);
  }
  for (int order = 1; order <= 2; ++order) {
    for (int r = 0; r < 2; ++r) {
      EXPECT_LT(e[order - 1][r], c.bound[order - 1][r])
          << "order " << order << ", " << (r == 0 ? c.coarse : c.fine) << " squares a side";
    }
  }
  // halving the cells' side nearly halves the first-order error (it falls by 1.99 and 1.92 here, 1.96 and 1.95
  // with mode splitting;
  // with the bed-step bound that cut the slope force near critical flow it fell by 1.27 and 1.82)
  EXPECT_LE(e[0][1], 0.55 * e[0][0]) << e[0][0] << " -> " << e[0][1];
  // On a smooth flow second order is the more accurate, and with the bed sloping within the
  // cells it converges faster than first order: its error falls by 2.4 (quadrilaterals) and 3.8
  // (triangles) here (2.6 and 3.5 with mode splitting), and by 2.9 from 39,762 to 160,178 triangles (bench/thacker_table.py without
  // mode splitting).  With films below the wet depth at rest it fell by 2.3 from 39,762 to 160,178
  // triangles: the receding shoreline left a motionless sheet on the slope that grew as the cells
  // shrank.  With the slope's force taking the cell's depth of the start of the step it fell by
  // 2.3 and 3.0 here.  With
  // the face gradients taking the jump between two centroids along the normal it fell by 2.7 on
  // the triangles here and 2.4 then 1.9 on the next halvings; with the bed held constant in each
  // cell it was 0.55 to 0.72 of the first order's and fell by 1.7 to 1.8: the bed's steps at the
  // faces and the films the receding shoreline left on them kept it near first order.
  for (int r = 0; r < 2; ++r) EXPECT_LT(e[1][r], 0.5 * e[0][r]) << (r == 0 ? c.coarse : c.fine) << " squares a side";
  EXPECT_GE(e[1][0] / e[1][1], c.fall) << e[1][0] << " -> " << e[1][1];
  std::cout << c.name << ": first order " << e[0][0] << " -> " << e[0][1] << ", second order " << e[1][0]
            << " -> " << e[1][1] << "\n";
}

// Bounds: the measured errors with about 15 % to spare, so that a change that costs accuracy
// shows.  Measured at the default Courant number and MODE SPLIT (a single mode), at the model
// time of the last record: quadrilaterals of 80 m / 40 m 0.1355 / 0.0680 at first order, 0.0285 /
// 0.0118 at second; triangles of 111 m / 56 m (squares cut in two) 0.1446 / 0.0752 and 0.0451 /
// 0.0120.  With mode splitting: 0.1357 / 0.0679, 0.0291 / 0.0112; 0.1459 / 0.0753, 0.0444 / 0.0128.
// Since a thin column beside a much deeper one takes the hydrostatic reconstruction's flux (the
// receding shore's films): 0.1307 / 0.0664, 0.0324 / 0.0109; 0.1425 / 0.0751, 0.0427 / 0.0125.
// Since the slope's force takes the cell's depth at the half step from the step's own depth change
// (the predictor's before): second order 0.0288 / 0.0097 and 0.0410 / 0.0109.  With the side beds
// of deep moving water and the head's level at the bed's kinks: 0.0263 / 0.0086 and 0.0249 /
// 0.0081; the kinks taking the head's level only as far as the head is the smoother (the
// oscillation's head ranges as its level does): 0.0258 / 0.0086 and 0.0247 / 0.0084, the
// triangles' error falling by 2.95 (3.07 before, 3.8 before the kinks took the head's level).
INSTANTIATE_TEST_SUITE_P(Meshes, PlanarOscillation,
                         ::testing::Values(shape_case{"Quads", false, 50, 100, {{0.156, 0.078}, {0.033, 0.0112}}, 2.2},
                                           shape_case{"Triangles", true, 36, 72, {{0.168, 0.087}, {0.047, 0.0125}}, 2.9}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
