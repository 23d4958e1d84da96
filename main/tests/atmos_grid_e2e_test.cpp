// Gridded atmospheric forcing (NetCDF grids written by ncgen) reaches the cells: a uniform wind
// grid drives the basin as the same wind from a time series does, and a pressure grid that falls
// eastwards tilts the still water by the inverse barometer.
#include <cmath>
#include <limits>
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
/// point (i, j) by its function, and the given attribute lines ("W10_X:_FillValue = -999.f;").
void write_grid(const model& m, const std::string& name,
                const std::vector<std::pair<std::string, double (*)(int, int)>>& vars,
                const std::string& attributes = "") {
  std::string decl = "double time(time);", data = "time = 0, 1;";
  for (const auto& [v, f] : vars) {
    decl += " float " + v + "(time, y, x);";
    std::string vals;
    for (int r = 0; r < 2; ++r)
      for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 13; ++i)
          vals += (vals.empty() ? "" : ", ") + (std::isnan(f(i, j)) ? std::string("NaN") : std::to_string(f(i, j)));
    data += " " + v + " = " + vals + ";";
  }
  decl += attributes;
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

// A wind boundary reaches the model at the atmosphere's interval when it is refreshed every step
// (a series), and at its own as well when it has one (a grid): the log says so, and the wind of
// the result file, which is the wind that acts in the step of its record, changes at that interval.
// A series' own BC UPDATE DT, which cannot change that, is reported at set-up.
TEST(AtmosphereForcing, TheWindReachesTheModelAtTheIntervalTheLogNames) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  struct forcing_case {
    std::string lines;    // the atmosphere's and the boundary's
    std::string log;      // the boundary's line of the log
    int refresh;          // the interval at which the recorded wind changes [s]
    std::string warning;  // the set-up warning about the boundary's BC UPDATE DT, empty for none
  };
  const std::string series = "BC == W10, wind.csv\nEND BC\n";
  const forcing_case cases[] = {
      {series, "Forcing applied every 900.0000 s (ATMOS UPDATE DT)", 900, ""},
      {"ATMOS UPDATE DT == 600\n" + series, "Forcing applied every 600.0000 s (ATMOS UPDATE DT)", 600, ""},
      // Grids refreshed every 600 s, or 1000 s, under the atmosphere's 900 s reach the model at
      // their own interval (in the steps where both are due alone, every 1800 s, or 9000 s).
      {"BC == W10_GRID, met, wind.nc\nBC UPDATE DT == 600\nEND BC\n",
       "Forcing applied every 600.0000 s (UPDATE DT) and every 900.0000 s (ATMOS UPDATE DT)", 600, ""},
      {"BC DEFAULT UPDATE DT == 1000\nBC == W10_GRID, met, wind.nc\nEND BC\n",
       "Forcing applied every 1000.000 s (UPDATE DT) and every 900.0000 s (ATMOS UPDATE DT)", 1000, ""},
      // A series is refreshed every step whatever its block says; the user who asked for an
      // interval is told, the one who set only the run's default for all boundaries is not.
      {"BC == W10, wind.csv\nBC UPDATE DT == 600\nEND BC\n", "Forcing applied every 900.0000 s (ATMOS UPDATE DT)",
       900,
       "WARNING: BC UPDATE DT has no effect on boundary condition (bc_id=1) of type W10: it is refreshed every "
       "step, and the atmosphere takes it every 900.0000 s (ATMOS UPDATE DT)\n"},
      {"BC DEFAULT UPDATE DT == 600\n" + series, "Forcing applied every 900.0000 s (ATMOS UPDATE DT)", 900, ""},
  };
  for (const forcing_case& c : cases) {
    SCOPED_TRACE(c.log);
    model m;
    e2e::basin b;
    m.write("mesh.2dm", b.text());
    // 10 m/s an hour later, in a series and on a grid over the basin (1000 to 1060, 2000 to 2040)
    m.write("wind.csv", "TIME,W10_X,W10_Y\n0.0,0.0,0.0\n1.0,10.0,0.0\n");
    std::string still, ten;
    for (int k = 0; k < 5 * 8; ++k) still += std::string(k ? ", " : "") + "0", ten += std::string(k ? ", " : "") + "10";
    m.write("wind.cdl", "netcdf wind {\ndimensions: time = 2; y = 5; x = 8;\nvariables: double time(time); "
                        "float W10_X(time, y, x); float W10_Y(time, y, x);\ndata: time = 0, 1; W10_X = " +
                            still + ", " + ten + "; W10_Y = " + still + ", " + still + ";\n}\n");
    std::string out;
    ASSERT_EQ(e2e::shell("ncgen -o '" + m.file("wind.nc") + "' '" + m.file("wind.cdl") + "'", &out), 0) << out;
    m.write("run.fvc",
            e2e::control("INITIAL WATER LEVEL == 0.0\nINCLUDE WIND == 1\n"
                         "GRID DEFINITION == 995.0, 1995.0, 0.0, 7, 4, 10.0, 10.0, 2\nGRID DEFINITION LABEL == met\n"
                         "END GRID\n" + c.lines +
                             "OUTPUT == NETCDF\nOUTPUT PARAMETERS == W10\nOUTPUT INTERVAL == 300\nEND OUTPUT\n",
                         0.8, true));
    const e2e::result r = m.run("run.fvc");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n" + c.log + "\n"), std::string::npos) << r.out;
    if (c.warning.empty()) {
      EXPECT_EQ(r.err.find("BC UPDATE DT has no effect"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      EXPECT_NE(m.read("run.log").find(c.warning), std::string::npos);
    }
    const e2e::nc_data w = e2e::nc_read(m.file("run.nc"), "W10_x");
    ASSERT_EQ(w.records(), 10u);  // every 300 s to 2700 s
    // A record at t holds the ramp at the step of the last refresh at or before t, a step that
    // starts within one step (5 s at most) of it.
    for (size_t k = 0; k < w.records(); ++k) {
      const int t = 300 * static_cast<int>(k);
      const int last = t / c.refresh * c.refresh;
      EXPECT_NEAR(w.at(static_cast<long>(k), 0), 10.0 * last / 3600.0 + 0.5 * 10.0 * 5.0 / 3600.0,
                  0.5 * 10.0 * 5.0 / 3600.0 + 1e-6)
          << "t = " << t << " s";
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

/// A wind grid with one odd point, and the end of the error it gives (empty: the run goes through).
struct odd_wind {
  const char* name;
  double (*w10_x)(int, int);
  std::string attributes;
  std::string error_end;
};
void PrintTo(const odd_wind& c, std::ostream* os) { *os << c.name; }

class OddWindGrids : public ::testing::TestWithParam<odd_wind> {};

// A missing value of a wind grid where it covers the mesh stops the run naming the file, the
// variable, the cell and the value, instead of "NaN detected in cell, 1, layer, 1." later; one
// outside the mesh touches no cell and the run goes through.
TEST_P(OddWindGrids, AreNamedWhereTheyReachACell) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  const odd_wind& c = GetParam();
  model m;
  write_basin(m, "INCLUDE WIND == 1\nBC == W10_GRID, met, wind.nc\nEND BC\n", 0.02);
  write_grid(m, "wind", {{"W10_X", c.w10_x}, {"W10_Y", [](int, int) { return 2.0; }}}, c.attributes);
  const e2e::result r = m.run("run.fvc", 1);
  if (c.error_end.empty()) {
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return;
  }
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<std::string> err = e2e::lines_of(r.err);
  const int at = e2e::find_line(err, "ERROR: Variable W10_X of boundary file ");
  ASSERT_GE(at, 0) << r.err;
  const std::string& line = err[static_cast<size_t>(at)];
  EXPECT_NE(line.find("wind.nc gives "), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with(c.error_end)) << line;
}

// A cell takes the mean of the valued points of the grid square about it: points 5 and 6 by 2 and
// 3 lie about the cell at (1045, 2015); point (5, 2) at (1040, 2010) is among the cells, (12, 5)
// at (1110, 2040) beyond them.
constexpr bool about_cell(int i, int j) { return (i == 5 || i == 6) && (j == 2 || j == 3); }
const std::string no_value = ": the grid has no value there (fill values or NaN at every grid point about it)";
INSTANTIATE_TEST_SUITE_P(
    Values, OddWindGrids,
    ::testing::Values(odd_wind{"NaNAboutACell",
                               [](int i, int j) { return about_cell(i, j) ? std::numeric_limits<double>::quiet_NaN() : 3.0; },
                               "", no_value},
                      odd_wind{"FillValuesAboutACell", [](int i, int j) { return about_cell(i, j) ? -999.0 : 3.0; },
                               " W10_X:_FillValue = -999.f;", no_value},
                      // the default fill value of a float stands for a value not written, whether the
                      // file declares it or not
                      odd_wind{"DefaultFillAboutACell",
                               [](int i, int j) { return about_cell(i, j) ? 9.969209968386869e36 : 3.0; }, "",
                               no_value},
                      odd_wind{"UndeclaredFillAmongTheCells",
                               [](int i, int j) { return i == 5 && j == 2 ? 1e30 : 3.0; }, "",
                               ": a wind beyond 1000 m/s is no wind (a fill value the file does not declare as its "
                               "_FillValue?)"},
                      odd_wind{"NaNBeyondTheMesh",
                               [](int i, int j) {
                                 return i == 12 && j == 5 ? std::numeric_limits<double>::quiet_NaN() : 3.0;
                               },
                               "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Weather written in local time (UTC+10) for a model in UTC.  The file's 10:00 is the model's
// 00:00, and BC REFERENCE TIME shifts a file by itself less the run's REFERENCE TIME: a CSV of
// dates by REFERENCE TIME less 10 hours, a NetCDF grid "hours since" local midnight by the UTC
// time of that midnight.  Both give the model the air of 14, 16 and 18 degC at 00:00, 01:00 and
// 02:00 (the file's 10:00, 11:00 and 12:00, between 10 degC at 08:00 and 22 degC at 14:00); a
// block without the key reads the file in the model's clock (10 degC, its first row, held before
// it).  Under the default REFERENCE TIME (1 January 1990) the CSV's key follows it.  (A record
// holds the air of the last atmosphere update, up to 60 s old: 0.05 degC.)
TEST(ForcingClock, WeatherInLocalTimeIsShiftedByItsBlocksReferenceTimeInACsvAsInANetcdfGrid) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  struct run {
    const char* name;
    std::string reference;  // REFERENCE TIME line, or none
    std::string air;        // the AIR_TEMP block
    std::vector<double> want;
  };
  const std::string csv_block = "BC == AIR_TEMP, met.csv\n";
  const std::vector<run> runs = {
      {"csv", "REFERENCE TIME == 01/07/2024 00:00\n",
       csv_block + "BC REFERENCE TIME == 30/06/2024 14:00\nEND BC\n", {14, 16, 18}},
      {"csv under the default reference", "", csv_block + "BC REFERENCE TIME == 31/12/1989 14:00\nEND BC\n",
       {14, 16, 18}},
      {"netcdf", "REFERENCE TIME == 01/07/2024 00:00\n",
       "BC == AIR_TEMP_GRID, met, air.nc\nBC REFERENCE TIME == 30/06/2024 14:00\nEND BC\n", {14, 16, 18}},
      {"netcdf under the default reference", "",
       "BC == AIR_TEMP_GRID, met, air.nc\nBC REFERENCE TIME == 30/06/2024 14:00\nEND BC\n", {14, 16, 18}},
      {"csv in the model's clock", "REFERENCE TIME == 01/07/2024 00:00\n", csv_block + "END BC\n", {10, 10, 10}},
  };
  for (const run& c : runs) {
    SCOPED_TRACE(c.name);
    model m;
    e2e::basin b;
    b.nx = 10;
    b.ny = 3;
    m.write("mesh.2dm", b.text());
    m.write("met.csv",
            "TIME,AIR_TEMP,REL_HUM,SW_RAD,LW_RAD,W10_X,W10_Y\n01/07/2024 08:00,10,70,0,300,0,0\n"
            "01/07/2024 14:00,22,70,0,300,0,0\n");
    // The same air on a grid of 13 by 6 points, at 08:00 and 14:00 local: hours 8 and 14.
    std::string air;
    for (const double v : {10.0, 22.0})
      for (int k = 0; k < 13 * 6; ++k) air += (air.empty() ? "" : ", ") + std::to_string(v);
    m.write("air.cdl",
            "netcdf air {\ndimensions: time = 2; y = 6; x = 13;\nvariables: double time(time); "
            "time:units = \"hours since 2024-07-01 00:00:00\"; float AIR_TEMP(time, y, x);\ndata: time = 8, 14; "
            "AIR_TEMP = " + air + ";\n}\n");
    std::string out;
    ASSERT_EQ(e2e::shell("ncgen -o '" + m.file("air.nc") + "' '" + m.file("air.cdl") + "'", &out), 0) << out;
    std::string forcing = c.air;
    for (const char* f : {"REL_HUM", "SW_RAD", "LW_RAD", "W10"}) forcing += "BC == " + std::string(f) + ", met.csv\nEND BC\n";
    m.write("run.fvc",
            "TIME FORMAT == ISODATE\n" + c.reference +
                "GEOMETRY 2D == mesh.2dm\nSTART TIME == 01/07/2024 00:00\nEND TIME == 01/07/2024 02:00\n"
                "TIMESTEP LIMITS == 0.01, 5.0\nINITIAL WATER LEVEL == 0.0\nINCLUDE TEMPERATURE == 1, 0\n"
                "INCLUDE HEAT == 1\nINITIAL TEMPERATURE == 15\nATMOS UPDATE DT == 60\n"
                "GRID DEFINITION == 990.0, 1990.0, 0.0, 12, 5, 10.0, 10.0, 2\nGRID DEFINITION LABEL == met\nEND GRID\n" +
                forcing + "OUTPUT == NETCDF\nOUTPUT PARAMETERS == AIR_TEMP\nOUTPUT INTERVAL == 3600\nEND OUTPUT\n");
    const e2e::result r = m.run("run.fvc", 2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const e2e::nc_data a = e2e::nc_read(m.file("run.nc"), "AIR_TEMP");
    ASSERT_EQ(a.records(), 3u);
    for (long rec = 0; rec < 3; ++rec)
      for (size_t k = 0; k < a.n; ++k) EXPECT_NEAR(a.at(rec, k), c.want[static_cast<size_t>(rec)], 0.05) << rec << " " << k;
  }
}

}  // namespace
