// The program's own water-quality library in the time loop: a still, closed basin with the
// organics class and phytoplankton blocks that give nothing but their model, its concentrations
// in the NetCDF output and its mass budget.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

// Constituents in the library's order with their initial concentrations (mg/L; phytoplankton
// in micrograms of chlorophyll a per litre).
const std::vector<std::pair<std::string, double>> initial = {
    {"DISS_OXYGEN_MG_L", 8.0},
    {"SILICATE_MG_L", 1.0},
    {"AMMONIUM_MG_L", 0.05},
    {"NITRATE_MG_L", 0.1},
    {"FRP_MG_L", 0.01},
    {"DOC_MG_L", 5.0},
    {"POC_MG_L", 1.0},
    {"DON_MG_L", 0.3},
    {"PON_MG_L", 0.1},
    {"DOP_MG_L", 0.02},
    {"POP_MG_L", 0.01},
    {"PHYTO_DIATOM_CONC_MICG_L", 5.0},
    {"PHYTO_CYANO_CONC_MICG_L", 5.0},
    {"PHYTO_CYANO_INT_N_MG_L", 0.07},
    {"PHYTO_CYANO_INT_P_MG_L", 0.01},
};

void write_model(const model& m) {
  e2e::basin b;  // 6 by 4 cells of 100 m2, bed at -2 m
  m.write("mesh.2dm", b.text());
  m.write("met.csv",
          "TIME,SW_RAD,LW_RAD,AIR_TEMP,REL_HUM\n01/01/2020 00:00:00,300,350,20,80\n02/01/2020 "
          "00:00:00,300,350,20,80\n");
  std::string ic;
  for (const auto& [name, c] : initial) ic += (ic.empty() ? "" : ", ") + std::to_string(c);
  m.write(
      "run.fvc",
      "GEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\n"
      "END TIME == 01/01/2020 02:00:00\nTIMESTEP LIMITS == 0.01, 5.0\nCFL == 0.9\nMODE SPLIT == 0\n"
      "INITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\nINCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\n"
      "INITIAL SALINITY == 30\nINITIAL TEMPERATURE == 20\n"
      "BC == SW_RAD, met.csv\nEND BC\nBC == LW_RAD, met.csv\nEND BC\nBC == AIR_TEMP, met.csv\nEND BC\n"
      "BC == REL_HUM, met.csv\nEND BC\n"
      "WATER QUALITY MODEL == RAVLEN\nWATER QUALITY CONTROL FILE == wq.fvc\n"
      "INITIAL WQ CONCENTRATION == " +
          ic +
          "\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H, WQ_ALL\nOUTPUT INTERVAL == 1800\nEND OUTPUT\n"
          "OUTPUT == MASS\nOUTPUT INTERVAL == 1800\nEND OUTPUT\n");
  // Dissolved organic matter mineralises (without denitrification); every other process keeps
  // the catalogue's defaults, and the phytoplankton blocks give only their models.
  m.write("wq.fvc",
          "SIMULATION CLASS == ORGANICS\nWQ DT == 60\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n"
          "SILICATE MODEL == SI\nEND SILICATE MODEL\n"
          "INORGANIC NITROGEN MODEL == AMMONIUMNITRATE\nEND INORGANIC NITROGEN MODEL\n"
          "INORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n"
          "ORGANIC MATTER MODEL == LABILE\nMINERALISATION == 0.5, 1, 1.0, 0.5, 0\nEND ORGANIC MATTER MODEL\n"
          "PHYTO MODEL == BASIC, diatom\nEND PHYTO MODEL\nPHYTO MODEL == ADVANCED, cyano\nEND PHYTO MODEL\n");
}

// The header of the budget file: each column's unit (the text in "[...]") by its name.
std::map<std::string, std::string> budget_units(const model& m) {
  std::map<std::string, std::string> units;
  const std::vector<std::string> rows = e2e::lines_of(m.read("run_MASS.csv"));
  if (rows.empty()) return units;
  std::stringstream head(rows[0]);
  for (std::string col; std::getline(head, col, ',');) {
    const size_t open = col.find(" ["), close = col.rfind(']');
    if (open != std::string::npos && close > open) units[col.substr(0, open)] = col.substr(open + 2, close - open - 2);
  }
  return units;
}

// The masses of the budget file by column name (the part before " ["), one list per row.
std::map<std::string, std::vector<double>> budget_of(const model& m, const std::string& file) {
  const std::vector<std::string> rows = e2e::lines_of(m.read(file));
  std::map<std::string, std::vector<double>> out;
  if (rows.empty()) return out;
  auto cells = [](const std::string& line) {
    std::vector<std::string> v;
    size_t a = 0;
    for (size_t b; (b = line.find(',', a)) != std::string::npos; a = b + 1)
      v.push_back(line.substr(a, b - a));
    v.push_back(line.substr(a));
    return v;
  };
  const std::vector<std::string> head = cells(rows[0]);
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string> v = cells(rows[r]);
    for (size_t c = 1; c < head.size() && c < v.size(); ++c)
      out[head[c].substr(0, head[c].find(" ["))].push_back(std::strtod(v[c].c_str(), nullptr));
  }
  return out;
}
std::map<std::string, std::vector<double>> budget(const model& m) { return budget_of(m, "run_MASS.csv"); }

// A closed basin of two cells of 1 km (or of the size given [m]).
void write_two_cells(const model& m, double size = 1000.0) {
  e2e::basin b;
  b.nx = 2;
  b.ny = 1;
  b.h = size;
  m.write("mesh.2dm", b.text());
}

TEST(RavlenWaterQuality, OrganicsWithDefaultPhytoplanktonBlocksRunsAndConservesNitrogenAndPhosphorus) {
  model m;
  write_model(m);
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("NaN was detected"), std::string::npos) << r.out;

  // Concentrations: the initial values at the start, finite in every cell at every output.
  std::map<std::string, e2e::nc_data> nc;
  for (const auto& [name, c0] : initial) {
    SCOPED_TRACE(name);
    e2e::nc_data d = e2e::nc_read(m.file("run.nc"), "WQ_" + name);
    ASSERT_EQ(d.n, 24u);
    ASSERT_EQ(d.records(), 5u);  // 0, 0.5, 1, 1.5 and 2 hours
    for (double v : d.v) ASSERT_TRUE(std::isfinite(v) && v >= 0.0) << v;
    EXPECT_NEAR(d.at(0, 0), c0, 1e-6 * c0);
    nc[name] = std::move(d);
  }

  // The budget holds the volume times the concentration of each constituent at each output, in
  // the mass its header names: "x 10^n kg" (of the element or of chlorophyll a) is 10^n kg, so a
  // value times that is the concentration in kg/m3 (a mg/L is 10^-3 kg/m3, a microgram per litre
  // 10^-6 kg/m3) times the volume in m3.
  const std::map<std::string, std::string> units = budget_units(m);
  auto kg_per_unit = [](const std::string& unit) {
    int n = 0;
    return std::sscanf(unit.c_str(), "x 10^%d kg", &n) == 1 ? std::pow(10.0, n) : std::nan("");
  };
  auto mass = budget(m);
  const std::vector<double>& volume = mass["VOLUME"];
  ASSERT_EQ(volume.size(), 5u);
  for (const auto& [name, d] : nc) {
    SCOPED_TRACE(name);
    const std::vector<double>& b = mass["WQ_" + name + "_MASS"];
    ASSERT_EQ(b.size(), 5u);
    ASSERT_EQ(units.count("WQ_" + name + "_MASS"), 1u);
    const double kg = kg_per_unit(units.at("WQ_" + name + "_MASS"));
    const double kg_m3 = name.find("_MICG_L") != std::string::npos ? 1e-6 : 1e-3;  // per unit of concentration
    for (size_t t = 0; t < b.size(); ++t) {
      double mean = 0.0;
      for (size_t c = 0; c < d.n; ++c) mean += d.at(static_cast<long>(t), c) / static_cast<double>(d.n);
      EXPECT_NEAR(b[t] * kg, mean * kg_m3 * volume[t], 2e-6 * b[t] * kg)
          << "output " << t << ": " << b[t] << " [" << units.at("WQ_" + name + "_MASS") << "]";
    }
  }

  // Mineralisation turns organic nitrogen and phosphorus into ammonium and phosphate and uses
  // oxygen; nothing enters or leaves the basin, so the totals of both elements stay as they were.
  auto last = [&](const std::string& n) { return mass["WQ_" + n + "_MASS"].back(); };
  auto first = [&](const std::string& n) { return mass["WQ_" + n + "_MASS"].front(); };
  EXPECT_LT(last("DON_MG_L"), 0.99 * first("DON_MG_L"));
  EXPECT_GT(last("AMMONIUM_MG_L"), 1.05 * first("AMMONIUM_MG_L"));
  EXPECT_LT(last("DISS_OXYGEN_MG_L"), first("DISS_OXYGEN_MG_L"));
  // The diatoms hold their nitrogen and phosphorus at a fixed ratio to their carbon, which
  // neither grows nor respires at the default rates.
  EXPECT_EQ(last("PHYTO_DIATOM_CONC_MICG_L"), first("PHYTO_DIATOM_CONC_MICG_L"));
  auto total = [&](const std::vector<std::string>& pools, bool at_end) {
    double s = 0.0;
    for (const auto& p : pools) s += at_end ? last(p) : first(p);
    return s;
  };
  const std::vector<std::string> n = {"AMMONIUM_MG_L", "NITRATE_MG_L", "DON_MG_L", "PON_MG_L",
                                      "PHYTO_CYANO_INT_N_MG_L"};
  const std::vector<std::string> p = {"FRP_MG_L", "DOP_MG_L", "POP_MG_L", "PHYTO_CYANO_INT_P_MG_L"};
  EXPECT_NEAR(total(n, true), total(n, false), 5e-7 * total(n, false));
  EXPECT_NEAR(total(p, true), total(p, false), 5e-7 * total(p, false));
}

// Five days in a closed basin of 1 km cells under steady light: an ADVANCED group whose internal
// nitrogen sits at the floor of its quota, with no inorganic nitrogen to take up, respires into
// the organic pools, and the basin keeps its nitrogen and phosphorus.  The respiration released
// nitrogen to DON and PON that the floored quota no longer lost.
TEST(RavlenWaterQuality, AdvancedPhytoplanktonAtTheirNitrogenFloorKeepTheBasinsNitrogen) {
  model m;
  write_two_cells(m);
  // initial: oxygen, silicate, ammonium, nitrate, FRP, DOC, POC, DON, PON, DOP, POP, then the
  // group's chlorophyll (micrograms per litre), internal N and P (mg/L): N at 0.5 mg N/mg chl a
  const double chl = 20.0, in0 = 0.5 * chl * 1e-3;
  std::ostringstream ic;
  ic << "8.0, 1.0, 0.0, 0.0, 0.05, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, " << chl << ", " << in0 << ", 0.01";
  m.write("met.csv",
          "TIME,SW_RAD,LW_RAD,AIR_TEMP,REL_HUM\n01/01/2020 00:00:00,300,350,20,80\n"
          "07/01/2020 00:00:00,300,350,20,80\n");
  m.write("run.fvc",
          "GEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\n"
          "END TIME == 06/01/2020 00:00:00\nTIMESTEP LIMITS == 0.01, 300.0\n"
          "CFL == 0.9\nMODE SPLIT == 0\nINITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\n"
          "INCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINITIAL SALINITY == 0\nINITIAL TEMPERATURE == 20\n"
          "BC == SW_RAD, met.csv\nEND BC\nBC == LW_RAD, met.csv\nEND BC\nBC == AIR_TEMP, met.csv\nEND BC\n"
          "BC == REL_HUM, met.csv\nEND BC\n"
          "WATER QUALITY MODEL == RAVLEN\nWATER QUALITY CONTROL FILE == wq.fvc\n"
          "INITIAL WQ CONCENTRATION == " +
              ic.str() + "\nOUTPUT == MASS\nOUTPUT INTERVAL == 21600\nEND OUTPUT\n");
  m.write("wq.fvc",
          "SIMULATION CLASS == ORGANICS\nWQ DT == 3600\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n"
          "SILICATE MODEL == SI\nEND SILICATE MODEL\n"
          "INORGANIC NITROGEN MODEL == AMMONIUMNITRATE\nEND INORGANIC NITROGEN MODEL\n"
          "INORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n"
          "ORGANIC MATTER MODEL == LABILE\nEND ORGANIC MATTER MODEL\n"
          "PHYTO MODEL == ADVANCED, cyano\n  PRIMARY PRODUCTIVITY == 1.5, 1.06\n"
          "  RESPIRATION == 0.12, 1.08, 0.6, 0.4, 0.05\n"
          "  NITROGEN LIMITATION == 0.0, 0.05, 0.5, 5.0\nEND PHYTO MODEL\n");
  const e2e::result r = m.run("run.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto mass = budget(m);
  ASSERT_EQ(mass["VOLUME"].size(), 21u);  // every 6 h
  const auto total = [&](const std::vector<std::string>& pools, size_t t) {
    double s = 0.0;
    for (const auto& p : pools) s += mass["WQ_" + p + "_MASS"][t];
    return s;
  };
  const std::vector<std::string> n = {"AMMONIUM_MG_L", "NITRATE_MG_L", "DON_MG_L", "PON_MG_L",
                                      "PHYTO_CYANO_INT_N_MG_L"};
  const std::vector<std::string> p = {"FRP_MG_L", "DOP_MG_L", "POP_MG_L", "PHYTO_CYANO_INT_P_MG_L"};
  // The group respired more than half its biomass away with its quota held at the floor.
  const std::vector<double>& c = mass["WQ_PHYTO_CYANO_CONC_MICG_L_MASS"];
  const std::vector<double>& q = mass["WQ_PHYTO_CYANO_INT_N_MG_L_MASS"];
  EXPECT_LT(c.back(), 0.5 * c.front());
  EXPECT_NEAR(q.back() / c.back(), q.front() / c.front(), 0.01 * q.front() / c.front());
  EXPECT_GT(mass["WQ_DON_MG_L_MASS"].back(), 0.1 * total(n, 0));
  // Measured: within 1.5e-7 (the budget file's digits); the floor's releases gained 1.4 % in five days.
  for (size_t t = 1; t < 21; ++t) {
    EXPECT_NEAR(total(n, t), total(n, 0), 1e-6 * total(n, 0)) << "nitrogen at output " << t;
    EXPECT_NEAR(total(p, t), total(p, 0), 1e-6 * total(p, 0)) << "phosphorus at output " << t;
  }
}

// Twenty days in a closed basin 2 m deep at 25 degC: a diatom that takes up silica (fixed ratios
// of 0.5 mg N, 0.05 mg P and 1 mg Si per mg chlorophyll a) and an ADVANCED cyanobacterium grow
// under steady light, organic matter is hydrolysed and mineralised, ammonium nitrified.  Nothing
// enters or leaves, so nitrogen, phosphorus and silicon keep their totals, on quadrilaterals and
// triangles, depth-averaged and on sigma layers.  The library's concentrations are double precision and the cells' single: while
// each update's result was stored as it stood, the small change of a slow pool in one update
// rounded the same way in every update, and the basin drifted by 4.1e-5 of its silicon, 1.7e-5
// of its nitrogen and 1.5e-6 to 2.6e-6 of its phosphorus (-1.9e-6 of its silicon and +8.9e-7 of
// its phosphorus at updates of 900 s, as reported).  The steps are held to the updates' 60 s.
struct basin_case {
  const char* name;
  bool triangles;
  bool sigma;  ///< three sigma layers
};
void PrintTo(const basin_case& c, std::ostream* os) { *os << c.name; }

class ClosedBasinElements : public ::testing::TestWithParam<basin_case> {};

TEST_P(ClosedBasinElements, KeepNitrogenPhosphorusAndSiliconForTwentyDays) {
  model m;
  e2e::basin b;
  b.nx = 2;
  b.ny = 1;
  b.h = 1000.0;
  b.triangles = GetParam().triangles;
  m.write("mesh.2dm", b.text());
  m.write("sigma.csv", "SIGMA\n0.7\n0.3\n");
  const std::string layers =
      GetParam().sigma ? "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n" : "";
  m.write("met.csv",
          "TIME,SW_RAD,LW_RAD,AIR_TEMP,REL_HUM\n01/01/2020 00:00:00,300,350,25,80\n"
          "01/03/2020 00:00:00,300,350,25,80\n");
  // oxygen, silicate, ammonium, nitrate, FRP, DOC, POC, DON, PON, DOP, POP (mg/L), the diatom's
  // chlorophyll (micrograms per litre), the cyanobacterium's chlorophyll, internal N and P
  m.write("run.fvc",
          "GEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\n"
          "END TIME == 21/01/2020 00:00:00\nTIMESTEP LIMITS == 0.01, 60.0\n"
          "CFL == 0.9\nMODE SPLIT == 0\nINITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\n"
          "INCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINITIAL SALINITY == 0\nINITIAL TEMPERATURE == 25\n" +
              layers +
              "BC == SW_RAD, met.csv\nEND BC\nBC == LW_RAD, met.csv\nEND BC\nBC == AIR_TEMP, met.csv\nEND BC\n"
              "BC == REL_HUM, met.csv\nEND BC\n"
              "WATER QUALITY MODEL == RAVLEN\nWATER QUALITY CONTROL FILE == wq.fvc\n"
              "INITIAL WQ CONCENTRATION == 8.0, 1.0, 0.05, 0.1, 0.02, 5.0, 1.0, 0.3, 0.1, 0.02, 0.01, 5.0, 5.0, 0.07, "
          "0.01\nOUTPUT == MASS\nOUTPUT INTERVAL == 86400\nEND OUTPUT\n");
  m.write("wq.fvc",
          "SIMULATION CLASS == ORGANICS\nWQ DT == 60\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n"
          "SILICATE MODEL == SI\nEND SILICATE MODEL\n"
          "INORGANIC NITROGEN MODEL == AMMONIUMNITRATE\nNITRIFICATION == 0.1, 2.0, 1.08\n"
          "END INORGANIC NITROGEN MODEL\n"
          "INORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n"
          "ORGANIC MATTER MODEL == LABILE\nMINERALISATION == 0.05, 1, 1.08, 0.5, 0\n"
          "HYDROLYSIS == 0.05, 0.05, 0.05, 1.0, 1.08\nEND ORGANIC MATTER MODEL\n"
          "PHYTO MODEL == BASIC, diatom\n  PRIMARY PRODUCTIVITY == 1.5, 1.06\n"
          "  RESPIRATION == 0.1, 1.08, 0.5, 0.5, 0.05\n  SILICATE LIMITATION == 0.0, 0.1\n"
          "  UPTAKE == 0.5, 0.05, 1.0\nEND PHYTO MODEL\n"
          "PHYTO MODEL == ADVANCED, cyano\n  PRIMARY PRODUCTIVITY == 1.2, 1.06\n"
          "  RESPIRATION == 0.1, 1.08, 0.5, 0.5, 0.05\nEND PHYTO MODEL\n");
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto mass = budget(m);
  const std::map<std::string, std::string> units = budget_units(m);
  ASSERT_EQ(mass["VOLUME"].size(), 21u);  // every day
  // the element of each pool in kg: the budget's unit ("x 10^n kg") times the element per unit
  // of the pool (the diatom's chlorophyll carries its fixed ratios)
  const auto total = [&](const std::vector<std::pair<std::string, double>>& pools, size_t t) {
    double s = 0.0;
    for (const auto& [p, ratio] : pools) {
      const std::string col = "WQ_" + p + "_MASS";
      int n = 0;
      EXPECT_EQ(std::sscanf(units.count(col) ? units.at(col).c_str() : "", "x 10^%d kg", &n), 1) << col;
      s += ratio * mass[col].at(t) * std::pow(10.0, n);
    }
    return s;
  };
  const std::vector<std::pair<std::string, double>> n = {
      {"AMMONIUM_MG_L", 1.0}, {"NITRATE_MG_L", 1.0}, {"DON_MG_L", 1.0}, {"PON_MG_L", 1.0},
      {"PHYTO_CYANO_INT_N_MG_L", 1.0}, {"PHYTO_DIATOM_CONC_MICG_L", 0.5}};
  const std::vector<std::pair<std::string, double>> p = {
      {"FRP_MG_L", 1.0}, {"DOP_MG_L", 1.0}, {"POP_MG_L", 1.0}, {"PHYTO_CYANO_INT_P_MG_L", 1.0},
      {"PHYTO_DIATOM_CONC_MICG_L", 0.05}};
  const std::vector<std::pair<std::string, double>> si = {{"SILICATE_MG_L", 1.0}, {"PHYTO_DIATOM_CONC_MICG_L", 1.0}};
  // the diatoms grew on the basin's silica
  const std::vector<double>& diatom = mass["WQ_PHYTO_DIATOM_CONC_MICG_L_MASS"];
  EXPECT_GT(diatom.back(), 1.1 * diatom.front());
  for (size_t t = 1; t < 21; ++t) {
    EXPECT_NEAR(total(n, t), total(n, 0), 1e-6 * total(n, 0)) << "nitrogen on day " << t;
    EXPECT_NEAR(total(p, t), total(p, 0), 1e-6 * total(p, 0)) << "phosphorus on day " << t;
    EXPECT_NEAR(total(si, t), total(si, 0), 1e-6 * total(si, 0)) << "silicon on day " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, ClosedBasinElements,
                         ::testing::Values(basin_case{"Quadrilaterals", false, false},
                                           basin_case{"Triangles", true, false},
                                           basin_case{"QuadrilateralsOnSigmaLayers", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A closed basin of two cells of 10 km, 2 m deep (long steps keep within the Courant limit),
// where the dissolved organic matter mineralises at 1 /day whatever the temperature and the oxygen
// (temperature coefficient 1, anaerobic fraction 1) and nothing else moves: DOC, DON and DOP decay
// as exp(-t / 1 day), the nitrogen into ammonium and the phosphorus into FRP.  Hourly budgets.
void write_decay(const model& m, double step, double wq_dt, const std::string& end,
                 const std::string& name = "run", const std::string& extra = "") {
  write_two_cells(m, 10000.0);
  m.write("met.csv",
          "TIME,SW_RAD,LW_RAD,AIR_TEMP,REL_HUM\n01/01/2020 00:00:00,300,350,20,80\n"
          "03/01/2020 00:00:00,300,350,20,80\n");
  std::ostringstream c;
  c << "GEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\nEND TIME == "
    << end << "\nTIMESTEP LIMITS == 0.01, " << step
    << "\nCFL == 0.9\nMODE SPLIT == 0\nINITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\n"
       "INCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINITIAL SALINITY == 0\nINITIAL TEMPERATURE == 20\n"
       "BC == SW_RAD, met.csv\nEND BC\nBC == LW_RAD, met.csv\nEND BC\nBC == AIR_TEMP, met.csv\nEND BC\n"
       "BC == REL_HUM, met.csv\nEND BC\nWATER QUALITY MODEL == RAVLEN\nWATER QUALITY CONTROL FILE == wq.fvc\n"
    << (extra.empty()
            ? "INITIAL WQ CONCENTRATION == 8.0, 1.0, 0.0, 0.0, 0.0, 5.0, 0.0, 0.5, 0.0, 0.05, 0.0, 0.0\n"
            : extra)
    << "OUTPUT == MASS\nOUTPUT INTERVAL == 3600\nEND OUTPUT\n";
  m.write(name + ".fvc", c.str());
  std::ostringstream w;
  w << "SIMULATION CLASS == ORGANICS\nWQ DT == " << wq_dt
    << "\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\nSILICATE MODEL == SI\nEND SILICATE MODEL\n"
       "INORGANIC NITROGEN MODEL == AMMONIUMNITRATE\nNITRIFICATION == 0.0, 2.0, 1.0\n"
       "END INORGANIC NITROGEN MODEL\nINORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n"
       "ORGANIC MATTER MODEL == LABILE\nMINERALISATION == 1.0, 1.0, 1.0, 1.0, 0\nEND ORGANIC MATTER MODEL\n";
  m.write("wq.fvc", w.str());
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// The reactions advance by the model time that passed, whatever the hydrodynamic step against WQ
// DT (60 s): each interval that came due is one update over 60 s, made at the start of the step
// it fell due in, so that by the end of 12 hours the updates cover all but the last step.  The
// decay is explicit Euler's, (1 - r dt)^n, within single precision, and the closed form
// exp(-r n dt) within Euler's error.  Before, the library took one 60 s step per hydrodynamic
// step: at steps of 300 s the decay ran 5 times too slow (DOC 0.905 of its start after 12 hours
// against 0.607), at 900 s 15 times.
struct step_case {
  const char* name;
  double step;  ///< largest hydrodynamic step [s]
};
void PrintTo(const step_case& c, std::ostream* os) { *os << c.name; }

class DecayAtHydrodynamicSteps : public ::testing::TestWithParam<step_case> {};

TEST_P(DecayAtHydrodynamicSteps, FollowsTheModelTimeAndKeepsTheElements) {
  const double step = GetParam().step, wq_dt = 60.0, rate = 1.0 / 86400.0, end = 43200.0;
  model m;
  write_decay(m, step, wq_dt, "01/01/2020 12:00:00");
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // one pair of progress lines per update
  const size_t n = count_of(r.out, "    Calling WQ Module sim class ORGANICS. t = ");
  EXPECT_EQ(count_of(r.out, "    Returning from WQ Module sim class ORGANICS."), n);
  const double covered = static_cast<double>(n) * wq_dt;
  EXPECT_GE(covered, end - std::max(step, wq_dt)) << n << " updates";
  EXPECT_LT(covered, end) << n << " updates";

  auto mass = budget(m);
  ASSERT_EQ(mass["VOLUME"].size(), 13u);
  for (const char* pool : {"DOC_MG_L", "DON_MG_L", "DOP_MG_L"}) {
    SCOPED_TRACE(pool);
    const std::vector<double>& c = mass[std::string("WQ_") + pool + "_MASS"];
    const double ratio = c.back() / c.front(), x = rate * wq_dt;
    const double euler = std::pow(1.0 - x, static_cast<double>(n)),
                 exact = std::exp(-x * static_cast<double>(n));
    EXPECT_NEAR(ratio, euler, 2e-6 * euler);
    EXPECT_NEAR(ratio, exact, static_cast<double>(n) * x * x * exact);
    // within a step of the decay over the whole time
    EXPECT_NEAR(ratio, std::exp(-rate * end), rate * std::max(step, wq_dt) * ratio);
  }
  const auto total = [&](const std::vector<std::string>& pools, size_t t) {
    double sum = 0.0;
    for (const std::string& p : pools) sum += mass["WQ_" + p + "_MASS"].at(t);
    return sum;
  };
  const std::vector<std::string> nitrogen = {"AMMONIUM_MG_L", "NITRATE_MG_L", "DON_MG_L", "PON_MG_L"};
  const std::vector<std::string> phosphorus = {"FRP_MG_L", "DOP_MG_L", "POP_MG_L"};
  for (size_t t = 1; t < 13; ++t) {
    EXPECT_NEAR(total(nitrogen, t), total(nitrogen, 0), 1e-6 * total(nitrogen, 0))
        << "nitrogen at hour " << t;
    EXPECT_NEAR(total(phosphorus, t), total(phosphorus, 0), 1e-6 * total(phosphorus, 0))
        << "phosphorus at hour " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, DecayAtHydrodynamicSteps,
                         ::testing::Values(step_case{"HalfTheInterval", 30.0}, step_case{"TheInterval", 60.0},
                                           step_case{"FiveIntervals", 300.0},
                                           step_case{"FifteenIntervals", 900.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run stopped at 3 hours and continued from its restart ends bit for bit where the unbroken run
// ends: the continued run makes the updates that fell due during the last step before the restart
// (five at steps of 300 s against WQ DT 60; at WQ DT 120 three, those of 10560, 10680 and 10800 s,
// that of 10440 s having been made at the start of the step) and, stopped between two updates (WQ
// DT 2400, the last at 2:40), makes none that was made before the restart (before, it made the
// one at 2:40 again).
struct restart_case {
  const char* name;
  double step, wq_dt;
};
void PrintTo(const restart_case& c, std::ostream* os) { *os << c.name; }

class DecayRestarted : public ::testing::TestWithParam<restart_case> {};

TEST_P(DecayRestarted, EndsBitForBitWhereTheUnbrokenRunEnds) {
  const restart_case& c = GetParam();
  model m;
  write_decay(m, c.step, c.wq_dt, "01/01/2020 06:00:00", "whole");
  write_decay(m, c.step, c.wq_dt, "01/01/2020 03:00:00", "first");
  write_decay(m, c.step, c.wq_dt, "01/01/2020 06:00:00", "second",
              "RESTART FILE == first.rst\nUSE RESTART FILE TIME == 1\n");
  for (const char* run : {"whole.fvc", "first.fvc", "second.fvc"}) {
    const e2e::result r = m.run(run, 2);
    ASSERT_EQ(r.status, 0) << run << "\n" << r.out << r.err;
  }
  const std::string whole = m.read("whole.rst"), first = m.read("first.rst");
  ASSERT_GT(whole.size(), 20u);
  EXPECT_NE(first.substr(8), whole.substr(8)) << "the organic matter must still be decaying";
  EXPECT_TRUE(m.read("second.rst") == whole) << "the restarted run differs from the unbroken one";
  EXPECT_EQ(budget_of(m, "second_MASS.csv")["WQ_DOC_MG_L_MASS"].back(),
            budget_of(m, "whole_MASS.csv")["WQ_DOC_MG_L_MASS"].back());
}

INSTANTIATE_TEST_SUITE_P(Restarts, DecayRestarted,
                         ::testing::Values(restart_case{"StepsOfFiveIntervals", 300.0, 60.0},
                                           restart_case{"StepsOfTwoAndAHalfIntervals", 300.0, 120.0},
                                           restart_case{"StoppedBetweenTwoUpdates", 60.0, 2400.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A value outside the library's expected range is a warning of the run: on the error output and
// in the run log (not on the standard output a second time), counted in the log's summary, and
// kept in the library's own log.  Before, it went to the standard output and the library log only.
TEST(RavlenWaterQuality, TheLibrarysWarningsAreTheRunsInItsLogAndItsSummary) {
  model m;
  e2e::basin b;
  m.write("mesh.2dm", b.text());
  m.write("met.csv", "TIME,AIR_TEMP,REL_HUM,SW_RAD,LW_RAD,W10_X,W10_Y\n0,18,70,300,350,2,0\n10,18,70,300,350,2,0\n");
  m.write("wq.fvwq", "SIMULATION CLASS == DO\nOXYGEN MODEL == O2\n  MIN MAX == 0.0, 30.0\nEND OXYGEN MODEL\n");
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\nINCLUDE TEMPERATURE == 1, 0\n"
                                  "INCLUDE HEAT == 1\nINITIAL SALINITY == 0\nINITIAL TEMPERATURE == 18\n"
                                  "BC == AIR_TEMP, met.csv\nEND BC\nBC == REL_HUM, met.csv\nEND BC\n"
                                  "BC == SW_RAD, met.csv\nEND BC\nBC == LW_RAD, met.csv\nEND BC\n"
                                  "BC == W10, met.csv\nEND BC\nWATER QUALITY MODEL == RAVLEN\n"
                                  "WQ CONTROL FILE == wq.fvwq\nINITIAL WQ CONCENTRATION == 8.0\n",
                                  0.02));
  const e2e::result r = m.run("run.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string text = "value    30.00000 mg/L specified in command MINMAX in the constituent model block for "
                           "oxygen is greater than the expected maximum of    20.00000 mg/L";
  const std::string log = m.read("run.log");
  EXPECT_NE(r.err.find("WARNING: " + text + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("WARNING: " + text), std::string::npos) << "shown once, on the error output";
  EXPECT_NE(log.find("\nWARNING: " + text + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n           1  " + text + "\n"), std::string::npos) << "counted in the summary";
  EXPECT_NE(m.read("wq.fvwqlog").find("\nWARNING: " + text + "\n"), std::string::npos);
}

// Scenarios of one model folder run together, as a batch runs them: two water-quality control
// files of different mineralisation rates, each run by two control files with their own log and
// output folders, all four at once.  The library writes its namelists (and the models their
// temperature report), reads them back and deletes them: each run keeps them in a folder of its
// own beside its run log, so every run gives what it gives alone, none is left beside the
// water-quality control files, and a side log that two runs would share is kept by one of them.
TEST(RavlenWaterQuality, RunsOfOneFolderStartedTogetherEachGiveTheirOwnResult) {
  model m;
  write_two_cells(m);
  m.write("met.csv",
          "TIME,SW_RAD,LW_RAD,AIR_TEMP,REL_HUM\n01/01/2020 00:00:00,300,350,25,80\n"
          "03/01/2020 00:00:00,300,350,25,80\n");
  const auto control = [](const std::string& run, const std::string& wq) {
    return "LOG DIR == log_" + run + "\nMKDIR == 1\nOUTPUT DIR == out_" + run +
           "\nGEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\n"
           "END TIME == 02/01/2020 00:00:00\nTIMESTEP LIMITS == 0.01, 300.0\n"
           "CFL == 0.9\nMODE SPLIT == 0\nINITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\n"
           "INCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINITIAL SALINITY == 0\nINITIAL TEMPERATURE == 25\n"
           "BC == SW_RAD, met.csv\nEND BC\nBC == LW_RAD, met.csv\nEND BC\nBC == AIR_TEMP, met.csv\nEND BC\n"
           "BC == REL_HUM, met.csv\nEND BC\n"
           "WATER QUALITY MODEL == RAVLEN\nWATER QUALITY CONTROL FILE == " +
           wq +
           "\nINITIAL WQ CONCENTRATION == 8.0, 1.0, 0.05, 0.05, 0.01, 5.0, 0.5, 0.5, 0.1, 0.05, 0.01, 5.0, 0.05, "
           "0.01\nOUTPUT == MASS\nOUTPUT INTERVAL == 21600\nEND OUTPUT\n";
  };
  // wq_b keeps its namelists (DELETE NMLS == OFF), in each run's own folder.
  const auto wq = [](const std::string& rate, const std::string& extra) {
    return "SIMULATION CLASS == ORGANICS\nWQ DT == 3600\n" + extra +
           "OXYGEN MODEL == O2\nEND OXYGEN MODEL\nSILICATE MODEL == SI\nEND SILICATE MODEL\n"
           "INORGANIC NITROGEN MODEL == AMMONIUMNITRATE\nEND INORGANIC NITROGEN MODEL\n"
           "INORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n"
           "ORGANIC MATTER MODEL == LABILE\nMINERALISATION == " +
           rate + ", 1.0, 1.07, 0.5, 0\nEND ORGANIC MATTER MODEL\nPHYTO MODEL == ADVANCED, cyano\nEND PHYTO MODEL\n";
  };
  std::filesystem::create_directories(m.file("wq"));
  m.write("wq/wq_a.fvc", wq("0.2", ""));
  m.write("wq/wq_b.fvc", wq("0.05", "DELETE NMLS == OFF\n"));
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"a0", "wq/wq_a.fvc"}, {"b0", "wq/wq_b.fvc"}, {"a1", "wq/wq_a.fvc"},
      {"a2", "wq/wq_a.fvc"}, {"b1", "wq/wq_b.fvc"}, {"b2", "wq/wq_b.fvc"}};
  for (const auto& [run, file] : runs) m.write(run + ".fvc", control(run, file));
  const auto start = [&](const std::vector<std::string>& names) {
    std::string cmd = "cd '" + m.dir() + "' && (";
    for (const std::string& n : names)
      cmd += "(OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=1 timeout -k 5 120 '" RAVLENFV_EXE "' " + n + ".fvc > " + n +
             ".out 2>&1 < /dev/null; echo $? > " + n + ".rc) & ";
    std::string out;
    e2e::shell(cmd + "wait)", &out);
  };
  start({"a0", "b0"});  // each alone (they share no file)
  start({"a1", "a2", "b1", "b2"});
  const auto doc = [&](const std::string& run) {
    return budget_of(m, "out_" + run + "/" + run + "_MASS.csv")["WQ_DOC_MG_L_MASS"];
  };
  for (const auto& [run, file] : runs) {
    SCOPED_TRACE(run);
    ASSERT_EQ(m.read(run + ".rc"), "0\n") << m.read(run + ".out");
    ASSERT_EQ(doc(run).size(), 5u);
    EXPECT_EQ(doc(run), doc(run.substr(0, 1) + "0"));
  }
  // The rates differ fourfold, so a run that read the other's namelists would show.
  EXPECT_LT(doc("a0").back() - doc("a0").front(), 2.0 * (doc("b0").back() - doc("b0").front()));
  // No working file beside the control files or in the model folder; the kept namelists in each
  // run's own folder, and the others' folders gone.
  for (const char* f : {"bgm.nml", "phyto_pars_fv.nml", "tmp.tmp"}) {
    EXPECT_FALSE(m.exists(std::string("wq/") + f)) << f;
    EXPECT_FALSE(m.exists(f)) << f;
  }
  for (const auto& [run, file] : runs) {
    SCOPED_TRACE(run);
    const bool kept = run[0] == 'b';
    EXPECT_EQ(m.exists("log_" + run + "/" + run + "_wq/bgm.nml"), kept);
    EXPECT_EQ(m.exists("log_" + run + "/" + run + "_wq/phyto_pars_fv.nml"), kept);
    EXPECT_FALSE(m.exists("log_" + run + "/" + run + "_wq/tmp.tmp"));
    EXPECT_EQ(std::filesystem::exists(m.file("log_" + run + "/" + run + "_wq")), kept);
  }
  // Every side log is one run's whole: one banner, one end of the configuration.
  for (const char* log : {"wq/wq_a.fvwqlog", "wq/wq_b.fvwqlog", "log_a1/a1_wq_a.fvwqlog",
                                 "log_a2/a2_wq_a.fvwqlog", "log_b1/b1_wq_b.fvwqlog", "log_b2/b2_wq_b.fvwqlog"}) {
    if (!m.exists(log)) continue;
    SCOPED_TRACE(log);
    const std::string text = m.read(log);
    size_t banners = 0, ends = 0;
    for (size_t at = 0; (at = text.find("RAVLEN WQ Module*", at)) != std::string::npos; ++at) ++banners;
    for (size_t at = 0; (at = text.find("END OF WATER QUALITY MODEL CONFIGURATION", at)) != std::string::npos; ++at)
      ++ends;
    EXPECT_EQ(banners, 1u);
    EXPECT_EQ(ends, 1u);
  }
}

}  // namespace
