// Flows with a closed-form answer: uniform flow down a sloping channel between a flow inflow and
// a level outflow (Manning's normal depth), the set-up of a closed basin under a steady wind
// (the surface slope tau / (rho g h)), the volume of a closed basin whose water runs up and
// down a beach, wetting and drying its cells, and the tracer a flow boundary carries into a
// shallow channel (the discharge times its concentration).
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double g = 9.81;  // the program's default gravity

TEST(UniformFlow, ASlopingChannelFedByAFlowReachesTheManningNormalDepth) {
  // 1000 m long, 10 m wide (two rows of 5 m cells), bed slope 0.001, Manning n 0.03, 1 m2/s.
  constexpr double dx = 5.0, slope = 0.001, n = 0.03, q = 1.0;
  model m;
  basin b;
  b.h = dx;
  b.nx = 200;
  b.ny = 2;
  b.zb = [](int i) { return 2.0 - slope * dx * i; };
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  // The walls carry no friction in a depth-averaged model, so the channel is as wide as Manning's
  // law for a wide channel: q = h^(5/3) S^(1/2) / n.
  const double hn = std::pow(q * n / std::sqrt(slope), 0.6);
  const double outlet = 2.0 - slope * dx * b.nx + hn;
  m.write("q.csv", "TIME,Q\n0.0," + std::to_string(q * b.ny * dx) + "\n10.0," + std::to_string(q * b.ny * dx) + "\n");
  m.write("wl.csv", "TIME,WL\n0.0," + std::to_string(outlet) + "\n10.0," + std::to_string(outlet) + "\n");
  m.write("channel.fvc",
          e2e::control("INITIAL WATER LEVEL == " + std::to_string(outlet) +
                           "\nGLOBAL BOTTOM ROUGHNESS == 0.03\n"
                           "BC == Q, 1, q.csv\nEND BC\nBC == WL, 2, wl.csv\nEND BC\n"
                           "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D\nOUTPUT INTERVAL == 1800\nEND OUTPUT\n",
                       1.0, std::nullopt));  // at the default MODE SPLIT
  const e2e::result r = m.run("channel.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data D = e2e::nc_read(m.file("channel.nc"), "D");
  ASSERT_EQ(D.n, 400u);
  ASSERT_EQ(D.records(), 3u);
  // The water came in from the upstream end, which starts dry, and settled: within 1 % of the
  // normal depth over the whole channel, the upstream half included.  (The bed-step source of
  // the Roe flux, upwinded, lowers the cells' discharge below the face flux by about c S dx / 2,
  // which leaves the depth 0.5 % below hn on these 5 m cells; the error halves with the cells.)
  for (int j = 0; j < b.ny; ++j) {
    for (int i = 0; i < b.nx; ++i) {
      const size_t k = static_cast<size_t>(j * b.nx + i);
      EXPECT_NEAR(D.at(-1, k), hn, 0.01 * hn) << "cell " << k + 1;
      EXPECT_NEAR(D.at(-1, k), D.at(-2, k), 1e-3 * hn) << "not yet steady at cell " << k + 1;
    }
  }
}

// Uniform flow down a 1e-3 slope (Manning 0.025, normal depth 1 m, 1.2649 m2/s) in a channel
// 6 km long and two cells wide, started from the normal flow between a flow inflow and a level
// outflow: the mean depth of the channel's middle half after an hour, when it is steady.
enum class shape { squares, triangles, alternating };
double slope_depth(double dx, int order, shape mesh) {
  constexpr double slope = 0.001, n = 0.025, hn = 1.0, length = 6000.0;
  const double q = std::pow(hn, 5.0 / 3.0) * std::sqrt(slope) / n;
  model m;
  basin b;
  b.h = dx;
  b.nx = static_cast<int>(length / dx);
  b.ny = 2;
  b.triangles = mesh != shape::squares;
  b.alternate = mesh == shape::alternating;
  b.zb = [dx](int i) { return 8.0 - slope * dx * i; };
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  std::string ic = "ID,WL,U,V\n";
  const std::vector<basin::cell> cells = b.cells();
  for (size_t k = 0; k < cells.size(); ++k)
    ic += std::to_string(k + 1) + "," + std::to_string(8.0 - slope * (cells[k].x - b.x0) + hn) + "," +
          std::to_string(q / hn) + ",0\n";
  m.write("ic.csv", ic);
  const std::string flow = std::to_string(q * b.ny * dx);
  const std::string outlet = std::to_string(8.0 - slope * length + hn);
  m.write("q.csv", "TIME,Q\n0.0," + flow + "\n10.0," + flow + "\n");
  m.write("wl.csv", "TIME,WL\n0.0," + outlet + "\n10.0," + outlet + "\n");
  m.write("channel.fvc",
          e2e::control("INITIAL CONDITION 2D == ic.csv\nGLOBAL BOTTOM ROUGHNESS == 0.025\nSPATIAL ORDER == " +
                           std::to_string(order) +
                           "\nBC == Q, 1, q.csv\nEND BC\nBC == WL, 2, wl.csv\nEND BC\n"
                           "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D\nOUTPUT INTERVAL == 3600\nEND OUTPUT\n",
                       1.0, std::nullopt));  // at the default MODE SPLIT
  const e2e::result r = m.run("channel.fvc", 1);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  if (r.status != 0) return 0.0;
  const e2e::nc_data D = e2e::nc_read(m.file("channel.nc"), "D");
  double sum = 0.0;
  int count = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    const double x = cells[k].x - b.x0;
    if (x < 0.25 * length || x > 0.75 * length) continue;
    sum += D.at(-1, k);
    ++count;
  }
  return sum / count;
}

TEST(UniformFlow, DownASlopeTheSecondOrderHoldsTheNormalDepthOnEveryMesh) {
  // At first order the bed steps at every face, and the upwinded step source lets the faces carry
  // about c S dx / 2 more than the cells' own discharge: 7 / 3.6 / 1.8 % low on 100 / 50 / 25 m
  // cells, on every mesh shape.  At second order the bed slopes within the cells and a uniform
  // flow reaches every side as it is: the depth is within 1.4e-5 m on every mesh shape, the
  // rounding of single-precision levels (on squares it was 6e-5 / 1.2e-5 / 3.7e-6 m with the bed
  // stepped at the faces, 1.2 % low before the half-step predictor took the friction).  On
  // triangles it was 0.03 to 0.12 % low, halving with the cells, while the face gradients took the
  // jump between two centroids as the gradient along the face's normal and the vertices on the
  // walls leaned towards their larger cells.
  std::array<std::array<double, 3>, 2> e{};
  for (shape mesh : {shape::squares, shape::triangles, shape::alternating}) {
    for (int order : {1, 2}) {
      const std::array<double, 3> dxs{100.0, 50.0, 25.0};
      for (size_t k = 0; k < dxs.size(); ++k) e[order - 1][k] = std::fabs(slope_depth(dxs[k], order, mesh) - 1.0);
    }
    const std::string at = "mesh shape " + std::to_string(static_cast<int>(mesh));
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_GT(e[0][k] / e[0][k + 1], 1.8) << at;  // first order stays first order
      EXPECT_LT(e[0][k] / e[0][k + 1], 2.2) << at;
    }
    // squares 1.4e-5, 5.9e-6, 2.0e-6 m; triangles 1.0e-5, 3.5e-6, 1.3e-6; alternating 1.1e-5,
    // 3.8e-6, 1.4e-6
    for (size_t k = 0; k < 3; ++k) EXPECT_LT(e[1][k], 3e-5) << at << " dx " << k;
    EXPECT_LT(e[1][2], e[1][0]) << at;
  }
}

TEST(WindSetUp, ASteadyWindTiltsAClosedBasinByTheStressOverRhoGH) {
  // 500 m by 30 m, 2 m deep, a wind from the west rising to 10 m/s over the first half hour.
  constexpr double depth = 2.0, wind = 10.0;
  model m;
  basin b;
  b.nx = 50;
  b.ny = 3;
  b.zb = [](int) { return -depth; };
  m.write("mesh.2dm", b.text());
  m.write("wind.csv", "TIME,W10_X,W10_Y\n0.0,0.0,0.0\n0.5," + std::to_string(wind) + ",0.0\n10.0," +
                          std::to_string(wind) + ",0.0\n");
  m.write("wind.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nINCLUDE WIND == 1\nBC == W10, wind.csv\nEND BC\n"
                                   "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 20\n"
                                   "END OUTPUT\n",
                                   1.5));
  const e2e::result r = m.run("wind.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("wind.nc"), "H");
  ASSERT_EQ(H.records(), 271u);
  // Stress of the default drag law, rising from 0.0008 at rest to 0.00405 at 50 m/s, in air of
  // 1.2 kg/m3 over water of 1000 kg/m3: the steady balance g h dEta/dx = tau / rho.
  const double cd = 0.0008 + (0.00405 - 0.0008) * wind / 50.0;
  const double expected = 1.2 * cd * wind * wind / (1000.0 * g * depth);
  // The slow ramp leaves a small seiche (period 2 L / sqrt(g h), about 226 s): the slope of the
  // least-squares line through the levels of the first row, averaged over the last 11 records.
  double mean = 0.0;
  for (long rec = -11; rec < 0; ++rec) mean += e2e::row_slope(H, rec, b) / 11.0;
  // 1.5 %: the depth itself varies by 0.2 % along the basin, and the averaged seiche leaves a
  // little of its slope (0.5 % measured).
  EXPECT_NEAR(mean, expected, 0.015 * expected);
}

struct beach_case {
  const char* name;
  bool triangles;
  int order;
  bool mode_split;
};
void PrintTo(const beach_case& c, std::ostream* os) { *os << c.name; }

class ClosedBasin : public ::testing::TestWithParam<beach_case> {};

TEST_P(ClosedBasin, KeepsItsVolumeWhileItsWaterRunsUpAndDownABeach) {
  const beach_case& c = GetParam();
  model m;
  basin b;
  b.nx = 40;
  b.ny = 3;
  b.triangles = c.triangles;
  b.zb = [](int i) { return -1.0 + 0.05 * i; };  // from 1 m deep to a beach 1 m above the water
  m.write("mesh.2dm", b.text());
  // a surface tilted down towards the beach, which then floods and drains as the basin sloshes
  m.write("ic.csv", e2e::still_ic(b, [&b](const basin::cell& k) { return 0.3 - 0.002 * (k.x - b.x0); }));
  m.write("basin.fvc", e2e::control(e2e::default_cfl + "INITIAL CONDITION 2D == ic.csv\nSPATIAL ORDER == " + std::to_string(c.order) +
                                        "\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == D\nOUTPUT INTERVAL == 90\n"
                                        "END OUTPUT\n",
                                    0.5, c.mode_split));
  const e2e::result r = m.run("basin.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data D = e2e::nc_read(m.file("basin.nc"), "D");
  const std::vector<basin::cell> cells = b.cells();
  ASSERT_EQ(D.n, cells.size());
  ASSERT_EQ(D.records(), 21u);
  const auto volume = [&](long rec, int* dry) {
    double v = 0.0;
    *dry = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
      v += D.at(rec, k) * cells[k].area;
      if (D.at(rec, k) <= 1e-5) ++*dry;
    }
    return v;
  };
  int dry0 = 0, dry = 0, least = 1 << 30, most = 0;
  const double v0 = volume(0, &dry0);
  for (long rec = 1; rec < 21; ++rec) {
    // Single-precision rounding: each cell's depth is rounded to 6e-8 of itself in each of the
    // some 600 steps; 1e-6 of the volume allows that and nothing more.
    EXPECT_NEAR(volume(rec, &dry), v0, 1e-6 * v0) << "record " << rec;
    least = std::min(least, dry);
    most = std::max(most, dry);
  }
  // The beach wetted and dried: the number of dry cells went both below and above its start.
  EXPECT_LT(least, dry0);
  EXPECT_GT(most, least);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedBasin,
                         ::testing::Values(beach_case{"QuadsSecondOrder", false, 2, false},
                                           beach_case{"TrianglesFirstOrderModeSplit", true, 1, true},
                                           beach_case{"TrianglesSecondOrderModeSplit", true, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A flow of 5 m3/s carrying tracer at concentration 1 enters a closed channel 100 m long and
// 30 m wide that holds 5 cm of water without tracer.  Every cubic metre that enters carries one
// unit of tracer: the tracer flux through the boundary equals its flow, the water gained is the
// discharge over the time, and the tracer in the channel equals the water gained.  The inflow's
// ghost is much deeper than the shallow interior at first; a ghost that kept the tracer content
// of the interior's depth carried in 83 % of the tracer after 5 s and 97 % of it over three
// minutes.  Layered, with and without mode splitting, on sigma and z layers: a layered ghost
// column of which only the top layer took the inflow solver's state, the layers below the
// interior's depth and velocity, let in 2.0 to 3.1 m3/s on four sigma layers, 4.3 on z layers.
// The layers of a column move at their own speeds, so the layer faces of z layers, whose
// thicknesses differ between the ghost and the interior, carry the flow to within 2e-3 m3/s.
struct inflow_case {
  const char* name;
  bool mode_split;
  const char* layer_file;  ///< text of the layer-face file; null: depth-averaged
  const char* mesh_type;
  double flow_tol;  ///< of the boundary's flow [m3 s-1]
};
void PrintTo(const inflow_case& c, std::ostream* os) { *os << c.name; }

class TracerInflow : public ::testing::TestWithParam<inflow_case> {};

TEST_P(TracerInflow, CarriesTheDischargeTimesItsConcentration) {
  const inflow_case& c = GetParam();
  model m;
  basin b;
  b.nx = 10;
  b.ny = 3;
  b.zb = [](int) { return -0.05; };
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("q.csv", "TIME,Q,TRACE_1\n0,5.0,1.0\n1,5.0,1.0\n");
  std::string layers;
  if (c.layer_file != nullptr) {
    m.write("layers.csv", c.layer_file);
    layers = std::string("VERTICAL MESH TYPE == ") + c.mesh_type + "\nLAYER FACES == layers.csv\n";
  }
  m.write("run.fvc", e2e::control(layers + "NTRACER == 1\nINITIAL WATER LEVEL == 0.0\nINITIAL TRACER CONCENTRATION == 0.0\n"
                                  "BC == Q, 1, q.csv\nEND BC\n"
                                  "OUTPUT == FLUX\nOUTPUT INTERVAL == 5\nEND OUTPUT\n"
                                  "OUTPUT == MASS\nOUTPUT INTERVAL == 30\nEND OUTPUT\n",
                                  0.05, c.mode_split));
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto row = [](const std::string& line) {
    std::vector<double> v;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, ',')) v.push_back(std::strtod(f.c_str(), nullptr));
    return v;
  };
  const std::vector<std::string> flux = e2e::lines_of(m.read("run_FLUX.csv"));
  ASSERT_EQ(flux.size(), 38u);
  EXPECT_EQ(flux[0], "TIME,NS1_FLOW [m^3 s^-1],NS1_TRACE_1_FLUX [units m^3 s^-1]");
  for (size_t k = 2; k < flux.size(); ++k) {
    const std::vector<double> v = row(flux[k]);
    ASSERT_EQ(v.size(), 3u) << flux[k];
    EXPECT_NEAR(v[1], 5.0, c.flow_tol) << flux[k];
    EXPECT_NEAR(v[2], v[1], 1e-5 * v[1]) << flux[k];
  }
  const std::vector<std::string> mass = e2e::lines_of(m.read("run_MASS.csv"));
  ASSERT_EQ(mass.size(), 8u);
  const double v0 = row(mass[1])[1];
  EXPECT_NEAR(v0, 150.0, 1e-3);
  for (size_t k = 2; k < mass.size(); ++k) {
    const std::vector<double> v = row(mass[k]);
    ASSERT_EQ(v.size(), 3u) << mass[k];
    // a record is written at the first step at or after its time: within one longest step (5 s)
    // of the discharge
    EXPECT_NEAR(v[1] - v0, 5.0 * 3600.0 * v[0], 25.0) << mass[k];
    EXPECT_NEAR(v[2], v[1] - v0, 1e-5 * (v[1] - v0)) << mass[k];
  }
}

constexpr const char* four_sigma = "SIGMA\n0.75\n0.5\n0.25\n";
INSTANTIATE_TEST_SUITE_P(Modes, TracerInflow,
                         ::testing::Values(inflow_case{"SingleMode", false, nullptr, nullptr, 1e-3},
                                           inflow_case{"ModeSplit", true, nullptr, nullptr, 1e-3},
                                           inflow_case{"SigmaSingleMode", false, four_sigma, "SIGMA", 1e-3},
                                           inflow_case{"SigmaModeSplit", true, four_sigma, "SIGMA", 1e-3},
                                           inflow_case{"ZLayersSingleMode", false, "Z\n-0.02\n-0.035\n", "Z", 3e-3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct hydrograph_case {
  const char* name;
  int order;
  bool mode_split;
};
void PrintTo(const hydrograph_case& c, std::ostream* os) { *os << c.name; }

class Hydrograph : public ::testing::TestWithParam<hydrograph_case> {};

// A flow boundary ramped from 0 to 20 m3/s over 300 to 600 s fills a closed basin 1000 m by 200 m,
// 0.5 m deep, with the series' integral whatever the step: two runs, steps limited to 10 s and to
// 2 s, each hold the integral at every record of the budget (written at the first step at or
// after its time).  A flow sampled at the start of each step delivered 10 m3 less per second of
// the step: 100 m3 short in steps of 10 s, 20 m3 in steps of 2 s, of the 27,000 m3 at 1800 s.
TEST_P(Hydrograph, DeliversTheSeriesIntegralWhateverTheStep) {
  const hydrograph_case& c = GetParam();
  const auto integral = [](double t) {
    if (t <= 300.0) return 0.0;
    if (t <= 600.0) return 10.0 * (t - 300.0) * (t - 300.0) / 300.0;
    return 3000.0 + 20.0 * (t - 600.0);
  };
  for (const double max_dt : {10.0, 2.0}) {
    SCOPED_TRACE("steps of at most " + std::to_string(max_dt) + " s");
    model m;
    basin b;
    b.nx = 20;
    b.h = 50.0;
    b.zb = [](int) { return -0.5; };
    b.west_nodestring = true;
    m.write("mesh.2dm", b.text());
    m.write("q.csv", "TIME,Q\n0.0,0.0\n" + e2e::exact_text(300.0 / 3600.0) + ",0.0\n" +
                         e2e::exact_text(600.0 / 3600.0) + ",20.0\n10.0,20.0\n");
    m.write("run.fvc", e2e::control(e2e::default_cfl + "TIMESTEP LIMITS == 0.01, " + std::to_string(max_dt) +
                                        "\nSPATIAL ORDER == " + std::to_string(c.order) +
                                        "\nINITIAL WATER LEVEL == 0.0\nBC == Q, 1, q.csv\nEND BC\n"
                                        "OUTPUT == MASS\nOUTPUT INTERVAL == 150\nEND OUTPUT\n",
                                    0.5, c.mode_split));
    const e2e::result r = m.run("run.fvc", 2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> mass = e2e::lines_of(m.read("run_MASS.csv"));
    ASSERT_EQ(mass.size(), 14u);
    const double v0 = std::strtod(mass[1].substr(mass[1].find(',') + 1).c_str(), nullptr);
    for (size_t k = 2; k < mass.size(); ++k) {
      const double t = 3600.0 * std::strtod(mass[k].c_str(), nullptr);
      const double v = std::strtod(mass[k].substr(mass[k].find(',') + 1).c_str(), nullptr) - v0;
      // within 1e-5 of the integral, and the budget's seven digits of the basin's volume
      EXPECT_NEAR(v, integral(t), 1e-5 * integral(t) + 0.02) << mass[k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, Hydrograph,
                         ::testing::Values(hydrograph_case{"FirstOrder", 1, false},
                                           hydrograph_case{"SecondOrder", 2, false},
                                           hydrograph_case{"FirstOrderModeSplit", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
