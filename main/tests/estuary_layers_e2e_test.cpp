// The estuary example on five sigma layers, second order in the horizontal and no vertical
// mixing, through its first flood, with and without mode splitting: the layers keep to the
// speeds of the tide, also at the mouth, whose level boundary lets the tide in, and where the
// water is deep the two runs give nearly the same levels and depth-averaged currents.
#include <algorithm>
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace {

struct estuary_run {
  e2e::nc_data H, D, U, V;
  std::vector<double> idx3, nl;
  /// Depth-averaged velocity of column c in record t (the five sigma layers are equally thick).
  std::array<double, 2> mean_velocity(size_t t, size_t c) const {
    std::array<double, 2> m{0.0, 0.0};
    for (size_t l = 0; l < 5; ++l) {
      const size_t k = static_cast<size_t>(idx3[c]) - 1 + l;
      m[0] += U.at(static_cast<long>(t), k) / 5.0;
      m[1] += V.at(static_cast<long>(t), k) / 5.0;
    }
    return m;
  }
  /// The fastest layer of the columns deeper than dmin [m] over every record.
  double fastest(double dmin) const {
    double v = 0.0;
    for (size_t t = 0; t < D.records(); ++t) {
      for (size_t c = 0; c < D.n; ++c) {
        if (!(D.at(static_cast<long>(t), c) > dmin)) continue;
        for (size_t l = 0; l < static_cast<size_t>(nl[c]); ++l) {
          const size_t k = static_cast<size_t>(idx3[c]) - 1 + l;
          v = std::max(v, std::hypot(U.at(static_cast<long>(t), k), V.at(static_cast<long>(t), k)));
        }
      }
    }
    return v;
  }
};

estuary_run run_estuary(bool mode_split) {
  e2e::model m;
  std::string out;
  // the script writes the inputs beside itself: a copy of it in the model folder
  m.write("make_model.py", e2e::read_file(RAVLEN_TEST_SOURCE_DIR "/../../examples/estuary/make_model.py"));
  EXPECT_EQ(e2e::shell("cd '" + m.dir() + "' && python3 make_model.py", &out), 0) << out;
  m.write("sigma.csv", "SIGMA\n0.8\n0.6\n0.4\n0.2\n");
  // the example's physics and boundaries (examples/estuary/estuary.fvc) on the layers
  m.write("run.fvc",
          std::string("GEOMETRY 2D == model/estuary.2dm\nSTART TIME == 0.0\nEND TIME == 1.25\n"
                      "TIMESTEP LIMITS == 0.01, 30.0\nCFL == 1.0\nSPATIAL ORDER == 2, 1\nMODE SPLIT == ") +
              (mode_split ? "1" : "0") +
              "\nINCLUDE SALINITY == 1, 0\nNTRACER == 1\nINCLUDE WIND == 1\nINCLUDE VISCOUS == 1\n"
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
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("run.nc");
  return {e2e::nc_read(nc, "H"),          e2e::nc_read(nc, "D"),         e2e::nc_read(nc, "V_x"),
          e2e::nc_read(nc, "V_y"),        e2e::nc_values(nc, "idx3"),    e2e::nc_values(nc, "NL")};
}

TEST(LayeredEstuary, TheFloodKeepsEveryLayerAtTheSpeedOfTheTideWithAndWithoutModeSplitting) {
  const estuary_run split = run_estuary(true), single = run_estuary(false);
  for (const estuary_run* r : {&split, &single}) {
    ASSERT_EQ(r->D.records(), 16u);
    ASSERT_EQ(r->H.n, r->D.n);
    ASSERT_EQ(r->U.n, 5 * r->D.n);
    ASSERT_EQ(r->U.records(), r->D.records());
    ASSERT_EQ(r->idx3.size(), r->D.n);
  }
  // The fastest layer of the columns deeper than a metre, and of all columns.  Measured: 1.5 and
  // 3.6 m/s with mode splitting, 1.7 and 6.5 m/s without (the latter in less than 5 cm of water;
  // 4.6 m/s where deeper than 5 cm; thin bank cells of the river inflow, docs/solver.md).  Where the ghost column at the mouth handed the
  // boundary cell its own velocity profile back, the correction to the external mode taking back
  // only a thickness share of what the faster layers gained, the upper layers of the deep cells
  // there raced from 1 h on: 19 m/s at 1.25 h.
  EXPECT_LT(split.fastest(1.0), 2.0);
  EXPECT_LT(split.fastest(0.0), 8.0);
  EXPECT_LT(single.fastest(1.0), 2.0);
  EXPECT_LT(single.fastest(0.0), 8.0);
  // Where both are deeper than a metre the runs differ by the splitting (measured: 0.050 m in
  // level, 0.52 m/s in the depth-averaged current, at the mouth on the flood; 0.62 m/s since the
  // depth-averaged external mode's limiter takes the faces' vertex values into its ranges and the
  // single-mode layers do not, docs/solver.md).
  double dh = 0.0, du = 0.0;
  for (size_t t = 0; t < split.D.records(); ++t) {
    for (size_t c = 0; c < split.D.n; ++c) {
      const long r = static_cast<long>(t);
      if (!(split.D.at(r, c) > 1.0 && single.D.at(r, c) > 1.0)) continue;
      dh = std::max(dh, std::fabs(split.H.at(r, c) - single.H.at(r, c)));
      const std::array<double, 2> a = split.mean_velocity(t, c), b = single.mean_velocity(t, c);
      du = std::max(du, std::hypot(a[0] - b[0], a[1] - b[1]));
    }
  }
  EXPECT_LT(dh, 0.08);
  EXPECT_LT(du, 0.7);
}

}  // namespace
