// The lagoon example as it stands in examples/lagoon: it runs, its flux lines balance the water
// volume and say which way the water goes, the weather heats the water, the decaying tracer
// holds the mass the decay leaves of the river's supply, and a run from its one-hour restart
// file ends where the whole run ended.
#include <cmath>
#include <filesystem>
#include <map>

#include "main/tests/e2e_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::model;

const fs::path lagoon = fs::path(EXAMPLE_DIR).parent_path() / "lagoon";

// A CSV output read by column title: the rows of numbers, and a column by its title.
struct table {
  std::vector<std::string> titles;
  std::vector<std::vector<double>> rows;
  size_t col(const std::string& title) const {
    for (size_t k = 0; k < titles.size(); ++k)
      if (titles[k] == title) return k;
    ADD_FAILURE() << "no column " << title;
    return 0;
  }
  double at(size_t row, const std::string& title) const { return rows[row][col(title)]; }
};
table read_table(const std::string& text) {
  table t;
  const std::vector<std::string> lines = e2e::lines_of(text);
  if (lines.empty()) return t;
  std::stringstream head(lines[0]);
  for (std::string f; std::getline(head, f, ',');) t.titles.push_back(f);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::stringstream row(lines[i]);
    std::vector<double> v;
    for (std::string f; std::getline(row, f, ',');) v.push_back(std::strtod(f.c_str(), nullptr));
    t.rows.push_back(v);
  }
  return t;
}

// The trapezoid integral over the rows' times [s] of f(row).
template <class F>
double integral(const table& t, F f) {
  double s = 0.0;
  for (size_t k = 1; k < t.rows.size(); ++k)
    s += 0.5 * (f(k) + f(k - 1)) * 3600.0 * (t.rows[k][0] - t.rows[k - 1][0]);
  return s;
}

model copy_of_lagoon() {
  model m;
  fs::copy(lagoon, m.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return m;
}

TEST(LagoonExample, RunsAndItsFluxesBalanceTheVolumeHeatAndDecayingTracer) {
  model m = copy_of_lagoon();
  const e2e::result r = m.run("lagoon.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "") << "the example runs without a warning";

  const table flux = read_table(m.read("results/lagoon_FLUX.csv"));
  const table mass = read_table(m.read("results/lagoon_MASS.csv"));
  ASSERT_EQ(flux.rows.size(), 37u) << "every 5 minutes of 3 hours, and the start";
  ASSERT_EQ(mass.rows.size(), flux.rows.size());
  // Every nodestring of the mesh, the boundaries and the structure lines, has its columns.
  for (int ns = 1; ns <= 6; ++ns) {
    for (const char* p : {"_FLOW [m^3 s^-1]", "_TEMP_FLUX [degrees celsius m^3 s^-1]", "_TRACE_1_FLUX [units m^3 s^-1]"})
      flux.col("NS" + std::to_string(ns) + p);
  }
  // Positive from a line's left to its right, walking from its first node to its last: the
  // nodestrings run south to north, so the sea's inflow (west of the model) is positive on the
  // rising tide and the river's (east of the model) is -0.5 m3/s.
  for (size_t k = 1; k < flux.rows.size(); ++k) {
    EXPECT_NEAR(flux.at(k, "NS6_FLOW [m^3 s^-1]"), -0.5, 1e-3) << k;
    EXPECT_GT(flux.at(k, "NS1_FLOW [m^3 s^-1]"), 0.0) << k;
    EXPECT_EQ(flux.at(k, "NS4_FLOW [m^3 s^-1]"), 0.0) << "the embankment is a wall";
  }
  // The instantaneous flows of the boundary lines carry the volume's change (the evaporation of
  // three hours is some 10 m3 of the 30,000).
  const double dv = mass.at(mass.rows.size() - 1, "VOLUME [m^3]") - mass.at(0, "VOLUME [m^3]");
  const double in = integral(flux, [&](size_t k) {
    return flux.at(k, "NS1_FLOW [m^3 s^-1]") - flux.at(k, "NS6_FLOW [m^3 s^-1]");
  });
  EXPECT_GT(dv, 20000.0);
  EXPECT_NEAR(in, dv, 0.01 * dv);
  // The weather heats the water: the heat content grows by more than the boundaries bring, by a
  // mean surface flux of a few hundred W/m2 over the 60,000 m2 (sunshine of 400 to 700 W/m2).
  const double heat = mass.at(mass.rows.size() - 1, "HEAT_CONTENT [degrees celsius m^3]") -
                      mass.at(0, "HEAT_CONTENT [degrees celsius m^3]");
  const double brought = integral(flux, [&](size_t k) {
    return flux.at(k, "NS1_TEMP_FLUX [degrees celsius m^3 s^-1]") -
           flux.at(k, "NS6_TEMP_FLUX [degrees celsius m^3 s^-1]");
  });
  const double watts = (heat - brought) * 1000.0 * 4181.3 / (60000.0 * 3.0 * 3600.0);
  EXPECT_GT(watts, 100.0);
  EXPECT_LT(watts, 700.0);
  // The tracer decays at 2 a day: what is left of the river's steady supply (0.5 m3/s at 1 unit
  // per m3, as the flux line counts it) is its integral decayed for the time since it came in.
  for (size_t i = 1; i < flux.rows.size(); ++i)
    EXPECT_NEAR(flux.at(i, "NS6_TRACE_1_FLUX [units m^3 s^-1]"), -0.5, 1e-3) << i;
  const double k = 2.0 / 86400.0, T = 3.0 * 3600.0, left = 0.5 * (1.0 - std::exp(-k * T)) / k;
  EXPECT_NEAR(mass.at(mass.rows.size() - 1, "TRACE_1_MASS [units]"), left, 0.005 * left);

  // The structures: the culvert drains the pond (side B) into the lagoon (side A), the weir lets
  // the sea in once the tide is over its crest (0.2 m), and the embankment passes nothing.
  const table sf = read_table(m.read("results/lagoon_STRUCTFLUX.csv"));
  const size_t last = sf.rows.size() - 1;
  EXPECT_LT(sf.at(last, "Culvert_FLOW [m^3 s^-1]"), -0.1);
  EXPECT_GT(sf.at(last, "Weir_FLOW [m^3 s^-1]"), 0.0);
  EXPECT_EQ(sf.at(last, "Embankment_FLOW [m^3 s^-1]"), 0.0);
  EXPECT_TRUE(m.exists("results/lagoon_STATS.nc"));
}

TEST(LagoonExample, ARunFromTheOneHourRestartEndsWhereTheWholeRunEnded) {
  model m = copy_of_lagoon();
  ASSERT_EQ(m.run("lagoon.fvc").status, 0);
  const table whole = read_table(m.read("results/lagoon_POINTS.csv"));
  // named by the time it was due
  const std::string rst = "log/lagoon_1.000000.rst";
  ASSERT_TRUE(m.exists(rst)) << "a restart file of the first hour in log/";
  const e2e::result r = m.run("-rst=" + rst + " lagoon.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const table resumed = read_table(m.read("results/lagoon_POINTS.csv"));
  ASSERT_FALSE(resumed.rows.empty());
  ASSERT_EQ(resumed.rows.back()[0], 3.0);
  for (size_t c = 1; c < whole.titles.size(); ++c) {
    const double a = whole.rows.back()[c], b = resumed.rows.back()[c];
    EXPECT_NEAR(b, a, 1e-4 * std::max(std::fabs(a), 1.0)) << whole.titles[c];
  }
}

}  // namespace
