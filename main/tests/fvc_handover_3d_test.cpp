// The hand-over of layered runs to the compute library: the layer-thickness routines of the set-up
// against their host loops, and end to end GPUCPU runs of sigma and z-layer models against the CPU
// runs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/tests/e2e_fixture.hpp"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_mod.hpp"

namespace {

using e2e::same_values;

template <int N>
bool same_bits(const fv::farray<float, N>& a, const fv::farray<float, N>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), static_cast<size_t>(a.size()) * sizeof(float)) == 0;
}

/// Columns of 1, 3 and 2 layers with different depths, a ghost column of 2 layers, and faces of
/// 1 and 2 layers, one of them on the boundary (no right cell).
struct layer_fixture {
  fvcell_type::fvcell cell;
  fvface_type::fvface face;
  fvgeo_type::fvmesh mesh;

  layer_fixture() {
    const int32_t nl[4] = {1, 3, 2, 2};
    const float h[4] = {0.7f, 2.3f, 1.9f, 3.1f};
    cell.layered = true;
    cell.NC2 = 3;
    cell.NG2 = 1;
    cell.NC3 = 6;
    cell.NG3 = 2;
    cell.NU = 3;
    cell.nsig = 1;
    cell.NL.allocate(4);
    cell.idx3.allocate(4);
    cell.Zb.allocate(4);
    cell.idx2.allocate(8);
    cell.dZ.allocate(8);
    cell.dZ.fill(-1.0f);
    cell.U.allocate(3, 8);
    for (int32_t c = 1, i = 1; c <= 4; ++c) {
      cell.NL(c) = nl[c - 1];
      cell.idx3(c) = i;
      cell.Zb(c) = -h[c - 1] + 0.1f;
      for (int32_t k = 0; k < nl[c - 1]; ++k, ++i) {
        cell.idx2(i) = c;
        cell.U(1, i) = h[c - 1];
      }
    }
    mesh.layer.dz.allocate(3);
    mesh.layer.dz(1) = 0.5f;
    mesh.layer.dz(2) = 0.3f;
    mesh.layer.dz(3) = 0.2f;
    mesh.layer.z.allocate(4);
    for (int32_t k = 1; k <= 4; ++k) mesh.layer.z(k) = 0.1f - 0.9f * static_cast<float>(k - 1);

    face.NF2 = 2;
    face.NF3 = 3;
    face.NU = 3;
    face.NL.allocate(2);
    face.idx3.allocate(2);
    face.NL(1) = 1;
    face.idx3(1) = 1;
    face.NL(2) = 2;
    face.idx3(2) = 2;
    face.cell.allocate(2, 3);
    const int32_t sides[3][2] = {{1, 2}, {3, 5}, {4, 0}};
    for (int32_t f = 1; f <= 3; ++f) {
      face.cell(1, f) = sides[f - 1][0];
      face.cell(2, f) = sides[f - 1][1];
    }
    face.dZ.allocate(2, 3);
    face.dZ.fill(-1.0f);
  }
};

/// The library on its CPU path, and the switches a test turns on cleared again afterwards.
class LayerThicknesses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::start_cpu_library());
    saved_typ_ = fvglobal_mod::vert_mesh_typ;
  }
  void TearDown() override {
    ravlen_fvc::fvckernelactive.set_all(false);
    fvglobal_mod::vert_mesh_typ = saved_typ_;
    fvcFinalise();
    fvcClearMessages();
  }
  int32_t saved_typ_ = 0;
};

TEST_F(LayerThicknesses, TheLibraryGivesTheHostThicknessesOfAColumnRangeAndLeavesTheOtherColumns) {
  struct range_case {
    int32_t mesh_type, kernel;
    std::optional<std::array<int32_t, 2>> columns;
  };
  const range_case cases[] = {{0, 101, std::nullopt}, {0, 101, std::array<int32_t, 2>{2, 4}},
                              {1, 102, std::nullopt}, {1, 102, std::array<int32_t, 2>{2, 3}},
                              {0, 101, std::array<int32_t, 2>{3, 2}}};
  for (const range_case& k : cases) {
    fvglobal_mod::vert_mesh_typ = k.mesh_type;
    layer_fixture host, lib;
    fvcell_mod::fvcell_update_dz(host.cell, host.mesh, k.columns);
    ravlen_fvc::fvckernelactive(k.kernel) = true;
    fvcell_mod::fvcell_update_dz(lib.cell, lib.mesh, k.columns);
    ravlen_fvc::fvckernelactive(k.kernel) = false;
    const std::string what = "mesh type " + std::to_string(k.mesh_type);
    EXPECT_TRUE(same_bits(host.cell.dZ, lib.cell.dZ)) << what;
    // the one-layer column 1 and the ghost column's last layer mark the ends of the range
    const int32_t first = k.columns ? (*k.columns)[0] : 1, last = k.columns ? (*k.columns)[1] : 3;
    EXPECT_EQ(lib.cell.dZ(1) == -1.0f, first > 1) << what;
    EXPECT_EQ(lib.cell.dZ(8) == -1.0f, last < 4) << what;
  }
  // sigma fractions of the deepest real column, by hand: 2.3 x (0.5, 0.3, 0.2)
  fvglobal_mod::vert_mesh_typ = 0;
  layer_fixture f;
  ravlen_fvc::fvckernelactive(101) = true;
  fvcell_mod::fvcell_update_dz(f.cell, f.mesh, std::nullopt);
  EXPECT_EQ(f.cell.dZ(2), 2.3f * 0.5f);
  EXPECT_EQ(f.cell.dZ(3), 2.3f * 0.3f);
  EXPECT_EQ(f.cell.dZ(4), 2.3f * 0.2f);
}

TEST_F(LayerThicknesses, FaceLayersTakeTheirCellsThicknessesAndABoundarySideTheInnerCells) {
  layer_fixture host, lib;
  for (int32_t i = 1; i <= 8; ++i) host.cell.dZ(i) = lib.cell.dZ(i) = 0.25f * static_cast<float>(i);
  fvface_mod::update_dz(host.face, host.cell);
  ravlen_fvc::fvckernelactive(201) = true;
  fvface_mod::update_dz(lib.face, lib.cell);
  EXPECT_TRUE(same_bits(host.face.dZ, lib.face.dZ));
  EXPECT_EQ(lib.face.dZ(1, 2), 0.75f);
  EXPECT_EQ(lib.face.dZ(2, 2), 1.25f);
  EXPECT_EQ(lib.face.dZ(1, 3), 1.0f);
  EXPECT_EQ(lib.face.dZ(2, 3), 1.0f);
}

// End to end ---------------------------------------------------------------------------------------

using e2e::model;

/// A layered version of the channel: its vertical mesh file, keys, whether it splits the modes,
/// and the kernel ranges to hand over.
struct layered_model {
  const char* name;
  const char* file;
  std::string layers, keys;
  bool mode_split;
  std::vector<const char*> ranges;
};

/// The outputs of a model, its tracer among them when it has one (a model without tracers refuses
/// TRACE_1).
std::string outputs_of_model(const std::string& keys) {
  const bool tracer = keys.find("NTRACER") != std::string::npos;
  return std::string("OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D") + (tracer ? ", TRACE_1" : "") +
         "\nOUTPUT INTERVAL == 60\nEND OUTPUT\nOUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";
}
const std::string constant_mixing = "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n";
const std::string parametric_mixing = "VERTICAL MIXING MODEL == PARAMETRIC\nVERTICAL MIXING PARAMETERS == 0.0546, 0.3\n";
const std::string four_sigma = "SIGMA\n0.75\n0.5\n0.25\n";
/// The channel's boundary levels with a tracer concentration (unread without tracers).
const std::string tracer_wl = "TIME,WL,TRACE_1\n0.0,0.0,5.0\n0.05,0.5,5.0\n1.0,0.5,5.0\n";

/// The variables of the result file as ncdump prints them and as stored (every bit), and the
/// mass file.
struct run_outputs {
  std::vector<std::vector<double>> nc, exact;
  std::string mass;
};
run_outputs outputs_of(const model& m) {
  run_outputs o;
  for (const char* v : {"H", "D", "V_x", "V_y", "layerface_Z", "TRACE_1"}) {
    o.nc.push_back(e2e::nc_values(m.file("run.nc"), v));
    o.exact.push_back(e2e::nc_read(m.file("run.nc"), v).v);
  }
  o.mass = m.read("run_MASS.csv");
  return o;
}

TEST(GpucpuLayeredRun, WithTheHandedOverLayerKernelsGivesTheSameNetcdfAndCsvOutputsAsTheCpuRun) {
  // The 2-layer sigma model with CONSTANT mixing, four sigma layers with a TVD vertical
  // reconstruction and PARAMETRIC mixing (shear, stratification, closure, limits), a z-layer
  // mesh whose shallow columns have fewer layers, and mode splitting with a depth-averaged
  // external mode (column sums, bed-friction exchange, layer-flux correction; with viscosity the
  // viscous sums too) and with an external mode layered alike (copies), each on the default
  // range (but the layered external mode, whose layer flux the library does not hold) and on
  // narrower ones.
  const std::string sigma = "VERTICAL MESH TYPE == SIGMA\n";
  // a tracer that settles through the layer faces, carried in by the boundary
  const std::string settling_tracer =
      "NTRACER == 1\nTRACER == 1\n  SETTLING VELOCITY == 0.0005\n  DECAY RATE == 20.0\nEND TRACER\n";
  const std::string viscosity = "MOMENTUM MIXING MODEL == CONSTANT\nGLOBAL HORIZONTAL EDDY VISCOSITY == 5.0\n";
  const layered_model models[] = {
      {"sigma, constant", "sigma.csv", "SIGMA\n0.5\n", sigma + constant_mixing, false, {"1, 1000", "1, 400", "101, 130", "1, 100"}},
      {"sigma, parametric, TVD", "sigma.csv", four_sigma, sigma + "SPATIAL ORDER == 1, 2\n" + parametric_mixing, false,
       {"1, 1000", "1, 400", "801, 810"}},
      // the vertical gradient factor of the momentum apart from that of the scalars
      {"sigma, TVD, momentum gradient factor", "sigma.csv", four_sigma,
       sigma + "SPATIAL ORDER == 1, 2\nVERTICAL ALPHAR == 0.5, 1.0\n" + parametric_mixing, false, {"1, 1000"}},
      {"z layers, constant", "z.csv", "Z\n-0.5\n-1.0\n-1.5\n-2.5\n", "VERTICAL MESH TYPE == Z\n" + constant_mixing,
       false, {"1, 1000", "1, 400", "101, 130"}},
      {"mode split, flat external mode", "sigma.csv", four_sigma, sigma + constant_mixing + viscosity, true,
       {"1, 1000", "101, 130", "215, 400"}},
      {"mode split, layered external mode", "sigma.csv", four_sigma,
       sigma + parametric_mixing + "EXTERNAL MODE 2D == 0\n", true, {"101, 130", "215, 400", "801, 810"}},
      {"sigma, settling tracer", "sigma.csv", four_sigma, sigma + constant_mixing + settling_tracer, false,
       {"1, 1000", "101, 130"}},
  };
  for (const layered_model& lm : models) {
    // A Manning n of 0.01: a zero roughness (the default is 1e-6) has no bed friction to hand
    // over, and the wetting channel with a layered external mode runs dry without it.
    const std::string keys = outputs_of_model(lm.keys) + lm.keys + "LAYER FACES == " + lm.file + "\nGLOBAL BOTTOM ROUGHNESS == 0.01\n";
    model cpu;
    cpu.write(lm.file, lm.layers);
    e2e::write_channel(cpu, "run.fvc", keys + "HARDWARE == CPU\n", lm.mode_split);
    cpu.write("wl.csv", tracer_wl);
    const e2e::result rc = cpu.run("run.fvc", 2);
    ASSERT_EQ(rc.status, 0) << lm.name << "\n" << rc.out << rc.err;
    const run_outputs want = outputs_of(cpu);
    ASSERT_FALSE(want.nc[2].empty()) << lm.name;
    // velocities of every layer cell, depths of every column
    EXPECT_NE(want.nc[2].size(), want.nc[0].size()) << lm.name;
    if (lm.keys.find("NTRACER") != std::string::npos) {
      EXPECT_FALSE(want.nc[5].empty()) << lm.name;
    }
    for (const char* range : lm.ranges) {
      model gpucpu;
      gpucpu.write(lm.file, lm.layers);
      e2e::write_channel(gpucpu, "run.fvc", keys + "HARDWARE == GPUCPU\nKERNEL LIMITS == " + range + "\n",
                         lm.mode_split);
      gpucpu.write("wl.csv", tracer_wl);
      const e2e::result rg = gpucpu.run("run.fvc", 2);
      ASSERT_EQ(rg.status, 0) << lm.name << ", " << range << "\n" << rg.out << rg.err;
      EXPECT_NE(rg.out.find("FVC[0]: Hardware option = CPU"), std::string::npos);
      const run_outputs got = outputs_of(gpucpu);
      for (size_t v = 0; v < want.nc.size(); ++v) {
        EXPECT_TRUE(same_values(got.nc[v], want.nc[v])) << lm.name << ", " << range << ", " << v;
        EXPECT_TRUE(same_values(got.exact[v], want.exact[v])) << lm.name << ", " << range << ", " << v;
      }
      EXPECT_EQ(got.mass, want.mass) << lm.name << ", " << range;
    }
  }
}

}  // namespace
