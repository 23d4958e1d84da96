// Rate forcings keep their volume: the water that rain (or evaporation, given as negative rain)
// and a global inflow add to a closed box over a run equals the integral of their series over
// the run, whatever the atmosphere's or the boundary's update interval, and however short a
// burst between two updates is.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

/// Integral over [0, t_end] of a series of (hours, value) rows, linear between rows and held at
/// the end values outside them [value h].
double integral(const std::vector<std::pair<double, double>>& rows, double t_end) {
  double s = 0.0;
  if (rows.front().first > 0.0) s += rows.front().second * std::min(rows.front().first, t_end);
  for (size_t k = 1; k < rows.size(); ++k) {
    const double a = rows[k - 1].first, b = std::min(rows[k].first, t_end);
    if (b > a) {
      const double fb = rows[k - 1].second + (rows[k].second - rows[k - 1].second) * (b - a) / (rows[k].first - a);
      s += 0.5 * (rows[k - 1].second + fb) * (b - a);
    }
  }
  if (t_end > rows.back().first) s += rows.back().second * (t_end - rows.back().first);
  return s;
}

std::string csv(const std::string& head, const std::vector<std::pair<double, double>>& rows) {
  std::ostringstream s;
  s.precision(10);
  s << head << '\n';
  for (const auto& [t, v] : rows) s << t << ',' << v << '\n';
  return s.str();
}

struct forcing_case {
  const char* name;
  const char* type;  ///< PRECIP [m day-1], QG [m s-1] or QC [m3 s-1]
  std::vector<std::pair<double, double>> rows;
  const char* interval;  ///< the control lines that set the update interval (or the mode splitting)
  double end_hours;
};
void PrintTo(const forcing_case& c, std::ostream* os) { *os << c.name; }

class ClosedBox : public ::testing::TestWithParam<forcing_case> {};

TEST_P(ClosedBox, GainsTheIntegralOfItsForcingSeries) {
  const forcing_case& c = GetParam();
  model m;
  basin b;  // 5 by 4 cells of 10 m: 2000 m2, 1 m deep
  b.nx = 5;
  b.ny = 4;
  b.zb = [](int) { return -1.0; };
  m.write("mesh.2dm", b.text());
  const std::string type = c.type;
  const bool rain = type == "PRECIP", point = type == "QC";
  m.write("f.csv", csv(rain ? "TIME,PRECIP" : point ? "TIME,Q" : "TIME,Q/A", c.rows));
  // A point inflow goes into the cell at (1025, 2015).
  const std::string where = point ? ", 1025.0, 2015.0" : "";
  m.write("box.fvc", e2e::control(std::string("INITIAL WATER LEVEL == 0.0\n") + c.interval + "BC == " + type +
                                      where + ", f.csv\n" + (rain ? "" : "BC UPDATE DT == 600\n") +
                                      "END BC\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == D\nOUTPUT INTERVAL == " +
                                      std::to_string(c.end_hours * 3600.0) + "\nEND OUTPUT\n",
                                  c.end_hours));
  const e2e::result r = m.run("box.fvc", 2);  // the held rate is set by one thread for the team
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data D = e2e::nc_read(m.file("box.nc"), "D");
  const std::vector<basin::cell> cells = b.cells();
  ASSERT_EQ(D.n, cells.size());
  ASSERT_EQ(D.records(), 2u);
  double gained = 0.0;
  for (size_t k = 0; k < cells.size(); ++k) gained += (D.at(-1, k) - D.at(0, k)) * cells[k].area;
  // m/day over hours or m/s over seconds, on 2000 m2; m3/s over seconds.
  const double want = integral(c.rows, c.end_hours) * (rain ? 2000.0 / 24.0 : point ? 3600.0 : 2000.0 * 3600.0);
  // A hold that runs past its planned end by part of a step (about 3 s here) adds that much of the
  // rate where the series then falls to zero (0.3 % of a burst held for 900 s; 0.02 to 0.14 %
  // measured); and single-precision depths (6e-8 of 1 m over 2000 m2 in each of some 1200 steps).
  EXPECT_NEAR(gained, want, 0.004 * std::fabs(want) + 2e-3) << "gained " << gained << " m3, the series gives " << want;
}

// 0.24 m/day from 0.3 to 0.6 h; a 9-minute burst of 100 mm/h (2.4 m/day) between two updates;
// evaporation of 0.1 m/day; a global inflow of 1e-6 m/s for 6 minutes; a point inflow of 5 l/s
// for 9 minutes.
const std::vector<std::pair<double, double>> block = {{0.0, 0.0}, {0.3, 0.0}, {0.3, 0.24}, {0.6, 0.24}, {0.6, 0.0}};
const std::vector<std::pair<double, double>> burst = {{0.0, 0.0}, {0.05, 0.0}, {0.05, 2.4}, {0.2, 2.4}, {0.2, 0.0}};
const std::vector<std::pair<double, double>> ramp = {{0.0, 0.0}, {0.35, 1.2}, {0.5, 0.0}};

INSTANTIATE_TEST_SUITE_P(
    Series, ClosedBox,
    ::testing::Values(forcing_case{"RainBlockEvery900s", "PRECIP", block, "", 1.0},
                      forcing_case{"RainBlockEvery60s", "PRECIP", block, "ATMOS UPDATE DT == 60\n", 1.0},
                      forcing_case{"RainBurstBetweenTwoUpdates", "PRECIP", burst, "", 1.0},
                      forcing_case{"RainBurstEvery1700s", "PRECIP", burst, "ATMOS UPDATE DT == 1700\n", 1.0},
                      // the program's default mode splitting (the line overrides the fixture's)
                      forcing_case{"RainBurstModeSplit", "PRECIP", burst, "MODE SPLIT == 1\n", 1.0},
                      forcing_case{"RainRampEndingBeforeAnUpdate", "PRECIP", ramp, "", 0.45},
                      forcing_case{"Evaporation", "PRECIP", {{0.0, -0.1}, {1.0, -0.1}}, "", 0.8},
                      forcing_case{"GlobalInflowEvery600s", "QG",
                                   {{0.0, 0.0}, {0.2, 0.0}, {0.2, 1e-6}, {0.3, 1e-6}, {0.3, 0.0}}, "", 1.0},
                      forcing_case{"PointInflowEvery600s", "QC",
                                   {{0.0, 0.0}, {0.1, 0.0}, {0.1, 0.005}, {0.25, 0.005}, {0.25, 0.0}}, "", 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
