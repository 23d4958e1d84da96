// Gridded atmospheric forcing (NetCDF grids written by ncgen) reaches the cells: a uniform wind
// grid drives the basin as the same wind from a time series does, and a pressure grid that falls
// eastwards tilts the still water by the inverse barometer.
#include <cmath>
#include <string>
#include <vector>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

/// A closed basin of 10 by 3 cells of 10 m (x 1000 to 1100, y 2000 to 2030), 2 m deep, with a
/// grid of 13 by 6 points every 10 m from (990, 1990) over it and the given forcing lines.
void write_basin(const model& m, const std::string& forcing, double hours, const std::string& extra = "") {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("mesh.2dm", b.text());
  m.write("run.fvc",
          e2e::control("INITIAL WATER LEVEL == 0.0\n"
                       "GRID DEFINITION == 990.0, 1990.0, 0.0, 12, 5, 10.0, 10.0, 2\nGRID DEFINITION LABEL == met\n"
                       "END GRID\n" + forcing + extra +
                           "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                       hours));
}

/// A NetCDF grid of two records (0 and 1 hour) with the given variables, each valued at grid
/// point (i, j) by its function.
void write_grid(const model& m, const std::string& name,
                const std::vector<std::pair<std::string, double (*)(int, int)>>& vars) {
  std::string decl = "double time(time);", data = "time = 0, 1;";
  for (const auto& [v, f] : vars) {
    decl += " float " + v + "(time, y, x);";
    std::string vals;
    for (int r = 0; r < 2; ++r)
      for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 13; ++i) vals += (vals.empty() ? "" : ", ") + std::to_string(f(i, j));
    data += " " + v + " = " + vals + ";";
  }
  m.write(name + ".cdl", "netcdf " + name + " {\ndimensions: time = 2; y = 6; x = 13;\nvariables: " + decl +
                             "\ndata: " + data + "\n}\n");
  std::string out;
  ASSERT_EQ(e2e::shell("ncgen -o '" + m.file(name + ".nc") + "' '" + m.file(name + ".cdl") + "'", &out), 0) << out;
}

TEST(AtmosphereGrid, AUniformWindGridDrivesTheBasinAsTheSameWindSeriesDoes) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  model series, grid, calm;
  write_basin(series, "INCLUDE WIND == 1\nBC == W10, wind.csv\nEND BC\n", 0.05);
  series.write("wind.csv", "TIME,W10_X,W10_Y\n0.0,15.0,-5.0\n1.0,15.0,-5.0\n");
  write_basin(grid, "INCLUDE WIND == 1\nBC == W10_GRID, met, wind.nc\nEND BC\n", 0.05);
  write_grid(grid, "wind", {{"W10_X", [](int, int) { return 15.0; }}, {"W10_Y", [](int, int) { return -5.0; }}});
  write_basin(calm, "", 0.05);
  for (model* m : {&series, &grid, &calm}) {
    const e2e::result r = m->run("run.fvc", 2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("has no effect"), std::string::npos) << r.err;
  }
  for (const char* v : {"H", "V_x", "V_y"}) {
    const e2e::nc_data want = e2e::nc_read(series.file("run.nc"), v), got = e2e::nc_read(grid.file("run.nc"), v),
                       still = e2e::nc_read(calm.file("run.nc"), v);
    ASSERT_EQ(got.v.size(), want.v.size()) << v;
    ASSERT_EQ(still.v.size(), want.v.size()) << v;
    double moved = 0.0;
    for (size_t k = 0; k < want.v.size(); ++k) {
      EXPECT_NEAR(got.v[k], want.v[k], 1e-6 + 1e-5 * std::fabs(want.v[k])) << v << " " << k;
      moved = std::max(moved, std::fabs(want.v[k] - still.v[k]));
    }
    EXPECT_GT(moved, 1e-5) << v << ": the wind leaves the basin as it is without it";
  }
}

// The atmosphere takes its forcing at its own interval, whatever the boundary's: the log says so,
// and the wind of the result file changes at that interval alone.
TEST(AtmosphereForcing, TheLogNamesTheIntervalAtWhichTheWindReachesTheModel) {
  const std::pair<std::string, int> cases[] = {{"", 900}, {"ATMOS UPDATE DT == 600\n", 600}};
  for (const auto& [key, interval] : cases) {
    model m;
    e2e::basin b;
    m.write("mesh.2dm", b.text());
    m.write("wind.csv", "TIME,W10_X,W10_Y\n0.0,0.0,0.0\n1.0,10.0,0.0\n");  // 10 m/s an hour later
    m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nINCLUDE WIND == 1\n" + key +
                                        "BC == W10, wind.csv\nEND BC\n"
                                        "OUTPUT == NETCDF\nOUTPUT PARAMETERS == W10\nOUTPUT INTERVAL == 300\nEND OUTPUT\n",
                                    0.5));
    const e2e::result r = m.run("run.fvc");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string line = "Forcing applied every " + std::to_string(interval) + ".0000 s (ATMOS UPDATE DT)\n";
    EXPECT_NE(r.out.find("BC 1, Type=W10\n" + line), std::string::npos) << r.out;
    const e2e::nc_data w = e2e::nc_read(m.file("run.nc"), "W10_x");
    ASSERT_EQ(w.records(), 7u);  // every 300 s for half an hour
    // A record holds the wind of the last update before it (the one of its own step comes after
    // it): the ramp at that update's step, which starts within one step (5 s at most) of it.
    for (size_t k = 0; k < w.records(); ++k) {
      const int t = 300 * static_cast<int>(k);
      const int last = t == 0 ? 0 : (t - 1) / interval * interval;
      EXPECT_NEAR(w.at(static_cast<long>(k), 0), 10.0 * last / 3600.0 + 0.5 * 10.0 * 5.0 / 3600.0,
                  0.5 * 10.0 * 5.0 / 3600.0 + 1e-6)
          << "t = " << t << " s, ATMOS UPDATE DT " << interval << " s";
    }
  }
}

TEST(AtmosphereGrid, APressureGridTiltsStillWaterByTheInverseBarometer) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  model m;
  // 1013.5 hPa at x = 990 falling by 0.1 hPa per metre eastwards.  The run starts from the level
  // that balances it, eta = -(p - p_ambient) / (rho0 g), and the pressure gradient holds it
  // there; without that force the tilt would run down (strong bed friction damps the seiche).
  write_basin(m, "INCLUDE MSLP == 1\nBC == MSLP_GRID, met, mslp.nc\nEND BC\n", 0.2,
              "GLOBAL BOTTOM ROUGHNESS == 0.2\n");
  write_grid(m, "mslp", {{"MSLP", [](int i, int) { return 1013.5 - 1.0 * i; }}});
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data h = e2e::nc_read(m.file("run.nc"), "H");
  ASSERT_EQ(h.n, 30u);
  ASSERT_GE(h.records(), 10u);
  for (long rec : {0L, -1L}) {
    for (size_t c = 0; c < 30; ++c) {
      // centroid x = 1005 + 10 k: p = 1012 - k hPa against the ambient 1013.25 hPa
      const double k = static_cast<double>(c % 10), want = (125.0 + 100.0 * k) / (1000.0 * 9.81);
      EXPECT_NEAR(h.at(rec, c), want, 0.002) << "record " << rec << ", cell " << c + 1;
    }
  }
}

}  // namespace
