// A scalar carried by the flow, with no sources, stays within the range of its initial and boundary
// values: a swirl over a bowl carrying a sharp tracer patch and a salt front over its drying rim, a
// beach flooded and drained by the tide with a constant concentration, a flow boundary bringing a
// tracer into a shallow channel that it floods, and the estuary example's first hours; over every
// mesh shape, both orders, depth-averaged and on sigma layers with and without mode splitting.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

enum class shape { quads, right, equilateral, irregular, mixed };

/// An nx by ny mesh of spacing h (rows sqrt(3)/2 h apart for equilateral triangles) with its
/// south-west corner at (x0, y0), bed level zb(x, y) relative to that corner at the nodes, and
/// optionally a nodestring along its west side.  Irregular meshes move the interior nodes by up
/// to a quarter of the spacing; mixed meshes cut every third square into two triangles.
struct mesh {
  shape kind = shape::quads;
  int nx = 10, ny = 10;
  double h = 10.0, x0 = 1000.0, y0 = 2000.0;
  std::function<double(double, double)> zb;
  bool west_nodestring = false;

  struct point {
    double x, y;
  };
  std::vector<point> nodes;
  std::vector<std::vector<int>> cells;

  std::string text() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-0.25, 0.25);
    const double dy = kind == shape::equilateral ? h * std::sqrt(3.0) / 2.0 : h;
    nodes.clear();
    cells.clear();
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) {
        double x = i * h, y = j * dy;
        if (kind == shape::equilateral && j % 2 == 1 && i > 0 && i < nx) x += 0.5 * h;
        if (kind == shape::irregular && i > 0 && i < nx && j > 0 && j < ny) {
          x += jitter(rng) * h;
          y += jitter(rng) * h;
        }
        nodes.push_back({x, y});
      }
    }
    const auto id = [&](int i, int j) { return j * (nx + 1) + i + 1; };
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
        if (kind == shape::quads || (kind == shape::mixed && (i + j) % 3 != 0)) {
          cells.push_back({a, b, c, d});
        } else if (kind == shape::equilateral && j % 2 == 0) {
          cells.push_back({a, b, d});
          cells.push_back({b, c, d});
        } else if (kind == shape::irregular && (i + j) % 2 == 1) {
          cells.push_back({a, b, d});
          cells.push_back({b, c, d});
        } else {
          cells.push_back({a, b, c});
          cells.push_back({a, c, d});
        }
      }
    }
    std::ostringstream s;
    s.precision(10);
    s << "MESH2D\n";
    for (size_t k = 0; k < cells.size(); ++k) {
      s << (cells[k].size() == 3 ? "E3T " : "E4Q ") << k + 1;
      for (const int n : cells[k]) s << ' ' << n;
      s << " 1\n";
    }
    for (size_t n = 0; n < nodes.size(); ++n)
      s << "ND " << n + 1 << ' ' << x0 + nodes[n].x << ' ' << y0 + nodes[n].y << ' ' << zb(nodes[n].x, nodes[n].y)
        << '\n';
    if (west_nodestring) {
      s << "NS";
      for (int j = 0; j <= ny; ++j) s << ' ' << (j == ny ? "-" : "") << id(0, j);
      s << " 1\n";
    }
    return s.str();
  }
  /// Centroid of cell k (0-based, after text()) relative to the south-west corner.
  point centroid(size_t k) const {
    point p{0.0, 0.0};
    for (const int n : cells[k]) p = {p.x + nodes[n - 1].x, p.y + nodes[n - 1].y};
    return {p.x / cells[k].size(), p.y / cells[k].size()};
  }
};

const char* shape_name(shape s) {
  switch (s) {
    case shape::quads: return "Quadrilaterals";
    case shape::right: return "RightTriangles";
    case shape::equilateral: return "EquilateralTriangles";
    case shape::irregular: return "IrregularTriangles";
    case shape::mixed: return "Mixed";
  }
  return "";
}

/// How far a scalar of a run's NetCDF output leaves [lo, hi] in the cells deeper than dmin, over
/// every record, as a share of hi - lo (of hi when the range is a single value).
double excursion(const model& m, const std::string& var, double lo, double hi, double dmin = 0.01) {
  const std::string nc = m.file("run.nc");
  const e2e::nc_data D = e2e::nc_read(nc, "D"), X = e2e::nc_read(nc, var);
  const std::vector<double> idx2 = e2e::nc_values(nc, "idx2");
  EXPECT_GT(X.records(), 1u) << var;
  EXPECT_EQ(X.records(), D.records()) << var;
  EXPECT_EQ(X.n, idx2.size()) << var;
  double worst = 0.0;
  for (size_t t = 0; t < X.records() && X.n == idx2.size(); ++t) {
    for (size_t c = 0; c < X.n; ++c) {
      if (!(D.at(static_cast<long>(t), static_cast<size_t>(idx2[c]) - 1) > dmin)) continue;
      const double x = X.at(static_cast<long>(t), c);
      worst = std::max({worst, x - hi, lo - x});
    }
  }
  return worst / (hi > lo ? hi - lo : hi);
}

struct run_case {
  shape kind;
  int order;
  /// "" depth-averaged, "sigma" or "z" layers in single mode, "split" and "zsplit" with mode
  /// splitting
  const char* layers;
};
bool split(const run_case& c) { return std::string(c.layers) == "split" || std::string(c.layers) == "zsplit"; }
bool z_layers(const run_case& c) { return std::string(c.layers) == "z" || std::string(c.layers) == "zsplit"; }
std::string case_name(const run_case& c) {
  const std::string l = c.layers;
  return std::string(shape_name(c.kind)) + (c.order == 1 ? "First" : "Second") +
         (l.empty() ? "" : z_layers(c) ? "Z" : "Sigma") + (split(c) ? "ModeSplit" : "");
}
void PrintTo(const run_case& c, std::ostream* os) { *os << case_name(c); }

/// The layer keys of a case (the layer file written into m): three sigma layers of equal share,
/// or z layers with the faces zfaces (levels from the top down, one a line).
std::string layer_keys(const model& m, const run_case& c, const char* zfaces) {
  if (std::string(c.layers).empty()) return "";
  if (z_layers(c)) {
    m.write("layers.csv", std::string("Z\n") + zfaces);
  } else {
    m.write("layers.csv", "SIGMA\n0.75\n0.5\n0.25\n");
  }
  return std::string("VERTICAL MESH TYPE == ") + (z_layers(c) ? "Z" : "SIGMA") + "\nLAYER FACES == layers.csv\n" +
         (split(c) ? "MODE SPLIT == 1\n" : "");
}

/// The run keys of a case at the program's default Courant number.
std::string run_keys(const model& m, const run_case& c, double hours, const std::string& extra,
                     const char* zfaces = "") {
  std::string keys =
      e2e::default_cfl + "SPATIAL ORDER == " + std::to_string(c.order) + "\n" + layer_keys(m, c, zfaces) + extra;
  // the fixture's control writes MODE SPLIT == 0 unless asked for mode splitting
  return e2e::control(keys, hours, split(c));
}

constexpr double tol = 1e-5;  // of the range: rounding of contents and concentrations in single precision
// On layers with vertical mixing (the parametric mixing a layered model gets when it gives none)
// the vertical exchange of the step joins the horizontal one that the side values bound: up to
// 1.6e-5 of the range measured (5.9e-7 with the layers decoupled).
double tolerance(const run_case& c) { return std::string(c.layers).empty() ? tol : 2e-5; }

class SwirlOverABowl : public ::testing::TestWithParam<run_case> {};

// An unbalanced swirl (up to 1 m/s) over a bowl 3 m deep whose rim stands 0.3 m above the water:
// the level sloshes, the rim wets and dries, a square patch of tracer 1 in water of tracer 0 and a
// front between water of salinity 0 and 34 are stirred through it.  Measured before the scalar's
// side values, predictor and outflow were bounded (6 minutes; 3 on layers): salinity to 34.084 and
// tracer to 1.00038 at second order, on sigma layers with mode splitting salinity to 191.5 at first
// order.
TEST_P(SwirlOverABowl, KeepsATracerPatchAndASaltFrontWithinTheirValues) {
  const run_case& c = GetParam();
  model m;
  mesh g;
  g.kind = c.kind;
  // layered runs on a coarser bowl over a shorter time, which show the same faults
  const bool layered = !std::string(c.layers).empty();
  g.nx = g.ny = layered ? 14 : 20;
  g.h = 200.0 / g.nx;
  const double L = 200.0;
  g.zb = [L](double x, double y) {
    const double r2 = ((x - L / 2) * (x - L / 2) + (y - L / 2) * (y - L / 2)) / (L / 2 * L / 2);
    return -3.0 + 3.3 * r2;
  };
  m.write("mesh.2dm", g.text());
  std::ostringstream ic;
  ic.precision(9);
  ic << "ID,WL,U,V,SAL,TRACE_1\n";
  for (size_t k = 0; k < g.cells.size(); ++k) {
    const mesh::point p = g.centroid(k);
    double z = 0.0;
    for (const int n : g.cells[k]) z += g.zb(g.nodes[n - 1].x, g.nodes[n - 1].y) / g.cells[k].size();
    const double w = z < 0.0 ? 1.0 / (L / 2) : 0.0;
    const bool patch = p.x > 60.0 && p.x < 110.0 && p.y > 80.0 && p.y < 130.0;
    ic << k + 1 << ",0," << -w * (p.y - L / 2) << ',' << w * (p.x - L / 2) << ',' << (p.x > L / 2 ? 34 : 0) << ','
       << (patch ? 1 : 0) << '\n';
  }
  m.write("ic.csv", ic.str());
  m.write("run.fvc", run_keys(m, c, layered ? 0.05 : 0.1,
                              "INITIAL CONDITION 2D == ic.csv\nINCLUDE SALINITY == 1, 0\nNTRACER == 1\n"
                              "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D, SAL, TRACE_1\nOUTPUT INTERVAL == 20\n"
                              "END OUTPUT\n",
                              "-0.5\n-1.2\n-2.0\n"));
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_LE(excursion(m, "SAL", 0.0, 34.0), tolerance(c));
  EXPECT_LE(excursion(m, "TRACE_1", 0.0, 1.0), tolerance(c));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwirlOverABowl,
    ::testing::Values(run_case{shape::quads, 1, ""}, run_case{shape::quads, 2, ""}, run_case{shape::right, 1, ""},
                      run_case{shape::right, 2, ""}, run_case{shape::equilateral, 1, ""},
                      run_case{shape::equilateral, 2, ""}, run_case{shape::irregular, 1, ""},
                      run_case{shape::irregular, 2, ""}, run_case{shape::mixed, 1, ""}, run_case{shape::mixed, 2, ""},
                      run_case{shape::right, 2, "sigma"}, run_case{shape::irregular, 2, "sigma"},
                      run_case{shape::quads, 1, "split"}, run_case{shape::equilateral, 1, "split"},
                      run_case{shape::irregular, 1, "split"}, run_case{shape::irregular, 2, "split"},
                      run_case{shape::right, 2, "z"}, run_case{shape::quads, 2, "zsplit"},
                      run_case{shape::irregular, 1, "zsplit"}),
    [](const auto& info) { return case_name(info.param); });

class TidalBeach : public ::testing::TestWithParam<run_case> {};

// A beach 200 m long rising from 1 m below to 1 m above the mean level, flooded and drained one and
// a half times by a tide of 0.5 m at its open end; the sea and the beach's water hold salinity 10 and
// tracer 0.5.  The concentration must stay what it is in every cell deeper than a centimetre, at
// the default dry depth and ZERO DRY MASS.  Measured before a wetting cell kept its scalar and a
// thin side lent its concentration: 9.978 to 9.995 on quadrilaterals, 9.971 on irregular
// triangles.  At second order, while the bed's slope within a cell gave a film a downhill side as
// deep as the bed's drop (25 mm for 0.2 mm of water): 2.5e-5 to 7e-5 of the concentration without
// ZERO DRY MASS, up to 3.7e-3 with it, on every mesh shape.
TEST_P(TidalBeach, KeepsAConstantConcentrationThroughFloodAndEbb) {
  const run_case& c = GetParam();
  model m;
  mesh g;
  g.kind = c.kind;
  g.nx = 40;
  g.ny = 4;
  g.zb = [](double x, double) { return -1.0 + 2.0 * x / 400.0; };
  g.west_nodestring = true;
  m.write("mesh.2dm", g.text());
  std::ostringstream wl;
  wl << "TIME,WL,SAL,TRACE_1\n";
  for (int s = 0; s <= 900; s += 30) wl << s / 3600.0 << ',' << 0.5 * std::sin(2.0 * M_PI * s / 600.0) << ",10,0.5\n";
  m.write("wl.csv", wl.str());
  // Without ZERO DRY MASS the scalars move only with their water, so the concentration holds to
  // rounding (below 4e-6; 1.5e-5 on irregular triangles in sigma layers under mode splitting at
  // second order, whose external mode's limiter takes the faces' vertex values into its ranges).  With it (the default) the water left in a drained cell whose scalars it
  // cleared holds none and dilutes the first water that refills the cell: 8e-5 to 5e-4 of the
  // concentration here, the refilled cells' first records.
  for (const bool zero_dry_mass : {false, true}) {
    SCOPED_TRACE(zero_dry_mass ? "ZERO DRY MASS == 1" : "ZERO DRY MASS == 0");
    const char* name = zero_dry_mass ? "on" : "off";
    m.write("run.fvc", run_keys(m, c, 0.25,
                                    std::string("ZERO DRY MASS == ") + (zero_dry_mass ? "1" : "0") +
                                        "\nINITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\nINITIAL SALINITY == 10.0\n"
                                        "NTRACER == 1\nINITIAL TRACER CONCENTRATION == 0.5\nBC == WL, 1, wl.csv\nEND BC\n"
                                        "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D, SAL, TRACE_1\nOUTPUT INTERVAL == 10\n"
                                        "END OUTPUT\n"));
    const e2e::result r = m.run("run.fvc", 2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const double bound = zero_dry_mass ? 1e-3 : 2e-5;
    const double sal = excursion(m, "SAL", 10.0, 10.0), tracer = excursion(m, "TRACE_1", 0.5, 0.5);
    std::printf("  %s: salinity %.2e, tracer %.2e of the concentration\n", name, sal, tracer);
    EXPECT_LE(sal, bound);
    EXPECT_LE(tracer, bound);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TidalBeach,
                         ::testing::Values(run_case{shape::quads, 1, ""}, run_case{shape::quads, 2, ""},
                                           run_case{shape::right, 1, ""}, run_case{shape::right, 2, ""},
                                           run_case{shape::equilateral, 1, ""}, run_case{shape::equilateral, 2, ""},
                                           run_case{shape::irregular, 1, ""}, run_case{shape::irregular, 2, ""},
                                           run_case{shape::mixed, 1, ""}, run_case{shape::mixed, 2, ""},
                                           run_case{shape::quads, 2, "sigma"}, run_case{shape::irregular, 2, "split"}),
                         [](const auto& info) { return case_name(info.param); });

class RiverInflow : public ::testing::TestWithParam<run_case> {};

// A flow boundary brings 0.5 m3/s of water with tracer 1 and salinity 5 into a channel 200 m long
// holding still water with tracer 0 and salinity 20, 5 cm deep at the boundary (40 cm on layers)
// and rising to a dry bank: both scalars stay within their values.  Measured before: tracer to
// -6e-4 and salinity to 20.009 at second order.
TEST_P(RiverInflow, BringsItsTracerIntoAShallowChannelThatItFloods) {
  const run_case& c = GetParam();
  model m;
  mesh g;
  g.kind = c.kind;
  g.nx = 40;
  g.ny = 3;
  g.h = 5.0;
  const double depth = std::string(c.layers).empty() ? 0.05 : 0.4;
  g.zb = [depth](double x, double) { return -depth + (depth + 0.05) * x / 200.0; };
  g.west_nodestring = true;
  m.write("mesh.2dm", g.text());
  m.write("q.csv", "TIME,Q,SAL,TRACE_1\n0,0.5,5,1\n5,0.5,5,1\n");
  m.write("run.fvc", run_keys(m, c, 0.1,
                              "INITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\nINITIAL SALINITY == 20\n"
                              "NTRACER == 1\nINITIAL TRACER CONCENTRATION == 0\nGLOBAL BOTTOM ROUGHNESS == 0.02\n"
                              "BC == Q, 1, q.csv\nEND BC\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == D, SAL, TRACE_1\n"
                              "OUTPUT INTERVAL == 10\nEND OUTPUT\n",
                              "-0.1\n-0.2\n-0.3\n"));
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_LE(excursion(m, "SAL", 5.0, 20.0), tolerance(c));
  EXPECT_LE(excursion(m, "TRACE_1", 0.0, 1.0), tolerance(c));
}

INSTANTIATE_TEST_SUITE_P(Cases, RiverInflow,
                         ::testing::Values(run_case{shape::quads, 1, ""}, run_case{shape::quads, 2, ""},
                                           run_case{shape::right, 2, ""}, run_case{shape::equilateral, 2, ""},
                                           run_case{shape::irregular, 2, ""}, run_case{shape::mixed, 2, ""},
                                           run_case{shape::equilateral, 2, "sigma"},
                                           run_case{shape::irregular, 2, "sigma"}, run_case{shape::quads, 1, "split"},
                                           run_case{shape::equilateral, 2, "z"},
                                           run_case{shape::irregular, 2, "zsplit"}),
                         [](const auto& info) { return case_name(info.param); });

// The estuary example (examples/estuary, its control file) over its first hour: the
// river brings fresh water with tracer 1, the sea salinity 34 and tracer 0, into water of salinity
// 20.  Measured before: salinity to 34.046 at 1 h in the shallow cells of the mouth; over the whole
// example -0.0123 to 34.198 psu and tracer -0.0006 to 1.0144 (docs/verification.md).
TEST(EstuaryExample, KeepsItsSalinityAndTracerWithinTheirBoundaryValuesOverItsFirstHours) {
  model m;
  std::string out;
  m.write("make_model.py", e2e::read_file(RAVLEN_TEST_SOURCE_DIR "/../../examples/estuary/make_model.py"));
  ASSERT_EQ(e2e::shell("cd '" + m.dir() + "' && python3 make_model.py", &out), 0) << out;
  std::string fvc = e2e::read_file(RAVLEN_TEST_SOURCE_DIR "/../../examples/estuary/estuary.fvc");
  // the example's own keys, its outputs replaced by one NetCDF file, stopped after an hour
  fvc = fvc.substr(0, fvc.find("! ---- outputs"));
  fvc.replace(fvc.find("END TIME == 25.0"), 16, "END TIME == 1.0");
  fvc.replace(fvc.find("LOG DIR == log"), 14, "");
  fvc.replace(fvc.find("OUTPUT DIR == results"), 21, "");
  m.write("run.fvc", fvc + "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D, SAL, TRACE_1\nOUTPUT INTERVAL == 300.0\nEND OUTPUT\n");
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_LE(excursion(m, "SAL", 0.0, 34.0, 0.0), tol);
  EXPECT_LE(excursion(m, "TRACE_1", 0.0, 1.0, 0.0), tol);
}

}  // namespace
