// A dam break down a valley with steep dry sides: the front wets the banks in films a few
// centimetres deep, and no water may run faster than the front that the reservoir can start,
// nor stand or carry its energy above the reservoir's level.
// Before the speed bound of thin water (docs/solver.md, "Thin water at the wetting edge"), cells
// of these films reached 60 to 105 m/s in this valley, against a physical bound of 32 m/s.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "main/tests/e2e_fixture.hpp"
#include "main/tests/mesh_shapes.hpp"

namespace {

constexpr double g = 9.81;
constexpr double length = 400.0, width = 100.0, dx = 5.0;  // the valley [m]
constexpr double reservoir_level = 20.0, dam_x = 100.0;    // water behind the dam [m]
constexpr double t_end = 40.0;                             // s: the front reaches the far wall

/// A valley falling 2 % along x, with banks rising 0.6 m per metre on both sides of its axis and
/// a bed that undulates by 2 m, so the front meets banks at every angle.
double valley_bed(double x, double y) {
  return -0.02 * x + 0.6 * std::fabs(y - 0.5 * width) + 2.0 * std::sin(x / 37.0) * std::cos(y / 23.0);
}

struct film_case {
  e2e::shape mesh;
  int order;
  bool split = true;  // MODE SPLIT, the program's default
};
void PrintTo(const film_case& c, std::ostream* os) {
  *os << e2e::shape_name(c.mesh) << c.order << (c.split ? "" : "NoModeSplit");
}

std::string case_name(const ::testing::TestParamInfo<film_case>& info) {
  return std::string(e2e::shape_name(info.param.mesh)) + (info.param.order == 2 ? "SecondOrder" : "FirstOrder") +
         (info.param.split ? "" : "WithoutModeSplitting");
}

/// The cell of the highest finite value.
size_t highest_cell(const e2e::nc_data& level) {
  size_t top = 0;
  for (size_t k = 0; k < level.v.size(); ++k)
    if (std::isfinite(level.v[k]) && !(level.v[k] <= level.v[top] && std::isfinite(level.v[top]))) top = k;
  return top;
}

/// Writes ic.csv: still water, cell k (from 0) at level wl(k).
template <typename Level>
void write_still_ic(e2e::model& m, size_t cells, Level wl) {
  std::ostringstream ic;
  ic.precision(9);
  ic << "ID,WL,U,V\n";
  for (size_t k = 0; k < cells; ++k) ic << k + 1 << ',' << wl(k) << ",0,0\n";
  m.write("ic.csv", ic.str());
}

class ThinFilm : public ::testing::TestWithParam<film_case> {};

TEST_P(ThinFilm, NoCellOfTheWettingFrontRunsFasterThanTheReservoirCanDriveIt) {
  const film_case& c = GetParam();
  const e2e::plan_mesh mesh = e2e::make_mesh(c.mesh, length, width, dx, 0.0, 0.0);
  const std::vector<e2e::plan_mesh::cell> cells = mesh.geometry();
  e2e::model m;
  m.write("mesh.2dm", mesh.text(valley_bed));
  write_still_ic(m, cells.size(), [&](size_t k) {
    double zb = 0.0;
    for (int n : mesh.cells[k]) {
      const auto& p = mesh.nodes[static_cast<size_t>(n)];
      zb += valley_bed(p[0], p[1]) / static_cast<double>(mesh.cells[k].size());
    }
    return cells[k].x < dam_x ? reservoir_level : zb - 1.0;
  });
  std::ostringstream ctl;
  ctl << "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == " << t_end / 3600.0
      << (c.split ? "\nMODE SPLIT == 1" : "\nMODE SPLIT == 0") << "\nTIMESTEP LIMITS == 0.001, 5.0\nSPATIAL ORDER == " << c.order
      << "\nINITIAL CONDITION 2D == ic.csv\nGLOBAL BOTTOM ROUGHNESS == 0.033\n"
      << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == " << t_end
      << "\nOUTPUT STATISTICS == MAX\nEND OUTPUT\n"
      << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == 1\nSUFFIX == records\nEND OUTPUT\n";
  m.write("valley.fvc", ctl.str());
  const e2e::result r = m.run("valley.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  // The statistics see every step.  Ritter's front of a reservoir h0 deep runs at 2 sqrt(g h0);
  // down a frictionless slope S it gains g S t (Dressler's front on an incline): with h0 the
  // depth at the dam on the valley's axis and the axis's fall of 2 %, no front may be faster
  // by the end.  (The whole fall from the reservoir's level to the lowest bed as h0, 32 m/s, is
  // no bound: it is below that front.)
  const double h0 = reservoir_level - valley_bed(dam_x, 0.5 * width);
  const double bound = 2.0 * std::sqrt(g * h0) + g * 0.02 * t_end;
  const e2e::nc_data vx = e2e::nc_read(m.file("valley.nc"), "max_V_x"),
                     vy = e2e::nc_read(m.file("valley.nc"), "max_V_y");
  const e2e::nc_data depth = e2e::nc_read(m.file("valley.nc"), "max_D");
  ASSERT_EQ(vx.v.size(), cells.size());
  ASSERT_EQ(vy.v.size(), cells.size());
  double fastest = 0.0;
  size_t at = 0, wetted = 0, too_fast = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    const double s = std::hypot(vx.v[k], vy.v[k]);
    if (!std::isfinite(s)) continue;  // never wet
    ++wetted;
    if (s > bound) ++too_fast;
    if (s > fastest) {
      fastest = s;
      at = k;
    }
  }
  // the front wets the banks beyond the reservoir
  EXPECT_GT(wetted, cells.size() / 3);
  EXPECT_EQ(too_fast, 0u) << "fastest " << fastest << " m/s at cell " << at + 1 << " (largest depth "
                          << depth.v[at] << " m); bound " << bound << " m/s";
  // and nothing feeds the valley beyond the reservoir at rest: no level above the reservoir's
  const e2e::nc_data level = e2e::nc_read(m.file("valley.nc"), "max_H");
  ASSERT_EQ(level.v.size(), cells.size());
  const size_t top = highest_cell(level);
  const double highest = level.v[top];
  EXPECT_LT(highest, reservoir_level + 0.01) << "at cell " << top + 1;

  // Nor does the flood gain energy on its way.  In Ritter's rarefaction the energy head, the
  // level plus u^2/2g, stands above the reservoir's level only towards the front (x/t above the
  // reservoir's wave speed), where the water is less than a ninth of the reservoir's depth, and
  // down the valley's fall it stands lower still; a tenth of that depth allows for the front
  // meeting the banks (first order: 1.1 to 1.6 m on triangles).  Second order reconstructed the
  // level over the stepped cells of the steep banks, and the head of water 5 to 6 m deep rose
  // 5.8 to 18 m above the reservoir's level.
  const e2e::nc_data rl = e2e::nc_read(m.file("valley_records.nc"), "H"),
                     rd = e2e::nc_read(m.file("valley_records.nc"), "D"),
                     ru = e2e::nc_read(m.file("valley_records.nc"), "V_x"),
                     rv = e2e::nc_read(m.file("valley_records.nc"), "V_y");
  ASSERT_EQ(rl.n, cells.size());
  ASSERT_GE(rl.records(), 30u);
  double head = -1e30, deep = 0.0;
  for (size_t r = 0; r < rl.records(); ++r) {
    for (size_t k = 0; k < cells.size(); ++k) {
      const long rr = static_cast<long>(r);
      if (!(rd.at(rr, k) > h0 / 9.0)) continue;
      const double e = rl.at(rr, k) + (ru.at(rr, k) * ru.at(rr, k) + rv.at(rr, k) * rv.at(rr, k)) / (2.0 * g);
      if (e > head) {
        head = e;
        deep = rd.at(rr, k);
      }
    }
  }
  EXPECT_LT(head, reservoir_level + h0 / 10.0) << "in water " << deep << " m deep";
  std::cout << ::testing::PrintToString(c) << ": fastest " << fastest << " m/s, bound " << bound
            << " m/s, highest level " << highest << " m, highest head " << head << " m\n";
}

// Measured with the speed bound of thin water (m/s; without it): right triangles 30.0 / 32.4
// (105 / 92) at first / second order, quadrilaterals 26.2 / 26.6 (75 / 82), Delaunay triangles
// 26.8 / 32.1; the bound is 37.5 m/s.
INSTANTIATE_TEST_SUITE_P(Valley, ThinFilm,
                         ::testing::Values(film_case{e2e::shape::right_sw, 1},
                                           film_case{e2e::shape::right_sw, 2},
                                           film_case{e2e::shape::quads, 1}, film_case{e2e::shape::quads, 2},
                                           film_case{e2e::shape::delaunay, 1},
                                           film_case{e2e::shape::delaunay, 2},
                                           // the bed's slope within the cells, kept from the steep banks
                                           film_case{e2e::shape::right_sw, 2, false},
                                           film_case{e2e::shape::quads, 2, false},
                                           film_case{e2e::shape::delaunay, 2, false}),
                         case_name);

/// A reservoir whose rough shore rises 1 in 20 with bumps of 1 m every 20 m, emptied through a
/// dam into a dry valley.  On the bumps' crests the side beds (the means of the cells round each
/// vertex) stand below the cell's bed on every side; as the drawdown leaves such a column perched
/// above the water below it, its sides took its own depth over those side beds, a hole below
/// its neighbours' levels that they filled above the reservoir's level (a column beside a pool
/// now keeps the flat level).
double shore_bed(double x, double y) {
  constexpr double pi = 3.14159265358979323846;
  if (x >= 150.0) return -2.0 - 0.05 * (x - 150.0);
  return std::max(3.0 - 0.05 * x + std::cos(2.0 * pi * x / 20.0) * std::cos(2.0 * pi * y / 20.0), -2.0);
}

/// A reservoir whose far end is a rough shelf just below its level, falling 1 in 1700 to a
/// slope of 1 in 20 down to the dam, with a ditch 2.5 m deep along its middle.  As the drawdown
/// left a film on the shelf perched just above the ditch's level, its own depth over its side
/// bed falling to the ditch opened a hole below the ditch's level, which the ditch filled.
double rim_bed(double x, double y) {
  if (x >= 150.0) return -2.0 - 0.05 * (x - 150.0);
  const double shelf = x < 75.0 ? 1.995 - 0.0006 * x : 1.95 - 0.05 * (x - 75.0);
  return std::max(shelf - 2.5 * std::max(0.0, 1.0 - std::fabs(y - 20.0) / 4.0), -2.0);
}

/// A model's plan: its length and width, its cell size and the dam's place along x [m].
struct plan {
  double length = 400.0, width = 40.0, dx = 5.0, dam = 150.0;
};

/// The reservoir at `level` over `bed` (x below the dam), emptied into the dry valley for 200 s:
/// no level rises above the reservoir's, and no water runs faster than Ritter's front for its
/// whole fall from it.
void drain_reservoir(const film_case& c, double (*bed)(double, double), double level, const plan& p = {}) {
  const double dam = p.dam;
  constexpr double end = 200.0;
  const e2e::plan_mesh mesh = e2e::make_mesh(c.mesh, p.length, p.width, p.dx, 0.0, 0.0);
  const std::vector<e2e::plan_mesh::cell> cells = mesh.geometry();
  e2e::model m;
  m.write("mesh.2dm", mesh.text(bed));
  write_still_ic(m, cells.size(), [&](size_t k) { return cells[k].x < dam ? level : -30.0; });
  std::ostringstream ctl;
  ctl << "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == " << end / 3600.0
      << (c.split ? "" : "\nMODE SPLIT == 0") << "\nSPATIAL ORDER == " << c.order
      << "\nINITIAL CONDITION 2D == ic.csv\nGLOBAL BOTTOM ROUGHNESS == 0.033\n"
      << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, VMAG\nOUTPUT INTERVAL == " << end
      << "\nOUTPUT STATISTICS == MAX\nEND OUTPUT\n";
  m.write("shore.fvc", ctl.str());
  const e2e::result r = m.run("shore.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data top = e2e::nc_read(m.file("shore.nc"), "max_H");
  ASSERT_EQ(top.v.size(), cells.size());
  const size_t at = highest_cell(top);
  const double highest = top.v[at];
  // (before: 2.14 m on right triangles, 2.06 m alternating, 2.04 m on quadrilaterals, 2.07 m on
  // Delaunay triangles; the pool rule beside water five times deeper left 2.016 m there)
  EXPECT_LT(highest, level + 0.005) << "at cell " << at + 1 << " (x " << cells[at].x << ", y " << cells[at].y << ")";
  // No water runs faster than Ritter's front for its whole fall from the reservoir, 2 sqrt(g (2 -
  // z_b)): a column draining off a crest into the water below it kept gaining speed as it thinned
  // (before: 1.26 times that bound on right triangles at first order, 0.88 at second; now 0.92
  // and 0.73).
  const e2e::nc_data fast = e2e::nc_read(m.file("shore.nc"), "max_VMAG");
  ASSERT_EQ(fast.v.size(), cells.size());
  double worst = 0.0;
  size_t where = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    double zb = 0.0;
    for (int v : mesh.cells[k]) zb += bed(mesh.nodes[v][0], mesh.nodes[v][1]);
    zb /= static_cast<double>(mesh.cells[k].size());
    if (!(zb < level) || !std::isfinite(fast.v[k])) continue;
    const double ratio = fast.v[k] / (2.0 * std::sqrt(9.81 * (level - zb)));
    if (ratio > worst) {
      worst = ratio;
      where = k;
    }
  }
  EXPECT_LT(worst, 1.0) << "at cell " << where + 1 << " (x " << cells[where].x << ", y " << cells[where].y << ")";
  std::cout << ::testing::PrintToString(c) << ": highest level " << highest << " m, fastest " << worst
            << " of the bound\n";
}

class DrainingShore : public ::testing::TestWithParam<film_case> {};

TEST_P(DrainingShore, RaisesNoLevelAboveTheReservoirs) { drain_reservoir(GetParam(), shore_bed, 2.0); }

INSTANTIATE_TEST_SUITE_P(Reservoir, DrainingShore,
                         ::testing::Values(film_case{e2e::shape::right_sw, 2}, film_case{e2e::shape::alternating, 2},
                                           film_case{e2e::shape::quads, 2}, film_case{e2e::shape::right_sw, 2, false},
                                           film_case{e2e::shape::right_sw, 1}, film_case{e2e::shape::delaunay, 2},
                                           film_case{e2e::shape::delaunay, 1}),
                         case_name);

class DrainingShelf : public ::testing::TestWithParam<film_case> {};

// Before: 2.046 m on quadrilaterals and 2.012 m on Delaunay triangles at second order (a film
// beside the ditch); then 2.0053 m on one-diagonal and 2.0048 m on alternating right triangles at
// second order, a shelf column whose side bed the ditch's edge pulled below its shelf neighbour's
// level taking that neighbour's film.
TEST_P(DrainingShelf, FilmsBesideADitchStayBelowTheReservoir) { drain_reservoir(GetParam(), rim_bed, 2.0); }

INSTANTIATE_TEST_SUITE_P(Reservoir, DrainingShelf,
                         ::testing::Values(film_case{e2e::shape::quads, 2}, film_case{e2e::shape::alternating, 2},
                                           film_case{e2e::shape::delaunay, 2}, film_case{e2e::shape::right_sw, 2},
                                           film_case{e2e::shape::right_sw, 1}, film_case{e2e::shape::delaunay, 1}),
                         case_name);

/// A reservoir 10 m deep on 60 m cells whose far end is a shelf one cell wide, 0.37 m below its
/// level at the cells' centres, above a bank falling 12 m within the next cell (1 in 5), its floor
/// falling 2 m more to the dam (the Malpasset reservoir's rim).
double rim_shelf_bed(double x, double) {
  if (x >= 900.0) return 80.0 - 0.05 * (x - 900.0);
  if (x <= 60.0) return 100.0 - 0.74 * x / 60.0;
  if (x <= 120.0) return 99.26 - 12.0 * (x - 60.0) / 60.0;
  return 87.26 - 2.0 * (x - 120.0) / 780.0;
}

class DrainingRimShelf : public ::testing::TestWithParam<film_case> {};

// As the drawdown reached the shelf, the reservoir's level a little above the shelf and falling
// away from it, the step source's linearisation pulled the shelf's column into the reservoir:
// before, 1.18 times Ritter's front for its whole fall on quadrilaterals at first order (the
// shelf's column, 0.37 m deep, at 4.5 m/s when 8 cm deep); now 0.53.
TEST_P(DrainingRimShelf, ItsColumnsRunNoFasterThanTheirFallGives) {
  drain_reservoir(GetParam(), rim_shelf_bed, 100.0, plan{1800.0, 240.0, 60.0, 900.0});
}

INSTANTIATE_TEST_SUITE_P(Reservoir, DrainingRimShelf,
                         ::testing::Values(film_case{e2e::shape::quads, 1}, film_case{e2e::shape::quads, 2},
                                           film_case{e2e::shape::right_sw, 1},
                                           film_case{e2e::shape::alternating, 1},
                                           film_case{e2e::shape::delaunay, 1}),
                         case_name);

}  // namespace
