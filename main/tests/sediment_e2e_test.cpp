// Sediment end to end: a sloshing closed basin erodes its muddy bed and lets it settle back;
// the mass output shows bed plus suspended mass constant throughout, and the run leaves its bed
// restart.  A bad sediment control file stops the run with the boxed line and the read error.
#include <filesystem>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::control;
using e2e::model;

const std::string sediment_file =
    "Display Sediment Update == 0\n"
    "Bed Roughness Parameters == 0.01, 0.01\n"
    "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
    "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
    "  Erosion Model == MEHTA\n  Erosion Parameters == 0.05, 0.001, 1\n"
    "  Deposition Model == WS0\nEnd Fraction\n"
    "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 20\n  End Layer\nEnd Material\n";

void write_basin(const model& m, const std::string& sed) {
  basin b;
  b.zb = [](int i) { return -2.0 + 0.05 * i; };
  m.write("mesh.2dm", b.text());
  std::string ic = "ID,WL,U,V\n";
  for (int j = 0; j < b.ny; ++j)
    for (int i = 0; i < b.nx; ++i)
      ic += std::to_string(j * b.nx + i + 1) + "," + std::to_string(0.3 + 0.16 * (i - 2.5)) + ",0,0\n";
  m.write("ic.csv", ic);
  m.write("run.fvsed", sed);
  m.write("run.fvc", control("INITIAL CONDITION 2D == ic.csv\nINCLUDE SEDIMENT == 1, 0\n"
                             "SEDIMENT CONTROL FILE == run.fvsed\nOUTPUT DIR == out\n"
                             "OUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                             0.2));
  std::filesystem::create_directories(m.file("out"));
}

TEST(SedimentRun, BedPlusSuspendedMassStaysConstantInAClosedBasin) {
  model m;
  write_basin(m, sediment_file);
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Succesfully initialised Sediment Transport Module."), std::string::npos);
  const std::vector<std::string> rows = e2e::lines_of(m.read("out/run_MASS.csv"));
  ASSERT_GE(rows.size(), 10u);
  EXPECT_EQ(rows[0], "TIME,VOLUME [m^3],SED_1_MASS [10^-3 kg],SED_1_BED_MASS [kg]");
  const double m0 = 24 * 100.0 * 20.0;  // 24 cells of 100 m2 holding 20 kg/m2
  double suspended_max = 0.0;
  for (size_t k = 1; k < rows.size(); ++k) {
    double t = 0, vol = 0, susp = 0, bed = 0;
    ASSERT_EQ(std::sscanf(rows[k].c_str(), "%lf,%lf,%lf,%lf", &t, &vol, &susp, &bed), 4) << rows[k];
    const double total = susp / 1000.0 + bed;  // the suspended mass is written in grams
    EXPECT_NEAR(total, m0, m0 * 2e-6) << rows[k];
    suspended_max = std::max(suspended_max, susp / 1000.0);
  }
  EXPECT_GT(suspended_max, 100.0);  // the sloshing did erode the bed
  // Restart: 20 bytes of header and per column its index, layer count and one mass.
  EXPECT_EQ(std::filesystem::file_size(m.file("run_bed.rst")), 20u + 24u * 12u);
}

TEST(SedimentRun, ABadSedimentControlLineStopsTheRun) {
  model m;
  write_basin(m, sediment_file + "Erosion Depth Limits == shallow\n");
  const e2e::result r = m.run("run.fvc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Error reading erosion depth limits on line 18\nErosion Depth Limits == shallow\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("ERROR: Error reading input file"), std::string::npos) << r.err;
}

}  // namespace
