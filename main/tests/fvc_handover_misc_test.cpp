// End to end: runs whose options hand the spherical Coriolis source, the Wu and Elder mixing
// closures or the depth override of a transport-mode replay to the compute library's CPU kernels
// give the same NetCDF and CSV outputs as the CPU run, bit for bit, and differ from the same run
// without the option.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::expect_same_outputs;
using e2e::same_values;

using e2e::model;

/// One option and the run it is tried on.  `vars` are the NetCDF variables compared besides H
/// and the velocity.
struct option_case {
  const char* name;
  std::string base;  ///< keys of the run with and without the option
  std::string keys;  ///< the option
  std::string off = "";  ///< the keys of the run without it (Coriolis is on unless switched off)
  const char* range = "1, 1000";
  bool spherical = false;  ///< the channel laid out in degrees of longitude and latitude
  std::vector<std::string> vars = {};
  bool layered = false;  ///< two sigma layers
};

/// The boundary levels of the fixture's channel with a tracer carried in (unread without one).
const std::string tracer_wl = "TIME,WL,TRACE_1\n0.0,0.0,10.0\n0.05,0.5,10.0\n1.0,0.5,10.0\n";

/// Two sigma layers (the layer file "sigma.csv" holds the face between them) with constant mixing.
const std::string two_layers =
    "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
    "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n";

/// The fixture's channel: 10 by 3 cells, the bed rising eastwards from -2 m by `slope` per cell,
/// a nodestring along its west side.
e2e::basin channel(double slope) {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  b.zb = [slope](int i) { return -2.0 + slope * i; };
  b.west_nodestring = true;
  return b;
}

void write_model(const model& m, const option_case& c, const std::string& keys, const std::string& hardware) {
  std::string out = "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D";
  for (const std::string& v : c.vars) out += ", " + v;
  out += "\nOUTPUT INTERVAL == 60\nEND OUTPUT\nOUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";
  m.write("sigma.csv", "SIGMA\n0.5\n");
  const std::string layers = c.layered ? two_layers : "";
  e2e::write_channel(m, "run.fvc",
                     e2e::default_cfl + layers + c.base + keys + out + "STABILITY LIMITS == 10, 10\n" +
                         hardware);
  m.write("wl.csv", tracer_wl);
  if (c.spherical) {
    // the channel at 30 degrees south, its cells 1e-4 degrees (about 10 m) across
    e2e::basin b = channel(0.15);
    b.x0 = 150.0;
    b.y0 = -30.0;
    b.h = 1e-4;
    m.write("mesh.2dm", b.text());
  }
}

TEST(GpucpuRun, WithCoriolisOnTheSphereAndWuOrElderMixingHandedOverGivesTheSameOutputsAsTheCpuRun) {
  const std::string tracer = "NTRACER == 1\n";
  const std::string wu = "MOMENTUM MIXING MODEL == WU\nGLOBAL HORIZONTAL EDDY VISCOSITY == 2.0\n";
  const std::string elder = "SCALAR MIXING MODEL == ELDER\nGLOBAL HORIZONTAL SCALAR DIFFUSIVITY == 50.0, 5.0\n";
  const std::string ks = "BOTTOM DRAG MODEL == KS\nGLOBAL BOTTOM ROUGHNESS == 0.05\n";
  const std::string no_coriolis = "INCLUDE CORIOLIS == 0\n";
  const option_case cases[] = {
      {"Coriolis on the sphere", "SPHERICAL == 1\n", "INCLUDE CORIOLIS == 1\n", no_coriolis, "1, 1000", true},
      {"Coriolis on the sphere, layered", "SPHERICAL == 1\n", "INCLUDE CORIOLIS == 1\n", no_coriolis, "601, 615",
       true, {}, true},
      {"Wu viscosity, Manning drag", "", wu},
      {"Wu viscosity, roughness-height drag", ks, wu, "", "801, 810"},
      {"Wu viscosity, layered", "", wu, "", "1, 1000", false, {}, true},
      {"Elder diffusivity", tracer, elder, "", "1, 1000", false, {"TRACE_1"}},
      {"Elder diffusivity, roughness-height drag, layered", tracer + ks, elder, "", "801, 810", false,
       {"TRACE_1"}, true},
  };
  for (const option_case& c : cases) {
    model cpu, gpucpu, plain;
    write_model(cpu, c, c.keys, "HARDWARE == CPU\n");
    write_model(gpucpu, c, c.keys, std::string("HARDWARE == GPUCPU\nKERNEL LIMITS == ") + c.range + "\n");
    // the same run without the option: its outputs must differ, or the comparison shows nothing
    write_model(plain, c, c.off, "HARDWARE == CPU\n");
    ASSERT_TRUE(e2e::run_compared(cpu, gpucpu, plain, c.name));
    std::vector<std::string> vars = {"H", "V_x", "V_y"};
    vars.insert(vars.end(), c.vars.begin(), c.vars.end());
    EXPECT_TRUE(expect_same_outputs(gpucpu, cpu, plain, "run", vars, c.name))
        << c.name << ": the option leaves the outputs as they are without it";
  }
}

/// A channel of the given bed slope, in two sigma layers or one, storing its flows every 30 s
/// ("run.fvc"), and a replay of them carrying a tracer along ("replay.fvc", its boundary keys bc)
/// under the given hardware keys.
void write_replay(const model& m, const std::string& bc, const std::string& hardware, double slope, bool layered) {
  const std::string layers = layered ? two_layers : "";
  m.write("sigma.csv", "SIGMA\n0.5\n");
  e2e::write_channel(m, "run.fvc", layers + "OUTPUT == TRANSPORT\nOUTPUT INTERVAL == 30\nEND OUTPUT\n");
  const e2e::basin b = channel(slope);
  m.write("mesh.2dm", b.text());
  // still water at level 0 and an uneven tracer, so the replay's fluxes show in its contents
  std::string ic = "ID,WL,U,V,TRACE_1\n";
  for (int k = 1; k <= b.nx * b.ny; ++k) ic += std::to_string(k) + ",0,0,0," + std::to_string(0.5 + k * 7 % 5) + "\n";
  m.write("ic.csv", ic);
  m.write("replay.fvc",
          e2e::control(layers + "INITIAL CONDITION 2D == ic.csv\n" + bc + "NTRACER == 1\n"
                       "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, TRACE_1\nOUTPUT INTERVAL == 60\nEND OUTPUT\n"
                       "OUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n" + hardware,
                       0.05));
}

TEST(GpucpuTransportRun, WithTheTransportKernelsHandedOverGivesTheSameOutputsAsTheCpuRun) {
  const std::string bc = "BC == TRANSPORT, run_trans.nc\nEND BC\n";
  struct replay_case {
    const char* name;
    double slope;
    bool layered;
  };
  // the channel of the fixture, one whose east end is dry until the water rises over it, and
  // the fixture's channel in two sigma layers
  const replay_case cases[] = {
      {"deep channel", 0.15, false}, {"channel with a wetting end", 0.25, false}, {"layered channel", 0.15, true}};
  for (const replay_case& c : cases) {
    const std::string name = c.name;
    model cpu, plain;
    write_replay(cpu, bc, "HARDWARE == CPU\n", c.slope, c.layered);
    // without the stored flows the channel stays still: the replay must move it
    write_replay(plain, "", "HARDWARE == CPU\n", c.slope, c.layered);
    const e2e::result rs = cpu.run("run.fvc", 2);
    ASSERT_EQ(rs.status, 0) << name << "\n" << rs.out << rs.err;
    const e2e::result rc = cpu.run("replay.fvc", 2), rp = plain.run("replay.fvc", 2);
    ASSERT_EQ(rc.status, 0) << name << "\n" << rc.out << rc.err;
    ASSERT_EQ(rp.status, 0) << name << "\n" << rp.out << rp.err;
    // the depth override with every kernel below the transport fluxes, and alone
    for (const char* range : {"1, 221", "116, 116"}) {
      const std::string what = name + ", " + range;
      model gpucpu;
      write_replay(gpucpu, bc, std::string("HARDWARE == GPUCPU\nKERNEL LIMITS == ") + range + "\n", c.slope,
                   c.layered);
      ASSERT_EQ(e2e::shell("cp '" + cpu.file("run_trans.nc") + "' '" + gpucpu.dir() + "'", nullptr), 0);
      const e2e::result rg = gpucpu.run("replay.fvc", 2);
      ASSERT_EQ(rg.status, 0) << what << "\n" << rg.out << rg.err;
      EXPECT_NE(rg.out.find("FVC[0]: Hardware option = CPU"), std::string::npos) << what;
      EXPECT_TRUE(expect_same_outputs(gpucpu, cpu, plain, "replay", {"H", "V_x", "V_y", "TRACE_1"}, what))
          << what << ": the replay leaves the channel still";
    }
    // The whole default range, the capped transport fluxes too: the library rounds the deep
    // faces' step down to 1e-5 s before it caps the shallow ones, so the tracer may differ in its
    // last bits; the depths and velocities, which the file prescribes, do not.
    model gpucpu;
    write_replay(gpucpu, bc, "HARDWARE == GPUCPU\n", c.slope, c.layered);
    ASSERT_EQ(e2e::shell("cp '" + cpu.file("run_trans.nc") + "' '" + gpucpu.dir() + "'", nullptr), 0);
    const e2e::result rg = gpucpu.run("replay.fvc", 2);
    ASSERT_EQ(rg.status, 0) << name << "\n" << rg.out << rg.err;
    for (const char* v : {"H", "V_x", "V_y"}) {
      EXPECT_TRUE(same_values(e2e::nc_read(gpucpu.file("replay.nc"), v).v, e2e::nc_read(cpu.file("replay.nc"), v).v))
          << name << " " << v;
    }
    const std::vector<double> got = e2e::nc_read(gpucpu.file("replay.nc"), "TRACE_1").v,
                              want = e2e::nc_read(cpu.file("replay.nc"), "TRACE_1").v;
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t k = 0; k < want.size(); ++k) {
      if (std::isnan(want[k])) continue;
      EXPECT_NEAR(got[k], want[k], 1e-5 * std::fabs(want[k]) + 1e-9) << name << " " << k;
    }
  }
}

}  // namespace
