// The estuary example on five sigma layers with mode splitting, second order in the horizontal
// and no vertical mixing, through its first flood: the layers at the mouth, whose level boundary
// lets the tide in, keep to the speeds of the tide.
#include <algorithm>
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace {

TEST(LayeredEstuary, TheFloodThroughTheMouthKeepsEveryLayerAtTheSpeedOfTheTide) {
  e2e::model m;
  std::string out;
  // the script writes the inputs beside itself: a copy of it in the model folder
  m.write("make_model.py", e2e::read_file(RAVLEN_TEST_SOURCE_DIR "/../../examples/estuary/make_model.py"));
  ASSERT_EQ(e2e::shell("cd '" + m.dir() + "' && python3 make_model.py", &out), 0) << out;
  m.write("sigma.csv", "SIGMA\n0.8\n0.6\n0.4\n0.2\n");
  // the example's physics and boundaries (examples/estuary/estuary.fvc) on the layers
  m.write("run.fvc",
          "GEOMETRY 2D == model/estuary.2dm\nSTART TIME == 0.0\nEND TIME == 1.25\n"
          "TIMESTEP LIMITS == 0.01, 30.0\nCFL == 0.4\nSPATIAL ORDER == 2, 1\n"
          "INCLUDE SALINITY == 1, 0\nNTRACER == 1\nINCLUDE WIND == 1\nINCLUDE VISCOUS == 1\n"
          "MOMENTUM MIXING MODEL == SMAGORINSKY\nGLOBAL HORIZONTAL EDDY VISCOSITY == 0.2\n"
          "SCALAR MIXING MODEL == SMAGORINSKY\nGLOBAL HORIZONTAL SCALAR DIFFUSIVITY == 0.2\n"
          "BOTTOM DRAG MODEL == MANNING\n"
          "MATERIAL == 1\nBOTTOM ROUGHNESS == 0.025\nEND MATERIAL\n"
          "MATERIAL == 2\nBOTTOM ROUGHNESS == 0.05\nEND MATERIAL\n"
          "INITIAL WATER LEVEL == 0.0\nINITIAL SALINITY == 20.0\nINITIAL TRACER CONCENTRATION == 0.0\n"
          "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
          "BC == Q, 1, model/river_q.csv\nEND BC\nBC == WL, 2, model/tide_wl.csv\nEND BC\n"
          "BC == W10, model/wind.csv\nEND BC\n"
          "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D\nOUTPUT INTERVAL == 300.0\nEND OUTPUT\n");
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("run.nc");
  const e2e::nc_data D = e2e::nc_read(nc, "D"), U = e2e::nc_read(nc, "V_x"), V = e2e::nc_read(nc, "V_y");
  const std::vector<double> idx3 = e2e::nc_values(nc, "idx3"), nl = e2e::nc_values(nc, "NL");
  ASSERT_EQ(D.records(), 16u);
  ASSERT_EQ(U.n, 5 * D.n);
  ASSERT_EQ(idx3.size(), D.n);
  // The fastest layer of the columns deeper than a metre, and of all columns.  Measured: 1.6 m/s,
  // and 6.0 m/s in 10 cm of water in a bank cell of the river inflow (docs/solver.md).  Where
  // the ghost column at the mouth handed the boundary cell its own velocity profile back, the
  // correction to the external mode taking back only a thickness share of what the faster layers
  // gained, the upper layers of the deep cells there raced from 1 h on: 19 m/s at 1.25 h.
  double deep = 0.0, any = 0.0;
  for (size_t t = 0; t < D.records(); ++t) {
    for (size_t c = 0; c < D.n; ++c) {
      for (size_t l = 0; l < static_cast<size_t>(nl[c]); ++l) {
        const size_t k = static_cast<size_t>(idx3[c]) - 1 + l;
        const double s = std::hypot(U.at(static_cast<long>(t), k), V.at(static_cast<long>(t), k));
        any = std::max(any, s);
        if (D.at(static_cast<long>(t), c) > 1.0) deep = std::max(deep, s);
      }
    }
  }
  EXPECT_LT(deep, 2.0);
  EXPECT_LT(any, 8.0);
}

}  // namespace
