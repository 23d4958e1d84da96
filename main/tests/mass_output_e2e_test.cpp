// The global mass output of a flat basin at rest, whose volume and masses are known exactly: a
// basin of 3 m2 under 1 m of water at salinity 2.5 holds 3 m3 and 7.5 of salt, and its bed of
// 20 kg/m2 holds 60 kg.  Thousands of small cells make a single-precision sum drift in the fifth
// digit; the file must show the exact values in every row, for every mesh shape and vertical set-up.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::control;
using e2e::model;

struct mass_case {
  const char* name;
  bool triangles;       ///< every square cut into two triangles
  int triangle_columns; ///< otherwise: the western columns cut into triangles
  const char* vertical; ///< control lines of the vertical mesh (empty: depth-averaged)
};

void PrintTo(const mass_case& c, std::ostream* os) { *os << c.name; }

class FlatBasinMass : public ::testing::TestWithParam<mass_case> {};

TEST_P(FlatBasinMass, TheMassOutputShowsTheExactVolumeAndMassesInEveryRow) {
  const mass_case& p = GetParam();
  model m;
  basin b;
  b.nx = 60, b.ny = 20, b.h = 0.05;  // 3 m x 1 m
  b.triangles = p.triangles;
  b.triangle_columns = p.triangle_columns;
  b.zb = [](int) { return -1.0; };
  m.write("mesh.2dm", b.text());
  m.write("sigma.csv", "SIGMA\n0.75\n0.5\n0.25\n");
  m.write("z.csv", "Z\n-0.25\n-0.5\n-0.75\n-1.0\n");
  m.write("run.fvsed",
          "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
          "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
          "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
          "  Erosion Model == MEHTA\n  Erosion Parameters == 0.05, 0.001, 1\n"
          "  Deposition Model == WS0\nEnd Fraction\n"
          "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 20\n  End Layer\nEnd Material\n");
  m.write("run.fvc", control(std::string(p.vertical) +
                                 "INITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\nINITIAL SALINITY == 2.5\n"
                                 "INCLUDE SEDIMENT == 1, 0\nSEDIMENT CONTROL FILE == run.fvsed\n"
                                 "OUTPUT == MASS\nOUTPUT INTERVAL == 0.9\nEND OUTPUT\n",
                             0.0005));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> rows = e2e::lines_of(m.read("run_MASS.csv"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], "TIME,VOLUME [m^3],SALT_MASS [psu m^3],SED_1_MASS [10^-3 kg],SED_1_BED_MASS [kg]");
  for (size_t k = 1; k < rows.size(); ++k) {
    // Each value in a 15-character field of seven significant digits, as before.
    const std::string values = rows[k].substr(rows[k].find(','));
    EXPECT_EQ(values, ",  0.3000000E+01,  0.7500000E+01,  0.0000000E+00,  0.6000000E+02") << rows[k];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FlatBasinMass,
    ::testing::Values(mass_case{"TrianglesDepthAveraged", true, 0, ""},
                      mass_case{"QuadsSigmaLayers", false, 0, "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"},
                      mass_case{"MixedZLayers", false, 30, "VERTICAL MESH TYPE == Z\nLAYER FACE FILE == z.csv\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
