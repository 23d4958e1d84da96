// Dam breaks against their exact solutions: a column of still water released into a long
// frictionless channel, onto a dry bed (Ritter's solution) and onto shallower still water
// (Stoker's solution, with a bore), at two resolutions, on quadrilaterals and on triangles, in one
// step (the default) and split into an internal and an external mode.
#include <algorithm>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double g = 9.81;       // the program's default gravity
constexpr double h0 = 1.0;       // depth behind the dam
constexpr double length = 400.0;  // channel length; the dam stands half way
constexpr double t_end = 30.0;   // s: the waves stay 90 m or more from both ends

/// Exact depth at distance xi * t from the dam for an upstream depth h0 and a downstream depth h1
/// (0: a dry bed).  Downstream water turns the rarefaction's tail into a constant state h2 ending
/// at a bore, whose strength follows from matching the rarefaction's Riemann invariant
/// u2 = 2 (c0 - c2) with the bore's mass and momentum jumps, solved here by bisection.
struct dam_break {
  double h1;
  double c0 = std::sqrt(g * h0), h2 = 0.0, u2 = 0.0, c2 = 0.0, s = 0.0;

  explicit dam_break(double down) : h1(down) {
    if (h1 <= 0.0) return;
    const auto misfit = [&](double h) {
      return 2.0 * (c0 - std::sqrt(g * h)) - (h - h1) * std::sqrt(0.5 * g * (h + h1) / (h * h1));
    };
    double lo = h1, hi = h0;  // the misfit is positive at h1 and negative at h0
    for (int k = 0; k < 200; ++k) {
      const double mid = 0.5 * (lo + hi);
      (misfit(mid) > 0.0 ? lo : hi) = mid;
    }
    h2 = 0.5 * (lo + hi);
    c2 = std::sqrt(g * h2);
    u2 = 2.0 * (c0 - c2);
    s = h2 * u2 / (h2 - h1);
  }

  double depth(double xi) const {
    if (xi <= -c0) return h0;
    const double fan = (2.0 * c0 - xi) * (2.0 * c0 - xi) / (9.0 * g);
    if (h1 <= 0.0) return xi < 2.0 * c0 ? fan : 0.0;
    if (xi <= u2 - c2) return fan;
    return xi < s ? h2 : h1;
  }
};

struct dam_case {
  const char* name;
  double h1;        // downstream depth, 0 for a dry bed
  bool triangles;
  int order;        // spatial order
  double coarse_l1, fine_l1;  // bounds on the L1 error of the depth, in m
  bool mode_split = false;    // MODE SPLIT == 1 (0, a depth-averaged model's default, otherwise)
  bool alternate = false;     // triangles whose diagonals alternate from square to square
};
void PrintTo(const dam_case& c, std::ostream* os) { *os << c.name; }

/// L1 error of the depth over the channel, sum |h - h_exact| A / sum A, at the end of a run on
/// square cells of side dx (cut into two triangles each on a triangle mesh).
double l1_error(const dam_case& c, double dx) {
  model m;
  basin b;
  b.h = dx;
  b.nx = static_cast<int>(length / dx);
  b.ny = static_cast<int>(8.0 / dx);  // a channel 8 m wide
  b.zb = [](int) { return 0.0; };
  b.triangles = c.triangles;
  b.alternate = c.alternate;
  m.write("mesh.2dm", b.text());
  const double x_dam = b.x0 + 0.5 * length;
  // The discontinuity comes from an initial-condition file: level h0 west of the dam and h1
  // east of it, a level below the bed leaving the cells dry.
  m.write("ic.csv", e2e::still_ic(b, [&](const basin::cell& k) { return k.x < x_dam ? h0 : c.h1 > 0.0 ? c.h1 : -1.0; }));
  std::string keys = e2e::default_cfl + "INITIAL CONDITION 2D == ic.csv\nSPATIAL ORDER == " + std::to_string(c.order) +
                     "\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == D\nOUTPUT INTERVAL == " + std::to_string(t_end) +
                     "\nEND OUTPUT\n";
  // The exact solutions are frictionless.
  keys += "INCLUDE BED FRICTION == 0\n";
  // Momentum is cleared in columns not deeper than the wet depth.  A bed wetted by the thin tip
  // of Ritter's rarefaction then takes its water without its momentum, and with the default of
  // 0.01 m the tip piles up into a bore that lags the exact front more on finer meshes (the error
  // stops falling near 0.005 m).  A wet depth of 0.1 mm keeps the cleared tip shorter than a cell.
  if (c.h1 <= 0.0) keys += "CELL WET/DRY DEPTHS == 1e-5, 1e-4\n";
  m.write("dam.fvc", e2e::control(keys, t_end / 3600.0, c.mode_split));
  const e2e::result r = m.run("dam.fvc", 4);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data d = e2e::nc_read(m.file("dam.nc"), "D");
  const e2e::nc_data t = e2e::nc_read(m.file("dam.nc"), "ResTime");
  const std::vector<basin::cell> cells = b.cells();
  if (d.n != cells.size() || d.records() < 2 || t.v.empty()) {
    ADD_FAILURE() << "no final record in dam.nc";
    return 1e30;
  }
  const double time = t.v.back() * 3600.0;
  EXPECT_NEAR(time, t_end, 1.0);
  const dam_break exact(c.h1);
  double err = 0.0, area = 0.0;
  for (size_t k = 0; k < cells.size(); ++k) {
    err += std::fabs(d.at(-1, k) - exact.depth((cells[k].x - x_dam) / time)) * cells[k].area;
    area += cells[k].area;
  }
  return err / area;
}

class DamBreak : public ::testing::TestWithParam<dam_case> {};

TEST_P(DamBreak, DepthProfileMatchesTheExactSolutionAndConvergesUnderRefinement) {
  const dam_case& c = GetParam();
  const double coarse = l1_error(c, 4.0), fine = l1_error(c, 2.0);
  EXPECT_LT(coarse, c.coarse_l1) << "dx 4 m";
  EXPECT_LT(fine, c.fine_l1) << "dx 2 m";
  // A consistent scheme converges: halving the side of the cells must cut the error clearly
  // (first order in smooth parts, less at the front and the bore).
  EXPECT_LT(fine, 0.85 * coarse) << "dx 4 m: " << coarse << ", dx 2 m: " << fine;
  std::cout << c.name << ": dx 4 m " << coarse << ", dx 2 m " << fine << "\n";
}

// Bounds: the measured errors (m, for h0 = 1 m) with about 15 % to spare, so that a change of
// the scheme that costs accuracy shows.  Measured at the default Courant number, dx 4 m / 2 m:
// Ritter 0.0114 / 0.0077 on quadrilaterals and 0.0086 / 0.0053 on triangles; Stoker 0.0112 /
// 0.0064 and 0.0075 / 0.0043; second order Ritter 0.0040 / 0.0018 and 0.0048 / 0.0021, Stoker
// 0.0048 / 0.0019 and 0.0048 / 0.0021.  (Second order at a Courant number of 0.45: Ritter
// 0.0038 / 0.0020 and 0.0053 / 0.0022, Stoker 0.0041 / 0.0020 and 0.0054 / 0.0022.)  With
// MODE SPLIT == 1 the one layer takes external sub-steps within an advective step: Ritter
// 0.0110 / 0.0071 and 0.0079 / 0.0049, Stoker 0.0122 / 0.0068 and 0.0078 / 0.0044; second order
// Ritter on quadrilaterals 0.0051 / 0.0026, Stoker on triangles 0.0049 / 0.0022 (docs/solver.md).
// On triangles whose diagonals alternate, second-order Stoker was 0.0070 / 0.0039, no better than
// first order (0.0074 / 0.0041), while its limiter bounded each side by the cell and the far cell
// alone: a third of those faces' midpoints lie outside the two centroids' range, and the limiter
// cut the smooth rarefaction there (docs/solver.md, "Second-order reconstruction").
INSTANTIATE_TEST_SUITE_P(Cases, DamBreak,
                         ::testing::Values(dam_case{"RitterQuads", 0.0, false, 1, 0.0135, 0.0090},
                                           dam_case{"RitterTriangles", 0.0, true, 1, 0.0098, 0.0060},
                                           dam_case{"StokerQuads", 0.1, false, 1, 0.0135, 0.0078},
                                           dam_case{"StokerTriangles", 0.1, true, 1, 0.0086, 0.0048},
                                           dam_case{"RitterQuadsSecondOrder", 0.0, false, 2, 0.0046, 0.0021},
                                           dam_case{"RitterTrianglesSecondOrder", 0.0, true, 2, 0.0055, 0.0024},
                                           dam_case{"StokerQuadsSecondOrder", 0.1, false, 2, 0.0055, 0.0022},
                                           dam_case{"StokerTrianglesSecondOrder", 0.1, true, 2, 0.0056, 0.0024},
                                           dam_case{"RitterQuadsModeSplit", 0.0, false, 1, 0.0127, 0.0082, true},
                                           dam_case{"RitterTrianglesModeSplit", 0.0, true, 1, 0.0092, 0.0057, true},
                                           dam_case{"StokerQuadsModeSplit", 0.1, false, 1, 0.0141, 0.0078, true},
                                           dam_case{"StokerTrianglesModeSplit", 0.1, true, 1, 0.009, 0.005, true},
                                           dam_case{"RitterQuadsSecondOrderModeSplit", 0.0, false, 2, 0.0058, 0.003, true},
                                           dam_case{"StokerTrianglesSecondOrderModeSplit", 0.1, true, 2, 0.0057, 0.0026, true},
                                           dam_case{"StokerAlternatingTrianglesSecondOrder", 0.1, true, 2, 0.0033,
                                                    0.0016, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
