// Sediment end to end: a sloshing closed basin erodes its muddy bed and lets it settle back;
// the mass output shows bed plus suspended mass constant throughout, and the run leaves its bed
// restart.  The same with mud and sand on a layered bed that slumps off a step, depth-averaged
// and layered.  Mud settles out of still water at its settling speed under either profile model.
// A bad sediment control file stops the run with the boxed line and the read error.
#include <filesystem>
#include <functional>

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

// The 6 x 4 basin of 10 m cells with the bed levels zb(node column), its water tilted west to
// east so that it sloshes, the sediment file and a run of 0.2 h with a MASS output every minute.
void write_basin(const model& m, const std::string& sed, const std::function<double(int)>& zb,
                 const std::string& extra = "") {
  basin b;
  b.zb = zb;
  m.write("mesh.2dm", b.text());
  std::string ic = "ID,WL,U,V\n";
  for (int j = 0; j < b.ny; ++j)
    for (int i = 0; i < b.nx; ++i)
      ic += std::to_string(j * b.nx + i + 1) + "," + std::to_string(0.3 + 0.16 * (i - 2.5)) + ",0,0\n";
  m.write("ic.csv", ic);
  m.write("run.fvsed", sed);
  m.write("run.fvc", control("INITIAL CONDITION 2D == ic.csv\nINCLUDE SEDIMENT == 1, 0\n"
                             "SEDIMENT CONTROL FILE == run.fvsed\nOUTPUT DIR == out\n"
                             "OUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n" +
                                 extra,
                             0.2));
  std::filesystem::create_directories(m.file("out"));
}
void write_basin(const model& m, const std::string& sed) {
  write_basin(m, sed, [](int i) { return -2.0 + 0.05 * i; });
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
  // Restart: 20 bytes of header and per column its index, layer count and one mass; then per
  // column the change its mass carries, the two update times, and per column the thickness and
  // bed change its bed is measured from, the deposition not yet in the bed, the bed load and the
  // consolidation rate of the last update; then per cell the pick-up, the deposition and
  // diffusivity factors, the settling velocity and beta the last update left for the next steps;
  // then per column its bed record (14 values, 6 of its fraction, its layer's pickup) and the
  // bed-load flux of each of the 58 faces.
  EXPECT_EQ(std::filesystem::file_size(m.file("run_bed.rst")),
            20u + 24u * 12u + 24u * 4u + 16u + 24u * 24u + 24u * 20u + 24u * 84u + 58u * 4u);
}

// Two fractions on a two-layer bed over a 0.8 m step: mud that the sloshing erodes and lets
// settle and that consolidates, sand that moves as bed load; the step is steeper than the
// slumping threshold, so the bed slumps off it for the whole run and empties the high cells.
const std::string layered_bed_file =
    "Display Sediment Update == 0\n"
    "Morphological Coupling == 1\n"
    "Bed Roughness Parameters == 0.01, 0.01\n"
    "Bed Slumping Model == SIMPLE\nBed Slumping Parameters == 0.01, 0.01\n"
    "Armour Layer Thickness == 0.004, 0.008\n"
    "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
    "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
    "  Erosion Model == MEHTA\n  Erosion Parameters == 0.05, 0.001, 1\n"
    "  Deposition Model == WS0\n"
    "  Consolidation Model == FIRST-ORDER\n  Consolidation Parameters == 0.01\nEnd Fraction\n"
    "Fraction == SAND\n  d50 == 0.0003\n  Particle Density == 2650\n"
    "  Settling Model == VANRIJN84\n  Deposition Model == WS0\n"
    "  Bedload Model == MPM\n  Bedload Parameters == 8, 0.047, 1.5\n"
    "  Consolidation Model == CONSTANT\n  Consolidation Parameters == 0.01\nEnd Fraction\n"
    "Material == Default\n  NLayer == 2\n"
    "  Layer == 1\n    Dry Density == 500, 1600\n    Mass == 2, 2\n  End Layer\n"
    "  Layer == 2\n    Dry Density == 500, 1600\n    Mass == 20, 20\n  End Layer\nEnd Material\n";

class SedimentConservation : public ::testing::TestWithParam<bool> {};

TEST_P(SedimentConservation, BedPlusSuspendedMassOfEachFractionStaysConstant) {
  const bool layered = GetParam();
  model m;
  m.write("sigma.csv", "SIGMA\n0.7\n0.45\n0.2\n");
  const std::string layers = layered ? "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                                       "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n"
                                     : "";
  write_basin(m, layered_bed_file, [](int i) { return i <= 2 ? -2.0 : -1.2; },
              layers + "OUTPUT == NETCDF\nOUTPUT PARAMETERS == BED_MASS_TOTAL\nOUTPUT INTERVAL == 720\nEND OUTPUT\n");
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> rows = e2e::lines_of(m.read("out/run_MASS.csv"));
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[0], "TIME,VOLUME [m^3],SED_1_MASS [10^-3 kg],SED_2_MASS [10^-3 kg],SED_1_BED_MASS [kg],"
                     "SED_2_BED_MASS [kg]");
  const double m0 = 24 * 100.0 * 22.0;  // per fraction: 24 cells of 100 m2 holding 2 + 20 kg/m2
  double suspended_max = 0.0;
  for (size_t k = 1; k < rows.size(); ++k) {
    double t = 0, vol = 0, s1 = 0, s2 = 0, b1 = 0, b2 = 0;
    ASSERT_EQ(std::sscanf(rows[k].c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &t, &vol, &s1, &s2, &b1, &b2), 6) << rows[k];
    EXPECT_NEAR(s1 / 1000.0 + b1, m0, m0 * 2e-6) << "mud: " << rows[k];
    EXPECT_NEAR(s2 / 1000.0 + b2, m0, m0 * 2e-6) << "sand: " << rows[k];
    suspended_max = std::max(suspended_max, s1 / 1000.0);
  }
  EXPECT_GT(suspended_max, 100.0);  // the sloshing did erode the mud
  // The bed slumped off the step: the two cells on it gave all their bed (44 kg/m2 each), most
  // of it to the cell at its foot.
  const e2e::nc_data bed = e2e::nc_read(m.file("out/run.nc"), "BED_MASS_TOTAL");
  ASSERT_EQ(bed.n, 24u);
  EXPECT_LT(bed.at(-1, 2), 0.01);
  EXPECT_LT(bed.at(-1, 3), 0.01);
  EXPECT_GT(bed.at(-1, 1), 100.0);
  EXPECT_GT(bed.at(-1, 0), 44.0);
}

INSTANTIATE_TEST_SUITE_P(DepthAveragedAndLayered, SedimentConservation, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Layered") : std::string("DepthAveraged"); });

// The layered bed of mud and sand with morphology on, sloshing over the step: stopped half way
// (0.1 h) and continued from its two restart files, it ends bit for bit where the uninterrupted
// run ends, in its water, its bed levels and its bed.  With the bed restart holding its masses
// alone, the bed lagged an update behind and lost the deposition of the last step.
TEST(SedimentRun, ARunContinuedFromItsRestartsEndsBitForBitWithMorphology) {
  model m;
  write_basin(m, layered_bed_file, [](int i) { return i <= 2 ? -2.0 : -1.2; });
  const std::string run = m.read("run.fvc");
  const auto with_end = [&](double hours) {
    std::string r = run;
    const std::string key = "END TIME == 0.2\n";
    const size_t at = r.find(key);
    EXPECT_NE(at, std::string::npos);
    // the restart is due at 0.1 h in every run: the steps end on it
    return r.replace(at, key.size(), "END TIME == " + std::to_string(hours) + "\n") +
           "RESTART OVERWRITE == 1\nWRITE RESTART DT == 0.1\n";
  };
  m.write("whole.fvc", with_end(0.2));
  m.write("first.fvc", with_end(0.1));
  // (without the initial condition: the restart gives the state)
  std::string cont = with_end(0.2) + "RESTART FILE == first.rst\nUSE RESTART FILE TIME == 1\n";
  const std::string ic = "INITIAL CONDITION 2D == ic.csv\n";
  ASSERT_NE(cont.find(ic), std::string::npos);
  m.write("second.fvc", cont.erase(cont.find(ic), ic.size()));
  for (const char* f : {"whole.fvc", "first.fvc"}) {
    const e2e::result r = m.run(f);
    ASSERT_EQ(r.status, 0) << f << "\n" << r.out << r.err;
  }
  const e2e::result r = m.run("-sedrst=first_bed.rst second.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string whole = m.read("whole.rst"), second = m.read("second.rst");
  ASSERT_EQ(whole.size(), second.size());
  ASSERT_GT(whole.size(), 20u);
  EXPECT_NE(m.read("first.rst").substr(20), whole.substr(20)) << "the basin must still be moving";
  size_t differ = 0;
  for (size_t k = 0; k + 4 <= whole.size(); k += 4) differ += whole.compare(k, 4, second, k, 4) != 0;
  EXPECT_EQ(differ, 0u) << "values of the hydrodynamic restart differ";
  const std::string bed_whole = m.read("whole_bed.rst"), bed_second = m.read("second_bed.rst");
  ASSERT_EQ(bed_whole.size(), bed_second.size());
  EXPECT_TRUE(bed_whole == bed_second) << "the bed restarts differ";
  // the bed moved between the restart and the end
  EXPECT_NE(m.read("first_bed.rst").substr(20), bed_whole.substr(20));
}

TEST(SedimentRun, ABadSedimentControlLineStopsTheRun) {
  model m;
  write_basin(m, sediment_file + "Erosion Depth Limits == shallow\n");
  const e2e::result r = m.run("run.fvc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Error reading erosion depth limits on line 18 of file run.fvsed\nErosion Depth Limits == shallow\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("ERROR: Error reading input file"), std::string::npos) << r.err;
}

// Mud of 100 mg/L settling at 1 mm/s out of still water 2 m deep, nothing eroding: the bed takes
// ws C.  Depth-averaged the column stays mixed, so the suspended mass falls as exp(-ws t / h)
// (0.619 of it left after 960 s); in 20 layers without vertical mixing (the default) the cloud
// keeps its concentration and its top falls at ws, so 1 - ws t / h is left (0.52).  The DEFAULT
// profile assumed the equilibrium shape of its floored mixing (u* of 1 mm/s, 1e-4 m2/s) in still
// water too and deposited 12.5 times as fast depth-averaged (nothing left at 960 s) and 1.8 times
// in layers.
struct settling_case {
  const char* name;
  const char* profile;
  bool layered;
};
void PrintTo(const settling_case& c, std::ostream* os) { *os << c.name; }

class StillWaterSettling : public ::testing::TestWithParam<settling_case> {};

TEST_P(StillWaterSettling, MudLeavesStillWaterAtItsSettlingSpeed) {
  const settling_case& c = GetParam();
  constexpr double ws = 0.001, depth = 2.0, c0 = 100.0;
  model m;
  basin b;
  b.zb = [](int) { return -depth; };
  m.write("mesh.2dm", b.text());
  m.write("run.fvsed",
          std::string("Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
                      "Concentration Profile Model == ") +
              c.profile +
              "\nFraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
              "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
              "  Erosion Model == NONE\n  Deposition Model == WS0\nEnd Fraction\n"
              "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 20\n  End Layer\n"
              "End Material\n");
  std::string sigma = "SIGMA\n";
  for (int k = 1; k < 20; ++k) sigma += std::to_string(1.0 - k / 20.0) + "\n";
  m.write("sigma.csv", sigma);
  m.write("run.fvc",
          control(std::string("INITIAL WATER LEVEL == 0.0\nINCLUDE SEDIMENT == 1, 0\n"
                              "SEDIMENT CONTROL FILE == run.fvsed\nINITIAL SEDIMENT CONCENTRATION == 100\n") +
                      (c.layered ? "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n" : "") +
                      "OUTPUT DIR == out\nOUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                  960.0 / 3600.0, true));
  std::filesystem::create_directories(m.file("out"));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> rows = e2e::lines_of(m.read("out/run_MASS.csv"));
  ASSERT_EQ(rows.size(), 18u);  // the header, 0 s and every minute to 960 s
  std::vector<double> susp;
  for (size_t k = 1; k < rows.size(); ++k) {
    double t = 0, vol = 0, s = 0, bed = 0;
    ASSERT_EQ(std::sscanf(rows[k].c_str(), "%lf,%lf,%lf,%lf", &t, &vol, &s, &bed), 4) << rows[k];
    susp.push_back(s);
  }
  const double area = b.nx * b.ny * b.h * b.h, m0 = c0 * 1e-3 * area * depth * 1e3;  // in grams
  ASSERT_NEAR(susp[0], m0, 1e-5 * m0);
  // the first minute's deposition against ws C
  const double rate = (susp[0] - susp[1]) / 60.0, expected = ws * c0 * 1e-3 * area * 1e3;
  EXPECT_NEAR(rate, expected, 0.05 * expected) << rate / expected << " times ws C";
  const double left = susp.back() / m0;
  const double theory = c.layered ? 1.0 - ws * 960.0 / depth : std::exp(-ws * 960.0 / depth);
  EXPECT_NEAR(left, theory, 0.02) << "left after 960 s";
}

INSTANTIATE_TEST_SUITE_P(ProfileModels, StillWaterSettling,
                         ::testing::Values(settling_case{"DefaultDepthAveraged", "DEFAULT", false},
                                           settling_case{"FirstOrderDepthAveraged", "FIRST-ORDER", false},
                                           settling_case{"DefaultLayered", "DEFAULT", true},
                                           settling_case{"FirstOrderLayered", "FIRST-ORDER", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Mud settling out of still water in sigma layers at the defaults (mode splitting, the step of the
// CFL rule up to 30 s, no vertical mixing given) for settling speeds from 0.1 mm/s to 5 cm/s and 5
// to 20 layers: the cloud keeps its concentration and its top falls at ws, so 1 - ws t / h of the
// mass is left; mixed through the depth (1 m2/s, FIRST-ORDER profile), exp(-ws t / h) is.  The
// settling flux through a layer face and onto the bed was held to half the layer per step, which
// at 5 mm/s, 20 layers in 2 m and 29 s steps left 0.78 where 0.40 is due, and slowed 2 cm/s in 10
// layers to half.
struct layered_settling_case {
  const char* name;
  double ws, depth;
  int layers;
  bool mixed;
};
void PrintTo(const layered_settling_case& c, std::ostream* os) { *os << c.name; }

class LayeredSettling : public ::testing::TestWithParam<layered_settling_case> {};

TEST_P(LayeredSettling, MudLeavesTheLayersAtItsSettlingSpeedAtTheDefaultSteps) {
  const layered_settling_case& c = GetParam();
  model m;
  basin b;
  b.zb = [&c](int) { return -c.depth; };
  m.write("mesh.2dm", b.text());
  std::ostringstream ws;
  ws.precision(9);
  ws << c.ws;
  m.write("run.fvsed", std::string("Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n") +
                           (c.mixed ? "Concentration Profile Model == FIRST-ORDER\n" : "") +
                           "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
                           "  Settling Model == CONSTANT\n  Settling Parameters == " +
                           ws.str() +
                           "\n  Erosion Model == NONE\n  Deposition Model == WS0\nEnd Fraction\n"
                           "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 20\n"
                           "  End Layer\nEnd Material\n");
  std::string sigma = "SIGMA\n";
  for (int k = 1; k < c.layers; ++k) sigma += std::to_string(1.0 - static_cast<double>(k) / c.layers) + "\n";
  m.write("sigma.csv", sigma);
  // 0.4 of the depth settles: 0.6 of the mass is left at the end, 0.67 of a mixed column.  (Further
  // on, the upwind layers' smearing of the cloud's top reaches the bed: with 5 layers, after 0.6 of
  // the depth 0.427 is left where the cloud keeps 0.4.)
  const double end = 0.4 * c.depth / c.ws;
  std::ostringstream fvc;
  // (the end time to the bit: the run ends on it, and the last record is due there)
  fvc << "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == " << e2e::exact_text(end / 3600.0)
      << "\nINITIAL WATER LEVEL == 0.0\nINCLUDE SEDIMENT == 1, 0\nSEDIMENT CONTROL FILE == run.fvsed\n"
         "INITIAL SEDIMENT CONCENTRATION == 100\nVERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
      << (c.mixed ? "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1.0\n" : "")
      << "OUTPUT DIR == out\nOUTPUT == MASS\nOUTPUT INTERVAL == " << end / 4.0 << "\nEXACT TIMESTEP == 1\nEND OUTPUT\n";
  m.write("run.fvc", fvc.str());
  std::filesystem::create_directories(m.file("out"));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> rows = e2e::lines_of(m.read("out/run_MASS.csv"));
  ASSERT_GE(rows.size(), 6u);  // the header, the start and four records (of the steps that reach them)
  double m0 = 0.0;
  for (size_t k = 1; k < rows.size(); ++k) {
    double t = 0, vol = 0, s = 0, bed = 0;
    ASSERT_EQ(std::sscanf(rows[k].c_str(), "%lf,%lf,%lf,%lf", &t, &vol, &s, &bed), 4) << rows[k];
    if (k == 1) m0 = s;
    t *= 3600.0;
    const double x = c.ws * t / c.depth, theory = c.mixed ? std::exp(-x) : std::max(1.0 - x, 0.0);
    EXPECT_NEAR(s / m0, theory, 0.02) << "left at " << t << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(
    SpeedsAndLayers, LayeredSettling,
    ::testing::Values(layered_settling_case{"Ws0p1mm5Layers", 1e-4, 2.0, 5, false},
                      layered_settling_case{"Ws1mm20Layers", 1e-3, 2.0, 20, false},
                      layered_settling_case{"Ws5mm20Layers", 5e-3, 2.0, 20, false},
                      layered_settling_case{"Ws2cm10Layers", 0.02, 10.0, 10, false},
                      layered_settling_case{"Ws5cm5Layers", 0.05, 20.0, 5, false},
                      layered_settling_case{"Ws5cm20Layers", 0.05, 20.0, 20, false},
                      layered_settling_case{"Ws5mm10LayersMixed", 5e-3, 2.0, 10, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
