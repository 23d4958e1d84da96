// Hydraulic structures in whole runs: a closed basin of two halves split by a nodestring across
// its middle (west half 1 m above the east half), with a weir, a wall, a pump between the two
// halves, and a gate that a trigger closes; the structure log; the volume of the basin through
// the structure; and results that do not depend on the number of threads.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

constexpr int nx = 10, ny = 3;
constexpr double h = 10.0, x0 = 1000.0, y0 = 2000.0;

// The vertical nodestring at node column i, with its id.
std::string ns_column(int i, int id) {
  std::string s = "NS";
  for (int j = 0; j <= ny; ++j) s += ' ' + std::string(j == ny ? "-" : "") + std::to_string(j * (nx + 1) + i + 1);
  return s + ' ' + std::to_string(id) + '\n';
}

// Bed -2 m; nodestrings 1 at the middle (x = 1050), 2 at x = 1020 and 3 at x = 1080.
void write_basin(const model& m, const std::string& structures, double west = 1.0, double east = 0.0,
                 const std::string& extra = "", bool mode_split = false) {
  e2e::basin b;
  b.nx = nx;
  b.ny = ny;
  m.write("mesh.2dm", b.text() + ns_column(5, 1) + ns_column(2, 2) + ns_column(8, 3));
  std::string ic = "ID,WL,U,V\n";
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) ic += std::to_string(j * nx + i + 1) + "," + (i < 5 ? std::to_string(west) : std::to_string(east)) + ",0,0\n";
  m.write("ic.csv", ic);
  m.write("run.fvc", e2e::control("INITIAL CONDITION 2D == ic.csv\n"
                                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 60\nEXACT TIMESTEP == 1\nEND OUTPUT\n"
                                  "OUTPUT == MASS\nOUTPUT INTERVAL == 30\nEND OUTPUT\n" +
                                      extra + structures,
                                  0.05, mode_split));
}

// Water volume of the west and east halves at record rec (negative: from the end) [m3].
std::array<double, 2> halves(const model& m, long rec = -1) {
  const e2e::nc_data H = e2e::nc_read(m.file("run.nc"), "H");
  std::array<double, 2> v{0.0, 0.0};
  if (H.n != static_cast<size_t>(nx * ny)) return {-1.0, -1.0};
  for (size_t c = 0; c < H.n; ++c) v[(c % nx) < 5 ? 0 : 1] += (H.at(rec, c) + 2.0) * h * h;
  return v;
}

// Model time of the last record [s] (the outputs are stamped with the exact model time).
double final_time(const model& m) { return 3600.0 * e2e::nc_read(m.file("run.nc"), "ResTime").v.back(); }

const std::string weir =
    "STRUCTURE LOGGING == 1\n"
    "STRUCTURE == NODESTRING, 1\n  NAME == Gate A\n  FLUX FUNCTION == WEIR\n  PROPERTIES == 0.5\n"
    "  CONTROL == TIMESERIES\n    CONTROL PARAMETER == FRACTION_OPEN\n    CONTROL FILE == gate.csv\n"
    "    CONTROL UPDATE DT == 0.01\n  END CONTROL\nEND STRUCTURE\n";

struct weir_case {
  const char* name;
  bool mode_split, layered;
};

class WeirRuns : public ::testing::TestWithParam<weir_case> {
 protected:
  void write(const model& m) {
    std::string extra;
    if (GetParam().layered) {
      m.write("z.csv", "Z\n-0.5\n-1.0\n-1.5\n-2.5\n");
      extra = "VERTICAL MESH TYPE == Z\nLAYER FACE FILE == z.csv\n";
    }
    write_basin(m, weir, 1.0, 0.0, extra, GetParam().mode_split);
    m.write("gate.csv", "TIME,FRACTION_OPEN\n0,0.5\n0.05,1.0\n");
  }
};

TEST_P(WeirRuns, WaterCrossesTheWeirWithoutLossTheLogRecordsTheGateAndThreadsDoNotMatter) {
  model one, eight;
  write(one);
  write(eight);
  const e2e::result r1 = one.run("run.fvc", 1);
  ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
  const e2e::result r8 = eight.run("run.fvc", 8);
  ASSERT_EQ(r8.status, 0) << r8.out << r8.err;
  // The closed basin keeps its 7500 m3; water moved from the west half into the east half.
  const auto rows = e2e::lines_of(one.read("run_MASS.csv"));
  ASSERT_GT(rows.size(), 3u);
  for (size_t k = 1; k < rows.size(); ++k) {
    const double v = std::strtod(rows[k].substr(rows[k].find(',') + 1).c_str(), nullptr);
    EXPECT_NEAR(v, 7500.0, 7500.0 * 2e-6) << rows[k];
  }
  const auto v = halves(one);
  EXPECT_LT(v[0], 4500.0 - 50.0);
  EXPECT_NEAR(v[0] + v[1], 7500.0, 0.02);
  // One row per control update, the gate following its series from half open.
  const auto log = e2e::lines_of(one.read("run.slf"));
  ASSERT_GT(log.size(), 3u);
  EXPECT_EQ(log[0], "Time,Operation,Name,Value,Target,Fraction_Open");
  EXPECT_EQ(log[1], "0.000000,UPDATING_CONTROL,Gate A,NaN,NaN,0.500");
  EXPECT_EQ(log[2].find(",UPDATING_CONTROL,Gate A,NaN,NaN,"), 8u) << log[2];
  EXPECT_GT(std::strtod(log[2].substr(log[2].rfind(',') + 1).c_str(), nullptr), 0.5);
  for (const char* f : {"run.nc", "run_MASS.csv"}) {
    EXPECT_EQ(e2e::shell("cmp '" + one.file(f) + "' '" + eight.file(f) + "'", nullptr), 0) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, WeirRuns,
                         ::testing::Values(weir_case{"SingleMode", false, false},
                                           weir_case{"ModeSplit", true, false},
                                           weir_case{"ModeSplitZLayers", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StructureRuns, AWallKeepsTheTwoHalvesApart) {
  model m;
  write_basin(m, "STRUCTURE == NODESTRING, 1\n  FLUX FUNCTION == WALL\nEND STRUCTURE\n");
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto v = halves(m);
  EXPECT_NEAR(v[0], 4500.0, 1e-3);
  EXPECT_NEAR(v[1], 3000.0, 1e-3);
}

TEST(StructureRuns, APumpMovesItsRateFromOneHalfToTheOtherAcrossAWall) {
  model m;
  write_basin(m,
              "STRUCTURE == NODESTRING, 1\n  FLUX FUNCTION == WALL\nEND STRUCTURE\n"
              "STRUCTURE == LINKEDNODESTRINGS, 2, 3\n  FLUX FUNCTION == TIMESERIES\n  FLUX FILE == q.csv\n"
              "  NLSWE LIMIT == 0\nEND STRUCTURE\n",
              0.5, 0.5);
  m.write("q.csv", "TIME,Q\n0,2.0\n1,2.0\n");
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // 2 m3/s for the whole run, out of the cells west of nodestring 2 into those east of 3.
  const double moved = 2.0 * final_time(m);
  const auto v = halves(m);
  EXPECT_NEAR(v[0], 3750.0 - moved, 0.05) << moved;
  EXPECT_NEAR(v[1], 3750.0 + moved, 0.05);
}

TEST(StructureRuns, ATriggerClosesTheGateOnceTheEastLevelRisesAboveItsValue) {
  const std::string gate =
      "STRUCTURE LOGGING == 1\n"
      "STRUCTURE == NODESTRING, 1\n  NAME == Gate\n  FLUX FUNCTION == WEIR\n  PROPERTIES == -2.0\n"
      "  CONTROL == TRIGGER\n    CONTROL PARAMETER == FRACTION_OPEN\n    CONTROL FILE == shut.csv\n"
      "    SAMPLE PARAMETER == WL\n    SAMPLE POINT == 1095, 2015\n    SAMPLE DT == 0.001\n"
      "    TRIGGER VALUE == 0.2\n  END CONTROL\nEND STRUCTURE\n";
  model m;
  m.write("shut.csv", "TIME,FRACTION_OPEN\n0,1\n0.001,0\n");
  write_basin(m, gate);
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string text = m.read("run.slf");
  const auto log = e2e::lines_of(text);
  // Samples while the trigger is off, the first row of the control once it has fired.
  int fired = -1;
  for (int k = 1; k < static_cast<int>(log.size()); ++k) {
    if (log[static_cast<size_t>(k)].find(",UPDATING_CONTROL,Gate,") != std::string::npos) {
      fired = k;
      break;
    }
  }
  ASSERT_GT(fired, 2) << text;
  auto value = [&](int k) {
    const std::string& l = log[static_cast<size_t>(k)];
    const size_t a = l.find(",Gate,") + 6;
    return std::strtod(l.substr(a, l.find(',', a) - a).c_str(), nullptr);
  };
  EXPECT_GT(value(fired - 1), 0.2);
  for (int k = 1; k < fired - 1; ++k) EXPECT_LE(value(k), 0.2) << log[static_cast<size_t>(k)];
  EXPECT_NE(log.back().find(",0.000"), std::string::npos) << log.back();  // shut by the end
  // The gate shut within the first minute: from then on the east half keeps its water.
  ASSERT_LT(std::strtod(log[static_cast<size_t>(fired)].c_str(), nullptr), 60.0 / 3600.0);
  const double east60 = halves(m, 1)[1];
  EXPECT_GT(east60, 3000.0 + 100.0);
  EXPECT_NEAR(halves(m)[1], east60, 1e-3);
}

TEST(StructureRuns, ACulvertBetweenTwoZonesCarriesWaterDownhillWithoutLoss) {
  model m;
  write_basin(m,
              "STRUCTURE == NODESTRING, 1\n  FLUX FUNCTION == WALL\nEND STRUCTURE\n"
              "STRUCTURE == LINKEDZONES, W, E\n  FLUX FUNCTION == CULVERT\n  CULVERT FILE == culv.csv, 1\n"
              "  POLYGON FILE == zones.csv\n  ZONE INLET/OUTLET ORIENTATION == 0, 0\nEND STRUCTURE\n");
  m.write("culv.csv",
          "ID,Type,Ignore,UCS,Len_or_ANA,n_or_n_F,US_Invert,DS_Invert,Form_Loss,pBlockage,Inlet_Type,Conn_2D,"
          "Conn_No,Width_or_Dia,Height_or_WF,Number_of,Height_Cont,Width_Cont,Entry_Loss,Exit_Loss\n"
          "1,1,0,0,20,0.015,-1.5,-1.5,0,0,0,0,0,0.5,0.5,1,1,1,0.5,1\n");
  // The zones: the cells of node columns 2-3 (west) and 7-8 (east).
  m.write("zones.csv", "X,Y,ID\n1020,2000,W\n1030,2000,W\n1030,2030,W\n1020,2030,W\n"
                       "1070,2000,E\n1080,2000,E\n1080,2030,E\n1070,2030,E\n");
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Found 3 cell-centroids in polygon"), std::string::npos);
  // A full barrel under outlet control at the starting head of 1 m: V = sqrt(dH / T), T the friction
  // n^2 L / R^1.333 (R = D / 4) and the entry and exit velocity heads.  The head falls a little as
  // the east half fills, so the volume moved lies a little below Q0 t.
  const double T = 0.015 * 0.015 * 20.0 / std::pow(0.125, 1.333) + 1.5 / (2.0 * 9.81);
  const double Q0 = 0.785 * 0.25 * std::sqrt(1.0 / T);
  const double moved = 4500.0 - halves(m)[0];
  const double t = final_time(m);
  EXPECT_LT(moved, Q0 * t);
  EXPECT_GT(moved, 0.85 * Q0 * t) << moved << " " << Q0 * t;
  EXPECT_NEAR(halves(m)[0] + halves(m)[1], 7500.0, 0.02);
}

TEST(StructureRuns, ControlsReadTheInitialLevelsAtTheStart) {
  // A gate whose rule shuts it above 0.6 m, sampled in the west half that starts at 1.0 m: shut
  // from the start, it keeps the west half's water (on a level of 0 m it opened for its first
  // interval).  A trigger that opens a second gate once the east half rises above -0.5 m, in an
  // east half that starts at -1.0 m: it does not fire at the start (on 0 m it did, at once).
  model m;
  write_basin(m,
              "STRUCTURE LOGGING == 1\n"
              "STRUCTURE == NODESTRING, 1\n  NAME == Rule\n  FLUX FUNCTION == WEIR\n  PROPERTIES == -2.0\n"
              "  CONTROL == SAMPLE_RULE\n    CONTROL PARAMETER == FRACTION_OPEN\n    CONTROL FILE == rule.csv\n"
              "    SAMPLE PARAMETER == WL\n    SAMPLE POINT == 1025, 2015\n    SAMPLE DT == 0.005\n"
              "    CONTROL UPDATE DT == 0.02\n  END CONTROL\nEND STRUCTURE\n",
              1.0, 0.0);
  m.write("rule.csv", "SAMPLE_VALUE,FRACTION_OPEN\n0,1\n0.6,1\n0.61,0\n5,0\n");
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NEAR(halves(m)[0], 4500.0, 1e-3);
  const auto log = e2e::lines_of(m.read("run.slf"));
  ASSERT_GT(log.size(), 2u);
  EXPECT_EQ(log[1], "0.000000,SAMPLING,Rule,1.000,NaN,1.000");
  EXPECT_EQ(log[2], "0.000000,UPDATING_CONTROL,Rule,1.000,NaN,0.000");

  model t;
  write_basin(t,
              "STRUCTURE LOGGING == 1\n"
              "STRUCTURE == NODESTRING, 1\n  NAME == Trig\n  FLUX FUNCTION == WEIR\n  PROPERTIES == -2.0\n"
              "  CONTROL == TRIGGER\n    CONTROL PARAMETER == FRACTION_OPEN\n    CONTROL FILE == open.csv\n"
              "    SAMPLE PARAMETER == WL\n    SAMPLE POINT == 1075, 2015\n    SAMPLE DT == 0.001\n"
              "    TRIGGER VALUE == -0.5\n  END CONTROL\nEND STRUCTURE\n",
              0.0, -1.0);
  t.write("open.csv", "TIME,FRACTION_OPEN\n0,0\n0.001,1\n");
  const e2e::result rt = t.run("run.fvc");
  ASSERT_EQ(rt.status, 0) << rt.out << rt.err;
  EXPECT_NEAR(halves(t)[1], 1500.0, 1e-3);  // never fired: the gate stayed shut
  const std::string text = t.read("run.slf");
  EXPECT_EQ(text.find(",UPDATING_CONTROL,"), std::string::npos) << text;
  EXPECT_NE(text.find("0.000000,SAMPLING,Trig,-1.000,NaN,0.000"), std::string::npos) << text;
}

TEST(StructureRuns, BedsUnderControlFollowTheirSeriesAndTheDisplacedWaterRaisesTheMeanLevel) {
  // Still water at 0 m over a -2 m bed.  A ZB_ADJUST zone (cell columns 6 to 8, nine cells) is
  // raised to the level its control gives, from -2 m to -1 m over the first 0.04 h; a DZB_ADJUST
  // zone (cell columns 1 to 3, nine cells) is dredged by its control's change, 0 to -0.5 m.  The
  // water on the zones keeps its depth as the beds move, so the basin keeps its volume and its mean
  // level rises by the net bed volume over its area: (9 x 1 - 9 x 0.5) x 100 / 3000 = 0.15 m.
  model m;
  write_basin(m, "", 0.0, 0.0);
  m.write("run.fvc",
          e2e::control("INITIAL CONDITION 2D == ic.csv\n"
                       "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, ZB\nOUTPUT INTERVAL == 60\nEND OUTPUT\n"
                       "OUTPUT == MASS\nOUTPUT INTERVAL == 30\nEND OUTPUT\n"
                       "STRUCTURE == ZONE, UP\n  BED ADJUST == ZB_ADJUST\n  POLYGON FILE == zones.csv\n"
                       "  CONTROL == TIMESERIES\n    CONTROL PARAMETER == ZB\n    CONTROL FILE == zb.csv\n"
                       "    CONTROL UPDATE DT == 0.002\n  END CONTROL\nEND STRUCTURE\n"
                       "STRUCTURE == ZONE, DOWN\n  BED ADJUST == DZB_ADJUST\n  POLYGON FILE == zones.csv\n"
                       "  CONTROL == TIMESERIES\n    CONTROL PARAMETER == DZB\n    CONTROL FILE == dzb.csv\n"
                       "    CONTROL UPDATE DT == 0.002\n  END CONTROL\nEND STRUCTURE\n",
                       0.05));
  m.write("zones.csv",
          "X,Y,ID\n1050,1999,UP\n1080,1999,UP\n1080,2031,UP\n1050,2031,UP\n"
          "999,1999,DOWN\n1030,1999,DOWN\n1030,2031,DOWN\n999,2031,DOWN\n");
  m.write("zb.csv", "TIME,ZB\n0,-2\n0.04,-1\n1,-1\n");
  m.write("dzb.csv", "TIME,DZB\n0,0\n0.04,-0.5\n1,-0.5\n");
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data zb = e2e::nc_read(m.file("run.nc"), "ZB");
  const e2e::nc_data wl = e2e::nc_read(m.file("run.nc"), "H");
  ASSERT_EQ(zb.n, static_cast<size_t>(nx * ny));
  ASSERT_EQ(wl.n, zb.n);
  for (size_t c = 0; c < zb.n; ++c) {
    const size_t i = c % nx;
    const double want = i >= 5 && i <= 7 ? -1.0 : i <= 2 ? -2.5 : -2.0;
    EXPECT_NEAR(zb.at(-1, c), want, 1e-5) << c;
    EXPECT_NEAR(zb.at(0, c), -2.0, 1e-5) << c;  // the start, before the beds move
  }
  double mean = 0.0;
  for (size_t c = 0; c < wl.n; ++c) mean += wl.at(-1, c) / static_cast<double>(wl.n);
  EXPECT_NEAR(mean, 0.15, 1e-4);
  const auto rows = e2e::lines_of(m.read("run_MASS.csv"));
  ASSERT_GT(rows.size(), 3u);
  for (size_t k = 1; k < rows.size(); ++k) {
    const double v = std::strtod(rows[k].substr(rows[k].find(',') + 1).c_str(), nullptr);
    EXPECT_NEAR(v, 6000.0, 6000.0 * 2e-6) << rows[k];
  }
}

}  // namespace
