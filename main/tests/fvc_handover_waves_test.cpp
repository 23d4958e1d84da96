// End to end: depth-averaged runs forced by a gridded wave boundary (the cell-centred wave force,
// the Stokes drift and the face-centred radiation stress through the faces of the external mode,
// and a tracer that follows only part of the drift) hand their wave routines to the compute
// library's CPU kernels and give the same NetCDF and CSV outputs as the CPU run, bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

/// Uniform wave fields over a grid of 13 by 6 points every 10 m from (990, 1990), which covers
/// the whole channel: 0.3 m waves of 4 s travelling east, and a wave force of 0.5 N/m2 east and
/// 0.1 N/m2 north.  The bottom orbital velocity and period and the wave model's depth are left
/// out, so the run completes them from linear theory.
std::string wave_cdl() {
  const auto field = [](const char* v) {
    std::string s;
    for (int k = 0; k < 2 * 13 * 6; ++k) s += std::string(s.empty() ? "" : ", ") + v;
    return s;
  };
  return "netcdf wave {\ndimensions: time = 2; y = 6; x = 13;\n"
         "variables: double time(time);\n"
         "  float hsign(time, y, x); float tps(time, y, x); float dir(time, y, x);\n"
         "  float force_x(time, y, x); float force_y(time, y, x);\n"
         "data: time = 0, 1;\n hsign = " + field("0.3") + ";\n tps = " + field("4.0") + ";\n dir = " + field("0.0") +
         ";\n force_x = " + field("0.5") + ";\n force_y = " + field("0.1") + ";\n}\n";
}

const std::string waves =
    "GRID DEFINITION == 990.0, 1990.0, 0.0, 12, 5, 10.0, 10.0, 2\nGRID DEFINITION LABEL == waves\nEND GRID\n"
    "BC == WAVE, waves, wave.nc\nEND BC\n";
const std::string stokes = "INCLUDE STOKES DRIFT == 1\n";
/// A tracer carried in by the boundary that follows only 30 % of the wave transport.
const std::string drifting_tracer = "NTRACER == 1\nSTOKES DRIFT FACTOR == 0.3\n";
/// Four sigma layers (the layer file is written beside every model).
const std::string sigma_layers =
    "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\nVERTICAL MIXING MODEL == CONSTANT\n"
    "VERTICAL MIXING PARAMETERS == 1e-3\n";

/// One wave option of the channel, the keys of the runs with and without it, and the KERNEL LIMITS
/// its GPUCPU runs are given.  `vars` are the NetCDF variables compared besides H, V_x and V_y.
struct wave_case {
  const char* name;
  std::string base;  ///< keys of the run with and without the option
  std::string keys;  ///< the option
  bool mode_split;
  std::vector<const char*> ranges;
  std::vector<std::string> vars = {};
};

void write_model(const model& m, const wave_case& c, const std::string& option, const std::string& hardware) {
  std::string out = "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D";
  for (const std::string& v : c.vars) out += ", " + v;
  out += "\nOUTPUT INTERVAL == 60\nEND OUTPUT\nOUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";
  e2e::write_channel(m, "run.fvc", c.base + option + out + "STABILITY LIMITS == 10, 10\n" + hardware,
                     c.mode_split);
  m.write("wl.csv", "TIME,WL,TRACE_1\n0.0,0.0,10.0\n0.05,0.5,10.0\n1.0,0.5,10.0\n");
  m.write("wave.cdl", wave_cdl());
  m.write("sigma.csv", "SIGMA\n0.75\n0.5\n0.25\n");
  std::string log;
  ASSERT_EQ(e2e::shell("ncgen -o '" + m.file("wave.nc") + "' '" + m.file("wave.cdl") + "'", &log), 0) << log;
}

TEST(GpucpuRun, WithWaveForcingHandedOverGivesTheSameOutputsAsTheCpuRun) {
  if (e2e::shell("command -v ncgen", nullptr) != 0) GTEST_SKIP() << "ncgen is not installed";
  const wave_case cases[] = {
      // the wave force of the cells (source kernel 607)
      {"cell-centred wave force", "", waves, false, {"1, 1000", "607, 607"}},
      // the Stokes transport added to the external mode's face fluxes (kernel 215)
      {"Stokes drift through the external mode's faces", waves, stokes, true, {"1, 1000", "215, 215"}},
      // the jumps of the radiation stress, where the depth limits the waves, in the same face flux
      {"face-centred wave stress", waves + stokes, "WAVE STRESS SCHEME == 2\n", true, {"1, 1000", "215, 215"}},
      // the tracer's share of the drift in its face flux (kernel 504)
      {"tracer following part of the Stokes drift", waves + drifting_tracer, stokes, false, {"1, 1000", "504, 504"},
       {"TRACE_1"}},
      // the wave force shared out over the layers by their thickness, and the Stokes drift of the
      // depth-averaged external mode (a layered tracer takes the plain flux)
      {"waves over sigma layers", sigma_layers + drifting_tracer, waves + stokes, true, {"1, 1000"}, {"TRACE_1"}},
  };
  for (const wave_case& c : cases) {
    model cpu, plain;
    write_model(cpu, c, c.keys, "HARDWARE == CPU\n");
    // the same run without the option: its outputs must differ, or the comparison shows nothing
    write_model(plain, c, "", "HARDWARE == CPU\n");
    const e2e::result rc = cpu.run("run.fvc", 2);
    const e2e::result rp = plain.run("run.fvc", 2);
    ASSERT_EQ(rc.status, 0) << c.name << "\n" << rc.out << rc.err;
    ASSERT_EQ(rp.status, 0) << c.name << "\n" << rp.out << rp.err;
    std::vector<std::string> vars = {"H", "V_x", "V_y"};
    vars.insert(vars.end(), c.vars.begin(), c.vars.end());
    bool option_shows = false;
    for (const std::string& v : vars) {
      const std::vector<double> want = e2e::nc_values(cpu.file("run.nc"), v);
      ASSERT_FALSE(want.empty()) << c.name << " " << v;
      option_shows = option_shows || e2e::nc_values(plain.file("run.nc"), v) != want;
    }
    EXPECT_TRUE(option_shows) << c.name << ": the option leaves the outputs as they are without it";
    for (const char* range : c.ranges) {
      model gpucpu;
      write_model(gpucpu, c, c.keys, std::string("HARDWARE == GPUCPU\nKERNEL LIMITS == ") + range + "\n");
      const e2e::result rg = gpucpu.run("run.fvc", 2);
      ASSERT_EQ(rg.status, 0) << c.name << ", " << range << "\n" << rg.out << rg.err;
      EXPECT_NE(rg.out.find("FVC[0]: Hardware option = CPU"), std::string::npos) << c.name;
      for (const std::string& v : vars) {
        EXPECT_EQ(e2e::nc_values(gpucpu.file("run.nc"), v), e2e::nc_values(cpu.file("run.nc"), v))
            << c.name << ", " << range << " " << v;
        EXPECT_EQ(e2e::nc_read(gpucpu.file("run.nc"), v).v, e2e::nc_read(cpu.file("run.nc"), v).v)
            << c.name << ", " << range << " " << v;
      }
      EXPECT_EQ(gpucpu.read("run_MASS.csv"), cpu.read("run_MASS.csv")) << c.name << ", " << range;
    }
  }
}

}  // namespace
