// Two linked-zone structures that pass equal flows between the same two zones, one each way, in a
// closed basin: the volumes of the zones stay as they are, and swapping water between them can
// only mix the momentum the water carries, so the energy of a slosh through the basin cannot grow
// by it.  A structure that took the water out of its upstream zone without the momentum it
// carries, while the downstream zone received that momentum, fed the slosh.
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double length = 40.0, width = 10.0, x0 = 1000.0, y0 = 2000.0, zb = -2.0, g = 9.81;

struct exchange_case {
  const char* name;
  bool triangles;
  int order;
  bool sigma;       ///< four equal sigma layers
  bool mode_split;  ///< (layered) a depth-averaged external mode
};
void PrintTo(const exchange_case& c, std::ostream* os) { *os << c.name; }

/// Energy of the basin's motion [m5 s-2]: the potential energy of the surface about its mean
/// level and the kinetic energy of the flow (of each layer, the layers being of equal thickness),
/// over the density, per record.
std::vector<double> slosh_energy(const model& m, const basin& b) {
  const std::string nc = m.file("run.nc");
  const e2e::nc_data H = e2e::nc_read(nc, "H"), U = e2e::nc_read(nc, "V_x"), V = e2e::nc_read(nc, "V_y");
  const e2e::nc_data idx3 = e2e::nc_read(nc, "idx3"), NL = e2e::nc_read(nc, "NL");
  const std::vector<basin::cell> cells = b.cells();
  std::vector<double> E;
  if (H.n != cells.size() || idx3.n != H.n || NL.n != H.n || U.n != V.n || U.records() != H.records()) return E;
  for (long r = 0; r < static_cast<long>(H.records()); ++r) {
    double vol = 0.0, area = 0.0;
    for (size_t k = 0; k < cells.size(); ++k) {
      vol += cells[k].area * H.at(r, k);
      area += cells[k].area;
    }
    const double mean = vol / area;
    double e = 0.0;
    for (size_t k = 0; k < cells.size(); ++k) {
      const double eta = H.at(r, k) - mean, h = H.at(r, k) - zb;
      const size_t top = static_cast<size_t>(idx3.v[k]) - 1, nl = static_cast<size_t>(NL.v[k]);
      double u2 = 0.0;
      for (size_t l = 0; l < nl; ++l) u2 += std::pow(U.at(r, top + l), 2) + std::pow(V.at(r, top + l), 2);
      e += cells[k].area * (0.5 * g * eta * eta + 0.5 * h * u2 / static_cast<double>(nl));
    }
    E.push_back(e);
  }
  return E;
}

// A basin 40 m by 10 m, 2 m deep, its surface tilted by 0.02 m along its length (a small slosh, so
// that it does not steepen), sloshing for three minutes; with `exchange`, the structures swap
// 4 m3/s each way between the zone 5 to 10 m from its west end and the zone 30 to 35 m from it,
// where the slosh moves the water the same way.
std::vector<double> run(const exchange_case& c, bool exchange) {
  model m;
  basin b;
  b.nx = 32;
  b.h = length / b.nx;
  b.ny = static_cast<int>(std::lround(width / b.h));
  b.x0 = x0;
  b.y0 = y0;
  b.triangles = c.triangles;
  b.zb = [](int) { return zb; };
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [](const basin::cell& k) { return 0.01 * (1.0 - 2.0 * (k.x - x0) / length); }));
  m.write("q.csv", "TIME,Q\n0,4\n1,4\n");
  std::ostringstream z;
  z << "X,Y,ID\n";
  for (const auto& [id, xa, xb] : {std::tuple{"W", x0 + 5.0, x0 + 10.0}, std::tuple{"E", x0 + 30.0, x0 + 35.0}})
    z << xa << ',' << y0 << ',' << id << '\n' << xb << ',' << y0 << ',' << id << '\n' << xb << ',' << y0 + width
      << ',' << id << '\n' << xa << ',' << y0 + width << ',' << id << '\n';
  m.write("zones.csv", z.str());
  std::string structures;
  if (exchange) {
    for (const char* pair : {"W, E", "E, W"}) {
      structures += std::string("STRUCTURE == LINKEDZONES, ") + pair +
                    "\n  FLUX FUNCTION == TIMESERIES\n  FLUX FILE == q.csv\n  POLYGON FILE == zones.csv\n"
                    "  ZONE INLET/OUTLET ORIENTATION == 0, 0\n  MAX OPEN WIDTH == 10\n  NLSWE LIMIT == 0\n"
                    "END STRUCTURE\n";
    }
  }
  // Every shape and order at the program's default Courant number.
  const std::string cfl = e2e::default_cfl;
  std::string layers;
  if (c.sigma) {
    m.write("layers.csv", "SIGMA\n0.75\n0.5\n0.25\n");
    layers = "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == layers.csv\n";
  }
  std::string fvc = e2e::control(layers + "INITIAL CONDITION 2D == ic.csv\nSPATIAL ORDER == " +
                                     std::to_string(c.order) +
                                     ", 1\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 10\n"
                                     "END OUTPUT\n" + structures,
                                 3.0 / 60.0, c.mode_split);
  const std::string fixture_cfl = "CFL == 0.9\n";
  fvc.replace(fvc.find(fixture_cfl), fixture_cfl.size(), cfl);
  m.write("run.fvc", fvc);
  const e2e::result r = m.run("run.fvc");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return slosh_energy(m, b);
}

class ZoneExchange : public ::testing::TestWithParam<exchange_case> {};

TEST_P(ZoneExchange, AddsNoEnergyToASlosh) {
  const exchange_case& c = GetParam();
  const std::vector<double> with = run(c, true), without = run(c, false);
  ASSERT_GE(with.size(), 19u);
  ASSERT_EQ(with.size(), without.size());
  EXPECT_NEAR(with.front(), without.front(), 1e-6 * without.front());
  // The slosh loses energy to the scheme's dissipation; the swap may mix some of it away, never
  // add to it.
  for (size_t r = 6; r < with.size(); r += 6) {
    EXPECT_LE(with[r], 1.01 * without[r]) << "at " << 10 * r << " s: " << with[r] << " against " << without[r]
                                          << " without the structures";
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, ZoneExchange,
                         ::testing::Values(exchange_case{"Squares", false, 1, false, false},
                                           exchange_case{"Triangles", true, 1, false, false},
                                           exchange_case{"SquaresSecondOrder", false, 2, false, false},
                                           exchange_case{"TrianglesSecondOrder", true, 2, false, false},
                                           exchange_case{"SigmaLayers", false, 1, true, false},
                                           exchange_case{"SigmaLayersModeSplit", false, 1, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
