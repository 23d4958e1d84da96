// Restart files damaged on disk: a flipped bit, a file cut short, a value no run holds.  A run
// continued from them ran on ("Run Successful" with a bed level of -4.7e19 m, a cut depth file
// taken without a word); each kind is now refused naming the file, the variable, the cell and the
// value (or the sizes of a file cut short), and an empty companion file is set aside with a
// warning.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

const std::string met =
    "TIME,AIR_TEMP,REL_HUM,SW_RAD,LW_RAD,W10_X,W10_Y\n0,-15,60,300,250,8,2\n1,-15,90,0,200,-4,6\n";
const std::string sediment =
    "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
    "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n  Settling Model == CONSTANT\n"
    "  Settling Parameters == 0.001\n  Erosion Model == MEHTA\n  Erosion Parameters == 0.05, 0.001, 1\n"
    "  Deposition Model == WS0\nEnd Fraction\n"
    "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 20\n  End Layer\nEnd Material\n";

/// A sloshing basin of 10 by 3 cells with heat and ice under freezing air, a bed of mud, five
/// particles and a weir: its first run (first.fvc, 180 s) leaves a restart file of every kind,
/// which its second (second.fvc, -sedrst=first_bed.rst) continues from.
void write_model(const model& m) {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("mesh.2dm", b.text() + b.column_nodestring(5, 1));
  m.write("ic.csv", e2e::still_ic(b, [](const e2e::basin::cell& c) { return c.x < 1050.0 ? 1.0 : 0.0; }));
  m.write("met.csv", met);
  m.write("run.fvsed", sediment);
  m.write("a.fvptm",
          "GROUP == A\nEND GROUP\nSEED PARTICLES == POINT, 1015, 2015\nPARTICLE GROUPS == A\n"
          "GROUP MASS == 5\nEND SEED\n");
  m.write("b.fvptm", "GROUP == A\nEND GROUP\nRESTART FILE == first_ptm.rst\n");
  const std::string keys =
      "INCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINITIAL TEMPERATURE == 0.5\nATMOS UPDATE DT == 60\n"
      "BC == AIR_TEMP, met.csv\nEND BC\nBC == REL_HUM, met.csv\nEND BC\nBC == SW_RAD, met.csv\nEND BC\n"
      "BC == LW_RAD, met.csv\nEND BC\nBC == W10, met.csv\nEND BC\nINCLUDE ICE == 1\n"
      "INCLUDE SEDIMENT == 1, 0\nSEDIMENT CONTROL FILE == run.fvsed\n"
      "STRUCTURE == NODESTRING, 1\n  FLUX FUNCTION == WEIR\n  PROPERTIES == 0.5\nEND STRUCTURE\n"
      "RESTART OVERWRITE == 1\nWRITE RESTART DT == 0.05\n";
  m.write("first.fvc",
          e2e::control(keys + "INITIAL CONDITION 2D == ic.csv\nPARTICLE TRACKING CONTROL FILE == a.fvptm\n",
                       0.05));
  m.write("second.fvc", e2e::control(keys + "RESTART FILE == first.rst\nUSE RESTART FILE TIME == 1\n"
                                            "PARTICLE TRACKING CONTROL FILE == b.fvptm\n",
                                     0.06));
}

template <class T>
T get(const std::string& b, size_t at) {
  T v{};
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
template <class T>
std::string put(std::string b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
  return b;
}
std::string cut(const std::string& b, size_t n) { return b.substr(0, b.size() - n); }

// The layouts the readers take (docs/outputs.md, "Restart files"): the hydrodynamic file's
// header of 20 bytes, then NC2 bed levels, then NU values a cell (depth, momentum, temperature,
// sediment); the ice file's 16 then six arrays of NC2; the particle file's 16, then per group
// its count, statuses, positions (3 doubles) and masses; the bed file's 20, then per column its
// index, its layer count and its layers' masses.
constexpr size_t nc2 = 30, nu = 5;
constexpr size_t hydro_cell(size_t c) { return 20 + 4 * nc2 + 4 * nu * (c - 1); }

struct damage {
  const char* name;
  std::string file;                              ///< the restart file damaged
  std::function<std::string(std::string)> edit;  ///< its bytes, damaged
  int status;                                    ///< of the continued run
  std::string line;                              ///< the start of a line of its error output
};
void PrintTo(const damage& c, std::ostream* os) { *os << c.name; }

class DamagedRestart : public ::testing::TestWithParam<damage> {};

TEST_P(DamagedRestart, IsRefusedNamingTheFileTheVariableTheCellAndTheValue) {
  const damage& c = GetParam();
  model m;
  m.timeout = 60;
  write_model(m);
  const e2e::result first = m.run("first.fvc", 1);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  // The run's own files are taken: the sediment bed, the particles, the ice carry on.
  const e2e::result whole = m.run("-sedrst=first_bed.rst second.fvc", 1);
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  ASSERT_EQ(whole.err.find("WARNING: Depth restart"), std::string::npos) << whole.err;
  ASSERT_EQ(whole.err.find("WARNING: Held-state"), std::string::npos) << whole.err;

  const std::string bytes = m.read(c.file);
  ASSERT_GT(bytes.size(), 20u) << c.file;
  m.write(c.file, c.edit(bytes));
  const e2e::result r = m.run("-sedrst=first_bed.rst second.fvc", 1);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_GE(e2e::find_line(e2e::lines_of(r.err), c.line), 0) << r.err;
  if (c.status != 0) {
    EXPECT_EQ(r.out.find("Run Successful"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedRestart,
    ::testing::Values(
        damage{"HydroCutShort", "first.rst", [](std::string b) { return cut(b, 4); }, 1,
               "ERROR: Restart file first.rst is cut short: it holds 736 bytes, where its header (30 "
               "columns, 30 cells "
               "of 5 variables) asks for 740"},
        damage{"HydroDepthNaN", "first.rst",
               [](std::string b) { return put(b, hydro_cell(7), std::nanf("")); }, 1,
               "ERROR: Restart file first.rst is damaged: the depth of cell 7 is NaN, not a finite number"},
        damage{
            "HydroNegativeDepth", "first.rst", [](std::string b) { return put(b, hydro_cell(8), -0.5f); }, 1,
            "ERROR: Restart file first.rst is damaged: the depth of cell 8 is -0.5 m, beyond 0 to 100002 m"},
        // 20 psu in 1 m of water as 5000 degrees
        damage{
            "HydroTemperature", "first.rst",
            [](std::string b) { return put(b, hydro_cell(3) + 12, 5000.0f * get<float>(b, hydro_cell(3))); },
            1, "ERROR: Restart file first.rst is damaged: the temperature of cell 3 is "},
        // 1e30 g of sediment in a cubic metre ran to "Run Successful"
        damage{"HydroSediment", "first.rst", [](std::string b) { return put(b, hydro_cell(4) + 16, 1e30f); }, 1,
               "ERROR: Restart file first.rst is damaged: the sediment concentration of fraction 1 of cell 4 is "},
        damage{"HydroSpeed", "first.rst", [](std::string b) { return put(b, hydro_cell(2) + 4, 1e30f); }, 1,
               "ERROR: Restart file first.rst is damaged: the speed of cell 2 is "},
        damage{"DepthCutShort", "first_depth.rst", [](std::string b) { return cut(b, 10); }, 1,
               "ERROR: Depth restart file first_depth.rst is cut short: it holds "},
        damage{"DepthCarryHuge", "first_depth.rst", [](std::string b) { return put(b, 12 + 4 * 4, 3e38f); },
               1,
               "ERROR: Depth restart file first_depth.rst is damaged: the depth carry of cell 5 is 3e+38 m, "
               "beyond -1 to "
               "1 m"},
        damage{
            "DepthEmpty", "first_depth.rst", [](std::string) { return std::string(); }, 0,
            "WARNING: Depth restart file first_depth.rst is empty: the depths continue without their carried "
            "changes"},
        damage{"BedCutShort", "first_bed.rst", [](std::string b) { return cut(b, 900); }, 1,
               "ERROR: Bed restart file first_bed.rst is cut short: it holds "},
        damage{"BedMassSignFlipped", "first_bed.rst",
               [](std::string b) { return put(b, 28, -get<float>(b, 28)); }, 1,
               "ERROR: Bed restart file first_bed.rst is damaged: the mass of fraction 1 in layer 1 of cell "
               "1 is -"},
        damage{"IceCutShort", "first_ice.rst", [](std::string b) { return cut(b, 1); }, 1,
               "ERROR: Ice restart file first_ice.rst is cut short: it holds 735 bytes, where its header (30 "
               "columns) "
               "asks for 736"},
        damage{"IceThicknessNaN", "first_ice.rst",
               [](std::string b) { return put(b, 16 + 5 * 4 * nc2 + 4 * 9, std::nanf("")); }, 1,
               "ERROR: Ice restart file first_ice.rst is damaged: the blue ice thickness of cell 10 is NaN, "
               "not a "
               "finite number"},
        damage{"ParticlesCutShort", "first_ptm.rst", [](std::string b) { return cut(b, b.size() - 177); }, 1,
               "ERROR: Particle restart file first_ptm.rst is cut short: it holds 177 bytes, where its "
               "header and "
               "particle counts ask for at least 180"},
        damage{"ParticleStatesCutShort", "first_ptm.rst", [](std::string b) { return cut(b, 3); }, 1,
               "ERROR: Particle restart file first_ptm.rst is cut short: it holds 1116 bytes, where its "
               "particle states ask for at least 1119"},
        damage{"ParticlePlaceFlipped", "first_ptm.rst",
               [](std::string b) { return put(b, 16 + 4 + 4 * 5, 1e300); }, 1,
               "ERROR: Particle restart file first_ptm.rst is damaged: x of particle 1 of group 1 is 1e+300 "
               "m, beyond "
               "-1000000000 to 1000000000 m"},
        damage{"HeldStateCutShort", "first_state.rst", [](std::string b) { return cut(b, 5); }, 1,
               "ERROR: Held-state restart file first_state.rst is cut short: it holds "}),
    [](const auto& info) { return std::string(info.param.name); });

// The lagoon example's restart of its first hour with the bit at byte 324 flipped: the bed of one
// cell at -5e19 m, which ran to "Run Successful" with a depth growing to 1,591 m there.
TEST(DamagedRestart, TheLagoonsFlippedBedBitIsRefused) {
  model m;
  m.timeout = 120;
  namespace fs = std::filesystem;
  fs::copy(fs::path(EXAMPLE_DIR).parent_path() / "lagoon", m.dir(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::string fvc = m.read("lagoon.fvc");
  fvc.replace(fvc.find("END TIME == 3.0"), 15, "END TIME == 1.0");
  m.write("lagoon.fvc", fvc);
  ASSERT_EQ(m.run("lagoon.fvc", 2).status, 0);
  const std::string rst = "log/lagoon_1.000000.rst";
  std::string bytes = m.read(rst);
  ASSERT_GT(bytes.size(), 324u);
  bytes[323] = static_cast<char>(bytes[323] ^ 0x20);  // the bed level's highest exponent bit but one
  const float zb = get<float>(bytes, 320);
  ASSERT_LT(zb, -1e18f);
  m.write(rst, bytes);
  const e2e::result r = m.run("-rst=" + rst + " lagoon.fvc", 2);
  EXPECT_EQ(r.status, 1) << r.out;
  const std::vector<std::string> err = e2e::lines_of(r.err);
  const int at =
      e2e::find_line(err, "ERROR: Restart file " + rst + " is damaged: the bed level of cell 76 is -");
  ASSERT_GE(at, 0) << r.err;
  EXPECT_TRUE(err[static_cast<size_t>(at)].ends_with("e+19 m, beyond -100000 to 100000 m"))
      << err[static_cast<size_t>(at)];
}

}  // namespace
