// Rain on every cell of a plane sloping 2 % (100 m by 20 m, Manning n 0.02, 50 mm/h onto the dry
// bed, a normal-depth outflow at the bed slope on its lower side, 5 m cells, the program's other
// defaults) against the kinematic wave: alpha = sqrt(S)/n, the sheet at equilibrium
// h(x) = (i x / alpha)^0.6 at x from the divide, the outflow i L per metre, reached at
// t_e = (L i^(1 - m) / alpha)^(1/m) with m = 5/3 (430 s here).  The sheet (4 to 6 mm) is thinner
// than the bed's fall between neighbouring cells (100 mm), so every column of it is perched
// above its downhill neighbour, and thinner than the wet depth (10 mm), so every column is a film.
// Before sheets on rough beds kept their depth at their sides and films ran at the speed that
// friction gives them on their slope, second order drained the sheet to 0.30 to 0.44 of the
// kinematic storage on every mesh shape, and the outflow pulsed by 50 to 170 % of i L at first
// order; with wet depths of 0.1 / 1 mm the second-order outflow swung by 35 to 95 times i L.
// Before first order carried a sheet column over its faces with the bed's slope, each face passed
// the sheet as a weir: the depth followed the cell size and hardly n or S (the "Gentle" cases, a
// 0.5 % plane of n 0.03 whose kinematic sheet is 2 to 11 mm: 0.68 and 0.60 of its storage on
// quadrilaterals and alternating triangles, against 1.24 and 1.05 on the 2 % plane).
#include <algorithm>
#include <cmath>
#include <sstream>

#include "main/tests/e2e_fixture.hpp"
#include "main/tests/mesh_shapes.hpp"

namespace {

constexpr double length = 100.0, width = 20.0;
constexpr double rain = 50e-3 / 3600.0;  // m/s
constexpr double t_end = 1764.0;         // s, within the rain of 30 minutes

struct sheet_case {
  e2e::shape mesh;
  int order;
  bool small_wet_depth;  ///< CELL WET/DRY DEPTHS == 1e-4, 1e-3
  double volume_tol;     ///< of the stored volume over the kinematic storage
  double swing_tol;      ///< of the outflow's swing under steady rain over i L W
  double slope = 0.02, manning = 0.02;
  double dx = 5.0;            ///< cell size [m]
  double spread_tol = 1.5;    ///< of the depth over the kinematic depth at 20-90 m, largest less smallest
  double rise_tol = 0.1;      ///< of the time to 95 % of i L W over the kinematic one, 0.95^0.6 t_e
};
void PrintTo(const sheet_case& c, std::ostream* os) {
  *os << e2e::shape_name(c.mesh) << c.order << (c.small_wet_depth ? "SmallWetDepth" : "");
  if (c.slope != 0.02 || c.manning != 0.02) *os << "Gentle" << (c.manning > 0.02 ? "Rough" : "");
  if (c.dx != 5.0) *os << "At" << c.dx << "m";
}

class SheetFlow : public ::testing::TestWithParam<sheet_case> {};

/// The (time [s], value) rows of a FLUX or MASS file of model m, one per step.
std::vector<std::pair<double, double>> step_series(const e2e::model& m, const std::string& name) {
  std::vector<std::pair<double, double>> rows;
  const std::vector<std::string> lines = e2e::lines_of(m.read(name));
  for (size_t k = 1; k < lines.size(); ++k) {
    double t = 0.0, v = 0.0;
    char comma = 0;
    std::istringstream in(lines[k]);
    if (in >> t >> comma >> v) rows.push_back({t * 3600.0, v});
  }
  return rows;
}

/// The plane of the mesh falling at slope to its east side, with a normal-depth outflow there and
/// the rain of rain_rows (a PRECIP file's rows, m/day) until t_end [s], in model m as plane.fvc.
void write_plane(e2e::model& m, const e2e::plan_mesh& mesh, int order, double slope, double manning,
                 const std::string& rain_rows, double t_end, const std::string& extra) {
  std::string text = mesh.text([slope](double x, double) { return slope * (length - x); });
  std::vector<std::pair<double, int>> east;
  for (size_t k = 0; k < mesh.nodes.size(); ++k)
    if (std::fabs(mesh.nodes[k][0] - length) < 1e-9) east.push_back({mesh.nodes[k][1], static_cast<int>(k) + 1});
  std::sort(east.begin(), east.end());
  text += "NS";
  for (size_t k = 0; k < east.size(); ++k) text += (k + 1 == east.size() ? " -" : " ") + std::to_string(east[k].second);
  text += " 1\n";
  m.write("mesh.2dm", text);
  m.write("rain.csv", "TIME,PRECIP\n" + rain_rows);
  std::ostringstream ctl;
  ctl << "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == " << t_end / 3600.0 << "\nSPATIAL ORDER == "
      << order << "\nGLOBAL BOTTOM ROUGHNESS == " << manning << "\nINITIAL WATER LEVEL == -10\n" << extra
      << "BC == PRECIP, rain.csv\nSUB-TYPE == 1\nEND BC\nBC == QN, 1, " << slope << "\nEND BC\n"
      << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D, V\nOUTPUT INTERVAL == " << t_end
      << "\nOUTPUT STATISTICS == MAX\nEND OUTPUT\n"
      << "OUTPUT == FLUX\nOUTPUT INTERVAL == 0\nEXACT TIMESTEP == 1\nEND OUTPUT\n"
      << "OUTPUT == MASS\nOUTPUT INTERVAL == 0\nEXACT TIMESTEP == 1\nEND OUTPUT\n";
  m.write("plane.fvc", ctl.str());
}

TEST_P(SheetFlow, RainOnASlopeKeepsTheKinematicSheet) {
  const sheet_case& c = GetParam();
  const double slope = c.slope, manning = c.manning, dx = c.dx;
  const e2e::plan_mesh mesh = e2e::make_mesh(c.mesh, length, width, dx, 0.0, 0.0);
  const std::vector<e2e::plan_mesh::cell> cells = mesh.geometry();
  e2e::model m;
  write_plane(m, mesh, c.order, slope, manning, "0,1.2\n0.5,1.2\n0.5,0\n10,0\n", t_end,
              c.small_wet_depth ? "CELL WET/DRY DEPTHS == 1e-4, 1e-3\n" : "");
  const e2e::result r = m.run("plane.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const double alpha = std::sqrt(slope) / manning, qe = rain * length * width;
  const auto kinematic = [&](double x) { return std::pow(rain * x / alpha, 0.6); };
  const double t_e = std::pow(length * std::pow(rain, -2.0 / 3.0) / alpha, 0.6);
  const double storage = std::pow(rain / alpha, 0.6) * std::pow(length, 1.6) / 1.6 * width;
  const e2e::nc_data D = e2e::nc_read(m.file("plane.nc"), "D");
  ASSERT_EQ(D.n, cells.size());
  double stored = 0.0, mid = 0.0, lowest = 1e30, highest = -1e30;
  int nmid = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    const double h = std::isfinite(D.at(-1, k)) ? D.at(-1, k) : 0.0;
    stored += h * cells[k].area;
    if (std::fabs(cells[k].x - 50.0) <= dx) {
      mid += h;
      ++nmid;
    }
    if (cells[k].x < 20.0 || cells[k].x > 90.0) continue;
    lowest = std::min(lowest, h / kinematic(cells[k].x));
    highest = std::max(highest, h / kinematic(cells[k].x));
  }
  EXPECT_LT(highest - lowest, c.spread_tol) << "depth over the kinematic depth at 20-90 m from " << lowest << " to "
                                            << highest;
  EXPECT_NEAR(stored / storage, 1.0, c.volume_tol) << "stored " << stored << " m3";
  EXPECT_NEAR(mid / nmid / kinematic(50.0), 1.0, 1.5 * c.volume_tol) << "mid-slope depth " << mid / nmid << " m";

  const auto flux = step_series(m, "plane_FLUX.csv"), volume = step_series(m, "plane_MASS.csv");
  ASSERT_GT(flux.size(), 10u);
  ASSERT_EQ(flux.size(), volume.size());

  // the water is kept: the model's volume is the rain less the outflow, each FLUX row being the
  // flow over the step that starts at its time (the records' times carry 6 decimals of an hour)
  const double sign = flux[flux.size() / 2].second < 0.0 ? -1.0 : 1.0;
  double out = 0.0;
  for (size_t k = 0; k + 1 < flux.size(); ++k) out += sign * flux[k].second * (flux[k + 1].first - flux[k].first);
  EXPECT_NEAR((volume.back().second + out) / (qe * t_end), 1.0, 5e-5)  // 5e-6 measured
      << "stored " << volume.back().second << " m3, out " << out << " m3, rain " << qe * t_end << " m3";

  // the outflow once the sheet has settled (after 1.3 t_e), steady under steady rain
  double lo = 1e30, hi = -1e30;
  for (const auto& [t, q] : flux) {
    if (t < 1.3 * t_e) continue;
    lo = std::min(lo, std::fabs(q));
    hi = std::max(hi, std::fabs(q));
  }
  ASSERT_LT(lo, hi + 1.0) << "no outflow records";
  // the rising limb: the outflow reaches 95 % of the rain when the kinematic wave's does
  const auto rise = std::find_if(flux.begin(), flux.end(), [&](const auto& r) { return std::fabs(r.second) >= 0.95 * qe; });
  ASSERT_NE(rise, flux.end()) << "the outflow never reached 95 % of the rain";
  const double t95 = rise->first / (std::pow(0.95, 0.6) * t_e);
  EXPECT_NEAR(t95, 1.0, c.rise_tol) << "95 % of the outflow at " << rise->first << " s";
  EXPECT_NEAR(0.5 * (lo + hi) / qe, 1.0, 0.5 * c.swing_tol + 0.02);
  EXPECT_LT((hi - lo) / qe, c.swing_tol) << "outflow between " << lo << " and " << hi << " m3/s";

  // no water faster than 1.5 times the kinematic speed at the outlet, i L / h(L)
  const e2e::nc_data vx = e2e::nc_read(m.file("plane.nc"), "max_V_x"), vy = e2e::nc_read(m.file("plane.nc"), "max_V_y");
  ASSERT_EQ(vx.v.size(), cells.size());
  double fastest = 0.0;
  for (size_t k = 0; k < cells.size(); ++k)
    if (std::isfinite(vx.v[k]) && std::isfinite(vy.v[k])) fastest = std::max(fastest, std::hypot(vx.v[k], vy.v[k]));
  EXPECT_LT(fastest, 1.5 * rain * length / kinematic(length));
  std::cout << ::testing::PrintToString(c) << ": storage " << stored / storage << ", mid-slope "
            << mid / nmid / kinematic(50.0) << ", spread " << highest - lowest << ", t95 " << t95 << ", outflow " << lo / qe << " to " << hi / qe << ", fastest "
            << fastest / (rain * length / kinematic(length)) << "\n";
}

// Measured (storage, mid-slope depth, spread, time to 95 % of the outflow) at the default single
// mode: first order 1.04 / 1.03 / 0.04 / 1.03 on quadrilaterals, 1.02 / 1.02 / 0.09 / 1.02 on
// one-diagonal triangles, 1.02 / 1.02 / 0.03 / 1.02 on alternating ones, 1.02 / 1.02 / 0.05 / 1.04
// on the Delaunay mesh, the gentle rough plane 1.02 / 1.01 / 0.01 / 1.02, 1.01 / 1.01 / 0.05 /
// 1.01, 1.02 / 1.01 / 0.06 / 1.03, 1.01 / 1.01 / 0.06 / 1.03; second order the same to 0.005 on
// the 2 % plane, the gentle rough plane 1.03 / 1.02 / 0.02 / 1.03 on quadrilaterals at 5 m and
// 1.00 to 1.01 / 1.01 (t95 1.02 to 1.04) on the three triangular meshes at 2 m; with the small wet
// depth 1.02 to 1.04 / 1.02 to 1.03 / 0.03 to 0.09 at second order on the 2 % plane, the gentle
// rough plane 1.01 / 1.01 / 0.06 (alternating, 5 m; t95 1.03), 1.01 / 1.02 / 0.06 (Delaunay, 5 m),
// 1.01 / 1.01 / 0.01 (quadrilaterals, 2 m) and 1.01 / 1.01 / 0.03 (one-diagonal triangles, 2 m);
// every other outflow within 1 % of i L W.  While a perched column deeper than the wet depth went
// over to the flat level from its bed's rise across the cell to twice it (films took the
// first-order sheet's share), the one-diagonal triangles' sheet on the gentle rough plane at 2 m
// stood at 0.85 to 0.95 of the kinematic depth where it was that deep and perched, and came back
// to it where it was no longer perched: spread 0.20 (0.09 on the Delaunay mesh's at 5 m).  While a
// second-order film within ten dry depths kept its own bed at every side (with the small wet
// depth, every film), the films' faces stepped down to their downhill neighbours and passed their
// water over each downhill face as a weir, and the row of one-diagonal triangles along the south
// wall drained into the next: 0.95 / 0.93 / 1.22 there, 0.99 / 0.98 / 1.38 on the Delaunay mesh
// and 0.97 / 0.95 / 0.98 on its gentle rough plane.  While the vertex beds along the boundary were
// the means of the cells round them and a column with an open side was no sheet, the outlet's
// column stood at 1.65 times the kinematic depth as a trough: storage 1.06 / 1.07 / 1.07 / 1.08 at
// second order on the 2 % plane (1.06 on quadrilaterals at first order), and the gentle rough
// plane's outflow on quadrilaterals at second order reached 95 % at 1.13 of the kinematic time
// (with half the depth gradient up to Fr 1).  While a sheet column took its own depth at every side
// (the faces' jumps of depth damped at the gravity wave's speed), the sheet stood a cell's fall of
// its kinematic depth too deep and rose late: t95 1.20 / 1.12 / 1.11 / 1.13 on the gentle rough
// plane at first order, 1.11 on the Delaunay mesh at 2 m and 1.13 on alternating triangles with
// the small wet depth at second order.  While a film's friction speed took its slope from the beds
// at its faces (the cell's own at a wall) the spread on the 2 % plane was 0.22 / 0.14 / 0.35 on
// the three triangular meshes at both orders.  Before films below the momentum's floor ran down a
// rough slope, first order stored 1.12 / 1.07 / 1.08 / 1.08 on the 2 % plane; before films whose
// level falls kept their depth at their sides and sheet columns took no friction in
// their half step, second order stored 1.13 / 1.12 / 1.13 / 1.14 there, 0.73 to 0.82 on the gentle
// rough plane at 2 m, 1.26 with the small wet depth on alternating triangles (mid-slope 1.30), and
// on quadrilaterals at 2 m with it the outflow swung by 58 % of i L W.  A film below the wet depth
// reports no velocity, so the speed bound bites with the small wet depth and on the gentle plane,
// whose sheet near the outlet is deeper than the wet depth.
// On 2 m cells the Delaunay mesh holds one vertex whose weights cannot keep a linear bed (one
// would turn negative), and with its mean of the cells' beds it stood 7.5 mm above the 2 % plane:
// its cells shed the sheet round it (spread 0.66 at first order, 0.35 at second; now 0.02 both);
// a long thin triangle along the slope took itself for a trough with its side beds weighted by
// their lengths (spread 0.22 and 0.15 with the vertex and the relief below mended).  On the
// 0.5 % plane of n 0.03, whose sheet (8 to 12 mm) is deeper than many of the mesh's steps between
// cells, the columns measured their depth against the rise of their side beds across them, as
// little as half those steps, and their level's fall against their depth alone, and stepped in
// part: spread 0.39 at first order and 0.16 at second (now 0.03 and 0.02); one-diagonal
// triangles there swung by 4.3 % of i L W at first order (now 0.0).
using e2e::shape;
INSTANTIATE_TEST_SUITE_P(Plane, SheetFlow,
                         ::testing::Values(sheet_case{shape::quads, 1, false, 0.05, 0.1, 0.02, 0.02, 5.0, 0.1},
                                           sheet_case{shape::right_sw, 1, false, 0.05, 0.1, 0.02, 0.02, 5.0, 0.15},
                                           sheet_case{shape::alternating, 1, false, 0.05, 0.1, 0.02, 0.02, 5.0, 0.1},
                                           sheet_case{shape::delaunay, 1, false, 0.05, 0.1, 0.02, 0.02, 5.0, 0.1},
                                           sheet_case{shape::quads, 1, false, 0.05, 0.1, 0.005, 0.03},
                                           sheet_case{shape::right_sw, 1, false, 0.05, 0.1, 0.005, 0.03},
                                           sheet_case{shape::alternating, 1, false, 0.05, 0.1, 0.005, 0.03},
                                           sheet_case{shape::delaunay, 1, false, 0.05, 0.1, 0.005, 0.03},
                                           sheet_case{shape::delaunay, 1, false, 0.05, 0.1, 0.02, 0.02, 2.0, 0.1},
                                           sheet_case{shape::delaunay, 1, false, 0.05, 0.1, 0.005, 0.03, 2.0, 0.1},
                                           sheet_case{shape::right_sw, 1, false, 0.05, 0.01, 0.005, 0.03, 2.0, 0.1},
                                           sheet_case{shape::alternating, 1, true, 0.1, 0.1},
                                           sheet_case{shape::quads, 1, true, 0.1, 0.1, 0.005, 0.03},
                                           sheet_case{shape::quads, 2, false, 0.05, 0.1},
                                           sheet_case{shape::right_sw, 2, false, 0.05, 0.1, 0.02, 0.02, 5.0, 0.15},
                                           sheet_case{shape::alternating, 2, false, 0.05, 0.1, 0.02, 0.02, 5.0, 0.1},
                                           sheet_case{shape::delaunay, 2, false, 0.05, 0.1, 0.02, 0.02, 5.0, 0.1},
                                           sheet_case{shape::quads, 2, false, 0.05, 0.05, 0.005, 0.03},
                                           sheet_case{shape::right_sw, 2, false, 0.08, 0.05, 0.005, 0.03, 2.0},
                                           sheet_case{shape::alternating, 2, false, 0.08, 0.05, 0.005, 0.03, 2.0},
                                           sheet_case{shape::delaunay, 2, false, 0.08, 0.05, 0.005, 0.03, 2.0, 0.1},
                                           sheet_case{shape::delaunay, 2, false, 0.05, 0.1, 0.02, 0.02, 2.0, 0.1},
                                           sheet_case{shape::quads, 2, true, 0.05, 0.05, 0.02, 0.02, 5.0, 0.1},
                                           sheet_case{shape::right_sw, 2, true, 0.05, 0.05, 0.02, 0.02, 5.0, 0.15},
                                           sheet_case{shape::alternating, 2, true, 0.05, 0.05, 0.02, 0.02, 5.0, 0.1},
                                           sheet_case{shape::delaunay, 2, true, 0.05, 0.05, 0.02, 0.02, 5.0, 0.1},
                                           sheet_case{shape::alternating, 2, true, 0.05, 0.05, 0.005, 0.03, 5.0, 0.1},
                                           sheet_case{shape::delaunay, 2, true, 0.05, 0.05, 0.005, 0.03, 5.0, 0.1},
                                           sheet_case{shape::quads, 2, true, 0.05, 0.05, 0.005, 0.03, 2.0, 0.1},
                                           sheet_case{shape::right_sw, 2, true, 0.05, 0.05, 0.005, 0.03, 2.0, 0.1}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// Rain on a small tilted V-catchment (two planes 100 m wide falling at 5 % across and 2 % along
// to a channel of one 20 m cell, 200 m long, Manning 0.015 on the planes and 0.15 in the
// channel, 50 mm/h for 30 minutes, first order): the channel's cells lie in a trough, their side
// beds above their beds on both banks, and the sheet on the banks runs into the channel.  Taken as
// a sheet with its own depth at every side, the channel stood above its banks' water at their
// faces and pushed its water up onto them: the bank cells ran at 0.73 to 0.84 m/s, twice the
// kinematic speed at the foot of the planes (0.37 m/s); the channel now keeps its bed.
/// A small tilted V-catchment's mesh: planes `plane` m wide falling at 0.05 to a channel 20 m wide
/// between them (material 2) that falls at 0.02 along its `along` m, on cells of `dx` m, with the
/// nodes of the channel's lower end as nodestring 1.
std::string v_mesh(e2e::shape shape, double plane, double along, double dx) {
  constexpr double channel = 20.0, sx = 0.05, sy = 0.02;
  const double xw = plane + 0.5 * channel;
  const e2e::plan_mesh mesh = e2e::make_mesh(shape, 2.0 * xw, along, dx, -xw, 0.0);
  const std::vector<e2e::plan_mesh::cell> cells = mesh.geometry();
  const auto bed = [&](double x, double y) { return sx * std::max(std::fabs(x) - 0.5 * channel, 0.0) + sy * y; };
  std::ostringstream text;
  text << "MESH2D\n";
  for (size_t k = 0; k < mesh.cells.size(); ++k) {
    text << (mesh.cells[k].size() == 3 ? "E3T " : "E4Q ") << k + 1;
    for (int v : mesh.cells[k]) text << ' ' << v + 1;
    text << ' ' << (std::fabs(cells[k].x) < 0.5 * channel ? 2 : 1) << '\n';
  }
  text.precision(12);
  std::vector<std::pair<double, int>> outlet;
  for (size_t k = 0; k < mesh.nodes.size(); ++k) {
    const double x = mesh.nodes[k][0], y = mesh.nodes[k][1];
    text << "ND " << k + 1 << ' ' << x << ' ' << y << ' ' << bed(x, y) << '\n';
    if (y == 0.0 && std::fabs(x) <= 0.5 * channel + 1e-9) outlet.push_back({x, static_cast<int>(k) + 1});
  }
  std::sort(outlet.begin(), outlet.end());
  text << "NS";
  for (size_t k = 0; k < outlet.size(); ++k) text << (k + 1 == outlet.size() ? " -" : " ") << outlet[k].second;
  text << " 1\n";
  return text.str();
}

struct storm_case {
  e2e::shape mesh;
  int order;
};
void PrintTo(const storm_case& c, std::ostream* os) { *os << e2e::shape_name(c.mesh) << c.order; }

class Storm : public ::testing::TestWithParam<storm_case> {};

// 150 mm/h for 15 minutes on the 2 % plane of n 0.03 (the sheet reaches its balance in 5.9 minutes
// and holds it to the storm's end): the outflow rises to the rain and no further.  With the
// friction of each step's start depth it ran on past the balance to 1.06 to 1.07 of the rain at
// first order on the grid shapes (1.02 at half the Courant number).
TEST_P(Storm, PeaksAtTheRain) {
  const storm_case& c = GetParam();
  const e2e::plan_mesh mesh = e2e::make_mesh(c.mesh, length, width, 5.0, 0.0, 0.0);
  e2e::model m;
  write_plane(m, mesh, c.order, 0.02, 0.03, "0,3.6\n0.25,3.6\n0.25,0\n10,0\n", 1500.0, "");
  const e2e::result r = m.run("plane.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto flux = step_series(m, "plane_FLUX.csv");
  ASSERT_GT(flux.size(), 10u);
  double peak = 0.0;
  for (const auto& [t, q] : flux) peak = std::max(peak, std::fabs(q));
  const double qe = 0.15 / 3600.0 * length * width;
  EXPECT_GT(peak, 0.99 * qe);
  EXPECT_LT(peak, 1.03 * qe);
}

INSTANTIATE_TEST_SUITE_P(Plane, Storm,
                         ::testing::Values(storm_case{e2e::shape::quads, 1}, storm_case{e2e::shape::right_sw, 1},
                                           storm_case{e2e::shape::alternating, 1},
                                           storm_case{e2e::shape::delaunay, 1}, storm_case{e2e::shape::quads, 2},
                                           storm_case{e2e::shape::alternating, 2}),
                         [](const auto& info) {
                           return std::string(e2e::shape_name(info.param.mesh)) + "Order" +
                                  std::to_string(info.param.order);
                         });

class SheetIntoChannel : public ::testing::TestWithParam<e2e::shape> {};

TEST_P(SheetIntoChannel, TheBanksRunNoFasterThanTheirSheet) {
  constexpr double plane = 100.0, channel = 20.0, along = 200.0, sx = 0.05, sy = 0.02, n_plane = 0.015;
  const e2e::plan_mesh mesh = e2e::make_mesh(GetParam(), 2.0 * (plane + 0.5 * channel), along, channel,
                                             -(plane + 0.5 * channel), 0.0);
  const std::vector<e2e::plan_mesh::cell> cells = mesh.geometry();
  const std::string text = v_mesh(GetParam(), plane, along, channel);
  e2e::model m;
  m.write("mesh.2dm", text);
  m.write("rain.csv", "TIME,PRECIP\n0,1.2\n0.5,1.2\n0.5,0\n10,0\n");
  m.write("v.fvc",
          "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == 0.5\nSPATIAL ORDER == 1\n"
          "INITIAL WATER LEVEL == -10\nMATERIAL == 1\nBOTTOM ROUGHNESS == 0.015\nEND MATERIAL\n"
          "MATERIAL == 2\nBOTTOM ROUGHNESS == 0.15\nEND MATERIAL\nBC == PRECIP, rain.csv\nSUB-TYPE == 1\nEND BC\n"
          "BC == QN, 1, 0.02\nEND BC\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == D, V\nOUTPUT INTERVAL == 1800\n"
          "OUTPUT STATISTICS == MAX\nEND OUTPUT\n");
  const e2e::result r = m.run("v.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // the kinematic sheet at the foot of a plane, along its steepest slope
  const double oblique = std::hypot(1.0, sy / sx), alpha = std::sqrt(std::hypot(sx, sy)) / n_plane;
  const double q = rain * plane * oblique, foot = q / std::pow(q / alpha, 0.6);
  const e2e::nc_data vx = e2e::nc_read(m.file("v.nc"), "max_V_x"), vy = e2e::nc_read(m.file("v.nc"), "max_V_y");
  ASSERT_EQ(vx.v.size(), cells.size());
  double fastest = 0.0;
  for (size_t k = 0; k < cells.size(); ++k)
    if (std::fabs(cells[k].x) > 0.5 * channel && std::isfinite(vx.v[k]) && std::isfinite(vy.v[k]))
      fastest = std::max(fastest, std::hypot(vx.v[k], vy.v[k]));
  EXPECT_LT(fastest, 1.5 * foot) << "kinematic speed at the planes' foot " << foot << " m/s";
}

INSTANTIATE_TEST_SUITE_P(V, SheetIntoChannel,
                         ::testing::Values(shape::quads, shape::right_sw, shape::alternating),
                         [](const auto& info) { return std::string(e2e::shape_name(info.param)); });

// The small V-catchment at second order under steady rain heavy enough that the channel's normal
// depth at its outlet reaches the beds of the bank cells beside it (bench/v_catchment.py on a
// catchment of 220 m by 200-300 m: 200-300 mm/h, so that the outlet passes 2.4-5.5 m3/s).  Once
// the planes and the channel have settled the outflow is the rain over the catchment.  The
// channel's cells and the bank cells beside the outlet lie in troughs of their side beds; taken as
// perched sheets (the channel on 10 m cells is shallower than its bed's fall from cell to cell) they
// went over between a sheet and the flat level as a neighbour's level crossed their beds, and the
// outflow swung from 0.78 to 1.15 of the rain on 10 m squares and by 3 to 6 % from step to step on
// 20 m cells of every shape.
struct outlet_case {
  e2e::shape mesh;
  double dx, along, rain_mm_h;
};
void PrintTo(const outlet_case& c, std::ostream* os) {
  *os << e2e::shape_name(c.mesh) << "At" << c.dx << "m" << c.rain_mm_h << "mmPerHour";
}

class ChannelOutlet : public ::testing::TestWithParam<outlet_case> {};

TEST_P(ChannelOutlet, PassesSteadyRainSteadilyAtSecondOrder) {
  const outlet_case& c = GetParam();
  constexpr double plane = 100.0, t_end = 2700.0;
  e2e::model m;
  m.write("mesh.2dm", v_mesh(c.mesh, plane, c.along, c.dx));
  std::ostringstream ctl, rain_file;
  rain_file << "TIME,PRECIP\n0," << c.rain_mm_h * 24e-3 << "\n10," << c.rain_mm_h * 24e-3 << "\n";
  m.write("rain.csv", rain_file.str());
  ctl << "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == " << t_end / 3600.0 << "\nSPATIAL ORDER == 2\n"
      << "INITIAL WATER LEVEL == -10\nMATERIAL == 1\nBOTTOM ROUGHNESS == 0.015\nEND MATERIAL\n"
      << "MATERIAL == 2\nBOTTOM ROUGHNESS == 0.15\nEND MATERIAL\nBC == PRECIP, rain.csv\nSUB-TYPE == 1\nEND BC\n"
      << "BC == QN, 1, 0.02\nEND BC\nOUTPUT == FLUX\nOUTPUT INTERVAL == 0\nEXACT TIMESTEP == 1\nEND OUTPUT\n";
  m.write("v.fvc", ctl.str());
  const e2e::result r = m.run("v.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const double qe = c.rain_mm_h * 1e-3 / 3600.0 * (2.0 * plane + 20.0) * c.along;
  double lo = 1e30, hi = -1e30;
  // from 27 minutes on (the channel's water has settled by 15-20), less the last minute, whose
  // steps the end time shortens
  for (const auto& [t, q] : step_series(m, "v_FLUX.csv")) {
    if (t < 0.6 * t_end || t > t_end - 60.0) continue;
    lo = std::min(lo, std::fabs(q) / qe);
    hi = std::max(hi, std::fabs(q) / qe);
  }
  ASSERT_LE(lo, hi) << "no outflow records";
  EXPECT_GT(lo, 0.985) << "outflow from " << lo << " to " << hi << " of the rain";
  EXPECT_LT(hi, 1.015) << "outflow from " << lo << " to " << hi << " of the rain";
}

// Measured: within 0.4 % of the rain on every row (0.78-1.15, 0.94-1.07, 0.95-1.04 and 0.97-1.03
// of it before).  Not yet held: squares and alternating triangles at 20 m and 400 mm/h swing by
// 3 and 4-13 % (docs/verification.md).
INSTANTIATE_TEST_SUITE_P(V, ChannelOutlet,
                         ::testing::Values(outlet_case{shape::quads, 10.0, 300.0, 200.0},
                                           outlet_case{shape::quads, 20.0, 200.0, 300.0},
                                           outlet_case{shape::right_sw, 20.0, 200.0, 300.0},
                                           outlet_case{shape::alternating, 20.0, 200.0, 200.0}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

}  // namespace
